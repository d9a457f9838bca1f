// Available data without its window (see AvailableTab.h).
#include "analysis/AvailableTab.h"

#include "app/TimeText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int AvailablePercent(int count, int cells)
{
    if (cells <= 0)
        return 0;
    return static_cast<int>(std::trunc(count * 100.0 / cells + 0.5));
}

AvailableAnalysis::AvailableAnalysis(TextTable *table) : table_(table ? table : &ownTable_) {}

std::string AvailableAnalysis::Code(Qdb_handle day, int trip)
{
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
    lastTrip_ = -1;
    earliest_ = input.earliestDeparture;
    latest_ = input.latestDeparture;
    table_->clearCells();
    table_->setFixedCols(AVAILABLE_FIXED_COLS);
    table_->setFixedRows(AVAILABLE_FIXED_ROWS);
    table_->setColCount(AVAILABLE_FIXED_COLS + 1);
    table_->setRowCount(AVAILABLE_FIXED_ROWS + 1);
    const int used = CollectTrips(
        input,
        [this](int collected, Qdb_handle day, int trip, int from, int until) {
            return CollectAvailable(collected, day, trip, from, until);
        },
        summary_, CollectRun{COLLECT_UNRECOGNIZED, GROUP_BY_DATE, 1, 0}, progress);
    summary_.da_PercentageCounting = -1; // the header shows no percentage method
    summary_.da_NoExclusions = 1;
    WriteTable();
    return used;
}

int AvailableAnalysis::CollectAvailable(int, Qdb_handle day, int trip, int from, int until)
{
    const int date = qdb_date(day);
    if (days_.empty() || days_.back().date != date) {
        // The day's qualifying trips widen the range of trip numbers.
        const int trips = qdb_nth(day);
        for (int t = 0; t < trips; ++t) {
            const int first = qdb_trip_nml(day, t);
            const int last = qdb_trip_nmh(day, t);
            if (first < 0 || last < 0 || first > from || last < until)
                continue;
            const int departure = qdb_stop_mlt(day, t, first);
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
    if (lastTrip_ < firstTrip_) {
        firstTrip_ = lastTrip_ = trip;
    } else {
        firstTrip_ = std::min(firstTrip_, trip);
        lastTrip_ = std::max(lastTrip_, trip);
    }
    const std::string code = Code(day, trip);
    days_.back().codes[trip] = code;
    return code == "--" ? COLLECT_LIST_DAY : COLLECT_COUNT_DAY;
}

void AvailableAnalysis::WriteTable()
{
    TextTable &table = *table_;
    const int columns = lastTrip_ >= firstTrip_ ? lastTrip_ - firstTrip_ + 1 : 1;
    table.setColCount(AVAILABLE_FIXED_COLS + columns);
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
    if (row < AVAILABLE_FIXED_ROWS || row >= table_->rowCount())
        return share;
    for (int c = AVAILABLE_FIXED_COLS; c < table_->colCount(); ++c) {
        const std::string &code = table_->cell(c, row);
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
    return tab == 0 ? "Available information (top: times, bottom: passengers)"
                    : "Percentage of trips with available information";
}

namespace {

const AvailableLegendEntry *EntryOf(char code)
{
    for (const AvailableLegendEntry &entry : AvailableLegend)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

void Box(Canvas &canvas, Colour colour, int left, int top, int right, int bottom)
{
    canvas.brush = CanvasBrush{colour, BrushStyle::Solid};
    canvas.fillRect(CanvasRect{left, top, right, bottom});
}

} // namespace

void AvailableAnalysis::DrawImage(Canvas &canvas, int tab, bool timesMarked, bool passengersMarked, int left,
                                  int rightMargin, int width, int top, int bottomMargin, int height) const
{
    canvas.pen = CanvasPen{};
    canvas.brush = CanvasBrush{};
    const int textHeight = std::max(1, canvas.textHeight("Xy"));
    canvas.textOut(left, top, Title(tab));
    const int percentWidth = canvas.textWidth("000%");
    const int plotLeft = left + canvas.textWidth("0000/00/00 ");
    const int plotRight = width - rightMargin - (tab == 0 ? percentWidth : 0);
    const int plotTop = top + 2 * textHeight;
    const int legendY = height - bottomMargin - textHeight;
    const int plotBottom = legendY - textHeight / 2;
    if (plotRight <= plotLeft || plotBottom <= plotTop)
        return;
    canvas.pen = CanvasPen{};
    canvas.brush = CanvasBrush{clWhite, BrushStyle::Clear};
    canvas.rectangle(CanvasRect{plotLeft, plotTop, plotRight, plotBottom});

    // The legend under the plot.
    const int plotWidth = plotRight - plotLeft;
    const int boxWidth = canvas.textWidth("XX");
    auto legend = [&](int x, Colour colour, const char *text) {
        Box(canvas, colour, x, legendY, x + boxWidth, legendY + textHeight);
        canvas.brush = CanvasBrush{clWhite, BrushStyle::Solid};
        canvas.textOut(x + canvas.textWidth("XX "), legendY, text);
    };
    if (tab == 0) {
        for (int i = 0; i < 3; ++i)
            legend(plotLeft + plotWidth * i / 3, AvailableLegend[i].colour, AvailableLegend[i].text);
    } else {
        legend(plotLeft, 0xFF00, "passenger information");
        legend(plotLeft + plotWidth / 2, clBlack, "time information");
    }
    const int rows = DayRows();
    if (rows < 1 || lastTrip_ < firstTrip_)
        return;

    if (tab == 0) {
        const int trips = lastTrip_ - firstTrip_ + 1;
        const double step = static_cast<double>(plotWidth) / trips;
        const double rowStep = static_cast<double>(plotBottom - plotTop) / rows;
        const int rh = std::max(6, static_cast<int>(std::min(rowStep, 2.0 * textHeight)));
        const int hw = std::max(2, static_cast<int>(std::min(step, static_cast<double>(boxWidth))) / 2 - 2);
        for (int r = 0; r < rows; ++r) {
            const int row = AVAILABLE_FIXED_ROWS + r;
            const int y = plotTop + static_cast<int>((r + 0.5) * rowStep);
            canvas.brush = CanvasBrush{clWhite, BrushStyle::Solid};
            canvas.textOut(left, y - textHeight / 2, Table().cell(0, row));
            for (int t = 0; t < trips; ++t) {
                const std::string &code = Table().cell(AVAILABLE_FIXED_COLS + t, row);
                if (code.size() < 2)
                    continue;
                const int x = plotLeft + static_cast<int>((t + 0.5) * step);
                if (const AvailableLegendEntry *entry = EntryOf(code[0]))
                    Box(canvas, entry->colour, x - hw, y - rh / 3, x + hw, y - 1);
                if (const AvailableLegendEntry *entry = EntryOf(code[1]))
                    Box(canvas, entry->colour, x - hw, y + 1, x + hw, y + rh / 3);
            }
            const AvailableShare share = ShareOfRow(row);
            char text[16];
            canvas.brush = CanvasBrush{clWhite, BrushStyle::Solid};
            std::snprintf(text, sizeof text, "%3d%%", AvailablePercent(share.times, share.cells));
            canvas.textOut(plotRight + 2, y - textHeight, text);
            std::snprintf(text, sizeof text, "%3d%%", AvailablePercent(share.passengers, share.cells));
            canvas.textOut(plotRight + 2, y, text);
        }
        return;
    }

    // Tab 1: a step line per share over the days.
    const double step = static_cast<double>(plotWidth) / rows;
    const int w = static_cast<int>(std::min(step, 2.0 * textHeight));
    auto yOf = [&](int percent) { return plotBottom - (plotBottom - plotTop) * percent / 100; };
    for (int kind = 0; kind < 2; ++kind) {
        if ((kind == 0 && !timesMarked) || (kind == 1 && !passengersMarked))
            continue;
        canvas.pen = CanvasPen{kind == 0 ? clBlack : Colour{0xFF00}, 2};
        bool first = true;
        for (int r = 0; r < rows; ++r) {
            const AvailableShare share = ShareOfRow(AVAILABLE_FIXED_ROWS + r);
            if (share.cells == 0)
                continue;
            const int x = plotLeft + static_cast<int>((r + 0.5) * step);
            const int y = yOf(AvailablePercent(kind == 0 ? share.times : share.passengers, share.cells));
            if (first)
                canvas.moveTo(x - w / 2, y);
            canvas.lineTo(x - w / 2, y);
            canvas.lineTo(x + w / 2, y);
            first = false;
        }
    }
    canvas.pen = CanvasPen{};
}
