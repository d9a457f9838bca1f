#include "analysis/ObjectRecords.h"

#include <algorithm>

void ObjectRecords::BeginRun()
{
    day_ = nullptr;
    date_ = -1;
    objects_.clear();
}

void ObjectRecords::ReadDay(Qdb_handle day, int first, int last, int kinds)
{
    day_ = day;
    date_ = qdb_date(day);
    first_ = first;
    last_ = last;
    kinds_ = kinds;
    objects_.clear();
    lowRank_ = lowPosition_ = 0;
    highRank_ = highPosition_ = -1;
    tripFirst_ = 0;
    tripLast_ = -1; // no trip's stretch known yet
    // Every stop's position first: a stop among the objects has its own there.
    moduleDistances_.clear();
    const int modules = std::max(qdb_nmh(day), 0);
    for (int module = 0; module < modules; ++module)
        moduleDistances_.push_back(qdb_module_distance(day, module));
    // Of stops alone, object o is stop o (the list of them is the stops in
    // their order): the accessors are asked only whether the list is there.
    const bool stopsAlone = kinds == QDB_MODULE && first >= 0 && first <= last && last < modules &&
                            qdb_object_kind(day, last, kinds) == QDB_MODULE && qdb_object_rank(day, last, kinds) == last;
    bool anyStop = false;
    consecutive_ = first <= last;
    for (int object = first; object <= last; ++object) {
        DayObject at;
        at.kind = stopsAlone ? QDB_MODULE : qdb_object_kind(day, object, kinds);
        at.rank = stopsAlone ? object : qdb_object_rank(day, object, kinds);
        if (at.kind == QDB_MODULE) {
            at.position = ModuleDistance(day, at.rank);
            lowRank_ = anyStop ? std::min(lowRank_, at.rank) : at.rank;
            highRank_ = anyStop ? std::max(highRank_, at.rank) : at.rank;
            lowPosition_ = anyStop ? std::min(lowPosition_, at.position) : at.position;
            highPosition_ = anyStop ? std::max(highPosition_, at.position) : at.position;
            anyStop = true;
        }
        consecutive_ = consecutive_ && at.kind == QDB_MODULE && at.rank == lowRank_ + (object - first);
        objects_.push_back(at);
    }
}

int ObjectRecords::ModuleDistance(Qdb_handle day, int module) const
{
    if (module >= 0 && module < static_cast<int>(moduleDistances_.size()))
        return moduleDistances_[static_cast<std::size_t>(module)];
    return qdb_module_distance(day, module);
}

void ObjectRecords::Trip(Qdb_handle day, int trip, int first, int last, int kinds)
{
    qdb_stop_span stops;
    const bool direct = qdb_trip_stops(day, trip, &stops) == 0;
    Trip(day, trip, first, last, kinds, direct ? &stops : nullptr);
}

void ObjectRecords::Trip(Qdb_handle day, int /*trip*/, int first, int last, int kinds, const qdb_stop_span *stops)
{
    if (day != day_ || qdb_date(day) != date_ || first != first_ || last != last_ || kinds != kinds_)
        ReadDay(day, first, last, kinds);
    direct_ = stops && stops->first <= stops->last;
    if (!direct_) {
        fromPosition_ = toPosition_ = 0;
        whole_ = false;
        return;
    }
    stops_ = *stops;
    // The trips of a day mostly run the same stops: their stretch's
    // positions and what they say are kept from the trip before.
    if (stops->first != tripFirst_ || stops->last != tripLast_) {
        tripFirst_ = stops->first;
        tripLast_ = stops->last;
        tripFrom_ = ModuleDistance(day, tripFirst_);
        tripTo_ = ModuleDistance(day, tripLast_);
        tripWhole_ = lowRank_ > highRank_ || (lowRank_ >= tripFirst_ && highRank_ <= tripLast_ &&
                                              lowPosition_ >= tripFrom_ && highPosition_ <= tripTo_);
    }
    fromPosition_ = tripFrom_;
    toPosition_ = tripTo_;
    whole_ = tripWhole_;
}

const stopinfo *ObjectRecords::PartRecord(int object) const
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
