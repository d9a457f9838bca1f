// What every statistics window shares around its collection, without Qt:
// the run's reference day, the questions about data problems that are asked
// once per run, the route comparison within the distance tolerances, the
// percentile rows (calculated from sums or counted from the sorted table
// column), the trip-row label, the information label and the too-few-trips
// notice.
//
// An analysis keeps one StatisticsRun for the life of its window. Its show
// handler calls BeginRun before each collection; its per-trip callback calls
// SetUp first (which tells it whether this is a set-up call, collected = 0)
// and then the checks it needs, in its own order:
//
//     if (run.SetUp(collected, day)) { ...headers, sums... }
//     if (TripCheck c = run.CheckImpossibleDeviation(...); c != TripCheck::Pass)
//         return CollectResult(c);
//
// Questions go through AskUser, so tests answer them with a MessageRecorder.
#pragma once

#include "basics/TimeText.h" // the time formats of row labels
#include "dbfiles/qdb.h"
#include "graphs/CellJump.h" // the trip grid's columns, where a table cell leads
#include "graphs/Collector.h"
#include "graphs/TableLabels.h"
#include "graphs/TextTable.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Opens a run's reference day: the base file of date on the route of day
// (which is the collector's open day, closed after the call), trips sorted;
// null when it cannot be opened.
using ReferenceDayOpener = std::function<Qdb_handle(Qdb_handle day, int date)>;

// The distance tolerances of the route comparison (MaxRelativeDistanceTolerance,
// MaxAbsoluteDistanceTolerance).
struct RouteTolerance {
    float relative = 0.05f; // fraction of the two stretch lengths
    int absolute = 0;       // metres
};
// The tolerances of the settings.
RouteTolerance RouteToleranceFromSettings();

// What a check says about a trip.
enum class TripCheck {
    Pass,  // no problem: go on with the trip
    Skip,  // skip the trip (asked before and answered Yes, or Yes now)
    Abort, // the user answered No: end the run
};

// The callback result for a check that did not pass: COLLECT_SKIP or COLLECT_ABORT.
int CollectResult(TripCheck check);

// The questions a statistics window may ask, each at most once per run.
enum class RunQuestion {
    ImpossibleDeviation,
    RouteVariation,
    TimetableDay,
    TimetableTrip,
};
constexpr int RUN_QUESTION_COUNT = 4;

// What the impossible-deviation check makes of a missing arrival at the last stop.
enum class MissingArrival {
    Impossible, // the deviation is unknown: asked as an impossible one
    Passes,     // no deviation, no question
};

// Deviations beyond this many seconds, early or late, are impossible.
constexpr int MAX_PLAUSIBLE_DEVIATION = 10000;

// The deviation line of the impossible-deviation question when a time at
// the last stop is missing.
inline const char *const DEVIATION_WITHOUT_ARRIVAL = "Deviation unknown: no recorded arrival";
inline const char *const DEVIATION_WITHOUT_TIMETABLE = "Deviation unknown: no timetable arrival";
inline const char *const DEVIATION_WITHOUT_TIMES = "Deviation unknown: no recorded and no timetable arrival";

// Closing lines of the impossible-deviation question.
inline const char *const CLOSING_ASSUME_TIMETABLE_SPEED =
    "Continue collecting (assuming time-table speed in these cases) ?"; // deviations window
inline const char *const CLOSING_IGNORE_TRIPS_WITH_PROBLEM =
    "Continue collecting (ignoring trips with this problem) ?"; // every other window

// Openings of the route-variation question.
inline const char *const OPENING_SEGMENT_VARIES = "Selected route segment varies ";
inline const char *const OPENING_OBJECT_COUNT_VARIES = "Number of objects between stops varies "; // deviations window

// One side of the timetable-difference trip message: the day's row label
// (date text), the first stop, the departure time and the trip time as the
// window shows them.
struct TimetableTripSide {
    std::string date;
    int firstStop = 0;
    std::string departure;
    std::string tripTime;
};

class StatisticsRun {
public:
    // opener: how the set-up call opens the reference day; by default the
    // current line route's base file (LoadBaseFileForDate).
    explicit StatisticsRun(ReferenceDayOpener opener = {});
    ~StatisticsRun();
    StatisticsRun(const StatisticsRun &) = delete;
    StatisticsRun &operator=(const StatisticsRun &) = delete;

    // Starts a run: the next set-up call is the run's first and clears the
    // asked-once flags. tolerance is used by CheckRoute for the whole run.
    void BeginRun(RouteTolerance tolerance);
    // The same, with the tolerances of the settings.
    void BeginRun();
    // A run over input: its reference days are opened from input's route
    // (OpenRouteDay) instead of through the opener. Until the run's set-up
    // the reference day is the route's own day input.routeDate, so that a
    // run that is offered no trip still shows the stops of its own route,
    // never those of the route the last run was on.
    void BeginRun(const CollectInput &input, RouteTolerance tolerance);

    // The set-up call of the callback: when collected is 0, closes the
    // previous reference day and opens day's date again as the reference day,
    // and at the run's first set-up call clears the asked-once flags; then
    // true. Repeated set-up calls (while the first trips are skipped) renew
    // the reference day but keep the flags. False when collected > 0.
    // Inline: called for every trip of a year, a set-up call once a run.
    bool SetUp(int collected, Qdb_handle day) { return collected == 0 && SetUpReference(day); }
    // Whether the run begun last has had its set-up call; false for a run
    // that was offered no trip.
    bool RunSetUp() const { return !runStarting_; }

    // The reference day: open from the run's set-up until the next set-up
    // (or the end of this object); null before the first run or when it could
    // not be opened.
    Qdb_handle ReferenceDay() const { return reference_; }
    // Closes the reference day (a window that forgets its data).
    void CloseReferenceDay();

    // Question 1: the trip's arrival deviation at lastStop (MAA - MAT) lies
    // outside -MAX_PLAUSIBLE_DEVIATION .. MAX_PLAUSIBLE_DEVIATION, or cannot
    // be known because the recorded or the timetable arrival there is
    // missing; the question then says which time is missing instead of a
    // number. The speed and irregularity windows, whose values before the
    // last stop need no arrival there, let a missing time pass
    // (MissingArrival::Passes).
    TripCheck CheckImpossibleDeviation(Qdb_handle day, int trip, int lastStop, const char *closingLine,
                                       MissingArrival missing = MissingArrival::Impossible);
    // The same with the trip's stop records the callback already took
    // (stops: what qdb_trip_stops gave for the trip, null when it failed).
    // Inline: asked for every trip of a year; a trip whose record at
    // lastStop passes is answered here.
    TripCheck CheckImpossibleDeviation(Qdb_handle day, int trip, int lastStop, const char *closingLine,
                                       MissingArrival missing, const qdb_stop_span *stops)
    {
        if (stops && lastStop >= stops->first && lastStop <= stops->last) {
            const stopinfo &record = stops->at(lastStop);
            if (record.MAA >= 0 && record.MAT >= 0) {
                const int deviation = record.MAA - record.MAT;
                if (deviation >= -MAX_PLAUSIBLE_DEVIATION && deviation <= MAX_PLAUSIBLE_DEVIATION)
                    return TripCheck::Pass;
            } else if (missing == MissingArrival::Passes) {
                return TripCheck::Pass;
            }
        }
        return CheckDeviationOf(day, trip, lastStop, closingLine, missing, stops);
    }
    // The same with the trip's arrival and timetable arrival at lastStop as
    // its stop record holds them (a window that read them ahead).
    TripCheck CheckImpossibleDeviation(Qdb_handle day, int trip, int lastStop, const char *closingLine,
                                       MissingArrival missing, int actual, int planned);

    // Question 2: count objects of kinds from object first differ in their
    // stretch lengths between the reference day and day beyond the run's
    // tolerances (or cannot be compared). Passes while there is no reference day.
    // Inline: asked for every trip of a year; the other trips of the day
    // whose route matched are answered here.
    TripCheck CheckRoute(Qdb_handle day, int trip, int first, int count, int kinds, const char *opening)
    {
        if (!reference_)
            return TripCheck::Pass;
        return CheckRoute(day, qdb_date(day), trip, first, count, kinds, opening);
    }
    // The same for a callback that has the day's date (qdb_date) at hand.
    TripCheck CheckRoute(Qdb_handle day, int date, int trip, int first, int count, int kinds, const char *opening)
    {
        if (!reference_)
            return TripCheck::Pass;
        if (day == matched_.day && date == matched_.date && first == matched_.first && count == matched_.count &&
            kinds == matched_.kinds)
            return TripCheck::Pass;
        return CompareRoute(day, date, trip, first, count, kinds, opening);
    }

    // Question 3, day message: the timetables of the reference day and of
    // this day (named by their row labels) differ.
    TripCheck AskTimetableDay(const std::string &referenceLabel, const std::string &dayLabel);
    // Question 3, trip message: the timetable of trip (its number, from 0)
    // differs between the reference day and this day.
    TripCheck AskTimetableTrip(int trip, const TimetableTripSide &reference, const TimetableTripSide &here);
    // The passenger-counts-of-trips window's own trip message (no trip times).
    TripCheck AskDepartureDiffers(int trip, const TimetableTripSide &reference, const TimetableTripSide &here);

    // The once-per-run question behind the checks above: skips silently when
    // asked before in this run; otherwise asks text (Yes / No, caption
    // "Error"): Yes skips and remembers, No aborts.
    TripCheck AskOnce(RunQuestion question, const std::string &text);
    bool Asked(RunQuestion question) const;

    const RouteTolerance &Tolerance() const { return tolerance_; }

private:
    // SetUp's set-up call.
    bool SetUpReference(Qdb_handle day);
    // CheckImpossibleDeviation with stop records, beyond the answers it gives inline.
    TripCheck CheckDeviationOf(Qdb_handle day, int trip, int lastStop, const char *closingLine,
                               MissingArrival missing, const qdb_stop_span *stops);
    // CheckRoute of a day (of date) not known to match.
    TripCheck CompareRoute(Qdb_handle day, int date, int trip, int first, int count, int kinds, const char *opening);
    TripCheck AskImpossibleDeviation(Qdb_handle day, int trip, int lastStop, const std::string &deviationLine,
                                     const char *closingLine);

    ReferenceDayOpener opener_;
    ReferenceDayOpener runOpener_; // the run's own, when it has one
    Qdb_handle reference_ = nullptr;
    bool runStarting_ = true;
    RouteTolerance tolerance_;
    std::array<bool, RUN_QUESTION_COUNT> asked_{};
    // The day whose route last matched the reference day's: a route is the
    // day's, not the trip's, so its other trips need no comparison. The
    // handle and its date together, since a closed day's memory may hold
    // the next one; null when none matched since the reference day opened.
    struct MatchedRoute {
        Qdb_handle day = nullptr;
        int date = -1;
        int first = 0;
        int count = 0;
        int kinds = 0;
    } matched_;
};

// "Trip <date> <departure>" parts of the questions: the day's date
// (yyyy/mm/dd) and the trip's departure at its first stop (hh:mm:ss).
std::string DayDateText(Qdb_handle day);
std::string TripDepartureText(Qdb_handle day, int trip);

// The trip's scheduled departure at its first stop, seconds; -1 when missing.
int TripFirstDeparture(Qdb_handle day, int trip);
// The same from the trip's stop records (stops: what qdb_trip_stops gave for
// the trip, null when it failed). Inline: asked for every trip of a year.
inline int TripFirstDeparture(Qdb_handle day, int trip, const qdb_stop_span *stops)
{
    // A trip without stops goes through the accessors, which say why.
    if (!stops || stops->first < 0 || stops->first > stops->last)
        return TripFirstDeparture(day, trip);
    const int departure = stops->at(stops->first).MLT;
    return departure < 0 ? -1 : departure;
}

// Label of a trip's table row: "yyyy/mm/dd hh:mm:ss" (date, departure), or
// with timeFormat TIME_AS_HHMM the departure as that format writes it
// ("hh:mm", seconds only when there are some).
std::string TripRowLabel(int date, int departure);
std::string TripRowLabel(int date, int departure, int timeFormat);
// The same written into text, without an allocation; the label's text.
constexpr int TRIP_ROW_LABEL_SIZE = 64;
std::string_view WriteTripRowLabel(int date, int departure, int timeFormat, char (&text)[TRIP_ROW_LABEL_SIZE]);

// A table's column of trip-row labels kept as numbers, each written as
// WriteTripRowLabel writes it with timeFormat when the table reads it: the
// callback adds a row {date, departure} per trip, and the table shows them
// with showLabels once the run is done.
std::shared_ptr<TableLabels> MakeTripRowLabels(int timeFormat);

// The information label: "Data about %d trip%s collected.", singular for one.
std::string TripsCollectedLabel(int trips);

// With exactly one trip used, the plain notice "Too few trips selected" /
// "Expand your selection criteria"; true when it was shown. The window goes
// on with its one trip either way.
bool NoticeTooFewTrips(int tripsUsed);

// Running sums of one table column (or one statistic of an object).
struct ColumnSums {
    int count = 0;
    double sum = 0;
    double sumOfSquares = 0;
    double minimum = 0; // valid when count > 0
    double maximum = 0;

    // Inline: called for every value of a year of trips.
    void Add(double value)
    {
        if (count == 0 || value < minimum)
            minimum = value;
        if (count == 0 || value > maximum)
            maximum = value;
        ++count;
        sum += value;
        sumOfSquares += value * value;
    }
    double Mean() const;            // count must be above 0
    double StandardDeviation() const; // SDev; 0 for one value
};

// The same sums kept while a run goes on, for a value of every trip of a
// year: no test of the count per value (the extremes start beyond any
// value) and nothing but real numbers stored, so that a loop keeps the
// rest of its state in registers. Sums() gives exactly what ColumnSums
// would hold after the same Add calls.
struct RunningSums {
    std::int64_t count = 0;
    double sum = 0;
    double sumOfSquares = 0;
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();

    void Add(double value)
    {
        ++count;
        sum += value;
        sumOfSquares += value * value;
        minimum = value < minimum ? value : minimum;
        maximum = value > maximum ? value : maximum;
    }
    ColumnSums Sums() const
    {
        ColumnSums sums;
        sums.count = static_cast<int>(count);
        sums.sum = sum;
        sums.sumOfSquares = sumOfSquares;
        sums.minimum = count > 0 ? minimum : 0;
        sums.maximum = count > 0 ? maximum : 0;
        return sums;
    }
};

// Where the percentile rows of a run come from.
enum class PercentileSource {
    Calculated, // mean + z x standard deviation of the sums
    Counted,    // percentiles of the column's sorted values
};
PercentileSource PercentileSourceOf(const DaysUsed &summary);

// z of the normal approximation for percentage p (0..1): 0.85 gives about
// +1.04, 0.5 gives 0.
double PercentileZ(double p);

// mean + z x standard deviation; nullopt without values.
std::optional<double> CalculatedPercentile(const ColumnSums &sums, double z);

// The numbers of a table column's data rows, sorted: counted percentiles.
// Cells that are not numbers (a beacon without a passing) are left out, so
// a column may hold fewer values than there are trips.
class SortedColumn {
public:
    SortedColumn(const TextTable &table, int column);
    // Numbers already sorted ascending (TableNumbers::SortedColumn).
    explicit SortedColumn(std::vector<double> sorted) : values_(std::move(sorted)) {}
    int count() const { return static_cast<int>(values_.size()); }
    // Percentile p (0..1) of the values, rounded to the nearest integer
    // (floor(x + 0.5)); nullopt when the column holds no number.
    std::optional<int> Rounded(double p) const;
    const std::vector<double> &values() const { return values_; }

private:
    std::vector<double> values_;
};

// Rounding of the rows: half up and truncated toward zero (trunc(x + 0.5):
// -12.7 gives -12), and to the nearest integer (floor(x + 0.5)).
int TruncHalfUp(double value);
int FloorHalfUp(double value);
