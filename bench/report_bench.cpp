// A quality report over a generated year of one line route (the whole route,
// every day): the collection with its scores and the report's lines, and the
// quality indicators per ISO week, each as a multiple of reading the same
// base files' bytes (open, fstat, read into one reused buffer, close).
#include "SampleYear.h"

#include "reports/MakeReport.h"
#include "reports/Quality.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

void Measure(benchmark::State &state, const std::function<int(const CollectInput &)> &work)
{
    const SampleYearFiles &year = TheYearsFiles();
    if (year.files.empty()) {
        state.SkipWithError(year.year.error.c_str());
        return;
    }
    QuietSink quiet;
    const double reading = ReadingSeconds(year);
    double working = 0;
    int iterations = 0;
    int result = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        result = work(year.year.input);
        working += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++iterations;
    }
    state.counters["trips"] = result;
    state.counters["x reading"] = iterations > 0 && reading > 0 ? working / iterations / reading : 0.0;
}

void BM_Report(benchmark::State &state)
{
    Measure(state, [](const CollectInput &input) {
        ReportEngine engine;
        InitReport(engine, ReportParameters{});
        DaysUsed summary;
        const int used = CollectReport(input, engine, summary);
        benchmark::DoNotOptimize(WriteReport(engine, summary, ReportHeading{}).index);
        return used;
    });
}
BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QualityIndicatorsPerWeek(benchmark::State &state)
{
    std::vector<QualityReport> reports(2);
    reports[0].loaded = reports[1].loaded = true;
    reports[1].parameters.tooLate = 60;
    Measure(state, [&reports](const CollectInput &input) {
        return static_cast<int>(CollectQuality(input, reports, TREND_WEEK).keys.size());
    });
}
BENCHMARK(BM_QualityIndicatorsPerWeek)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
