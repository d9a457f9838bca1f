// The trip database in memory: creating days, the handle check, the range
// checks of every accessor, the setters and the loads from raw counts.
#include "QdbTestSupport.h"

#include "dbfiles/qdbInt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using qdbtest::QdbPtr;

// Builds the default day used by the accessor tests: 3 trips, 5 modules and 2 beacons. The range
// messages expected below come from these counts: trips [0..2], modules [0..4] and beacons [0..1].
QdbPtr NewDay(int nth = 3, int nmh = 5, int nbh = 2)
{
    return QdbPtr(qdb_new("data/L12", "Quelbar Transport", "12", "3", 20080617, nth, nmh, nbh));
}

// ---- qdb_new -----------------------------------------------------------------

struct NewCase {
    const char *name;
    const char *company;
    const char *line;
    const char *route;
    int date, nth, nmh, nbh;
    // Whether qdb_new is expected to return a day. A refused case must leave error number 33 and a
    // message that begins with "qdb_new: bad arguments (".
    bool accepted;
};

// Kept as named strings so that the table can hold their c_str pointers. They are defined before
// kNewCases, so they are built first within this translation unit. The cases show that 30
// characters of company name are accepted and 31 are refused.
const std::string kThirtyOne(31, 'c');
const std::string kThirty(30, 'c');

// The accepted cases mark the edges of what qdb_new takes. Date -1 is accepted only together with
// trips -1 (a virtual route). At least 2 modules are needed, counts go up to 32767 (32768 is
// refused) and IDs up to 8 characters. Null or empty strings are refused, and so are IDs that look
// like path parts or hold control characters.
const NewCase kNewCases[] = {
    {"normal day", "Quelbar Transport", "12", "3", 20080617, 3, 5, 2, true},
    {"virtual route", "Quelbar Transport", "12", "3", -1, -1, 5, 0, true},
    {"two modules, no beacons", "Q", "1", "1", 20080617, 1, 2, 0, true},
    {"company of 30 characters", kThirty.c_str(), "12", "3", 20080617, 1, 2, 0, true},
    {"IDs of 8 characters", "Q", "12345678", "ABCDEFGH", 20080617, 1, 2, 0, true},
    {"largest counts", "Q", "1", "1", 20080617, 1, 32767, 32767, true},
    {"one module", "Q", "12", "3", 20080617, 3, 1, 0, false},
    {"date -1 with trips", "Q", "12", "3", -1, 5, 5, 0, false},
    {"no trips with a date", "Q", "12", "3", 20080617, -1, 5, 0, false},
    {"zero trips", "Q", "12", "3", 20080617, 0, 5, 0, false},
    {"negative date with trips", "Q", "12", "3", -20080617, 3, 5, 0, false},
    {"company of 31 characters", kThirtyOne.c_str(), "12", "3", 20080617, 1, 2, 0, false},
    {"empty company", "", "12", "3", 20080617, 1, 2, 0, false},
    {"null company", nullptr, "12", "3", 20080617, 1, 2, 0, false},
    {"line of 9 characters", "Q", "123456789", "3", 20080617, 1, 2, 0, false},
    {"empty route", "Q", "12", "", 20080617, 1, 2, 0, false},
    {"null line", "Q", nullptr, "3", 20080617, 1, 2, 0, false},
    {"negative beacons", "Q", "12", "3", 20080617, 1, 2, -1, false},
    {"too many trips", "Q", "12", "3", 20080617, 32768, 2, 0, false},
    {"too many modules", "Q", "12", "3", 20080617, 1, 32768, 0, false},
    {"too many beacons", "Q", "12", "3", 20080617, 1, 2, 32768, false},
    {"line ../x", "Q", "../x", "3", 20080617, 1, 2, 0, false},
    {"line with a slash", "Q", "1/2", "3", 20080617, 1, 2, 0, false},
    {"route with a backslash", "Q", "12", "a\\b", 20080617, 1, 2, 0, false},
    {"line .", "Q", ".", "3", 20080617, 1, 2, 0, false},
    {"route ..", "Q", "12", "..", 20080617, 1, 2, 0, false},
    {"route .. after underscores", "Q", "12", "__..", 20080617, 1, 2, 0, false},
    {"line with a tab", "Q", "1\t2", "3", 20080617, 1, 2, 0, false},
    {"line with DEL", "Q", "1\x7f", "3", 20080617, 1, 2, 0, false},
};

TEST(QdbNew, AcceptsOnlyValidArguments)
{
    for (const NewCase &c : kNewCases) {
        SCOPED_TRACE(c.name);
        QdbPtr d(qdb_new("dir", c.company, c.line, c.route, c.date, c.nth, c.nmh, c.nbh));
        if (c.accepted) {
            ASSERT_NE(d, nullptr) << qdb_error_message;
            EXPECT_EQ(qdb_nth(d.get()), c.nth);
            EXPECT_EQ(qdb_nmh(d.get()), c.nmh);
            EXPECT_EQ(qdb_date(d.get()), c.date);
        } else {
            EXPECT_EQ(d, nullptr);
            EXPECT_EQ(qdb_error_number, 33);
            // rfind starting at position 0 can only match at the start, so this checks that the
            // message begins with the prefix.
            EXPECT_EQ(std::string(qdb_error_message).rfind("qdb_new: bad arguments (", 0), 0u) << qdb_error_message;
        }
    }
}

TEST(QdbNew, BadArgumentsMessageNamesEveryArgument)
{
    // One module is the only bad argument here, yet the message lists all seven arguments, with
    // the strings quoted.
    EXPECT_EQ(qdb_new("dir", "Q", "12", "3", 20080617, 3, 1, 0), nullptr);
    EXPECT_STREQ(qdb_error_message, "qdb_new: bad arguments (Company_name=\"Q\", Line_ID=\"12\", Route_ID=\"3\", "
                                    "Date=20080617, Nth=3, Nmh=1, Nbh=0)");
}

TEST(QdbNew, DropsLeadingUnderscoresOfIds)
{
    const struct {
        const char *given, *held;
    } cases[] = {{"___7", "7"}, {"____", "_"}, {"_", "_"}, {"7_", "7_"}, {"__A_B", "A_B"}, {"12", "12"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        // A null base directory is accepted; the same text is passed as both line and route, so
        // both IDs go through the same stripping.
        QdbPtr d(qdb_new(nullptr, "Q", c.given, c.given, 20080617, 1, 2, 0));
        ASSERT_NE(d, nullptr) << qdb_error_message;
        EXPECT_STREQ(qdb_line_ID(d.get()), c.held);
        EXPECT_STREQ(qdb_route_ID(d.get()), c.held);
    }
}

TEST(QdbNew, EveryValueStartsMissing)
{
    QdbPtr d(qdb_new(nullptr, "Quelbar Transport", "12", "3", 20080617, 2, 4, 1));
    ASSERT_NE(d, nullptr) << qdb_error_message;
    EXPECT_STREQ(qdb_company_name(d.get()), "Quelbar Transport");
    // No base directory means the current directory.
    EXPECT_STREQ(qdb_current_filename(d.get()), "./T______12_______3_2008_251.qdb");
    for (int m = 0; m < 4; ++m) {
        // Missing markers differ by type: -1 for integer fields, "" for names, 0.0 for the NS and
        // EW coordinates, and NaN for X, Y and radius.
        EXPECT_EQ(qdb_module_company_code(d.get(), m), -1);
        EXPECT_EQ(qdb_module_distance(d.get(), m), -1);
        EXPECT_STREQ(qdb_module_name(d.get(), m), "");
        EXPECT_STREQ(qdb_module_short_name(d.get(), m), "");
        EXPECT_EQ(qdb_module_NS(d.get(), m), 0.0);
        EXPECT_EQ(qdb_module_EW(d.get(), m), 0.0);
        EXPECT_TRUE(std::isnan(qdb_module_X(d.get(), m)));
        EXPECT_TRUE(std::isnan(qdb_module_Y(d.get(), m)));
        EXPECT_TRUE(std::isnan(qdb_module_radius(d.get(), m)));
    }
    // Beacons start with code -1, the same as modules.
    EXPECT_EQ(qdb_beacon_code(d.get(), 0), -1);
    for (int t = 0; t < 2; ++t) {
        // Every integer trip accessor reports -1 for a value that was never set.
        for (auto accessor : {qdb_trip_company_code, qdb_trip_shift, qdb_trip_driver_id, qdb_trip_vehicle_id,
                              qdb_trip_observed_shift, qdb_trip_vehicle_max_load, qdb_trip_source_begin_odo,
                              qdb_trip_source_end_odo, qdb_trip_source_begin_time, qdb_trip_source_end_time})
            EXPECT_EQ(accessor(d.get(), t), -1);
        EXPECT_STREQ(qdb_trip_source_filename(d.get(), t), "");
        // A fresh trip has no loads (nml 0). Its nmh reads 3, one less than the day's 4 modules.
        EXPECT_EQ(qdb_trip_nml(d.get(), t), 0);
        EXPECT_EQ(qdb_trip_nmh(d.get(), t), 3);
        // Flags are numbered 0 to 3; each starts cleared with an empty comment.
        for (int f = 0; f < 4; ++f) {
            EXPECT_EQ(qdb_trip_flag(d.get(), t, f), 0);
            EXPECT_STREQ(qdb_trip_flag_comment(d.get(), t, f), "");
        }
        // Every stop time and count accessor gives -1 at every module before anything is set.
        for (int m = 0; m < 4; ++m)
            for (auto accessor : {qdb_stop_mat, qdb_stop_mlt, qdb_stop_maa, qdb_stop_mla, qdb_stop_tsa, qdb_stop_tdsa,
                                  qdb_stop_tcsa, qdb_stop_tdma, qdb_stop_tcma})
                EXPECT_EQ(accessor(d.get(), t, m), -1);
        // The beacon passage value of every trip starts at -1 too.
        EXPECT_EQ(qdb_beacon_mpma(d.get(), t, 0), -1);
    }
}

// Every record of every trip as qdb_new leaves it: all missing, the record
// after the last module all zero, the trip over the whole route.
void ExpectFreshRecords(const day *d, const char *when)
{
    // A default-constructed stopinfo is taken as the missing record that every module's record
    // must equal.
    const stopinfo missing{};
    // All thirteen fields are zero; only the extra record after the last module must look like
    // this.
    const stopinfo zero{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (const qdb_trip &trip : d->dy_trips) {
        // Each trip holds nmh + 1 records: one per module plus the zero record after them.
        ASSERT_EQ(trip.stops.size(), static_cast<size_t>(d->dy_nmh) + 1) << when;
        ASSERT_EQ(trip.beacons.size(), static_cast<size_t>(d->dy_nbh)) << when;
        EXPECT_EQ(trip.first_stop, 0) << when;
        EXPECT_EQ(trip.last_stop, d->dy_nmh - 1) << when;
        // The 32-bit trip fields start as QDB_NO_VALUE, while the 16-bit ones below start as -1.
        for (int32_t v : {trip.trip_id, trip.shift, trip.driver_id, trip.vehicle_id, trip.observed_shift,
                          trip.begin_odometer_value, trip.end_odometer_value, trip.begin_time, trip.end_time})
            EXPECT_EQ(v, QDB_NO_VALUE) << when;
        for (int16_t v : {trip.vehicle_seats, trip.vehicle_stands, trip.vehicle_max_load, trip.inherited,
                          trip.bequeathed})
            EXPECT_EQ(v, -1) << when;
        for (uint8_t flag : trip.flags)
            EXPECT_EQ(flag, 0) << when;
        for (const auto &comment : trip.trip_flag_comments)
            EXPECT_STREQ(comment, "") << when;
        EXPECT_STREQ(trip.trip_source_filename, "") << when;
        for (size_t m = 0; m < trip.stops.size(); ++m) {
            // Picks the zero record for the last index and the missing record for every other.
            const stopinfo &expected = m + 1 == trip.stops.size() ? zero : missing;
            const stopinfo &s = trip.stops[m];
            // The thirteen fields are compared in a single expectation, so a failure names the
            // record index but not the field.
            EXPECT_TRUE(s.MAT == expected.MAT && s.MLT == expected.MLT && s.MAA == expected.MAA &&
                        s.MLA == expected.MLA && s.TSA == expected.TSA && s.TDSA == expected.TDSA &&
                        s.TCSA == expected.TCSA && s.TDMA == expected.TDMA && s.TCMA == expected.TCMA &&
                        s.NPAA == expected.NPAA && s.NPBA == expected.NPBA && s.NPA == expected.NPA &&
                        s.no_control_time_allowed == expected.no_control_time_allowed)
                << when << ", record " << m;
        }
        // Every beacon's passage value must be QDB_NO_VALUE.
        for (const beaconinfo &b : trip.beacons)
            EXPECT_EQ(b.MPMA, QDB_NO_VALUE) << when;
    }
}

// Overwrites every record and trip value, as loading a day does, so that a
// block or trip used again shows whether it was made fresh.
void Scribble(day *d)
{
    // Writes values that differ from every missing marker into each field. If a later qdb_new
    // reuses this memory without resetting it, ExpectFreshRecords will fail.
    for (qdb_trip &trip : d->dy_trips) {
        trip.trip_id = trip.shift = trip.driver_id = trip.vehicle_id = trip.observed_shift = 77;
        trip.begin_odometer_value = trip.end_odometer_value = trip.begin_time = trip.end_time = 78;
        trip.vehicle_seats = trip.vehicle_stands = trip.vehicle_max_load = trip.inherited = trip.bequeathed = 79;
        trip.first_stop = trip.last_stop = 1;
        for (uint8_t &flag : trip.flags)
            flag = 1;
        for (auto &comment : trip.trip_flag_comments)
            std::snprintf(comment, sizeof comment, "left");
        std::snprintf(trip.trip_source_filename, sizeof trip.trip_source_filename, "left");
        // Thirteen values, the last being no_control_time_allowed, so none of them matches a
        // missing or zero record.
        for (stopinfo &s : trip.stops)
            s = stopinfo{7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 1};
        for (beaconinfo &b : trip.beacons)
            b.MPMA = 4242;
    }
}

TEST(QdbNew, DaysMadeAfterClosedOnesStartMissingToo)
{
    // Sizes larger and smaller than the blocks of the days closed before,
    // several days open at once, and days closed on another thread.
    struct Size {
        int nth, nmh, nbh;
    };
    // The sizes mix larger and smaller blocks, repeat equal ones and include days without beacons.
    // Each new day may therefore land where a closed one was.
    const std::vector<Size> sizes = {{40, 30, 8}, {3, 5, 2}, {40, 30, 8}, {60, 31, 0}, {1, 2, 0}, {200, 30, 8},
                                     {39, 30, 8}, {2, 4, 1}, {120, 16, 0}, {200, 30, 8}};
    std::vector<QdbPtr> open;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const Size &z = sizes[i];
        QdbPtr d(qdb_new("dir", "Q", "12", "3", 20080617, z.nth, z.nmh, z.nbh));
        ASSERT_NE(d, nullptr) << qdb_error_message;
        ExpectFreshRecords(d.get(), ("day " + std::to_string(i)).c_str());
        Scribble(d.get());
        open.push_back(std::move(d));
        // Every third day closes the days still open, so at most three are open at once. Later
        // days are made after earlier ones were freed.
        if (i % 3 == 2)
            open.clear();
    }
    open.clear();
    // Three days are made and scribbled on another thread and then closed on this one. The days
    // made afterwards must still start missing.
    std::vector<QdbPtr> made_elsewhere(3);
    std::thread maker([&made_elsewhere] {
        for (QdbPtr &d : made_elsewhere) {
            d.reset(qdb_new("dir", "Q", "12", "3", 20080617, 50, 30, 8));
            if (d)
                Scribble(d.get());
        }
    });
    // Joined before the check, so all three results are written before they are read.
    maker.join();
    for (QdbPtr &d : made_elsewhere)
        ASSERT_NE(d, nullptr);
    made_elsewhere.clear();
    for (int i = 0; i < 4; ++i) {
        // Trip counts 45 to 48 are close to, but not equal to, the 50 trips made on the thread.
        QdbPtr d(qdb_new("dir", "Q", "12", "3", 20080617, 45 + i, 30, 8));
        ASSERT_NE(d, nullptr) << qdb_error_message;
        ExpectFreshRecords(d.get(), ("after the thread, day " + std::to_string(i)).c_str());
    }
}

// ---- Handle and range checks -------------------------------------------------

std::string InvalidHandleMessage(const char *operation, const void *handle)
{
    char text[200];
    // Builds the expected refusal text with %p, so the exact handle value appears in the message
    // the test compares against.
    std::snprintf(text, sizeof text, "%s: invalid Qdb_handle: %p", operation, handle);
    return text;
}

TEST(QdbHandle, NullOrForeignHandlesAreRefused)
{
    // Sixteen words, the first set and the rest zero, standing for memory that was never returned
    // by qdb_new.
    uint32_t not_a_day[16] = {0x12345678};
    for (Qdb_handle handle : {static_cast<Qdb_handle>(nullptr), reinterpret_cast<Qdb_handle>(not_a_day)}) {
        // Refusals are reported by kind of result. Integer getters return -6 and float getters
        // -6.0. Pointer getters return nullptr. Setters, save and close return 6. Every one sets
        // error number 6.
        EXPECT_EQ(qdb_nth(handle), -6);
        EXPECT_EQ(qdb_error_number, 6);
        EXPECT_EQ(qdb_error_message, InvalidHandleMessage("qdb_nth", handle));
        EXPECT_EQ(qdb_line_ID(handle), nullptr);
        EXPECT_EQ(qdb_error_message, InvalidHandleMessage("qdb_line_ID", handle));
        EXPECT_EQ(qdb_module_X(handle, 0), -6.0f);
        EXPECT_EQ(qdb_stop_mat(handle, 0, 0), -6);
        EXPECT_EQ(qdb_error_message, InvalidHandleMessage("qdb_stop_mat", handle));
        EXPECT_EQ(qdb_set_trip_flag(handle, 0, 0, 1), 6);
        EXPECT_EQ(qdb_save(handle), 6);
        EXPECT_EQ(qdb_current_filename(handle), nullptr);
        EXPECT_EQ(qdb_close(handle), 6);
        EXPECT_EQ(qdb_error_message, InvalidHandleMessage("qdb_close", handle));
    }
}

struct RangeCase {
    const char *name;
    // Wraps one call so that every case returns an int. Pointer getters map null to
    // -qdb_error_number, and setters, which return a positive number, are negated, so every
    // refusal reads as -33.
    int (*call)(Qdb_handle);
    const char *message;
};

// Each message's range comes from NewDay's counts. The cases also cover setters whose value check
// comes before the trip check, as the existing comment on those cases notes.
const RangeCase kRangeCases[] = {
    {"module below 0", [](Qdb_handle d) { return qdb_module_distance(d, -1); },
     "qdb_get_module: bad Module_number (-1), range is [0..4]"},
    {"module past the last", [](Qdb_handle d) { return qdb_module_company_code(d, 5); },
     "qdb_get_module: bad Module_number (5), range is [0..4]"},
    {"module name", [](Qdb_handle d) { return qdb_module_name(d, 7) ? 0 : -qdb_error_number; },
     "qdb_get_module: bad Module_number (7), range is [0..4]"},
    {"module coordinate", [](Qdb_handle d) { return static_cast<int>(qdb_module_NS(d, 5)); },
     "qdb_get_module: bad Module_number (5), range is [0..4]"},
    {"beacon", [](Qdb_handle d) { return qdb_beacon_code(d, 2); },
     "qdb_get_beacon: bad Beacon_number (2), range is [0..1]"},
    {"trip below 0", [](Qdb_handle d) { return qdb_trip_shift(d, -1); },
     "qdb_get_trip: bad Trip_number (-1), range is [0..2]"},
    {"trip past the last", [](Qdb_handle d) { return qdb_trip_nml(d, 3); },
     "qdb_get_trip: bad Trip_number (3), range is [0..2]"},
    {"trip of a stop", [](Qdb_handle d) { return qdb_stop_mla(d, 3, 0); },
     "qdb_get_trip: bad Trip_number (3), range is [0..2]"},
    {"flag", [](Qdb_handle d) { return qdb_trip_flag(d, 0, 4); },
     "qdb_trip_flag: bad Which_flag (4), valid range is 0..3"},
    {"flag comment", [](Qdb_handle d) { return qdb_trip_flag_comment(d, 0, -1) ? 0 : -qdb_error_number; },
     "qdb_trip_flag_comment: bad Which_flag (-1), valid range is 0..3"},
    {"stop module", [](Qdb_handle d) { return qdb_stop_tcma(d, 0, 5); },
     "qdb_get_stop_info (qdb_stop_tcma): bad Module_number (5), range is [0..4]"},
    {"beacon of a trip", [](Qdb_handle d) { return qdb_beacon_mpma(d, 1, 2); },
     "qdb_get_beacon_info: bad Beacon_number (2), range is [0..1]"},
    {"position too large", [](Qdb_handle d) { return -qdb_define_module(d, 1, 1, "A", "A", 0x800000); },
     "qdb_define_module: bad Position (8388608) specified for module 1"},
    {"negative position", [](Qdb_handle d) { return -qdb_define_module(d, 1, 1, "A", "A", -1); },
     "qdb_define_module: bad Position (-1) specified for module 1"},
    {"coordinates beyond 32 bits", [](Qdb_handle d) { return -qdb_define_module_location(d, 0, 40000, 0, 0, 0, 0); },
     "qdb_define_module_location: bad coordinates (NS=40000.000000, EW=0.000000) for module 0"},
    {"coordinate not a number", [](Qdb_handle d) { return -qdb_define_module_location(d, 0, 0, NAN, 0, 0, 0); },
     "qdb_define_module_location: bad coordinates (NS=0.000000, EW=nan) for module 0"},
    {"flag value 2", [](Qdb_handle d) { return -qdb_set_trip_flag(d, 0, 0, 2); },
     "qdb_check_boolean: bad value for Boolean(2), allowed range is 0..1."},
    // The value is checked before the trip number.
    {"flag value before trip", [](Qdb_handle d) { return -qdb_set_commented_trip_flag(d, 99, 0, 2, "x"); },
     "qdb_check_boolean: bad value for Boolean(2), allowed range is 0..1."},
    {"flag setter trip", [](Qdb_handle d) { return -qdb_set_commented_trip_flag(d, 99, 0, 1, "x"); },
     "qdb_get_trip: bad Trip_number (99), range is [0..2]"},
    {"flag setter which", [](Qdb_handle d) { return -qdb_set_trip_flag(d, 0, 4, 1); },
     "qdb_set_trip_flag: bad Which_flag (4), valid range is 0..3"},
};

TEST(QdbAccessors, OutOfRangeArgumentsGiveTheirMessages)
{
    // All cases share one day. Each call is refused, so no case changes what the next one sees.
    QdbPtr d = NewDay();
    ASSERT_NE(d, nullptr) << qdb_error_message;
    for (const RangeCase &c : kRangeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(d.get()), -33);
        EXPECT_EQ(qdb_error_number, 33);
        EXPECT_STREQ(qdb_error_message, c.message);
    }
}

TEST(QdbAccessors, VirtualRouteWithoutTripsHasNoTrips)
{
    QdbPtr d(qdb_new("dir", "Q", "12", "3", -1, -1, 3, 0));
    ASSERT_NE(d, nullptr) << qdb_error_message;
    // A virtual route reports -1 trips, so its trip range is [0..-2] and every trip number is
    // refused.
    EXPECT_EQ(qdb_nth(d.get()), -1);
    EXPECT_EQ(qdb_trip_shift(d.get(), 0), -33);
    EXPECT_STREQ(qdb_error_message, "qdb_get_trip: bad Trip_number (0), range is [0..-2]");
}

// ---- Setters -----------------------------------------------------------------

TEST(QdbSetters, FlagsAndCommentsAreSetAndKept)
{
    QdbPtr d = NewDay();
    ASSERT_NE(d, nullptr);
    // The comment is longer than 32 characters, so only its first 32 are kept.
    const std::string long_comment = "a comment that is longer than thirty-two characters";
    ASSERT_EQ(qdb_set_commented_trip_flag(d.get(), 1, QDB_DONT_USE_TIMES, 1, long_comment.c_str()), 0);
    EXPECT_EQ(qdb_trip_flag(d.get(), 1, QDB_DONT_USE_TIMES), 1);
    EXPECT_EQ(qdb_trip_flag_comment(d.get(), 1, QDB_DONT_USE_TIMES), long_comment.substr(0, 32));
    // The plain setter keeps the comment.
    ASSERT_EQ(qdb_set_trip_flag(d.get(), 1, QDB_DONT_USE_TIMES, 0), 0);
    EXPECT_EQ(qdb_trip_flag(d.get(), 1, QDB_DONT_USE_TIMES), 0);
    EXPECT_EQ(qdb_trip_flag_comment(d.get(), 1, QDB_DONT_USE_TIMES), long_comment.substr(0, 32));
    // Other trips and flags are untouched; a null comment clears.
    EXPECT_EQ(qdb_trip_flag(d.get(), 0, QDB_DONT_USE_TIMES), 0);
    // Setting a flag on trip 1 leaves that trip's other flag comments empty.
    EXPECT_STREQ(qdb_trip_flag_comment(d.get(), 1, QDB_DONT_USE_PASSENGERS), "");
    ASSERT_EQ(qdb_set_commented_trip_flag(d.get(), 1, QDB_DONT_USE_TIMES, 1, nullptr), 0);
    EXPECT_STREQ(qdb_trip_flag_comment(d.get(), 1, QDB_DONT_USE_TIMES), "");
}

TEST(QdbSetters, DefineModuleCutsNamesAndDropsTheObjectList)
{
    QdbPtr d = NewDay();
    ASSERT_NE(d, nullptr);
    // Fills the object list by hand so that the test can see qdb_define_module empty it and reset
    // the kind count to 0.
    d->dy_objects.resize(3);
    d->dy_object_kinds = 3;
    // Company code -17 and position 0x7fffff, the largest position accepted, are both stored as
    // given. The long name is cut to 30 characters and the short name to 2.
    ASSERT_EQ(qdb_define_module(d.get(), 2, -17, "A stop name of more than thirty characters", "ABC", 0x7fffff), 0);
    EXPECT_EQ(qdb_module_company_code(d.get(), 2), -17);
    EXPECT_EQ(qdb_module_distance(d.get(), 2), 0x7fffff);
    EXPECT_STREQ(qdb_module_name(d.get(), 2), "A stop name of more than thirt");
    EXPECT_STREQ(qdb_module_short_name(d.get(), 2), "AB");
    EXPECT_TRUE(d->dy_objects.empty());
    EXPECT_EQ(d->dy_object_kinds, 0);
}

TEST(QdbSetters, LocationIsStoredInDegreesTimes60000TruncatedTowardZero)
{
    const struct {
        double degrees;
        int32_t stored;
    } cases[] = {{52.123456, 3127407}, {52.0, 3120000}, {-4.3539, -261234}, {-0.00001, 0}, {0.0000166, 0}};
    QdbPtr d = NewDay();
    ASSERT_NE(d, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.degrees);
        // EW is given as the negated degrees, so it must be stored as the negated value.
        ASSERT_EQ(qdb_define_module_location(d.get(), 1, c.degrees, -c.degrees, 1.25f, -2.5f, 30.0f), 0);
        EXPECT_EQ(d->dy_modules[1].NS, c.stored);
        EXPECT_EQ(d->dy_modules[1].EW, -c.stored);
        // The getter divides the stored value by 60000.
        EXPECT_DOUBLE_EQ(qdb_module_NS(d.get(), 1), c.stored / 60000.0);
    }
    EXPECT_EQ(qdb_module_X(d.get(), 1), 1.25f);
    EXPECT_EQ(qdb_module_Y(d.get(), 1), -2.5f);
    EXPECT_EQ(qdb_module_radius(d.get(), 1), 30.0f);
    // Writing the stored field directly: 3120000 / 60000 gives exactly 52.0.
    d->dy_modules[1].NS = 3120000;
    EXPECT_EQ(qdb_module_NS(d.get(), 1), 52.0);
}

// ---- A trip's records handed out ---------------------------------------------------

// A trip record whose stop range does not lie within its records (never
// loaded so, but made by a fault) is never handed out beyond them: one at a
// time and all at once give the same, and whatever is handed out lies within
// the trip's own records. The odd trip is the first, the middle or the last
// of the day, or the first and the last both (the later one's message is left).
TEST(QdbTripStops, AStopRangeBeyondTheRecordsIsNeverHandedOut)
{
    struct Case {
        const char *name;
        // A stop range is placed on the odd trips, from inside the route to far outside the six
        // records.
        int first, last; // the odd trips' stop range; their records are nmh + 1 = 6
    };
    const Case cases[] = {
        {"the whole route", 0, 4},      {"the record after the last stop", 0, 5},
        {"one past the records", 0, 6}, {"far past the records", 2, 300},
        {"first below 0", -2, 1},       {"both below 0", -3, -1},
        {"first above last", 3, 2},     {"first at the last record", 5, 5},
    };
    // The odd trips are the middle trip, the first, the last, or the first and the last together.
    const std::vector<std::vector<int>> oddTrips = {{1}, {0}, {2}, {0, 2}};
    for (const Case &c : cases) {
        for (const std::vector<int> &odd : oddTrips) {
            SCOPED_TRACE(std::string(c.name) + ", odd trips from " + std::to_string(odd.front()));
            QdbPtr d = NewDay(3, 5);
            ASSERT_NE(d, nullptr) << qdb_error_message;
            for (int o : odd) {
                d->dy_trips[static_cast<size_t>(o)].first_stop = static_cast<int16_t>(c.first);
                d->dy_trips[static_cast<size_t>(o)].last_stop = static_cast<int16_t>(c.last);
            }
            // One at a time, in trip order: what each gives and the message left last.
            qdb_stop_span alone[3];
            // What qdb_trip_stops returned for each trip; 0 means the span was handed out.
            int given[3] = {};
            std::string message;
            for (int t = 0; t < 3; ++t) {
                given[t] = qdb_trip_stops(d.get(), t, &alone[t]);
                if (given[t] != 0)
                    message = qdb_error_message;
            }
            qdb_stop_span all[3];
            // Starts at 2, a value that is neither 0 nor 1, so a slot left unwritten by
            // qdb_day_trip_stops shows up as a failure.
            uint8_t handed[3] = {2, 2, 2};
            // All at once leaves the last refusal's message again, not one set before.
            if (!message.empty())
                qdb_fail(0, "%s", "before");
            qdb_day_trip_stops(d.get(), 3, all, handed);
            if (!message.empty()) {
                EXPECT_EQ(std::string(qdb_error_message), message);
            }
            for (int t = 0; t < 3; ++t) {
                SCOPED_TRACE("trip " + std::to_string(t));
                // A trip is marked handed out (1) exactly when the one-at-a-time call handed it
                // out.
                EXPECT_EQ(handed[t], given[t] == 0 ? 1 : 0);
                if (given[t] != 0)
                    continue;
                EXPECT_EQ(all[t].records, alone[t].records);
                EXPECT_EQ(all[t].first, alone[t].first);
                EXPECT_EQ(all[t].last, alone[t].last);
                // An empty span has no records to bound.
                if (alone[t].first > alone[t].last)
                    continue;
                const qdb_trip &trip = d->dy_trips[static_cast<size_t>(t)];
                ASSERT_NE(alone[t].records, nullptr);
                EXPECT_GE(alone[t].records, trip.stops.begin());
                // The span's last record lies at records plus (last - first), so that pointer must
                // still lie before the end of the trip's own records.
                EXPECT_LT(alone[t].records + (alone[t].last - alone[t].first), trip.stops.end());
            }
        }
    }
}

// A sort table entry that leads past the day's trip records, or below them
// (never sorted so, but made by a fault), is refused, one at a time and all
// at once alike, and the day's other trips are handed out.
TEST(QdbTripStops, ASortEntryOutsideTheTripRecordsIsRefused)
{
    // 3 is one past the last of the 3 trip records; -1 and INT32_MIN lie below them.
    for (int32_t entry : {3, 4, -1, INT32_MIN}) {
        SCOPED_TRACE(entry);
        QdbPtr d = NewDay(3, 5);
        ASSERT_NE(d, nullptr) << qdb_error_message;
        // The sort table maps a sorted position to a trip record: position 0 to trip 2, position 2
        // to trip 0, and position 1 to the bad entry.
        d->dy_trip_sort.assign({2, entry, 0});
        qdb_stop_span alone;
        EXPECT_NE(qdb_trip_stops(d.get(), 1, &alone), 0);
        const std::string message = qdb_error_message;
        EXPECT_EQ(qdb_trip_stops(d.get(), 0, &alone), 0);
        // Position 0 hands out the records of trip 2, the trip the sort table names, not trip 0.
        EXPECT_EQ(alone.records, d->dy_trips[2].stops.begin() + alone.first);
        qdb_stop_span all[3];
        uint8_t handed[3] = {2, 2, 2};
        qdb_day_trip_stops(d.get(), 3, all, handed);
        EXPECT_EQ(handed[0], 1);
        EXPECT_EQ(handed[1], 0);
        EXPECT_EQ(handed[2], 1);
        // Position 2 hands out trip 0's records, even though the entry before it was refused.
        EXPECT_EQ(all[2].records, d->dy_trips[0].stops.begin() + all[2].first);
        EXPECT_EQ(std::string(qdb_error_message), message);
    }
}

// ---- Loads from raw counts -------------------------------------------------------

struct LoadCase {
    const char *name;
    int first, last;
    int16_t inherited;
    std::vector<int16_t> alighting, boarding; // by module, -1 missing
    // Each load follows from the one before: previous load minus those alighting at a module plus
    // those boarding there. In "counted trip": 0, 0 - 0 + 10 = 10, 10 - 3 + 5 = 12, 12 - 8 + 0 =
    // 4.
    std::vector<int32_t> loads;               // nmh + 1 values
};

// The cases expect the load before the first stop to be the inherited count plus those alighting
// there: 4 + 2 = 6. Modules outside the trip's range get no load, and a trip with no nonzero
// counts gets -1 throughout.
const LoadCase kLoadCases[] = {
    {"counted trip", 0, 2, -1, {0, 3, 8}, {10, 5, 0}, {0, 10, 12, 4}},
    {"inherited passengers", 0, 2, 3, {0, 3, 8}, {10, 5, 0}, {3, 13, 15, 7}},
    {"alighting at the first stop", 0, 2, 4, {2, 3, 8}, {10, 5, 0}, {6, 14, 16, 8}},
    {"trip over a part of the route", 1, 2, -1, {9, 0, 4}, {9, 4, 9}, {-1, 0, 4, 9}},
    {"missing counts count as zero", 0, 2, -1, {-1, 3, -1}, {10, -1, 1}, {0, 10, 7, 8}},
    {"no counts at all", 0, 2, 5, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1, -1}},
    {"only zero counts", 0, 2, 5, {0, 0, 0}, {0, 0, 0}, {-1, -1, -1, -1}},
    // Counts at the last stop alone do not make a counted trip.
    {"counts only at the last stop", 0, 1, -1, {0, 6, 0}, {0, 6, 0}, {-1, -1, -1, -1}},
};

TEST(QdbLoads, LoadsFollowTheRawCounts)
{
    for (const LoadCase &c : kLoadCases) {
        SCOPED_TRACE(c.name);
        qdb_trip trip;
        // One record more than the modules, matching the layout qdb_new gives a trip.
        trip.stops.resize(c.alighting.size() + 1);
        trip.first_stop = static_cast<int16_t>(c.first);
        trip.last_stop = static_cast<int16_t>(c.last);
        trip.inherited = c.inherited;
        for (size_t m = 0; m < c.alighting.size(); ++m) {
            trip.stops[m].NPAA = c.alighting[m];
            trip.stops[m].NPBA = c.boarding[m];
            // Presets every load to 1234, so the comparison shows every value qdb_compute_loads
            // wrote, including the -1 ones.
            trip.stops[m].NPA = 1234;
        }
        qdb_compute_loads(&trip, static_cast<int>(c.alighting.size()));
        std::vector<int32_t> loads;
        // Collects the loads of all records, including the one after the last module.
        for (const stopinfo &stop : trip.stops)
            loads.push_back(stop.NPA);
        EXPECT_EQ(loads, c.loads);
    }
}

} // namespace
