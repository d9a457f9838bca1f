// A small line route for the speed and delays tests: its days written as base
// files into a temporary company directory, every trip's times at every stop
// given by the test, and the collection input that selects them.
#pragma once

#include "basics/RouteDay.h"
#include "dbfiles/qdb.h"
#include "graphs/Collector.h"
#include "tools/BaseFileBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace stoptimes {

constexpr int M = builder::MISSING;
constexpr int M16 = builder::MISSING16;

// Stops at these distances (metres); short names "A", "B", ...
inline const std::vector<int> DISTANCES = {0, 600, 1500, 2100, 3000, 3300, 4200, 4800};
inline int StopCount() { return static_cast<int>(DISTANCES.size()); }

// One trip's recorded and scheduled times at a stop, seconds.
struct StopTimes {
    int maa = M, mla = M, tdma = M16;
    int mat = M, mlt = M;
};

// A trip that leaves stop 0 at departure and runs every stretch in run
// seconds, dwelling dwell seconds at every stop, with delay seconds of TDMA
// into every stop after the first; scheduled exactly so.
inline std::vector<StopTimes> RegularTrip(int departure, int run = 60, int dwell = 20, int delay = 5)
{
    std::vector<StopTimes> stops(static_cast<std::size_t>(StopCount()));
    int t = departure - dwell;
    for (int s = 0; s < StopCount(); ++s) {
        StopTimes &stop = stops[static_cast<std::size_t>(s)];
        stop.maa = stop.mat = t;
        stop.mla = stop.mlt = t + dwell;
        stop.tdma = s == 0 ? M16 : delay;
        t += dwell + run;
    }
    return stops;
}

struct TripSpec {
    std::vector<StopTimes> stops;
    bool dontUseTimes = false;
};

inline builder::BaseFileDescription MakeDay(int date, const std::vector<TripSpec> &trips)
{
    builder::BaseFileDescription d;
    d.company = "Quelbar Transport";
    d.line = "12";
    d.route = "3";
    d.date = date;
    for (int s = 0; s < StopCount(); ++s) {
        builder::ModuleDescription module;
        module.stop_id = 100 + s;
        module.distance = DISTANCES[static_cast<std::size_t>(s)];
        module.name = "Stop " + std::string(1, static_cast<char>('A' + s));
        module.short_name = std::string(1, static_cast<char>('A' + s));
        d.modules.push_back(module);
    }
    int id = 1;
    for (const TripSpec &plan : trips) {
        builder::TripDescription trip;
        trip.trip_id = id++;
        trip.flags = {true, false, plan.dontUseTimes, false};
        for (const StopTimes &s : plan.stops) {
            builder::StopEventDescription stop;
            stop.mat = s.mat;
            stop.mlt = s.mlt;
            stop.maa = s.maa;
            stop.mla = s.mla;
            stop.tdma = s.tdma;
            trip.stops.push_back(stop);
        }
        d.trips.push_back(trip);
    }
    return d;
}

// A company directory with the line route "______12_______3".
class Route {
public:
    Route()
    {
        source.lineRouteDirectory = dir.path() / "______12_______3";
        source.lineCode = "______12";
        source.routeCode = "_______3";
        std::filesystem::create_directories(source.lineRouteDirectory);
    }

    void Write(const builder::BaseFileDescription &day)
    {
        const char *name = qdb_filename(source.lineRouteDirectory.c_str(), day.line.c_str(), day.route.c_str(),
                                        day.date);
        ASSERT_NE(name, nullptr) << qdb_error_message;
        const std::string file = name;
        std::string error;
        ASSERT_TRUE(builder::WriteBaseFile(day, file, &error)) << error;
        dates.push_back(day.date);
    }

    // Every written day, stops first .. last, any departure.
    CollectInput Input(int first, int last) const
    {
        CollectInput input;
        input.route = source;
        input.stopCount = StopCount();
        input.routeDate = dates.empty() ? 0 : dates.front();
        input.firstStop = first;
        input.lastStop = last;
        input.earliestDeparture = 0;
        input.latestDeparture = 108000;
        input.dates = dates;
        input.daysSelectedText = std::to_string(dates.size()) + " days selected";
        return input;
    }

    testing_support::TempDir dir;
    RouteSource source;
    std::vector<int> dates;
};

} // namespace stoptimes
