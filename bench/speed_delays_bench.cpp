// The speed and delays analyses over a generated year of one line route, on
// the whole route: each collection with its statistics and table, and its
// time as a multiple of only reading the same files (a collection whose
// callback counts and does nothing else).
#include "SampleYear.h"

#include "analysis/Delaytab.h"
#include "analysis/SpeedTab.h"
#include "graphs/Collector.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Year {
    SampleYear sample;
    const CollectInput &input = sample.input;
    const std::string &error = sample.error;
    double readingSeconds = input.dates.empty() ? 0 : ReadingSeconds(input); // only reading the files
};

const Year &TheYear()
{
    static const Year year;
    return year;
}

// Runs collect once per iteration and reports trips per second and the
// time per iteration as a multiple of reading the files.
void Measure(benchmark::State &state, const std::function<int()> &collect)
{
    const Year &year = TheYear();
    if (year.input.dates.empty()) {
        state.SkipWithError(year.error.c_str());
        return;
    }
    int trips = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        trips = collect();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    using benchmark::Counter;
    state.counters["trips/s"] = Counter(static_cast<double>(trips), Counter::kIsIterationInvariantRate);
    if (state.iterations() > 0 && year.readingSeconds > 0)
        state.counters["x reading"] = seconds / static_cast<double>(state.iterations()) / year.readingSeconds;
}

void BM_ReadingTheYear(benchmark::State &state)
{
    CollectRun how;
    how.collectflags = COLLECT_REFUSE_TIMES;
    Measure(state, [&] {
        DaysUsed used;
        return CollectTrips(TheYear().input, [](int, Qdb_handle, int, int, int) { return COLLECT_COUNT; }, used,
                            how);
    });
}
BENCHMARK(BM_ReadingTheYear)->Unit(benchmark::kMillisecond);

void BM_Speed(benchmark::State &state)
{
    SpeedAnalysis analysis;
    analysis.SetSpeedType(static_cast<int>(state.range(0)), "speed");
    Measure(state, [&] { return analysis.Collect(TheYear().input, 1000, RouteTolerance{}); });
}
BENCHMARK(BM_Speed)->DenseRange(SPEED_OPERATIONAL, SPEED_MAXIMUM)->Unit(benchmark::kMillisecond);

void BM_Delays(benchmark::State &state)
{
    DelayAnalysis analysis;
    analysis.SetQuantities(DelayQuantities::Both);
    Measure(state, [&] { return analysis.Collect(TheYear().input); });
}
BENCHMARK(BM_Delays)->Unit(benchmark::kMillisecond);

} // namespace
