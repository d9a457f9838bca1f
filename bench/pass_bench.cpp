// Passing moments over every day of a generated year of one line route (an
// ordinary one, and a busy one with beacons: 30 stops, 8 beacons, three times
// the trips), the whole route and day: each showing (collection, passing
// moments, the graph of the passing moments on the recording canvas), with
// percentiles calculated from the sums and counted from the table, with and
// without the detectors as timing points, as a multiple of reading the same
// base files ("x reading", SampleYear.h); apart from it the graph with every
// trip's times, and a change of target alone (every running-time item in turn).
#include "SampleYear.h"

#include "analysis/PassTab.h"
#include "graphs/RecordingCanvas.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

PassRunInput RunInput(bool detectors)
{
    PassRunInput run;
    run.adjustTDSA = 20;
    run.includeDetectors = detectors;
    return run;
}

// Arguments: counted percentiles (0/1), detectors (0/1), busy year (0/1).
void BM_PassingMoments(benchmark::State &state)
{
    QuietSink quiet;
    const bool busy = state.range(2) != 0;
    const SampleYear *year = SampleYearOrSkip(state, busy);
    if (!year)
        return;
    CollectInput input = year->input;
    input.usePercentageCounting = state.range(0) != 0;
    const PassRunInput run = RunInput(state.range(1) != 0);
    PassAnalysis analysis;
    MeasureAgainstReading(state, year->files, [&] {
        const int used = analysis.Collect(input, run);
        RecordingCanvas canvas(1000, 800);
        analysis.DrawImage(canvas, GraphView{}, true, 10, 10, 1000, 10, 10, 800);
        benchmark::DoNotOptimize(canvas.records.size());
        return used;
    });
    state.SetLabel(std::string(busy ? "busy, " : "") + (input.usePercentageCounting ? "counted" : "calculated") +
                   (run.includeDetectors ? ", with detectors" : ", stops"));
}
BENCHMARK(BM_PassingMoments)
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Args({0, 1, 1})
    ->Args({1, 1, 1})
    ->Unit(benchmark::kMillisecond);

// The second graph tab of the collected year: every trip's times as a line
// (the recording canvas keeps every segment).
void BM_GraphWithEveryTrip(benchmark::State &state)
{
    QuietSink quiet;
    const SampleYear *year = SampleYearOrSkip(state, false);
    if (!year)
        return;
    PassAnalysis analysis;
    const int used = analysis.Collect(year->input, RunInput(false));
    GraphView view;
    view.tab = 1;
    std::size_t lines = 0;
    for (auto _ : state) {
        RecordingCanvas canvas(1000, 800);
        analysis.DrawImage(canvas, view, true, 10, 10, 1000, 10, 10, 800);
        lines = canvas.count(RecordingCanvas::Op::Line);
    }
    state.counters["trips"] = used;
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_GraphWithEveryTrip)->Unit(benchmark::kMillisecond);

// A change of target on the collected year: every running-time item, then
// back to 85 %. Argument: counted percentiles (0/1).
void BM_TargetChange(benchmark::State &state)
{
    QuietSink quiet;
    const SampleYear *year = SampleYearOrSkip(state, false);
    if (!year)
        return;
    CollectInput input = year->input;
    input.usePercentageCounting = state.range(0) != 0;
    PassAnalysis analysis;
    analysis.Collect(input, RunInput(false));
    const std::vector<int> items = analysis.RunningTimeItems();
    for (auto _ : state) {
        for (int minutes : items)
            analysis.SetRunningTimeTarget(minutes, 0.85);
        analysis.SetAttainabilityTarget(85);
    }
    state.SetLabel(input.usePercentageCounting ? "counted" : "calculated");
    state.counters["targets"] = static_cast<double>(items.size() + 1);
}
BENCHMARK(BM_TargetChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
