// Helpers for the trip database's tests: days that close themselves, a full
// day described for the base-file builder, a check that a loaded day says
// what its description said, and snapshots of a directory's files.
#pragma once

#include "dbfiles/qdb.h"
#include "tools/BaseFileBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "support/TempDir.h"

namespace qdbtest {

struct QdbCloser {
    void operator()(day *d) const { qdb_close(d); }
};
using QdbPtr = std::unique_ptr<day, QdbCloser>;

// A day of 5 modules, 2 beacons and 3 trips in which every field of the
// schema has its own value, so that a field read into the wrong place shows.
inline builder::BaseFileDescription FullDay()
{
    builder::BaseFileDescription d;
    d.company = "Quelbar Transport";
    d.line = "12";
    d.route = "3";
    d.date = 20080617; // Tuesday of ISO week 25 of 2008
    d.timetable_name = "Summer 2008";
    d.valid_from = 20080601;
    d.valid_until = 20080831;
    d.default_days = {true, true, true, true, true, false, false};

    const char *names[5] = {"Central Station", "Market", "Town Hall", "Hospital", "Harbour"};
    const char *short_names[5] = {"CS", "MK", "TH", "HO", "HB"};
    for (int m = 0; m < 5; ++m) {
        builder::ModuleDescription module;
        module.stop_id = 1000 + m;
        module.distance = 700 * m;
        module.name = names[m];
        module.short_name = short_names[m];
        module.ns = 3120000 + 100 * m;
        module.ew = -261234 - 10 * m;
        module.geo_x = 1.5f + m;
        module.geo_y = -2.25f * m;
        module.geo_radius = m == 4 ? std::nanf("") : 12.5f;
        d.modules.push_back(module);
    }
    d.beacons = {{501, 350}, {502, 2100}};

    for (int t = 0; t < 3; ++t) {
        builder::TripDescription trip;
        trip.trip_id = 7001 + t;
        trip.shift = 11 + t;
        trip.observed_shift = 21 + t;
        trip.driver_id = 31 + t;
        trip.vehicle_id = 41 + t;
        trip.flags = {t != 1, true, t == 2, false};
        trip.flag_comments = {"recognised", "", t == 2 ? "bad clock" : "", "exactly thirty-two characters..."};
        trip.first_stop = t == 1 ? 1 : 0;
        trip.last_stop = t == 1 ? 3 : 4;
        trip.vehicle_seats = 40;
        trip.vehicle_stands = 60 + t;
        trip.vehicle_max_load = t == 0 ? builder::MISSING16 : 95;
        trip.trip_source_filename = "src_" + std::to_string(t) + ".dat";
        trip.begin_odometer_value = 100000 + t;
        trip.end_odometer_value = 100500 + t;
        trip.begin_time = 25000 + t;
        trip.end_time = 28000 + t;
        trip.inherited = t == 1 ? 3 : builder::MISSING16;
        trip.bequeathed = t == 1 ? 2 : builder::MISSING16;
        for (int m = 0; m < 5; ++m) {
            builder::StopEventDescription stop;
            int base = 25200 + 3600 * t + 300 * m;
            stop.mat = base;
            stop.mlt = base + 30;
            stop.maa = t == 2 && m == 2 ? builder::MISSING : base + 5;
            stop.mla = base + 40;
            stop.tsa = 10 + m;
            stop.tdsa = 20 + m;
            stop.tcsa = 30 + m;
            stop.tdma = 40 + m;
            stop.tcma = 50 + m;
            stop.npaa = m == 0 ? 0 : m;
            stop.npba = m == 4 ? 0 : 5 - m;
            stop.no_control_time_allowed = m == 3;
            trip.stops.push_back(stop);
        }
        trip.mpma = {25300 + 3600 * t, t == 0 ? builder::MISSING : 25900 + 3600 * t};
        d.trips.push_back(trip);
    }
    return d;
}

// Writes the description as the base file that its line, route and date name
// in dir, and returns its path (empty, with a test failure, when it fails).
inline std::string WriteDay(const builder::BaseFileDescription &description, const std::filesystem::path &dir)
{
    const char *name = qdb_filename(dir.c_str(), description.line.c_str(), description.route.c_str(),
                                    description.trips.empty() ? -1 : description.date);
    if (name == nullptr) {
        ADD_FAILURE() << qdb_error_message;
        return {};
    }
    std::string file = name;
    std::string error;
    if (!builder::WriteBaseFile(description, file, &error)) {
        ADD_FAILURE() << error;
        return {};
    }
    return file;
}

inline bool SameFloat(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Every accessor of the day against the description it was written from.
inline void ExpectDayMatches(Qdb_handle day, const builder::BaseFileDescription &d)
{
    ASSERT_NE(day, nullptr) << qdb_error_message;
    EXPECT_STREQ(qdb_company_name(day), d.company.c_str());
    EXPECT_STREQ(qdb_line_ID(day), d.line.c_str());
    EXPECT_STREQ(qdb_route_ID(day), d.route.c_str());
    EXPECT_EQ(qdb_date(day), d.date);
    ASSERT_EQ(qdb_nth(day), static_cast<int>(d.trips.size()));
    ASSERT_EQ(qdb_nmh(day), static_cast<int>(d.modules.size()));

    for (int m = 0; m < static_cast<int>(d.modules.size()); ++m) {
        SCOPED_TRACE("module " + std::to_string(m));
        const builder::ModuleDescription &module = d.modules[static_cast<size_t>(m)];
        EXPECT_EQ(qdb_module_company_code(day, m), module.stop_id);
        EXPECT_EQ(qdb_module_distance(day, m), module.distance);
        EXPECT_STREQ(qdb_module_name(day, m), module.name.c_str());
        EXPECT_STREQ(qdb_module_short_name(day, m), module.short_name.c_str());
        EXPECT_DOUBLE_EQ(qdb_module_NS(day, m), module.ns / 60000.0);
        EXPECT_DOUBLE_EQ(qdb_module_EW(day, m), module.ew / 60000.0);
        EXPECT_TRUE(SameFloat(qdb_module_X(day, m), module.geo_x)) << qdb_module_X(day, m);
        EXPECT_TRUE(SameFloat(qdb_module_Y(day, m), module.geo_y)) << qdb_module_Y(day, m);
        EXPECT_TRUE(SameFloat(qdb_module_radius(day, m), module.geo_radius)) << qdb_module_radius(day, m);
    }
    for (int b = 0; b < static_cast<int>(d.beacons.size()); ++b)
        EXPECT_EQ(qdb_beacon_code(day, b), d.beacons[static_cast<size_t>(b)].code) << "beacon " << b;

    auto count16 = [](int32_t stored) { return stored == builder::MISSING16 ? -1 : stored; };
    for (int t = 0; t < static_cast<int>(d.trips.size()); ++t) {
        SCOPED_TRACE("trip " + std::to_string(t));
        const builder::TripDescription &trip = d.trips[static_cast<size_t>(t)];
        EXPECT_EQ(qdb_trip_company_code(day, t), trip.trip_id);
        EXPECT_EQ(qdb_trip_shift(day, t), trip.shift);
        EXPECT_EQ(qdb_trip_observed_shift(day, t), trip.observed_shift);
        EXPECT_EQ(qdb_trip_driver_id(day, t), trip.driver_id);
        EXPECT_EQ(qdb_trip_vehicle_id(day, t), trip.vehicle_id);
        EXPECT_EQ(qdb_trip_vehicle_max_load(day, t), count16(trip.vehicle_max_load));
        EXPECT_EQ(qdb_trip_source_begin_odo(day, t), trip.begin_odometer_value);
        EXPECT_EQ(qdb_trip_source_end_odo(day, t), trip.end_odometer_value);
        EXPECT_EQ(qdb_trip_source_begin_time(day, t), trip.begin_time);
        EXPECT_EQ(qdb_trip_source_end_time(day, t), trip.end_time);
        EXPECT_STREQ(qdb_trip_source_filename(day, t), trip.trip_source_filename.c_str());
        int last = trip.last_stop == builder::MISSING ? static_cast<int>(d.modules.size()) - 1 : trip.last_stop;
        EXPECT_EQ(qdb_trip_nml(day, t), trip.first_stop);
        EXPECT_EQ(qdb_trip_nmh(day, t), last);
        for (int f = 0; f < 4; ++f) {
            EXPECT_EQ(qdb_trip_flag(day, t, f), trip.flags[static_cast<size_t>(f)] ? 1 : 0) << "flag " << f;
            EXPECT_STREQ(qdb_trip_flag_comment(day, t, f), trip.flag_comments[static_cast<size_t>(f)].c_str());
        }
        for (int m = trip.first_stop; m <= last; ++m) {
            SCOPED_TRACE("module " + std::to_string(m));
            const builder::StopEventDescription &stop = trip.stops[static_cast<size_t>(m)];
            EXPECT_EQ(qdb_stop_mat(day, t, m), stop.mat);
            EXPECT_EQ(qdb_stop_mlt(day, t, m), stop.mlt);
            EXPECT_EQ(qdb_stop_maa(day, t, m), stop.maa);
            EXPECT_EQ(qdb_stop_mla(day, t, m), stop.mla);
            EXPECT_EQ(qdb_stop_tsa(day, t, m), count16(stop.tsa));
            EXPECT_EQ(qdb_stop_tdsa(day, t, m), count16(stop.tdsa));
            EXPECT_EQ(qdb_stop_tcsa(day, t, m), count16(stop.tcsa));
            EXPECT_EQ(qdb_stop_tdma(day, t, m), count16(stop.tdma));
            EXPECT_EQ(qdb_stop_tcma(day, t, m), count16(stop.tcma));
        }
        for (int b = 0; b < static_cast<int>(d.beacons.size()); ++b) {
            int32_t expected = b < static_cast<int>(trip.mpma.size()) ? trip.mpma[static_cast<size_t>(b)] : -1;
            EXPECT_EQ(qdb_beacon_mpma(day, t, b), expected) << "beacon " << b;
        }
    }
}

// Whether a message is the expected one, in which "%f" stands for file and a
// trailing "*" matches any rest.
inline bool MessageMatches(const std::string &message, std::string expected, const std::string &file)
{
    for (size_t at = expected.find("%f"); at != std::string::npos; at = expected.find("%f", at + file.size()))
        expected.replace(at, 2, file);
    if (!expected.empty() && expected.back() == '*')
        return message.rfind(expected.substr(0, expected.size() - 1), 0) == 0;
    return message == expected;
}

// Every regular file below dir with its bytes.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path &dir)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(dir).string()] = testing_support::ReadFileBytes(entry.path());
    return files;
}

// Writes description as file and loads it: with number 0 it must load;
// otherwise it must be refused with that error number and a message that
// MessageMatches expected. Either way the directory's files stay as they were.
inline void ExpectLoadOfWritten(const builder::BaseFileDescription &description, const std::string &file, int number,
                                const std::string &expected)
{
    std::string error;
    ASSERT_TRUE(builder::WriteBaseFile(description, file, &error)) << error;
    const std::filesystem::path dir = std::filesystem::path(file).parent_path();
    const auto before = Snapshot(dir);
    qdb_error_number = 0;
    QdbPtr d(qdb_load(file.c_str()));
    if (number == 0) {
        EXPECT_NE(d, nullptr) << qdb_error_message;
    } else {
        EXPECT_EQ(d, nullptr);
        EXPECT_EQ(qdb_error_number, number);
        EXPECT_TRUE(MessageMatches(qdb_error_message, expected, file)) << qdb_error_message;
    }
    EXPECT_EQ(Snapshot(dir), before);
}

// Writes rounds damaged copies of the full day's file (written by WriteDay
// into file) over file, one after another, calling visit(round) after each:
// bytes of the values and of the item tree changed at many places (most in
// the values at the end, some in the tree before them, some in the modules'
// and beacons' values), and every sixth the file cut short.
inline void ForEachDamagedFullDay(const std::string &file, int rounds, const std::function<void(int round)> &visit)
{
    const std::string good = testing_support::ReadFileBytes(file);
    ASSERT_GT(good.size(), 1000u);
    // The modules' values (from the first one's stop id, 1000 as Int32) and
    // the beacons' after them.
    const size_t modules_at = good.find(std::string("\0\0\x03\xe8", 4));
    ASSERT_NE(modules_at, std::string::npos);
    ASSERT_NE(good.find("Central Station", modules_at), std::string::npos);
    const size_t modules_size = std::min<size_t>(5 * 68 + 2 * 7, good.size() - modules_at);

    uint64_t state = 99;
    auto next = [&state](size_t below) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<size_t>((state >> 33) % below);
    };
    for (int round = 0; round < rounds; ++round) {
        std::string bytes = good;
        if (round % 6 == 5) {
            bytes.resize(next(good.size()));
        } else {
            int changes = 1 + static_cast<int>(next(4));
            for (int k = 0; k < changes; ++k) {
                size_t at = round % 3 == 0   ? next(good.size())
                            : round % 3 == 1 ? good.size() - 1 - next(good.size() / 2)
                                             : modules_at + next(modules_size);
                bytes[at] = static_cast<char>(next(256));
            }
        }
        ASSERT_TRUE(testing_support::WriteFileBytes(file, bytes));
        visit(round);
    }
}

} // namespace qdbtest
