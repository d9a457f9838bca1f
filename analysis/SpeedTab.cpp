/*
 * Collects each trip's speed over every stretch of a stop range, and over the whole range, into a
 * table: one row of numbers per collected trip, one column per stretch and a last Total column.
 * Collect resets the table and the StatisticsRun, then hands CollectSpeeds to CollectTrips. At a
 * set-up call, SetUpSection lays out the columns from the day's stop objects. Each kept trip is
 * checked, labelled with its date and departure, and turned into speeds by AddSpeeds, which also
 * sums them per column. After the run, ComputeStatistics fills the 15%, 50% and 85% rows.
 * DrawImage plots those figures from statistics_, which is indexed by object number plus one.
 */
#include "analysis/SpeedTab.h"

#include "basics/Settings.h"
#include "basics/RouteDay.h"
#include "basics/ShowError.h"
#include "basics/TimeText.h"
#include "graphs/GraphDrawing.h"
#include "graphs/Statistics.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// The same kind in the high and the low byte of the scalekind, for the speed axis and, below, the
// stop axis.
constexpr scalekind SPEED_SCALE = (SCALE_SPEED << 8) | SCALE_SPEED;
constexpr scalekind STOP_SCALE = (SCALE_STOP << 8) | SCALE_STOP;

// Speeds of one table cell per trip are shown with one decimal.
constexpr int SPEED_DECIMALS = 1;

std::string SpeedCell(double speed)
{
    return DoubleToCell(speed, SPEED_DECIMALS);
}

// For example, 1250 gives "1250m".
std::string MetresCell(int metres)
{
    return std::to_string(metres) + "m";
}

} // namespace

// route_ is read by the day opener only after Collect has set it, since the run opens its
// reference days after BeginRun. A null table makes the analysis fill its own.
SpeedAnalysis::SpeedAnalysis(TextTable *table)
    : run_([this](Qdb_handle, int date) { return OpenRouteDay(route_, date); }),
      table_(table ? table : &ownTable_)
{
    *table_ = TextTable(SPEED_FIXED_COLS + 1, SPEED_FIXED_ROWS + 1, SPEED_FIXED_COLS, SPEED_FIXED_ROWS);
}

// A type without a stretch-time function is refused after the assertion, and the previous type and
// name stay in use.
void SpeedAnalysis::SetSpeedType(int type, std::string name)
{
    const StretchTimeFunction function = StretchTimeOf(type);
    QUELBAR_ASSERT(function != nullptr, "SpeedAnalysis::SetSpeedType");
    if (!function)
        return;
    speedType_ = type;
    speedName_ = std::move(name);
}

const SpeedStatistics &SpeedAnalysis::StatisticsAt(int index) const
{
    QUELBAR_ASSERT(index >= 0 && index < static_cast<int>(statistics_.size()), "SpeedAnalysis::StatisticsAt");
    return statistics_[std::clamp(index, 0, static_cast<int>(statistics_.size()) - 1)];
}

// Returns the number of trips used; the table, numbers, labels, trip records and run are all
// started afresh before any trip is offered.
int SpeedAnalysis::Collect(const CollectInput &input, int distanceUnit, RouteTolerance tolerance,
                           CollectProgress *progress)
{
    *table_ = TextTable(SPEED_FIXED_COLS + 1, SPEED_FIXED_ROWS + 1, SPEED_FIXED_COLS, SPEED_FIXED_ROWS);
    distanceUnit_ = distanceUnit;
    tripsUsed_ = 0;
    route_ = input.route;
    numbers_ = std::make_shared<TableNumbers>(); // the table may still show the last run's
    labels_ = MakeTripRowLabels(TIME_AS_HHMMSS);
    records_.BeginRun();
    // No day's lengths are current, so the first trip computes them.
    lengthsDay_ = nullptr;
    run_.BeginRun(input, tolerance);
    CollectRun how;
    how.collectflags = COLLECT_REFUSE_TIMES;
    const int used = CollectTrips(
        input,
        [this](int collected, Qdb_handle day, int trip, int from, int until) {
            return CollectSpeeds(collected, day, trip, from, until);
        },
        summary_, how, progress);
    // Offered no trip: the stops of the run's own route, not the last run's.
    if (!run_.RunSetUp() && run_.ReferenceDay())
        SetUpSection(run_.ReferenceDay(), input.firstStop, input.lastStop);
    // running_ column 0 is the first stretch, whose statistics_ entry is runningFirst_. For
    // example, objects 3 .. 6 give four columns, summed into statistics_ 4 .. 7. The size check
    // keeps a short statistics_ from being overrun.
    for (std::size_t column = 0; column < static_cast<std::size_t>(running_.Columns()) &&
                                 runningFirst_ + column < statistics_.size();
         ++column)
        statistics_[runningFirst_ + column].speeds = running_.Sums(static_cast<int>(column));
    tripsUsed_ = used;
    // Without a used trip, the table keeps only its fixed rows and the previous percentiles are
    // not recomputed.
    if (used > 0) {
        table_->showNumbers(ColumnOf(lowestObject_ + 1), SPEED_FIXED_ROWS, numbers_, SPEED_DECIMALS);
        table_->showLabels(0, SPEED_FIXED_ROWS, labels_);
        table_->setRowCount(SPEED_FIXED_ROWS + used);
        ComputeStatistics();
    }
    // Cell (1, 0) holds the first stop's short name once a section has been set up; before that,
    // the heading ends in "[]".
    table_->setCell(0, 1, "Date and MLT[" + (table_->colCount() > 1 ? table_->cell(1, 0) : std::string()) + "]");
    table_->setCell(0, 2, "15% value");
    table_->setCell(0, 3, "50% value");
    table_->setCell(0, 4, "85% value");
    infoLabel_ = TripsCollectedLabel(used);
    return used;
}

// Gives false when either stop has no object number, the range is reversed, or the last object
// reaches MAX_COLLECT_STOPS; the table is then left as it was.
bool SpeedAnalysis::SetUpSection(Qdb_handle day, int fromStop, int untilStop)
{
    lowestObject_ = qdb_object_number(day, fromStop, QDB_MODULE, kinds_);
    highestObject_ = qdb_object_number(day, untilStop, QDB_MODULE, kinds_);
    // The collector keeps the stop range inside the day and below
    // MAX_COLLECT_STOPS; a day that still does not fit gives nothing.
    if (lowestObject_ < 0 || highestObject_ < lowestObject_ || highestObject_ + 1 >= MAX_COLLECT_STOPS + 1)
        return false;
    SetUpTable(day);
    return true;
}

// One column per stop object plus the fixed columns and the Total column. Row 1 holds each stop's
// distance to the end stop; for example, end at 5000 and stop at 1200 gives "3800m". Every
// per-section cache is cleared, so the next trip recomputes lengths and speed memos.
void SpeedAnalysis::SetUpTable(Qdb_handle day)
{
    table_->setColCount(highestObject_ - lowestObject_ + SPEED_FIXED_COLS + 2);
    const int last = table_->colCount() - 1;
    const int endDistance = qdb_object_distance(day, highestObject_, kinds_);
    for (int object = lowestObject_; object <= highestObject_; ++object) {
        const char *name = qdb_object_short_name(day, object, kinds_);
        table_->setCell(ColumnOf(object), 0, name ? name : "");
        table_->setCell(ColumnOf(object), 1, MetresCell(endDistance - qdb_object_distance(day, object, kinds_)));
    }
    table_->setCell(last, 0, "Total");
    table_->setCell(last, 1, MetresCell(endDistance - qdb_object_distance(day, lowestObject_, kinds_)));
    table_->setCell(0, 0, "");
    table_->setCell(0, 1, "Date and MLT[" + table_->cell(1, 0) + "]");
    for (SpeedStatistics &s : statistics_)
        s = SpeedStatistics{};
    running_.Reset(highestObject_ - lowestObject_ + 1);
    // Aligns running_ column 0 with the statistics_ entry of the first stretch, the object after
    // lowestObject_.
    runningFirst_ = static_cast<std::size_t>(lowestObject_ + 1);
    numbers_->Reset(highestObject_ - lowestObject_ + 1);
    labels_ = MakeTripRowLabels(TIME_AS_HHMMSS);
    lengthsDay_ = nullptr;
    memoFactors_.clear();
}

// When run_.SetUp reports a set-up call, the section and table are rebuilt from this day; a day
// whose stops do not fit is skipped.
int SpeedAnalysis::CollectSpeeds(int collectedSoFar, Qdb_handle day, int trip, int fromStop, int untilStop)
{
    if (run_.SetUp(collectedSoFar, day) && !SetUpSection(day, fromStop, untilStop))
        return COLLECT_SKIP;

    // The trip's stop records, taken once for the check, the label and the times.
    qdb_stop_span stops;
    // span stays null when qdb_trip_stops gives nonzero, and it is passed on as null to the check,
    // the label and the records.
    const qdb_stop_span *span = qdb_trip_stops(day, trip, &stops) == 0 ? &stops : nullptr;
    // The deviation check runs before the route check; the first check that does not pass decides
    // the result through CollectResult.
    if (TripCheck check = run_.CheckImpossibleDeviation(day, trip, untilStop, CLOSING_IGNORE_TRIPS_WITH_PROBLEM,
                                                        MissingArrival::Passes, span);
        check != TripCheck::Pass)
        return CollectResult(check);
    if (TripCheck check = run_.CheckRoute(day, trip, lowestObject_, highestObject_ - lowestObject_ + 1, kinds_,
                                          OPENING_SEGMENT_VARIES);
        check != TripCheck::Pass)
        return CollectResult(check);

    // The trip's row is collectedSoFar, so numbers_ grows until that row exists.
    while (numbers_->Rows() <= collectedSoFar)
        numbers_->AddRow();
    const int row = collectedSoFar;
    const int date = qdb_date(day);
    labels_->SetRow(row, {date, TripFirstDeparture(day, trip, span)});

    // A stretch's length is the day's, the same for each of its trips.
    if (day != lengthsDay_ || date != lengthsDate_) {
        lengthsDay_ = day;
        lengthsDate_ = date;
        metres_.resize(static_cast<std::size_t>(highestObject_ - lowestObject_ + 1));
        SectionStretchLengths(day, lowestObject_, highestObject_, kinds_, metres_.data());
        lengths_.clear();
        for (const std::optional<int> &metres : metres_)
            lengths_.push_back(StretchSpeedFactor(metres, distanceUnit_));
        anyWithoutLength_ = std::any_of(lengths_.begin(), lengths_.end(),
                                         [](const std::optional<double> &factor) { return !factor; });
        MemoFactors();
    }
    records_.Trip(day, trip, lowestObject_, highestObject_, kinds_, span);
    const int count = highestObject_ - lowestObject_ + 1;
    double *const cells = numbers_->RowCells(row);
    // The usual trip has every stop's record one after the other: its
    // stretches' seconds in one pass, a speed where they are above 0.
    rowSeconds_.resize(static_cast<std::size_t>(count));
    // The single pass is used only when records_ gives a contiguous row and RowStretchSeconds
    // succeeds; otherwise every stretch is timed separately below.
    if (const stopinfo *inRow = records_.Row(); inRow && RowStretchSeconds(speedType_, inRow, count, rowSeconds_.data())) {
        AddSpeeds(rowSeconds_.data(), count, cells);
        return COLLECT_COUNT_DAY;
    }
    // Any other, stretch by stretch.
    rowSeconds_.assign(static_cast<std::size_t>(count), 0);
    // Index i from lowestObject_ + 1 to highestObject_ is the stretch from object i - 1 to i, in
    // column i - lowestObject_ - 1. The index one past the last is the whole range. For example,
    // objects 3 .. 6 give stretches 3-4, 4-5 and 5-6 in columns 0 to 2, and 3-6 in column 3.
    for (int index = lowestObject_ + 1; index <= highestObject_ + 1; ++index) {
        const bool whole = index == highestObject_ + 1;
        const int from = whole ? lowestObject_ : index - 1;
        const int to = whole ? highestObject_ : index;
        // A missing or non-positive time leaves 0, which AddSpeeds shows as an empty cell.
        if (const std::optional<int> time = StretchTime(speedType_, records_, day, trip, from, to, highestObject_, kinds_);
            time && *time > 0)
            rowSeconds_[static_cast<std::size_t>(index - lowestObject_ - 1)] = *time;
    }
    AddSpeeds(rowSeconds_.data(), count, cells);
    return COLLECT_COUNT_DAY;
}

// Turns each column's seconds into a speed and its shown value. A time of 0 or less gives EMPTY in
// both. The memo holds SPEED_MEMO_SLOTS entries per column, chosen by the low bits of the seconds.
// The mask acts as a remainder only if SPEED_MEMO_SLOTS is a power of two; with 64, 130 s would
// use entry 2.
void SpeedAnalysis::AddSpeeds(int *seconds, int count, double *cells)
{
    // A stretch without a length has no speed, whatever its time.
    if (anyWithoutLength_)
        for (int column = 0; column < count; ++column)
            if (!lengths_[static_cast<std::size_t>(column)])
                seconds[column] = 0;
    // The statistics sum the speeds themselves; the counted rows and the
    // graph take them as the table shows them.
    speeds_.resize(static_cast<std::size_t>(count));
    double *const speeds = speeds_.data();
    SpeedMemo *memo = memo_.data(); // the column's slots
    for (int column = 0; column < count; ++column, memo += SPEED_MEMO_SLOTS) {
        const int time = seconds[column];
        if (time <= 0) {
            speeds[column] = TableNumbers::EMPTY;
            cells[column] = TableNumbers::EMPTY;
            continue;
        }
        SpeedMemo &slot = memo[time & (SPEED_MEMO_SLOTS - 1)];
        if (slot.seconds != time) {
            slot.seconds = time;
            // The dereference relies on the column having a length, which the zeroing above
            // ensures for every positive time.
            slot.speed = *StretchSpeedOver(lengths_[static_cast<std::size_t>(column)], time);
            slot.shown = ShownNumber(slot.speed, SPEED_DECIMALS);
        }
        speeds[column] = slot.speed;
        cells[column] = slot.shown;
    }
    // running_ sums the unrounded speeds, while the cells hold the rounded ones.
    running_.AddRow(0, speeds, count);
}

// A memoised speed is valid only for the factor it was computed with. A change in the column count
// rebuilds every memo, and a column whose factor differs, including a change from none to some,
// loses its entries.
void SpeedAnalysis::MemoFactors()
{
    const std::size_t columns = lengths_.size();
    if (memoFactors_.size() != columns) {
        memoFactors_.assign(columns, std::nullopt);
        memo_.assign(columns * SPEED_MEMO_SLOTS, SpeedMemo{});
    }
    // The same factor to the bit: a -0 or another rounding gives other speeds.
    const auto same = [](const std::optional<double> &a, const std::optional<double> &b) {
        return a.has_value() == b.has_value() &&
               (!a || std::bit_cast<std::uint64_t>(*a) == std::bit_cast<std::uint64_t>(*b));
    };
    for (std::size_t column = 0; column < columns; ++column) {
        if (same(memoFactors_[column], lengths_[column]))
            continue;
        memoFactors_[column] = lengths_[column];
        std::fill_n(memo_.begin() + static_cast<std::ptrdiff_t>(column * SPEED_MEMO_SLOTS), SPEED_MEMO_SLOTS,
                    SpeedMemo{});
    }
}

// With counted percentiles, the three figures come from the sorted column of shown speeds.
// Otherwise, p50 is the mean and p15 and p85 lie SPEED_SPREAD_Z standard deviations below and
// above it, with no spread for a single speed. A column without speeds has its rows 2 to 4
// emptied.
void SpeedAnalysis::ComputeStatistics()
{
    const bool counted = PercentileSourceOf(summary_) == PercentileSource::Counted;
    for (int index = lowestObject_ + 1; index <= highestObject_ + 1; ++index) {
        SpeedStatistics &s = statistics_[index];
        const int column = ColumnOf(index);
        if (s.speeds.count == 0) {
            for (int row = 2; row <= 4; ++row)
                table_->setCell(column, row, "");
            continue;
        }
        if (counted) {
            const SortedColumn values(numbers_->SortedColumn(index - lowestObject_ - 1));
            s.p15 = Percentile(values.values().data(), values.count(), 0.15);
            s.p50 = Percentile(values.values().data(), values.count(), 0.5);
            s.p85 = Percentile(values.values().data(), values.count(), 0.85);
        } else {
            const double spread = s.speeds.count > 1 ? SPEED_SPREAD_Z * s.speeds.StandardDeviation() : 0;
            s.p50 = s.speeds.Mean();
            s.p15 = s.p50 - spread;
            s.p85 = s.p50 + spread;
        }
        table_->setCell(column, 2, SpeedCell(s.p15));
        table_->setCell(column, 3, SpeedCell(s.p50));
        table_->setCell(column, 4, SpeedCell(s.p85));
    }
}

// The Total column maps to the column before it, so it gives the same stop as the last stretch;
// column SPEED_FIXED_COLS gives lowestObject_.
int SpeedAnalysis::CellStop(int column) const
{
    if (column == table_->colCount() - 1)
        --column;
    return lowestObject_ + column - SPEED_FIXED_COLS;
}

// The speed name is capitalised on its first letter only; tab 0 describes the summary graph, and
// any other tab the individual-speed graph.
std::string SpeedAnalysis::Title(int tab) const
{
    std::string name = speedName_;
    if (!name.empty())
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (tab == 0)
        return name + " (min, 15%, mean, 85% and max)";
    return "Mean, 15%, 85% and individual " + name + "s";
}

void SpeedAnalysis::DrawImage(Canvas &canvas, const GraphView &view, bool onScreen, int left, int rightMargin,
                              int width, int top, int bottomMargin, int height)
{
    Qdb_handle reference = run_.ReferenceDay();
    // Nothing is drawn while collecting, without a reference day, or for a section without a
    // single stretch.
    if (Collecting || reference == nullptr || highestObject_ - lowestObject_ < 1)
        return;

    // The speed range over every trip's cell, cut at 200: the extremes the
    // run summed as the table shows them (a cell is its speed rounded as
    // shown, which keeps the order), not a pass over every cell at each
    // drawing.
    double lowest = 100000;
    double highest = 1;
    if (numbers_->Rows() > 0) {
        for (int index = lowestObject_ + 1; index <= highestObject_ + 1; ++index) {
            const ColumnSums &speeds = statistics_[static_cast<std::size_t>(index)].speeds;
            if (speeds.count > 0) {
                lowest = std::min(lowest, ShownNumber(speeds.minimum, SPEED_DECIMALS));
                highest = std::max(highest, ShownNumber(speeds.maximum, SPEED_DECIMALS));
            }
        }
    }
    // No speeds leave lowest 100000 above highest 1, which gives the range 0 to 1. A single speed
    // of 30 gives 30 to 31. A lowest speed at or above the cut at 200 falls back to 0.
    if (lowest > highest) // no speed at all: an empty graph from 0
        lowest = 0;
    if (lowest < 0)
        lowest = 0;
    if (highest == lowest)
        highest = lowest + 1;
    if (highest > 200)
        highest = 200;
    if (lowest >= highest)
        lowest = 0;
    // The axis is rounded outwards to the speed scale's steps, so every plotted speed lies inside
    // it.
    const float low = static_cast<float>(RoundDown(SPEED_SCALE, static_cast<float>(lowest)));
    const float high = static_cast<float>(RoundUp(SPEED_SCALE, static_cast<float>(highest)));

    canvas.font = CanvasFont{};
    canvas.font.size = GraphFontSize;
    // Room at the end of the stop axis for the whole-section position, labelled "Total".
    const int totalSpace = canvas.textWidth(" Total ");
    const scalekind stopScale = STOP_SCALE | (view.proportionalSpacing ? SPACING_BY_DISTANCE : 0);
    scaleinfo graph(canvas, reference, CanvasSize{width, height}, onScreen, stopScale,
                    static_cast<float>(lowestObject_), static_cast<float>(highestObject_), "Total", 0, 0, 0, "",
                    left, width - rightMargin, totalSpace, view.horizontal, SPEED_SCALE | SCALE_GRID_LINES, low, high,
                    "", 0, 0, 0, "", height - bottomMargin, top, 0, view.vertical, Title(view.tab), &summary_);
    // With no trip used, nothing is plotted on the axes.
    if (summary_.da_TripsUsed < 1)
        return;

    const scaleinfo::scale &stops = graph.scales[0];
    // The markers are one stop's pitch wide: the mean pixel distance between
    // neighbouring stops of the section, with or without proportional spacing.
    const int size = std::max(1, (graph.topix(0, static_cast<float>(highestObject_)) -
                                  graph.topix(0, static_cast<float>(lowestObject_))) /
                                     (highestObject_ - lowestObject_));
    const int axisLeft = std::min(stops.pixstart, stops.pixend);
    const int axisRight = std::max(stops.pixstart, stops.pixend);
    const int strokeWidth = canvas.pixelsPerInch() > 150 ? 3 : 1;

    // A stretch is drawn midway between its two stops' pixels, the +1 rounding a half upwards, and
    // it is skipped when it lies outside the zoomed axis; the whole section sits at the axis's
    // nonepos.
    for (int index = lowestObject_ + 1; index <= highestObject_ + 1; ++index) {
        const bool whole = index == highestObject_ + 1;
        int x = stops.nonepos;
        if (!whole) {
            x = (graph.topix(0, static_cast<float>(index - 1)) + graph.topix(0, static_cast<float>(index)) + 1) / 2;
            if (x < axisLeft || x > axisRight)
                continue;
        }
        const SpeedStatistics &s = statistics_[index];
        const int column = index - lowestObject_ - 1;
        const auto y = [&graph](double speed) { return graph.topix(2, static_cast<float>(speed)); };

        // Tab 1 also draws every trip's shown speed as a green tick, even in a column without
        // summed speeds.
        if (view.tab == 1) {
            canvas.pen = CanvasPen{};
            canvas.pen.colour = clGreen;
            for (int row = 0; row < numbers_->Rows(); ++row)
                if (const std::optional<double> speed = numbers_->Value(column, row))
                    DrawTickMarker(canvas, x, y(*speed), size);
        }
        if (s.speeds.count == 0)
            continue;

        if (view.boxAndWhiskers) {
            DrawWhiskerBox(canvas, x, size, y(s.speeds.maximum), y(s.speeds.minimum), y(s.p50), y(s.p85), y(s.p15));
            continue;
        }
        canvas.brush = CanvasBrush{clNavy, BrushStyle::Solid};
        if (view.tab == 0) {
            canvas.pen = CanvasPen{};
            DrawArrowUp(canvas, x, y(s.speeds.maximum), size);
            DrawArrowDown(canvas, x, y(s.speeds.minimum), size);
        }
        canvas.brush = CanvasBrush{clNavy, BrushStyle::Solid};
        canvas.pen = CanvasPen{};
        // The 15% to 85% bar needs at least two speeds; the median line is then white over the
        // bar, and navy on its own otherwise.
        if (s.speeds.count >= 2) {
            DrawBar(canvas, x, y(s.p85), size, y(s.p15), false);
            canvas.pen.colour = clWhite;
        } else {
            canvas.pen.colour = clNavy;
        }
        canvas.pen.width = strokeWidth;
        canvas.moveTo(x - size / 4, y(s.p50));
        canvas.lineTo(x + size / 4, y(s.p50));
    }
}
