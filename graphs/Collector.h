// The data collector: walks the selected days, opens each day's base file,
// keeps the trips that run through the selected stop range, depart in the
// selected window and pass the trip-flag filter, and hands each to the
// calling window's per-trip callback. What was used is summed up in a
// DaysUsed record, which graph headers, printouts and table files show.
//
// What a collection reads is one value, CollectInput: the route, the stop
// range, the departure window, the selected dates and the settings it copies
// into the summary. CollectInputFromProgram fills it from the selection, the
// calendar and the settings; tests and tools build their own. CollectTrips
// runs a collection of such a value; CollectData is the same over the
// program's current selection.
//
// The walk runs under a modal progress window with a Cancel button; it talks
// to that window only through CollectProgress, so that it runs (and is tested)
// without Qt. The program installs TFormProgress (graphs/Progress.h); without
// one a built-in stand-in runs the walk straight away.
//
// The callback, the progress window and every message run on the calling
// (user-interface) thread. Loading and sorting the days, and working out which
// of a day's trips the walk comes to, run ahead on worker threads
// (CollectRun::workers; without a day stage only where the days are large
// enough to pay for it), a bounded number of days at a time, so that memory
// stays flat whatever the number of days; the calling thread then only hands
// the trips to the callback (and loads a coming day itself while its next one
// is not ready). The worker threads are kept for later runs, asleep in
// between, and end with the program. The callback sees the same days and trips in the same order
// either way. A run is not re-entrant.
#pragma once

#include "basics/RouteDay.h"
#include "dbfiles/qdb.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Limits of the analysis windows' arrays: a day's trips are numbered below
// MAX_COLLECT_TRIPS, its stops below MAX_COLLECT_STOPS.
constexpr int MAX_COLLECT_TRIPS = 2560;
constexpr int MAX_COLLECT_STOPS = 256;

// collectflags of CollectData.
constexpr int COLLECT_UNRECOGNIZED = 0x100;    // keep trips whose flag trip_is_recognized is clear
constexpr int COLLECT_REFUSE_TIMES = 0x2;      // refuse trips flagged dont_use_times
constexpr int COLLECT_REFUSE_PASSENGERS = 0x1; // with 0x2 too: refuse trips flagged dont_use_passengers

// grouping of CollectData: the order in which the days are visited.
constexpr int GROUP_BY_DATE = 0;
constexpr int GROUP_BY_WEEKDAY = 1; // Monday first, then date
constexpr int GROUP_BY_MONTH = 2;   // January first whatever the year, then date
constexpr int GROUP_BY_QUARTER = 3; // (month - 1) / 3, then date

// Results of a callback.
constexpr int COLLECT_LIST_DAY = -2; // not counted, but the day's date is listed
constexpr int COLLECT_ABORT = -1;    // ends the run
constexpr int COLLECT_SKIP = 0;      // not counted
constexpr int COLLECT_COUNT_DAY = 1; // counted, the day's date is listed
constexpr int COLLECT_COUNT = 2;     // counted

// Results of a run's work function (the progress window's modal result).
constexpr int COLLECT_DONE = 1;
constexpr int COLLECT_CANCELLED = 2; // cancelled, refused or aborted

// The collection summary, one per calling window, cleared and filled by every run.
struct DaysUsed {
    std::int32_t da_TripsScheduled = 0; // trips of the used days in the stop range and departure window
    std::int32_t da_TripsExcluded = 0;  // of these, refused by the trip flags (not the unrecognised ones)
    std::int32_t da_TripsUsed = 0;      // trips the callback counted (1 or 2)
    std::int32_t da_FirstDate = -1;     // yyyymmdd of the earliest used day, -1 when none
    std::int32_t da_LastDate = -1;      // yyyymmdd of the latest used day, -1 when none
    std::array<std::int32_t, 7> da_DayCounts{}; // used days per weekday, Monday first
    std::int32_t da_DayCount = 0;       // used days: days whose base file opened with at least one trip
    std::int32_t da_FromTime = 0;       // EarliestDeparture, seconds
    std::int32_t da_UntilTime = 0;      // LatestDeparture, seconds
    std::string da_DaysText;            // DaysSelectedText
    std::int32_t da_FromStop = 0;       // FirstStopIndex
    std::int32_t da_UntilStop = 0;      // LastStopIndex
    std::string da_FromStopName;        // name of the first selected stop
    std::string da_UntilStopName;       // name of the last selected stop
    std::string da_Company;             // company name of the base files
    std::string da_Line;                // line ID
    std::string da_Route;               // route ID
    float da_Percentage = 0;            // CompanyAttainability, a fraction
    std::int32_t da_PercentageCounting = 0; // UsePercentageCounting (1 counted, 0 calculated); a window may set -1
    std::vector<std::string> da_Dates;  // "yyyymmdd" of every day that contributed, in visiting order
    std::int32_t da_NoExclusions = 0;   // set by a window whose header leaves out the excluded-trips line
};

// A window's per-trip callback: (trips counted so far in this run, the opened
// and sorted day, valid during the call only, its trip number, first stop,
// last stop) -> one of the COLLECT_* results above. Trips counted so far is 0
// until the first trip is counted; callbacks take 0 as the start of a run.
using CollectFunction = std::function<int(int collected, Qdb_handle day, int trip, int firstStop, int lastStop)>;

// What the walk needs of the progress window.
class CollectProgress {
public:
    virtual ~CollectProgress() = default;
    // Shows the window modally, runs work once it is shown (clearing
    // CollectCancelled before) and closes with work's result, which it returns.
    virtual int RunModal(const std::function<int()> &work) = 0;
    virtual void SetCaption(const std::string &caption) = 0;
    // The bar's range and position; StepBar moves it on by one.
    virtual void SetBar(int minimum, int maximum, int position) = 0;
    virtual void StepBar() = 0;
    // The line of text under the bar.
    virtual void SetText(const std::string &text) = 0;
    // Lets the interface handle what is pending: painting and the Cancel
    // button, which sets CollectCancelled.
    virtual void ProcessMessages() = 0;
};

// Installs the progress window for every later run and returns the one it
// replaces; nullptr restores the built-in stand-in, which shows nothing and
// runs the work at once.
CollectProgress *SetCollectProgress(CollectProgress *progress);
CollectProgress *CurrentCollectProgress();

// True while a collection runs, from the start of CollectData until it
// returns. Every draw, resize, redraw and cell-selection handler of the
// analysis windows returns at once while it is set, and regeneration waits.
extern bool Collecting;
// Set by the Cancel button, by a No to the stop-count question and by a
// cancelled run; cleared when the progress window shows. The walk tests it
// before each day.
extern bool CollectCancelled;

// The regeneration of all windows that a run belongs to (RegraphAll numbers
// them; 0 for a run of its own). A run names every day it had to leave out
// for a damaged base file after it, in one message; a run of the same
// regeneration that leaves out the same files as the run reported before it
// says nothing more, so that a regeneration tells it once, not per window.
extern int CollectRegeneration;

// Everything a collection reads.
struct CollectInput {
    RouteSource route;                     // where the days are
    std::int32_t stopCount = 0;            // StopCount: stops of the route's reference day
    std::int32_t routeDate = 0;            // RouteDate: yyyymmdd of that day
    std::int32_t firstStop = 0;            // FirstStopIndex
    std::int32_t lastStop = 0;             // LastStopIndex
    std::int32_t earliestDeparture = 0;    // seconds; a trip departing at its first stop this early is kept
    std::int32_t latestDeparture = 108000; // seconds; one departing this late or later is not
    std::vector<std::int32_t> dates;       // the selected days, yyyymmdd, in date order
    std::string daysSelectedText;          // DaysSelectedText
    float companyAttainability = 0.85f;    // CompanyAttainability, a fraction
    bool usePercentageCounting = false;    // UsePercentageCounting
};

// The input of a collection over the program's current selection: the route
// (a virtual one when CurrentBaseFile is one), stops, departure window,
// the days selected in the calendar and the settings above.
CollectInput CollectInputFromProgram();

// workers of CollectRun: as many as CollectWorkersNow gives.
constexpr int COLLECT_DEFAULT_WORKERS = -1;

// What a window works out of a whole day ahead of its trips (CollectDayStage).
struct CollectDayWork {
    virtual ~CollectDayWork() = default;
};

// A window's work on a whole day that its callback then reads for the day's
// trips, done where the day is loaded: with workers mostly on a worker
// thread, ahead of the walk, several days at once. Prepare may read only the
// day and the stage's own settings (fixed for the run), shows nothing and
// touches no program state; a failure in it gives null, and so does a run
// without workers, where it would only move work within the one thread (and
// cost the keeping of its result). Take runs on the
// calling thread with Prepare's result for the day, before the first of the
// day's trips goes to the callback, for every day that has trips. The
// callback must give the same answers whether a day's work came or not
// (null, or a collection without the stage).
class CollectDayStage {
public:
    virtual ~CollectDayStage() = default;
    virtual std::unique_ptr<CollectDayWork> Prepare(Qdb_handle day, int firstStop, int lastStop) const = 0;
    virtual void Take(Qdb_handle day, std::unique_ptr<CollectDayWork> work) = 0;
};

// A day's work as the stage's own kind, as Take receives it: null when none
// came or it is of another kind.
template <typename Work>
std::unique_ptr<Work> TakenWork(std::unique_ptr<CollectDayWork> work)
{
    auto *own = dynamic_cast<Work *>(work.get());
    if (own)
        work.release();
    return std::unique_ptr<Work>(own);
}

// The most workers a run without a day stage takes, whatever it asks for.
// Such workers only load days, and loading a day is bound by memory (reading
// its file, writing its records): on a busy year more than two loaded no
// faster, while each day they hold at once is memory that the first run of a
// process faults in (a busy day about 750 KB) and a later one reads back from
// another processor's cache. A day stage's work gains from every worker.
constexpr int COLLECT_MOST_LOADING_WORKERS = 2;

// A run without a day stage takes its workers only for days of at least this
// many stop places (trips times stops of its first day with trips): on
// smaller days handing every day from thread to thread (waking a worker,
// reading its day from another processor's cache) costs more than loading
// the day on the calling thread, so such a run loads every day there.
constexpr std::int64_t COLLECT_SMALL_DAY_STOPS = 3000;

// The loading workers a run without a day stage takes for days of trips and
// stops like its first day with trips: workers, or none for days smaller
// than COLLECT_SMALL_DAY_STOPS (or of a count not known, negative).
int CollectWorkersForDay(int workers, int trips, int stops);

// How a run walks: collectflags (COLLECT_* bits), grouping (GROUP_BY_*),
// passes and pass, which let several runs share one progress bar (analysis
// windows pass 1 and 0), and workers, the threads that load and sort the
// next days while the walk goes on (without a day stage at most
// COLLECT_MOST_LOADING_WORKERS, and none for small days): 0 loads each day on the calling thread when the walk
// comes to it; with n, up to n + 2 days are loaded ahead (the calling thread
// loads some of them too while its next day is not ready); dayStage, a
// window's work on each whole day (null none); workersOnSmallDays, workers
// without a day stage load days however small they are (see
// CollectWorkersForDay), as the tests of the threaded walk over small days want.
struct CollectRun {
    int collectflags = 0;
    int grouping = GROUP_BY_DATE;
    int passes = 1;
    int pass = 0;
    int workers = COLLECT_DEFAULT_WORKERS;
    CollectDayStage *dayStage = nullptr;
    bool workersOnSmallDays = false;
};

// The worker threads kept between runs: a run starts only those it needs
// beyond them; they sleep while no run needs them and end with the program.
std::size_t CollectWorkersKept();

// The worker threads of a run on an idle machine: one fewer than the machine's
// hardware threads (the walk keeps one busy, and loads days too while it
// waits), at most 4; 0 on a single hardware thread.
int DefaultCollectWorkers();

// The worker threads a run with COLLECT_DEFAULT_WORKERS takes:
// CollectWorkersForLoad of the machine's hardware threads and its load
// average over the last minute.
int CollectWorkersNow();

// The worker threads for a machine of hardwareThreads whose load average
// (runnable threads) is load: DefaultCollectWorkers' number, but no more than
// the whole processors left beside the load and the calling thread. Where
// every processor is taken, workers only add work (a day loaded on one
// processor is read from another's cache) and a run without them is faster.
// A negative load (not known) counts as none.
int CollectWorkersForLoad(int hardwareThreads, double load);

// Runs the callback over every day of input.dates and every trip that passes
// (see the unit's comment) and fills summary. progress: the window to run
// under, null for the installed one. Returns the number of trips used (the
// callback counted). While a run is going on a second one does not start: it
// returns 0 and leaves its summary alone.
int CollectTrips(const CollectInput &input, const CollectFunction &callback, DaysUsed &summary,
                 const CollectRun &run = {}, CollectProgress *progress = nullptr);

// CollectTrips over CollectInputFromProgram().
int CollectData(const CollectFunction &callback, DaysUsed *summary, int collectflags, int grouping, int passes,
                int pass);

// Sort comparators over dates yyyymmdd for the groupings, -1, 0 or 1: by
// weekday (Monday first), by calendar month, by quarter; ties by date.
int CompareDayOfWeek(std::int32_t a, std::int32_t b);
int CompareMonth(std::int32_t a, std::int32_t b);
int CompareQuarter(std::int32_t a, std::int32_t b);

// Opens the day date of the current line route, trips sorted (OpenRouteDay
// of RouteSourceOf(reference)): for a virtual route (CurrentBaseFile has
// members) the virtual-route file beside reference's base file, set to date;
// otherwise the base file of date in LineRouteDirectory. Null when there is
// none or it cannot be read (the trip database's message says why).
Qdb_handle LoadBaseFileForDate(Qdb_handle reference, int date);

// The trips of a sorted day that depart at their first stop in the window
// earliest .. latest (seconds), both ends included: the first and the last
// such trip and their departures (seconds). Every pointer may be null.
// Without such trips the first trip is above the last (the last is -1 when
// every trip departs after latest) and both departures are -1.
void FindTripWindow(Qdb_handle day, std::int32_t earliest, std::int32_t latest, int *firstDeparture,
                    int *lastDeparture, int *lastTrip, int *firstTrip);
// The same over EarliestDeparture .. LatestDeparture.
void FindTripWindow(Qdb_handle day, int *firstDeparture, int *lastDeparture, int *lastTrip, int *firstTrip);
