// Irregularity of trips by time of day: trip columns, collection, statistics
// and graphs (see RegDayTab.h).
#include "analysis/RegDayTab.h"

#include "analysis/CpuFeatures.h"
#include "analysis/RegTab.h"
#include "analysis/SlotCollection.h"
#include "basics/ShowError.h"
#include "basics/TimeText.h"
#include "graphs/GraphDrawing.h"
#include "graphs/Statistics.h"
#include "graphs/TableGrid.h"

#include <algorithm>
#include <cmath>

#if defined(QUELBAR_X86_AVX2)
#include <immintrin.h>
#endif

namespace RegDayTab {

namespace {

// Each kind holds one scale type in both its upper and its lower byte. The irregularity kind also
// sets SCALE_GRID_LINES.
constexpr scalekind KIND_HEADWAY = (SCALE_HEADWAY_MMSS << 8) | SCALE_HEADWAY_MMSS;
constexpr scalekind KIND_WAITING = (SCALE_WAITING_TIME << 8) | SCALE_WAITING_TIME;
constexpr scalekind KIND_IRREGULARITY = SCALE_GRID_LINES | (SCALE_IRREGULARITY << 8) | SCALE_IRREGULARITY;
constexpr float LONGEST_WAIT = 1800; // seconds at the top of the waiting-time graphs

bool Covers(int first, int last, int fromStop, int untilStop)
{
    // Negative first or last stops mean none and never cover. A trip over stops 2..10 covers 3..8
    // but not 1..8.
    return first >= 0 && last >= 0 && first <= fromStop && last >= untilStop;
}

bool Covers(Qdb_handle day, int trip, int fromStop, int untilStop)
{
    return Covers(qdb_trip_nml(day, trip), qdb_trip_nmh(day, trip), fromStop, untilStop);
}

// The same from the trip's stop records where qdb_trip_stops gave them
// (stops, else null): their first and last module are the trip's.
bool Covers(Qdb_handle day, int trip, const qdb_stop_span *stops, int fromStop, int untilStop)
{
    return stops ? Covers(stops->first, stops->last, fromStop, untilStop) : Covers(day, trip, fromStop, untilStop);
}

const qdb_stop_span *StopsOf(Qdb_handle day, int trip, qdb_stop_span &stops)
{
    // A result of 0 counts as success. The returned pointer points into the caller's variable, so
    // it is valid only while that variable lives.
    return qdb_trip_stops(day, trip, &stops) == 0 ? &stops : nullptr;
}

} // namespace

void DrawDateTicks(Canvas &canvas, const std::vector<int> &places, const std::vector<std::optional<int>> &heights,
                   int size, int low, int high)
{
    const std::size_t columns = places.size();
    if (columns == 0)
        return;
    // Heights are laid out date by date, with one entry per column. A partial row at the end is
    // ignored: 3 columns and 10 heights give 9 cells.
    const std::size_t cells = heights.size() / columns * columns;
    // A canvas that keeps strokes gets every tick, with none left out.
    if (canvas.keepsStrokes()) {
        for (std::size_t i = 0; i < cells; ++i)
            if (heights[i])
                DrawLimitedTickMarker(canvas, places[i % columns], *heights[i], size);
        return;
    }
    // The number of pixel rows in low..high. It is 0 when high is below low, and then taken is
    // empty.
    const std::size_t span = high >= low ? static_cast<std::size_t>(high - low) + 1 : 0;
    std::vector<unsigned char> taken(columns * span, 0); // a later tick of the column at that height
    std::vector<std::size_t> drawn;                      // the cells drawn, last first
    // Walks backwards, so the latest date's tick at each column and pixel wins and earlier ticks
    // hidden under it are dropped. Ticks outside low..high are always kept.
    for (std::size_t i = cells; i-- > 0;) {
        if (!heights[i])
            continue;
        const int y = *heights[i];
        if (y >= low && y <= high) {
            // taken is column-major: column times span, plus the pixel's offset from low.
            unsigned char &later = taken[i % columns * span + static_cast<std::size_t>(y - low)];
            if (later)
                continue;
            later = 1;
        }
        drawn.push_back(i);
    }
    // drawn holds cells last first. Drawing it in reverse keeps the original order, so later dates
    // still paint over earlier ones.
    for (auto i = drawn.rbegin(); i != drawn.rend(); ++i)
        DrawLimitedTickMarker(canvas, places[*i % columns], *heights[*i], size);
}

const char *MeanTabText(RegularityType type)
{
    switch (type) {
    case RegularityType::SignedIrregularity:
        return "Irregularity (min, mean, max)";
    case RegularityType::ExpectedWaitingTime:
        return "Expected waiting time (mean)";
    // Also covers AbsoluteIrregularity.
    default:
        return "Irregularity (mean, max)";
    }
}

const char *AllTabText(RegularityType type)
{
    return type == RegularityType::ExpectedWaitingTime ? "Individual expected waiting times"
                                                       : "All individual irregularity and mean";
}

std::optional<double> TripValueSums::Value(RegularityType type) const
{
    if (type == RegularityType::ExpectedWaitingTime)
        return headways <= 0 ? std::nullopt : std::optional<double>(total / (2 * headways));
    // Irregularities give the mean of the counted values, and none when nothing was counted.
    return count == 0 ? std::nullopt : std::optional<double>(total / count);
}

namespace {

// Every trip's sums, each taking its stops in the section's order (stops
// values of a row, DayHeadways::TripRows). The type fixed for the loop.
template <RegularityType type>
void AddRows(TripValueSums *sums, const int *actual, const int *scheduled, std::size_t stride, int n,
             std::size_t stops)
{
    // Both pointers advance one stride per trip. Each trip's row holds its stops' values one after
    // another.
    for (int i = 0; i < n; ++i, actual += stride, scheduled += stride) {
        TripValueSums &each = sums[i];
        for (std::size_t stop = 0; stop < stops; ++stop)
            each.Add(actual[stop], scheduled[stop], type);
    }
}

#if defined(QUELBAR_X86_AVX2)
// AddRows of an irregularity, four stops' values at a time, each added in
// the stops' order. A stop without a value adds +0, which changes no sum
// (none of them is -0: no value is).
__attribute__((target("avx2"))) void AddIrregularityRowsAvx2(TripValueSums *sums, const int *actual,
                                                             const int *scheduled, std::size_t stride, int n,
                                                             std::size_t stops, bool absolute)
{
    const __m128i none = _mm_set1_epi32(-1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi32(1);
    const __m256d hundred = _mm256_set1_pd(100.0);
    const __m256d sign = _mm256_set1_pd(-0.0);
    for (int i = 0; i < n; ++i, actual += stride, scheduled += stride) {
        TripValueSums &each = sums[i];
        double total = each.total;
        int count = each.count;
        std::size_t stop = 0;
        for (; stop + 4 <= stops; stop += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(actual + stop));
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(scheduled + stop));
            // A lane counts only when actual is at least 0 and scheduled is above 0, so no value
            // is ever divided by a zero scheduled time.
            const __m128i valid = _mm_and_si128(_mm_cmpgt_epi32(a, none), _mm_cmpgt_epi32(s, zero));
            // Lanes without a value: 0 / 1.
            const __m128i difference = _mm_and_si128(_mm_sub_epi32(a, s), valid);
            const __m128i divisor = _mm_blendv_epi8(one, s, valid);
            // The value is 100 * (actual - scheduled) / scheduled: 150 against 120 gives 25.
            __m256d value = _mm256_div_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(difference), hundred),
                                          _mm256_cvtepi32_pd(divisor));
            if (absolute)
                value = _mm256_andnot_pd(sign, value);
            double values[4];
            _mm256_storeu_pd(values, value);
            // Added one by one in lane order instead of a horizontal vector sum, so the stops are
            // summed in their order.
            total += values[0];
            total += values[1];
            total += values[2];
            total += values[3];
            // Valid lanes are all ones, so the movemask sign bits count the stops that had a
            // value.
            count += __builtin_popcount(static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(valid))));
        }
        each.total = total;
        each.count = count;
        const RegularityType type = absolute ? RegularityType::AbsoluteIrregularity : RegularityType::SignedIrregularity;
        // The fewer than four stops left over go through the scalar Add.
        for (; stop < stops; ++stop)
            each.Add(actual[stop], scheduled[stop], type);
    }
}
#endif

} // namespace

void SumDay(DayHeadways &headways, RegularityType type, std::vector<TripValueSums> &sums)
{
    const int n = headways.Through();
    // One fresh sum per trip, so values from an earlier day never remain.
    sums.assign(static_cast<std::size_t>(n), TripValueSums{});
    // A last stop before the first means an empty section.
    if (n == 0 || headways.Last() < headways.First())
        return;
    const int *actual = nullptr;
    const int *scheduled = nullptr;
    std::size_t stride = 0;
    headways.TripRows(&actual, &scheduled, &stride);
    // First 3 and Last 7 give 5 stops per row.
    const auto stops = static_cast<std::size_t>(headways.Last() - headways.First() + 1);
#if defined(QUELBAR_X86_AVX2)
    // The vector path is taken only for the two irregularity types and only when the processor
    // reports AVX2 at run time. Waiting times always take the templates.
    if (type != RegularityType::ExpectedWaitingTime && ProcessorHasAvx2()) {
        AddIrregularityRowsAvx2(sums.data(), actual, scheduled, stride, n, stops,
                                type == RegularityType::AbsoluteIrregularity);
        return;
    }
#endif
    // Each case instantiates AddRows with the type fixed at compile time.
    switch (type) {
    case RegularityType::AbsoluteIrregularity:
        AddRows<RegularityType::AbsoluteIrregularity>(sums.data(), actual, scheduled, stride, n, stops);
        break;
    case RegularityType::SignedIrregularity:
        AddRows<RegularityType::SignedIrregularity>(sums.data(), actual, scheduled, stride, n, stops);
        break;
    case RegularityType::ExpectedWaitingTime:
        AddRows<RegularityType::ExpectedWaitingTime>(sums.data(), actual, scheduled, stride, n, stops);
        break;
    }
}

std::optional<double> TripValue(const std::vector<StopHeadway> &headways, RegularityType type)
{
    TripValueSums sums;
    for (const StopHeadway &h : headways)
        sums.Add(h.actual, h.scheduled, type);
    return sums.Value(type);
}

TripRegularity::TripRegularity(TextTable *table, ReferenceDayOpener opener)
    : run_(std::move(opener)), ownTable_(FIXED_COLS + 1, FIXED_ROWS + 1, FIXED_COLS, FIXED_ROWS),
      table_(table ? table : &ownTable_)
{
    // A given table is enlarged to at least one data column and row, never shrunk.
    table_->setColCount(std::max(table_->colCount(), FIXED_COLS + 1));
    table_->setRowCount(std::max(table_->rowCount(), FIXED_ROWS + 1));
    table_->setFixedCols(FIXED_COLS);
    table_->setFixedRows(FIXED_ROWS);
}

Qdb_handle TripRegularity::ReferenceDay() const
{
    // Without a counted trip the columns come from a day of their own.
    return columnsDay_ ? columnsDay_.get() : run_.ReferenceDay();
}

std::optional<double> TripRegularity::Value(int column, int row) const
{
    // Table coordinates are turned into positions among the numbers. Fixed cells and cells past
    // the numbers give none.
    const int c = column - FIXED_COLS;
    const int r = row - FIXED_ROWS;
    if (c < 0 || r < 0 || r >= numbers_->Rows() || c >= numbers_->Columns())
        return std::nullopt;
    return numbers_->Value(c, r);
}

int TripRegularity::Show(const CollectInput &input, RouteTolerance tolerance, CollectProgress *progress)
{
    // The departure bounds are kept for SetupTripColumns during collection.
    earliest_ = input.earliestDeparture;
    latest_ = input.latestDeparture;
    run_.BeginRun(input, tolerance);
    return Collect(
        [&](const CollectFunction &callback, DaysUsed &summary) {
            return CollectTrips(input, callback, summary,
                                CollectRun{COLLECT_REFUSE_TIMES, GROUP_BY_DATE, 1, 0, COLLECT_DEFAULT_WORKERS, &stage_},
                                progress);
        },
        [&input, this]() {
            // The first selected day that opens, from the run's own route.
            for (std::int32_t date : input.dates)
                if (RouteDayPtr opened{OpenRouteDay(input.route, date)}) {
                    // Called only when no trip was counted. The columns then still show the trips
                    // of the first selected day that opens.
                    SetupTripColumns(opened.get(), input.firstStop, input.lastStop);
                    return opened;
                }
            return RouteDayPtr{};
        });
}

int TripRegularity::Show(const Devtab::TripCollection &collect, int earliestDeparture, int latestDeparture,
                         RouteTolerance tolerance)
{
    earliest_ = earliestDeparture;
    latest_ = latestDeparture;
    run_.BeginRun(tolerance);
    return Collect(collect, {});
}

int TripRegularity::Collect(const Devtab::TripCollection &collect, const std::function<RouteDayPtr()> &firstDay)
{
    ClearTable(*table_);
    table_->setColCount(FIXED_COLS + 1);
    table_->setRowCount(FIXED_ROWS + 1);
    columns_.clear();
    columnsByDeparture_.clear();
    numbers_ = std::make_shared<TableNumbers>(); // the table may still show the last run's
    rowDates_.clear();
    rowTrips_.clear();
    headways_.BeginRun();
    lastOwn_ = LastStops{};
    // 0 forces SumDay on the first day read.
    dayValuesRead_ = 0;
    staged_.reset();
    columnsDay_.reset();
    firstTrip_ = 0;
    lastTrip_ = -1;
    // Starts at 1.0, so the headway scale's top is never taken from 0.
    largestHeadway_ = 1.0;
    type_ = type;
    stage_.type = type;

    const int n = collect(
        [this](int collected, Qdb_handle day, int trip, int from, int until) {
            return CollectRegDay(collected, day, trip, from, until);
        },
        summary_);
    // The last staged day is dropped once collection ends.
    staged_.reset();
    if (n <= 0) {
        numbers_ = std::make_shared<TableNumbers>();
        rowDates_.clear();
        rowTrips_.clear();
        if (firstDay)
            columnsDay_ = firstDay();
        // The numbers are sized to whatever columns the last setup left, none when there was no
        // setup.
        numbers_->Reset(static_cast<int>(columns_.size()));
        table_->setRowCount(FIXED_ROWS + 1);
    } else {
        table_->setCell(0, 0, "Date \\ trip");
        table_->showNumbers(FIXED_COLS, FIXED_ROWS, numbers_, 1);
        // Each row is labelled with its date. CellTrip reads these labels back.
        for (std::size_t r = 0; r < rowDates_.size(); ++r)
            table_->setCell(0, FIXED_ROWS + static_cast<int>(r), IntToDate(DATE_AS_YYYYMMDD, rowDates_[r]));
        table_->setCell(0, ROW_50, "50% value");
        ComputeStatistics();
    }
    infoLabel_ = TripsCollectedLabel(n);
    return n;
}

void TripRegularity::SetupTripColumns(Qdb_handle day, int fromStop, int untilStop)
{
    columns_.clear();
    largestHeadway_ = 1.0;
    // Sets lastTrip_ and firstTrip_ through its pointers from the departure bounds.
    FindTripWindow(day, earliest_, latest_, nullptr, nullptr, &lastTrip_, &firstTrip_);
    const char *name = qdb_module_short_name(day, fromStop);
    table_->setCell(0, 0, std::string("MLT | TTT [") + (name ? name : "") + "]");

    int previous = -1;
    // No more than MAX_COLLECT_TRIPS columns are made.
    for (int t = 0; t < qdb_nth(day) && static_cast<int>(columns_.size()) < MAX_COLLECT_TRIPS; ++t) {
        if (!Covers(day, t, fromStop, untilStop))
            continue;
        const int departure = qdb_stop_mlt(day, t, fromStop);
        // Trips without a departure at fromStop, or leaving at or after latest_, get no column.
        if (departure < 0 || departure >= latest_)
            continue;
        // Trips before earliest_ still become previous, so the first column's headway is measured
        // to the trip before the window. With trips at 6:50 and 7:05 and earliest 7:00, the 7:05
        // column measures against 6:50.
        if (previous >= 0 && departure >= earliest_) {
            // The scheduled headway averaged over the section: departures,
            // and the arrival at its last stop.
            double sum = 0;
            int stops = 0;
            for (int m = fromStop; m <= untilStop; ++m) {
                const bool last = m == untilStop;
                // Arrivals are compared at the last stop, where a trip need not leave.
                const int own = last ? qdb_stop_mat(day, t, m) : qdb_stop_mlt(day, t, m);
                const int before = last ? qdb_stop_mat(day, previous, m) : qdb_stop_mlt(day, previous, m);
                // Stops where either trip lacks a time are left out of the average.
                if (own < 0 || before < 0)
                    continue;
                sum += own - before;
                ++stops;
            }
            TripColumn column;
            column.trip = t;
            column.departure = departure;
            column.text = IntToTime(TIME_AS_HHMMSS, departure);
            // Headways of 600, 660 and 540 over three stops give 600. -1 when no stop had both
            // times.
            column.scheduledHeadway = stops > 0 ? sum / stops : -1;
            largestHeadway_ = std::max(largestHeadway_, column.scheduledHeadway);
            columns_.push_back(std::move(column));
        }
        previous = t;
    }
    // At least one data column is kept even when there are no trips.
    table_->setColCount(FIXED_COLS + std::max(static_cast<int>(columns_.size()), 1));
    columnsByDeparture_.clear();
    for (std::size_t k = 0; k < columns_.size(); ++k) {
        table_->setCell(FIXED_COLS + static_cast<int>(k), 0, columns_[k].text);
        columnsByDeparture_.emplace_back(columns_[k].departure, static_cast<int>(k));
    }
    // Sorted by departure and then by index, so lower_bound finds equal departures in column
    // order.
    std::sort(columnsByDeparture_.begin(), columnsByDeparture_.end());
}

int TripRegularity::CollectRegDay(int collected, Qdb_handle day, int trip, int fromStop, int untilStop)
{
    if (run_.SetUp(collected, day)) {
        Qdb_handle reference = run_.ReferenceDay();
        // When SetUp reports a new setup, columns come from the reference day, or from this day
        // when there is none. The numbers and row records are emptied to match.
        SetupTripColumns(reference ? reference : day, fromStop, untilStop);
        numbers_->Reset(static_cast<int>(columns_.size()));
        rowDates_.clear();
        rowTrips_.clear();
    }

    // The nearest earlier trip over the whole section must have run it with
    // its times usable. Both trips' stop records are taken once; the trip
    // before's are those of the trip the callback had last when it was that one.
    const int date = qdb_date(day);
    // The cached stops are valid only for the same day handle and date.
    const bool lastKnown = lastOwn_.day == day && lastOwn_.date == date;
    int previous = trip - 1;
    qdb_stop_span beforeStops;
    const qdb_stop_span *before = nullptr;
    for (; previous >= 0; --previous) {
        if (lastKnown && previous == lastOwn_.trip) {
            beforeStops = lastOwn_.stops;
            // direct false means qdb_trip_stops failed for that trip. Covers then falls back to
            // the accessors, as a fresh StopsOf would.
            before = lastOwn_.direct ? &beforeStops : nullptr;
        } else {
            before = StopsOf(day, previous, beforeStops);
        }
        if (Covers(day, previous, before, fromStop, untilStop))
            break;
    }
    // Without an earlier covering trip there is no headway to measure.
    if (previous < 0)
        return COLLECT_SKIP;
    // The stop records carry the trip's flags as qdb_trip_flag gives them.
    if ((before ? before->flags[QDB_TRIP_IS_RECOGNIZED] : qdb_trip_flag(day, previous, QDB_TRIP_IS_RECOGNIZED)) != 1 ||
        !RegTab::UsableTripBefore(day, previous, fromStop, untilStop, before))
        return COLLECT_SKIP;

    qdb_stop_span ownStops;
    const qdb_stop_span *own = StopsOf(day, trip, ownStops);
    // Cached for the next call, where this trip may be the one before.
    lastOwn_ = {day, date, trip, own != nullptr, own ? *own : qdb_stop_span{}};
    if (TripCheck check = run_.CheckImpossibleDeviation(day, trip, untilStop, CLOSING_IGNORE_TRIPS_WITH_PROBLEM,
                                                        MissingArrival::Passes, own);
        check != TripCheck::Pass)
        return CollectResult(check);
    if (TripCheck check =
            run_.CheckRoute(day, trip, fromStop, untilStop - fromStop + 1, QDB_MODULE, OPENING_SEGMENT_VARIES);
        check != TripCheck::Pass)
        return CollectResult(check);

    // The trip's column: the first one with its departure that no trip of
    // this date has taken yet (two trips may be scheduled at one moment).
    // Departures of columns are times of day, each with a text of its own,
    // so the trip's matches a column's when the seconds are equal.
    const bool newDate = rowDates_.empty() || rowDates_.back() != date;
    // rowTrips_ holds one entry per column per row. lastRow is where the current date's row
    // starts, or, on a new date, where the new row will be appended.
    const std::size_t lastRow = newDate ? rowTrips_.size() : rowTrips_.size() - columns_.size();
    // The departure is taken from the stop records when fromStop lies within them, and from the
    // accessor otherwise.
    const int departure = own && fromStop >= own->first && fromStop <= own->last ? own->at(fromStop).MLT
                                                                                 : qdb_stop_mlt(day, trip, fromStop);
    int column = -1;
    // With two columns at 08:00 (4 and 5), a date's first trip takes 4 and its second takes 5. A
    // third finds none.
    for (auto k = std::lower_bound(columnsByDeparture_.begin(), columnsByDeparture_.end(), std::pair{departure, 0});
         k != columnsByDeparture_.end() && k->first == departure && column < 0; ++k)
        if (newDate || rowTrips_[lastRow + static_cast<std::size_t>(k->second)] < 0)
            column = k->second;
    if (column < 0) {
        // Asked once a run: the question's texts only while it can still come.
        if (run_.Asked(RunQuestion::TimetableDay))
            return COLLECT_SKIP;
        const int firstDate = rowDates_.empty() ? date : rowDates_.front();
        return CollectResult(
            run_.AskTimetableDay(IntToDate(DATE_AS_YYYYMMDD, firstDate), IntToDate(DATE_AS_YYYYMMDD, date)));
    }

    // The value comes from the first source that fits: staged work for the same day, date, section
    // and trip; else the day's rows summed once per read; else the trip's own stops.
    std::optional<double> value;
    const DayTripValues *staged = staged_.get();
    if (staged && staged->day == day && staged->date == date && staged->fromStop == fromStop &&
        staged->untilStop == untilStop && trip < static_cast<int>(staged->trips.size()) &&
        staged->trips[static_cast<std::size_t>(trip)].through) {
        value = staged->trips[static_cast<std::size_t>(trip)].value;
    } else if (headways_.Day(day, QDB_MODULE, fromStop, untilStop); headways_.IndexOf(trip) >= 0) {
        // SumDay runs again only when headways_ has read new data since the last sum.
        if (dayValuesRead_ != headways_.Reads()) {
            SumDay(headways_, type_, dayValues_);
            dayValuesRead_ = headways_.Reads();
        }
        value = dayValues_[static_cast<std::size_t>(headways_.IndexOf(trip))].Value(type_);
    } else {
        headways_.TripHeadways(trip, stopHeadways_);
        value = TripValue(stopHeadways_, type_);
    }

    if (newDate) {
        numbers_->AddRow();
        rowDates_.push_back(date);
        // The new row starts with -1 in every column, meaning no trip.
        rowTrips_.resize(rowTrips_.size() + columns_.size(), -1);
    }
    // The trip is recorded even without a value, so CellTrip still finds it.
    rowTrips_[lastRow + static_cast<std::size_t>(column)] = trip;
    if (value) {
        // Values always go to the last row, the current date's.
        numbers_->Set(column, numbers_->Rows() - 1, *value);
        columns_[static_cast<std::size_t>(column)].values.Add(*value);
    }
    return COLLECT_COUNT_DAY;
}

int TripRegularity::CellTrip(int column, int row) const
{
    const int c = column - FIXED_COLS;
    // Fixed cells and cells outside the columns or the table give -1.
    if (c < 0 || c >= static_cast<int>(columns_.size()) || column >= table_->colCount() || row < FIXED_ROWS ||
        row >= table_->rowCount())
        return -1;
    // The row's date is read back from its label in column 0. An unreadable or unknown date gives
    // -1.
    const int date = DateToInt(DATE_AS_YYYYMMDD, table_->cell(0, row), false);
    const auto at = std::find(rowDates_.begin(), rowDates_.end(), date);
    if (date < 0 || at == rowDates_.end())
        return -1;
    // -1 for a cell no trip of that date filled.
    return rowTrips_[static_cast<std::size_t>(at - rowDates_.begin()) * columns_.size() + static_cast<std::size_t>(c)];
}

std::unique_ptr<CollectDayWork> TripRegularity::Stage::Prepare(Qdb_handle day, int fromStop, int untilStop) const
{
    // Working space kept for the thread: a worker prepares day after day.
    thread_local DayHeadways headways;
    // thread_local, so each worker reuses its own storage from day to day.
    thread_local std::vector<TripValueSums> sums;
    headways.BeginRun(); // a day closed before may have left its handle to this one
    headways.Day(day, QDB_MODULE, fromStop, untilStop);
    SumDay(headways, type, sums);
    auto work = std::make_unique<DayTripValues>();
    work->day = day;
    work->date = qdb_date(day);
    work->fromStop = fromStop;
    work->untilStop = untilStop;
    // Indexed by trip number. Trips absent from the day's rows keep their constructed entry.
    work->trips.resize(static_cast<std::size_t>(std::max(qdb_nth(day), 0)));
    for (std::size_t trip = 0; trip < work->trips.size(); ++trip)
        if (const int at = headways.IndexOf(static_cast<int>(trip)); at >= 0)
            work->trips[trip] = {true, sums[static_cast<std::size_t>(at)].Value(type)};
    return work;
}

void TripRegularity::Stage::Take(Qdb_handle, std::unique_ptr<CollectDayWork> work)
{
    // The last prepared day replaces any earlier one. CollectRegDay uses it only when day, date
    // and section match.
    window_.staged_ = TakenWork<DayTripValues>(std::move(work));
}

void TripRegularity::ComputeStatistics()
{
    // Counted percentiles give the column's median; otherwise the column's mean is used.
    const bool counted = PercentileSourceOf(summary_) == PercentileSource::Counted;
    for (std::size_t k = 0; k < columns_.size(); ++k) {
        TripColumn &c = columns_[k];
        c.fifty.reset();
        if (c.values.count > 0) {
            if (counted) {
                const std::vector<double> values = numbers_->SortedColumn(static_cast<int>(k));
                c.fifty = Percentile(values.data(), static_cast<int>(values.size()), 0.5);
            } else {
                c.fifty = c.values.Mean();
            }
        }
        // An empty cell when the column has no value.
        table_->setCell(FIXED_COLS + static_cast<int>(k), ROW_50, c.fifty ? DoubleToCell(*c.fifty, 1) : std::string());
    }
}

std::string TripRegularity::Title(int tab) const
{
    const bool waiting = type_ == RegularityType::ExpectedWaitingTime;
    const bool signedType = type_ == RegularityType::SignedIrregularity;
    switch (tab) {
    case TAB_HEADWAY:
        return waiting ? "Scheduled passenger waiting times" : "Scheduled headway (averaged over all stops)";
    case TAB_MEAN_MAX:
        return waiting      ? "Expected passenger waiting times (mean, max)"
               : signedType ? "Irregularity (mean, max)"
                            : "Absolute irregularity (mean, max)";
    case TAB_ALL:
        return waiting      ? "Individual expected passenger waiting times and mean"
               : signedType ? "Mean and individual irregularity"
                            : "Absolute mean and individual irregularity";
    default:
        // Unknown tabs have no title.
        return "";
    }
}

void TripRegularity::DrawImage(Canvas &canvas, const GraphView &view, bool onScreen, int left, int rightMargin,
                               int width, int top, int bottomMargin, int height)
{
    Qdb_handle reference = ReferenceDay();
    // Nothing is drawn during collection, without a reference day or columns, or when the trip
    // window is empty.
    if (Collecting || !reference || columns_.empty() || firstTrip_ > lastTrip_)
        return;
    const bool waiting = type_ == RegularityType::ExpectedWaitingTime;
    const bool signedType = type_ == RegularityType::SignedIrregularity;
    // Signed irregularity runs from -100; the other scales start at 0.
    const float lower = signedType ? -100.0f : 0.0f;

    const SlotAxis trips = SlotGraphAxis(reference, firstTrip_, lastTrip_, view.proportionalSpacing);
    scalekind yKind = KIND_IRREGULARITY;
    float yHigh = 100;
    if (waiting) {
        yKind = KIND_WAITING;
        yHigh = LONGEST_WAIT;
    } else if (view.tab == TAB_HEADWAY) {
        yKind = KIND_HEADWAY;
        // The headway scale's top is rounded up from the largest scheduled headway.
        yHigh = static_cast<float>(RoundUp(KIND_HEADWAY, static_cast<float>(largestHeadway_)));
    }
    const float yLow = waiting ? 0.0f : lower;

    FitTextFont(canvas, "", -1, -1);
    graph_.reset();
    graph_ = std::make_unique<scaleinfo>(canvas, reference, CanvasSize{width, height}, onScreen, trips.kind,
                                         trips.low, trips.high, "", 0, 0, 0, "", left, width - rightMargin, 0,
                                         view.horizontal, yKind, yLow, yHigh, "", 0, 0, 0, "",
                                         height - bottomMargin, top, 0, view.vertical, Title(view.tab), &summary_);
    scaleinfo &graph = *graph_;
    // With no trip used, only the axes are drawn.
    if (summary_.da_TripsUsed < 1)
        return;

    const scaleinfo::scale &xs = graph.scales[0];
    const scaleinfo::scale &ys = graph.scales[2];
    const int axisLeft = std::min(xs.pixstart, xs.pixend);
    const int axisRight = std::max(xs.pixstart, xs.pixend);
    // Marker size is the axis width over the trips in the window, at least 1. 600 pixels over 50
    // trips give 12.
    const int size = std::max(1, (axisRight - axisLeft) / std::max(1, lastTrip_ - firstTrip_ + 1));
    auto x = [&graph](int trip) { return graph.topix(0, static_cast<float>(trip)); };
    auto y = [&graph](double value) { return graph.topix(2, static_cast<float>(value)); };
    auto visible = [&](int px) { return px >= axisLeft && px <= axisRight; };
    // The clip reaches one marker size beyond the axes, so markers at the edges still show.
    canvas.setClipRect(CanvasRect{axisLeft - size, std::min(ys.pixstart, ys.pixend) - size, axisRight + size + 1,
                                  std::max(ys.pixstart, ys.pixend) + 1});

    if (view.tab == TAB_HEADWAY) {
        SetThickPen(canvas);
        canvas.pen.colour = clRed;
        for (const TripColumn &c : columns_)
            if (c.scheduledHeadway >= 0 && visible(x(c.trip)))
                DrawTickMarker(canvas, x(c.trip), y(waiting ? c.scheduledHeadway / 2 : c.scheduledHeadway), size);
        SetThinPen(canvas);
        canvas.resetClip();
        return;
    }

    if (view.tab == TAB_MEAN_MAX) {
        for (const TripColumn &c : columns_) {
            const int px = x(c.trip);
            if (!visible(px))
                continue;
            if (c.values.count == 0) {
                // A trip without values gets a cross at axispos(1).
                DrawCrossMarker(canvas, px, graph.axispos(1), size);
                continue;
            }
            DrawArrowUp(canvas, px, y(c.values.maximum), size);
            if (signedType)
                DrawArrowDown(canvas, px, y(c.values.minimum), size);
        }
    } else {
        SetThinPen(canvas);
        canvas.pen.colour = clGreen;
        // Every date's ticks of a trip stand at the trip's place, in one size.
        const int tick = MarkerSize(canvas, size);
        const std::size_t columns = columns_.size();
        std::vector<int> places(columns);
        std::vector<bool> shown(columns);
        for (std::size_t k = 0; k < columns; ++k) {
            places[k] = x(columns_[k].trip);
            shown[k] = visible(places[k]);
        }
        // Date by date, each date's trips left to right.
        const int rows = std::min(DateRows(), numbers_->Rows());
        const std::size_t tableColumns = std::min(columns, static_cast<std::size_t>(numbers_->Columns()));
        std::vector<std::optional<int>> heights(static_cast<std::size_t>(rows) * columns);
        for (int row = 0; row < rows; ++row)
            for (std::size_t k = 0; k < tableColumns; ++k)
                if (const double v = numbers_->At(static_cast<int>(k), row); shown[k] && !std::isnan(v))
                    heights[static_cast<std::size_t>(row) * columns + k] = y(v);
        // The band of heights that can overlap reaches one marker size beyond the time axis.
        DrawDateTicks(canvas, places, heights, tick, std::min(ys.pixstart, ys.pixend) - size,
                      std::max(ys.pixstart, ys.pixend) + size);
    }

    // The 50 % values as steps: each trip's from half-way to the trip
    // before to half-way to the trip after.
    SetThickPen(canvas);
    canvas.pen.colour = clBlack;
    bool joined = false;
    for (std::size_t k = 0; k < columns_.size(); ++k) {
        const TripColumn &c = columns_[k];
        // A trip without a 50 % value breaks the line, and the next step starts with moveTo.
        if (!c.fifty) {
            joined = false;
            continue;
        }
        const int px = x(c.trip);
        // The first trip's step starts at its own place, and the last trip's ends there.
        const int from = k > 0 ? (x(columns_[k - 1].trip) + px) / 2 : px;
        const int to = k + 1 < columns_.size() ? (px + x(columns_[k + 1].trip)) / 2 : px;
        if (joined)
            canvas.lineTo(from, y(*c.fifty));
        else
            canvas.moveTo(from, y(*c.fifty));
        canvas.lineTo(to, y(*c.fifty));
        joined = true;
    }
    SetThinPen(canvas);
    canvas.resetClip();
}

} // namespace RegDayTab
