// The partition analysis over small built days: the slot table the
// collection fills, gross and net section times, the three questions, the
// labels and notices of a showing, and the rules of the attainability menus.
#include "analysis/Part.h"

#include "CanvasChecks.h"
#include "graphs/CollectorTestSupport.h"
#include "graphs/RecordingCanvas.h"
#include "graphs/Statistics.h"
#include "support/MessageRecorder.h"
#include "support/TempDir.h"

#include "tools/BaseFileBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using testing_support::MessageRecorder;

namespace {

// The built days have four stops, 0 to 3; every trip runs from stop 0 to stop 3, and Show passes
// the same count as stopCount.
constexpr int STOPS = 4;
// These yyyymmdd numbers are the file dates and the trip dates. The Write calls add them to
// input.dates, and the table shows them as "yyyy/mm/dd" rows below PART_FIXED_ROWS.
constexpr int D1 = 20240102, D2 = 20240103, D3 = 20240104; // Tuesday to Thursday

// One trip of a built day: departs from stop 0 at departure, scheduled two
// minutes per stop; leaves stop 0 ten seconds late and reaches the last stop
// section seconds later. stopTime: its recorded stop time at stops 1 .. 3.
struct TripPlan {
    // The departure is in seconds after midnight, so 6 * 3600 is 06:00:00.
    int departure = 6 * 3600;
    int section = 400;
    std::vector<int> stopTime = {10, 10, 10};
    int arrivalAtEnd = 0; // -1: the actual arrival at the last stop is missing
};

// Starts from MakeDay's stops and adds one trip per plan, with ids 1, 2, … in plan order. Each
// trip gets a scheduled departure 120 s per stop apart and a scheduled arrival 20 s before it. Its
// actual arrivals are spread evenly over the section. Each actual departure is the arrival plus
// that stop's recorded stop time.
builder::BaseFileDescription Day(int date, const std::vector<TripPlan> &plans)
{
    builder::BaseFileDescription d = collectortest::MakeDay(date, STOPS, {}); // its stops, named "Stop m"
    int id = 1;
    for (const TripPlan &plan : plans) {
        builder::TripDescription trip;
        trip.trip_id = id++;
        trip.first_stop = 0;
        trip.last_stop = STOPS - 1;
        trip.flags = {true, false, false, false};
        trip.stops.resize(STOPS);
        // The actual departure from stop 0 is ten seconds after the scheduled one.
        const int leave = plan.departure + 10;
        for (int m = 0; m < STOPS; ++m) {
            builder::StopEventDescription &stop = trip.stops[m];
            stop.mlt = plan.departure + 120 * m;
            // Stop 0 has no scheduled arrival. At stop 3 the value is 21600 + 360 - 20 = 21940
            // (06:05:40), which is why the table's current TTT reads 340.
            stop.mat = m == 0 ? builder::MISSING : stop.mlt - 20;
            // Integer division spreads the section: with departure 21600 and section 400, stop 1
            // is reached at 21610 + 133 = 21743 and stop 3 at 21610 + 400 = 22010.
            const int arrival = leave + plan.section * m / (STOPS - 1);
            // Stop m takes stopTime[m - 1], so every plan needs at least STOPS - 1 stop times.
            const int stopTime = m == 0 ? 0 : plan.stopTime[static_cast<std::size_t>(m - 1)];
            stop.maa = m == 0 ? builder::MISSING : arrival;
            stop.mla = m == 0 ? leave : arrival + stopTime;
            // Stop 0 has no recorded stop time, so the 16-bit missing value is stored there.
            stop.tcsa = m == 0 ? builder::MISSING16 : stopTime;
        }
        // Only the actual arrival at the last stop is cleared; the departure there keeps arrival +
        // stop time.
        if (plan.arrivalAtEnd < 0)
            trip.stops[STOPS - 1].maa = builder::MISSING;
        d.trips.push_back(trip);
    }
    return d;
}

// Builds one default plan per section, with departures 900 s apart: 06:00:00, 06:15:00, 06:30:00
// for three sections. These become the slots of columns 1 to 3.
std::vector<TripPlan> Trips(std::vector<int> sections)
{
    std::vector<TripPlan> plans;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        TripPlan plan;
        plan.departure = 6 * 3600 + 900 * static_cast<int>(i);
        plan.section = sections[i];
        plans.push_back(plan);
    }
    return plans;
}

// Each test writes its days as files under a temporary line/route directory, then calls Show and
// inspects the table, labels, sums and drawings that PartAnalysis keeps.
class PartShow : public ::testing::Test {
protected:
    void Write(const builder::BaseFileDescription &description)
    {
        // Asks for the file name of the given date under the directory, for line "12" and route
        // "3". A null name fails the test before anything is written.
        const char *name = qdb_filename(directory().string().c_str(), "12", "3", description.date);
        ASSERT_NE(name, nullptr);
        std::string error;
        ASSERT_TRUE(builder::WriteBaseFile(description, name, &error)) << error;
        // Collection follows the order of the Write calls, because each written date is appended
        // here.
        input.dates.push_back(description.date);
    }

    // The directory name is the padded lineCode followed by the padded routeCode that Show sets,
    // so the collection finds the written files.
    std::filesystem::path directory() const { return dir.path() / "______12_______3"; }

    int Show()
    {
        input.route.lineRouteDirectory = directory();
        input.route.lineCode = "______12";
        input.route.routeCode = "_______3";
        input.stopCount = STOPS;
        input.routeDate = D1;
        input.firstStop = 0;
        input.lastStop = STOPS - 1;
        // Returns the number of trips collected; two days of three trips give 6.
        return analysis.Show(input, slotInput, 85, 60, false);
    }

    // Column 0 holds the row labels, and columns 1 onward hold one slot each.
    std::string Cell(int col, int row) const { return analysis.Table().cell(col, row); }

    // The directory must exist before Write puts files into it.
    void SetUp() override { std::filesystem::create_directories(directory()); }

    testing_support::TempDir dir;
    // The dates accumulate over every Write until a test clears them.
    CollectInput input;
    SlotRunInput slotInput;
    PartAnalysis analysis;
};

TEST_F(PartShow, FillsTheSlotTableDayByDay)
{
    Write(Day(D1, Trips({400, 500, 600})));
    Write(Day(D2, Trips({420, 520, 620})));
    EXPECT_EQ(Show(), 6);
    const TextTable &table = analysis.Table();
    // There is one label column plus three slots, and one row per day below the fixed rows.
    EXPECT_EQ(table.colCount(), 4);
    EXPECT_EQ(table.rowCount(), PART_FIXED_ROWS + 2);
    EXPECT_EQ(Cell(0, 0), "MLT [0]");
    EXPECT_EQ(Cell(1, 0), "06:00:00");
    EXPECT_EQ(Cell(3, 0), "06:30:00");
    EXPECT_EQ(Cell(1, PART_ROW_CURRENT_TTT), "340"); // 06:05:40 - 06:00:00
    EXPECT_EQ(Cell(0, PART_FIXED_ROWS), "2024/01/02");
    EXPECT_EQ(Cell(0, PART_FIXED_ROWS + 1), "2024/01/03");
    // Net times: the 10 s stop times at stops 1 and 2 lie beyond the
    // allowance of 0 s; the last stop's counts only with the departure there.
    EXPECT_EQ(Cell(1, PART_FIXED_ROWS), "380");
    // The second day's third trip: a section of 620 less the two 10 s stop times gives 600.
    EXPECT_EQ(Cell(3, PART_FIXED_ROWS + 1), "600");
    // Each slot holds one trip from each of the two days.
    EXPECT_EQ(Cell(2, PART_ROW_COUNTS), "2");
    EXPECT_EQ(Cell(0, PART_ROW_COUNTS), "date\\number of trips");
    EXPECT_EQ(Cell(0, PART_ROW_ATTAINABILITY), "        85% value");
    EXPECT_EQ(analysis.sums.counts[1], 2);
    // Slot 1's net times: 500 - 20 = 480 on the first day and 520 - 20 = 500 on the second.
    EXPECT_EQ(analysis.sums.SlotSum[1], 480 + 500);
    EXPECT_EQ(analysis.sums.SlotMaximum[1], 500);
    EXPECT_EQ(analysis.InfoLabel(), "Data about 6 trips collected.");
    // Rows 2 to 5 come from RePartition: 50 % values are the means.
    EXPECT_EQ(Cell(1, PART_ROW_MEDIAN), "390");
}

struct SectionCase {
    const char *name;
    std::vector<int> stopTime; // at stops 1, 2, 3
    // When set, the section runs to the departure at stop 3, so stop 3's stop time is added.
    bool departureAtEnd;
    // When set, the gross time is used and no stop time is removed.
    bool gross;
    int expected;
    // Only stop time beyond this allowance is removed from a net time.
    int allowance = 20;
};

// Section 400 s from the departure at stop 0 to the arrival at stop 3;
// allowance 20 s unless the case says otherwise.
const SectionCase sectionCases[] = {
    {"net: 50 s at a stop between removes 30 s", {50, 15, 0}, false, false, 370},
    {"net: 15 s removes nothing", {15, 15, 15}, false, false, 400},
    {"net: the last stop's time does not count at the arrival", {15, 15, 90}, false, false, 400},
    {"net: the last stop's time counts at the departure", {15, 15, 90}, true, false, 420},
    {"gross keeps every stop time", {50, 50, 50}, false, true, 400},
    {"gross to the departure at the end stop", {50, 50, 50}, true, true, 450},
    {"a missing stop time is left out", {-1, 50, 0}, false, false, 370},
    {"an allowance beyond any stop time removes nothing", {50, 50, 50}, true, false, 450, 1 << 30},
    {"a negative allowance removes every stop time and more", {-1, 10, 30}, true, false, 430 - 15 - 35, -5},
};

TEST_F(PartShow, SectionTimesGrossAndNet)
{
    for (const SectionCase &c : sectionCases) {
        SCOPED_TRACE(c.name);
        TripPlan plan;
        plan.stopTime = c.stopTime;
        std::vector<TripPlan> plans = {plan};
        // A negative first stop time marks the case with a missing value. Day then writes 0xFFFF
        // as stop 1's recorded stop time.
        if (c.stopTime.front() < 0)
            plans.front().stopTime.front() = 0xFFFF; // the 16-bit missing value
        // Clearing the dates keeps each case to its own single day, so Show returns 1.
        input.dates.clear();
        Write(Day(D1, plans));
        slotInput.adjustTDSA = c.allowance;
        slotInput.departureAtEndStop = c.departureAtEnd;
        analysis.useGrossTime = c.gross;
        // A new recorder for each case keeps only that case's notice; a single trip brings up the
        // too-few-trips box.
        MessageRecorder recorder; // the too-few-trips notice
        ASSERT_EQ(Show(), 1);
        EXPECT_EQ(Cell(1, PART_FIXED_ROWS), std::to_string(c.expected));
        ASSERT_EQ(recorder.boxes().size(), 1u);
        EXPECT_EQ(recorder.boxes()[0].caption, "Too few trips selected");
    }
}

// On the second day, trips 2 and 3 depart one second later than on the first. One question covers
// both, and answering yes drops both, leaving 6 - 2 = 4 trips.
TEST_F(PartShow, ATripWhoseDepartureDiffersRaisesTheTimetableQuestionOnce)
{
    Write(Day(D1, Trips({400, 500, 600})));
    std::vector<TripPlan> moved = Trips({400, 500, 600});
    moved[1].departure += 1;
    moved[2].departure += 1;
    Write(Day(D2, moved));
    MessageRecorder recorder;
    recorder.Script({ANSWER_YES});
    EXPECT_EQ(Show(), 4);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].caption, "Error");
    EXPECT_EQ(recorder.boxes()[0].text, "Time table differs for trip  2:\n"
                                        "2024/01/02 MLT[0]=06:15:00 TTT=340\n"
                                        "2024/01/03 MLT[0]=06:15:01 TTT=340\n"
                                        "Continue collecting (ignoring trips with differing time tables) ?");
    // Slot 2 of the second day stays empty because its trip was ignored.
    EXPECT_EQ(Cell(2, PART_FIXED_ROWS + 1), "");
    EXPECT_EQ(Cell(1, PART_FIXED_ROWS + 1), "380");
}

// Only the scheduled arrival at the last stop moves, by 30 s. This changes the TTT from 340 to 370
// while MLT[0] stays the same, and is enough to raise the question.
TEST_F(PartShow, ATripWhoseTimetableTripTimeAloneDiffersRaisesTheTimetableQuestion)
{
    Write(Day(D1, Trips({400, 500, 600})));
    builder::BaseFileDescription later = Day(D2, Trips({400, 500, 600}));
    later.trips[1].stops[STOPS - 1].mat += 30; // same departure, a longer trip time
    Write(later);
    MessageRecorder recorder;
    recorder.Script({ANSWER_YES});
    // Only the second day's trip 2 is dropped, leaving 5 of 6.
    EXPECT_EQ(Show(), 5);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].text, "Time table differs for trip  2:\n"
                                        "2024/01/02 MLT[0]=06:15:00 TTT=340\n"
                                        "2024/01/03 MLT[0]=06:15:00 TTT=370\n"
                                        "Continue collecting (ignoring trips with differing time tables) ?");
    EXPECT_EQ(Cell(2, PART_FIXED_ROWS + 1), "");
}

// The second day has one trip more than the first, and the third day's first trip departs one
// second late. Only the day question is asked; the moved trip raises no further box, and the
// expected count is 5.
TEST_F(PartShow, ADayWithMoreTripsRaisesTheDayQuestionAndNoMore)
{
    Write(Day(D1, Trips({400, 500})));
    Write(Day(D2, Trips({400, 500, 600})));
    std::vector<TripPlan> moved = Trips({400, 500, 600});
    moved[0].departure += 1;
    Write(Day(D3, moved));
    MessageRecorder recorder;
    recorder.Script({ANSWER_YES});
    EXPECT_EQ(Show(), 2 + 2 + 1);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].text, "Time table differs between 2024/01/02 and 2024/01/03\n"
                                        "Continue collecting (ignoring days with differing time tables) ?");
}

// The second day's trip 2 has no actual arrival at stop 3. Answering No stops the run, leaving 3
// trips collected and both days' rows in the table.
TEST_F(PartShow, NoToAQuestionEndsTheRunWithTheDaysCollected)
{
    Write(Day(D1, Trips({400, 500})));
    std::vector<TripPlan> late = Trips({400, 500});
    late[1].arrivalAtEnd = -1;
    Write(Day(D2, late));
    MessageRecorder recorder;
    recorder.Script({ANSWER_NO});
    EXPECT_EQ(Show(), 3);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    // A missing arrival is an impossible deviation whose number is unknown.
    EXPECT_EQ(recorder.boxes()[0].text, "Impossible punctuality deviation at stop  Stop 3\n"
                                        "Trip  2024/01/03 06:15:00\n"
                                        "Deviation unknown: no recorded arrival\n"
                                        "Continue collecting (ignoring trips with this problem) ?");
    // The second day's row is still present although its second trip was not collected.
    EXPECT_EQ(analysis.Table().rowCount(), PART_FIXED_ROWS + 2);
    EXPECT_EQ(analysis.InfoLabel(), "Data about 3 trips collected.");
}

TEST_F(PartShow, WithoutTripsTheLabelsAreStillWritten)
{
    Write(Day(D1, Trips({400})));
    // A file exists, but no date is collected. Show returns 0 and still writes the fixed row
    // labels and the info label.
    input.dates.clear();
    EXPECT_EQ(Show(), 0);
    EXPECT_EQ(Cell(0, PART_ROW_COUNTS), "date\\number of trips");
    EXPECT_EQ(Cell(0, PART_ROW_TOLERANCE_TTT), "  tolerance TTT");
    EXPECT_EQ(analysis.InfoLabel(), "Data about 0 trips collected.");
}

// ---- The attainability menus ------------------------------------------------

struct MenuCase {
    int company;
    std::optional<int> minimum, maximum, attainability;
};

// Each row gives a company attainability and the bounds and attainability expected from
// AttainabilityMenusFor. Taken case by case, 85, 90 and 75 get all three values. 70 gets bounds
// but no attainability, 95 gets only a maximum of 96, and 87 gets nothing.
const MenuCase menuCases[] = {
    {85, 80, 90, 85},
    {90, 85, 95, 90},
    {75, 70, 80, 75},
    {70, 65, 75, std::nullopt},
    {95, std::nullopt, 96, std::nullopt},
    {87, std::nullopt, std::nullopt, std::nullopt},
};

TEST(PartMenus, BoundsAreTheStepsAroundTheCompanyAttainability)
{
    for (const MenuCase &c : menuCases) {
        SCOPED_TRACE(c.company);
        const AttainabilityMenuChoice choice = AttainabilityMenusFor(c.company);
        EXPECT_EQ(choice.minimum, c.minimum);
        EXPECT_EQ(choice.maximum, c.maximum);
        EXPECT_EQ(choice.attainability, c.attainability);
    }
}

// SynchroniseMenus returns true only when it resets the settings for a changed company
// attainability. Called again with the same value, it returns false and keeps the user's minimum.
// The settings hold fractions, so 80 appears as 0.8.
TEST(PartMenus, TheUsersChoiceSurvivesWhileTheCompanyAttainabilityStays)
{
    PartAnalysis analysis;
    ASSERT_TRUE(analysis.SynchroniseMenus(85));
    EXPECT_DOUBLE_EQ(analysis.settings.MinimumAttainability, 0.8);
    EXPECT_DOUBLE_EQ(analysis.settings.MaximumAttainability, 0.9);
    analysis.settings.MinimumAttainability = 0.6; // the user's pick
    EXPECT_FALSE(analysis.SynchroniseMenus(85));
    EXPECT_DOUBLE_EQ(analysis.settings.MinimumAttainability, 0.6);
    ASSERT_TRUE(analysis.SynchroniseMenus(90));
    EXPECT_DOUBLE_EQ(analysis.settings.MinimumAttainability, 0.85);
    EXPECT_DOUBLE_EQ(analysis.settings.MaximumAttainability, 0.95);
}

// ---- Drawing ---------------------------------------------------------------------

struct BracketCase {
    const char *name;
    int visibleLeft, visibleRight;
    // Each line's expected end points, in the order DrawPeriodBracket draws them.
    std::vector<std::pair<CanvasPoint, CanvasPoint>> lines;
};

// From slot pixel 100 to 200 at y 50, trip width 20 and minute height 12:
// the box reaches 5 pixels beyond the ends and 3 above and below.
const BracketCase bracketCases[] = {
    {"closed", 0, 1000,
     {{{95, 47}, {205, 47}}, {{95, 53}, {205, 53}}, {{95, 47}, {95, 53}}, {{205, 47}, {205, 53}}}},
    {"open at the left edge", 150, 1000, {{{150, 47}, {205, 47}}, {{150, 53}, {205, 53}}, {{205, 47}, {205, 53}}}},
    {"open at both edges", 120, 180, {{{120, 47}, {180, 47}}, {{120, 53}, {180, 53}}}},
    {"outside", 300, 400, {}},
};

// Where the visible range cuts the box, its horizontal lines are clipped to that edge and the
// vertical side there is dropped. A box wholly outside the range draws no line.
TEST(PartDrawing, PeriodBracketIsABoxOpenWhereItLeavesTheVisibleRange)
{
    for (const BracketCase &c : bracketCases) {
        SCOPED_TRACE(c.name);
        RecordingCanvas canvas;
        DrawPeriodBracket(canvas, 100, 50, 200, 20, 12, c.visibleLeft, c.visibleRight, clBlue);
        std::vector<std::pair<CanvasPoint, CanvasPoint>> lines;
        for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Line)) {
            lines.push_back({r.from, r.to});
            // Every line of the bracket uses the colour passed in.
            EXPECT_EQ(r.pen.colour, clBlue);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

using canvaschecks::HasText;

// Both graph tabs are drawn from the same collection. The count "2" above each slot and some lines
// are expected on each tab, and the titles follow the tab and useGrossTime.
TEST_F(PartShow, EachGraphTabDrawsItsTitleAndTheTripsPerSlot)
{
    Write(Day(D1, Trips({400, 500, 600})));
    Write(Day(D2, Trips({420, 520, 620})));
    ASSERT_EQ(Show(), 6);
    for (int tab : {PART_TAB_ATTAINABILITY, PART_TAB_TOLERANCE}) {
        SCOPED_TRACE(tab);
        RecordingCanvas canvas(800, 600);
        PartView view;
        view.tab = tab;
        // Drawing builds the graph that Graph() returns, so that pointer is only checked
        // afterwards.
        analysis.DrawImage(canvas, true, 10, 10, 800, 10, 10, 600, view);
        ASSERT_NE(analysis.Graph(), nullptr);
        EXPECT_TRUE(HasText(canvas, "2"));
        EXPECT_FALSE(canvas.recordsOf(RecordingCanvas::Op::Line).empty());
    }
    EXPECT_EQ(analysis.Title(PART_TAB_ATTAINABILITY),
              "Suggested periods based on observed net route section times (feasibility range 70% - 95%)");
    analysis.useGrossTime = true;
    EXPECT_EQ(analysis.Title(PART_TAB_TOLERANCE),
              "Suggested periods based on observed gross route section times (tolerance = 90s, attainability = 85%)");
}

// The time axis, scales[2], must cover the net times of both days, not only the second one.
// PeriodAttainability over slots 0 and 1 must equal PercentRank over all four of those slots'
// values.
TEST_F(PartShow, TheTimeAxisAndAPeriodsCountedAttainabilityTakeEveryDaysTimes)
{
    // Net times (two 10 s stops beyond the allowance): the first day 180,
    // 480, 1580; the second 400, 500, 600. The extremes lie on the first day.
    Write(Day(D1, Trips({200, 500, 1600})));
    Write(Day(D2, Trips({420, 520, 620})));
    // The period's attainability is counted as a share of the slot values, which is what the
    // PercentRank comparison checks.
    input.usePercentageCounting = true;
    ASSERT_EQ(Show(), 6);
    RecordingCanvas canvas(800, 600);
    analysis.DrawImage(canvas, true, 10, 10, 800, 10, 10, 600, PartView{});
    ASSERT_NE(analysis.Graph(), nullptr);
    EXPECT_LE(analysis.Graph()->scales[2].fulllo, 180);
    EXPECT_GE(analysis.Graph()->scales[2].fullhi, 1580);
    // Slots 0 and 1 hold 180, 400, 480 and 500, both days' values.
    const std::optional<double> share = analysis.PeriodAttainability(0, 1, 450);
    ASSERT_TRUE(share.has_value());
    const double slotValues[] = {180, 400, 480, 500};
    // Only 180 and 400 of the four values lie below 450, so the share checked here comes from both
    // days.
    EXPECT_DOUBLE_EQ(*share, PercentRank(slotValues, 4, 450));
}

// The 50 % values as bars one slot wide (the pixels between neighbouring
// slots), from the bottom axis up to the slot's mean net time (calculating
// mode; net is 20 s less than gross: two 10 s stops, no allowance).
TEST_F(PartShow, TheFiftyPercentBarsAreOneSlotWide)
{
    Write(Day(D1, Trips({400, 500, 600})));
    Write(Day(D2, Trips({420, 520, 620})));
    ASSERT_EQ(Show(), 6);
    // Each value is the mean of the two days' net times: (380 + 400) / 2 = 390, then 490 and 590.
    const int medians[] = {390, 490, 590};
    for (const bool proportional : {false, true}) {
        SCOPED_TRACE(proportional ? "by departure" : "by number");
        RecordingCanvas canvas(800, 600);
        PartView view;
        view.proportional = proportional;
        analysis.DrawImage(canvas, true, 10, 10, 800, 10, 10, 600, view);
        scaleinfo *graph = analysis.Graph();
        ASSERT_NE(graph, nullptr);
        std::vector<CanvasRect> bars;
        // Only rectangles in this colour are taken as the 50 % bars.
        for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::FillRect))
            if (r.brush.colour == RgbColour(208, 208, 0))
                bars.push_back(r.rect);
        ASSERT_EQ(bars.size(), 3u);
        // Half the pixel distance from slot 0 to slot 2 is the distance between neighbouring
        // slots, and that is the width each bar is expected to have.
        const int w = (graph->topix(1, 2) - graph->topix(1, 0)) / 2; // the slots are evenly spaced
        ASSERT_GT(w, 20);
        for (int s = 0; s < 3; ++s) {
            SCOPED_TRACE(s);
            const int x = graph->topix(1, static_cast<float>(s));
            EXPECT_EQ(bars[s].left, x - w / 2);
            EXPECT_EQ(bars[s].right, x + w / 2);
            EXPECT_EQ(bars[s].top, graph->topix(2, static_cast<float>(medians[s])));
            // Each bar rests on the horizontal axis line.
            EXPECT_EQ(bars[s].bottom, graph->axispos(1));
        }
    }
}

// Over a year of trips in a small window the slots lie closer than any
// count's digits: a count that would touch the one before on its line is
// left out, and the others still alternate over two lines.
TEST_F(PartShow, CountsAboveTheSlotsNeverRunTogether)
{
    std::vector<TripPlan> plans;
    // This makes 900 trips a minute apart on each of two days, so 900 slots each hold a count of
    // "2".
    for (int i = 0; i < 900; ++i) {
        TripPlan plan;
        plan.departure = 6 * 3600 + 60 * i;
        plans.push_back(plan);
    }
    Write(Day(D1, plans));
    Write(Day(D2, plans));
    ASSERT_EQ(Show(), 1800);
    for (const bool proportional : {false, true}) {
        SCOPED_TRACE(proportional ? "by departure" : "by number");
        RecordingCanvas canvas(500, 400);
        PartView view;
        view.proportional = proportional;
        analysis.DrawImage(canvas, true, 10, 10, 500, 10, 10, 400, view);
        ASSERT_NE(analysis.Graph(), nullptr);
        const int plotTop = analysis.Graph()->axispos(0);
        // The check works on the text "2" drawn above plotTop, with the 2 and 20 passed as given.
        canvaschecks::ExpectLabelLinesApart(canvas, "2", plotTop, 2, 20);
    }
}

TEST_F(PartShow, NothingIsDrawnBeforeACollection)
{
    RecordingCanvas canvas(800, 600);
    analysis.DrawImage(canvas, true, 10, 10, 800, 10, 10, 600, PartView{});
    // Before Show has collected anything, DrawImage records nothing and builds no graph.
    EXPECT_TRUE(canvas.records.empty());
    EXPECT_EQ(analysis.Graph(), nullptr);
}

} // namespace

namespace {

// ---- The accepted partitioning in the store ----------------------------------------

class PartStore : public PartShow {
protected:
    // Every store test starts from two days of four trips, 8 in all, already collected.
    void SetUp() override
    {
        PartShow::SetUp();
        Write(Day(D1, Trips({400, 500, 600, 700})));
        Write(Day(D2, Trips({420, 520, 620, 720})));
        ASSERT_EQ(Show(), 8);
    }

    // Setting view.store draws the store's periods into the graph. The test fails if the graph is
    // not built, and the mouse tests need that graph for X, Y and Mid.
    void Draw()
    {
        RecordingCanvas canvas(800, 600);
        PartView view;
        view.store = &store;
        analysis.DrawImage(canvas, true, 10, 10, 800, 10, 10, 600, view);
        ASSERT_NE(analysis.Graph(), nullptr);
    }

    // Slot pixels come from the horizontal scale, 1, and time pixels from the vertical scale, 2.
    int X(int slot) { return analysis.Graph()->topix(1, static_cast<float>(slot)); }
    // The pixel halfway between a slot and the slot before it is where the boundary before that
    // slot is grabbed.
    int Mid(int slot) { return (X(slot - 1) + X(slot)) / 2; }
    int Y(int seconds) { return analysis.Graph()->topix(2, static_cast<float>(seconds)); }
    // Returns the stored time at the last stop for each of the four trips.
    std::vector<int> Levels()
    {
        std::vector<int> levels;
        for (int t = 0; t < 4; ++t)
            levels.push_back(store.ModuleTime(t, STOPS - 1));
        return levels;
    }

    PassingMomentsStore store;
    // The canvas that MouseMove draws the moving line on. It is kept across moves so the line
    // drawn before can be drawn again.
    RecordingCanvas lines{800, 600};
};

TEST_F(PartStore, InitialisingFromTheTimetableOrTheCalculatedPeriods)
{
    // Initialising from the current timetable gives every trip its TTT of 340.
    ASSERT_TRUE(analysis.InitializePartitioning(store, InitialPeriods::CurrentTimetable, PART_TAB_ATTAINABILITY));
    EXPECT_EQ(Levels(), (std::vector<int>{340, 340, 340, 340}));
    EXPECT_EQ(store.table.cell(STORE_FIRST_COLUMN + 1, STORE_FIRST_ROW), "-2");
    EXPECT_EQ(store.TrajectTime(0, 0, STOPS - 1), 340);
    // Initialising from the calculated periods on the tolerance tab takes the levels from the
    // table's tolerance TTT row.
    ASSERT_TRUE(analysis.InitializePartitioning(store, InitialPeriods::Calculated, PART_TAB_TOLERANCE));
    std::vector<int> tolerance;
    for (int s = 0; s < 4; ++s)
        tolerance.push_back(std::stoi(analysis.Table().cell(1 + s, PART_ROW_TOLERANCE_TTT)));
    EXPECT_EQ(Levels(), tolerance);
    EXPECT_EQ(store.table.cell(2, STORE_FIRST_ROW), std::to_string(tolerance[0])); // TTTT
    EXPECT_EQ(store.table.cell(1, STORE_FIRST_ROW), analysis.Table().cell(1, PART_ROW_ATTAINABILITY_TTT)); // TTTA
    // The same initialisation on the attainability tab takes the levels from the attainability TTT
    // row instead.
    ASSERT_TRUE(analysis.InitializePartitioning(store, InitialPeriods::Calculated, PART_TAB_ATTAINABILITY));
    std::vector<int> attainability;
    for (int s = 0; s < 4; ++s)
        attainability.push_back(std::stoi(analysis.Table().cell(1 + s, PART_ROW_ATTAINABILITY_TTT)));
    EXPECT_EQ(Levels(), attainability);
}

// A tolerance-based TTT below 0 (a short section, a small step) is stored as
// 0, as the period's TTT and as its section time alike.
TEST_F(PartStore, ANegativeToleranceTimeIsStoredAsZero)
{
    // The partition value and the table cell are set together, so both sources give -60.
    analysis.partition.ToleranceTTT[0] = -60; // as the first slot's tolerance TTT, shown and kept
    analysis.Table().setCell(1, PART_ROW_TOLERANCE_TTT, "-60");
    ASSERT_TRUE(analysis.InitializePartitioning(store, InitialPeriods::Calculated, PART_TAB_TOLERANCE));
    EXPECT_EQ(store.table.cell(2, STORE_FIRST_ROW), "0"); // TTTT
    EXPECT_EQ(Levels()[0], 0);
    EXPECT_EQ(store.TrajectTime(0, 0, STOPS - 1), 0);
}

// Trips 2 and 3 are raised to 600. The boundary before trip 2 is then dragged past slot 3, making
// the drop trip 4. After MouseUp both trips have joined the first period at 340, and the drag is
// cleared.
TEST_F(PartStore, DraggingABoundaryTwoTripsRightGivesThemTheEarlierPeriodsTime)
{
    ASSERT_TRUE(analysis.InitializePartitioning(store, InitialPeriods::CurrentTimetable, PART_TAB_ATTAINABILITY));
    store.SetTrajectTime(2, 0, STOPS - 1, 600);
    store.SetTrajectTime(3, 0, STOPS - 1, 600);
    Draw();
    ASSERT_TRUE(analysis.MouseDown(store, Mid(2), (Y(0) + Y(600)) / 2));
    EXPECT_TRUE(analysis.Drag().DragBoundary);
    EXPECT_EQ(analysis.Drag().DragTrip, 2);
    analysis.MouseMove(lines, X(3) + 1, (Y(0) + Y(600)) / 2, 60);
    EXPECT_EQ(analysis.Drag().DropTrip, 4);
    ASSERT_TRUE(analysis.MouseUp(store));
    EXPECT_EQ(Levels(), (std::vector<int>{340, 340, 340, 340}));
    EXPECT_EQ(analysis.Drag().DragTrip, -1);
}

// Trip 0's level is grabbed at 340 and moved to halfway between 540 and 600, where the drop level
// becomes 600. After MouseUp, all four trips end at 600.
TEST_F(PartStore, DraggingALevelSnapsToTheNextStepAbove)
{
    ASSERT_TRUE(analysis.InitializePartitioning(store, InitialPeriods::CurrentTimetable, PART_TAB_ATTAINABILITY));
    store.SetTrajectTime(2, 0, STOPS - 1, 600);
    store.SetTrajectTime(3, 0, STOPS - 1, 600);
    Draw();
    ASSERT_TRUE(analysis.MouseDown(store, X(0) + 1, Y(340)));
    EXPECT_FALSE(analysis.Drag().DragBoundary);
    EXPECT_EQ(analysis.Drag().DragTrip, 0);
    analysis.MouseMove(lines, X(0) + 1, (Y(540) + Y(600)) / 2, 60);
    EXPECT_EQ(analysis.Drag().DropLevel, 600);
    // The moving line is drawn inverting, so drawing it again erases it.
    ASSERT_FALSE(lines.records.empty());
    EXPECT_EQ(lines.records.back().pen.mode, PenMode::Not);
    ASSERT_TRUE(analysis.MouseUp(store));
    EXPECT_EQ(Levels(), (std::vector<int>{600, 600, 600, 600}));
}

// A press at slot 1 selects trip 1, and InsertBoundary puts a boundary there without changing any
// level.
TEST_F(PartStore, InsertingABoundaryStartsAPeriodAtTheSecondTrip)
{
    ASSERT_TRUE(analysis.InitializePartitioning(store, InitialPeriods::CurrentTimetable, PART_TAB_ATTAINABILITY));
    Draw();
    EXPECT_FALSE(store.Boundary(1, 0, STOPS - 1));
    ASSERT_TRUE(analysis.MouseDown(store, X(1), Y(340)));
    analysis.InsertBoundary(store);
    EXPECT_TRUE(store.Boundary(1, 0, STOPS - 1));
    EXPECT_EQ(Levels(), (std::vector<int>{340, 340, 340, 340}));
}

// The accepted periods' strokes run from time 0 and along their levels:
// below a time range that starts above 0, and when zoomed, they are cut at
// the plot's edges instead of running over the axes.
TEST_F(PartStore, AcceptedPeriodsAreCutAtThePlotsEdges)
{
    ASSERT_TRUE(analysis.InitializePartitioning(store, InitialPeriods::CurrentTimetable, PART_TAB_ATTAINABILITY));
    store.SetTrajectTime(2, 0, STOPS - 1, 600);
    store.SetTrajectTime(3, 0, STOPS - 1, 600);
    // Both zoom states are built from the same numbers and scrolled to 50. The unzoomed index and
    // index 4 are each checked.
    for (const int zoomIndex : {0, 4}) {
        SCOPED_TRACE(zoomIndex);
        ZoomState horizontal = ZoomState::FromNumbers(12, 1, zoomIndex);
        ZoomState vertical = ZoomState::FromNumbers(12, 1, zoomIndex);
        horizontal.ScrollTo(50);
        vertical.ScrollTo(50);
        RecordingCanvas canvas(800, 600);
        PartView view;
        view.store = &store;
        view.horizontalZoom = &horizontal;
        view.verticalZoom = &vertical;
        analysis.DrawImage(canvas, true, 10, 10, 800, 10, 10, 600, view);
        ASSERT_NE(analysis.Graph(), nullptr);
        const scaleinfo::scale &xs = analysis.Graph()->scales[1];
        const scaleinfo::scale &ys = analysis.Graph()->scales[2];
        // The plot rectangle covers both ends of each axis, whichever order pixstart and pixend
        // come in.
        const CanvasRect plot{std::min(xs.pixstart, xs.pixend), std::min(ys.pixstart, ys.pixend),
                              std::max(xs.pixstart, xs.pixend) + 1, std::max(ys.pixstart, ys.pixend) + 1};
        std::size_t strokes = 0;
        for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Line)) {
            // Only strokes in this colour belong to the accepted periods.
            if (r.pen.colour != RgbColour(128, 0, 128))
                continue;
            ++strokes;
            EXPECT_GE(r.clip.left, plot.left);
            EXPECT_GE(r.clip.top, plot.top);
            EXPECT_LE(r.clip.right, plot.right);
            EXPECT_LE(r.clip.bottom, plot.bottom);
        }
        EXPECT_GT(strokes, 0u);
        // What comes after is drawn unclipped again.
        EXPECT_EQ(canvas.clipRect(), (CanvasRect{0, 0, 800, 600}));
    }
}

// Without InitializePartitioning the store is as constructed, and MouseDown on a slot grabs
// nothing.
TEST_F(PartStore, NothingIsGrabbedWhileTheStoreHoldsAnotherTimetable)
{
    Draw();
    EXPECT_FALSE(analysis.MouseDown(store, X(1), Y(340)));
}

} // namespace
