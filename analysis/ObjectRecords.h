// A trip's values at the objects (stops, and beacons with detectors) of an
// analysis's section, read the fast way: a stop's from the trip's stop
// records (qdb_trip_stops), after one check of the trip, wherever the
// object accessors would read that record; what depends only on the day
// (each object's kind, rank and position) read once a day. A beacon, or a
// stop the accessors would refuse, gives no record: the caller asks the
// qdb_object_* accessors as before, so every value stays what they give.
#pragma once

#include "dbfiles/qdb.h"

#include <vector>

class ObjectRecords {
public:
    // Starts a run: the next trip's day has its objects read afresh.
    void BeginRun();
    // The trip's records for objects first .. last of kinds.
    void Trip(Qdb_handle day, int trip, int first, int last, int kinds);
    // The stop record of object (first <= object <= last), or null. Inline:
    // an analysis asks it for every object of every trip.
    const stopinfo *Record(int object) const
    {
        if (!direct_ || object < first_ || object > last_)
            return nullptr;
        const DayObject &at = At(object);
        // Where the object accessors read a stop: within the trip's stops, and
        // by its position within the trip's stretch.
        if (at.kind != QDB_MODULE || at.rank < stops_.first || at.rank > stops_.last || at.position < fromPosition_ ||
            at.position > toPosition_)
            return nullptr;
        return &stops_.at(at.rank);
    }
    bool Covers(int object) const { return object >= first_ && object <= last_; } // first .. last of Trip
    int Kind(int object) const { return At(object).kind; } // as qdb_object_kind
    int Rank(int object) const { return At(object).rank; } // as qdb_object_rank

private:
    struct DayObject {
        int kind = 0;
        int rank = -1;
        int position = -1; // a stop's distance, metres
    };
    const DayObject &At(int object) const { return objects_[static_cast<std::size_t>(object - first_)]; }

    // The day the objects were read for: the handle and its date together,
    // since a closed day's memory may hold the next one.
    Qdb_handle day_ = nullptr;
    int date_ = -1;
    int first_ = 0;
    int last_ = -1;
    int kinds_ = 0;
    std::vector<DayObject> objects_;
    qdb_stop_span stops_;
    bool direct_ = false;
    int fromPosition_ = 0; // distances of the trip's first and last stop
    int toPosition_ = 0;
};
