// The collection against reading the files: over a generated year of one line
// route and over a busy one (30 stops, 8 beacons, three times the trips), the
// time of a collection whose callback only counts (loading, sorting and
// filtering every day), divided by the time to read the same files' bytes into
// one reused buffer in the same process; once with every day loaded on the
// calling thread, once with the worker threads loading the next days. Also
// the process's peak memory while the collections ran.
#include "SampleYear.h"

#include "graphs/Collector.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Year {
    SampleYear sample;
    std::vector<std::string> files;

    explicit Year(bool busy) : sample(busy)
    {
        const CollectInput &input = sample.input;
        for (std::int32_t date : input.dates) {
            const char *name = qdb_filename(input.route.lineRouteDirectory.c_str(), input.route.lineCode.c_str(),
                                            input.route.routeCode.c_str(), date);
            if (name)
                files.push_back(name);
        }
    }
};

// Each year written once, when a benchmark first needs it.
const Year &TheYear(bool busy)
{
    if (busy) {
        static const Year crowded(true);
        return crowded;
    }
    static const Year ordinary(false);
    return ordinary;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The first days files' bytes into one reused buffer; seconds.
double ReadBytes(const Year &year, std::size_t days, long long *bytes)
{
    static std::vector<char> buffer;
    *bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string &file : year.files) {
        if (days-- == 0)
            break;
        FILE *in = std::fopen(file.c_str(), "rb");
        if (!in)
            continue;
        std::fseek(in, 0, SEEK_END);
        long size = std::ftell(in);
        std::fseek(in, 0, SEEK_SET);
        if (size > 0 && static_cast<size_t>(size) > buffer.size())
            buffer.resize(static_cast<size_t>(size));
        *bytes += static_cast<long long>(std::fread(buffer.data(), 1, static_cast<size_t>(std::max(size, 0L)), in));
        std::fclose(in);
    }
    benchmark::DoNotOptimize(buffer.data());
    return Seconds(start);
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

// The peak resident memory is measured from here on (Linux: resetting the
// high-water mark); false where it cannot be reset.
bool ResetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// The process's peak resident memory in MB: since the last reset where there
// was one, else since it started.
double PeakMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// days: the year's first days only (0: all of them).
void Collect(benchmark::State &state, bool busy, int workers, std::size_t days = 0)
{
    const Year &year = TheYear(busy);
    if (year.files.empty()) {
        state.SkipWithError(year.sample.error.c_str());
        return;
    }
    QuietSink quiet;
    long long bytes = 0;
    CollectInput input = year.sample.input;
    if (days > 0 && days < input.dates.size())
        input.dates.resize(days);
    double reading = ReadBytes(year, input.dates.size(), &bytes);
    for (int i = 0; i < 4; ++i)
        reading = std::min(reading, ReadBytes(year, input.dates.size(), &bytes));
    const bool peak_reset = ResetPeakMemory();
    double collecting = 0;
    int iterations = 0, trips = 0;
    const ProcessTimes before = ProcessTimesNow();
    CollectRun run;
    run.collectflags = COLLECT_REFUSE_TIMES;
    run.workers = workers;
    for (auto _ : state) {
        DaysUsed summary;
        const auto start = std::chrono::steady_clock::now();
        trips = CollectTrips(input, [](int, Qdb_handle, int, int, int) { return COLLECT_COUNT; }, summary,
                             run);
        collecting += Seconds(start);
        ++iterations;
    }
    const ProcessTimes after = ProcessTimesNow();
    state.counters["workers"] = workers;
    state.counters["days"] = static_cast<double>(input.dates.size());
    state.counters["trips"] = trips;
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["reading ms"] = reading * 1e3;
    state.counters["x reading"] = iterations > 0 ? collecting / iterations / reading : 0.0;
    state.counters[peak_reset ? "peak MB" : "peak MB since start"] = PeakMegabytes();
    if (iterations > 0) {
        // CPU of every thread of the process, per collection: with workers,
        // how much more work the same collection costs in parallel.
        state.counters["all threads CPU ms"] = (after.user + after.system - before.user - before.system) / iterations * 1e3;
        state.counters["kernel ms"] = (after.system - before.system) / iterations * 1e3;
        // Flat with the number of days when memory is reused from day to day.
        state.counters["page faults"] = static_cast<double>(after.pageFaults - before.pageFaults) / iterations;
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

} // namespace

namespace {

// The busy year's first 60 days and all of it, with the worker threads: page
// faults and peak memory the same for both.
void BM_CollectBusyDaysThreaded(benchmark::State &state)
{
    Collect(state, true, DefaultCollectWorkers(), static_cast<std::size_t>(state.range(0)));
}
BENCHMARK(BM_CollectBusyDaysThreaded)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Arg(60)->Arg(365);

} // namespace
