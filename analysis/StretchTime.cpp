#include "analysis/StretchTime.h"

#include <cstdint>
#include <limits>

namespace {

// A time or duration as the trip database gives it: negative means missing
// (or not there for this trip).
std::optional<std::int64_t> Known(int value)
{
    if (value < 0)
        return std::nullopt;
    return value;
}

// A value beyond int (only from a damaged file) is no value.
std::optional<int> AsInt(std::optional<std::int64_t> value)
{
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<std::int64_t> Difference(int later, int earlier)
{
    const auto a = Known(later);
    const auto b = Known(earlier);
    if (!a || !b)
        return std::nullopt;
    return *a - *b;
}

// The sum of the TDMA of every stop among the objects after from up to and
// including to; nothing when one of them is missing.
std::optional<std::int64_t> DelaysInto(Qdb_handle day, int trip, int from, int to, int kinds)
{
    std::int64_t sum = 0;
    for (int object = from + 1; object <= to; ++object) {
        const int kind = qdb_object_kind(day, object, kinds);
        if (kind < 0)
            return std::nullopt;
        if (kind != QDB_MODULE)
            continue;
        const auto delay = Known(qdb_stop_tdma(day, trip, qdb_object_rank(day, object, kinds)));
        if (!delay)
            return std::nullopt;
        sum += *delay;
    }
    return sum;
}

std::optional<std::int64_t> Operational(Qdb_handle day, int trip, int from, int to, int end, int kinds)
{
    const int departure = qdb_object_mla(day, trip, from, kinds);
    if (to >= end)
        return Difference(qdb_object_maa(day, trip, to, kinds), departure);
    return Difference(qdb_object_mla(day, trip, to, kinds), departure);
}

std::optional<std::int64_t> Passing(Qdb_handle day, int trip, int from, int to, int kinds)
{
    std::int64_t sum = 0;
    for (int object = from; object < to; ++object) {
        const auto part =
            Difference(qdb_object_maa(day, trip, object + 1, kinds), qdb_object_mla(day, trip, object, kinds));
        if (!part)
            return std::nullopt;
        sum += *part;
    }
    return sum;
}

std::optional<std::int64_t> Less(std::optional<std::int64_t> time, std::optional<std::int64_t> delays)
{
    if (!time || !delays)
        return std::nullopt;
    return *time - *delays;
}

} // namespace

std::optional<int> OperationalSpeedTime(Qdb_handle day, int trip, int from, int to, int end, int kinds)
{
    return AsInt(Operational(day, trip, from, to, end, kinds));
}

std::optional<int> PassingSpeedTime(Qdb_handle day, int trip, int from, int to, int end, int kinds)
{
    return AsInt(Passing(day, trip, from, to, kinds));
}

std::optional<int> CompanySpeedTime(Qdb_handle day, int trip, int from, int to, int end, int kinds)
{
    return AsInt(Less(Operational(day, trip, from, to, end, kinds), DelaysInto(day, trip, from, to, kinds)));
}

std::optional<int> RunningSpeedTime(Qdb_handle day, int trip, int from, int to, int end, int kinds)
{
    return AsInt(Less(Passing(day, trip, from, to, kinds), DelaysInto(day, trip, from, to, kinds)));
}

std::optional<int> MaximumSpeedTime(Qdb_handle day, int trip, int from, int to, int end, int kinds)
{
    return AsInt(Difference(qdb_object_maa(day, trip, to, kinds), qdb_object_mla(day, trip, from, kinds)));
}

StretchTimeFunction StretchTimeOf(int speedType)
{
    switch (speedType) {
    case SPEED_OPERATIONAL:
        return OperationalSpeedTime;
    case SPEED_PASSING:
        return PassingSpeedTime;
    case SPEED_COMPANY:
        return CompanySpeedTime;
    case SPEED_RUNNING:
        return RunningSpeedTime;
    case SPEED_MAXIMUM:
        return MaximumSpeedTime;
    default:
        return nullptr;
    }
}

std::optional<int> StretchLength(Qdb_handle day, int from, int to, int kinds)
{
    return AsInt(Difference(qdb_object_distance(day, to, kinds), qdb_object_distance(day, from, kinds)));
}

std::optional<double> StretchSpeed(std::optional<int> metres, std::optional<int> seconds, int distanceUnit)
{
    if (!metres || !seconds || *seconds <= 0 || distanceUnit <= 0)
        return std::nullopt;
    return static_cast<double>(*metres) * 3600.0 / distanceUnit / *seconds;
}
