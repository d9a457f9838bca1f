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
    // kept from one trip to the next instead of allocated for each.
    thread_local std::vector<int64_t> boardings, alightings, terms;
    try {
        boardings.assign(static_cast<size_t>(l) + 1, 0);
        alightings.assign(static_cast<size_t>(l) + 1, 0);
        terms.clear();
        terms.reserve(2 * static_cast<size_t>(l - f));
        result->assign(static_cast<size_t>(l) + 1, adjustedpassengerinfo{0, 0, QDB_NO_VALUE});
    } catch (const std::bad_alloc &) {
        qdb_fail(QDB_ERROR_NO_MEMORY, "%s: cannot allocate memory for %d adjustedpassengerinfo structs", name,
                 l - f + 1);
        return false;
    }
    auto b = [](int s) -> int64_t & { return boardings[static_cast<size_t>(s)]; };
    auto a = [](int s) -> int64_t & { return alightings[static_cast<size_t>(s)]; };

    // Boarding before and alighting after every stretch; a missing count
    // enters the sums as -1.
    int64_t boarded = 0, alighted = 0, largest = 0;
    for (int s = f; s < l; ++s) {
        b(s) = stop(s).NPBA;
        a(s + 1) = stop(s + 1).NPAA;
        boarded += b(s);
        alighted += a(s + 1);
        largest = std::max(largest, b(s));
        if (s + 1 < l)
            largest = std::max(largest, a(s + 1));
    }
    a(f) = or_zero(stop(f).NPAA);
    b(l) = or_zero(stop(l).NPBA);

    int64_t difference = boarded - alighted + or_zero(trip.inherited) - or_zero(trip.bequeathed);
    if (difference != 0) {
        int64_t rest = std::llabs(difference);
        for (int s = f; s < l; ++s) {
            terms.push_back(b(s));
            terms.push_back(a(s));
        }
        const int64_t divisor = qdb_balancing_divisor(terms.data(), terms.size(), largest, rest);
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
    for (int s = f; s <= l; ++s) {
        adjustedpassengerinfo &record = (*result)[static_cast<size_t>(s)];
        record.alightings = as_count(a(s));
        record.boardings = as_count(b(s));
        record.load = as_load(load);
        load += b(s) - a(s);
    }
    return true;
}

} // namespace

int64_t qdb_balancing_divisor(const int64_t *terms, size_t count, int64_t largest, int64_t rest)
{
    // A positive term's share shrinks as the divisor grows, a negative one's
    // (a missing count) grows toward 0, so the shares can fall and rise again
    // and every divisor must be tried in turn. They never exceed the positive
    // terms' shares, though, which only shrink and are at most the positive
    // terms' sum / d: no divisor above sum / rest reaches rest, and the
    // search starts there instead of at largest.
    // Without a branch per term (their signs follow no pattern): a term's
    // sign as a mask of 0 or all ones, its size as (term ^ sign) - sign.
    const auto sign_of = [](int64_t term) { return static_cast<uint64_t>(term >> 63); };
    const auto size_of = [](int64_t term, uint64_t sign) { return (static_cast<uint64_t>(term) ^ sign) - sign; };
    int64_t positive = 0;
    uint64_t widest = 0; // every size or-ed: below 2^16 when each is
    for (size_t i = 0; i < count; ++i) {
        const uint64_t sign = sign_of(terms[i]);
        positive += static_cast<int64_t>(static_cast<uint64_t>(terms[i]) & ~sign);
        widest |= size_of(terms[i], sign);
    }
    const int64_t highest = rest >= 1 ? std::min(largest, positive / rest) : largest;
    for (int64_t divisor = highest; divisor >= 1; --divisor) {
        const qdb_quotients share_of(divisor);
        int64_t shares = 0;
        if (widest < 65536 && share_of.multiplies()) {
            // Counts: the share of the size, negated again for a negative term.
            uint64_t sum = 0;
            for (size_t i = 0; i < count; ++i) {
                const uint64_t sign = sign_of(terms[i]);
                sum += (share_of.of_count(size_of(terms[i], sign)) ^ sign) - sign;
            }
            shares = static_cast<int64_t>(sum);
        } else {
            for (size_t i = 0; i < count; ++i)
                shares += share_of(terms[i]);
        }
        if (shares >= rest)
            return divisor;
    }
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
