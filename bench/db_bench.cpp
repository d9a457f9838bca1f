// Saving and loading a db shaped like a busy day: 300 trips of 30 stop records
// of 11 fields each, as the trip database writes them. Reports bytes per
// second of file written or read, and values per second through the value
// buffer.
#include "BenchDir.h"

#include "dbfiles/dbfiles.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

constexpr int TRIPS = 300;
constexpr int STOPS = 30;
const char *const TIMES[] = {"MAT", "MLT", "MAA", "MLA"};
const char *const COUNTS[] = {"TSA", "TDSA", "TCSA", "TDMA", "TCMA", "NPAA", "NPBA"};
// The four times plus the seven counts; since the times are added to stop_event first, field
// numbers 0 to 3 are the HHMMSS times and 4 to 10 the INT16 counts, which the f < 4 tests below
// rely on.
constexpr int FIELDS = 11;

// day { trips: Array[300] of trip { stop_events: Array[30] of stop_event { 11 fields } } }
Db_handle BusyDay()
{
    Db_handle db = db_new();
    db_add_field(db, -1, nullptr, DB_STRUCTURE, "day", 0);
    db_add_field(db, 0, nullptr, DB_ARRAY, "trips", TRIPS);
    // Each level's index array holds as many zeros as the depth argument passed with it, one entry
    // per enclosing level.
    int32_t trips[] = {0};
    db_add_field(db, 1, trips, DB_STRUCTURE, "trip", 0);
    int32_t trip[] = {0, 0};
    db_add_field(db, 2, trip, DB_ARRAY, "stop_events", STOPS);
    int32_t stops[] = {0, 0, 0};
    db_add_field(db, 3, stops, DB_STRUCTURE, "stop_event", 0);
    int32_t stop[] = {0, 0, 0, 0};
    for (const char *name : TIMES)
        db_add_field(db, 4, stop, DB_HHMMSS, name, 0);
    for (const char *name : COUNTS)
        db_add_field(db, 4, stop, DB_INT16, name, 0);
    return db;
}

// Sets every field of every stop record; returns the number of values set.
long FillBusyDay(Db_handle db)
{
    long values = 0;
    Db_value value{};
    // Five positions, matching the depth of a stop_event field: only 1 (trip), 3 (stop) and 4
    // (field) change, while 0 and 2 stay zero.
    int32_t index[5] = {0, 0, 0, 0, 0};
    for (int t = 0; t < TRIPS; ++t) {
        index[1] = t;
        for (int s = 0; s < STOPS; ++s) {
            index[3] = s;
            for (int f = 0; f < FIELDS; ++f) {
                index[4] = f;
                // Times rise with trip, stop and field: t = 2, s = 3, f = 1 gives 21600 + 360 +
                // 270 + 1 = 22231, and the largest, t = 299, s = 29, f = 3, gives 78033, below a
                // day's 86400 seconds; counts stay within 0 to 99.
                value.dv_int32 = f < 4 ? 6 * 3600 + t * 180 + s * 90 + f : (t + s + f) % 100;
                // A failed set throws with the library's message instead of counting a value that
                // was not stored.
                if (db_set_data(db, 5, index, &value, f < 4 ? DB_HHMMSS : DB_INT16) != 0)
                    throw std::runtime_error(db_error_message);
                ++values;
            }
        }
    }
    // 300 trips × 30 stops × 11 fields: 99,000 when every set succeeds.
    return values;
}

void BM_DbSaveBusyDay(benchmark::State &state)
{
    BenchDir dir;
    Db_handle db = BusyDay();
    FillBusyDay(db);
    const std::string file = dir.file("day.qdb"), temp = dir.file("day.qdb.tmp");
    db_rename(db, file.c_str());
    for (auto _ : state) {
        if (db_save(db, temp.c_str()) != 0)
            state.SkipWithError(db_error_message);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(file)));
    db_close(db);
}
BENCHMARK(BM_DbSaveBusyDay)->Unit(benchmark::kMicrosecond);

void BM_DbLoadBusyDay(benchmark::State &state)
{
    BenchDir dir;
    const std::string file = dir.file("day.qdb");
    Db_handle db = BusyDay();
    FillBusyDay(db);
    // Renamed first so that the save with no path writes the file the loop loads; closed before
    // the loop so each iteration pays a full load.
    db_rename(db, file.c_str());
    db_save(db, nullptr);
    db_close(db);
    for (auto _ : state) {
        Db_handle loaded = db_load(file.c_str());
        if (loaded == nullptr)
            state.SkipWithError(db_error_message);
        benchmark::DoNotOptimize(loaded);
        db_close(loaded);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_DbLoadBusyDay)->Unit(benchmark::kMicrosecond);

void BM_DbSetEveryValue(benchmark::State &state)
{
    Db_handle db = BusyDay();
    long values = 0;
    // Refills the same db each time, adding 99,000 values per iteration.
    for (auto _ : state)
        values += FillBusyDay(db);
    state.SetItemsProcessed(values);
    db_close(db);
}
BENCHMARK(BM_DbSetEveryValue)->Unit(benchmark::kMillisecond);

void BM_DbGetEveryValue(benchmark::State &state)
{
    Db_handle db = BusyDay();
    FillBusyDay(db);
    long values = 0;
    Db_value value;
    int32_t index[5] = {0, 0, 0, 0, 0};
    for (auto _ : state) {
        for (int t = 0; t < TRIPS; ++t) {
            index[1] = t;
            for (int s = 0; s < STOPS; ++s) {
                index[3] = s;
                for (int f = 0; f < FIELDS; ++f) {
                    index[4] = f;
                    db_get_data(db, 5, index, &value, nullptr, nullptr);
                    // Keeps each read value alive so the loop cannot be dropped.
                    benchmark::DoNotOptimize(value.dv_int32);
                    ++values;
                }
            }
        }
    }
    state.SetItemsProcessed(values);
    db_close(db);
}
BENCHMARK(BM_DbGetEveryValue)->Unit(benchmark::kMillisecond);

} // namespace
