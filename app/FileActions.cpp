/*
 * Derives File-menu visibility and enablement from the day view's state, checks a day's first-stop
 * coordinate and a trip's source data, builds print titles, renders a route as KML text, and
 * assembles the argument list for a trip-source script. The functions only read through the qdb
 * day handle; callers supply the state and use the returned values.
 */
#include "app/FileActions.h"

#include <charconv>
#include <cmath>

// Print entries follow the active page: trip printing on the trip page, route printing otherwise.
// Export needs an open day whose first stop has a coordinate; source retrieval is shown whenever
// the script exists but enabled only on the trip page, for an open day and a usable trip.
FileMenuItems FileMenuItemsFor(const FileMenuState &state)
{
    FileMenuItems items;
    items.printTripVisible = state.dayViewVisible && state.tripPageActive;
    items.printRouteVisible = state.dayViewVisible && !state.tripPageActive;
    items.printSetupVisible = state.dayViewVisible;
    items.exportRouteEnabled = state.dayViewVisible && state.dayOpen && state.firstStopHasCoordinate;
    items.retrieveSourceVisible = state.scriptExists;
    items.retrieveSourceEnabled =
        state.dayViewVisible && state.tripPageActive && state.dayOpen && state.tripUsableForSource;
    return items;
}

bool FirstStopHasCoordinate(Qdb_handle day)
{
    if (!day || qdb_nmh(day) < 1)
        return false;
    // trunc of a NaN or a huge value is never compared as an int.
    return std::trunc(qdb_module_EW(day, 0)) != 0.0 || std::trunc(qdb_module_NS(day, 0)) != 0.0;
}

// Requires a trip index within the day's trip count, the recognized flag set and a non-empty
// source file name.
bool TripHasSourceData(Qdb_handle day, int trip)
{
    if (!day || trip < 0 || trip >= qdb_nth(day))
        return false;
    const char *source = qdb_trip_source_filename(day, trip);
    return qdb_trip_flag(day, trip, QDB_TRIP_IS_RECOGNIZED) == 1 && source && *source;
}

// The date number is split by digits without zero padding: 12345678 gives 1234/56/78.
std::string RoutePrintTitle(std::string_view lineCode, std::string_view routeCode, int yyyymmdd)
{
    std::string title = "Line ";
    title.append(lineCode).append(" Route ").append(routeCode).append(", date ");
    title += std::to_string(yyyymmdd / 10000) + "/" + std::to_string(yyyymmdd / 100 % 100) + "/" +
             std::to_string(yyyymmdd % 100);
    return title;
}

std::string TripPrintTitle(std::string_view routeTitle, int tripNumber)
{
    return std::string(routeTitle) + ", trip " + std::to_string(tripNumber);
}

// Replaces the five XML special characters with entities and drops control characters other than
// tab, newline and carriage return; all other bytes, including UTF-8 sequences, pass unchanged.
std::string XmlEscape(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        default:
            // XML 1.0 has no form for other control characters, escaped or not.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                break;
            escaped += c;
        }
    }
    return escaped;
}

namespace {

// Non-finite values are written as 0; the fixed format gives six decimals, e.g. 4.5 becomes
// 4.500000.
void AppendDegrees(std::string &out, double degrees)
{
    char buffer[64];
    if (!std::isfinite(degrees))
        degrees = 0.0;
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, degrees, std::chars_format::fixed, 6);
    out.append(buffer, result.ptr);
}

// KML orders coordinates longitude, latitude, altitude; the altitude here is always 0.
void AppendCoordinates(std::string &out, const KmlStop &stop)
{
    AppendDegrees(out, stop.east);
    out += ',';
    AppendDegrees(out, stop.north);
    out += ",0";
}

} // namespace

// One Placemark holds the route as a LineString through every stop in order; then one point
// Placemark per stop gives its name and, in the description, its rank, short name and company
// code.
std::string RouteKml(const KmlRoute &route)
{
    std::string kml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<kml xmlns=\"http://earth.google.com/kml/2.1\">\n"
                      "  <Document>\n";
    kml += "    <Placemark>\n      <name>" + XmlEscape(route.line) + " " + XmlEscape(route.route) +
           "</name>\n      <LineString>\n        <coordinates>\n";
    for (const KmlStop &stop : route.stops) {
        kml += "          ";
        AppendCoordinates(kml, stop);
        kml += '\n';
    }
    kml += "        </coordinates>\n      </LineString>\n    </Placemark>\n";
    for (std::size_t rank = 0; rank < route.stops.size(); rank++) {
        const KmlStop &stop = route.stops[rank];
        kml += "    <Placemark>\n      <name>" + XmlEscape(stop.name) + "</name>\n      <description>Rank " +
               std::to_string(rank) + ", abbreviation " + XmlEscape(stop.shortName) + ", code " +
               std::to_string(stop.companyCode) + "</description>\n        <Point>\n          <coordinates>";
        AppendCoordinates(kml, stop);
        kml += "</coordinates>\n        </Point>\n    </Placemark>\n";
    }
    kml += "  </Document>\n</kml>\n";
    return kml;
}

// Returns the script's arguments in fixed order: source file, day file path, date, line, route,
// trip index, odometer range and time range as begin..end, and vehicle id. Texts from the day pass
// through the caller's ScriptText converter with null as empty; the file path is passed
// unconverted.
std::vector<std::string> TripSourceArguments(Qdb_handle day, int trip, ScriptText text)
{
    const auto dayText = [text](const char *value) { return text(value ? value : ""); };
    const char *path = qdb_current_filename(day);
    const auto range = [](int begin, int end) { return std::to_string(begin) + ".." + std::to_string(end); };
    return {
        dayText(qdb_trip_source_filename(day, trip)),
        std::string(path ? path : ""),
        std::to_string(qdb_date(day)),
        dayText(qdb_line_ID(day)),
        dayText(qdb_route_ID(day)),
        std::to_string(trip),
        range(qdb_trip_source_begin_odo(day, trip), qdb_trip_source_end_odo(day, trip)),
        range(qdb_trip_source_begin_time(day, trip), qdb_trip_source_end_time(day, trip)),
        std::to_string(qdb_trip_vehicle_id(day, trip)),
    };
}
