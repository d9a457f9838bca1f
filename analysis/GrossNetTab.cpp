// Gross and net section times without their window (see GrossNetTab.h).
#include "analysis/GrossNetTab.h"

#include "analysis/StatisticsRun.h"
#include "basics/Settings.h"
#include "graphs/GraphDrawing.h"
#include "graphs/Statistics.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

constexpr scalekind KIND_SECTION_TIME = SCALE_GRID_LINES | 0x0808;
constexpr Colour NET_MEDIAN_BAR = RgbColour(208, 208, 0);

std::string ValueCell(double value)
{
    if (!(value >= 0))
        return std::string();
    return std::to_string(static_cast<long long>(value));
}

// The pixel row of a number of seconds on the time axis, worked out once for
// each whole number up to the largest time: the graph of all times places
// every day's two times of every slot (over a busy year 110,000) on a few
// thousand different rows. Any other number is worked out each time.
class SecondsRows {
public:
    SecondsRows(const SlotPixels &pixels, double largest) : pixels_(pixels)
    {
        // A day's times beyond 36 hours (damaged files) are not kept.
        constexpr double KEPT = 36 * 3600;
        rows_.assign(static_cast<std::size_t>(std::clamp(largest, 0.0, KEPT)) + 1, UNKNOWN);
    }
    int y(double seconds)
    {
        if (seconds >= 0 && seconds < static_cast<double>(rows_.size())) {
            const auto whole = static_cast<std::size_t>(seconds);
            if (static_cast<double>(whole) == seconds) {
                int &row = rows_[whole];
                if (row == UNKNOWN)
                    row = pixels_.y(seconds);
                return row;
            }
        }
        return pixels_.y(seconds);
    }

private:
    static constexpr int UNKNOWN = INT_MIN;
    const SlotPixels &pixels_;
    std::vector<int> rows_;
};

// Every day's gross (red) and net (lime) time of a slot as a tick at x, day
// by day. A slot's ticks all cover the same pixels of their row, so on a
// picture of pixels the last tick of a row is all that shows of the row's
// ticks: there each row's last tick alone is painted, and a run of rows at
// once (a busy year has hundreds of days to a slot and a few hundred rows).
// Where strokes are kept every tick is drawn. rows: room for the picture's
// rows, clNone throughout between calls; ticked: room for the rows a slot's
// ticks reach.
void DrawDayTicks(Canvas &canvas, SecondsRows &ys, const TableNumbers &numbers, int column, int x, int size,
                  std::vector<Colour> &rows, std::vector<Colour> &ticked)
{
    const Colour colours[] = {clRed, clLime};
    if (canvas.keepsStrokes()) {
        for (int row = 0; row < numbers.Rows(); ++row)
            for (int series = 0; series < 2; ++series)
                if (const std::optional<double> value = numbers.Value(column + series, row)) {
                    canvas.pen.colour = colours[series];
                    DrawLimitedTickMarker(canvas, x, ys.y(*value), size);
                }
        return;
    }
    // Rows outside the picture's clip keep no pixels.
    const CanvasRect clip = canvas.clipRect();
    const int height = std::max(clip.height(), 0);
    rows.resize(static_cast<std::size_t>(height), clNone);
    int lastSeries = -1; // of the last tick, inside the clip or not
    int first = INT_MAX, final = INT_MIN; // the rows ticked, from the clip's top
    // A day's two times (a year of days a slot, every slot of a drawing): a
    // plain pass, a cell without a value (NaN) skipped.
    const auto tick = [&](double value, int series) {
        if (std::isnan(value))
            return;
        lastSeries = series;
        const std::int64_t at = std::int64_t{ys.y(value)} - clip.top;
        if (static_cast<std::uint64_t>(at) < static_cast<std::uint64_t>(height)) {
            const int row = static_cast<int>(at);
            rows[static_cast<std::size_t>(row)] = colours[series];
            first = std::min(first, row);
            final = std::max(final, row);
        }
    };
    for (int row = 0; row < numbers.Rows(); ++row) {
        tick(numbers.At(column, row), 0);
        tick(numbers.At(column + 1, row), 1);
    }
    const Colour last = lastSeries >= 0 ? colours[lastSeries] : canvas.pen.colour;
    if (first <= final) {
        // Only the rows the ticks reach are looked through.
        const auto from = rows.begin() + first, to = rows.begin() + final + 1;
        ticked.assign(from, to);
        std::fill(from, to, clNone);
        DrawLimitedTickRows(canvas, x, clip.top + first, ticked, size);
    }
    canvas.pen.colour = last;
}

// DrawDayTicks on a picture for every slot shown, its ticks found at once in
// one pass over the table's rows: a slot's column read down a year of rows
// waits on memory row after row, while a row holds every slot's times side
// by side. Each slot is then painted as DrawDayTicks paints it, in the
// clip found here.
class SlotTicks {
public:
    // columns: each slot's first data column (gross; net the next).
    SlotTicks(SecondsRows &ys, const TableNumbers &numbers, const std::vector<int> &columns, const CanvasRect &clip)
        : clip_(clip), height_(std::max(clip.height(), 0)), first_(columns.size(), INT_MAX),
          final_(columns.size(), INT_MIN), lastSeries_(columns.size(), -1)
    {
        marks_.assign(columns.size() * static_cast<std::size_t>(height_), 0);
        for (int row = 0; row < numbers.Rows(); ++row)
            for (std::size_t i = 0; i < columns.size(); ++i)
                for (int series = 0; series < 2; ++series) {
                    const double value = numbers.At(columns[i] + series, row);
                    if (std::isnan(value))
                        continue;
                    lastSeries_[i] = series;
                    const std::int64_t at = std::int64_t{ys.y(value)} - clip.top;
                    if (static_cast<std::uint64_t>(at) < static_cast<std::uint64_t>(height_)) {
                        const int tickRow = static_cast<int>(at);
                        marks_[i * static_cast<std::size_t>(height_) + static_cast<std::size_t>(tickRow)] =
                            static_cast<std::uint8_t>(series + 1);
                        first_[i] = std::min(first_[i], tickRow);
                        final_[i] = std::max(final_[i], tickRow);
                    }
                }
    }
    const CanvasRect &Clip() const { return clip_; }
    // Slot i's ticks at x; ticked: room for the rows they reach.
    void Draw(Canvas &canvas, std::size_t i, int x, int size, std::vector<Colour> &ticked) const
    {
        const Colour colours[] = {clNone, clRed, clLime}; // by mark
        if (first_[i] <= final_[i]) {
            const std::uint8_t *marks = marks_.data() + i * static_cast<std::size_t>(height_);
            ticked.resize(static_cast<std::size_t>(final_[i] - first_[i] + 1));
            for (std::size_t k = 0; k < ticked.size(); ++k)
                ticked[k] = colours[marks[static_cast<std::size_t>(first_[i]) + k]];
            DrawLimitedTickRows(canvas, x, clip_.top + first_[i], ticked, size);
        }
        if (lastSeries_[i] >= 0)
            canvas.pen.colour = colours[lastSeries_[i] + 1];
    }

private:
    CanvasRect clip_;
    int height_;
    std::vector<std::uint8_t> marks_; // height_ rows a slot: 0 no tick, else the last tick's series + 1
    std::vector<int> first_, final_;  // the rows ticked, from the clip's top
    std::vector<int> lastSeries_;     // of a slot's last tick, inside the clip or not
};

} // namespace

GrossNetAnalysis::GrossNetAnalysis(TextTable *windowTable)
    : collection(GrossNetSlotLayout(), windowTable), GrossMedian(MAX_COLLECT_TRIPS, -1.0),
      NetMedian(MAX_COLLECT_TRIPS, -1.0), GrossAttainable(MAX_COLLECT_TRIPS, -1.0), NetAttainable(MAX_COLLECT_TRIPS, -1.0)
{
}

int GrossNetAnalysis::CollectGrossNetTime(int collected, Qdb_handle day, int trip, int firstStop, int lastStop)
{
    SectionTime time;
    const int result = collection.Take(collected, day, trip, firstStop, lastStop, time);
    if (result != SLOT_TAKEN)
        return result;
    gross.Add(time.slot, time.gross);
    net.Add(time.slot, time.net);
    collection.Write(time.slot, 0, time.gross);
    collection.Write(time.slot, 1, time.net);
    return COLLECT_COUNT_DAY;
}

int GrossNetAnalysis::Show(const CollectInput &input, const SlotRunInput &slotInput, CollectProgress *progress)
{
    collection.BeginRun(input, slotInput);
    gross.Clear();
    net.Clear();
    for (std::vector<double> *values : {&GrossMedian, &NetMedian, &GrossAttainable, &NetAttainable})
        std::fill(values->begin(), values->end(), -1.0);
    const int used = CollectTrips(
        input,
        [this](int collected, Qdb_handle day, int trip, int firstStop, int lastStop) {
            return CollectGrossNetTime(collected, day, trip, firstStop, lastStop);
        },
        daysUsed, CollectRun{COLLECT_REFUSE_TIMES, GROUP_BY_DATE, 1, 0}, progress);
    collection.EndRun();
    TextTable &table = collection.table;
    table.setCell(0, GROSSNET_ROW_TYPE, "Date \\ type");
    table.setCell(0, GROSSNET_ROW_MEDIAN, "50% value");
    table.setCell(0, GROSSNET_ROW_ATTAINABILITY, std::to_string(AttainabilityPercent(daysUsed.da_Percentage)) + "% value");
    for (int s = collection.FirstSlot; s <= collection.LastSlot; ++s) {
        table.setCell(collection.Column(s), GROSSNET_ROW_TYPE, "Gross");
        table.setCell(collection.Column(s) + 1, GROSSNET_ROW_TYPE, "Net");
    }
    if (used > 0) {
        NoticeTooFewTrips(used);
        ComputeValues();
    }
    return used;
}

void GrossNetAnalysis::ComputeValues()
{
    TextTable &table = collection.table;
    const TableNumbers &numbers = collection.Numbers();
    const double attainability = daysUsed.da_Percentage;
    const bool counting = PercentileSourceOf(daysUsed) == PercentileSource::Counted;
    const double z = PercentileZ(attainability);
    for (int s = collection.FirstSlot; s <= collection.LastSlot; ++s) {
        const std::size_t slot = static_cast<std::size_t>(s);
        struct Series {
            const SlotSums &sums;
            double &median;
            double &attainable;
            int offset; // within the slot's columns
        };
        const Series series[] = {{gross, GrossMedian[slot], GrossAttainable[slot], 0},
                                 {net, NetMedian[slot], NetAttainable[slot], 1}};
        for (const Series &one : series) {
            const int count = one.sums.counts[slot];
            if (counting) {
                const std::vector<double> values = numbers.SortedColumn(collection.NumberColumn(s, one.offset));
                if (!values.empty()) {
                    const int n = static_cast<int>(values.size());
                    one.attainable = Percentile(values.data(), n, attainability);
                    one.median = Percentile(values.data(), n, 0.5);
                }
            } else {
                if (count > 0)
                    one.median = one.sums.SlotSum[slot] / count;
                if (count > 1)
                    one.attainable = one.median + z * SDev(count, one.sums.SlotSum[slot], one.sums.SlotSumOfSquares[slot]);
            }
            if (std::isnan(one.median))
                one.median = -1.0;
            if (std::isnan(one.attainable))
                one.attainable = -1.0;
            const int column = collection.Column(s) + one.offset;
            table.setCell(column, GROSSNET_ROW_MEDIAN, ValueCell(one.median));
            table.setCell(column, GROSSNET_ROW_ATTAINABILITY, ValueCell(one.attainable));
        }
    }
}

std::string GrossNetAnalysis::InfoLabel() const
{
    return TripsCollectedLabel(collection.TripsCounted);
}

bool GrossNetAnalysis::IsTimeCell(int column, int row, bool showTimesAsMMSS)
{
    if (!showTimesAsMMSS || column < 1)
        return false;
    // Row 0 of a slot's net column holds the timetable trip time.
    return row >= GROSSNET_ROW_MEDIAN || (row == GROSSNET_ROW_DEPARTURE && (column - 1) % 2 == 1);
}

std::string GrossNetAnalysis::Title() const
{
    return "Gross and net route section times, mean, " + std::to_string(AttainabilityPercent(daysUsed.da_Percentage)) +
           "% and max values";
}

void GrossNetAnalysis::DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                                 int bottomMargin, int height, const GrossNetView &view)
{
    Qdb_handle reference = collection.ReferenceDay();
    const int first = collection.FirstSlot;
    const int last = collection.LastSlot;
    if (Collecting || !reference || last < first)
        return;
    const TableNumbers &numbers = collection.Numbers();

    const double largest = std::max(1.0, collection.LargestDayTime());

    const SlotAxis slotAxis = SlotGraphAxis(reference, first, last, view.proportional);
    const float timeHigh = static_cast<float>(RoundUp(KIND_SECTION_TIME, static_cast<float>(largest)));
    FitTextFont(canvas, "", -1, -1);
    graph_.reset();
    graph_ = std::make_unique<scaleinfo>(canvas, reference, CanvasSize{width, height}, onScreen, 0, 0, 0, "", slotAxis.kind,
                                         slotAxis.low, slotAxis.high, "", left, width - rightMargin, 0, view.horizontalZoom,
                                         KIND_SECTION_TIME, 0.0f, timeHigh, "", 0, 0, 0, "", height - bottomMargin,
                                         top, 0, view.verticalZoom, Title(), &daysUsed);
    scaleinfo &graph = *graph_;
    if (daysUsed.da_TripsUsed < 1)
        return;

    const SlotPixels pixels(graph);
    auto count = [this](int slot) { return gross.counts[static_cast<std::size_t>(slot)]; };
    const int w = pixels.Pitch(first, last, 4);
    const int base = graph.axispos(1);

    DrawSlotCounts(canvas, graph, gross.counts, first, last, w);

    std::vector<Colour> rows, ticked;
    SecondsRows ys(pixels, largest);

    // On a picture every shown slot's ticks are found at once; their place
    // among the slots (-1 not shown).
    std::optional<SlotTicks> slotTicks;
    std::vector<int> tickIndex;
    if (view.tab == GROSSNET_TAB_ALL && !canvas.keepsStrokes()) {
        std::vector<int> columns;
        tickIndex.assign(static_cast<std::size_t>(last - first + 1), -1);
        for (int s = first; s <= last; ++s)
            if (const int x = pixels.x(s); x >= pixels.VisibleLeft() && x <= pixels.VisibleRight()) {
                tickIndex[static_cast<std::size_t>(s - first)] = static_cast<int>(columns.size());
                columns.push_back(collection.NumberColumn(s));
            }
        slotTicks.emplace(ys, numbers, columns, canvas.clipRect());
    }

    for (int s = first; s <= last; ++s) {
        // A slot's pixel is looked up once (placed by departure it reads the
        // reference day's timetable), not once per marker.
        const int x = pixels.x(s);
        if (x < pixels.VisibleLeft() || x > pixels.VisibleRight())
            continue;
        const std::size_t slot = static_cast<std::size_t>(s);
        const int column = collection.NumberColumn(s);
        if (view.tab == GROSSNET_TAB_ALL) {
            SetThinPen(canvas);
            const int index = slotTicks ? tickIndex[static_cast<std::size_t>(s - first)] : -1;
            if (index >= 0 && slotTicks->Clip() == canvas.clipRect())
                slotTicks->Draw(canvas, static_cast<std::size_t>(index), x, MarkerSize(canvas, w), ticked);
            else
                DrawDayTicks(canvas, ys, numbers, column, x, MarkerSize(canvas, w), rows, ticked);
        }
        if (const std::optional<std::int32_t> ttt = collection.ReferenceTripTime(s)) {
            SetThickPen(canvas);
            canvas.pen.colour = clBlue;
            canvas.moveTo(x - w / 2, pixels.y(*ttt));
            canvas.lineTo(x + w / 2, pixels.y(*ttt));
        }
        if (count(s) == 0)
            continue;
        SetThinPen(canvas);
        if (view.tab == GROSSNET_TAB_SUMMARY) {
            canvas.pen.colour = clBlack;
            DrawArrowUp(canvas, x, pixels.y(gross.SlotMaximum[slot]), w);
        }
        canvas.pen.colour = clBlack;
        if (GrossMedian[slot] >= 0)
            DrawFilledBox(canvas, x - w / 2, pixels.y(GrossMedian[slot]), x + w / 2, base, clBlack, clBlack);
        if (GrossAttainable[slot] >= 0) {
            canvas.pen.colour = clRed;
            DrawTickMarker(canvas, x - w / 4, pixels.y(GrossAttainable[slot]), w / 2);
        }
        if (NetMedian[slot] >= 0)
            DrawFilledBox(canvas, x - (w - 4) / 2, pixels.y(NetMedian[slot]), x + (w - 4) / 2, base, NET_MEDIAN_BAR,
                          NET_MEDIAN_BAR);
        if (NetAttainable[slot] >= 0) {
            canvas.pen.colour = clLime;
            DrawTickMarker(canvas, x + w / 4, pixels.y(NetAttainable[slot]), w / 2);
        }
    }
    SetThinPen(canvas);
}
