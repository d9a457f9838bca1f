// The headway of a trip at an object: how long before it the previous
// vehicle passed there, as recorded and as scheduled. Used by the
// irregularity and report windows.
#pragma once

#include "dbfiles/qdb.h"

// Vehicles further apart than this (seconds) are not taken as neighbours.
constexpr int MAX_HEADWAY_SEARCH = 10000;

// The actual headway (seconds) of trip at object (object numbers under kinds)
// to the vehicle that passed there before it, or -1 when there is none.
// Only trips that run through the whole range firstObject .. lastObject take
// part. Times are arrivals (MAA, scheduled MAT) with arrival set, else
// departures (MLA, MLT). Any negative time counts as missing.
//
// The previous vehicle is, by default, the one that passed last at or before
// this trip within MAX_HEADWAY_SEARCH, searching back over the earlier trips
// until one without a time and forward over later ones (a vehicle that
// overtook this one). With byTimetable it is the nearest earlier trip in the
// timetable that has a time, unless a trip scheduled no later that overtook
// follows; the headway can then be negative.
//
// scheduledHeadway (if not null) receives this trip's scheduled time minus
// that of the nearest earlier trip with one, or -1; previousTrip (if not
// null) the previous vehicle's trip number, or -1.
int IntervalTime(Qdb_handle day, int trip, int kinds, int object, int firstObject, int lastObject,
                 int *scheduledHeadway, int *previousTrip, bool arrival, bool byTimetable);
