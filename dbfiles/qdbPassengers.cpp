// Passenger counts of a trip, raw and balanced, and the loads that follow.
//
// Counting equipment misses passengers, so a trip's boardings and alightings
// rarely agree with the passengers on board before its first stop (inherited)
// and after its last (bequeathed). Balancing spreads the difference over the
// stops in proportion to their counts: every count gives count / d, for the
// largest divisor d whose shares reach the difference, taken from the
// boardings and added to the alightings while too many boarded, the other way
// round while too few did. Stored reports rely on these exact numbers.
#include "dbfiles/qdbInt.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <emmintrin.h>
#include <new>
#include <vector>

namespace {

int16_t as_count(int64_t count)
{
    return static_cast<int16_t>(std::clamp<int64_t>(count, INT16_MIN, INT16_MAX));
}

int32_t as_load(int64_t load)
{
    return static_cast<int32_t>(std::clamp<int64_t>(load, INT32_MIN, INT32_MAX));
}

// The load after a trip's last stop from the load, boardings and alightings
// there. A missing load stays missing: a sum from it would pass for a count,
// or for an error number.
int32_t load_after_last(int32_t load, int64_t boarding, int64_t alighting)
{
    if (load == QDB_NO_VALUE)
        return QDB_NO_VALUE;
    return as_load(load + (boarding >= 1 ? boarding : 0) - (alighting > 0 ? alighting : 0));
}

// A 16-bit count for a sum in which a missing one (-1) counts as nothing.
int64_t or_zero(int16_t count)
{
    return count == -1 ? 0 : count;
}

// The trip's balanced counts over its own modules 0 .. last_stop, into
// *result; false with the message when they cannot be balanced.
bool balance(const qdb_trip &trip, int trip_number, std::vector<adjustedpassengerinfo> *result)
{
    const char *name = "qdb_get_adjusted_passengers_info";
    int l = trip.last_stop;
    int f = std::clamp<int>(trip.first_stop, 0, l);
    if (l < 0 || static_cast<size_t>(l) >= trip.stops.size()) {
        qdb_fail(QDB_ERROR_BAD_HANDLE, "%s: trip %d ends at module %d. Please report this error", name, trip_number,
                 l);
        return false;
    }
    auto stop = [&trip](int s) -> const stopinfo & { return trip.stops[static_cast<size_t>(s)]; };

    // Every trip of a collection is balanced in turn: its working space is
    // kept from one trip to the next instead of allocated for each. The
    // boardings b(s) and alightings a(s) side by side (at 2 s and 2 s + 1),
    // so that the divisor's terms are the run from b(f) to a(l - 1).
    thread_local std::vector<int64_t> counts;
    try {
        counts.resize(2 * (static_cast<size_t>(l) + 1));
        result->resize(static_cast<size_t>(l) + 1);
    } catch (const std::bad_alloc &) {
        qdb_fail(QDB_ERROR_NO_MEMORY, "%s: cannot allocate memory for %d adjustedpassengerinfo structs", name,
                 l - f + 1);
        return false;
    }
    std::fill(result->begin(), result->begin() + f, adjustedpassengerinfo{0, 0, QDB_NO_VALUE});
    int64_t *const c = counts.data();
    const auto b = [c](int s) -> int64_t & { return c[2 * static_cast<size_t>(s)]; };
    const auto a = [c](int s) -> int64_t & { return c[2 * static_cast<size_t>(s) + 1]; };

    // Boarding before and alighting after every stretch; a missing count
    // enters the sums as -1. The largest leaves the first stop's alightings
    // out, and the last stop's.
    int64_t boarded = 0, alighted = 0, largest = 0, before = 0;
    for (int s = f; s < l; ++s) {
        const int64_t boarding = stop(s).NPBA, alighting = stop(s + 1).NPAA;
        b(s) = boarding;
        a(s + 1) = alighting;
        boarded += boarding;
        alighted += alighting;
        largest = std::max(largest, std::max(boarding, before));
        before = alighting;
    }
    a(f) = or_zero(stop(f).NPAA);
    b(l) = or_zero(stop(l).NPBA);

    int64_t difference = boarded - alighted + or_zero(trip.inherited) - or_zero(trip.bequeathed);
    if (difference != 0) {
        int64_t rest = std::llabs(difference);
        const int64_t divisor = qdb_balancing_divisor(&b(f), 2 * static_cast<size_t>(l - f), largest, rest);
        if (divisor < 1) {
            qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: cannot adjust passenger counts", name);
            return false;
        }
        // Too many boarded: fewer boardings, more alightings; too few: the
        // other way round.
        const qdb_quotients share_of(divisor);
        int64_t sign = difference > 0 ? 1 : -1;
        for (int s = f; s < l && rest != 0; ++s) {
            int64_t share = std::min(share_of(b(s)), rest);
            b(s) -= sign * share;
            rest -= share;
            if (rest == 0)
                break;
            share = std::min(share_of(a(s)), rest);
            a(s) += sign * share;
            rest -= share;
        }
    }

    int64_t load = or_zero(trip.inherited) + a(f);
    adjustedpassengerinfo *const records = result->data();
    for (int s = f; s <= l; ++s) {
        adjustedpassengerinfo &record = records[s];
        record.alightings = as_count(a(s));
        record.boardings = as_count(b(s));
        record.load = as_load(load);
        load += b(s) - a(s);
    }
    return true;
}

} // namespace

namespace {

// The shares of the terms at divisor; sixteen_bits: every term's size below
// 2^16.
int64_t shares_at(const int64_t *terms, size_t count, bool sixteen_bits, int64_t divisor)
{
    // Without a branch per term (their signs follow no pattern): a term's
    // sign as a mask of 0 or all ones, its size as (term ^ sign) - sign.
    const qdb_quotients share_of(divisor);
    if (sixteen_bits && share_of.multiplies()) {
        // Counts: the share of the size, negated again for a negative term.
        uint64_t sum = 0;
        for (size_t i = 0; i < count; ++i) {
            const auto sign = static_cast<uint64_t>(terms[i] >> 63);
            sum += (share_of.of_count((static_cast<uint64_t>(terms[i]) ^ sign) - sign) ^ sign) - sign;
        }
        return static_cast<int64_t>(sum);
    }
    int64_t shares = 0;
    for (size_t i = 0; i < count; ++i)
        shares += share_of(terms[i]);
    return shares;
}

// The positive terms of a trip's balancing, for the shares of many divisors:
// counts (below 2^16), taken out of the terms once.
class positive_counts {
public:
    static constexpr size_t capacity = 256;
    // Room for count terms.
    static bool fit(size_t count) { return count <= capacity; }
    // term, kept where above 0.
    void offer(int64_t term)
    {
        kept_[size_] = static_cast<uint32_t>(term);
        size_ += term > 0;
    }
    // After the last term offered: the counts are read four at a time,
    // zeros after them.
    void close() { std::fill(kept_ + size_, kept_ + size_ + 3, 0); }
    size_t size() const { return size_; }
    int64_t shares_at(int64_t divisor) const
    {
        const qdb_quotients share_of(divisor);
        if (!share_of.multiplies())
            return 0; // 2^16 or more: above every count
        if (share_of.multiplier() > UINT32_MAX) {
            uint64_t sum = 0;
            for (size_t i = 0; i < size_; ++i)
                sum += share_of.of_count(kept_[i]);
            return static_cast<int64_t>(sum);
        }
        // Two counts a multiplication (of the even and the odd 32-bit lanes).
        const __m128i multiplier = _mm_set1_epi64x(static_cast<int64_t>(share_of.multiplier()));
        __m128i sums = _mm_setzero_si128();
        for (size_t i = 0; i < size_; i += 4) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kept_ + i));
            const __m128i even = _mm_srli_epi64(_mm_mul_epu32(four, multiplier), 32);
            const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(four, 32), multiplier), 32);
            sums = _mm_add_epi64(sums, _mm_add_epi64(even, odd));
        }
        return _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
    }

private:
    uint32_t kept_[capacity + 3];
    size_t size_ = 0;
};

} // namespace

int64_t qdb_balancing_divisor(const int64_t *terms, size_t count, int64_t largest, int64_t rest)
{
    // A positive term's share shrinks as the divisor grows, a negative one's
    // (a missing count) grows toward 0, so the shares can fall and rise again.
    // They never exceed the positive terms' shares, though, which only
    // shrink and are at most the positive terms' sum / d: no divisor above
    // sum / rest reaches rest, nor any above the largest whose positive
    // shares do (found by halving), and the search starts there. Above every
    // negative term's size the negative shares are 0: the shares are the
    // positive ones, and that divisor is the one.
    int64_t positive = 0, lowest = 0, greatest = 0;
    positive_counts counts;
    const bool keep = positive_counts::fit(count);
    for (size_t i = 0; i < count; ++i) {
        const int64_t term = terms[i];
        positive += term > 0 ? term : 0;
        lowest = std::min(lowest, term);
        greatest = std::max(greatest, term);
        if (keep)
            counts.offer(term);
    }
    counts.close();
    const int64_t highest = rest >= 1 ? std::min(largest, positive / rest) : largest;
    if (highest < 1)
        return 0;
    const bool sixteen_bits = lowest > -65536 && greatest < 65536;
    const bool kept = keep && sixteen_bits;
    // The positive terms' shares at divisor.
    const auto positive_shares = [&](int64_t divisor) {
        if (kept)
            return counts.shares_at(divisor);
        const qdb_quotients share_of(divisor);
        int64_t shares = 0;
        for (size_t i = 0; i < count; ++i)
            shares += terms[i] > 0 ? share_of(terms[i]) : 0;
        return shares;
    };
    int64_t top = highest; // the largest divisor whose positive shares reach rest, 0 for none
    if (positive_shares(highest) < rest) {
        // Positive shares that reach rest at low (or low 0) and miss it at
        // high. Every one of the n positive terms t gives at least
        // (t - d + 1) / d, so they reach rest at every d with
        // d (rest + n) <= sum + n.
        int64_t low = 0, high = highest;
        if (kept && rest >= 1) {
            const uint64_t n = counts.size();
            const uint64_t bound = (static_cast<uint64_t>(positive) + n) / (static_cast<uint64_t>(rest) + n);
            if (bound < static_cast<uint64_t>(high))
                low = static_cast<int64_t>(bound);
        }
        while (high - low > 1) {
            const int64_t middle = low + (high - low) / 2;
            if (positive_shares(middle) >= rest)
                low = middle;
            else
                high = middle;
        }
        top = low;
    }
    const uint64_t widest_negative = 0 - static_cast<uint64_t>(lowest);
    for (int64_t divisor = top; divisor >= 1; --divisor)
        if (static_cast<uint64_t>(divisor) > widest_negative || shares_at(terms, count, sixteen_bits, divisor) >= rest)
            return divisor;
    return 0;
}

const adjustedpassengerinfo *qdb_get_adjusted_passengers_info(day *d, int trip, int module)
{
    const char *name = "qdb_get_adjusted_passengers_info";
    qdb_trip_ref ref;
    if (!qdb_get_trip(d, trip, &ref))
        return nullptr;
    int first = qdb_ref_first_module(ref);
    int last = qdb_ref_last_module(ref);
    if (module < first || module > last) {
        qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: bad Module_number (%d), range is [%d..%d]", name, module, first, last);
        return nullptr;
    }
    if (!ref.trip->flags[QDB_VEHICLE_COUNTED_PASSENGERS]) {
        qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: no passengers counted on trip %d", name, trip);
        return nullptr;
    }
    // The records are kept by the trip's own module numbers.
    size_t own = static_cast<size_t>(static_cast<long>(module) + ref.offset);
    if (d->dy_adjusted_trip != trip) {
        // Balanced into the cache's own records: a trip refused leaves none cached.
        d->dy_adjusted_trip = -1;
        if (!balance(*ref.trip, trip, &d->dy_adjusted))
            return nullptr;
        d->dy_adjusted_trip = trip;
    }
    if (own >= d->dy_adjusted.size()) {
        qdb_fail(QDB_ERROR_BAD_HANDLE, "%s: module %d lies outside trip %d. Please report this error", name, module,
                 trip);
        return nullptr;
    }
    return &d->dy_adjusted[own];
}

namespace {

int count_at(const char *caller, Qdb_handle handle, int trip, int module, int balanced,
             int16_t adjustedpassengerinfo::*adjusted, int16_t stopinfo::*raw)
{
    if (!qdb_verify_handle(caller, handle))
        return -qdb_error_number;
    if (balanced == 1) {
        const adjustedpassengerinfo *record = qdb_get_adjusted_passengers_info(handle, trip, module);
        return record ? record->*adjusted : -qdb_error_number;
    }
    const stopinfo *stop = qdb_get_stop_info(caller, handle, trip, module);
    return stop ? stop->*raw : -qdb_error_number;
}

} // namespace

int qdb_stop_npaa(Qdb_handle handle, int trip, int module, int balanced)
{
    return count_at(__func__, handle, trip, module, balanced, &adjustedpassengerinfo::alightings, &stopinfo::NPAA);
}

int qdb_stop_npba(Qdb_handle handle, int trip, int module, int balanced)
{
    return count_at(__func__, handle, trip, module, balanced, &adjustedpassengerinfo::boardings, &stopinfo::NPBA);
}

int qdb_stop_npa(Qdb_handle handle, int trip, int module, int balanced)
{
    const char *name = "qdb_stop_npa";
    qdb_trip_ref ref;
    if (!qdb_verify_trip(name, handle, trip, &ref))
        return -qdb_error_number;
    int last = qdb_ref_last_module(ref);
    if (module > last + 1)
        return -qdb_fail(QDB_ERROR_BAD_ARGUMENT, "%s: Bad Module_number (range is 0..%d)", name, last + 1);

    int at = module <= last ? module : last;
    int32_t load;
    int64_t boarding, alighting;
    if (balanced == 1) {
        const adjustedpassengerinfo *record = qdb_get_adjusted_passengers_info(handle, trip, at);
        if (!record)
            return -qdb_error_number;
        load = record->load;
        boarding = record->boardings;
        alighting = record->alightings;
    } else {
        const stopinfo *stop = qdb_get_stop_info(name, handle, trip, at);
        if (!stop)
            return -qdb_error_number;
        load = stop->NPA;
        boarding = stop->NPBA;
        alighting = stop->NPAA;
    }
    if (module <= last)
        return load;
    return load_after_last(load, boarding, alighting);
}

int qdb_trip_balanced_counts(Qdb_handle handle, int trip, qdb_balanced_span *counts)
{
    qdb_trip_ref ref;
    if (!qdb_verify_trip(__func__, handle, trip, counts, "counts", &ref))
        return qdb_error_number;
    const int first = qdb_ref_first_module(ref);
    const int last = qdb_ref_last_module(ref);
    // The same records the accessors read: both ends checked, the modules in
    // between lie in the one cache beside them.
    const adjustedpassengerinfo *from = qdb_get_adjusted_passengers_info(handle, trip, first);
    if (!from)
        return qdb_error_number;
    const adjustedpassengerinfo *to = qdb_get_adjusted_passengers_info(handle, trip, last);
    if (!to)
        return qdb_error_number;
    counts->records = from;
    counts->first = first;
    counts->last = last;
    counts->load_after = load_after_last(to->load, to->boardings, to->alightings);
    return 0;
}
