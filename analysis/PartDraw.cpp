// The partition graphs, drawn through Canvas and the graph coordinate
// object (see Part.h): per slot the trips collected, the current timetable's
// trip time, the 50 % value and the largest time, and on each tab its own
// proposed periods.
#include "analysis/Part.h"

#include "basics/Settings.h"
#include "graphs/GraphDrawing.h"
#include "graphs/Statistics.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The time axis's scale kind both rounds the collected range outwards and builds the vertical
// scale, so the two agree.
constexpr scalekind KIND_SECTION_TIME = SCALE_GRID_LINES | 0x0808;
constexpr Colour MEDIAN_BAR = RgbColour(208, 208, 0);

} // namespace

// Worked example: tripWidth 40, a "XXXX" 30 pixels wide and minuteHeight 20 give width 30 and
// height 20, so a is 7 and b is 5. The box then runs from x1 - 7 to x2 + 7 and from y - 5 to y +
// 5. A box wholly outside the visible range draws nothing.
void DrawPeriodBracket(Canvas &canvas, int x1, int y, int x2, int tripWidth, int minuteHeight, int visibleLeft,
                       int visibleRight, Colour colour)
{
    SetThickPen(canvas);
    canvas.pen.colour = colour;
    const int width = std::max(8, std::min(tripWidth, canvas.textWidth("XXXX")));
    const int height = std::max(8, std::min(minuteHeight, width));
    const int a = width / 4;
    const int b = height / 4;
    const int left = x1 - a;
    const int right = x2 + a;
    const int shownLeft = std::max(left, visibleLeft);
    const int shownRight = std::min(right, visibleRight);
    if (shownLeft > shownRight)
        return;
    canvas.moveTo(shownLeft, y - b);
    canvas.lineTo(shownRight, y - b);
    canvas.moveTo(shownLeft, y + b);
    canvas.lineTo(shownRight, y + b);
    // Each closing vertical is drawn only when its end lies within the visible range; the
    // horizontals were already cut to that range.
    if (left >= visibleLeft) {
        canvas.moveTo(left, y - b);
        canvas.lineTo(left, y + b);
    }
    if (right <= visibleRight) {
        canvas.moveTo(right, y - b);
        canvas.lineTo(right, y + b);
    }
}

// The + 0.1 keeps a fraction such as 0.85, whose product with 100 may fall just below 85 in
// floating point, from truncating to 84. snprintf cuts any title longer than the buffer.
std::string PartAnalysis::Title(int tab) const
{
    const char *kind = useGrossTime ? "gross" : "net";
    char title[200];
    if (tab == PART_TAB_TOLERANCE)
        std::snprintf(title, sizeof title,
                      "Suggested periods based on observed %s route section times (tolerance = %ds, attainability = %d%%)",
                      kind, settings.Tolerance, AttainabilityPercent(daysUsed.da_Percentage));
    else
        std::snprintf(title, sizeof title,
                      "Suggested periods based on observed %s route section times (feasibility range %d%% - %d%%)", kind,
                      static_cast<int>(settings.MinimumAttainability * 100 + 0.1),
                      static_cast<int>(settings.MaximumAttainability * 100 + 0.1));
    return title;
}

void PartAnalysis::DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                             int bottomMargin, int height, const PartView &view)
{
    Qdb_handle reference = collection.ReferenceDay();
    const int first = collection.FirstSlot;
    const int last = collection.LastSlot;
    // While a collection runs, without a reference day, or with no slots found, nothing is drawn
    // and the previous graph object stays.
    if (Collecting || !reference || last < first)
        return;
    const TableNumbers &numbers = collection.Numbers();

    // The range of every collected time, rounded outwards.
    int minimum = 108000, maximum = 0;
    for (int row = 0; row < numbers.Rows(); ++row)
        for (int column = 0; column < numbers.Columns(); ++column)
            if (const std::optional<double> value = numbers.Value(column, row)) {
                minimum = std::min(minimum, static_cast<int>(*value));
                maximum = std::max(maximum, static_cast<int>(*value));
            }
    // With no value the range collapses to 0. Equal ends are widened by one, so a single value 300
    // gives 300 .. 301 before rounding.
    if (minimum > maximum)
        minimum = maximum = 0;
    if (minimum == maximum)
        ++maximum;
    const float timeLow = static_cast<float>(RoundDown(KIND_SECTION_TIME, static_cast<float>(minimum)));
    const float timeHigh = static_cast<float>(RoundUp(KIND_SECTION_TIME, static_cast<float>(maximum)));

    const SlotAxis slotAxis = SlotGraphAxis(reference, first, last, view.proportional);
    FitTextFont(canvas, "", -1, -1);
    // The graph object is rebuilt on every drawing, so Graph() and the mouse handlers convert
    // pixels with the latest scales.
    graph_.reset();
    graph_ = std::make_unique<scaleinfo>(canvas, reference, CanvasSize{width, height}, onScreen, 0, 0, 0, "", slotAxis.kind,
                                         slotAxis.low, slotAxis.high, "", left, width - rightMargin, 0, view.horizontalZoom,
                                         KIND_SECTION_TIME, timeLow, timeHigh, "", 0, 0, 0, "", height - bottomMargin,
                                         top, 0, view.verticalZoom, Title(view.tab), &daysUsed);
    scaleinfo &graph = *graph_;
    // Without trips used only the graph object is built and no marks are drawn.
    if (daysUsed.da_TripsUsed < 1)
        return;

    const SlotPixels pixels(graph);
    auto count = [this](int slot) { return sums.counts[static_cast<std::size_t>(slot)]; };
    // w is the width of each slot's marks (bars, ticks, brackets), m is the pixel height of 60
    // seconds (at least 1), and base is the axis position the bars reach down to.
    const int w = pixels.Pitch(first, last, 2);
    const int m = std::max(1, std::abs(pixels.y(60) - pixels.y(0)));
    const int base = graph.axispos(1);

    DrawSlotCounts(canvas, graph, sums.counts, first, last, w);

    // The current timetable's trip time.
    SetThickPen(canvas);
    canvas.pen.colour = clBlue;
    for (int s = first; s <= last; ++s)
        if (const std::optional<std::int32_t> ttt = collection.ReferenceTripTime(s); ttt && pixels.visible(s)) {
            canvas.moveTo(pixels.x(s) - w / 2, pixels.y(*ttt));
            canvas.lineTo(pixels.x(s) + w / 2, pixels.y(*ttt));
        }

    // 50 % values as bars one slot wide.
    SetThinPen(canvas);
    canvas.pen.colour = clBlack;
    canvas.brush.colour = MEDIAN_BAR;
    // A slot without collected times has no median bar.
    for (int s = first; s <= last; ++s)
        if (count(s) > 0 && pixels.visible(s))
            DrawBar(canvas, pixels.x(s), pixels.y(partition.MedianTime[static_cast<std::size_t>(s)]), w, base, true);
    canvas.brush.colour = clWhite;

    if (view.tab == PART_TAB_TOLERANCE) {
        // Every candidate run where it starts, then the attainability times.
        for (int s = first; s <= last; ++s)
            for (int k = 0; k <= partition.K; ++k) {
                const std::int32_t run = partition.Run(s, k);
                if (run < 0)
                    continue;
                const std::int32_t v = partition.Candidate(s, k);
                const bool starts = s == first || v < partition.ToleranceLow[static_cast<std::size_t>(s - 1)] ||
                                    v > partition.ToleranceHigh[static_cast<std::size_t>(s - 1)];
                if (starts)
                    DrawPeriodBracket(canvas, pixels.x(s), pixels.y(v), pixels.x(s + run), w, m, pixels.VisibleLeft(), pixels.VisibleRight(), clBlue);
            }
        for (int s = first; s <= last; ++s)
            if (partition.AttainabilityTime[static_cast<std::size_t>(s)] > 0 && pixels.visible(s))
                DrawStarMarker(canvas, pixels.x(s), pixels.y(partition.AttainabilityTime[static_cast<std::size_t>(s)]), w);
    }

    // The largest time of every slot.
    for (int s = first; s <= last; ++s)
        if (count(s) > 0 && pixels.visible(s))
            DrawArrowUp(canvas, pixels.x(s), pixels.y(sums.SlotMaximum[static_cast<std::size_t>(s)]), w);

    if (view.tab == PART_TAB_ATTAINABILITY) {
        // The minimum and maximum attainability times, broken where a slot has none.
        auto polyline = [&](const std::vector<std::int32_t> &times, Colour colour) {
            SetThinPen(canvas);
            canvas.pen.colour = colour;
            bool drawing = false;
            for (int s = first; s <= last; ++s) {
                const std::int32_t t = times[static_cast<std::size_t>(s)];
                if (t < 0 || !pixels.visible(s)) {
                    drawing = false;
                    continue;
                }
                if (drawing)
                    canvas.lineTo(pixels.x(s), pixels.y(t));
                else
                    canvas.moveTo(pixels.x(s), pixels.y(t));
                drawing = true;
            }
        };
        polyline(partition.MinAttainabilityTime, clGreen);
        polyline(partition.MaxAttainabilityTime, clRed);
        // Each period from a slot with enough values to the slot before the
        // next such slot with another TTT.
        const std::vector<std::int32_t> &ttt = partition.AttainabilityPeriodTTT;
        // Slots with fewer than two times neither start nor end a period; they join the current
        // one whatever their TTT. For example, counts 3, 1, 4, 5 with TTTs 300, 420, 300, 360 give
        // one bracket over the first three slots at 300 and one over the fourth at 360.
        for (int s = first; s <= last;) {
            if (count(s) < 2) {
                ++s;
                continue;
            }
            int end = s;
            for (int t = s + 1; t <= last; ++t) {
                if (count(t) >= 2 && ttt[static_cast<std::size_t>(t)] != ttt[static_cast<std::size_t>(s)])
                    break;
                end = t;
            }
            DrawPeriodBracket(canvas, pixels.x(s), pixels.y(ttt[static_cast<std::size_t>(s)]), pixels.x(end), w, m, pixels.VisibleLeft(),
                              pixels.VisibleRight(), clBlue);
            s = end + 1;
        }
    }
    // Accepted periods are drawn last, over the proposals, and only while the store holds a
    // reference valid for this reference day.
    if (view.store && view.store->StoreReference() && view.store->IsValid(reference))
        DrawAcceptedPeriods(canvas, *view.store, view.tripTimeStep);
    SetThinPen(canvas);
}
