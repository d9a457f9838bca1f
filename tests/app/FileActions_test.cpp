/*
 * Tests the window-free helpers behind the File menu: which menu items a page and day state show
 * or enable, the print titles, XML escaping, the KML text of a route, and what a loaded day offers
 * for export and for the trip-source script. The table tests pass plain structs straight in. The
 * later tests first write a small base file with the builder and load it, so
 * FirstStopHasCoordinate and the trip-source helpers read real day data. Every Load writes the
 * same file name in the test's temporary directory, so each new description replaces the day
 * before it.
 */
#include "app/FileActions.h"
#include "basics/RouteDay.h"
#include "support/TempDir.h"
#include "tools/BaseFileBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::TempDir;

namespace {

TEST(FileActions, MenuItemsFollowThePageShownAndTheDay)
{
    struct Case {
        const char *name;
        FileMenuState state;
        FileMenuItems expected;
    };
    // The argument order follows FileMenuState: day view shown, trip page in front, day open,
    // first-stop coordinate, script present, trip source data.
    const auto state = [](bool view, bool trip, bool open, bool coordinate, bool script, bool source) {
        return FileMenuState{view, trip, open, coordinate, script, source};
    };
    // The argument order follows FileMenuItems. In the table, setup follows the shown view, and
    // route and trip printing swap with the page. Export needs the view, an open day and a
    // coordinate. Source visibility follows the script alone, while source enabling needs the
    // view, the trip page, an open day and source data, but not the script.
    const auto items = [](bool setup, bool route, bool trip, bool kml, bool sourceVisible, bool sourceEnabled) {
        return FileMenuItems{setup, route, trip, kml, sourceVisible, sourceEnabled};
    };
    const Case cases[] = {
        {"route page", state(true, false, true, true, true, true), items(true, true, false, true, true, false)},
        {"trip page", state(true, true, true, true, true, true), items(true, false, true, true, true, true)},
        {"day view hidden", state(false, true, true, true, true, true), items(false, false, false, false, true, false)},
        {"no coordinate", state(true, false, true, false, false, false), items(true, true, false, false, false, false)},
        {"no day", state(true, true, false, true, true, true), items(true, false, true, false, true, false)},
        {"trip without source", state(true, true, true, true, true, false), items(true, false, true, true, true, false)},
        {"no script", state(true, true, true, true, false, true), items(true, false, true, true, false, true)},
    };
    for (const Case &c : cases) {
        // SCOPED_TRACE labels each failure with its case name, because one loop checks all seven
        // cases.
        SCOPED_TRACE(c.name);
        const FileMenuItems got = FileMenuItemsFor(c.state);
        EXPECT_EQ(got.printSetupVisible, c.expected.printSetupVisible);
        EXPECT_EQ(got.printRouteVisible, c.expected.printRouteVisible);
        EXPECT_EQ(got.printTripVisible, c.expected.printTripVisible);
        EXPECT_EQ(got.exportRouteEnabled, c.expected.exportRouteEnabled);
        EXPECT_EQ(got.retrieveSourceVisible, c.expected.retrieveSourceVisible);
        EXPECT_EQ(got.retrieveSourceEnabled, c.expected.retrieveSourceEnabled);
    }
}

TEST(FileActions, PrintTitlesWriteTheDateWithoutLeadingZeros)
{
    // 20050301 is read as year, month and day and printed as 2005/3/1, so single-digit months and
    // days lose their leading zero while 20121231 keeps 12/31. Line and route texts are copied as
    // given, underscores included.
    const std::string route = RoutePrintTitle("____12", "3", 20050301);
    EXPECT_EQ(route, "Line ____12 Route 3, date 2005/3/1");
    // The trip title appends ", trip N" to a finished route title rather than rebuilding it from
    // its parts.
    EXPECT_EQ(TripPrintTitle(route, 4), "Line ____12 Route 3, date 2005/3/1, trip 4");
    EXPECT_EQ(RoutePrintTitle("7", "1", 20121231), "Line 7 Route 1, date 2012/12/31");
}

TEST(FileActions, KmlEscapesEveryTextAndWritesNumbersWithAPoint)
{
    EXPECT_EQ(XmlEscape("A & B <C> \"d\" 'e'"), "A &amp; B &lt;C&gt; &quot;d&quot; &apos;e&apos;");
    // These are five bytes: 'a', 0x01, 'b', tab, 'c'. The control byte is dropped while the tab is
    // kept.
    EXPECT_EQ(XmlEscape(std::string("a\x01" "b\tc", 5)), "ab\tc");

    // The line "12&" checks that the document name, which joins line and route with a space, is
    // escaped as well.
    KmlRoute route{"12&", "3", {}};
    route.stops.push_back({"A & B <C>", "AB", 1001, 4.5, 52.25});
    // A negative code and a longitude with seven decimals: -0.1234564 is printed with six decimals
    // as -0.123456, and the code keeps its sign.
    route.stops.push_back({"Zuid", "Z", -1, -0.1234564, 51.0});
    const std::string kml = RouteKml(route);
    // rfind starting at position 0 can only match at the very start, so this asserts that the text
    // begins with the XML declaration, the kml root and the Document element.
    EXPECT_EQ(kml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://earth.google.com/kml/2.1\">\n"
                        "  <Document>\n",
                        0),
              0u);
    EXPECT_NE(kml.find("<name>12&amp; 3</name>"), std::string::npos);
    // Both stops appear one per line in a single coordinate list, as longitude, latitude and a
    // height of 0.
    EXPECT_NE(kml.find("          4.500000,52.250000,0\n          -0.123456,51.000000,0\n"), std::string::npos);
    // The rank is the stop's zero-based index in the route, so the second stop below is Rank 1.
    EXPECT_NE(kml.find("<name>A &amp; B &lt;C&gt;</name>\n      <description>Rank 0, abbreviation AB, code 1001"),
              std::string::npos);
    EXPECT_NE(kml.find("Rank 1, abbreviation Z, code -1"), std::string::npos);
    EXPECT_NE(kml.find("<coordinates>-0.123456,51.000000,0</coordinates>"), std::string::npos);
    // 21 is the length of "  </Document>\n" (14) plus "</kml>\n" (7), so the text ends exactly
    // with these closing tags and a newline.
    EXPECT_EQ(kml.substr(kml.size() - 21), "  </Document>\n</kml>\n");
}

// A day of two stops at the given coordinates (degrees x 60000) with one
// trip that names its source file.
builder::BaseFileDescription Day(int ew0, int ns0)
{
    builder::BaseFileDescription d;
    d.line = "12";
    d.route = "3";
    d.date = 20050301;
    for (int m = 0; m < 2; m++) {
        builder::ModuleDescription module;
        module.stop_id = 100 + m;
        module.distance = 500 * m;
        module.name = "Stop " + std::to_string(m);
        module.short_name = "S" + std::to_string(m);
        // The second stop always sits at 60000, 60000, one degree on each axis, so only the first
        // stop's position changes between cases.
        module.ew = m == 0 ? ew0 : 60000;
        module.ns = m == 0 ? ns0 : 60000;
        d.modules.push_back(module);
    }
    builder::TripDescription trip;
    trip.trip_id = 7;
    trip.vehicle_id = 4711;
    // Only the first flag is set; the last test clears it, and that alone makes TripHasSourceData
    // false.
    trip.flags = {true, false, false, false};
    // The source name holds a semicolon and spaces, so the argument test can show it passes
    // through as one whole value.
    trip.trip_source_filename = "run 12; rm -rf x";
    trip.begin_odometer_value = 1000;
    trip.end_odometer_value = 2500;
    trip.begin_time = 21600;
    trip.end_time = 22000;
    trip.stops.resize(2);
    d.trips.push_back(trip);
    return d;
}

RouteDayPtr Load(const TempDir &dir, const builder::BaseFileDescription &description)
{
    // Every call uses the same name, so each load replaces the file the previous day came from.
    const std::string file = (dir / "day.qdb").string();
    std::string error;
    EXPECT_TRUE(builder::WriteBaseFile(description, file, &error)) << error;
    // RouteDayPtr owns what qdb_load returns; if that is null the EXPECT reports it and the
    // callers' ASSERT stops the test.
    RouteDayPtr day(qdb_load(file.c_str()));
    EXPECT_TRUE(day);
    return day;
}

TEST(FileActions, ExportNeedsAFirstStopWithAWholeDegree)
{
    TempDir dir;
    struct Case {
        int ew, ns; // degrees x 60000
        bool enabled;
    } cases[] = {{24000, 42000, false}, {0, 750000, true}, {-60000, 0, true}, {-59999, 59999, false}};
    for (const Case &c : cases) {
        RouteDayPtr day = Load(dir, Day(c.ew, c.ns));
        ASSERT_TRUE(day);
        EXPECT_EQ(FirstStopHasCoordinate(day.get()), c.enabled) << c.ew << " " << c.ns;
    }
    // A null day counts as having no coordinate.
    EXPECT_FALSE(FirstStopHasCoordinate(nullptr));
}

TEST(FileActions, TripSourceArgumentsAreWholeValues)
{
    TempDir dir;
    RouteDayPtr day = Load(dir, Day(0, 0));
    ASSERT_TRUE(day);
    // The day has one trip, so index 1 lies past the end and yields false.
    EXPECT_TRUE(TripHasSourceData(day.get(), 0));
    EXPECT_FALSE(TripHasSourceData(day.get(), 1));
    // The day's texts go through the text rule (here: bracketed), the path and the numbers do not.
    const std::vector<std::string> arguments =
        TripSourceArguments(day.get(), 0, [](const char *text) { return "<" + std::string(text) + ">"; });
    // The order is: source name, base file path, date, line, route, trip index, odometer
    // begin..end, time begin..end, vehicle id.
    const std::vector<std::string> expected = {
        "<run 12; rm -rf x>", qdb_current_filename(day.get()), "20050301", "<12>", "<3>", "0", "1000..2500",
        "21600..22000", "4711"};
    EXPECT_EQ(arguments, expected);

    builder::BaseFileDescription unrecognised = Day(0, 0);
    unrecognised.trips[0].flags[0] = false;
    day = Load(dir, unrecognised);
    // Clearing flag 0 alone turns source data off, and so does an empty source name below.
    EXPECT_FALSE(TripHasSourceData(day.get(), 0));
    builder::BaseFileDescription noSource = Day(0, 0);
    noSource.trips[0].trip_source_filename = "";
    day = Load(dir, noSource);
    EXPECT_FALSE(TripHasSourceData(day.get(), 0));
}

} // namespace
