// A generated year of one line route for the benchmarks (an ordinary one, or
// a busy one as large companies have): the sample company written into a
// BenchDir, the collection input of its whole route and day over every day
// with a base file, and the base files themselves. Beside it, what every
// benchmark of the year shares: its weekdays alone, the yardstick (reading
// the same files into one reused buffer), the paired rounds that divide a
// benchmark's time by it, and a message sink that answers the run's
// questions without a word.
#pragma once

#include "BenchDir.h"

#include "basics/ShowError.h"
#include "graphs/Collector.h"
#include "tools/SampleCompany.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The base files of the input's days that exist, in the input's order.
inline std::vector<std::string> BaseFilesOf(const CollectInput &input)
{
    std::vector<std::string> files;
    for (std::int32_t date : input.dates) {
        const char *name = qdb_filename(input.route.lineRouteDirectory.c_str(), input.route.lineCode.c_str(),
                                        input.route.routeCode.c_str(), date);
        if (name && std::filesystem::exists(name))
            files.push_back(name);
    }
    return files;
}

struct SampleYear {
    BenchDir dir;
    sample::Plan plan;
    CollectInput input; // input.dates empty when the year could not be written
    std::vector<std::string> files; // the base file of every day of input.dates
    std::string error;

    explicit SampleYear(bool busy = false)
    {
        sample::Options options;
        options.year = true;
        options.busy = busy;
        options.from = 20210104;
        options.out = dir.file("company");
        sample::Summary summary;
        if (!sample::MakeSampleCompany(options, &summary, &error))
            return;
        plan = sample::PlanCompany(options);
        const sample::LineRoute &route = plan.routes.front();
        input.route.lineRouteDirectory = std::filesystem::path(options.out) / route.directory;
        input.route.lineCode = route.directory.substr(0, 8);
        input.route.routeCode = route.directory.substr(8, 8);
        input.stopCount = static_cast<std::int32_t>(route.modules.size());
        input.firstStop = 0;
        input.lastStop = input.stopCount - 1;
        for (const sample::PlannedDay &day : plan.days)
            input.dates.push_back(day.date);
        if (!input.dates.empty())
            input.routeDate = input.dates.front();
        files = BaseFilesOf(input);
    }
};

// Each year written once per benchmark program, when a benchmark first needs it.
inline const SampleYear &TheSampleYear(bool busy)
{
    if (busy) {
        static const SampleYear crowded(true);
        return crowded;
    }
    static const SampleYear ordinary(false);
    return ordinary;
}

// The year, or null after marking the benchmark skipped when it could not be written.
inline const SampleYear *SampleYearOrSkip(benchmark::State &state, bool busy)
{
    const SampleYear &year = TheSampleYear(busy);
    if (!year.input.dates.empty() && !year.files.empty())
        return &year;
    state.SkipWithError(year.error.empty() ? "the year has no base files" : year.error.c_str());
    return nullptr;
}

// The year's input with its weekdays only: one timetable, so that a
// collection that compares timetables asks nothing about them.
inline CollectInput WeekdaysOf(const SampleYear &year)
{
    CollectInput input = year.input;
    input.dates.clear();
    for (std::int32_t date : year.input.dates)
        if (sample::DayTypeOf(date) == sample::DayType::WEEKDAY)
            input.dates.push_back(date);
    if (!input.dates.empty())
        input.routeDate = input.dates.front();
    return input;
}

// The yardstick of every benchmark: the files' bytes read with open, fstat,
// read and close into one reused buffer, in the same process; seconds. What
// any analysis of the same days must at least pay.
inline double PlainReadSeconds(const std::vector<std::string> &files, long long *bytes = nullptr)
{
    static std::vector<char> buffer;
    long long total = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string &file : files) {
        const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            continue;
        struct stat status {};
        if (::fstat(in, &status) == 0 && status.st_size > 0) {
            const auto size = static_cast<std::size_t>(status.st_size);
            if (size > buffer.size())
                buffer.resize(size);
            std::size_t done = 0;
            while (done < size) {
                const ssize_t got = ::read(in, buffer.data() + done, size - done);
                if (got <= 0)
                    break;
                done += static_cast<std::size_t>(got);
            }
            total += static_cast<long long>(done);
        }
        ::close(in);
    }
    benchmark::DoNotOptimize(buffer.data());
    if (bytes)
        *bytes = total;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    double median = values[middle];
    if (values.size() % 2 == 0)
        median = (median + *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle))) / 2;
    return median;
}

// Runs work() once per iteration, each time right after a round of the
// yardstick over files (not timed by the benchmark), and reports the median
// of the paired ratios ("x reading": on a shared machine a pair sees about
// the same load), the first pair's ratio ("first x reading": what a window
// opened once in a program costs, its memory still to be faulted in), the
// median reading time and what work returned last ("trips"). Returns the
// median seconds of work.
template <typename Work>
double MeasureAgainstReading(benchmark::State &state, const std::vector<std::string> &files, Work &&work)
{
    std::vector<double> readings, workings, ratios;
    long long bytes = 0;
    int result = 0;
    PlainReadSeconds(files); // the file cache warm before the first pair
    for (auto _ : state) {
        state.PauseTiming();
        const double reading = PlainReadSeconds(files, &bytes);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        result = work();
        const double working = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        readings.push_back(reading);
        workings.push_back(working);
        ratios.push_back(reading > 0 ? working / reading : 0.0);
    }
    state.counters["x reading"] = Median(ratios);
    state.counters["first x reading"] = ratios.empty() ? 0.0 : ratios.front();
    state.counters["reading ms"] = Median(readings) * 1e3;
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["trips"] = result;
    return Median(workings);
}

// The year's few trips without an arrival are asked about once per run:
// answered with the default (Yes, skip them), without a word. Installed for
// its lifetime.
class QuietSink : public MessageSink {
public:
    QuietSink() : previous_(SetMessageSink(this)) {}
    ~QuietSink() override { SetMessageSink(previous_); }
    QuietSink(const QuietSink &) = delete;
    QuietSink &operator=(const QuietSink &) = delete;
    int Show(const MessageBoxRequest &box) override { return DefaultAnswer(box.flags); }

private:
    MessageSink *previous_;
};
