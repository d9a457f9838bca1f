// The headways of IntervalTime (by recorded order) for every trip of a day at
// once: what a window that asks for the headway of each of a year's trips at
// each stop of its section needs, without searching the day's trips through
// the accessors again for each of them.
//
// The times at the section's objects of the trips that run through it are
// read once a day (from the trips' stop records where ObjectRecords finds
// them). A trip's search for the vehicle before it goes over the same trips
// in the same order as IntervalTime's, but stops as soon as none of the
// times left before the next missing one could change its answer: in a day
// whose vehicles keep their order that is after one or two trips. The
// answers of all the trips through the range at all its objects and kinds of
// time are worked out together, several objects at a time, the first time
// one of them is asked for. Every answer is exactly IntervalTime's.
#pragma once

#include "analysis/ObjectRecords.h"
#include "analysis/TripEnds.h"
#include "dbfiles/qdb.h"

#include <cstddef>
#include <vector>

// A trip's headway at one object and the scheduled one, seconds; -1 missing.
struct StopHeadway {
    int actual = -1;
    int scheduled = -1;
};

class DayHeadways {
public:
    // Starts a run: the next day is read afresh.
    void BeginRun();
    // Reads day's times at objects firstObject .. lastObject (object numbers
    // under kinds) of its trips that run through the whole range, unless
    // they were read last (the same day, range and kinds).
    void Day(Qdb_handle day, int kinds, int firstObject, int lastObject);

    // IntervalTime(day, trip, kinds, object, firstObject, lastObject,
    // scheduledHeadway, previousTrip, arrival, false) for the day and range
    // read last; firstObject <= object <= lastObject.
    int Headway(int trip, int object, bool arrival, int *scheduledHeadway, int *previousTrip);
    // At every object of the range read last, in order: the departure's
    // headway, and the arrival's at the last object (as Headway gives them),
    // with the trip found among the day's once.
    void TripHeadways(int trip, std::vector<StopHeadway> &headways);

    // The range read last, and how often a day or range was read (0 none
    // since BeginRun): what was worked out from one reading stays valid
    // while Reads() is the same.
    int First() const { return first_; }
    int Last() const { return last_; }
    unsigned Reads() const { return reads_; }
    // The trips of the day through the range, and trip's index among them;
    // -1 when it does not run through it.
    int Through() const { return static_cast<int>(trips_.size()); }
    int IndexOf(int trip) const
    {
        bool through = false;
        const int at = Place(trip, &through);
        return through ? at : -1;
    }
    // Every such trip's headway at object (first .. last), actual and
    // scheduled, by its index: TripHeadways' values of all of them. The
    // pointers stay valid until the next call.
    void Column(int object, bool arrival, const int **actual, const int **scheduled);
    // TripHeadways' values of every such trip at once: a row per trip
    // through the range (by its index), stride values apart, whose values
    // 0 .. Last() - First() are the departures' headways at First() ..
    // Last() - 1 and the arrival's at Last(), in this order.
    void TripRows(const int **actual, const int **scheduled, std::size_t *stride)
    {
        WorkOut(0);
        *actual = headway_.data();
        *scheduled = scheduledHeadway_.data();
        *stride = lanes_;
    }

private:
    // Each array below holds a row per trip of trips_ and in it a lane per
    // object and kind of time: first those TripHeadways gives, then the
    // others (an object's arrival, the last one's departure), each half a
    // whole number of vectors, the lanes beyond the range's holding missing
    // times.
    std::size_t Lane(int object, bool arrival) const
    {
        const auto k = static_cast<std::size_t>(object - first_);
        return arrival == (object == last_) ? k : half_ + k;
    }
    // Every trip's answers in lane's half, worked out together the first
    // time one of them is asked for (a window asks for nearly every one).
    void WorkOut(std::size_t lane)
    {
        // Inline: asked for every stop of a year of trips, worked out once a day.
        if (!ready_[lane < half_ ? 0 : 1])
            WorkOutLanes(lane < half_ ? 0 : 1);
    }
    void WorkOutLanes(int half);
    // Where trip stands among trips_: the index of the first trip through
    // the range at or after it, and whether that one is the trip itself.
    int Place(int trip, bool *through) const;
    int HeadwayAt(int trip, int object, bool arrival, int at, bool through, int *scheduledHeadway,
                  int *previousTrip);

    Qdb_handle day_ = nullptr;
    int date_ = -1;
    int kinds_ = 0;
    int first_ = 0;
    int last_ = -1;
    unsigned reads_ = 0;
    std::vector<int> trips_;        // the day's trips through the range, ascending
    std::vector<int> firstAtOrAfter_; // per trip of the day: the index in trips_ of the first such trip at or after it
    std::size_t half_ = 0;  // lanes of the first half
    std::size_t lanes_ = 0; // of a row
    bool ready_[2] = {false, false}; // each half of the arrays below worked out for this day
    std::vector<int> actual_;           // seconds, -1 missing (read by Day)
    std::vector<int> scheduledHeadway_; // seconds, -1 none; the scheduled times, -1 missing, until worked out
    std::vector<int> lastScheduled_;    // the last scheduled time up to this trip, -1 none
    std::vector<int> highestBack_;      // the highest actual time from this trip back to the last missing one, -1 when missing
    std::vector<int> lowestAhead_;      // the lowest actual time from this trip on to the next missing one
    std::vector<int> headway_;          // seconds, -1 none
    std::vector<int> previous_;         // index in trips_ of the vehicle before, -1 none
    std::vector<int> columnActual_, columnScheduled_; // Column's
    ObjectRecords records_;
    TripEnds ends_; // of the day read last
};
