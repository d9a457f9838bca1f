/*
 * Works out a day's balanced passenger counts ahead of time, as a collection day stage, for each
 * trip whose vehicle counted passengers. Prepare builds a Day with one Trip per trip and copies
 * all balanced records into one shared vector. Take keeps that Day together with its day handle,
 * and For returns a trip's entry only for that same day. CollectCounted clears what was taken both
 * before and after its run, so no entry outlives the collection.
 */
#include "analysis/TripPassengerCounts.h"

#include <utility>

std::unique_ptr<CollectDayWork> BalancedCountsAhead::Prepare(Qdb_handle day, int, int) const
{
    auto work = std::make_unique<Day>();
    const int trips = qdb_nth(day);
    if (trips <= 0)
        return work;
    work->trips.resize(static_cast<std::size_t>(trips));
    // at holds each trip's offset into records; the pointers are set only after the loop, because
    // inserting may move the vector's storage.
    std::vector<std::size_t> at(static_cast<std::size_t>(trips), 0);
    for (int t = 0; t < trips; ++t) {
        Trip &trip = work->trips[static_cast<std::size_t>(t)];
        // The windows read the counts of a trip whose vehicle counted
        // passengers only: balancing the others would be work for nothing.
        if (qdb_trip_flag(day, t, QDB_VEHICLE_COUNTED_PASSENGERS) != 1)
            continue;
        trip.ahead = true;
        trip.status = qdb_trip_balanced_counts(day, t, &trip.counts);
        // A failed trip or an empty span keeps ahead set and its status, but has null records, so
        // it gets no pointer in the second loop.
        if (trip.status != 0 || trip.counts.last < trip.counts.first) {
            trip.counts.records = nullptr;
            continue;
        }
        // The day keeps one trip's balanced counts at a time: copied out.
        at[static_cast<std::size_t>(t)] = work->records.size();
        // Copies last - first + 1 records; for example, modules 3 to 7 copy 5.
        work->records.insert(work->records.end(), trip.counts.records,
                             trip.counts.records + (trip.counts.last - trip.counts.first + 1));
    }
    for (int t = 0; t < trips; ++t) {
        Trip &trip = work->trips[static_cast<std::size_t>(t)];
        if (trip.counts.records)
            trip.counts.records = work->records.data() + at[static_cast<std::size_t>(t)];
    }
    return work;
}

void BalancedCountsAhead::Take(Qdb_handle day, std::unique_ptr<CollectDayWork> work)
{
    day_ = day;
    taken_ = TakenWork<Day>(std::move(work));
}

const BalancedCountsAhead::Trip *BalancedCountsAhead::For(Qdb_handle day, int trip) const
{
    // Returns null for another day, for an index outside the day's trips, or when nothing is
    // taken.
    if (!taken_ || day != day_ || trip < 0 || static_cast<std::size_t>(trip) >= taken_->trips.size())
        return nullptr;
    const Trip &taken = taken_->trips[static_cast<std::size_t>(trip)];
    return taken.ahead ? &taken : nullptr;
}

void BalancedCountsAhead::Forget()
{
    day_ = nullptr;
    taken_.reset();
}

int BalancedCountsAhead::CollectCounted(const CollectInput &input, bool balanced, int workers,
                                        const CollectFunction &callback, DaysUsed &summary,
                                        CollectProgress *progress)
{
    CollectRun how;
    how.collectflags = COLLECT_REFUSE_TIMES | COLLECT_REFUSE_PASSENGERS;
    how.workers = workers;
    Forget();
    // The collection runs this stage only for balanced counts; calling Forget before and after the
    // run leaves no day taken between runs.
    if (balanced)
        how.dayStage = this;
    const int used = CollectTrips(input, callback, summary, how, progress);
    Forget();
    return used;
}
