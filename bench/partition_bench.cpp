// Homogeneous periods: RePartition alone on its largest candidate tables
// (250 slots, step 5 s, tolerance 180 s: 73 candidates per slot), with
// percentiles calculated from the sums and counted from the table; and a
// whole showing (collection and RePartition) over the weekdays of a
// generated year of one line route, with its ratio to only reading the days.
#include "SampleYear.h"

#include "analysis/Part.h"
#include "analysis/Partition.h"
#include "app/ShowError.h"
#include "tools/SampleCompany.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

namespace {

constexpr int SLOTS = 250;
constexpr int DAYS = 60;

// Section times of a day with a morning and an afternoon peak: 20 to 30
// minutes, each day's times spread by about a minute and a half.
struct Collected {
    SlotSums sums;
    TextTable table{SLOTS + 1, PART_FIXED_ROWS + DAYS, 1, PART_FIXED_ROWS};

    Collected()
    {
        std::mt19937 random(7);
        std::normal_distribution<double> spread(0, 90);
        for (int slot = 0; slot < SLOTS; ++slot) {
            const double hour = 5.5 + 19.0 * slot / SLOTS;
            const double peak = hour < 12 ? 1 - (hour - 8) * (hour - 8) / 9 : 1 - (hour - 17) * (hour - 17) / 9;
            const double typical = 1200 + 600 * (peak > 0 ? peak : 0);
            for (int day = 0; day < DAYS; ++day) {
                const auto seconds = static_cast<std::int32_t>(typical + spread(random));
                sums.Add(slot, seconds);
                table.setCell(1 + slot, PART_FIXED_ROWS + day, std::to_string(seconds));
            }
        }
    }
};

void BM_RePartition(benchmark::State &state)
{
    static Collected collected;
    Partition partition;
    PartitionSettings settings;
    settings.Tolerance = MAXTOLERANCE;
    PartitionRun run;
    run.FirstSlot = 0;
    run.LastSlot = SLOTS - 1;
    run.Step = MINSTEP;
    run.Counting = state.range(0) != 0;
    for (auto _ : state) {
        RePartition(partition, collected.sums, settings, run, collected.table);
        benchmark::DoNotOptimize(partition.ToleranceTTT.data());
    }
    state.SetLabel(run.Counting ? "counted percentiles" : "calculated percentiles");
    state.counters["slots/s"] = benchmark::Counter(SLOTS, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RePartition)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// A generated year of one line route, its weekdays selected (one timetable,
// so that no question interrupts the run), the whole route and day.
struct Year {
    SampleYear sample;
    CollectInput input = WeekdaysOf(sample);
    const std::string &error = sample.error;
};

const Year &TheYear()
{
    static const Year year;
    return year;
}

void BM_PartitionYear(benchmark::State &state)
{
    QuietSink quiet;
    const Year &year = TheYear();
    if (year.input.dates.empty()) {
        state.SkipWithError(year.error.c_str());
        return;
    }
    const double reading = ReadingSeconds(year.input);
    PartAnalysis analysis;
    SlotRunInput slotInput;
    slotInput.adjustTDSA = 20;
    const double seconds = TimeShowing(state, year.input, [&](const CollectInput &input) {
        return analysis.Show(input, slotInput, 85, 60, false);
    });
    state.counters["ratio to reading"] = seconds / reading;
}
BENCHMARK(BM_PartitionYear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
