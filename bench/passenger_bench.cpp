// The passenger-count analyses over a generated year of one line route (its
// vehicles with counters count passengers), on the whole route: each
// collection with its statistics and table, raw and balanced, and its time
// as a multiple of only reading the same files: with open, fstat, read and
// close into one reused buffer in this process ("x files"), and through the
// collector with a callback that only counts ("x reading").
#include "SampleYear.h"

#include "analysis/PassDayTab.h"
#include "analysis/PassengerTab.h"
#include "graphs/Collector.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Seconds to read every base file of the line route into one reused buffer:
// the best of three after one run that warms the file cache.
double FileSeconds(const std::filesystem::path &directory)
{
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(directory))
        if (entry.path().extension() == ".qdb")
            files.push_back(entry.path().string());
    std::vector<char> buffer;
    double best = 1e9;
    for (int run = 0; run < 4; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string &file : files) {
            const int fd = ::open(file.c_str(), O_RDONLY);
            if (fd < 0)
                continue;
            struct stat status {};
            if (::fstat(fd, &status) == 0) {
                if (buffer.size() < static_cast<std::size_t>(status.st_size))
                    buffer.resize(static_cast<std::size_t>(status.st_size));
                const ssize_t got = ::read(fd, buffer.data(), static_cast<std::size_t>(status.st_size));
                benchmark::DoNotOptimize(got);
            }
            ::close(fd);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (run > 0)
            best = std::min(best, seconds);
    }
    return best;
}

struct Year {
    SampleYear sample;
    // Weekdays only: one timetable, so that the trips of the days match the
    // first day's and nothing is asked.
    CollectInput input = WeekdaysOf(sample);
    double fileSeconds = input.dates.empty() ? 0 : FileSeconds(input.route.lineRouteDirectory);
    double readingSeconds = input.dates.empty() ? 0 : ReadingSeconds(input);
};

const Year &TheYear()
{
    static const Year year;
    return year;
}

void Measure(benchmark::State &state, const std::function<int()> &collect)
{
    const Year &year = TheYear();
    if (year.input.dates.empty()) {
        state.SkipWithError(year.sample.error.c_str());
        return;
    }
    QuietSink quiet;
    int trips = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        trips = collect();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    using benchmark::Counter;
    state.counters["trips/s"] = Counter(static_cast<double>(trips), Counter::kIsIterationInvariantRate);
    if (state.iterations() > 0 && year.fileSeconds > 0)
        state.counters["x files"] = seconds / static_cast<double>(state.iterations()) / year.fileSeconds;
    if (state.iterations() > 0 && year.readingSeconds > 0)
        state.counters["x reading"] = seconds / static_cast<double>(state.iterations()) / year.readingSeconds;
}

void BM_PassengerCountsAtStops(benchmark::State &state)
{
    PassengerAnalysis analysis;
    analysis.SetBalanced(state.range(0) != 0);
    Measure(state, [&] { return analysis.Collect(TheYear().input, 1000, RouteTolerance{}); });
}
BENCHMARK(BM_PassengerCountsAtStops)->ArgName("balanced")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PassengerCountsOfTrips(benchmark::State &state)
{
    PassDayAnalysis analysis;
    analysis.SetBalanced(state.range(0) != 0);
    Measure(state, [&] { return analysis.Collect(TheYear().input, 1000, "km"); });
}
BENCHMARK(BM_PassengerCountsOfTrips)->ArgName("balanced")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
