#include "analysis/Delaytab.h"

#include "basics/RouteDay.h"
#include "basics/Settings.h"
#include "basics/ShowError.h"
#include "basics/TimeText.h"
#include "graphs/GraphDrawing.h"
#include "graphs/Statistics.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

constexpr scalekind STOP_SCALE = (SCALE_STOP << 8) | SCALE_STOP;
constexpr Colour DELAY_COLOUR = clPurple;
constexpr Colour DWELL_COLOUR = RgbColour(0xD0, 0xD0, 0); // olive yellow

// MLA - MAA at the stop; nothing when either time is missing.
std::optional<int> DwellTime(int maa, int mla)
{
    const std::optional<int> arrival = KnownValue(maa);
    const std::optional<int> departure = KnownValue(mla);
    if (!arrival || !departure)
        return std::nullopt;
    return *departure - *arrival;
}

} // namespace

std::string DelayGraphTabCaption(float attainability)
{
    return "Graph with mean, " + std::to_string(AttainabilityPercent(attainability)) + "% and max";
}

DelayAnalysis::DelayAnalysis(TextTable *table)
    : run_([this](Qdb_handle, int date) { return OpenRouteDay(route_, date); }),
      table_(table ? table : &ownTable_)
{
    *table_ = TextTable(DELAY_FIXED_COLS + 1, DELAY_FIXED_ROWS + 1, DELAY_FIXED_COLS, DELAY_FIXED_ROWS);
    sums_.Reset(2 * MAX_COLLECT_STOPS);
}

const DelayStatistics &DelayAnalysis::DelayAt(int stop) const
{
    QUELBAR_ASSERT(stop >= 0 && stop < MAX_COLLECT_STOPS, "DelayAnalysis::DelayAt");
    return delays_[std::clamp(stop, 0, MAX_COLLECT_STOPS - 1)];
}

const DelayStatistics &DelayAnalysis::DwellAt(int stop) const
{
    QUELBAR_ASSERT(stop >= 0 && stop < MAX_COLLECT_STOPS, "DelayAnalysis::DwellAt");
    return dwells_[std::clamp(stop, 0, MAX_COLLECT_STOPS - 1)];
}

int DelayAnalysis::DwellColumn(int stop) const
{
    if (!showDwell_ || stop < firstStop_ || stop > lastStop_)
        return -1;
    return (stop - firstStop_) * columnsPerStop_ + DELAY_FIXED_COLS;
}

int DelayAnalysis::DelayColumn(int stop) const
{
    if (!showDelays_ || stop <= firstStop_ || stop > lastStop_)
        return -1;
    return (stop - firstStop_) * columnsPerStop_ + DELAY_FIXED_COLS - 1;
}

bool DelayAnalysis::IsTimeCell(int column, int row, bool showTimesAsMMSS) const
{
    return showTimesAsMMSS && column >= DELAY_FIXED_COLS && row >= 2;
}

DelayCellTarget DelayAnalysis::CellTarget(int column) const
{
    DelayCellTarget target;
    const int n = columnsPerStop_;
    const bool dwellOnly = showDwell_ && !showDelays_;
    target.stop = (column - DELAY_FIXED_COLS + 1) / n + firstStop_ - (dwellOnly ? 1 : 0);
    if (column % n == 0)
        target.tripGridColumn = dwellOnly ? TRIP_GRID_MLA : TRIP_GRID_TDMA;
    else
        target.tripGridColumn = TRIP_GRID_MLA;
    return target;
}

int DelayAnalysis::Collect(const CollectInput &input, CollectProgress *progress)
{
    // A new collection forgets the last drawing's coordinates: they belong to the old reference day.
    graph_.reset();
    *table_ = TextTable(DELAY_FIXED_COLS + 1, DELAY_FIXED_ROWS + 1, DELAY_FIXED_COLS, DELAY_FIXED_ROWS);
    numbers_ = std::make_shared<TableNumbers>(); // the table may still show the last run's
    labels_ = MakeTripRowLabels(TIME_AS_HHMM);
    tripsUsed_ = 0;
    route_ = input.route;
    run_.BeginRun(input, RouteToleranceFromSettings());
    CollectRun how;
    how.collectflags = COLLECT_REFUSE_TIMES;
    const int used = CollectTrips(
        input,
        [this](int collected, Qdb_handle day, int trip, int from, int until) {
            return CollectDelay(collected, day, trip, from, until);
        },
        summary_, how, progress);
    // Offered no trip: the stops of the run's own route, not the last run's.
    if (!run_.RunSetUp() && run_.ReferenceDay())
        SetUpSection(run_.ReferenceDay(), input.firstStop, input.lastStop);
    for (int stop = 0; stop < MAX_COLLECT_STOPS; ++stop) {
        delays_[static_cast<std::size_t>(stop)].values = sums_.Sums(DelaySumsColumn(stop));
        dwells_[static_cast<std::size_t>(stop)].values = sums_.Sums(DelaySumsColumn(stop) + 1);
    }
    tripsUsed_ = used;
    if (used > 0) {
        // The percentage values are always calculated, and the header says so.
        summary_.da_PercentageCounting = 0;
        table_->showNumbers(DELAY_FIXED_COLS, DELAY_FIXED_ROWS, numbers_);
        table_->showLabels(0, DELAY_FIXED_ROWS, labels_);
        table_->setRowCount(DELAY_FIXED_ROWS + used);
        ComputeStatistics();
    }
    WriteLabels();
    infoLabel_ = TripsCollectedLabel(used);
    return used;
}

bool DelayAnalysis::SetUpSection(Qdb_handle day, int from, int until)
{
    firstStop_ = from;
    lastStop_ = until;
    // The collector keeps the stop range below MAX_COLLECT_STOPS.
    if (from < 0 || until < from || until >= MAX_COLLECT_STOPS)
        return false;
    SetUpTable(day);
    return true;
}

void DelayAnalysis::SetUpTable(Qdb_handle day)
{
    showDelays_ = quantities_ != DelayQuantities::DwellTimes;
    showDwell_ = quantities_ != DelayQuantities::DelaysBetweenStops;
    columnsPerStop_ = quantities_ == DelayQuantities::Both ? 2 : 1;
    int columns = (lastStop_ - firstStop_) * columnsPerStop_ + DELAY_FIXED_COLS + 1;
    if (!showDwell_)
        --columns;
    table_->setColCount(std::max(columns, DELAY_FIXED_COLS + 1));
    numbers_->Reset(table_->colCount() - DELAY_FIXED_COLS);
    labels_ = MakeTripRowLabels(TIME_AS_HHMM);
    for (int stop = firstStop_; stop <= lastStop_; ++stop) {
        const char *name = qdb_module_short_name(day, stop);
        if (const int column = DwellColumn(stop); column >= 0) {
            table_->setCell(column, 0, name ? name : "");
            table_->setCell(column, 1, "TSSA");
        }
        if (const int column = DelayColumn(stop); column >= 0) {
            table_->setCell(column, 0, name ? name : "");
            table_->setCell(column, 1, "TDMA");
        }
    }
    for (DelayStatistics &s : delays_)
        s = DelayStatistics{};
    for (DelayStatistics &s : dwells_)
        s = DelayStatistics{};
    sums_.Reset(2 * MAX_COLLECT_STOPS);
}

int DelayAnalysis::CollectDelay(int collected, Qdb_handle day, int trip, int from, int until)
{
    if (run_.SetUp(collected, day) && !SetUpSection(day, from, until))
        return COLLECT_SKIP;

    // The stops' values from the trip's records, taken once; a stop outside
    // the trip through the accessors, which refuse it as before.
    qdb_stop_span stops;
    const bool direct = qdb_trip_stops(day, trip, &stops) == 0;

    while (numbers_->Rows() <= collected)
        numbers_->AddRow();
    const int row = collected;
    labels_->SetRow(row, {qdb_date(day), TripFirstDeparture(day, trip, direct ? &stops : nullptr)});

    // The usual trip has the record of every stop of the run's section.
    if (direct && from == firstStop_ && until == lastStop_ && from >= stops.first && until <= stops.last) {
        const stopinfo *const records = &stops.at(from);
        double *const row_cells = numbers_->RowCells(row);
        const int count = until - from + 1;
        if (showDelays_ && showDwell_)
            SectionValues<true, true>(records, count, row_cells);
        else if (showDelays_)
            SectionValues<true, false>(records, count, row_cells);
        else
            SectionValues<false, true>(records, count, row_cells);
        return COLLECT_COUNT_DAY;
    }

    double *const cells = numbers_->RowCells(row) - DELAY_FIXED_COLS; // by table column
    for (int stop = from; stop <= until; ++stop) {
        const stopinfo *values = direct && stop >= stops.first && stop <= stops.last ? &stops.at(stop) : nullptr;
        if (stop > from) {
            const std::optional<int> delay = KnownValue(values ? values->TDMA : qdb_stop_tdma(day, trip, stop));
            if (delay) {
                sums_.Add(DelaySumsColumn(stop), *delay);
                if (const int column = DelayColumn(stop); column >= 0)
                    cells[column] = *delay;
            }
        }
        const std::optional<int> dwell = values ? DwellTime(values->MAA, values->MLA)
                                                : DwellTime(qdb_stop_maa(day, trip, stop), qdb_stop_mla(day, trip, stop));
        if (dwell) {
            sums_.Add(DelaySumsColumn(stop) + 1, *dwell);
            if (const int column = DwellColumn(stop); column >= 0)
                cells[column] = *dwell;
        }
    }
    return COLLECT_COUNT_DAY;
}

template <bool Delays, bool Dwells>
void DelayAnalysis::SectionValues(const stopinfo *records, int count, double *cells)
{
    // What the loop over the stops below gives for them, without asking for
    // each stop where its record and columns are: the stops' values from
    // consecutive records, their data columns by a fixed pattern (with both
    // quantities dwell(first), delay(first + 1), dwell(first + 1), ...).
    // The values go to the sums as a row (sumsRow_[2i] the delay into stop
    // first + i, sumsRow_[2i + 1] the dwell there; empty without a value).
    sumsRow_.resize(static_cast<std::size_t>(2 * count));
    double *const values = sumsRow_.data();
    const auto dwell = [](const stopinfo &record) {
        return (record.MAA | record.MLA) >= 0 ? static_cast<double>(record.MLA - record.MAA) : TableNumbers::EMPTY;
    };
    values[0] = TableNumbers::EMPTY; // no delay into the section's first stop
    values[1] = dwell(records[0]);
    for (int i = 1; i < count; ++i) {
        const int delay = records[i].TDMA;
        values[2 * i] = delay >= 0 ? static_cast<double>(delay) : TableNumbers::EMPTY;
        values[2 * i + 1] = dwell(records[i]);
    }
    // The row's cells, an empty one where a stop has no value: with both
    // quantities the values from the first dwell on, in their order.
    if constexpr (Delays && Dwells) {
        std::copy(values + 1, values + 2 * count, cells);
    } else {
        for (int i = 0; i < count; ++i) {
            if (Delays && i > 0)
                cells[i - 1] = values[2 * i];
            if (Dwells)
                cells[i] = values[2 * i + 1];
        }
    }
    sums_.AddRow(DelaySumsColumn(firstStop_), values, 2 * count);
}

void DelayAnalysis::ComputeStatistics()
{
    const double z = PercentileZ(summary_.da_Percentage);
    const auto compute = [&](DelayStatistics &s, int column) {
        if (s.values.count > 0) {
            s.mean = s.values.Mean();
            s.percentage = s.mean + z * s.values.StandardDeviation();
        }
        if (column < 0)
            return;
        table_->setCell(column, 2, s.values.count > 0 ? std::to_string(TruncHalfUp(s.mean)) : "");
        table_->setCell(column, 3, s.values.count > 0 ? std::to_string(TruncHalfUp(s.percentage)) : "");
    };
    for (int stop = firstStop_; stop <= lastStop_; ++stop) {
        if (stop > firstStop_)
            compute(delays_[stop], DelayColumn(stop));
        compute(dwells_[stop], DwellColumn(stop));
    }
}

void DelayAnalysis::WriteLabels()
{
    table_->setCell(0, 0, "Date and MLT[" + table_->cell(1, 0) + "]");
    table_->setCell(0, 2, "50% value");
    table_->setCell(0, 3, std::to_string(AttainabilityPercent(summary_.da_Percentage)) + "% value");
}

std::string DelayAnalysis::Title(int tab) const
{
    const std::string percent = std::to_string(AttainabilityPercent(summary_.da_Percentage));
    if (tab == 0)
        return "Delays (mean, " + percent + "%, max)";
    return "Individual delays, mean, " + percent + "%";
}

void DelayAnalysis::DrawImage(Canvas &canvas, const GraphView &view, bool onScreen, int left, int rightMargin,
                              int width, int top, int bottomMargin, int height)
{
    Qdb_handle reference = run_.ReferenceDay();
    if (Collecting || reference == nullptr)
        return;

    // The highest value of the table: the maxima the run summed of the
    // values its columns show (the same values), not a pass over every
    // cell at each drawing.
    int highest = 1;
    if (numbers_->Rows() > 0) {
        for (int stop = firstStop_; stop <= lastStop_; ++stop) {
            if (DelayColumn(stop) >= 0 && delays_[stop].values.count > 0)
                highest = std::max(highest, static_cast<int>(delays_[stop].values.maximum));
            if (DwellColumn(stop) >= 0 && dwells_[stop].values.count > 0)
                highest = std::max(highest, static_cast<int>(dwells_[stop].values.maximum));
        }
    }
    int nameId = SCALE_DELAYS;
    if (!showDwell_)
        nameId = SCALE_DELAYS_BETWEEN;
    else if (!showDelays_)
        nameId = SCALE_DWELL_TIME;
    const scalekind valueScale = static_cast<scalekind>(nameId << 8) | SCALE_DELAYS | SCALE_GRID_LINES;
    const float maximum = static_cast<float>(RoundUp(SCALE_DELAYS, static_cast<float>(highest)));

    const scalekind stopScale = STOP_SCALE | (view.proportionalSpacing ? SPACING_BY_DISTANCE : 0);
    graph_.reset();
    graph_ = std::make_unique<scaleinfo>(canvas, reference, CanvasSize{width, height}, onScreen, 0, 0, 0, "",
                                         stopScale, static_cast<float>(firstStop_), static_cast<float>(lastStop_), "",
                                         left, width - rightMargin, 0, view.horizontal, valueScale, 0, maximum, "", 0,
                                         0, 0, "", height - bottomMargin, top, 0, view.vertical, Title(view.tab),
                                         &summary_);
    scaleinfo &graph = *graph_;
    if (summary_.da_TripsUsed < 1)
        return;

    const scaleinfo::scale &stops = graph.scales[1];
    const auto x = [&graph](int stop) { return graph.topix(1, static_cast<float>(stop)); };
    const auto y = [&graph](double seconds) { return graph.topix(2, static_cast<float>(seconds)); };
    // A section of a single stop has no stretch to divide: its markers are
    // one pixel wide.
    const int w = std::max(1, ((x(lastStop_) - x(firstStop_)) / std::max(1, lastStop_ - firstStop_)) / columnsPerStop_);
    const int axisLeft = std::min(stops.pixstart, stops.pixend);
    const int axisRight = std::max(stops.pixstart, stops.pixend);
    // Zoomed, a bar reaches from a value out of view down to 0 below the
    // axis, and a marker at the axis's end is wider than the room left:
    // both are cut at the plot's edges, not drawn among the stop names.
    const CanvasRect saved = graph.ClipToPlot(canvas, 1, 2);

    const auto figures = [&](int px, const DelayStatistics &s, int column, int tickSize, Colour colour) {
        if (view.tab == 0 && !view.boxAndWhiskers) {
            canvas.brush = CanvasBrush{colour, BrushStyle::Solid};
            DrawArrowUp(canvas, px, y(s.values.maximum), w);
        }
        if (view.tab != 0 && column >= 0) {
            canvas.pen = CanvasPen{};
            canvas.pen.colour = clGreen;
            for (int row = 0; row < numbers_->Rows(); ++row)
                if (const std::optional<double> value = numbers_->Value(column - DELAY_FIXED_COLS, row))
                    DrawTickMarker(canvas, px, y(*value), tickSize);
        }
        canvas.brush = CanvasBrush{colour, BrushStyle::Solid};
        if (view.boxAndWhiskers) {
            DrawWhiskerBox(canvas, px, w, y(0), y(s.values.maximum), y(s.mean), y(0), y(s.percentage));
        } else {
            DrawBar(canvas, px, y(s.mean), w, y(0), false);
            DrawStarMarker(canvas, px, y(s.percentage), w);
        }
    };

    if (showDelays_) {
        for (int stop = firstStop_ + 1; stop <= lastStop_; ++stop) {
            const int px = (x(stop) + x(stop - 1) + 1) / 2;
            const DelayStatistics &s = delays_[stop];
            if (px < axisLeft || px > axisRight || s.values.count == 0)
                continue;
            figures(px, s, DelayColumn(stop), w, DELAY_COLOUR);
        }
    }
    if (showDwell_) {
        for (int stop = firstStop_; stop <= lastStop_; ++stop) {
            const int px = x(stop);
            const DelayStatistics &s = dwells_[stop];
            if (px < axisLeft || px > axisRight || s.values.count == 0)
                continue;
            figures(px, s, DwellColumn(stop), 2 * w / 3, DWELL_COLOUR);
        }
    }
    canvas.setClipRect(saved);
}
