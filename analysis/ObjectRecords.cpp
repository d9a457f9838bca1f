#include "analysis/ObjectRecords.h"

void ObjectRecords::BeginRun()
{
    day_ = nullptr;
    date_ = -1;
    objects_.clear();
}

void ObjectRecords::Trip(Qdb_handle day, int trip, int first, int last, int kinds)
{
    if (day != day_ || qdb_date(day) != date_ || first != first_ || last != last_ || kinds != kinds_) {
        day_ = day;
        date_ = qdb_date(day);
        first_ = first;
        last_ = last;
        kinds_ = kinds;
        objects_.clear();
        for (int object = first; object <= last; ++object) {
            DayObject at;
            at.kind = qdb_object_kind(day, object, kinds);
            at.rank = qdb_object_rank(day, object, kinds);
            if (at.kind == QDB_MODULE)
                at.position = qdb_module_distance(day, at.rank);
            objects_.push_back(at);
        }
    }
    direct_ = qdb_trip_stops(day, trip, &stops_) == 0 && stops_.first <= stops_.last;
    fromPosition_ = direct_ ? qdb_module_distance(day, stops_.first) : 0;
    toPosition_ = direct_ ? qdb_module_distance(day, stops_.last) : 0;
}
