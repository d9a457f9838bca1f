// The map without its window, on a small hand-built day: where each vehicle
// is at a moment and how late it runs, the vehicles a moment outside every
// trip leaves out, the ones whose times or places around the moment are
// missing, the legend of each colour range, what the drawing puts where, and
// the alignment's arithmetic and its saving.
#include "analysis/Map.h"

#include "basics/RouteDay.h"
#include "basics/Settings.h"
#include "graphs/RecordingCanvas.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"
#include "tools/BaseFileBuilder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using testing_support::TempDir;
using Op = RecordingCanvas::Op;

namespace {

using DayPtr = RouteDayPtr;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Four stops on a hook: (0, 0), (1000, 0), (1000, 2000), (3000, 2000), at
// 0, 1000, 3000 and 5000 m. Stop 4 lies beyond, without coordinates.
builder::ModuleDescription Stop(int m, int distance, float x, float y)
{
    builder::ModuleDescription module;
    module.stop_id = m + 1;
    module.distance = distance;
    module.name = "Stop " + std::to_string(m);
    module.short_name = std::to_string(m);
    module.geo_x = x;
    module.geo_y = y;
    return module;
}

struct Times {
    int mat, mlt, maa, mla;
};

builder::TripDescription Trip(int id, int vehicle, const std::vector<Times> &times)
{
    builder::TripDescription trip;
    trip.trip_id = id;
    trip.vehicle_id = vehicle;
    trip.flags = {true, false, false, false};
    trip.last_stop = static_cast<int>(times.size()) - 1;
    for (const Times &t : times) {
        builder::StopEventDescription stop;
        stop.mat = t.mat;
        stop.mlt = t.mlt;
        stop.maa = t.maa;
        stop.mla = t.mla;
        trip.stops.push_back(stop);
    }
    return trip;
}

constexpr int M = builder::MISSING;

builder::BaseFileDescription HookDay()
{
    builder::BaseFileDescription d;
    d.modules = {Stop(0, 0, 0, 0), Stop(1, 1000, 1000, 0), Stop(2, 3000, 1000, 2000), Stop(3, 5000, 3000, 2000),
                 Stop(4, 6000, NaN, NaN)};
    // Vehicle 12 leaves 90 s late, dwells at stop 1 from 10:03:10 to 10:04:10.
    d.trips.push_back(Trip(1, 12,
                           {{M, 36000, M, 36090},
                            {36100, 36100, 36190, 36250},
                            {36300, 36300, 36400, 36410},
                            {36500, M, 36600, M}}));
    // Vehicle 7 leaves 90 s early.
    d.trips.push_back(Trip(2, 7, {{M, 50000, M, 49910}, {50100, 50100, 50000, 50010}}));
    // Vehicle 8 has no departure from stop 1: between stops 1 and 2 it cannot be placed.
    d.trips.push_back(Trip(3, 8,
                           {{M, 60000, M, 60000}, {60100, 60100, 60100, M}, {60300, 60300, 60300, 60310}}));
    // Vehicle 9 has no arrival at stop 2: from leaving stop 1 it may be on its way or there.
    d.trips.push_back(Trip(4, 9,
                           {{M, 70000, M, 70000}, {70100, 70100, 70100, 70110}, {70300, 70300, M, 70320}}));
    // Vehicle 10 runs on to stop 4, which has no coordinates.
    d.trips.push_back(Trip(5, 10,
                           {{M, 80000, M, 80000},
                            {80100, 80100, 80100, 80100},
                            {80300, 80300, 80300, 80300},
                            {80500, 80500, 80500, 80500},
                            {80600, M, 80600, M}}));
    return d;
}

DayPtr Load(const TempDir &dir, const builder::BaseFileDescription &d)
{
    const std::string file = qdb_filename(dir.path().string().c_str(), d.line.c_str(), d.route.c_str(), d.date);
    std::string error;
    EXPECT_TRUE(builder::WriteBaseFile(d, file, &error)) << error;
    DayPtr day(qdb_load(file.c_str()));
    EXPECT_NE(day, nullptr) << qdb_error_message;
    return day;
}

class MapDay : public testing::Test {
protected:
    void SetUp() override { ResetSettings(); }
    TempDir dir;
    DayPtr day = Load(dir, HookDay());
};

TEST_F(MapDay, VehiclePositionsAndLabelsAtChosenMoments)
{
    struct Case {
        const char *name;
        int trip = 0, time = 0;
        bool drawn = false;
        double x = 0, y = 0;
        int distance = 0, stop = 0;
        bool atStop = false;
        const char *label = "";
    };
    const Case cases[] = {
        {"before its start", 0, 36089, false},
        {"at its start, 90 s late", 0, 36090, true, 0, 0, 0, 0, true, "0012 01:30"},
        {"under way to stop 1", 0, 36140, true, 500, 0, 500, 1, false, "0012 01:30"},
        {"arriving at stop 1", 0, 36190, true, 1000, 0, 1000, 1, true, "0012 01:30"},
        {"dwelling at stop 1", 0, 36220, true, 1000, 0, 1000, 1, true, "0012 02:00"},
        {"leaving stop 1", 0, 36250, true, 1000, 0, 1000, 1, true, "0012 02:30"},
        // f = 75 / 150; 2000 m, where the timetable says 10:03:20.
        {"half-way to stop 2", 0, 36325, true, 1000, 1000, 2000, 2, false, "0012 02:05"},
        // a third of the way: 1666.67 m truncated to 1666, timetable 36166 (truncated).
        {"a third of the way", 0, 36300, true, 1000, 2000.0 / 3, 1666, 2, false, "0012 02:14"},
        {"at its end", 0, 36600, true, 3000, 2000, 5000, 3, true, "0012 01:40"},
        {"after its end", 0, 36601, false},
        {"90 s early", 1, 49910, true, 0, 0, 0, 0, true, "0007 -01:30"},
        {"no departure before the moment", 2, 60200, false},
        {"no arrival where it may stand", 3, 70200, false},
        {"towards a stop without coordinates", 4, 80550, false},
        {"at a stop with coordinates before it", 4, 80500, true, 3000, 2000, 5000, 3, true, "0010 00:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Map::Vehicle> v = Map::VehicleAt(day.get(), c.trip, c.time);
        ASSERT_EQ(v.has_value(), c.drawn);
        if (!v)
            continue;
        EXPECT_NEAR(v->x, c.x, 1e-6);
        EXPECT_NEAR(v->y, c.y, 1e-6);
        EXPECT_EQ(v->distance, c.distance);
        EXPECT_EQ(v->stop, c.stop);
        EXPECT_EQ(v->atStop, c.atStop);
        EXPECT_EQ(Map::VehicleLabel(v->vehicle, v->deviation), c.label);
    }
}

TEST_F(MapDay, AMomentOutsideEveryTripHasNoVehicle)
{
    EXPECT_TRUE(Map::VehiclesAt(day.get(), 0).empty());
    EXPECT_TRUE(Map::VehiclesAt(day.get(), 30 * 3600).empty());
    EXPECT_EQ(Map::VehiclesAt(day.get(), 36220).size(), 1u);
}

TEST_F(MapDay, AMissingDistanceLeavesTheVehicleOut)
{
    builder::BaseFileDescription d = HookDay();
    d.modules[1].distance = M;
    TempDir other;
    const DayPtr without = Load(other, d);
    EXPECT_FALSE(Map::VehicleAt(without.get(), 0, 36140)) << "between stops 0 and 1";
    EXPECT_FALSE(Map::VehicleAt(without.get(), 0, 36220)) << "at stop 1";
}

TEST(MapLegend, RunsFromEarlyToLateInTheRangesSteps)
{
    const std::vector<Map::LegendEntry> large = Map::Legend(Map::COLOUR_RANGE_LARGE);
    ASSERT_EQ(large.size(), 11u);
    EXPECT_EQ(large.front().text, "10:00 early");
    EXPECT_EQ(large[1].text, "08:00 early");
    EXPECT_EQ(large[5].text, "00:00 ");
    EXPECT_EQ(large.back().text, "10:00 late");
    EXPECT_EQ(large.front().colour, RgbColour(255, 0, 0));
    EXPECT_EQ(large[5].colour, RgbColour(0, 255, 0));
    EXPECT_EQ(large.back().colour, RgbColour(0, 0, 255));

    const std::vector<Map::LegendEntry> three = Map::Legend(Map::COLOUR_RANGE_THREE);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].text, "01:00 early");
    EXPECT_EQ(three[1].text, "00:00 ");
    EXPECT_EQ(three[2].text, "01:00 late");
    EXPECT_EQ(Map::Legend(Map::COLOUR_RANGE_SMALL).size(), 11u) << "1-minute steps up to 300 s";

    // Half the range late is half-way from green to blue.
    EXPECT_EQ(Map::DeviationColour(150, 300), RgbColour(0, 255, 254));
    EXPECT_EQ(Map::DeviationColour(-900, 300), RgbColour(255, 0, 0)) << "beyond the range clamped";
}

TEST_F(MapDay, StopBoxAndTitle)
{
    const std::optional<Map::StopBox> box = Map::StopBoxOf(day.get());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->minX, 0);
    EXPECT_EQ(box->maxX, 3000);
    EXPECT_EQ(box->minY, 0);
    EXPECT_EQ(box->maxY, 2000);
    EXPECT_EQ(Map::Title(day.get(), 36300), "Line 12  route 3  time 10:05  schedule date 2008/06/17");
}

// The drawing at 10:05:25: the route through the four placed stops, a
// circle per stop, vehicle 12 half-way between stops 1 and 2 with its label
// in its colour, the legend at the right.
TEST_F(MapDay, DrawsRouteStopsVehiclesAndLegend)
{
    RecordingCanvas canvas(1000, 800, 96);
    Map::View view;
    view.time = 36325;
    const auto graph = Map::DrawImage(canvas, day.get(), view, true, 10, 10, 1000, 10, 10, 800, nullptr, nullptr);
    ASSERT_NE(graph, nullptr);
    FitTextFont(canvas, "", -1, -1);
    const int h = canvas.textWidth("o") / 2;

    // The stops: x 0 .. 3000 along the bottom, y 2000 (north) at the top.
    EXPECT_EQ(graph->scales[1].lo, 0);
    EXPECT_EQ(graph->scales[1].hi, 3000);
    EXPECT_EQ(graph->scales[2].lo, 2000);
    EXPECT_EQ(graph->scales[2].hi, 0);
    EXPECT_LT(graph->topix(2, 2000), graph->topix(2, 0));

    int stopCircles = 0, vehicleCircles = 0;
    for (const RecordingCanvas::Record &r : canvas.recordsOf(Op::Ellipse)) {
        if (r.rect.width() == 2 * h && r.pen.colour == clGray)
            ++stopCircles;
        if (r.rect.width() == 4 * h && r.brush.colour == clBlack) {
            ++vehicleCircles;
            EXPECT_EQ((r.rect.left + r.rect.right) / 2, graph->topix(1, 1000));
            EXPECT_EQ((r.rect.top + r.rect.bottom) / 2, graph->topix(2, 1000));
        }
    }
    EXPECT_EQ(stopCircles, 4) << "stop 4 has no coordinates";
    EXPECT_EQ(vehicleCircles, 1);

    // The route: three thick lines between the four placed stops.
    int routeLines = 0;
    for (const RecordingCanvas::Record &r : canvas.recordsOf(Op::Line))
        routeLines += r.pen.width > 1;
    EXPECT_EQ(routeLines, 3);

    bool label = false, legendTop = false, stopName = false;
    for (const RecordingCanvas::Record &r : canvas.recordsOf(Op::Text)) {
        if (r.text == "0012 02:05") {
            label = true;
            EXPECT_EQ(r.font.colour, Map::DeviationColour(125, 300));
        }
        legendTop |= r.text == "05:00 late";
        stopName |= r.text == "Stop 2";
    }
    EXPECT_TRUE(label);
    EXPECT_TRUE(legendTop);
    EXPECT_TRUE(stopName);

    // While an alignment waits for a point only the map, the axes and the legend are drawn.
    RecordingCanvas aligning(1000, 800, 96);
    view.aligning = true;
    Map::DrawImage(aligning, day.get(), view, true, 10, 10, 1000, 10, 10, 800, nullptr, nullptr);
    EXPECT_EQ(aligning.count(Op::Ellipse), 0u);
    bool legend = false;
    for (const RecordingCanvas::Record &r : aligning.recordsOf(Op::Text))
        legend |= r.text == "05:00 early";
    EXPECT_TRUE(legend);

    EXPECT_EQ(Map::DrawImage(aligning, nullptr, view, true, 10, 10, 1000, 10, 10, 800, nullptr, nullptr), nullptr);
}

// While a bitmap is aligned it fills the unit square, ticked every 0.1 on
// both axes: each tick says which tenth it is.
TEST_F(MapDay, TheUnitSquareOfAnAlignmentIsTickedInTenths)
{
    RecordingCanvas canvas(1000, 800, 96);
    const std::filesystem::path bitmap = dir / "street.bmp";
    std::ofstream(bitmap) << "BM";
    CanvasImage picture;
    picture.width = 2;
    picture.height = 2;
    picture.pixels.assign(4, clGreen);
    canvas.imageFiles[bitmap] = picture;
    const MapSource street{bitmap, Map::UNIT_SQUARE};
    Map::View view;
    view.aligning = true;
    view.map = &street;
    const auto graph = Map::DrawImage(canvas, day.get(), view, true, 10, 10, 1000, 10, 10, 800, nullptr, nullptr);
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(canvas.count(Op::StretchDraw), 1u);

    std::vector<std::string> bottom, left;
    for (const RecordingCanvas::Record &r : canvas.recordsOf(Op::Text)) {
        if (r.from.y > graph->axispos(1) && r.from.y < graph->axispos(1) + 40)
            bottom.push_back(r.text);
        else if (r.from.x < graph->axispos(2) && r.from.y < graph->axispos(1) && !r.font.turned)
            left.push_back(r.text);
    }
    const std::vector<std::string> tenths = {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5",
                                             "0.6", "0.7", "0.8", "0.9", "1.0"};
    EXPECT_EQ(bottom, tenths);
    EXPECT_EQ(left, tenths);
}

// ---- Alignment ----

TEST(MapAlignment, TwoClickedPointsGiveTheMapRange)
{
    const Map::AlignPoint first{0.25f, 0.75f, 1000, 5000};
    const Map::AlignPoint second{0.75f, 0.25f, 3000, 3000};
    MapRange range;
    ASSERT_TRUE(Map::AlignedRange(Map::UNIT_SQUARE, first, second, &range));
    EXPECT_DOUBLE_EQ(range.left, 0);
    EXPECT_DOUBLE_EQ(range.right, 4000);
    EXPECT_DOUBLE_EQ(range.bottom, 2000);
    EXPECT_DOUBLE_EQ(range.top, 6000);

    // On a map already aligned, the same two points give the same range back.
    const Map::AlignPoint again1{1000, 5000, 1000, 5000};
    const Map::AlignPoint again2{3000, 3000, 3000, 3000};
    MapRange same;
    ASSERT_TRUE(Map::AlignedRange(range, again1, again2, &same));
    EXPECT_DOUBLE_EQ(same.left, 0);
    EXPECT_DOUBLE_EQ(same.top, 6000);
}

TEST(MapAlignment, PointsThatDoNotDetermineTheRangeAreRefused)
{
    struct Case {
        const char *name;
        Map::AlignPoint second;
    };
    const Map::AlignPoint first{0.25f, 0.75f, 1000, 5000};
    const Case cases[] = {
        {"same true x", {0.75f, 0.25f, 1000, 3000}},
        {"same true y", {0.75f, 0.25f, 3000, 5000}},
        {"same clicked x", {0.25f, 0.25f, 3000, 3000}},
        {"same clicked y", {0.75f, 0.75f, 3000, 3000}},
        {"too far for map.ini", {0.2500001f, 0.25f, 3e9f, 3000}},
    };
    for (const Case &c : cases) {
        MapRange range{7, 8, 9, 10};
        EXPECT_FALSE(Map::AlignedRange(Map::UNIT_SQUARE, first, c.second, &range)) << c.name;
        EXPECT_EQ(range.left, 7) << c.name;
        EXPECT_TRUE(std::isfinite(range.right)) << c.name;
    }
}

std::string Bytes(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const std::filesystem::path &file, const std::string &bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

TEST(MapAlignment, SavingReplacesBothFilesOrNeither)
{
    TempDir dir;
    const std::filesystem::path bitmap = dir / "map.bmp", ini = dir / "map.ini";
    Write(bitmap, "old bitmap");
    Write(ini, "[MapRange]\nLeft=1\nRight=2\nBottom=3\nTop=4\n");
    Write(dir / "street.bmp", "new bitmap");
    const MapRange range{0, 4000, 2000, 6000};
    std::string error;

    // The new bitmap cannot be read: nothing changes.
    EXPECT_FALSE(Map::SaveAlignedMap(dir.path(), dir / "missing.bmp", range, &error));
    EXPECT_NE(error.find("missing.bmp"), std::string::npos) << error;
    EXPECT_EQ(Bytes(bitmap), "old bitmap");
    EXPECT_EQ(Bytes(ini), "[MapRange]\nLeft=1\nRight=2\nBottom=3\nTop=4\n");

    // "map.ini" cannot be written: the bitmap stays too. A file-size limit
    // that the copies of the new bitmap (10 bytes) and of the old "map.ini"
    // (41 bytes) stay within and the new "map.ini" (50 bytes) passes.
    error.clear();
    {
        testing_support::FileSizeLimit limit(45);
        ASSERT_TRUE(limit.set());
        EXPECT_FALSE(Map::SaveAlignedMap(dir.path(), dir / "street.bmp", range, &error));
    }
    EXPECT_NE(error.find("map.ini\" was not saved: " + std::string(std::strerror(EFBIG))), std::string::npos)
        << error;
    EXPECT_EQ(Bytes(bitmap), "old bitmap");
    EXPECT_EQ(Bytes(ini), "[MapRange]\nLeft=1\nRight=2\nBottom=3\nTop=4\n");
    EXPECT_EQ(testing_support::DirectoryNames(dir.path()),
              (std::vector<std::string>{"map.bmp", "map.ini", "street.bmp"}));

    // Both written, and no temporary file left.
    ASSERT_TRUE(Map::SaveAlignedMap(dir.path(), dir / "street.bmp", range, &error)) << error;
    EXPECT_EQ(Bytes(bitmap), "new bitmap");
    MapRange read;
    ASSERT_TRUE(ReadMapRange(ini, &read, &error)) << error;
    EXPECT_EQ(read.left, 0);
    EXPECT_EQ(read.right, 4000);
    EXPECT_EQ(read.bottom, 2000);
    EXPECT_EQ(read.top, 6000);
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 3) << "map.bmp, map.ini and the chosen bitmap";

    // The route's own bitmap chosen again: only the range changes.
    const MapRange other{1, 2, 3, 4};
    ASSERT_TRUE(Map::SaveAlignedMap(dir.path(), bitmap, other, &error)) << error;
    EXPECT_EQ(Bytes(bitmap), "new bitmap");
    ASSERT_TRUE(ReadMapRange(ini, &read, &error));
    EXPECT_EQ(read.top, 4);
}

TEST(MapAlignment, BitmapThatCannotBeReplacedPutsTheOldSettingsBackOrSaysSo)
{
    const std::string oldSettings = "[MapRange]\nLeft=1\nRight=2\nBottom=3\nTop=4\n";
    const MapRange range{0, 4000, 2000, 6000};

    // "map.bmp" is a directory: the bitmap cannot be replaced, the old
    // "map.ini" goes back and the message names the bitmap alone.
    {
        TempDir dir;
        std::filesystem::create_directories(dir / "map.bmp" / "inside");
        Write(dir / "map.ini", oldSettings);
        Write(dir / "street.bmp", "new bitmap");
        std::string error;
        EXPECT_FALSE(Map::SaveAlignedMap(dir.path(), dir / "street.bmp", range, &error));
        EXPECT_NE(error.find("map.bmp"), std::string::npos) << error;
        EXPECT_EQ(error.find("may not match"), std::string::npos) << error;
        EXPECT_EQ(Bytes(dir / "map.ini"), oldSettings);
        EXPECT_FALSE(std::filesystem::exists(dir / "map.ini.old"));
        EXPECT_FALSE(std::filesystem::exists(dir / "map.bmp.new"));
    }

    // No rename succeeds: neither the bitmap nor the old "map.ini" can be
    // put in place. Both are named, and the old calibration is kept.
    {
        TempDir dir;
        Write(dir / "map.bmp", "old bitmap");
        Write(dir / "map.ini", oldSettings);
        Write(dir / "street.bmp", "new bitmap");
        const Map::FileRename failing = [](const std::filesystem::path &, const std::filesystem::path &,
                                           std::error_code &ec) { ec = std::make_error_code(std::errc::io_error); };
        std::string error;
        EXPECT_FALSE(Map::SaveAlignedMap(dir.path(), dir / "street.bmp", range, &error, failing));
        for (const char *named : {"map.bmp\"", "map.ini\"", "may not match", "map.ini.old"})
            EXPECT_NE(error.find(named), std::string::npos) << named << " in " << error;
        EXPECT_EQ(Bytes(dir / "map.bmp"), "old bitmap");
        EXPECT_EQ(Bytes(dir / "map.ini.old"), oldSettings);
        EXPECT_EQ(testing_support::DirectoryNames(dir.path()),
                  (std::vector<std::string>{"map.bmp", "map.ini", "map.ini.old", "street.bmp"}));
    }
}

} // namespace
