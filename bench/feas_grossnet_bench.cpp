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

#include <QImage>

#include <functional>
#include <string>

namespace {

constexpr int WIDTH = 1000;
constexpr int HEIGHT = 800;

// The window's picture: painted afresh for each drawing, as a window does
// on showing and resizing.
QImage &WindowPicture()
{
    static QImage picture(WIDTH, HEIGHT, QImage::Format_RGB32);
    picture.fill(Qt::white);
    return picture;
}

// Runs show over the year's weekdays once per iteration. Arguments: counted
// percentiles (0/1), busy year (0/1).
void Measure(benchmark::State &state, const std::function<int(const CollectInput &)> &show)
{
    QuietSink quiet;
    const bool busy = state.range(1) != 0;
    const SampleYear *year = SampleYearOrSkip(state, busy);
    if (!year)
        return;
    CollectInput input = WeekdaysOf(*year);
    input.usePercentageCounting = state.range(0) != 0;
    const std::vector<std::string> files = BaseFilesOf(input);
    MeasureAgainstReading(state, files, [&] { return show(input); });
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
    Measure(state, [&](const CollectInput &input) {
        const int used = analysis.Show(input, Allowance());
        QtCanvas canvas(&WindowPicture());
        analysis.DrawImage(canvas, true, 60, 20, WIDTH, 60, 40, HEIGHT, FeasView{});
        return used;
    });
}
BENCHMARK(BM_Attainability)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// Both graph tabs are drawn: the second draws every collected time.
void BM_GrossNet(benchmark::State &state)
{
    GrossNetAnalysis analysis;
    Measure(state, [&](const CollectInput &input) {
        const int used = analysis.Show(input, Allowance());
        for (int tab : {GROSSNET_TAB_SUMMARY, GROSSNET_TAB_ALL}) {
            QtCanvas canvas(&WindowPicture());
            GrossNetView view;
            view.tab = tab;
            analysis.DrawImage(canvas, true, 60, 20, WIDTH, 60, 40, HEIGHT, view);
        }
        return used;
    });
}
BENCHMARK(BM_GrossNet)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunBenchmarksOffscreen(argc, argv);
}
