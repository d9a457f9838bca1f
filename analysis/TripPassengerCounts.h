// A trip's passenger counts at its modules, raw or balanced, read the fast
// way: raw counts from the trip's stop records, balanced ones (worked out by
// the trip database once per trip) from its balanced counts, both of which
// hold what the qdb_stop_npaa / npba / npa accessors give. Anything else
// (modules outside the trip, a trip the database refuses) is asked of the
// accessors, so a missing count or an error number stays what they give.
// Valid while the day and its balanced trip are left as they are.
// BalancedCountsAhead balances a whole day's trips where the collection loads
// the day (on a worker thread with workers), since balancing is most of what
// the passenger windows do with a trip.
#pragma once

#include "dbfiles/qdb.h"
#include "graphs/Collector.h"

#include <memory>
#include <vector>

class BalancedCountsAhead final : public CollectDayStage {
public:
    // What qdb_trip_balanced_counts gave for a trip: 0 and the counts, or the
    // error number.
    struct Trip {
        int status = 0;
        qdb_balanced_span counts{};
        bool ahead = false; // worked out with the day (only a trip whose vehicle counted)
    };

    std::unique_ptr<CollectDayWork> Prepare(Qdb_handle day, int firstStop, int lastStop) const override;
    void Take(Qdb_handle day, std::unique_ptr<CollectDayWork> work) override;
    // The trip of the day taken last, or null where the day or the trip was
    // not worked out ahead.
    const Trip *For(Qdb_handle day, int trip) const;
    // Before a run: nothing taken.
    void Forget();

    // The passenger windows' collection: refuses trips flagged not to use
    // their times or their passengers and, for balanced counts, has each
    // day's trips balanced ahead by this stage. Returns what CollectTrips
    // returns; nothing is kept taken afterwards.
    int CollectCounted(const CollectInput &input, bool balanced, int workers, const CollectFunction &callback,
                       DaysUsed &summary, CollectProgress *progress);

private:
    struct Day : CollectDayWork {
        std::vector<Trip> trips;
        std::vector<adjustedpassengerinfo> records; // every trip's, one after the other
    };
    Qdb_handle day_ = nullptr;
    std::unique_ptr<Day> taken_;
};

class TripPassengerCounts {
public:
    // ahead: the trip's balanced counts worked out before, or null; stops:
    // what qdb_trip_stops gave for the trip, or null to ask it here.
    TripPassengerCounts(Qdb_handle day, int trip, bool balanced, const BalancedCountsAhead::Trip *ahead = nullptr,
                        const qdb_stop_span *stops = nullptr)
        : day_(day), trip_(trip), mode_(balanced ? 1 : 0)
    {
        if (!balanced && stops) {
            stops_ = *stops;
            direct_ = true;
        } else {
            direct_ = !balanced && qdb_trip_stops(day, trip, &stops_) == 0;
        }
        if (balanced && ahead) {
            directBalanced_ = ahead->status == 0;
            adjusted_ = ahead->counts;
        } else {
            directBalanced_ = balanced && qdb_trip_balanced_counts(day, trip, &adjusted_) == 0;
        }
    }

    int Alightings(int module) const
    {
        if (const adjustedpassengerinfo *counts = Adjusted(module))
            return counts->alightings;
        const stopinfo *stop = Record(module);
        return stop ? stop->NPAA : qdb_stop_npaa(day_, trip_, module, mode_);
    }
    int Boardings(int module) const
    {
        if (const adjustedpassengerinfo *counts = Adjusted(module))
            return counts->boardings;
        const stopinfo *stop = Record(module);
        return stop ? stop->NPBA : qdb_stop_npba(day_, trip_, module, mode_);
    }
    // The load on leaving module; after the trip's last stop, what remains.
    int Load(int module) const
    {
        if (const adjustedpassengerinfo *counts = Adjusted(module))
            return counts->load;
        if (directBalanced_ && module == adjusted_.last + 1)
            return adjusted_.load_after;
        const stopinfo *stop = Record(module);
        return stop ? stop->NPA : qdb_stop_npa(day_, trip_, module, mode_);
    }

    // The records of modules from .. to (from <= to) read at once: the
    // balanced counts, or the raw stop records, where the trip holds them
    // all as the accessors give them; null where they must be asked one at
    // a time.
    const adjustedpassengerinfo *BalancedRun(int from, int to) const
    {
        return directBalanced_ && from >= adjusted_.first && to <= adjusted_.last && from <= to ? &adjusted_.at(from)
                                                                                              : nullptr;
    }
    const stopinfo *RawRun(int from, int to) const
    {
        return direct_ && from >= stops_.first && to <= stops_.last && from <= to ? &stops_.at(from) : nullptr;
    }

private:
    const stopinfo *Record(int module) const
    {
        return direct_ && module >= stops_.first && module <= stops_.last ? &stops_.at(module) : nullptr;
    }
    const adjustedpassengerinfo *Adjusted(int module) const
    {
        return directBalanced_ && module >= adjusted_.first && module <= adjusted_.last ? &adjusted_.at(module)
                                                                                          : nullptr;
    }

    Qdb_handle day_;
    int trip_;
    int mode_;
    qdb_stop_span stops_{};
    qdb_balanced_span adjusted_{};
    bool direct_ = false;
    bool directBalanced_ = false;
};
