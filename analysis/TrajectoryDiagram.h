// The time-distance diagram of one day without widgets: every trip of the
// day on display drawn as a trajectory, the stops (and optionally the
// beacons) across the top and time running downwards; the scheduled path
// dotted, the measured path solid, one colour per vehicle. It collects
// nothing: it draws the day it is given.
//
// Also the zoom to one trip: the vertical zoom and scroll position that show
// the trip's whole scheduled and measured time span, found by pressing the
// zoom buttons and moving the scroll bar as a user would, with a new drawing
// after each change.
#pragma once

#include "dbfiles/qdb.h"
#include "graphs/Canvas.h"
#include "graphs/Scaleinfo.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The View items of the window.
struct TrajectoryView {
    bool proportionalSpacing = true;    // stops placed by distance; else evenly, without the distance axis
    bool includeDetectors = false;      // beacons as objects too (never on a virtual route)
    bool extrapolatedTimetable = false; // "+" at the extrapolated arrival at stops the trip does not serve
};

// The colour of each trip: blue without a vehicle id, else the colour table
// by the vehicle's order of first appearance.
std::vector<Colour> TrajectoryColours(Qdb_handle day);

// Whether the detector item may be used for the day: not on a virtual route.
bool TrajectoryDetectorsAllowed(Qdb_handle day);

// The time range of the diagram (seconds): from the first trip's departure
// rounded down to 10 minutes to an hour after the last trip's arrival rounded
// up. Missing times give the range of the times the day has; a day without
// any gives the whole day.
void TrajectoryTimeRange(Qdb_handle day, int *tmin, int *tmax);

// Builds the coordinate object of the diagram on the canvas (the graph's x
// extent from left to width - rightMargin, y from top to height -
// bottomMargin, time downwards) with the window's zoom states (either may be
// null). fitScrollBars as for scaleinfo (on screen).
std::unique_ptr<scaleinfo> BuildTrajectoryScales(Canvas &canvas, Qdb_handle day, const TrajectoryView &view,
                                                 bool fitScrollBars, int left, int rightMargin, int width, int top,
                                                 int bottomMargin, int height, ZoomState *horizontal,
                                                 ZoomState *vertical);

// Draws every trip's paths into the plot area of graph.
void DrawTrajectories(scaleinfo &graph, Canvas &canvas, Qdb_handle day, const TrajectoryView &view);

// The whole diagram: scales, then paths. Null (and nothing drawn) without a day.
std::unique_ptr<scaleinfo> DrawTrajectoryDiagram(Canvas &canvas, Qdb_handle day, const TrajectoryView &view,
                                                 bool onScreen, int left, int rightMargin, int width, int top,
                                                 int bottomMargin, int height, ZoomState *horizontal,
                                                 ZoomState *vertical);

// The printed page: the day's caption centred at the top, the diagram below
// it within 40-pixel margins (not on screen: the scroll bars are not fitted).
std::unique_ptr<scaleinfo> PrintTrajectoryPage(Canvas &canvas, const std::string &dayCaption, Qdb_handle day,
                                               const TrajectoryView &view, int pageWidth, int pageHeight,
                                               ZoomState *horizontal, ZoomState *vertical);

// The caption of the zoom button for trip (0-based): "Zoom to trip 1" for 0.
std::string ZoomToTripCaption(int trip);

// The time span (seconds) that zooming to trip must show: from the earlier
// of its scheduled and measured start, rounded down to a minute, to the later
// of its scheduled and measured end, rounded up. False when the trip is not
// in the day or lacks a timetable time at its first or last stop.
bool TripTimeSpan(Qdb_handle day, int trip, int *lo, int *hi);

// The times shown at the top and the bottom edge of the plot of graph,
// to the minute.
void TrajectoryEdgeTimes(scaleinfo &graph, int *topTime, int *bottomTime);

// Zooms the vertical scale to trip: zooms in fully, then out until the span
// fits, then moves the scroll bar until it is shown. redraw draws the diagram
// anew from vertical and returns its coordinate object. False, with vertical
// left as the search left it, when the trip cannot be shown (see
// TripTimeSpan) or does not fit even at the widest zoom.
bool ZoomToTrip(Qdb_handle day, int trip, ZoomState &vertical, const std::function<scaleinfo *()> &redraw);
