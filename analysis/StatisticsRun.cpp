// The shared core of the statistics windows (see StatisticsRun.h).
#include "analysis/StatisticsRun.h"

#include "basics/Settings.h"
#include "basics/ShowError.h"
#include "basics/TimeText.h"
#include "graphs/Statistics.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Yes / No with the question icon.
constexpr int QUESTION_FLAGS = BOX_YESNO | BOX_ICONQUESTION;
constexpr const char *QUESTION_CAPTION = "Error";

// Turns a question into its slot in the asked_ flags by the enum's underlying value, so each
// RunQuestion has one flag.
std::size_t Index(RunQuestion question)
{
    return static_cast<std::size_t>(question);
}

// A double rounded to int, kept inside int's range (NaN gives 0).
int ClampToInt(double value)
{
    // The NaN test must come first: every comparison with NaN is false, so NaN would pass both
    // range tests and reach the cast, whose result is undefined for it.
    if (std::isnan(value))
        return 0;
    // Values at or past the limits saturate (3e9 gives INT_MAX) instead of overflowing in the cast
    // below.
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    // The cast truncates toward zero, so callers round before they call this.
    return static_cast<int>(value);
}

} // namespace

// Only Abort gives COLLECT_ABORT; every other check, Pass included, gives COLLECT_SKIP.
int CollectResult(TripCheck check)
{
    return check == TripCheck::Abort ? COLLECT_ABORT : COLLECT_SKIP;
}

StatisticsRun::StatisticsRun(ReferenceDayOpener opener) : opener_(std::move(opener))
{
    // Without a given opener, reference days come from the base file for the day's date.
    if (!opener_)
        opener_ = [](Qdb_handle day, int date) { return LoadBaseFileForDate(day, date); };
}

StatisticsRun::~StatisticsRun()
{
    // Closes the reference handle this run still holds, so none is left open after destruction.
    CloseReferenceDay();
}

RouteTolerance RouteToleranceFromSettings()
{
    return RouteTolerance{MaxRelativeDistanceTolerance, MaxAbsoluteDistanceTolerance};
}

void StatisticsRun::BeginRun(RouteTolerance tolerance)
{
    // Makes the next SetUpReference reset the asked flags, so each run asks its questions anew.
    runStarting_ = true;
    tolerance_ = tolerance;
    // Reference days come from opener_ again unless the input overload sets a route opener after
    // this.
    runOpener_ = nullptr;
    matched_ = MatchedRoute{};
}

void StatisticsRun::BeginRun()
{
    BeginRun(RouteToleranceFromSettings());
}

void StatisticsRun::BeginRun(const CollectInput &input, RouteTolerance tolerance)
{
    BeginRun(tolerance);
    runOpener_ = [route = input.route](Qdb_handle, int date) { return OpenRouteDay(route, date); };
    // The old reference is closed before it is replaced, so its handle is not lost; the route's
    // day is opened at once, with no day handle, for input.routeDate.
    CloseReferenceDay();
    reference_ = runOpener_(nullptr, input.routeDate);
}

bool StatisticsRun::SetUpReference(Qdb_handle day)
{
    CloseReferenceDay();
    // The reference is reopened on every call, for the date of the day given, through the run's
    // route opener when set and opener_ otherwise.
    reference_ = (runOpener_ ? runOpener_ : opener_)(day, qdb_date(day));
    // Flags are cleared only on the first set-up after BeginRun, so an answer holds for the rest
    // of the run.
    if (runStarting_) {
        asked_.fill(false);
        runStarting_ = false;
    }
    return true;
}

void StatisticsRun::CloseReferenceDay()
{
    if (reference_)
        qdb_close(reference_);
    reference_ = nullptr;
    // A matched route describes a comparison against the reference, so it is dropped with it.
    matched_ = MatchedRoute{};
}

TripCheck StatisticsRun::AskOnce(RunQuestion question, const std::string &text)
{
    // A question already answered Yes is not shown again; its trips are just skipped.
    if (asked_[Index(question)])
        return TripCheck::Skip;
    // Any answer but Yes aborts and leaves the flag unset.
    if (AskUser(QUESTION_FLAGS, QUESTION_CAPTION, "%s", text.c_str()) != ANSWER_YES)
        return TripCheck::Abort;
    asked_[Index(question)] = true;
    return TripCheck::Skip;
}

bool StatisticsRun::Asked(RunQuestion question) const
{
    return asked_[Index(question)];
}

TripCheck StatisticsRun::CheckImpossibleDeviation(Qdb_handle day, int trip, int lastStop, const char *closingLine,
                                                   MissingArrival missing)
{
    qdb_stop_span stops;
    // The trip's stops are read once; when the read fails, null makes the times come from per-stop
    // queries instead.
    const bool direct = qdb_trip_stops(day, trip, &stops) == 0;
    return CheckImpossibleDeviation(day, trip, lastStop, closingLine, missing, direct ? &stops : nullptr);
}

TripCheck StatisticsRun::CheckDeviationOf(Qdb_handle day, int trip, int lastStop, const char *closingLine,
                                          MissingArrival missing, const qdb_stop_span *stops)
{
    // A missing time is no number to subtract: the deviation is unknown,
    // which makes the trip as unusable as an impossible one.
    const bool direct = stops && lastStop >= stops->first && lastStop <= stops->last;
    const int actual = direct ? stops->at(lastStop).MAA : qdb_stop_maa(day, trip, lastStop);
    const int planned = direct ? stops->at(lastStop).MAT : qdb_stop_mat(day, trip, lastStop);
    return CheckImpossibleDeviation(day, trip, lastStop, closingLine, missing, actual, planned);
}

TripCheck StatisticsRun::CheckImpossibleDeviation(Qdb_handle day, int trip, int lastStop, const char *closingLine,
                                                   MissingArrival missing, int actual, int planned)
{
    // A negative time means it is missing; with MissingArrival::Passes any missing time lets the
    // trip through.
    if ((actual < 0 || planned < 0) && missing == MissingArrival::Passes)
        return TripCheck::Pass;
    if (actual < 0 && planned < 0)
        return AskImpossibleDeviation(day, trip, lastStop, DEVIATION_WITHOUT_TIMES, closingLine);
    if (actual < 0)
        return AskImpossibleDeviation(day, trip, lastStop, DEVIATION_WITHOUT_ARRIVAL, closingLine);
    if (planned < 0)
        return AskImpossibleDeviation(day, trip, lastStop, DEVIATION_WITHOUT_TIMETABLE, closingLine);
    // For example an arrival of 3600 s against a planned 3000 s gives 600, which passes when it is
    // within MAX_PLAUSIBLE_DEVIATION either way.
    const int deviation = actual - planned;
    if (deviation >= -MAX_PLAUSIBLE_DEVIATION && deviation <= MAX_PLAUSIBLE_DEVIATION)
        return TripCheck::Pass;
    return AskImpossibleDeviation(day, trip, lastStop, "Deviation " + std::to_string(deviation) + "s", closingLine);
}

TripCheck StatisticsRun::AskImpossibleDeviation(Qdb_handle day, int trip, int lastStop,
                                                const std::string &deviationLine, const char *closingLine)
{
    if (Asked(RunQuestion::ImpossibleDeviation))
        return TripCheck::Skip; // asked once: no text to write
    const char *stopName = qdb_module_name(day, lastStop);
    const std::string text = std::string("Impossible punctuality deviation at stop ") + " " +
                             (stopName ? stopName : "") + "\nTrip  " + DayDateText(day) + " " +
                             TripDepartureText(day, trip) + "\n" + deviationLine + "\n" + closingLine;
    return AskOnce(RunQuestion::ImpossibleDeviation, text);
}

TripCheck StatisticsRun::CompareRoute(Qdb_handle day, int date, int trip, int first, int count, int kinds,
                                      const char *opening)
{
    const MatchedRoute route{day, date, first, count, kinds};
    // The reference and day are compared from object first over count objects of the given kinds,
    // distances included, within the run's tolerance.
    if (qdb_compare_route(reference_, day, first, first, count, kinds, QDB_COMPARE_DISTANCES, tolerance_.relative,
                          tolerance_.absolute) == 0) {
        // The last route that matched is kept for the run.
        matched_ = route;
        return TripCheck::Pass;
    }
    if (Asked(RunQuestion::RouteVariation))
        return TripCheck::Skip; // asked once: no text to write
    const std::string text = std::string(opening) + "\nTrip  " + DayDateText(day) + " " + TripDepartureText(day, trip) +
                             "\nContinue collecting (ignoring trips with these deviations ?)";
    return AskOnce(RunQuestion::RouteVariation, text);
}

TripCheck StatisticsRun::AskTimetableDay(const std::string &referenceLabel, const std::string &dayLabel)
{
    return AskOnce(RunQuestion::TimetableDay, "Time table differs between " + referenceLabel + " and " + dayLabel +
                                                  "\nContinue collecting (ignoring days with differing time tables) ?");
}

namespace {

// "<date> MLT[<stop>]=<departure>", the common start of a side's line.
std::string SideStart(const TimetableTripSide &side)
{
    // A side with firstStop 3 starts its line with its date, then " MLT[3]=" and its departure
    // text.
    return side.date + " MLT[" + std::to_string(side.firstStop) + "]=" + side.departure;
}

} // namespace

TripCheck StatisticsRun::AskTimetableTrip(int trip, const TimetableTripSide &reference, const TimetableTripSide &here)
{
    // The trip number is shown one-based.
    const std::string text = "Time table differs for trip  " + std::to_string(trip + 1) + ":\n" +
                             SideStart(reference) + " TTT=" + reference.tripTime + "\n" + SideStart(here) +
                             " TTT=" + here.tripTime +
                             "\nContinue collecting (ignoring trips with differing time tables) ?";
    return AskOnce(RunQuestion::TimetableTrip, text);
}

TripCheck StatisticsRun::AskDepartureDiffers(int trip, const TimetableTripSide &reference,
                                             const TimetableTripSide &here)
{
    const std::string text = "Time table differs for trip  " + std::to_string(trip + 1) + ":\n" +
                             SideStart(reference) + "\n" + SideStart(here) +
                             "\nContinue collecting (ignoring trips with differing departure times) ?";
    // Shares the TimetableTrip flag with AskTimetableTrip, so a Yes to either one silences both.
    return AskOnce(RunQuestion::TimetableTrip, text);
}

std::string DayDateText(Qdb_handle day)
{
    return IntToDate(DATE_AS_YYYYMMDD, qdb_date(day));
}

int TripFirstDeparture(Qdb_handle day, int trip)
{
    // -1 when the trip has no first stop or no departure time there.
    const int first = qdb_trip_nml(day, trip);
    if (first < 0)
        return -1;
    const int departure = qdb_stop_mlt(day, trip, first);
    return departure < 0 ? -1 : departure;
}

std::string TripDepartureText(Qdb_handle day, int trip)
{
    return IntToTime(TIME_AS_HHMMSS, TripFirstDeparture(day, trip));
}

std::string_view WriteTripRowLabel(int date, int departure, int timeFormat, char (&text)[TRIP_ROW_LABEL_SIZE])
{
    // A label per trip of a year: the usual date and time written directly,
    // anything else as the date and time texts write it.
    const bool minutes = timeFormat == TIME_AS_HHMM;
    // Dates or departures outside what the fixed layout can hold (hours past 99), and formats
    // other than HH:MM and HH:MM:SS, go through the general date and time texts.
    if (date < 0 || date > 99991231 || departure < 0 || departure >= 100 * 3600 ||
        (!minutes && timeFormat != TIME_AS_HHMMSS)) {
        const std::string label = IntToDate(DATE_AS_YYYYMMDD, date) + " " + IntToTime(timeFormat, departure);
        // The general text is cut to the buffer's size; the view carries the length, and no
        // terminator is written.
        const std::size_t size = std::min(label.size(), sizeof text);
        label.copy(text, size);
        return std::string_view(text, size);
    }
    // Writes value's last digits decimal digits right to left, zero-padded: put(11, 8, 2) writes
    // "08".
    const auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = static_cast<char>('0' + value % 10);
    };
    put(0, date / 10000, 4);
    text[4] = '/';
    put(5, date / 100 % 100, 2);
    text[7] = '/';
    put(8, date % 100, 2);
    text[10] = ' ';
    // Departure 29730 gives hours 8, minutes 15 and seconds 30, so "08:15:30".
    put(11, departure / 3600, 2);
    text[13] = ':';
    put(14, departure / 60 % 60, 2);
    // In HH:MM format the seconds are left off only when they are zero; 29730 still shows ":30",
    // while 29700 ends at "08:15" with 16 characters.
    if (minutes && departure % 60 == 0)
        return std::string_view(text, 16);
    text[16] = ':';
    put(17, departure % 60, 2);
    return std::string_view(text, 19);
}

static_assert(TRIP_ROW_LABEL_SIZE == TableLabels::TEXT_SIZE);

std::shared_ptr<TableLabels> MakeTripRowLabels(int timeFormat)
{
    // Each row stores two values, its date and its departure, which the writer formats on demand.
    constexpr TableLabels::Writer write = [](std::span<const std::int32_t> values, int format,
                                             char (&text)[TableLabels::TEXT_SIZE]) {
        return WriteTripRowLabel(values[0], values[1], format, text);
    };
    return std::make_shared<TableLabels>(2, write, timeFormat);
}

std::string TripRowLabel(int date, int departure, int timeFormat)
{
    char text[TRIP_ROW_LABEL_SIZE];
    return std::string(WriteTripRowLabel(date, departure, timeFormat, text));
}

std::string TripRowLabel(int date, int departure)
{
    return TripRowLabel(date, departure, TIME_AS_HHMMSS);
}

std::string TripsCollectedLabel(int trips)
{
    return "Data about " + std::to_string(trips) + " trip" + (trips == 1 ? "" : "s") + " collected.";
}

bool NoticeTooFewTrips(int tripsUsed)
{
    // Only exactly one trip brings the notice; zero trips return false without a message.
    if (tripsUsed != 1)
        return false;
    ShowError(PLAIN_MESSAGE, BOX_ICONEXCLAMATION, "Too few trips selected", "Expand your selection criteria");
    return true;
}

double ColumnSums::Mean() const
{
    // A mean needs at least one value; callers check count first.
    QUELBAR_ASSERT(count > 0, "ColumnSums::Mean");
    return sum / count;
}

double ColumnSums::StandardDeviation() const
{
    // One value has no spread, so its deviation is taken as 0.
    return count > 1 ? SDev(count, sum, sumOfSquares) : 0.0;
}

PercentileSource PercentileSourceOf(const DaysUsed &summary)
{
    // A nonzero counting setting takes percentiles from the sorted values; otherwise they are
    // calculated from mean and deviation.
    return summary.da_PercentageCounting != 0 ? PercentileSource::Counted : PercentileSource::Calculated;
}

double PercentileZ(double p)
{
    // The median gets exactly 0 without evaluating the inverse; other percentiles pass 1 - p to
    // it.
    return p == 0.5 ? 0.0 : InverseNormalDistribution(1.0 - p);
}

std::optional<double> CalculatedPercentile(const ColumnSums &sums, double z)
{
    if (sums.count <= 0)
        return std::nullopt;
    // Mean 20 and deviation 5 with z 1.04 give 20 + 5.2 = 25.2; no values give no result.
    return sums.Mean() + z * sums.StandardDeviation();
}

SortedColumn::SortedColumn(const TextTable &table, int column)
{
    ColumnToDoubles(table, column, values_, true);
}

std::optional<int> SortedColumn::Rounded(double p) const
{
    if (values_.empty())
        return std::nullopt;
    // No values give no result; otherwise the percentile of the values is rounded half up.
    return FloorHalfUp(Percentile(values_.data(), count(), p));
}

int TruncHalfUp(double value)
{
    // Unlike FloorHalfUp, negatives round toward zero: -2.7 gives trunc(-2.2) = -2, where
    // FloorHalfUp gives floor(-2.2) = -3; 2.5 gives 3 in both.
    return ClampToInt(std::trunc(value + 0.5));
}

int FloorHalfUp(double value)
{
    // The result is clamped to int's range, so a huge or NaN input does not overflow the cast.
    return ClampToInt(std::floor(value + 0.5));
}
