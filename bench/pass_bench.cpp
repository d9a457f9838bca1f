// Passing moments over every day of a generated year of one line route (an
// ordinary one, and a busy one with beacons: 30 stops, 8 beacons, three times
// the trips), the whole route and day: each showing (collection, passing moments, the graph
// of the passing moments on the recording canvas), with percentiles
// calculated from the sums and counted from the table, with and without the
// detectors as timing points, and its time as a multiple of only reading the
// same days; apart from it the graph with every trip's times, and a change
// of target alone (every running-time item in turn).
#include "SampleYear.h"

#include "analysis/PassTab.h"
#include "graphs/RecordingCanvas.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

struct Year {
    explicit Year(bool busy) : sample(busy) {}
    SampleYear sample;
    double readingSeconds = sample.input.dates.empty() ? 0 : ReadingSeconds(sample.input);
};

// Each year is written once, when a benchmark first needs it.
const Year &TheYear(bool busy)
{
    if (busy) {
        static const Year year(true);
        return year;
    }
    static const Year year(false);
    return year;
}

// The year, or null after marking the benchmark skipped when it could not be written.
const Year *YearOrSkip(benchmark::State &state, bool busy = false)
{
    const Year &year = TheYear(busy);
    if (!year.sample.input.dates.empty())
        return &year;
    state.SkipWithError(year.sample.error.c_str());
    return nullptr;
}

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
    const Year *year = YearOrSkip(state, busy);
    if (!year)
        return;
    CollectInput input = year->sample.input;
    input.usePercentageCounting = state.range(0) != 0;
    const PassRunInput run = RunInput(state.range(1) != 0);
    PassAnalysis analysis;
    int used = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        used = analysis.Collect(input, run);
        RecordingCanvas canvas(1000, 800);
        analysis.DrawImage(canvas, GraphView{}, true, 10, 10, 1000, 10, 10, 800);
        benchmark::DoNotOptimize(canvas.records.size());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetLabel(std::string(busy ? "busy, " : "") + (input.usePercentageCounting ? "counted" : "calculated") +
                   (run.includeDetectors ? ", with detectors" : ", stops"));
    state.counters["days"] = static_cast<double>(input.dates.size());
    state.counters["trips"] = used;
    if (state.iterations() > 0 && year->readingSeconds > 0)
        state.counters["x reading"] = seconds / static_cast<double>(state.iterations()) / year->readingSeconds;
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
    const Year *year = YearOrSkip(state);
    if (!year)
        return;
    PassAnalysis analysis;
    const int used = analysis.Collect(year->sample.input, RunInput(false));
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
    const Year *year = YearOrSkip(state);
    if (!year)
        return;
    CollectInput input = year->sample.input;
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
