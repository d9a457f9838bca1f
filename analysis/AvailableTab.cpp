// Available data without its window (see AvailableTab.h).
#include "analysis/AvailableTab.h"

#include "basics/TimeText.h"
#include "graphs/GraphDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Rounds half up: 1 of 3 gives trunc(33.33+0.5) = 33, 2 of 3 gives 67; zero or negative cells give
// 0 instead of a division.
int AvailablePercent(int count, int cells)
{
    if (cells <= 0)
        return 0;
    return static_cast<int>(std::trunc(count * 100.0 / cells + 0.5));
}

// With a null table the analysis writes into its own ownTable_; a given table must outlive this
// object.
AvailableAnalysis::AvailableAnalysis(TextTable *table) : table_(table ? table : &ownTable_) {}

// First character for times ('1' usable, '0' excluded), second for passengers ('1' usable, '0'
// excluded, '-' not counted); "--" for an unrecognized trip. A recognized trip with excluded times
// and no counts gives "0-".
std::string AvailableAnalysis::Code(Qdb_handle day, int trip)
{
    // Flags are compared with 1, so any other result counts as not set.
    if (qdb_trip_flag(day, trip, QDB_TRIP_IS_RECOGNIZED) != 1)
        return "--";
    std::string code(2, '1');
    if (qdb_trip_flag(day, trip, QDB_DONT_USE_TIMES) == 1)
        code[0] = '0';
    if (qdb_trip_flag(day, trip, QDB_VEHICLE_COUNTED_PASSENGERS) != 1)
        code[1] = '-';
    else if (qdb_trip_flag(day, trip, QDB_DONT_USE_PASSENGERS) == 1)
        code[1] = '0';
    return code;
}

int AvailableAnalysis::Collect(const CollectInput &input, CollectProgress *progress)
{
    days_.clear();
    firstTrip_ = 0;
    // lastTrip_ below firstTrip_ marks an empty trip range until a trip widens it.
    lastTrip_ = -1;
    earliest_ = input.earliestDeparture;
    latest_ = input.latestDeparture;
    graph_.reset();
    run_.BeginRun(input, RouteTolerance{});
    table_->clearCells();
    table_->setFixedCols(AVAILABLE_FIXED_COLS);
    table_->setFixedRows(AVAILABLE_FIXED_ROWS);
    // One header row and column plus one empty data cell, so the table has a shape even when
    // nothing is collected.
    table_->setColCount(AVAILABLE_FIXED_COLS + 1);
    table_->setRowCount(AVAILABLE_FIXED_ROWS + 1);
    // CollectTrips calls CollectAvailable for each trip; its result decides whether that trip's
    // day is counted or only listed.
    const int used = CollectTrips(
        input,
        [this](int collected, Qdb_handle day, int trip, int from, int until) {
            return CollectAvailable(collected, day, trip, from, until);
        },
        summary_, CollectRun{COLLECT_UNRECOGNIZED, GROUP_BY_DATE, 1, 0}, progress);
    // Set after CollectTrips, which fills summary_, so these values are not overwritten.
    summary_.da_PercentageCounting = -1; // the header shows no percentage method
    summary_.da_NoExclusions = 1;
    // Written only now, since the column range is known only after every trip.
    WriteTable();
    return used;
}

int AvailableAnalysis::CollectAvailable(int, Qdb_handle day, int trip, int from, int until)
{
    const int date = qdb_date(day);
    if (days_.empty())
        run_.SetUp(0, day); // the run's first day becomes its reference day
    // A row starts whenever the date differs from the last row's, so trips of one date must arrive
    // together to share a row.
    if (days_.empty() || days_.back().date != date) {
        // The day's qualifying trips widen the range of trip numbers.
        const int trips = qdb_nth(day);
        for (int t = 0; t < trips; ++t) {
            const int first = qdb_trip_nml(day, t);
            const int last = qdb_trip_nmh(day, t);
            // A trip qualifies only if it runs over the whole stop range from..until; negative
            // stop numbers mean none.
            if (first < 0 || last < 0 || first > from || last < until)
                continue;
            const int departure = qdb_stop_mlt(day, t, first);
            // Its departure at its first stop must lie in [earliest_, latest_).
            if (departure < 0 || departure < earliest_ || departure >= latest_)
                continue;
            if (lastTrip_ < firstTrip_) {
                firstTrip_ = lastTrip_ = t;
            } else {
                firstTrip_ = std::min(firstTrip_, t);
                lastTrip_ = std::max(lastTrip_, t);
            }
        }
        days_.push_back(Day{date, {}});
    }
    // The collected trip widens the range too, even when it failed the tests above.
    if (lastTrip_ < firstTrip_) {
        firstTrip_ = lastTrip_ = trip;
    } else {
        firstTrip_ = std::min(firstTrip_, trip);
        lastTrip_ = std::max(lastTrip_, trip);
    }
    const std::string code = Code(day, trip);
    // A repeated trip number on the same day overwrites its earlier code.
    days_.back().codes[trip] = code;
    // Unrecognized trips make their day listed, not counted.
    return code == "--" ? COLLECT_LIST_DAY : COLLECT_COUNT_DAY;
}

void AvailableAnalysis::WriteTable()
{
    TextTable &table = *table_;
    // One column per trip number in the range, e.g. trips 4 to 9 give 6 columns headed "5" to
    // "10"; an empty range keeps one column.
    const int columns = lastTrip_ >= firstTrip_ ? lastTrip_ - firstTrip_ + 1 : 1;
    table.setColCount(AVAILABLE_FIXED_COLS + columns);
    // At least one data row, even with no days.
    table.setRowCount(AVAILABLE_FIXED_ROWS + std::max<int>(1, static_cast<int>(days_.size())));
    table.setCell(0, 0, "Date \\ trip");
    if (lastTrip_ >= firstTrip_)
        for (int c = 0; c < columns; ++c)
            table.setCell(AVAILABLE_FIXED_COLS + c, 0, std::to_string(firstTrip_ + c + 1));
    for (std::size_t r = 0; r < days_.size(); ++r) {
        const int row = AVAILABLE_FIXED_ROWS + static_cast<int>(r);
        table.setCell(0, row, IntToDate(DATE_AS_YYYYMMDD, days_[r].date));
        for (const auto &[trip, code] : days_[r].codes)
            table.setCell(AVAILABLE_FIXED_COLS + trip - firstTrip_, row, code);
    }
}

AvailableShare AvailableAnalysis::ShareOfRow(int row) const
{
    AvailableShare share;
    // Rows outside the data give an all-zero share.
    if (row < AVAILABLE_FIXED_ROWS || row >= table_->rowCount())
        return share;
    for (int c = AVAILABLE_FIXED_COLS; c < table_->colCount(); ++c) {
        const std::string &code = table_->cell(c, row);
        // Empty cells (trips not collected that day) are skipped; "--" counts as a cell with
        // neither kind.
        if (code.empty())
            continue;
        ++share.cells;
        if (code[0] == '1')
            ++share.times;
        if (code.size() > 1 && code[1] == '1')
            ++share.passengers;
    }
    return share;
}

const char *AvailableAnalysis::Title(int tab)
{
    // Any tab other than the cells tab gets the percentages title.
    return tab == AVAILABLE_TAB_CELLS ? "Available information (top: times, bottom: passengers)"
                                      : "Percentage of trips with available information";
}

namespace {

constexpr scalekind TRIP_NUMBERS = 0x0505;
constexpr scalekind DATE_ROWS = 0x0E0E;
constexpr scalekind PERCENTAGES = SCALE_GRID_LINES | 0x1616;

// Null for a code character with no legend entry.
const AvailableLegendEntry *EntryOf(char code)
{
    for (const AvailableLegendEntry &entry : AvailableLegend)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

// The pixels between the values 0 and 1 of a scale.
int StepPixels(scaleinfo &graph, int scale)
{
    // abs because a scale may run either way on screen, e.g. date rows running down.
    return std::abs(graph.topix(scale, 1) - graph.topix(scale, 0));
}

} // namespace

void AvailableAnalysis::DrawImage(Canvas &canvas, const GraphView &view, bool timesMarked, bool passengersMarked,
                                  bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                                  int height)
{
    Qdb_handle reference = run_.ReferenceDay();
    // Nothing is drawn while collecting or before a collection has set a reference day.
    if (Collecting || reference == nullptr)
        return;
    // Every tab except the percentages tab draws the cells.
    const bool cells = view.tab != AVAILABLE_TAB_PERCENTAGES;
    const int rows = DayRows();
    // A run without trips still shows its header and axes.
    const bool trips = lastTrip_ >= firstTrip_;
    // An empty range draws the axes over trip 0 only.
    const float firstTrip = trips ? static_cast<float>(firstTrip_) : 0.0f;
    const float lastTrip = trips ? static_cast<float>(lastTrip_) : 0.0f;

    FitTextFont(canvas, "", -1, -1);
    // The band above the plot is one line of text high in the font just set.
    const int legendBand = canvas.textHeight("Xy");
    graph_.reset();
    // Date rows run down from the top; the band above them holds the legend.
    if (cells)
        graph_ = std::make_unique<scaleinfo>(
            canvas, reference, CanvasSize{width, height}, onScreen, 0, 0, 0, "", TRIP_NUMBERS, firstTrip, lastTrip,
            "OK", left, width - rightMargin, canvas.textWidth("000%"), view.horizontal, DATE_ROWS, 0,
            static_cast<float>(rows), "Legend:", 0, 0, 0, "", top, height - bottomMargin, legendBand, view.vertical,
            Title(AVAILABLE_TAB_CELLS), &summary_);
    else
        graph_ = std::make_unique<scaleinfo>(
            canvas, reference, CanvasSize{width, height}, onScreen, 0, 0, 0, "", DATE_ROWS, -1.0f,
            static_cast<float>(rows - 1), "", left, width - rightMargin, 0, view.horizontal, PERCENTAGES, 100.0f,
            0.0f, "Legend:", 0, 0, 0, "", top, height - bottomMargin, legendBand, view.vertical,
            Title(AVAILABLE_TAB_PERCENTAGES), &summary_);
    scaleinfo &graph = *graph_;

    // The legend on its line in the band above the plot, the font fitted so
    // that an entry takes a third of the plot's width.
    SetThinPen(canvas);
    canvas.pen.colour = clBlack;
    const int plotLeft = graph.axispos(2);
    const int plotWidth = graph.axispos(3) - plotLeft;
    // The font is fitted so the longest legend entry, with its swatch, fits a third of the plot's
    // width.
    FitTextFont(canvas, "XXNot observed", plotWidth / 3, -1);
    const int textHeight = canvas.textHeight("Xy");
    // The legend line is centred on the third scale's nonepos.
    const int legendTop = graph.scales[2].nonepos - textHeight / 2;
    // Each entry is a swatch the width of "XX", then its text after "XX ".
    const auto legend = [&](int x, Colour colour, const char *text) {
        canvas.brush = CanvasBrush{colour, BrushStyle::Solid};
        canvas.fillRect(CanvasRect{x, legendTop, x + canvas.textWidth("XX"), legendTop + textHeight});
        canvas.brush = CanvasBrush{clWhite, BrushStyle::Solid};
        canvas.textOut(x + canvas.textWidth("XX "), legendTop, text);
    };
    if (cells) {
        // The cells tab shows the first three legend entries, one per third of the width.
        for (int i = 0; i < 3; ++i)
            legend(plotLeft + plotWidth * i / 3, AvailableLegend[i].colour, AvailableLegend[i].text);
    } else {
        legend(plotLeft, AVAILABLE_PASSENGERS_LINE, "passenger information");
        legend(plotLeft + plotWidth / 2, AVAILABLE_TIMES_LINE, "time information");
    }
    // With no days or no trips only the header, axes and legend are drawn.
    if (summary_.da_DayCount < 1 || !trips)
        return;

    if (cells)
        DrawCells(canvas, graph);
    else
        DrawPercentages(canvas, graph, timesMarked, passengersMarked);
    // Resets pen and brush after whichever drawing ran.
    SetThinPen(canvas);
    canvas.pen.colour = clBlack;
    canvas.brush = CanvasBrush{};
}

void AvailableAnalysis::DrawCells(Canvas &canvas, scaleinfo &graph)
{
    const int textHeight = canvas.textHeight("Xy");
    // A box is at most one trip step and the width of "--" wide; hw leaves a 2-pixel gap and is at
    // least 2, e.g. step 30 and "--" 14 wide give hw 5.
    const int cw = std::min(StepPixels(graph, 1), canvas.textWidth("--"));
    const int rowStep = StepPixels(graph, 2);
    // Box height follows the row step, clamped between 6 pixels and two text lines.
    const int rh = std::max(6, std::min(rowStep, 2 * textHeight));
    const int hw = std::max(2, cw / 2 - 2);
    const scaleinfo::scale &tripAxis = graph.scales[1];
    const int plotLeft = std::min(tripAxis.pixstart, tripAxis.pixend);
    const int plotRight = std::max(tripAxis.pixstart, tripAxis.pixend);
    const int plotTop = graph.axispos(0);
    const int plotBottom = graph.axispos(1);

    // The percentage font is fitted to half a row step, so the times and passengers lines fit in
    // one row.
    FitTextFont(canvas, "100%", -1, rowStep / 2);
    const int percentHeight = canvas.textHeight("Xy");
    std::vector<CanvasRect> boxes;
    std::vector<Colour> colours;
    for (int r = DayRows() - 1; r >= 0; --r) {
        // Each row on the tick of its date.
        const int y = graph.topix(2, static_cast<float>(r));
        // Rows scrolled outside the plot are skipped.
        if (y < plotTop || y > plotBottom)
            continue;
        const int row = AVAILABLE_FIXED_ROWS + r;
        boxes.clear();
        colours.clear();
        for (int trip = firstTrip_; trip <= lastTrip_; ++trip) {
            const std::string &code = table_->cell(AVAILABLE_FIXED_COLS + trip - firstTrip_, row);
            // Empty cells are skipped; a code character with no legend entry draws no box.
            if (code.size() < 2)
                continue;
            const int x = graph.topix(1, static_cast<float>(trip));
            if (x < plotLeft || x > plotRight)
                continue;
            // The times above the row's line, the passenger counts below it.
            if (const AvailableLegendEntry *entry = EntryOf(code[0])) {
                boxes.push_back(CanvasRect{x - hw, y - rh / 3, x + hw, y - 1});
                colours.push_back(entry->colour);
            }
            if (const AvailableLegendEntry *entry = EntryOf(code[1])) {
                boxes.push_back(CanvasRect{x - hw, y + 1, x + hw, y + rh / 3});
                colours.push_back(entry->colour);
            }
        }
        // Each row's boxes are filled in one call.
        canvas.fillSolidRects(boxes.data(), colours.data(), static_cast<int>(boxes.size()));

        const AvailableShare share = ShareOfRow(row);
        canvas.brush = CanvasBrush{clWhite, BrushStyle::Solid};
        char text[16];
        // Times percentage above the row's line, passengers from the line down, both centred on
        // the trip scale's nonepos.
        std::snprintf(text, sizeof text, "%3d%%", AvailablePercent(share.times, share.cells));
        canvas.textOut(graph.scales[1].nonepos - canvas.textWidth(text) / 2, y - percentHeight, text);
        std::snprintf(text, sizeof text, "%3d%%", AvailablePercent(share.passengers, share.cells));
        canvas.textOut(graph.scales[1].nonepos - canvas.textWidth(text) / 2, y, text);
    }
}

void AvailableAnalysis::DrawPercentages(Canvas &canvas, scaleinfo &graph, bool timesMarked, bool passengersMarked)
{
    // A level is at most one date step and two text heights wide.
    const int w = std::min(StepPixels(graph, 1), 2 * canvas.textHeight("Xy"));
    const scaleinfo::scale &dateAxis = graph.scales[1];
    const int plotLeft = std::min(dateAxis.pixstart, dateAxis.pixend);
    const int plotRight = std::max(dateAxis.pixstart, dateAxis.pixend);
    struct Line {
        bool shown;
        Colour colour;
        // Points to the share field this line plots, so one loop draws both lines.
        int AvailableShare::*count;
        bool started = false;
        CanvasPoint end{};
    };
    Line lines[] = {{timesMarked, AVAILABLE_TIMES_LINE, &AvailableShare::times},
                    {passengersMarked, AVAILABLE_PASSENGERS_LINE, &AvailableShare::passengers}};
    SetThickPen(canvas);
    for (int r = 0; r < DayRows(); ++r) {
        const int x = graph.topix(1, static_cast<float>(r));
        if (x < plotLeft || x > plotRight)
            continue;
        const AvailableShare share = ShareOfRow(AVAILABLE_FIXED_ROWS + r);
        // Days without cells are skipped; the line joins across to the next day that has some.
        if (share.cells == 0)
            continue;
        // A level over the day's date, joined to the day before.
        for (Line &line : lines) {
            if (!line.shown)
                continue;
            // Percentage of the row's cells, e.g. 3 times of 4 cells plots at 75.
            const int y = graph.topix(2, static_cast<float>(share.*line.count * 100.0 / share.cells));
            canvas.pen.colour = line.colour;
            if (line.started) {
                // Joins the previous day's level end to this level's left edge, giving a stepped
                // line.
                canvas.moveTo(line.end.x, line.end.y);
                canvas.lineTo(x - w / 2, y);
            } else {
                canvas.moveTo(x - w / 2, y);
            }
            canvas.lineTo(x + w / 2, y);
            line.started = true;
            line.end = CanvasPoint{x + w / 2, y};
        }
    }
}
