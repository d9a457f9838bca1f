// The two irregularity analyses over a generated year of one line route (the
// whole route, every day): each whole showing (collection, table, statistics
// and one graph on the recording canvas) as a multiple of reading the same
// base files' bytes (open, fstat, read into one reused buffer, close).
#include "SampleYear.h"

#include "analysis/RegDayTab.h"
#include "analysis/RegTab.h"
#include "graphs/RecordingCanvas.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <vector>

namespace {

// Seconds to read every file of the year once; the best of three.
double ReadingSeconds(const SampleYearFiles &year)
{
    double best = 1e9;
    std::vector<char> buffer;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        long long bytes = 0;
        for (const std::string &file : year.files) {
            const int fd = ::open(file.c_str(), O_RDONLY);
            if (fd < 0)
                continue;
            struct stat about {};
            if (::fstat(fd, &about) == 0) {
                if (buffer.size() < static_cast<std::size_t>(about.st_size))
                    buffer.resize(static_cast<std::size_t>(about.st_size));
                const ssize_t got = ::read(fd, buffer.data(), static_cast<std::size_t>(about.st_size));
                bytes += got > 0 ? got : 0;
            }
            ::close(fd);
        }
        benchmark::DoNotOptimize(bytes);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void Measure(benchmark::State &state, const std::function<int()> &show)
{
    const SampleYearFiles &year = TheYearsFiles();
    if (year.files.empty()) {
        state.SkipWithError(year.year.error.c_str());
        return;
    }
    QuietSink quiet;
    const double reading = ReadingSeconds(year);
    double analysing = 0;
    int iterations = 0;
    int trips = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        trips = show();
        analysing += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++iterations;
    }
    state.counters["trips"] = trips;
    state.counters["x reading"] = iterations > 0 && reading > 0 ? analysing / iterations / reading : 0.0;
}

void BM_ReadingTheFiles(benchmark::State &state)
{
    const SampleYearFiles &year = TheYearsFiles();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadingSeconds(year));
}
BENCHMARK(BM_ReadingTheFiles)->Unit(benchmark::kMillisecond);

// The collection alone (loading, sorting and offering every trip to a
// callback that only counts it): what every analysis pays before its own work.
void BM_CollectingOnly(benchmark::State &state)
{
    Measure(state, [] {
        DaysUsed summary;
        return CollectTrips(TheYearsFiles().year.input, [](int, Qdb_handle, int, int, int) { return COLLECT_COUNT; },
                            summary, CollectRun{COLLECT_REFUSE_TIMES});
    });
}
BENCHMARK(BM_CollectingOnly)->Unit(benchmark::kMillisecond);

void BM_IrregularityAtStops(benchmark::State &state)
{
    Measure(state, [] {
        RegTab::Regularity analysis;
        const int trips = analysis.Show(TheYearsFiles().year.input, RouteTolerance{0.05f, 10});
        RecordingCanvas canvas(1000, 800);
        analysis.DrawImage(canvas, GraphView{}, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, true, 10, 10, 1000, 10,
                           10, 800);
        benchmark::DoNotOptimize(canvas.records.size());
        return trips;
    });
}
BENCHMARK(BM_IrregularityAtStops)->Unit(benchmark::kMillisecond);

void BM_IrregularityOfTrips(benchmark::State &state)
{
    Measure(state, [] {
        RegDayTab::TripRegularity analysis;
        const int trips = analysis.Show(TheYearsFiles().year.input, RouteTolerance{0.05f, 10});
        RecordingCanvas canvas(1000, 800);
        GraphView view;
        view.tab = RegDayTab::TAB_ALL;
        analysis.DrawImage(canvas, view, true, 10, 10, 1000, 10, 10, 800);
        benchmark::DoNotOptimize(canvas.records.size());
        return trips;
    });
}
BENCHMARK(BM_IrregularityOfTrips)->Unit(benchmark::kMillisecond);

} // namespace
