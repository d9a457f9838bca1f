// The coordinate object of every graph: four scales (top and bottom x, left
// and right y), the mapping of values to pixels under the window's zoom and
// shift, the axes with their ticks, labels and titles, the header block that
// sums up a collection, point labels placed with as little overlap as they
// can, and the map background of a line route.
//
// A window builds a new scaleinfo on its canvas for every drawing: the
// constructor clears the graph area, draws the title, the header and the
// axes, and the window then plots through topix. The zoom state outlives the
// object in the window's ZoomState records (one per direction): the zoom
// buttons and the scroll bar change them and ask for a new drawing, and each
// drawing writes back what the controls should show.
//
// Everything here draws through Canvas and reads the settings (GraphFontSize,
// DistanceUnit, DistanceUnitName) and the map files beside the day (MapDirectoryOf).
#pragma once

#include "dbfiles/qdb.h"
#include "graphs/Canvas.h"
#include "graphs/Collector.h"
#include "graphs/MapIni.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// ---- Kinds of scale ---------------------------------------------------------
// A scale's kind: the value type in bits 0-7 (rounding, tick step, label
// text), the name id in bits 8-15 (full range and axis title), the spacing
// in bits 16-19 and three drawing bits. Windows pass the same number as
// value type and name id, e.g. 0x1313, or 0x10001616 for percentages with
// grid lines. A kind of 0 leaves the scale empty.
using scalekind = std::uint32_t;

constexpr int ValueTypeOf(scalekind kind) { return static_cast<int>(kind & 0xFF); }
constexpr int NameIdOf(scalekind kind) { return static_cast<int>((kind >> 8) & 0xFF); }
constexpr int SpacingOf(scalekind kind) { return static_cast<int>((kind >> 16) & 0xF); }

// Value types and name ids.
constexpr int SCALE_NONE = 0;
constexpr int SCALE_STOP = 1;                 // stop index
constexpr int SCALE_OBJECT = 3;               // object index, stops and beacons
constexpr int SCALE_TRIP_MLT = 4;             // trip placed at its MLT
constexpr int SCALE_TRIP = 5;                 // trip number
constexpr int SCALE_DISTANCE = 6;             // metres
constexpr int SCALE_TIME = 7;                 // time of day, seconds
constexpr int SCALE_SECTION_TIME = 8;         // seconds, labelled in minutes
constexpr int SCALE_MAP = 9;                  // map coordinate
constexpr int SCALE_HEADWAY = 10;             // seconds
constexpr int SCALE_HEADWAY_MMSS = 11;        // seconds
constexpr int SCALE_PASSENGERS = 12;
constexpr int SCALE_PASSENGER_DISTANCE = 13;
constexpr int SCALE_DATE = 14;                // index into the summary's da_Dates
constexpr int SCALE_DELAYS = 15;              // seconds
constexpr int SCALE_DWELL_TIME = 16;          // seconds
constexpr int SCALE_DELAYS_BETWEEN = 17;      // seconds
constexpr int SCALE_DEVIATION_LATE_EARLY = 18; // seconds
constexpr int SCALE_DEVIATION_EARLY_LATE = 19; // seconds
constexpr int SCALE_SPEED = 20;
constexpr int SCALE_IRREGULARITY = 21;        // percent
constexpr int SCALE_PERCENTAGE = 22;
constexpr int SCALE_WAITING_TIME = 23;        // seconds
constexpr int SCALE_TIME_BETWEEN_POINTS = 24; // seconds, labelled in minutes
constexpr int SCALE_FREE = 25;
constexpr int SCALE_WEEKDAY = 26;             // 0 Monday .. 6
constexpr int SCALE_MONTH = 27;               // 0 January .. 11
constexpr int SCALE_QUARTER = 28;             // 0 .. 3

// Spacing: values are stop (value type 1) or object (3) indices placed at
// their distance along the route, or trip indices placed at the trip's MLT
// at its first stop.
constexpr scalekind SPACING_BY_DISTANCE = 0x10000;
constexpr scalekind SPACING_BY_TRIP_MLT = 0x20000;
// Drawing bits of the axes.
constexpr scalekind SCALE_GRID_LINES = 0x10000000;
constexpr scalekind SCALE_LABELS_BETWEEN_TICKS = 0x20000000;
constexpr scalekind SCALE_NO_TICK_MARKS = 0x40000000;

// The tick label of a weekday (0 Monday .. 6), month (0 January .. 11) or
// quarter (0 .. 3) on a scale of that value type (SCALE_WEEKDAY, SCALE_MONTH,
// SCALE_QUARTER); "" for any other value or type.
std::string CalendarScaleLabel(int valueType, int value);

// A value that is not there: drawn at the scale's nonepos, the middle of
// the space kept free at one end of the axis.
constexpr float NO_VALUE = 1e9f;

// A background colour of drawlabels that means "none".
constexpr Colour clNone = 0x1FFFFFFF;

// ---- Zoom -------------------------------------------------------------------

constexpr int ZOOM_FACTOR_COUNT = 13;
// By zoom index: 1.0, 1.5, 2.2, 3.3, 4.7, 6.8, 10, 15, 22, 33, 47, 68, 100.
extern const float zoomfactors[ZOOM_FACTOR_COUNT];

// The zoom state of one direction of a graph window: what its zoom panel
// holds between drawings. The window keeps one per direction and hands it to
// every new scaleinfo; its buttons and scroll bar call ZoomIn, ZoomOut and
// ScrollTo and then draw again. After each drawing the window shows
// CanZoomIn/CanZoomOut on its buttons and, when scrollBarFitted is set,
// the scroll bar's place, large change and enabled state.
struct ZoomState {
    // The panel's own state, serialised as "%d %d %d" by Hint.
    int maxindex = 0;         // largest zoom index, 0 .. 12
    int step = 1;             // zoom indices per press of a zoom button
    int index = 0;            // current zoom index, 0 .. maxindex
    // The scroll bar: its position 0 .. scrollMaximum gives the shift.
    int scrollPosition = 0;
    int scrollMaximum = 100;

    // Written by a drawing that fits the scroll bars to the axes.
    bool scrollBarFitted = false;
    int scrollBarStart = 0;   // pixels: left of a horizontal bar, top of a vertical one
    int scrollBarLength = 0;  // pixels: its width or height
    int scrollLargeChange = 0;
    bool scrollBarEnabled = false;

    // A state as the window layouts give it: maxindex is limited to 12,
    // step to at least 1, index to 0 .. maxindex.
    static ZoomState FromNumbers(int maxindex, int step, int index, int scrollMaximum = 100);
    // "%d %d %d" of maxindex, step, index.
    std::string Hint() const;
    // Reads a hint "%d %d %d"; false, and the state unchanged, when it does
    // not hold three numbers.
    bool SetHint(std::string_view hint);

    bool CanZoomIn() const { return index < maxindex; }
    bool CanZoomOut() const { return index > 0; }
    // The zoom buttons' and the scroll bar's arithmetic; indices and the
    // position are kept within their ranges.
    void ZoomIn() { SetIndex(index + step); }
    void ZoomOut() { SetIndex(index - step); }
    void SetIndex(int newIndex);
    void ScrollTo(int position);
    // Scroll position / maximum, 0 when the bar has no range.
    float Shift() const;
};

// ---- Scale arithmetic (by the kind's value type, name id as noted) -----------

// Rounding unit of the value type: 600 for times of day, DistanceUnit for
// distances, ... An unlisted value type is a program error.
int RoundStep(scalekind kind);
// Rounded down / up to whole RoundSteps; negative values move away from 0.
int RoundDown(scalekind kind, float value);
int RoundUp(scalekind kind, float value);
// The full range of a scale by its name id, from the day and the window's
// min and max (rounded outwards where the scale rounds).
void Labelrange(Qdb_handle handle, scalekind kind, float *fulllo, float min, float max, float *fullhi);

// The tick step of a map or free scale over range (its |hi - lo|): the
// smallest power of ten that gives fewer than 35 ticks; 0 for a range that
// is no number.
double PowerOfTenStep(double range);

// ---- Texts ------------------------------------------------------------------

// Font "Arial" at GraphFontSize, made smaller until text fits the limits
// (pixels; a negative limit means none).
void FitTextFont(Canvas &canvas, std::string_view text, int maxWidth, int maxHeight);
// Lines of text split at line feeds, each line placed by align (1 left,
// 2 centred, 3 right) within the widest; drawn when draw is set. Returns the
// widest line's width; height, when given, gets the drawn lines' height
// (0 when only measuring).
constexpr int ALIGN_LEFT = 1;
constexpr int ALIGN_CENTRE = 2;
constexpr int ALIGN_RIGHT = 3;
int DrawTextBlock(Canvas &canvas, int x, int y, std::string_view text, bool draw, int *height, int align);
// The three-line header block of a collection (company, line and route,
// stops, departure window, dates and days per weekday, trips scheduled, used
// and excluded) from (x, y); returns its right edge. Only measures when draw
// is false.
int DrawGraphHeader(Canvas &canvas, int x, int y, const DaysUsed *summary, bool draw);

// ---- The coordinate object --------------------------------------------------

// A map background given instead of the files beside the day (the map
// window shows a newly chosen bitmap so while it is being aligned, before
// anything is written).
struct MapSource {
    std::filesystem::path bitmap;
    MapRange range;
};

constexpr std::uint32_t SCALEINFO_MAGIC = 0x72fa765d;

class scaleinfo {
public:
    // One scale. Pixels run from pixstart (the pixel of lo) towards pixend
    // (of hi) over pixlength; labelspace pixels at the right end of an x
    // scale or the upper end of a y scale are kept for values that are not
    // there, drawn at nonepos.
    struct scale {
        float lo = 0;          // lowest value shown, after zoom and shift
        float hi = 0;          // highest value shown
        float fulllo = 0;      // the whole range (Labelrange)
        float fullhi = 0;
        int pixstart = 0;
        int pixend = 0;
        int labelspace = 0;
        int nonepos = 0;
        int pixlength = 0;
        scalekind kind = 0;
        std::string label;     // unit text of the window, written at nonepos
    };

    // The zoom of one direction as this drawing applies it.
    struct zoomshift {
        ZoomState *panel = nullptr; // the window's record, or null without zoom
        int maxindex = 0;
        int step = 0;
        int index = 0;
        float shift = 0;            // 0 .. 1 - 1/zoom, of the full range
    };

    // One point label (definelabel); left and top are -1 until placed.
    struct pointlabel {
        int x = 0, y = 0;      // the point, pixels
        int gap = 0;           // between point and text; half the point square's side
        std::string text;
        Colour colour = clBlack;
        int size = 0;          // font size
        int rank = 0;          // gives way only to labels of equal or lower rank
        int width = -1, height = -1;
        int left = -1, top = -1;
        int position = 0;      // anchor 0..7
    };

    // Clears panelSize white and lays out and draws the graph: title and
    // header above, the four scales between xA .. xB and yA (the pixel of
    // lo, normally the bottom) .. yB, each direction's zoom from its
    // ZoomState (or none), the map background when a scale holds map
    // coordinates, and the axes. fitScrollBars writes the scroll bars' places
    // into the ZoomStates. handle is the day the scales refer to (stops,
    // objects, trips); it must not be null. title "" for none; summary null
    // for no header. map: the background of map scales; null for the map
    // files in MapDirectoryOf(handle).
    scaleinfo(Canvas &canvas, Qdb_handle handle, CanvasSize panelSize, bool fitScrollBars,
              scalekind kind0, float min0, float max0, const std::string &label0,
              scalekind kind1, float min1, float max1, const std::string &label1,
              int xA, int xB, int xSpare, ZoomState *horizontalZoom,
              scalekind kind2, float min2, float max2, const std::string &label2,
              scalekind kind3, float min3, float max3, const std::string &label3,
              int yA, int yB, int ySpare, ZoomState *verticalZoom,
              const std::string &title, const DaysUsed *summary, const MapSource *map = nullptr);
    ~scaleinfo();
    scaleinfo(const scaleinfo &) = delete;
    scaleinfo &operator=(const scaleinfo &) = delete;

    // Pixel of a value on scale 0..3; NO_VALUE gives nonepos. Inline: a
    // graph places tens of thousands of marks through it.
    int topix(int Scale, float value)
    {
        if (Scale < 0 || Scale > 3)
            return ScaleOutside(Scale);
        return valuetopix(scales[Scale], false, value);
    }
    // The same on a scale record; check set applies the spacing only when
    // the name id equals the value type.
    int valuetopix(const scale &s, bool check, float v)
    {
        if (v == NO_VALUE || std::isnan(v))
            return s.nonepos;
        if (SpacingOf(s.kind) != 0 && (!check || NameIdOf(s.kind) == ValueTypeOf(s.kind)))
            return SpacedToPix(s, v);
        return PixelOf(s, v);
    }
    // The value at a pixel of scale 0..3 (map scales: no spacing, no rounding).
    float pixtovalue(int Scale, int pixel);
    // Where the axis of scale 0..3 stands: the y of the top and bottom axis,
    // the x of the left and right axis.
    int axispos(int Scale);
    // Narrows the canvas's clip to the plot area between the ends of a
    // horizontal and a vertical scale (both end pixels inside) and returns
    // the clip it had, for the caller to put back: what reaches beyond the
    // axes is cut there instead of running over them and their labels.
    CanvasRect ClipToPlot(Canvas &target, int horizontalScale, int verticalScale) const;
    void setlimits(int Scale, scalekind kind, float min, float max, const std::string &label, int pixelA, int pixelB,
                   int pixspare, float zoom, float shift);

    // Axes.
    void drawhorizontalaxis(const scale &s, bool top, int y);
    void drawverticalaxis(const scale &s, bool left, int x);
    // Tick step of the scale by its name id (or its value type).
    float stepsize(const scale &s, bool byNameId);
    // Tick-label text and axis title by name id. step is the tick step: a
    // map or free scale shows the decimals a step below 1 needs (0.1: "0.3").
    std::string label(scalekind kind, float value, double step = 1);
    static std::string scalename(scalekind kind);

    // Point labels: defined one by one, then placed inside the rectangle
    // with as little overlap as the eight anchors allow and drawn
    // (background clNone: transparent).
    void definelabel(int x, int y, int gap, const std::string &text, Colour colour, int size, int rank);
    void drawlabels(int left, int top, int right, int bottom, Colour background);
    void deletelabels();

    std::uint32_t magic = SCALEINFO_MAGIC;
    const DaysUsed *daysused = nullptr;
    Qdb_handle handle = nullptr;
    Canvas *canvas = nullptr;
    int leftedge = 0;   // left edge of the graph: the left y title stands here
    int rightedge = 0;  // right edge less one text height: the right y title stands left of it
    scale scales[4];    // 0 top x, 1 bottom x, 2 left y, 3 right y
    zoomshift xzoom;
    zoomshift yzoom;
    std::vector<pointlabel> labels;
    std::shared_ptr<const CanvasImage> mapbitmap; // null when no map is drawn
    float mapLeft = 0, mapRight = 0, mapBottom = 0, mapTop = 0; // map coordinates of its edges

private:
    // Pixels are kept within this distance of the origin: far outside any
    // surface, yet safe for the painter's arithmetic when a value is huge.
    static constexpr double PIXEL_LIMIT = 1 << 20;
    // The pixel of value on s without spacing.
    static int PixelOf(const scale &s, double value)
    {
        const double d = s.hi == s.lo ? 0.0 : (value - s.lo) * s.pixlength / (static_cast<double>(s.hi) - s.lo);
        const double pixel = s.pixend >= s.pixstart ? s.pixstart + d : s.pixstart - d;
        return static_cast<int>(std::trunc(std::clamp(pixel, -PIXEL_LIMIT, PIXEL_LIMIT)));
    }
    int SpacedToPix(const scale &s, float v);
    static int ScaleOutside(int Scale); // topix of a scale that is none of the four
    void acquirecontrols(ZoomState *panel, zoomshift *record);
    void LoadMap(const scalekind kinds[4], float mins[4], float maxs[4], const MapSource *source);
    void DrawMap(int xB, int xSpare, int ySpare);
    void FitScrollBars();
    // The place of an index on a spaced scale: the distance of a stop or
    // object, the departure of a trip at its first stop; NO_VALUE when the
    // index has none.
    double DistanceOfIndex(scalekind kind, double index);
    double DepartureOfTrip(double index);
    double SpacedValue(scalekind kind, double value);
    // Tick values of a scale: stop, object or trip indices of a spaced
    // scale, else steps of stepsize; only those inside lo .. hi.
    std::vector<double> TickValues(const scale &s, double step, bool vertical);
    void PlaceLabelsFirst(int left, int top, int right, int bottom);
    void ImproveLabels(int left, int top, int right, int bottom);
};

// The map bitmap in file as the graphs draw it. It is read through canvas
// once for every version of the file (its path, size and modification time)
// and kept for the drawings that follow, so that a redrawing of the map
// neither decodes nor converts it again. A bitmap whose header declares more
// than MAX_IMAGE_PIXELS is refused before it is decoded. Null, with problem
// naming the file, when it cannot be drawn.
std::shared_ptr<const CanvasImage> ReadMapBitmap(Canvas &canvas, const std::filesystem::path &file,
                                                 std::string *problem);
// How many times ReadMapBitmap has read a file so far.
int MapBitmapReads();

// The one directory whose map files belong to a day, read by the graph and
// written by the alignment: the directory of the day's base file (for a
// virtual route the directory of its file), or LineRouteDirectory when the
// day has no file name.
std::filesystem::path MapDirectoryOf(Qdb_handle day);
