// The two irregularity analyses over a generated year of one line route and
// over a busy one (the whole route, every day): each whole showing
// (collection, table, statistics and one graph painted into a window-sized
// image, as the window paints it on the screen) as a multiple of reading the
// same base files ("x reading", SampleYear.h).
#include "OffscreenMain.h"
#include "SampleYear.h"

#include "analysis/RegDayTab.h"
#include "analysis/RegTab.h"
#include "platform/QtCanvas.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

// Argument: busy year (0/1).
void Measure(benchmark::State &state, const std::function<int(const CollectInput &)> &show)
{
    QuietSink quiet;
    const bool busy = state.range(0) != 0;
    const SampleYear *year = SampleYearOrSkip(state, busy);
    if (!year)
        return;
    MeasureAgainstReading(state, year->files, [&] { return show(year->input); });
    state.SetLabel(busy ? "busy year" : "generated year");
}

// The collection alone (loading, sorting and offering every trip to a
// callback that only counts it): what every analysis pays before its own work.
void BM_CollectingOnly(benchmark::State &state)
{
    Measure(state, [](const CollectInput &input) {
        DaysUsed summary;
        return CollectTrips(input, [](int, Qdb_handle, int, int, int) { return COLLECT_COUNT; }, summary,
                            CollectRun{COLLECT_REFUSE_TIMES});
    });
}
BENCHMARK(BM_CollectingOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_IrregularityAtStops(benchmark::State &state)
{
    Measure(state, [](const CollectInput &input) {
        RegTab::Regularity analysis;
        const int trips = analysis.Show(input, RouteTolerance{0.05f, 10});
        QtCanvas canvas(&WindowPicture());
        analysis.DrawImage(canvas, GraphView{}, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, true, 10, 10, WINDOW_WIDTH,
                           10, 10, WINDOW_HEIGHT);
        return trips;
    });
}
BENCHMARK(BM_IrregularityAtStops)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_IrregularityOfTrips(benchmark::State &state)
{
    Measure(state, [](const CollectInput &input) {
        RegDayTab::TripRegularity analysis;
        const int trips = analysis.Show(input, RouteTolerance{0.05f, 10});
        QtCanvas canvas(&WindowPicture());
        GraphView view;
        view.tab = RegDayTab::TAB_ALL;
        analysis.DrawImage(canvas, view, true, 10, 10, WINDOW_WIDTH, 10, 10, WINDOW_HEIGHT);
        return trips;
    });
}
BENCHMARK(BM_IrregularityOfTrips)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarksOffscreen(argc, argv);
}
