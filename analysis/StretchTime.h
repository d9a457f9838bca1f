// How long a trip takes over a stretch of a route, under the five definitions
// of speed, and the speed that follows from a stretch's length and time. The
// speed window shows these per stretch; the reports score trips by them.
//
// A stretch runs from object `from` to object `to` (object numbers under
// kinds, QDB_MODULE and/or QDB_BEACON); `end` is the last object of the
// section the stretch belongs to. At a beacon MAA and MLA are both its
// passing time. TDMA is the delay a stop records on the way into it (from the
// stop before); only modules have one.
//
// A time that is missing (any negative value the trip database gives: -1, or
// a lookup outside the trip) never enters a stretch time: the function then
// gives no value at all rather than a difference with -1 in it.
#pragma once

#include "dbfiles/qdb.h"

#include <optional>

class ObjectRecords;

// The speed types, numbered as the speed window's View items (their Tags).
constexpr int SPEED_OPERATIONAL = 1;
constexpr int SPEED_PASSING = 2;
constexpr int SPEED_COMPANY = 3;
constexpr int SPEED_RUNNING = 4;
constexpr int SPEED_MAXIMUM = 5;

// Seconds over the stretch, or nothing when a time it needs is missing.
using StretchTimeFunction = std::optional<int> (*)(Qdb_handle day, int trip, int from, int to, int end, int kinds);

// Departure to departure, the dwell at the stretch's end included, except at
// the section's end (to >= end), where it runs to the arrival:
// MLA(to) - MLA(from), or MAA(to) - MLA(from).
std::optional<int> OperationalSpeedTime(Qdb_handle day, int trip, int from, int to, int end, int kinds);
// Running time without any dwell: the sum over i = from .. to - 1 of
// MAA(i + 1) - MLA(i).
std::optional<int> PassingSpeedTime(Qdb_handle day, int trip, int from, int to, int end, int kinds);
// OperationalSpeedTime less the TDMA of every stop after from up to and
// including to.
std::optional<int> CompanySpeedTime(Qdb_handle day, int trip, int from, int to, int end, int kinds);
// PassingSpeedTime less the TDMA of every stop after from up to and including to.
std::optional<int> RunningSpeedTime(Qdb_handle day, int trip, int from, int to, int end, int kinds);
// Arrival at to less departure from from, whatever the end: MAA(to) - MLA(from).
std::optional<int> MaximumSpeedTime(Qdb_handle day, int trip, int from, int to, int end, int kinds);

// The stretch time of a speed type (SPEED_*) with the values read from the
// trip's records (records.Trip over the objects from .. end at least) where
// they hold them: the same as the type's function gives; nothing for any
// other type.
std::optional<int> StretchTime(int speedType, const ObjectRecords &records, Qdb_handle day, int trip, int from, int to,
                               int end, int kinds);

// The same for a trip whose objects first .. end are stops with their
// records one after the other from row (ObjectRecords::Row), first <= from.
std::optional<int> StretchTime(int speedType, const stopinfo *row, int first, int from, int to, int end);

// Every stretch time of such a trip over the count objects from row on, in
// one pass: times[k] for the stretch from object k to object k + 1 (k = 0 ..
// count - 2), times[count - 1] for the whole section; each what StretchTime
// above gives for it (with first 0 and end count - 1).
void RowStretchTimes(int speedType, const stopinfo *row, int count, std::optional<int> *times);

// The same times as a speed takes them: seconds[k] the time of stretch k
// (the whole section at count - 1) where RowStretchTimes gives one above 0,
// else 0 (a missing time, a stretch of no or negative duration). False, and
// seconds untouched, for a type without a function or fewer than two objects.
bool RowStretchSeconds(int speedType, const stopinfo *row, int count, int *seconds);

// The function of a speed type (SPEED_*), null for any other number.
StretchTimeFunction StretchTimeOf(int speedType);

// Metres from object from to object to; nothing when either position is
// missing.
std::optional<int> StretchLength(Qdb_handle day, int from, int to, int kinds);

// What StretchLength gives for each stretch of the section from .. to
// (to >= from), each object's position read once: lengths[k] from object
// from + k to from + k + 1 for k < to - from, lengths[to - from] the whole
// section.
void SectionStretchLengths(Qdb_handle day, int from, int to, int kinds, std::optional<int> *lengths);

// Distance units per hour over metres in seconds: metres x 3600 /
// distanceUnit / seconds, in floating point. Nothing when the length or the
// time is missing, the time is not above 0 (a stretch of no duration has no
// speed) or distanceUnit is not above 0.
// The first part of that, metres x 3600 / distanceUnit: a stretch's speed
// is this over its seconds (StretchSpeedOver), the same bits as StretchSpeed,
// with this computed once for every trip over the stretch. Nothing when the
// length is missing or distanceUnit is not above 0.
inline std::optional<double> StretchSpeedFactor(std::optional<int> metres, int distanceUnit)
{
    if (!metres || distanceUnit <= 0)
        return std::nullopt;
    return static_cast<double>(*metres) * 3600.0 / distanceUnit;
}

inline std::optional<double> StretchSpeedOver(std::optional<double> factor, std::optional<int> seconds)
{
    if (!factor || !seconds || *seconds <= 0)
        return std::nullopt;
    return *factor / *seconds;
}

inline std::optional<double> StretchSpeed(std::optional<int> metres, std::optional<int> seconds, int distanceUnit)
{
    return StretchSpeedOver(StretchSpeedFactor(metres, distanceUnit), seconds);
}
