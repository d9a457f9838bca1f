// Punctuality deviations over a generated year of one line route and over a
// busy one: the whole analysis (collection, table, statistics rows and the
// statistics graph), as a multiple of reading the same base files
// ("x reading", SampleYear.h).
#include "SampleYear.h"

#include "analysis/Devtab.h"
#include "graphs/RecordingCanvas.h"

#include <benchmark/benchmark.h>

namespace {

// Argument: busy year (0/1).
void BM_PunctualityDeviations(benchmark::State &state)
{
    QuietSink quiet;
    const SampleYear *year = SampleYearOrSkip(state, state.range(0) != 0);
    if (!year)
        return;
    MeasureAgainstReading(state, year->files, [&] {
        Devtab::Deviations deviations;
        const int trips = deviations.Show(year->input, RouteTolerance{0.05f, 10});
        RecordingCanvas canvas(1000, 800);
        deviations.DrawImage(canvas, GraphView{}, {-300, -60, 0, 60, 180, 300}, true, 10, 10, 1000, 10, 10, 800);
        benchmark::DoNotOptimize(canvas.records.size());
        return trips;
    });
    state.SetLabel(state.range(0) ? "busy year" : "generated year");
}
BENCHMARK(BM_PunctualityDeviations)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
