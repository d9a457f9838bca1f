// The statistics windows' shared core: questions asked once per run, the
// reference day, the route comparison, labels and percentile rows.
#include "analysis/StatisticsRun.h"
#include "basics/TimeText.h"

#include "basics/RouteDay.h"
#include "support/MessageRecorder.h"
#include "support/TempDir.h"
#include "tools/BaseFileBuilder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using testing_support::MessageRecorder;

namespace {

using DayPtr = RouteDayPtr;

// Four stops, indexed 0 to 3, so every question about the last stop passes MODULES - 1 and names
// "Stop 3".
constexpr int MODULES = 4;
constexpr int DEPARTURE = 6 * 3600; // every test trip leaves its first stop at 06:00:00

// Last-stop delays that stand for missing times there: no timetable arrival
// (the trip arrives at 06:06:00 all the same), and no arrival at all.
constexpr int NO_TIMETABLE_ARRIVAL = -1000000;
// MakeDay compares each delay with the two sentinels by equality, so neither may equal
// builder::MISSING or any delay a test means literally, such as ±10001.
constexpr int NO_ARRIVALS = -1000001;

// A day of one trip per entry of lastStopDelays: trip i departs ten minutes
// after trip i - 1 and reaches the last stop that many seconds late
// (builder::MISSING: no recorded arrival there). Module m lies at
// spacing x m metres.
builder::BaseFileDescription MakeDay(int date, const std::vector<int> &lastStopDelays, int spacing = 600)
{
    builder::BaseFileDescription d;
    d.date = date;
    // Stop m gets id 100 + m and lies at spacing × m metres; the default spacing of 600 puts the
    // stops at 0, 600, 1200 and 1800 m.
    for (int m = 0; m < MODULES; ++m) {
        builder::ModuleDescription module;
        module.stop_id = 100 + m;
        module.distance = spacing * m;
        module.name = "Stop " + std::to_string(m);
        module.short_name = std::to_string(m);
        d.modules.push_back(module);
    }
    for (std::size_t i = 0; i < lastStopDelays.size(); ++i) {
        builder::TripDescription trip;
        trip.trip_id = static_cast<int>(i) + 1;
        // Every trip gets the same flag set; only the times and the last-stop delay vary between
        // trips.
        trip.flags = {true, false, false, false};
        trip.stops.resize(MODULES);
        // Trip i leaves ten minutes after trip i - 1: trip 0 at 06:00:00 and trip 1 at 06:10:00,
        // which is the time the question texts show for trip 0.
        const int leave = DEPARTURE + 600 * static_cast<int>(i);
        for (int m = 0; m < MODULES; ++m) {
            builder::StopEventDescription &stop = trip.stops[static_cast<std::size_t>(m)];
            // Timetable departures come every 120 s, and each timetable arrival is 20 s before its
            // departure; trip 0 reaches the last stop at 06:05:40 and leaves it at 06:06:00.
            stop.mlt = leave + 120 * m;
            // The first stop has no timetable arrival, so its recorded arrival is missing too.
            stop.mat = m == 0 ? builder::MISSING : stop.mlt - 20;
            // Recorded times copy the timetable ones, so every stop is on time until the last-stop
            // step below changes its arrival.
            stop.maa = stop.mat < 0 ? builder::MISSING : stop.mat;
            stop.mla = stop.mlt;
        }
        builder::StopEventDescription &last = trip.stops[MODULES - 1];
        const int delay = lastStopDelays[i];
        if (delay == NO_TIMETABLE_ARRIVAL || delay == NO_ARRIVALS) {
            // The recorded arrival is read from last.mat before the next line clears it; swapping
            // the two lines would lose the arrival that NO_TIMETABLE_ARRIVAL is meant to keep.
            last.maa = delay == NO_ARRIVALS ? builder::MISSING : last.mat;
            last.mat = builder::MISSING;
        } else {
            // Any other delay shifts only the recorded arrival: 10001 gives maa = mat + 10001, a
            // deviation of 10001 s, while MISSING leaves no recorded arrival.
            last.maa = delay == builder::MISSING ? builder::MISSING : last.mat + delay;
        }
        d.trips.push_back(trip);
    }
    return d;
}

// Days written into a temporary directory; the run's reference day is opened
// from there by date.
class StatisticsRunTest : public ::testing::Test {
protected:
    // There is one file per date, so a loop that writes the same date again replaces the earlier
    // day, and the opener then loads the newest one.
    std::string FileOf(int date) const { return (dir / ("day" + std::to_string(date) + ".qdb")).string(); }

    // A failed write is only recorded as a test failure; the load that follows may then return
    // null, which is why callers assert on the result.
    DayPtr Write(const builder::BaseFileDescription &description)
    {
        std::string error;
        EXPECT_TRUE(builder::WriteBaseFile(description, FileOf(description.date), &error)) << error;
        return DayPtr(qdb_load(FileOf(description.date).c_str()));
    }

    // The opener ignores the handle and loads the day for the requested date from the temporary
    // directory, counting each call in opened so tests can check how often a reference day was
    // opened.
    ReferenceDayOpener Opener()
    {
        return [this](Qdb_handle, int date) {
            ++opened;
            return qdb_load(FileOf(date).c_str());
        };
    }

    testing_support::TempDir dir;
    int opened = 0;
};

// A missing arrival at the last stop, recorded or in the timetable, leaves
// the deviation unknown: asked as impossible, with the missing time named
// instead of a number.
TEST_F(StatisticsRunTest, ImpossibleDeviationIsAskedBeyondTenThousandSecondsEitherWayOrWithoutATime)
{
    struct Case {
        const char *name;
        int delay;
        const char *deviationLine; // null: no question
        // Defaults to Impossible, so a missing arrival raises the question unless a case asks for
        // Passes.
        MissingArrival missing = MissingArrival::Impossible;
    };
    // The limit is exclusive: 10000 s late or early passes silently, 10001 s either way asks, and
    // with Passes only the missing-time cases stop asking.
    const Case cases[] = {
        {"10000 s late", 10000, nullptr},
        {"10001 s late", 10001, "Deviation 10001s"},
        {"10000 s early", -10000, nullptr},
        {"10001 s early", -10001, "Deviation -10001s"},
        {"on time", 0, nullptr},
        {"no recorded arrival", builder::MISSING, "Deviation unknown: no recorded arrival"},
        {"no timetable arrival", NO_TIMETABLE_ARRIVAL, "Deviation unknown: no timetable arrival"},
        {"neither", NO_ARRIVALS, "Deviation unknown: no recorded and no timetable arrival"},
        {"no recorded arrival where it may pass", builder::MISSING, nullptr, MissingArrival::Passes},
        {"no timetable arrival where it may pass", NO_TIMETABLE_ARRIVAL, nullptr, MissingArrival::Passes},
        {"10001 s late where a missing arrival may pass", 10001, "Deviation 10001s", MissingArrival::Passes},
    };
    // Each case uses a fresh run and recorder and rewrites the 20080617 file, so no answer or
    // cached day carries over between cases.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DayPtr day = Write(MakeDay(20080617, {c.delay}));
        ASSERT_TRUE(day);
        StatisticsRun run(Opener());
        // The pair is the route tolerance, relative then absolute; the deviation check here does
        // not depend on it.
        run.BeginRun({0.05f, 0});
        ASSERT_TRUE(run.SetUp(0, day.get()));
        MessageRecorder recorder;
        // A Yes answer turns the question into Skip; an unasked check returns Pass.
        recorder.Script({ANSWER_YES});
        const TripCheck check =
            run.CheckImpossibleDeviation(day.get(), 0, MODULES - 1, CLOSING_IGNORE_TRIPS_WITH_PROBLEM, c.missing);
        EXPECT_EQ(check, c.deviationLine ? TripCheck::Skip : TripCheck::Pass);
        ASSERT_EQ(recorder.boxes().size(), c.deviationLine ? 1u : 0u);
        if (c.deviationLine) {
            // The double spaces after "stop" and "Trip" are part of the expected text.
            EXPECT_EQ(recorder.boxes()[0].text, std::string("Impossible punctuality deviation at stop  Stop 3\n"
                                                            "Trip  2008/06/17 06:00:00\n") +
                                                    c.deviationLine +
                                                    "\nContinue collecting (ignoring trips with this problem) ?");
        }
    }
}

TEST_F(StatisticsRunTest, ImpossibleDeviationQuestionText)
{
    DayPtr day = Write(MakeDay(20080617, {10001}));
    StatisticsRun run(Opener());
    run.BeginRun();
    run.SetUp(0, day.get());
    MessageRecorder recorder;
    recorder.Script({ANSWER_NO});
    // The closing option chooses the question's last line: here it names the timetable speed,
    // rather than ignoring trips.
    EXPECT_EQ(run.CheckImpossibleDeviation(day.get(), 0, MODULES - 1, CLOSING_ASSUME_TIMETABLE_SPEED),
              TripCheck::Abort);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    const MessageBoxRequest &box = recorder.boxes()[0];
    EXPECT_TRUE(box.question);
    EXPECT_EQ(box.flags, 0x24);
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.text, "Impossible punctuality deviation at stop  Stop 3\n"
                        "Trip  2008/06/17 06:00:00\n"
                        "Deviation 10001s\n"
                        "Continue collecting (assuming time-table speed in these cases) ?");
    // CollectResult maps TripCheck outcomes onto the collect codes that callers return.
    EXPECT_EQ(CollectResult(TripCheck::Abort), COLLECT_ABORT);
    EXPECT_EQ(CollectResult(TripCheck::Skip), COLLECT_SKIP);
}

// Yes skips the trip and every later one with the same problem silently,
// also when answered before the first counted trip (repeated set-up calls);
// the next run asks again. No aborts.
TEST_F(StatisticsRunTest, QuestionsAreAskedOncePerRun)
{
    // Trips 0, 1 and 3 are 20000 s late and trip 2 only 30 s, so only trip 2 passes the check.
    DayPtr day = Write(MakeDay(20080617, {20000, 20000, 30, 20000}));
    StatisticsRun run(Opener());
    MessageRecorder recorder;
    recorder.Script({ANSWER_YES});

    run.BeginRun();
    ASSERT_TRUE(run.SetUp(0, day.get()));
    EXPECT_EQ(run.CheckImpossibleDeviation(day.get(), 0, 3, CLOSING_IGNORE_TRIPS_WITH_PROBLEM), TripCheck::Skip);
    EXPECT_TRUE(run.Asked(RunQuestion::ImpossibleDeviation));
    // SetUp with a counted total of 0 is called again, as before the first counted trip; the Yes
    // answer survives it, so trip 1 is skipped without a second box.
    ASSERT_TRUE(run.SetUp(0, day.get())); // nothing counted yet: set-up again
    EXPECT_EQ(run.CheckImpossibleDeviation(day.get(), 1, 3, CLOSING_IGNORE_TRIPS_WITH_PROBLEM), TripCheck::Skip);
    ASSERT_TRUE(run.SetUp(0, day.get()));
    EXPECT_EQ(run.CheckImpossibleDeviation(day.get(), 2, 3, CLOSING_IGNORE_TRIPS_WITH_PROBLEM), TripCheck::Pass);
    // With one trip counted SetUp returns false, yet trip 3 is still skipped on the earlier
    // answer.
    EXPECT_FALSE(run.SetUp(1, day.get()));
    EXPECT_EQ(run.CheckImpossibleDeviation(day.get(), 3, 3, CLOSING_IGNORE_TRIPS_WITH_PROBLEM), TripCheck::Skip);
    EXPECT_EQ(recorder.boxes().size(), 1u);
    EXPECT_FALSE(run.Asked(RunQuestion::RouteVariation));

    recorder.Script({ANSWER_NO});
    // A new run forgets the answer: the question is asked again, No aborts, and the second box
    // appears.
    run.BeginRun();
    ASSERT_TRUE(run.SetUp(0, day.get()));
    EXPECT_FALSE(run.Asked(RunQuestion::ImpossibleDeviation));
    EXPECT_EQ(run.CheckImpossibleDeviation(day.get(), 0, 3, CLOSING_IGNORE_TRIPS_WITH_PROBLEM), TripCheck::Abort);
    EXPECT_EQ(recorder.boxes().size(), 2u);
}

// Every set-up call opens the reference day anew from the day's date; it
// stays open until the next set-up.
TEST_F(StatisticsRunTest, ReferenceDayIsOpenedAtEachSetUpAndKeptAfterTheRun)
{
    DayPtr first = Write(MakeDay(20080617, {0}));
    DayPtr second = Write(MakeDay(20080618, {0}));
    StatisticsRun run(Opener());
    EXPECT_EQ(run.ReferenceDay(), nullptr);
    run.BeginRun();
    run.SetUp(0, first.get());
    ASSERT_NE(run.ReferenceDay(), nullptr);
    EXPECT_EQ(qdb_date(run.ReferenceDay()), 20080617);
    // Set up again in the same run with 3 trips counted, the reference stays the first day, and
    // the opener has been called only once.
    run.SetUp(3, second.get());
    EXPECT_EQ(qdb_date(run.ReferenceDay()), 20080617);
    EXPECT_EQ(opened, 1);

    run.BeginRun();
    run.SetUp(0, second.get());
    EXPECT_EQ(qdb_date(run.ReferenceDay()), 20080618);
    EXPECT_EQ(opened, 2);
    // Closing drops the reference day, so the accessor returns null again.
    run.CloseReferenceDay();
    EXPECT_EQ(run.ReferenceDay(), nullptr);
}

TEST_F(StatisticsRunTest, RouteVariesBeyondTheTolerances)
{
    // The reference route has its stops 600 m apart; each case compares a day written on the next
    // date with its own spacing.
    DayPtr reference = Write(MakeDay(20080617, {0}, 600));
    struct Case {
        const char *name;
        int spacing;     // metres between the stops of the compared day
        float relative;  // tolerances
        int absolute;
        bool asks;
    };
    // The cases bracket the absolute and relative tolerances on both sides of a 10 m difference;
    // any case that exceeds them asks, and Yes turns it into Skip.
    const Case cases[] = {
        {"same stops", 600, 0.0f, 0, false},
        {"10 m longer, 10 m allowed", 610, 0.0f, 10, false},
        {"10 m longer, 9 m allowed", 610, 0.0f, 9, true},
        {"10 m longer, 2 % of 1210 m allowed", 610, 0.02f, 0, false},
        {"10 m longer, 1 % of 1210 m allowed", 610, 0.01f, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DayPtr day = Write(MakeDay(20080618, {0}, c.spacing));
        StatisticsRun run(Opener());
        run.BeginRun({c.relative, c.absolute});
        run.SetUp(0, reference.get());
        MessageRecorder recorder;
        recorder.Script({ANSWER_YES});
        EXPECT_EQ(run.CheckRoute(day.get(), 0, 0, MODULES, QDB_MODULE, OPENING_SEGMENT_VARIES),
                  c.asks ? TripCheck::Skip : TripCheck::Pass);
        ASSERT_EQ(recorder.boxes().size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_EQ(recorder.boxes()[0].text, "Selected route segment varies \n"
                                                "Trip  2008/06/18 06:00:00\n"
                                                "Continue collecting (ignoring trips with these deviations ?)");
        }
    }
}

// A day whose route matched lets its other trips pass; the next day is
// compared afresh, and so is another stretch of the same day.
TEST_F(StatisticsRunTest, AMatchedRouteCountsForItsDayOnly)
{
    DayPtr reference = Write(MakeDay(20080617, {0, 0}, 600));
    DayPtr same = Write(MakeDay(20080618, {0, 0}, 600));
    DayPtr longer = Write(MakeDay(20080619, {0, 0}, 610));
    StatisticsRun run(Opener());
    run.BeginRun({0.0f, 0});
    run.SetUp(0, reference.get());
    MessageRecorder recorder;
    recorder.Script({ANSWER_YES, ANSWER_YES});
    // The day matches, so trip 1 of the same day passes without a second comparison.
    EXPECT_EQ(run.CheckRoute(same.get(), 0, 0, MODULES, QDB_MODULE, OPENING_SEGMENT_VARIES), TripCheck::Pass);
    EXPECT_EQ(run.CheckRoute(same.get(), 1, 0, MODULES, QDB_MODULE, OPENING_SEGMENT_VARIES), TripCheck::Pass);
    // The longer day asks once; trip 1 of that day is skipped on the same answer, which leaves one
    // box in all.
    EXPECT_EQ(run.CheckRoute(longer.get(), 0, 0, MODULES, QDB_MODULE, OPENING_SEGMENT_VARIES), TripCheck::Skip);
    EXPECT_EQ(run.CheckRoute(longer.get(), 1, 0, MODULES, QDB_MODULE, OPENING_SEGMENT_VARIES), TripCheck::Skip);
    EXPECT_EQ(recorder.boxes().size(), 1u);

    // Its first stop alone has no stretch to differ in; the whole route does.
    run.BeginRun({0.0f, 0});
    run.SetUp(0, reference.get());
    // Checking only the first stop, from 0 up to 1, compares no stretch, so even the longer day
    // passes without asking.
    EXPECT_EQ(run.CheckRoute(longer.get(), 0, 0, 1, QDB_MODULE, OPENING_SEGMENT_VARIES), TripCheck::Pass);
    // The whole route then differs; the run is new, so the question is asked again, giving the
    // second box.
    EXPECT_EQ(run.CheckRoute(longer.get(), 1, 0, MODULES, QDB_MODULE, OPENING_SEGMENT_VARIES), TripCheck::Skip);
    EXPECT_EQ(recorder.boxes().size(), 2u);
}

TEST_F(StatisticsRunTest, TimetableQuestionTexts)
{
    StatisticsRun run(Opener());
    run.BeginRun();
    MessageRecorder recorder;
    recorder.Script({ANSWER_YES, ANSWER_YES});
    EXPECT_EQ(run.AskTimetableDay("2008/06/17", "2008/06/18"), TripCheck::Skip);
    // The differing-day question comes once per run: the second day pair is skipped on the first
    // Yes, so only the trip question adds a box.
    EXPECT_EQ(run.AskTimetableDay("2008/06/17", "2008/06/19"), TripCheck::Skip);
    const TimetableTripSide reference{"2008/06/17", 2, "06:00:00", "00:20:00"};
    const TimetableTripSide here{"2008/06/18", 2, "06:05:00", "00:21:00"};
    // Trip index 4 appears as "trip  5" in the text, one more than the index.
    EXPECT_EQ(run.AskTimetableTrip(4, reference, here), TripCheck::Skip);
    ASSERT_EQ(recorder.boxes().size(), 2u);
    EXPECT_EQ(recorder.boxes()[0].text, "Time table differs between 2008/06/17 and 2008/06/18\n"
                                        "Continue collecting (ignoring days with differing time tables) ?");
    EXPECT_EQ(recorder.boxes()[1].text, "Time table differs for trip  5:\n"
                                        "2008/06/17 MLT[2]=06:00:00 TTT=00:20:00\n"
                                        "2008/06/18 MLT[2]=06:05:00 TTT=00:21:00\n"
                                        "Continue collecting (ignoring trips with differing time tables) ?");

    // A fresh run is used because the two scripted Yes answers are used up and the departure
    // question is separate from the timetable ones.
    StatisticsRun passengers(Opener());
    passengers.BeginRun();
    recorder.Script({ANSWER_NO});
    EXPECT_EQ(passengers.AskDepartureDiffers(0, reference, here), TripCheck::Abort);
    EXPECT_EQ(recorder.boxes().back().text, "Time table differs for trip  1:\n"
                                            "2008/06/17 MLT[2]=06:00:00\n"
                                            "2008/06/18 MLT[2]=06:05:00\n"
                                            "Continue collecting (ignoring trips with differing departure times) ?");
}

TEST(StatisticsLabels, TripsCollectedAndRowLabels)
{
    EXPECT_EQ(TripsCollectedLabel(0), "Data about 0 trips collected.");
    EXPECT_EQ(TripsCollectedLabel(1), "Data about 1 trip collected.");
    EXPECT_EQ(TripsCollectedLabel(2), "Data about 2 trips collected.");
    EXPECT_EQ(TripRowLabel(20080617, 6 * 3600 + 5), "2008/06/17 06:00:05");
    // Hours are not wrapped at 24: 25 × 3600 shows as 25:00:00.
    EXPECT_EQ(TripRowLabel(20081231, 25 * 3600), "2008/12/31 25:00:00");
}

// Row labels are the date and time texts, whatever the date and departure.
TEST(StatisticsLabels, RowLabelsAreTheDateAndTimeTexts)
{
    // The list includes impossible dates such as month 13, zero and negative values; the label
    // must still be the date text and the time text joined by one space.
    const int dates[] = {20080617, 19991231, 101, 0, 99991231, 100000101, -20080617, 20211308};
    const int departures[] = {0, 5, 59, 60, 3599, 3600, 86399, 86400, 25 * 3600 + 61, 359999, 360000, -1, -3601};
    for (int date : dates)
        for (int departure : departures)
            EXPECT_EQ(TripRowLabel(date, departure),
                      IntToDate(DATE_AS_YYYYMMDD, date) + " " + IntToTime(TIME_AS_HHMMSS, departure))
                << date << " " << departure;
    // A step of 7 s over two days reaches every second within each minute, since 7 and 60 share no
    // factor.
    for (int departure = 0; departure < 2 * 86400; departure += 7)
        ASSERT_EQ(TripRowLabel(20210104, departure), "2021/01/04 " + IntToTime(TIME_AS_HHMMSS, departure));
    // The delays window's labels: hours and minutes, seconds only when there are some.
    for (int date : dates)
        for (int departure : departures)
            EXPECT_EQ(TripRowLabel(date, departure, TIME_AS_HHMM),
                      IntToDate(DATE_AS_YYYYMMDD, date) + " " + IntToTime(TIME_AS_HHMM, departure))
                << date << " " << departure;
    for (int departure = 0; departure < 2 * 86400; departure += 13)
        ASSERT_EQ(TripRowLabel(20210104, departure, TIME_AS_HHMM), "2021/01/04 " + IntToTime(TIME_AS_HHMM, departure));
}

// A table's column of trip-row labels kept as numbers reads as the labels
// written out, in either time format.
TEST(StatisticsLabels, ShownTripRowLabelsReadAsTheWrittenLabels)
{
    const int dates[] = {20080617, 101, 0, 99991231, 100000101, -20080617};
    const int departures[] = {0, 59, 60, 3600, 86399, 25 * 3600 + 61, 359999, 360000, -1};
    for (int format : {TIME_AS_HHMMSS, TIME_AS_HHMM}) {
        // Labels are added as numbers in the same date-then-departure order that the read-back
        // loop follows, starting at row 1.
        const std::shared_ptr<TableLabels> labels = MakeTripRowLabels(format);
        for (int date : dates)
            for (int departure : departures)
                labels->AddRow({date, departure});
        TextTable table(2, 2, 1, 1);
        table.showLabels(0, 1, labels);
        int row = 1;
        for (int date : dates)
            for (int departure : departures)
                EXPECT_EQ(table.cell(0, row++), TripRowLabel(date, departure, format)) << date << " " << departure;
    }
}

TEST(StatisticsLabels, TooFewTripsOnlyForExactlyOne)
{
    MessageRecorder recorder;
    // Zero and two trips return false and show nothing; only exactly one trip returns true and
    // shows the plain notice.
    EXPECT_FALSE(NoticeTooFewTrips(0));
    EXPECT_FALSE(NoticeTooFewTrips(2));
    EXPECT_TRUE(recorder.boxes().empty());
    EXPECT_TRUE(NoticeTooFewTrips(1));
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].level, PLAIN_MESSAGE);
    EXPECT_EQ(recorder.boxes()[0].flags, 0x30);
    EXPECT_EQ(recorder.boxes()[0].caption, "Too few trips selected");
    EXPECT_EQ(recorder.boxes()[0].text, "Expand your selection criteria");
}

TEST(StatisticsPercentiles, Rounding)
{
    struct Case {
        double value;
        int trunc;
        int floor;
    };
    // Both functions add one half and then truncate or floor: -0.6 becomes -0.1, which truncates
    // to 0 but floors to -1, and -12.7 becomes -12.2, giving -12 and -13.
    const Case cases[] = {{-12.7, -12, -13}, {-12.5, -12, -12}, {-0.6, 0, -1}, {0.49, 0, 0}, {2.5, 3, 3}, {12.7, 13, 13}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TruncHalfUp(c.value), c.trunc);
        EXPECT_EQ(FloorHalfUp(c.value), c.floor);
    }
    // Values beyond the int range clamp to INT_MAX or INT_MIN instead of overflowing.
    EXPECT_EQ(FloorHalfUp(1e300), INT_MAX);
    EXPECT_EQ(TruncHalfUp(-1e300), INT_MIN);
}

// Calculated rows: mean + z x sample standard deviation; counted rows:
// interpolated percentiles of the column's numbers, empty cells left out.
TEST(StatisticsPercentiles, CalculatedAndCounted)
{
    // Four fixed rows come first, so the five values go into rows 4 to 8 of column 1, and column 0
    // stays empty.
    TextTable table(2, 4 + 5, 1, 4);
    const char *values[] = {"10", "", "-20", "40", "30"};
    ColumnSums sums;
    for (int i = 0; i < 5; ++i) {
        table.setCell(1, 4 + i, values[i]);
        // The empty cell is left out of the sums, so the count is 4 and the mean is (10 - 20 + 40
        // + 30) / 4 = 15.
        if (*values[i])
            sums.Add(std::stod(values[i]));
    }
    EXPECT_EQ(sums.count, 4);
    EXPECT_DOUBLE_EQ(sums.Mean(), 15.0);
    EXPECT_DOUBLE_EQ(sums.minimum, -20.0);
    EXPECT_DOUBLE_EQ(sums.maximum, 40.0);
    // The deviations from 15 are -5, -35, 25 and 15; dividing by 3, that is n - 1, makes this the
    // sample standard deviation.
    const double sd = std::sqrt((5.0 * 5 + 35 * 35 + 25 * 25 + 15 * 15) / 3);
    EXPECT_NEAR(sums.StandardDeviation(), sd, 1e-9);
    EXPECT_NEAR(PercentileZ(0.85), 1.0364, 0.003);
    EXPECT_NEAR(PercentileZ(0.15), -1.0364, 0.003);
    EXPECT_EQ(PercentileZ(0.5), 0.0);
    EXPECT_NEAR(*CalculatedPercentile(sums, -1.04), 15.0 - 1.04 * sd, 1e-9);
    // Without any numbers there is no mean, so there is no calculated value either.
    EXPECT_FALSE(CalculatedPercentile(ColumnSums{}, 1.04).has_value());

    const SortedColumn column(table, 1);
    EXPECT_EQ(column.count(), 4);
    EXPECT_EQ(column.values(), (std::vector<double>{-20, 10, 30, 40}));
    // The expected values fit a zero-based rank of 4 × p - 0.5: for 0.85 the rank is 2.9, which
    // gives 30 + 0.9 × 10 = 39.
    EXPECT_EQ(column.Rounded(0.15), -17); // -20 + 0.1 x 30
    EXPECT_EQ(column.Rounded(0.5), 20);
    EXPECT_EQ(column.Rounded(0.85), 39);
    // Column 0 holds no numbers, so every rounded percentile there is empty.
    EXPECT_EQ(SortedColumn(table, 0).Rounded(0.5), std::nullopt);

    DaysUsed summary;
    // A default summary uses calculated rows; setting the counting flag switches to counted
    // percentiles.
    EXPECT_EQ(PercentileSourceOf(summary), PercentileSource::Calculated);
    summary.da_PercentageCounting = 1;
    EXPECT_EQ(PercentileSourceOf(summary), PercentileSource::Counted);
}

} // namespace
