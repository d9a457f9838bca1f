// The time-distance diagram of every day of a generated year of one line
// route and of a busy one, as a user stepping through the days sees it: each
// day loaded and sorted, and its diagram drawn on a window image (and, for
// the layout alone, on the recording canvas), as a multiple of reading the
// same base files ("x reading", SampleYear.h).
#include "OffscreenMain.h"
#include "SampleYear.h"

#include "analysis/TrajectoryDiagram.h"
#include "graphs/RecordingCanvas.h"
#include "platform/QtCanvas.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <string>

namespace {

constexpr int WIDTH = 1200;
constexpr int HEIGHT = 900;

// Every day's diagram drawn by draw(): loading, sorting and drawing.
// Argument: busy year (0/1).
template <typename Draw>
void DiagramsOfTheYear(benchmark::State &state, Draw draw)
{
    const bool busy = state.range(0) != 0;
    const SampleYear *year = SampleYearOrSkip(state, busy);
    if (!year)
        return;
    state.SetLabel(busy ? "busy year" : "generated year");
    MeasureAgainstReading(state, year->files, [&] {
        for (const std::string &file : year->files) {
            Qdb_handle day = QDB_load_and_sort(file.c_str());
            if (!day)
                continue;
            draw(day);
            qdb_close(day);
        }
        return 0;
    });
}

void BM_TrajectoryDiagrams_QImage(benchmark::State &state)
{
    QImage image(WIDTH, HEIGHT, QImage::Format_RGB32);
    ZoomState horizontal = ZoomState::FromNumbers(4, 1, 0);
    ZoomState vertical = ZoomState::FromNumbers(10, 2, 0, 180);
    DiagramsOfTheYear(state, [&](Qdb_handle day) {
        image.fill(Qt::white);
        QtCanvas canvas(&image);
        auto graph = DrawTrajectoryDiagram(canvas, day, TrajectoryView(), true, 10, 10, WIDTH, 10, 10, HEIGHT,
                                           &horizontal, &vertical);
        benchmark::DoNotOptimize(graph.get());
    });
}
BENCHMARK(BM_TrajectoryDiagrams_QImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TrajectoryDiagrams_RecordingCanvas(benchmark::State &state)
{
    DiagramsOfTheYear(state, [&](Qdb_handle day) {
        RecordingCanvas canvas(WIDTH, HEIGHT);
        auto graph = DrawTrajectoryDiagram(canvas, day, TrajectoryView(), true, 10, 10, WIDTH, 10, 10, HEIGHT,
                                           nullptr, nullptr);
        benchmark::DoNotOptimize(canvas.records.size());
    });
}
BENCHMARK(BM_TrajectoryDiagrams_RecordingCanvas)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarksOffscreen(argc, argv);
}
