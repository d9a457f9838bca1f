// The drawing side of the coordinate object: tick steps, tick labels and axis
// titles by kind of scale, the four axes, fitting a font to a space, text
// blocks and the header block of a collection.
#include "graphs/Scaleinfo.h"

#include "basics/Globals.h"
#include "basics/ShowError.h"
#include "basics/TimeText.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <iterator>

namespace {

// Index 0 is Monday. TableName and CalendarScaleLabel both check an index against a table's size
// before reading from it.
const char *const weekdaynames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char *const monthnames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
const char *const quarternames[] = {"First", "Second", "Third", "Fourth"};

// Ticks of one axis at most: a range far beyond its step draws no more.
constexpr std::size_t MAX_TICKS = 100000;

// The format attribute lets the compiler check each call's arguments against its printf format
// string.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...)
{
    // Longer output is cut at 255 characters, because vsnprintf stops there and always ends the
    // buffer with a terminator.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Truncates toward zero, then saturates at the int limits. For example, 3.9 gives 3, -3.9 gives -3
// and 1e12 gives 2147483647. NaN is handled first, since clamp cannot order it.
int TruncatedInt(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// A name of one of the tables, checked against the table's size.
template <std::size_t N>
std::string TableName(const char *const (&table)[N], float value, const char *expression)
{
    // The float is truncated, so 6.7 names entry 6 of the weekday table.
    const int i = TruncatedInt(value);
    AssertCheck(i >= 0 && i < static_cast<int>(N), expression, "scaleinfo::label", __FILE__, __LINE__);
    // The range test is repeated here, so whatever AssertCheck does on failure, no index outside
    // the table is read; such an index gives an empty string.
    return i >= 0 && i < static_cast<int>(N) ? table[i] : "";
}

// A black line across the plot; the pen's colour and style are kept.
void DrawGridLine(Canvas &canvas, CanvasPoint from, CanvasPoint to)
{
    // Only the colour is changed, so only the colour and the style are put back.
    const CanvasPen saved = canvas.pen;
    canvas.pen.colour = clBlack;
    canvas.moveTo(from.x, from.y);
    canvas.lineTo(to.x, to.y);
    canvas.pen.colour = saved.colour;
    canvas.pen.style = saved.style;
}

// Rounds half up in integer arithmetic. For example, 1 of 3 gives (100 + 1) / 3 = 33 and 2 of 3
// gives (200 + 1) / 3 = 67. A zero or negative schedule gives 0 instead of a division by zero.
int Percentage(std::int64_t count, std::int64_t scheduled)
{
    if (scheduled <= 0)
        return 0;
    return static_cast<int>((count * 100 + scheduled / 2) / scheduled);
}

} // namespace

// ---- Texts ------------------------------------------------------------------------------

void FitTextFont(Canvas &canvas, std::string_view text, int maxWidth, int maxHeight)
{
    // Starts from GraphFontSize on every call, so a call with empty text and limits of -1 just
    // resets the font to the graph default. The axis code calls it that way between its drawings.
    canvas.font.name = "Arial";
    canvas.font.size = GraphFontSize;
    // A negative limit means no limit, and 9999 stands in for it.
    if (maxWidth < 0)
        maxWidth = 9999;
    if (maxHeight < 0)
        maxHeight = 9999;
    // Steps one size at a time: a positive size goes down and a negative one goes up, so both end
    // at zero at worst. Zero is then raised to 1, and the text may still not fit at that size.
    while (canvas.font.size != 0) {
        const CanvasSize extent = canvas.textExtent(text);
        if (extent.width <= maxWidth && extent.height <= maxHeight)
            break;
        canvas.font.size += canvas.font.size > 0 ? -1 : 1;
    }
    if (canvas.font.size == 0)
        canvas.font.size = 1;
}

int DrawTextBlock(Canvas &canvas, int x, int y, std::string_view text, bool draw, int *height, int align)
{
    // Only the first 1000 characters are laid out, which bounds the measuring work.
    text = text.substr(0, 1000);
    std::vector<std::string_view> lines;
    // Splits at every newline. A leading or trailing newline gives an empty line, so "\nA" is two
    // lines with A on the second. The header code relies on this to put values on chosen rows.
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    std::vector<int> widths;
    int widest = 0;
    for (std::string_view line : lines) {
        widths.push_back(canvas.textWidth(line));
        widest = std::max(widest, widths.back());
    }
    int drawnHeight = 0;
    if (draw) {
        // One line height, measured on "Xy", is used for every line, so blocks drawn at the same y
        // keep their rows level.
        const int lineHeight = canvas.textHeight("Xy");
        for (std::size_t i = 0; i < lines.size(); ++i)
            canvas.textOut(x + (widest - widths[i]) * (align - 1) / 2, y + static_cast<int>(i) * lineHeight, lines[i]);
        // The height is reported only when drawing; a measuring call gets 0.
        drawnHeight = lineHeight * static_cast<int>(lines.size());
    }
    if (height != nullptr)
        *height = drawnHeight;
    // The widest line's width is returned whether or not anything was drawn, so a caller can
    // measure with draw false and then place the block.
    return widest;
}

// Lays out columns from left to right, each built from blocks whose returned widths move the
// column start. The return value is the x where a further column would begin. Called with draw
// false, it runs the same layout without drawing; the constructor uses this to shrink the font
// until the header fits.
int DrawGraphHeader(Canvas &canvas, int x, int y, const DaysUsed *summary, bool draw)
{
    if (summary == nullptr)
        return x;
    const DaysUsed &d = *summary;
    // Columns are separated by the width of five blanks in the current font.
    const int columnGap = canvas.textWidth("     ");
    const int lineHeight = canvas.textHeight("Xy");
    // Each block passes the caller's draw flag, so one code path both measures and draws.
    auto block = [&](int bx, int by, const std::string &text, int align) {
        return DrawTextBlock(canvas, bx, by, text, draw, nullptr, align);
    };

    // Company, line and route.
    int left = block(x, y, "\nLine: \nRoute: ", ALIGN_LEFT);
    // The values start one row down, beside the "Line:" and "Route:" labels. The first row is left
    // for "Company: ", drawn over the same place next.
    int right = block(x + left, y, "\n" + d.da_Line + "\n" + d.da_Route, ALIGN_RIGHT);
    int first = block(x, y, "Company: ", ALIGN_LEFT);
    // The column is as wide as the labels plus the values, or as the first-row text if that is
    // wider.
    int cx = x + std::max(left + right, first) + columnGap;

    // Company name and the stop range.
    left = block(cx, y, "\nFrom: \nTo: ", ALIGN_LEFT);
    right = block(cx + left, y, "\n" + d.da_FromStopName + "\n" + d.da_UntilStopName, ALIGN_LEFT);
    // The company name fills the first row of the second column, above the From and To stops.
    first = block(cx, y, d.da_Company, ALIGN_LEFT);
    cx += std::max(left + right, first) + columnGap;

    // Departure window.
    left = block(cx, y, "Departure \nFrom: \nUntil: ", ALIGN_LEFT);
    // "Departure " and "times" share the first row across the two blocks, so they read as one
    // heading.
    right = block(cx + left, y,
                  "times\n" + IntToTime(TIME_AS_HHMM, d.da_FromTime) + "\n" + IntToTime(TIME_AS_HHMM, d.da_UntilTime),
                  ALIGN_RIGHT);
    // Unlike the first two columns, this one has no single first-row block, so its width is just
    // labels plus values.
    cx += left + right + columnGap;

    // Dates and the days used per weekday.
    const std::string dateLine =
        d.da_DayCount == 0   ? std::string("No useable trips found")
        : d.da_DayCount == 1 ? "Date: " + IntToDate(DATE_AS_YYYYMMDD, d.da_FirstDate)
                             : "Dates: " + IntToDate(DATE_AS_YYYYMMDD, d.da_FirstDate) + " until " +
                                   IntToDate(DATE_AS_YYYYMMDD, d.da_LastDate);
    // The date line takes the first row. The weekday columns start one line height lower, each
    // with a three-letter name over its count.
    const int dateWidth = block(cx, y, dateLine, ALIGN_LEFT);
    int dx = cx;
    for (int day = 0; day < 7; ++day) {
        // "%3.3s" prints exactly the first three letters of the name, and "%3d" right-aligns the
        // count within three places.
        dx += block(dx, y + lineHeight, Format("%3.3s\n%3d", weekdaynames[day], d.da_DayCounts[day]), ALIGN_CENTRE);
        dx += canvas.textWidth(" ");
    }
    dx += block(dx, y + lineHeight, Format("Total\n%d", d.da_DayCount), ALIGN_CENTRE);
    // The column ends after whichever is wider: the date line or the row of weekday counts.
    cx = std::max(dx, cx + dateWidth) + columnGap;

    // Trips scheduled, used and excluded.
    const std::string mode = d.da_PercentageCounting == 1   ? "(Count)"
                             : d.da_PercentageCounting == 0 ? "(Calc)"
                                                            : "";
    // Both percentages are of the scheduled trips, rounded by Percentage; with nothing scheduled
    // they are 0.
    const int used = Percentage(d.da_TripsUsed, d.da_TripsScheduled);
    const int excluded = Percentage(d.da_TripsExcluded, d.da_TripsScheduled);
    // Each row reads as label, count, "(", percentage, "%)". They are separate blocks so that
    // counts and percentages right-align in their own columns. On the first row, only the counting
    // mode appears after the count.
    if (!d.da_NoExclusions) {
        cx += block(cx, y, "Trips scheduled: \nTrips used: \nTrips excluded: ", ALIGN_LEFT);
        cx += block(cx, y, Format("%d \n%d \n%d ", d.da_TripsScheduled, d.da_TripsUsed, d.da_TripsExcluded),
                    ALIGN_RIGHT);
        cx += block(cx, y, "\n(\n(", ALIGN_LEFT);
        cx += block(cx, y, Format("\n%d\n%d", used, excluded), ALIGN_RIGHT);
        cx += block(cx, y, Format("%s\n%%)\n%%)", mode.c_str()), ALIGN_LEFT);
    } else {
        // Without exclusions, the third row is kept but left blank, so the block is still three
        // lines high.
        cx += block(cx, y, "Trips scheduled: \nTrips used: \n", ALIGN_LEFT);
        cx += block(cx, y, Format("%d \n%d \n ", d.da_TripsScheduled, d.da_TripsUsed), ALIGN_RIGHT);
        cx += block(cx, y, "\n(\n", ALIGN_LEFT);
        cx += block(cx, y, Format("\n%d\n", used), ALIGN_RIGHT);
        cx += block(cx, y, Format("%s\n%%)\n", mode.c_str()), ALIGN_LEFT);
    }
    return cx;
}

// ---- Steps, labels and titles ----------------------------------------------------------

float scaleinfo::stepsize(const scale &s, bool byNameId)
{
    // byNameId chooses which of the two ids of the kind picks the step.
    const int id = byNameId ? NameIdOf(s.kind) : ValueTypeOf(s.kind);
    // The range is taken in double and as an absolute value, so a reversed scale gets the same
    // step and a huge float difference does not overflow.
    const double r = std::fabs(static_cast<double>(s.hi) - s.lo);
    switch (id) {
    case SCALE_NONE:
        return 0;
    case SCALE_STOP:
    case SCALE_OBJECT:
    case SCALE_TRIP_MLT:
    case SCALE_TRIP:
    case SCALE_DATE:
    case SCALE_WEEKDAY:
    case SCALE_MONTH:
    case SCALE_QUARTER:
        return 1;
    case SCALE_DISTANCE:
        // One tick per distance unit; a unit that is not positive is replaced by 1.
        return static_cast<float>(DistanceUnit > 0 ? DistanceUnit : 1);
    case SCALE_TIME:
    case SCALE_SECTION_TIME:
    case SCALE_HEADWAY_MMSS:
    case SCALE_DELAYS:
    case SCALE_DWELL_TIME:
    case SCALE_DELAYS_BETWEEN:
    case SCALE_DEVIATION_LATE_EARLY:
    case SCALE_DEVIATION_EARLY_LATE:
    case SCALE_WAITING_TIME:
    case SCALE_TIME_BETWEEN_POINTS:
        // Ranges are in seconds. For example, a 5400-second range fails the 18000 and 7200 tests
        // and passes 3600, giving 900-second ticks.
        if (r >= 18000)
            return 3600;
        if (r >= 7200)
            return 1800;
        if (r >= 3600)
            return 900;
        if (r >= 1200)
            return 300;
        if (r >= 600)
            return 120;
        if (r >= 300)
            return 60;
        // Delay kinds narrower than 300 seconds get finer ticks: a 45-second range gives 10 and a
        // 20-second range gives 5. Other kinds stay at 60.
        if (id == SCALE_DELAYS || id == SCALE_DWELL_TIME || id == SCALE_DELAYS_BETWEEN)
            return r > 60 ? 30 : r > 30 ? 10 : 5;
        return 60;
    case SCALE_MAP:
    case SCALE_FREE:
        // Map and free scales get a power of ten chosen from the range.
        return static_cast<float>(PowerOfTenStep(r));
    case SCALE_PASSENGERS:
    case SCALE_PERCENTAGE:
        return 5;
    case SCALE_PASSENGER_DISTANCE:
        return r >= 100 ? 50 : 10;
    case SCALE_SPEED:
    case SCALE_IRREGULARITY:
        return 10;
    default:
        // An unknown id reports BadSwitch and returns 0; the axis code then draws no ticks.
        AssertCheck(BadSwitch, "BadSwitch", "scaleinfo::stepsize", __FILE__, __LINE__);
        return 0;
    }
}

// Returns the smallest power of ten that cuts r into fewer than 35 steps. For example, r = 1000
// gives 100 (10 steps) and r = 3500 gives 1000, because 100 would give exactly 35.
double PowerOfTenStep(double r)
{
    // A non-finite range gives step 0, so no ticks are drawn; an empty or negative range gives 1.
    if (!std::isfinite(r))
        return 0;
    if (r <= 0)
        return 1;
    // The two loops after this first guess absorb rounding in log10 and pow, which can land one
    // power off.
    double step = std::pow(10.0, std::floor(std::log10(r / 35)));
    while (r / step >= 35)
        step *= 10;
    while (step > 0 && r / (step / 10) < 35)
        step /= 10;
    return step;
}

namespace {

// A map or free coordinate at a tick step: whole numbers as "%d" of the
// integer part, finer steps with the decimals the step needs, the value
// rounded to the step (ticks are added up and carry a little error).
std::string CoordinateLabel(float value, double step)
{
    // Steps of 1 or more, and invalid steps, print just the truncated integer part.
    if (!(step > 0) || !std::isfinite(step) || step >= 1)
        return Format("%d", TruncatedInt(value));
    // The number of decimals is ceil(-log10(step)): 0.1 gives 1, and 0.05 gives ceil(1.30) = 2.
    // The small subtraction keeps a step like 0.1, whose log10 may come out a hair above -1, from
    // getting 2. At most 9 decimals are printed.
    const int decimals = std::min(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 9);
    // For example, with step 0.1 a tick value of 0.30000001 rounds to 0.3 and prints "0.3".
    const double rounded = std::round(value / step) * step + 0.0; // + 0.0: no "-0.0"
    return Format("%.*f", decimals, rounded);
}

} // namespace

std::string scaleinfo::label(scalekind kind, float value, double step)
{
    // Kind 0 is the absent scale and has no labels.
    if (kind == 0)
        return "";
    const int v = TruncatedInt(value);
    switch (NameIdOf(kind)) {
    case SCALE_STOP: {
        // The index is checked against the stop count before the name is asked for; an unknown
        // index or a null name gives "".
        const char *name = v >= 0 && v < qdb_nmh(handle) ? qdb_module_short_name(handle, v) : nullptr;
        return name != nullptr ? name : "";
    }
    case SCALE_OBJECT: {
        const char *name = v >= 0 && v < qdb_noh(handle, QDB_MODULE | QDB_BEACON)
                               ? qdb_object_short_name(handle, v, QDB_MODULE | QDB_BEACON)
                               : nullptr;
        return name != nullptr ? name : "";
    }
    case SCALE_TRIP_MLT: {
        const double departure = DepartureOfTrip(value);
        // The label is the trip's departure as hh:mm; a trip without a departure gets no label.
        return departure == NO_VALUE ? "" : IntToTime(TIME_AS_HHMM, static_cast<std::int32_t>(departure));
    }
    case SCALE_TRIP:
        // Trips are numbered from 1 on the axis, so index 0 prints as "  1".
        return Format("%3d", v + 1);
    case SCALE_DISTANCE:
        // Whole distance units, truncated. For example, with DistanceUnit 1000, the value 2500
        // prints "2".
        return Format("%d", v / (DistanceUnit > 0 ? DistanceUnit : 1));
    case SCALE_TIME:
        return IntToTime(TIME_AS_HHMM, v);
    case SCALE_SECTION_TIME:
    case SCALE_DEVIATION_LATE_EARLY:
    case SCALE_DEVIATION_EARLY_LATE:
    case SCALE_TIME_BETWEEN_POINTS:
        // Seconds printed as whole minutes, truncated: 150 prints " 2".
        return Format("%2d", v / 60);
    case SCALE_MAP:
    case SCALE_FREE:
        return CoordinateLabel(value, step);
    case SCALE_HEADWAY_MMSS:
    case SCALE_DELAYS:
    case SCALE_DWELL_TIME:
    case SCALE_DELAYS_BETWEEN:
    case SCALE_WAITING_TIME:
        return IntToTime(TIME_AS_MMSS, v);
    case SCALE_PASSENGERS:
    case SCALE_IRREGULARITY:
    case SCALE_SPEED:
        return Format("%3d", v);
    case SCALE_PASSENGER_DISTANCE:
        return Format("%4d", v);
    case SCALE_DATE:
        // The float is tested for being non-negative because truncation would turn -0.5 into index
        // 0. An index without a date prints ten blanks.
        if (daysused != nullptr && value >= 0 && v < static_cast<int>(daysused->da_Dates.size()))
            return daysused->da_Dates[static_cast<std::size_t>(v)];
        return "          ";
    case SCALE_PERCENTAGE:
        // "%%" prints a literal percent sign, so 7 prints "  7%".
        return Format("%3d%%", v);
    case SCALE_WEEKDAY:
        return TableName(weekdaynames, value, "(Value >= 0) && (Value < 7)");
    case SCALE_MONTH:
        return TableName(monthnames, value, "(Value >= 0) && (Value < 12)");
    case SCALE_QUARTER:
        return TableName(quarternames, value, "(Value >= 0) && (Value < 4)");
    default:
        AssertCheck(CannotHappen, "CannotHappen", "scaleinfo::label", __FILE__, __LINE__);
        return "Error";
    }
}

// Selects by value type and makes no assertion: any other type, or a value outside the table,
// gives "".
std::string CalendarScaleLabel(int valueType, int value)
{
    const auto name = [value](const auto &table) {
        return value >= 0 && value < static_cast<int>(std::size(table)) ? std::string(table[value]) : std::string();
    };
    switch (valueType) {
    case SCALE_WEEKDAY:
        return name(weekdaynames);
    case SCALE_MONTH:
        return name(monthnames);
    case SCALE_QUARTER:
        return name(quarternames);
    default:
        return "";
    }
}

// The axis title for a kind. An empty title is not drawn, and its height still counts in the
// constructor's margins.
std::string scaleinfo::scalename(scalekind kind)
{
    const std::string &unit = DistanceUnitName;
    switch (NameIdOf(kind)) {
    case SCALE_NONE:
        return "";
    case SCALE_STOP:
        return "stop";
    case SCALE_OBJECT:
        return "stop or beacon";
    case SCALE_TRIP_MLT:
        return "trip MLT [hh:mm]";
    case SCALE_TRIP:
        return "trip number";
    case SCALE_DISTANCE:
        return "distance [" + unit + "]";
    case SCALE_TIME:
        return "time [hh:mm]";
    case SCALE_SECTION_TIME:
        return "route section time [m]";
    case SCALE_MAP:
        return "Local geographical coordinate system";
    case SCALE_HEADWAY:
    case SCALE_HEADWAY_MMSS:
        return "headway [mm:ss]";
    case SCALE_PASSENGERS:
        return "passengers";
    case SCALE_PASSENGER_DISTANCE:
        // With "km" the title reads "passenger kilometers [pkm]"; another unit u gives "passenger
        // us [passengeru]".
        if (unit == "km")
            return "passenger kilometers [p" + unit + "]";
        return "passenger " + unit + "s [passenger" + unit + "]";
    case SCALE_DATE:
        return "date [yyyymmdd]";
    case SCALE_DELAYS:
        return "delays at stops and between stops [mm:ss]";
    case SCALE_DWELL_TIME:
        return "dwell time at stops [mm:ss]";
    case SCALE_DELAYS_BETWEEN:
        return "delays between stops [mm:ss]";
    case SCALE_DEVIATION_LATE_EARLY:
        return "late <-    punctuality deviations [minutes]    -> early";
    case SCALE_DEVIATION_EARLY_LATE:
        return "early <-    punctuality deviations [minutes]   -> late";
    case SCALE_SPEED:
        return "speed [" + unit + "/h]";
    case SCALE_IRREGULARITY:
        return "percent irregularity [%]";
    case SCALE_PERCENTAGE:
        return "Percentage [%]";
    case SCALE_WAITING_TIME:
        return "Passenger waiting time [mm:ss]";
    case SCALE_TIME_BETWEEN_POINTS:
        return "Time between points [m]";
    case SCALE_FREE:
        // A single blank, so a free scale passes the title's empty test and its title height is
        // still measured, yet nothing visible is drawn.
        return " ";
    case SCALE_WEEKDAY:
        return "Day of the week";
    case SCALE_MONTH:
        return "Month";
    case SCALE_QUARTER:
        return "Quarter";
    default:
        AssertCheck(CannotHappen, "CannotHappen", "scaleinfo::scalename", __FILE__, __LINE__);
        return "";
    }
}

// ---- Axes ----------------------------------------------------------------------------------

// A spaced scale whose name id is its value type ticks at its stops,
// objects or trips (those placed inside the range shown), whatever the
// zoom; any other scale ticks at the multiples of step inside lo .. hi.
std::vector<double> scaleinfo::TickValues(const scale &s, double step, bool vertical)
{
    // An invalid or non-positive step gives no ticks at all.
    std::vector<double> ticks;
    if (!(step > 0) || !std::isfinite(step))
        return ticks;
    const double low = std::min(s.lo, s.hi);
    const double high = std::max(s.lo, s.hi);
    const int spacing = SpacingOf(s.kind);
    // The spaced ticks are indices, not positions: index i is kept when its place (stop distance
    // or trip departure) lies within the shown range. Trips are counted for spacing 2, and objects
    // or stops for spacing 1.
    if ((spacing == 1 || spacing == 2) && NameIdOf(s.kind) == ValueTypeOf(s.kind)) {
        const int count = spacing == 2                          ? qdb_nth(handle)
                          : ValueTypeOf(s.kind) == SCALE_OBJECT ? qdb_noh(handle, QDB_MODULE | QDB_BEACON)
                                                                : qdb_nmh(handle);
        for (int i = 0; i < count; ++i) {
            const double place = SpacedValue(s.kind, i);
            if (place != NO_VALUE && place >= low && place <= high)
                ticks.push_back(i);
        }
        return ticks;
    }
    // An infinite end would make the tick loops below meaningless, so it gives no ticks.
    if (!std::isfinite(low) || !std::isfinite(high))
        return ticks;
    if (!vertical) {
        // From the lower end up, whichever way the scale runs. A step below 1
        // is not exact (0.1 as a float is a little more): a tick that misses
        // an end by a thousandth of a step still belongs to it.
        const double slack = step * 1e-3;
        // Ticks are computed as whole multiples of step rather than added up, so the error does
        // not grow along the axis. For example, low 0.30000001 and step 0.1 give first =
        // floor(3.001) = 3, so the first tick is 0.3.
        const double first = std::floor((low + slack) / step);
        for (std::size_t i = 0; i < MAX_TICKS; ++i) {
            const double t = (first + static_cast<double>(i)) * step;
            if (t > high + slack)
                break;
            if (t >= low - slack)
                ticks.push_back(t);
            // Once step no longer changes t at that magnitude, the loop stops instead of repeating
            // the same tick until MAX_TICKS.
            if (t + step == t)
                break;
        }
        // Ticks are returned in the order the scale runs, from lo to hi.
        if (s.lo > s.hi)
            std::reverse(ticks.begin(), ticks.end());
        return ticks;
    }
    // Vertical ticks use the truncated ends and a tolerance of a tenth of a step. For example, lo
    // 3.7, hi 20 and step 5 start at 0, skip 0 (below 3 - 0.5), keep 5, 10, 15 and 20, and stop at
    // 25.
    const double lowTrunc = std::trunc(low);
    const double highTrunc = std::trunc(high);
    std::size_t iterations = 0;
    for (double t = std::floor(lowTrunc / step) * step; t <= highTrunc + 0.1 * step && ++iterations <= MAX_TICKS;
         t += step) {
        if (t >= lowTrunc - 0.1 * step)
            ticks.push_back(t);
        if (t + step == t)
            break;
    }
    return ticks;
}

void scaleinfo::drawhorizontalaxis(const scale &s, bool top, int y)
{
    Canvas &c = *canvas;
    // The font is reset before the early return, so the caller finds the default font even for an
    // absent scale.
    FitTextFont(c, "", -1, -1);
    if (s.kind == 0)
        return;
    const int tw = c.textWidth(" ");
    const int th = c.textHeight("Xy");
    c.moveTo(s.pixstart, y);
    c.lineTo(s.pixstart + s.pixlength, y);

    const double step = stepsize(s, true);
    // A step of 0 (unknown kind, or non-finite range) leaves the bare axis line.
    if (!(step > 0))
        return;
    const bool dates = NameIdOf(s.kind) == SCALE_DATE;
    const std::vector<double> ticks = TickValues(s, step, false);
    const int pixLow = std::min(s.pixstart, s.pixstart + s.pixlength);
    const int pixHigh = std::max(s.pixstart, s.pixstart + s.pixlength);
    // Tick lengths alternate between long and short, so neighbouring labels sit in two staggered
    // rows. Date labels are turned and always use the short length.
    bool longTick = true;
    // Zoomed out, the labels of close ticks run into each other even at the
    // smallest font: a label that would overlap one drawn before (on either
    // row of the long and short ticks) is left out; its tick stays.
    std::vector<CanvasRect> drawnLabels;
    // A free place is recorded as it is approved, so later labels are tested against it.
    const auto roomFor = [&](const CanvasRect &place) {
        for (const CanvasRect &drawn : drawnLabels)
            if (place.intersects(drawn))
                return false;
        drawnLabels.push_back(place);
        return true;
    };
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const double t = ticks[i];
        const int px = valuetopix(s, true, static_cast<float>(t));
        int labelX = px;
        // With labels between ticks, a label is centred between its tick and the next one.
        if (s.kind & SCALE_LABELS_BETWEEN_TICKS)
            labelX = (px + valuetopix(s, true, static_cast<float>(t + step))) / 2;
        // Ticks mapped outside the axis's pixel span are skipped before any grid line or mark is
        // drawn.
        if (px < pixLow || px > pixHigh)
            continue;

        if (s.kind & SCALE_GRID_LINES) {
            // No grid line is drawn where the tick falls on a vertical axis that is present, as it
            // would just retrace that axis.
            const bool onAxis = (px == axispos(2) && scales[2].kind != 0) || (px == axispos(3) && scales[3].kind != 0);
            if (!onAxis)
                DrawGridLine(c, {px, y},
                             {px, top ? axispos(1) : axispos(0) - std::max(scales[2].labelspace, scales[3].labelspace)});
        }

        const int length = dates ? tw : longTick ? tw + th : tw;
        longTick = !longTick;
        if (!(s.kind & SCALE_NO_TICK_MARKS)) {
            c.moveTo(px, y);
            c.lineTo(px, top ? y - length : y + length);
        }
        // Labels between ticks: the last tick's slot lies beyond the axis and has none.
        if ((s.kind & SCALE_LABELS_BETWEEN_TICKS) && t + step > s.hi + step * 1e-6)
            continue;

        int space = 9999;
        // The room for a label is the distance to its nearest neighbour tick, doubled because the
        // next label in the same row is two ticks away. A single tick gets 9999 × 2.
        if (i > 0)
            space = std::min(space, std::abs(px - valuetopix(s, true, static_cast<float>(ticks[i - 1]))));
        if (i + 1 < ticks.size())
            space = std::min(space, std::abs(valuetopix(s, true, static_cast<float>(ticks[i + 1])) - px));
        space *= 2;

        const std::string text = label(s.kind, static_cast<float>(t), step);
        if (dates) {
            // Date labels are drawn turned, so their text height runs along the axis. The fit
            // limits the turned length to four line heights and the height to the room between
            // ticks.
            FitTextFont(c, text, 4 * th, space);
            const int x = labelX - c.textHeight(text) / 2;
            // Below the axis, the turned text starts a text width plus a blank under the tick end
            // and runs up toward it. Above the axis, it starts at the tick end and runs upward.
            const int bottom = top ? y - length : y + length + c.textWidth(text + " ");
            if (!roomFor({x, bottom - c.textWidth(text), x + c.textHeight(text), bottom}))
                continue;
            c.font.turned = true;
            c.textOut(x, bottom, text);
            c.font.turned = false;
        } else {
            // Each label gets its own font fitted to its room, so labels can differ in size.
            FitTextFont(c, text, space, -1);
            std::string_view shown = text;
            // The leading blanks that "%3d" adds are stripped, so the label is centred on what is
            // visible.
            while (!shown.empty() && shown.front() == ' ')
                shown.remove_prefix(1);
            const int x = labelX - c.textWidth(shown) / 2;
            const int labelTop = top ? y - length - c.textHeight(shown) : y + length;
            if (!roomFor({x, labelTop, x + c.textWidth(shown), labelTop + c.textHeight(shown)}))
                continue;
            c.textOut(x, labelTop, shown);
        }
    }

    FitTextFont(c, "", -1, -1);
    // The unit label goes at nonepos, the slot kept at the end of the axis.
    if (!s.label.empty())
        c.textOut(s.nonepos - c.textWidth(s.label) / 2, top ? y - tw - th : y + tw, s.label);
    const std::string title = scalename(s.kind);
    if (!title.empty()) {
        const int x = (s.pixstart + s.pixend - c.textWidth(title)) / 2;
        // The title sits below (or above) the label rows. Dates need more rows for their turned
        // labels: 5 instead of 2 below, 6 instead of 3 above.
        c.textOut(x, top ? y - tw - (dates ? 6 : 3) * th : y + tw + (dates ? 5 : 2) * th, title);
    }
}

void scaleinfo::drawverticalaxis(const scale &s, bool left, int x)
{
    Canvas &c = *canvas;
    FitTextFont(c, "", -1, -1);
    if (s.kind == 0)
        return;
    const int tw = c.textWidth(" ");
    const int th = c.textHeight("Xy");
    // The direction decides which way the axis line runs from pixstart.
    const int direction = s.pixend >= s.pixstart ? 1 : -1;
    c.moveTo(x, s.pixstart);
    c.lineTo(x, s.pixstart + direction * s.pixlength);

    const double step = stepsize(s, true);
    if (!(step > 0))
        return;
    const std::vector<double> ticks = TickValues(s, step, true);
    // Any nonzero spacing counts here, while TickValues ticks by place only for spacing 1 or 2.
    const bool spaced = SpacingOf(s.kind) != 0 && NameIdOf(s.kind) == ValueTypeOf(s.kind);

    // One font for all tick labels, as high as the room per tick allows.
    const double tickCount =
        spaced ? static_cast<double>(std::max<std::size_t>(ticks.size(), 1))
               : std::fabs(std::trunc(static_cast<double>(s.hi) - s.lo)) / step + 1;
    // With hi equal to lo the room is 0, so the fit below shrinks the font to size 1.
    const int room = s.hi == s.lo ? 0 : static_cast<int>(s.pixlength / tickCount);
    // One label stands in for the widest: the last spaced tick, or the value at hi - 1. Only its
    // height matters in the fit below, because the width is unlimited.
    const std::string widest = spaced ? (ticks.empty() ? std::string() : label(s.kind, static_cast<float>(ticks.back())))
                                      : label(s.kind, s.hi - 1, step);
    FitTextFont(c, widest, -1, room);
    const int labelHeight = c.textHeight("Xy");
    const int labelBlank = c.textWidth(" ");
    // At the smallest font the labels of close ticks would still overlap: a
    // label that would overlap one drawn before is left out; its tick stays.
    // (Trips ticked in their sorted order need not come in pixel order.)
    std::vector<CanvasRect> drawnLabels;

    for (const double t : ticks) {
        const int py = valuetopix(s, true, static_cast<float>(t));
        int labelY = py;
        if (s.kind & SCALE_LABELS_BETWEEN_TICKS)
            labelY = (py + valuetopix(s, true, static_cast<float>(t + step))) / 2;

        if (s.kind & SCALE_GRID_LINES) {
            const bool onAxis = (py == axispos(0) && scales[0].kind != 0) || (py == axispos(1) && scales[1].kind != 0);
            if (!onAxis)
                DrawGridLine(c, {x, py}, {left ? axispos(3) : axispos(2), py});
        }
        if (!(s.kind & SCALE_NO_TICK_MARKS)) {
            c.moveTo(x, py);
            c.lineTo(left ? x - tw : x + tw, py);
        }
        const std::string text = label(s.kind, static_cast<float>(t), step);
        // Left of the axis, labels end a tick length plus a blank before it, so they line up on
        // their right edges.
        const int labelX = left ? x - tw - c.textWidth(text) - labelBlank : x + tw + labelBlank;
        const CanvasRect place{labelX, labelY - labelHeight / 2, labelX + c.textWidth(text),
                               labelY - labelHeight / 2 + labelHeight};
        // The overlap test compares against every label drawn so far, not just the previous one,
        // because spaced ticks come in index order, not pixel order.
        if (std::any_of(drawnLabels.begin(), drawnLabels.end(),
                        [&place](const CanvasRect &drawn) { return place.intersects(drawn); }))
            continue;
        drawnLabels.push_back(place);
        c.textOut(labelX, labelY - labelHeight / 2, text);
    }

    FitTextFont(c, "", -1, -1);
    if (!s.label.empty()) {
        const int labelX = left ? x - c.textWidth(s.label + "  ") : x + c.textWidth(s.label + "  ");
        c.textOut(labelX, s.nonepos - th / 2, s.label);
    }
    const std::string title = scalename(s.kind);
    if (!title.empty()) {
        // The title is fitted to the axis length and drawn turned.
        FitTextFont(c, title, s.pixlength, -1);
        c.font.turned = true;
        const int centre = (s.pixstart + s.pixend) / 2;
        const int titleX = left ? leftedge : rightedge - c.textHeight(title);
        // Turned text runs upward from its starting point, so starting half its width below the
        // centre centres it along the axis.
        c.textOut(titleX, centre + c.textWidth(title) / 2, title);
        c.font.turned = false;
        FitTextFont(c, "", -1, -1);
    }
}
