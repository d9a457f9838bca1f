// The map window without widgets: the line route of the day on display on a
// plane of stop coordinates (X, Y of the base file), its stops with their
// names, and every vehicle under way at a chosen time of day, placed between
// the stops it runs between and labelled with its vehicle number and how
// early or late it runs; a legend of the early/late colours at the right.
// It collects nothing: it draws the one day it is given.
//
// Also the alignment of a street-map bitmap with the stop coordinates: the
// bitmap is first shown over the unit square, the user clicks two points of
// known coordinates, and the map range follows from them. Nothing is written
// until both points are known; then "map.bmp" and "map.ini" are replaced
// together, each through a temporary file and a rename.
#pragma once

#include "dbfiles/qdb.h"
#include "graphs/Canvas.h"
#include "graphs/MapIni.h"
#include "graphs/Scaleinfo.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace Map {

// The time track bar: minutes of the day.
constexpr int TIME_TRACK_MAXIMUM = 1800;
constexpr int TIME_TRACK_TICKS = 60;
constexpr int TIME_TRACK_START = 720;

// Half-widths of the early/late colour scale, seconds.
constexpr int COLOUR_RANGE_LARGE = 600;
constexpr int COLOUR_RANGE_SMALL = 300;
constexpr int COLOUR_RANGE_THREE = 60;

// What a drawing shows besides the day.
struct View {
    int time = TIME_TRACK_START * 60;       // seconds since midnight
    int colourRange = COLOUR_RANGE_SMALL;  // seconds
    // An alignment waits for a point: only the bitmap, the axes and the legend.
    bool aligning = false;
    // The background instead of the map files (the bitmap being aligned); null: the files.
    const MapSource *map = nullptr;
};

// A vehicle under way at a moment.
struct Vehicle {
    int trip = -1;
    int vehicle = -1;    // vehicle number
    double x = 0;        // map coordinates
    double y = 0;
    int distance = 0;    // metres along the route, whole
    int deviation = 0;   // seconds: the moment less the timetable time at the distance; positive late
    int stop = -1;       // the stop it stands at, or the stop it runs towards
    bool atStop = false;
};

// Where trip is at time (seconds). None when the trip has not started (its
// first arrival, else its first departure, is missing or after time) or has
// ended (its last departure, else its last arrival, is missing or before
// time), when the times around the moment are missing (the departure from
// the stop before, or the arrival at a stop it may stand at), when a stop it
// is at or between has no distance or no coordinates, or when the timetable
// has no time at its distance.
std::optional<Vehicle> VehicleAt(Qdb_handle day, int trip, int time);
// Every trip's vehicle under way at time, in trip order.
std::vector<Vehicle> VehiclesAt(Qdb_handle day, int time);

// "%04d %s%02d:%02d": vehicle, "-" when early, minutes and seconds.
std::string VehicleLabel(int vehicle, int deviation);
// Red for colourRange seconds early, green on time, blue for colourRange late.
Colour DeviationColour(int deviation, int colourRange);

// One line of the legend, from the bottom (most early) to the top (most late).
struct LegendEntry {
    int minutes = 0;     // negative: early
    Colour colour = 0;
    std::string text;    // "%02d:00 early" / " late" / "00:00 "
};
std::vector<LegendEntry> Legend(int colourRange);

// The stops with both coordinates: the smallest and largest X and Y,
// truncated to whole units. None when no stop has both.
struct StopBox {
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
};
std::optional<StopBox> StopBoxOf(Qdb_handle day);

// "Line %s  route %s  time %s  schedule date %s".
std::string Title(Qdb_handle day, int time);

// The whole map inside the margins; null, and nothing drawn, without a day.
// The graph object it returns maps clicks back to map coordinates.
std::unique_ptr<scaleinfo> DrawImage(Canvas &canvas, Qdb_handle day, const View &view, bool onScreen, int left,
                                     int rightMargin, int width, int top, int bottomMargin, int height,
                                     ZoomState *horizontal, ZoomState *vertical);
// The printed page: the map within 40-pixel margins, below two text lines.
std::unique_ptr<scaleinfo> PrintPage(Canvas &canvas, Qdb_handle day, const View &view, int pageWidth,
                                     int pageHeight, ZoomState *horizontal, ZoomState *vertical);

// ---- Alignment ------------------------------------------------------------

// Where the bitmap lies while it is aligned.
constexpr MapRange UNIT_SQUARE{0, 1, 0, 1};

// A clicked point: where it lies on the map as shown, and its true coordinates.
struct AlignPoint {
    float mapX = 0, mapY = 0;
    float trueX = 0, trueY = 0;
};

// The range that puts both clicked points of a map shown over current on
// their true coordinates. False, aligned untouched, when the points do not
// determine it (the same true or clicked x or y) or a bound would not be a
// finite number that "map.ini" can hold.
bool AlignedRange(const MapRange &current, const AlignPoint &first, const AlignPoint &second, MapRange *aligned);

// Replaces the map of directory: bitmap (unless it is the directory's own
// "map.bmp") is copied over "map.bmp" and range written as "map.ini", each
// through a temporary file and a rename. When either fails both files stay
// as they were. False with a message naming the file; when "map.ini" cannot
// be put back either, the message names both files, says they may not match
// and where the old "map.ini" is kept. rename moves a finished file over the
// old one (null: std::filesystem::rename); tests pass one that fails.
using FileRename = void (*)(const std::filesystem::path &from, const std::filesystem::path &to, std::error_code &ec);
bool SaveAlignedMap(const std::filesystem::path &directory, const std::filesystem::path &bitmap,
                    const MapRange &range, std::string *error, FileRename rename = nullptr);

} // namespace Map
