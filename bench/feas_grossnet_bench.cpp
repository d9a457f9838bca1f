// Attainability of the timetable and gross and net section times over the
// weekdays of a generated year of one line route and of a busy one, the
// whole route and day: each showing (collection, statistics rows and the
// graph painted into a window-sized image, as the window paints it on the
// screen), with percentiles calculated from the sums and counted, as a
// multiple of reading the same days' base files ("x reading", SampleYear.h).
#include "OffscreenMain.h"
#include "SampleYear.h"

#include "analysis/FeasTab.h"
#include "analysis/GrossNetTab.h"
#include "platform/QtCanvas.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

// How long painting a showing's graphs took, seconds.
class GraphTimes {
public:
    template <typename Paint>
    void Time(Paint &&paint)
    {
        const auto start = std::chrono::steady_clock::now();
        paint();
        times_.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    double Median() const { return ::Median(times_); }

private:
    std::vector<double> times_;
};

// Runs show over the year's weekdays once per iteration; "graphs ms" is the
// median of its painting. Arguments: counted percentiles (0/1), busy year (0/1).
void Measure(benchmark::State &state, const std::function<int(const CollectInput &, GraphTimes &)> &show)
{
    QuietSink quiet;
    const bool busy = state.range(1) != 0;
    const SampleYear *year = SampleYearOrSkip(state, busy);
    if (!year)
        return;
    CollectInput input = WeekdaysOf(*year);
    input.usePercentageCounting = state.range(0) != 0;
    const std::vector<std::string> files = BaseFilesOf(input);
    GraphTimes graphs;
    MeasureAgainstReading(state, files, [&] { return show(input, graphs); });
    state.counters["graphs ms"] = graphs.Median() * 1e3;
    state.SetLabel(std::string(busy ? "busy year, " : "generated year, ") +
                   (input.usePercentageCounting ? "counted percentiles" : "calculated percentiles"));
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
    Measure(state, [&](const CollectInput &input, GraphTimes &graphs) {
        const int used = analysis.Show(input, Allowance());
        graphs.Time([&] {
            QtCanvas canvas(&WindowPicture());
            analysis.DrawImage(canvas, true, 60, 20, WINDOW_WIDTH, 60, 40, WINDOW_HEIGHT, FeasView{});
        });
        return used;
    });
}
BENCHMARK(BM_Attainability)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// Both graph tabs are painted: the second ticks every collected time (over
// the busy year 110,000 ticks), a window shows one of them at a time.
void BM_GrossNet(benchmark::State &state)
{
    GrossNetAnalysis analysis;
    Measure(state, [&](const CollectInput &input, GraphTimes &graphs) {
        const int used = analysis.Show(input, Allowance());
        graphs.Time([&] {
            for (int tab : {GROSSNET_TAB_SUMMARY, GROSSNET_TAB_ALL}) {
                QtCanvas canvas(&WindowPicture());
                GrossNetView view;
                view.tab = tab;
                analysis.DrawImage(canvas, true, 60, 20, WINDOW_WIDTH, 60, 40, WINDOW_HEIGHT, view);
            }
        });
        return used;
    });
}
BENCHMARK(BM_GrossNet)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarksOffscreen(argc, argv);
}
