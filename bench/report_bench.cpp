// A quality report over a generated year of one line route and over a busy
// one (the whole route, every day): the collection with its scores and the
// report's lines, and the quality indicators per ISO week, each as a
// multiple of reading the same base files' bytes ("x reading", SampleYear.h).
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
    MeasureAgainstReading(state, year->files, [year] {
        ReportEngine engine;
        InitReport(engine, ReportParameters{});
        DaysUsed summary;
        const int used = CollectReport(year->input, engine, summary);
        benchmark::DoNotOptimize(WriteReport(engine, summary, ReportHeading{}).index);
        return used;
    });
}
BENCHMARK(BM_Report)->Arg(0)->Arg(1)->ArgName("busy")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QualityIndicatorsPerWeek(benchmark::State &state)
{
    const SampleYear *year = SampleYearOrSkip(state, state.range(0) != 0);
    if (!year)
        return;
    QuietSink quiet;
    std::vector<QualityReport> reports(2);
    reports[0].loaded = reports[1].loaded = true;
    reports[1].parameters.tooLate = 60;
    MeasureAgainstReading(state, year->files, [year, &reports] {
        return static_cast<int>(CollectQuality(year->input, reports, TREND_WEEK).keys.size());
    });
}
BENCHMARK(BM_QualityIndicatorsPerWeek)->Arg(0)->Arg(1)->ArgName("busy")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
