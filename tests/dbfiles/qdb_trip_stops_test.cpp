// A trip's stop records handed out at once (qdb_trip_stops) hold exactly what
// the checked accessors give one value at a time: on every day of a generated
// company (its virtual route included), on the busy and full days and on
// damaged files; and where the trip database refuses, both refuse. The same
// for a trip's balanced counts (qdb_trip_balanced_counts), whose divisor is
// the one trying every divisor finds, and its passing times at the beacons
// (qdb_trip_beacons).
#include "QdbTestSupport.h"
#include "dbfiles/support/LoaderChecks.h"

#include "support/BusyDay.h"
#include "tools/SampleCompany.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <string>
#include <vector>

namespace {

using qdbtest::QdbPtr;
using testing_support::TempDir;

using StopAccessor = int (*)(Qdb_handle, int, int);

// Pairs a checked accessor with a reader of the same field taken straight from a stopinfo record;
// name only labels failure messages.
struct StopField {
    const char *name;
    StopAccessor accessor;
    int (*read)(const stopinfo &);
};

const std::vector<StopField> &StopFields()
{
    // Built once on first use; the passenger count accessors take a fourth argument, passed as 0
    // here and as 1 in the balanced checks below, so they are wrapped to fit StopAccessor.
    static const std::vector<StopField> fields = {
        {"MAT", qdb_stop_mat, [](const stopinfo &s) { return int{s.MAT}; }},
        {"MLT", qdb_stop_mlt, [](const stopinfo &s) { return int{s.MLT}; }},
        {"MAA", qdb_stop_maa, [](const stopinfo &s) { return int{s.MAA}; }},
        {"MLA", qdb_stop_mla, [](const stopinfo &s) { return int{s.MLA}; }},
        {"TSA", qdb_stop_tsa, [](const stopinfo &s) { return int{s.TSA}; }},
        {"TDSA", qdb_stop_tdsa, [](const stopinfo &s) { return int{s.TDSA}; }},
        {"TCSA", qdb_stop_tcsa, [](const stopinfo &s) { return int{s.TCSA}; }},
        {"TDMA", qdb_stop_tdma, [](const stopinfo &s) { return int{s.TDMA}; }},
        {"TCMA", qdb_stop_tcma, [](const stopinfo &s) { return int{s.TCMA}; }},
        // The raw passenger counts and load.
        {"NPAA", [](Qdb_handle d, int t, int m) { return qdb_stop_npaa(d, t, m, 0); },
         [](const stopinfo &s) { return int{s.NPAA}; }},
        {"NPBA", [](Qdb_handle d, int t, int m) { return qdb_stop_npba(d, t, m, 0); },
         [](const stopinfo &s) { return int{s.NPBA}; }},
        {"NPA", [](Qdb_handle d, int t, int m) { return qdb_stop_npa(d, t, m, 0); },
         [](const stopinfo &s) { return int{s.NPA}; }},
    };
    return fields;
}

// The day's trips handed out at once (qdb_day_trip_stops) as one at a time.
void ExpectDayStopsAsOneAtATime(Qdb_handle day)
{
    // Clamped at zero so that an error return from qdb_nth, which is negative, gives empty vectors
    // rather than a huge size once cast to size_t.
    const int trips = std::max(qdb_nth(day), 0);
    std::vector<qdb_stop_span> all(static_cast<size_t>(trips));
    // Filled with 2, which is neither answer, so a trip that qdb_day_trip_stops never marks fails
    // the check below.
    std::vector<uint8_t> handed(static_cast<size_t>(trips), 2);
    qdb_day_trip_stops(day, trips, all.data(), handed.data());
    for (int trip = 0; trip < trips; ++trip) {
        const qdb_stop_span &together = all[static_cast<size_t>(trip)];
        qdb_stop_span alone;
        const bool given = qdb_trip_stops(day, trip, &alone) == 0;
        // Each trip must be marked 1 exactly where qdb_trip_stops alone succeeds and 0 where it
        // refuses.
        EXPECT_EQ(handed[static_cast<size_t>(trip)], given ? 1 : 0) << "trip " << trip;
        if (!given)
            continue;
        // Pointers are compared, so both calls must point into the same stored records, not into
        // copies that merely hold equal values.
        EXPECT_EQ(together.records, alone.records) << "trip " << trip;
        EXPECT_EQ(together.first, alone.first) << "trip " << trip;
        EXPECT_EQ(together.last, alone.last) << "trip " << trip;
        EXPECT_TRUE(std::equal(std::begin(together.flags), std::end(together.flags), std::begin(alone.flags)))
            << "trip " << trip;
    }
}

// Every trip of the day read both ways; returns the stop records compared.
long ExpectStopsAsTheAccessorsGive(Qdb_handle day)
{
    // The all-at-once span is checked first, before the per-field walk below stops early on its
    // first mismatch.
    ExpectDayStopsAsOneAtATime(day);
    long compared = 0;
    const int trips = qdb_nth(day);
    for (int trip = 0; trip < trips; ++trip) {
        qdb_stop_span stops;
        // A refused trip ends the day's walk; the records compared so far are still returned and
        // counted.
        if (qdb_trip_stops(day, trip, &stops) != 0) {
            ADD_FAILURE() << "trip " << trip << ": " << qdb_error_message;
            return compared;
        }
        // first and last are the trip's lowest and highest module numbers, both inclusive, and
        // at(m) takes a module number in that range.
        EXPECT_EQ(stops.first, qdb_trip_nml(day, trip)) << "trip " << trip;
        EXPECT_EQ(stops.last, qdb_trip_nmh(day, trip)) << "trip " << trip;
        for (int which = 0; which < QDB_TRIP_FLAG_COUNT; ++which)
            EXPECT_EQ(stops.flags[which], qdb_trip_flag(day, trip, which)) << "trip " << trip << " flag " << which;
        for (int m = stops.first; m <= stops.last; ++m) {
            for (const StopField &field : StopFields()) {
                if (field.read(stops.at(m)) != field.accessor(day, trip, m)) {
                    ADD_FAILURE() << field.name << " of trip " << trip << " at module " << m << ": "
                                  << field.read(stops.at(m)) << " read, " << field.accessor(day, trip, m)
                                  << " from the accessor";
                    // The first mismatch ends the day, so a damaged file cannot flood the output
                    // with one message per field and module.
                    return compared;
                }
            }
            ++compared;
        }
        // Just outside the trip's modules the accessors refuse.
        for (int m : {stops.first - 1, stops.last + 1}) {
            EXPECT_EQ(qdb_stop_mat(day, trip, m), -QDB_ERROR_BAD_ARGUMENT) << "trip " << trip << " module " << m;
            EXPECT_EQ(qdb_error_number, QDB_ERROR_BAD_ARGUMENT);
        }
    }
    return compared;
}

// Every trip's balanced counts read both ways; where the trip database
// refuses them at once, every balanced accessor of the trip refuses with the
// same error. Returns the modules compared.
long ExpectBalancedAsTheAccessorsGive(Qdb_handle day)
{
    long compared = 0;
    const int trips = qdb_nth(day);
    for (int trip = 0; trip < trips; ++trip) {
        // An empty string means the helper found nothing wrong with the trip's balancing divisor.
        EXPECT_EQ(loadercheck::BalancingDivisorTrouble(day, trip), "");
        qdb_balanced_span counts;
        // refused is the positive error code; each balanced accessor must then return its
        // negation.
        const int refused = qdb_trip_balanced_counts(day, trip, &counts);
        const int first = qdb_trip_nml(day, trip), last = qdb_trip_nmh(day, trip);
        if (refused != 0) {
            EXPECT_EQ(qdb_error_number, refused);
            for (int m = first; m <= last; ++m) {
                EXPECT_EQ(qdb_stop_npaa(day, trip, m, 1), -refused) << "trip " << trip << " module " << m;
                EXPECT_EQ(qdb_stop_npba(day, trip, m, 1), -refused) << "trip " << trip << " module " << m;
                EXPECT_EQ(qdb_stop_npa(day, trip, m, 1), -refused) << "trip " << trip << " module " << m;
            }
            // Module last + 1 is accepted by the balanced load accessor as the load after the trip
            // (see load_after below), so it must refuse here too.
            EXPECT_EQ(qdb_stop_npa(day, trip, last + 1, 1), -refused) << "trip " << trip << " after the last stop";
            continue;
        }
        EXPECT_EQ(counts.first, first) << "trip " << trip;
        EXPECT_EQ(counts.last, last) << "trip " << trip;
        for (int m = counts.first; m <= counts.last; ++m) {
            const adjustedpassengerinfo &record = counts.at(m);
            // Order matches the accessors in the next statement: alightings with npaa, boardings
            // with npba, load with npa.
            const int read[] = {record.alightings, record.boardings, record.load};
            const int given[] = {qdb_stop_npaa(day, trip, m, 1), qdb_stop_npba(day, trip, m, 1),
                                 qdb_stop_npa(day, trip, m, 1)};
            if (!std::equal(std::begin(read), std::end(read), std::begin(given))) {
                ADD_FAILURE() << "trip " << trip << " at module " << m << ": " << read[0] << "/" << read[1] << "/"
                              << read[2] << " read, " << given[0] << "/" << given[1] << "/" << given[2]
                              << " from the accessors";
                return compared;
            }
            ++compared;
        }
        // The load after the trip is read from the balanced load accessor at the module one past
        // the last stop.
        EXPECT_EQ(counts.load_after, qdb_stop_npa(day, trip, last + 1, 1)) << "trip " << trip;
    }
    return compared;
}

// Every trip's passing times at the beacons read both ways; returns the
// passing times compared.
long ExpectBeaconsAsTheAccessorsGive(Qdb_handle day)
{
    long compared = 0;
    const int trips = qdb_nth(day);
    for (int trip = 0; trip < trips; ++trip) {
        qdb_beacon_span beacons;
        if (qdb_trip_beacons(day, trip, &beacons) != 0) {
            ADD_FAILURE() << "trip " << trip << ": " << qdb_error_message;
            return compared;
        }
        // beacons is the day's beacon count; count is how many passing records the trip has, from
        // none up to every beacon, and records is null exactly when there are none.
        EXPECT_EQ(beacons.beacons, qdb_noh(day, QDB_BEACON)) << "trip " << trip;
        EXPECT_TRUE(beacons.count >= 0 && beacons.count <= beacons.beacons) << "trip " << trip;
        EXPECT_EQ(beacons.records == nullptr, beacons.count == 0) << "trip " << trip;
        for (int b = 0; b < beacons.beacons; ++b) {
            // The loop runs over every beacon of the day, not only count, so mpma must agree with
            // the accessor for beacons the trip has no record for as well.
            if (beacons.mpma(b) != qdb_beacon_mpma(day, trip, b)) {
                ADD_FAILURE() << "trip " << trip << " at beacon " << b << ": " << beacons.mpma(b) << " read, "
                              << qdb_beacon_mpma(day, trip, b) << " from the accessor";
                return compared;
            }
            ++compared;
        }
        // Just past the day's beacons the accessor refuses.
        EXPECT_EQ(qdb_beacon_mpma(day, trip, beacons.beacons), -QDB_ERROR_BAD_ARGUMENT) << "trip " << trip;
    }
    return compared;
}

// Loads and sorts at module 0; a failed sort is recorded as a test failure but the day is still
// returned, while a failed load returns null for the caller to assert on.
QdbPtr LoadSorted(const std::string &file)
{
    QdbPtr day(qdb_load(file.c_str()));
    if (day) {
        EXPECT_EQ(qdb_sort_trips(day.get(), 0, 8.0), 0) << qdb_error_message;
    }
    return day;
}

// The generator is asked for damaged files too; its summary lists the good days, the damaged ones
// and the virtual route file.
TEST(QdbTripStops, EveryDayOfAGeneratedCompanyReadsAsTheAccessors)
{
    TempDir dir;
    sample::Options options;
    options.out = (dir.path() / "company").string();
    options.damaged = true;
    sample::Summary summary;
    std::string error;
    ASSERT_TRUE(sample::MakeSampleCompany(options, &summary, &error)) << error;
    ASSERT_FALSE(summary.files.empty());

    // Running totals, checked against the floors below so that the test cannot pass by comparing
    // almost nothing.
    long compared = 0, balanced = 0, passings = 0;
    for (const std::string &file : summary.files) {
        SCOPED_TRACE(file);
        QdbPtr day = LoadSorted(file);
        ASSERT_NE(day, nullptr) << qdb_error_message;
        compared += ExpectStopsAsTheAccessorsGive(day.get());
        balanced += ExpectBalancedAsTheAccessorsGive(day.get());
        passings += ExpectBeaconsAsTheAccessorsGive(day.get());
    }
    // The damaged files the generator writes: where one loads, its trips read alike.
    for (const std::string &file : summary.damaged) {
        SCOPED_TRACE(file);
        // Damaged files that fail to load are skipped, and their comparisons are not added to the
        // totals.
        if (QdbPtr day = LoadSorted(file)) {
            ExpectStopsAsTheAccessorsGive(day.get());
            ExpectBalancedAsTheAccessorsGive(day.get());
            ExpectBeaconsAsTheAccessorsGive(day.get());
        }
    }
    EXPECT_GT(compared, 10000);
    EXPECT_GT(balanced, 1000);
    EXPECT_GT(passings, 1000);

    // The virtual route on every date: member trips in the route's numbering.
    ASSERT_FALSE(summary.virtual_route.empty());
    QdbPtr route(qdb_load(summary.virtual_route.c_str()));
    ASSERT_NE(route, nullptr) << qdb_error_message;
    long routeTrips = 0;
    // Dates are walked with NextDate from options.from to options.to inclusive;
    // qdb_virtual_set_date returning zero or less skips the date.
    for (int32_t date = options.from; date <= options.to; date = sample::NextDate(date)) {
        SCOPED_TRACE("virtual route on " + std::to_string(date));
        if (qdb_virtual_set_date(route.get(), date) <= 0)
            continue;
        // Sorted again after each date is set, as every day here is sorted before it is read.
        ASSERT_EQ(qdb_sort_trips(route.get(), 0, 8.0), 0) << qdb_error_message;
        ExpectStopsAsTheAccessorsGive(route.get());
        ExpectBalancedAsTheAccessorsGive(route.get());
        ExpectBeaconsAsTheAccessorsGive(route.get());
        // Clamped so that a negative trip count cannot lower the total.
        routeTrips += std::max(qdb_nth(route.get()), 0);
    }
    EXPECT_GT(routeTrips, 100);
}

TEST(QdbTripStops, BusyAndFullDaysReadAsTheAccessors)
{
    TempDir dir;
    // Both days must yield at least one stop record and one beacon passing; the balanced counts
    // need not, since refusals there are checked but not counted.
    for (const builder::BaseFileDescription &description : {testing_support::BusyDay(), qdbtest::FullDay()}) {
        QdbPtr day = LoadSorted(qdbtest::WriteDay(description, dir.path()));
        ASSERT_NE(day, nullptr) << qdb_error_message;
        EXPECT_GT(ExpectStopsAsTheAccessorsGive(day.get()), 0);
        ExpectBalancedAsTheAccessorsGive(day.get());
        EXPECT_GT(ExpectBeaconsAsTheAccessorsGive(day.get()), 0);
    }
}

// Damaged copies of the full day: whatever loads reads alike both ways
// (the sanitizer builds run this too).
TEST(QdbTripStops, DamagedDaysReadAsTheAccessors)
{
    TempDir dir;
    const std::string file = qdbtest::WriteDay(qdbtest::FullDay(), dir.path());
    int loaded = 0;
    // The callback gets the round number and loads the file by the same path each round; only the
    // copies that load are compared.
    qdbtest::ForEachDamagedFullDay(file, 600, [&](int round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QdbPtr day(qdb_load(file.c_str()));
        if (!day)
            return;
        ++loaded;
        ExpectStopsAsTheAccessorsGive(day.get());
        ExpectBalancedAsTheAccessorsGive(day.get());
        ExpectBeaconsAsTheAccessorsGive(day.get());
    });
    // Requires more than 50 loads, so the comparisons run on a real share of the damaged copies
    // and not only on refusals.
    EXPECT_GT(loaded, 50);
}

TEST(QdbTripStops, RefusesWhatTheAccessorsRefuse)
{
    TempDir dir;
    QdbPtr day = LoadSorted(qdbtest::WriteDay(qdbtest::FullDay(), dir.path()));
    ASSERT_NE(day, nullptr) << qdb_error_message;
    // The full day has three trips, so trip numbers 0 to 2 are valid; -1 and 3 lie just outside
    // that range.
    qdb_stop_span stops;
    struct Case {
        const char *name;
        Qdb_handle handle;
        int trip;
        qdb_stop_span *out;
        int error;
        const char *message;
    };
    const Case cases[] = {
        {"null handle", nullptr, 0, &stops, QDB_ERROR_BAD_HANDLE, "qdb_trip_stops: invalid Qdb_handle"},
        {"trip below 0", day.get(), -1, &stops, QDB_ERROR_BAD_ARGUMENT, "qdb_get_trip: bad Trip_number (-1), range is [0..2]"},
        {"trip past the last", day.get(), 3, &stops, QDB_ERROR_BAD_ARGUMENT, "qdb_get_trip: bad Trip_number (3), range is [0..2]"},
        {"no place for the stops", day.get(), 0, nullptr, QDB_ERROR_BAD_ARGUMENT, "qdb_trip_stops: no place"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qdb_trip_stops(c.handle, c.trip, c.out), c.error);
        EXPECT_EQ(qdb_error_number, c.error);
        // rfind with a start position of 0 returns 0 only when the message begins with the
        // expected text, so any detail after that prefix is allowed.
        EXPECT_EQ(std::string(qdb_error_message).rfind(c.message, 0), 0u) << qdb_error_message;
    }
    // All at once: the same refusals, trip by trip.
    for (const Case &c : cases) {
        // Only the null handle case (trip 0, one span asked) and the past-the-last case (trip 3,
        // four spans asked) apply to the all-at-once call.
        if (c.trip < 0 || !c.out)
            continue;
        SCOPED_TRACE(std::string("at once: ") + c.name);
        std::vector<qdb_stop_span> all(static_cast<size_t>(c.trip + 1));
        std::vector<uint8_t> handed(all.size(), 2);
        qdb_day_trip_stops(c.handle, c.trip + 1, all.data(), handed.data());
        // Every trip before the refused one must still be handed out; for trip 3 those are trips
        // 0, 1 and 2.
        for (int trip = 0; trip < c.trip; ++trip)
            EXPECT_EQ(handed[static_cast<size_t>(trip)], 1) << "trip " << trip;
        // The refused trip is marked 0 and leaves the same error number and message as the
        // one-at-a-time call.
        EXPECT_EQ(handed.back(), 0);
        EXPECT_EQ(qdb_error_number, c.error);
        EXPECT_EQ(std::string(qdb_error_message).rfind(c.message, 0), 0u) << qdb_error_message;
    }
}

// The fetch hint reads nothing it may not and says nothing: any handle and
// trip number leave the last error as it was.
TEST(QdbTripStops, PrefetchHintIsSilentOnAnyArgument)
{
    TempDir dir;
    QdbPtr day = LoadSorted(qdbtest::WriteDay(qdbtest::FullDay(), dir.path()));
    ASSERT_NE(day, nullptr) << qdb_error_message;
    qdb_stop_span stops;
    // Trip 99 sets a known error first, so any change a prefetch made to the error state would
    // show.
    ASSERT_EQ(qdb_trip_stops(day.get(), 99, &stops), QDB_ERROR_BAD_ARGUMENT);
    const std::string before = qdb_error_message;
    // Null and real handles, each with trips below the range, first, last, just past and far past
    // the range.
    for (Qdb_handle handle : {static_cast<Qdb_handle>(nullptr), day.get()})
        for (int trip : {-1, 0, 2, 3, 1 << 30})
            qdb_prefetch_trip(handle, trip);
    EXPECT_EQ(qdb_error_number, QDB_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(qdb_error_message, before);
}

TEST(QdbTripStops, BeaconsRefuseWhatTheAccessorRefuses)
{
    TempDir dir;
    QdbPtr day = LoadSorted(qdbtest::WriteDay(qdbtest::FullDay(), dir.path()));
    ASSERT_NE(day, nullptr) << qdb_error_message;
    qdb_beacon_span beacons;
    struct Case {
        const char *name;
        Qdb_handle handle;
        int trip;
        qdb_beacon_span *out;
        int error;
        const char *message;
    };
    const Case cases[] = {
        {"null handle", nullptr, 0, &beacons, QDB_ERROR_BAD_HANDLE, "qdb_trip_beacons: invalid Qdb_handle"},
        {"trip below 0", day.get(), -1, &beacons, QDB_ERROR_BAD_ARGUMENT, "qdb_get_trip: bad Trip_number (-1), range is [0..2]"},
        {"trip past the last", day.get(), 3, &beacons, QDB_ERROR_BAD_ARGUMENT, "qdb_get_trip: bad Trip_number (3), range is [0..2]"},
        {"no place for the beacons", day.get(), 0, nullptr, QDB_ERROR_BAD_ARGUMENT, "qdb_trip_beacons: no place"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qdb_trip_beacons(c.handle, c.trip, c.out), c.error);
        EXPECT_EQ(qdb_error_number, c.error);
        EXPECT_EQ(std::string(qdb_error_message).rfind(c.message, 0), 0u) << qdb_error_message;
        // When a place was given, the beacon accessor must refuse trip and handle alike, with the
        // same code negated.
        if (c.out) {
            EXPECT_EQ(qdb_beacon_mpma(c.handle, c.trip, 0), -c.error);
        }
    }
}

TEST(QdbTripStops, BalancedCountsRefuseWhatTheAccessorsRefuse)
{
    TempDir dir;
    QdbPtr day = LoadSorted(qdbtest::WriteDay(qdbtest::FullDay(), dir.path()));
    ASSERT_NE(day, nullptr) << qdb_error_message;
    qdb_balanced_span counts;
    struct Case {
        const char *name;
        Qdb_handle handle;
        int trip;
        qdb_balanced_span *out;
        int error;
        const char *message;
    };
    const Case cases[] = {
        {"null handle", nullptr, 0, &counts, QDB_ERROR_BAD_HANDLE, "qdb_trip_balanced_counts: invalid Qdb_handle"},
        {"trip below 0", day.get(), -1, &counts, QDB_ERROR_BAD_ARGUMENT, "qdb_get_trip: bad Trip_number (-1), range is [0..2]"},
        {"trip past the last", day.get(), 3, &counts, QDB_ERROR_BAD_ARGUMENT, "qdb_get_trip: bad Trip_number (3), range is [0..2]"},
        {"no place for the counts", day.get(), 0, nullptr, QDB_ERROR_BAD_ARGUMENT, "qdb_trip_balanced_counts: no place"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same handle, trip and place refusals as for the stop records, with messages starting
        // from this function's name where it checks the handle and the place itself.
        EXPECT_EQ(qdb_trip_balanced_counts(c.handle, c.trip, c.out), c.error);
        EXPECT_EQ(qdb_error_number, c.error);
        EXPECT_EQ(std::string(qdb_error_message).rfind(c.message, 0), 0u) << qdb_error_message;
    }
}

} // namespace
