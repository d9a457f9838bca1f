// Homogeneous periods: RePartition alone on its largest candidate tables
// (250 slots, step 5 s, tolerance 180 s: 73 candidates per slot), with
// percentiles calculated from the sums and counted from the day times kept
// beside the table; and a whole showing (collection and RePartition) over
// the weekdays of a generated year of one line route and of a busy one, as a
// multiple of reading the same base files ("x reading", SampleYear.h).
#include "SampleYear.h"

#include "analysis/Part.h"
#include "analysis/Partition.h"
#include "basics/ShowError.h"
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
    TableNumbers dayTimes;
    TextTable table{SLOTS + 1, PART_FIXED_ROWS + DAYS, 1, PART_FIXED_ROWS};

    Collected()
    {
        dayTimes.Reset(SLOTS);
        for (int day = 0; day < DAYS; ++day)
            dayTimes.AddRow();
        std::mt19937 random(7);
        std::normal_distribution<double> spread(0, 90);
        for (int slot = 0; slot < SLOTS; ++slot) {
            const double hour = 5.5 + 19.0 * slot / SLOTS;
            const double peak = hour < 12 ? 1 - (hour - 8) * (hour - 8) / 9 : 1 - (hour - 17) * (hour - 17) / 9;
            const double typical = 1200 + 600 * (peak > 0 ? peak : 0);
            for (int day = 0; day < DAYS; ++day) {
                const auto seconds = static_cast<std::int32_t>(typical + spread(random));
                sums.Add(slot, seconds);
                dayTimes.Set(slot, day, seconds);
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
        RePartition(partition, collected.sums, settings, run, collected.table, collected.dayTimes);
        benchmark::DoNotOptimize(partition.ToleranceTTT.data());
    }
    state.SetLabel(run.Counting ? "counted percentiles" : "calculated percentiles");
    state.counters["slots/s"] = benchmark::Counter(SLOTS, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RePartition)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The weekdays of a generated year of one line route and of a busy one (one
// timetable, so that no question interrupts the run), the whole route and
// day. Arguments: counted percentiles (0/1), busy year (0/1).
void BM_PartitionYear(benchmark::State &state)
{
    QuietSink quiet;
    const bool busy = state.range(1) != 0;
    const SampleYear *year = SampleYearOrSkip(state, busy);
    if (!year)
        return;
    CollectInput input = WeekdaysOf(*year);
    input.usePercentageCounting = state.range(0) != 0;
    const std::vector<std::string> files = BaseFilesOf(input);
    PartAnalysis analysis;
    SlotRunInput slotInput;
    slotInput.adjustTDSA = 20;
    MeasureAgainstReading(state, files, [&] { return analysis.Show(input, slotInput, 85, 60, false); });
    state.SetLabel(std::string(busy ? "busy year, " : "generated year, ") +
                   (input.usePercentageCounting ? "counted percentiles" : "calculated percentiles"));
}
BENCHMARK(BM_PartitionYear)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace
