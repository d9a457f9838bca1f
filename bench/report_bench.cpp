// A quality report over a generated year of one line route and over a busy
// one (the whole route, every day): the collection with its scores and the
// report's lines, and the quality indicators of two report definitions per
// ISO week, each as a multiple of reading the same base files' bytes
// ("x reading", SampleYear.h); the indicators also per definition. The
// trips are read ahead on as many workers as the program takes at the
// machine's load (workers:-1; none on a busy machine), on none (workers:0,
// the walk alone: the steadiest figure on a shared machine) or on two
// (workers:2). Each runs paired rounds for --benchmark_min_time (of the
// work alone: give it 2-3 s for a median that one disturbed round does not
// move) and reports the process's peak memory while they ran.
#include "PeakMemory.h"
#include "SampleYear.h"

#include "reports/MakeReport.h"
#include "reports/Quality.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_Report(benchmark::State &state)
{
    const SampleYear *year = SampleYearOrSkip(state, state.range(0) != 0);
    if (!year)
        return;
    QuietSink quiet;
    const int workers = static_cast<int>(state.range(1));
    const bool reset = ResetPeakMemory();
    MeasureAgainstReading(state, year->files, [year, workers] {
        ReportEngine engine;
        InitReport(engine, ReportParameters{});
        DaysUsed summary;
        const int used = CollectReport(year->input, engine, summary, nullptr, workers);
        benchmark::DoNotOptimize(WriteReport(engine, summary, ReportHeading{}).index);
        return used;
    });
    state.counters[reset ? "peak MB" : "peak MB since start"] = PeakMegabytes();
}
BENCHMARK(BM_Report)
    ->ArgsProduct({{0, 1}, {COLLECT_DEFAULT_WORKERS, 0, 2}})
    ->ArgNames({"busy", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_QualityIndicatorsPerWeek(benchmark::State &state)
{
    const SampleYear *year = SampleYearOrSkip(state, state.range(0) != 0);
    if (!year)
        return;
    QuietSink quiet;
    std::vector<QualityReport> reports(2);
    reports[0].loaded = reports[1].loaded = true;
    reports[1].parameters.tooLate = 60;
    const int workers = static_cast<int>(state.range(1));
    const bool reset = ResetPeakMemory();
    MeasureAgainstReading(state, year->files, [year, &reports, workers] {
        return static_cast<int>(CollectQuality(year->input, reports, TREND_WEEK, nullptr, workers).keys.size());
    });
    state.counters["x reading per definition"] = state.counters["x reading"] / static_cast<double>(reports.size());
    state.counters[reset ? "peak MB" : "peak MB since start"] = PeakMegabytes();
}
BENCHMARK(BM_QualityIndicatorsPerWeek)
    ->ArgsProduct({{0, 1}, {COLLECT_DEFAULT_WORKERS, 0, 2}})
    ->ArgNames({"busy", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
