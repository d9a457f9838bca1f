// Punctuality deviations over a generated year of one line route: the whole
// analysis (collection, table, statistics rows and the statistics graph) and,
// for comparison, only reading the same base files into memory. The analysis
// reports its time as a multiple of the reading time ("x reading").
#include "SampleYear.h"

#include "analysis/Devtab.h"
#include "graphs/RecordingCanvas.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void BM_ReadingTheFiles(benchmark::State &state)
{
    MeasureLoadingTheFiles(state);
}
BENCHMARK(BM_ReadingTheFiles)->Unit(benchmark::kMillisecond);

void BM_PunctualityDeviations(benchmark::State &state)
{
    const SampleYearFiles &year = TheYearsFiles();
    if (year.files.empty()) {
        state.SkipWithError(year.year.error.c_str());
        return;
    }
    const double reading = BestLoadingSeconds(year);
    double analysing = 0;
    int iterations = 0;
    int trips = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Devtab::Deviations deviations;
        trips = deviations.Show(year.year.input, RouteTolerance{0.05f, 10});
        RecordingCanvas canvas(1000, 800);
        deviations.DrawImage(canvas, GraphView{}, {-300, -60, 0, 60, 180, 300}, true, 10, 10, 1000, 10, 10, 800);
        benchmark::DoNotOptimize(canvas.records.size());
        analysing += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++iterations;
    }
    state.counters["trips"] = trips;
    state.counters["x reading"] = iterations > 0 ? analysing / iterations / reading : 0.0;
}
BENCHMARK(BM_PunctualityDeviations)->Unit(benchmark::kMillisecond);

} // namespace
