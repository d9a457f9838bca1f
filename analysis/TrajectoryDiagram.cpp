/*
 * Draws a day's time-distance diagram. BuildTrajectoryScales lays out objects (or their distances)
 * across the top and time running downwards. For each trip, in its vehicle's colour,
 * DrawTrajectories then draws the dotted scheduled path, optional crosses at stops the trip does
 * not serve, the solid measured path and circles at unrecorded beacons, all clipped to the plot.
 * Every helper takes the same kinds value, so object numbers agree across the qdb calls.
 * ZoomToTrip changes a vertical ZoomState, calls the caller's redraw and reads the edge times back
 * from the new scaleinfo until the trip's span is shown.
 */
#include "analysis/TrajectoryDiagram.h"

#include "basics/Settings.h"
#include "graphs/GraphDrawing.h"

#include <algorithm>
#include <climits>
#include <map>

namespace {

constexpr int WHOLE_DAY = 108000; // seconds: 30:00:00
constexpr scalekind STOPS = 0x0101;
constexpr scalekind OBJECTS = 0x0303;
constexpr scalekind DISTANCE = 0x0606;
constexpr scalekind TRIPS_AT_DEPARTURE = 0x20404;
constexpr scalekind TIME_WITH_GRID = 0x10000707;

// Beacons join the modules only when the view asks for them and the day permits them.
int KindsOf(Qdb_handle day, const TrajectoryView &view)
{
    return view.includeDetectors && TrajectoryDetectorsAllowed(day) ? QDB_MODULE | QDB_BEACON : QDB_MODULE;
}

int TripCount(Qdb_handle day)
{
    // A negative trip count from the database counts as no trips, so every loop over trips runs
    // zero times.
    return std::max(qdb_nth(day), 0);
}

// The plot area: between the two x axes and within the x scales' pixels.
struct Plot {
    int left, top, right, bottom;
    bool ContainsX(int x) const { return x >= left && x <= right; }
};

// pixstart and pixend may run either way, so min and max give left and right; top and bottom are
// the positions of axis 0 and axis 1.
Plot PlotOf(scaleinfo &graph)
{
    const scaleinfo::scale &x = graph.scales[0];
    return {std::min(x.pixstart, x.pixend), graph.axispos(0), std::max(x.pixstart, x.pixend), graph.axispos(1)};
}

// The actual time at a beacon without a recorded passing: interpolated at
// its position between the events around it; -1 when there are none.
int InterpolatedTime(Qdb_handle day, int trip, int object, int kinds)
{
    // The trip's time is looked up at the object's distance along the route; any negative result
    // is normalised to -1.
    const int time = qdb_distance_mpa(day, trip, qdb_object_distance(day, object, kinds));
    return time >= 0 ? time : -1;
}

bool IsBeacon(Qdb_handle day, int object, int kinds)
{
    // With modules only, no object can be a beacon, so the kind lookup is skipped.
    return kinds != QDB_MODULE && qdb_object_kind(day, object, kinds) == QDB_BEACON;
}

void DrawScheduledPath(scaleinfo &graph, Canvas &canvas, Qdb_handle day, int trip, int kinds, const Plot &plot)
{
    const int first = qdb_trip_nol(day, trip, kinds);
    const int last = qdb_trip_noh(day, trip, kinds);
    canvas.pen.width = 1;
    canvas.pen.style = PenStyle::Dot;
    // The path starts at its first known time: a line from a missing one
    // would run down from above the plot.
    bool started = false;
    // Draws a line only when asked and once a point has been placed; otherwise it just moves,
    // starting a new segment.
    auto to = [&](int x, int y, bool line) {
        if (line && started)
            canvas.lineTo(x, y);
        else
            canvas.moveTo(x, y);
        started = true;
    };
    // Seeded with the first object's x, so the first arrival is tested against its own position.
    int previousX = graph.topix(0, static_cast<float>(first));
    for (int o = first; o <= last; ++o) {
        const int x = graph.topix(0, static_cast<float>(o));
        if (x > plot.right)
            break;
        const int arrival = qdb_object_mat(day, trip, o, kinds);
        if (arrival >= 0) {
            const int y = graph.topix(3, static_cast<float>(arrival));
            // An arrival is joined to the last point only when it is not above the plot and
            // neither it nor the previous object lies left of the plot.
            to(x, y, !(y < plot.top || x < plot.left || previousX < plot.left));
            // The walk ends at the first point below the plot; nothing after it is drawn.
            if (y > plot.bottom)
                break;
        }
        const int departure = qdb_object_mlt(day, trip, o, kinds);
        if (departure >= 0) {
            const int y = graph.topix(3, static_cast<float>(departure));
            // A departure is joined to the last point placed (at a stop, its own arrival, giving a
            // vertical dwell line) unless it lies above the plot.
            to(x, y, y >= plot.top);
            if (y > plot.bottom)
                break;
        }
        previousX = x;
    }
    // Only the style is restored; the width stays 1.
    canvas.pen.style = PenStyle::Solid;
}

// A "+" at the extrapolated arrival at every stop of the route that the
// trip does not serve.
void DrawExtrapolatedTimetable(scaleinfo &graph, Canvas &canvas, Qdb_handle day, int trip, int kinds,
                               const Plot &plot)
{
    const int first = qdb_trip_nol(day, trip, kinds);
    const int last = qdb_trip_noh(day, trip, kinds);
    const int halfWidth = canvas.textWidth("o") / 2;
    const int objects = qdb_noh(day, kinds);
    canvas.pen.style = PenStyle::Solid;
    SetThickPen(canvas);
    for (int o = 0; o < objects; ++o) {
        // Objects within the trip's own range and any object that is not a module are skipped; the
        // object's rank is the stop index qdb_stop_mate takes.
        if ((o >= first && o <= last) || qdb_object_kind(day, o, kinds) != QDB_MODULE)
            continue;
        const int x = graph.topix(0, static_cast<float>(o));
        const int arrival = qdb_stop_mate(day, trip, qdb_object_rank(day, o, kinds));
        if (!plot.ContainsX(x) || arrival < 0)
            continue;
        const int y = graph.topix(3, static_cast<float>(arrival));
        // A cross whose arms reach half the width of an "o" each way, drawn with the thick pen;
        // SetThinPen resets the pen afterwards.
        canvas.moveTo(x - halfWidth, y);
        canvas.lineTo(x + halfWidth, y);
        canvas.moveTo(x, y - halfWidth);
        canvas.lineTo(x, y + halfWidth);
    }
    SetThinPen(canvas);
}

void DrawMeasuredPath(scaleinfo &graph, Canvas &canvas, Qdb_handle day, int trip, int kinds, const Plot &plot)
{
    const int first = qdb_trip_nol(day, trip, kinds);
    const int last = qdb_trip_noh(day, trip, kinds);
    canvas.pen.style = PenStyle::Solid;
    SetThinPen(canvas);
    // The first object's arrival seeds the previous point; when it is missing, step sees
    // previousTime below 0 and only moves to the next point.
    int previousTime = qdb_object_maa(day, trip, first, kinds);
    CanvasPoint previous{graph.topix(0, static_cast<float>(first)), graph.topix(3, static_cast<float>(previousTime))};
    // A missing time is never a time: only known times are joined.
    auto step = [&](int x, int time, bool needPreviousInside) {
        const CanvasPoint point{x, graph.topix(3, static_cast<float>(time))};
        // A segment is drawn only when its end is not above the plot and its start is neither
        // below nor left of it; a departure also needs its start within the plot's x range.
        const bool drawable = point.y >= plot.top && previous.y <= plot.bottom && previous.x >= plot.left &&
                              (!needPreviousInside || plot.ContainsX(previous.x));
        if (drawable) {
            canvas.moveTo(previous.x, previous.y);
            if (previousTime >= 0 && time >= 0)
                canvas.lineTo(point.x, point.y);
            else
                canvas.moveTo(point.x, point.y);
        }
        // The previous point advances even when nothing was drawn, so the next segment starts from
        // the last point stepped to.
        previousTime = time;
        previous = point;
    };
    for (int o = first; o <= last; ++o) {
        const int x = graph.topix(0, static_cast<float>(o));
        if (x > plot.right)
            break;
        const bool beacon = IsBeacon(day, o, kinds);
        int arrival = qdb_object_maa(day, trip, o, kinds);
        // A beacon without a recorded passing takes the time interpolated at its position, for its
        // arrival and its leaving alike.
        if (arrival < 0 && beacon)
            arrival = InterpolatedTime(day, trip, o, kinds);
        if (arrival >= 0)
            step(x, arrival, false);
        int leaving = qdb_object_mla(day, trip, o, kinds);
        if (leaving <= 0 && beacon)
            leaving = InterpolatedTime(day, trip, o, kinds);
        if (leaving >= 0) {
            step(x, leaving, true);
            // As with the scheduled path, the walk stops after the first departure below the plot.
            if (previous.y > plot.bottom)
                break;
        }
    }
}

// A circle around each beacon the trip passed without a recorded passing,
// at the interpolated time.
void DrawUnrecordedBeacons(scaleinfo &graph, Canvas &canvas, Qdb_handle day, int trip, int kinds, const Plot &plot)
{
    const int first = qdb_trip_nol(day, trip, kinds);
    const int last = qdb_trip_noh(day, trip, kinds);
    const int halfWidth = canvas.textWidth("o") / 2;
    const CanvasBrush saved = canvas.brush;
    // The clear brush leaves each circle unfilled; the caller's brush is put back at the end.
    canvas.brush.style = BrushStyle::Clear;
    for (int o = first; o <= last; ++o) {
        // A beacon with a recorded arrival already lies on the measured path, so it gets no
        // circle.
        if (!IsBeacon(day, o, kinds) || qdb_object_maa(day, trip, o, kinds) >= 0)
            continue;
        const int time = InterpolatedTime(day, trip, o, kinds);
        if (time < 0)
            continue;
        const int x = graph.topix(0, static_cast<float>(o));
        const int y = graph.topix(3, static_cast<float>(time));
        if (plot.ContainsX(x) && y >= plot.top && y <= plot.bottom)
            canvas.ellipse({x - halfWidth, y - halfWidth, x + halfWidth, y + halfWidth});
    }
    canvas.brush = saved;
}

} // namespace

bool TrajectoryDetectorsAllowed(Qdb_handle day)
{
    // A negative virtual count allows detectors; zero or more forbids them.
    return qdb_virtual_count(day) < 0;
}

std::vector<Colour> TrajectoryColours(Qdb_handle day)
{
    const int trips = TripCount(day);
    // Every trip starts blue, and trips with vehicle id -1 keep that colour.
    std::vector<Colour> colours(static_cast<std::size_t>(trips), clBlue);
    // Vehicles in order of first appearance; a day may have any number of them.
    std::map<int, Colour> vehicles;
    for (int t = 0; t < trips; ++t) {
        const int vehicle = qdb_trip_vehicle_id(day, t);
        if (vehicle == -1)
            continue;
        auto found = vehicles.find(vehicle);
        if (found == vehicles.end())
            found = vehicles.emplace(vehicle, ColorPalette[vehicles.size() % COLOR_PALETTE_SIZE]).first;
        colours[static_cast<std::size_t>(t)] = found->second;
    }
    return colours;
}

void TrajectoryTimeRange(Qdb_handle day, int *tmin, int *tmax)
{
    const int trips = TripCount(day);
    int first = -1;
    int last = -1;
    if (trips > 0) {
        // When both are known, the first trip's departure from its first stop and the last trip's
        // arrival at its last stop bound the range.
        first = qdb_stop_mlt(day, 0, qdb_trip_nml(day, 0));
        last = qdb_stop_mat(day, trips - 1, qdb_trip_nmh(day, trips - 1));
    }
    // Without those times: the earliest departure and latest arrival of any trip.
    if (first < 0 || last < 0) {
        int earliest = INT_MAX;
        int latest = -1;
        for (int t = 0; t < trips; ++t) {
            const int departure = qdb_stop_mlt(day, t, qdb_trip_nml(day, t));
            const int arrival = qdb_stop_mat(day, t, qdb_trip_nmh(day, t));
            if (departure >= 0)
                earliest = std::min(earliest, departure);
            if (arrival >= 0)
                latest = std::max(latest, arrival);
        }
        if (first < 0)
            first = earliest == INT_MAX ? 0 : earliest;
        if (last < 0)
            last = latest < 0 ? WHOLE_DAY - 3600 : latest;
    }
    *tmin = RoundDown(TIME_WITH_GRID, static_cast<float>(first));
    *tmax = RoundUp(TIME_WITH_GRID, static_cast<float>(last + 3600));
    // Keeps the range non-empty: tmax ends at least 600 seconds after tmin.
    if (*tmax <= *tmin)
        *tmax = *tmin + 600;
}

std::unique_ptr<scaleinfo> BuildTrajectoryScales(Canvas &canvas, Qdb_handle day, const TrajectoryView &view,
                                                 bool fitScrollBars, int left, int rightMargin, int width, int top,
                                                 int bottomMargin, int height, ZoomState *horizontal,
                                                 ZoomState *vertical)
{
    const int kinds = KindsOf(day, view);
    // These starting values are always overwritten by TrajectoryTimeRange.
    int tmin = 0;
    int tmax = WHOLE_DAY;
    TrajectoryTimeRange(day, &tmin, &tmax);
    FitTextFont(canvas, "", -1, -1);
    const int objects = qdb_noh(day, kinds);
    const scalekind spacing = view.proportionalSpacing ? SPACING_BY_DISTANCE : 0;
    const scalekind across = (kinds == QDB_MODULE ? STOPS : OBJECTS) | spacing;
    const scalekind distance = view.proportionalSpacing ? DISTANCE : 0;
    // The distance scale ends at the last object's position, or at 0 for a day without objects.
    const float lastPosition =
        static_cast<float>(objects > 0 ? qdb_object_distance(day, objects - 1, kinds) : 0);
    // The object scale spans object numbers 0 to objects - 1, and both time scales span tmin to
    // tmax.
    return std::make_unique<scaleinfo>(
        canvas, day, CanvasSize{width, height}, fitScrollBars, across, 0.0f, static_cast<float>(objects - 1), "",
        distance, 0.0f, lastPosition, "", left, width - rightMargin, 0, horizontal, TRIPS_AT_DEPARTURE,
        static_cast<float>(tmin), static_cast<float>(tmax), "", TIME_WITH_GRID, static_cast<float>(tmin),
        static_cast<float>(tmax), "", top, height - bottomMargin, 0, vertical, "", nullptr);
}

void DrawTrajectories(scaleinfo &graph, Canvas &canvas, Qdb_handle day, const TrajectoryView &view)
{
    const int kinds = KindsOf(day, view);
    const Plot plot = PlotOf(graph);
    const std::vector<Colour> colours = TrajectoryColours(day);
    const CanvasPen savedPen = canvas.pen;
    const CanvasRect savedClip = canvas.clipRect();
    // Paths that leave the plot are cut at its edges, not drawn over the axes' labels.
    canvas.setClipRect({plot.left, plot.top, plot.right + 1, plot.bottom + 1});
    // Within a trip, the measured path is drawn over the scheduled path and the crosses, and the
    // beacon circles over all three.
    for (int t = 0; t < static_cast<int>(colours.size()); ++t) {
        canvas.pen.colour = colours[static_cast<std::size_t>(t)];
        DrawScheduledPath(graph, canvas, day, t, kinds, plot);
        if (view.extrapolatedTimetable)
            DrawExtrapolatedTimetable(graph, canvas, day, t, kinds, plot);
        DrawMeasuredPath(graph, canvas, day, t, kinds, plot);
        if (kinds != QDB_MODULE)
            DrawUnrecordedBeacons(graph, canvas, day, t, kinds, plot);
    }
    canvas.setClipRect(savedClip);
    canvas.pen = savedPen;
}

std::unique_ptr<scaleinfo> DrawTrajectoryDiagram(Canvas &canvas, Qdb_handle day, const TrajectoryView &view,
                                                 bool onScreen, int left, int rightMargin, int width, int top,
                                                 int bottomMargin, int height, ZoomState *horizontal,
                                                 ZoomState *vertical)
{
    if (day == nullptr)
        return nullptr;
    auto graph = BuildTrajectoryScales(canvas, day, view, onScreen, left, rightMargin, width, top, bottomMargin,
                                       height, horizontal, vertical);
    DrawTrajectories(*graph, canvas, day, view);
    return graph;
}

std::unique_ptr<scaleinfo> PrintTrajectoryPage(Canvas &canvas, const std::string &dayCaption, Qdb_handle day,
                                               const TrajectoryView &view, int pageWidth, int pageHeight,
                                               ZoomState *horizontal, ZoomState *vertical)
{
    constexpr int MARGIN = 40;
    FitTextFont(canvas, "", -1, -1);
    canvas.brush.style = BrushStyle::Clear;
    canvas.textOut((pageWidth - canvas.textWidth(dayCaption)) / 2, MARGIN, dayCaption);
    // The diagram starts two text lines below the caption's margin, which leaves room for the
    // caption.
    const int top = 2 * canvas.textHeight("Xy") + MARGIN;
    return DrawTrajectoryDiagram(canvas, day, view, false, MARGIN, MARGIN, pageWidth, top, MARGIN, pageHeight,
                                 horizontal, vertical);
}

std::string ZoomToTripCaption(int trip)
{
    return "Zoom to trip " + std::to_string(trip + 1);
}

// ---- Zoom to a trip -------------------------------------------------------------------------

bool TripTimeSpan(Qdb_handle day, int trip, int *lo, int *hi)
{
    if (day == nullptr || trip < 0 || trip >= TripCount(day))
        return false;
    const int first = qdb_trip_nml(day, trip);
    const int last = qdb_trip_nmh(day, trip);
    // The scheduled start is the first stop's arrival, falling back to its departure; the
    // scheduled end is the last stop's departure, falling back to its arrival.
    int scheduledStart = qdb_stop_mat(day, trip, first);
    if (scheduledStart < 0)
        scheduledStart = qdb_stop_mlt(day, trip, first);
    int scheduledEnd = qdb_stop_mlt(day, trip, last);
    if (scheduledEnd < 0)
        scheduledEnd = qdb_stop_mat(day, trip, last);
    if (scheduledStart < 0 || scheduledEnd < 0)
        return false;
    int actualStart = qdb_stop_maa(day, trip, first);
    if (actualStart < 0)
        actualStart = qdb_stop_mla(day, trip, first);
    if (actualStart < 0)
        actualStart = scheduledStart;
    // A missing measured end stays negative and so never wins the max below. For example,
    // scheduled start 21630 and measured 21615 give lo 21600; scheduled end 25210 with no measured
    // end gives hi 25260.
    int actualEnd = qdb_stop_mla(day, trip, last);
    if (actualEnd < 0)
        actualEnd = qdb_stop_maa(day, trip, last);
    *lo = std::min(scheduledStart, actualStart) / 60 * 60;
    *hi = (std::max(scheduledEnd, actualEnd) + 59) / 60 * 60;
    return true;
}

void TrajectoryEdgeTimes(scaleinfo &graph, int *topTime, int *bottomTime)
{
    // Successive approximation from WHOLE_DAY: a time moves earlier by delta when its pixel is
    // below the edge and later otherwise, with delta halving 54000, 27000, ... down to 105
    // seconds, the last step taken.
    const int topEdge = graph.axispos(0);
    const int bottomEdge = graph.axispos(1);
    int top = WHOLE_DAY;
    int bottom = WHOLE_DAY;
    for (int delta = WHOLE_DAY / 2; delta >= 60; delta /= 2) {
        top += graph.topix(3, static_cast<float>(top)) > topEdge ? -delta : delta;
        bottom += graph.topix(3, static_cast<float>(bottom)) > bottomEdge ? -delta : delta;
    }
    *topTime = top;
    *bottomTime = bottom;
}

bool ZoomToTrip(Qdb_handle day, int trip, ZoomState &vertical, const std::function<scaleinfo *()> &redraw)
{
    int lo = 0;
    int hi = 0;
    if (!TripTimeSpan(day, trip, &lo, &hi))
        return false;
    // Zooming in fully first lets the search widen only as far as the span needs.
    scaleinfo *graph = nullptr;
    while (vertical.CanZoomIn()) {
        vertical.ZoomIn();
        graph = redraw();
    }
    // The scroll bar starts in the middle, and the first move is half of that position; each later
    // move halves, rounding up, down to one position.
    int position = vertical.scrollMaximum / 2;
    vertical.ScrollTo(position);
    graph = redraw();
    int step = std::max(position / 2, 1);
    bool fitted = false;
    int budget = 5; // moves of one position at the end
    for (;;) {
        if (graph == nullptr)
            return false;
        int topTime = 0;
        int bottomTime = 0;
        TrajectoryEdgeTimes(*graph, &topTime, &bottomTime);
        if (!fitted) {
            // Until the span fits between the edge times, each pass zooms out one step and
            // redraws, leaving the scroll position unchanged.
            if (hi - lo <= bottomTime - topTime) {
                fitted = true;
            } else {
                if (!vertical.CanZoomOut())
                    return false; // wider than the whole day at the widest zoom
                vertical.ZoomOut();
                graph = redraw();
                continue;
            }
        }
        // A top edge later than lo moves the position back, and a bottom edge earlier than hi
        // moves it forward; with both inside, the trip is shown.
        if (topTime > lo)
            position -= step;
        else if (bottomTime < hi)
            position += step;
        else
            return true;
        vertical.ScrollTo(position);
        // ScrollTo may clamp the position, so it is read back before the next move.
        position = vertical.scrollPosition;
        graph = redraw();
        // Moves of one position are limited: the sixth such move ends the search with true without
        // checking the edges again.
        if (step == 1 && --budget < 0)
            return true;
        step = (step + 1) / 2;
    }
}
