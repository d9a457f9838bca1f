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
    bool anyStop = false;
    consecutive_ = first <= last;
    for (int object = first; object <= last; ++object) {
        DayObject at;
        at.kind = qdb_object_kind(day, object, kinds);
        at.rank = qdb_object_rank(day, object, kinds);
        if (at.kind == QDB_MODULE) {
            at.position = qdb_module_distance(day, at.rank);
            lowRank_ = anyStop ? std::min(lowRank_, at.rank) : at.rank;
            highRank_ = anyStop ? std::max(highRank_, at.rank) : at.rank;
            lowPosition_ = anyStop ? std::min(lowPosition_, at.position) : at.position;
            highPosition_ = anyStop ? std::max(highPosition_, at.position) : at.position;
            anyStop = true;
        }
        consecutive_ = consecutive_ && at.kind == QDB_MODULE && at.rank == lowRank_ + (object - first);
        objects_.push_back(at);
    }
    moduleDistances_.clear();
    const int modules = std::max(qdb_nmh(day), 0);
    for (int module = 0; module < modules; ++module)
        moduleDistances_.push_back(qdb_module_distance(day, module));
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
    if (direct_)
        stops_ = *stops;
    fromPosition_ = direct_ ? ModuleDistance(day, stops_.first) : 0;
    toPosition_ = direct_ ? ModuleDistance(day, stops_.last) : 0;
    whole_ = direct_ && (lowRank_ > highRank_ || (lowRank_ >= stops_.first && highRank_ <= stops_.last &&
                                                 lowPosition_ >= fromPosition_ && highPosition_ <= toPosition_));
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
