// The objects of a trip's first and last stop (qdb_trip_nol, qdb_trip_noh)
// for every trip of a day, without their search through the day's objects
// per trip: both depend on nothing of the trip but its first and last
// module (where two stops share a distance, the object they give is the
// last of them, whichever the trip stops at), so a day asks the accessors
// once for each pair of them it meets and takes the same answer for every
// other trip with that pair.
#pragma once

#include "dbfiles/qdb.h"

#include <vector>

class TripEnds {
public:
    // Forgets the day's pairs: call it for every new day.
    void BeginDay() { known_.clear(); }
    // What qdb_trip_nol and qdb_trip_noh give for trip (negative errors
    // included). stops: what qdb_trip_stops gave for the trip, null when it
    // failed (then the accessors are asked).
    void Of(Qdb_handle day, int trip, int kinds, const qdb_stop_span *stops, int *first, int *last)
    {
        if (stops)
            for (const Known &k : known_)
                if (k.firstModule == stops->first && k.lastModule == stops->last && k.kinds == kinds) {
                    *first = k.first;
                    *last = k.last;
                    return;
                }
        *first = qdb_trip_nol(day, trip, kinds);
        *last = qdb_trip_noh(day, trip, kinds);
        if (stops && known_.size() < MAX_KNOWN)
            known_.push_back({stops->first, stops->last, kinds, *first, *last});
    }

private:
    struct Known {
        int firstModule;
        int lastModule;
        int kinds;
        int first;
        int last;
    };
    // A day's trips share a handful of pairs; a damaged day with many more
    // is not searched through them all for every trip.
    static constexpr std::size_t MAX_KNOWN = 64;
    std::vector<Known> known_; // the day's pairs met so far
};
