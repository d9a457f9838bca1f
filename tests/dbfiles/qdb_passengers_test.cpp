// Passenger counts of a trip, raw and balanced: the balancing rule with its
// worked numbers, its divisor against trying every one, its failures, the
// load after the last stop, and a busy day on which every counted trip
// balances to no imbalance.
#include "QdbTestSupport.h"

#include "dbfiles/qdbInt.h"
#include "dbfiles/support/LoaderChecks.h"
#include "support/BusyDay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using qdbtest::QdbPtr;
using testing_support::TempDir;

// A day of one counted trip over modules first .. last of nmh, with counts by
// module of the route (-1 missing).
QdbPtr CountedTrip(int nmh, int first, int last, int inherited, int bequeathed, const std::vector<int> &boardings,
                   const std::vector<int> &alightings)
{
    QdbPtr d(qdb_new(nullptr, "Quelbar Transport", "12", "3", 20080617, 1, nmh, 0));
    if (!d)
        return d;
    qdb_trip &trip = d->dy_trips[0];
    trip.first_stop = static_cast<int16_t>(first);
    trip.last_stop = static_cast<int16_t>(last);
    trip.inherited = static_cast<int16_t>(inherited);
    trip.bequeathed = static_cast<int16_t>(bequeathed);
    trip.flags[QDB_VEHICLE_COUNTED_PASSENGERS] = 1;
    for (int m = 0; m < nmh; ++m) {
        trip.stops[static_cast<size_t>(m)].NPBA = static_cast<int16_t>(boardings[static_cast<size_t>(m)]);
        trip.stops[static_cast<size_t>(m)].NPAA = static_cast<int16_t>(alightings[static_cast<size_t>(m)]);
    }
    qdb_compute_loads(&trip, nmh);
    return d;
}

struct BalanceCase {
    const char *name;
    int nmh, first, last, inherited, bequeathed;
    std::vector<int> boardings, alightings;                  // raw, by module of the route
    std::vector<int> balanced_boardings, balanced_alightings; // first .. last
    std::vector<int> loads;                                   // first .. last
};

const BalanceCase kBalanceCases[] = {
    // B = 15, A = 11, D = 4, M = 10, divisor 3: 3 and 1 boardings fewer.
    {"boardings 10, 5, 0 and alightings 0, 3, 8", 3, 0, 2, -1, -1, {10, 5, 0}, {0, 3, 8}, {7, 4, 0}, {0, 3, 8},
     {0, 7, 8}},
    {"counts that agree stay", 3, 0, 2, -1, -1, {10, 5, 0}, {0, 7, 8}, {10, 5, 0}, {0, 7, 8}, {0, 10, 8}},
    // B = 10, A = 14, D = -4, divisor 2: 2 and 2 boardings more.
    {"too few boardings", 3, 0, 2, -1, -1, {5, 5, 0}, {0, 4, 10}, {7, 7, 0}, {0, 4, 10}, {0, 7, 10}},
    // D = 15 - 11 + 3 - 2 = 5, divisor 3: boardings 3 and 1 fewer, 1 alighting more.
    {"inherited and bequeathed passengers", 3, 0, 2, 3, 2, {10, 5, 0}, {0, 3, 8}, {7, 4, 0}, {0, 4, 8}, {3, 10, 10}},
    // Modules 1 .. 3: B = 10, A = 7, D = 3, divisor 3.
    {"a trip over a part of the route", 5, 1, 3, -1, -1, {9, 6, 4, 0, 9}, {9, 0, 2, 5, 9}, {4, 3, 0}, {0, 2, 5},
     {0, 4, 5}},
    // B = 10 - 1, A = 3 - 1, D = 7; only divisor 1 reaches it.
    {"missing counts enter the sums as -1", 3, 0, 2, -1, -1, {10, -1, 0}, {0, 3, -1}, {3, -1, 0}, {0, 3, -1},
     {0, 3, -1}},
    {"missing counts at the ends count as 0", 3, 0, 2, -1, -1, {10, 5, -1}, {-1, 7, 8}, {10, 5, 0}, {0, 7, 8},
     {0, 10, 8}},
    // D = 4 (the first stop's alightings are not in A), divisor 5: the first
    // stop's alightings take a share, so 1 remains unbalanced.
    {"alightings at the first stop take a share", 3, 0, 2, -1, -1, {10, 5, 0}, {6, 3, 8}, {8, 4, 0}, {7, 3, 8},
     {7, 8, 9}},
    // B = 1, A = 3, D = -2. The divisor search starts at M = 1, the largest
    // boarding and inner alighting: the first stop's 6 alightings do not
    // raise it (from 6 the search would stop at divisor 3).
    {"the first stop's alightings do not bound the divisor", 3, 0, 2, -1, -1, {1, 0, 0}, {6, 0, 3}, {2, 0, 0},
     {5, 0, 3}, {5, 2, 2}},
    // The distribution stops as soon as the difference is spread: at divisor
    // 1 a missing count's share is -1, which would take a passenger back.
    // B = 19, A = 30, D = -11, divisor 1: boardings 10 and 1 more, and the
    // missing alighting right after them stays missing.
    {"spread up to a boarding, a missing alighting next", 4, 0, 3, -1, -1, {10, 5, 4, 0}, {0, -1, 3, 28},
     {20, 6, 4, 0}, {0, -1, 3, 28}, {0, 20, 27, 28}},
    // B = 14, A = 30, D = -16, divisor 1: boardings 10 and 5 more, one
    // alighting fewer; the missing boarding of the next stop stays missing.
    {"spread up to an alighting, a missing boarding next", 4, 0, 3, -1, -1, {10, 5, -1, 0}, {0, 3, 4, 23},
     {20, 10, -1, 0}, {0, 2, 4, 23}, {0, 20, 28, 23}},
};

TEST(QdbBalancing, CountsAreSpreadOverTheStops)
{
    for (const BalanceCase &c : kBalanceCases) {
        SCOPED_TRACE(c.name);
        QdbPtr d = CountedTrip(c.nmh, c.first, c.last, c.inherited, c.bequeathed, c.boardings, c.alightings);
        ASSERT_NE(d, nullptr) << qdb_error_message;
        std::vector<int> boardings, alightings, loads;
        for (int m = c.first; m <= c.last; ++m) {
            boardings.push_back(qdb_stop_npba(d.get(), 0, m, 1));
            alightings.push_back(qdb_stop_npaa(d.get(), 0, m, 1));
            loads.push_back(qdb_stop_npa(d.get(), 0, m, 1));
        }
        EXPECT_EQ(boardings, c.balanced_boardings);
        EXPECT_EQ(alightings, c.balanced_alightings);
        EXPECT_EQ(loads, c.loads);
        // The raw counts stay as they were, whatever Balanced is but 1.
        for (int m = c.first; m <= c.last; ++m) {
            EXPECT_EQ(qdb_stop_npba(d.get(), 0, m, 0), c.boardings[static_cast<size_t>(m)]);
            EXPECT_EQ(qdb_stop_npaa(d.get(), 0, m, 2), c.alightings[static_cast<size_t>(m)]);
        }
    }
}

struct BalanceFailure {
    const char *name;
    bool counted;
    int inherited;
    std::vector<int> boardings, alightings;
    int module;
    const char *message;
};

const BalanceFailure kBalanceFailures[] = {
    {"a trip that counted nobody", false, -1, {10, 5, 0}, {0, 3, 8}, 1,
     "qdb_get_adjusted_passengers_info: no passengers counted on trip 0"},
    {"no count to take a share from", true, 4, {0, 0, 0}, {0, 0, 0}, 1,
     "qdb_get_adjusted_passengers_info: cannot adjust passenger counts"},
    {"too little to take shares from", true, 40, {1, 1, 0}, {0, 1, 1}, 1,
     "qdb_get_adjusted_passengers_info: cannot adjust passenger counts"},
    {"a module before the trip", true, -1, {10, 5, 0}, {0, 3, 8}, -1,
     "qdb_get_adjusted_passengers_info: bad Module_number (-1), range is [0..2]"},
    {"a module after the trip", true, -1, {10, 5, 0}, {0, 3, 8}, 3,
     "qdb_get_adjusted_passengers_info: bad Module_number (3), range is [0..2]"},
};

TEST(QdbBalancing, TripsThatCannotBeBalanced)
{
    for (const BalanceFailure &c : kBalanceFailures) {
        SCOPED_TRACE(c.name);
        QdbPtr d = CountedTrip(4, 0, 2, c.inherited, -1, {c.boardings[0], c.boardings[1], c.boardings[2], -1},
                               {c.alightings[0], c.alightings[1], c.alightings[2], -1});
        ASSERT_NE(d, nullptr) << qdb_error_message;
        d->dy_trips[0].flags[QDB_VEHICLE_COUNTED_PASSENGERS] = c.counted ? 1 : 0;
        EXPECT_EQ(qdb_stop_npba(d.get(), 0, c.module, 1), -33);
        EXPECT_STREQ(qdb_error_message, c.message);
        EXPECT_EQ(qdb_stop_npaa(d.get(), 0, c.module, 1), -33);
        EXPECT_EQ(qdb_error_number, 33);
        // One past the last module is the load after it.
        if (c.module != 3) {
            EXPECT_EQ(qdb_stop_npa(d.get(), 0, c.module, 1), -33);
        }
    }
}

struct LoadAfterCase {
    const char *name;
    std::vector<int> boardings, alightings; // modules 0 .. 2
    int balanced;
    std::vector<int> loads; // modules 0 .. 3, the last after the last stop
};

const LoadAfterCase kLoadAfterCases[] = {
    {"raw", {10, 5, 0}, {0, 3, 8}, 0, {0, 10, 12, 4}},
    {"balanced", {10, 5, 0}, {0, 3, 8}, 1, {0, 7, 8, 0}},
    {"raw, boarding at the last stop", {10, 5, 2}, {0, 3, 8}, 0, {0, 10, 12, 6}},
    {"balanced, boarding at the last stop", {10, 5, 2}, {0, 3, 8}, 1, {0, 7, 8, 2}},
    {"raw, one boarding at the last stop", {10, 5, 1}, {0, 3, 8}, 0, {0, 10, 12, 5}},
    {"raw without counts: no loads", {-1, -1, -1}, {-1, -1, -1}, 0, {-1, -1, -1, -1}},
};

TEST(QdbBalancing, LoadAfterTheLastStop)
{
    for (const LoadAfterCase &c : kLoadAfterCases) {
        SCOPED_TRACE(c.name);
        QdbPtr d = CountedTrip(3, 0, 2, -1, -1, c.boardings, c.alightings);
        ASSERT_NE(d, nullptr) << qdb_error_message;
        std::vector<int> loads;
        for (int m = 0; m <= 3; ++m)
            loads.push_back(qdb_stop_npa(d.get(), 0, m, c.balanced));
        EXPECT_EQ(loads, c.loads);
        // Last + 2 is refused, naming the range up to last + 1.
        EXPECT_EQ(qdb_stop_npa(d.get(), 0, 4, c.balanced), -33);
        EXPECT_STREQ(qdb_error_message, "qdb_stop_npa: Bad Module_number (range is 0..3)");
    }
}

TEST(QdbBalancing, AccessorsCheckHandleAndTrip)
{
    QdbPtr d = CountedTrip(3, 0, 2, -1, -1, {10, 5, 0}, {0, 3, 8});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(qdb_stop_npa(nullptr, 0, 0, 1), -6);
    EXPECT_EQ(qdb_stop_npaa(nullptr, 0, 0, 1), -6);
    EXPECT_STREQ(qdb_error_message, "qdb_stop_npaa: invalid Qdb_handle: (nil)");
    EXPECT_EQ(qdb_stop_npba(d.get(), 1, 0, 1), -33);
    EXPECT_STREQ(qdb_error_message, "qdb_get_trip: bad Trip_number (1), range is [0..0]");
    EXPECT_EQ(qdb_stop_npaa(d.get(), 0, 3, 0), -33);
    EXPECT_STREQ(qdb_error_message, "qdb_get_stop_info (qdb_stop_npaa): bad Module_number (3), range is [0..2]");
}

// Raw loads of random trips (counts missing, zero or not; modules out of
// order or out of range) against the sum written out for every module: the
// inherited passengers and the first stop's alightings, then what boarded
// less what alighted at each module before. No load without a count above
// zero at a module before the last, and none outside first .. last + 1.
TEST(QdbBalancing, RawLoadsAreTheRunningSumsOfRandomTrips)
{
    std::mt19937 random(26);
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto count = [&pick]() { return pick(0, 3) == 0 ? -1 : pick(0, 4) == 0 ? 0 : pick(1, 40); };
    auto known = [](int value) { return value == -1 ? 0 : value; };
    for (int round = 0; round < 3000; ++round) {
        const int nmh = pick(2, 12);
        QdbPtr d(qdb_new(nullptr, "Quelbar Transport", "12", "3", 20080617, 1, nmh, 0));
        ASSERT_NE(d, nullptr) << qdb_error_message;
        qdb_trip &trip = d->dy_trips[0];
        const int first = pick(-1, nmh), last = pick(-1, nmh);
        trip.first_stop = static_cast<int16_t>(first);
        trip.last_stop = static_cast<int16_t>(last);
        trip.inherited = static_cast<int16_t>(pick(0, 1) == 0 ? -1 : pick(0, 20));
        const bool silent = pick(0, 3) == 0; // no count above zero anywhere
        for (stopinfo &stop : trip.stops) {
            stop.NPBA = static_cast<int16_t>(silent ? std::min(count(), 0) : count());
            stop.NPAA = static_cast<int16_t>(silent ? std::min(count(), 0) : count());
            stop.NPA = 77777; // every record must be written
        }
        qdb_compute_loads(&trip, nmh);

        bool counted = false;
        if (first >= 0 && first <= last && last < nmh)
            for (int s = first; s < last; ++s)
                counted = counted || trip.stops[s].NPBA > 0 || trip.stops[s].NPAA > 0;
        for (int s = 0; s <= nmh; ++s) {
            SCOPED_TRACE("round " + std::to_string(round) + " module " + std::to_string(s));
            int expected = QDB_NO_VALUE;
            if (counted && s >= first && s <= last + 1) {
                expected = known(trip.inherited) + known(trip.stops[first].NPAA);
                for (int k = first; k < s; ++k)
                    expected += known(trip.stops[k].NPBA) - known(trip.stops[k].NPAA);
            }
            ASSERT_EQ(trip.stops[s].NPA, expected);
        }
    }
}

// ---- The divisor ----------------------------------------------------------------

// Every quotient of a count by a divisor below 2^16, and a few beyond, where
// dividing takes over. A multiplied quotient only grows with the count, so it
// is the divided one everywhere when it is at every count where the divided
// one steps up (k d), just before (k d - 1) and at the largest count.
TEST(QdbBalancing, QuotientsOfCountsAreWhatDividingGives)
{
    long wrong = 0;
    std::string first_wrong;
    const auto check = [&](const qdb_quotients &quotient, int64_t x, int64_t d) {
        if (quotient(x) == x / d)
            return;
        if (wrong++ == 0)
            first_wrong = std::to_string(x) + " / " + std::to_string(d) + " gives " + std::to_string(quotient(x));
    };
    for (int64_t d = 1; d <= 65540; ++d) {
        const qdb_quotients quotient(d);
        for (int64_t x = d; x < 65536; x += d)
            for (int64_t y : {x, x - 1, -x, 1 - x})
                check(quotient, y, d);
        for (int64_t y : {int64_t{0}, int64_t{65535}, int64_t{-65535}, int64_t{65536}, int64_t{-65536},
                          int64_t{1} << 40, -(int64_t{1} << 40)})
            check(quotient, y, d);
    }
    EXPECT_EQ(wrong, 0) << first_wrong;
}

struct DivisorCase {
    const char *name;
    std::vector<int64_t> terms;
    int64_t largest, rest, divisor;
};

const DivisorCase kDivisorCases[] = {
    {"boardings 10, 5 and alightings 0, 3", {10, 0, 5, 3}, 10, 4, 3},
    {"a missing count leaves only divisor 1", {10, 0, -1, 3}, 10, 7, 1},
    // Shares 1, 0, 0, 0, 0, 0, 1 from 7 down to 1.
    {"shares that fall and rise again", {7, -6}, 6, 1, 1},
    {"shares only where the divisor divides 100", {100, -99}, 100, 1, 100},
    {"shares never reaching 2", {100, -99}, 100, 2, 0},
    {"no positive count", {0, -1, -1, 0}, 0, 1, 0},
    {"the largest below the first stop's alightings", {1, 6, 0, 0}, 1, 2, 1},
    // Beyond 16 bits terms are divided: 131069 / 65535 is 1 (a multiplication
    // by ceil(2^32 / 65535) would give 2); the third case's shares are 3 / d.
    {"a positive term beyond 16 bits", {131069, 1}, 65535, 2, 65534},
    {"a negative term beyond 16 bits", {-131069, 65535, 65535, 3}, 65535, 1, 65535},
    {"a divisor beyond 16 bits", {70000, -70000, 3}, 70000, 1, 3},
};

TEST(QdbBalancing, TheDivisorOfWorkedTerms)
{
    for (const DivisorCase &c : kDivisorCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qdb_balancing_divisor(c.terms.data(), c.terms.size(), c.largest, c.rest), c.divisor);
        EXPECT_EQ(loadercheck::EveryDivisorTried(c.terms, c.largest, c.rest), c.divisor);
    }
}

// The divisor found against trying every divisor, on random terms: counts
// of a few passengers and of many, zeros, missing counts (-1, also as the
// 16-bit 0xFFFF) and other negative numbers a damaged file may hold, with
// the largest as the balancing takes it or any other, and rests from below
// 1 to beyond what the terms can give.
TEST(QdbBalancing, TheDivisorIsTheOneTryingEveryDivisorFinds)
{
    std::mt19937 random(41);
    auto pick = [&random](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    for (int round = 0; round < 20000; ++round) {
        const int kind = static_cast<int>(pick(0, 99));
        const int64_t most = kind < 40 ? 5 : kind < 80 ? 60 : kind < 98 ? 1000 : 32767;
        const int64_t size = pick(0, most > 1000 ? 10 : 40);
        std::vector<int64_t> terms;
        int64_t positive = 0, largest = 0;
        for (int64_t i = 0; i < size; ++i) {
            const int64_t which = pick(0, 19);
            const int64_t term = which < 3    ? -1
                                 : which < 4  ? static_cast<int16_t>(0xFFFF)
                                 : which < 6  ? 0
                                 : which < 7  ? pick(-32768, -2)
                                 : which < 8  ? pick(-most, -2)
                                              : pick(1, most);
            terms.push_back(term);
            positive += std::max<int64_t>(term, 0);
            largest = std::max(largest, term);
        }
        if (pick(0, 3) == 0)
            largest = pick(0, most + 5);
        const int64_t rest = pick(0, 9) == 0 ? pick(-2, 0) : pick(1, positive + 3);
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(qdb_balancing_divisor(terms.data(), terms.size(), largest, rest),
                  loadercheck::EveryDivisorTried(terms, largest, rest));
    }
}

// ---- A busy day ---------------------------------------------------------------

struct Balanced {
    std::vector<int> boardings, alightings, loads;
    bool operator==(const Balanced &) const = default;
};

TEST(QdbBalancing, EveryCountedTripOfABusyDayBalances)
{
    TempDir dir;
    builder::BaseFileDescription description = testing_support::BusyDay();
    QdbPtr d(qdb_load(qdbtest::WriteDay(description, dir.path()).c_str()));
    ASSERT_NE(d, nullptr) << qdb_error_message;

    std::map<int, Balanced> by_code;
    int counted = 0, adjusted = 0;
    for (int t = 0; t < qdb_nth(d.get()); ++t) {
        SCOPED_TRACE("trip " + std::to_string(t));
        int first = qdb_trip_nml(d.get(), t);
        int last = qdb_trip_nmh(d.get(), t);
        if (!qdb_trip_flag(d.get(), t, QDB_VEHICLE_COUNTED_PASSENGERS)) {
            EXPECT_EQ(qdb_stop_npa(d.get(), t, first, 1), -33);
            continue;
        }
        ++counted;
        std::vector<int> raw_boardings, raw_alightings;
        for (int m = first; m <= last; ++m) {
            raw_boardings.push_back(qdb_stop_npba(d.get(), t, m, 0));
            raw_alightings.push_back(qdb_stop_npaa(d.get(), t, m, 0));
        }
        Balanced &balanced = by_code[qdb_trip_company_code(d.get(), t)];
        long boarded = 0, alighted = 0;
        for (int m = first; m <= last; ++m) {
            int b = qdb_stop_npba(d.get(), t, m, 1);
            int a = qdb_stop_npaa(d.get(), t, m, 1);
            ASSERT_GE(b, 0) << qdb_error_message;
            ASSERT_GE(a, 0) << qdb_error_message;
            balanced.boardings.push_back(b);
            balanced.alightings.push_back(a);
            balanced.loads.push_back(qdb_stop_npa(d.get(), t, m, 1));
            boarded += m < last ? b : 0;
            alighted += m > first ? a : 0;
        }
        if (balanced.boardings != raw_boardings || balanced.alightings != raw_alightings)
            ++adjusted;
        // The trip starts without alightings and ends without boardings, so
        // nothing is left over: what boarded and was inherited alighted or
        // was bequeathed, and the load after the last stop is the bequeathed.
        const qdb_trip &trip = d->dy_trips[static_cast<size_t>(d->dy_trip_sort[static_cast<size_t>(t)])];
        int inherited = trip.inherited == -1 ? 0 : trip.inherited;
        int bequeathed = trip.bequeathed == -1 ? 0 : trip.bequeathed;
        EXPECT_EQ(boarded - alighted + inherited - bequeathed, 0);
        EXPECT_EQ(qdb_stop_npa(d.get(), t, last + 1, 1), bequeathed);
        // The raw counts are untouched.
        for (int m = first; m <= last; ++m) {
            EXPECT_EQ(qdb_stop_npba(d.get(), t, m, 0), raw_boardings[static_cast<size_t>(m - first)]);
            EXPECT_EQ(qdb_stop_npaa(d.get(), t, m, 0), raw_alightings[static_cast<size_t>(m - first)]);
        }
    }
    EXPECT_EQ(counted, 100);
    EXPECT_GT(adjusted, 50);

    // Sorted, every trip keeps its own balanced counts.
    ASSERT_NE(qdb_get_adjusted_passengers_info(d.get(), 0, 0), nullptr);
    ASSERT_EQ(qdb_sort_trips(d.get(), 0, 6.0), 0) << qdb_error_message;
    for (int t = 0; t < qdb_nth(d.get()); ++t) {
        auto own = by_code.find(qdb_trip_company_code(d.get(), t));
        if (own == by_code.end())
            continue;
        Balanced balanced;
        for (int m = qdb_trip_nml(d.get(), t); m <= qdb_trip_nmh(d.get(), t); ++m) {
            balanced.boardings.push_back(qdb_stop_npba(d.get(), t, m, 1));
            balanced.alightings.push_back(qdb_stop_npaa(d.get(), t, m, 1));
            balanced.loads.push_back(qdb_stop_npa(d.get(), t, m, 1));
        }
        EXPECT_TRUE(balanced == own->second) << "trip " << t;
    }
}

} // namespace
