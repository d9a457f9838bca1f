#include "reports/TripQualityReader.h"

#include "analysis/StretchTime.h"
#include "graphs/IntervalTime.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

namespace {

bool Known(int value)
{
    return value != NO_TRIP_VALUE;
}

// a - b of two values as the trip database gives them (negative: missing).
int Difference(int a, int b)
{
    return (a | b) < 0 ? NO_TRIP_VALUE : a - b;
}

int ValueOf(std::optional<int> value)
{
    return value ? *value : NO_TRIP_VALUE;
}

// Seconds worked out in 64 bits: none beyond int (only from a damaged file).
int Seconds(std::int64_t value)
{
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()
               ? static_cast<int>(value)
               : NO_TRIP_VALUE;
}

// A trip's values through the accessors, one checked call each.
struct AccessorValues {
    Qdb_handle day;
    int trip;
    int Mat(int s) const { return qdb_stop_mat(day, trip, s); }
    int Mlt(int s) const { return qdb_stop_mlt(day, trip, s); }
    int Maa(int s) const { return qdb_stop_maa(day, trip, s); }
    int Mla(int s) const { return qdb_stop_mla(day, trip, s); }
    int Departure(int s) const { return Difference(Mla(s), Mlt(s)); } // MLA - MLT
    int Arrival(int s) const { return Difference(Maa(s), Mat(s)); }   // MAA - MAT
    int Tcsa(int s) const { return qdb_stop_tcsa(day, trip, s); }
    int Tcma(int s) const { return qdb_stop_tcma(day, trip, s); }
    int Distance(int s) const { return qdb_module_distance(day, s); }
    void Times(int nml, int nmh, TripQuality &v) const
    {
        v.operational = ValueOf(OperationalSpeedTime(day, trip, nml, nmh, nmh, QDB_MODULE));
        v.passing = ValueOf(PassingSpeedTime(day, trip, nml, nmh, nmh, QDB_MODULE));
        v.company = ValueOf(CompanySpeedTime(day, trip, nml, nmh, nmh, QDB_MODULE));
        v.running = ValueOf(RunningSpeedTime(day, trip, nml, nmh, nmh, QDB_MODULE));
    }
    void Headway(int s, int *headway, int *scheduledHeadway) const
    {
        int scheduled = -1;
        int previous = -1;
        const int actual = IntervalTime(day, trip, QDB_MODULE, s, s, s + 1, &scheduled, &previous, false, true);
        *headway = previous >= 0 ? actual : NO_TRIP_VALUE;
        *scheduledHeadway = scheduled;
    }
    int VehicleMaxLoad() const { return qdb_trip_vehicle_max_load(day, trip); }
    int Boardings(int s) const { return qdb_stop_npba(day, trip, s, 1); }
    int Load(int s) const { return qdb_stop_npa(day, trip, s, 1); }
};

// The straight course of a trip's deviation from d1 at its first stop nml
// to d2 at its last stop nmh, truncated towards zero, at stop s:
// d1 + (d2 - d1) x (s - nml) / (nmh - nml), from stop first on, one stop
// after the other, in whole numbers (the numerator over nmh - nml as a
// floor quotient and remainder). A trip of one stop has no course: its
// first deviation holds.
class StraightCourse {
public:
    StraightCourse(int d1, int d2, int nml, int nmh, int first) : one_(nmh == nml), d1_(d1), n_(std::max(nmh - nml, 1))
    {
        if (one_ || !Known(d1) || !Known(d2))
            return;
        const std::int64_t difference = std::int64_t{d2} - d1;
        const std::int64_t numerator = std::int64_t{d1} * n_ + difference * (first - nml);
        quotient_ = FloorDivide(numerator, n_);
        remainder_ = numerator - quotient_ * n_;
        step_ = FloorDivide(difference, n_);
        stepRemainder_ = difference - step_ * n_;
    }
    std::int64_t At() const
    {
        if (one_)
            return d1_;
        return quotient_ < 0 && remainder_ != 0 ? quotient_ + 1 : quotient_;
    }
    void Next()
    {
        quotient_ += step_;
        remainder_ += stepRemainder_;
        if (remainder_ >= n_) {
            remainder_ -= n_;
            ++quotient_;
        }
    }

private:
    static std::int64_t FloorDivide(std::int64_t a, std::int64_t b)
    {
        const std::int64_t q = a / b;
        return q * b > a ? q - 1 : q;
    }
    bool one_;
    std::int64_t d1_;
    std::int64_t n_;
    std::int64_t quotient_ = 0;
    std::int64_t remainder_ = 0; // 0 .. n_ - 1
    std::int64_t step_ = 0;
    std::int64_t stepRemainder_ = 0;
};

// The counts and sums of a trip's stops that every report adds alike, added
// to stop by stop as they are read.
struct StopSums {
    int deviations = 0;
    int steps = 0;
    int skews = 0;
    std::int64_t absoluteDeviations = 0;
    std::int64_t absoluteSkews = 0;

    void Add(const TripQuality::StopTimes &stop)
    {
        if (!Known(stop.deviation))
            return;
        ++deviations;
        absoluteDeviations += std::abs(std::int64_t{stop.deviation});
        steps += Known(stop.nextDeviation) ? 1 : 0;
        if (Known(stop.skew)) {
            ++skews;
            absoluteSkews += stop.skew;
        }
    }
    void Into(TripQuality &v) const
    {
        v.deviations = deviations;
        v.steps = steps;
        v.skews = skews;
        v.absoluteDeviations = absoluteDeviations;
        v.absoluteSkews = absoluteSkews;
    }
};

// The deviations, their course and the headways at the stops examined, and
// the trip's times over its whole stretch.
template <typename Values>
void ReadTimes(const Values &values, int from, int until, TripQuality &v)
{
    const int nml = v.nml;
    const int nmh = v.nmh;
    const auto departure = [&](int s) { return values.Departure(s); };
    const auto arrival = [&](int s) { return values.Arrival(s); };
    const int d1 = departure(nml);
    const int d2 = arrival(nmh);
    v.firstStop = std::max(from, nml);
    v.stops.resize(static_cast<std::size_t>(std::max(std::min(until - 1, nmh) - v.firstStop + 1, 0)));
    StraightCourse course(d1, d2, nml, nmh, v.firstStop);
    const bool skewed = Known(d1) && Known(d2);
    StopSums sums;
    for (int s = v.firstStop; s < until && s <= nmh; ++s, course.Next()) {
        TripQuality::StopTimes &stop = v.stops[static_cast<std::size_t>(s - v.firstStop)];
        stop = {departure(s), NO_TRIP_VALUE, NO_TRIP_VALUE, NO_TRIP_VALUE, NO_TRIP_VALUE};
        if (Known(stop.deviation)) {
            stop.nextDeviation = s + 1 == until ? arrival(s + 1) : departure(s + 1);
            if (skewed)
                stop.skew = static_cast<int>(std::abs(std::int64_t{stop.deviation} - course.At()));
            values.Headway(s, &stop.headway, &stop.scheduledHeadway);
        }
        sums.Add(stop);
    }
    sums.Into(v);

    v.distance = Difference(values.Distance(nmh), values.Distance(nml));
    values.Times(nml, nmh, v);
    v.scheduled = Difference(values.Mat(nmh), values.Mlt(nml));
    v.actual = Difference(values.Maa(nmh), values.Mla(nml));
    // A control time not recorded is left out.
    const auto known = [](int seconds) { return seconds > 0 ? seconds : 0; };
    v.control = known(values.Tcma(nmh));
    for (int s = nml + 1; s < nmh; ++s)
        v.control += known(values.Tcsa(s)) + known(values.Tcma(s));
}

template <typename Values>
void ReadCounts(const Values &values, TripQuality &v)
{
    v.vehicleMaxLoad = values.VehicleMaxLoad();
    v.counts.resize(static_cast<std::size_t>(v.nmh - v.nml));
    const auto count = [](int value) { return value >= 0 ? value : NO_TRIP_VALUE; };
    for (int s = v.nml; s < v.nmh; ++s)
        v.counts[static_cast<std::size_t>(s - v.nml)] = {count(values.Boardings(s)), count(values.Load(s + 1)),
                                                         values.Departure(s)};
}

template <typename Values>
void ReadTrip(const Values &values, int from, int until, TripQuality &v)
{
    if (v.timesUsable)
        ReadTimes(values, from, until, v);
    if (v.passengersUsable)
        ReadCounts(values, v);
}

// ReadTimes of a trip from its records (stops) and what the reader keeps
// of its day, each stop read once.
void ReadTimesFromRecords(const qdb_stop_span &stops, const std::vector<int> &distances,
                          const DayDepartureHeadways &headways, int trip, int from, int until, TripQuality &v)
{
    const int nml = v.nml;
    const int nmh = v.nmh;
    const stopinfo *row = stops.records; // stop nml first
    const auto record = [&](int s) -> const stopinfo & { return row[s - nml]; };
    const int d1 = Difference(record(nml).MLA, record(nml).MLT);
    const int d2 = Difference(record(nmh).MAA, record(nmh).MAT);
    v.firstStop = std::max(from, nml);
    const int lastStop = std::min(until - 1, nmh);
    v.stops.resize(static_cast<std::size_t>(std::max(lastStop - v.firstStop + 1, 0)));
    StraightCourse course(d1, d2, nml, nmh, v.firstStop);
    const bool skewed = Known(d1) && Known(d2);
    TripQuality::StopTimes *stop = v.stops.data();
    StopSums sums;
    int deviation = v.firstStop <= lastStop ? Difference(record(v.firstStop).MLA, record(v.firstStop).MLT) : 0;
    for (int s = v.firstStop; s <= lastStop; ++s, ++stop, course.Next()) {
        // The next stop's departure, which is also the next stop's own deviation.
        int nextDeparture = NO_TRIP_VALUE;
        int next = NO_TRIP_VALUE;
        if (s < nmh) {
            const stopinfo &after = record(s + 1);
            nextDeparture = Difference(after.MLA, after.MLT);
            next = s + 1 == until ? Difference(after.MAA, after.MAT) : nextDeparture;
        }
        *stop = {deviation, NO_TRIP_VALUE, NO_TRIP_VALUE, NO_TRIP_VALUE, NO_TRIP_VALUE};
        if (Known(deviation)) {
            stop->nextDeviation = next;
            if (skewed)
                stop->skew = static_cast<int>(std::abs(std::int64_t{deviation} - course.At()));
            headways.At(trip, s, &stop->headway, &stop->scheduledHeadway);
        }
        sums.Add(*stop);
        deviation = nextDeparture;
    }
    sums.Into(v);

    v.distance = Difference(distances[static_cast<std::size_t>(nmh)], distances[static_cast<std::size_t>(nml)]);
    v.scheduled = Difference(record(nmh).MAT, record(nml).MLT);
    v.actual = Difference(record(nmh).MAA, record(nml).MLA);
    // The four stretch times of the whole stretch, each what StretchTime
    // gives (a time missing, as any negative one, leaves out the times it
    // enters; one beyond int is none), and the control times recorded.
    const int last = nmh - nml;
    std::int64_t passing = 0;
    std::int64_t delays = 0;
    int passingSigns = 0; // negative when a time the passing time needs is missing
    int delaySigns = 0;   // the same for the delays
    const auto known = [](int seconds) { return seconds > 0 ? seconds : 0; };
    // The control times of every stop after the first added up without a
    // test per stop, then the last stop's TCSA taken out: of the last stop
    // only TCMA counts.
    std::int64_t control = 0;
    for (int k = 0; k < last; ++k) {
        const stopinfo &leaving = row[k];
        const stopinfo &reaching = row[k + 1];
        passingSigns |= leaving.MLA | reaching.MAA;
        passing += std::int64_t{reaching.MAA} - leaving.MLA;
        delaySigns |= reaching.TDMA;
        delays += reaching.TDMA;
        control += known(reaching.TCSA) + known(reaching.TCMA);
    }
    if (last > 0)
        control -= known(row[last].TCSA);
    else
        control = known(row[last].TCMA);
    v.control = static_cast<int>(control);
    const bool passingKnown = passingSigns >= 0;
    const bool delaysKnown = delaySigns >= 0;
    const bool operationalKnown = (row[0].MLA | row[last].MAA) >= 0;
    const std::int64_t operational = std::int64_t{row[last].MAA} - row[0].MLA;
    v.operational = operationalKnown ? Seconds(operational) : NO_TRIP_VALUE;
    v.passing = passingKnown ? Seconds(passing) : NO_TRIP_VALUE;
    v.company = operationalKnown && delaysKnown ? Seconds(operational - delays) : NO_TRIP_VALUE;
    v.running = passingKnown && delaysKnown ? Seconds(passing - delays) : NO_TRIP_VALUE;
}

// ReadCounts of a trip from its records and its balanced counts (null when
// they cannot be balanced).
void ReadCountsFromRecords(Qdb_handle day, int trip, const qdb_stop_span &stops, const qdb_balanced_span *counts,
                           TripQuality &v)
{
    v.vehicleMaxLoad = qdb_trip_vehicle_max_load(day, trip);
    v.counts.resize(static_cast<std::size_t>(v.nmh - v.nml));
    const auto count = [](int value) { return value >= 0 ? value : NO_TRIP_VALUE; };
    for (int k = 0; k < v.nmh - v.nml; ++k) {
        const stopinfo &record = stops.records[k];
        // Loads on leaving the stop: at the next one, within the trip.
        v.counts[static_cast<std::size_t>(k)] = {counts ? count(counts->records[k].boardings) : NO_TRIP_VALUE,
                                                 counts ? count(counts->records[k + 1].load) : NO_TRIP_VALUE,
                                                 Difference(record.MLA, record.MLT)};
    }
}

} // namespace

void ReadTripQuality(Qdb_handle day, int trip, int fromStop, int untilStop, TripQuality &values)
{
    TripQuality &v = values;
    v.recognised = qdb_trip_flag(day, trip, QDB_TRIP_IS_RECOGNIZED) == 1;
    v.nml = qdb_trip_nml(day, trip);
    v.nmh = qdb_trip_nmh(day, trip);
    v.timesUsable = false;
    v.passengersUsable = false;
    if (!v.recognised || v.nml < 0 || v.nmh < v.nml)
        return;
    v.timesUsable = qdb_trip_flag(day, trip, QDB_DONT_USE_TIMES) == 0;
    v.passengersUsable = qdb_trip_flag(day, trip, QDB_VEHICLE_COUNTED_PASSENGERS) == 1 &&
                         qdb_trip_flag(day, trip, QDB_DONT_USE_PASSENGERS) == 0;
    ReadTrip(AccessorValues{day, trip}, fromStop, untilStop, v);
}

// ---- The day's headways -----------------------------------------------------------

void DayDepartureHeadways::BeginRun()
{
    day_ = nullptr;
    date_ = -1;
}

void DayDepartureHeadways::Day(Qdb_handle day, int date, int from, int until, const qdb_stop_span *stops,
                               const std::uint8_t *handed)
{
    spans_ = stops;
    handed_ = handed;
    if (day == day_ && date == date_ && from == from_ && until == until_)
        return;
    day_ = day;
    date_ = date;
    from_ = from;
    until_ = std::max(until, from);
    stops_ = static_cast<std::size_t>(until_ - from_);
    const int trips = std::max(qdb_nth(day), 0);
    trips_ = static_cast<std::size_t>(trips);
    // Never shrunk, nor set beforehand: At reads only what the serving
    // trips' headways set below.
    if (headways_.size() < trips_ * stops_)
        headways_.resize(trips_ * stops_);
    serves_.assign(trips_, Serves{0, -1});
    // First the stops each trip serves, counted per stop (+1 where a trip's
    // stops begin, -1 after they end), ...
    starts_.assign(stops_ + 1, 0);
    ends_.BeginDay();
    for (int trip = 0; trip < trips; ++trip) {
        const auto t = static_cast<std::size_t>(trip);
        // As IntervalTime: the trips through s and s + 1 by the objects of their ends.
        int first = -1;
        int last = -1;
        ends_.Of(day, trip, QDB_MODULE, handed[t] ? &stops[t] : nullptr, &first, &last);
        if (first < 0 || last < 0)
            continue;
        const int low = std::max(from_, first);
        const int high = std::min(until_ - 1, last - 1);
        if (low > high)
            continue;
        serves_[t] = {low, high};
        ++starts_[static_cast<std::size_t>(low - from_)];
        --starts_[static_cast<std::size_t>(high + 1 - from_)];
    }
    // ... then where each stop's trips begin among all of them, ...
    std::size_t serving = 0;
    std::size_t begin = 0;
    for (std::size_t k = 0; k < stops_; ++k) {
        serving += starts_[k]; // wraps below 0 and back: whole numbers modulo 2^64
        starts_[k] = begin;
        begin += serving;
    }
    starts_[stops_] = begin;
    serving_.resize(begin);
    filled_.assign(starts_.begin(), starts_.end() - 1);
    // ... and their times there, trip after trip.
    const auto known = [](int time) { return time < 0 ? -1 : time; };
    Serving *const entries = serving_.data();
    for (int trip = 0; trip < trips; ++trip) {
        const auto t = static_cast<std::size_t>(trip);
        const Serves range = serves_[t];
        if (range.low > range.high)
            continue;
        std::size_t *next = &filled_[static_cast<std::size_t>(range.low - from_)];
        if (handed[t] && range.low >= stops[t].first && range.high <= stops[t].last) {
            for (const stopinfo *record = &stops[t].at(range.low), *end = record + (range.high - range.low + 1);
                 record != end; ++record, ++next)
                entries[(*next)++] = {trip, {known(record->MLA), known(record->MLT)}};
        } else {
            for (int s = range.low; s <= range.high; ++s, ++next)
                entries[(*next)++] = {trip, TimesAt(trip, s, true)};
        }
    }
    // Every stop's headways in one pass over its trips in the timetable's order.
    for (std::size_t k = 0; k < stops_; ++k) {
        const Serving *const first = entries + starts_[k];
        const Serving *const end = entries + starts_[k + 1];
        Headway *const headways = headways_.data() + k * trips_;
        int lastScheduled = -1; // of the serving trips so far, the last that has one
        for (const Serving *entry = first; entry != end; ++entry) {
            const Times own = entry->times;
            headways[static_cast<std::size_t>(entry->trip)] = HeadwayAmong(first, entry, entry + 1, end, own,
                                                                           lastScheduled);
            lastScheduled = own.scheduled >= 0 ? own.scheduled : lastScheduled;
        }
    }
}

inline DayDepartureHeadways::Headway DayDepartureHeadways::HeadwayAmong(const Serving *begin, const Serving *at,
                                                                  const Serving *after, const Serving *end,
                                                                  Times own, int lastScheduled)
{
    Headway headway{NO_TRIP_VALUE, -1};
    if (own.scheduled >= 0 && lastScheduled >= 0)
        headway.scheduled = own.scheduled - lastScheduled;
    if (own.actual < 0)
        return headway;
    // By the timetable: the trip just before, unless a trip scheduled no
    // later that follows passed later before this one.
    int candidate = -1;
    if (at != begin) {
        const int actual = at[-1].times.actual;
        if (actual >= 0 && own.actual - actual <= MAX_HEADWAY_SEARCH)
            candidate = actual;
    }
    for (; after != end; ++after) {
        const Times other = after->times;
        if (other.scheduled > own.scheduled || other.actual < 0 || other.actual - own.actual > MAX_HEADWAY_SEARCH)
            break;
        if (other.actual <= own.actual && other.actual > candidate)
            candidate = other.actual;
    }
    if (candidate >= 0)
        headway.actual = own.actual - candidate;
    return headway;
}

DayDepartureHeadways::Times DayDepartureHeadways::TimesAt(int trip, int s, bool serves) const
{
    const auto t = static_cast<std::size_t>(trip);
    const auto known = [](int time) { return time < 0 ? -1 : time; };
    if (handed_[t] && s >= spans_[t].first && s <= spans_[t].last) {
        const stopinfo &record = spans_[t].at(s);
        return {known(record.MLA), known(record.MLT)};
    }
    if (!serves)
        return {-1, -1};
    return {known(qdb_object_mla(day_, trip, s, QDB_MODULE)), known(qdb_object_mlt(day_, trip, s, QDB_MODULE))};
}

void DayDepartureHeadways::AtOtherTrip(int trip, int s, int *headway, int *scheduledHeadway) const
{
    // A trip that does not serve s among those that do.
    const auto k = static_cast<std::size_t>(s - from_);
    const Serving *const first = serving_.data() + starts_[k];
    const Serving *const end = serving_.data() + starts_[k + 1];
    const Serving *const at = std::lower_bound(first, end, trip,
                                               [](const Serving &entry, int number) { return entry.trip < number; });
    int lastScheduled = -1;
    for (const Serving *entry = at; entry != first;)
        if ((--entry)->times.scheduled >= 0) {
            lastScheduled = entry->times.scheduled;
            break;
        }
    const Headway h = HeadwayAmong(first, at, at, end, TimesAt(trip, s, false), lastScheduled);
    *headway = h.actual;
    *scheduledHeadway = h.scheduled;
}

// ---- The reader ---------------------------------------------------------------------

void TripQualityReader::BeginRun()
{
    day_ = nullptr;
    date_ = -1;
    headways_.BeginRun();
}

void TripQualityReader::ReadDay(Qdb_handle day)
{
    day_ = day;
    date_ = qdb_date(day);
    spansRead_ = false;
    const int modules = std::max(qdb_nmh(day), 0);
    distances_.clear();
    for (int module = 0; module < modules; ++module)
        distances_.push_back(qdb_module_distance(day, module));
    // As ObjectRecords asks: the objects of the stops alone are the stops;
    // in order of position, the object accessors then read every stop of a
    // trip from its record.
    direct_ = modules > 0 && qdb_object_kind(day, modules - 1, QDB_MODULE) == QDB_MODULE &&
              qdb_object_rank(day, modules - 1, QDB_MODULE) == modules - 1 && distances_.front() >= 0 &&
              std::is_sorted(distances_.begin(), distances_.end());
}

void TripQualityReader::Read(Qdb_handle day, int trip, int fromStop, int untilStop, TripQuality &values)
{
    // A closed day's memory may hold the next one: the handle and its date together.
    if (day != day_ || qdb_date(day) != date_)
        ReadDay(day);
    qdb_stop_span stops;
    if (!direct_ || qdb_trip_stops(day, trip, &stops) != 0 || stops.last >= static_cast<int>(distances_.size())) {
        ReadTripQuality(day, trip, fromStop, untilStop, values);
        return;
    }
    TripQuality &v = values;
    v.recognised = stops.flags[QDB_TRIP_IS_RECOGNIZED] == 1;
    v.nml = stops.first;
    v.nmh = stops.last;
    v.timesUsable = false;
    v.passengersUsable = false;
    if (!v.recognised || v.nml < 0 || v.nmh < v.nml)
        return;
    v.timesUsable = stops.flags[QDB_DONT_USE_TIMES] == 0;
    v.passengersUsable =
        stops.flags[QDB_VEHICLE_COUNTED_PASSENGERS] == 1 && stops.flags[QDB_DONT_USE_PASSENGERS] == 0;
    if (v.timesUsable) {
        // Every trip of the day at once, the first time a trip needs its headways.
        if (!spansRead_) {
            const int trips = std::max(qdb_nth(day), 0);
            spans_.resize(static_cast<std::size_t>(trips));
            handed_.resize(static_cast<std::size_t>(trips));
            qdb_day_trip_stops(day, trips, spans_.data(), handed_.data());
            spansRead_ = true;
        }
        headways_.Day(day, date_, fromStop, untilStop, spans_.data(), handed_.data());
        ReadTimesFromRecords(stops, distances_, headways_, trip, fromStop, untilStop, v);
    }
    if (v.passengersUsable) {
        qdb_balanced_span counts;
        const bool balanced = qdb_trip_balanced_counts(day, trip, &counts) == 0;
        ReadCountsFromRecords(day, trip, stops, balanced ? &counts : nullptr, v);
    }
}

// ---- Reading ahead ------------------------------------------------------------------

std::unique_ptr<CollectDayWork> TripQualityStage::Prepare(Qdb_handle day, int firstStop, int lastStop) const
{
    // Working space kept for the thread: a worker prepares day after day.
    thread_local TripQualityReader reader;
    reader.BeginRun(); // a day closed before may have left its handle to this one
    std::unique_ptr<DayValues> work;
    {
        const std::lock_guard<std::mutex> lock(doneMutex_);
        if (!done_.empty()) {
            work = std::move(done_.back());
            done_.pop_back();
        }
    }
    if (!work)
        work = std::make_unique<DayValues>();
    work->day = day;
    work->firstStop = firstStop;
    work->lastStop = lastStop;
    work->count = std::max(qdb_nth(day), 0);
    if (work->trips.size() < static_cast<std::size_t>(work->count))
        work->trips.resize(static_cast<std::size_t>(work->count));
    for (int trip = 0; trip < work->count; ++trip)
        reader.Read(day, trip, firstStop, lastStop, work->trips[static_cast<std::size_t>(trip)]);
    return work;
}

void TripQualityStage::Take(Qdb_handle, std::unique_ptr<CollectDayWork> work)
{
    std::unique_ptr<DayValues> done = std::exchange(staged_, TakenWork<DayValues>(std::move(work)));
    if (done) {
        const std::lock_guard<std::mutex> lock(doneMutex_);
        done_.push_back(std::move(done));
    }
}
