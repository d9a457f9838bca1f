// Irregularity at stops: collection, table, statistics and graphs (see RegTab.h).
#include "analysis/RegTab.h"

#include "basics/ShowError.h"
#include "basics/TimeText.h"
#include "graphs/GraphDrawing.h"
#include "graphs/Statistics.h"
#include "graphs/TableGrid.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace RegTab {

namespace {

// Each kind packs a scale type into its low byte and repeats it in the byte above; KIND_SHARE and
// KIND_IRREGULARITY also set SCALE_GRID_LINES.
constexpr scalekind KIND_CLASSES = (SCALE_IRREGULARITY << 8) | SCALE_IRREGULARITY;
constexpr scalekind KIND_SHARE = SCALE_GRID_LINES | (SCALE_PERCENTAGE << 8) | SCALE_PERCENTAGE;
constexpr scalekind KIND_IRREGULARITY = SCALE_GRID_LINES | KIND_CLASSES;
constexpr scalekind KIND_STOPS = (SCALE_STOP << 8) | SCALE_STOP;
constexpr scalekind KIND_OBJECTS = (SCALE_OBJECT << 8) | SCALE_OBJECT;

// Takes the text by value and lowers it byte by byte; the cast to unsigned char keeps std::tolower
// defined for bytes above 127 where char is signed. Title uses it to fit a heading into the
// sentence after "Individual".
std::string Lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A polyline through the points given one by one; an absent point is passed over.
class Polyline {
public:
    explicit Polyline(Canvas &canvas) : canvas_(canvas) {}
    // The first point only moves the pen and each later one draws a segment from the point before,
    // so a caller that skips Add for a missing value joins that value's neighbours directly.
    void Add(int x, int y)
    {
        if (started_)
            canvas_.lineTo(x, y);
        else
            canvas_.moveTo(x, y);
        started_ = true;
    }

private:
    Canvas &canvas_;
    bool started_ = false;
};

// A missing irregularity among a trip's values: no value that can be
// worked out is one (the scheduled headway is never 0 there).
constexpr double NO_VALUE = std::numeric_limits<double>::quiet_NaN();

// Turns nullopt into NaN so a plain double array can carry missing values; NaN compares unequal
// even to itself, which CollectRegularity tests with value == value.
double ValueOf(const std::optional<double> &irregularity)
{
    return irregularity ? *irregularity : NO_VALUE;
}

// HeadwayIrregularity of the arrival and of the departure (NO_VALUE for
// nullopt) from two records at once, in the lanes of a pair. Inline: worked
// out for every object of a year of trips.
inline StopSums::Pair RecordIrregularities(const stopinfo &own, const stopinfo &before)
{
#if defined(__SSE2__)
    // A record's four times lie in this order: scheduled arrival and
    // departure, then actual ones.
    static_assert(offsetof(stopinfo, MLT) == offsetof(stopinfo, MAT) + sizeof(int) &&
                  offsetof(stopinfo, MAA) == offsetof(stopinfo, MAT) + 2 * sizeof(int) &&
                  offsetof(stopinfo, MLA) == offsetof(stopinfo, MAT) + 3 * sizeof(int));
    // One unaligned load brings MAT, MLT, MAA and MLA of each record into lanes 0 to 3, the layout
    // the static_assert above guarantees.
    const __m128i ownTimes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&own.MAT));
    const __m128i beforeTimes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&before.MAT));
    // Lanes 0 and 1 get the scheduled arrival and departure headways, lanes 2 and 3 the actual
    // ones, each as own time minus the time of the trip before.
    const __m128i headways = _mm_sub_epi32(ownTimes, beforeTimes);
    // Copies the actual headways into lanes 0 and 1, where they line up with the scheduled ones.
    const __m128i actual = _mm_shuffle_epi32(headways, _MM_SHUFFLE(3, 2, 3, 2));
    const __m128i either = _mm_or_si128(ownTimes, beforeTimes); // negative where a time is missing
    // A lane's sign bit ends up set when any of the four times behind its value (scheduled and
    // actual, own and before) is negative.
    const __m128i missing = _mm_or_si128(either, _mm_shuffle_epi32(either, _MM_SHUFFLE(3, 2, 3, 2)));
    // Lanes 0 and 1 (arrival, departure): all ones where no value comes.
    const __m128i none = _mm_or_si128(_mm_srai_epi32(missing, 31), _mm_cmpeq_epi32(headways, _mm_setzero_si128()));
    // Where no value comes the divisor becomes 1, so the division below never divides by zero;
    // those lanes are replaced by NaN afterwards.
    const __m128i scheduled = _mm_or_si128(_mm_andnot_si128(none, headways), _mm_and_si128(none, _mm_set1_epi32(1)));
    // Only lanes 0 and 1 are converted to doubles, giving (actual − scheduled) × 100 / scheduled;
    // e.g. scheduled 600 and actual 660 give 10, actual 540 gives −10.
    const __m128d percent = _mm_div_pd(_mm_mul_pd(_mm_cvtepi32_pd(_mm_sub_epi32(actual, headways)), _mm_set1_pd(100.0)),
                                       _mm_cvtepi32_pd(scheduled));
    // Clearing the sign bit takes the absolute value, so both −10 and 10 come out as 10.
    const __m128d value = _mm_andnot_pd(_mm_set1_pd(-0.0), percent);
    // Doubles each 32-bit mask of lanes 0 and 1 into a 64-bit mask, matching the two double lanes.
    const __m128d noneWide = _mm_castsi128_pd(_mm_unpacklo_epi32(none, none));
    // Blend: the computed value where one comes, NO_VALUE where it does not.
    const __m128d pair = _mm_or_pd(_mm_andnot_pd(noneWide, value), _mm_and_pd(noneWide, _mm_set1_pd(NO_VALUE)));
    // The pair is read from the register's 16 bytes, arrival first and departure second.
    return reinterpret_cast<const StopSums::Pair &>(pair);
#else
    // Without SSE2 the same pair comes from HeadwayIrregularity, the arrival from both trips'
    // actual and scheduled arrivals, the departure from their departures.
    return StopSums::Pair{ValueOf(HeadwayIrregularity(own.MAA, own.MAT, before.MAA, before.MAT)),
                          ValueOf(HeadwayIrregularity(own.MLA, own.MLT, before.MLA, before.MLT))};
#endif
}

// A trip's irregularities against the trip before it at every object of
// lowest .. highest, into values: per object its arrival's and departure's,
// NO_VALUE where one cannot be worked out. From both trips' records (spans:
// what qdb_trip_stops gave, null when it failed) where they have them, else
// from the accessors. previousRead: previousRecords hold the trip before's
// already (its own records of the same day, objects and stop records). The
// callback and the day's work on the workers both take them from here.
void TripIrregularities(Qdb_handle day, int trip, int previous, int lowest, int highest, int kinds,
                        const qdb_stop_span *ownSpan, const qdb_stop_span *beforeSpan, ObjectRecords &records,
                        ObjectRecords &previousRecords, bool previousRead, double *values)
{
    // Loads this trip's records over the object range; the trip before is loaded only when the
    // caller has not already left it in previousRecords.
    records.Trip(day, trip, lowest, highest, kinds, ownSpan);
    if (!previousRead)
        previousRecords.Trip(day, previous, lowest, highest, kinds, beforeSpan);
    // Where both trips hold every object's record one after the other, the
    // records are read as rows.
    const stopinfo *ownRow = records.Row();
    const stopinfo *beforeRow = previousRecords.Row();
    // Both trips have rows holding one record per object from lowest on, so record i of each row
    // belongs to the same object and its pair comes in one step.
    if (ownRow && beforeRow) {
        // values must have room for 2 × (highest − lowest + 1) doubles: an object's arrival at an
        // even index, its departure at the odd one after it.
        for (std::size_t i = 0; i < static_cast<std::size_t>(highest - lowest + 1); ++i) {
            const stopinfo &own = ownRow[i];
            const stopinfo &before = beforeRow[i];
            const StopSums::Pair pair = RecordIrregularities(own, before);
            // Copied bytewise, since values is a double array and Pair is a type of its own.
            std::memcpy(values + 2 * i, &pair, sizeof pair);
        }
        return;
    }
    // Per object, each trip's own record where it has one, else the qdb_object accessors for each
    // of the four times; one trip may have a row while the other is read object by object.
    for (int object = lowest; object <= highest; ++object) {
        const std::size_t i = static_cast<std::size_t>(object - lowest);
        const stopinfo *own = ownRow ? ownRow + i : records.Record(object);
        const stopinfo *before = beforeRow ? beforeRow + i : previousRecords.Record(object);
        values[2 * i] = ValueOf(HeadwayIrregularity(own ? own->MAA : qdb_object_maa(day, trip, object, kinds),
                                                    own ? own->MAT : qdb_object_mat(day, trip, object, kinds),
                                                    before ? before->MAA : qdb_object_maa(day, previous, object, kinds),
                                                    before ? before->MAT : qdb_object_mat(day, previous, object, kinds)));
        values[2 * i + 1] =
            ValueOf(HeadwayIrregularity(own ? own->MLA : qdb_object_mla(day, trip, object, kinds),
                                        own ? own->MLT : qdb_object_mlt(day, trip, object, kinds),
                                        before ? before->MLA : qdb_object_mla(day, previous, object, kinds),
                                        before ? before->MLT : qdb_object_mlt(day, previous, object, kinds)));
    }
}

} // namespace

// Takes the trip's stop records once and hands them to the full check; a nonzero result from
// qdb_trip_stops leaves the check to the accessors.
bool UsableTripBefore(Qdb_handle day, int trip, int fromStop, int untilStop)
{
    qdb_stop_span stops;
    const bool direct = qdb_trip_stops(day, trip, &stops) == 0;
    return UsableTripBefore(day, trip, fromStop, untilStop, direct ? &stops : nullptr);
}

// The trip before counts when its times are not flagged, it has a scheduled departure at fromStop
// and a scheduled arrival at untilStop, and its actual arrival there, if any, lies within
// MAX_PLAUSIBLE_DEVIATION of the schedule.
bool UsableTripBefore(Qdb_handle day, int trip, int fromStop, int untilStop, const qdb_stop_span *span)
{
    // The stop records carry the trip's flags as qdb_trip_flag gives them.
    if ((span ? span->flags[QDB_DONT_USE_TIMES] : qdb_trip_flag(day, trip, QDB_DONT_USE_TIMES)) != 0)
        return false;
    // From the trip's stop records where it has them; a stop beyond them is
    // one the accessors refuse, which makes its time missing all the same.
    const bool direct = span != nullptr;
    // A default span when there is none, only so the lambda below can be built; it is called only
    // when direct.
    const qdb_stop_span stops = direct ? *span : qdb_stop_span{};
    const auto record = [&](int stop) { return stop >= stops.first && stop <= stops.last ? &stops.at(stop) : nullptr; };
    const stopinfo *from = direct ? record(fromStop) : nullptr;
    const stopinfo *until = direct ? record(untilStop) : nullptr;
    // An absent record counts as −1, the same as a missing time from the accessors.
    const int planned = direct ? (until ? until->MAT : -1) : qdb_stop_mat(day, trip, untilStop);
    const int leaves = direct ? (from ? from->MLT : -1) : qdb_stop_mlt(day, trip, fromStop);
    if (leaves < 0 || planned < 0)
        return false;
    // When direct, until cannot be null here: a null until would have made planned −1 and returned
    // above.
    const int arrival = direct ? until->MAA : qdb_stop_maa(day, trip, untilStop);
    // A missing (negative) arrival still lets the trip count; otherwise with planned 1000 the
    // arrival may lie anywhere from 1000 − MAX_PLAUSIBLE_DEVIATION to 1000 +
    // MAX_PLAUSIBLE_DEVIATION.
    return arrival < 0 || (arrival - planned >= -MAX_PLAUSIBLE_DEVIATION && arrival - planned <= MAX_PLAUSIBLE_DEVIATION);
}

// The class is the number of bounds not above the value, capped at the last index. With bounds
// {10, 20, 30}: 5 gives 0, 10 gives 1, 25 gives 2, and 40 gives 3, capped to 2; no bounds give 0.
int IrregularityClass(const std::vector<std::int32_t> &bounds, double value)
{
    if (bounds.empty())
        return 0;
    const auto above = std::upper_bound(bounds.begin(), bounds.end(), value) - bounds.begin();
    return static_cast<int>(std::min<std::ptrdiff_t>(above, static_cast<std::ptrdiff_t>(bounds.size()) - 1));
}

// Without a table given, the regularity writes into its own; either way the table is made at least
// one column and one row larger than the fixed ones.
Regularity::Regularity(TextTable *table, ReferenceDayOpener opener)
    : run_(std::move(opener)), ownTable_(FIXED_COLS + 1, FIXED_ROWS + 1, FIXED_COLS, FIXED_ROWS), table_(table ? table : &ownTable_)
{
    table_->setColCount(std::max(table_->colCount(), FIXED_COLS + 1));
    table_->setRowCount(std::max(table_->rowCount(), FIXED_ROWS + 1));
    table_->setFixedCols(FIXED_COLS);
    table_->setFixedRows(FIXED_ROWS);
}

int Regularity::Which(int object) const
{
    return Devtab::Which(times_, object, highestObject_);
}

// Data column of the object's first value; e.g. with lowest 5 and two columns per object, object 7
// lands at FIXED_COLS + 4 and its departure at FIXED_COLS + 5.
int Regularity::ColumnOf(int object) const
{
    return (object - lowestObject_) * columnsPerObject_ + FIXED_COLS;
}

const ObjectStatistics &Regularity::Statistics(int object) const
{
    // statistics_ holds one entry per object from lowestObject_ on; an object outside it trips the
    // assertion.
    QUELBAR_ASSERT(object >= lowestObject_ && object - lowestObject_ < static_cast<int>(statistics_.size()),
                   "RegTab::Statistics");
    return statistics_[static_cast<std::size_t>(object - lowestObject_)];
}

// Table coordinates map to numbers_ by taking off the fixed columns and rows; anything outside the
// data, including a column numbers_ does not have, gives nullopt.
std::optional<double> Regularity::Value(int column, int row) const
{
    const int c = column - FIXED_COLS;
    const int r = row - FIXED_ROWS;
    if (c < 0 || c >= dataColumns_ || c >= numbers_->Columns() || r < 0 || r >= DataRows())
        return std::nullopt;
    return numbers_->Value(c, r);
}

// Returns an empty vector outside the data columns.
std::vector<double> Regularity::ColumnValues(int column) const
{
    const int c = column - FIXED_COLS;
    if (c < 0 || c >= dataColumns_ || c >= numbers_->Columns())
        return {};
    return numbers_->SortedColumn(c);
}

std::vector<int> Regularity::ClassCounts(int column, const std::vector<std::int32_t> &bounds) const
{
    std::vector<int> counts(bounds.size(), 0);
    if (bounds.empty())
        return counts;
    for (double v : ColumnValues(column))
        ++counts[static_cast<std::size_t>(IrregularityClass(bounds, std::trunc(ShownNumber(v, 1))))];
    return counts;
}

void Regularity::SetTrackBarPosition(int position)
{
    // A negative maximum counts as 0, so the position never goes below 0.
    trackBarPosition_ = std::clamp(position, 0, std::max(trackBarMaximum_, 0));
}

int Regularity::Show(const CollectInput &input, RouteTolerance tolerance, CollectProgress *progress)
{
    // The run starts before collecting; stage_ goes into the CollectRun so workers can prepare
    // whole days with Stage::Prepare while the callback takes their values.
    run_.BeginRun(input, tolerance);
    return Collect([&](const CollectFunction &callback, DaysUsed &summary) {
        return CollectTrips(input, callback, summary,
                            CollectRun{COLLECT_REFUSE_TIMES, GROUP_BY_DATE, 1, 0, COLLECT_DEFAULT_WORKERS, &stage_},
                            progress);
    });
}

int Regularity::Show(const Devtab::TripCollection &collect, RouteTolerance tolerance)
{
    // This path hands no stage to the collection, so the callback works out each trip's values
    // itself.
    run_.BeginRun(tolerance);
    return Collect(collect);
}

int Regularity::Collect(const Devtab::TripCollection &collect)
{
    // All per-run state is reset before the collection calls back; the table shrinks to one data
    // column and row until SetUpRun sizes it for a day.
    ClearTable(*table_);
    table_->setColCount(FIXED_COLS + 1);
    table_->setRowCount(FIXED_ROWS + 1);
    numbers_ = std::make_shared<TableNumbers>(); // the table may still show the last run's
    rowLabels_ = MakeTripRowLabels(TIME_AS_HHMMSS);
    // Each of the two record buffers drops the last run's records, so no trip is taken over across
    // runs.
    for (ObjectRecords &records : records_)
        records.BeginRun();
    recordsTrip_ = RecordsTrip{};
    statistics_.clear();
    dataColumns_ = 0;
    lowestObject_ = 0;
    highestObject_ = -1;
    times_ = view.times;
    // Beacons join the modules only when the view includes detectors; stage_ gets the same kinds,
    // since staged values are taken only when they match.
    kinds_ = view.includeDetectors ? QDB_MODULE | QDB_BEACON : QDB_MODULE;
    stage_.kinds = kinds_;
    // Staged work of an earlier run must not be taken for this one; it is dropped again after
    // collection.
    staged_.reset();
    sums_.clear();
    // collect calls the lambda for each trip it offers; each call may fill one row and add to
    // sums_.
    const int n = collect(
        [this](int collected, Qdb_handle day, int trip, int from, int until) {
            return CollectRegularity(collected, day, trip, from, until);
        },
        summary_);
    staged_.reset();
    // The per-object sums become the arrival and departure statistics; SetUpRun sizes both vectors
    // together.
    for (std::size_t i = 0; i < statistics_.size() && i < sums_.size(); ++i) {
        statistics_[i].arrival = sums_[i].Sums(0);
        statistics_[i].departure = sums_[i].Sums(1);
    }
    // The corner heading, the numbers, the row labels and the 50% row are written only when at
    // least one trip was collected.
    if (n > 0) {
        table_->setCell(0, 0, "Date and MLT[" + table_->cell(1, 0) + "]");
        table_->setCell(0, ROW_50, "50% value");
        table_->showNumbers(FIXED_COLS, FIXED_ROWS, numbers_, 1);
        table_->showLabels(0, FIXED_ROWS, rowLabels_);
        ComputeStatistics();
    }
    infoLabel_ = TripsCollectedLabel(n);
    return n;
}

void Regularity::SetUpRun(Qdb_handle day, int fromStop, int untilStop)
{
    // Both ends of the section become object numbers counted over kinds_, so with beacons included
    // the objects between the stops grow.
    lowestObject_ = qdb_object_number(day, fromStop, QDB_MODULE, kinds_);
    highestObject_ = qdb_object_number(day, untilStop, QDB_MODULE, kinds_);
    // A day the collector should not have offered, or more objects than the
    // analyses keep: nothing to collect.
    if (lowestObject_ < 0 || highestObject_ < lowestObject_ || highestObject_ - lowestObject_ >= MAX_COLLECT_STOPS) {
        lowestObject_ = 0;
        highestObject_ = -1;
    }
    const int objects = highestObject_ - lowestObject_ + 1;
    const int previousColumnsPerObject = columnsPerObject_;
    // Two columns per object only when the first object shows both arrival and departure; that
    // choice holds for the whole section.
    columnsPerObject_ = objects > 0 && Which(lowestObject_) == USE_ARRIVAL_AND_DEPARTURE ? 2 : 1;
    dataColumns_ = objects * columnsPerObject_;
    table_->setColCount(dataColumns_ + FIXED_COLS);
    Devtab::WriteTimeHeadings(*table_, day, kinds_, times_, lowestObject_, highestObject_, FIXED_COLS, columnsPerObject_);
    // One fresh entry per object in statistics_ and sums_; an empty range gives none.
    statistics_.assign(static_cast<std::size_t>(std::max(objects, 0)), ObjectStatistics{});
    sums_.assign(statistics_.size(), StopSums{});
    cells_.clear();
    for (int object = lowestObject_; object <= highestObject_; ++object) {
        const int column = ColumnOf(object) - FIXED_COLS;
        ObjectCells cells;
        switch (Which(object)) {
        case USE_ARRIVAL:
            cells.arrival = column;
            break;
        case USE_DEPARTURE:
            cells.departure = column;
            break;
        default:
            cells.arrival = column;
            cells.departure = column + 1;
            break;
        }
        cells_.push_back(cells);
    }
    // Where every data column shows one value of the trip, a row is copied
    // from the values: a missing one (NaN) leaves its cell as empty as it was.
    cellValues_.assign(static_cast<std::size_t>(std::max(dataColumns_, 0)), -1);
    // The mapping is kept only when every data column gets exactly one value and none lands
    // outside them; e.g. with two columns per object, column 2i takes value 2i and column 2i + 1
    // value 2i + 1.
    bool eachOnce = true;
    for (std::size_t i = 0; i < cells_.size(); ++i)
        for (const auto &[column, value] : {std::pair{cells_[i].arrival, 2 * i}, std::pair{cells_[i].departure, 2 * i + 1}})
            if (column >= 0) {
                if (column >= dataColumns_ || cellValues_[static_cast<std::size_t>(column)] >= 0)
                    eachOnce = false;
                else
                    cellValues_[static_cast<std::size_t>(column)] = static_cast<int>(value);
            }
    for (const int value : cellValues_)
        eachOnce = eachOnce && value >= 0;
    if (!eachOnce)
        cellValues_.clear();
    numbers_->Reset(dataColumns_);
    rowLabels_ = MakeTripRowLabels(TIME_AS_HHMMSS);

    // The track bar selects a data column, 0 .. dataColumns_ − 1.
    trackBarMaximum_ = std::max(dataColumns_ - 1, 0);
    // The selected column maps onto the new layout: from one column per object to two, position 3
    // becomes 6 and then 7, the departure of the same object; from two to one, 7 becomes 3.
    int position = trackBarPosition_ * columnsPerObject_ / previousColumnsPerObject;
    if (columnsPerObject_ > previousColumnsPerObject)
        ++position; // the same stop stays selected, on its departure column
    trackBarPosition_ = std::min(position, trackBarMaximum_);
}

int Regularity::CollectRegularity(int collected, Qdb_handle day, int trip, int fromStop, int untilStop)
{
    // When run_.SetUp reports a set-up for this day, the section's objects and the table layout
    // are worked out anew before any value.
    if (run_.SetUp(collected, day))
        SetUpRun(day, fromStop, untilStop);
    // With no usable object range (see SetUpRun) every trip is skipped.
    if (dataColumns_ <= 0)
        return COLLECT_SKIP;

    // The trip before in the day's sorted order must have run the section
    // with its times usable; the day's first trip has none.
    if (trip <= 0)
        return COLLECT_SKIP;
    const int previous = trip - 1;
    const int date = qdb_date(day);
    // Both trips' stop records taken once, for the checks and the values;
    // the trip before's are those of the trip read last when it was that one.
    qdb_stop_span beforeStops;
    const qdb_stop_span *beforeSpan = nullptr;
    // Reuses the span remembered for the trip read last when that was the trip before on the same
    // day and date; a remembered failure (direct false) stays a null span.
    if (recordsTrip_.day == day && recordsTrip_.date == date && recordsTrip_.trip == previous) {
        beforeStops = recordsTrip_.stops;
        beforeSpan = recordsTrip_.direct ? &beforeStops : nullptr;
    } else if (qdb_trip_stops(day, previous, &beforeStops) == 0) {
        beforeSpan = &beforeStops;
    }
    if (!UsableTripBefore(day, previous, fromStop, untilStop, beforeSpan))
        return COLLECT_SKIP;
    qdb_stop_span ownStops;
    const qdb_stop_span *ownSpan = qdb_trip_stops(day, trip, &ownStops) == 0 ? &ownStops : nullptr;

    // This trip must also pass the deviation and route checks; any other outcome becomes the
    // collection's result through CollectResult.
    if (TripCheck check = run_.CheckImpossibleDeviation(day, trip, untilStop, CLOSING_IGNORE_TRIPS_WITH_PROBLEM,
                                                        MissingArrival::Passes, ownSpan);
        check != TripCheck::Pass)
        return CollectResult(check);
    if (TripCheck check =
            run_.CheckRoute(day, trip, fromStop, untilStop - fromStop + 1, QDB_MODULE, OPENING_SEGMENT_VARIES);
        check != TripCheck::Pass)
        return CollectResult(check);

    // Rows are indexed by the collected count, so rows are added until that index exists.
    while (numbers_->Rows() <= collected)
        numbers_->AddRow();
    const int row = collected;
    // Each row is labelled with the date and the trip's first departure.
    rowLabels_->SetRow(row, {date, TripFirstDeparture(day, trip, ownSpan)});

    double *rowCells = numbers_->RowCells(row);
    const std::size_t objects = static_cast<std::size_t>(highestObject_ - lowestObject_ + 1);
    const double *values = nullptr;
    // Staged values are taken only when every detail of the prepared day matches this run's and
    // the worker marked this trip done; otherwise the callback works the trip out itself.
    if (const DayStopValues *staged = staged_.get();
        staged && staged->day == day && staged->date == date && staged->fromStop == fromStop &&
        staged->untilStop == untilStop && staged->kinds == kinds_ && staged->lowestObject == lowestObject_ &&
        staged->highestObject == highestObject_ && trip < staged->trips &&
        staged->done[static_cast<std::size_t>(trip)]) {
        // Worked out with the day: only the sums and cells are left.
        values = staged->values.data() + static_cast<std::size_t>(trip) * objects * 2;
    } else {
        tripValues_.resize(objects * 2);
        // The trip before is the one whose records were read last when the
        // callback had it the time before: they are taken over, not read again.
        const bool previousRead = recordsTrip_.day == day && recordsTrip_.date == date &&
                                  recordsTrip_.trip == previous && recordsTrip_.direct == (beforeSpan != nullptr) &&
                                  (!beforeSpan || (recordsTrip_.stops.records == beforeSpan->records &&
                                                   recordsTrip_.stops.first == beforeSpan->first &&
                                                   recordsTrip_.stops.last == beforeSpan->last));
        // records_ is a pair of buffers: when the trip before already sits in
        // records_[lastRecords_], this trip loads into the other one; otherwise both are read, own
        // into lastRecords_.
        ObjectRecords &own = records_[previousRead ? 1 - lastRecords_ : lastRecords_];
        ObjectRecords &before = records_[previousRead ? lastRecords_ : 1 - lastRecords_];
        TripIrregularities(day, trip, previous, lowestObject_, highestObject_, kinds_, ownSpan, beforeSpan, own,
                           before, previousRead, tripValues_.data());
        // Records which buffer now holds this trip, so the next trip can take it as its trip
        // before.
        lastRecords_ = static_cast<int>(&own - records_);
        // Remembers this trip's span, so the next trip's check and previousRead can use it.
        recordsTrip_ = {day, date, trip, ownSpan != nullptr, ownSpan ? *ownSpan : qdb_stop_span{}};
        values = tripValues_.data();
    }
    StopSums *sums = sums_.data();
    // Each object's pair is added into its sums as it stands, NaN for a missing value.
    for (std::size_t i = 0; i < objects; ++i) {
        StopSums::Pair pair;
        std::memcpy(&pair, values + 2 * i, sizeof pair);
        sums[i].Add(pair);
    }
    // With the mapping from SetUpRun every data column is copied straight from its value.
    if (!cellValues_.empty()) {
        const int *from = cellValues_.data();
        for (std::size_t c = 0; c < cellValues_.size(); ++c)
            rowCells[c] = values[from[c]];
        return COLLECT_COUNT_DAY;
    }
    const ObjectCells *cells = cells_.data();
    for (std::size_t i = 0; i < objects; ++i) {
        const double arrival = values[2 * i];
        const double departure = values[2 * i + 1];
        // arrival == arrival is false only for NaN, so a missing value leaves its cell untouched.
        if (cells[i].arrival >= 0 && arrival == arrival)
            rowCells[cells[i].arrival] = arrival;
        if (cells[i].departure >= 0 && departure == departure)
            rowCells[cells[i].departure] = departure;
    }
    return COLLECT_COUNT_DAY;
}

// Works out, for one day, the values of each trip whose own and previous stop records both cover
// fromStop .. untilStop, in the layout the callback uses, so CollectRegularity can take them
// instead of reading records.
std::unique_ptr<CollectDayWork> Regularity::Stage::Prepare(Qdb_handle day, int fromStop, int untilStop) const
{
    // The objects as a run's set-up finds them; the callback takes the
    // values only where its run has the same.
    const int lowest = qdb_object_number(day, fromStop, QDB_MODULE, kinds);
    const int highest = qdb_object_number(day, untilStop, QDB_MODULE, kinds);
    if (lowest < 0 || highest < lowest || highest - lowest >= MAX_COLLECT_STOPS)
        return nullptr;
    // Working space kept for the thread: a worker prepares day after day.
    thread_local ObjectRecords records[2];
    for (ObjectRecords &r : records)
        r.BeginRun(); // a day closed before may have left its handle to this one
    int lastRecords = 0;     // the records of the trip worked out last
    int lastTrip = -1;       // that trip
    auto work = std::make_unique<DayStopValues>();
    work->day = day;
    work->date = qdb_date(day);
    work->fromStop = fromStop;
    work->untilStop = untilStop;
    work->kinds = kinds;
    work->lowestObject = lowest;
    work->highestObject = highest;
    // A negative trip count becomes no trips; trip 0 gets a block of NO_VALUE too, though it is
    // never worked out.
    work->trips = std::max(qdb_nth(day), 0);
    const std::size_t objects = static_cast<std::size_t>(highest - lowest + 1);
    work->values.assign(static_cast<std::size_t>(work->trips) * objects * 2, NO_VALUE);
    qdb_stop_span beforeStops;
    // The span of trip 0, the first trip before.
    const qdb_stop_span *beforeSpan =
        work->trips > 0 && qdb_trip_stops(day, 0, &beforeStops) == 0 ? &beforeStops : nullptr;
    work->done.assign(static_cast<std::size_t>(work->trips), 0);
    const auto covers = [fromStop, untilStop](const qdb_stop_span *span) {
        return span && span->first <= fromStop && span->last >= untilStop;
    };
    // Each trip from 1 on goes against the one just before it; trip 0 has none.
    for (int trip = 1; trip < work->trips; ++trip) {
        qdb_stop_span ownStops;
        const qdb_stop_span *ownSpan = qdb_trip_stops(day, trip, &ownStops) == 0 ? &ownStops : nullptr;
        // Only pairs of trips over the whole section, as the callback is
        // offered; any other trip it works out itself.
        if (!covers(ownSpan) || !covers(beforeSpan)) {
            // The trip's span is carried over as the next one's trip before, also when this trip
            // is skipped.
            beforeStops = ownStops;
            beforeSpan = ownSpan ? &beforeStops : nullptr;
            continue;
        }
        work->done[static_cast<std::size_t>(trip)] = 1;
        // The trip before's records were read as its own when it was worked out.
        const bool previousRead = lastTrip == trip - 1;
        ObjectRecords &own = records[previousRead ? 1 - lastRecords : lastRecords];
        ObjectRecords &before = records[previousRead ? lastRecords : 1 - lastRecords];
        TripIrregularities(day, trip, trip - 1, lowest, highest, kinds, ownSpan, beforeSpan, own, before,
                           previousRead, work->values.data() + static_cast<std::size_t>(trip) * objects * 2);
        lastRecords = static_cast<int>(&own - records);
        lastTrip = trip;
        beforeStops = ownStops;
        beforeSpan = ownSpan ? &beforeStops : nullptr;
    }
    return work;
}

void Regularity::Stage::Take(Qdb_handle, std::unique_ptr<CollectDayWork> work)
{
    // The worker's result goes to the regularity's staged_, where CollectRegularity looks for the
    // day it is given.
    window_.staged_ = TakenWork<DayStopValues>(std::move(work));
}

void Regularity::ComputeStatistics()
{
    // The 50% value is the median of the column's values when PercentileSourceOf reports Counted,
    // else the mean of the column's sums.
    const bool counted = PercentileSourceOf(summary_) == PercentileSource::Counted;
    auto fifty = [&](const ColumnSums &sums, int column) -> std::optional<double> {
        // No values give an empty cell.
        if (sums.count <= 0)
            return std::nullopt;
        if (!counted)
            return sums.Mean();
        const std::vector<double> values = ColumnValues(column);
        return Percentile(values.data(), static_cast<int>(values.size()), 0.5);
    };
    auto write = [&](int column, const std::optional<double> &value) {
        table_->setCell(column, ROW_50, value ? DoubleToCell(*value, 1) : std::string());
    };
    // Each object writes one or two cells of the 50% row, as Which chooses.
    for (int object = lowestObject_; object <= highestObject_; ++object) {
        ObjectStatistics &s = statistics_[static_cast<std::size_t>(object - lowestObject_)];
        const int column = ColumnOf(object);
        switch (Which(object)) {
        case USE_ARRIVAL:
            s.arrival50 = fifty(s.arrival, column);
            write(column, s.arrival50);
            break;
        case USE_DEPARTURE:
            s.departure50 = fifty(s.departure, column);
            write(column, s.departure50);
            break;
        default:
            s.arrival50 = fifty(s.arrival, column);
            s.departure50 = fifty(s.departure, column + 1);
            write(column, s.arrival50);
            write(column + 1, s.departure50);
            break;
        }
    }
}

std::optional<CellTarget> Regularity::CellSelection(int column, int row) const
{
    Qdb_handle reference = ReferenceDay();
    // Needs a reference day and a data cell below the heading row; otherwise there is nothing to
    // select.
    if (!reference || column < FIXED_COLS || row < 1 || column >= table_->colCount() || row >= table_->rowCount() ||
        dataColumns_ <= 0)
        return std::nullopt;
    CellTarget target;
    target.dateText = table_->cell(0, row);
    // The time text is what follows the first 11 characters of the row label; a shorter label
    // gives none.
    target.timeText = target.dateText.size() > 11 ? target.dateText.substr(11) : std::string();
    // A beacon's column leads to the next stop.
    const int objects = qdb_noh(reference, kinds_);
    int object = (column - FIXED_COLS) / columnsPerObject_ + lowestObject_;
    // A column of a non-module object leads to the next module; past the last object the stop
    // becomes −1.
    while (object < objects && qdb_object_kind(reference, object, kinds_) != QDB_MODULE)
        ++object;
    target.stop = object < objects ? qdb_object_rank(reference, object, kinds_) : -1;
    const std::string &header = table_->cell(column, 0);
    // A heading ending in "A" selects the arrival grid column, any other the departure one.
    target.gridColumn = !header.empty() && header.compare(header.size() - 1, 1, "A") == 0 ? TRIP_GRID_MAA : TRIP_GRID_MLA;
    return target;
}

bool Regularity::Drawable() const
{
    // A graph needs at least two objects and no collection in progress.
    return !Collecting && ReferenceDay() && highestObject_ - lowestObject_ >= 1;
}

std::string Regularity::Title(int tab) const
{
    Qdb_handle reference = ReferenceDay();
    if (tab == TAB_DISTRIBUTION) {
        // e.g. with two columns per object, k = 5 gives object lowest + 2, and the odd k makes it
        // the departure.
        const int k = trackBarPosition_;
        const int object = lowestObject_ + k / columnsPerObject_;
        // With no objects the title speaks of departures.
        const int which = highestObject_ >= lowestObject_ ? Which(object) : USE_DEPARTURE;
        const std::string kind = which == USE_ARRIVAL     ? "arrival"
                                 : which == USE_DEPARTURE ? "departure"
                                                          : (k % 2 == 0 ? "arrival" : "departure");
        const char *name = reference ? qdb_object_name(reference, object, kinds_) : nullptr;
        return "Probability distribution of " + kind + " irregularity at stop " + (name ? name : "");
    }
    std::string base = "Irregularity";
    // The heading names a kind only when both end objects show the same one.
    if (highestObject_ >= lowestObject_ && Which(lowestObject_) == Which(highestObject_)) {
        const int which = Which(lowestObject_);
        base = which == USE_ARRIVAL     ? "Arrival irregularity"
               : which == USE_DEPARTURE ? "Departure irregularity"
                                        : "Arrival and departure irregularity";
    }
    if (tab == TAB_MEAN_MAX)
        return base + " (mean, max)";
    // e.g. "Individual arrival irregularity and mean".
    return "Individual " + Lower(base) + " and mean";
}

void Regularity::DrawImage(Canvas &canvas, const GraphView &graphView, const std::vector<std::int32_t> &classes,
                           bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin, int height)
{
    if (!Drawable())
        return;
    QUELBAR_ASSERT(!classes.empty(), "RegTab::DrawImage");
    if (classes.empty())
        return;
    Qdb_handle reference = ReferenceDay();
    const int c0 = classes.front();
    const int cN = classes.back();
    // Pads the class axis by a 25th of its span on each side: classes 0 .. 100 give step 4 and an
    // axis from −4 to 104; a span under 25 gives no padding.
    const int step = (cN - c0) / 25;

    FitTextFont(canvas, "", -1, -1);
    graph_.reset();
    const CanvasSize panel{width, height};
    const int xA = left;
    const int xB = width - rightMargin;
    // y runs from the bottom, height − bottomMargin, up to top.
    const int yA = height - bottomMargin;
    const int yB = top;
    const std::string title = Title(graphView.tab);
    if (graphView.tab == TAB_DISTRIBUTION) {
        graph_ = std::make_unique<scaleinfo>(canvas, reference, panel, onScreen, KIND_CLASSES,
                                             static_cast<float>(c0 - step), static_cast<float>(cN + step), "", 0, 0,
                                             0, "", xA, xB, 0, graphView.horizontal, KIND_SHARE, 0, 100, "", 0, 0, 0, "",
                                             yA, yB, 0, graphView.vertical, title, &summary_);
    } else {
        const scalekind objects = SCALE_GRID_LINES | (graphView.proportionalSpacing ? SPACING_BY_DISTANCE : 0) |
                                  (kinds_ == QDB_MODULE ? KIND_STOPS : KIND_OBJECTS);
        graph_ = std::make_unique<scaleinfo>(canvas, reference, panel, onScreen, objects,
                                             static_cast<float>(lowestObject_), static_cast<float>(highestObject_),
                                             "", 0, 0, 0, "", xA, xB, 0, graphView.horizontal, KIND_IRREGULARITY, 0, 100,
                                             "", 0, 0, 0, "", yA, yB, 0, graphView.vertical, title, &summary_);
    }
    scaleinfo &graph = *graph_;
    // With no trip used only the title and the empty axes are drawn.
    if (summary_.da_TripsUsed < 1)
        return; // the header and the empty axes say it all

    // w, the width of a space, sets arrival and departure points apart and leaves gaps between the
    // bins.
    const int w = canvas.textWidth(" ");
    SetThinPen(canvas);
    auto x = [&graph](double value) { return graph.topix(0, static_cast<float>(value)); };
    auto y = [&graph](double value) { return graph.topix(2, static_cast<float>(value)); };

    if (graphView.tab == TAB_DISTRIBUTION) {
        // Counts for the data column under the track bar.
        const std::vector<int> counts = ClassCounts(trackBarPosition_ + FIXED_COLS, classes);
        int total = 0;
        for (int c : counts)
            total += c;
        if (total == 0)
            return;
        // Bin k from bound k - 1 to bound k, the first from the left axis
        // line, the last (from the last bound on) to the right one.
        const int bins = static_cast<int>(classes.size());
        for (int k = 0; k < bins; ++k) {
            const int boxLeft = k == 0 ? graph.axispos(2) : x(classes[static_cast<std::size_t>(k - 1)]);
            const int boxRight = k == bins - 1 ? graph.axispos(3) : x(classes[static_cast<std::size_t>(k)]);
            // The share in whole per cent, truncated; 100LL keeps the product in 64 bits. E.g. 7
            // of 30 gives 23.
            const int share = static_cast<int>(counts[static_cast<std::size_t>(k)] * 100LL / total);
            const float lower = k == 0 ? 0.0f : static_cast<float>(classes[static_cast<std::size_t>(k - 1)]);
            // Each box ends half a space before the next one; its colour comes from FloatToColor
            // of the class's lower bound.
            DrawFilledBox(canvas, boxLeft, y(share), boxRight - w / 2, y(0), FloatToColor(lower, 100, -100),
                          clBlack);
        }
        return;
    }

    // Lines stay inside the plot.
    const scaleinfo::scale &xs = graph.scales[0];
    // pixstart and pixend may lie either way round, so both ends are ordered first.
    const int axisLeft = std::min(xs.pixstart, xs.pixend);
    const int axisRight = std::max(xs.pixstart, xs.pixend);
    // Drawing is clipped to the plot until resetClip at the end.
    graph.ClipToPlot(canvas, 0, 2);
    // The points of one line at the objects drawn, arrival left of the
    // object and departure right of it with two columns per object.
    auto drawLine = [&](auto valueOf) {
        // A new Polyline per call, so each line starts with a move rather than joining the last
        // one.
        Polyline line(canvas);
        for (int object = lowestObject_; object <= highestObject_; ++object) {
            const int px = x(object);
            // An object whose position falls outside the x axis is passed over.
            if (px < axisLeft || px > axisRight)
                continue;
            const int column = ColumnOf(object);
            // With two columns, the arrival sits at px − w and the departure at px + w; with one,
            // a single point at px, asked as an arrival when Which says USE_ARRIVAL.
            if (columnsPerObject_ == 2) {
                if (const std::optional<double> v = valueOf(object, column, true))
                    line.Add(px - w, y(*v));
                if (const std::optional<double> v = valueOf(object, column + 1, false))
                    line.Add(px + w, y(*v));
            } else if (const std::optional<double> v = valueOf(object, column, Which(object) == USE_ARRIVAL)) {
                line.Add(px, y(*v));
            }
        }
    };
    // True when the object's arrival or departure sums hold any value.
    auto counted = [this](int object, bool arrival) {
        const ObjectStatistics &s = Statistics(object);
        return (arrival ? s.arrival : s.departure).count > 0;
    };

    if (graphView.tab == TAB_MEAN_MAX) {
        canvas.pen.colour = clRed;
        // The red line of maxima, only at objects with counted values.
        drawLine([&](int object, int, bool arrival) -> std::optional<double> {
            if (!counted(object, arrival))
                return std::nullopt;
            const ObjectStatistics &s = Statistics(object);
            return arrival ? s.arrival.maximum : s.departure.maximum;
        });
    } else {
        canvas.pen.colour = clGreen;
        // One green line per trip row; an empty cell gives nullopt, so the line bridges it.
        for (int row = FIXED_ROWS; row < FIXED_ROWS + DataRows(); ++row)
            drawLine([&](int, int column, bool) { return Value(column, row); });
    }
    SetThickPen(canvas);
    canvas.pen.colour = clBlack;
    // The thick black line of 50% values, drawn last, over the other lines.
    drawLine([&](int object, int, bool arrival) -> std::optional<double> {
        const ObjectStatistics &s = Statistics(object);
        return arrival ? s.arrival50 : s.departure50;
    });
    SetThinPen(canvas);
    canvas.resetClip();
}

} // namespace RegTab
