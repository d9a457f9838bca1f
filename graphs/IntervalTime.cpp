/*
 * Finds the headway of a trip at one object on one day: the time since the vehicle that passed
 * there before it. Two file-local helpers serve it. TimesAt reads a trip's actual and scheduled
 * arrival or departure and maps every negative value to -1. CoversRange keeps only trips whose
 * object range spans the requested one. IntervalTime uses them to search earlier trips and then
 * later ones (vehicles that overtook) for the previous vehicle.
 */
#include "graphs/IntervalTime.h"

namespace {

struct Times {
    int actual;
    int scheduled;
};

// A trip's times at the object; a failed lookup (a trip that does not reach
// the object) counts as missing like any negative time.
Times TimesAt(Qdb_handle day, int trip, int object, int kinds, bool arrival)
{
    // MAA and MLA are the recorded times and MAT and MLT the scheduled ones. Arrival picks the
    // first pair of each, otherwise the second.
    Times t{arrival ? qdb_object_maa(day, trip, object, kinds) : qdb_object_mla(day, trip, object, kinds),
            arrival ? qdb_object_mat(day, trip, object, kinds) : qdb_object_mlt(day, trip, object, kinds)};
    if (t.actual < 0)
        t.actual = -1;
    if (t.scheduled < 0)
        t.scheduled = -1;
    return t;
}

bool CoversRange(Qdb_handle day, int trip, int kinds, int firstObject, int lastObject)
{
    const int first = qdb_trip_nol(day, trip, kinds);
    const int last = qdb_trip_noh(day, trip, kinds);
    // A trip covers the range when its lowest and highest object numbers enclose it. A trip from 2
    // to 9 covers 3..7, but one from 4 to 9 does not; a failed lookup (negative) never covers.
    return first >= 0 && last >= 0 && first <= firstObject && last >= lastObject;
}

} // namespace

int IntervalTime(Qdb_handle day, int trip, int kinds, int object, int firstObject, int lastObject,
                 int *scheduledHeadway, int *previousTrip, bool arrival, bool byTimetable)
{
    const Times own = TimesAt(day, trip, object, kinds, arrival);
    const int trips = qdb_nth(day);

    if (scheduledHeadway) {
        *scheduledHeadway = -1;
        // Stops at the nearest earlier covering trip with a scheduled time. Example: own 29400 and
        // theirs 29100 give 300. The loop never runs when this trip has no scheduled time, leaving
        // -1.
        for (int t = trip - 1; t >= 0 && own.scheduled >= 0; --t) {
            if (!CoversRange(day, t, kinds, firstObject, lastObject))
                continue;
            const int scheduled = TimesAt(day, t, object, kinds, arrival).scheduled;
            if (scheduled >= 0) {
                *scheduledHeadway = own.scheduled - scheduled;
                break;
            }
        }
    }

    int candidate = -1;
    int candidateTime = -1;
    if (own.actual >= 0) {
        // Walks back until a covering trip has no actual time or passed more than
        // MAX_HEADWAY_SEARCH seconds earlier. By default it keeps the latest actual time at or
        // before this trip's; a strict > keeps the nearer trip on ties.
        for (int t = trip - 1; t >= 0; --t) {
            if (!CoversRange(day, t, kinds, firstObject, lastObject))
                continue;
            const int actual = TimesAt(day, t, object, kinds, arrival).actual;
            if (actual < 0 || own.actual - actual > MAX_HEADWAY_SEARCH)
                break;
            if (byTimetable) {
                candidate = t;
                candidateTime = actual;
                break;
            }
            if (actual <= own.actual && actual > candidateTime) {
                candidate = t;
                candidateTime = actual;
            }
        }
        // Later trips that passed at or before this one, and later than the current candidate,
        // replace it. With byTimetable the walk stops at the first trip scheduled later than this
        // one.
        for (int t = trip + 1; t < trips; ++t) {
            if (!CoversRange(day, t, kinds, firstObject, lastObject))
                continue;
            const Times other = TimesAt(day, t, object, kinds, arrival);
            if (byTimetable && other.scheduled > own.scheduled)
                break;
            if (other.actual < 0 || other.actual - own.actual > MAX_HEADWAY_SEARCH)
                break;
            if (other.actual <= own.actual && other.actual > candidateTime) {
                candidate = t;
                candidateTime = other.actual;
            }
        }
    }

    if (previousTrip)
        *previousTrip = candidate;
    // Example: own actual 30000 and candidate 29650 give a headway of 350.
    return candidate < 0 ? -1 : own.actual - candidateTime;
}
