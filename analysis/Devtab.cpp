// Punctuality deviations: collection, table and statistics (see Devtab.h).
#include "analysis/Devtab.h"

#include "analysis/CpuFeatures.h"
#include "basics/ShowError.h"
#include "basics/TimeText.h"
#include "graphs/TableGrid.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace Devtab {

namespace {

// The fractions at which CountedRows reads each column's sorted values for the 15%, 50% and 85%
// rows.
constexpr double PERCENT_15 = 0.15;
constexpr double PERCENT_50 = 0.50;
constexpr double PERCENT_85 = 0.85;

// Rows of the calculated statistics: mean and mean -/+ 1.04 standard
// deviations, rounded by adding 0.5 and truncating toward zero.
PercentileRows CalculatedRows(const ColumnSums &sums)
{
    // A stop where no trip had the value gets the default rows, not a mean and deviation of
    // nothing.
    if (sums.count <= 0)
        return {};
    const double mean = sums.Mean();
    const double s = sums.StandardDeviation();
    // With the 1.04 of the comment above, mean 60 s and s 20 s give 39.2, 60 and 80.8, which
    // become 39, 60 and 81. A negative result such as -10.3 becomes -9.8 and truncates to -9.
    return {TruncHalfUp(mean - DEVIATION_Z * s), TruncHalfUp(mean), TruncHalfUp(mean + DEVIATION_Z * s)};
}

// Counted rows come from the values the column actually holds, sorted, rather than from the mean
// and deviation.
PercentileRows CountedRows(const TableNumbers &numbers, int column)
{
    const SortedColumn values(numbers.SortedColumn(column));
    return {values.Rounded(PERCENT_15), values.Rounded(PERCENT_50), values.Rounded(PERCENT_85)};
}

std::string CellText(const std::optional<int> &value)
{
    // An absent statistic becomes an empty cell, so the table shows a blank rather than 0.
    return value ? std::to_string(*value) : std::string();
}

void WriteRows(TextTable &table, int column, const PercentileRows &rows)
{
    // One data column's three statistic rows; the caller chooses whether they are the arrival or
    // the departure rows.
    table.setCell(column, ROW_15, CellText(rows.p15));
    table.setCell(column, ROW_50, CellText(rows.p50));
    table.setCell(column, ROW_85, CellText(rows.p85));
}

int ExtremeOf(const ColumnSums &sums, bool maximum)
{
    // Sums reports 0 for both extremes when nothing was counted, so NO_EXTREME marks that case
    // instead.
    if (sums.count <= 0)
        return NO_EXTREME;
    // The extremes are differences of whole seconds, so the cast loses nothing.
    return static_cast<int>(maximum ? sums.maximum : sums.minimum);
}

} // namespace

// Mixed uses the departure at every object before the last and the arrival at the last. For
// objects 3 .. 7 that is departure at 3 to 6 and arrival at 7.
int Which(TimesUsed times, int object, int lastObject)
{
    if (times == TimesUsed::Arrival)
        return USE_ARRIVAL;
    if (times == TimesUsed::Mixed && object == lastObject)
        return USE_ARRIVAL;
    if (times == TimesUsed::Departure)
        return USE_DEPARTURE;
    if (times == TimesUsed::Mixed && object < lastObject)
        return USE_DEPARTURE;
    if (times == TimesUsed::ArrivalAndDeparture)
        return USE_ARRIVAL_AND_DEPARTURE;
    // Reached for any other times value, or for an object after lastObject under Mixed; it reports
    // the case and falls back to the departure.
    AssertCheck(1 == 0, "1 == 0", "Devtab::Which", __FILE__, __LINE__);
    return USE_DEPARTURE;
}

void WriteTimeHeadings(TextTable &table, Qdb_handle day, int kinds, TimesUsed times, int firstObject,
                       int lastObject, int firstColumn, int columnsPerObject)
{
    // Headings go in row 0. An arrival heading ends in " A" and a departure heading in " L";
    // CellSelection reads the " A" back, so the suffixes must stay as written.
    for (int object = firstObject; object <= lastObject; ++object) {
        const char *name = qdb_object_short_name(day, object, kinds);
        // A null short name gives an empty prefix rather than a string built from null.
        const std::string shortName = name ? name : "";
        // With firstObject 4, firstColumn 1 and two columns per object, object 6 starts at column
        // 5 and its departure is in column 6.
        const int column = (object - firstObject) * columnsPerObject + firstColumn;
        switch (Which(times, object, lastObject)) {
        case USE_ARRIVAL:
            table.setCell(column, 0, shortName + " A");
            break;
        case USE_DEPARTURE:
            table.setCell(column, 0, shortName + " L");
            break;
        // The case needing two columns per object: the arrival heading, then the departure heading
        // to its right.
        default:
            table.setCell(column, 0, shortName + " A");
            table.setCell(column + 1, 0, shortName + " L");
            break;
        }
    }
}

// NO_EXTREME where the stop had no value of that kind.
int ObjectStatistics::ArrivalMinimum() const { return ExtremeOf(arrival, false); }
int ObjectStatistics::ArrivalMaximum() const { return ExtremeOf(arrival, true); }
int ObjectStatistics::DepartureMinimum() const { return ExtremeOf(departure, false); }
int ObjectStatistics::DepartureMaximum() const { return ExtremeOf(departure, true); }

// Without a table the analysis fills its own. A given table is widened to at least one data column
// and row past its fixed parts and is never shrunk.
Deviations::Deviations(TextTable *table, ReferenceDayOpener opener)
    : run_(std::move(opener)), ownTable_(FIXED_COLS + 1, FIXED_ROWS + 1, FIXED_COLS, FIXED_ROWS),
      table_(table ? table : &ownTable_)
{
    table_->setColCount(std::max(table_->colCount(), FIXED_COLS + 1));
    table_->setRowCount(std::max(table_->rowCount(), FIXED_ROWS + 1));
    table_->setFixedCols(FIXED_COLS);
    table_->setFixedRows(FIXED_ROWS);
}

int Deviations::Which(int object) const
{
    // Uses the view's current choice of times and the last object of the section laid out last.
    return Devtab::Which(view.times, object, lastObject_);
}

int Deviations::ColumnOf(int object) const
{
    // The column of an object's first cell; with two columns per stop its departure is in the next
    // one.
    return (object - firstObject_) * columnsPerStop_ + firstDataColumn_;
}

const ObjectStatistics &Deviations::Statistics(int object) const
{
    // statistics_ has one entry per object of the section laid out last, indexed from
    // firstObject_.
    QUELBAR_ASSERT(object >= firstObject_ && object - firstObject_ < static_cast<int>(statistics_.size()),
                   "Devtab::Statistics");
    return statistics_[static_cast<std::size_t>(object - firstObject_)];
}

void Deviations::SetTrackBarPosition(int position)
{
    // A negative maximum (a section without objects) leaves 0 as the only position.
    trackBarPosition_ = std::clamp(position, 0, std::max(trackBarMaximum_, 0));
}

std::optional<CellTarget> Deviations::CellSelection(int column, int row) const
{
    Qdb_handle reference = ReferenceDay();
    // Only data cells below the fixed rows, with a reference day, lead anywhere.
    if (!reference || column < firstDataColumn_ || row < table_->fixedRows() || column >= table_->colCount() ||
        row >= table_->rowCount())
        return std::nullopt;
    CellTarget target;
    target.dateText = table_->cell(0, row);
    // The time is taken from the row label after its first 11 characters; a shorter label gives no
    // time.
    target.timeText = target.dateText.size() > 11 ? target.dateText.substr(11) : std::string();
    // A beacon's column leads to the next stop.
    const int objects = qdb_noh(reference, kinds_);
    // Several columns per stop map back to the same object; a column of a beacon walks forward to
    // the next module, and with none after it the stop is -1.
    int object = (column - firstDataColumn_) / columnsPerStop_ + firstObject_;
    while (object < objects && qdb_object_kind(reference, object, kinds_) != QDB_MODULE)
        ++object;
    target.stop = object < objects ? qdb_object_rank(reference, object, kinds_) : -1;
    const std::string &header = table_->cell(column, 0);
    // A heading ending in " A", as WriteTimeHeadings writes it, leads to the arrival deviation
    // column; any other leads to the departure deviation column.
    const bool arrival = header.size() >= 2 && header.compare(header.size() - 2, 2, " A") == 0;
    target.gridColumn = arrival ? TRIP_GRID_PDAA : TRIP_GRID_PDLA;
    return target;
}

bool Deviations::IsTimeCell(int column, int row, bool showTimesAsMMSS) const
{
    // Every data column from row 1 holds seconds, the statistics rows included.
    return showTimesAsMMSS && column >= firstDataColumn_ && row >= 1;
}

int Deviations::Show(const CollectInput &input, RouteTolerance tolerance, CollectProgress *progress)
{
    // The run is begun before collecting, so that the callback's SetUp finds this run's tolerance
    // and reference day.
    run_.BeginRun(input, tolerance);
    // Kept so that Collect can still lay out this section's stops when no trip was offered.
    runFirstStop_ = input.firstStop;
    runLastStop_ = input.lastStop;
    return Collect([&](const CollectFunction &callback, DaysUsed &summary) {
        return CollectTrips(input, callback, summary, CollectRun{COLLECT_REFUSE_TIMES, GROUP_BY_DATE, 1, 0}, progress);
    });
}

int Deviations::Show(const TripCollection &collect, RouteTolerance tolerance)
{
    run_.BeginRun(tolerance);
    // -1: no section is known, so a run without trips lays nothing out.
    runFirstStop_ = runLastStop_ = -1;
    return Collect(collect);
}

int Deviations::Collect(const TripCollection &collect)
{
    ClearTable(*table_);
    includeDetectors_ = view.includeDetectors;
    // The object numbers of the whole run count these kinds, so the choice is fixed once per run.
    kinds_ = includeDetectors_ ? QDB_MODULE | QDB_BEACON : QDB_MODULE;
    firstDataColumn_ = table_->fixedCols();
    firstDataRow_ = table_->fixedRows();
    delayMode_ = view.delayMode;
    numbers_ = std::make_shared<TableNumbers>(); // the table may still show the last run's
    labels_ = MakeTripRowLabels(TIME_AS_HHMMSS);
    records_.BeginRun();

    // setUps_ rises only at a set-up call of CollectDeviation, so an unchanged count means no trip
    // reached it.
    const int setUpsBefore = setUps_;
    const int n = collect([this](int collected, Qdb_handle day, int trip, int from, int until) {
        return CollectDeviation(collected, day, trip, from, until);
    }, summary_);
    // Offered no trip: the stops and headers of the run's own route (its
    // reference day), not those of the run before.
    if (setUps_ == setUpsBefore && runFirstStop_ >= 0 && ReferenceDay())
        SetUpRun(ReferenceDay(), runFirstStop_, runLastStop_);
    // The running sums become each object's statistics, bounded by both sizes in case the layout
    // and the statistics differ in length.
    for (std::size_t i = 0; i < layout_.size() && i < statistics_.size(); ++i) {
        statistics_[i].arrival = arrivalSums_.Sums(i);
        statistics_[i].departure = departureSums_.Sums(i);
    }

    // Without trips the table keeps only its headings and the labels below; no statistics rows are
    // computed.
    if (n > 0) {
        table_->setCell(0, 0, "Date and MLT");
        table_->showNumbers(firstDataColumn_, firstDataRow_, numbers_);
        table_->showLabels(0, firstDataRow_, labels_);
        // Rows are indexed by the collected count, so n trips fill the rows after the fixed ones.
        table_->setRowCount(n + firstDataRow_);
        ComputeStatisticsRows();
    }
    table_->setCell(0, ROW_15, "15% value");
    table_->setCell(0, ROW_50, "50% value");
    table_->setCell(0, ROW_85, "85% value");
    return n;
}

void Deviations::SetUpRun(Qdb_handle day, int from, int until)
{
    // The stop numbers from and until are turned into object numbers counted over kinds_, which
    // differ from stop numbers once beacons are included.
    firstObject_ = qdb_object_number(day, from, QDB_MODULE, kinds_);
    lastObject_ = qdb_object_number(day, until, QDB_MODULE, kinds_);
    // An unusable range becomes 0 .. -1: zero objects, so the loops below do nothing and only the
    // fixed columns remain.
    if (firstObject_ < 0 || lastObject_ < firstObject_) { // a day the collector should not have offered
        firstObject_ = 0;
        lastObject_ = -1;
    }
    const int previousColumnsPerStop = columnsPerStop_;
    // Only ArrivalAndDeparture gives two columns per stop; the other choices give one.
    columnsPerStop_ = Which(firstObject_) == USE_ARRIVAL_AND_DEPARTURE ? 2 : 1;
    const int objects = lastObject_ - firstObject_ + 1;
    table_->setColCount(objects * columnsPerStop_ + firstDataColumn_);
    WriteHeaders(day);
    statistics_.assign(static_cast<std::size_t>(std::max(objects, 0)), ObjectStatistics{});
    layout_.clear();
    for (int object = firstObject_; object <= lastObject_; ++object)
        layout_.push_back(ObjectLayout{ColumnOf(object) - firstDataColumn_, Which(object)});
    arrivalSums_.Reset(layout_.size());
    departureSums_.Reset(layout_.size());
    // plainSplit_ stays -1 unless the layout is departure columns in order followed by arrival
    // columns in order. Mixed over five objects gives D D D D A, a split of 4; arrival alone gives
    // 0; departure alone gives the object count.
    plainSplit_ = -1;
    if (columnsPerStop_ == 1) {
        std::size_t split = 0;
        while (split < layout_.size() && layout_[split].which == USE_DEPARTURE)
            ++split;
        bool plain = true;
        for (std::size_t i = 0; i < layout_.size(); ++i)
            plain = plain && layout_[i].column == static_cast<int>(i) && (i < split || layout_[i].which == USE_ARRIVAL);
        if (plain)
            plainSplit_ = static_cast<int>(split);
    }
    // Each trip row has objects x columnsPerStop cells, matching the table's data columns.
    numbers_->Reset(std::max(objects, 0) * columnsPerStop_);
    labels_ = MakeTripRowLabels(TIME_AS_HHMMSS);

    // The last data column, counted from the first: five objects with two columns each give 4 x 2
    // + 1 = 9.
    trackBarMaximum_ = (lastObject_ - firstObject_) * columnsPerStop_ + columnsPerStop_ - 1;
    // Going from one column to two, position 3 (stop 3) becomes 6 and then 7, stop 3's departure
    // column. Going back, 7 x 1 / 2 gives 3 again.
    int position = trackBarPosition_ * columnsPerStop_ / previousColumnsPerStop;
    if (columnsPerStop_ > previousColumnsPerStop)
        ++position; // the same stop stays selected, on its departure column
    trackBarPosition_ = position;
}

void Deviations::WriteHeaders(Qdb_handle day)
{
    WriteTimeHeadings(*table_, day, kinds_, view.times, firstObject_, lastObject_, firstDataColumn_, columnsPerStop_);
}

int Deviations::CollectDeviation(int collected, Qdb_handle day, int trip, int from, int until)
{
    // At the run's set-up call the section and the table are laid out from this trip's day.
    if (run_.SetUp(collected, day)) {
        ++setUps_;
        SetUpRun(day, from, until);
    }
    // A set-up may have shrunk the layout below the track bar's position.
    if (trackBarPosition_ > trackBarMaximum_)
        trackBarPosition_ = std::max(trackBarMaximum_, 0);

    // The trip's stop records, taken once for the checks, the label and the values.
    qdb_stop_span stops;
    // When the stop span cannot be taken, span is null and the checks and label read the times by
    // other calls.
    const qdb_stop_span *span = qdb_trip_stops(day, trip, &stops) == 0 ? &stops : nullptr;
    // A refused trip returns the check's result before anything is written to its row or to the
    // sums.
    if (TripCheck check = run_.CheckImpossibleDeviation(day, trip, until, CLOSING_ASSUME_TIMETABLE_SPEED,
                                                        MissingArrival::Impossible, span);
        check != TripCheck::Pass)
        return CollectResult(check);
    if (TripCheck check = run_.CheckRoute(day, trip, firstObject_, lastObject_ - firstObject_ + 1, kinds_,
                                          OPENING_OBJECT_COUNT_VARIES);
        check != TripCheck::Pass)
        return CollectResult(check);

    // numbers_ grows to hold the row of this trip's collected index.
    while (numbers_->Rows() <= collected)
        numbers_->AddRow();
    const int row = collected;
    labels_->SetRow(row, {qdb_date(day), TripFirstDeparture(day, trip, span)});

    // Row() is non-null only when the trip's records of the section lie one after the other.
    records_.Trip(day, trip, firstObject_, lastObject_, kinds_, span);

    // The usual trip has every stop's record one after the other.
    if (const stopinfo *inRow = records_.Row()) {
        // The plain path subtracts no recorded delay, so it serves only observed deviations over a
        // plain layout.
        if (delayMode_ == DELAY_OBSERVED && plainSplit_ >= 0)
            PlainTripValues(row, inRow);
        else
            TripValues<true>(day, trip, row, inRow);
    } else {
        TripValues<false>(day, trip, row, nullptr);
    }
    return COLLECT_COUNT_DAY;
}

template <bool InRow>
void Deviations::TripValues(Qdb_handle day, int trip, int row, const stopinfo *stops)
{
    const int first = firstObject_;
    const int last = lastObject_;
    const int kinds = kinds_;
    const DelayMode delayMode = delayMode_;
    double *const cells = numbers_->RowCells(row);
    // Offset so that layouts[object] is layout_[object - first].
    const ObjectLayout *const layouts = layout_.data() - first;
    int removed = 0; // seconds of delay taken out so far on this trip
    for (int object = first; object <= last; ++object) {
        const ObjectLayout &layout = layouts[object];
        const auto at = static_cast<std::size_t>(object - first);
        const int column = layout.column;
        const int which = layout.which;
        const bool usesArrival = which != USE_DEPARTURE;
        const bool usesDeparture = which != USE_ARRIVAL;
        // Without a record for the object, each time is read by its own qdb call.
        const stopinfo *stop = InRow ? stops + (object - first) : records_.Record(object);
        const int maa = stop ? stop->MAA : qdb_object_maa(day, trip, object, kinds);
        const int mat = stop ? stop->MAT : qdb_object_mat(day, trip, object, kinds);
        const int mla = stop ? stop->MLA : qdb_object_mla(day, trip, object, kinds);
        const int mlt = stop ? stop->MLT : qdb_object_mlt(day, trip, object, kinds);
        const bool hasArrival = maa >= 0 && mat >= 0;
        const bool hasDeparture = mla >= 0 && mlt >= 0;
        // A negative time is missing; a deviation is actual minus timetable, positive when late.
        int arrival = hasArrival ? maa - mat : 0;
        int departure = hasDeparture ? mla - mlt : 0;

        // A module's recorded delay is taken out whether or not the times
        // used there were recorded, so that it shifts every later stop.
        if (delayMode != DELAY_OBSERVED) {
            int delay = 0; // recorded delay between the previous stop and this one
            // A beacon's recorded delay is never taken out; in a row every record is a module's.
            if (InRow || records_.Kind(object) == QDB_MODULE) {
                const int tdma = stop ? stop->TDMA : qdb_stop_tdma(day, trip, records_.Rank(object));
                delay = tdma < 0 ? 0 : tdma; // not recorded: nothing to take out
            }
            // Remove-all: recorded delays of 30 s into stop 2 and 20 s into stop 4 take 30 s off
            // stops 2 and 3 and 50 s off stop 4 onward.
            if (delayMode == DELAY_REMOVE_ALL) {
                removed += delay;
            } else if (delayMode == DELAY_CONDITIONAL_PRIORITY && hasArrival && arrival - removed > 0) {
                // Only while still late, and never more than the lateness;
                // without an arrival the lateness is unknown and nothing is
                // taken out.
                if (arrival - removed >= delay)
                    removed += delay;
                else
                    removed = arrival;
            }
        }

        // A beacon passed without a recorded time, or a stop without the
        // times used there: empty cells, not counted.
        if ((usesArrival && !hasArrival) || (usesDeparture && !hasDeparture))
            continue;
        // The same removed delay shifts the arrival and the departure alike.
        arrival -= removed;
        departure -= removed;

        // The statistics of the times the table shows, nothing else.
        if (which == USE_ARRIVAL) {
            arrivalSums_.Add(at, arrival);
            cells[column] = arrival;
        } else if (which == USE_DEPARTURE) {
            departureSums_.Add(at, departure);
            cells[column] = departure;
        } else {
            arrivalSums_.Add(at, arrival);
            departureSums_.Add(at, departure);
            cells[column] = arrival;
            cells[column + 1] = departure;
        }
    }
}

void Deviations::ObjectSums::Reset(std::size_t objects)
{
    count.assign(objects, 0.0);
    sum.assign(objects, 0.0);
    squares.assign(objects, 0.0);
    // Infinite starts make the first value counted both the minimum and the maximum.
    minimum.assign(objects, std::numeric_limits<double>::infinity());
    maximum.assign(objects, -std::numeric_limits<double>::infinity());
}

ColumnSums Deviations::ObjectSums::Sums(std::size_t at) const
{
    ColumnSums sums;
    if (at >= count.size())
        return sums;
    // Counts are held as doubles so the vector path can add to them; cast back here.
    sums.count = static_cast<int>(count[at]);
    sums.sum = sum[at];
    sums.sumOfSquares = squares[at];
    sums.minimum = sums.count > 0 ? minimum[at] : 0;
    sums.maximum = sums.count > 0 ? maximum[at] : 0;
    return sums;
}

namespace {

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// PlainDeviations' loop below four records at a time, from from on; where it
// stopped (the records left fewer than four). Each record's four times are
// its first 16 bytes. A record without both times adds 0 to the sums
// (nothing: a sum of whole seconds is never -0) and keeps its cell; for the
// extremes its value is a NaN, which they pass over (vminpd and vmaxpd give
// their second operand beside a NaN). Each sum gets what the loop adds, in
// the same order.
template <bool Departure>
__attribute__((target("avx2"))) int PlainDeviationsAvx2(const stopinfo *stops, int from, int until, double *cells,
                                                        double *count, double *sum, double *squares, double *minimum,
                                                        double *maximum)
{
    // The loads below take MAT, MLT, MAA and MLA of a record as four ints in this order, which the
    // unpacks rely on.
    static_assert(offsetof(stopinfo, MAT) == 0 && offsetof(stopinfo, MLT) == 4 && offsetof(stopinfo, MAA) == 8 &&
                  offsetof(stopinfo, MLA) == 12);
    const __m128i none = _mm_set1_epi32(-1);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d nan = _mm256_set1_pd(std::numeric_limits<double>::quiet_NaN());
    int i = from;
    // Runs only while four records remain; the caller's scalar loop finishes from the returned
    // index.
    for (; i + 3 < until; i += 4) {
        const auto record = [stops, i](int k) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i *>(&stops[i + k].MAT));
        };
        const __m128i a = record(0), b = record(1), c = record(2), d = record(3);
        // [MAT MAT' MLT MLT'] and [MAA MAA' MLA MLA'] of each two, then the four of one kind.
        const __m128i timetableAB = _mm_unpacklo_epi32(a, b), timetableCD = _mm_unpacklo_epi32(c, d);
        const __m128i actualAB = _mm_unpackhi_epi32(a, b), actualCD = _mm_unpackhi_epi32(c, d);
        const __m128i timetable = Departure ? _mm_unpackhi_epi64(timetableAB, timetableCD)
                                            : _mm_unpacklo_epi64(timetableAB, timetableCD);
        const __m128i actual =
            Departure ? _mm_unpackhi_epi64(actualAB, actualCD) : _mm_unpacklo_epi64(actualAB, actualCD);
        // Both times greater than -1, the vector form of the scalar test that neither is negative.
        const __m128i known = _mm_and_si128(_mm_cmpgt_epi32(actual, none), _mm_cmpgt_epi32(timetable, none));
        // Each 32-bit mask is sign-extended to 64 bits, giving all-ones or all-zero double lanes
        // for masking.
        const __m256d use = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(known));
        const __m256d value = _mm256_cvtepi32_pd(_mm_sub_epi32(actual, timetable));
        // Unknown lanes become 0, so neither sum nor squares changes for them.
        const __m256d added = _mm256_and_pd(use, value);
        _mm256_storeu_pd(count + i, _mm256_add_pd(_mm256_loadu_pd(count + i), _mm256_and_pd(use, one)));
        _mm256_storeu_pd(sum + i, _mm256_add_pd(_mm256_loadu_pd(sum + i), added));
        _mm256_storeu_pd(squares + i, _mm256_add_pd(_mm256_loadu_pd(squares + i), _mm256_mul_pd(added, added)));
        const __m256d extreme = _mm256_blendv_pd(nan, value, use);
        _mm256_storeu_pd(minimum + i, _mm256_min_pd(extreme, _mm256_loadu_pd(minimum + i)));
        _mm256_storeu_pd(maximum + i, _mm256_max_pd(extreme, _mm256_loadu_pd(maximum + i)));
        // An unknown lane keeps the cell's earlier content.
        _mm256_storeu_pd(cells + i, _mm256_blendv_pd(_mm256_loadu_pd(cells + i), value, use));
    }
    return i;
}
#endif

// The deviations of one kind of time (the departure, or the arrival) at
// records stops[from .. until - 1] into their cells and sums (cells and sums
// by the same index); a record without both times leaves its cell empty and
// its sums as they are. avx2: four at a time where the processor has it.
template <bool Departure>
void PlainDeviations(const stopinfo *stops, int from, int until, double *cells, double *count, double *sum,
                     double *squares, double *minimum, double *maximum, bool avx2)
{
    int i = from;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // Chosen at run time: the vector loop runs only when both the caller and the processor allow
    // it.
    if (avx2 && ProcessorHasAvx2())
        i = PlainDeviationsAvx2<Departure>(stops, from, until, cells, count, sum, squares, minimum, maximum);
#endif
    for (; i < until; ++i) {
        const int actual = Departure ? stops[i].MLA : stops[i].MAA;
        const int timetable = Departure ? stops[i].MLT : stops[i].MAT;
        // The scalar form of the vector path's test; a missing time leaves cell and sums
        // untouched.
        if (actual < 0 || timetable < 0)
            continue;
        const double deviation = actual - timetable;
        count[i] += 1;
        sum[i] += deviation;
        squares[i] += deviation * deviation;
        // On a tie the stored extreme stays.
        minimum[i] = deviation < minimum[i] ? deviation : minimum[i];
        maximum[i] = deviation > maximum[i] ? deviation : maximum[i];
        cells[i] = deviation;
    }
}

} // namespace

void Deviations::PlainTripValues(int row, const stopinfo *stops)
{
    // SetUpRun made each object's column equal to its index here, so cells and sums share the
    // index i.
    double *const cells = numbers_->RowCells(row);
    const int objects = static_cast<int>(layout_.size());
    ObjectSums &d = departureSums_;
    // Departures fill objects 0 .. plainSplit_ - 1 and arrivals the rest; withoutAvx2 forces the
    // scalar loop.
    PlainDeviations<true>(stops, 0, plainSplit_, cells, d.count.data(), d.sum.data(), d.squares.data(),
                          d.minimum.data(), d.maximum.data(), !withoutAvx2);
    ObjectSums &a = arrivalSums_;
    PlainDeviations<false>(stops, plainSplit_, objects, cells, a.count.data(), a.sum.data(), a.squares.data(),
                           a.minimum.data(), a.maximum.data(), !withoutAvx2);
}

// Counted rows take the numbers each column holds: fewer than the trips
// where a beacon was not passed.
void Deviations::ComputeStatisticsRows()
{
    // The summary's counting field decides whether the rows come from the values held or from mean
    // and deviation.
    const bool counted = PercentileSourceOf(summary_) == PercentileSource::Counted;
    for (int object = firstObject_; object <= lastObject_; ++object) {
        ObjectStatistics &statistics = statistics_[static_cast<std::size_t>(object - firstObject_)];
        const int which = Which(object);
        const int column = ColumnOf(object);
        if (counted) {
            // numbers_ columns are counted from the first data column, the table's are not.
            const int data = column - firstDataColumn_;
            if (which == USE_DEPARTURE) {
                statistics.departureRows = CountedRows(*numbers_, data);
            } else {
                statistics.arrivalRows = CountedRows(*numbers_, data);
                if (which == USE_ARRIVAL_AND_DEPARTURE)
                    statistics.departureRows = CountedRows(*numbers_, data + 1);
            }
        } else {
            // Each kind of calculated rows comes from the sums of the times this object's column
            // shows.
            if (which != USE_DEPARTURE)
                statistics.arrivalRows = CalculatedRows(statistics.arrival);
            if (which != USE_ARRIVAL)
                statistics.departureRows = CalculatedRows(statistics.departure);
        }
        // Written in the same columns as the values: the departure rows alone, or the arrival rows
        // followed by the departure rows.
        if (which == USE_DEPARTURE) {
            WriteRows(*table_, column, statistics.departureRows);
        } else {
            WriteRows(*table_, column, statistics.arrivalRows);
            if (which == USE_ARRIVAL_AND_DEPARTURE)
                WriteRows(*table_, column + 1, statistics.departureRows);
        }
    }
}

} // namespace Devtab
