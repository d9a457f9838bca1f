// The passenger-count analyses over the weekdays of a generated year of one
// line route and of a busy one (their vehicles with counters count
// passengers), on the whole route: each collection with its statistics and
// table, raw and balanced, as a multiple of reading the same base files
// ("x reading", SampleYear.h).
#include "SampleYear.h"

#include "analysis/PassDayTab.h"
#include "analysis/PassengerTab.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Weekdays only: one timetable, so that the trips of the days match the
// first day's and nothing is asked. Arguments: balanced (0/1), busy year (0/1).
void Measure(benchmark::State &state, const std::function<int(const CollectInput &)> &collect)
{
    QuietSink quiet;
    const bool busy = state.range(1) != 0;
    const SampleYear *year = SampleYearOrSkip(state, busy);
    if (!year)
        return;
    const CollectInput input = WeekdaysOf(*year);
    const std::vector<std::string> files = BaseFilesOf(input);
    MeasureAgainstReading(state, files, [&] { return collect(input); });
    state.SetLabel(std::string(busy ? "busy year, " : "generated year, ") + (state.range(0) ? "balanced" : "raw"));
}

void BM_PassengerCountsAtStops(benchmark::State &state)
{
    PassengerAnalysis analysis;
    analysis.SetBalanced(state.range(0) != 0);
    Measure(state, [&](const CollectInput &input) { return analysis.Collect(input, 1000, RouteTolerance{}); });
}
BENCHMARK(BM_PassengerCountsAtStops)->ArgNames({"balanced", "busy"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_PassengerCountsOfTrips(benchmark::State &state)
{
    PassDayAnalysis analysis;
    analysis.SetBalanced(state.range(0) != 0);
    Measure(state, [&](const CollectInput &input) { return analysis.Collect(input, 1000, "km"); });
}
BENCHMARK(BM_PassengerCountsOfTrips)->ArgNames({"balanced", "busy"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace
