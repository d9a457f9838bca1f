// A generated year of one line route for the benchmarks (an ordinary one, or
// a busy one as large companies have): the sample company written into a
// BenchDir, and the collection input of its whole route and day over every
// day with a base file. Beside it, what the year's
// benchmarks share: its weekdays alone, the time of only reading its days
// (through the collector, or loading its base files one by one), a message
// sink that answers the run's questions without a word, and the timing of
// one showing per iteration.
#pragma once

#include "BenchDir.h"

#include "app/RouteDay.h"
#include "app/ShowError.h"
#include "graphs/Collector.h"
#include "tools/SampleCompany.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct SampleYear {
    BenchDir dir;
    sample::Plan plan;
    CollectInput input; // input.dates empty when the year could not be written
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
    }
};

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

// Seconds to read the input's days through the collector with a callback
// that only counts, the cost every collection pays: the best of three after
// one run that warms the file cache.
inline double ReadingSeconds(const CollectInput &input)
{
    double best = 1e9;
    for (int run = 0; run < 4; ++run) {
        DaysUsed summary;
        const auto start = std::chrono::steady_clock::now();
        CollectTrips(input, [](int, Qdb_handle, int, int, int) { return COLLECT_COUNT; }, summary,
                     CollectRun{COLLECT_REFUSE_TIMES});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (run > 0)
            best = std::min(best, seconds);
    }
    return best;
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

// The year, written once for the run, and the base file of each of its days
// (an empty name where a day's file does not open), for benchmarks that load
// the days themselves.
struct SampleYearFiles {
    SampleYear year;
    std::vector<std::string> files;

    SampleYearFiles()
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

inline const SampleYearFiles &TheYearsFiles()
{
    static const SampleYearFiles year;
    return year;
}

// Loads every base file of the year and frees it again; seconds.
inline double LoadingSeconds(const SampleYearFiles &year)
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

// The best of three loadings, what a benchmark divides its own time by.
inline double BestLoadingSeconds(const SampleYearFiles &year)
{
    double best = LoadingSeconds(year);
    for (int i = 0; i < 2; ++i)
        best = std::min(best, LoadingSeconds(year));
    return best;
}

// The body of a benchmark that only loads the year's files: the figure the
// others are compared with.
inline void MeasureLoadingTheFiles(benchmark::State &state)
{
    const SampleYearFiles &year = TheYearsFiles();
    if (year.files.empty()) {
        state.SkipWithError(year.year.error.c_str());
        return;
    }
    for (auto _ : state)
        LoadingSeconds(year);
    state.counters["days"] = static_cast<double>(year.files.size());
}

// Runs show(input) once per iteration, counting percentiles when the
// benchmark's argument is 1, and reports the days and the trips used;
// returns the seconds per iteration (0 without iterations).
template <typename Show>
double TimeShowing(benchmark::State &state, CollectInput input, Show &&show)
{
    input.usePercentageCounting = state.range(0) != 0;
    int used = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        used = show(input);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetLabel(input.usePercentageCounting ? "counted percentiles" : "calculated percentiles");
    state.counters["days"] = static_cast<double>(input.dates.size());
    state.counters["trips"] = used;
    return state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) : 0.0;
}
