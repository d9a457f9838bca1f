// The coordinate object's geometry: the constructor's layout, the scales'
// limits under zoom and shift, the value-to-pixel mapping, the zoom state and
// the map background. Axes and texts are in ScaleAxes.cpp, point labels in
// PointLabels.cpp.
#include "graphs/Scaleinfo.h"

#include "basics/Globals.h"
#include "basics/ShowError.h"
#include "graphs/GraphDrawing.h"
#include "graphs/MapIni.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

// Index 0 is no zoom. Each step multiplies by about 1.47, so six steps make a factor of ten, and
// index 12 is a factor of 100.
const float zoomfactors[ZOOM_FACTOR_COUNT] = {1.0f, 1.5f, 2.2f, 3.3f, 4.7f, 6.8f, 10.0f,
                                              15.0f, 22.0f, 33.0f, 47.0f, 68.0f, 100.0f};

namespace {

constexpr int MAX_ZOOM_INDEX = ZOOM_FACTOR_COUNT - 1;
// trunc(value) within the int range; NaN gives 0.
std::int64_t TruncatedInt64(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<std::int64_t>(std::clamp(std::trunc(value), -1e15, 1e15));
}

int SaturatedInt(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

} // namespace

// ---- ZoomState ----------------------------------------------------------------

ZoomState ZoomState::FromNumbers(int maxindex, int step, int index, int scrollMaximum)
{
    ZoomState state;
    // The zoom index is kept within both the table and maxindex, and the step is at least 1.
    // Fields not passed in keep their defaults.
    state.maxindex = std::clamp(maxindex, 0, MAX_ZOOM_INDEX);
    state.step = std::max(step, 1);
    state.index = std::clamp(index, 0, state.maxindex);
    state.scrollMaximum = std::max(scrollMaximum, 0);
    return state;
}

std::string ZoomState::Hint() const
{
    char text[48];
    // For example, maxindex 12, step 1 and index 3 give "12 1 3". SetHint reads the same form
    // back.
    std::snprintf(text, sizeof text, "%d %d %d", maxindex, step, index);
    return text;
}

bool ZoomState::SetHint(std::string_view hint)
{
    // All three numbers are parsed into a local array first, so a hint that fails part-way leaves
    // the state untouched and returns false.
    int numbers[3];
    const char *p = hint.data();
    const char *end = hint.data() + hint.size();
    for (int &number : numbers) {
        while (p != end && (*p == ' ' || *p == '\t'))
            ++p;
        // Blanks and tabs before each number are skipped. Text after the third number is ignored.
        const auto [next, ec] = std::from_chars(p, end, number);
        if (ec != std::errc())
            return false;
        p = next;
    }
    *this = FromNumbers(numbers[0], numbers[1], numbers[2], scrollMaximum);
    return true;
}

void ZoomState::SetIndex(int newIndex)
{
    // maxindex is clamped again here, in case it was set outside the table directly.
    index = std::clamp(newIndex, 0, std::clamp(maxindex, 0, MAX_ZOOM_INDEX));
}

void ZoomState::ScrollTo(int position)
{
    scrollPosition = std::clamp(position, 0, std::max(scrollMaximum, 0));
}

float ZoomState::Shift() const
{
    if (scrollMaximum <= 0)
        return 0;
    // The scroll position as a fraction of the scroll range: position 250 of 1000 gives 0.25.
    return std::clamp(static_cast<float>(scrollPosition) / static_cast<float>(scrollMaximum), 0.0f, 1.0f);
}

// ---- Rounding and full ranges ---------------------------------------------------

int RoundStep(scalekind kind)
{
    // The granularity to which a full range is rounded, in the units of its value type.
    switch (ValueTypeOf(kind)) {
    case SCALE_NONE:
    case SCALE_STOP:
    case SCALE_OBJECT:
    case SCALE_TRIP_MLT:
    case SCALE_TRIP:
    case SCALE_DATE:
        return 1;
    case SCALE_DISTANCE:
        return DistanceUnit > 0 ? DistanceUnit : 1;
    case SCALE_TIME:
        // Time scales round to 600 units, which is ten minutes if the values are seconds, as the
        // hh:mm labels treat them.
        return 600;
    case SCALE_SECTION_TIME:
    case SCALE_HEADWAY:
    case SCALE_HEADWAY_MMSS:
    case SCALE_DELAYS:
    case SCALE_DWELL_TIME:
    case SCALE_DELAYS_BETWEEN:
    case SCALE_WAITING_TIME:
    case SCALE_TIME_BETWEEN_POINTS:
        return 60;
    case SCALE_PASSENGERS:
    case SCALE_SPEED:
    case SCALE_IRREGULARITY:
    case SCALE_PERCENTAGE:
        return 10;
    case SCALE_PASSENGER_DISTANCE:
        return 100;
    case SCALE_DEVIATION_LATE_EARLY:
    case SCALE_DEVIATION_EARLY_LATE:
        return 300;
    default:
        AssertCheck(CannotHappen, "CannotHappen", "RoundStep", __FILE__, __LINE__);
        return 1;
    }
}

int RoundUp(scalekind kind, float value)
{
    const std::int64_t step = RoundStep(kind);
    const std::int64_t t = TruncatedInt64(value);
    // The value is truncated first, then rounded away from zero. For example, step 60: 1234.9
    // gives 1234, then (1234 + 59) / 60 × 60 = 1260. -1234 gives (-1293 / 60) × 60 = -21 × 60 =
    // -1260.
    if (value >= 0)
        return SaturatedInt((t + step - 1) / step * step);
    return SaturatedInt((t - step + 1) / step * step);
}

int RoundDown(scalekind kind, float value)
{
    // Positive values truncate down to a multiple (1234 gives 1200). NaN takes this branch and
    // gives 0.
    if (value >= 0 || std::isnan(value)) {
        const std::int64_t step = RoundStep(kind);
        return SaturatedInt(TruncatedInt64(value) / step * step);
    }
    // A negative value rounds toward minus infinity, as the mirror of RoundUp: -1234 gives -1260.
    return SaturatedInt(-static_cast<std::int64_t>(RoundUp(kind, -value)));
}

void Labelrange(Qdb_handle handle, scalekind kind, float *fulllo, float min, float max, float *fullhi)
{
    // The full range before zoom and shift. Its low end is 0 except for map, free, deviation,
    // irregularity and percentage scales.
    float lo = 0;
    float hi = 0;
    switch (NameIdOf(kind)) {
    case SCALE_STOP:
        // Indexed scales span from index 0 to their count minus one.
        hi = static_cast<float>(qdb_nmh(handle) - 1);
        break;
    case SCALE_OBJECT:
        hi = static_cast<float>(qdb_noh(handle, QDB_MODULE | QDB_BEACON) - 1);
        break;
    case SCALE_TRIP_MLT:
    case SCALE_TRIP:
        hi = static_cast<float>(qdb_nth(handle) - 1);
        break;
    case SCALE_DISTANCE:
        // The distance of the last stop ends the distance scale.
        hi = static_cast<float>(qdb_module_distance(handle, qdb_nmh(handle) - 1));
        break;
    case SCALE_TIME:
        // 108000 is 30 × 3600, so the time scale runs thirty hours if its values are seconds.
        hi = 108000;
        break;
    case SCALE_SECTION_TIME:
    case SCALE_HEADWAY:
    case SCALE_HEADWAY_MMSS:
    case SCALE_PASSENGERS:
    case SCALE_PASSENGER_DISTANCE:
    case SCALE_DATE:
    case SCALE_DELAYS:
    case SCALE_DWELL_TIME:
    case SCALE_DELAYS_BETWEEN:
    case SCALE_SPEED:
    case SCALE_WAITING_TIME:
    case SCALE_TIME_BETWEEN_POINTS:
        hi = static_cast<float>(RoundUp(kind, max));
        break;
    case SCALE_MAP:
    case SCALE_FREE:
        lo = min;
        hi = max;
        break;
    case SCALE_DEVIATION_LATE_EARLY:
    case SCALE_DEVIATION_EARLY_LATE:
    case SCALE_IRREGULARITY:
    case SCALE_PERCENTAGE:
        lo = static_cast<float>(RoundDown(kind, min));
        hi = static_cast<float>(RoundUp(kind, max));
        break;
    case SCALE_WEEKDAY:
        hi = 6;
        break;
    case SCALE_MONTH:
        hi = 11;
        break;
    case SCALE_QUARTER:
        hi = 3;
        break;
    default:
        // An unknown kind reports BadSwitch and leaves the range 0 .. 0.
        AssertCheck(BadSwitch, "BadSwitch", "Labelrange", __FILE__, __LINE__);
        break;
    }
    *fulllo = lo;
    *fullhi = hi;
}

// ---- The object ---------------------------------------------------------------------

scaleinfo::scaleinfo(Canvas &canvasRef, Qdb_handle day, CanvasSize panelSize, bool fitScrollBars,
                     scalekind kind0, float min0, float max0, const std::string &label0,
                     scalekind kind1, float min1, float max1, const std::string &label1,
                     int xA, int xB, int xSpare, ZoomState *horizontalZoom,
                     scalekind kind2, float min2, float max2, const std::string &label2,
                     scalekind kind3, float min3, float max3, const std::string &label3,
                     int yA, int yB, int ySpare, ZoomState *verticalZoom,
                     const std::string &title, const DaysUsed *summary, const MapSource *map)
    : daysused(summary), handle(day), canvas(&canvasRef)
{
    static const char *const where = "scaleinfo::scaleinfo";
    AssertCheck(day != nullptr, "Qdb_handle != NULL", where, __FILE__, __LINE__);
    Canvas &c = canvasRef;

    // The whole panel is cleared to white before anything is drawn on it.
    c.brush.colour = clWhite;
    c.brush.style = BrushStyle::Solid;
    c.fillRect({0, 0, panelSize.width, panelSize.height});
    int top = std::min(yA, yB);

    if (!title.empty()) {
        const int savedSize = c.font.size;
        const unsigned savedStyle = c.font.style;
        c.font.name = "Arial";
        // The width of "n" at size 100 gives the size scale. For example, a width of 800 and an
        // "n" of 50 give 16, and 16 × 4 / 3 = 21.
        c.font.size = 100;
        // As large as the width allows: "n" at size 100 gives the scale.
        const int size = (xB - xA) / std::max(1, c.textWidth("n"));
        c.font.size = std::max(1, size * 4 / 3);
        c.font.style |= FontItalic;
        c.brush.style = BrushStyle::Clear;
        int width = DrawTextBlock(c, 0, 0, title, false, nullptr, ALIGN_CENTRE);
        if (width > xB - xA && width > 0) {
            // If the title is still too wide, the size is scaled by the ratio of the room to the
            // width. The product is taken in int64 so it cannot overflow.
            c.font.size = std::max(1, static_cast<int>(static_cast<std::int64_t>(c.font.size) * (xB - xA) / width));
            width = DrawTextBlock(c, 0, 0, title, false, nullptr, ALIGN_CENTRE);
        }
        DrawTextBlock(c, (xA + xB - width) / 2, top, title, true, nullptr, ALIGN_CENTRE);
        // The plot moves down by one and a half title lines; the caller's font size and style are
        // then restored.
        top += 3 * c.textHeight("Xy") / 2;
        c.font.size = savedSize;
        c.font.style = savedStyle;
    }

    if (summary != nullptr) {
        c.font.name = "Arial";
        yA += c.textHeight("Xy") / 2;
        const int sizeBefore = c.font.size;
        int width = DrawGraphHeader(c, 0, 0, summary, false);
        int x = (xA + xB - c.textWidth(" ") - width) / 2;
        // The font shrinks one size at a time until the centred header starts at or right of xA,
        // or size 1 is reached.
        while (x < xA && c.font.size > 1) {
            --c.font.size;
            width = DrawGraphHeader(c, 0, 0, summary, false);
            x = (xA + xB - c.textWidth(" ") - width) / 2;
        }
        DrawGraphHeader(c, x, top, summary, true);
        if (summary->da_TripsUsed <= 0) {
            // Below the header, centred; its three empty lines step over it.
            static const char *const noTrips = "\n\n\nNo qualifying trips selected";
            // The message is drawn at double size. Its three leading newlines step over the header
            // rows already drawn, and top is moved by the block's height less those three lines.
            c.font.size *= 2;
            const int blockWidth = DrawTextBlock(c, 0, 0, noTrips, false, nullptr, ALIGN_CENTRE);
            int blockHeight = 0;
            DrawTextBlock(c, (xA + xB - blockWidth) / 2, top, noTrips, true, &blockHeight, ALIGN_CENTRE);
            c.font.size = sizeBefore;
            top += blockHeight - 3 * c.textHeight("Xy");
        }
        top += 7 * c.textHeight("Xy") / 2;
    }

    // The edge nearer the title moves down to top, but never past the other edge. yA < yB means
    // pixels grow toward the second edge.
    if (yA < yB)
        yA = std::min(top, yB);
    else
        yB = std::min(top, yA);

    FitTextFont(c, "", -1, -1);

    acquirecontrols(horizontalZoom, &xzoom);
    acquirecontrols(verticalZoom, &yzoom);
    // Scroll bars count from the top, values from the bottom.
    if (yA > yB)
        yzoom.shift = 1 - yzoom.shift;
    // The shift becomes a fraction of the full range. At zoom 2 the window covers half the range,
    // so the start runs from 0 to 0.5; at zoom 1 it is always 0.
    xzoom.shift = (1 - 1 / zoomfactors[xzoom.index]) * xzoom.shift;
    yzoom.shift = (1 - 1 / zoomfactors[yzoom.index]) * yzoom.shift;

    const int th = c.textHeight("Xy");
    const int tw = c.textWidth(" ");
    // One line height is kept free at the right before the margins are taken.
    xB -= th;
    leftedge = xA;
    rightedge = xB;

    // Margins for tick labels, unit labels and titles.
    float leftFullLo = 0;
    float leftFullHi = 0;
    if (kind2 != 0)
        Labelrange(day, kind2, &leftFullLo, min2, max2, &leftFullHi);
    // A map or free scale's labels carry the decimals of their step at this zoom.
    const double leftStep =
        NameIdOf(kind2) == SCALE_MAP || NameIdOf(kind2) == SCALE_FREE
            ? PowerOfTenStep(std::fabs(static_cast<double>(leftFullHi) - leftFullLo) / zoomfactors[yzoom.index])
            : 1;
    const std::string leftLabelHigh = label(kind2, leftFullHi - 1, leftStep);
    const std::string leftLabelLow = label(kind2, leftFullLo + 1, leftStep);
    // The left margin holds the wider end label, the turned title's height and a tick mark (" -"),
    // or the unit label with two blanks if that is wider.
    const int leftMargin =
        std::max(std::max(c.textWidth(leftLabelHigh), c.textWidth(leftLabelLow)) + c.textHeight(scalename(kind2)) +
                     c.textWidth(" -"),
                 c.textWidth(label2 + "  "));
    xA += leftMargin;
    const int rightMargin =
        std::max(c.textWidth(leftLabelHigh + " -"), c.textWidth(label3 + "  ")) + c.textHeight(scalename(kind3));
    xB -= rightMargin;
    // Three title heights and a blank make room for the two rows of tick labels and the title;
    // turned date labels need twice that.
    int topMargin = 3 * c.textHeight(scalename(kind0)) + tw;
    int bottomMargin = 3 * c.textHeight(scalename(kind1)) + tw;
    if (NameIdOf(kind0) == SCALE_DATE)
        topMargin *= 2;
    if (NameIdOf(kind1) == SCALE_DATE)
        bottomMargin *= 2;
    // Whichever way the pixels run, the margins are taken from the right edges, and the far edge
    // is clamped so the plot never turns inside out.
    if (yA > yB) {
        yA -= bottomMargin;
        yB = std::min(yB + topMargin, yA);
    } else {
        yA += topMargin;
        yB = std::max(yB - bottomMargin, yA);
    }

    const scalekind kinds[4] = {kind0, kind1, kind2, kind3};
    float mins[4] = {min0, min1, min2, min3};
    float maxs[4] = {max0, max1, max2, max3};
    // LoadMap may replace the limits of map scales with the map's edges, so it must run before
    // setlimits.
    LoadMap(kinds, mins, maxs, map);

    // Scales 0 and 1 share the horizontal zoom, and scales 2 and 3 share the vertical one.
    setlimits(0, kind0, mins[0], maxs[0], label0, xA, xB, xSpare, zoomfactors[xzoom.index], xzoom.shift);
    setlimits(1, kind1, mins[1], maxs[1], label1, xA, xB, xSpare, zoomfactors[xzoom.index], xzoom.shift);
    setlimits(2, kind2, mins[2], maxs[2], label2, yA, yB, ySpare, zoomfactors[yzoom.index], yzoom.shift);
    setlimits(3, kind3, mins[3], maxs[3], label3, yA, yB, ySpare, zoomfactors[yzoom.index], yzoom.shift);

    // FitScrollBars and DrawMap read axispos, which is only valid once all four scales are set.
    if (fitScrollBars)
        FitScrollBars();
    if (mapbitmap)
        DrawMap(xB, xSpare, ySpare);

    c.pen.style = PenStyle::Solid;
    SetThinPen(c);
    c.pen.colour = clBlack;
    // The axes are drawn last, on top of the map.
    drawhorizontalaxis(scales[0], true, axispos(0));
    drawhorizontalaxis(scales[1], false, axispos(1));
    drawverticalaxis(scales[2], true, axispos(2));
    drawverticalaxis(scales[3], false, axispos(3));

    FitTextFont(c, "", -1, -1);
}

scaleinfo::~scaleinfo()
{
    magic = 0;
}

void scaleinfo::acquirecontrols(ZoomState *panel, zoomshift *record)
{
    *record = zoomshift();
    if (panel == nullptr)
        return;
    // The panel's numbers are normalised in place before they are copied. scrollBarFitted stays
    // false until FitScrollBars runs.
    panel->maxindex = std::clamp(panel->maxindex, 0, MAX_ZOOM_INDEX);
    panel->step = std::max(panel->step, 1);
    panel->index = std::clamp(panel->index, 0, panel->maxindex);
    panel->ScrollTo(panel->scrollPosition);
    panel->scrollBarFitted = false;
    record->panel = panel;
    record->maxindex = panel->maxindex;
    record->step = panel->step;
    record->index = panel->index;
    record->shift = panel->Shift();
}

void scaleinfo::FitScrollBars()
{
    if (ZoomState *z = xzoom.panel) {
        z->scrollBarFitted = true;
        z->scrollBarStart = axispos(2);
        z->scrollBarLength = axispos(3) - z->scrollBarStart;
        // A large change moves 90% of the visible share: for example, maximum 1000 at zoom 2.2
        // gives 409.
        z->scrollLargeChange = static_cast<int>(z->scrollMaximum * 0.9 / zoomfactors[xzoom.index]);
        // The bar is enabled only when zoomed in.
        z->scrollBarEnabled = xzoom.index > 0;
    }
    if (ZoomState *z = yzoom.panel) {
        z->scrollBarFitted = true;
        // The vertical bar never starts above pixel 48.
        z->scrollBarStart = std::max(axispos(0), 48);
        z->scrollBarLength = axispos(1) - z->scrollBarStart;
        z->scrollLargeChange = static_cast<int>(z->scrollMaximum * 0.9 / zoomfactors[yzoom.index]);
        z->scrollBarEnabled = yzoom.index > 0;
    }
}

std::filesystem::path MapDirectoryOf(Qdb_handle day)
{
    // Map files are looked for next to the open file, or in LineRouteDirectory when there is no
    // file name.
    const char *file = day ? qdb_current_filename(day) : nullptr;
    if (file == nullptr || *file == '\0')
        return LineRouteDirectory;
    return std::filesystem::path(file).parent_path();
}

namespace {

// The map bitmap last read, with the version of its file it was read from.
// One is enough: a program shows the map of one line route at a time.
struct MapBitmapCache {
    // The entry is keyed by path, size and modification time; a change in any of them forces a new
    // read.
    std::filesystem::path file;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    std::shared_ptr<const CanvasImage> image; // null: refused, for problem
    std::string problem;
    // Counts actual reads, not cache hits; MapBitmapReads returns this count.
    int reads = 0;
};

MapBitmapCache &TheMapBitmap()
{
    static MapBitmapCache cache;
    return cache;
}

} // namespace

std::shared_ptr<const CanvasImage> ReadMapBitmap(Canvas &canvas, const std::filesystem::path &file,
                                                 std::string *problem)
{
    MapBitmapCache &cache = TheMapBitmap();
    std::error_code sizeError, timeError;
    const std::uintmax_t size = std::filesystem::file_size(file, sizeError);
    const std::filesystem::file_time_type modified = std::filesystem::last_write_time(file, timeError);
    const bool known = !sizeError && !timeError;
    // On a hit, the stored image is returned, or, for a refused file, its stored problem.
    if (known && !cache.file.empty() && cache.file == file && cache.size == size && cache.modified == modified) {
        if (!cache.image)
            *problem = cache.problem;
        return cache.image;
    }

    ++cache.reads;
    // The entry is cleared before reading, so a read that fails without the file being known
    // leaves no stale entry behind.
    cache.file.clear();
    cache.image.reset(); // the old map goes once no drawing holds it
    std::shared_ptr<const CanvasImage> image;
    std::string why;
    const CanvasSize declared = canvas.imageFileSize(file);
    // The declared size is checked before loading. The product is taken in int64 so a large width
    // times height cannot overflow.
    const std::int64_t pixels = static_cast<std::int64_t>(declared.width) * declared.height;
    if (pixels > MAX_IMAGE_PIXELS) {
        why = "The map bitmap \"" + file.string() + "\" is " + std::to_string(declared.width) + " x " +
              std::to_string(declared.height) + " pixels, more than any map needs (at most " +
              std::to_string(MAX_IMAGE_PIXELS / 1000000) + " megapixels)";
    } else {
        auto read = std::make_shared<CanvasImage>();
        if (canvas.loadImage(file, *read))
            image = std::move(read);
        else
            why = "The map bitmap \"" + file.string() + "\" cannot be read as a bitmap";
    }
    // Kept only when the file was known before it was read: one that changes
    // meanwhile is read again the next time.
    if (known) {
        cache.file = file;
        cache.size = size;
        cache.modified = modified;
        cache.image = image;
        cache.problem = why;
    }
    if (!image)
        *problem = why;
    return image;
}

int MapBitmapReads()
{
    return TheMapBitmap().reads;
}

// The map of the line route replaces the limits of every map scale by the
// coordinates of its edges. A route without "map.bmp" has no map; a map that
// cannot be used is reported once and left out.
void scaleinfo::LoadMap(const scalekind kinds[4], float mins[4], float maxs[4], const MapSource *source)
{
    // Without a map scale, no files are touched.
    if (std::none_of(kinds, kinds + 4, [](scalekind k) { return ValueTypeOf(k) == SCALE_MAP; }))
        return;
    // The same problem is not reported again at every redrawing.
    static std::string lastProblem;
    const std::filesystem::path directory = MapDirectoryOf(handle);
    // An explicit source gives the bitmap path and the range. Otherwise both come from fixed names
    // in the map directory.
    const std::filesystem::path bitmapFile = source ? source->bitmap : directory / MAP_BITMAP_NAME;
    const std::filesystem::path settingsFile = directory / MAP_SETTINGS_NAME;
    std::error_code ec;
    // A missing bitmap is not a problem: the graph is drawn without a map and nothing is reported.
    if (!std::filesystem::exists(bitmapFile, ec))
        return;
    std::string problem;
    MapRange range;
    if (source) {
        range = source->range;
        mapbitmap = ReadMapBitmap(*canvas, bitmapFile, &problem);
    } else if (ReadMapRange(settingsFile, &range, &problem)) {
        mapbitmap = ReadMapBitmap(*canvas, bitmapFile, &problem);
    }
    if (!problem.empty()) {
        mapbitmap.reset();
        // The message is shown only when the problem differs from the last one. A success clears
        // the memory, so a problem that comes back is shown again.
        if (problem != lastProblem)
            ShowError(CONFIGURATION_ERROR, BOX_OK | BOX_ICONEXCLAMATION, "scaleinfo::scaleinfo",
                      "%s. The graph is drawn without the map.", problem.c_str());
        lastProblem = problem;
        return;
    }
    lastProblem.clear();
    // The map edges are truncated to whole coordinates.
    mapLeft = static_cast<float>(TruncatedInt64(range.left));
    mapRight = static_cast<float>(TruncatedInt64(range.right));
    mapBottom = static_cast<float>(TruncatedInt64(range.bottom));
    mapTop = static_cast<float>(TruncatedInt64(range.top));
    for (int s = 0; s < 4; ++s) {
        if (ValueTypeOf(kinds[s]) != SCALE_MAP)
            continue;
        // Horizontal map scales run from the left edge to the right, and vertical ones from the
        // top edge to the bottom.
        mins[s] = s < 2 ? mapLeft : mapTop;
        maxs[s] = s < 2 ? mapRight : mapBottom;
    }
}

// The bitmap stretched over its map coordinates, shown inside the plot area only.
void scaleinfo::DrawMap(int xB, int xSpare, int ySpare)
{
    // The bitmap is stretched over the pixels of its map edges and may extend past the plot; the
    // clip cuts it to the plot area.
    const CanvasRect target{topix(1, mapLeft), topix(2, mapTop), topix(1, mapRight), topix(2, mapBottom)};
    const CanvasRect plot{axispos(2), axispos(0) + ySpare, xB - xSpare, axispos(1)};
    const CanvasRect saved = canvas->clipRect();
    const CanvasRect clip{std::max(plot.left, saved.left), std::max(plot.top, saved.top),
                          std::min(plot.right, saved.right), std::min(plot.bottom, saved.bottom)};
    // The current clip is restored after drawing. An empty intersection draws nothing.
    if (!clip.isEmpty()) {
        canvas->setClipRect(clip);
        canvas->stretchDraw(target, *mapbitmap);
        canvas->setClipRect(saved);
    }
}

void scaleinfo::setlimits(int Scale, scalekind kind, float min, float max, const std::string &labelText, int pixelA,
                          int pixelB, int pixspare, float zoom, float shift)
{
    static const char *const where = "scaleinfo::setlimits";
    AssertCheck((Scale >= 0) && (Scale <= 3), "(Scale >= 0) && (Scale <= 3)", where, __FILE__, __LINE__);
    AssertCheck(zoom >= 1.0f, "Zoom >= 1.0", where, __FILE__, __LINE__);
    AssertCheck((shift >= 0.0f) && (shift <= 1.0f), "(Shift >= 0.0) && (Shift <= 1.0)", where, __FILE__, __LINE__);
    AssertCheck(pixspare >= 0, "Pixspare >= 0", where, __FILE__, __LINE__);
    if (Scale < 0 || Scale > 3)
        return;

    const bool vertical = Scale >= 2;
    scale &s = scales[Scale];
    // The scale is reset to defaults, so an absent kind or an axis with no room keeps a zero
    // range.
    s = scale();
    const int halfHeight = canvas->textHeight("Xy") / 2;
    const int blank = canvas->textWidth(" ");
    // labelspace is the slot at the end of the axis where indices without a place are drawn. It is
    // taken from the axis length.
    s.labelspace = pixspare + (vertical ? halfHeight : blank);
    s.pixstart = pixelA;
    s.pixend = pixelB;
    s.pixlength = std::abs(pixelA - pixelB) - s.labelspace;
    if (s.pixlength > 0 && kind != 0) {
        double lo = min;
        double hi = max;
        // Spacing 1 turns stop indices into distances, so lo and hi are distances. The full range
        // is still taken from the indices.
        if (SpacingOf(kind) == 1) {
            lo = DistanceOfIndex(kind, min);
            hi = DistanceOfIndex(kind, max);
        }
        const double range = hi - lo;
        // For example, min 0, max 1000, zoom 2.2 and an already-scaled shift of 0.3 give lo 300
        // and hi 300 + 454.5 = 754.5.
        s.lo = static_cast<float>(lo + range * shift);
        s.hi = static_cast<float>(s.lo + range / zoom);
        Labelrange(handle, kind, &s.fulllo, min, max, &s.fullhi);
        s.label = labelText;
    }
    // nonepos is the middle of the slot. For horizontal axes it sits at the right end, which
    // pixend then gives up; for vertical axes it sits at whichever end is lower in pixels.
    if (!vertical) {
        s.nonepos = s.pixend - s.labelspace / 2 + blank / 2;
        s.pixend -= s.labelspace;
    } else if (s.pixstart <= s.pixend) {
        s.nonepos = s.pixstart + s.labelspace / 2 - halfHeight;
        s.pixstart += s.labelspace;
    } else {
        s.nonepos = s.pixend + s.labelspace / 2 - halfHeight;
        s.pixend += s.labelspace;
    }
    s.kind = kind;
}

double scaleinfo::DistanceOfIndex(scalekind kind, double index)
{
    const std::int64_t i = TruncatedInt64(index);
    switch (ValueTypeOf(kind)) {
    case SCALE_STOP:
        // An index outside the stops or objects has no place and gives NO_VALUE.
        if (i < 0 || i >= qdb_nmh(handle))
            return NO_VALUE;
        return qdb_module_distance(handle, static_cast<int>(i));
    case SCALE_OBJECT:
        if (i < 0 || i >= qdb_noh(handle, QDB_MODULE | QDB_BEACON))
            return NO_VALUE;
        return qdb_object_distance(handle, static_cast<int>(i), QDB_MODULE | QDB_BEACON);
    default:
        AssertCheck(CannotHappen, "CannotHappen", "scaleinfo::valuetopix", __FILE__, __LINE__);
        return NO_VALUE;
    }
}

double scaleinfo::DepartureOfTrip(double index)
{
    const std::int64_t trip = TruncatedInt64(index);
    if (trip < 0 || trip >= qdb_nth(handle))
        return NO_VALUE;
    const int departure = qdb_stop_mlt(handle, static_cast<int>(trip), qdb_trip_nml(handle, static_cast<int>(trip)));
    // A negative time at that stop means the trip has no departure, so it gives NO_VALUE.
    return departure < 0 ? NO_VALUE : departure;
}

double scaleinfo::SpacedValue(scalekind kind, double value)
{
    switch (SpacingOf(kind)) {
    case 1:
        return DistanceOfIndex(kind, value);
    case 2:
        return DepartureOfTrip(value);
    default:
        AssertCheck(CannotHappen, "CannotHappen", "scaleinfo::valuetopix", __FILE__, __LINE__);
        return NO_VALUE;
    }
}

int scaleinfo::SpacedToPix(const scale &s, float v)
{
    const double value = SpacedValue(s.kind, v);
    // An index without a place (no such stop or trip, no departure).
    if (value == NO_VALUE)
        return s.nonepos;
    return PixelOf(s, value);
}

int scaleinfo::ScaleOutside(int Scale)
{
    AssertCheck((Scale >= 0) && (Scale <= 3), "(Scale >= 0) && (Scale <= 3)", "scaleinfo::topix", __FILE__,
                __LINE__);
    return 0;
}

float scaleinfo::pixtovalue(int Scale, int pixel)
{
    AssertCheck((Scale >= 0) && (Scale <= 3), "(Scale >= 0) && (Scale <= 3)", "scaleinfo::pixtovalue", __FILE__,
                __LINE__);
    if (Scale < 0 || Scale > 3)
        return std::nanf("");
    const scale &s = scales[Scale];
    const int p0 = s.pixstart;
    // The pixel at the far end of the axis. A zero value range or a zero pixel span gives NaN
    // instead of a division by zero.
    const int p1 = s.hi == s.lo ? p0 : (s.pixend >= s.pixstart ? s.pixstart + s.pixlength : s.pixstart - s.pixlength);
    if (p0 == p1)
        return std::nanf("");
    const zoomshift &zoom = Scale < 2 ? xzoom : yzoom;
    // For example, fulllo 0, fullhi 1000, zoom 2.2, shift 0.3 and a pixel halfway (f = 0.5) give
    // 0.5 / 2.2 + 0.3 ≈ 0.527, so about 527.
    const double f = static_cast<double>(pixel - p0) / (p1 - p0);
    return static_cast<float>(s.fulllo + (static_cast<double>(s.fullhi) - s.fulllo) *
                                             (f / zoomfactors[zoom.index] + zoom.shift));
}

CanvasRect scaleinfo::ClipToPlot(Canvas &target, int horizontalScale, int verticalScale) const
{
    const scale &h = scales[horizontalScale];
    const scale &v = scales[verticalScale];
    const CanvasRect saved = target.clipRect();
    // The clip is the rectangle of the two scales, widened by one pixel to include the far edges
    // and kept inside the current clip. The old clip is returned so the caller can restore it.
    target.setClipRect({std::max(saved.left, std::min(h.pixstart, h.pixend)),
                        std::max(saved.top, std::min(v.pixstart, v.pixend)),
                        std::min(saved.right, std::max(h.pixstart, h.pixend) + 1),
                        std::min(saved.bottom, std::max(v.pixstart, v.pixend) + 1)});
    return saved;
}

int scaleinfo::axispos(int Scale)
{
    // Each axis lies on an edge of the span of a perpendicular scale: the top axis at scale 3's
    // smaller pixel, the bottom axis at scale 2's larger one, the left axis at scale 1's smaller
    // one and the right axis at scale 0's larger one.
    switch (Scale) {
    case 0:
        return std::min(scales[3].pixstart, scales[3].pixend);
    case 1:
        return std::max(scales[2].pixstart, scales[2].pixend);
    case 2:
        return std::min(scales[1].pixstart, scales[1].pixend);
    case 3:
        return std::max(scales[0].pixstart, scales[0].pixend);
    default:
        AssertCheck(BadSwitch, "BadSwitch", "scaleinfo::axispos", __FILE__, __LINE__);
        return 0;
    }
}
