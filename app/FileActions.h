// The File menu's decisions and files without widgets: which of its items
// show and are enabled, the titles of the route and trip printouts, the
// route as a KML file, and the arguments of the trip-source script.
#pragma once

#include "dbfiles/qdb.h"

#include <string>
#include <string_view>
#include <vector>

// What the File menu looks at when it opens.
struct FileMenuState {
    bool dayViewVisible = false;  // the route and trip pages are shown
    bool tripPageActive = false;  // the trip page, not the route page, is in front
    bool dayOpen = false;         // a day is on display
    bool firstStopHasCoordinate = false; // FirstStopHasCoordinate of the day
    bool scriptExists = false;    // the trip-source script lies beside the program
    bool tripUsableForSource = false; // TripHasSourceData of the trip shown
};
struct FileMenuItems {
    bool printSetupVisible = false, printRouteVisible = false, printTripVisible = false;
    bool exportRouteEnabled = false;
    bool retrieveSourceVisible = false, retrieveSourceEnabled = false;
};
FileMenuItems FileMenuItemsFor(const FileMenuState &state);

// The route can be exported when its first stop has a coordinate: either
// degree value, truncated to a whole number, is not 0.
bool FirstStopHasCoordinate(Qdb_handle day);
// The trip can be fetched when it was recognised and names a source file.
bool TripHasSourceData(Qdb_handle day, int trip);

// "Line <line> Route <route>, date y/m/d" (no leading zeros), the title of
// the route printout; the trip printout adds ", trip <n>".
std::string RoutePrintTitle(std::string_view lineCode, std::string_view routeCode, int yyyymmdd);
std::string TripPrintTitle(std::string_view routeTitle, int tripNumber);

// ---- KML ----

// Texts are UTF-8 (the window decodes the day's texts); numbers are degrees.
struct KmlStop {
    std::string name, shortName;
    int companyCode = -1;
    double east = 0, north = 0;
};
struct KmlRoute {
    std::string line, route;
    std::vector<KmlStop> stops;
};
// Text for XML character data and attribute values: the five markup
// characters as entities; control characters that XML cannot hold dropped.
std::string XmlEscape(std::string_view text);
// The whole KML document: the route as one line, each stop as a point with
// its rank (from 0), abbreviation and code. Numbers with six decimals and a
// point, whatever the locale.
std::string RouteKml(const KmlRoute &route);

// ---- Trip source ----

// The script's name beside the program.
constexpr const char *TRIP_SOURCE_SCRIPT = "LoadTripSource.sh";
// The nine arguments for trip of day, each whole: source file name, base
// file, date yyyymmdd, line, route, trip index from 0, odometer range
// "b..e", time range "b..e", vehicle. The day's texts (source file name,
// line, route) go through text, which gives the bytes the script is to read;
// the base file's path stays the bytes the file system knows it by.
using ScriptText = std::string (*)(const char *dayText);
std::vector<std::string> TripSourceArguments(Qdb_handle day, int trip, ScriptText text);
