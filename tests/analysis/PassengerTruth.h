// A trip's passenger counts worked out from the generator's truth file alone,
// without the trip database: the raw counts as recorded, the loads the trip
// database derives from them when it reads a base file, and the balanced
// counts and loads after the rules of the balancing (the difference between
// boardings and alightings, corrected by the passengers inherited and
// bequeathed, spread over the stops by the largest divisor whose shares
// reach it). -1 wherever there is no count: missing, or a refused balancing.
#pragma once

#include "tools/TruthReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace passengertruth {

struct Counts {
    bool refused = false;         // balancing refused: every value -1
    std::vector<int64_t> npaa;    // by module of the route
    std::vector<int64_t> npba;
    std::vector<int64_t> arrival; // load on arrival at the module (before alighting); index last + 1 after the trip
};

struct TripCounts {
    int64_t date = 0;
    int64_t departure = -1; // MLT at the trip's first stop
    int first = 0, last = 0;
    bool counted = false;   // flag vehicle_counted_passengers
    Counts raw, balanced;

    // The accessors' values: alightings, boardings, the load at a module
    // (up to last + 1), each -1 when there is none.
    const Counts &Of(bool isBalanced) const { return isBalanced ? balanced : raw; }
    int64_t Alightings(bool isBalanced, int m) const { return Clean(Of(isBalanced).npaa, m); }
    int64_t Boardings(bool isBalanced, int m) const { return Clean(Of(isBalanced).npba, m); }
    int64_t Load(bool isBalanced, int m) const { return Clean(Of(isBalanced).arrival, m); }

private:
    static int64_t Clean(const std::vector<int64_t> &values, int m)
    {
        if (m < 0 || m >= static_cast<int>(values.size()))
            return -1;
        return values[static_cast<std::size_t>(m)] < 0 ? -1 : values[static_cast<std::size_t>(m)];
    }
};

inline int64_t OrZero(int64_t count)
{
    return count == -1 ? 0 : count;
}

// The loads the trip database works out when it reads a file: only for a
// trip with some positive count before its last stop, missing counts as 0.
inline std::vector<int64_t> RawLoads(const TripCounts &t, int64_t inherited, std::size_t size)
{
    std::vector<int64_t> load(size, -1);
    bool any = false;
    for (int s = t.first; s < t.last; ++s)
        any = any || t.raw.npaa[static_cast<std::size_t>(s)] > 0 || t.raw.npba[static_cast<std::size_t>(s)] > 0;
    if (!any)
        return load;
    const auto at = [](int s) { return static_cast<std::size_t>(s); };
    load[at(t.first)] = OrZero(inherited) + OrZero(t.raw.npaa[at(t.first)]);
    for (int s = t.first; s <= t.last; ++s)
        load[at(s + 1)] = load[at(s)] + OrZero(t.raw.npba[at(s)]) - OrZero(t.raw.npaa[at(s)]);
    return load;
}

inline Counts Balance(const TripCounts &t, int64_t inherited, int64_t bequeathed, std::size_t size)
{
    Counts c;
    const int f = t.first, l = t.last;
    const auto at = [](int s) { return static_cast<std::size_t>(s); };
    std::vector<int64_t> b(size, 0), a(size, 0);
    int64_t boarded = 0, alighted = 0, largest = 0;
    for (int s = f; s < l; ++s) {
        b[at(s)] = t.raw.npba[at(s)];
        a[at(s + 1)] = t.raw.npaa[at(s + 1)];
        boarded += b[at(s)];
        alighted += a[at(s + 1)];
    }
    for (int s = f; s < l; ++s)
        largest = std::max(largest, b[at(s)]);
    for (int s = f + 1; s < l; ++s)
        largest = std::max(largest, a[at(s)]);
    a[at(f)] = OrZero(t.raw.npaa[at(f)]);
    b[at(l)] = OrZero(t.raw.npba[at(l)]);
    const int64_t difference = boarded - alighted + OrZero(inherited) - OrZero(bequeathed);
    if (difference != 0) {
        int64_t rest = std::llabs(difference);
        int64_t d = largest;
        for (; d >= 1; --d) {
            int64_t shares = 0;
            for (int s = f; s < l; ++s)
                shares += b[at(s)] / d + a[at(s)] / d;
            if (shares >= rest)
                break;
        }
        if (d < 1) {
            c.refused = true;
            c.npaa.assign(size, -1);
            c.npba.assign(size, -1);
            c.arrival.assign(size + 1, -1);
            return c;
        }
        const int64_t sign = difference > 0 ? 1 : -1;
        for (int s = f; s < l && rest != 0; ++s) {
            int64_t share = std::min(b[at(s)] / d, rest);
            b[at(s)] -= sign * share;
            rest -= share;
            if (rest == 0)
                break;
            share = std::min(a[at(s)] / d, rest);
            a[at(s)] += sign * share;
            rest -= share;
        }
    }
    c.npaa.assign(size, -1);
    c.npba.assign(size, -1);
    c.arrival.assign(size + 1, -1);
    int64_t load = OrZero(inherited) + a[at(f)];
    for (int s = f; s <= l; ++s) {
        c.npaa[at(s)] = a[at(s)];
        c.npba[at(s)] = b[at(s)];
        c.arrival[at(s)] = load;
        load += b[at(s)] - a[at(s)];
    }
    // After the last stop: its boardings when at least 1, less its alightings when above 0.
    c.arrival[at(l + 1)] = c.arrival[at(l)] + (b[at(l)] >= 1 ? b[at(l)] : 0) - (a[at(l)] > 0 ? a[at(l)] : 0);
    return c;
}

// The counts of a truth file's trip record over a route of `stops` modules.
inline TripCounts Read(const truth::Record &r, int stops)
{
    TripCounts t;
    t.date = truth::Int(r, "date");
    t.first = static_cast<int>(truth::Int(r, "first_stop"));
    t.last = static_cast<int>(truth::Int(r, "last_stop"));
    t.departure = truth::Ints(r, "MLT").at(0);
    t.counted = truth::Ints(r, "flags").at(1) == 1;
    const std::size_t size = static_cast<std::size_t>(stops) + 1;
    t.raw.npaa.assign(size, -1);
    t.raw.npba.assign(size, -1);
    const std::vector<int64_t> npaa = truth::Ints(r, "NPAA"), npba = truth::Ints(r, "NPBA");
    for (std::size_t i = 0; i < npaa.size(); ++i) {
        t.raw.npaa[static_cast<std::size_t>(t.first) + i] = npaa[i];
        t.raw.npba[static_cast<std::size_t>(t.first) + i] = npba[i];
    }
    const int64_t inherited = truth::Int(r, "inherited"), bequeathed = truth::Int(r, "bequeathed");
    t.raw.arrival = RawLoads(t, inherited, size + 1);
    if (t.counted)
        t.balanced = Balance(t, inherited, bequeathed, size);
    else
        t.balanced = Counts{true, std::vector<int64_t>(size, -1), std::vector<int64_t>(size, -1),
                            std::vector<int64_t>(size + 1, -1)};
    return t;
}

} // namespace passengertruth
