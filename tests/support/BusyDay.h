// A busy day of one line route for the trip database's tests and benchmarks:
// by default 300 trips over 30 stops with 8 beacons, the same for a given
// seed. Trips run every few minutes from 05:00, slower in the peaks; every
// seventh is a short trip over a middle part of the route; some lack a time
// here and there (the first departure among them); a few leave at the same
// minute as the trip before; every third counted its passengers. The trips
// are written out of time order, as vehicles hand them in.
#pragma once

#include "tools/BaseFileBuilder.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace testing_support {

struct BusyDayShape {
    int trips = 300;
    int modules = 30;
    int beacons = 8;
    uint64_t seed = 1;
};

inline builder::BaseFileDescription BusyDay(const BusyDayShape &shape = {})
{
    uint64_t state = shape.seed * 6364136223846793005ull + 1442695040888963407ull;
    auto random = [&state](int below) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>((state >> 33) % static_cast<uint64_t>(below));
    };

    builder::BaseFileDescription day;
    // Moved in whole: assigning literals here trips a false -Wrestrict of GCC 12.
    day.line = std::string("40");
    day.route = std::string("1");
    day.date = 20080617;
    day.timetable_name = std::string("Busy day");
    day.default_days = {true, true, true, true, true, false, false};

    int distance = 0;
    for (int m = 0; m < shape.modules; ++m) {
        builder::ModuleDescription module;
        module.stop_id = 2000 + m;
        module.distance = distance;
        module.name = "Stop " + std::to_string(m);
        module.short_name = std::to_string(m % 100);
        day.modules.push_back(module);
        distance += 300 + random(600);
    }
    // Beacons between stops spread over the route.
    for (int b = 0; b < shape.beacons; ++b) {
        int after = (b * (shape.modules - 1)) / std::max(shape.beacons, 1);
        int from = day.modules[static_cast<size_t>(after)].distance;
        int to = day.modules[static_cast<size_t>(after) + 1].distance;
        day.beacons.push_back({9000 + b, from + (to - from) / 3});
    }

    day.trips.resize(static_cast<size_t>(shape.trips));
    int departure = 5 * 3600;
    int previous_departure = -1; // MLT at module 0 of the trip before
    for (int i = 0; i < shape.trips; ++i) {
        // Written out of order: trip i of the day goes to place (i * 7) mod trips
        // (a permutation while trips is not a multiple of 7).
        int place = shape.trips % 7 == 0 ? i : (i * 7) % shape.trips;
        builder::TripDescription &trip = day.trips[static_cast<size_t>(place)];
        trip.trip_id = 100000 + i;
        trip.vehicle_id = 300 + i % 25;
        trip.shift = 10 + i % 40;
        trip.flags = {true, i % 3 == 0, false, false};
        bool short_trip = i % 7 == 3;
        trip.first_stop = short_trip ? std::min(5 + random(5), shape.modules - 2) : 0;
        trip.last_stop = short_trip ? std::max(shape.modules - 5 - random(5), trip.first_stop + 1) : shape.modules - 1;
        trip.stops.resize(static_cast<size_t>(shape.modules));
        // Now and then two trips leave together.
        bool together = i % 50 == 49;
        if (!together)
            departure += 150 + random(120);
        bool peak = (departure > 7 * 3600 && departure < 9 * 3600) || (departure > 16 * 3600 && departure < 18 * 3600);
        int time = departure + (short_trip ? 60 * trip.first_stop : 0);
        int delay = 0;
        int load = 0;
        if (trip.flags[1] && i % 4 == 0)
            trip.inherited = random(5);
        for (int m = trip.first_stop; m <= trip.last_stop; ++m) {
            builder::StopEventDescription &stop = trip.stops[static_cast<size_t>(m)];
            if (m > trip.first_stop) {
                int metres = day.modules[static_cast<size_t>(m)].distance -
                             day.modules[static_cast<size_t>(m) - 1].distance;
                time += metres / (peak ? 5 : 7) + random(20);
            }
            stop.mat = time;
            time += 20 + random(peak ? 40 : 20);
            if (m == 0 && together && previous_departure >= stop.mat)
                time = previous_departure;
            stop.mlt = time;
            if (m == 0)
                previous_departure = time;
            delay = std::max(0, delay + random(peak ? 40 : 20) - 8);
            stop.maa = stop.mat + delay;
            stop.mla = stop.mlt + delay + random(10);
            if (trip.flags[1]) {
                int alighting = m == trip.first_stop ? 0 : std::min(load, random(load / 2 + 2));
                int boarding = m == trip.last_stop ? 0 : random(12);
                stop.npaa = alighting;
                stop.npba = boarding;
                load += boarding - alighting;
            }
        }
        if (trip.flags[1] && i % 5 == 0)
            trip.bequeathed = std::min(load, random(4));
        // Gaps as recorders leave them.
        if (i % 17 == 5)
            trip.stops[static_cast<size_t>(trip.first_stop)].mlt = builder::MISSING;
        if (i % 13 == 7)
            trip.stops[static_cast<size_t>(trip.first_stop + 1)].mat = builder::MISSING;
        if (i % 11 == 2)
            trip.stops[static_cast<size_t>(trip.last_stop)].maa = builder::MISSING;
        // Passing times at the beacons within the trip, between the stops around them.
        trip.mpma.assign(day.beacons.size(), builder::MISSING);
        for (size_t b = 0; b < day.beacons.size(); ++b) {
            int at = day.beacons[b].distance;
            int m = trip.first_stop;
            while (m < trip.last_stop && day.modules[static_cast<size_t>(m) + 1].distance < at)
                ++m;
            if (m >= trip.last_stop || day.modules[static_cast<size_t>(m)].distance > at || static_cast<size_t>(i % 9) == b % 9)
                continue;
            const builder::StopEventDescription &from = trip.stops[static_cast<size_t>(m)];
            const builder::StopEventDescription &to = trip.stops[static_cast<size_t>(m) + 1];
            if (from.mla >= 0 && to.maa >= 0)
                trip.mpma[b] = from.mla + (to.maa - from.mla) / 3;
        }
    }
    return day;
}

} // namespace testing_support
