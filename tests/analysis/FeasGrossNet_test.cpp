// The attainability and gross-and-net analyses over small built days: a slot
// with a single trip, a timetable without a trip time, the company's level
// drawn thick, gross and net equal under a large allowance, and the
// timetable trip time to the departure from the last stop.
#include "analysis/FeasTab.h"
#include "analysis/GrossNetTab.h"

#include "CanvasChecks.h"
#include "graphs/CollectorTestSupport.h"
#include "graphs/RecordingCanvas.h"
#include "support/MessageRecorder.h"
#include "support/TempDir.h"
#include "tools/BaseFileBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using testing_support::MessageRecorder;

namespace {

constexpr int STOPS = 4;
constexpr int D1 = 20240102, D2 = 20240103, D3 = 20240104; // Tuesday to Thursday

// A trip departing from stop 0 at departure, scheduled two minutes per stop
// (arrivals 20 s before the departures); it leaves stop 0 ten seconds late,
// reaches the last stop section seconds later and stops stopTime seconds at
// stops 1 .. 3.
struct TripPlan {
    int departure = 6 * 3600;
    int section = 400;
    int stopTime = 30;
    bool scheduledArrivalAtEnd = true; // false: the timetable has no arrival at the last stop
    bool runs = true;                  // false: the trip has no actual times that day
};

builder::BaseFileDescription Day(int date, const std::vector<TripPlan> &plans)
{
    builder::BaseFileDescription d = collectortest::MakeDay(date, STOPS, {});
    int id = 1;
    for (const TripPlan &plan : plans) {
        builder::TripDescription trip;
        trip.trip_id = id++;
        trip.first_stop = 0;
        trip.last_stop = STOPS - 1;
        trip.flags = {true, false, false, false};
        trip.stops.resize(STOPS);
        const int leave = plan.departure + 10;
        for (int m = 0; m < STOPS; ++m) {
            builder::StopEventDescription &stop = trip.stops[m];
            stop.mlt = plan.departure + 120 * m;
            stop.mat = m == 0 ? builder::MISSING : stop.mlt - 20;
            const int arrival = leave + plan.section * m / (STOPS - 1);
            stop.maa = m == 0 ? builder::MISSING : arrival;
            stop.mla = m == 0 ? leave : arrival + plan.stopTime;
            stop.tcsa = m == 0 ? builder::MISSING16 : plan.stopTime;
            if (!plan.runs) {
                stop.maa = stop.mla = builder::MISSING;
                stop.tcsa = builder::MISSING16;
            }
        }
        if (!plan.scheduledArrivalAtEnd)
            trip.stops[STOPS - 1].mat = builder::MISSING;
        d.trips.push_back(trip);
    }
    return d;
}

// Slot 0 runs every day with the sections given, slot 1 only on the first.
std::vector<TripPlan> Slots(int section, bool secondRuns)
{
    TripPlan first;
    first.section = section;
    TripPlan second;
    second.departure = 7 * 3600;
    second.section = 900;
    second.runs = secondRuns;
    return {first, second};
}

class SectionWindows : public ::testing::Test {
protected:
    void Write(const builder::BaseFileDescription &description)
    {
        const char *name = qdb_filename(directory().string().c_str(), "12", "3", description.date);
        ASSERT_NE(name, nullptr);
        std::string error;
        ASSERT_TRUE(builder::WriteBaseFile(description, name, &error)) << error;
        input.dates.push_back(description.date);
    }

    std::filesystem::path directory() const { return dir.path() / "______12_______3"; }

    // Three days: slot 0 with sections 400, 460, 520; slot 1 with 900 on the first day only.
    void WriteThreeDays(bool scheduledArrivalAtEnd = true)
    {
        for (int i = 0; i < 3; ++i) {
            std::vector<TripPlan> plans = Slots(400 + 60 * i, i == 0);
            for (TripPlan &plan : plans)
                plan.scheduledArrivalAtEnd = scheduledArrivalAtEnd;
            Write(Day(D1 + i, plans));
        }
    }

    CollectInput Input(bool counting)
    {
        CollectInput in = input;
        in.route.lineRouteDirectory = directory();
        in.route.lineCode = "______12";
        in.route.routeCode = "_______3";
        in.stopCount = STOPS;
        in.routeDate = D1;
        in.firstStop = 0;
        in.lastStop = STOPS - 1;
        in.usePercentageCounting = counting;
        return in;
    }

    void SetUp() override { std::filesystem::create_directories(directory()); }

    testing_support::TempDir dir;
    CollectInput input;
    SlotRunInput slotInput;
};

TEST_F(SectionWindows, AttainabilityOfASingleTripIsOnlyItsFiftyPercentValue)
{
    WriteThreeDays();
    slotInput.adjustTDSA = 20; // 10 s beyond the allowance at stops 1 and 2
    for (const bool counting : {false, true}) {
        SCOPED_TRACE(counting ? "counted" : "calculated");
        FeasAnalysis analysis;
        MessageRecorder recorder;
        ASSERT_EQ(analysis.Show(Input(counting), slotInput), 4);
        const TextTable &table = analysis.Table();
        EXPECT_EQ(table.cell(0, 0), "MLT[0]");
        EXPECT_EQ(table.cell(1, FEAS_ROW_TTT), "340");
        EXPECT_EQ(table.cell(0, FEAS_ROW_FIRST_LEVEL), "50% value");
        EXPECT_EQ(table.cell(0, FEAS_ROW_FIRST_LEVEL + 5), "90% value");
        // Slot 0: net 380, 440, 500; its 50 % value is the mean or the middle value.
        EXPECT_EQ(table.cell(1, FEAS_FIXED_ROWS + 2), "500");
        EXPECT_EQ(table.cell(1, FEAS_ROW_FIRST_LEVEL), "440");
        // The 90 % value: 1.28 standard deviations (60 s) above, or the counted percentile.
        EXPECT_EQ(table.cell(1, FEAS_ROW_FIRST_LEVEL + 5), counting ? "512" : "516");
        // Slot 1: one trip, net 880.
        EXPECT_EQ(table.cell(2, FEAS_ROW_FIRST_LEVEL), "880");
        for (int row = FEAS_ROW_FIRST_LEVEL + 1; row < FEAS_FIXED_ROWS; ++row)
            EXPECT_EQ(table.cell(2, row), "") << row;
        EXPECT_EQ(analysis.InfoLabel(), "Data about 4 trips collected.");
    }
}

// The polylines (not horizontal) drawn in colour from pixel fromX on, with
// their pen widths.
std::vector<int> SlopedLineWidths(const RecordingCanvas &canvas, Colour colour, int fromX = 0)
{
    std::vector<int> widths;
    for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Line))
        if (r.pen.colour == colour && r.from.y != r.to.y && r.from.x != r.to.x &&
            std::min(r.from.x, r.to.x) >= fromX)
            widths.push_back(r.pen.width);
    return widths;
}

TEST_F(SectionWindows, TheCompanysLevelIsDrawnThickAndAMissingTimetableTimeReadsNA)
{
    // Slot 0 has no timetable arrival at the last stop: its trip time reads
    // "NA", and its trips have no deviation there (asked once; Yes skips
    // them). Slots 1 and 2 run every day, so that every level has a line.
    for (int i = 0; i < 3; ++i) {
        std::vector<TripPlan> plans = Slots(400 + 60 * i, true);
        plans[0].scheduledArrivalAtEnd = false;
        TripPlan third;
        third.departure = 8 * 3600;
        third.section = 1000 + 30 * i;
        plans.push_back(third);
        Write(Day(D1 + i, plans));
    }
    FeasAnalysis analysis;
    MessageRecorder recorder;
    ASSERT_EQ(analysis.Show(Input(false), slotInput), 6);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_NE(recorder.boxes()[0].text.find("Deviation unknown: no timetable arrival"), std::string::npos);
    EXPECT_EQ(analysis.Table().cell(1, FEAS_ROW_TTT), "NA");
    EXPECT_EQ(analysis.Table().cell(2, FEAS_ROW_TTT), "340");
    EXPECT_EQ(analysis.collection.ReferenceTripTime(0), std::nullopt);
    EXPECT_EQ(analysis.collection.ReferenceTripTime(1), 340);

    FeasView view;
    view.proportional = false;
    view.companyAttainability = 0.85f;
    RecordingCanvas canvas(800, 600);
    analysis.DrawImage(canvas, true, 40, 10, 800, 40, 40, 600, view);
    // The level lines run from slot 1 to slot 2 (slot 0 has a red cross for no data).
    const int x0 = analysis.Graph()->topix(1, 0), x1 = analysis.Graph()->topix(1, 1);
    const std::vector<int> blue = SlopedLineWidths(canvas, clBlue, x1);
    const std::vector<int> red = SlopedLineWidths(canvas, clRed, x1);
    ASSERT_EQ(blue.size(), 1u);
    ASSERT_EQ(red.size(), 1u);
    EXPECT_GT(blue[0], 1);
    EXPECT_EQ(red[0], 1);
    // The blue tick of the timetable only at slot 1, which has a trip time.
    int ticksAt0 = 0, ticksAt1 = 0;
    for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Line))
        if (r.pen.colour == clBlue && r.from.y == r.to.y) {
            ticksAt0 += std::min(r.from.x, r.to.x) <= x0 && std::max(r.from.x, r.to.x) >= x0;
            ticksAt1 += std::min(r.from.x, r.to.x) <= x1 && std::max(r.from.x, r.to.x) >= x1;
        }
    EXPECT_EQ(ticksAt0, 0);
    EXPECT_GT(ticksAt1, 0);
}

TEST_F(SectionWindows, TheTimeAxisReachesTheLargestCollectedTimeOfAnyDay)
{
    // Slot 1's only trip, on the first day, is the longest: 900 s gross,
    // 840 s net after its two 30 s stops.
    WriteThreeDays();
    MessageRecorder recorder;
    FeasAnalysis feas;
    ASSERT_EQ(feas.Show(Input(true), slotInput), 4);
    EXPECT_EQ(feas.collection.LargestDayTime(), 840);
    GrossNetAnalysis grossNet;
    ASSERT_EQ(grossNet.Show(Input(true), slotInput), 4);
    EXPECT_EQ(grossNet.collection.LargestDayTime(), 900);
    // A time written again replaces the last day's (slot 0's gross 520): the
    // largest follows what the days' rows hold.
    grossNet.collection.Write(0, 0, 1000);
    EXPECT_EQ(grossNet.collection.LargestDayTime(), 1000);
    grossNet.collection.Write(0, 0, 100);
    EXPECT_EQ(grossNet.collection.LargestDayTime(), 900);
    EXPECT_EQ(grossNet.collection.Numbers().At(0, grossNet.collection.DayRows() - 1), 100);
}

TEST_F(SectionWindows, TheGraphOfAllValuesTicksEveryDaysGrossAndNetTimeAndTheTimetable)
{
    // Slot 0: gross 400, 460, 520; net 60 s less (two 30 s stops, no
    // allowance); the timetable's trip time 340.
    WriteThreeDays();
    GrossNetAnalysis analysis;
    MessageRecorder recorder;
    ASSERT_EQ(analysis.Show(Input(false), slotInput), 4);
    RecordingCanvas canvas(800, 600);
    GrossNetView view;
    view.tab = GROSSNET_TAB_ALL;
    view.proportional = false;
    analysis.DrawImage(canvas, true, 40, 10, 800, 40, 40, 600, view);
    ASSERT_NE(analysis.Graph(), nullptr);
    const int x0 = analysis.Graph()->topix(1, 0);
    const auto flatLinesAtSlot0 = [&](Colour colour) {
        std::vector<int> ys;
        for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Line))
            if (r.pen.colour == colour && r.from.y == r.to.y && std::min(r.from.x, r.to.x) <= x0 &&
                std::max(r.from.x, r.to.x) >= x0)
                ys.push_back(r.from.y);
        return ys;
    };
    const auto y = [&](int seconds) { return analysis.Graph()->topix(2, static_cast<float>(seconds)); };
    const std::vector<int> red = flatLinesAtSlot0(clRed), lime = flatLinesAtSlot0(clLime), blue = flatLinesAtSlot0(clBlue);
    for (const int seconds : {400, 460, 520})
        EXPECT_NE(std::find(red.begin(), red.end(), y(seconds)), red.end()) << "gross " << seconds;
    for (const int seconds : {340, 400, 460})
        EXPECT_NE(std::find(lime.begin(), lime.end(), y(seconds)), lime.end()) << "net " << seconds;
    EXPECT_NE(std::find(blue.begin(), blue.end(), y(340)), blue.end());
}

// Over a year of trips in a small window the slots lie closer than any
// count's digits: a count that would touch the one before on its line is
// left out.
TEST_F(SectionWindows, CountsAboveTheSlotsNeverRunTogether)
{
    std::vector<TripPlan> plans;
    for (int i = 0; i < 900; ++i) {
        TripPlan plan;
        plan.departure = 6 * 3600 + 60 * i;
        plans.push_back(plan);
    }
    Write(Day(D1, plans));
    Write(Day(D2, plans));
    GrossNetAnalysis analysis;
    MessageRecorder recorder;
    ASSERT_EQ(analysis.Show(Input(false), slotInput), 1800);
    RecordingCanvas canvas(500, 400);
    analysis.DrawImage(canvas, true, 10, 10, 500, 10, 10, 400, GrossNetView{});
    ASSERT_NE(analysis.Graph(), nullptr);
    const int plotTop = analysis.Graph()->axispos(0);
    canvaschecks::ExpectLabelLinesApart(canvas, "2", plotTop, 2, 20);
}

TEST_F(SectionWindows, GrossAndNetOfASingleTripAndUnderALargeAllowance)
{
    WriteThreeDays();
    struct Case {
        bool counting;
        int allowance;
        const char *netMedian;          // slot 0: gross 400, 460, 520 with 30 s stops
        const char *singleAttainable;   // slot 1's gross attainability value
    };
    const Case cases[] = {{false, 20, "440", ""}, {true, 20, "440", "900"}, {false, 30, "460", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.counting ? "counted" : "calculated") + ", allowance " + std::to_string(c.allowance));
        slotInput.adjustTDSA = c.allowance;
        CollectInput in = Input(c.counting);
        in.companyAttainability = 0.85f;
        GrossNetAnalysis analysis;
        MessageRecorder recorder;
        ASSERT_EQ(analysis.Show(in, slotInput), 4);
        const TextTable &table = analysis.Table();
        EXPECT_EQ(table.cell(0, 0), "MLT | TTT [0]");
        EXPECT_EQ(table.cell(0, GROSSNET_ROW_TYPE), "Date \\ type");
        EXPECT_EQ(table.cell(0, GROSSNET_ROW_ATTAINABILITY), "85% value");
        EXPECT_EQ(table.cell(1, GROSSNET_ROW_DEPARTURE), "06:00:00");
        EXPECT_EQ(table.cell(2, GROSSNET_ROW_DEPARTURE), "340");
        EXPECT_EQ(table.cell(1, GROSSNET_ROW_MEDIAN), "460");
        EXPECT_EQ(table.cell(2, GROSSNET_ROW_MEDIAN), c.netMedian);
        if (c.allowance >= 30) {
            for (int row = GROSSNET_ROW_MEDIAN; row < table.rowCount(); ++row)
                EXPECT_EQ(table.cell(1, row), table.cell(2, row)) << row;
        }
        // Slot 1 (columns 3 and 4): one trip.
        EXPECT_EQ(table.cell(3, GROSSNET_ROW_MEDIAN), "900");
        EXPECT_EQ(table.cell(3, GROSSNET_ROW_ATTAINABILITY), c.singleAttainable);
        EXPECT_EQ(analysis.gross.SlotMaximum[0], 520);

        RecordingCanvas canvas(800, 600);
        for (const int tab : {GROSSNET_TAB_SUMMARY, GROSSNET_TAB_ALL}) {
            GrossNetView view;
            view.tab = tab;
            analysis.DrawImage(canvas, true, 40, 10, 800, 40, 40, 600, view);
            ASSERT_NE(analysis.Graph(), nullptr);
        }
        bool titled = false;
        for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Text))
            titled |= r.text == "Gross and net route section times, mean, 85% and max values";
        EXPECT_TRUE(titled);
    }
}

TEST_F(SectionWindows, WithTheDepartureAtTheEndStopTheTimetableAndTheNetTimeRunToIt)
{
    WriteThreeDays();
    slotInput.adjustTDSA = 20;
    slotInput.departureAtEndStop = true;
    GrossNetAnalysis analysis;
    MessageRecorder recorder;
    ASSERT_EQ(analysis.Show(Input(false), slotInput), 4);
    const TextTable &table = analysis.Table();
    EXPECT_EQ(table.cell(2, GROSSNET_ROW_DEPARTURE), "360"); // to the scheduled departure from the last stop
    // First day: gross 400 + 30 s at the end stop; net loses 10 s at each of the three stops.
    EXPECT_EQ(table.cell(1, GROSSNET_FIXED_ROWS), "430");
    EXPECT_EQ(table.cell(2, GROSSNET_FIXED_ROWS), "400");

    // The attainability window keeps to the arrival whatever the choice.
    FeasAnalysis feas;
    ASSERT_EQ(feas.Show(Input(false), slotInput), 4);
    EXPECT_EQ(feas.Table().cell(1, FEAS_ROW_TTT), "340");
    EXPECT_EQ(feas.Table().cell(1, FEAS_FIXED_ROWS), "380");
}

} // namespace
