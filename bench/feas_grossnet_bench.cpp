// Attainability of the timetable and gross and net section times over the
// weekdays of a generated year of one line route, the whole route and day:
// each showing (collection, statistics rows and the graph on the recording
// canvas), with percentiles calculated from the sums and counted from the
// table, and its time as a multiple of only reading the same days.
#include "SampleYear.h"

#include "analysis/FeasTab.h"
#include "analysis/GrossNetTab.h"
#include "graphs/RecordingCanvas.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace {

struct Year {
    SampleYear sample;
    CollectInput input = WeekdaysOf(sample);
    double readingSeconds = input.dates.empty() ? 0 : ReadingSeconds(input);
};

const Year &TheYear()
{
    static const Year year;
    return year;
}

// Runs show once per iteration (counting percentiles when the benchmark's
// argument is 1) and reports the days, the trips used and the time per
// iteration as a multiple of reading the days.
void Measure(benchmark::State &state, const std::function<int(const CollectInput &)> &show)
{
    QuietSink quiet;
    const Year &year = TheYear();
    if (year.input.dates.empty()) {
        state.SkipWithError(year.sample.error.c_str());
        return;
    }
    const double seconds = TimeShowing(state, year.input, show);
    if (year.readingSeconds > 0)
        state.counters["x reading"] = seconds / year.readingSeconds;
}

SlotRunInput Allowance()
{
    SlotRunInput slotInput;
    slotInput.adjustTDSA = 20;
    return slotInput;
}

void BM_Attainability(benchmark::State &state)
{
    FeasAnalysis analysis;
    Measure(state, [&](const CollectInput &input) {
        const int used = analysis.Show(input, Allowance());
        RecordingCanvas canvas(1000, 800);
        analysis.DrawImage(canvas, true, 60, 20, 1000, 60, 40, 800, FeasView{});
        benchmark::DoNotOptimize(canvas.records.size());
        return used;
    });
}
BENCHMARK(BM_Attainability)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Both graph tabs are drawn: the second draws every collected time.
void BM_GrossNet(benchmark::State &state)
{
    GrossNetAnalysis analysis;
    Measure(state, [&](const CollectInput &input) {
        const int used = analysis.Show(input, Allowance());
        for (int tab : {GROSSNET_TAB_SUMMARY, GROSSNET_TAB_ALL}) {
            RecordingCanvas canvas(1000, 800);
            GrossNetView view;
            view.tab = tab;
            analysis.DrawImage(canvas, true, 60, 20, 1000, 60, 40, 800, view);
            benchmark::DoNotOptimize(canvas.records.size());
        }
        return used;
    });
}
BENCHMARK(BM_GrossNet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
