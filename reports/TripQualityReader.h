// The fast reading of what a report needs of a trip (TripQuality): from the
// trip's stop records (qdb_trip_stops) and balanced counts
// (qdb_trip_balanced_counts) after one check each, and from what depends on
// the day alone, read once a day for all its trips: the stops' positions,
// and the departure headways of every trip of the day at every stop of the
// range, worked out together. Every value is what ReadTripQuality gives
// through the accessors; a day whose objects are not its stops one after
// the other by position, or a trip without stop records, is read through
// the accessors.
#pragma once

#include "analysis/TripEnds.h"
#include "dbfiles/qdb.h"
#include "graphs/Collector.h"
#include "reports/MakeReport.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The departure headways a report judges regularity by, of every trip of a
// day at the stops of a range: at stop s, IntervalTime(day, trip,
// QDB_MODULE, s, s, s + 1, &scheduled, &previous, false, true), among the
// trips that serve s and s + 1, by the timetable. For a day whose objects
// of the stops alone are its stops in order of position (TripQualityReader
// reads no other day this way), so that a trip's record at a stop is what
// the object accessors give there.
class DayDepartureHeadways {
public:
    // Starts a run: the next day is read afresh.
    void BeginRun();
    // Works out the headways at the stops from .. until - 1 of day (of
    // date, qdb_date), unless they were worked out last for the same day
    // and stops. stops and handed: what qdb_day_trip_stops gave for every
    // trip of the day, kept until the next day.
    void Day(Qdb_handle day, int date, int from, int until, const qdb_stop_span *stops,
             const std::uint8_t *handed);
    // IntervalTime's headway at stop s (from <= s < until) of the day read
    // last when it found a trip before, else NO_TRIP_VALUE; and its
    // scheduled headway (-1 without one). For a trip with stop s among its
    // stops, or one through s and s + 1: another has no times there.
    void At(int trip, int s, int *headway, int *scheduledHeadway) const
    {
        const Serves serves = serves_[static_cast<std::size_t>(trip)];
        if (s < serves.low || s > serves.high)
            return AtOtherTrip(trip, s, headway, scheduledHeadway);
        const Headway &h = headways_[static_cast<std::size_t>(s - from_) * trips_ + static_cast<std::size_t>(trip)];
        *headway = h.actual;
        *scheduledHeadway = h.scheduled;
    }

private:
    // A trip's times at a stop; -1 missing.
    struct Times {
        int actual;
        int scheduled;
    };
    // A trip through a stop and the next, with its times at the stop.
    struct Serving {
        int trip;
        Times times;
    };
    struct Headway {
        int actual; // NO_TRIP_VALUE none
        int scheduled;
    };
    // The stops of the range a trip serves with the next: low .. high (none
    // where low > high).
    struct Serves {
        int low;
        int high;
    };

    // Its record where the trip has one; else, for a trip that serves s,
    // what the object accessors give.
    Times TimesAt(int trip, int s, bool serves) const;
    // The headway of a trip of times own among the serving trips of a stop
    // (begin .. end), of which those before at come before it and those from
    // after on after it; the last scheduled time of those before.
    static Headway HeadwayAmong(const Serving *begin, const Serving *at, const Serving *after, const Serving *end,
                                Times own, int lastScheduled);
    // At of a trip that does not serve s.
    void AtOtherTrip(int trip, int s, int *headway, int *scheduledHeadway) const;

    Qdb_handle day_ = nullptr;
    int date_ = -1;
    int from_ = 0;
    int until_ = 0;
    std::size_t stops_ = 0; // until_ - from_
    std::size_t trips_ = 0; // the day's
    const qdb_stop_span *spans_ = nullptr;
    const std::uint8_t *handed_ = nullptr;
    // The trips through each stop of the range and the next, ascending, one
    // stop after the other: those of stop from_ + k from starts_[k] until
    // starts_[k + 1].
    std::vector<Serving> serving_;
    std::vector<std::size_t> starts_;
    std::vector<std::size_t> filled_; // per stop, while they are written
    std::vector<Serves> serves_;      // per trip
    std::vector<Headway> headways_;   // per stop of the range, per trip: set where it serves the stop
    TripEnds ends_;
};

class TripQualityReader {
public:
    // Starts a run: the next trip's day is read afresh.
    void BeginRun();
    // What ReadTripQuality gives for trip of a sorted day (the collector's
    // days are), read the fast way.
    void Read(Qdb_handle day, int trip, int fromStop, int untilStop, TripQuality &values);

private:
    // The day's positions and whether its trips can be read from their
    // records: the objects of the stops alone are the stops in order, by
    // position.
    void ReadDay(Qdb_handle day);
    void ReadTimes(const qdb_stop_span &stops, int trip, int from, int until, TripQuality &v);
    void ReadCounts(Qdb_handle day, int trip, TripQuality &v);

    Qdb_handle day_ = nullptr;
    int date_ = -1;
    bool direct_ = false;
    std::vector<int> distances_; // every stop's, qdb_module_distance
    // The day's trips' stop records, for its headways, once it is asked for them.
    bool spansRead_ = false;
    std::vector<qdb_stop_span> spans_;
    std::vector<std::uint8_t> handed_;
    DayDepartureHeadways headways_;
};

// The reading of a day's trips done where the collection loads the day: on
// its worker threads, ahead of the walk, every trip of the day is read into
// its values, so that the walk only adds them to the reports' sums. A run
// without workers reads no day ahead: its trips are read as they come.
class TripQualityStage : public CollectDayStage {
public:
    std::unique_ptr<CollectDayWork> Prepare(Qdb_handle day, int firstStop, int lastStop) const override;
    void Take(Qdb_handle day, std::unique_ptr<CollectDayWork> work) override;

    // The values of trip of the day the walk is on (the collector's trip and
    // stops): read ahead, else read now by reader into scratch.
    const TripQuality &Values(TripQualityReader &reader, Qdb_handle day, int trip, int firstStop, int lastStop,
                              TripQuality &scratch) const
    {
        if (staged_ && staged_->day == day && staged_->firstStop == firstStop && staged_->lastStop == lastStop &&
            trip >= 0 && trip < staged_->count)
            return staged_->trips[static_cast<std::size_t>(trip)];
        reader.Read(day, trip, firstStop, lastStop, scratch);
        return scratch;
    }

private:
    struct DayValues : CollectDayWork {
        Qdb_handle day = nullptr;
        int firstStop = 0;
        int lastStop = 0;
        int count = 0;                  // the day's trips
        std::vector<TripQuality> trips; // every trip of the day first, then those kept from an earlier day
    };
    std::unique_ptr<DayValues> staged_; // the day the walk is on, when it was read ahead
    // The days the walk is done with, kept with their trips' vectors for
    // the next days: a day read ahead then allocates nothing.
    mutable std::mutex doneMutex_;
    mutable std::vector<std::unique_ptr<DayValues>> done_;
};
