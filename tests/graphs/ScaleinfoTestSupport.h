// Helpers for the coordinate object's tests: a small day with unevenly
// spaced stops and three trips, the line-route directory pointed at a
// temporary directory for the map files, and a graph built with the usual
// arguments on a RecordingCanvas (10 pixels per character, 20 per line).
#pragma once

#include "basics/Globals.h"
#include "basics/RouteDay.h"
#include "dbfiles/qdb.h"
#include "graphs/RecordingCanvas.h"
#include "graphs/Scaleinfo.h"
#include "support/TempDir.h"
#include "tools/BaseFileBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace scaletest {

using DayPtr = RouteDayPtr;

// Stops A..E at 0, 400, 1000, 1800 and 3000 metres.
inline const int STOP_DISTANCES[] = {0, 400, 1000, 1800, 3000};
// Trips departing their first stop at 06:00, 06:20 and 06:40; the second
// runs from stop 1 on. Each stop takes 3 minutes more.
inline const int TRIP_DEPARTURES[] = {6 * 3600, 6 * 3600 + 1200, 6 * 3600 + 2400};

inline builder::BaseFileDescription GraphDayDescription()
{
    builder::BaseFileDescription d;
    d.date = 20080617;
    for (int m = 0; m < 5; ++m) {
        builder::ModuleDescription module;
        module.stop_id = 100 + m;
        module.distance = STOP_DISTANCES[m];
        module.name = std::string("Stop ") + static_cast<char>('A' + m);
        module.short_name = std::string(1, static_cast<char>('A' + m));
        d.modules.push_back(module);
    }
    for (int t = 0; t < 3; ++t) {
        builder::TripDescription trip;
        trip.trip_id = 1 + t;
        trip.vehicle_id = 7;
        trip.first_stop = t == 1 ? 1 : 0;
        trip.last_stop = 4;
        trip.stops.resize(5);
        for (int m = trip.first_stop; m <= 4; ++m) {
            builder::StopEventDescription &stop = trip.stops[static_cast<std::size_t>(m)];
            stop.mlt = TRIP_DEPARTURES[t] + 180 * (m - trip.first_stop);
            stop.mat = m == trip.first_stop ? builder::MISSING : stop.mlt - 30;
        }
        d.trips.push_back(trip);
    }
    return d;
}

// The day above, written and loaded (trips in file order = by departure).
inline DayPtr LoadGraphDay(const testing_support::TempDir &dir)
{
    const std::string file = (dir / "day.qdb").string();
    std::string error;
    EXPECT_TRUE(builder::WriteBaseFile(GraphDayDescription(), file, &error)) << error;
    DayPtr day(qdb_load(file.c_str()));
    EXPECT_NE(day, nullptr) << qdb_error_message;
    return day;
}

// Points LineRouteDirectory at a directory for the test's life.
class LineRouteDirectoryScope {
public:
    explicit LineRouteDirectoryScope(const std::filesystem::path &directory) : previous_(LineRouteDirectory)
    {
        LineRouteDirectory = directory;
    }
    ~LineRouteDirectoryScope() { LineRouteDirectory = previous_; }

private:
    std::filesystem::path previous_;
};

// One scale's arguments.
struct ScaleArgs {
    scalekind kind = 0;
    float min = 0;
    float max = 0;
    std::string label;
};

// A graph's arguments with the usual defaults: 1000 x 800, plot from x 0 to
// 1000 and y 800 (lo) to 0, no zoom, no title, no header.
struct GraphArgs {
    CanvasSize panel{1000, 800};
    bool fitScrollBars = false;
    ScaleArgs top, bottom, left, right;
    int xA = 0, xB = 1000, xSpare = 0;
    ZoomState *xZoom = nullptr;
    int yA = 800, yB = 0, ySpare = 0;
    ZoomState *yZoom = nullptr;
    std::string title;
    const DaysUsed *summary = nullptr;
};

inline std::unique_ptr<scaleinfo> BuildGraph(Canvas &canvas, Qdb_handle day, const GraphArgs &a)
{
    return std::make_unique<scaleinfo>(canvas, day, a.panel, a.fitScrollBars, a.top.kind, a.top.min, a.top.max,
                                       a.top.label, a.bottom.kind, a.bottom.min, a.bottom.max, a.bottom.label, a.xA,
                                       a.xB, a.xSpare, a.xZoom, a.left.kind, a.left.min, a.left.max, a.left.label,
                                       a.right.kind, a.right.min, a.right.max, a.right.label, a.yA, a.yB, a.ySpare,
                                       a.yZoom, a.title, a.summary);
}

// A canvas of the given size with the graph font: 10 pixels per character.
inline RecordingCanvas GraphCanvas(int width = 1000, int height = 800)
{
    RecordingCanvas canvas(width, height, 96);
    canvas.font.size = 10;
    return canvas;
}

// The free scale: values as given, no rounding.
constexpr scalekind FREE = 0x1919;

// The texts drawn, in order.
inline std::vector<std::string> Texts(const RecordingCanvas &canvas)
{
    std::vector<std::string> texts;
    for (const auto &r : canvas.recordsOf(RecordingCanvas::Op::Text))
        texts.push_back(r.text);
    return texts;
}

} // namespace scaletest
