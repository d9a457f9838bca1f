// The speed and delays analyses over a generated year of one line route and
// over a busy one, on the whole route: each collection with its statistics
// and table, and the graph of the first tab the window then draws, as a
// multiple of reading the same base files ("x reading", SampleYear.h). The
// speed graph is painted into a window-sized image through the Qt canvas, as
// the window paints it on the screen; the delays graph is recorded.
#include "OffscreenMain.h"
#include "SampleYear.h"

#include "analysis/Delaytab.h"
#include "analysis/SpeedTab.h"
#include "graphs/RecordingCanvas.h"
#include "platform/QtCanvas.h"

#include <benchmark/benchmark.h>

namespace {

const char *YearName(bool busy)
{
    return busy ? "busy year" : "generated year";
}

// Arguments: speed type, busy year (0/1).
void BM_Speed(benchmark::State &state)
{
    QuietSink quiet;
    const bool busy = state.range(1) != 0;
    const SampleYear *year = SampleYearOrSkip(state, busy);
    if (!year)
        return;
    SpeedAnalysis analysis;
    analysis.SetSpeedType(static_cast<int>(state.range(0)), "speed");
    MeasureAgainstReading(state, year->files, [&] {
        const int trips = analysis.Collect(year->input, 1000, RouteTolerance{});
        QtCanvas canvas(&WindowPicture());
        analysis.DrawImage(canvas, GraphView{}, true, 10, 10, WINDOW_WIDTH, 10, 10, WINDOW_HEIGHT);
        return trips;
    });
    state.SetLabel(YearName(busy));
}
BENCHMARK(BM_Speed)
    ->ArgsProduct({benchmark::CreateDenseRange(SPEED_OPERATIONAL, SPEED_MAXIMUM, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Argument: busy year (0/1).
void BM_Delays(benchmark::State &state)
{
    QuietSink quiet;
    const bool busy = state.range(0) != 0;
    const SampleYear *year = SampleYearOrSkip(state, busy);
    if (!year)
        return;
    DelayAnalysis analysis;
    analysis.SetQuantities(DelayQuantities::Both);
    MeasureAgainstReading(state, year->files, [&] {
        const int trips = analysis.Collect(year->input);
        RecordingCanvas canvas(1000, 800);
        analysis.DrawImage(canvas, GraphView{}, true, 10, 10, 1000, 10, 10, 800);
        benchmark::DoNotOptimize(canvas.records.size());
        return trips;
    });
    state.SetLabel(YearName(busy));
}
BENCHMARK(BM_Delays)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarksOffscreen(argc, argv);
}
