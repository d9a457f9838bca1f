// The collection against reading the files: over a generated year of one line
// route and over a busy one (30 stops, 8 beacons, three times the trips), the
// time of a collection whose callback only counts (loading, sorting and
// filtering every day) or reads the four times of every stop, as a multiple
// of reading the same files ("x reading", SampleYear.h); once with every day
// loaded on the calling thread, once with the worker threads loading the next
// days. Also the process's peak memory while the collections ran, its CPU and
// page faults, and those of the process's first collection.
#include "PeakMemory.h"
#include "SampleYear.h"

#include "graphs/Collector.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

int CountOnly(int, Qdb_handle, int, int, int)
{
    return COLLECT_COUNT;
}

// What every analysis pays at least beyond the walk: the four times of every
// stop of the trip in the stop range, through the accessors.
std::int64_t checksum = 0;
int ReadTimesByAccessors(int, Qdb_handle day, int trip, int firstStop, int lastStop)
{
    for (int m = firstStop; m <= lastStop; ++m)
        checksum += qdb_stop_mat(day, trip, m) + qdb_stop_mlt(day, trip, m) + qdb_stop_maa(day, trip, m) +
                    qdb_stop_mla(day, trip, m);
    return COLLECT_COUNT;
}

// The same values from the trip's stop records, after one check of the trip.
int ReadTimesDirectly(int, Qdb_handle day, int trip, int firstStop, int lastStop)
{
    qdb_stop_span stops;
    if (qdb_trip_stops(day, trip, &stops) != 0)
        return COLLECT_SKIP;
    for (int m = firstStop; m <= lastStop; ++m) {
        const stopinfo &stop = stops.at(m);
        checksum += stop.MAT + stop.MLT + stop.MAA + stop.MLA;
    }
    return COLLECT_COUNT;
}

struct ProcessTimes {
    double user = 0, system = 0; // seconds
    long pageFaults = 0;         // minor and major
};

ProcessTimes ProcessTimesNow()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &time) { return static_cast<double>(time.tv_sec) + time.tv_usec * 1e-6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_minflt + usage.ru_majflt};
}

// The first collection of the process: what a window opened first in a
// program pays, its memory still to be faulted in; and the second, what the
// next window pays. Every benchmark reports them: run one alone
// (--benchmark_filter) to see them for that one.
struct FirstCollection {
    bool done = false;
    long pageFaults = 0;
    double seconds = 0;
};
FirstCollection firstCollection, secondCollection;

// workers of Collect: as many as the program takes on this machine now
// (CollectWorkersNow, fewer when the machine is busy); the "workers" counter
// gives the mean of what it took.
constexpr int PROGRAMS_CHOICE = -2;

// workers: a number, COLLECT_DEFAULT_WORKERS (DefaultCollectWorkers: those of
// an idle machine) or PROGRAMS_CHOICE. days: the year's first days only (0:
// all of them).
void Collect(benchmark::State &state, bool busy, int workers, std::size_t days = 0,
             const CollectFunction &callback = CountOnly)
{
    const SampleYear *year = SampleYearOrSkip(state, busy);
    if (!year)
        return;
    if (workers == COLLECT_DEFAULT_WORKERS)
        workers = DefaultCollectWorkers();
    const bool programsChoice = workers == PROGRAMS_CHOICE;
    QuietSink quiet;
    CollectInput input = year->input;
    if (days > 0 && days < input.dates.size())
        input.dates.resize(days);
    const std::vector<std::string> files = BaseFilesOf(input);
    const bool peak_reset = ResetPeakMemory();
    int iterations = 0;
    CollectRun run;
    run.collectflags = COLLECT_REFUSE_TIMES;
    run.workers = programsChoice ? COLLECT_DEFAULT_WORKERS : workers;
    double workersTaken = 0;
    ProcessTimes used; // by the collections alone
    MeasureAgainstReading(state, files, [&] {
        DaysUsed summary;
        workersTaken += programsChoice ? CollectWorkersNow() : workers;
        const ProcessTimes before = ProcessTimesNow();
        const auto start = std::chrono::steady_clock::now();
        const int trips = CollectTrips(input, callback, summary, run);
        const auto end = std::chrono::steady_clock::now();
        const ProcessTimes after = ProcessTimesNow();
        for (FirstCollection *early : {&firstCollection, &secondCollection}) {
            if (!early->done) {
                *early = {true, after.pageFaults - before.pageFaults,
                          std::chrono::duration<double>(end - start).count()};
                break;
            }
        }
        used.user += after.user - before.user;
        used.system += after.system - before.system;
        used.pageFaults += after.pageFaults - before.pageFaults;
        ++iterations;
        return trips;
    });
    state.counters["workers"] = iterations > 0 ? workersTaken / iterations : 0;
    state.counters["days"] = static_cast<double>(input.dates.size());
    state.counters[peak_reset ? "peak MB" : "peak MB since start"] = PeakMegabytes();
    if (iterations > 0) {
        // CPU of every thread of the process, per collection: with workers,
        // how much more work the same collection costs in parallel.
        state.counters["all threads CPU ms"] = (used.user + used.system) / iterations * 1e3;
        state.counters["kernel ms"] = used.system / iterations * 1e3;
        // Flat with the number of days when memory is reused from day to day.
        state.counters["page faults"] = static_cast<double>(used.pageFaults) / iterations;
    }
    if (firstCollection.done) {
        state.counters["process first page faults"] = static_cast<double>(firstCollection.pageFaults);
        state.counters["process first ms"] = firstCollection.seconds * 1e3;
    }
    if (secondCollection.done) {
        state.counters["process second page faults"] = static_cast<double>(secondCollection.pageFaults);
        state.counters["process second ms"] = secondCollection.seconds * 1e3;
    }
}

void BM_CollectGeneratedYear(benchmark::State &state)
{
    Collect(state, false, 0);
}
BENCHMARK(BM_CollectGeneratedYear)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CollectGeneratedYearThreaded(benchmark::State &state)
{
    Collect(state, false, DefaultCollectWorkers());
}
BENCHMARK(BM_CollectGeneratedYearThreaded)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CollectBusyYear(benchmark::State &state)
{
    Collect(state, true, 0);
}
BENCHMARK(BM_CollectBusyYear)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CollectBusyYearThreaded(benchmark::State &state)
{
    Collect(state, true, DefaultCollectWorkers());
}
BENCHMARK(BM_CollectBusyYearThreaded)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The busy year with a given number of workers, to choose the default.
void BM_CollectBusyYearWorkers(benchmark::State &state)
{
    Collect(state, true, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_CollectBusyYearWorkers)->Unit(benchmark::kMillisecond)->MinTime(1.0)->DenseRange(1, 7);

// The four times of every stop read by the callback. Arguments: busy year
// (0/1), worker threads (0, those of an idle machine, or the program's choice
// by the machine's load), read directly (1) or through the accessors (0).
void BM_CollectReadingTimes(benchmark::State &state)
{
    const bool direct = state.range(2) != 0;
    Collect(state, state.range(0) != 0, static_cast<int>(state.range(1)), 0,
            direct ? ReadTimesDirectly : ReadTimesByAccessors);
    benchmark::DoNotOptimize(checksum);
    state.SetLabel(direct ? "stop records" : "accessors");
}
BENCHMARK(BM_CollectReadingTimes)
    ->ArgsProduct({{0, 1}, {0, COLLECT_DEFAULT_WORKERS, PROGRAMS_CHOICE}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// The busy year's first 60 days and all of it, with the worker threads: page
// faults and peak memory the same for both.
void BM_CollectBusyDaysThreaded(benchmark::State &state)
{
    Collect(state, true, DefaultCollectWorkers(), static_cast<std::size_t>(state.range(0)));
}
BENCHMARK(BM_CollectBusyDaysThreaded)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Arg(60)->Arg(365);

} // namespace
