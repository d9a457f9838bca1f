// Making sample companies: one line route's year of base files (what the
// benchmarks of the analyses load), and a single day without writing it.
#include "BenchDir.h"

#include "tools/SampleCompany.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// make-sample-company --year: 365 base files of one line route.
void BM_OneLineRouteYear(benchmark::State &state)
{
    BenchDir dir;
    sample::Options options;
    options.year = true;
    options.from = 20210101;
    options.out = dir.file("company");
    sample::Summary summary;
    for (auto _ : state) {
        std::string error;
        if (!sample::MakeSampleCompany(options, &summary, &error))
            state.SkipWithError(error.c_str());
    }
    state.counters["files"] = static_cast<double>(summary.files.size());
    state.counters["trips"] = static_cast<double>(summary.trips);
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(summary.files.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OneLineRouteYear)->Unit(benchmark::kSecond)->Iterations(3);

// One weekday of one line route, simulated but not written.
void BM_OneDay(benchmark::State &state)
{
    const sample::LineRoute route = sample::MakeLineRoutes(1, 1).front();
    for (auto _ : state) {
        builder::BaseFileDescription day = sample::MakeDay(route, 20210105, 1);
        benchmark::DoNotOptimize(day.trips.data());
    }
}
BENCHMARK(BM_OneDay)->Unit(benchmark::kMillisecond);

} // namespace
