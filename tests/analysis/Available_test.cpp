// The available-data table on two hand-built days: each code from the trip's
// flags ("00" for a counting vehicle's trip refused for both, "1-" without
// counting, "--" not recognised), and a later day whose qualifying trips
// begin earlier and end later widening the columns, the first day's cells
// moving right with their trip numbers; the percentages over the non-empty
// cells of a row. Both graphs of the same days drawn on a recording canvas:
// the boxes of every cell in the colour of its code, each row's percentages,
// the two percentage lines and their colours, titles, legends, axes and zoom.
#include "analysis/AvailableTab.h"

#include "graphs/CollectorTestSupport.h"
#include "graphs/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using collectortest::CollectorFixture;
using collectortest::TripSpec;

constexpr int FIRST_DAY = 20120618;
constexpr int SECOND_DAY = 20120619;
constexpr int STOPS = 4;

// trips trips over the whole route, every ten minutes; those before
// inWindow leave at 05:xx, before the departure window of 06:00.
builder::BaseFileDescription Day(int date, int trips, int inWindow)
{
    std::vector<TripSpec> plan;
    for (int t = 0; t < trips; ++t)
        plan.push_back({t + 1, 0, -1, (t < inWindow ? 5 * 3600 : 6 * 3600) + 600 * t});
    builder::BaseFileDescription d = collectortest::MakeDay(date, STOPS, plan);
    for (builder::TripDescription &trip : d.trips)
        trip.flags[1] = true; // the vehicles count passengers
    return d;
}

class AvailableDays : public CollectorFixture {
protected:
    // First day: trips 5 .. 20 qualify; trip 7 refused for times and
    // passengers, trip 8 without counting, trip 9 not recognised.
    // Second day: trips 3 .. 22 qualify, trip 22 refused for times only.
    void WriteTheTwoDays()
    {
        builder::BaseFileDescription first = Day(FIRST_DAY, 21, 5);
        first.trips[7].flags = {true, true, true, true};
        first.trips[8].flags = {true, false, false, false};
        first.trips[9].flags = {false, true, false, false};
        builder::BaseFileDescription second = Day(SECOND_DAY, 23, 3);
        second.trips[22].flags = {true, true, true, false};
        WriteDay(first);
        WriteDay(second);
        ChooseRoute(STOPS, FIRST_DAY);
        input.earliestDeparture = 6 * 3600;
        input.latestDeparture = 108000;
        SelectDays({FIRST_DAY, SECOND_DAY});
    }
};

TEST_F(AvailableDays, CodesAndALaterDayWideningTheColumns)
{
    WriteTheTwoDays();
    AvailableAnalysis analysis;
    EXPECT_EQ(analysis.Collect(input, &progress), 16 - 1 + 20) << "recognised trips";
    EXPECT_EQ(analysis.FirstTrip(), 3);
    EXPECT_EQ(analysis.LastTrip(), 22);
    const TextTable &table = analysis.Table();
    ASSERT_EQ(table.colCount(), AVAILABLE_FIXED_COLS + 20);
    ASSERT_EQ(table.rowCount(), AVAILABLE_FIXED_ROWS + 2);
    EXPECT_EQ(table.cell(1, 0), "4") << "trip numbers from 1";
    EXPECT_EQ(table.cell(20, 0), "23");

    // Trip t stands in column t - 3 + 1 on both days.
    const auto cell = [&table](int trip, int row) { return table.cell(AVAILABLE_FIXED_COLS + trip - 3, row); };
    EXPECT_EQ(table.cell(0, 1), "2012/06/18");
    EXPECT_EQ(cell(3, 1), "") << "not qualifying on the first day";
    EXPECT_EQ(cell(4, 1), "");
    EXPECT_EQ(cell(5, 1), "11");
    EXPECT_EQ(cell(7, 1), "00");
    EXPECT_EQ(cell(8, 1), "1-");
    EXPECT_EQ(cell(9, 1), "--");
    EXPECT_EQ(cell(20, 1), "11");
    EXPECT_EQ(cell(21, 1), "") << "no such trip on the first day";
    EXPECT_EQ(table.cell(0, 2), "2012/06/19");
    EXPECT_EQ(cell(3, 2), "11");
    EXPECT_EQ(cell(7, 2), "11");
    EXPECT_EQ(cell(22, 2), "01");

    // The percentages count the row's 16 and 20 non-empty cells only.
    const AvailableShare firstShare = analysis.ShareOfRow(1);
    EXPECT_EQ(firstShare.cells, 16);
    EXPECT_EQ(firstShare.times, 14);
    EXPECT_EQ(firstShare.passengers, 13);
    EXPECT_EQ(AvailablePercent(firstShare.times, firstShare.cells), 88);
    EXPECT_EQ(AvailablePercent(firstShare.passengers, firstShare.cells), 81);
    const AvailableShare secondShare = analysis.ShareOfRow(2);
    EXPECT_EQ(secondShare.cells, 20);
    EXPECT_EQ(secondShare.times, 19);
    EXPECT_EQ(secondShare.passengers, 20);
}

TEST_F(AvailableDays, TheWideningDayFirstGivesTheSameCells)
{
    // The same two days in the other order: the columns do not depend on it.
    WriteDay(Day(FIRST_DAY, 23, 3));
    WriteDay(Day(SECOND_DAY, 21, 5));
    ChooseRoute(STOPS, FIRST_DAY);
    input.earliestDeparture = 6 * 3600;
    SelectDays({FIRST_DAY, SECOND_DAY});
    AvailableAnalysis analysis;
    analysis.Collect(input, &progress);
    EXPECT_EQ(analysis.FirstTrip(), 3);
    EXPECT_EQ(analysis.LastTrip(), 22);
    const TextTable &table = analysis.Table();
    EXPECT_EQ(table.cell(AVAILABLE_FIXED_COLS + 0, 2), "");
    EXPECT_EQ(table.cell(AVAILABLE_FIXED_COLS + 2, 2), "11");
    EXPECT_EQ(table.cell(AVAILABLE_FIXED_COLS + 17, 2), "11");
    EXPECT_EQ(table.cell(AVAILABLE_FIXED_COLS + 18, 2), "");
}

// ---- The graphs --------------------------------------------------------------

constexpr Colour GREEN = 0xFF00;
constexpr Colour DARK_RED = RgbColour(192, 0, 0);
constexpr int NONE = -1; // no box

class AvailableGraphs : public AvailableDays {
protected:
    void SetUp() override
    {
        AvailableDays::SetUp();
        WriteTheTwoDays();
        ASSERT_EQ(analysis.Collect(input, &progress), 35);
    }

    void Draw(int tab, bool timesMarked = true, bool passengersMarked = true)
    {
        canvas = RecordingCanvas(1000, 800);
        GraphView view;
        view.tab = tab;
        view.horizontal = &xZoom;
        view.vertical = &yZoom;
        analysis.DrawImage(canvas, view, timesMarked, passengersMarked, true, 10, 10, 1000, 10, 10, 800);
        graph = analysis.Graph();
        ASSERT_NE(graph, nullptr);
    }

    std::vector<RecordingCanvas::Record> Texts(const std::string &text) const
    {
        std::vector<RecordingCanvas::Record> found;
        for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Text))
            if (r.text == text)
                found.push_back(r);
        return found;
    }
    bool HasText(const std::string &text) const { return !Texts(text).empty(); }
    bool HasTextContaining(const std::string &part) const
    {
        for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Text))
            if (r.text.find(part) != std::string::npos)
                return true;
        return false;
    }

    // The box filled around x whose lower edge is bottom or whose upper edge is top.
    std::optional<RecordingCanvas::Record> BoxAt(int x, std::optional<int> bottom, std::optional<int> top) const
    {
        for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::FillRect))
            if (r.rect.left < x && x < r.rect.right && (!bottom || r.rect.bottom == *bottom) &&
                (!top || r.rect.top == *top))
                return r;
        return std::nullopt;
    }

    // The thick strokes in a colour: the percentage lines, not the axes.
    std::vector<RecordingCanvas::Record> ThickLines(Colour colour) const
    {
        std::vector<RecordingCanvas::Record> lines;
        for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Line))
            if (r.pen.colour == colour && r.pen.width > 1)
                lines.push_back(r);
        return lines;
    }

    // The legend entry with text: its box's colour and left edge, and
    // whether the text stands on the box's line, after "XX " on white.
    struct LegendEntry {
        Colour colour;
        int left;
    };
    std::optional<LegendEntry> Legend(const std::string &text) const
    {
        for (const RecordingCanvas::Record &t : Texts(text)) {
            const int charWidth = t.font.size; // the recording's metrics at 96 pixels per inch
            if (t.brush != CanvasBrush{clWhite, BrushStyle::Solid})
                continue;
            for (const RecordingCanvas::Record &box : canvas.recordsOf(RecordingCanvas::Op::FillRect))
                if (box.rect.top == t.from.y && box.rect.left == t.from.x - 3 * charWidth &&
                    box.rect.width() == 2 * charWidth && box.rect.height() == canvas.textRect(t).height())
                    return LegendEntry{box.brush.colour, box.rect.left};
        }
        return std::nullopt;
    }

    AvailableAnalysis analysis;
    RecordingCanvas canvas;
    scaleinfo *graph = nullptr;
    ZoomState xZoom = ZoomState::FromNumbers(12, 1, 0);
    ZoomState yZoom = ZoomState::FromNumbers(12, 1, 0);
};

// Per cell the colour above the day's line (times) and below it (passenger
// counts), from the codes of the two days and the legend.
struct CellBoxes {
    int row; // day row from 0
    int trip;
    long upper, lower; // colour, or NONE
};
const CellBoxes kCellBoxes[] = {
    {0, 5, GREEN, GREEN},       // "11"
    {0, 7, DARK_RED, DARK_RED}, // "00"
    {0, 8, GREEN, clBlack},     // "1-": not counted
    {0, 9, clBlack, clBlack},   // "--": not recognised
    {0, 20, GREEN, GREEN},
    {0, 3, NONE, NONE},         // no such trip in the window that day
    {0, 22, NONE, NONE},
    {1, 3, GREEN, GREEN},
    {1, 7, GREEN, GREEN},
    {1, 22, DARK_RED, GREEN},   // "01"
};

TEST_F(AvailableGraphs, TheCellsTabColoursEachCellByItsCodes)
{
    Draw(AVAILABLE_TAB_CELLS);
    EXPECT_TRUE(HasText("Available information (top: times, bottom: passengers)"));
    for (const CellBoxes &c : kCellBoxes) {
        SCOPED_TRACE("row " + std::to_string(c.row) + ", trip " + std::to_string(c.trip));
        // Each day on the tick of its date, each trip on the tick of its number.
        const int x = graph->topix(1, static_cast<float>(c.trip));
        const int y = graph->topix(2, static_cast<float>(c.row));
        const std::optional<RecordingCanvas::Record> upper = BoxAt(x, y - 1, std::nullopt);
        const std::optional<RecordingCanvas::Record> lower = BoxAt(x, std::nullopt, y + 1);
        ASSERT_EQ(upper.has_value(), c.upper != NONE);
        ASSERT_EQ(lower.has_value(), c.lower != NONE);
        if (upper) {
            EXPECT_EQ(upper->brush.colour, static_cast<Colour>(c.upper));
            EXPECT_EQ(upper->rect.left + upper->rect.right, 2 * x) << "centred on the trip";
            EXPECT_LT(upper->rect.top, y - 1);
        }
        if (lower) {
            EXPECT_EQ(lower->brush.colour, static_cast<Colour>(c.lower));
            EXPECT_EQ(lower->rect.left + lower->rect.right, 2 * x);
            EXPECT_GT(lower->rect.bottom, y + 1);
        }
    }
    // Trip numbers (from 1) along the bottom, dates down the left side.
    EXPECT_TRUE(HasText("4"));
    EXPECT_TRUE(HasText("23"));
    EXPECT_TRUE(HasText("20120618"));
    EXPECT_TRUE(HasText("20120619"));
    EXPECT_TRUE(HasText("trip number"));
    EXPECT_TRUE(HasText("Legend:"));
    EXPECT_TRUE(HasText("OK"));
    // The header block of the run, without the excluded trips.
    EXPECT_TRUE(HasTextContaining("Quelbar Transport"));
    EXPECT_TRUE(HasTextContaining("Trips scheduled"));
    EXPECT_FALSE(HasTextContaining("Trips excluded"));
}

// Each row's usable shares right of the plot, centred on the place kept
// there: the times one text height above the day's line, the passenger
// counts below it. First day: 14 and 13 of 16 cells; second: 19 and 20 of 20.
TEST_F(AvailableGraphs, EachRowShowsItsPercentagesOfTimesAndPassengerCounts)
{
    Draw(AVAILABLE_TAB_CELLS);
    const struct {
        int row;
        const char *times, *passengers;
    } rows[] = {{0, " 88%", " 81%"}, {1, " 95%", "100%"}};
    const int centre = graph->scales[1].nonepos;
    EXPECT_GT(centre, graph->axispos(3)) << "right of the plot";
    for (const auto &r : rows) {
        SCOPED_TRACE(r.row);
        const int y = graph->topix(2, static_cast<float>(r.row));
        const auto placed = [&](const char *text, bool above) {
            for (const RecordingCanvas::Record &t : Texts(text)) {
                const CanvasRect place = canvas.textRect(t);
                if (std::abs(place.left + place.right - 2 * centre) <= 1 && (above ? place.bottom : place.top) == y &&
                    t.brush == CanvasBrush{clWhite, BrushStyle::Solid})
                    return true;
            }
            return false;
        };
        EXPECT_TRUE(placed(r.times, true)) << r.times;
        EXPECT_TRUE(placed(r.passengers, false)) << r.passengers;
    }
}

TEST_F(AvailableGraphs, EachTabHasItsLegend)
{
    Draw(AVAILABLE_TAB_CELLS);
    const int left = graph->axispos(2);
    const int width = graph->axispos(3) - left;
    const struct {
        const char *text;
        Colour colour;
        int left;
    } cells[] = {
        {"Not observed", clBlack, left},
        {"OK", GREEN, left + width / 3},
        {"Don't use", DARK_RED, left + width * 2 / 3},
    };
    for (const auto &e : cells) {
        SCOPED_TRACE(e.text);
        const std::optional<LegendEntry> entry = Legend(e.text);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->colour, e.colour);
        EXPECT_EQ(entry->left, e.left);
    }

    Draw(AVAILABLE_TAB_PERCENTAGES);
    const std::optional<LegendEntry> passengers = Legend("passenger information");
    ASSERT_TRUE(passengers.has_value());
    EXPECT_EQ(passengers->colour, GREEN);
    EXPECT_EQ(passengers->left, graph->axispos(2));
    const std::optional<LegendEntry> times = Legend("time information");
    ASSERT_TRUE(times.has_value());
    EXPECT_EQ(times->colour, clBlack);
    EXPECT_EQ(times->left, graph->axispos(2) + (graph->axispos(3) - graph->axispos(2)) / 2);
    // The legend lies in the band above the plot.
    EXPECT_LT(graph->scales[2].nonepos, graph->axispos(0));
}

// The percentage tab: per day a level at its share over the day's date,
// black for the times and green for the passenger counts, each shown only
// while its View item is marked.
TEST_F(AvailableGraphs, ThePercentageTabDrawsALinePerShareInItsColour)
{
    const struct {
        const char *name;
        bool times, passengers;
    } marks[] = {{"both", true, true}, {"times only", true, false}, {"passengers only", false, true}};
    for (const auto &m : marks) {
        SCOPED_TRACE(m.name);
        Draw(AVAILABLE_TAB_PERCENTAGES, m.times, m.passengers);
        EXPECT_TRUE(HasText("Percentage of trips with available information"));
        const struct {
            Colour colour;
            bool shown;
            double percentages[2]; // of the two days
        } lines[] = {{clBlack, m.times, {14 * 100.0 / 16, 95}}, {GREEN, m.passengers, {13 * 100.0 / 16, 100}}};
        for (const auto &line : lines) {
            const std::vector<RecordingCanvas::Record> strokes = ThickLines(line.colour);
            if (!line.shown) {
                EXPECT_TRUE(strokes.empty());
                continue;
            }
            // A level over each date, and the stroke joining the two.
            ASSERT_EQ(strokes.size(), 3u);
            for (int day = 0; day < 2; ++day) {
                const int x = graph->topix(1, static_cast<float>(day));
                const int y = graph->topix(2, static_cast<float>(line.percentages[day]));
                const RecordingCanvas::Record &level = strokes[day == 0 ? 0 : 2];
                EXPECT_EQ(level.from.y, y);
                EXPECT_EQ(level.to.y, y);
                EXPECT_LT(level.from.x, x);
                EXPECT_GT(level.to.x, x);
            }
            EXPECT_EQ(strokes[1].from, strokes[0].to);
            EXPECT_EQ(strokes[1].to, strokes[2].from);
        }
    }
    // Dates along the bottom, percentages up the left side with grid lines.
    EXPECT_TRUE(HasText("20120618"));
    EXPECT_TRUE(HasText("20120619"));
    EXPECT_TRUE(HasText("Percentage [%]"));
    EXPECT_TRUE(HasText("100%"));
    EXPECT_TRUE(HasText(" 50%"));
    EXPECT_GT(graph->topix(2, 0), graph->topix(2, 100)) << "100 % at the top";
}

// Zoomed in across, only the trips of the shown part of the axis get boxes;
// scrolled to the end, the last trips do.
TEST_F(AvailableGraphs, ZoomShowsAPartOfTheTrips)
{
    const auto tripsWithBoxes = [this] {
        std::vector<int> trips;
        for (int trip = 3; trip <= 22; ++trip) {
            const int x = graph->topix(1, static_cast<float>(trip));
            const int y = graph->topix(2, 1);
            if (x >= graph->axispos(2) && x <= graph->axispos(3) && BoxAt(x, y - 1, std::nullopt))
                trips.push_back(trip);
        }
        return trips;
    };
    Draw(AVAILABLE_TAB_CELLS);
    EXPECT_EQ(tripsWithBoxes().size(), 20u);
    std::size_t boxes = canvas.count(RecordingCanvas::Op::FillRect);

    xZoom.SetIndex(6); // ten times: 1.9 of the 19 trip steps
    Draw(AVAILABLE_TAB_CELLS);
    EXPECT_EQ(tripsWithBoxes(), (std::vector<int>{3, 4}));
    EXPECT_LT(canvas.count(RecordingCanvas::Op::FillRect), boxes);
    xZoom.ScrollTo(xZoom.scrollMaximum);
    Draw(AVAILABLE_TAB_CELLS);
    EXPECT_EQ(tripsWithBoxes(), (std::vector<int>{21, 22}));
}

TEST_F(AvailableDays, WithoutTripsTheGraphShowsItsHeaderAndAxes)
{
    WriteDay(Day(FIRST_DAY, 4, 4)); // every trip before the window
    ChooseRoute(STOPS, FIRST_DAY);
    input.earliestDeparture = 6 * 3600;
    SelectDays({FIRST_DAY});
    AvailableAnalysis analysis;
    EXPECT_EQ(analysis.Collect(input, &progress), 0);
    RecordingCanvas canvas(1000, 800);
    analysis.DrawImage(canvas, GraphView{}, true, true, true, 10, 10, 1000, 10, 10, 800);
    ASSERT_NE(analysis.Graph(), nullptr);
    bool noTrips = false;
    for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Text))
        noTrips = noTrips || r.text.find("No qualifying trips selected") != std::string::npos;
    EXPECT_TRUE(noTrips);
    EXPECT_FALSE(canvas.recordsOf(RecordingCanvas::Op::Line).empty()) << "the axes";
}

} // namespace
