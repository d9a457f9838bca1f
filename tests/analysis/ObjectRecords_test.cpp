// A trip's records at the objects of a section: a stop's record exactly where
// the object accessors read one, nothing for a beacon or a stop the trip does
// not serve; stops one after the other as a row, whose stretch times are the
// accessors'.
#include "analysis/ObjectRecords.h"
#include "analysis/StretchTime.h"

#include "AnalysisTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace analysistest;

namespace {

constexpr int MODULES = 5;
constexpr int DATE = 20080617;

// Five stops 600 m apart and a beacon between stops 1 and 2; a trip over
// every stop and a short one over stops 1 .. 3, each time its own.
builder::BaseFileDescription Day(int date = DATE)
{
    builder::BaseFileDescription d;
    d.date = date;
    AddModules(d, MODULES);
    d.beacons.push_back({77, 900});
    for (int t = 0; t < 2; ++t) {
        builder::TripDescription trip;
        trip.trip_id = t + 1;
        trip.first_stop = t == 0 ? 0 : 1;
        trip.last_stop = t == 0 ? MODULES - 1 : 3;
        trip.stops.resize(MODULES);
        for (int m = trip.first_stop; m <= trip.last_stop; ++m) {
            builder::StopEventDescription &stop = trip.stops[static_cast<std::size_t>(m)];
            stop.mat = 6 * 3600 + 1000 * t + 120 * m;
            stop.mlt = stop.mat + 20;
            stop.maa = stop.mat + 7 + m;
            stop.mla = stop.mlt + 9 + m;
            stop.tdma = m;
        }
        trip.mpma = {6 * 3600 + 1000 * t + 200};
        d.trips.push_back(trip);
    }
    return d;
}

TEST(ObjectRecords, RecordsWhereTheAccessorsReadThem)
{
    DayFiles files;
    DayPtr day = files.Write(Day());
    ASSERT_NE(day, nullptr);
    ASSERT_EQ(qdb_nth(day.get()), 2);
    for (int kinds : {QDB_MODULE, QDB_MODULE | QDB_BEACON}) {
        const int last = qdb_noh(day.get(), kinds) - 1;
        // The whole route, and a section inside the short trip.
        for (const auto &[first, until] : {std::pair{0, last}, std::pair{1, last - 1}}) {
            ObjectRecords records;
            records.BeginRun();
            for (int trip = 0; trip < 2; ++trip) {
                records.Trip(day.get(), trip, first, until, kinds);
                int served = 0;
                for (int object = first; object <= until; ++object) {
                    SCOPED_TRACE(testing::Message() << "kinds " << kinds << " trip " << trip << " object " << object);
                    const bool stop = qdb_object_kind(day.get(), object, kinds) == QDB_MODULE;
                    const int rank = qdb_object_rank(day.get(), object, kinds);
                    const bool onTrip = stop && rank >= qdb_trip_nml(day.get(), trip) && rank <= qdb_trip_nmh(day.get(), trip);
                    const stopinfo *record = records.Record(object);
                    ASSERT_EQ(record != nullptr, onTrip);
                    if (!record) {
                        // What the caller asks then: a beacon's time, or a refusal.
                        if (stop) {
                            EXPECT_LT(qdb_object_maa(day.get(), trip, object, kinds), 0);
                        }
                        continue;
                    }
                    ++served;
                    EXPECT_EQ(record->MAA, qdb_object_maa(day.get(), trip, object, kinds));
                    EXPECT_EQ(record->MAT, qdb_object_mat(day.get(), trip, object, kinds));
                    EXPECT_EQ(record->MLA, qdb_object_mla(day.get(), trip, object, kinds));
                    EXPECT_EQ(record->MLT, qdb_object_mlt(day.get(), trip, object, kinds));
                    EXPECT_EQ(record->TDMA, qdb_stop_tdma(day.get(), trip, rank));
                }
                EXPECT_GT(served, 0);
                // Stops one after the other, each with its record: the row of
                // them, and every stretch time read from it is the accessors'.
                const stopinfo *row = records.Row();
                EXPECT_EQ(row != nullptr, kinds == QDB_MODULE && served == until - first + 1);
                if (!row)
                    continue;
                for (int object = first; object <= until; ++object)
                    EXPECT_EQ(row + (object - first), records.Record(object));
                for (int type = SPEED_OPERATIONAL; type <= SPEED_MAXIMUM; ++type) {
                    for (int from = first; from < until; ++from)
                        for (int to = from + 1; to <= until; ++to)
                            EXPECT_EQ(StretchTime(type, row, first, from, to, until),
                                      StretchTimeOf(type)(day.get(), trip, from, to, until, kinds))
                                << "type " << type << " " << from << ".." << to;
                    // All in one pass: each stretch, then the whole section.
                    const int count = until - first + 1;
                    std::vector<std::optional<int>> times(static_cast<std::size_t>(count));
                    RowStretchTimes(type, row, count, times.data());
                    for (int k = 0; k < count; ++k) {
                        const bool whole = k == count - 1;
                        const int from = whole ? first : first + k;
                        const int to = whole ? until : first + k + 1;
                        EXPECT_EQ(times[static_cast<std::size_t>(k)],
                                  StretchTimeOf(type)(day.get(), trip, from, to, until, kinds))
                            << "type " << type << " stretch " << k;
                    }
                }
            }
        }
    }
}

// Days read in turn by one ObjectRecords, the same trips on each: the
// second day's stops lie elsewhere, stop 3 before stop 2, so that a trip
// over stops 1 .. 3 does not pass stop 2 within its stretch there. Each
// trip's stretch and records are the day's own, as the accessors read them,
// whichever trip of the day before ran the same stops.
TEST(ObjectRecords, EachDayHasItsOwnStretchesAndRecords)
{
    DayFiles files;
    DayPtr straight = files.Write(Day());
    builder::BaseFileDescription turning = Day(DATE + 1);
    const int distances[MODULES] = {0, 600, 1500, 1200, 2400};
    for (int m = 0; m < MODULES; ++m)
        turning.modules[static_cast<std::size_t>(m)].distance = distances[m];
    DayPtr back = files.Write(turning);
    ASSERT_NE(straight, nullptr);
    ASSERT_NE(back, nullptr);
    for (int kinds : {QDB_MODULE, QDB_MODULE | QDB_BEACON}) {
        ObjectRecords records;
        records.BeginRun();
        int refused = 0;
        for (Qdb_handle day : {straight.get(), back.get(), straight.get()}) {
            const int last = qdb_noh(day, kinds) - 1;
            for (int trip : {1, 0, 1}) {
                SCOPED_TRACE(testing::Message() << "kinds " << kinds << " date " << qdb_date(day) << " trip " << trip);
                records.Trip(day, trip, 0, last, kinds);
                EXPECT_EQ(records.TripFrom(), qdb_module_distance(day, qdb_trip_nml(day, trip)));
                EXPECT_EQ(records.TripTo(), qdb_module_distance(day, qdb_trip_nmh(day, trip)));
                for (int object = 0; object <= last; ++object) {
                    // Every time of the day is recorded: an accessor reads the stop's record or refuses.
                    const int arrival = qdb_object_maa(day, trip, object, kinds);
                    const stopinfo *record = records.Record(object);
                    if (qdb_object_kind(day, object, kinds) != QDB_MODULE) {
                        EXPECT_EQ(record, nullptr) << object;
                        continue;
                    }
                    refused += arrival < 0;
                    ASSERT_EQ(record != nullptr, arrival >= 0) << object;
                    if (record) {
                        EXPECT_EQ(record->MAA, arrival) << object;
                    }
                }
            }
        }
        EXPECT_GT(refused, 0);
    }
}

} // namespace
