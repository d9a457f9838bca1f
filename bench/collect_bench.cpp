// The data collection over the weekdays of a generated year of one line
// route and of a busy one: the default field set over the whole route, one
// row per stop and one column per trip, as a multiple of reading the same
// base files ("x reading", SampleYear.h), with the table's cells and the
// process's peak memory while the collections ran beside the limit of 8
// bytes a cell and 64 MB. Each runs several times, so that the ratio is a
// median and not a first showing alone. Beside it, saving the busy year's
// table of one row per stop: its time, the bytes written and the peak
// memory while it is written.
#include "PeakMemory.h"
#include "SampleYear.h"

#include "graphs/TableOutput.h"
#include "reports/Collect.h"
#include "reports/FieldSet.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The default field set as the collection takes it; false after marking the
// benchmark skipped.
bool DefaultFields(benchmark::State &state, std::vector<int> &ids)
{
    std::string message;
    if (ResolveFieldSet(DefaultFieldSelection(), ids, message))
        return true;
    state.SkipWithError(message.c_str());
    return false;
}

void BM_CollectDefaultFields(benchmark::State &state)
{
    QuietSink quiet;
    const bool busy = state.range(1) != 0;
    const SampleYear *year = SampleYearOrSkip(state, busy);
    std::vector<int> ids;
    if (!year || !DefaultFields(state, ids))
        return;
    const CollectInput input = WeekdaysOf(*year);
    CollectOptions options;
    options.layout = static_cast<CollectLayout>(state.range(0));
    long long cells = 0;
    const bool peakReset = ResetPeakMemory();
    MeasureAgainstReading(state, BaseFilesOf(input), [&] {
        CollectTable collect;
        collect.SetFields(ids);
        const int trips = collect.Collect(input, options);
        cells = static_cast<long long>(collect.Table().rowCount()) * collect.Table().colCount();
        return trips;
    });
    state.counters["cells"] = static_cast<double>(cells);
    state.counters[peakReset ? "peak MB" : "peak MB since start"] = PeakMegabytes();
    state.counters["limit MB"] = (8.0 * static_cast<double>(cells) + 64.0 * 1024 * 1024) / (1024.0 * 1024.0);
    state.SetLabel(busy ? "busy year, weekdays" : "generated year, weekdays");
}
BENCHMARK(BM_CollectDefaultFields)
    ->ArgNames({"layout", "busy"})
    ->ArgsProduct({{static_cast<int>(CollectLayout::OneRowPerStop), static_cast<int>(CollectLayout::OneColumnPerTrip)},
                   {0, 1}})
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);

void BM_SaveDefaultFields(benchmark::State &state)
{
    QuietSink quiet;
    const SampleYear *year = SampleYearOrSkip(state, true);
    std::vector<int> ids;
    if (!year || !DefaultFields(state, ids))
        return;
    CollectTable collect;
    collect.SetFields(ids);
    collect.Collect(WeekdaysOf(*year), CollectOptions{});
    BenchDir dir;
    const std::string file = dir.file("collect.txt");
    const bool peakReset = ResetPeakMemory();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        if (!SaveTableToFile("Collect", &collect.Summary(), collect.Table(), file))
            state.SkipWithError("cannot save the table");
        bytes += static_cast<std::int64_t>(std::filesystem::file_size(file));
    }
    state.SetBytesProcessed(bytes);
    state.counters["cells"] =
        static_cast<double>(collect.Table().rowCount()) * static_cast<double>(collect.Table().colCount());
    state.counters[peakReset ? "peak MB" : "peak MB since start"] = PeakMegabytes();
    state.SetLabel("busy year, weekdays, one row per stop");
}
BENCHMARK(BM_SaveDefaultFields)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
