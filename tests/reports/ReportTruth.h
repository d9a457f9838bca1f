// The sums and scores of a quality report computed from the sample company's
// truth file alone, without the trip database: the trips a report collection
// offers, their deviations, headways, stretch times, control times and
// passenger counts balanced by the rule of the trip database's documentation.
// The sums are kept in a ReportAccumulators only as a container.
#pragma once

#include "reports/MakeReport.h"
#include "tools/TruthReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace reporttruth {

// One trip of the truth file, values by module of the route (-1 where
// missing or outside the trip).
struct Trip {
    int index = 0; // number in the file
    // The modules of the first and last stop; every per-module vector below is indexed by module.
    int first = 0, last = 0;
    // Up to four flags are read from the record and missing ones stay 0. Accumulate takes flags[0]
    // as recognised, flags[2] as excluding times, flags[1] as counted and flags[3] as excluding
    // counts.
    std::array<int, 4> flags{};
    // In Balance a negative inherited or bequeathed count is taken as 0; in Accumulate a maxLoad
    // of 0 or less falls back to defaultCapacity.
    int maxLoad = -1, inherited = -1, bequeathed = -1;
    // Each vector has last + 2 entries, -1 where nothing was recorded.
    std::vector<int> mat, mlt, maa, mla, tcsa, tcma, tdma, npba, npaa;
};

struct Day {
    int date = 0;
    std::vector<Trip> trips; // in file order
};

struct Route {
    std::string company;
    std::vector<int> distance;
    // Days are keyed by date, so a std::map keeps them in date order.
    std::map<int, Day> days;
};

// One pass over the records, branching on "type". Other types are ignored, the last company record
// wins, and distances are appended in order.
inline Route ReadRoute(const std::vector<truth::Record> &records)
{
    Route route;
    for (const truth::Record &r : records) {
        const std::string type = truth::Str(r, "type");
        if (type == "company") {
            route.company = truth::Str(r, "company");
        } else if (type == "route") {
            for (int64_t d : truth::Ints(r, "distance"))
                route.distance.push_back(static_cast<int>(d));
        } else if (type == "trip") {
            Trip t;
            t.index = static_cast<int>(truth::Int(r, "trip"));
            t.first = static_cast<int>(truth::Int(r, "first_stop"));
            t.last = static_cast<int>(truth::Int(r, "last_stop"));
            const std::vector<int64_t> flags = truth::Ints(r, "flags");
            for (std::size_t i = 0; i < 4 && i < flags.size(); ++i)
                t.flags[i] = static_cast<int>(flags[i]);
            t.maxLoad = static_cast<int>(truth::Int(r, "vehicle_max_load"));
            t.inherited = static_cast<int>(truth::Int(r, "inherited"));
            t.bequeathed = static_cast<int>(truth::Int(r, "bequeathed"));
            const auto byModule = [&](const char *key) {
                // Recorded values fill slots from module first onward. The indexing is unchecked,
                // so a record may hold at most last + 2 - first values.
                std::vector<int> values(static_cast<std::size_t>(t.last + 2), -1);
                const std::vector<int64_t> recorded = truth::Ints(r, key);
                for (std::size_t i = 0; i < recorded.size(); ++i)
                    values[static_cast<std::size_t>(t.first) + i] = static_cast<int>(recorded[i]);
                return values;
            };
            t.mat = byModule("MAT");
            t.mlt = byModule("MLT");
            t.maa = byModule("MAA");
            t.mla = byModule("MLA");
            t.tcsa = byModule("TCSA");
            t.tcma = byModule("TCMA");
            t.tdma = byModule("TDMA");
            t.npba = byModule("NPBA");
            t.npaa = byModule("NPAA");
            // operator[] creates the day when its first trip is read.
            Day &day = route.days[static_cast<int>(truth::Int(r, "date"))];
            day.date = static_cast<int>(truth::Int(r, "date"));
            day.trips.push_back(std::move(t));
        }
    }
    return route;
}

// An index out of range gives -1, the same mark as a missing value, so callers treat both alike.
inline int At(const std::vector<int> &v, int s)
{
    return s >= 0 && s < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(s)] : -1;
}

// Empty when either time is missing (negative): Diff(700, 650) is 50, and Diff(-1, 650) is empty.
inline std::optional<int> Diff(int a, int b)
{
    if (a < 0 || b < 0)
        return std::nullopt;
    return a - b;
}

// Balanced boardings, alightings and loads (by module) of a counted trip;
// nothing when the counts cannot be balanced.
struct Balanced {
    std::vector<int> boardings, alightings, loads;
};

// Boardings are read at f..l-1 and alightings at f+1..l. d is boardings minus alightings plus
// inherited minus bequeathed. When d is not 0, the largest divisor is sought for which one
// count/divisor share per stop covers |d|, and those shares are taken stop by stop. The result is
// empty when no divisor of 1 or more suffices.
inline std::optional<Balanced> Balance(const Trip &t)
{
    const int f = t.first, l = t.last;
    Balanced b;
    b.boardings.assign(static_cast<std::size_t>(l + 1), 0);
    b.alightings.assign(static_cast<std::size_t>(l + 1), 0);
    b.loads.assign(static_cast<std::size_t>(l + 1), -1);
    auto &B = b.boardings;
    auto &A = b.alightings;
    long sumB = 0, sumA = 0;
    int largest = 0;
    for (int s = f; s < l; ++s) {
        B[s] = At(t.npba, s);
        A[s + 1] = At(t.npaa, s + 1);
        sumB += B[s];
        sumA += A[s + 1];
        // The largest count leaves out the alightings at the last stop, A[l].
        largest = std::max(largest, B[s]);
        if (s + 1 < l)
            largest = std::max(largest, A[s + 1]);
    }
    // Alightings at the first stop and boardings at the last stop are kept but clamped at 0, and
    // they are not part of d.
    A[f] = std::max(At(t.npaa, f), 0);
    B[l] = std::max(At(t.npba, l), 0);
    long d = sumB - sumA + (t.inherited >= 0 ? t.inherited : 0) - (t.bequeathed >= 0 ? t.bequeathed : 0);
    if (d != 0) {
        long rest = std::labs(d);
        int divisor = largest;
        // Example: B = [5, 3], A[1] = 2, A[2] = 4, A[0] = 0, d = 2, largest 5. Divisors 5 and 4
        // give 1 share; divisor 3 gives 5/3 + 3/3 = 2, so the search stops there.
        for (; divisor >= 1; --divisor) {
            long shares = 0;
            for (int s = f; s < l; ++s)
                shares += B[s] / divisor + A[s] / divisor;
            if (shares >= rest)
                break;
        }
        if (divisor < 1)
            return std::nullopt;
        // Continuing: s = 0 takes 1 from B[0] (giving 4, rest 1), and s = 1 takes 1 from B[1]
        // (giving 2, rest 0). Both sums are now 6.
        for (int s = f; s < l && rest != 0; ++s) {
            long share = std::min<long>(B[s] / divisor, rest);
            // d > 0 means more boardings than alightings, so boardings are lowered and alightings
            // raised; d < 0 does the opposite.
            B[s] += static_cast<int>(d > 0 ? -share : share);
            rest -= share;
            share = std::min<long>(A[s] / divisor, rest);
            A[s] += static_cast<int>(d > 0 ? share : -share);
            rest -= share;
        }
    }
    // loads[s + 1] is the load leaving stop s. With the example above: loads[0] = 0, loads[1] = 4,
    // and loads[2] = 4 + 2 - 2 = 4, which matches the 4 alighting at the last stop.
    b.loads[f] = (t.inherited >= 0 ? t.inherited : 0) + A[f];
    for (int s = f; s < l; ++s)
        b.loads[s + 1] = b.loads[s] + B[s] - A[s];
    return b;
}

// The departure headway in the timetable at s of trip k of day to the trip
// before it among those that serve s and s + 1, and its scheduled headway.
// The trips are in timetable order at s (the day's order of departure, as
// no trip overtakes another in the timetable), equal departures in file order.
struct Headway {
    bool found = false;
    int actual = 0, scheduled = -1;
};

// Gathers trip k and every trip serving s and s + 1, and orders them by scheduled departure at s
// (missing times, -1, sort first). The scheduled headway is measured to the nearest earlier trip
// with a scheduled time. The actual headway is measured to the latest actual departure not after
// this trip's own. That departure is taken from the trip just before, when at most 10000 earlier,
// or from following trips with the same scheduled time.
inline Headway HeadwayAt(const Day &day, std::size_t k, int s)
{
    std::vector<const Trip *> covering;
    for (std::size_t i = 0; i < day.trips.size(); ++i) {
        const Trip &t = day.trips[i];
        if (i == k || (t.first <= s && t.last >= s + 1))
            covering.push_back(&t);
    }
    std::stable_sort(covering.begin(), covering.end(),
                     [s](const Trip *x, const Trip *y) { return At(x->mlt, s) < At(y->mlt, s); });
    const std::size_t own = static_cast<std::size_t>(
        std::find(covering.begin(), covering.end(), &day.trips[k]) - covering.begin());
    const Trip &me = *covering[own];
    const int a = At(me.mla, s), sc = At(me.mlt, s);
    Headway h;
    // Walks backwards from the trip's own place; this is skipped when its own scheduled time is
    // missing.
    for (std::size_t i = own; i-- > 0 && sc >= 0;)
        if (At(covering[i]->mlt, s) >= 0) {
            h.scheduled = sc - At(covering[i]->mlt, s);
            break;
        }
    // Without an actual departure only the scheduled headway is returned, and found stays false.
    if (a < 0)
        return h;
    int candidate = -1;
    if (own > 0) {
        const int before = At(covering[own - 1]->mla, s);
        if (before >= 0 && a - before <= 10000)
            candidate = before;
    }
    for (std::size_t i = own + 1; i < covering.size(); ++i) {
        const int later = At(covering[i]->mla, s);
        // Stops at the first later-scheduled trip, at a missing actual time, or at one more than
        // 10000 after this trip's departure.
        if (At(covering[i]->mlt, s) > sc || later < 0 || later - a > 10000)
            break;
        if (later <= a && later > candidate)
            candidate = later;
    }
    if (candidate >= 0) {
        h.found = true;
        // E.g. departure 1000 and candidate 700 give an actual headway of 300.
        h.actual = a - candidate;
    }
    return h;
}

// w falls linearly from 1 at nml to 1 / (nmh + 1 - nml) at nmh, capped at 1 - uniform. Example:
// nml 0, nmh 4, s 2 gives w = 0.6, and with uniform 0.3 the result is min(0.6, 0.7) = 0.6; at s 0
// it gives 0.7. A uniform of 1 gives 1 everywhere.
inline double Weight(int s, int nml, int nmh, double uniform)
{
    double w = static_cast<double>(nmh + 1 - s) / (nmh + 1 - nml);
    if (uniform == 1)
        return 1;
    return std::min(w, 1 - uniform);
}

// The report's sums over the dates, the stops from .. until and the
// departures earliest <= MLT(first stop) < latest.
inline ReportAccumulators Accumulate(const Route &route, const ReportParameters &p, const std::vector<int> &dates,
                                     int from, int until, int earliest = 0, int latest = 108000)
{
    ReportAccumulators a;
    for (int date : dates) {
        // at() throws for a date with no trips in the route.
        const Day &day = route.days.at(date);
        for (std::size_t k = 0; k < day.trips.size(); ++k) {
            const Trip &t = day.trips[k];
            const int departure = At(t.mlt, t.first);
            // Only trips that cover the whole stretch and depart inside the window count. With the
            // default earliest of 0, a trip without a scheduled first departure (-1) is skipped.
            if (t.first > from || t.last < until || departure < earliest || departure >= latest)
                continue;
            // Every trip counted here is scheduled; only those with flags[0] go on to the time and
            // count sums.
            ++a.scheduledTrips;
            if (!t.flags[0])
                continue;
            ++a.recognisedTrips;
            const int nml = t.first, nmh = t.last;
            if (!t.flags[2]) {
                ++a.timeValidTrips;
                const auto dev = [&](int s) { return Diff(At(t.mla, s), At(t.mlt, s)); };
                // d1 is the departure deviation at the first stop and d2 the arrival deviation at
                // the last; they are the ends of the straight line used for skew.
                const std::optional<int> d1 = dev(nml), d2 = Diff(At(t.maa, nmh), At(t.mat, nmh));
                // Visits the stops from max(from, nml) up to until - 1, never past nmh.
                for (int s = std::max(from, nml); s < until && s <= nmh; ++s) {
                    const std::optional<int> d = dev(s);
                    if (!d)
                        continue;
                    const double wp = Weight(s, nml, nmh, p.punctualityUniform);
                    const double wr = Weight(s, nml, nmh, p.irregularityUniform);
                    // Only the first stop's departure is classified, e.g. with tooLate 150 a
                    // deviation of 151 is late, and with tooEarly 45 one of -46 is early.
                    if (s == nml)
                        (*d > p.tooLate ? a.lateDepartures : *d < -p.tooEarly ? a.earlyDepartures : a.onTimeDepartures)++;
                    a.punctualityWeightTotal += wp;
                    // Punctual means a deviation in (-tooEarly, tooLate], weighted by the stop's
                    // weight.
                    if (*d > -p.tooEarly && *d <= p.tooLate)
                        a.punctualWeight += wp;
                    // The step at the last stop of the stretch compares with the arrival deviation
                    // at until; elsewhere it compares with the next departure.
                    const std::optional<int> next =
                        s + 1 == until ? Diff(At(t.maa, s + 1), At(t.mat, s + 1)) : dev(s + 1);
                    if (next) {
                        ++a.steps;
                        if (std::abs(*next - *d) <= p.jumpLimit)
                            ++a.flatSteps;
                    }
                    a.absoluteDeviationSum += std::abs(*d);
                    ++a.deviationStops;
                    if (d1 && d2) {
                        // Example: d1 30, d2 90, nml 0, nmh 4, s 1 give e = 45. A skew of 100 with
                        // tolerance 45 and toleranceEnd 150 scores (100 - 150) / (45 - 150) ≈
                        // 0.476.
                        const int e = static_cast<int>(*d1 + (*d2 - *d1) * static_cast<double>(s - nml) / (nmh - nml));
                        const int skew = std::abs(*d - e);
                        a.absoluteSkewedDeviationSum += skew;
                        a.distributionScoreSum += std::clamp(
                            static_cast<double>(skew - p.toleranceEnd) / (p.tolerance - p.toleranceEnd), 0.0, 1.0);
                        ++a.skewStops;
                    }
                    const Headway h = HeadwayAt(day, k, s);
                    if (h.found && h.scheduled > 0) {
                        a.regularityWeightTotal += wr;
                        // Example: actual 390 against scheduled 300 is 90 × 100 / 300 = 30
                        // percent, which is regular when maximumIrregularity is 30.
                        if (std::abs(h.actual - h.scheduled) * 100.0 / h.scheduled <= p.maximumIrregularity)
                            a.regularWeight += wr;
                    }
                }

                // Each speed over the whole trip on its own: company and
                // running need every delay between stops, operational and
                // passing none.
                std::optional<int> passing = 0, delays = 0;
                // Passing time is the sum of each stretch from departure at s to arrival at s + 1,
                // without dwell; one missing part empties the sum, and the same holds for delays.
                for (int s = nml; s < nmh; ++s) {
                    const std::optional<int> part = Diff(At(t.maa, s + 1), At(t.mla, s));
                    passing = passing && part ? std::optional<int>(*passing + *part) : std::nullopt;
                    const int tdma = At(t.tdma, s + 1);
                    delays = delays && tdma >= 0 ? std::optional<int>(*delays + tdma) : std::nullopt;
                }
                // Operational time runs from the first departure to the last arrival, dwell
                // included.
                const std::optional<int> operational = Diff(At(t.maa, nmh), At(t.mla, nml));
                const auto less = [](std::optional<int> time, std::optional<int> d) {
                    return time && d ? std::optional<int>(*time - *d) : std::nullopt;
                };
                // The order here must match the minimum, sums, trips and fast arrays below.
                const std::optional<int> times[4] = {operational, passing, less(operational, delays),
                                                     less(passing, delays)};
                const std::int32_t minimum[4] = {p.minimumOperationalSpeed, p.minimumPassingSpeed,
                                                 p.minimumCompanySpeed, p.minimumRunningSpeed};
                double *sums[4] = {&a.operationalSpeedSum, &a.passingSpeedSum, &a.companySpeedSum,
                                   &a.runningSpeedSum};
                std::int32_t *trips[4] = {&a.operationalSpeedTrips, &a.passingSpeedTrips, &a.companySpeedTrips,
                                          &a.runningSpeedTrips};
                std::int32_t *fast[4] = {&a.operationalMinimumTrips, &a.passingMinimumTrips,
                                         &a.companyMinimumTrips, &a.runningMinimumTrips};
                // distance is indexed by module without a range check.
                const int metres = route.distance[nmh] - route.distance[nml];
                // Times under 1 are skipped, avoiding division by zero. Example: 6000 m in 1000 s
                // is 21.6 km/h; 18 × 6000 = 108000 < 5 × 22 × 1000, so it misses a minimum of 22.
                for (int i = 0; i < 4; ++i) {
                    if (!times[i] || *times[i] < 1)
                        continue;
                    *sums[i] += static_cast<double>(metres) / *times[i];
                    ++*trips[i];
                    // km/h from metres per second: 3.6 = 18 / 5.
                    if (18L * metres >= 5L * minimum[i] * *times[i])
                        ++*fast[i];
                }
                if (times[0] && times[3] && *times[0] >= 1 && *times[3] >= 1) {
                    // Operational minus running time, that is the dwell plus the recorded delays.
                    const int delay = *times[0] - *times[3];
                    a.delaySum += delay;
                    ++a.delayTrips;
                    const std::optional<int> scheduled = Diff(At(t.mat, nmh), At(t.mlt, nml));
                    if (scheduled) {
                        // Example: a delay of 120 over a scheduled 1000 with maximumRelativeDelay
                        // 15 counts, since 12000 < 15000.
                        ++a.relativeDelayJudged;
                        // Below the share of the scheduled time, as fractions of 100.
                        if (static_cast<long>(delay) * 100 < static_cast<long>(*scheduled) * p.maximumRelativeDelay)
                            ++a.relativeDelayTrips;
                    }
                }

                // Attainability, with the control times that were recorded.
                int control = std::max(At(t.tcma, nmh), 0);
                // Control time is TCMA at the last stop plus TCSA and TCMA at inner stops, with
                // missing values as 0.
                for (int s = nml + 1; s < nmh; ++s)
                    control += std::max(At(t.tcsa, s), 0) + std::max(At(t.tcma, s), 0);
                const std::optional<int> actual = Diff(At(t.maa, nmh), At(t.mla, nml));
                const std::optional<int> scheduled = Diff(At(t.mat, nmh), At(t.mlt, nml));
                if (actual && scheduled) {
                    ++a.attainabilityTrips;
                    if (*actual - control < *scheduled)
                        ++a.attainableTrips;
                }
            }

            // The counts are judged independently of the times, for any recognised trip with
            // flags[1] and without flags[3].
            if (t.flags[1] && !t.flags[3]) {
                ++a.passengerValidTrips;
                const std::optional<Balanced> balanced = Balance(t);
                const int capacity = t.maxLoad > 0 ? t.maxLoad : p.defaultCapacity;
                int boardings = 0, peak = 0, loads = 0;
                long people = 0; // the loads added up
                double ratios = 0, peakRatio = 0;
                // When balancing fails, no stop is visited, so the trip still counts as valid with
                // zero boardings, loads and peak.
                for (int s = nml; s < nmh && balanced; ++s) {
                    const int b = balanced->boardings[s];
                    if (b >= 0) {
                        boardings += b;
                        a.boardingsTotal += b;
                        const int mla = At(t.mla, s), mlt = At(t.mlt, s);
                        if (mla >= 0 && mlt >= 0) {
                            a.waitingBoardings += b;
                            // Example: a scheduled 1000 with early limit 40 and late limit 150
                            // puts departures from 960 to 1150 in the window.
                            if (mla >= mlt - p.waitingLimitEarly && mla <= mlt + p.waitingLimitLate)
                                a.boardingsInWaitingWindow += b;
                            // A late departure adds its lateness per boarding, and one early by
                            // more than the limit adds the penalty per boarding; an early
                            // departure within the limit adds nothing.
                            if (mla > mlt)
                                a.waitingTimeSum += static_cast<double>(mla - mlt) * b;
                            else if (mla < mlt - p.waitingLimitEarly)
                                a.waitingTimeSum += static_cast<double>(p.missedVehiclePenalty) * b;
                        }
                    }
                    // The load leaving stop s.
                    const int load = balanced->loads[s + 1];
                    if (load >= 0) {
                        a.loadSum += load;
                        people += load;
                        ++a.loadSamples;
                        ++loads;
                        peak = std::max(peak, load);
                        ratios += static_cast<double>(load) / capacity;
                        peakRatio = std::max(peakRatio, static_cast<double>(load) / capacity);
                    }
                }
                a.boardingSum += boardings;
                a.loadRatioSum += ratios;
                a.peakLoadSum += peak;
                a.peakRatioSum += peakRatio;
                // Occupancies in percent of the capacity, as whole numbers:
                // the mean load of the stops with one, and the peak.
                a.overcrowdedTrips += peak > capacity;
                a.enoughPassengerTrips += boardings >= p.minimumPassengers;
                // Example: loads adding up to 100 over 5 stops with capacity 40 pass a minimum of
                // 8 percent, since 10000 ≥ 8 × 5 × 40.
                a.enoughAverageOccupancyTrips +=
                    loads > 0 && people * 100 >= static_cast<long>(p.minimumAverageOccupancy) * loads * capacity;
                // Example: a peak of 10 with capacity 40 meets 25 percent exactly, since 1000 ≥
                // 1000.
                a.enoughPeakOccupancyTrips += peak * 100L >= static_cast<long>(p.minimumPeakOccupancy) * capacity;
            }
        }
    }
    return a;
}

// Not the defaults, so that every parameter is seen to be used.
inline ReportParameters SampleParameters()
{
    ReportParameters p;
    p.tooEarly = 45;
    p.tooLate = 150;
    p.maximumIrregularity = 30;
    p.punctualityUniform = 0.3;
    p.irregularityUniform = 0.6;
    p.defaultCapacity = 40;
    p.minimumPassengers = 12;
    p.minimumAverageOccupancy = 8;
    p.minimumPeakOccupancy = 25;
    p.minimumOperationalSpeed = 17;
    p.minimumPassingSpeed = 22;
    p.minimumCompanySpeed = 19;
    p.minimumRunningSpeed = 24;
    p.maximumRelativeDelay = 15;
    p.tolerance = 45;
    p.toleranceEnd = 150;
    p.waitingLimitLate = 150;
    p.waitingLimitEarly = 40;
    p.missedVehiclePenalty = 900;
    p.intendedAttainability = 80;
    p.spreadAttainability = 12;
    p.reportName = "Sample quality";
    p.weights = {25, 35, 20, 10, 10, 60, 40, 40, 30, 20, 10, 25, 25, 25, 25, 60, 40, 40, 30, 30, 70, 30};
    return p;
}

// The scores of sums, computed from their definition: every score a
// weighted mean of the fractions of the items that could be judged (an
// item no trip could be judged for left out with its weight; with no trip
// whose times, or counts, may be used, their items judged at 0).
struct Expected {
    float index = 0;
    std::array<float, REPORT_CATEGORIES> category{};
    std::array<bool, REPORT_CATEGORIES> judged{};
};

inline Expected Score(const ReportParameters &p, const ReportAccumulators &a)
{
    const ReportWeights &w = p.weights;
    // A zero denominator becomes 1, so an empty count gives a fraction of 0 rather than a division
    // by zero.
    const auto one = [](double x) { return x > 0 ? x : 1.0; };
    const bool noTimes = a.timeValidTrips == 0, noCounts = a.passengerValidTrips == 0;
    // A fraction with its weight, or nothing when not judged.
    struct Part {
        double weight;
        std::optional<double> fraction;
    };
    // With nothing to judge, the item is 0 when scored is set and is otherwise left out with its
    // weight.
    const auto over = [&](double count, double of, bool scored) {
        return of > 0 ? std::optional<double>(count / of) : scored ? std::optional<double>(0.0) : std::nullopt;
    };
    // The weighted mean of the parts that have a fraction, or empty when none do.
    const auto mean = [](const std::vector<Part> &parts) {
        double weights = 0, sum = 0;
        for (const Part &part : parts)
            if (part.fraction) {
                weights += part.weight;
                sum += part.weight * *part.fraction;
            }
        return weights > 0 ? std::optional<double>(sum / weights) : std::nullopt;
    };
    std::optional<double> attainability;
    // Example with intended 80 and spread 12: observed 0.9 is within the spread and scores 1,
    // while observed 0.6 gives excess 0.08 and scores 1 - 0.08 / 0.12 ≈ 0.333.
    if (a.attainabilityTrips > 0) {
        const double observed = static_cast<double>(a.attainableTrips) / a.attainabilityTrips;
        const double excess =
            std::max(std::abs(p.intendedAttainability / 100.0 - observed) - p.spreadAttainability / 100.0, 0.0);
        attainability = std::max(1 - excess / (p.spreadAttainability / 100.0), 0.0);
    } else if (noTimes) {
        attainability = 0.0;
    }
    const std::optional<double> speed = mean({
        {static_cast<double>(w.operationalSpeed), over(a.operationalMinimumTrips, a.operationalSpeedTrips, noTimes)},
        {static_cast<double>(w.passingSpeed), over(a.passingMinimumTrips, a.passingSpeedTrips, noTimes)},
        {static_cast<double>(w.companySpeed), over(a.companyMinimumTrips, a.companySpeedTrips, noTimes)},
        {static_cast<double>(w.runningSpeed), over(a.runningMinimumTrips, a.runningSpeedTrips, noTimes)},
    });
    const double s1 = one(a.scheduledTrips), q1 = one(a.passengerValidTrips);
    const std::array<std::optional<double>, REPORT_CATEGORIES> categories{
        mean({{static_cast<double>(w.timeRecognized), a.recognisedTrips / s1},
              {static_cast<double>(w.passengersCounted), a.passengerValidTrips / s1}}),
        mean({{static_cast<double>(w.punctuality), over(a.punctualWeight, a.punctualityWeightTotal, noTimes)},
              {static_cast<double>(w.regularity), over(a.regularWeight, a.regularityWeightTotal, noTimes)},
              {static_cast<double>(w.speed), speed},
              {static_cast<double>(w.delayTime), over(a.relativeDelayTrips, a.relativeDelayJudged, noTimes)}}),
        mean({{static_cast<double>(w.attainability), attainability},
              {static_cast<double>(w.punctualityDeviationJumps), over(a.distributionScoreSum, a.skewStops, noTimes)}}),
        mean({{static_cast<double>(w.passengerTrips), a.enoughPassengerTrips / q1},
              {static_cast<double>(w.averageOccupancy), a.enoughAverageOccupancyTrips / q1},
              {static_cast<double>(w.peakOccupancy), a.enoughPeakOccupancyTrips / q1}}),
        mean({{static_cast<double>(w.overCrowded), noCounts ? 0.0 : 1 - a.overcrowdedTrips / q1},
              {static_cast<double>(w.timeAtBoardingStop), over(a.boardingsInWaitingWindow, a.waitingBoardings, noCounts)}}),
    };
    const std::array<int, REPORT_CATEGORIES> weights{w.offeredAndMeasured, w.qualityOfServices, w.qualityOfPlanning,
                                                     w.production, w.comfort};
    std::vector<Part> index;
    Expected e;
    for (std::size_t c = 0; c < categories.size(); ++c) {
        e.judged[c] = categories[c].has_value();
        // An unjudged category is reported as 0 but left out of the index.
        e.category[c] = static_cast<float>(100 * categories[c].value_or(0));
        index.push_back({static_cast<double>(weights[c]), categories[c]});
    }
    // The index is 0 when no category could be judged.
    e.index = static_cast<float>(100 * mean(index).value_or(0));
    return e;
}

} // namespace reporttruth
