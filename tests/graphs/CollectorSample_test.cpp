// The collector over the generated sample company: what it hands to the
// callback is checked against the generator's truth file, read here without
// the trip database.
#include "CollectorTestSupport.h"
#include "support/MessageRecorder.h"

#include "tools/SampleCompany.h"

#include <gtest/gtest.h>

#if defined(__unix__)
#include <unistd.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace collectortest;
using testing_support::MessageRecorder;

namespace {

// ---- Reading the truth file ---------------------------------------------------
// One JSON object per line with unique keys; only numbers, texts without
// quotes and arrays of numbers are read.

std::size_t ValueStart(const std::string &line, const std::string &key)
{
    const std::string quoted = "\"" + key + "\":";
    const std::size_t at = line.find(quoted);
    return at == std::string::npos ? at : at + quoted.size();
}

long NumberAt(const std::string &line, std::size_t &at)
{
    long value = 0;
    auto result = std::from_chars(line.data() + at, line.data() + line.size(), value);
    EXPECT_EQ(result.ec, std::errc()) << line.substr(at, 20);
    at = static_cast<std::size_t>(result.ptr - line.data());
    return value;
}

long Number(const std::string &line, const std::string &key)
{
    std::size_t at = ValueStart(line, key);
    EXPECT_NE(at, std::string::npos) << key;
    return at == std::string::npos ? 0 : NumberAt(line, at);
}

std::string Text(const std::string &line, const std::string &key)
{
    std::size_t at = ValueStart(line, key);
    if (at == std::string::npos || line[at] != '"')
        return "";
    return line.substr(at + 1, line.find('"', at + 1) - at - 1);
}

std::vector<long> Numbers(const std::string &line, const std::string &key)
{
    std::vector<long> values;
    std::size_t at = ValueStart(line, key);
    if (at == std::string::npos || line[at] != '[')
        return values;
    ++at;
    while (line[at] != ']') {
        values.push_back(NumberAt(line, at));
        if (line[at] == ',')
            ++at;
    }
    return values;
}

struct TruthTrip {
    int tripId;
    int first, last;
    int departure; // MLT at its first stop, -1 missing
    bool recognized, dontUseTimes, dontUsePassengers;
};

struct Truth {
    int stops = 0;
    std::map<int, std::vector<TruthTrip>> days; // by date
    std::vector<int> damaged;                  // dates
};

Truth ReadTruth(const std::string &file, const std::string &line, const std::string &route)
{
    Truth truth;
    std::ifstream in(file);
    EXPECT_TRUE(in) << file;
    for (std::string text; std::getline(in, text);) {
        if (Text(text, "line") != line || Text(text, "route") != route)
            continue;
        const std::string type = Text(text, "type");
        if (type == "route") {
            truth.stops = static_cast<int>(Numbers(text, "stop_id").size());
        } else if (type == "day") {
            truth.days[static_cast<int>(Number(text, "date"))];
        } else if (type == "trip") {
            const std::vector<long> flags = Numbers(text, "flags");
            const std::vector<long> mlt = Numbers(text, "MLT");
            EXPECT_EQ(flags.size(), 4u);
            truth.days[static_cast<int>(Number(text, "date"))].push_back(
                {static_cast<int>(Number(text, "trip_id")), static_cast<int>(Number(text, "first_stop")),
                 static_cast<int>(Number(text, "last_stop")), mlt.empty() ? -1 : static_cast<int>(mlt[0]),
                 flags.at(0) == 1, flags.at(2) == 1, flags.at(3) == 1});
        } else if (type == "damaged") {
            truth.damaged.push_back(static_cast<int>(Number(text, "date")));
        }
    }
    return truth;
}

// ---- The company -------------------------------------------------------------------

constexpr int FROM = 20201221;
constexpr int TO = 20210110; // across ISO year 2020, which has 53 weeks

class CollectorSample : public CollectorFixture {
protected:
    static void SetUpTestSuite()
    {
        company = new testing_support::TempDir;
        sample::Options options;
        options.seed = 11;
        options.out = (company->path() / "company").string();
        options.from = FROM;
        options.to = TO;
        options.routes = 2;
        options.damaged = true;
        options.truth = (company->path() / "truth.jsonl").string();
        sample::Summary summary;
        std::string error;
        ASSERT_TRUE(sample::MakeSampleCompany(options, &summary, &error)) << error;
        plan = new sample::Plan(sample::PlanCompany(options));
        const sample::LineRoute &route = plan->routes.front();
        truth = new Truth(ReadTruth(options.truth, route.line, route.route));
        companyDirectory = options.out;
    }

    static void TearDownTestSuite()
    {
        delete truth;
        delete plan;
        delete company;
        truth = nullptr;
        plan = nullptr;
        company = nullptr;
    }

    void SetUp() override
    {
        CollectorFixture::SetUp();
        ASSERT_TRUE(truth);
        ASSERT_FALSE(truth->days.empty());
        ASSERT_GE(truth->stops, 12);
        const std::string &code = plan->routes.front().directory;
        input.route.lineRouteDirectory = std::filesystem::path(companyDirectory) / code;
        input.route.lineCode = code.substr(0, 8);
        input.route.routeCode = code.substr(8, 8);
        ChooseRoute(truth->stops, truth->days.begin()->first);
    }

    // The dates with a base file (damaged ones left out) from first to last.
    std::vector<int> RecordedDates(int first, int last) const
    {
        std::vector<int> dates;
        for (const auto &[date, trips] : truth->days)
            if (date >= first && date <= last)
                dates.push_back(date);
        return dates;
    }

    // Selects every date from first to last, with a base file or not.
    void SelectRange(int first, int last)
    {
        std::vector<int> all;
        for (int date = first; date <= last; date = AddDays(date, 1))
            all.push_back(date);
        SelectDays(all);
    }

    // For a test run again as a program of its own that ends with std::exit,
    // which skips the destructors: its company and test directory are its own
    // (a re-executed process made them), so it removes them itself.
    void RemoveFilesOfThisProcess()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir.path(), ignored);
        std::filesystem::remove_all(company->path(), ignored);
    }

    static testing_support::TempDir *company;
    static sample::Plan *plan;
    static Truth *truth;
    static std::string companyDirectory;
};

testing_support::TempDir *CollectorSample::company = nullptr;
sample::Plan *CollectorSample::plan = nullptr;
Truth *CollectorSample::truth = nullptr;
std::string CollectorSample::companyDirectory;

TEST_F(CollectorSample, FiltersPassExactlyTheTripsOfTheTruthFile)
{
    SelectRange(FROM, TO);
    input.firstStop = 2;
    input.lastStop = truth->stops - 3;
    input.earliestDeparture = 7 * 3600;
    input.latestDeparture = 19 * 3600;
    const std::vector<int> recorded = RecordedDates(FROM, TO);
    int flagged = 0;
    for (int date : recorded)
        for (const TruthTrip &t : truth->days.at(date))
            flagged += t.dontUseTimes || t.dontUsePassengers;
    ASSERT_GT(flagged, 0) << "the sample flags a few trips";

    for (int flags : {0, 1, 2, 3, 0x100, 0x102}) {
        std::vector<std::pair<int, int>> expected;
        int scheduled = 0, excluded = 0;
        for (int date : recorded) {
            for (const TruthTrip &t : truth->days.at(date)) {
                if (t.first > input.firstStop || t.last < input.lastStop || t.departure < input.earliestDeparture ||
                    t.departure >= input.latestDeparture)
                    continue;
                ++scheduled;
                if (!(flags & 0x100) && !t.recognized)
                    continue;
                if (((flags & 2) && t.dontUseTimes) || ((flags & 3) && t.dontUsePassengers)) {
                    ++excluded;
                    continue;
                }
                expected.emplace_back(date, t.tripId);
            }
        }

        std::vector<std::pair<int, int>> seen;
        DaysUsed summary;
        const int used = Collect(
            [&](int, Qdb_handle day, int trip, int, int) {
                seen.emplace_back(qdb_date(day), qdb_trip_company_code(day, trip));
                return COLLECT_COUNT_DAY;
            },
            summary, flags);

        SCOPED_TRACE("collectflags " + std::to_string(flags));
        std::sort(expected.begin(), expected.end());
        std::vector<std::pair<int, int>> sortedSeen = seen;
        std::sort(sortedSeen.begin(), sortedSeen.end());
        EXPECT_EQ(sortedSeen, expected);
        // Days come in date order.
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end(),
                                   [](const auto &a, const auto &b) { return a.first < b.first; }));
        EXPECT_EQ(used, static_cast<int>(expected.size()));
        EXPECT_EQ(summary.da_TripsScheduled, scheduled);
        EXPECT_EQ(summary.da_TripsExcluded, excluded);
        EXPECT_EQ(summary.da_DayCount, static_cast<int>(recorded.size()));
        EXPECT_EQ(summary.da_FirstDate, recorded.front());
        EXPECT_EQ(summary.da_LastDate, recorded.back());
        EXPECT_EQ(summary.da_Company, sample::COMPANY_NAME);
    }
}

TEST_F(CollectorSample, DaysGroupedByWeekdayComeMondayFirst)
{
    SelectRange(FROM, TO);
    std::vector<int> expected = RecordedDates(FROM, TO);
    std::stable_sort(expected.begin(), expected.end(),
                     [](int a, int b) { return WeekdayOf(a) < WeekdayOf(b); });
    std::vector<int> visited;
    DaysUsed summary;
    Collect(
        [&](int, Qdb_handle day, int, int, int) {
            if (visited.empty() || visited.back() != qdb_date(day))
                visited.push_back(qdb_date(day));
            return COLLECT_LIST_DAY;
        },
        summary, 0x100, GROUP_BY_WEEKDAY);
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(summary.da_TripsUsed, 0);
    EXPECT_EQ(summary.da_Dates.size(), expected.size());
}

TEST_F(CollectorSample, DamagedFilesAreLeftOutWithOneMessage)
{
    ASSERT_EQ(truth->damaged.size(), 4u);
    const int first = *std::min_element(truth->damaged.begin(), truth->damaged.end());
    SelectRange(first, AddDays(FROM, 1));
    MessageRecorder messages;
    DaysUsed summary;
    Collect([](int, Qdb_handle, int, int, int) { return COLLECT_COUNT; }, summary, 2);
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].caption, "Environment Error in CollectCallBack");
    // Every damaged day is named, with its file.
    for (int date : truth->damaged) {
        const std::string file = qdb_filename(input.route.lineRouteDirectory.string().c_str(),
                                              input.route.lineCode.c_str(), input.route.routeCode.c_str(), date);
        EXPECT_NE(messages.boxes()[0].text.find(file), std::string::npos) << messages.boxes()[0].text;
    }
    EXPECT_EQ(summary.da_DayCount, static_cast<int>(RecordedDates(FROM, AddDays(FROM, 1)).size()));
    EXPECT_EQ(summary.da_FirstDate, RecordedDates(FROM, TO).front());
}

// ---- Worker threads ----------------------------------------------------------------------

// Some trips counted, some only listed, some skipped, as windows answer.
int MixedAnswer(const SeenCall &call)
{
    static constexpr int answers[] = {COLLECT_COUNT_DAY, COLLECT_COUNT, COLLECT_SKIP, COLLECT_LIST_DAY};
    return answers[call.tripId % 4];
}

TEST_F(CollectorSample, WorkerThreadsHandTheCallbackTheSameSequence)
{
    // Every date of the company and the damaged days before them.
    SelectRange(*std::min_element(truth->damaged.begin(), truth->damaged.end()), TO);
    input.firstStop = 1;
    input.lastStop = truth->stops - 2;
    input.earliestDeparture = 6 * 3600;
    input.latestDeparture = 21 * 3600;
    const struct {
        int collectflags, grouping;
    } runs[] = {{2, GROUP_BY_DATE}, {0x100, GROUP_BY_WEEKDAY}, {3, GROUP_BY_MONTH}};
    for (const auto &run : runs) {
        SCOPED_TRACE("collectflags " + std::to_string(run.collectflags) + ", grouping " +
                     std::to_string(run.grouping));
        const SeenRun alone = CollectSeen(0, run.collectflags, run.grouping, {}, MixedAnswer);
        ASSERT_GT(alone.calls.size(), 100u);
        ASSERT_EQ(alone.boxes.size(), 1u) << "the damaged days' message";
        EXPECT_EQ(alone.summary.da_DayCount, static_cast<int>(RecordedDates(FROM, TO).size()));
        for (int workerCount : {1, 2, 4, 9}) {
            SCOPED_TRACE(std::to_string(workerCount) + " workers");
            const SeenRun threaded = CollectSeen(workerCount, run.collectflags, run.grouping, {}, MixedAnswer);
            EXPECT_EQ(threaded.calls, alone.calls);
            EXPECT_TRUE(threaded == alone);
        }
    }
}

// A callback that is a plain function (as the benchmarks' are) is called
// directly, not through the std::function: it must see what the same function
// inside a lambda sees, and its answers must count the same.
std::vector<SeenCall> *plainCalls = nullptr;
int SeePlainly(int collected, Qdb_handle day, int trip, int firstStop, int lastStop)
{
    plainCalls->push_back(ReadCall(collected, day, trip, firstStop, lastStop));
    return MixedAnswer(plainCalls->back());
}

TEST_F(CollectorSample, APlainFunctionCallbackSeesWhatTheSameInALambdaSees)
{
    SelectRange(FROM, TO);
    input.firstStop = 1;
    input.lastStop = truth->stops - 2;
    const auto run = [this](const CollectFunction &callback) {
        SeenRun seen;
        plainCalls = &seen.calls;
        seen.used = Collect(callback, seen.summary, 2);
        plainCalls = nullptr;
        seen.result = progress.lastResult;
        return seen;
    };
    for (int workerCount : {0, 2}) {
        SCOPED_TRACE(std::to_string(workerCount) + " workers");
        workers = workerCount;
        const SeenRun wrapped = run([](int collected, Qdb_handle day, int trip, int firstStop, int lastStop) {
            return SeePlainly(collected, day, trip, firstStop, lastStop);
        });
        ASSERT_GT(wrapped.calls.size(), 100u);
        ASSERT_GT(wrapped.used, 0);
        const SeenRun plain = run(&SeePlainly);
        EXPECT_EQ(plain.calls, wrapped.calls);
        EXPECT_TRUE(plain == wrapped);
    }
}

// A window's work on whole days: what the stage makes of each day where it is
// loaded, and which day the walk hands it back for.
struct DayDigest : CollectDayWork {
    int date = 0;
    long codes = 0; // every trip's company code, weighted by its number
};

long DigestOf(Qdb_handle day)
{
    long codes = 0;
    for (int trip = 0; trip < qdb_nth(day); ++trip)
        codes += static_cast<long>(trip + 1) * qdb_trip_company_code(day, trip);
    return codes;
}

class DigestStage : public CollectDayStage {
public:
    std::unique_ptr<CollectDayWork> Prepare(Qdb_handle day, int firstStop, int lastStop) const override
    {
        EXPECT_EQ(firstStop, expectedFirst);
        EXPECT_EQ(lastStop, expectedLast);
        // A stage that fails on some days: the walk goes on without their work.
        if (failOnOddDays && qdb_date(day) % 2 == 1)
            throw std::runtime_error("no work today");
        auto work = std::make_unique<DayDigest>();
        work->date = qdb_date(day);
        work->codes = DigestOf(day);
        return work;
    }
    void Take(Qdb_handle day, std::unique_ptr<CollectDayWork> work) override
    {
        EXPECT_EQ(std::this_thread::get_id(), walk) << "taken on the calling thread";
        const auto *digest = dynamic_cast<const DayDigest *>(work.get());
        current = qdb_date(day);
        taken.push_back(current);
        if (!withWorkers || (failOnOddDays && current % 2 == 1)) {
            EXPECT_EQ(work, nullptr) << current;
            return;
        }
        ASSERT_NE(digest, nullptr) << current;
        EXPECT_EQ(digest->date, current);
        EXPECT_EQ(digest->codes, DigestOf(day)) << current;
    }

    int expectedFirst = 0, expectedLast = 0;
    bool failOnOddDays = false;
    bool withWorkers = true; // without, no day is worked out ahead
    std::thread::id walk = std::this_thread::get_id();
    int current = 0;          // the date of the day taken last
    std::vector<int> taken;   // the dates of the days taken, in order
};

TEST_F(CollectorSample, ADayStageWorksOutEachDayAheadAndHandsItOverBeforeItsTrips)
{
    SelectRange(*std::min_element(truth->damaged.begin(), truth->damaged.end()), TO);
    input.firstStop = 1;
    input.lastStop = truth->stops - 2;
    input.earliestDeparture = 6 * 3600;
    input.latestDeparture = 21 * 3600;
    const SeenRun alone = CollectSeen(0, 2, GROUP_BY_WEEKDAY, {}, MixedAnswer);
    ASSERT_GT(alone.calls.size(), 100u);
    std::vector<int> takenAlone;
    for (bool failing : {false, true})
        for (int workerCount : {0, 1, 4, 9}) {
            SCOPED_TRACE(std::to_string(workerCount) + " workers" + (failing ? ", failing on odd days" : ""));
            DigestStage stage;
            stage.expectedFirst = input.firstStop;
            stage.expectedLast = input.lastStop;
            stage.failOnOddDays = failing;
            stage.withWorkers = workerCount > 0;
            ThreadNotingRecorder messages;
            SeenRun seen;
            seen.used = CollectTrips(
                input,
                [&](int collected, Qdb_handle day, int trip, int firstStop, int lastStop) {
                    seen.calls.push_back(ReadCall(collected, day, trip, firstStop, lastStop));
                    EXPECT_EQ(stage.current, qdb_date(day)) << "the day's work is taken before its trips";
                    return MixedAnswer(seen.calls.back());
                },
                seen.summary, CollectRun{2, GROUP_BY_WEEKDAY, 1, 0, workerCount, &stage}, &progress);
            seen.result = progress.lastResult;
            for (const MessageBoxRequest &box : messages.boxes())
                seen.boxes.push_back(box.caption + "\n" + box.text);
            EXPECT_TRUE(seen == alone);
            // A day stage's work gains from every worker: the run takes all it asks for.
            EXPECT_GE(CollectWorkersKept(), static_cast<std::size_t>(workerCount));
            // Every day with trips once, in the walk's order.
            EXPECT_EQ(static_cast<int>(stage.taken.size()), alone.summary.da_DayCount);
            if (takenAlone.empty())
                takenAlone = stage.taken;
            EXPECT_EQ(stage.taken, takenAlone);
        }
}

// A day loaded ahead of the walk lets go of its file: what loading left in the
// file (flag comments, source file names, passing times) reads the same in
// the callback with and without workers.
TEST_F(CollectorSample, ValuesLeftInTheFileReadTheSameWithWorkerThreads)
{
    SelectRange(FROM, TO);
    auto readAll = [this](int workerCount) {
        workers = workerCount;
        std::vector<std::string> seen;
        DaysUsed summary;
        Collect(
            [&seen](int, Qdb_handle day, int trip, int, int) {
                std::string text = std::to_string(qdb_date(day)) + " " + std::to_string(trip) + ":";
                for (int f = 0; f < QDB_TRIP_FLAG_COUNT; ++f)
                    text += std::string(" \"") + qdb_trip_flag_comment(day, trip, f) + "\"";
                text += std::string(" \"") + qdb_trip_source_filename(day, trip) + "\"";
                for (int b = 0; b < qdb_noh(day, QDB_BEACON); ++b)
                    text += " " + std::to_string(qdb_beacon_mpma(day, trip, b));
                seen.push_back(text);
                return COLLECT_COUNT;
            },
            summary, 2);
        return seen;
    };
    const std::vector<std::string> alone = readAll(0);
    ASSERT_GT(alone.size(), 100u);
    // Not all of it empty or missing: source file names and passing times are there.
    EXPECT_TRUE(std::any_of(alone.begin(), alone.end(), [](const std::string &text) {
        return text.find("\"\" \"\" \"\" \"\" \"\"") == std::string::npos;
    }));
    for (int workerCount : {1, 4, 9}) {
        SCOPED_TRACE(std::to_string(workerCount) + " workers");
        EXPECT_EQ(readAll(workerCount), alone);
    }
}

// The day on which the callback ends the run, at its first trip numbered 3 or
// higher: as COLLECT_ABORT, or as a result no run knows (a program error).
int endingDate = 0;
int endingResult = COLLECT_ABORT;
int EndAt(const SeenCall &call)
{
    return call.date == endingDate && call.trip >= 3 ? endingResult : MixedAnswer(call);
}

TEST_F(CollectorSample, AnAbortWithWorkerThreadsEndsTheRunWhereItEndsAlone)
{
    SelectRange(FROM, TO);
    const std::vector<int> recorded = RecordedDates(FROM, TO);
    endingResult = COLLECT_ABORT;
    for (std::size_t day : {std::size_t{0}, recorded.size() / 2, recorded.size() - 1}) {
        endingDate = recorded[day];
        SCOPED_TRACE("abort on " + std::to_string(endingDate));
        const SeenRun alone = CollectSeen(0, 2, GROUP_BY_DATE, {}, EndAt);
        EXPECT_EQ(alone.result, COLLECT_CANCELLED);
        ASSERT_FALSE(alone.calls.empty());
        EXPECT_EQ(alone.calls.back().date, endingDate);
        EXPECT_EQ(alone.summary.da_DayCount, static_cast<int>(day)) << "the aborted day is not accounted";
        for (int workerCount : {1, 4, 9}) {
            SCOPED_TRACE(std::to_string(workerCount) + " workers");
            EXPECT_TRUE(CollectSeen(workerCount, 2, GROUP_BY_DATE, {}, EndAt) == alone);
            EXPECT_TRUE(CollectCancelled);
        }
    }
}

TEST_F(CollectorSample, AProgramErrorInTheCallbackLeavesARunWithWorkerThreads)
{
    SelectRange(FROM, TO);
    endingDate = RecordedDates(FROM, TO)[2];
    endingResult = 3; // no such result
    for (int workerCount : {0, 4}) {
        SCOPED_TRACE(std::to_string(workerCount) + " workers");
        EXPECT_THROW(CollectSeen(workerCount, 2, GROUP_BY_DATE, {}, EndAt), testing_support::ProgramAborted);
        EXPECT_FALSE(Collecting);
    }
    // The next run goes on as if nothing had happened.
    endingResult = COLLECT_ABORT;
    endingDate = 0;
    EXPECT_TRUE(CollectSeen(4, 2, GROUP_BY_DATE, {}, MixedAnswer) == CollectSeen(0, 2, GROUP_BY_DATE, {}, MixedAnswer));
}

// The threads of this process, where the system lists them (-1 elsewhere).
int ThreadsOfProcess()
{
    std::error_code error;
    int threads = 0;
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end; !error && task != end;
         task.increment(error))
        ++threads;
    return error || threads == 0 ? -1 : threads;
}

TEST_F(CollectorSample, KeptWorkerThreadsServeRunAfterRun)
{
    SelectRange(FROM, TO);
    const SeenRun alone = CollectSeen(0, 2, GROUP_BY_DATE, {}, MixedAnswer);
    ASSERT_GT(alone.calls.size(), 100u);
    // The same count run after run, fewer, more, then fewer again (a run
    // without a day stage takes at most COLLECT_MOST_LOADING_WORKERS).
    for (int workerCount : {4, 4, 4, 2, 9, 1, 4}) {
        SCOPED_TRACE(std::to_string(workerCount) + " workers");
        EXPECT_TRUE(CollectSeen(workerCount, 2, GROUP_BY_DATE, {}, MixedAnswer) == alone);
        EXPECT_GE(CollectWorkersKept(),
                  static_cast<std::size_t>(std::min(workerCount, COLLECT_MOST_LOADING_WORKERS)));
    }
    // Runs the kept threads can serve start none.
    const std::size_t kept = CollectWorkersKept();
    const int threads = ThreadsOfProcess();
    for (int workerCount : {4, 9}) {
        EXPECT_TRUE(CollectSeen(workerCount, 2, GROUP_BY_DATE, {}, MixedAnswer) == alone);
        EXPECT_EQ(CollectWorkersKept(), kept);
        EXPECT_EQ(ThreadsOfProcess(), threads);
    }
}

TEST_F(CollectorSample, ARunAfterAnAbortedOneHasItsWorkersBack)
{
    SelectRange(FROM, TO);
    const std::vector<int> recorded = RecordedDates(FROM, TO);
    const SeenRun whole = CollectSeen(0, 2, GROUP_BY_DATE, {}, MixedAnswer);
    endingResult = COLLECT_ABORT;
    for (std::size_t day : {std::size_t{0}, recorded.size() / 2}) {
        endingDate = recorded[day];
        SCOPED_TRACE("abort on " + std::to_string(endingDate));
        const SeenRun aborted = CollectSeen(0, 2, GROUP_BY_DATE, {}, EndAt);
        for (int workerCount : {4, 2}) {
            EXPECT_TRUE(CollectSeen(workerCount, 2, GROUP_BY_DATE, {}, EndAt) == aborted);
            // The next run, with as many workers or more, has every day and trip.
            EXPECT_TRUE(CollectSeen(workerCount, 2, GROUP_BY_DATE, {}, MixedAnswer) == whole);
            EXPECT_TRUE(CollectSeen(workerCount + 1, 2, GROUP_BY_DATE, {}, MixedAnswer) == whole);
        }
    }
    endingDate = 0;
}

// A run in a process whose end is watched: the process must end, by itself,
// with kept workers asleep (a join that waits for ever is ended by the alarm,
// which fails the test instead of hanging it).
void RunThenEndTheProgram(const std::function<int()> &run)
{
#if defined(__unix__)
    alarm(60);
#endif
    const int used = run();
    std::exit(used > 100 && CollectWorkersKept() >= static_cast<std::size_t>(COLLECT_MOST_LOADING_WORKERS) ? 0 : 1);
}

TEST_F(CollectorSample, TheProgramEndsWithWorkerThreadsAsleep)
{
    SelectRange(FROM, TO);
    // A program of its own (the test run again in a new process).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunThenEndTheProgram([this] {
                    const int used = CollectSeen(4, 2, GROUP_BY_DATE, {}, MixedAnswer).used;
                    RemoveFilesOfThisProcess();
                    return used;
                }),
                testing::ExitedWithCode(0), "");
}

// Without a day stage the workers only load days: a run starts no more than
// COLLECT_MOST_LOADING_WORKERS of them, however many it asks for (a program
// of its own, so that no threads of earlier runs are kept).
void RunThenCountTheWorkersKept(const std::function<int()> &run)
{
    const int used = run();
    std::exit(used > 100 && CollectWorkersKept() == static_cast<std::size_t>(COLLECT_MOST_LOADING_WORKERS) ? 0 : 1);
}

TEST_F(CollectorSample, ARunWithoutADayStageStartsNoMoreThanTheLoadingWorkers)
{
    SelectRange(FROM, TO);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunThenCountTheWorkersKept([this] {
                    const SeenRun alone = CollectSeen(0, 2, GROUP_BY_DATE, {}, MixedAnswer);
                    const bool same = CollectSeen(9, 2, GROUP_BY_DATE, {}, MixedAnswer) == alone;
                    RemoveFilesOfThisProcess();
                    return same ? alone.used : 0;
                }),
                testing::ExitedWithCode(0), "");
}

// Not under the sanitizers: they do not follow a forked copy of a process with
// threads (the leak check counts the missing threads' memory as lost).
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
TEST_F(CollectorSample, AForkedCopyOfTheProgramRunsWithWorkerThreadsOfItsOwn)
{
    SelectRange(FROM, TO);
    const SeenRun alone = CollectSeen(0, 2, GROUP_BY_DATE, {}, MixedAnswer);
    ASSERT_TRUE(CollectSeen(4, 2, GROUP_BY_DATE, {}, MixedAnswer) == alone);
    // A copy of this process, made while its workers sleep: it has none of them.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(RunThenEndTheProgram([this, &alone] {
                    return CollectSeen(4, 2, GROUP_BY_DATE, {}, MixedAnswer) == alone ? alone.used : 0;
                }),
                testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // This process's workers are still its own.
    EXPECT_TRUE(CollectSeen(4, 2, GROUP_BY_DATE, {}, MixedAnswer) == alone);
}
#endif

TEST_F(CollectorSample, CancelWithWorkerThreadsStopsBeforeTheNextDay)
{
    SelectRange(FROM, TO);
    const std::vector<int> recorded = RecordedDates(FROM, TO);
    // Cancel is pressed after n days, counting those without a file.
    for (int n : {1, 5, 12}) {
        progress.cancelAfterDays = n;
        progress.messagesProcessed = 0;
        const SeenRun alone = CollectSeen(0, 2, GROUP_BY_DATE);
        progress.messagesProcessed = 0;
        const SeenRun threaded = CollectSeen(4, 2, GROUP_BY_DATE);
        SCOPED_TRACE("cancel after " + std::to_string(n) + " days");
        EXPECT_EQ(threaded.result, COLLECT_CANCELLED);
        EXPECT_TRUE(threaded == alone);
        EXPECT_EQ(progress.messagesProcessed, n) << "no day after the Cancel";
        ASSERT_FALSE(threaded.calls.empty());
        EXPECT_LT(threaded.calls.back().date, AddDays(FROM, n));
        EXPECT_TRUE(CollectCancelled);
    }
}

} // namespace
