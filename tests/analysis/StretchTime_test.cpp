// The five stretch times on one hand-built day whose times are easy to add up
// by hand, with and without the beacon, with missing times, and the speed
// that a stretch's length and time give.
#include "analysis/StretchTime.h"

#include "basics/RouteDay.h"
#include "support/TempDir.h"
#include "tools/BaseFileBuilder.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using DayPtr = RouteDayPtr;

constexpr int M = builder::MISSING;
constexpr int M16 = builder::MISSING16;

// Modules at 0, 500, 1200 and 2000 m, a beacon at 800 m (between modules 1
// and 2). With beacons the objects are: 0 module 0, 1 module 1, 2 the
// beacon, 3 module 2, 4 module 3.
//
// Trip 0, everything recorded:
//   module  MAA     MLA     TDMA
//   0       28800   28830   -
//   1       28900   28960   20
//   beacon  29000 (passing)
//   2       29050   29070   15
//   3       29200   29260   30
// Trip 1: trip 0 without MAA at module 2, without TDMA at module 1 and
// without its beacon passing. Trip 2: runs modules 1 .. 3 only.
DayPtr MakeDay()
{
    builder::BaseFileDescription d;
    const int distances[4] = {0, 500, 1200, 2000};
    for (int m = 0; m < 4; ++m) {
        builder::ModuleDescription module;
        module.stop_id = 10 + m;
        module.distance = distances[m];
        module.name = "Stop " + std::to_string(m);
        module.short_name = std::to_string(m);
        d.modules.push_back(module);
    }
    d.beacons = {{77, 800}};

    builder::TripDescription full;
    full.trip_id = 1;
    full.flags = {true, false, false, false};
    full.stops = {{.maa = 28800, .mla = 28830},
                  {.maa = 28900, .mla = 28960, .tdma = 20},
                  {.maa = 29050, .mla = 29070, .tdma = 15},
                  {.maa = 29200, .mla = 29260, .tdma = 30}};
    for (builder::StopEventDescription &stop : full.stops) {
        stop.mat = stop.maa;
        stop.mlt = stop.mla;
    }
    full.mpma = {29000};
    d.trips.push_back(full);

    builder::TripDescription gaps = full;
    gaps.trip_id = 2;
    gaps.stops[2].maa = M;
    gaps.stops[1].tdma = M16;
    gaps.mpma = {M};
    d.trips.push_back(gaps);

    builder::TripDescription partial = full;
    partial.trip_id = 3;
    partial.first_stop = 1;
    d.trips.push_back(partial);

    testing_support::TempDir dir;
    const std::string file = (dir / "day.qdb").string();
    std::string error;
    EXPECT_TRUE(builder::WriteBaseFile(d, file, &error)) << error;
    return DayPtr(qdb_load(file.c_str()));
}

constexpr int MODULES = QDB_MODULE;
constexpr int BOTH = QDB_MODULE | QDB_BEACON;

struct StretchCase {
    const char *name;
    int speedType;
    int trip, from, to, end, kinds;
    std::optional<int> expected; // seconds; nullopt: no stretch time
};

const StretchCase STRETCH_CASES[] = {
    // Operational: departure to departure, to the arrival at the section's end.
    {"operational within the section ends at the departure", SPEED_OPERATIONAL, 0, 0, 1, 3, MODULES, 130},
    {"operational at the section's end ends at the arrival", SPEED_OPERATIONAL, 0, 2, 3, 3, MODULES, 130},
    {"operational over the whole section", SPEED_OPERATIONAL, 0, 0, 3, 3, MODULES, 370},
    {"operational over a section that ends earlier", SPEED_OPERATIONAL, 0, 0, 2, 2, MODULES, 220},
    {"operational beyond the end still takes the arrival", SPEED_OPERATIONAL, 0, 0, 3, 2, MODULES, 370},
    {"operational to the beacon takes its passing", SPEED_OPERATIONAL, 0, 1, 2, 4, BOTH, 40},
    {"operational from the beacon", SPEED_OPERATIONAL, 0, 2, 3, 4, BOTH, 70},
    // Passing: only the running between objects, never a dwell.
    {"passing over one stretch", SPEED_PASSING, 0, 0, 1, 3, MODULES, 70},
    {"passing over the whole section", SPEED_PASSING, 0, 0, 3, 3, MODULES, 290},
    {"passing through the beacon", SPEED_PASSING, 0, 1, 3, 4, BOTH, 90},
    {"passing over no stretch", SPEED_PASSING, 0, 2, 2, 3, MODULES, 0},
    // Company: operational less the delays into every stop after from.
    {"company over one stretch", SPEED_COMPANY, 0, 0, 1, 3, MODULES, 110},
    {"company over the whole section", SPEED_COMPANY, 0, 0, 3, 3, MODULES, 305},
    {"company skips the beacon's delay (it has none)", SPEED_COMPANY, 0, 1, 3, 4, BOTH, 95},
    {"company from the beacon takes the next stop's delay", SPEED_COMPANY, 0, 2, 3, 4, BOTH, 55},
    {"company to the beacon subtracts nothing", SPEED_COMPANY, 0, 1, 2, 4, BOTH, 40},
    // Running: passing less the same delays.
    {"running over one stretch", SPEED_RUNNING, 0, 1, 2, 3, MODULES, 75},
    {"running over the whole section", SPEED_RUNNING, 0, 0, 3, 3, MODULES, 225},
    {"running through the beacon", SPEED_RUNNING, 0, 1, 3, 4, BOTH, 75},
    // Maximum: arrival less departure, whatever the end.
    {"maximum within the section", SPEED_MAXIMUM, 0, 0, 1, 3, MODULES, 70},
    {"maximum over the whole section", SPEED_MAXIMUM, 0, 0, 3, 3, MODULES, 370},
    {"maximum to the beacon", SPEED_MAXIMUM, 0, 1, 2, 4, BOTH, 40},
    // Missing times never enter a stretch time.
    {"operational without the arrival it does not need", SPEED_OPERATIONAL, 1, 0, 2, 3, MODULES, 240},
    {"passing over a missing arrival", SPEED_PASSING, 1, 0, 3, 3, MODULES, std::nullopt},
    {"passing beside a missing arrival", SPEED_PASSING, 1, 2, 3, 3, MODULES, 130},
    {"maximum to a missing arrival", SPEED_MAXIMUM, 1, 0, 2, 3, MODULES, std::nullopt},
    {"company over a missing delay", SPEED_COMPANY, 1, 0, 1, 3, MODULES, std::nullopt},
    {"company beside a missing delay", SPEED_COMPANY, 1, 1, 3, 3, MODULES, 195},
    {"running over a missing delay", SPEED_RUNNING, 1, 0, 3, 3, MODULES, std::nullopt},
    {"operational to a missing beacon passing", SPEED_OPERATIONAL, 1, 1, 2, 4, BOTH, std::nullopt},
    {"passing through a missing beacon passing", SPEED_PASSING, 1, 1, 3, 4, BOTH, std::nullopt},
    // A trip that does not run the stretch has no time there.
    {"operational from before the trip's first stop", SPEED_OPERATIONAL, 2, 0, 1, 3, MODULES, std::nullopt},
    {"company on the trip's own stops", SPEED_COMPANY, 2, 1, 3, 3, MODULES, 195},
};

class StretchTimeTest : public testing::Test {
protected:
    static void SetUpTestSuite() { day_ = MakeDay().release(); }
    static void TearDownTestSuite()
    {
        qdb_close(day_);
        day_ = nullptr;
    }
    static Qdb_handle day_;
};
Qdb_handle StretchTimeTest::day_ = nullptr;

TEST_F(StretchTimeTest, FiveDefinitions)
{
    ASSERT_NE(day_, nullptr) << qdb_error_message;
    for (const StretchCase &c : STRETCH_CASES) {
        SCOPED_TRACE(c.name);
        const StretchTimeFunction function = StretchTimeOf(c.speedType);
        ASSERT_NE(function, nullptr);
        EXPECT_EQ(function(day_, c.trip, c.from, c.to, c.end, c.kinds), c.expected);
    }
}

TEST(StretchTime, OnlyFiveSpeedTypes)
{
    EXPECT_EQ(StretchTimeOf(SPEED_OPERATIONAL), &OperationalSpeedTime);
    EXPECT_EQ(StretchTimeOf(SPEED_PASSING), &PassingSpeedTime);
    EXPECT_EQ(StretchTimeOf(SPEED_COMPANY), &CompanySpeedTime);
    EXPECT_EQ(StretchTimeOf(SPEED_RUNNING), &RunningSpeedTime);
    EXPECT_EQ(StretchTimeOf(SPEED_MAXIMUM), &MaximumSpeedTime);
    EXPECT_EQ(StretchTimeOf(0), nullptr);
    EXPECT_EQ(StretchTimeOf(6), nullptr);
}

TEST_F(StretchTimeTest, LengthsOfStretches)
{
    ASSERT_NE(day_, nullptr) << qdb_error_message;
    EXPECT_EQ(StretchLength(day_, 0, 3, MODULES), 2000);
    EXPECT_EQ(StretchLength(day_, 1, 2, MODULES), 700);
    EXPECT_EQ(StretchLength(day_, 1, 2, BOTH), 300);
    EXPECT_EQ(StretchLength(day_, 0, 9, MODULES), std::nullopt); // no such object
}

// A section's lengths read at once are each of its stretches' and the whole
// section's, on modules alone, with the beacon, over one object and beyond
// the day's objects.
TEST_F(StretchTimeTest, SectionLengthsAreTheStretchLengths)
{
    ASSERT_NE(day_, nullptr) << qdb_error_message;
    struct Section {
        int from, to, kinds;
    };
    const Section sections[] = {{0, 3, MODULES}, {1, 3, MODULES}, {0, 4, BOTH}, {1, 3, BOTH},
                                {2, 2, MODULES}, {0, 0, BOTH},    {2, 6, MODULES}, {0, 9, BOTH}};
    for (const Section &section : sections) {
        SCOPED_TRACE(std::to_string(section.from) + " to " + std::to_string(section.to) + ", kinds " +
                     std::to_string(section.kinds));
        const int stretches = section.to - section.from;
        std::vector<std::optional<int>> lengths(static_cast<std::size_t>(stretches) + 2, -7);
        SectionStretchLengths(day_, section.from, section.to, section.kinds, lengths.data());
        for (int k = 0; k < stretches; ++k)
            EXPECT_EQ(lengths[static_cast<std::size_t>(k)],
                      StretchLength(day_, section.from + k, section.from + k + 1, section.kinds))
                << "stretch " << k;
        EXPECT_EQ(lengths[static_cast<std::size_t>(stretches)],
                  StretchLength(day_, section.from, section.to, section.kinds));
        EXPECT_EQ(lengths.back(), -7) << "written beyond the section";
    }
    std::optional<int> lengths[4];
    SectionStretchLengths(day_, 0, 3, MODULES, lengths);
    EXPECT_EQ(lengths[1], 700);
    EXPECT_EQ(lengths[3], 2000);
}

struct SpeedCase {
    const char *name;
    std::optional<int> metres, seconds;
    int distanceUnit;
    std::optional<double> expected;
};

TEST(StretchTime, SpeedsPerHour)
{
    const SpeedCase cases[] = {
        {"km/h", 1000, 120, 1000, 30.0},
        {"not rounded to whole units", 700, 75, 1000, 33.6},
        {"miles per hour", 1609, 60, 1609, 60.0},
        {"a long stretch in floating point", 2000000, 1, 1000, 7200000.0},
        {"no duration gives no speed", 500, 0, 1000, std::nullopt},
        {"a negative time gives no speed", 500, -5, 1000, std::nullopt},
        {"a missing time gives no speed", 500, std::nullopt, 1000, std::nullopt},
        {"a missing length gives no speed", std::nullopt, 60, 1000, std::nullopt},
        {"no distance unit gives no speed", 500, 60, 0, std::nullopt},
    };
    for (const SpeedCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> speed = StretchSpeed(c.metres, c.seconds, c.distanceUnit);
        ASSERT_EQ(speed.has_value(), c.expected.has_value());
        if (speed) {
            EXPECT_DOUBLE_EQ(*speed, *c.expected);
        }
    }
}

} // namespace

namespace {

// A row of five stops' records: ordinary times, then each with one change.
std::vector<stopinfo> OrdinaryRow()
{
    std::vector<stopinfo> row(5);
    for (int i = 0; i < 5; ++i) {
        stopinfo &stop = row[static_cast<std::size_t>(i)];
        stop.MAA = 30000 + 200 * i;
        stop.MLA = stop.MAA + 30 + i;
        stop.TDMA = static_cast<int16_t>(10 + i);
    }
    return row;
}

} // namespace

// The seconds a speed takes are the row's stretch times where those are above
// 0, and 0 wherever a time is missing, the duration is none or negative, or
// the time lies beyond int: with every single time of a row missing in turn,
// with times that run backwards, equal or beyond int.
TEST(StretchTime, RowSecondsAreThePositiveRowTimes)
{
    std::vector<std::pair<std::string, std::vector<stopinfo>>> rows = {{"ordinary", OrdinaryRow()}};
    for (int i = 0; i < 5; ++i) {
        const std::string at = " at " + std::to_string(i);
        std::vector<stopinfo> row = OrdinaryRow();
        row[static_cast<std::size_t>(i)].MAA = -1;
        rows.push_back({"no arrival" + at, row});
        row = OrdinaryRow();
        row[static_cast<std::size_t>(i)].MLA = -1;
        rows.push_back({"no departure" + at, row});
        row = OrdinaryRow();
        row[static_cast<std::size_t>(i)].TDMA = -1;
        rows.push_back({"no delay" + at, row});
        row = OrdinaryRow();
        row[static_cast<std::size_t>(i)].MAA = row[static_cast<std::size_t>(i)].MLA = 29000;
        rows.push_back({"backwards" + at, row});
        row = OrdinaryRow();
        row[static_cast<std::size_t>(i)].TDMA = 20000;
        rows.push_back({"a delay beyond the stretch" + at, row});
    }
    std::vector<stopinfo> row = OrdinaryRow();
    for (stopinfo &stop : row)
        stop.MAA = stop.MLA = 30000;
    rows.push_back({"no time anywhere", row});
    row = OrdinaryRow();
    for (std::size_t i = 0; i < row.size(); ++i) {
        // Each run the longest there is, each dwell back to 0.
        row[i].MAA = i == 0 ? 0 : std::numeric_limits<int32_t>::max();
        row[i].MLA = 0;
    }
    rows.push_back({"runs summing beyond int", row});

    for (const auto &[name, stops] : rows) {
        for (int type = SPEED_OPERATIONAL; type <= SPEED_MAXIMUM; ++type) {
            for (int count = 2; count <= static_cast<int>(stops.size()); ++count) {
                SCOPED_TRACE(name + ", type " + std::to_string(type) + ", " + std::to_string(count) + " stops");
                std::vector<std::optional<int>> times(static_cast<std::size_t>(count));
                RowStretchTimes(type, stops.data(), count, times.data());
                std::vector<int> seconds(static_cast<std::size_t>(count), -7);
                ASSERT_TRUE(RowStretchSeconds(type, stops.data(), count, seconds.data()));
                for (int k = 0; k < count; ++k) {
                    const std::optional<int> time = times[static_cast<std::size_t>(k)];
                    EXPECT_EQ(seconds[static_cast<std::size_t>(k)], time && *time > 0 ? *time : 0) << "stretch " << k;
                }
            }
        }
    }
    // Nothing for another type, or for a single stop.
    int untouched[2] = {-7, -7};
    EXPECT_FALSE(RowStretchSeconds(6, rows[0].second.data(), 2, untouched));
    EXPECT_FALSE(RowStretchSeconds(SPEED_OPERATIONAL, rows[0].second.data(), 1, untouched));
    EXPECT_EQ(untouched[0], -7);
    EXPECT_EQ(untouched[1], -7);
}

namespace {

// A row of count stops' records whose runs, dwells and delays vary stop by
// stop (a small linear congruence, the same every run).
std::vector<stopinfo> VaryingRow(int count, unsigned seed)
{
    std::vector<stopinfo> row(static_cast<std::size_t>(count));
    int clock = 20000;
    for (stopinfo &stop : row) {
        seed = seed * 1103515245u + 12345u;
        stop.MAA = clock + static_cast<int>(seed >> 20 & 0xFF);
        stop.MLA = stop.MAA + static_cast<int>(seed >> 12 & 0x3F);
        stop.TDMA = static_cast<int16_t>(seed >> 4 & 0x7F);
        clock = stop.MLA;
    }
    return row;
}

} // namespace

// Rows of many stops give the same seconds as their row times, stretch by
// stretch and for the whole section, whatever the row's length (a multiple
// of eight stretches or not), with one time, delay or run changed at each
// place in turn: missing, backwards, a delay beyond the stretch, a run
// beyond int.
TEST(StretchTime, LongRowSecondsAreThePositiveRowTimes)
{
    for (const int size : {10, 11, 17, 18, 23, 26, 33}) {
        std::vector<std::pair<std::string, std::vector<stopinfo>>> rows = {
            {"ordinary", VaryingRow(size, static_cast<unsigned>(size))}};
        for (int i = 0; i < size; ++i) {
            const std::string at = " at " + std::to_string(i);
            const auto changed = [&](const char *what, auto change) {
                std::vector<stopinfo> row = VaryingRow(size, static_cast<unsigned>(size));
                change(row[static_cast<std::size_t>(i)]);
                rows.push_back({what + at, row});
            };
            changed("no arrival", [](stopinfo &stop) { stop.MAA = -1; });
            changed("no departure", [](stopinfo &stop) { stop.MLA = -1; });
            changed("no delay", [](stopinfo &stop) { stop.TDMA = -1; });
            changed("backwards", [](stopinfo &stop) { stop.MAA = stop.MLA = 100; });
            changed("a delay beyond the stretch", [](stopinfo &stop) { stop.TDMA = 30000; });
            changed("a time far on", [](stopinfo &stop) { stop.MAA = stop.MLA = std::numeric_limits<int32_t>::max(); });
        }
        std::vector<stopinfo> row = VaryingRow(size, static_cast<unsigned>(size));
        for (std::size_t i = 0; i < row.size(); ++i) {
            row[i].MAA = i == 0 ? 0 : std::numeric_limits<int32_t>::max();
            row[i].MLA = 0;
        }
        rows.push_back({"runs summing beyond int", row});

        for (const auto &[name, stops] : rows) {
            for (int type = SPEED_OPERATIONAL; type <= SPEED_MAXIMUM; ++type) {
                for (int count = 2; count <= size; ++count) {
                    SCOPED_TRACE(name + ", type " + std::to_string(type) + ", " + std::to_string(count) + " of " +
                                 std::to_string(size) + " stops");
                    std::vector<std::optional<int>> times(static_cast<std::size_t>(count));
                    RowStretchTimes(type, stops.data(), count, times.data());
                    std::vector<int> seconds(static_cast<std::size_t>(count) + 1, -7);
                    ASSERT_TRUE(RowStretchSeconds(type, stops.data(), count, seconds.data()));
                    for (int k = 0; k < count; ++k) {
                        const std::optional<int> time = times[static_cast<std::size_t>(k)];
                        ASSERT_EQ(seconds[static_cast<std::size_t>(k)], time && *time > 0 ? *time : 0) << "stretch " << k;
                    }
                    EXPECT_EQ(seconds.back(), -7) << "written beyond the row";
                }
            }
        }
    }
}
