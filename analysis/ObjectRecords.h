// A trip's values at the objects (stops, and beacons with detectors) of an
// analysis's section, read the fast way: a stop's from the trip's stop
// records (qdb_trip_stops), after one check of the trip, wherever the
// object accessors would read that record; what depends only on the day
// (each object's kind, rank and position, every stop's position) read once
// a day. A beacon, or a stop the accessors would refuse, gives no record:
// the caller asks the qdb_object_* accessors as before, so every value
// stays what they give.
#pragma once

#include "dbfiles/qdb.h"

#include <vector>

class ObjectRecords {
public:
    // Starts a run: the next trip's day has its objects read afresh.
    void BeginRun();
    // The trip's records for objects first .. last of kinds.
    void Trip(Qdb_handle day, int trip, int first, int last, int kinds);
    // The same with the trip's stop records the caller already took
    // (stops: what qdb_trip_stops gave for the trip, null when it failed).
    void Trip(Qdb_handle day, int trip, int first, int last, int kinds, const qdb_stop_span *stops);
    // The stop record of object (first <= object <= last), or null.
    const stopinfo *Record(int object) const
    {
        // Inline: asked for every object of a year of trips. On a trip
        // whose records hold every stop of the section, only the kind says.
        if (whole_ && object >= first_ && object <= last_) {
            const DayObject &at = At(object);
            return at.kind == QDB_MODULE ? &stops_.at(at.rank) : nullptr;
        }
        return PartRecord(object);
    }
    // On a trip whose records hold every object of the section, when those
    // objects are stops one after the other: the first object's record, the
    // others' following it (Record(first + i) is Row() + i); else null.
    const stopinfo *Row() const { return whole_ && consecutive_ ? &stops_.at(lowRank_) : nullptr; }
    // Every stop among the objects has its record (Record is never null for
    // one): a stop of rank r reads the stop records' at(r).
    bool Whole() const { return whole_; }
    // With the trip's stop records: the distances of its first and last stop.
    int TripFrom() const { return fromPosition_; }
    int TripTo() const { return toPosition_; }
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
    const stopinfo *PartRecord(int object) const;
    void ReadDay(Qdb_handle day, int first, int last, int kinds);
    int ModuleDistance(Qdb_handle day, int module) const;

    // The day the objects were read for: the handle and its date together,
    // since a closed day's memory may hold the next one.
    Qdb_handle day_ = nullptr;
    int date_ = -1;
    int first_ = 0;
    int last_ = -1;
    int kinds_ = 0;
    std::vector<DayObject> objects_;
    std::vector<int> moduleDistances_; // every stop's of the day, by rank
    // The stops among the objects: their lowest and highest rank and
    // position; none when lowRank_ > highRank_.
    int lowRank_ = 0;
    int highRank_ = -1;
    bool consecutive_ = false; // every object a stop, each of the rank after the last
    int lowPosition_ = 0;
    int highPosition_ = -1;
    qdb_stop_span stops_;
    bool direct_ = false;
    bool whole_ = false;   // direct_, and every stop among the objects has its record
    int fromPosition_ = 0; // distances of the trip's first and last stop
    int toPosition_ = 0;
    // The last trip's first and last stop of the day read (none when
    // tripFirst_ > tripLast_), their distances and whether every stop among
    // the objects lies within them.
    int tripFirst_ = 0;
    int tripLast_ = -1;
    int tripFrom_ = 0;
    int tripTo_ = 0;
    bool tripWhole_ = false;
};
