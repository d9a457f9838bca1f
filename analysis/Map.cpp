/*
 * Draws the map and vehicle positions, and saves map alignments. VehicleAt finds where one trip is
 * at a moment, by interpolating between the times, distances and coordinates of its stops, and
 * VehiclesAt collects it for every trip. DrawImage builds a scaleinfo over the box of known stop
 * coordinates and draws the legend; unless an alignment is waiting, it then clips to the plot area
 * and draws route, stops and vehicles, whose labels are queued with definelabel and drawn last.
 * AlignedRange solves a linear mapping per axis from two clicked points, and SaveAlignedMap stages
 * a bitmap copy and a settings backup before it replaces anything.
 */
#include "analysis/Map.h"

#include "basics/TimeText.h"
#include "dbfiles/dbfilesReplace.h"
#include "graphs/GraphDrawing.h"
#include "graphs/Statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace Map {

namespace {

// The scale kind handed to scaleinfo for both axes of the map.
constexpr scalekind MAP_SCALE = 0x0909;
// The largest bound "map.ini" takes back.
constexpr double MAP_BOUND_LIMIT = 2e9;

// Coordinates of one stop; when known is false, x and y keep their zero defaults and must not be
// drawn.
struct StopPlace {
    bool known = false; // both coordinates defined
    double x = 0, y = 0;
};

// Reads the stop's coordinates as floats; a NaN in either one yields a default StopPlace with
// known false, so a stop with only X is skipped like one with neither.
StopPlace PlaceOf(Qdb_handle day, int module)
{
    const float x = qdb_module_X(day, module);
    const float y = qdb_module_Y(day, module);
    if (std::isnan(x) || std::isnan(y))
        return {};
    return {true, x, y};
}

// The plot area of a drawing: inside the axes, left of the legend strip.
CanvasRect PlotOf(scaleinfo &graph)
{
    // The horizontal scale may run with pixstart above pixend, hence min and max; the +1 makes the
    // right and bottom edges exclusive for the clip rectangle.
    const scaleinfo::scale &x = graph.scales[1];
    return {std::min(x.pixstart, x.pixend), graph.axispos(0), std::max(x.pixstart, x.pixend) + 1,
            graph.axispos(1) + 1};
}

// Places one swatch per legend entry linearly between the axis positions, -m minutes at bottom and
// +m at top; for example colourRange 300 gives m 5, so 0 minutes sits halfway and +5 at the top.
void DrawLegend(Canvas &canvas, scaleinfo &graph, int colourRange, int stripLeft, int h)
{
    const int top = graph.axispos(0);
    const int bottom = graph.axispos(1);
    const int m = colourRange / 60;
    const CanvasBrush savedBrush = canvas.brush;
    const CanvasPen savedPen = canvas.pen;
    canvas.pen.colour = clBlack;
    SetThinPen(canvas);
    for (const LegendEntry &entry : Legend(colourRange)) {
        // With m 5, entry -5 gives bottom + (top-bottom)*0/10 = bottom, and entry 5 gives bottom +
        // (top-bottom)*10/10 = top.
        const int y = bottom + (top - bottom) * (entry.minutes + m) / (2 * m);
        canvas.brush.style = BrushStyle::Solid;
        canvas.brush.colour = entry.colour;
        canvas.fillRect({stripLeft, y - 2 * h, stripLeft + 4 * h, y + 2 * h});
        canvas.brush.colour = clWhite;
        canvas.font.colour = clBlack;
        canvas.textOut(stripLeft + 6 * h, y - canvas.textHeight(entry.text) / 2, entry.text);
    }
    // Pen and brush are put back; the font colour stays black.
    canvas.brush = savedBrush;
    canvas.pen = savedPen;
}

// Joins the stops in index order into one polyline; a stop without coordinates ends the current
// run, and the next known stop starts a new one with moveTo.
void DrawRoute(Canvas &canvas, scaleinfo &graph, Qdb_handle day)
{
    SetThickPen(canvas);
    canvas.pen.colour = clBlack;
    canvas.pen.style = PenStyle::Solid;
    bool drawing = false;
    for (int m = 0; m < qdb_nmh(day); ++m) {
        const StopPlace place = PlaceOf(day, m);
        if (!place.known) {
            drawing = false; // the line is broken at a stop without coordinates
            continue;
        }
        // Axis 1 is the horizontal scale and axis 2 the vertical one, as everywhere in this file.
        const int x = graph.topix(1, static_cast<float>(place.x));
        const int y = graph.topix(2, static_cast<float>(place.y));
        if (drawing)
            canvas.lineTo(x, y);
        else
            canvas.moveTo(x, y);
        drawing = true;
    }
}

// Circles each placed stop with radius h and queues its name as a label, at a font size fitted so
// eleven letters take about a fifth of the plot width.
void DrawStops(Canvas &canvas, scaleinfo &graph, Qdb_handle day, int h, int plotWidth)
{
    SetThinPen(canvas);
    canvas.pen.colour = clGray;
    canvas.brush.style = BrushStyle::Solid;
    canvas.brush.colour = clWhite;
    const int size = canvas.font.size;
    // FitTextFont changes canvas.font.size, so the size is saved before and restored after; only
    // labelSize keeps the fitted value.
    FitTextFont(canvas, "ABCDEFGHIJK", plotWidth / 5, -1);
    const int labelSize = canvas.font.size;
    canvas.font.size = size;
    for (int m = 0; m < qdb_nmh(day); ++m) {
        const StopPlace place = PlaceOf(day, m);
        if (!place.known)
            continue;
        const int x = graph.topix(1, static_cast<float>(place.x));
        const int y = graph.topix(2, static_cast<float>(place.y));
        canvas.ellipse({x - h, y - h, x + h, y + h});
        const char *name = qdb_module_name(day, m);
        // A null stop name becomes an empty label.
        graph.definelabel(x, y, 2 * h, name ? name : "", clBlack, labelSize, 0);
    }
}

void DrawVehicles(Canvas &canvas, scaleinfo &graph, Qdb_handle day, const View &view, int h)
{
    for (const Vehicle &v : VehiclesAt(day, view.time)) {
        const int x = graph.topix(1, static_cast<float>(v.x));
        const int y = graph.topix(2, static_cast<float>(v.y));
        // Pen and brush are set again for each vehicle, because the inner white ring of the
        // previous one leaves them white and clear.
        SetThinPen(canvas);
        canvas.pen.colour = clBlack;
        canvas.brush.style = BrushStyle::Solid;
        canvas.brush.colour = clBlack;
        canvas.ellipse({x - 2 * h, y - 2 * h, x + 2 * h, y + 2 * h});
        canvas.pen.colour = clWhite;
        canvas.brush.style = BrushStyle::Clear;
        canvas.ellipse({x - h, y - h, x + h, y + h});
        // The label is coloured by the deviation, so the legend colours read directly against it.
        graph.definelabel(x, y, 3 * h, VehicleLabel(v.vehicle, v.deviation),
                          DeviationColour(v.deviation, view.colourRange), canvas.font.size, 1);
    }
}

// The default FileRename, wrapping std::filesystem::rename.
void RenameFile(const fs::path &from, const fs::path &to, std::error_code &ec) { fs::rename(from, to, ec); }

// Copies from to to through a new temporary file beside to and a rename; the
// temporary file goes on failure.
bool ReplaceFile(const fs::path &from, const fs::path &to, Map::FileRename rename, std::string *error)
{
    Db_temporary_file temporary;
    int created = temporary.create(fs::path(to).concat(MAP_TEMPORARY_SUFFIX).string().c_str(), to.string().c_str());
    // create returns 0 on success, and the file is then closed before copy_file writes to its
    // name; any nonzero result is read as an errno value.
    if (created == 0)
        created = temporary.close();
    std::error_code ec(created, std::generic_category());
    // Each step runs only while ec holds no error, so ec carries the first failure into the
    // message.
    if (!ec)
        fs::copy_file(from, temporary.name(), fs::copy_options::overwrite_existing, ec);
    if (!ec)
        rename(temporary.name(), to, ec);
    if (ec) {
        *error = "Cannot copy \"" + from.string() + "\" to \"" + to.string() + "\": " + ec.message();
        return false;
    }
    temporary.release();
    return true;
}

} // namespace

std::optional<Vehicle> VehicleAt(Qdb_handle day, int trip, int time)
{
    qdb_stop_span stops;
    if (qdb_trip_stops(day, trip, &stops) != 0 || stops.records == nullptr || stops.first > stops.last)
        return std::nullopt;
    const auto arrival = [&](int m) { return KnownValue(stops.at(m).MAA); };
    const auto departure = [&](int m) { return KnownValue(stops.at(m).MLA); };
    // The start is the first stop's arrival, or its departure when that is missing; the end is the
    // last stop's departure, or else its arrival; both bounds count as under way.
    const std::optional<int> start = arrival(stops.first) ? arrival(stops.first) : departure(stops.first);
    const std::optional<int> end = departure(stops.last) ? departure(stops.last) : arrival(stops.last);
    if (!start || *start > time || !end || *end < time)
        return std::nullopt;

    Vehicle vehicle;
    vehicle.trip = trip;
    vehicle.vehicle = qdb_trip_vehicle_id(day, trip);
    std::int64_t distance = -1;
    // Walks the stops in order: the first stop whose arrival lies after time means running towards
    // it, otherwise the first whose departure is at or after time means standing there.
    for (int m = stops.first; m <= stops.last; ++m) {
        const std::optional<int> arrived = arrival(m);
        if (m > stops.first && arrived && *arrived > time) {
            // Between m - 1 and m: it left m - 1 before the moment (else it
            // would stand there) and arrives at m after it.
            const std::optional<int> left = departure(m - 1);
            const std::optional<int> fromDistance = KnownValue(qdb_module_distance(day, m - 1));
            const std::optional<int> toDistance = KnownValue(qdb_module_distance(day, m));
            const StopPlace from = PlaceOf(day, m - 1);
            const StopPlace to = PlaceOf(day, m);
            if (!left || !fromDistance || !toDistance || !from.known || !to.known)
                return std::nullopt;
            const std::int64_t dep = *left;
            std::int64_t arr = *arrived;
            // Keeps the divisor nonzero for the two interpolations below.
            if (arr == dep)
                ++arr;
            // Example: left 100 s, arrival 160 s, time 130 s gives f 0.5; distances 1000 and 1600
            // m give 1300 m, and x, y land halfway between the stops.
            const double f = static_cast<double>(time - dep) / static_cast<double>(arr - dep);
            vehicle.x = from.x + (to.x - from.x) * f;
            vehicle.y = from.y + (to.y - from.y) * f;
            // The difference is multiplied in 64 bits before the integer division, which truncates
            // the distance to whole metres.
            distance = *fromDistance + (static_cast<std::int64_t>(*toDistance) - *fromDistance) * (time - dep) /
                                           (arr - dep);
            vehicle.stop = m;
            break;
        }
        std::optional<int> leaves = departure(m);
        if (!leaves && m == stops.last)
            leaves = arrived; // a trip's end without a departure
        if (leaves && *leaves >= time) {
            // Without its arrival it may still be on its way to m.
            const std::optional<int> at = KnownValue(qdb_module_distance(day, m));
            const StopPlace place = PlaceOf(day, m);
            // At any stop after the first, a missing arrival leaves open whether it is still
            // travelling there, so no position is given; at the first stop a waiting vehicle is
            // placed on the stop.
            if ((m > stops.first && !arrived) || !at || !place.known)
                return std::nullopt;
            vehicle.x = place.x;
            vehicle.y = place.y;
            distance = *at;
            vehicle.stop = m;
            vehicle.atStop = true;
            break;
        }
    }
    // distance stays -1 when neither branch matched; values beyond INT32_MAX cannot go into the
    // int field.
    if (distance < 0 || distance > INT32_MAX)
        return std::nullopt;
    vehicle.distance = static_cast<int>(distance);
    // Deviation is the moment less the timetable time at that distance: time 36000 with scheduled
    // 35880 gives 120, two minutes late.
    const std::optional<int> scheduled = KnownValue(qdb_distance_mpt(day, trip, vehicle.distance));
    if (!scheduled)
        return std::nullopt;
    vehicle.deviation = time - *scheduled;
    return vehicle;
}

std::vector<Vehicle> VehiclesAt(Qdb_handle day, int time)
{
    std::vector<Vehicle> vehicles;
    for (int trip = 0; trip < qdb_nth(day); ++trip)
        if (std::optional<Vehicle> vehicle = VehicleAt(day, trip, time))
            vehicles.push_back(*vehicle);
    return vehicles;
}

std::string VehicleLabel(int vehicle, int deviation)
{
    // Example: vehicle 17, deviation -75 gives magnitude 75 and "0017 -01:15"; a deviation of 0
    // gives "0017 00:00".
    const int magnitude = std::abs(deviation);
    char text[48];
    std::snprintf(text, sizeof text, "%04d %s%02d:%02d", vehicle, deviation < 0 ? "-" : "", magnitude / 60,
                  magnitude % 60);
    return text;
}

Colour DeviationColour(int deviation, int colourRange)
{
    return FloatToColor(static_cast<float>(deviation), static_cast<float>(-colourRange),
                        static_cast<float>(colourRange));
}

// Whole minutes from -m to m: colourRange 300 gives m 5, step 1, eleven entries; 600 gives m 10,
// step 2, entries -10, -8 … 10; 60 gives -1, 0, 1.
std::vector<LegendEntry> Legend(int colourRange)
{
    std::vector<LegendEntry> entries;
    const int m = colourRange / 60;
    const int step = colourRange > 300 ? 2 : 1;
    for (int k = -m; k <= m; k += step) {
        char text[32];
        // The zero entry gets an empty suffix, giving "00:00 " with a trailing space.
        std::snprintf(text, sizeof text, "%02d:00 %s", std::abs(k), k < 0 ? "early" : k > 0 ? "late" : "");
        entries.push_back({k, DeviationColour(60 * k, colourRange), text});
    }
    return entries;
}

std::optional<StopBox> StopBoxOf(Qdb_handle day)
{
    std::optional<StopBox> box;
    for (int m = 0; m < qdb_nmh(day); ++m) {
        const StopPlace place = PlaceOf(day, m);
        if (!place.known)
            continue;
        // The clamp to ±2e9 keeps the conversion within int range; trunc cuts towards zero, so
        // -3.7 becomes -3.
        const int x = static_cast<int>(std::trunc(std::clamp(place.x, -MAP_BOUND_LIMIT, MAP_BOUND_LIMIT)));
        const int y = static_cast<int>(std::trunc(std::clamp(place.y, -MAP_BOUND_LIMIT, MAP_BOUND_LIMIT)));
        // The first known stop sets all four bounds; later stops only widen them.
        if (!box) {
            box = StopBox{x, x, y, y};
            continue;
        }
        box->minX = std::min(box->minX, x);
        box->maxX = std::max(box->maxX, x);
        box->minY = std::min(box->minY, y);
        box->maxY = std::max(box->maxY, y);
    }
    return box;
}

std::string Title(Qdb_handle day, int time)
{
    const char *line = qdb_line_ID(day);
    const char *route = qdb_route_ID(day);
    return std::string("Line ") + (line ? line : "") + "  route " + (route ? route : "") + "  time " +
           IntToTime(TIME_AS_HHMM, time) + "  schedule date " + IntToDate(DATE_AS_YYYYMMDD, qdb_date(day));
}

std::unique_ptr<scaleinfo> DrawImage(Canvas &canvas, Qdb_handle day, const View &view, bool onScreen, int left,
                                     int rightMargin, int width, int top, int bottomMargin, int height,
                                     ZoomState *horizontal, ZoomState *vertical)
{
    if (day == nullptr)
        return nullptr;
    // Without stops to place the scales still need a range (a map replaces it).
    const StopBox box = StopBoxOf(day).value_or(StopBox{0, 1, 0, 1});
    // A flat box is widened by one unit so the scales get a nonzero span: a single stop at (5, 7)
    // gives X 5..6 and Y 7..8.
    const float minX = static_cast<float>(box.minX);
    const float maxX = static_cast<float>(box.maxX > box.minX ? box.maxX : box.minX + 1);
    const float minY = static_cast<float>(box.minY);
    const float maxY = static_cast<float>(box.maxY > box.minY ? box.maxY : box.minY + 1);

    FitTextFont(canvas, "", -1, -1);
    // h is half the width of "o", at least 1 pixel, and sizes every marker, swatch and label
    // offset.
    const int h = std::max(1, canvas.textWidth("o") / 2);
    // Room for the widest legend text plus the 4h swatch and the 2h gap before the text.
    const int legendWidth = canvas.textWidth("00:00 early") + 6 * h;
    // The vertical bounds are passed high first, the reverse of the horizontal ones.
    auto graph = std::make_unique<scaleinfo>(
        canvas, day, CanvasSize{width, height}, onScreen, 0, 0.0f, 0.0f, "", MAP_SCALE, minX, maxX, "", left,
        width - rightMargin, legendWidth, horizontal, MAP_SCALE, maxY, minY, "", 0, 0.0f, 0.0f, "", top,
        height - bottomMargin, 0, vertical, Title(day, view.time), nullptr, view.map);

    FitTextFont(canvas, "", -1, -1);
    DrawLegend(canvas, *graph, view.colourRange, width - rightMargin - legendWidth + h, h);
    // While an alignment waits for a point, only the background, axes and legend are drawn, and
    // the graph is still returned to map clicks.
    if (view.aligning)
        return graph;

    const CanvasRect plot = PlotOf(*graph);
    const CanvasRect savedClip = canvas.clipRect();
    // The clip is the plot area cut down to the caller's clip; when that is empty, nothing more is
    // drawn, labels included.
    const CanvasRect clip{std::max(plot.left, savedClip.left), std::max(plot.top, savedClip.top),
                          std::min(plot.right, savedClip.right), std::min(plot.bottom, savedClip.bottom)};
    if (clip.isEmpty())
        return graph;
    const CanvasPen savedPen = canvas.pen;
    const CanvasBrush savedBrush = canvas.brush;
    canvas.setClipRect(clip);
    // Route first, then stops, then vehicles, so vehicle markers cover both; labels are drawn
    // after the clip is restored.
    DrawRoute(canvas, *graph, day);
    DrawStops(canvas, *graph, day, h, plot.width());
    DrawVehicles(canvas, *graph, day, view, h);
    canvas.setClipRect(savedClip);
    canvas.pen = savedPen;
    canvas.brush = savedBrush;
    graph->drawlabels(plot.left, plot.top, plot.right, plot.bottom, clWhite);
    return graph;
}

std::unique_ptr<scaleinfo> PrintPage(Canvas &canvas, Qdb_handle day, const View &view, int pageWidth,
                                     int pageHeight, ZoomState *horizontal, ZoomState *vertical)
{
    // Top margin is two text lines of the fitted font plus 40 pixels; the other three margins are
    // 40.
    constexpr int MARGIN = 40;
    FitTextFont(canvas, "", -1, -1);
    const int top = 2 * canvas.textHeight("Xy") + MARGIN;
    return DrawImage(canvas, day, view, false, MARGIN, MARGIN, pageWidth, top, MARGIN, pageHeight, horizontal,
                     vertical);
}

// ---- Alignment ------------------------------------------------------------

bool AlignedRange(const MapRange &current, const AlignPoint &first, const AlignPoint &second, MapRange *aligned)
{
    // Per axis: s = (m1 - m0) / (t1 - t0) map units per true unit; a bound b
    // of the map as shown goes to t0 + (b - m0) / s.
    const auto axis = [](double m0, double t0, double m1, double t1, double lo, double hi, double *newLo,
                         double *newHi) {
        // Example: clicks at map 0.2 and 0.8 with true 1000 and 4000 give s 0.0002, so bounds 0
        // and 1 become 0 and 5000. Equal true values make s infinite and equal clicks make it
        // zero; both give false.
        const double s = (m1 - m0) / (t1 - t0);
        if (!std::isfinite(s) || s == 0)
            return false;
        *newLo = t0 + (lo - m0) / s;
        *newHi = t0 + (hi - m0) / s;
        return std::isfinite(*newLo) && std::isfinite(*newHi) && std::abs(*newLo) <= MAP_BOUND_LIMIT &&
               std::abs(*newHi) <= MAP_BOUND_LIMIT;
    };
    MapRange result;
    // Y uses bottom and top as its low and high bounds; aligned is written only when both axes
    // succeed.
    if (!axis(first.mapX, first.trueX, second.mapX, second.trueX, current.left, current.right, &result.left,
              &result.right) ||
        !axis(first.mapY, first.trueY, second.mapY, second.trueY, current.bottom, current.top, &result.bottom,
              &result.top))
        return false;
    *aligned = result;
    return true;
}

bool SaveAlignedMap(const fs::path &directory, const fs::path &bitmap, const MapRange &range, std::string *error,
                    FileRename rename)
{
    if (!rename)
        rename = RenameFile;
    const fs::path bitmapFile = directory / MAP_BITMAP_NAME;
    const fs::path settingsFile = directory / MAP_SETTINGS_NAME;
    std::error_code ec;
    // When bitmap is already the directory's map.bmp, no bitmap copy or rename happens and only
    // map.ini is written.
    const bool sameBitmap = fs::exists(bitmapFile, ec) && fs::equivalent(bitmap, bitmapFile, ec);

    // The new bitmap is copied beside the old one first: nothing is replaced
    // until both new files are complete.
    const fs::path newBitmap = fs::path(bitmapFile).concat(MAP_NEW_BITMAP_SUFFIX);
    if (!sameBitmap) {
        // The copy goes to a side file first; a failed copy removes any partial file before
        // returning.
        fs::copy_file(bitmap, newBitmap, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            std::error_code ignored;
            fs::remove(newBitmap, ignored);
            *error = "Cannot copy \"" + bitmap.string() + "\" to \"" + newBitmap.string() + "\": " + ec.message();
            return false;
        }
    }
    // The old calibration, to be put back when the bitmap cannot be replaced.
    const fs::path oldSettings = fs::path(settingsFile).concat(MAP_OLD_SETTINGS_SUFFIX);
    const bool hadSettings = fs::exists(settingsFile, ec);
    if (hadSettings) {
        // The backup is taken before map.ini is overwritten, so a failed bitmap rename can restore
        // it.
        fs::copy_file(settingsFile, oldSettings, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            std::error_code ignored;
            fs::remove(newBitmap, ignored);
            *error = "Cannot keep a copy of \"" + settingsFile.string() + "\": " + ec.message();
            return false;
        }
    }
    std::string why;
    bool saved = WriteMapRange(settingsFile, range, &why);
    bool keepOldSettings = false;
    // The bitmap is renamed only after map.ini was written, so a settings failure leaves the old
    // bitmap in place.
    if (saved && !sameBitmap) {
        rename(newBitmap, bitmapFile, ec);
        if (ec) {
            why = "Cannot replace \"" + bitmapFile.string() + "\": " + ec.message();
            saved = false;
            std::string restoreError;
            bool restored = true;
            // Rollback puts the backup back through the same rename function, or removes the new
            // map.ini when none existed before.
            if (hadSettings) {
                restored = ReplaceFile(oldSettings, settingsFile, rename, &restoreError);
            } else {
                fs::remove(settingsFile, ec);
                restored = !ec;
                if (ec)
                    restoreError = "Cannot remove \"" + settingsFile.string() + "\": " + ec.message();
            }
            if (!restored) {
                // The new "map.ini" now goes with the old bitmap; the old
                // calibration stays in its copy for the user to put back.
                keepOldSettings = hadSettings;
                why += "\r\n" + restoreError + "\r\nThe map files \"" + bitmapFile.string() + "\" and \"" +
                       settingsFile.string() + "\" may not match.";
                if (keepOldSettings)
                    why += " The old \"" + settingsFile.string() + "\" is kept as \"" + oldSettings.string() + "\".";
            }
        }
    }
    // The side copy of the bitmap is removed in every outcome; after a successful rename it no
    // longer exists under that name.
    std::error_code ignored;
    fs::remove(newBitmap, ignored);
    if (!keepOldSettings)
        fs::remove(oldSettings, ignored);
    if (!saved)
        *error = why;
    return saved;
}

} // namespace Map
