// Punctuality deviations over a generated year of one line route: the whole
// analysis (collection, table, statistics rows and the statistics graph) and,
// for comparison, only reading the same base files into memory. The analysis
// reports its time as a multiple of the reading time ("x reading").
#include "SampleYear.h"

#include "analysis/Devtab.h"
#include "app/RouteDay.h"
#include "graphs/RecordingCanvas.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The year, written once for the run, and the files of its days.
struct Year {
    SampleYear year;
    std::vector<std::string> files;

    Year()
    {
        for (std::int32_t date : year.input.dates) {
            std::string file;
            Qdb_handle opened = nullptr;
            if (LoadRouteDay(year.input.route, date, opened, file) == RouteDayLoad::Opened)
                qdb_close(opened);
            files.push_back(file);
        }
    }
};

const Year &TheYear()
{
    static const Year year;
    return year;
}

// Loads every base file of the year and frees it again; seconds.
double ReadAll(const Year &year)
{
    const auto start = std::chrono::steady_clock::now();
    for (const std::string &file : year.files) {
        Qdb_handle day = qdb_load(file.c_str());
        benchmark::DoNotOptimize(day);
        if (day)
            qdb_close(day);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReadingTheFiles(benchmark::State &state)
{
    const Year &year = TheYear();
    if (year.files.empty()) {
        state.SkipWithError(year.year.error.c_str());
        return;
    }
    for (auto _ : state)
        ReadAll(year);
    state.counters["days"] = static_cast<double>(year.files.size());
}
BENCHMARK(BM_ReadingTheFiles)->Unit(benchmark::kMillisecond);

void BM_PunctualityDeviations(benchmark::State &state)
{
    const Year &year = TheYear();
    if (year.files.empty()) {
        state.SkipWithError(year.year.error.c_str());
        return;
    }
    double reading = ReadAll(year);
    for (int i = 0; i < 2; ++i)
        reading = std::min(reading, ReadAll(year));
    double analysing = 0;
    int iterations = 0;
    int trips = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Devtab::Deviations deviations;
        trips = deviations.Show(year.year.input, RouteTolerance{0.05f, 10});
        RecordingCanvas canvas(1000, 800);
        deviations.DrawImage(canvas, GraphView{}, {-300, -60, 0, 60, 180, 300}, true, 10, 10, 1000, 10, 10, 800);
        benchmark::DoNotOptimize(canvas.records.size());
        analysing += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++iterations;
    }
    state.counters["trips"] = trips;
    state.counters["x reading"] = iterations > 0 ? analysing / iterations / reading : 0.0;
}
BENCHMARK(BM_PunctualityDeviations)->Unit(benchmark::kMillisecond);

} // namespace
