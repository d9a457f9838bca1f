// The collector on a line route of builder-made days: the order and grouping
// of the days, the trip filters, the callback protocol, Cancel, the
// stop-count question, the limits, the summary, and the helpers that open a
// day and find the departure window.
#include "CollectorTestSupport.h"
#include "support/MessageRecorder.h"

#include "basics/TimeText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace collectortest;
using testing_support::MessageRecorder;
using testing_support::ProgramAborted;

namespace {

// One call of the callback as the test saw it.
struct Call {
    // The date as qdb_date reports it for the day being walked, in the YYYYMMDD form used
    // throughout, e.g. 20080617.
    int date;
    // The trip's company code, not its index in the day. The builder's trip ids come back through
    // qdb_trip_company_code, as the OpenRouteDay test shows with ids 2, 3, 1.
    int tripId;
    // The running count of used trips that the collector passes in. It is the count before this
    // trip, as CollectedIsZeroUntilTheFirstTripIsCounted traces.
    int collected;
};

// A callback that records every call and answers with result.
struct Recorder {
    std::vector<Call> calls;
    // The answer given to every call. COLLECT_COUNT_DAY both counts the trip and lists its day, so
    // by default each call adds to the used count and to da_Dates; tests assign another value
    // before calling Collect.
    int result = COLLECT_COUNT_DAY;

    // The returned lambda captures this, so the Recorder must outlive the Collect call that uses
    // it. It ignores the first and last stop arguments.
    CollectFunction Function()
    {
        return [this](int collected, Qdb_handle day, int trip, int, int) {
            calls.push_back({qdb_date(day), qdb_trip_company_code(day, trip), collected});
            return result;
        };
    }

    // Collapses only adjacent repeats, so the result is the order in which days were visited.
    // Calls dated 16, 16, 17, 16 would give {16, 17, 16}, which makes a day visited twice visible.
    std::vector<int> Dates() const
    {
        std::vector<int> dates;
        for (const Call &call : calls)
            if (dates.empty() || dates.back() != call.date)
                dates.push_back(call.date);
        return dates;
    }

    // A set, so it loses both order and multiplicity: the same company code seen on two days
    // appears once.
    std::set<int> TripIds() const
    {
        std::set<int> ids;
        for (const Call &call : calls)
            ids.insert(call.tripId);
        return ids;
    }
};

// Turns dates into their decimal text, e.g. 20080617 into "20080617", which is the form da_Dates
// holds, so the vectors compare directly.
std::vector<std::string> DateTexts(const std::vector<int> &dates)
{
    std::vector<std::string> texts;
    for (int date : dates)
        texts.push_back(std::to_string(date));
    return texts;
}

// ---- The order of the days ----------------------------------------------

using CollectorOrder = CollectorFixture;

// Every day from 2020-12-24 to 2021-01-12 that has a base file, across the
// ISO year 2020, which has 53 weeks.
std::vector<int> YearEndDays()
{
    // AddDays carries over month and year ends. The loop therefore runs from 2020-12-24 through
    // 2021-01-12 and stops when it reaches the 13th.
    std::vector<int> dates;
    for (int date = 20201224; date != 20210113; date = AddDays(date, 1))
        if (date != 20201227 && date != 20210104) // no files for these
            dates.push_back(date);
    return dates;
}

// Checks that the selection is walked in date order across a year end, and that the summary's
// counts, extremes and per-weekday tally follow the days actually used.
TEST_F(CollectorOrder, WalksTheSelectedDaysInDateOrderAcrossAYearWithWeek53)
{
    const std::vector<int> listed = YearEndDays();
    for (int date : listed)
        WriteDay(MakeDay(date, 4, PlainTrips(2)));
    // The route is chosen with 4 stops, matching every written day, so no stop-count question
    // comes up.
    ChooseRoute(4, listed.front());
    std::vector<int> selected;
    for (int date : listed)
        if (date != 20201230)
            selected.push_back(date);
    // A selected day without a base file is walked over silently.
    std::vector<int> withMissing = selected;
    // The 27th is appended last and out of order, so the collector must sort the selection itself.
    // It has no file, so it adds a progress step but no call and no date.
    withMissing.push_back(20201227);
    SelectDays(withMissing);

    Recorder recorder;
    DaysUsed summary;
    // Flags 2; the plain trips pass under it. The return is the number of trips counted.
    const int used = Collect(recorder.Function(), summary, 2);

    EXPECT_EQ(recorder.Dates(), selected);
    // Two trips on each selected day, all counted under COLLECT_COUNT_DAY.
    EXPECT_EQ(used, 2 * static_cast<int>(selected.size()));
    EXPECT_EQ(summary.da_Dates, DateTexts(selected));
    EXPECT_EQ(summary.da_DayCount, static_cast<int>(selected.size()));
    // The extremes are the earliest and latest days that were used, not the out-of-order 27th.
    EXPECT_EQ(summary.da_FirstDate, 20201224);
    EXPECT_EQ(summary.da_LastDate, 20210112);
    // Indexed by WeekdayOf, the same key the weekday grouping uses, so each selected day adds one
    // to its weekday's slot.
    std::array<std::int32_t, 7> perWeekday{};
    for (int date : selected)
        ++perWeekday[static_cast<std::size_t>(WeekdayOf(date))];
    EXPECT_EQ(summary.da_DayCounts, perWeekday);
    // One step of the bar per selected day, whether it had a file or not.
    EXPECT_EQ(progress.steps, static_cast<int>(selected.size()) + 1);
    // CollectCancelled and Collecting are globals that the run leaves false when it ends normally.
    EXPECT_EQ(progress.lastResult, COLLECT_DONE);
    EXPECT_FALSE(CollectCancelled);
    EXPECT_FALSE(Collecting);
}

// The key each grouping sorts by before the date, computed here without the
// trip database's week functions.
int GroupKey(int grouping, int date)
{
    // The month key ignores the year: 20201103 / 100 % 100 gives 11, and January of either year
    // gives 1. The quarter key maps months 1..12 to 0..3: November gives (11 - 1) / 3 = 3.
    switch (grouping) {
    case GROUP_BY_WEEKDAY:
        return WeekdayOf(date);
    case GROUP_BY_MONTH:
        return date / 100 % 100;
    case GROUP_BY_QUARTER:
        return (date / 100 % 100 - 1) / 3;
    // GROUP_BY_DATE and anything else get one shared key. The stable sort below then leaves the
    // ascending dates as they are.
    default:
        return 0;
    }
}

// The name becomes the test-name suffix through the instantiation's lambda.
struct GroupingCase {
    const char *name;
    int grouping;
};

class CollectorGrouping : public CollectorFixture, public ::testing::WithParamInterface<GroupingCase> {};

TEST_P(CollectorGrouping, VisitsTheDaysInGroupsThenByDate)
{
    // Every fourth day from November 2020 to May 2021: every weekday, six
    // months, three quarters and two years.
    std::vector<int> listed;
    // Steps of four days reach every weekday, since 4 and 7 share no factor. The run spans
    // November to May, so several months and quarters hold days from both years.
    for (int date = 20201103; date < 20210520; date = AddDays(date, 4))
        listed.push_back(date);
    // One trip per day on a 3-stop route.
    PlainRoute(listed, 3, 1);

    std::vector<int> expected = listed;
    const int grouping = GetParam().grouping;
    // listed is ascending, so a stable sort by key alone yields key order with date order inside
    // each group. The comparators test below shows the collector orders the same way.
    std::stable_sort(expected.begin(), expected.end(),
                     [grouping](int a, int b) { return GroupKey(grouping, a) < GroupKey(grouping, b); });

    Recorder recorder;
    DaysUsed summary;
    // The two trailing arguments are the number of passes and this pass's index;
    // ProgressShowsCaptionBarAndDayText uses them as the second of four passes. Here there is one
    // pass, pass 0.
    Collect(recorder.Function(), summary, 2, grouping, 1, 0);

    EXPECT_EQ(recorder.Dates(), expected);
    // The dates list each day's own date in visiting order; the extremes are
    // the earliest and latest whatever the order.
    EXPECT_EQ(summary.da_Dates, DateTexts(expected));
    // Whatever the grouping, the extremes stay the first and last listed dates, not the first and
    // last visited.
    EXPECT_EQ(summary.da_FirstDate, listed.front());
    EXPECT_EQ(summary.da_LastDate, listed.back());
}

// The lambda turns each case's name into the parameter's name in test reports.
INSTANTIATE_TEST_SUITE_P(Groupings, CollectorGrouping,
                         ::testing::Values(GroupingCase{"ByDate", GROUP_BY_DATE},
                                           GroupingCase{"ByWeekday", GROUP_BY_WEEKDAY},
                                           GroupingCase{"ByMonth", GROUP_BY_MONTH},
                                           GroupingCase{"ByQuarter", GROUP_BY_QUARTER}),
                         [](const auto &param) { return std::string(param.param.name); });

// 4 is passed as the grouping. The run must end in ProgramAborted before any callback and must
// still clear Collecting.
TEST_F(CollectorOrder, AnUnknownGroupingIsAProgramError)
{
    PlainRoute({20080617}, 3, 1);
    // Records the message boxes shown while it lives; here it catches the box that goes with the
    // abort.
    MessageRecorder messages;
    Recorder recorder;
    DaysUsed summary;
    EXPECT_THROW(Collect(recorder.Function(), summary, 2, 4, 1, 0), ProgramAborted);
    EXPECT_FALSE(Collecting);
    EXPECT_TRUE(recorder.calls.empty());
}

// compare takes two YYYYMMDD dates and returns -1, 0 or 1. Each case names the pair whose key or
// date decides the result.
struct CompareCase {
    const char *name;
    int (*compare)(std::int32_t, std::int32_t);
    int a, b, expected;
};

TEST(CollectorComparators, OrderByTheirKeyThenByDate)
{
    // Keys ignore the year. January 2009 therefore comes before December 2008 by month, and
    // 2008-03-31 and 2009-01-01 share the first quarter, so their dates decide.
    const CompareCase cases[] = {
        {"weekday Monday before Sunday of an earlier week", CompareDayOfWeek, 20080616, 20080615, -1},
        {"weekday same weekday by date", CompareDayOfWeek, 20080623, 20080616, 1},
        {"weekday same date", CompareDayOfWeek, 20080616, 20080616, 0},
        {"month January of a later year first", CompareMonth, 20090115, 20081215, -1},
        {"month same month by date", CompareMonth, 20090310, 20080320, 1},
        {"quarter March and January together, by date", CompareQuarter, 20080331, 20090101, -1},
        {"quarter April after March", CompareQuarter, 20080401, 20090331, 1},
        {"quarter December after October of a later year", CompareQuarter, 20081201, 20091001, -1},
    };
    for (const CompareCase &c : cases)
        EXPECT_EQ(c.compare(c.a, c.b), c.expected) << c.name;
}

// The table fits min(4, max(0, hardware - 1 - floor(load))). With 8 threads and load 5.5 that is 8
// - 1 - 5 = 2; with load 3.9 it is 8 - 1 - 3 = 4. Zero or one thread always gives 0.
TEST(CollectorWorkers, AsManyAsTheProcessorsLeftBesideTheLoadAtMostFour)
{
    const struct {
        int hardware;
        double load;
        int workers;
    } cases[] = {
        {8, -1, 4}, {8, 0, 4},   {8, 3.9, 4}, {8, 4.0, 3},  {8, 5.5, 2}, {8, 6.0, 1},
        {8, 7.0, 0}, {8, 20, 0}, {16, 0.2, 4}, {16, 12, 3}, {2, 0.6, 1}, {2, 1.0, 0},
        {1, 0, 0},  {0, 0, 0},  {0, 3, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CollectWorkersForLoad(c.hardware, c.load), c.workers)
            << c.hardware << " hardware threads, load " << c.load;
    // The default is the same rule applied to the machine's own thread count with no load.
    EXPECT_EQ(DefaultCollectWorkers(),
              CollectWorkersForLoad(static_cast<int>(std::thread::hardware_concurrency()), 0));
}

// A day keeps the workers asked for only when workers > 0, trips > 0, stops > 0 and trips * stops
// >= 3000. For example, 100 * 30 = 3000 keeps 2 workers, while 65 * 18 = 1170 keeps none. Here the
// count is not capped at 4.
TEST(CollectorWorkers, LoadingWorkersOnlyForDaysLargeEnoughToPayForThem)
{
    const struct {
        int workers, trips, stops;
        int expected;
    } cases[] = {
        {2, 100, 30, 2},  // a busy day
        {4, 100, 30, 4},  // capped elsewhere, not here
        {1, 3000, 1, 1},  // at the bound
        {2, 2999, 1, 0},  // just below it
        {2, 1, 3000, 2},
        {2, 65, 18, 0},   // an ordinary day
        {2, 100, 29, 0},
        {2, 101, 30, 2},
        {0, 100, 30, 0},  // none asked for
        {-1, 100, 30, 0},
        {2, 0, 30, 0},    // not known
        {2, -100, -30, 0},
        {2, 100, -1, 0},
        {2, 2147483647, 2147483647, 2}, // no overflow
    };
    // The last case must give 2 although 2147483647 squared overflows int. The product must not
    // wrap to a small or negative value.
    for (const auto &c : cases)
        EXPECT_EQ(CollectWorkersForDay(c.workers, c.trips, c.stops), c.expected)
            << c.workers << " workers, " << c.trips << " trips, " << c.stops << " stops";
}

// The program's own choice of loading workers, decided on the run's first day
// with trips: whether a run asking for 4 keeps any (each case a program of
// its own, so that no threads of earlier runs are kept), and that the callback
// sees what it sees without workers either way.
struct DaySizeCase {
    const char *name;
    int firstTrips; // of the first selected day; -1 no base file
    int laterTrips; // of the others
    bool workers;   // the run takes its loading workers
};

// Each case runs in a child process of its own, so no worker threads left by earlier runs affect
// the count.
class CollectorDaySizes : public CollectorFixture, public ::testing::WithParamInterface<DaySizeCase> {};

// Runs inside EXPECT_EXIT's child. std::exit ends only that process, and exit code 0 means both
// that the two runs saw the same and that keeping workers matched the case.
void RunThenCheckTheWorkersKept(const std::function<bool()> &same, bool workers)
{
    const bool seenAlike = same();
    // Read after both runs, so it reflects the workers those runs left in place.
    const bool kept = CollectWorkersKept() > 0;
    std::exit(seenAlike && kept == workers ? 0 : 1);
}

TEST_P(CollectorDaySizes, ARunTakesItsLoadingWorkersOnlyForLargeDays)
{
    const DaySizeCase &c = GetParam();
    // With 60 stops the bound of 3000 is reached at 50 trips, so 60 trips make a large day and 20
    // a small one.
    constexpr int STOPS = 60;
    const std::vector<int> days = {20080616, 20080617, 20080618, 20080619, 20080620};
    for (std::size_t d = 0; d < days.size(); ++d) {
        // A firstTrips of -1 writes no file for the first day. A firstTrips of 0 writes a file
        // without trips, so neither case decides the workers.
        const int trips = d == 0 ? c.firstTrips : c.laterTrips;
        if (trips >= 0)
            WriteDay(MakeDay(days[d], STOPS, PlainTrips(trips)));
    }
    // The route is chosen by the last day, which always has a file, since the first may have none.
    ChooseRoute(STOPS, days.back());
    SelectDays(days);
    workersOnSmallDays = false;
    // The threadsafe style runs the child by re-executing the test binary rather than forking a
    // process that may hold threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunThenCheckTheWorkersKept(
                    [this] {
                        // No workers first, as the reference. The run must see some calls, or the
                        // comparison with the 4-worker run would hold trivially.
                        const SeenRun alone = CollectSeen(0, 2, GROUP_BY_DATE);
                        return !alone.calls.empty() && CollectSeen(4, 2, GROUP_BY_DATE) == alone;
                    },
                    c.workers),
                testing::ExitedWithCode(0), "");
}

// 60 stops: a day of 50 trips or more pays for workers.
INSTANTIATE_TEST_SUITE_P(Sizes, CollectorDaySizes,
                         ::testing::Values(DaySizeCase{"LargeDays", 60, 60, true},
                                           DaySizeCase{"SmallDays", 20, 20, false},
                                           DaySizeCase{"FirstDayWithoutAFileThenLargeDays", -1, 60, true},
                                           DaySizeCase{"FirstDayWithoutTripsThenLargeDays", 0, 60, true},
                                           DaySizeCase{"SmallFirstDayThenLargeDays", 20, 60, false},
                                           DaySizeCase{"LargeFirstDayThenSmallDays", 60, 20, true}),
                         [](const auto &param) { return std::string(param.param.name); });

// ---- The trip filters -------------------------------------------------------

// One trip of the filter day, and what each set of collectflags makes of it:
// U used (handed to the callback), X excluded, s scheduled but skipped as
// unrecognised, - not scheduled. Columns: flags 0, 1, 2, 3, 0x100, 0x102.
struct FilterRow {
    // outcome has one character per entry of FILTER_FLAGS, in the same order.
    const char *name;
    TripSpec trip;
    const char *outcome;
};

// Column order of the outcome strings. Read off the table, 1 excludes trips marked dont use
// passengers, 2 excludes both dont-use kinds, and 0x100 lets unrecognised trips be used.
constexpr int FILTER_FLAGS[] = {0, 1, 2, 3, 0x100, 0x102};

// Selection of the filter tests: stops 1..3 of 5, departures 07:00 to 09:00.
constexpr int EARLIEST = 7 * 3600;
constexpr int LATEST = 9 * 3600;

// A trip is scheduled only if it covers stops 1..3 and its departure lies in [EARLIEST, LATEST).
// It is scheduled at 07:00 but not at 09:00 or with no departure. An 's' row counts as scheduled
// but is neither used nor excluded.
const FilterRow filterRows[] = {
    {"whole route", {1, 0, 4, EARLIEST + 60}, "UUUUUU"},
    {"exactly the stop range", {2, 1, 3, EARLIEST + 120}, "UUUUUU"},
    {"starts after the first stop", {3, 2, 4, EARLIEST + 180}, "------"},
    {"ends before the last stop", {4, 0, 2, EARLIEST + 240}, "------"},
    {"departs before the window", {5, 1, 4, EARLIEST - 1}, "------"},
    {"departs exactly at the earliest", {6, 1, 4, EARLIEST}, "UUUUUU"},
    {"departs just before the latest", {7, 1, 4, LATEST - 1}, "UUUUUU"},
    {"departs exactly at the latest", {8, 1, 4, LATEST}, "------"},
    {"departure missing", {9, 1, 4, -1}, "------"},
    {"not recognised", {10, 0, 4, EARLIEST + 300, false}, "ssssUU"},
    {"dont use times", {11, 0, 4, EARLIEST + 360, true, true}, "UUXXUX"},
    {"dont use passengers", {12, 0, 4, EARLIEST + 420, true, false, true}, "UXXXUX"},
    {"both flags", {13, 0, 4, EARLIEST + 480, true, true, true}, "UXXXUX"},
    {"not recognised, dont use times", {14, 0, 4, EARLIEST + 540, false, true}, "ssssUX"},
};

// All rows share one 5-stop day, so a single run per flag set checks every row at once.
class CollectorFilters : public CollectorFixture {
protected:
    void SetUp() override
    {
        CollectorFixture::SetUp();
        std::vector<TripSpec> trips;
        for (const FilterRow &row : filterRows)
            trips.push_back(row.trip);
        WriteDay(MakeDay(20080617, 5, trips));
        ChooseRoute(5, 20080617);
        // A stop range inside the route's 0..4, so trips that start late or end early fall outside
        // it.
        input.firstStop = 1;
        input.lastStop = 3;
        input.earliestDeparture = EARLIEST;
        input.latestDeparture = LATEST;
        SelectDays({20080617});
    }
};

// Derives the expected used set and the scheduled and excluded counts from the outcome column,
// then runs once per flag set.
TEST_F(CollectorFilters, PassExactlyTheTripsTheFlagsAllow)
{
    for (std::size_t column = 0; column < std::size(FILTER_FLAGS); ++column) {
        const int flags = FILTER_FLAGS[column];
        std::set<int> expectedUsed;
        int expectedScheduled = 0, expectedExcluded = 0;
        for (const FilterRow &row : filterRows) {
            const char outcome = row.outcome[column];
            // Scheduled counts U, X and s alike. Only '-' rows were never scheduled.
            expectedScheduled += outcome != '-';
            expectedExcluded += outcome == 'X';
            if (outcome == 'U')
                expectedUsed.insert(row.trip.id);
        }

        Recorder recorder;
        DaysUsed summary;
        const int used = Collect(recorder.Function(), summary, flags);

        SCOPED_TRACE("collectflags " + std::to_string(flags));
        EXPECT_EQ(recorder.TripIds(), expectedUsed);
        // One day only, so the return equals the number of distinct used company codes.
        EXPECT_EQ(used, static_cast<int>(expectedUsed.size()));
        EXPECT_EQ(summary.da_TripsUsed, used);
        EXPECT_EQ(summary.da_TripsScheduled, expectedScheduled);
        EXPECT_EQ(summary.da_TripsExcluded, expectedExcluded);
        // Repeats the set check row by row so that a failure names the row.
        for (const FilterRow &row : filterRows)
            EXPECT_EQ(recorder.TripIds().count(row.trip.id), row.outcome[column] == 'U' ? 1u : 0u) << row.name;
    }
}

// The callback receives the input's stop range unchanged. In call order, the values at stop 1 must
// not decrease, which holds when the day comes sorted by departure.
TEST_F(CollectorFilters, HandTheSelectedStopsAndTheSortedDayToTheCallback)
{
    std::vector<int> departures;
    int calls = 0;
    DaysUsed summary;
    Collect(
        [&](int, Qdb_handle day, int trip, int firstStop, int lastStop) {
            ++calls;
            EXPECT_EQ(firstStop, 1);
            EXPECT_EQ(lastStop, 3);
            // Reads qdb_stop_mlt at stop 1, the first selected stop, for the trip index handed in.
            departures.push_back(qdb_stop_mlt(day, trip, 1));
            return COLLECT_COUNT;
        },
        summary, 0);
    EXPECT_GT(calls, 0);
    EXPECT_TRUE(std::is_sorted(departures.begin(), departures.end()));
}

// ---- The callback protocol --------------------------------------------------

using CollectorProtocol = CollectorFixture;

// used is the expected count after two days of three trips each. datesListed says whether both
// dates should appear in da_Dates.
struct ResultCase {
    const char *name;
    int result;
    int used;        // trips used after 2 days of 3 trips
    bool datesListed;
};

// Each answer is checked on its own fresh run over the same two days.
TEST_F(CollectorProtocol, EachResultCountsAndListsAsAgreed)
{
    const std::vector<int> days = {20080616, 20080617};
    PlainRoute(days, 3, 3);

    const ResultCase cases[] = {
        {"list the day only", COLLECT_LIST_DAY, 0, true},
        {"skip", COLLECT_SKIP, 0, false},
        {"count and list", COLLECT_COUNT_DAY, 6, true},
        {"count only", COLLECT_COUNT, 6, false},
    };
    for (const ResultCase &c : cases) {
        Recorder recorder;
        recorder.result = c.result;
        DaysUsed summary;
        const int used = Collect(recorder.Function(), summary, 2);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(summary.da_TripsUsed, c.used);
        // The callback is asked about all six trips whatever it answers.
        EXPECT_EQ(recorder.calls.size(), 6u);
        // Days with trips count whatever the callback answers.
        EXPECT_EQ(summary.da_DayCount, 2);
        EXPECT_EQ(summary.da_TripsScheduled, 6);
        EXPECT_EQ(summary.da_Dates, c.datesListed ? DateTexts(days) : std::vector<std::string>{});
        // None of these answers ends the run early.
        EXPECT_EQ(progress.lastResult, COLLECT_DONE);
    }
}

// The trip argument is the index in the day. Indexes 0 and 1 are skipped, so they see 0. Index 2
// sees 0 and is counted, then 3 sees 1 and 4 sees 2.
TEST_F(CollectorProtocol, CollectedIsZeroUntilTheFirstTripIsCounted)
{
    PlainRoute({20080617}, 3, 5);
    std::vector<int> seen;
    DaysUsed summary;
    Collect(
        [&](int collected, Qdb_handle, int trip, int, int) {
            seen.push_back(collected);
            return trip < 2 ? COLLECT_SKIP : COLLECT_COUNT;
        },
        summary, 2);
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 0, 1, 2}));
}

// Three trips a day. Calls 1 to 3 count the first day and call 4 counts the second day's first
// trip, so the abort on call 5 leaves 4 used.
TEST_F(CollectorProtocol, AbortEndsTheRunWithWhatWasCounted)
{
    const std::vector<int> days = {20080616, 20080617, 20080618};
    PlainRoute(days, 3, 3);
    int calls = 0;
    bool collectingInCallback = false;
    DaysUsed summary;
    const int used = Collect(
        [&](int, Qdb_handle, int, int, int) {
            // Records Collecting as seen from inside the callback: true while a run is under way.
            collectingInCallback = Collecting;
            return ++calls == 5 ? COLLECT_ABORT : COLLECT_COUNT_DAY;
        },
        summary, 2);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(used, 4);
    EXPECT_EQ(summary.da_TripsUsed, 4);
    EXPECT_EQ(summary.da_DayCount, 1); // the aborted day is not accounted
    EXPECT_EQ(summary.da_Dates, DateTexts({20080616}));
    EXPECT_EQ(progress.lastResult, COLLECT_CANCELLED);
    EXPECT_TRUE(CollectCancelled);
    EXPECT_TRUE(collectingInCallback);
    EXPECT_FALSE(Collecting);
}

// 3 is outside the known answers. The run must abort with one box whose text contains "BadSwitch",
// and must still clear Collecting.
TEST_F(CollectorProtocol, AnUnknownResultIsAProgramError)
{
    PlainRoute({20080617}, 3, 2);
    MessageRecorder messages;
    DaysUsed summary;
    EXPECT_THROW(Collect([](int, Qdb_handle, int, int, int) { return 3; }, summary, 2),
                 ProgramAborted);
    EXPECT_FALSE(Collecting);
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_NE(messages.boxes()[0].text.find("BadSwitch"), std::string::npos);
}

// A Collect started from inside a callback must return 0 at once, call nothing and leave its
// summary untouched, which the 77 shows. The outer run still counts both trips.
TEST_F(CollectorProtocol, ASecondRunCannotStartWhileOneRuns)
{
    PlainRoute({20080617}, 3, 2);
    DaysUsed inner;
    inner.da_DayCount = 77;
    int innerResult = -1;
    DaysUsed summary;
    const int used = Collect(
        [&](int, Qdb_handle, int, int, int) {
            Recorder nested;
            innerResult = Collect(nested.Function(), inner, 2);
            EXPECT_TRUE(nested.calls.empty());
            return COLLECT_COUNT;
        },
        summary, 2);
    EXPECT_EQ(innerResult, 0);
    EXPECT_EQ(inner.da_DayCount, 77);
    EXPECT_EQ(used, 2);
    // Only the outer run reaches the progress display.
    EXPECT_EQ(progress.runs, 1);
    EXPECT_FALSE(Collecting);
}

// ---- Cancel -----------------------------------------------------------------

using CollectorCancel = CollectorFixture;

// Twelve days of two trips each. For each n, the cancel takes effect between days, so exactly the
// first n days are walked.
TEST_F(CollectorCancel, CancelAfterNDaysStopsBeforeTheNextDay)
{
    std::vector<int> days;
    for (int date = 20080602; date <= 20080613; date = AddDays(date, 1))
        days.push_back(date);
    PlainRoute(days, 3, 2);

    for (int n : {1, 3, 7}) {
        progress.cancelAfterDays = n;
        // Reset before each run so the earlier run's count does not carry over.
        progress.messagesProcessed = 0;
        Recorder recorder;
        DaysUsed summary;
        const int used = Collect(recorder.Function(), summary, 2);
        SCOPED_TRACE("cancel after " + std::to_string(n) + " days");
        EXPECT_EQ(recorder.Dates(), std::vector<int>(days.begin(), days.begin() + n));
        EXPECT_EQ(used, 2 * n);
        EXPECT_EQ(summary.da_DayCount, n);
        EXPECT_EQ(progress.lastResult, COLLECT_CANCELLED);
        EXPECT_TRUE(CollectCancelled);
        EXPECT_FALSE(Collecting);
    }
}

// Cancel arrives during the second and last day. No day is left to stop before, so both days count
// and the run ends done.
TEST_F(CollectorCancel, CancelDuringTheLastDayStillEndsDone)
{
    const std::vector<int> days = {20080616, 20080617};
    PlainRoute(days, 3, 2);
    progress.cancelAfterDays = 2;
    Recorder recorder;
    DaysUsed summary;
    EXPECT_EQ(Collect(recorder.Function(), summary, 2), 4);
    EXPECT_EQ(progress.lastResult, COLLECT_DONE);
    EXPECT_EQ(summary.da_DayCount, 2);
}

// ---- The stop-count question -------------------------------------------------

using CollectorStopCount = CollectorFixture;

// The text names the route's stop count on the reference day and the differing count on the day
// reached.
const char *const STOP_QUESTION =
    "Range of stops is not consistent: on 2008/06/16 there are 4 stops, and on 2008/06/18 there are 5 stops\r\n"
    "This may produce erratic results\r\n\r\nDo you want to continue?";

// Only the 18th has 5 stops against the route's 4. No to the question stops the run before the
// 18th, so the 19th, which has 4 stops again, is never reached.
TEST_F(CollectorStopCount, NoEndsTheRunAsCancelledBeforeTheNextDay)
{
    const std::vector<int> days = {20080616, 20080617, 20080618, 20080619};
    for (int date : days)
        WriteDay(MakeDay(date, date == 20080618 ? 5 : 4, PlainTrips(2)));
    ChooseRoute(4, days.front());
    SelectDays(days);
    MessageRecorder messages;
    messages.Script({ANSWER_NO});
    Recorder recorder;
    DaysUsed summary;
    const int used = Collect(recorder.Function(), summary, 2);

    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_TRUE(messages.boxes()[0].question);
    EXPECT_EQ(messages.boxes()[0].caption, "Warning");
    EXPECT_EQ(messages.boxes()[0].flags, BOX_YESNO | BOX_ICONQUESTION);
    EXPECT_EQ(messages.boxes()[0].text, STOP_QUESTION);
    EXPECT_EQ(recorder.Dates(), (std::vector<int>{20080616, 20080617}));
    EXPECT_EQ(used, 4);
    EXPECT_EQ(summary.da_DayCount, 2);
    EXPECT_EQ(progress.lastResult, COLLECT_CANCELLED);
    EXPECT_TRUE(CollectCancelled);
}

// The only selected day has the odd stop count. After No, no further box appears, not even the one
// about no day being used.
TEST_F(CollectorStopCount, NoOnTheLastDayEndsCancelledWithoutFurtherMessage)
{
    WriteDay(MakeDay(20080618, 5, PlainTrips(2)));
    ChooseRoute(4, 20080616);
    SelectDays({20080618});
    MessageRecorder messages;
    messages.Script({ANSWER_NO});
    Recorder recorder;
    DaysUsed summary;
    EXPECT_EQ(Collect(recorder.Function(), summary, 2), 0);
    EXPECT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(progress.lastResult, COLLECT_CANCELLED);
    EXPECT_TRUE(recorder.calls.empty());
}

// The 17th and 18th both differ from the 16th, and each is asked about. The second question still
// compares with the 16th, not with the 17th that was accepted.
TEST_F(CollectorStopCount, YesGoesOnAndTheQuestionComesForEveryOddDay)
{
    const std::vector<int> days = {20080616, 20080617, 20080618};
    for (int date : days)
        WriteDay(MakeDay(date, date == 20080616 ? 4 : 5, PlainTrips(2)));
    ChooseRoute(4, days.front());
    SelectDays(days);
    MessageRecorder messages;
    messages.Script({ANSWER_YES, ANSWER_YES});
    Recorder recorder;
    DaysUsed summary;
    EXPECT_EQ(Collect(recorder.Function(), summary, 2), 6);
    ASSERT_EQ(messages.boxes().size(), 2u);
    EXPECT_EQ(messages.boxes()[1].text, STOP_QUESTION);
    EXPECT_EQ(recorder.Dates(), days);
    EXPECT_EQ(progress.lastResult, COLLECT_DONE);
}

// ---- Limits -------------------------------------------------------------------

using CollectorLimits = CollectorFixture;

// MAX_COLLECT_TRIPS + 1 trips, one second apart from 06:00, so exactly one trip goes beyond the
// limit.
TEST_F(CollectorLimits, TheTripBeyondTheLimitEndsItsDayWithAMessage)
{
    std::vector<TripSpec> trips;
    for (int i = 0; i <= MAX_COLLECT_TRIPS; ++i)
        trips.push_back({i + 1, 0, -1, 6 * 3600 + i});
    WriteDay(MakeDay(20080617, 2, trips));
    WriteDay(MakeDay(20080618, 2, PlainTrips(3, 90001)));
    ChooseRoute(2, 20080617);
    SelectDays({20080617, 20080618});
    MessageRecorder messages;
    Recorder recorder;
    recorder.result = COLLECT_COUNT;
    DaysUsed summary;
    const int used = Collect(recorder.Function(), summary, 2);

    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].caption, "Environment Error in CollectCallBack");
    EXPECT_EQ(messages.boxes()[0].text, "Too many trips scheduled on 2008/06/17, the compiled-in maximum is 2560");
    EXPECT_EQ(messages.boxes()[0].flags, BOX_OK | BOX_ICONEXCLAMATION);
    // Trips 0 .. 2559 of the first day, then the whole next day.
    EXPECT_EQ(used, MAX_COLLECT_TRIPS + 3);
    EXPECT_EQ(summary.da_DayCount, 2);
    EXPECT_EQ(summary.da_TripsScheduled, MAX_COLLECT_TRIPS + 1 + 3);
    EXPECT_EQ(progress.lastResult, COLLECT_DONE);
}

// The first day has MAX_COLLECT_STOPS stops, which gives a message and no calls. The second has
// one fewer, so it differs from the route's count and the scripted Yes lets it through.
TEST_F(CollectorLimits, ADayWithTooManyStopsGivesAMessageAndNoTrips)
{
    WriteDay(MakeDay(20080617, MAX_COLLECT_STOPS, PlainTrips(2)));
    WriteDay(MakeDay(20080618, MAX_COLLECT_STOPS - 1, PlainTrips(2, 50)));
    ChooseRoute(MAX_COLLECT_STOPS, 20080617);
    // Keeps the stop range valid on both days, whatever their stop counts.
    input.lastStop = 10;
    SelectDays({20080617, 20080618});
    MessageRecorder messages;
    messages.Script({ANSWER_YES});
    Recorder recorder;
    DaysUsed summary;
    Collect(recorder.Function(), summary, 2);

    ASSERT_EQ(messages.boxes().size(), 2u);
    EXPECT_EQ(messages.boxes()[0].text,
              "Too many stops in line description on 2008/06/17, the compiled-in maximum is 256");
    EXPECT_TRUE(messages.boxes()[1].question); // the second day has 255 stops
    EXPECT_EQ(recorder.Dates(), (std::vector<int>{20080618}));
    // The refused day still counts in da_DayCount.
    EXPECT_EQ(summary.da_DayCount, 2);
}

// ---- The summary ----------------------------------------------------------------

using CollectorSummary = CollectorFixture;

// Presets NoExclusions and Dates to check that the run overwrites them rather than keeping them.
TEST_F(CollectorSummary, CopiesTheSelectionTheSettingsAndTheRoute)
{
    WriteDay(MakeDay(20080617, 5, PlainTrips(4)));
    ChooseRoute(5, 20080617);
    input.firstStop = 1;
    input.lastStop = 3;
    input.earliestDeparture = 6 * 3600;
    input.latestDeparture = 7 * 3600;
    input.usePercentageCounting = true;
    input.companyAttainability = 0.8f;
    input.daysSelectedText = "1 day selected: 2008/06/17";
    SelectDays({20080617});
    Recorder recorder;
    DaysUsed summary;
    summary.da_NoExclusions = 1;
    summary.da_Dates = {"junk"};
    Collect(recorder.Function(), summary, 2);

    EXPECT_EQ(summary.da_FromTime, 6 * 3600);
    EXPECT_EQ(summary.da_UntilTime, 7 * 3600);
    EXPECT_EQ(summary.da_FromStop, 1);
    EXPECT_EQ(summary.da_UntilStop, 3);
    // The stop names come from the route's stops 1 and 3, as chosen in the input.
    EXPECT_EQ(summary.da_FromStopName, "Stop 1");
    EXPECT_EQ(summary.da_UntilStopName, "Stop 3");
    EXPECT_EQ(summary.da_Company, "Quelbar Transport");
    EXPECT_EQ(summary.da_Line, "12");
    EXPECT_EQ(summary.da_Route, "3");
    EXPECT_EQ(summary.da_DaysText, "1 day selected: 2008/06/17");
    // companyAttainability is copied to da_Percentage, and usePercentageCounting becomes 1 in
    // da_PercentageCounting.
    EXPECT_FLOAT_EQ(summary.da_Percentage, 0.8f);
    EXPECT_EQ(summary.da_PercentageCounting, 1);
    EXPECT_EQ(summary.da_NoExclusions, 0);
    EXPECT_EQ(summary.da_Dates, DateTexts({20080617}));
    EXPECT_EQ(summary.da_TripsScheduled, 4);
}

// Three days with two trips each. The bar spans all four passes, 0 to 3 * 4 - 1 = 11, and each
// day's text gives the count collected before that day: 0, 2, 4.
TEST_F(CollectorSummary, ProgressShowsCaptionBarAndDayText)
{
    const std::vector<int> days = {20080616, 20080617, 20080618};
    PlainRoute(days, 3, 2);
    Recorder recorder;
    DaysUsed summary;
    // The second of four passes over the same days.
    Collect(recorder.Function(), summary, 2, GROUP_BY_DATE, 4, 1);
    EXPECT_EQ(progress.caption, "Collecting data...");
    EXPECT_EQ(progress.barMinimum, 0);
    EXPECT_EQ(progress.barMaximum, 3 * 4 - 1);
    EXPECT_EQ(progress.barPosition, 3);
    EXPECT_EQ(progress.steps, 3);
    EXPECT_EQ(progress.texts, (std::vector<std::string>{"2008/06/16, data about 0 trips collected",
                                                        "2008/06/17, data about 2 trips collected",
                                                        "2008/06/18, data about 4 trips collected"}));
}

// A first stop below 0, or above the last stop, ends the run at once with 0. The summary is left
// as it was, so the preset 5 remains.
TEST_F(CollectorSummary, NoStopRangeEndsAtOnceAndLeavesTheSummary)
{
    PlainRoute({20080617}, 3, 2);
    for (auto range : {std::pair{-1, 2}, std::pair{2, 1}}) {
        input.firstStop = range.first;
        input.lastStop = range.second;
        Recorder recorder;
        DaysUsed summary;
        summary.da_DayCount = 5;
        EXPECT_EQ(Collect(recorder.Function(), summary, 2), 0);
        EXPECT_EQ(summary.da_DayCount, 5);
        EXPECT_TRUE(recorder.calls.empty());
        EXPECT_EQ(progress.lastResult, COLLECT_CANCELLED);
    }
}

// An empty selection clears the summary: no days or dates, and -1 for both extremes. The run ends
// cancelled.
TEST_F(CollectorSummary, NoSelectedDayEndsSilentlyWithAClearedSummary)
{
    WriteDay(MakeDay(20080617, 3, PlainTrips(2)));
    ChooseRoute(3, 20080617);
    SelectDays({});
    DaysUsed summary;
    summary.da_DayCount = 5;
    summary.da_Dates = {"20080101"};
    Recorder recorder;
    EXPECT_EQ(Collect(recorder.Function(), summary, 2), 0);
    EXPECT_EQ(summary.da_DayCount, 0);
    EXPECT_TRUE(summary.da_Dates.empty());
    EXPECT_EQ(summary.da_FirstDate, -1);
    EXPECT_EQ(summary.da_LastDate, -1);
    EXPECT_EQ(progress.lastResult, COLLECT_CANCELLED);
}

// Both days are selected but neither has a file, so the run ends done with one plain message.
TEST_F(CollectorSummary, NoUsedDayGivesThePlainMessage)
{
    // Selected, but without base files.
    ChooseRoute(3, 20080617);
    SelectDays({20080616, 20080617});
    MessageRecorder messages;
    Recorder recorder;
    DaysUsed summary;
    EXPECT_EQ(Collect(recorder.Function(), summary, 2), 0);
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].level, PLAIN_MESSAGE);
    EXPECT_EQ(messages.boxes()[0].caption, "CollectCallBack");
    EXPECT_EQ(messages.boxes()[0].text,
              "Expand your selection criteria.\r\n\r\nNo days with qualifying trips selected");
    EXPECT_EQ(progress.lastResult, COLLECT_DONE);
}

// Each case's route yields no file name. Both selected days still step the bar, and no day is
// used.
TEST_F(CollectorSummary, ADayWithoutAFileNameIsLeftOutSilently)
{
    // After a directory change the codes are empty: no name, so no file.
    PlainRoute({20080616, 20080617}, 3, 2);
    const struct {
        const char *name;
        RouteSource route;
    } cases[] = {
        {"no line and route codes", RouteSource{input.route.lineRouteDirectory, "", "", false, ""}},
        {"a code that cannot be part of a name", RouteSource{input.route.lineRouteDirectory, "../x", "3", false, ""}},
        {"a virtual route without a file name", RouteSource{input.route.lineRouteDirectory, "", "", true, ""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        input.route = c.route;
        MessageRecorder messages;
        Recorder recorder;
        DaysUsed summary;
        EXPECT_EQ(Collect(recorder.Function(), summary, 2), 0);
        EXPECT_EQ(progress.steps, 2);
        // progress accumulates across runs, so steps is reset before the next case.
        progress.steps = 0;
        // Only the run's own word that no day was used.
        ASSERT_EQ(messages.boxes().size(), 1u);
        EXPECT_EQ(messages.boxes()[0].level, PLAIN_MESSAGE);
    }
}

// Two unreadable files and one good day. The good day's two trips are still counted, and one box
// after the run lists each damaged day with its file.
TEST_F(CollectorSummary, DamagedBaseFilesAreLeftOutAndNamedInOneMessageAfterTheRun)
{
    const std::vector<int> days = {20080616, 20080617, 20080618};
    WriteDay(MakeDay(20080617, 3, PlainTrips(2)));
    for (int date : {20080616, 20080618})
        ASSERT_TRUE(testing_support::WriteFileBytes(DayFile(date), "not a base file"));
    ChooseRoute(3, 20080617);
    SelectDays(days);
    MessageRecorder messages;
    Recorder recorder;
    DaysUsed summary;
    EXPECT_EQ(Collect(recorder.Function(), summary, 2), 2);
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].caption, "Environment Error in CollectCallBack");
    const std::string &text = messages.boxes()[0].text;
    // rfind with position 0 returns 0 only when the text starts with the given prefix.
    EXPECT_EQ(text.rfind("2 base files cannot be read, their days are left out:\n2008/06/16 \"" + DayFile(20080616) +
                             "\": ",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("\n2008/06/18 \"" + DayFile(20080618) + "\": "), std::string::npos) << text;
    EXPECT_EQ(summary.da_DayCount, 1);

    // One damaged day is named with its file.
    SelectDays({20080616, 20080617});
    // With a single damaged day the report uses its own singular wording, as the next check's
    // prefix shows.
    EXPECT_EQ(Collect(recorder.Function(), summary, 2), 2);
    ASSERT_EQ(messages.boxes().size(), 2u);
    EXPECT_EQ(messages.boxes()[1].text.rfind("Base file \"" + DayFile(20080616) +
                                             "\" of 2008/06/16 cannot be read, the day is left out:\n",
                                             0),
              0u)
        << messages.boxes()[1].text;
}

// Regeneration 0 means a run of its own and always reports. A nonzero value reports a given set of
// damaged days once; a new value, or a new set within the same value, reports again.
TEST_F(CollectorSummary, ARegenerationReportsTheDaysLeftOutOnceNotPerWindow)
{
    WriteDay(MakeDay(20080617, 3, PlainTrips(2)));
    ASSERT_TRUE(testing_support::WriteFileBytes(DayFile(20080616), "not a base file"));
    ChooseRoute(3, 20080617);
    SelectDays({20080616, 20080617});
    MessageRecorder messages;
    Recorder recorder;
    DaysUsed summary;
    // Resets the global when the test leaves, even if an assertion ends it early.
    struct Restore {
        ~Restore() { CollectRegeneration = 0; }
    } restore;
    const struct {
        int regeneration;
        std::size_t boxesAfter;
    } runs[] = {
        {0, 1}, {0, 2},       // runs of their own: each tells
        {7, 3}, {7, 3}, {7, 3}, // three windows of one regeneration: once
        {8, 4},               // the next regeneration tells again
    };
    for (const auto &run : runs) {
        CollectRegeneration = run.regeneration;
        Collect(recorder.Function(), summary, 2);
        EXPECT_EQ(messages.boxes().size(), run.boxesAfter) << "regeneration " << run.regeneration;
    }
    // Within one regeneration another set of damaged days is news.
    ASSERT_TRUE(testing_support::WriteFileBytes(DayFile(20080618), "not a base file"));
    SelectDays({20080616, 20080617, 20080618});
    Collect(recorder.Function(), summary, 2);
    EXPECT_EQ(messages.boxes().size(), 5u);
}

// ---- Opening a day ------------------------------------------------------------------

using CollectorLoading = CollectorFixture;

// The trips are written in the order 09:00, 07:00, 08:00 and must come back by departure. DayPtr
// owns the opened day.
TEST_F(CollectorLoading, OpenRouteDayOpensTheDaySorted)
{
    // Written latest first: the day comes back in order of departure.
    std::vector<TripSpec> trips = {{1, 0, -1, 9 * 3600}, {2, 0, -1, 7 * 3600}, {3, 0, -1, 8 * 3600}};
    WriteDay(MakeDay(20080617, 3, trips));
    DayPtr day(OpenRouteDay(input.route, 20080617));
    ASSERT_TRUE(day);
    EXPECT_EQ(qdb_date(day.get()), 20080617);
    std::vector<int> ids;
    for (int t = 0; t < qdb_nth(day.get()); ++t)
        ids.push_back(qdb_trip_company_code(day.get(), t));
    EXPECT_EQ(ids, (std::vector<int>{2, 3, 1}));
    // The 18th has no file, so nothing is opened.
    EXPECT_EQ(OpenRouteDay(input.route, 20080618), nullptr);
}

// The file holds the 17th's day under the 18th's name. OK refuses it and keeps the warning on.
// Cancel also refuses it but turns the warning off for the session.
TEST_F(CollectorLoading, AWronglyNamedFileIsRefusedUntilTheWarningIsSwitchedOff)
{
    // The day of the 17th, stored under the name of the 18th.
    WriteDayAs(MakeDay(20080617, 3, PlainTrips(1)), DayFile(20080618));
    const std::string file = DayFile(20080618);
    MessageRecorder messages;
    messages.Script({ANSWER_OK, ANSWER_CANCEL});
    // The first answer, OK: the file is refused and HideWrongFileNameWarning stays false.
    EXPECT_EQ(QDB_load_and_sort(file.c_str()), nullptr);
    EXPECT_FALSE(HideWrongFileNameWarning);
    // The second answer, Cancel: the file is still refused, but HideWrongFileNameWarning is set.
    EXPECT_EQ(QDB_load_and_sort(file.c_str()), nullptr);
    EXPECT_TRUE(HideWrongFileNameWarning);
    ASSERT_EQ(messages.boxes().size(), 2u);
    EXPECT_EQ(messages.boxes()[0].caption, "Environment Error in QDB_load_and_sort");
    EXPECT_EQ(messages.boxes()[0].flags, BOX_OKCANCEL | BOX_ICONEXCLAMATION);
    EXPECT_EQ(messages.boxes()[0].text,
              "Base file \"" + file + "\" appears to have the wrong filename (should end on "
              "\"T______12_______3_2008_251.qdb\")\nChoose Cancel if you don't want to see this message anymore "
              "during this session.");
    // From now on such a file opens without a word.
    DayPtr day(QDB_load_and_sort(file.c_str()));
    ASSERT_TRUE(day);
    EXPECT_EQ(qdb_date(day.get()), 20080617);
    EXPECT_EQ(messages.boxes().size(), 2u);
}

// The wrongly named day is refused through its warning, so only the 16th's one trip is used.
TEST_F(CollectorLoading, AWronglyNamedDayIsLeftOutOfTheRun)
{
    WriteDayAs(MakeDay(20080617, 3, PlainTrips(1)), DayFile(20080618));
    WriteDay(MakeDay(20080616, 3, PlainTrips(1)));
    ChooseRoute(3, 20080616);
    SelectDays({20080616, 20080618});
    MessageRecorder messages;
    Recorder recorder;
    DaysUsed summary;
    EXPECT_EQ(Collect(recorder.Function(), summary, 2), 1);
    EXPECT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(recorder.Dates(), (std::vector<int>{20080616}));
}

// Damaged and wrongly named days among good ones, loaded ahead on worker
// threads: the user is told the same, in the same order, from the calling
// thread, and a Cancel to the first warning lets the later wrongly named day
// in although it was loaded while the warning was up.
TEST_F(CollectorLoading, DamagedAndWronglyNamedDaysWithWorkerThreads)
{
    std::vector<int> days;
    for (int date = 20080616; date <= 20080624; date = AddDays(date, 1))
        days.push_back(date);
    for (int date : days)
        WriteDay(MakeDay(date, 3, PlainTrips(2, date % 100 * 10)));
    ASSERT_TRUE(testing_support::WriteFileBytes(DayFile(20080617), "not a base file"));
    ASSERT_TRUE(testing_support::WriteFileBytes(DayFile(20080622), "not a base file either"));
    // The days of the 25th and the 26th under the names of the 18th and the 21st.
    WriteDayAs(MakeDay(20080625, 3, PlainTrips(2, 250)), DayFile(20080618));
    WriteDayAs(MakeDay(20080626, 3, PlainTrips(2, 260)), DayFile(20080621));
    ChooseRoute(3, 20080616);
    SelectDays(days);

    // The last box names the damaged days of the 17th and the 22nd.
    const struct {
        const char *name;
        std::initializer_list<int> answers;
        std::vector<int> datesSeen;
        std::size_t boxes;
    } cases[] = {
        {"both warnings answered OK", {ANSWER_OK, ANSWER_OK, ANSWER_OK},
         {20080616, 20080619, 20080620, 20080623, 20080624}, 3},
        {"Cancel to the first warning", {ANSWER_CANCEL, ANSWER_OK},
         {20080616, 20080619, 20080620, 20080626, 20080623, 20080624}, 2},
    };
    // OK to both warnings leaves out the 18th and 21st, giving two warnings plus the report.
    // Cancel to the first silences the second, so the 26th's day is used in the 21st's place.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cancel sets the warning flag, so it is cleared before every run.
        HideWrongFileNameWarning = false;
        const SeenRun alone = CollectSeen(0, 2, GROUP_BY_DATE, c.answers);
        std::vector<int> dates;
        // Collapses adjacent repeats, as Recorder::Dates does.
        for (const SeenCall &call : alone.calls)
            if (dates.empty() || dates.back() != call.date)
                dates.push_back(call.date);
        EXPECT_EQ(dates, c.datesSeen);
        ASSERT_EQ(alone.boxes.size(), c.boxes);
        EXPECT_EQ(alone.boxes[0].rfind("Environment Error in QDB_load_and_sort\nBase file \"" + DayFile(20080618), 0),
                  0u);
        const std::string &report = alone.boxes.back();
        EXPECT_EQ(report.rfind("Environment Error in CollectCallBack\n2 base files cannot be read", 0), 0u) << report;
        EXPECT_NE(report.find(DayFile(20080617)), std::string::npos) << report;
        EXPECT_NE(report.find(DayFile(20080622)), std::string::npos) << report;
        // With 1, 3 and 8 workers, the calls and the boxes, in their order, must equal the run
        // without workers.
        for (int workerCount : {1, 3, 8}) {
            SCOPED_TRACE(std::to_string(workerCount) + " workers");
            HideWrongFileNameWarning = false;
            EXPECT_TRUE(CollectSeen(workerCount, 2, GROUP_BY_DATE, c.answers) == alone);
        }
    }
}

TEST_F(CollectorLoading, AMissingFileOpensNothingWithoutAMessage)
{
    EXPECT_EQ(QDB_load_and_sort((dir.path() / "nothing.qdb").string().c_str()), nullptr);
    EXPECT_EQ(QDB_load_and_sort(nullptr), nullptr);
}

// ---- The departure window -------------------------------------------------------------

struct WindowCase {
    const char *name;
    int earliest, latest;
    int first, last, firstDeparture, lastDeparture;
};

// Index 0 holds the trip without a departure, which sorts first. The other trips depart on the
// hour from 07:00 to 10:00.
TEST_F(CollectorLoading, FindTripWindowFindsTheTripsDepartingInTheWindow)
{
    // Sorted departures: missing, 07:00, 08:00, 09:00, 10:00.
    std::vector<TripSpec> trips = {
        {1, 0, -1, -1}, {2, 0, -1, 7 * 3600}, {3, 0, -1, 8 * 3600}, {4, 0, -1, 9 * 3600}, {5, 0, -1, 10 * 3600}};
    WriteDay(MakeDay(20080617, 3, trips));
    DayPtr day(OpenRouteDay(input.route, 20080617));
    ASSERT_TRUE(day);
    // Confirms that the trip with no departure sorted to index 0 before the cases depend on it.
    ASSERT_EQ(qdb_trip_company_code(day.get(), 0), 1);

    // An empty window leaves first above last and both departures at -1. After every trip, that is
    // first 5 and last 4; before every trip, the search stops at the missing index 0, giving 1 and
    // 0.
    const WindowCase cases[] = {
        {"whole day leaves out the missing departure", 0, 108000, 1, 4, 7 * 3600, 10 * 3600},
        {"both ends included", 8 * 3600, 9 * 3600, 2, 3, 8 * 3600, 9 * 3600},
        {"between departures", 7 * 3600 + 1, 9 * 3600 - 1, 2, 2, 8 * 3600, 8 * 3600},
        {"after every trip", 11 * 3600, 12 * 3600, 5, 4, -1, -1},
        {"before every trip stops at the missing one", 0, 6 * 3600, 1, 0, -1, -1},
        {"empty between two trips", 8 * 3600 + 1, 9 * 3600 - 1, 3, 2, -1, -1},
    };
    for (const WindowCase &c : cases) {
        // The -9 values show any output that the call leaves unwritten.
        int first = -9, last = -9, firstDeparture = -9, lastDeparture = -9;
        // Note the pointer order: first departure, last departure, then last index before first
        // index.
        FindTripWindow(day.get(), c.earliest, c.latest, &firstDeparture, &lastDeparture, &last, &first);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(firstDeparture, c.firstDeparture);
        EXPECT_EQ(lastDeparture, c.lastDeparture);
    }
    // Every pointer may be null.
    FindTripWindow(day.get(), 0, 108000, nullptr, nullptr, nullptr, nullptr);
}

// The window ends at 01:00, before every departure, so last is -1, first is 0, and neither
// departure is found.
TEST_F(CollectorLoading, FindTripWindowWithEveryTripAfterTheWindow)
{
    WriteDay(MakeDay(20080617, 3, PlainTrips(3)));
    DayPtr day(OpenRouteDay(input.route, 20080617));
    ASSERT_TRUE(day);
    int first = -9, last = -9, firstDeparture = -9, lastDeparture = -9;
    FindTripWindow(day.get(), 0, 3600, &firstDeparture, &lastDeparture, &last, &first);
    EXPECT_EQ(last, -1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(firstDeparture, -1);
    EXPECT_EQ(lastDeparture, -1);
}

} // namespace
