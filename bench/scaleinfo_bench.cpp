// Drawing one graph of 2,500 points with a point label each: the coordinate
// object with its axes, the points and the label placement, on the
// recording canvas (layout only) and on a window image through QtCanvas.
#include "OffscreenMain.h"

#include "dbfiles/qdb.h"
#include "graphs/RecordingCanvas.h"
#include "graphs/Scaleinfo.h"
#include "platform/QtCanvas.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr int POINTS = 2500;
constexpr scalekind FREE = 0x1919;

struct Point {
    float x, y;
    std::string text;
};

const std::vector<Point> &ThePoints()
{
    static const std::vector<Point> points = [] {
        std::mt19937 random(2500);
        std::uniform_real_distribution<float> value(0, 1000);
        std::vector<Point> p;
        for (int i = 0; i < POINTS; ++i)
            p.push_back({value(random), value(random), std::to_string(100 + i % 900)});
        return p;
    }();
    return points;
}

Qdb_handle TheDay()
{
    static Qdb_handle day = qdb_new(nullptr, "Quelbar Transport", "12", "3", 20080617, 1, 2, 0);
    return day;
}

// The whole drawing of the graph: returns the number of labels placed.
std::size_t DrawGraph(Canvas &canvas, int width, int height)
{
    scaleinfo graph(canvas, TheDay(), {width, height}, false, 0, 0, 0, "", FREE, 0, 1000, "", 0, width, 0, nullptr,
                    FREE, 0, 1000, "", 0, 0, 0, "", height, 0, 0, nullptr, "Bench", nullptr);
    for (const Point &p : ThePoints()) {
        const int x = graph.topix(1, p.x);
        const int y = graph.topix(2, p.y);
        canvas.moveTo(x - 2, y);
        canvas.lineTo(x + 3, y);
        graph.definelabel(x, y, 3, p.text, clBlue, 7, 0);
    }
    graph.drawlabels(graph.axispos(2), graph.axispos(0), graph.axispos(3), graph.axispos(1), clNone);
    return graph.labels.size();
}

void BM_GraphWithLabels_RecordingCanvas(benchmark::State &state)
{
    for (auto _ : state) {
        RecordingCanvas canvas(1600, 1200);
        benchmark::DoNotOptimize(DrawGraph(canvas, 1600, 1200));
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_GraphWithLabels_RecordingCanvas)->Unit(benchmark::kMillisecond);

void BM_GraphWithLabels_QImage(benchmark::State &state)
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    for (auto _ : state) {
        QtCanvas canvas(&image);
        benchmark::DoNotOptimize(DrawGraph(canvas, 1600, 1200));
    }
    state.SetItemsProcessed(state.iterations() * POINTS);
}
BENCHMARK(BM_GraphWithLabels_QImage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarksOffscreen(argc, argv);
}
