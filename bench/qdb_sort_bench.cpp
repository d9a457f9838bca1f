// Sorting a busy day's trips (300 trips, 30 stops, 8 beacons) at a module:
// the sort extrapolates every trip's departure to that stop; a day of a
// timetable sorted lately on the same thread takes that order after one
// comparison instead (a collection's days mostly do). Also the first
// extrapolation after a flag change, and balancing every counted trip.
#include "BenchDir.h"

#include "dbfiles/qdb.h"
#include "tests/support/BusyDay.h"

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The busy day as loaded from its base file; with shift, every timetable
// time that many seconds later (another timetable).
Qdb_handle LoadBusyDay(int shift = 0)
{
    BenchDir dir;
    const std::string file = dir.file("busy.qdb");
    std::string error;
    builder::BaseFileDescription description = testing_support::BusyDay();
    for (builder::TripDescription &trip : description.trips)
        for (builder::StopEventDescription &stop : trip.stops) {
            if (stop.mat != builder::MISSING)
                stop.mat += shift;
            if (stop.mlt != builder::MISSING)
                stop.mlt += shift;
        }
    Qdb_handle day = builder::WriteBaseFile(description, file, &error) ? qdb_load(file.c_str()) : nullptr;
    if (!day)
        throw std::runtime_error(error.empty() ? qdb_error_message : error);
    return day;
}

// Each sort of a timetable not sorted lately: five days of different
// timetables in turn, more than the thread keeps orders of.
void BM_SortAtModule(benchmark::State &state)
{
    std::vector<Qdb_handle> days;
    for (int shift = 0; shift < 5; ++shift)
        days.push_back(LoadBusyDay(shift));
    int module = static_cast<int>(state.range(0));
    size_t next = 0;
    for (auto _ : state) {
        if (qdb_sort_trips(days[next], module, 6.0) != 0)
            state.SkipWithError(qdb_error_message);
        next = (next + 1) % days.size();
    }
    state.SetItemsProcessed(state.iterations() * qdb_nth(days.front()));
    for (Qdb_handle day : days)
        qdb_close(day);
}
BENCHMARK(BM_SortAtModule)->Arg(0)->Arg(15)->Unit(benchmark::kMicrosecond);

// The same day sorted again and again: its order kept from the first sort.
void BM_SortAgainAtModule(benchmark::State &state)
{
    Qdb_handle day = LoadBusyDay();
    int module = static_cast<int>(state.range(0));
    for (auto _ : state)
        if (qdb_sort_trips(day, module, 6.0) != 0)
            state.SkipWithError(qdb_error_message);
    state.SetItemsProcessed(state.iterations() * qdb_nth(day));
    qdb_close(day);
}
BENCHMARK(BM_SortAgainAtModule)->Arg(0)->Arg(15)->Unit(benchmark::kMicrosecond);

// A flag change drops the extrapolated times; the next extrapolated arrival
// builds them all again.
void BM_ExtrapolateAfterFlagChange(benchmark::State &state)
{
    Qdb_handle day = LoadBusyDay();
    qdb_sort_trips(day, 0, 6.0);
    for (auto _ : state) {
        qdb_set_trip_flag(day, 0, QDB_DONT_USE_TIMES, 0);
        benchmark::DoNotOptimize(qdb_stop_mate(day, 299, 29));
    }
    qdb_close(day);
}
BENCHMARK(BM_ExtrapolateAfterFlagChange)->Unit(benchmark::kMicrosecond);

void BM_BalanceEveryCountedTrip(benchmark::State &state)
{
    Qdb_handle day = LoadBusyDay();
    int trips = qdb_nth(day);
    for (auto _ : state)
        for (int t = 0; t < trips; ++t)
            if (qdb_trip_flag(day, t, QDB_VEHICLE_COUNTED_PASSENGERS) == 1)
                benchmark::DoNotOptimize(qdb_stop_npa(day, t, qdb_trip_nmh(day, t) + 1, 1));
    state.SetItemsProcessed(state.iterations() * trips);
    qdb_close(day);
}
BENCHMARK(BM_BalanceEveryCountedTrip)->Unit(benchmark::kMicrosecond);

} // namespace
