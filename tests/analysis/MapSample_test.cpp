// The vehicles on the map of a generated day, checked against the
// generator's truth file read without the trip database: at moments through
// the day, every vehicle's place from the truth times and the stops'
// coordinates, and its label from the timetable times at its distance.
#include "analysis/Map.h"
#include "SampleRouteFixture.h"

#include "graphs/Collector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

class MapSample : public sampletest::SampleRouteTest<37> {};

// One vehicle as drawn, with its coordinates rounded to whole millimetres so that the truth's
// doubles and the map's values compare exactly; operator< lets both lists be sorted into one order
// before they are compared.
struct Placed {
    int vehicle;
    long long x, y; // millimetres
    std::string label;
    bool operator<(const Placed &o) const
    {
        return std::tie(vehicle, x, y, label) < std::tie(o.vehicle, o.x, o.y, o.label);
    }
    bool operator==(const Placed &o) const = default;
};

// The vehicle in four digits, then the deviation as minutes:seconds, with a minus only when early:
// vehicle 12 at -90 s gives "0012 -01:30", at 125 s "0012 02:05".
std::string Label(int64_t vehicle, int64_t deviation)
{
    char text[48];
    const int64_t a = deviation < 0 ? -deviation : deviation;
    std::snprintf(text, sizeof text, "%04d %s%02d:%02d", static_cast<int>(vehicle), deviation < 0 ? "-" : "",
                  static_cast<int>(a / 60), static_cast<int>(a % 60));
    return text;
}

// Indexed by module, as read from the truth's route record: the distance along the route and the
// stop's coordinates.
struct Route {
    std::vector<int64_t> distance, x, y;
};

// The timetable time at a position of the trip: at a stop its MLT (else
// MAT), between stops interpolated from the MLT before to the MAT after.
std::optional<int64_t> Timetable(const truth::Record &trip, const Route &route, int64_t position)
{
    const int first = static_cast<int>(truth::Int(trip, "first_stop"));
    const int last = static_cast<int>(truth::Int(trip, "last_stop"));
    // Modules are walked in order, so the first distance equal to the position is a stop, and the
    // first beyond it closes the section that holds the position; a position before the first stop
    // or past the last has no time.
    for (int m = first; m <= last; ++m) {
        const int64_t at = route.distance[static_cast<std::size_t>(m)];
        if (at == position) {
            const int64_t mlt = sampletest::At(trip, "MLT", m);
            const int64_t t = mlt >= 0 ? mlt : sampletest::At(trip, "MAT", m);
            return t >= 0 ? std::optional<int64_t>(t) : std::nullopt;
        }
        if (at > position) {
            if (m == first)
                return std::nullopt;
            const int64_t before = route.distance[static_cast<std::size_t>(m - 1)];
            const int64_t mlt = sampletest::At(trip, "MLT", m - 1);
            const int64_t mat = sampletest::At(trip, "MAT", m);
            if (mlt < 0 || mat < 0)
                return std::nullopt;
            // Integer division truncates: MLT 100 at 1000 m, MAT 300 at 3000 m and position 2000
            // give 100 + 1000 * 200 / 2000 = 200.
            return mlt + (position - before) * (mat - mlt) / (at - before);
        }
    }
    return std::nullopt;
}

// Where the truth puts the trip's vehicle at time t.
std::optional<Placed> Expected(const truth::Record &trip, const Route &route, int64_t t)
{
    using sampletest::At;
    const int first = static_cast<int>(truth::Int(trip, "first_stop"));
    const int last = static_cast<int>(truth::Int(trip, "last_stop"));
    // The trip is on the map from its actual arrival (else departure) at the first stop until its
    // departure (else arrival) at the last.
    const int64_t start = At(trip, "MAA", first) >= 0 ? At(trip, "MAA", first) : At(trip, "MLA", first);
    const int64_t end = At(trip, "MLA", last) >= 0 ? At(trip, "MLA", last) : At(trip, "MAA", last);
    if (start < 0 || start > t || end < 0 || end < t)
        return std::nullopt;
    double x = 0, y = 0;
    int64_t position = -1;
    // At each stop the vehicle is either still before its arrival, and so between the previous
    // stop and this one, or standing here until it leaves; a missing arrival is -1 and never
    // exceeds t.
    for (int m = first; m <= last; ++m) {
        const std::size_t i = static_cast<std::size_t>(m);
        const int64_t arrival = At(trip, "MAA", m);
        if (m > first && arrival > t) {
            const int64_t departure = At(trip, "MLA", m - 1);
            if (departure < 0)
                return std::nullopt;
            // Linear in time between leaving the previous stop and arriving: with departure 36250,
            // arrival 36400 and t 36325, f is 0.5.
            const double f = double(t - departure) / double(arrival - departure);
            x = route.x[i - 1] + (route.x[i] - route.x[i - 1]) * f;
            y = route.y[i - 1] + (route.y[i] - route.y[i - 1]) * f;
            position = route.distance[i - 1] +
                       (route.distance[i] - route.distance[i - 1]) * (t - departure) / (arrival - departure);
            break;
        }
        int64_t leaves = At(trip, "MLA", m);
        // At the last stop an arrival without a departure counts as leaving on arrival.
        if (leaves < 0 && m == last)
            leaves = arrival;
        if (leaves >= 0 && leaves >= t) {
            // A vehicle that may stand here but has no recorded arrival could still be on its way,
            // so it is left out.
            if (m > first && arrival < 0)
                return std::nullopt;
            x = double(route.x[i]);
            y = double(route.y[i]);
            position = route.distance[i];
            break;
        }
    }
    // No stop or section held t, so there is nothing to place.
    if (position < 0)
        return std::nullopt;
    const std::optional<int64_t> scheduled = Timetable(trip, route, position);
    if (!scheduled)
        return std::nullopt;
    // The deviation is positive when the vehicle runs behind the timetable.
    return Placed{static_cast<int>(truth::Int(trip, "vehicle_id")), std::llround(x * 1000), std::llround(y * 1000),
                  Label(truth::Int(trip, "vehicle_id"), t - *scheduled)};
}

TEST_F(MapSample, VehiclesEqualTheTruthTimesAndStopCoordinates)
{
    Route route;
    for (const truth::Record &r : *records)
        if (truth::Str(r, "type") == "route") {
            route.distance = truth::Ints(r, "distance");
            route.x = truth::Ints(r, "x");
            route.y = truth::Ints(r, "y");
        }
    ASSERT_FALSE(route.x.empty());
    const std::int32_t date = Weekdays().front();
    std::string file;
    for (const truth::Record &r : *records)
        if (truth::Str(r, "type") == "day" && truth::Int(r, "date") == date)
            file = (company->path() / "company" / truth::Str(r, "file")).string();
    Qdb_handle day = QDB_load_and_sort(file.c_str());
    ASSERT_NE(day, nullptr) << file;

    std::size_t drawn = 0;
    // Both sides are gathered at each sampled moment and sorted, so the map's order of vehicles
    // does not matter.
    for (int t = 5 * 3600; t <= 25 * 3600; t += 1111) {
        SCOPED_TRACE(sampletest::Clock(t));
        std::vector<Placed> want;
        for (const truth::Record &r : *records)
            if (truth::Str(r, "type") == "trip" && truth::Int(r, "date") == date)
                if (std::optional<Placed> p = Expected(r, route, t))
                    want.push_back(*p);
        std::vector<Placed> got;
        for (const Map::Vehicle &v : Map::VehiclesAt(day, t))
            got.push_back({v.vehicle, std::llround(v.x * 1000), std::llround(v.y * 1000),
                           Map::VehicleLabel(v.vehicle, v.deviation)});
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);
        drawn += got.size();
    }
    // Two empty lists would also compare equal, so the check needs vehicles actually drawn.
    EXPECT_GT(drawn, 100u) << "the day's vehicles are on the map";
    qdb_close(day);
}

} // namespace
