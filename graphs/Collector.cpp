#include "graphs/Collector.h"

#include "basics/DayTable.h"
#include "basics/Globals.h"
#include "basics/ShowError.h"
#include "basics/TimeText.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

#if defined(__GLIBC__)
#include <malloc.h>
#endif

bool Collecting = false;
bool CollectCancelled = false;
int CollectRegeneration = 0;

namespace {

// Stands in for the progress window where none is installed (tools,
// benchmarks, Qt-free tests): nothing is shown, nothing cancels.
class SilentProgress : public CollectProgress {
public:
    int RunModal(const std::function<int()> &work) override
    {
        CollectCancelled = false;
        return work();
    }
    void SetCaption(const std::string &) override {}
    void SetBar(int, int, int) override {}
    void StepBar() override {}
    void SetText(const std::string &) override {}
    void ProcessMessages() override {}
};

SilentProgress silentProgress;
CollectProgress *installedProgress = &silentProgress;

// A run going on: what it reads, whom it tells and what it has counted.
// A day whose base file is there but cannot be read.
struct LeftOutDay {
    std::int32_t date;       // yyyymmdd
    std::string fileName;
    std::string message;     // the trip database's, why
};

// A callback that is a plain function, called without the std::function in
// between (once per trip handed out).
using CallbackFunction = int (*)(int, Qdb_handle, int, int, int);

struct Run {
    const CollectInput &input;
    const CollectFunction &callback;
    DaysUsed &summary;
    CollectRun options;
    CollectProgress &progress;
    int tripsUsed = 0;
    std::vector<LeftOutDay> leftOut; // in visiting order
    CallbackFunction function = nullptr; // the callback's, when it is a plain function
};

// The files of the last report of days left out, and its regeneration.
int reportedRegeneration = 0;
std::vector<std::string> reportedFiles;

// At most this many days are named in the report; the rest are counted.
constexpr std::size_t MAX_DAYS_NAMED = 30;

// After a run: every day it had to leave out for a damaged file, in one
// message, unless an earlier run of the same regeneration reported the same.
void ReportLeftOutDays(const std::vector<LeftOutDay> &leftOut)
{
    if (leftOut.empty())
        return;
    std::vector<std::string> files;
    for (const LeftOutDay &day : leftOut)
        files.push_back(day.fileName);
    if (CollectRegeneration != 0 && CollectRegeneration == reportedRegeneration && files == reportedFiles)
        return;
    reportedRegeneration = CollectRegeneration;
    reportedFiles = files;
    if (leftOut.size() == 1) {
        const LeftOutDay &day = leftOut.front();
        ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONEXCLAMATION, "CollectCallBack",
                  "Base file \"%s\" of %s cannot be read, the day is left out:\n%s", day.fileName.c_str(),
                  IntToDate(DATE_AS_YYYYMMDD, day.date).c_str(), day.message.c_str());
        return;
    }
    std::string text = std::to_string(leftOut.size()) + " base files cannot be read, their days are left out:";
    for (std::size_t i = 0; i < leftOut.size() && i < MAX_DAYS_NAMED; i++) {
        const LeftOutDay &day = leftOut[i];
        text += "\n" + IntToDate(DATE_AS_YYYYMMDD, day.date) + " \"" + day.fileName + "\": " + day.message;
    }
    if (leftOut.size() > MAX_DAYS_NAMED)
        text += "\nand " + std::to_string(leftOut.size() - MAX_DAYS_NAMED) + " more.";
    ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONEXCLAMATION, "CollectCallBack", "%s", text.c_str());
}

// Keeps Collecting set for the life of a run, also when an assertion in a
// callback unwinds through it.
class CollectingScope {
public:
    CollectingScope() { Collecting = true; }
    ~CollectingScope() { Collecting = false; }
    CollectingScope(const CollectingScope &) = delete;
    CollectingScope &operator=(const CollectingScope &) = delete;
};

int Sign(std::int32_t difference)
{
    return (difference > 0) - (difference < 0);
}

int Weekday(std::int32_t date)
{
    int weekday = 0;
    qdb_date_to_week(date, nullptr, nullptr, &weekday);
    return weekday;
}

// Sets to a text of the trip database (a name, an ID), "" when it failed; in
// place, so that the same text again (every day of a run) allocates nothing.
void SetDayText(std::string &to, const char *text)
{
    if (text)
        to.assign(text);
    else
        to.clear();
}

// The scheduled departure of a trip at its own first stop, -1 when missing.
int FirstDeparture(Qdb_handle day, int trip)
{
    int mlt = qdb_stop_mlt(day, trip, qdb_trip_nml(day, trip));
    return mlt < 0 ? -1 : mlt;
}

// Every selected day of the calendar, in calendar order.
std::vector<std::int32_t> SelectedDates()
{
    std::vector<std::int32_t> dates;
    for (std::int32_t year = FirstYear; year <= LastYear && year > 0; ++year)
        for (std::int32_t week = 1; week <= 53; ++week)
            for (std::int32_t weekday = 0; weekday < 7; ++weekday)
                if (IsDaySelected(year, week, weekday))
                    dates.push_back(qdb_week_to_date(year, week, weekday));
    return dates;
}

void SortByGrouping(std::vector<std::int32_t> &dates, int grouping)
{
    int (*compare)(std::int32_t, std::int32_t) = nullptr;
    switch (grouping) {
    case GROUP_BY_DATE:
        return;
    case GROUP_BY_WEEKDAY:
        compare = CompareDayOfWeek;
        break;
    case GROUP_BY_MONTH:
        compare = CompareMonth;
        break;
    case GROUP_BY_QUARTER:
        compare = CompareQuarter;
        break;
    default:
        QUELBAR_ASSERT(BadSwitch, "CollectCallBack");
        return;
    }
    std::sort(dates.begin(), dates.end(), [compare](std::int32_t a, std::int32_t b) { return compare(a, b) < 0; });
}

// Whether collectflags refuse a trip by its flags dont_use_times and
// dont_use_passengers (flag(which) as qdb_trip_flag gives it).
template <typename Flag>
bool RefusedByFlags(const Flag &flag, int collectflags)
{
    if ((collectflags & COLLECT_REFUSE_TIMES) && flag(QDB_DONT_USE_TIMES) == 1)
        return true;
    return (collectflags & (COLLECT_REFUSE_TIMES | COLLECT_REFUSE_PASSENGERS)) && flag(QDB_DONT_USE_PASSENGERS) == 1;
}

// Where a trip stands before the walk comes to it: outside the stop range or
// the departure window, unrecognised (and not kept), refused by its flags, or
// to be handed to the callback.
enum class TripFit : std::uint8_t { Outside, Unrecognized, Refused, Candidate };

// What decides a trip's fit: the run's stop range, departure window and collectflags.
struct TripFilter {
    std::int32_t firstStop, lastStop, earliestDeparture, latestDeparture;
    int collectflags;
};

// A trip of a day that the walk comes to: in the stop range and the
// departure window.
struct TripPass {
    std::int32_t trip;
    TripFit fit; // Unrecognized, Refused or Candidate
    // A candidate's records of the selected stops, fetched into the walk's
    // cache while the callback reads the trip before; null when not known.
    const stopinfo *selected;
};

// Allocates as std::allocator does, but makes a new element without clearing
// it (default-initialised): the passes of a day are written whole, each once.
template <typename T>
struct UnclearedAllocator : std::allocator<T> {
    UnclearedAllocator() = default;
    template <typename U>
    UnclearedAllocator(const UnclearedAllocator<U> &) noexcept
    {
    }
    template <typename U>
    void construct(U *place) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void *>(place)) U;
    }
    template <typename U, typename... Arguments>
    void construct(U *place, Arguments &&...arguments)
    {
        ::new (static_cast<void *>(place)) U(std::forward<Arguments>(arguments)...);
    }
};

using TripPasses = std::vector<TripPass, UnclearedAllocator<TripPass>>;

// A trip's stops and first departure as the accessors give them: first and
// last module (qdb_trip_nml, qdb_trip_nmh) and the timetable departure at the
// first (-1 when missing); records, the trip's stop records from first on
// when one check of the trip could hand them out, else null, and then its
// flags too. spans holds what qdb_trip_stops gave the day's trips, handed
// out whose handed[trip] is set.
struct TripStops {
    int first, last, departure;
    const stopinfo *records;
    const std::uint8_t *flags;
};

TripStops StopsOfTrip(Qdb_handle day, int trip, const qdb_stop_span &span, bool handed)
{
    if (handed) {
        const stopinfo *records = span.first <= span.last ? span.records : nullptr;
        const int mlt = records ? records->MLT : -1;
        return {span.first, span.last, mlt < 0 ? -1 : mlt, records, span.flags};
    }
    // What the accessors say of a trip whose records cannot be handed out.
    const int first = qdb_trip_nml(day, trip);
    const int mlt = qdb_stop_mlt(day, trip, first);
    return {first, qdb_trip_nmh(day, trip), mlt < 0 ? -1 : mlt, nullptr, nullptr};
}

// What qdb_day_trip_stops gives a day's trips, kept by each thread that
// loads days: reused from day to day rather than made (and cleared) anew.
struct DayStops {
    std::vector<qdb_stop_span> spans;
    std::vector<std::uint8_t> handed;
};

// The fit of a trip in the stop range and the departure window by its flags.
template <typename Flag>
TripFit FitByFlags(const Flag &flag, int collectflags)
{
    if (!(collectflags & COLLECT_UNRECOGNIZED) && flag(QDB_TRIP_IS_RECOGNIZED) != 1)
        return TripFit::Unrecognized;
    return RefusedByFlags(flag, collectflags) ? TripFit::Refused : TripFit::Candidate;
}

// The flags of a trip that collectflags surely make a candidate, as one
// comparison of its flags (as qdb_stop_span holds them) masked: recognised
// where that is asked for, neither refusing flag set where it counts. A
// trip that fails it is looked at flag by flag (FitByFlags).
struct CandidateFlags {
    std::uint32_t mask = 0, value = 0;

    explicit CandidateFlags(int collectflags)
    {
        std::uint8_t maskBytes[QDB_TRIP_FLAG_COUNT] = {};
        std::uint8_t valueBytes[QDB_TRIP_FLAG_COUNT] = {};
        if (!(collectflags & COLLECT_UNRECOGNIZED)) {
            maskBytes[QDB_TRIP_IS_RECOGNIZED] = 0xff;
            valueBytes[QDB_TRIP_IS_RECOGNIZED] = 1;
        }
        if (collectflags & COLLECT_REFUSE_TIMES)
            maskBytes[QDB_DONT_USE_TIMES] = 0xff; // 0: not set
        if (collectflags & (COLLECT_REFUSE_TIMES | COLLECT_REFUSE_PASSENGERS))
            maskBytes[QDB_DONT_USE_PASSENGERS] = 0xff;
        static_assert(sizeof maskBytes == sizeof mask);
        std::memcpy(&mask, maskBytes, sizeof mask);
        std::memcpy(&value, valueBytes, sizeof value);
    }

    bool Sure(const std::uint8_t (&flags)[QDB_TRIP_FLAG_COUNT]) const
    {
        std::uint32_t word;
        std::memcpy(&word, flags, sizeof word);
        return (word & mask) == value;
    }
};

// How many trips ahead PassTrips asks for a trip's first stop record: in
// sorted order the trips' records lie scattered over the day's block, which
// is larger than the processor's nearer caches on a busy day, so that every
// departure read is a wait for memory unless asked for well before.
constexpr int kDeparturesAhead = 8;

// The pass of a trip whose records qdb_day_trip_stops did not hand out (or
// handed out none of), from the accessors: false where the walk does not
// come to it. Out of line: rare, and kept out of the usual loop's registers.
[[gnu::noinline]] bool PassByAccessors(Qdb_handle day, int trip, const qdb_stop_span &span, bool handed,
                                       const TripFilter &filter, TripPass &pass)
{
    const TripStops stops = StopsOfTrip(day, trip, span, handed);
    if (stops.first > filter.firstStop || stops.last < filter.lastStop ||
        stops.departure < filter.earliestDeparture || stops.departure >= filter.latestDeparture)
        return false;
    // The flags came with the records; without them, from the accessor.
    const auto flag = [&](int which) {
        return stops.records ? int{stops.flags[which]} : qdb_trip_flag(day, trip, which);
    };
    const TripFit fit = FitByFlags(flag, filter.collectflags);
    const stopinfo *selected =
        fit == TripFit::Candidate && stops.records ? stops.records + (filter.firstStop - stops.first) : nullptr;
    pass = {trip, fit, selected};
    return true;
}

// The trips of a day that the walk comes to, in trip order, worked out where
// the day was loaded, while its trips are at hand in that thread's cache:
// the walk then only counts them and hands the candidates to the callback.
// The callbacks only read the day, so the fits stay true during the walk.
[[gnu::noinline]] TripPasses PassTrips(Qdb_handle day, const TripFilter &run)
{
    // Kept in registers, not read again after every pass written.
    const std::int32_t firstStop = run.firstStop;
    const std::int32_t lastStop = run.lastStop;
    const int collectflags = run.collectflags;
    const CandidateFlags candidate(collectflags);
    // earliest <= departure < latest as one comparison: departure - earliest
    // below the window's width, in 64 bits (no overflow), as unsigned (a
    // departure before earliest wraps far above it); an empty window none.
    const std::int64_t earliest = run.earliestDeparture;
    const std::uint64_t width = run.latestDeparture > run.earliestDeparture
                                    ? static_cast<std::uint64_t>(std::int64_t{run.latestDeparture} - earliest)
                                    : 0;
    const int trips = std::max(qdb_nth(day), 0);
    const auto count = static_cast<std::size_t>(trips);
    // Written in place, then cut to the passes found.
    TripPasses passes(count);
    TripPass *pass = passes.data();
    // First every trip's place (its trip record only), then the departures,
    // each first stop record fetched some trips before it is read.
    thread_local DayStops kept;
    // With room for the trips' fetch hints past the last (never read).
    if (kept.spans.size() < count + kDeparturesAhead) {
        kept.spans.resize(count + kDeparturesAhead);
        kept.handed.resize(count + kDeparturesAhead);
    }
    const qdb_stop_span *const spans = kept.spans.data();
    const std::uint8_t *const handed = kept.handed.data();
    qdb_day_trip_stops(day, trips, kept.spans.data(), kept.handed.data());
    // Only a hint: a span not handed out (left from an earlier day, or past
    // the day's trips) is never read, and a fetch of any address cannot fault.
    const auto fetch = [spans](std::size_t trip) { __builtin_prefetch(spans[trip].records); };
    for (std::size_t trip = 0; trip < std::min(count, std::size_t{kDeparturesAhead}); ++trip)
        fetch(trip);
    // A trip whose records were not handed out gets a pass of no fit here,
    // worked out from the accessors below: no call in this loop, so that
    // what it keeps stays in registers.
    bool byAccessors = false;
    for (std::size_t t = 0; t < count; ++t) {
        fetch(t + kDeparturesAhead);
        const qdb_stop_span &span = spans[t];
        const stopinfo *const records = span.records;
        if (!handed[t] || !records) {
            *pass++ = {static_cast<std::int32_t>(t), TripFit::Outside, nullptr};
            byAccessors = true;
            continue;
        }
        // The usual case, straight from the records. A trip that covers the
        // stop range has them from its first module on.
        if (span.first > firstStop || span.last < lastStop)
            continue;
        const int mlt = records->MLT;
        const int departure = mlt < 0 ? -1 : mlt;
        if (static_cast<std::uint64_t>(std::int64_t{departure} - earliest) >= width)
            continue;
        const auto flag = [&span](int which) { return int{span.flags[which]}; };
        const TripFit fit = candidate.Sure(span.flags) ? TripFit::Candidate : FitByFlags(flag, collectflags);
        *pass++ = {static_cast<std::int32_t>(t), fit,
                   fit == TripFit::Candidate ? records + (firstStop - span.first) : nullptr};
    }
    if (byAccessors) {
        TripPass *to = passes.data();
        for (const TripPass *from = passes.data(); from != pass; ++from) {
            if (from->fit != TripFit::Outside)
                *to++ = *from;
            else if (PassByAccessors(day, from->trip, spans[from->trip], handed[from->trip] != 0, run, *to))
                ++to;
        }
        pass = to;
    }
    passes.resize(static_cast<std::size_t>(pass - passes.data()));
    return passes;
}

// A day as the feed hands it over: loaded, not yet settled, with the trips
// the walk comes to when it has a day.
struct FedDay {
    PreparedRouteDay prepared;
    TripPasses passes;
    std::unique_ptr<CollectDayWork> work; // the run's day stage's, null without
};

// Hands the walk the days of a run in the run's order, each loaded and
// sorted but not yet settled (PrepareRouteDay), with the trips the walk comes
// to. Without workers a day is loaded when the walk asks for it (and so are
// the first days of a run without a day stage, until one with trips shows
// whether its days pay for loading workers). With
// workers, they load the next days ahead, never more than
// AheadOfWalk(workers) beyond the one the walk holds; the walk takes them
// strictly in order and closes each when it is done with it (a day closes in
// a few microseconds), so that its blocks are spare again before the next
// load asks for them: every day still open is memory a first run faults in.
// When the walk's next day is not ready yet, the walk loads the next
// unclaimed day itself rather than sleep: a woken thread may wait long for a
// processor on a busy machine, and the walk is otherwise idle most of a run.
// When every day ahead is claimed and its next one is still being loaded, the
// walk waits about as long as loading a day takes, then loads that day itself
// (the worker closes its copy when it comes): on a busy machine a worker may
// wait for a processor many times longer than a day takes to load. Leaving a
// run early (Cancel, abort, an exception from a callback) stops the workers,
// waits for the day each is loading and closes every day not taken.
// Every day loaded allocates a few hundred kilobytes and frees them again when
// it is closed. Left to itself the C library hands that memory back to the
// system after each day and takes it again for the next: with worker threads
// every give-back is a page-table change all threads' processors must see and
// every take a run of page faults, which cost more than the loading itself.
// Keeping up to 128 MB of freed memory (and serving blocks up to 32 MB from
// it) lets the days of a run reuse the same pages; what a run holds at once
// stays a few days' worth.
void KeepFreedMemoryForNextDays()
{
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
    });
#endif
}

// How many days may be loaded or loading ahead of the walk: one per worker,
// and two the walk may load itself while its next day is not ready. Every day
// ahead is memory (a busy day about 750 KB) that a first run in a process
// faults in and that is read back from another processor's cache, so the
// queue is no deeper than it needs to be: a worker that is late no longer
// holds the walk up (the walk then loads that day itself). A run without a
// day stage has at most COLLECT_MOST_LOADING_WORKERS workers, so at most four
// days ahead.
std::size_t AheadOfWalk(std::size_t workers)
{
    return workers + 2;
}

long ProcessId()
{
#if defined(__unix__) || defined(__APPLE__)
    return static_cast<long>(getpid());
#else
    return 0;
#endif
}

// The worker threads of the collections, kept for the program's life: they
// sleep between runs and serve one run at a time. Threads started afresh for
// every run made everything a thread keeps for itself again (its allocator's
// memory, the trip database's kept timetable orders), each run paying page
// faults and thread starts for it; kept threads find it all there.
class WorkerPool {
public:
    // forkedFrom: the pool of the process this one was forked from, if any.
    explicit WorkerPool(WorkerPool *forkedFrom) : forkedFrom_(forkedFrom) {}

    // Runs work(0) .. work(count - 1), each on a kept thread of its own, and
    // returns how many run: fewer where no more threads could be had, none
    // while another run is served or once the pool is stopped. Finish must
    // follow before the next Start.
    std::size_t Start(std::size_t count, std::function<void(std::size_t)> work)
    {
        std::unique_lock<std::mutex> guard(lock_);
        if (serving_ || stopping_ || count == 0)
            return 0;
        while (threads_.size() < count) {
            try {
                threads_.emplace_back([this, index = threads_.size()] { Serve(index); });
            } catch (const std::system_error &) {
                break; // no more threads to be had: fewer workers
            }
        }
        work_ = std::move(work);
        serving_ = true;
        workers_ = std::min(count, threads_.size());
        running_ = workers_;
        ++round_;
        guard.unlock();
        wake_.notify_all();
        return workers_;
    }

    // Waits until every work of the last Start has returned.
    void Finish()
    {
        std::unique_lock<std::mutex> guard(lock_);
        done_.wait(guard, [this] { return running_ == 0; });
        serving_ = false;
        work_ = nullptr;
    }

    // The threads kept for later runs.
    std::size_t Kept()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return threads_.size();
    }

    // Ends the threads: joined when idle; left to the system when the program
    // ends in the middle of a run (exit called from a callback), where a join
    // would wait for ever.
    void Stop()
    {
        bool inRun = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            stopping_ = true;
            inRun = running_ != 0;
        }
        wake_.notify_all();
        for (std::thread &thread : threads_) {
            if (!thread.joinable())
                continue;
            if (inRun)
                thread.detach();
            else
                thread.join();
        }
    }

    // Whether this process is a forked copy of the one that made the pool:
    // it has none of the threads (which may hold the pool's mutex or wait on
    // its condition variables), so it must not touch the pool at all.
    bool ForkedCopy() const { return process_ != ProcessId(); }

private:
    void Serve(std::size_t index)
    {
        std::uint64_t served = 0;
        std::unique_lock<std::mutex> guard(lock_);
        for (;;) {
            wake_.wait(guard, [this, served] { return stopping_ || round_ != served; });
            if (stopping_)
                return;
            served = round_;
            if (index >= workers_)
                continue; // not needed in this run
            guard.unlock();
            work_(index); // work_ stays until Finish, which waits for this one
            guard.lock();
            if (--running_ == 0)
                done_.notify_all();
        }
    }

    const long process_ = ProcessId();
    WorkerPool *const forkedFrom_; // kept, never touched
    std::mutex lock_;
    std::condition_variable wake_; // a run to serve, or the end
    std::condition_variable done_; // every work of the run returned
    std::function<void(std::size_t)> work_;
    std::uint64_t round_ = 0;  // runs started so far
    std::size_t workers_ = 0;  // threads serving the current run
    std::size_t running_ = 0;  // of these, still working
    bool serving_ = false;     // from Start to Finish
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// The program's pool, made by the first run with workers. Never destroyed
// (a forked copy of the program could not destroy it safely): PoolEnd stops
// it when the program ends, so that no worker outlives the program's own
// objects, and no thread is left running at the end.
WorkerPool *collectPool = nullptr;

struct PoolEnd {
    ~PoolEnd()
    {
        if (collectPool && !collectPool->ForkedCopy())
            collectPool->Stop();
    }
};

WorkerPool &CollectPool()
{
    static PoolEnd end; // made after what the program made before its first run, so ended before that
    if (!collectPool || collectPool->ForkedCopy())
        collectPool = new WorkerPool(collectPool);
    return *collectPool;
}

class DayFeed {
public:
    DayFeed(const RouteSource &route, const std::vector<std::int32_t> &dates, const TripFilter &filter, int workers,
            const CollectDayStage *stage, bool workersOnSmallDays)
        : route_(route), dates_(dates), filter_(filter)
    {
        const auto count = static_cast<std::size_t>(std::max(workers, 0));
        std::size_t threads = std::min(count, dates_.size());
        // Without workers the stage's work would only move within the one
        // thread, at the cost of keeping it: the callback does it itself.
        stage_ = threads > 0 ? stage : nullptr;
        if (!stage_)
            threads = std::min(threads, static_cast<std::size_t>(COLLECT_MOST_LOADING_WORKERS));
        ready_.resize(AheadOfWalk(threads));
        if (!stage_ && !workersOnSmallDays && threads > 0) {
            // Loading workers only for days large enough to pay for them:
            // the walk loads days itself until it knows (StartForDay).
            undecided_ = threads;
            return;
        }
        Start(threads);
    }

    ~DayFeed()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stopping_ = true;
        }
        roomFree_.notify_all();
        if (workers_ > 0)
            pool_.Finish();
        // ready_ closes the days left in it.
    }

    DayFeed(const DayFeed &) = delete;
    DayFeed &operator=(const DayFeed &) = delete;

    // The day of the next date; called once for each date, in order.
    FedDay Next()
    {
        if (workers_ == 0) {
            if (undecided_ == 0)
                return Load(taken_++, Waiting::No);
            FedDay first = TimedLoad(taken_++, Waiting::No);
            StartForDay(first);
            return first;
        }
        const std::size_t position = taken_;
        std::unique_lock<std::mutex> guard(lock_);
        Slot &slot = ready_[position % ready_.size()];
        while (!slot.day && claimed_ < dates_.size() && claimed_ < taken_ + ready_.size()) {
            // Nothing to walk yet: load the next unclaimed day here.
            const std::size_t claim = claimed_++;
            guard.unlock();
            FedDay loaded = TimedLoad(claim, Waiting::Yes);
            guard.lock();
            ready_[claim % ready_.size()] = Slot{std::move(loaded), LoadedByWalk};
        }
        if (!slot.day) {
            // A worker is loading it: wait about as long as a day takes to load.
            walkWaiting_ = true;
            dayReady_.wait_for(guard, Patience(), [&slot] { return slot.day.has_value(); });
            walkWaiting_ = false;
        }
        FedDay next;
        const bool loadHere = !slot.day;
        if (!loadHere) {
            next = std::move(*slot.day);
            slot.day.reset();
            lastLoader_ = slot.loader;
        } else {
            lastLoader_ = LoadedByWalk;
        }
        ++taken_; // from now on a copy the worker brings is closed by it
        const bool wakeWorker = waitingWorkers_ > 0;
        guard.unlock();
        if (wakeWorker)
            roomFree_.notify_one();
        if (loadHere) {
            // Its worker is late, perhaps waiting for a processor on a busy
            // machine (for much longer than a day takes to load): the walk
            // loads the day itself rather than wait.
            next = TimedLoad(position, Waiting::No);
        }
        return next;
    }

    // Whether a worker loaded the day Next gave last (the walk did otherwise).
    bool LastFromWorker() const { return workers_ > 0 && lastLoader_ != LoadedByWalk; }

    // The walk is done with the day Next gave last: closed here and now, so
    // that its blocks serve the next day loaded.
    void HandBack(RouteDayPtr day) { day.reset(); }

private:
    static constexpr std::size_t LoadedByWalk = ~std::size_t{0};

    // Whether a day loaded is to wait for the walk (loaded ahead), or the walk
    // takes it at once.
    enum class Waiting : bool { No, Yes };

    struct Slot {
        std::optional<FedDay> day;
        std::size_t loader = 0; // the worker that loaded it, or LoadedByWalk
    };

    // Starts the run's workers; everything a worker touches is there before.
    void Start(std::size_t threads)
    {
        claimed_ = taken_;
        workers_ = pool_.Start(threads, [this](std::size_t worker) { Work(worker); });
    }

    // Decides on the loading workers by the first day with trips the walk
    // loaded: the next days are loaded ahead by workers only where a day like
    // it pays for them (CollectWorkersForDay).
    void StartForDay(const FedDay &loaded)
    {
        const Qdb_handle day = loaded.prepared.day.get();
        const int trips = day ? qdb_nth(day) : 0;
        if (trips <= 0)
            return; // no file, or no trips: the next day decides
        const int workers = CollectWorkersForDay(static_cast<int>(undecided_), trips, qdb_nmh(day));
        undecided_ = 0;
        if (workers > 0 && taken_ < dates_.size())
            Start(static_cast<std::size_t>(workers));
    }

    // Load on the walk's thread, timed for Patience.
    FedDay TimedLoad(std::size_t position, Waiting waiting)
    {
        const auto start = std::chrono::steady_clock::now();
        FedDay loaded = Load(position, waiting);
        walkLoadTime_ += std::chrono::steady_clock::now() - start;
        ++walkLoads_;
        return loaded;
    }

    // How long the walk waits for a worker's day before it loads the day
    // itself: twice the time the walk took to load a day so far.
    std::chrono::steady_clock::duration Patience() const
    {
        if (walkLoads_ == 0)
            return std::chrono::milliseconds(1);
        return 2 * walkLoadTime_ / walkLoads_;
    }

    FedDay Load(std::size_t position, Waiting waiting) const
    {
        FedDay fed;
        try {
            fed.prepared = PrepareRouteDay(route_, dates_[position]);
            if (fed.prepared.day)
                fed.passes = PassTrips(fed.prepared.day.get(), filter_);
        } catch (const std::exception &failure) {
            // Out of memory while loading: the day is left out as unreadable.
            fed.prepared = PreparedRouteDay{};
            fed.prepared.load = RouteDayLoad::Unreadable;
            fed.prepared.errorMessage = failure.what();
            fed.passes.clear();
            return fed;
        }
        // The window's work on the day, while the day is in this thread's
        // cache; without it the callback works the day out itself.
        if (stage_ && fed.prepared.day && qdb_nth(fed.prepared.day.get()) > 0) {
            try {
                fed.work = stage_->Prepare(fed.prepared.day.get(), filter_.firstStop, filter_.lastStop);
            } catch (const std::exception &) {
                fed.work.reset();
            }
        }
        // A day that waits for the walk lets go of its file (what a callback
        // may still ask of it read now), so that the file's block serves the
        // next day loaded instead of lying idle beside the day's records: the
        // days a run holds at once are memory its first run faults in.
        if (waiting == Waiting::Yes && fed.prepared.day)
            qdb_let_go_of_file(fed.prepared.day.get());
        return fed;
    }

    // A worker: claims the next date while fewer than ready_.size() days are
    // loaded or being loaded ahead of the walk, loads it and puts it in its
    // slot.
    void Work(std::size_t worker)
    {
        for (;;) {
            std::size_t position = 0;
            {
                std::unique_lock<std::mutex> guard(lock_);
                ++waitingWorkers_;
                roomFree_.wait(guard, [this] {
                    return stopping_ || claimed_ >= dates_.size() || claimed_ < taken_ + ready_.size();
                });
                --waitingWorkers_;
                if (stopping_ || claimed_ >= dates_.size())
                    break;
                position = claimed_++;
            }
            FedDay loaded = Load(position, Waiting::Yes);
            bool wakeWalk = false;
            {
                std::lock_guard<std::mutex> guard(lock_);
                if (position >= taken_) {
                    ready_[position % ready_.size()] = Slot{std::move(loaded), worker};
                    wakeWalk = walkWaiting_ && position == taken_;
                }
                // else the walk loaded the day itself meanwhile: this copy is closed here
            }
            if (wakeWalk)
                dayReady_.notify_one();
        }
    }

    const RouteSource &route_;
    const std::vector<std::int32_t> &dates_;
    const TripFilter filter_;
    const CollectDayStage *stage_ = nullptr; // null none; set before the workers start
    std::mutex lock_;
    std::condition_variable dayReady_; // the walk waits for the next day
    std::condition_variable roomFree_; // workers wait for room ahead of the walk
    // Position p of dates_ is in slot p % size once loaded; the claimed
    // positions not yet taken are fewer than its size, so none share a slot.
    std::vector<Slot> ready_;
    std::size_t claimed_ = 0;     // positions handed to workers
    std::size_t taken_ = 0;       // positions handed to the walk
    std::size_t lastLoader_ = LoadedByWalk; // the worker that loaded the day the walk holds, or LoadedByWalk
    std::chrono::steady_clock::duration walkLoadTime_{}; // of the days the walk loaded
    std::size_t walkLoads_ = 0;
    int waitingWorkers_ = 0;
    bool walkWaiting_ = false;
    bool stopping_ = false;
    WorkerPool &pool_ = CollectPool();
    std::size_t workers_ = 0; // serving this run
    std::size_t undecided_ = 0; // workers to start once a day with trips shows whether they pay
};

// The outcome of one day's trip walk.
struct DayWalk {
    int scheduled = 0;
    bool contributed = false;
    bool aborted = false;
};

// Asks the processor to fetch a candidate's selected stop records into the
// cache, for a day loaded on another thread, most likely on another
// processor: read cold, the records cost the callback more than they cost the
// loading thread to write. Fetched one trip ahead, they arrive while the
// callback reads the trip before. (A day the walk loaded itself is still in
// its cache.)
void FetchSelectedStops(const TripPass &pass, std::size_t bytes)
{
    if (!pass.selected)
        return;
    const char *from = reinterpret_cast<const char *>(pass.selected);
    for (std::size_t offset = 0; offset < bytes; offset += 64)
        __builtin_prefetch(from + offset);
}

// Out of line and with fetchAhead fixed, so that what the loop needs stays
// in registers across the callbacks.
template <bool fetchAhead>
[[gnu::noinline]] DayWalk WalkTrips(Run &run, Qdb_handle day, const TripPasses &passes)
{
    const CollectInput &input = run.input;
    DaysUsed &summary = run.summary;
    DayWalk walk;
    const bool tooManyStops = qdb_nmh(day) >= MAX_COLLECT_STOPS;
    // Fixed for the run.
    const int firstStop = input.firstStop;
    const int lastStop = input.lastStop;
    const auto selectedBytes = static_cast<std::size_t>(lastStop - firstStop + 1) * sizeof(stopinfo);
    // A candidate numbered this high or higher ends the day with a message:
    // every one when the day has too many stops.
    const int tripLimit = tooManyStops ? std::numeric_limits<int>::min() : MAX_COLLECT_TRIPS;
    const CallbackFunction function = run.function;
    // The callbacks only read the day: the passes stay as they are.
    const TripPass *const begin = passes.data();
    const TripPass *const end = begin + passes.size();
    const TripPass *fetched = begin; // passes before this one are fetched (with fetchAhead)
    // Every pass is scheduled, up to the one that ends the day.
    walk.scheduled = static_cast<int>(passes.size());
    for (const TripPass *pass = begin; pass != end; ++pass) {
        const int trip = pass->trip;
        if (pass->fit != TripFit::Candidate) {
            if (pass->fit == TripFit::Refused)
                ++summary.da_TripsExcluded;
            continue;
        }
        if (trip >= tripLimit) {
            if (trip >= MAX_COLLECT_TRIPS)
                ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONEXCLAMATION, "CollectCallBack",
                          "Too many trips scheduled on %s, the compiled-in maximum is %d",
                          IntToDate(DATE_AS_YYYYMMDD, qdb_date(day)).c_str(), MAX_COLLECT_TRIPS);
            else
                ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONEXCLAMATION, "CollectCallBack",
                          "Too many stops in line description on %s, the compiled-in maximum is %d",
                          IntToDate(DATE_AS_YYYYMMDD, qdb_date(day)).c_str(), MAX_COLLECT_STOPS);
            walk.scheduled = static_cast<int>(pass - begin + 1);
            break;
        }
        if constexpr (fetchAhead) {
            // This trip and the next candidate fetched before the callback reads this one.
            for (fetched = std::max(fetched, pass); fetched != end; ++fetched) {
                FetchSelectedStops(*fetched, selectedBytes);
                if (fetched->selected)
                    qdb_prefetch_trip(day, fetched->trip);
                if (fetched > pass && fetched->fit == TripFit::Candidate) {
                    ++fetched;
                    break;
                }
            }
        }
        const int result = function ? function(run.tripsUsed, day, trip, firstStop, lastStop)
                                    : run.callback(run.tripsUsed, day, trip, firstStop, lastStop);
        if (result == COLLECT_COUNT) { // the usual answer
            ++run.tripsUsed;
            ++summary.da_TripsUsed;
            continue;
        }
        switch (result) {
        case COLLECT_LIST_DAY:
            walk.contributed = true;
            break;
        case COLLECT_ABORT:
            walk.aborted = true;
            return walk;
        case COLLECT_SKIP:
            break;
        case COLLECT_COUNT_DAY:
            walk.contributed = true;
            ++run.tripsUsed;
            ++summary.da_TripsUsed;
            break;
        default:
            QUELBAR_ASSERT(BadSwitch, "CollectCallBack");
        }
    }
    return walk;
}

// What a used day adds to the summary after its trip walk.
void AccountDay(const CollectInput &input, Qdb_handle day, std::int32_t date, const DayWalk &walk,
                DaysUsed &summary)
{
    summary.da_TripsScheduled += walk.scheduled;
    summary.da_DayCount += 1;
    summary.da_DayCounts[static_cast<std::size_t>(Weekday(date))] += 1;
    summary.da_LastDate = std::max(summary.da_LastDate, date);
    if (walk.contributed)
        summary.da_Dates.push_back(std::to_string(date));
    if (summary.da_FirstDate == -1 || summary.da_FirstDate > date)
        summary.da_FirstDate = date;
    SetDayText(summary.da_FromStopName, qdb_module_name(day, input.firstStop));
    SetDayText(summary.da_UntilStopName, qdb_module_name(day, input.lastStop));
    SetDayText(summary.da_Company, qdb_company_name(day));
    summary.da_DaysText = input.daysSelectedText;
    SetDayText(summary.da_Line, qdb_line_ID(day));
    SetDayText(summary.da_Route, qdb_route_ID(day));
    summary.da_Percentage = input.companyAttainability;
    summary.da_PercentageCounting = input.usePercentageCounting ? 1 : 0;
}

// The work of a run, called inside the progress window: COLLECT_DONE, or
// COLLECT_CANCELLED when cancelled, refused or aborted.
int CollectCallBack(Run &run)
{
    const CollectInput &input = run.input;
    CollectProgress &progress = run.progress;
    progress.SetCaption("Collecting data...");
    run.tripsUsed = 0;
    if (input.firstStop < 0 || input.lastStop < input.firstStop)
        return COLLECT_CANCELLED;

    std::vector<std::int32_t> dates = input.dates;
    DaysUsed &summary = run.summary;
    summary = DaysUsed{};
    if (dates.empty())
        return COLLECT_CANCELLED;

    const int days = static_cast<int>(dates.size());
    const int passes = std::max(run.options.passes, 1);
    progress.SetBar(0, days * passes - 1, run.options.pass * days);
    SortByGrouping(dates, run.options.grouping);

    summary.da_FromTime = input.earliestDeparture;
    summary.da_UntilTime = input.latestDeparture;
    summary.da_PercentageCounting = input.usePercentageCounting ? 1 : 0;
    summary.da_FromStop = input.firstStop;
    summary.da_UntilStop = input.lastStop;

    const TripFilter filter{input.firstStop, input.lastStop, input.earliestDeparture, input.latestDeparture,
                            run.options.collectflags};
    KeepFreedMemoryForNextDays();
    DayFeed feed(input.route, dates, filter,
                 run.options.workers == COLLECT_DEFAULT_WORKERS ? CollectWorkersNow() : run.options.workers,
                 run.options.dayStage, run.options.workersOnSmallDays);
    for (std::int32_t date : dates) {
        if (CollectCancelled)
            return COLLECT_CANCELLED;

        FedDay fed = feed.Next();
        PreparedRouteDay &prepared = fed.prepared;
        Qdb_handle opened = nullptr;
        RouteDayLoad load = SettleRouteDay(prepared, opened);
        RouteDayPtr day(opened);
        // A damaged file is left out like a missing one, but not silently:
        // every such day is named after the run, in one message.
        if (load == RouteDayLoad::Unreadable)
            run.leftOut.push_back({date, prepared.fileName, prepared.errorMessage});
        if (!day || qdb_nth(day.get()) <= 0) {
            feed.HandBack(std::move(day));
            progress.StepBar();
            progress.ProcessMessages();
            continue;
        }

        const int stops = qdb_nmh(day.get());
        if (stops != input.stopCount) {
            int answer = AskUser(BOX_YESNO | BOX_ICONQUESTION, "Warning",
                                 "Range of stops is not consistent: on %s there are %d stops, and on %s there are "
                                 "%d stops\r\nThis may produce erratic results\r\n\r\nDo you want to continue?",
                                 IntToDate(DATE_AS_YYYYMMDD, input.routeDate).c_str(), input.stopCount,
                                 IntToDate(DATE_AS_YYYYMMDD, date).c_str(), stops);
            if (answer != ANSWER_YES) {
                // The run ends here as cancelled, also when this was its last day.
                CollectCancelled = true;
                return COLLECT_CANCELLED;
            }
        }

        // The stand-in shows nothing: the text is made only for a window.
        if (&progress != &silentProgress) {
            char text[128];
            std::snprintf(text, sizeof text, "%s, data about %d trips collected",
                          IntToDate(DATE_AS_YYYYMMDD, date).c_str(), run.tripsUsed);
            progress.SetText(text);
        }

        if (run.options.dayStage)
            run.options.dayStage->Take(day.get(), std::move(fed.work));
        DayWalk walk = feed.LastFromWorker() ? WalkTrips<true>(run, day.get(), fed.passes)
                                             : WalkTrips<false>(run, day.get(), fed.passes);
        if (walk.aborted)
            return COLLECT_CANCELLED;
        AccountDay(input, day.get(), date, walk, summary);
        feed.HandBack(std::move(day));

        progress.StepBar();
        progress.ProcessMessages();
    }

    if (summary.da_DayCount == 0)
        ShowError(PLAIN_MESSAGE, BOX_OK | BOX_ICONEXCLAMATION, "CollectCallBack",
                  "Expand your selection criteria.\r\n\r\nNo days with qualifying trips selected");
    return COLLECT_DONE;
}

} // namespace

CollectProgress *SetCollectProgress(CollectProgress *newProgress)
{
    CollectProgress *previous = installedProgress == &silentProgress ? nullptr : installedProgress;
    installedProgress = newProgress ? newProgress : &silentProgress;
    return previous;
}

CollectProgress *CurrentCollectProgress()
{
    return installedProgress;
}

std::size_t CollectWorkersKept()
{
    return collectPool && !collectPool->ForkedCopy() ? collectPool->Kept() : 0;
}

int DefaultCollectWorkers()
{
    return CollectWorkersForLoad(static_cast<int>(std::thread::hardware_concurrency()), 0);
}

int CollectWorkersNow()
{
    double load = -1;
#if defined(__unix__) || defined(__APPLE__)
    if (getloadavg(&load, 1) != 1)
        load = -1;
#endif
    return CollectWorkersForLoad(static_cast<int>(std::thread::hardware_concurrency()), load);
}

int CollectWorkersForLoad(int hardwareThreads, double load)
{
    // The walk loads days itself while its next one is not ready, so even a
    // single worker halves a run. More than 4 measured no faster.
    const int byHardware = std::clamp(hardwareThreads, 1, 5) - 1;
    if (!(load > 0))
        return byHardware;
    const double spare = hardwareThreads - 1 - std::floor(load);
    return spare <= 0 ? 0 : std::min(byHardware, static_cast<int>(spare));
}

int CollectWorkersForDay(int workers, int trips, int stops)
{
    if (workers <= 0 || trips <= 0 || stops <= 0)
        return 0;
    const std::int64_t places = std::int64_t{trips} * stops;
    return places < COLLECT_SMALL_DAY_STOPS ? 0 : workers;
}

int CompareDayOfWeek(std::int32_t a, std::int32_t b)
{
    int byWeekday = Sign(Weekday(a) - Weekday(b));
    return byWeekday != 0 ? byWeekday : Sign(a - b);
}

int CompareMonth(std::int32_t a, std::int32_t b)
{
    int byMonth = Sign((a / 100) % 100 - (b / 100) % 100);
    return byMonth != 0 ? byMonth : Sign(a - b);
}

int CompareQuarter(std::int32_t a, std::int32_t b)
{
    int byQuarter = Sign(((a / 100) % 100 - 1) / 3 - ((b / 100) % 100 - 1) / 3);
    return byQuarter != 0 ? byQuarter : Sign(a - b);
}

CollectInput CollectInputFromProgram()
{
    CollectInput input;
    input.route = RouteSourceOf(CurrentBaseFile);
    input.stopCount = StopCount;
    input.routeDate = RouteDate;
    input.firstStop = FirstStopIndex;
    input.lastStop = LastStopIndex;
    input.earliestDeparture = EarliestDeparture;
    input.latestDeparture = LatestDeparture;
    input.dates = SelectedDates();
    input.daysSelectedText = DaysSelectedText;
    input.companyAttainability = CompanyAttainability;
    input.usePercentageCounting = UsePercentageCounting;
    return input;
}

int CollectTrips(const CollectInput &input, const CollectFunction &callback, DaysUsed &summary, const CollectRun &run,
                 CollectProgress *runProgress)
{
    if (Collecting)
        return 0;
    Run walk{input, callback, summary, run, runProgress ? *runProgress : *installedProgress, 0, {}, nullptr};
    if (const CallbackFunction *function = callback.target<CallbackFunction>())
        walk.function = *function;
    {
        CollectingScope scope;
        if (walk.progress.RunModal([&walk] { return CollectCallBack(walk); }) == COLLECT_CANCELLED)
            CollectCancelled = true;
    }
    // Told once the run is over, also after a cancelled one.
    ReportLeftOutDays(walk.leftOut);
    return walk.tripsUsed;
}

int CollectData(const CollectFunction &callback, DaysUsed *summary, int collectflags, int grouping, int passes,
                int pass)
{
    if (Collecting)
        return 0;
    QUELBAR_ASSERT(summary != nullptr, "CollectData");
    return CollectTrips(CollectInputFromProgram(), callback, *summary, CollectRun{collectflags, grouping, passes, pass});
}

Qdb_handle LoadBaseFileForDate(Qdb_handle reference, int date)
{
    return OpenRouteDay(RouteSourceOf(reference), date);
}

void FindTripWindow(Qdb_handle day, std::int32_t earliest, std::int32_t latest, int *firstDeparture,
                    int *lastDeparture, int *lastTrip, int *firstTrip)
{
    const int trips = std::max(qdb_nth(day), 0);
    int last = trips - 1;
    while (last >= 0 && FirstDeparture(day, last) > latest)
        --last;
    int first = 0;
    while (first <= last && FirstDeparture(day, first) < earliest)
        ++first;
    const bool empty = first > last;
    if (firstDeparture)
        *firstDeparture = empty ? -1 : FirstDeparture(day, first);
    if (lastDeparture)
        *lastDeparture = empty ? -1 : FirstDeparture(day, last);
    if (lastTrip)
        *lastTrip = last;
    if (firstTrip)
        *firstTrip = first;
}

void FindTripWindow(Qdb_handle day, int *firstDeparture, int *lastDeparture, int *lastTrip, int *firstTrip)
{
    FindTripWindow(day, EarliestDeparture, LatestDeparture, firstDeparture, lastDeparture, lastTrip, firstTrip);
}
