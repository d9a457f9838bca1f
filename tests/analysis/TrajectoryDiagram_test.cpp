// The time-distance diagram drawn on a RecordingCanvas: the measured paths of
// a generated day against the generator's truth file, vehicle colours,
// spacing, beacons, days without trips, and the zoom to one trip.
#include "analysis/TrajectoryDiagram.h"

#include "basics/RouteDay.h"
#include "basics/Settings.h"
#include "graphs/RecordingCanvas.h"
#include "support/TempDir.h"
#include "tools/BaseFileBuilder.h"
#include "tools/SampleCompany.h"
#include "tools/TruthReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <tuple>

using testing_support::TempDir;
using Op = RecordingCanvas::Op;

namespace {

// Tests the trajectory diagram functions by drawing onto a RecordingCanvas and inspecting the
// recorded line, ellipse and text operations. Days come from one of two sources. One is a seeded
// sample company, whose truth file gives the expected measured times. The other is small base
// files written by the builder with chosen stops, beacons and timetables. Most tests first build
// scales with BuildTrajectoryScales, clear the recorded operations, then call DrawTrajectories;
// others go through DrawTrajectoryDiagram, PrintTrajectoryPage or ZoomToTrip in one call. Each
// loaded day is held in a DayPtr, so qdb_close runs when a test ends, also after a failed ASSERT.
struct DayCloser {
    void operator()(day *d) const { qdb_close(d); }
};
using DayPtr = std::unique_ptr<day, DayCloser>;

// The canvas size, also passed as the right and bottom bounds of every diagram call, so the plot
// fills the canvas.
constexpr int WIDTH = 1200;
constexpr int HEIGHT = 900;

RecordingCanvas DiagramCanvas()
{
    // All text measurements in these tests, label widths and circle sizes included, depend on this
    // resolution and font size.
    RecordingCanvas canvas(WIDTH, HEIGHT, 96);
    canvas.font.size = 10;
    return canvas;
}

std::unique_ptr<scaleinfo> Scales(Canvas &canvas, Qdb_handle day, const TrajectoryView &view,
                                  ZoomState *vertical = nullptr)
{
    // Uses the same arguments the tests pass to DrawTrajectoryDiagram; vertical defaults to null,
    // so no zoom state is given.
    return BuildTrajectoryScales(canvas, day, view, true, 10, 10, WIDTH, 10, 10, HEIGHT, nullptr, vertical);
}

// One drawn or expected line with its colour; the ordering and equality let both lists be sorted
// and compared whole, whatever order the lines were drawn in.
struct Segment {
    CanvasPoint from, to;
    Colour colour;
    bool operator<(const Segment &o) const
    {
        return std::tie(from.x, from.y, to.x, to.y, colour) < std::tie(o.from.x, o.from.y, o.to.x, o.to.y, o.colour);
    }
    bool operator==(const Segment &) const = default;
};

// Lets gtest print mismatched segments, with the colour in hex.
std::ostream &operator<<(std::ostream &out, const Segment &s)
{
    return out << "(" << s.from.x << "," << s.from.y << ")-(" << s.to.x << "," << s.to.y << ") colour " << std::hex
               << s.colour << std::dec;
}

// The solid thin lines drawn: the measured paths. Lines of no length (a
// path's first point, a stop left when it was reached) are left out.
std::vector<Segment> MeasuredSegments(const RecordingCanvas &canvas)
{
    std::vector<Segment> segments;
    // Dotted lines and lines wider than one pixel are not measured paths; a zero-length line has
    // no counterpart in the expected list, which skips repeated points too.
    for (const auto &r : canvas.recordsOf(Op::Line))
        if (r.pen.style == PenStyle::Solid && r.pen.width == 1 && !(r.from == r.to))
            segments.push_back({r.from, r.to, r.pen.colour});
    return segments;
}

// A day's route of four stops a kilometre apart, without trips.
builder::BaseFileDescription FourStopsKilometreApart()
{
    builder::BaseFileDescription d;
    for (int m = 0; m < 4; ++m) {
        builder::ModuleDescription module;
        module.stop_id = m + 1;
        module.distance = 1000 * m;
        module.short_name = std::to_string(m);
        d.modules.push_back(module);
    }
    return d;
}

// The name a base file of the day must have to be opened as the main window does.
std::string DayFileName(const TempDir &dir, const builder::BaseFileDescription &d)
{
    // qdb_filename builds the name from the directory and the description's line, route and date.
    return qdb_filename(dir.path().string().c_str(), d.line.c_str(), d.route.c_str(), d.date);
}

// A generated company of one line route over a few days, with its truth file.
struct SampleDays {
    TempDir dir;
    sample::Options options;
    std::vector<truth::Record> records;
    // False when generation or reading the truth failed; every test checks it before using
    // records.
    bool made = false;

    SampleDays()
    {
        options.seed = 11;
        options.out = (dir / "company").string();
        options.from = 20210104;
        options.to = 20210105;
        options.routes = 1;
        options.truth = (dir / "truth.jsonl").string();
        sample::Summary summary;
        std::string error;
        int badLine = 0;
        // The truth file is read only after the company was written, by the order of &&.
        made = sample::MakeSampleCompany(options, &summary, &error) &&
               truth::ReadFile(options.truth, &records, &badLine);
        // EXPECT rather than ASSERT, since a constructor cannot return early on failure.
        EXPECT_TRUE(made) << error << " truth line " << badLine;
    }
};

TEST(TrajectoryDiagram, OneMeasuredPathPerTripThroughItsRecordedTimes)
{
    SampleDays sample;
    ASSERT_TRUE(sample.made);
    int daysChecked = 0;
    // Each day record names one generated base file; trip records are matched to it by date.
    for (const truth::Record &dayRecord : sample.records) {
        if (truth::Str(dayRecord, "type") != "day")
            continue;
        const std::string file = (std::filesystem::path(sample.options.out) / truth::Str(dayRecord, "file")).string();
        SCOPED_TRACE(file);
        // Loaded sorted; the loop below walks trips by this sorted index t and finds each one's
        // truth by its company code.
        DayPtr day(QDB_load_and_sort(file.c_str()));
        ASSERT_NE(day, nullptr) << qdb_error_message;
        const int date = static_cast<int>(truth::Int(dayRecord, "date"));

        // The truth's trips by their id, and the day's sorted order by id.
        std::map<int, const truth::Record *> truthTrips;
        for (const truth::Record &r : sample.records)
            if (truth::Str(r, "type") == "trip" && truth::Int(r, "date") == date)
                truthTrips[static_cast<int>(truth::Int(r, "trip_id"))] = &r;
        // The day must hold exactly the truth's trips of that date, so that at() below finds each
        // one.
        ASSERT_EQ(static_cast<int>(truthTrips.size()), qdb_nth(day.get()));

        RecordingCanvas canvas = DiagramCanvas();
        const TrajectoryView view;
        auto graph = Scales(canvas, day.get(), view);
        // Pixel rows of the two ends of the time axis; every expected point must fall between
        // them.
        const int top = graph->axispos(0), bottom = graph->axispos(1);
        // Cleared so that only what DrawTrajectories records is inspected.
        canvas.records.clear();
        DrawTrajectories(*graph, canvas, day.get(), view);

        // Expected from the truth: colours by the vehicles' first appearance
        // in departure order, points at each stop's recorded arrival and
        // departure, joined in order.
        std::map<int, Colour> vehicleColours;
        std::vector<Segment> expected;
        int pathsExpected = 0;
        for (int t = 0; t < qdb_nth(day.get()); ++t) {
            const truth::Record &trip = *truthTrips.at(qdb_trip_company_code(day.get(), t));
            const int vehicle = static_cast<int>(truth::Int(trip, "vehicle_id"));
            // A trip with vehicle -1 is drawn blue; vehicles get palette colours in order of first
            // appearance, repeating every ten.
            Colour colour = clBlue;
            if (vehicle != -1) {
                if (!vehicleColours.count(vehicle))
                    vehicleColours[vehicle] = ColorPalette[vehicleColours.size() % 10];
                colour = vehicleColours[vehicle];
            }
            const int firstStop = static_cast<int>(truth::Int(trip, "first_stop"));
            const std::vector<int64_t> maa = truth::Ints(trip, "MAA"), mla = truth::Ints(trip, "MLA");
            std::vector<CanvasPoint> points;
            for (std::size_t i = 0; i < maa.size(); ++i) {
                // Index i counts stops from the trip's first stop, so x is that stop's place on
                // the distance axis.
                const int x = graph->topix(0, static_cast<float>(firstStop + static_cast<int>(i)));
                for (int64_t time : {maa[i], mla[i]})
                    if (time >= 0)
                        points.push_back({x, graph->topix(3, static_cast<float>(time))});
            }
            const bool inside = std::all_of(points.begin(), points.end(),
                                            [&](CanvasPoint p) { return p.y >= top && p.y <= bottom; });
            ASSERT_TRUE(inside) << "trip " << t << " runs out of the day's time range";
            // A trip with fewer than two points draws no line, so it adds no path.
            pathsExpected += points.size() >= 2;
            for (std::size_t i = 1; i < points.size(); ++i)
                if (!(points[i - 1] == points[i]))
                    expected.push_back({points[i - 1], points[i], colour});
        }
        std::vector<Segment> drawn = MeasuredSegments(canvas);
        // Paths: runs of segments each starting where the one before ended.
        int paths = 0;
        // A new path starts wherever a segment does not begin at the previous one's end or changes
        // colour. The count therefore relies on each trip being drawn as one unbroken run.
        for (std::size_t i = 0; i < drawn.size(); ++i)
            paths += i == 0 || !(drawn[i].from == drawn[i - 1].to) || drawn[i].colour != drawn[i - 1].colour;
        EXPECT_EQ(paths, pathsExpected);
        // Once paths are counted, order no longer matters; sorting compares the segments as sets.
        std::sort(drawn.begin(), drawn.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(drawn, expected);
        // Keeps the comparison from passing on two near-empty lists.
        EXPECT_GT(expected.size(), 100u);
        // The scheduled paths are dotted.
        int dotted = 0;
        for (const auto &r : canvas.recordsOf(Op::Line))
            dotted += r.pen.style == PenStyle::Dot;
        // The scheduled paths must be there too, drawn with the dotted pen.
        EXPECT_GT(dotted, 100);
        ++daysChecked;
    }
    // Fails if the truth file held no day record at all.
    EXPECT_GE(daysChecked, 1);
}

// ---- Small days of the builder ---------------------------------------------------------------

// Stops at 0, 1000, 3000 and 6000 m, a beacon at 2000 m; trips as given:
// (vehicle, departure from stop 0; 5 minutes to each next stop; recorded
// 30 s late; beacon passing recorded when told).
struct TripPlan {
    // The trip's vehicle_id; -1 gives a trip without a vehicle.
    int vehicle;
    // Scheduled departure from stop 0, in seconds after midnight.
    int departure;
    // When false, the beacon passing is written as MISSING.
    bool beaconRecorded = true;
};

DayPtr BuilderDay(const TempDir &dir, const std::vector<TripPlan> &plans)
{
    builder::BaseFileDescription d;
    // Uneven gaps of 1, 2 and 3 km make proportional and even spacing differ.
    const int distances[] = {0, 1000, 3000, 6000};
    for (int m = 0; m < 4; ++m) {
        builder::ModuleDescription module;
        module.stop_id = m + 1;
        module.distance = distances[m];
        module.name = "Stop " + std::to_string(m);
        module.short_name = std::to_string(m);
        d.modules.push_back(module);
    }
    // A beacon at 2000 m, half way between stops 1 and 2.
    d.beacons.push_back({77, 2000});
    int id = 1;
    for (const TripPlan &plan : plans) {
        builder::TripDescription trip;
        trip.trip_id = id++;
        trip.vehicle_id = plan.vehicle;
        trip.last_stop = 3;
        trip.stops.resize(4);
        for (int m = 0; m < 4; ++m) {
            builder::StopEventDescription &stop = trip.stops[static_cast<std::size_t>(m)];
            // For departure 21600 at stop 1: mlt 21900, mat 21880, maa 21910, mla 21930; stop 0
            // has neither mat nor maa.
            stop.mlt = plan.departure + 300 * m;
            stop.mat = m == 0 ? builder::MISSING : stop.mlt - 20;
            stop.maa = m == 0 ? builder::MISSING : stop.mat + 30;
            stop.mla = stop.mlt + 30;
        }
        // A recorded passing at +480 lies between stop 1's mla (+330) and stop 2's maa (+610).
        trip.mpma = {plan.beaconRecorded ? plan.departure + 480 : builder::MISSING};
        d.trips.push_back(trip);
    }
    const std::string file = (dir / "day.qdb").string();
    std::string error;
    EXPECT_TRUE(builder::WriteBaseFile(d, file, &error)) << error;
    // Loaded without sorting; each test's plans are already in departure order.
    DayPtr day(qdb_load(file.c_str()));
    EXPECT_NE(day, nullptr) << qdb_error_message;
    return day;
}

TEST(TrajectoryDiagram, VehicleColoursByFirstAppearance)
{
    TempDir dir;
    // Vehicles in order: none, 50, 51, 50 again, then 100 to 109. 100 is the third distinct
    // vehicle and gets ColorPalette[2]; 108, at index 12, is the eleventh and wraps to
    // ColorPalette[0].
    std::vector<TripPlan> plans{{-1, 21600}, {50, 21900}, {51, 22200}, {50, 22500}};
    for (int v = 0; v < 10; ++v)
        plans.push_back({100 + v, 23000 + 60 * v});
    DayPtr day = BuilderDay(dir, plans);
    const std::vector<Colour> colours = TrajectoryColours(day.get());
    ASSERT_EQ(colours.size(), plans.size());
    EXPECT_EQ(colours[0], clBlue) << "no vehicle";
    EXPECT_EQ(colours[1], ColorPalette[0]);
    EXPECT_EQ(colours[2], ColorPalette[1]);
    EXPECT_EQ(colours[3], ColorPalette[0]) << "the same vehicle again";
    EXPECT_EQ(colours[4], ColorPalette[2]);
    EXPECT_EQ(colours[12], ColorPalette[0]) << "the eleventh vehicle starts the table again";
    EXPECT_EQ(colours[13], ColorPalette[1]);
}

TEST(TrajectoryDiagram, TimeRangeFromFirstDepartureToAnHourAfterTheLastArrival)
{
    TempDir dir;
    // The first departure at 06:02:05 gives tmin 06:00.
    DayPtr day = BuilderDay(dir, {{1, 6 * 3600 + 125}, {2, 20 * 3600 + 10}});
    int tmin = 0, tmax = 0;
    TrajectoryTimeRange(day.get(), &tmin, &tmax);
    EXPECT_EQ(tmin, 6 * 3600);
    // Last arrival 20:00:10 + 15 min - 20 s = 20:14:50; an hour on, up to 10 minutes: 21:20.
    EXPECT_EQ(tmax, 21 * 3600 + 1200);
}

TEST(TrajectoryDiagram, WithoutProportionalSpacingStopsAreEvenAndThereIsNoDistanceAxis)
{
    TempDir dir;
    DayPtr day = BuilderDay(dir, {{1, 21600}});
    RecordingCanvas canvas = DiagramCanvas();
    TrajectoryView view;
    auto graph = Scales(canvas, day.get(), view);
    EXPECT_EQ(graph->scales[1].kind, 0x0606u);
    // Stop 1 lies 1000 of 6000 m from stop 0, so its gap is a sixth of the span to stop 3; the
    // tolerance allows pixel rounding.
    EXPECT_NEAR(graph->topix(0, 1) - graph->topix(0, 0), (graph->topix(0, 3) - graph->topix(0, 0)) / 6.0, 1);
    view.proportionalSpacing = false;
    graph = Scales(canvas, day.get(), view);
    EXPECT_EQ(graph->scales[1].kind, 0u);
    // With even spacing, stop 1 is one of three equal gaps.
    EXPECT_NEAR(graph->topix(0, 1) - graph->topix(0, 0), (graph->topix(0, 3) - graph->topix(0, 0)) / 3.0, 1);
}

TEST(TrajectoryDiagram, BeaconWithoutPassingIsCircledAtTheInterpolatedTime)
{
    TempDir dir;
    DayPtr day = BuilderDay(dir, {{1, 21600, true}, {2, 22800, false}});
    RecordingCanvas canvas = DiagramCanvas();
    TrajectoryView view;
    view.includeDetectors = true;
    auto graph = Scales(canvas, day.get(), view);
    EXPECT_EQ(graph->scales[0].kind, 0x10303u);
    canvas.records.clear();
    DrawTrajectories(*graph, canvas, day.get(), view);
    const auto circles = canvas.recordsOf(Op::Ellipse);
    // The first trip's passing is recorded at +480, so only the second trip gets a circle.
    ASSERT_EQ(circles.size(), 1u) << "only the unrecorded passing";
    // Beacon at 2000 m between the departure from stop 1 (22800 + 330) and
    // the arrival at stop 2 (22800 + 610): half way, 23270.
    const int beacon = qdb_object_number(day.get(), 0, QDB_BEACON, QDB_MODULE | QDB_BEACON);
    const int x = graph->topix(0, static_cast<float>(beacon));
    const int y = graph->topix(3, 23270);
    const CanvasRect r = circles[0].rect;
    EXPECT_EQ((r.left + r.right) / 2, x);
    EXPECT_EQ((r.top + r.bottom) / 2, y);
    // The width is twice half the width of "o" in integer division, so an odd text width loses one
    // pixel.
    EXPECT_EQ(r.right - r.left, 2 * (canvas.textWidth("o") / 2));
    // The measured path of that trip runs through the interpolated point too.
    bool through = false;
    for (const Segment &s : MeasuredSegments(canvas))
        through = through || (s.to.x == x && s.to.y == y);
    EXPECT_TRUE(through);

    // Without detectors: no beacons, no circles.
    view.includeDetectors = false;
    canvas.records.clear();
    // The one-call entry point builds its own scales; with detectors off, no beacon is circled.
    DrawTrajectoryDiagram(canvas, day.get(), view, true, 10, 10, WIDTH, 10, 10, HEIGHT, nullptr, nullptr);
    EXPECT_EQ(canvas.count(Op::Ellipse), 0u);
}

TEST(TrajectoryDiagram, ExtrapolatedTimetableMarksStopsTheTripDoesNotServe)
{
    TempDir dir;
    builder::BaseFileDescription d = FourStopsKilometreApart();
    for (int t = 0; t < 2; ++t) {
        builder::TripDescription trip;
        trip.trip_id = t + 1;
        trip.first_stop = t == 0 ? 0 : 1; // the second trip starts at stop 1
        trip.last_stop = 3;
        trip.stops.resize(4);
        for (int m = trip.first_stop; m < 4; ++m) {
            // Trip 1 runs from 06:00, 300 s per stop; trip 2 runs half an hour later from stop 1
            // and leaves stop 0 unset.
            trip.stops[static_cast<std::size_t>(m)].mlt = 21600 + 1800 * t + 300 * m;
            trip.stops[static_cast<std::size_t>(m)].mat = 21600 + 1800 * t + 300 * m - 20;
        }
        d.trips.push_back(trip);
    }
    const std::string file = DayFileName(dir, d);
    std::string error;
    ASSERT_TRUE(builder::WriteBaseFile(d, file, &error)) << error;
    // Sorted, so trip index 1 is the one that skips stop 0.
    DayPtr day(QDB_load_and_sort(file.c_str()));
    ASSERT_NE(day, nullptr);
    RecordingCanvas canvas = DiagramCanvas();
    TrajectoryView view;
    view.extrapolatedTimetable = true;
    auto graph = Scales(canvas, day.get(), view);
    canvas.records.clear();
    DrawTrajectories(*graph, canvas, day.get(), view);
    std::vector<RecordingCanvas::Record> thick;
    for (const auto &r : canvas.recordsOf(Op::Line))
        if (r.pen.width > 1)
            thick.push_back(r);
    // Only trip index 1 lacks stop 0, and its plus mark is drawn as two thick lines.
    ASSERT_EQ(thick.size(), 2u) << "one plus: the second trip at stop 0";
    const int x = graph->topix(0, 0);
    const int y = graph->topix(3, static_cast<float>(qdb_stop_mate(day.get(), 1, 0)));
    // The first line is centred on stop 0 at the trip's value there; the second starts at stop 0's
    // x.
    EXPECT_EQ((thick[0].from.x + thick[0].to.x) / 2, x);
    EXPECT_EQ(thick[0].from.y, y);
    EXPECT_EQ(thick[1].from.x, x);
}

TEST(TrajectoryDiagram, VirtualRouteWithoutTripsDrawsItsAxesOnly)
{
    // A route with no trips, built without a base file.
    DayPtr route(qdb_new_virtual(nullptr, "Quelbar Transport", "V1", "1", 3));
    ASSERT_NE(route, nullptr) << qdb_error_message;
    // Such a route allows no detectors, so the includeDetectors set below must leave only modules
    // on the distance axis.
    EXPECT_FALSE(TrajectoryDetectorsAllowed(route.get()));
    RecordingCanvas canvas = DiagramCanvas();
    TrajectoryView view;
    view.includeDetectors = true;
    auto graph = DrawTrajectoryDiagram(canvas, route.get(), view, true, 10, 10, WIDTH, 10, 10, HEIGHT, nullptr,
                                       nullptr);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->scales[0].kind & 0xFFFF, 0x0101u) << "modules only";
    EXPECT_GT(canvas.count(Op::Line), 0u) << "the axes";
    // Without trips there are no dotted schedule lines, only solid axis lines.
    for (const auto &r : canvas.recordsOf(Op::Line))
        EXPECT_EQ(r.pen.style, PenStyle::Solid);
    // A null day draws nothing and returns no scales.
    EXPECT_EQ(DrawTrajectoryDiagram(canvas, nullptr, view, true, 10, 10, WIDTH, 10, 10, HEIGHT, nullptr, nullptr),
              nullptr)
        << "no day, nothing drawn";
}

TEST(TrajectoryDiagram, PrintedPageHasTheDayCaptionAboveTheDiagram)
{
    TempDir dir;
    DayPtr day = BuilderDay(dir, {{1, 21600}, {2, 25200}});
    // A page of 2000 by 2800 at 300 dpi; the caption sits 40 px from the top, centred.
    RecordingCanvas page(2000, 2800, 300);
    const std::string caption = "Base-file of 2008/06/17: 2 trips scheduled";
    // A page has no scroll bar, so the zoom state must come back with none fitted.
    ZoomState vertical = ZoomState::FromNumbers(10, 2, 0, 180);
    auto graph = PrintTrajectoryPage(page, caption, day.get(), TrajectoryView(), 2000, 2800, nullptr, &vertical);
    ASSERT_NE(graph, nullptr);
    const auto texts = page.recordsOf(Op::Text);
    ASSERT_FALSE(texts.empty());
    const auto first = std::find_if(texts.begin(), texts.end(), [&](const auto &r) { return r.text == caption; });
    ASSERT_NE(first, texts.end());
    EXPECT_EQ(first->from.y, 40);
    EXPECT_EQ(first->from.x, (2000 - page.textWidth(caption)) / 2);
    // The diagram's top axis must lie more than two text lines below the caption's top.
    EXPECT_GT(graph->axispos(0), 40 + 2 * page.textHeight("Xy")) << "the diagram below the caption";
    EXPECT_LE(graph->axispos(1), 2800 - 40);
    EXPECT_FALSE(vertical.scrollBarFitted) << "a page has no scroll bars";
    // The caption counts trips from one; the index counts from zero.
    EXPECT_EQ(ZoomToTripCaption(0), "Zoom to trip 1");
    EXPECT_EQ(ZoomToTripCaption(41), "Zoom to trip 42");
}

// Zoomed out over a generated day on a small window, the trips' departure
// labels along the side and the times of day run close together: they are
// thinned so that no label of the diagram stands over another.
TEST(TrajectoryDiagram, ZoomedOutLabelsDoNotOverlap)
{
    SampleDays sample;
    ASSERT_TRUE(sample.made);
    // The sample's first day is enough; it needs more than 40 trips for labels to crowd.
    const auto dayRecord = std::find_if(sample.records.begin(), sample.records.end(),
                                        [](const truth::Record &r) { return truth::Str(r, "type") == "day"; });
    ASSERT_NE(dayRecord, sample.records.end());
    const std::string file = (std::filesystem::path(sample.options.out) / truth::Str(*dayRecord, "file")).string();
    DayPtr day(QDB_load_and_sort(file.c_str()));
    ASSERT_NE(day, nullptr) << qdb_error_message;
    ASSERT_GT(qdb_nth(day.get()), 40);
    // A small window, where the labels crowd most, and the full canvas.
    for (const CanvasSize size : {CanvasSize{900, 360}, CanvasSize{WIDTH, HEIGHT}}) {
        SCOPED_TRACE(size.width);
        RecordingCanvas canvas(size.width, size.height, 96);
        canvas.font.size = 10;
        DrawTrajectoryDiagram(canvas, day.get(), TrajectoryView(), true, 10, 10, size.width, 10, 10, size.height,
                              nullptr, nullptr);
        std::vector<RecordingCanvas::Record> texts = canvas.recordsOf(Op::Text);
        std::size_t times = 0;
        for (const RecordingCanvas::Record &r : texts)
            times += r.text.size() == 5 && r.text[2] == ':';
        EXPECT_GT(times, 2u);
        // Every pair of texts is compared, so the thinned departure labels and time labels are
        // checked against each other as well.
        for (std::size_t i = 0; i < texts.size(); ++i)
            for (std::size_t j = i + 1; j < texts.size(); ++j)
                EXPECT_FALSE(canvas.textRect(texts[i]).intersects(canvas.textRect(texts[j])))
                    << texts[i].text << " and " << texts[j].text;
    }
}

TEST(TrajectoryDiagram, ZoomToTripShowsItsWholeTimeSpan)
{
    TempDir dir;
    // The trip of interest departs 07:00:10; 15 minutes over three stops plus
    // its own end: make its last stop 07:41:50 by a slow timetable.
    builder::BaseFileDescription d = FourStopsKilometreApart();
    // The middle span gives stops at 25210, 26043, 26876 and 27710, from integer division of
    // 2500·m/3.
    const std::pair<int, int> spans[] = {{5 * 3600, 5 * 3600 + 900}, {25210, 27710}, {22 * 3600, 22 * 3600 + 900}};
    int id = 1;
    for (const auto &[start, end] : spans) {
        builder::TripDescription trip;
        trip.trip_id = id++;
        trip.last_stop = 3;
        trip.stops.resize(4);
        for (int m = 0; m < 4; ++m) {
            trip.stops[static_cast<std::size_t>(m)].mlt = start + (end - start) * m / 3;
            trip.stops[static_cast<std::size_t>(m)].mat = start + (end - start) * m / 3;
        }
        // The first stop has no mat and the last no mlt, like the ends of a real trip.
        trip.stops[0].mat = builder::MISSING;
        trip.stops[3].mlt = builder::MISSING;
        d.trips.push_back(trip);
    }
    const std::string file = DayFileName(dir, d);
    std::string error;
    ASSERT_TRUE(builder::WriteBaseFile(d, file, &error)) << error;
    DayPtr day(QDB_load_and_sort(file.c_str()));
    ASSERT_NE(day, nullptr);

    int lo = 0, hi = 0;
    // After sorting, trip 1 is the middle span; its 07:00:10 to 07:41:50 comes back widened to
    // 07:00 and 07:42.
    ASSERT_TRUE(TripTimeSpan(day.get(), 1, &lo, &hi));
    EXPECT_EQ(lo, 7 * 3600);
    EXPECT_EQ(hi, 7 * 3600 + 42 * 60);

    ZoomState vertical = ZoomState::FromNumbers(10, 2, 0, 180);
    RecordingCanvas canvas = DiagramCanvas();
    std::unique_ptr<scaleinfo> graph;
    int drawings = 0;
    // ZoomToTrip redraws through this callback and reads the scales it returns; drawings counts
    // the tries.
    auto redraw = [&]() {
        ++drawings;
        canvas.records.clear();
        graph = DrawTrajectoryDiagram(canvas, day.get(), TrajectoryView(), true, 10, 10, WIDTH, 10, 10, HEIGHT,
                                      nullptr, &vertical);
        return graph.get();
    };
    redraw();
    ASSERT_TRUE(ZoomToTrip(day.get(), 1, vertical, redraw));
    int topTime = 0, bottomTime = 0;
    // Times at the top and bottom edges of the drawn area.
    TrajectoryEdgeTimes(*graph, &topTime, &bottomTime);
    EXPECT_LE(topTime, lo);
    EXPECT_GE(bottomTime, hi);
    EXPECT_GT(vertical.index, 0) << "zoomed in";
    EXPECT_LT(bottomTime - topTime, 3 * 3600) << "not the whole day";
    // Bounds how many redraws ZoomToTrip may take to settle.
    EXPECT_LT(drawings, 40);

    // Trips that cannot be shown leave it at that.
    EXPECT_FALSE(ZoomToTrip(day.get(), 3, vertical, redraw));
    EXPECT_FALSE(ZoomToTrip(day.get(), -1, vertical, redraw));
}

} // namespace
