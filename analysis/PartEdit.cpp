// The accepted partitioning of the partition window: initialising it in the
// passing-moments store from the proposed periods or the timetable, drawing
// it over the proposals, and editing it with the mouse (see Part.h). The
// route section is the collection's stop range; the store's trips are the
// reference day's, so slots address them directly.
#include "analysis/Part.h"

#include "basics/ShowError.h"
#include "graphs/GraphDrawing.h"
#include "graphs/Statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// This is also the starting best distance in MouseDown, so a grab needs a distance strictly below
// it.
constexpr int GRAB_DISTANCE = 10; // pixels

} // namespace

bool PartAnalysis::CoversSection(const PassingMomentsStore &store, int trip) const
{
    return store.CheckTrip(trip, daysUsed.da_FromStop, daysUsed.da_UntilStop);
}

// Returns the time at the section's last stop of the first covering trip that has one, or -1 when
// none has. It serves as the level before the first boundary.
int PartAnalysis::FirstStoredLevel(const PassingMomentsStore &store) const
{
    for (int s = collection.FirstSlot; s <= collection.LastSlot; ++s)
        if (CoversSection(store, s)) {
            const int level = store.ModuleTime(s, daysUsed.da_UntilStop);
            if (level != -1)
                return level;
        }
    return -1;
}

int PartAnalysis::SlotPixel(int slot) const
{
    return graph_->topix(1, static_cast<float>(slot));
}

int PartAnalysis::AxisLeft() const
{
    const scaleinfo::scale &axis = graph_->scales[1];
    return std::min(axis.pixstart, axis.pixend);
}

int PartAnalysis::AxisRight() const
{
    const scaleinfo::scale &axis = graph_->scales[1];
    return std::max(axis.pixstart, axis.pixend);
}

// Returns the pixel between a slot and the one before it: slots at pixels 100 and 120 give 110. At
// or before the first slot it is the axis's left edge, and beyond the last it is the right edge.
int PartAnalysis::MidPixel(int slot) const
{
    if (slot <= collection.FirstSlot)
        return AxisLeft();
    if (slot > collection.LastSlot)
        return AxisRight();
    return (SlotPixel(slot - 1) + SlotPixel(slot)) / 2;
}

// The last trip of the period that begins at start: the trip before the
// next trip that covers the section and has another time or starts a period.
int PartAnalysis::PeriodEnd(const PassingMomentsStore &store, int start) const
{
    const int stop = daysUsed.da_UntilStop;
    const int level = store.ModuleTime(start, stop);
    // Trips that do not cover the section are passed over, so they neither end nor break the
    // period. With no ending trip, the period runs to the last slot.
    for (int t = start + 1; t <= collection.LastSlot; ++t)
        if (CoversSection(store, t) && (store.ModuleTime(t, stop) != level || store.Boundary(t, t - 1, stop)))
            return t - 1;
    return collection.LastSlot;
}

// Returns false without a reference day or when SelectLineAndRoute fails. Boundaries are cleared
// and none are set here, so the initial periods differ only by their times.
bool PartAnalysis::InitializePartitioning(PassingMomentsStore &store, InitialPeriods initial, int tab)
{
    Qdb_handle reference = collection.ReferenceDay();
    if (!reference || !store.SelectLineAndRoute(reference))
        return false;
    store.ClearBoundaries();
    const int from = daysUsed.da_FromStop;
    const int to = daysUsed.da_UntilStop;
    // When initialising from the current timetable the tab does not matter; otherwise the tab
    // picks the attainability or the tolerance row.
    const int row = initial == InitialPeriods::CurrentTimetable ? PART_ROW_CURRENT_TTT
                    : tab == PART_TAB_ATTAINABILITY              ? PART_ROW_ATTAINABILITY_TTT
                                                                 : PART_ROW_TOLERANCE_TTT;
    // The store takes no time below 0 or beyond its range: a tolerance TTT
    // below 0 (a small step and a short attainability time) is stored as 0,
    // as a TTT and as the section time alike; a slot without a time (an
    // empty cell of its row) stays no time.
    auto storable = [](int time) { return time < 0 ? -1 : std::min(time, MAX_STORED_TIME); };
    for (int t = collection.FirstSlot; t <= collection.LastSlot; ++t) {
        // Trips outside the section, or whose Mlt is -1, keep what the store held.
        if (!store.CheckTrip(t, from, to) || store.Mlt(t) == -1)
            continue;
        const std::size_t slot = static_cast<std::size_t>(t);
        // The proposed TTT rows show a slot's TTT only where it has times.
        const bool collected = sums.counts[slot] > 0;
        // The tolerance TTT is clamped into 0 .. MAX_STORED_TIME, so -20 becomes 0, while storable
        // turns any negative time into -1, meaning no time. Slots without times get no tolerance
        // TTT.
        const int toleranceTTT = collected ? std::clamp(partition.ToleranceTTT[slot], 0, MAX_STORED_TIME) : -1;
        // TTT 0 holds the attainability proposal and TTT 1 the tolerance proposal; the
        // attainability TTT is stored even for a slot without times.
        store.SetTTT(0, t, from, to, storable(partition.AttainabilityPeriodTTT[slot]));
        store.SetTTT(1, t, from, to, toleranceTTT);
        // The section time defaults to the tolerance TTT. The current timetable uses the reference
        // trip time (-1 when there is none), and the attainability row applies only to slots with
        // times.
        int time = toleranceTTT;
        if (row == PART_ROW_CURRENT_TTT)
            time = storable(collection.ReferenceTripTime(t).value_or(-1));
        else if (row == PART_ROW_ATTAINABILITY_TTT)
            time = collected ? storable(partition.AttainabilityPeriodTTT[slot]) : -1;
        store.SetTrajectTime(t, from, to, time);
    }
    return true;
}

// Not counted: counts, sums and squares are pooled and the level's share taken under a normal
// distribution; with zero deviation it is a step, so four times of 300 give 1.0 for level 300 and
// 0.0 for 299. Counted: PercentRank of the level among all pooled times.
std::optional<double> PartAnalysis::PeriodAttainability(int first, int last, int level) const
{
    if (daysUsed.da_PercentageCounting == 0) {
        int n = 0;
        double sum = 0, squares = 0;
        for (int s = first; s <= last; ++s) {
            n += sums.counts[static_cast<std::size_t>(s)];
            sum += sums.SlotSum[static_cast<std::size_t>(s)];
            squares += sums.SlotSumOfSquares[static_cast<std::size_t>(s)];
        }
        if (n < 2)
            return std::nullopt;
        const double deviation = SDev(n, sum, squares);
        const double mean = sum / n;
        if (deviation <= 0)
            return level >= mean ? 1.0 : 0.0;
        return NormalDistribution((level - mean) / deviation);
    }
    std::vector<double> values;
    for (int s = first; s <= last; ++s) {
        // The sorted columns are joined and sorted again, since their concatenation is not itself
        // in order.
        const std::vector<double> column = collection.Numbers().SortedColumn(collection.NumberColumn(s));
        values.insert(values.end(), column.begin(), column.end());
    }
    if (values.empty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    return PercentRank(values.data(), static_cast<int>(values.size()), level);
}

// Walks the slots left to right, with left as the right edge of the last covering trip, so a
// non-covering trip's gap is bridged by the next one. A boundary draws a vertical up to the higher
// of the old and new level and labels its period.
void PartAnalysis::DrawAcceptedPeriods(Canvas &canvas, const PassingMomentsStore &store, std::int32_t tripTimeStep)
{
    scaleinfo &graph = *graph_;
    const int stop = daysUsed.da_UntilStop;
    const int zero = graph.topix(2, 0);
    const int bottom = graph.axispos(1);
    int level = FirstStoredLevel(store);
    int left = AxisLeft();
    // A stroke that reaches beyond the axes (time 0 below a range that starts
    // higher, a level or a period outside the zoomed range) is cut at the
    // plot's edges instead of running over the axes and their labels.
    const CanvasRect saved = graph.ClipToPlot(canvas, 1, 2);
    canvas.pen.colour = RgbColour(128, 0, 128);
    for (int t = collection.FirstSlot; t <= collection.LastSlot; ++t) {
        if (!CoversSection(store, t))
            continue;
        // Each trip's stretch ends halfway to the next slot and never beyond the axis.
        const int x = std::min(MidPixel(t + 1), AxisRight());
        if (store.Boundary(t, t - 1, stop)) {
            const int newLevel = store.ModuleTime(t, stop);
            SetThickPen(canvas);
            canvas.pen.colour = RgbColour(128, 0, 128);
            canvas.moveTo(left, zero);
            canvas.lineTo(left, graph.topix(2, static_cast<float>(std::max(level, newLevel))));
            level = newLevel;
            int end = t;
            // The labelled period runs to the trip before the next covering trip with a boundary,
            // whatever times lie between.
            for (int u = t + 1; u <= collection.LastSlot; ++u) {
                if (CoversSection(store, u) && store.Boundary(u, u - 1, stop))
                    break;
                end = u;
            }
            if (const std::optional<double> a = PeriodAttainability(t, end, level)) {
                char text[32];
                // For example, 0.873 is written as 87.3%, centred under the period just above the
                // axis.
                std::snprintf(text, sizeof text, "%.1f%%", 100 * *a);
                const int right = std::min(MidPixel(end + 1), AxisRight());
                FitTextFont(canvas, text, std::max(1, right - left), -1);
                canvas.font.style |= FontBold;
                canvas.brush.colour = clWhite;
                canvas.brush.style = BrushStyle::Solid;
                const int height = canvas.textHeight(text);
                canvas.textOut((left + right - canvas.textWidth(text)) / 2, bottom - height - 1, text);
                // With a step below one minute the level is also written as m:ss (95 gives 1:35),
                // one text height higher.
                if (tripTimeStep < 60 && level >= 0) {
                    std::snprintf(text, sizeof text, "%d:%02d", level / 60, level % 60);
                    canvas.textOut((left + right - canvas.textWidth(text)) / 2, bottom - 2 * height - 1, text);
                }
                canvas.font.style &= ~FontBold;
            }
        }
        // A period without a level draws no horizontal, but left still moves on.
        if (level >= 0) {
            SetThickPen(canvas);
            canvas.pen.colour = RgbColour(128, 0, 128);
            const int y = graph.topix(2, static_cast<float>(level));
            canvas.moveTo(left, y);
            canvas.lineTo(x, y);
        }
        left = x;
    }
    canvas.setClipRect(saved);
}

// Any earlier grab is dropped first. A boundary is judged by horizontal distance, only between
// time 0 and the higher adjacent level (pixel y grows downwards); a level by vertical distance
// within its stretch. Both share best, so the nearest within GRAB_DISTANCE wins, and a later tie
// loses.
bool PartAnalysis::MouseDown(const PassingMomentsStore &store, int x, int y)
{
    drag_ = PartDrag{};
    Qdb_handle reference = collection.ReferenceDay();
    if (!graph_ || !reference || collection.LastSlot < collection.FirstSlot || !store.IsValid(reference))
        return false;
    scaleinfo &graph = *graph_;
    const int stop = daysUsed.da_UntilStop;
    auto pixelOf = [&graph](int seconds) { return graph.topix(2, static_cast<float>(seconds)); };
    const int zero = pixelOf(0);
    int best = GRAB_DISTANCE;
    int previousLevel = FirstStoredLevel(store);
    int previousPixel = AxisLeft();
    int previousTrip = collection.FirstSlot;
    // Each step ends a stretch at a boundary or at the last slot, and the walk stops once a
    // stretch has reached past the axis's right edge.
    for (int t = collection.FirstSlot + 1; t <= collection.LastSlot && previousPixel <= AxisRight(); ++t) {
        const bool start = CoversSection(store, t) && store.Boundary(t, t - 1, stop);
        if (t != collection.LastSlot && !start)
            continue;
        const int bx = start ? MidPixel(t) : AxisRight();
        // A boundary left of the previous stretch's end is skipped, and the previous stretch is
        // kept.
        if (bx < previousPixel)
            continue;
        // A boundary without a time of its own keeps the previous level.
        int level = start ? store.ModuleTime(t, stop) : previousLevel;
        if (level == -1)
            level = previousLevel;
        // With no level on either side nothing is grabbed, and the previous stretch's start
        // carries on to the next end.
        if (level == -1 && previousLevel == -1)
            continue;
        // A boundary: near its pixel, between time 0 and the higher level.
        if (start && std::abs(x - MidPixel(t)) < best && y < zero &&
            y >= pixelOf(std::max(level, previousLevel))) {
            best = std::abs(x - MidPixel(t));
            drag_ = PartDrag{};
            drag_.DragTrip = t;
            drag_.DragBoundary = true;
        }
        // The level of the period before it.
        if (x >= AxisLeft() && x <= AxisRight() && x >= previousPixel && x <= bx && previousLevel >= 0 &&
            std::abs(y - pixelOf(previousLevel)) < best) {
            best = std::abs(y - pixelOf(previousLevel));
            drag_ = PartDrag{};
            drag_.DragTrip = previousTrip;
            drag_.DragBoundary = false;
            drag_.DragLevelFrom = previousPixel;
            drag_.DragLevelTo = bx;
        }
        previousLevel = level;
        previousPixel = bx;
        previousTrip = t;
    }
    return drag_.DragTrip >= 0;
}

// Draws the grab in red: a boundary as a vertical from time 0 to its trip's time (0 when it has
// none), or a level as a horizontal over its period up to PeriodEnd.
void PartAnalysis::DrawGrab(Canvas &canvas, const PassingMomentsStore &store)
{
    if (drag_.DragTrip < 0 || !graph_)
        return;
    scaleinfo &graph = *graph_;
    const int stop = daysUsed.da_UntilStop;
    SetThickPen(canvas);
    canvas.pen.colour = clRed;
    if (drag_.DragBoundary) {
        const int x = MidPixel(drag_.DragTrip);
        canvas.moveTo(x, graph.topix(2, 0));
        canvas.lineTo(x, graph.topix(2, static_cast<float>(std::max(0, store.ModuleTime(drag_.DragTrip, stop)))));
    } else {
        const int y = graph.topix(2, static_cast<float>(store.ModuleTime(drag_.DragTrip, stop)));
        const int end = PeriodEnd(store, drag_.DragTrip);
        canvas.moveTo(drag_.DragTrip <= collection.FirstSlot ? AxisLeft() : MidPixel(drag_.DragTrip), y);
        canvas.lineTo(end >= collection.LastSlot ? AxisRight() : MidPixel(end + 1), y);
    }
}

// PenMode::Not makes redrawing the last line, tracked by DragLinePixel, erase it. A boundary drops
// before the first slot right of x: slots at 100, 120 and 140 with x at 125 give the third. A
// level drops at the first multiple of tripTimeStep above y, at most one step past
// MAX_STORED_TIME.
void PartAnalysis::MouseMove(Canvas &canvas, int x, int y, std::int32_t tripTimeStep)
{
    if (drag_.DragTrip < 0 || !graph_)
        return;
    scaleinfo &graph = *graph_;
    SetThickPen(canvas);
    canvas.pen.mode = PenMode::Not;
    const int plotTop = graph.axispos(0);
    const int plotBottom = graph.axispos(1);
    if (drag_.DragBoundary) {
        int drop = collection.FirstSlot;
        while (drop <= collection.LastSlot && SlotPixel(drop) <= x)
            ++drop;
        drag_.DropTrip = drop;
        const int pixel = MidPixel(drop);
        if (pixel != drag_.DragLinePixel) {
            auto line = [&](int px) {
                canvas.moveTo(px, plotBottom);
                canvas.lineTo(px, plotTop);
            };
            if (drag_.DragLinePixel >= 0)
                line(drag_.DragLinePixel);
            line(pixel);
            drag_.DragLinePixel = pixel;
        }
    } else if (tripTimeStep > 0) {
        int level = 0;
        while (graph.topix(2, static_cast<float>(level)) >= y && level <= MAX_STORED_TIME)
            level += tripTimeStep;
        drag_.DropLevel = level;
        const int pixel = graph.topix(2, static_cast<float>(level));
        if (pixel != drag_.DragLinePixel) {
            auto line = [&](int py) {
                canvas.moveTo(drag_.DragLevelFrom, py);
                canvas.lineTo(drag_.DragLevelTo, py);
            };
            if (drag_.DragLinePixel >= 0)
                line(drag_.DragLinePixel);
            line(pixel);
            drag_.DragLinePixel = pixel;
        }
    }
    canvas.pen.mode = PenMode::Copy;
}

// The grab ends whatever the outcome, and nothing changes without a store reference.
bool PartAnalysis::MouseUp(PassingMomentsStore &store)
{
    const PartDrag drag = drag_;
    drag_ = PartDrag{};
    if (drag.DragTrip < 0 || !store.StoreReference())
        return false;
    const int from = daysUsed.da_FromStop;
    const int to = daysUsed.da_UntilStop;
    if (drag.DragBoundary) {
        if (drag.DropTrip == -1 || drag.DropTrip == drag.DragTrip)
            return false;
        if (drag.DropTrip > drag.DragTrip) {
            // The earlier period grows: its times reach to the new boundary.
            for (int t = drag.DragTrip; t < drag.DropTrip; ++t) {
                if (!CoversSection(store, t))
                    continue;
                // Trips taken over copy the times of the trip before the old boundary only when
                // that trip covers the section. Each of them loses its boundary, and a new
                // boundary is set only where DropTrip is both a slot and a stored trip.
                if (CoversSection(store, drag.DragTrip - 1))
                    store.CopyTimes(drag.DragTrip - 1, t, from, to);
                store.SetBoundary(t, false);
            }
            if (drag.DropTrip <= collection.LastSlot && drag.DropTrip < store.Nth())
                store.SetBoundary(drag.DropTrip, true);
        } else {
            // The later period grows back over the trips before it.
            for (int t = drag.DropTrip; t < drag.DragTrip; ++t)
                if (CoversSection(store, t))
                    store.CopyTimes(drag.DragTrip, t, from, to);
            // For example, a boundary at 10 dropped at 7: trips 7 to 9 take trip 10's times, trips
            // 8 to 10 lose their boundary, and trip 7 gets one.
            for (int t = drag.DropTrip + 1; t <= drag.DragTrip; ++t)
                store.SetBoundary(t, false);
            store.SetBoundary(drag.DropTrip, true);
        }
        return true;
    }
    // A level drop changes only the period PeriodEnd finds, taken before any boundary is cleared;
    // each covering trip of that period gets the dropped level.
    const int current = store.ModuleTime(drag.DragTrip, to);
    if (drag.DropLevel == -1 || drag.DropLevel == current)
        return false;
    const int end = PeriodEnd(store, drag.DragTrip);
    for (int t = drag.DragTrip; t <= end; ++t) {
        store.SetBoundary(t, false);
        if (CoversSection(store, t))
            store.SetTrajectTime(t, from, to, drag.DropLevel);
    }
    return true;
}

void PartAnalysis::InsertBoundary(PassingMomentsStore &store)
{
    AssertCheck(drag_.DragTrip >= 0, "Boundary != QDB_NO_VALUE", "TFormPart::ItemInsertboundaryClick", __FILE__,
                __LINE__);
    // The boundary is set only when the next trip exists in the store; the grab ends either way.
    if (drag_.DragTrip + 1 < store.Nth())
        store.SetBoundary(drag_.DragTrip + 1, true);
    drag_ = PartDrag{};
}
