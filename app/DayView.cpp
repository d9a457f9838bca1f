/*
 * Turns an open base-file handle into what the day view shows. LoadDayOnDisplay sets
 * CurrentBaseFile, either by opening the base file or by moving an already open virtual file to
 * the file name's date. The other functions take a Qdb_handle and read it only through qdb_ calls:
 * they build the route grid, the day statistics with their extreme captions, the stripe bands and
 * one trip's grid. ComputeDayStatistics and FindDayExtreme walk the same stops through
 * ForEachExtremeStop, so an extreme found by the first can be traced back to a trip-grid cell by
 * the second. The flag setters write a change and save the day right away, reporting failures with
 * ShowError.
 */
#include "app/DayView.h"

#include "app/MainShell.h"
#include "app/Navigator.h"
#include "basics/RouteDay.h"
#include "basics/SelectionState.h"
#include "basics/ShowError.h"
#include "basics/TextScan.h"
#include "basics/TimeText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Explanations of the trip grid's columns in the status bar; a data row adds
// " stop <stop>".
constexpr const char *TRIP_COLUMN_EXPLANATIONS[TRIP_COL_COUNT] = {
    "Stop number and name of",
    "Moment Arriving according to the Timetable at",
    "Moment Leaving according to the Timetable at",
    "Moment Arriving Actually at",
    "Punctuality Deviation on Arrival Actually at",
    "Moment Leaving Actually from",
    "Punctuality Deviation on Leaving Actually from",
    "Time at Stop Actually (for boarding and alighting) at",
    "Time Delay Module (between stops) Actually before",
    "Time Delay at Stop Actually at",
    "Time Control Actually at",
    "Number of Passengers Boarding Actually at",
    "Number of Passengers Alighting Actually at",
};

// Format text for SaveDay; the %s receives qdb_error_message, and \r\n breaks the line in the
// message box.
constexpr const char *SAVE_FAILED = "Error saving changes: %s\r\nPlease report this error (unless the disk or file is "
                                    "read-only)";

// False for a null handle and for any index outside 0 to DayTripCount - 1, so the qdb_ calls after
// it only see existing trips.
bool TripExists(Qdb_handle day, int trip)
{
    return day && trip >= 0 && trip < DayTripCount(day);
}

// Only an exact 1 counts as set; every other return value reads as unset.
bool Flag(Qdb_handle day, int trip, int flag)
{
    return qdb_trip_flag(day, trip, flag) == 1;
}

// value with precision decimals in the C locale, right-aligned in width.
std::string Fixed(double value, int precision, std::size_t width = 0)
{
    char buffer[64];
    // If the conversion fails, result.ptr is not used and the text stays empty. For example,
    // Fixed(1.5, 3, 6) gives "1.500", which is then padded to " 1.500".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
    if (text.size() < width)
        text.insert(0, width - text.size(), ' ');
    return text;
}

// A coordinate cell: "" when the value is not defined or its whole-number
// part is 0 (coordinates that were never measured are stored as 0).
std::string CoordinateText(double value, int precision)
{
    // The NaN test must come first because trunc(NaN) is not 0, so without it NaN would be
    // formatted. Values between -1 and 1, such as 0.7, also give "".
    if (std::isnan(value) || std::trunc(value) == 0.0)
        return "";
    return Fixed(value, precision);
}

// Seconds as the day view shows a duration or deviation.
std::string SecondsText(std::int32_t seconds, bool asMMSS, int mmssFormat)
{
    // The caller chooses the minutes format: the signed one for deviations and the plain one for
    // durations. Otherwise the value is shown as plain seconds.
    return IntToTime(asMMSS ? mmssFormat : TIME_AS_SECONDS, seconds);
}

std::string TimeOfDayText(std::int32_t seconds)
{
    // A negative value marks a missing time, and it shows as an empty cell.
    return seconds < 0 ? std::string() : IntToTime(TIME_AS_HHMMSS, seconds);
}

// A - B of two times, none when either is missing.
std::optional<std::int32_t> Difference(std::int32_t a, std::int32_t b)
{
    // A positive result means the actual moment was later than the timetable; for example,
    // Difference(100, 90) is 10.
    if (a < 0 || b < 0)
        return std::nullopt;
    return a - b;
}

std::optional<std::int32_t> Present(std::int32_t value)
{
    if (value < 0)
        return std::nullopt;
    return value;
}

// The quantity of an extreme's button at stop s (s from the trip's first stop
// to one before its last), none when a time it needs is missing.
std::optional<std::int32_t> ExtremeQuantity(Qdb_handle day, int trip, int s, int tag)
{
    // Arrival deviations and TDMA are read at stop s + 1, and departures and TDSA at stop s.
    // Because s stops one short of the last stop, s + 1 never passes it. An unknown tag yields
    // none.
    switch (tag) {
    case EXTREME_EARLIEST_ARRIVAL:
    case EXTREME_LATEST_ARRIVAL:
        return Difference(qdb_stop_maa(day, trip, s + 1), qdb_stop_mat(day, trip, s + 1));
    case EXTREME_EARLIEST_DEPARTURE:
    case EXTREME_LATEST_DEPARTURE:
        return Difference(qdb_stop_mla(day, trip, s), qdb_stop_mlt(day, trip, s));
    case EXTREME_LONGEST_TDMA:
        return Present(qdb_stop_tdma(day, trip, s + 1));
    case EXTREME_LONGEST_TDSA:
        return Present(qdb_stop_tdsa(day, trip, s));
    default:
        return std::nullopt;
    }
}

bool IsSmallestExtreme(int tag)
{
    // The two "earliest" tags look for minima; every other tag looks for the maximum.
    return tag == EXTREME_EARLIEST_ARRIVAL || tag == EXTREME_EARLIEST_DEPARTURE;
}

// The trips whose stops the extremes are taken from: recognised, times usable.
bool TripCountsForExtremes(Qdb_handle day, int trip)
{
    return Flag(day, trip, QDB_TRIP_IS_RECOGNIZED) && !Flag(day, trip, QDB_DONT_USE_TIMES);
}

// Calls visit(trip, s) for every stop of the extremes, in the statistics' order.
void ForEachExtremeStop(Qdb_handle day, const std::function<bool(int, int)> &visit)
{
    // Trips are visited in ascending order, and within each trip the stops run from its first stop
    // up to one before its last. As soon as visit returns false, the whole walk ends, which is how
    // FindDayExtreme stops at its first match.
    const int n = DayTripCount(day);
    for (int trip = 0; trip < n; trip++) {
        if (!TripCountsForExtremes(day, trip))
            continue;
        const int last = qdb_trip_nmh(day, trip);
        for (int s = qdb_trip_nml(day, trip); s < last; s++)
            if (!visit(trip, s))
                return;
    }
}

int Percentage(int count, int total)
{
    // A total of 0 or less gives 0 instead of dividing by zero. Results are rounded half up: 2 of
    // 3 gives 66.67 + 0.5, which truncates to 67.
    if (total <= 0)
        return 0;
    return static_cast<int>(std::trunc(count * 100.0 / total + 0.5));
}

// Completes "%d trip%s": 1 gives "1 trip has", while 0 or 3 give "0 trips have" or "3 trips have".
const char *HasOrHave(int count) { return count == 1 ? " has" : "s have"; }

bool SaveDay(Qdb_handle day, const char *where)
{
    // Only a 0 return from qdb_save counts as success. On any other return a message box appears,
    // with where as its context.
    if (qdb_save(day) == 0)
        return true;
    ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONEXCLAMATION, where, SAVE_FAILED, qdb_error_message);
    return false;
}

bool IsChangeableFlag(int flag)
{
    // Only these two flags may be changed by ToggleTripFlag and SetTripFlagComment; any other flag
    // is refused.
    return flag == QDB_DONT_USE_TIMES || flag == QDB_DONT_USE_PASSENGERS;
}

} // namespace

// The entries are indexed by the EXTREME_ tags, so their order must match those tags. It must also
// match captionStart and columnOf, which use the same index.
const ExtremeButton EXTREME_BUTTONS[EXTREME_COUNT] = {
    {"BitBtnFindEarliestA", "Earliest arrival", "Main_Min_PDAAButton"},
    {"BitBtnFindLatestA", "Latest arrival", "Main_MaxPDAAButton"},
    {"BitBtnFindEarliestD", "Earliest departure", "Main_MinPDLAButton"},
    {"BitBtnFindLatestD", "Latest departure", "Main_MaxPDLAButton"},
    {"BitBtnFindLongestTDMA", "Longest TDMA", "Main_MaxTDMAButton"},
    {"BitBtnFindLongestTDSA", "Longest TDSA", "Main_MaxTDSAButton"},
};

// ---- The day on display ----

bool LoadDayOnDisplay(const std::string &file, std::string *failure)
{
    // Clearing it first means an empty failure text after the call signals success.
    if (failure)
        failure->clear();
    // A base file whose virtual count is negative is closed, so the branch below opens it afresh.
    if (CurrentBaseFile && qdb_virtual_count(CurrentBaseFile) < 0)
        CloseCurrentBaseFile();
    if (!CurrentBaseFile) {
        PreparedRouteDay prepared = PrepareSortedBaseFile(file);
        const std::string why = prepared.errorMessage.empty() ? "The file cannot be opened" : prepared.errorMessage;
        Qdb_handle opened = nullptr;
        // For the Opened and WrongName results no failure text is written. The return value only
        // says whether a handle came back.
        const RouteDayLoad load = SettleRouteDay(prepared, opened);
        CurrentBaseFile = opened;
        if (failure && load != RouteDayLoad::Opened && load != RouteDayLoad::WrongName)
            *failure = why;
        return CurrentBaseFile != nullptr;
    }
    // With a file already open, the file is not reopened. Instead, the date taken from the name
    // moves the open virtual file to that day.
    const int date = qdb_filename_to_date(file.c_str());
    // A name without a date gives the route no day: nothing on display.
    if (date < 0) {
        if (failure)
            *failure = "The file name holds no date";
        return false;
    }
    if (qdb_virtual_set_date(CurrentBaseFile, date) < 0) {
        if (failure)
            *failure = qdb_error_message;
        return false;
    }
    return true;
}

int DayTripCount(Qdb_handle day)
{
    if (!day)
        return 0;
    // A negative count from qdb_nth is clamped to 0, so loops over trips simply do not run.
    const int n = qdb_nth(day);
    return n > 0 ? n : 0;
}

// ---- Route grid ----

TextTable RouteGridTable(Qdb_handle day, std::int32_t distanceUnit, const std::string &unitName)
{
    // Modules and beacons share one object index o, while rank is the index within the object's
    // own kind and is used for lookups specific to that kind.
    constexpr int kinds = QDB_MODULE | QDB_BEACON;
    constexpr int columns = static_cast<int>(std::size(ROUTE_GRID_COLUMNS));
    const int objects = day ? std::max(qdb_noh(day, kinds), 0) : 0;
    // The table has one header row plus one row per object.
    TextTable table(columns, objects + 1, ROUTE_GRID_FIXED_COLUMNS, 1);
    for (int c = 0; c < columns; c++)
        table.setCell(c, 0, ROUTE_GRID_COLUMNS[c].header);
    const float unit = static_cast<float>(distanceUnit);
    float previous = 0;
    for (int o = 0; o < objects; o++) {
        const int row = o + 1;
        const int kind = qdb_object_kind(day, o, kinds);
        const int rank = qdb_object_rank(day, o, kinds);
        // Each distance is divided by distanceUnit; for example, 1500 with a unit of 1000 gives
        // 1.500.
        const float position = static_cast<float>(qdb_object_distance(day, o, kinds)) / unit;
        char number[16];
        std::snprintf(number, sizeof number, "%2d", o);
        table.setCell(0, row, number);
        const char *name = qdb_object_name(day, o, kinds);
        table.setCell(1, row, name ? name : "");
        const char *shortName = qdb_object_short_name(day, o, kinds);
        table.setCell(2, row, shortName ? shortName : "");
        const int code = kind == QDB_MODULE ? qdb_module_company_code(day, rank) : qdb_beacon_code(day, rank);
        table.setCell(3, row, std::to_string(code));
        // Column 4 holds the gap to the previous object, and the first row shows 0. With positions
        // 0.2 and 1.5, the second row shows 1.300.
        table.setCell(4, row, Fixed(o == 0 ? 0.0 : position - previous, 3, 6) + " " + unitName);
        table.setCell(5, row, Fixed(position, 3, 6) + " " + unitName);
        previous = position;
        // Beacons leave columns 6 to 10 unset.
        if (kind != QDB_MODULE)
            continue;
        table.setCell(6, row, CoordinateText(qdb_module_EW(day, rank), 6));
        table.setCell(7, row, CoordinateText(qdb_module_NS(day, rank), 6));
        table.setCell(8, row, CoordinateText(qdb_module_X(day, rank), 0));
        table.setCell(9, row, CoordinateText(qdb_module_Y(day, rank), 0));
        table.setCell(10, row, CoordinateText(qdb_module_radius(day, rank), 0));
    }
    return table;
}

// ---- Day statistics ----

DayStatistics ComputeDayStatistics(Qdb_handle day, bool showTimesAsMMSS)
{
    DayStatistics stats;
    // These default captions remain when the handle is null or when no value is found for a tag.
    for (int tag = 0; tag < EXTREME_COUNT; tag++)
        stats.buttonCaptions[static_cast<std::size_t>(tag)] = EXTREME_BUTTONS[tag].layoutCaption;
    if (!day)
        return stats;
    stats.trips = DayTripCount(day);
    for (int trip = 0; trip < stats.trips; trip++) {
        // Unrecognised trips still count in trips, and so in the percentage denominators, but not
        // in measured.
        if (!Flag(day, trip, QDB_TRIP_IS_RECOGNIZED))
            continue;
        stats.measured++;
        if (!Flag(day, trip, QDB_DONT_USE_TIMES))
            stats.usableTimes++;
        // Usable passenger data needs the counted flag and must not carry the dont-use flag.
        if (Flag(day, trip, QDB_VEHICLE_COUNTED_PASSENGERS) && !Flag(day, trip, QDB_DONT_USE_PASSENGERS))
            stats.usablePassengers++;
    }
    ForEachExtremeStop(day, [&](int trip, int s) {
        for (int tag = 0; tag < EXTREME_COUNT; tag++) {
            const std::optional<std::int32_t> value = ExtremeQuantity(day, trip, s, tag);
            if (!value)
                continue;
            const auto i = static_cast<std::size_t>(tag);
            const bool better = IsSmallestExtreme(tag) ? *value < stats.extremes[i] : *value > stats.extremes[i];
            // The first value found for a tag is taken, and after that only a strictly better one
            // replaces it. Before found is set, the stored value is not compared.
            if (!stats.found[i] || better) {
                stats.extremes[i] = *value;
                stats.found[i] = true;
            }
        }
        return true;
    });

    static constexpr const char *captionStart[EXTREME_COUNT] = {
        "Min(PDAA[.]) = ", "Max(PDAA[.]) = ", "Min(PDLA[.]) = ",
        "Max(PDLA[.]) = ", "Max(TDMA[.]) = ", "Max(TDSA[.]) = ",
    };
    for (std::size_t i = 0; i < EXTREME_COUNT; i++) {
        if (!stats.found[i])
            continue;
        // In seconds mode the number gets an "s" suffix; otherwise it is shown as MM:SS text.
        stats.buttonCaptions[i] = std::string(captionStart[i]) +
                                  (showTimesAsMMSS ? IntToTime(TIME_AS_MMSS, stats.extremes[i])
                                                   : IntToTime(TIME_AS_SECONDS, stats.extremes[i]) + "s");
    }

    stats.groupCaption = DayCaption(day);
    char text[256];
    // With 3 of 4 trips usable, the text reads "3 trips have usable times (75 %)".
    std::snprintf(text, sizeof text, "%d trip%s usable times (%d %%), %d trip%s usable passenger information (%d %%)",
                  stats.usableTimes, HasOrHave(stats.usableTimes), Percentage(stats.usableTimes, stats.trips),
                  stats.usablePassengers, HasOrHave(stats.usablePassengers),
                  Percentage(stats.usablePassengers, stats.trips));
    stats.usableCountsLabel = text;
    return stats;
}

std::vector<StripeBand> MeasuredStripe(Qdb_handle day, int panelWidth)
{
    std::vector<StripeBand> bands;
    const int n = DayTripCount(day);
    if (n == 0)
        return bands;
    // 64 bits: a wide panel times many trips.
    const long long width = panelWidth - 48;
    const long long x0 = 24 - (width / n) / 2;
    // Band t runs from x0 + t*width/d to x0 + (t+1)*width/d, so neighbouring bands share an edge.
    // With one trip, d is 1, which avoids dividing by zero.
    const long long d = n == 1 ? 1 : n - 1;
    bands.resize(static_cast<std::size_t>(n));
    for (int t = 0; t < n; t++) {
        StripeBand &band = bands[static_cast<std::size_t>(t)];
        band.left = static_cast<int>(x0 + t * width / d);
        band.right = static_cast<int>(x0 + (t + 1) * width / d);
        // The times colour is set only for recognised trips, and the passengers colour only for
        // trips whose vehicle counted passengers; otherwise the band keeps its defaults.
        if (Flag(day, t, QDB_TRIP_IS_RECOGNIZED))
            band.times = Flag(day, t, QDB_DONT_USE_TIMES) ? StripeColour::Excluded : StripeColour::Usable;
        if (Flag(day, t, QDB_VEHICLE_COUNTED_PASSENGERS))
            band.passengers =
                Flag(day, t, QDB_DONT_USE_PASSENGERS) ? StripeColour::Excluded : StripeColour::Usable;
    }
    return bands;
}

std::optional<TripGridCell> FindDayExtreme(Qdb_handle day, int tag, std::int32_t extreme)
{
    static constexpr int columnOf[EXTREME_COUNT] = {TRIP_COL_PDAA, TRIP_COL_PDAA, TRIP_COL_PDLA,
                                                    TRIP_COL_PDLA, TRIP_COL_TDMA, TRIP_COL_TDSA};
    // Arrival deviations and TDMA belong to the next stop's row.
    static constexpr int rowOffset[EXTREME_COUNT] = {1, 1, 0, 0, 1, 0};
    if (!day || tag < 0 || tag >= EXTREME_COUNT)
        return std::nullopt;
    std::optional<TripGridCell> cell;
    ForEachExtremeStop(day, [&](int trip, int s) {
        const std::optional<std::int32_t> value = ExtremeQuantity(day, trip, s, tag);
        if (!value || *value != extreme)
            return true;
        // The result is a trip-grid row, where row 1 is the trip's first stop. For example, with
        // first stop 3, s = 5 and an arrival tag, the row is 5 + 1 - 3 + 1 = 4, which is stop 6.
        // This matches the rows MakeTripView builds.
        cell = TripGridCell{trip, columnOf[tag], s + rowOffset[tag] - qdb_trip_nml(day, trip) + 1};
        return false;
    });
    return cell;
}

// ---- Trip view ----

TripView MakeTripView(Qdb_handle day, int trip, bool showTimesAsMMSS, std::int32_t adjustTDSA)
{
    TripView view;
    for (int c = 0; c < TRIP_COL_COUNT; c++)
        view.grid.setCell(c, 0, TRIP_GRID_COLUMNS[c].header);
    if (!TripExists(day, trip))
        return view;
    view.valid = true;

    const int first = qdb_trip_nml(day, trip);
    const int last = qdb_trip_nmh(day, trip);
    // The departure shown is the timetable leaving moment at the trip's first stop.
    view.departure = TimeOfDayText(qdb_stop_mlt(day, trip, first));
    view.scheduledShift = "Shift: " + std::to_string(qdb_trip_shift(day, trip));

    // A negative value means the item was not known, so the given word is shown instead of a
    // number.
    auto orText = [](int value, const char *missing) { return value < 0 ? std::string(missing) : std::to_string(value); };
    view.metadata = {
        "Vehicle: " + orText(qdb_trip_vehicle_id(day, trip), "unknown"),
        "Observed shift: " + orText(qdb_trip_observed_shift(day, trip), "none"),
        "Driver: " + orText(qdb_trip_driver_id(day, trip), "unknown"),
        "Trip code: " + std::to_string(qdb_trip_company_code(day, trip)),
    };
    const char *timesComment = qdb_trip_flag_comment(day, trip, QDB_DONT_USE_TIMES);
    view.timesComment = timesComment ? timesComment : "";
    const char *passengersComment = qdb_trip_flag_comment(day, trip, QDB_DONT_USE_PASSENGERS);
    view.passengersComment = passengersComment ? passengersComment : "";
    view.recognised = Flag(day, trip, QDB_TRIP_IS_RECOGNIZED);
    view.passengersCounted = Flag(day, trip, QDB_VEHICLE_COUNTED_PASSENGERS);
    view.dontUseTimes = Flag(day, trip, QDB_DONT_USE_TIMES);
    view.dontUsePassengers = Flag(day, trip, QDB_DONT_USE_PASSENGERS);

    const char *source = qdb_trip_source_filename(day, trip);
    // The hint is built only when the source name is non-empty. Each range is appended only when
    // its begin value is non-negative.
    if (source && *source) {
        view.sourceHint = std::string("Trip was found in file \"") + source + "\"";
        const int beginOdo = qdb_trip_source_begin_odo(day, trip);
        if (beginOdo >= 0)
            view.sourceHint += ", odometer range " + std::to_string(beginOdo) + ".." +
                               std::to_string(qdb_trip_source_end_odo(day, trip));
        const int beginTime = qdb_trip_source_begin_time(day, trip);
        if (beginTime >= 0)
            view.sourceHint += ", time range " + TimeOfDayText(beginTime) + ".." +
                               TimeOfDayText(qdb_trip_source_end_time(day, trip));
    }

    // The grid has a header row plus one row for each stop from first to last inclusive.
    view.grid.setRowCount(last - first + 2);
    for (int s = first; s <= last; s++) {
        const int row = s - first + 1;
        auto set = [&](int col, std::string text) { view.grid.setCell(col, row, std::move(text)); };
        const char *name = qdb_module_name(day, s);
        set(TRIP_COL_STOP, std::to_string(s + 1) + ": " + (name ? name : ""));
        const int mat = qdb_stop_mat(day, trip, s), mlt = qdb_stop_mlt(day, trip, s);
        const int maa = qdb_stop_maa(day, trip, s), mla = qdb_stop_mla(day, trip, s);
        set(TRIP_COL_MAT, TimeOfDayText(mat));
        set(TRIP_COL_MLT, TimeOfDayText(mlt));
        set(TRIP_COL_MAA, TimeOfDayText(maa));
        set(TRIP_COL_MLA, TimeOfDayText(mla));
        if (const auto pdaa = Difference(maa, mat))
            set(TRIP_COL_PDAA, SecondsText(*pdaa, showTimesAsMMSS, TIME_AS_SIGNED_MMSS));
        if (const auto pdla = Difference(mla, mlt))
            set(TRIP_COL_PDLA, SecondsText(*pdla, showTimesAsMMSS, TIME_AS_SIGNED_MMSS));

        const int tsa = qdb_stop_tsa(day, trip, s);
        // A negative TSA hides all later columns of the row, even if TDMA or the counts hold
        // values.
        if (tsa < 0)
            continue; // the stop's durations and counts were not recorded
        auto duration = [&](int col, int seconds) {
            if (seconds >= 0)
                set(col, SecondsText(seconds, showTimesAsMMSS, TIME_AS_MMSS));
        };
        duration(TRIP_COL_TSA, tsa);
        duration(TRIP_COL_TDMA, qdb_stop_tdma(day, trip, s));
        const int tdsa = qdb_stop_tdsa(day, trip, s);
        if (tdsa >= 0)
            duration(TRIP_COL_TDSA, std::max(tdsa - adjustTDSA, 0));
        const int tcsa = qdb_stop_tcsa(day, trip, s);
        if (tcsa >= 0)
            duration(TRIP_COL_TCA, s == first || s == last ? 0 : std::max(tcsa - adjustTDSA, 0));
        if (view.passengersCounted) {
            auto count = [&](int col, int value) {
                char number[16];
                // The "%3d" format pads counts to three characters, and negative counts leave
                // their cell unset.
                std::snprintf(number, sizeof number, "%3d", value);
                if (value >= 0)
                    set(col, number);
            };
            count(TRIP_COL_NPBA, qdb_stop_npba(day, trip, s, 0));
            count(TRIP_COL_NPAA, qdb_stop_npaa(day, trip, s, 0));
        }
    }
    return view;
}

std::string TripCellStatusText(const TextTable &grid, int col, int row)
{
    // The column must lie both in the grid and in the explanation table, so a grid wider than
    // TRIP_COL_COUNT cannot read past the explanations.
    if (col < 0 || col >= grid.colCount() || col >= TRIP_COL_COUNT || row < 0 || row >= grid.rowCount())
        return "";
    std::string text = TRIP_COLUMN_EXPLANATIONS[col];
    if (row < grid.fixedRows()) {
        // Header rows drop the last word, so "Moment Leaving Actually from" becomes "Moment
        // Leaving Actually".
        const std::size_t blank = text.rfind(' ');
        if (blank != std::string::npos)
            text.erase(blank);
        return text;
    }
    // Data rows append the stop cell; for example, "... at stop 4: <name>".
    return text + " stop " + grid.cell(TRIP_COL_STOP, row);
}

std::optional<int> TripNumberFromText(std::string_view text, int maximum)
{
    std::size_t offset = 0;
    std::int32_t value = 0;
    // Scanning starts at offset 0. A failed scan, a negative value or a value above maximum gives
    // none.
    if (ScanInt(text, offset, value) != ScanResult::Ok || value < 0 || value > maximum)
        return std::nullopt;
    return value;
}

// ---- Trip flags and comments ----

bool ToggleTripFlag(Qdb_handle day, int trip, int flag)
{
    // The where text names the context shown in the error boxes below.
    constexpr const char *where = "TFormMain::CheckBoxDontUseXXXClick";
    if (!TripExists(day, trip) || !IsChangeableFlag(flag))
        return false;
    // The flag is flipped from its current state. If writing it fails, the day is not saved.
    if (qdb_set_trip_flag(day, trip, flag, Flag(day, trip, flag) ? 0 : 1) != 0) {
        ShowError(PROCESSING_ERROR, BOX_OK | BOX_ICONEXCLAMATION, where, "%s", qdb_error_message);
        return false;
    }
    // The change is saved at once, and the save result becomes the function's result.
    return SaveDay(day, where);
}

bool SetTripFlagComment(Qdb_handle day, int trip, int flag, const std::string &comment)
{
    constexpr const char *where = "TFormMain::BitBtnTripCommentClick";
    if (!TripExists(day, trip) || !IsChangeableFlag(flag))
        return false;
    // The flag keeps its current state while its comment is replaced.
    if (qdb_set_commented_trip_flag(day, trip, flag, Flag(day, trip, flag) ? 1 : 0, comment.c_str()) != 0) {
        ShowError(PROCESSING_ERROR, BOX_OK | BOX_ICONEXCLAMATION, where, "%s", qdb_error_message);
        return false;
    }
    return SaveDay(day, where);
}
