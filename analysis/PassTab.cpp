// Passing moments without their window (see PassTab.h).
#include "analysis/PassTab.h"

#include "analysis/CpuFeatures.h"
#include "basics/RouteDay.h"
#include "basics/Settings.h"
#include "basics/ShowError.h"
#include "basics/TimeText.h"
#include "graphs/GraphDrawing.h"
#include "graphs/Statistics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace {

constexpr scalekind SECTION_TIME_SCALE = (SCALE_SECTION_TIME << 8) | SCALE_SECTION_TIME;

// The seconds of a shown time as an int, as a cell's text reads as one.
std::optional<std::int32_t> AsSeconds(const std::optional<double> &value)
{
    if (!value || *value < INT32_MIN || *value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The adding of a trip's times to the sums and its row (see
// CollectPassingMoments) four objects at a time; the objects done, a
// multiple of four. An object without a time adds 0 to its sums (nothing: a
// sum of whole seconds is never -0) and keeps its count and its cell.
__attribute__((target("avx2"))) int AddTimesAvx2(const std::int32_t *times, int objects, double whole, int *count,
                                                 double *sum, double *squares, double *cells)
{
    const __m128i noTime = _mm_set1_epi32(INT32_MIN);
    const __m128i all = _mm_set1_epi32(-1);
    const __m256d section = _mm256_set1_pd(whole);
    int at = 0;
    for (; at + 3 < objects; at += 4) {
        const __m128i time = _mm_loadu_si128(reinterpret_cast<const __m128i *>(times + at));
        const __m128i known = _mm_andnot_si128(_mm_cmpeq_epi32(time, noTime), all);
        auto *counts = reinterpret_cast<__m128i *>(count + at);
        _mm_storeu_si128(counts, _mm_sub_epi32(_mm_loadu_si128(counts), known));
        const __m256d use = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(known));
        const __m256d t = _mm256_cvtepi32_pd(time);
        const __m256d added = _mm256_and_pd(use, t);
        _mm256_storeu_pd(sum + at, _mm256_add_pd(_mm256_loadu_pd(sum + at), added));
        _mm256_storeu_pd(squares + at, _mm256_add_pd(_mm256_loadu_pd(squares + at), _mm256_mul_pd(added, added)));
        _mm256_storeu_pd(cells + at, _mm256_blendv_pd(_mm256_loadu_pd(cells + at), _mm256_sub_pd(section, t), use));
    }
    return at;
}

// The remaining times of objects 0 .. count - 1 of a row of stop records
// (see TripWalker::Walk), eight at a time from the back, with excess the
// stop time beyond the allowance after them: the loop there without its
// chain of one addition per stop. The stop times beyond the allowance of a
// block are summed from each lane to the block's end in three steps.
// Integer sums wrap as the loop's would not overflow: the same numbers.
__attribute__((target("avx2"))) void RecordTimesAvx2(const stopinfo *records, int count, std::int32_t endTime,
                                                     std::int32_t excess, std::int32_t allowance,
                                                     std::int32_t *times)
{
    static_assert(sizeof(stopinfo) % 4 == 0 && offsetof(stopinfo, MLA) % 4 == 0 &&
                  offsetof(stopinfo, TCSA) % 4 == 0);
    constexpr int STRIDE = sizeof(stopinfo) / 4;
    const auto *words = reinterpret_cast<const int *>(records);
    const int *leaves = words + offsetof(stopinfo, MLA) / 4;
    const int *stopTimes = words + offsetof(stopinfo, TCSA) / 4; // the low half of the word
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i none = _mm256_set1_epi32(-1);
    const __m256i end = _mm256_set1_epi32(endTime);
    const __m256i allowed = _mm256_set1_epi32(allowance);
    const __m256i noTime = _mm256_set1_epi32(INT32_MIN);
    // Lane i from lane i + k, 0 beyond the last.
    const __m256i by1 = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 0);
    const __m256i by2 = _mm256_setr_epi32(2, 3, 4, 5, 6, 7, 0, 0);
    const __m256i by4 = _mm256_setr_epi32(4, 5, 6, 7, 0, 0, 0, 0);
    __m256i carry = _mm256_set1_epi32(excess);
    for (int until = count; until > 0; until -= 8) {
        // The block's objects from start; a short first block leaves its last lanes empty.
        const int start = std::max(until - 8, 0);
        const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(until - start), lane);
        const __m256i index = _mm256_mullo_epi32(_mm256_add_epi32(_mm256_set1_epi32(start), lane),
                                                 _mm256_set1_epi32(STRIDE));
        const __m256i leave = _mm256_mask_i32gather_epi32(zero, leaves, index, inside, 4);
        const __m256i word = _mm256_mask_i32gather_epi32(zero, stopTimes, index, inside, 4);
        const __m256i stopTime = _mm256_srai_epi32(_mm256_slli_epi32(word, 16), 16);
        const __m256i over = _mm256_sub_epi32(stopTime, allowed);
        const __m256i taken =
            _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(stopTime, none), _mm256_cmpgt_epi32(over, zero)),
                             inside);
        const __m256i own = _mm256_and_si256(over, taken);
        __m256i after = _mm256_add_epi32(own, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(own, by1), zero, 0x80));
        after = _mm256_add_epi32(after, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(after, by2), zero, 0xC0));
        after = _mm256_add_epi32(after, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(after, by4), zero, 0xF0));
        // after: from the lane to the block's end; each time takes those after its own stop.
        const __m256i before = _mm256_add_epi32(carry, _mm256_sub_epi32(after, own));
        const __m256i time = _mm256_sub_epi32(_mm256_sub_epi32(end, leave), before);
        const __m256i shown = _mm256_blendv_epi8(time, noTime, _mm256_cmpgt_epi32(zero, leave));
        _mm256_maskstore_epi32(times + start, inside, shown);
        carry = _mm256_add_epi32(carry, _mm256_permutevar8x32_epi32(after, zero));
    }
}
#endif

// The part of a stop's stop time beyond the allowance; 0 when it has none.
// Without a branch: whether a stop stays longer than allowed is a toss-up
// from stop to stop. Worked out before the test, wrapping where a missing
// stop time would overflow: then it is not taken.
inline int ExcessStopTime(int stopTime, std::int32_t allowance)
{
    const auto over =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(stopTime) - static_cast<std::uint32_t>(allowance));
    const int taken = -static_cast<int>((stopTime >= 0) & (over > 0));
    return over & taken;
}

// Whole minutes, rounded up, of a time in seconds.
int MinutesRoundedUp(double seconds)
{
    return static_cast<int>(std::ceil(seconds / 60));
}

} // namespace

void PassAnalysis::DayAhead::BeginRun(const WalkSettings &settings)
{
    settings_ = settings;
    day_ = nullptr;
    taken_.reset();
}

std::unique_ptr<CollectDayWork> PassAnalysis::DayAhead::Prepare(Qdb_handle day, int firstStop, int lastStop) const
{
    auto work = std::make_unique<Day>();
    work->low = qdb_object_number(day, firstStop, QDB_MODULE, settings_.kinds);
    work->high = qdb_object_number(day, lastStop, QDB_MODULE, settings_.kinds);
    work->untilStop = lastStop;
    const int objects = work->high - work->low + 1;
    const int trips = qdb_nth(day);
    if (work->low < 0 || objects < 1 || objects > PASS_MAX_OBJECTS || trips <= 0)
        return nullptr;
    work->trips.resize(static_cast<std::size_t>(trips));
    work->times.resize(static_cast<std::size_t>(trips) * static_cast<std::size_t>(objects));
    TripWalker walker;
    walker.BeginRun();
    for (int t = 0; t < trips; ++t) {
        Trip &trip = work->trips[static_cast<std::size_t>(t)];
        // What the callback's checks and label read, where the records hold
        // it; anything else is left to the callback.
        qdb_stop_span stops;
        if (qdb_trip_stops(day, t, &stops) != 0 || stops.first > stops.last || lastStop < stops.first ||
            lastStop > stops.last)
            continue;
        trip.arrival = stops.at(lastStop).MAA;
        trip.planned = stops.at(lastStop).MAT;
        trip.departure = TripFirstDeparture(day, t, &stops);
        trip.times = walker.Walk(day, t, &stops, work->low, work->high, lastStop, settings_, true,
                                 work->times.data() + static_cast<std::size_t>(t) * static_cast<std::size_t>(objects));
    }
    return work;
}

void PassAnalysis::DayAhead::Take(Qdb_handle day, std::unique_ptr<CollectDayWork> work)
{
    day_ = day;
    taken_ = TakenWork<Day>(std::move(work));
}

const PassAnalysis::DayAhead::Trip *PassAnalysis::DayAhead::TakenFor(Qdb_handle day, int trip, int low, int high,
                                                                     int untilStop,
                                                                     const std::int32_t *&times) const
{
    if (day != day_ || low != taken_->low || high != taken_->high || untilStop != taken_->untilStop ||
        trip < 0 || static_cast<std::size_t>(trip) >= taken_->trips.size())
        return nullptr;
    const Trip &found = taken_->trips[static_cast<std::size_t>(trip)];
    if (found.times == TripTimes::NeedsAccessors)
        return nullptr;
    times = taken_->times.data() + static_cast<std::size_t>(trip) * static_cast<std::size_t>(high - low + 1);
    return &found;
}

PassRunInput PassRunInputFromProgram(bool includeDetectors)
{
    PassRunInput input;
    input.includeDetectors = includeDetectors;
    input.departureAtEndStop = DepartureTimeAtEndStop;
    input.adjustTDSA = AdjustTDSA;
    input.tolerance = RouteToleranceFromSettings();
    return input;
}

PassAnalysis::PassAnalysis(TextTable *table)
    : run_([this](Qdb_handle, int date) { return OpenRouteDay(route_, date); }),
      table_(table ? table : &ownTable_)
{
    *table_ = TextTable(PASS_FIXED_COLS + 1, PASS_FIXED_ROWS, PASS_FIXED_COLS, PASS_FIXED_ROWS);
}

int PassAnalysis::Collect(const CollectInput &input, const PassRunInput &runInput, CollectProgress *progress)
{
    // A new collection forgets the last drawing's coordinates: they belong to the old table.
    graph_.reset();
    *table_ = TextTable(PASS_FIXED_COLS + 1, PASS_FIXED_ROWS, PASS_FIXED_COLS, PASS_FIXED_ROWS);
    counted_ = CountedTimes{};
    sectionsSorted_ = false;
    secondsCounts_.clear();
    countSeconds_ = input.usePercentageCounting;
    pending_.clear();
    pendingTrips_ = 0;
    numbers_ = std::make_shared<TableNumbers>(); // the table may still show the last run's
    longestSection_ = 0;
    labels_ = MakeTripRowLabels(TIME_AS_HHMMSS);
    moments_.clear();
    proposed_.clear();
    walker_.BeginRun();
    if (state.PassAttainability < 0)
        state.PassAttainability = input.companyAttainability;
    state.PassTripsUsed = 0;
    route_ = input.route;
    runInput_ = runInput;
    earliest_ = input.earliestDeparture;
    latest_ = input.latestDeparture;
    run_.BeginRun(input, runInput.tolerance);
    walkSettings_.kinds = runInput.includeDetectors ? QDB_MODULE | QDB_BEACON : QDB_MODULE;
    walkSettings_.adjust = runInput.adjustTDSA;
    walkSettings_.departureAtEnd = runInput.departureAtEndStop;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    walkSettings_.avx2 = !withoutAvx2 && ProcessorHasAvx2();
#endif
    dayAhead_.BeginRun(walkSettings_);
    CollectRun how;
    how.collectflags = COLLECT_REFUSE_TIMES | COLLECT_REFUSE_PASSENGERS;
    how.workers = workers;
    how.dayStage = &dayAhead_;
    const int used = CollectTrips(
        input,
        [this](int collected, Qdb_handle day, int trip, int from, int until) {
            return CollectPassingMoments(collected, day, trip, from, until);
        },
        daysUsed_, how, progress);
    CountPending();
    // Offered no trip: the stops of the run's own route, not the last run's.
    if (!run_.RunSetUp() && run_.ReferenceDay())
        SetUpRun(run_.ReferenceDay(), input.firstStop, input.lastStop);
    state.PassTripsUsed = used;
    if (used > 0) {
        table_->showNumbers(state.Fixedcols, state.Fixedrows, numbers_);
        table_->showLabels(0, state.Fixedrows, labels_);
    }
    table_->setRowCount(used + state.Fixedrows);
    if (used > 0)
        ReCalcTimes();
    infoLabel_ = TripsCollectedLabel(used);
    return used;
}

void PassAnalysis::SetUpRun(Qdb_handle day, int fromStop, int untilStop)
{
    state.DepartureAtEnd = runInput_.departureAtEndStop;
    state.AdjustTDSA = runInput_.adjustTDSA;
    state.PassKinds = walkSettings_.kinds;
    state.Fixedcols = table_->fixedCols();
    state.Fixedrows = table_->fixedRows();
    FindTripWindow(day, earliest_, latest_, nullptr, nullptr, &state.LastWindowTrip, &state.FirstWindowTrip);
    state.Lowestobject = qdb_object_number(day, fromStop, QDB_MODULE, state.PassKinds);
    state.Highestobject = qdb_object_number(day, untilStop, QDB_MODULE, state.PassKinds);
    const int objects = state.Highestobject - state.Lowestobject + 1;
    if (state.Lowestobject < 0 || objects < 1 || objects > PASS_MAX_OBJECTS) {
        // A section the sums cannot hold (or a day without the stops) gives nothing.
        state.Highestobject = state.Lowestobject - 1;
        return;
    }
    table_->setColCount(objects + state.Fixedcols);
    numbers_->Reset(objects);
    longestSection_ = 0;
    if (countSeconds_) {
        secondsCounts_.assign(static_cast<std::size_t>(objects), SecondsCounts{});
        pending_.assign(static_cast<std::size_t>(objects) * PENDING_TRIPS, NO_TIME);
        pendingTrips_ = 0;
    }
    labels_ = MakeTripRowLabels(TIME_AS_HHMMSS);
    const int kinds = state.PassKinds;
    const int endDistance = qdb_module_distance(day, untilStop);
    for (int object = state.Lowestobject; object <= state.Highestobject; ++object) {
        const char *name = qdb_object_short_name(day, object, kinds);
        table_->setCell(ColumnOf(object), ROW_SHORT_NAMES, name ? name : "");
        table_->setCell(ColumnOf(object), ROW_DISTANCE_TO_END,
                        std::to_string(endDistance - qdb_object_distance(day, object, kinds)));
    }
    state.PassSum.fill(0.0);
    state.PassSumSquares.fill(0.0);
    state.PassCount.fill(0);
}

int PassAnalysis::CollectPassingMoments(int collectedSoFar, Qdb_handle day, int trip, int fromStop, int untilStop)
{
    if (run_.SetUp(collectedSoFar, day))
        SetUpRun(day, fromStop, untilStop);
    const int low = state.Lowestobject;
    const int high = state.Highestobject;
    const int kinds = state.PassKinds;
    if (high < low)
        return COLLECT_SKIP;

    // The trip's times, worked out where its day was loaded or here from its
    // stop records, taken once for the checks, the label and the values.
    const int date = qdb_date(day);
    const std::int32_t *times = nullptr;
    std::int32_t ownTimes[PASS_MAX_OBJECTS];
    TripTimes found = TripTimes::NoSectionTime;
    int departure = -1;
    if (const DayAhead::Trip *ahead = dayAhead_.For(day, trip, low, high, untilStop, times)) {
        if (TripCheck check = run_.CheckImpossibleDeviation(day, trip, untilStop, CLOSING_IGNORE_TRIPS_WITH_PROBLEM,
                                                            MissingArrival::Impossible, ahead->arrival, ahead->planned);
            check != TripCheck::Pass)
            return CollectResult(check);
        if (TripCheck check = run_.CheckRoute(day, date, trip, low, high - low + 1, kinds, OPENING_SEGMENT_VARIES);
            check != TripCheck::Pass)
            return CollectResult(check);
        found = ahead->times;
        departure = ahead->departure;
    } else {
        qdb_stop_span stops;
        const qdb_stop_span *span = qdb_trip_stops(day, trip, &stops) == 0 ? &stops : nullptr;
        if (TripCheck check = run_.CheckImpossibleDeviation(day, trip, untilStop, CLOSING_IGNORE_TRIPS_WITH_PROBLEM,
                                                            MissingArrival::Impossible, span);
            check != TripCheck::Pass)
            return CollectResult(check);
        if (TripCheck check = run_.CheckRoute(day, date, trip, low, high - low + 1, kinds, OPENING_SEGMENT_VARIES);
            check != TripCheck::Pass)
            return CollectResult(check);
        found = walker_.Walk(day, trip, span, low, high, untilStop, walkSettings_, false, ownTimes);
        times = ownTimes;
        if (found == TripTimes::Values)
            departure = TripFirstDeparture(day, trip, span);
    }
    // Without the departure from the first stop or the end time the trip
    // has no section time: nothing of it can enter the sums.
    if (found != TripTimes::Values)
        return COLLECT_SKIP;

    // The trip's row: a cell for each object with a time, the others empty.
    TableNumbers &numbers = *numbers_;
    while (numbers.Rows() <= collectedSoFar)
        numbers.AddRow();
    const int row = collectedSoFar;
    labels_->SetRow(row, {date, departure});
    double *cells = numbers.RowCells(row);

    // Each time into its object's sums; its cell, the time from the
    // departure, is the section's (the time at the first stop, which every
    // used trip has) less it: whole seconds, exact.
    int *count = state.PassCount.data();
    double *sum = state.PassSum.data();
    double *squares = state.PassSumSquares.data();
    const int objects = high - low + 1;
    const double whole = times[0];
    int at = 0;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    if (walkSettings_.avx2)
        at = AddTimesAvx2(times, objects, whole, count, sum, squares, cells);
#endif
    for (; at < objects; ++at) {
        const std::int32_t time = times[at];
        if (time == NO_TIME)
            continue;
        const double t = time;
        count[at] += 1;
        sum[at] += t;
        squares[at] += t * t;
        cells[at] = whole - t;
    }
    // The longest section time the graph scales to, as its cell holds it.
    if (const double section = cells[objects - 1]; !std::isnan(section))
        longestSection_ = std::max(longestSection_, section);
    // The times to be counted wait, the trip's as they are.
    if (countSeconds_ && static_cast<std::size_t>(objects) == secondsCounts_.size()) {
        std::copy_n(times, objects,
                    pending_.data() + static_cast<std::size_t>(pendingTrips_) * static_cast<std::size_t>(objects));
        if (++pendingTrips_ == PENDING_TRIPS)
            CountPending();
    }
    return COLLECT_COUNT_DAY;
}

void PassAnalysis::CountPending()
{
    const std::size_t objects = secondsCounts_.size();
    for (std::size_t at = 0; at < objects; ++at)
        secondsCounts_[at].AddEvery(pending_.data() + at, pendingTrips_, objects);
    pendingTrips_ = 0;
}

void PassAnalysis::SecondsCounts::AddEvery(const std::int32_t *value, int n, std::size_t stride)
{
    // Add, with the counts' place, size and lowest value kept at hand: they
    // change only where a value lies outside the counts.
    std::uint32_t *counts = counts_.data();
    std::uint64_t size = counts_.size();
    std::int64_t lowest = lowest_;
    int added = 0;
    for (int i = 0; i < n; ++i) {
        const std::int32_t time = value[static_cast<std::size_t>(i) * stride];
        if (time == NO_TIME)
            continue;
        const auto offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(time) - lowest);
        if (offset < size) {
            ++counts[offset];
            ++added;
            continue;
        }
        total_ += added; // growing looks at the count so far
        added = 0;
        AddOutside(time);
        counts = counts_.data();
        size = counts_.size();
        lowest = lowest_;
    }
    total_ += added;
}

void PassAnalysis::TripWalker::BeginRun()
{
    records_.BeginRun();
    objectsDay_ = nullptr;
    objectsDate_ = -1;
}

PassAnalysis::TripTimes PassAnalysis::TripWalker::Walk(Qdb_handle day, int trip, const qdb_stop_span *span, int low,
                                                      int high, int untilStop, const WalkSettings &settings,
                                                      bool recordsOnly, std::int32_t *times)
{
    // A stop's values come from the trip's stop records where they hold them.
    const int kinds = settings.kinds;
    records_.Trip(day, trip, low, high, kinds, span);
    const stopinfo *last = records_.Rank(high) == untilStop ? records_.Record(high) : nullptr;
    const stopinfo *first = records_.Record(low);
    if (recordsOnly && (!last || !first))
        return TripTimes::NeedsAccessors;
    const int endTime = last ? (settings.departureAtEnd ? last->MLA : last->MAA)
                             : (settings.departureAtEnd ? qdb_stop_mla(day, trip, untilStop)
                                                        : qdb_stop_maa(day, trip, untilStop));
    if (endTime < 0 || (first ? first->MLA : qdb_object_mla(day, trip, low, kinds)) < 0)
        return TripTimes::NoSectionTime;

    // Remaining net time from each object to the end; none where the trip
    // has no time (a detector it passed unseen, a stop without its
    // departure). A stop's excess stop time counts for the objects before
    // it, and the last stop's only when the section ends at its departure.
    // Every path writes each object's entry once.
    const int objects = high - low + 1;
    const int adjust = settings.adjust;
    const bool departureAtEnd = settings.departureAtEnd;
    int excess = 0;
    const stopinfo *records = records_.Row();
    // With detectors, on a trip whose records hold every stop of the section:
    // its passing times at the beacons read straight from the trip.
    qdb_beacon_span beacons;
    bool mixed = false;
    if (!records && (kinds & QDB_BEACON) != 0) {
        ReadDayObjects(day, low, high, kinds);
        mixed = span && records_.Whole() && dayRanksValid_ && qdb_trip_beacons(day, trip, &beacons) == 0;
    }
    if (recordsOnly && !records && !mixed)
        return TripTimes::NeedsAccessors;
    // A stop whose record is at hand: its time from the departure, then its
    // stop time beyond the allowance for the objects before it.
    const auto takeStop = [&](int at, const stopinfo &stop) {
        times[at] = at == objects - 1 ? 0 : stop.MLA >= 0 ? endTime - stop.MLA - excess : NO_TIME;
        if ((at != objects - 1 || departureAtEnd) && stop.TCSA >= 0 && stop.TCSA - adjust > 0)
            excess += stop.TCSA - adjust;
    };
    if (records) {
        // Stops one after the other, each with its record: the loop below
        // without asking each object's kind and record, and without a
        // branch on a trip's times (the end's entry taken out of it).
        const int end = objects - 1;
        times[end] = 0;
        excess = departureAtEnd ? ExcessStopTime(records[end].TCSA, adjust) : 0;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
        if (settings.avx2) {
            RecordTimesAvx2(records, end, endTime, excess, adjust, times);
            return TripTimes::Values;
        }
#endif
        for (int at = end - 1; at >= 0; --at) {
            const stopinfo &stop = records[at];
            const int leave = stop.MLA;
            // Worked out before the test, wrapping where a missing time
            // would overflow: then it is not taken.
            const auto time = static_cast<std::int32_t>(static_cast<std::uint32_t>(endTime) -
                                                        static_cast<std::uint32_t>(leave) -
                                                        static_cast<std::uint32_t>(excess));
            times[at] = leave >= 0 ? time : NO_TIME;
            excess += ExcessStopTime(stop.TCSA, adjust);
        }
        return TripTimes::Values;
    }
    if (mixed) {
        // The loop below with each object's kind and rank of the day, a
        // stop's record and a beacon's passing time read straight. A beacon
        // between the trip's first and last stop has its passing time there,
        // as the object accessor gives it; elsewhere the accessor says.
        const int tripFrom = records_.TripFrom(), tripTo = records_.TripTo();
        const DayObject *dayObjects = dayObjects_.data();
        for (int at = objects - 1; at >= 0; --at) {
            const DayObject &object = dayObjects[at];
            if (object.kind == QDB_BEACON) {
                const bool within = object.position >= tripFrom && object.position <= tripTo;
                if (!within && recordsOnly)
                    return TripTimes::NeedsAccessors;
                const int passing = within ? beacons.mpma(object.rank) : qdb_object_maa(day, trip, low + at, kinds);
                times[at] = passing >= 0 ? endTime - passing - excess : NO_TIME;
                continue;
            }
            takeStop(at, span->at(object.rank));
        }
        return TripTimes::Values;
    }
    // The general case. A detector between the trip's first and last stop:
    // its passing time straight from the trip, as the object accessor gives
    // it there.
    int tripFrom = 0, tripTo = -1;
    if ((kinds & QDB_BEACON) != 0 && span) {
        tripFrom = qdb_module_distance(day, span->first);
        tripTo = qdb_module_distance(day, span->last);
        if (tripFrom < 0 || tripTo < 0)
            tripTo = tripFrom - 1;
    }
    for (int object = high; object >= low; --object) {
        const int at = object - low;
        const int kind = records_.Kind(object);
        if (kind == QDB_BEACON) {
            // A beacon's departure is its passing time, as is its arrival.
            const int position = dayObjects_[static_cast<std::size_t>(at)].position;
            const int passing = position >= tripFrom && position <= tripTo
                                    ? qdb_beacon_mpma(day, trip, records_.Rank(object))
                                    : qdb_object_maa(day, trip, object, kinds);
            times[at] = passing >= 0 ? endTime - passing - excess : NO_TIME;
            continue;
        }
        const stopinfo *stop = records_.Record(object);
        if (object == high) {
            times[at] = 0;
        } else {
            const int leave = stop ? stop->MLA : qdb_object_mla(day, trip, object, kinds);
            times[at] = leave >= 0 ? endTime - leave - excess : NO_TIME;
        }
        if (kind == QDB_MODULE && (object != high || departureAtEnd)) {
            const int stopTime = stop ? stop->TCSA : qdb_stop_tcsa(day, trip, records_.Rank(object));
            if (stopTime >= 0 && stopTime - adjust > 0)
                excess += stopTime - adjust;
        }
    }
    return TripTimes::Values;
}

void PassAnalysis::TripWalker::ReadDayObjects(Qdb_handle day, int low, int high, int kinds)
{
    const int date = qdb_date(day);
    if (day == objectsDay_ && date == objectsDate_)
        return;
    // The handle and its date together: a closed day's memory may hold the next one.
    objectsDay_ = day;
    objectsDate_ = date;
    dayObjects_.clear();
    dayRanksValid_ = true;
    const int beacons = qdb_noh(day, QDB_BEACON);
    for (int object = low; object <= high; ++object) {
        DayObject at;
        at.kind = qdb_object_kind(day, object, kinds);
        at.rank = qdb_object_rank(day, object, kinds);
        at.position = qdb_object_distance(day, object, kinds);
        dayRanksValid_ = dayRanksValid_ && at.rank >= 0 &&
                         (at.kind == QDB_MODULE || (at.kind == QDB_BEACON && at.rank < beacons));
        dayObjects_.push_back(at);
    }
}

std::string PassAnalysis::FirstTabText() const
{
    char text[64];
    std::snprintf(text, sizeof text, "Graph with %.1f%% passing moments", state.PassAttainability * 100);
    return text;
}

std::string PassAnalysis::Title(int tab) const
{
    if (tab != 0 && tab != 1)
        return "Proposed passing moments";
    const std::optional<double> net = MomentAt(table_->colCount() - 1);
    const std::optional<std::int32_t> seconds = AsSeconds(net);
    const std::string time = !net ? std::string() : seconds ? IntToTime(TIME_AS_MMSS, *seconds) : std::string("?");
    char text[160];
    std::snprintf(text, sizeof text, "%s (Attainability = %.1f%%, net time = %s)", "Passing moments",
                  state.PassAttainability * 100, time.c_str());
    return text;
}

bool PassAnalysis::SectionTimeMoments(double &mean, double &sd) const
{
    const int n = state.PassTripsUsed;
    if (n < 1 || state.Highestobject < state.Lowestobject)
        return false;
    mean = state.PassSum[0] / n;
    sd = SDev(n, state.PassSum[0], state.PassSumSquares[0]);
    return true;
}

const PassAnalysis::CountedTimes &PassAnalysis::Counted()
{
    if (counted_.valid)
        return counted_;
    counted_.valid = true;
    const int objects = std::max(state.Highestobject - state.Lowestobject + 1, 0);
    counted_.remaining.assign(static_cast<std::size_t>(objects), {});
    if (objects == 0 || numbers_->Columns() != objects)
        return counted_;
    const int last = objects - 1; // the section time
    counted_.sections = numbers_->SortedColumn(last);
    for (int object = 0; object < objects; ++object) {
        std::vector<double> &remaining = counted_.remaining[static_cast<std::size_t>(object)];
        for (int row = numbers_->Rows() - 1; row >= 0; --row) {
            const std::optional<double> whole = numbers_->Value(last, row);
            if (!whole)
                continue;
            if (const std::optional<double> here = numbers_->Value(object, row))
                remaining.push_back(*whole - *here);
        }
        SortNumbers(remaining);
    }
    return counted_;
}

void PassAnalysis::SecondsCounts::AddOutside(int value)
{
    if (gaveUp_)
        return;
    if (counts_.empty()) {
        lowest_ = value;
        counts_.assign(1, 0);
    } else {
        Grow(value);
        if (gaveUp_)
            return;
    }
    ++counts_[static_cast<std::size_t>(value - static_cast<std::int64_t>(lowest_))];
    ++total_;
}

void PassAnalysis::SecondsCounts::Grow(int value)
{
    const std::int64_t oldLow = lowest_;
    const std::int64_t oldHigh = oldLow + static_cast<std::int64_t>(counts_.size()) - 1;
    std::int64_t low = std::min<std::int64_t>(oldLow, value);
    std::int64_t high = std::max<std::int64_t>(oldHigh, value);
    // Counts as many as a few per value, and a day and a half of seconds
    // for few values; anything wider is sorted instead.
    const std::int64_t span = high - low + 1;
    if (span > 4 * static_cast<std::int64_t>(total_) + 131072) {
        gaveUp_ = true;
        counts_ = {};
        return;
    }
    // Room to grow the same way, so that values walking away from the
    // others do not copy the counts each time.
    if (value < oldLow)
        low = std::max<std::int64_t>(low - span / 2, INT32_MIN);
    else
        high = std::min<std::int64_t>(high + span / 2, INT32_MAX);
    std::vector<std::uint32_t> grown(static_cast<std::size_t>(high - low + 1));
    std::copy(counts_.begin(), counts_.end(), grown.begin() + (oldLow - low));
    counts_.swap(grown);
    lowest_ = static_cast<int>(low);
}

double PassAnalysis::SecondsCounts::Nth(int index) const
{
    std::int64_t seen = 0;
    for (std::size_t offset = 0; offset < counts_.size(); ++offset) {
        seen += counts_[offset];
        if (seen > index)
            return static_cast<double>(lowest_ + static_cast<std::int64_t>(offset));
    }
    QUELBAR_ASSERT(false, "PassAnalysis::SecondsCounts::Nth");
    return std::numeric_limits<double>::quiet_NaN();
}

std::vector<double> PassAnalysis::SecondsCounts::Sorted() const
{
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(total_));
    for (std::size_t offset = 0; offset < counts_.size(); ++offset)
        values.insert(values.end(), counts_[offset], static_cast<double>(lowest_ + static_cast<std::int64_t>(offset)));
    return values;
}

bool PassAnalysis::CountsHold() const
{
    const int objects = state.Highestobject - state.Lowestobject + 1;
    return objects > 0 && static_cast<int>(secondsCounts_.size()) == objects &&
           std::none_of(secondsCounts_.begin(), secondsCounts_.end(),
                        [](const SecondsCounts &counts) { return counts.GaveUp(); });
}

// Every used trip has a time at the first stop, its section time, so the
// counts there are the section times.
std::optional<double> PassAnalysis::CountedSection(double p)
{
    if (CountsHold())
        return CountedRemaining(0, p);
    const std::vector<double> &sections = Counted().sections;
    if (sections.empty())
        return std::nullopt;
    return Percentile(sections.data(), static_cast<int>(sections.size()), p);
}

std::optional<double> PassAnalysis::CountedRemaining(std::size_t at, double p)
{
    if (CountsHold()) {
        const SecondsCounts &counts = secondsCounts_[at];
        if (counts.Count() == 0)
            return std::nullopt;
        return PercentileOf(counts.Count(), p, [&counts](int index) { return counts.Nth(index); });
    }
    const CountedTimes &times = Counted();
    if (at >= times.remaining.size() || times.remaining[at].empty())
        return std::nullopt;
    const std::vector<double> &remaining = times.remaining[at];
    return Percentile(remaining.data(), static_cast<int>(remaining.size()), p);
}

const std::vector<double> &PassAnalysis::SortedSections()
{
    if (!CountsHold())
        return Counted().sections;
    if (!sectionsSorted_) {
        counted_.sections = secondsCounts_[0].Sorted();
        sectionsSorted_ = true;
    }
    return counted_.sections;
}

void PassAnalysis::ReCalcTimes()
{
    table_->setCell(0, ROW_SHORT_NAMES, "Date and MLT");
    table_->setCell(0, ROW_DISTANCE_TO_END, "distance to end [m]");
    char label[32];
    std::snprintf(label, sizeof label, "%.1f%% time", state.PassAttainability * 100);
    table_->setCell(0, ROW_PASSING_MOMENTS, label);
    table_->setCell(0, ROW_PROPOSED, "Proposed time");
    if (state.Highestobject < state.Lowestobject)
        return;
    if (PercentileSourceOf(daysUsed_) == PercentileSource::Counted)
        CountedRow();
    else
        CalculatedRow(PercentileZ(state.PassAttainability));
}

void PassAnalysis::CalculatedRow(double z)
{
    const int n = state.PassTripsUsed;
    double total = 0;
    if (n > 0)
        state.DefaultRunningTime = MinutesRoundedUp(state.PassSum[0] / n);
    if (n > 1)
        total = state.PassSum[0] / n + z * SDev(n, state.PassSum[0], state.PassSumSquares[0]);
    for (int object = state.Lowestobject; object <= state.Highestobject; ++object) {
        const std::size_t at = static_cast<std::size_t>(object - state.Lowestobject);
        const int count = state.PassCount[at];
        std::optional<double> moment;
        if (count > 1) {
            const double mean = state.PassSum[at] / count;
            const double sd = SDev(count, state.PassSum[at], state.PassSumSquares[at]);
            moment = total - (mean + z * sd);
        }
        SetMoment(object, moment);
    }
}

void PassAnalysis::CountedRow()
{
    if (state.PassTripsUsed <= 0)
        return;
    const double p = state.PassAttainability;
    const std::optional<double> total = CountedSection(p);
    if (!total)
        return;
    for (int object = state.Lowestobject; object <= state.Highestobject; ++object) {
        const std::size_t at = static_cast<std::size_t>(object - state.Lowestobject);
        std::optional<double> moment;
        if (state.PassCount[at] > 0) {
            if (const std::optional<double> remaining = CountedRemaining(at, p)) {
                moment = *total - std::trunc(*remaining);
                if (object == state.Lowestobject)
                    state.DefaultRunningTime = MinutesRoundedUp(*CountedRemaining(at, 0.5));
            }
        }
        SetMoment(object, moment);
    }
}

void PassAnalysis::SetMoment(int object, std::optional<double> value)
{
    const std::size_t at = static_cast<std::size_t>(object - state.Lowestobject);
    if (moments_.size() <= at)
        moments_.resize(at + 1);
    // Truncated toward zero as "%d" shows it; a value no whole number can
    // show (not finite, or beyond 64 bits) stays an empty cell.
    std::optional<double> shown;
    if (value && std::abs(*value) < 9.2e18)
        shown = static_cast<double>(static_cast<long long>(std::trunc(*value)));
    moments_[at] = shown;
    table_->setCell(ColumnOf(object), ROW_PASSING_MOMENTS,
                    shown ? std::to_string(static_cast<long long>(*shown)) : std::string());
}

std::optional<double> PassAnalysis::MomentAt(int column) const
{
    const int at = column - state.Fixedcols;
    if (at < 0 || at >= static_cast<int>(moments_.size()))
        return std::nullopt;
    return moments_[static_cast<std::size_t>(at)];
}

std::optional<double> PassAnalysis::ProposedAt(int column) const
{
    const int at = column - state.Fixedcols;
    if (at < 0 || at >= static_cast<int>(proposed_.size()) || !proposed_[static_cast<std::size_t>(at)])
        return std::nullopt;
    return *proposed_[static_cast<std::size_t>(at)];
}

ProposedRow PassAnalysis::PassingMomentsRow() const
{
    ProposedRow row(moments_.size());
    for (std::size_t i = 0; i < moments_.size(); ++i)
        row[i] = AsSeconds(moments_[i]);
    return row;
}

void PassAnalysis::SetProposed(const ProposedRow &row)
{
    if (proposed_.size() < row.size())
        proposed_.resize(row.size());
    std::copy(row.begin(), row.end(), proposed_.begin());
    WriteProposedRow(*table_, ROW_PROPOSED, state.Fixedcols, row);
}

std::vector<int> PassAnalysis::RunningTimeItems() const
{
    std::vector<int> minutes;
    double mean = 0, sd = 0;
    if (state.PassTripsUsed <= 1 || !SectionTimeMoments(mean, sd))
        return minutes;
    const double limit = (mean + 2 * sd) / 60 + 0.5;
    for (int m = state.DefaultRunningTime; m < limit; ++m)
        minutes.push_back(m);
    return minutes;
}

void PassAnalysis::SetAttainabilityTarget(int percent)
{
    state.RunningTimeMinutes = -1;
    state.PassAttainability = percent * 0.01;
    ReCalcTimes();
}

bool PassAnalysis::SetRunningTimeTarget(int minutes, double companyAttainability)
{
    state.RunningTimeMinutes = minutes;
    double attainability = NAN;
    if (PercentileSourceOf(daysUsed_) == PercentileSource::Counted) {
        const std::vector<double> &sections = SortedSections();
        attainability = PercentRank(sections.data(), static_cast<int>(sections.size()), minutes * 60.0);
    } else if (double mean = 0, sd = 0; SectionTimeMoments(mean, sd)) {
        attainability = NormalDistribution((minutes * 60.0 + 0.5 - mean) / sd);
    }
    const bool taken = attainability >= 0.5 && attainability <= 1.0;
    if (taken) {
        state.PassAttainability = attainability;
    } else {
        state.PassAttainability = companyAttainability;
        state.RunningTimeMinutes = -1;
    }
    ReCalcTimes();
    return taken;
}

PassTargetChoice PassAnalysis::TargetAfterCollection(double companyAttainability) const
{
    PassTargetChoice choice;
    if (state.RunningTimeMinutes < 0)
        return choice;
    choice.apply = true;
    const std::vector<int> offered = RunningTimeItems();
    if (std::find(offered.begin(), offered.end(), state.RunningTimeMinutes) != offered.end()) {
        choice.runningTime = true;
        choice.value = state.RunningTimeMinutes;
    } else {
        choice.value = static_cast<int>(companyAttainability * 100 + 0.01);
    }
    return choice;
}

int PassAnalysis::CellStop(int column) const
{
    Qdb_handle reference = PassReference();
    if (!reference)
        return -1;
    const int objects = qdb_noh(reference, state.PassKinds);
    int object = ObjectOf(column);
    while (object >= 0 && object < objects && qdb_object_kind(reference, object, state.PassKinds) != QDB_MODULE)
        ++object;
    if (object < 0 || object >= objects)
        return -1;
    return qdb_object_rank(reference, object, state.PassKinds);
}

void PassAnalysis::DrawImage(Canvas &canvas, const GraphView &view, bool onScreen, int left, int rightMargin,
                             int width, int top, int bottomMargin, int height)
{
    Qdb_handle reference = PassReference();
    const int low = state.Lowestobject;
    const int high = state.Highestobject;
    if (Collecting || !reference || high - low < 1 || state.PassAttainability < 0)
        return;
    const TextTable &table = *table_;
    const int last = table.colCount() - 1;
    const bool counted = PercentileSourceOf(daysUsed_) == PercentileSource::Counted;
    const double z = PercentileZ(state.PassAttainability);

    // The attainable section time the markers hang from, and the longest trip.
    double upper = 1;
    if (counted) {
        if (const std::optional<double> net = MomentAt(last))
            upper = std::ceil(*net / 60) * 60;
    } else if (state.PassCount[0] > 1) {
        const int n = state.PassCount[0];
        const double sd = SDev(n, state.PassSum[0], state.PassSumSquares[0]);
        upper = std::max(upper, std::trunc(state.PassSum[0] / n + z * sd));
    }
    const double longest = longestSection_;

    FitTextFont(canvas, "", -1, -1);
    const int spare = 2 * canvas.textHeight("Xy");
    const int objectName = state.PassKinds == QDB_MODULE ? SCALE_STOP : SCALE_OBJECT;
    const scalekind objects = static_cast<scalekind>((objectName << 8) | objectName) |
                              (view.proportionalSpacing ? SPACING_BY_DISTANCE : 0);
    const float timeHigh = static_cast<float>(RoundUp(SECTION_TIME_SCALE, static_cast<float>(std::max(longest, 1.0))));
    graph_.reset();
    graph_ = std::make_unique<scaleinfo>(canvas, reference, CanvasSize{width, height}, onScreen, objects,
                                         static_cast<float>(low), static_cast<float>(high), "", 0, 0.0f, 0.0f, "",
                                         left, width - rightMargin, 0, view.horizontal,
                                         SECTION_TIME_SCALE | SCALE_GRID_LINES, 0.0f, timeHigh, "Time  ", 0, 0.0f,
                                         0.0f, "", height - bottomMargin, top, spare, view.vertical, Title(view.tab),
                                         &daysUsed_);
    scaleinfo &graph = *graph_;
    if (daysUsed_.da_TripsUsed <= 0)
        return;
    SetThinPen(canvas);

    const scaleinfo::scale &axis = graph.scales[0];
    const int axisLeft = std::min(axis.pixstart, axis.pixend);
    const int axisRight = std::max(axis.pixstart, axis.pixend);
    const auto x = [&graph](int object) { return graph.topix(0, static_cast<float>(object)); };
    const auto y = [&graph](double seconds) { return graph.topix(2, static_cast<float>(seconds)); };
    const auto visible = [&](int object) { return x(object) >= axisLeft && x(object) <= axisRight; };
    const auto proposed = [&](int object) { return ProposedAt(ColumnOf(object)); };
    // The mean pixel distance between neighbouring objects.
    const int pitch = std::abs(x(high) - x(low)) / (high - low);

    // The proposed passing moments above the plot, on two lines so that
    // neighbouring labels do not run into each other. They stand above what
    // the top axis draws over its line (ticks, stop names and its title reach
    // a blank and three text heights up), in the margin the graph keeps there,
    // so that no time is printed over a stop name.
    FitTextFont(canvas, "", -1, -1);
    const int labelBottom = graph.axispos(0) - canvas.textWidth(" ") - 3 * canvas.textHeight("Xy");
    canvas.brush.style = BrushStyle::Clear;
    for (int object = low; object <= high; ++object) {
        const int px = x(object);
        const std::optional<double> time = proposed(object);
        if (px < axisLeft || px > axisRight || !time)
            continue;
        const std::string text = IntToTime(TIME_AS_MMSS, static_cast<std::int32_t>(*time));
        FitTextFont(canvas, text, -1, -1);
        const int half = canvas.textWidth(text) / 2;
        const auto neighbour = [&](int other, int outside) {
            return other < low || other > high || !visible(other) ? outside : x(other);
        };
        const int before = neighbour(object - 1, axisLeft - half);
        const int after = neighbour(object + 1, axisRight + half);
        const int room = std::min(std::abs(px - before), std::abs(after - px)) / 2;
        // No room (objects at one pixel) is the smallest font: a negative width would mean no limit.
        FitTextFont(canvas, text, std::max(0, std::min(2 * pitch - 1, 2 * room - 1)), -1);
        const CanvasSize size = canvas.textExtent(text);
        const int line = (object - low) % 2 == 0 ? 1 : 2;
        canvas.textOut(px - size.width / 2, labelBottom - line * size.height, text);
    }
    canvas.brush = CanvasBrush{};
    FitTextFont(canvas, "", -1, -1);

    int marker = std::abs(x(high) - x(low)) / (high - low + 1);
    if (view.proportionalSpacing)
        marker = marker * 2 / 3;

    // Every trip's times, a missing time bridged by a dotted segment.
    if (view.tab == 1) {
        for (int row = numbers_->Rows() - 1; row >= 0; --row) {
            canvas.pen = CanvasPen{clGreen, 1, PenStyle::Solid, PenMode::Copy};
            bool started = false;
            bool gap = false;
            for (int object = low; object <= high; ++object) {
                if (!visible(object))
                    continue;
                const std::optional<double> time = numbers_->Value(object - low, row);
                if (!time) {
                    gap = true;
                    continue;
                }
                if (started) {
                    canvas.pen.style = gap ? PenStyle::Dot : PenStyle::Solid;
                    canvas.lineTo(x(object), y(*time));
                } else {
                    canvas.moveTo(x(object), y(*time));
                    started = true;
                }
                gap = false;
            }
        }
        canvas.pen = CanvasPen{};
    }

    // The passing moments at the attainability.
    if (view.tab == 0 || view.tab == 1) {
        for (int object = low; object <= high; ++object) {
            if (!visible(object))
                continue;
            const std::size_t at = static_cast<std::size_t>(object - low);
            std::optional<double> time;
            if (counted) {
                time = MomentAt(ColumnOf(object));
            } else if (const int count = state.PassCount[at]; count > 1) {
                time = upper - (state.PassSum[at] / count +
                                z * SDev(count, state.PassSum[at], state.PassSumSquares[at]));
            }
            if (time)
                DrawStarMarker(canvas, x(object), y(*time), marker);
        }
    }

    // The proposed schedule, from 0 at the first stop; only over stops.
    if (state.PassKinds == QDB_MODULE) {
        SetThickPen(canvas);
        canvas.pen.colour = clBlack;
        canvas.pen.style = PenStyle::Solid;
        canvas.moveTo(x(low), y(0));
        for (int object = low + 1; object <= high; ++object)
            if (const std::optional<double> time = proposed(object))
                canvas.lineTo(x(object), y(*time));
        SetThinPen(canvas);
    }
}
