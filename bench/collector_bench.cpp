// The collector over the program's selection of a generated year of one line
// route, an ordinary one and a busy one: a callback that only counts
// (loading, sorting and filtering the days), and one that reads every stop's
// four times of every trip in the stop range, as the analyses do; each as a
// multiple of reading the same files ("x reading", SampleYear.h).
#include "SampleYear.h"

#include "basics/DayTable.h"
#include "basics/Globals.h"
#include "graphs/Collector.h"
#include "tools/SampleCompany.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A year, written once for every benchmark of the run, which selects the
// whole year and the whole route and day when a benchmark asks for it.
struct Year {
    SampleYear sample;
    int days = 0;
    std::string error;

    explicit Year(bool busy) : sample(busy)
    {
        error = sample.error;
        days = static_cast<int>(sample.input.dates.size());
    }

    void Select() const
    {
        const CollectInput &input = sample.input;
        ResetSelectionState();
        CompanyDirectory = sample.dir.path() / "company";
        LineRouteDirectory = input.route.lineRouteDirectory;
        LineCode = input.route.lineCode;
        RouteCode = input.route.routeCode;
        StopCount = input.stopCount;
        RouteDate = input.routeDate;
        FirstStopIndex = input.firstStop;
        LastStopIndex = input.lastStop;
        RebuildDayTable(input.dates);
        for (std::int32_t date : input.dates) {
            int year, week, weekday;
            qdb_date_to_week(date, &year, &week, &weekday);
            SelectDay(year, week, weekday);
        }
    }
};

// The generated year (busy false) or the busy one, selected; null after
// marking the benchmark skipped when it could not be written.
const Year *SelectedYear(benchmark::State &state, bool busy)
{
    static const Year *selected = nullptr;
    const Year *year = nullptr;
    if (busy) {
        static const Year crowded(true);
        year = &crowded;
    } else {
        static const Year ordinary(false);
        year = &ordinary;
    }
    if (year->days == 0) {
        state.SkipWithError(year->error.c_str());
        return nullptr;
    }
    if (year != selected) {
        year->Select();
        selected = year;
    }
    state.SetLabel(busy ? "busy year" : "generated year");
    return year;
}

void SetRates(benchmark::State &state, int days, std::int64_t trips, std::int64_t stopRecords)
{
    using benchmark::Counter;
    state.counters["days/s"] = Counter(static_cast<double>(days), Counter::kIsIterationInvariantRate);
    state.counters["trips/s"] = Counter(static_cast<double>(trips), Counter::kIsIterationInvariantRate);
    if (stopRecords > 0)
        state.counters["stop records/s"] =
            Counter(static_cast<double>(stopRecords), Counter::kIsIterationInvariantRate);
}

void BM_CollectCounting(benchmark::State &state)
{
    const Year *year = SelectedYear(state, state.range(0) != 0);
    if (!year)
        return;
    int used = 0;
    DaysUsed summary;
    MeasureAgainstReading(state, year->sample.files, [&] {
        used = CollectData([](int, Qdb_handle, int, int, int) { return COLLECT_COUNT; }, &summary, 2,
                           GROUP_BY_DATE, 1, 0);
        return used;
    });
    SetRates(state, summary.da_DayCount, used, 0);
}
BENCHMARK(BM_CollectCounting)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

void BM_CollectReadingStops(benchmark::State &state)
{
    const Year *year = SelectedYear(state, state.range(0) != 0);
    if (!year)
        return;
    std::int64_t stopRecords = 0;
    std::int64_t checksum = 0;
    int used = 0;
    DaysUsed summary;
    MeasureAgainstReading(state, year->sample.files, [&] {
        stopRecords = 0;
        used = CollectData(
            [&](int, Qdb_handle day, int trip, int firstStop, int lastStop) {
                for (int m = firstStop; m <= lastStop; ++m) {
                    checksum += qdb_stop_mat(day, trip, m) + qdb_stop_mlt(day, trip, m) +
                                qdb_stop_maa(day, trip, m) + qdb_stop_mla(day, trip, m);
                    ++stopRecords;
                }
                return COLLECT_COUNT;
            },
            &summary, 2, GROUP_BY_DATE, 1, 0);
        return used;
    });
    benchmark::DoNotOptimize(checksum);
    SetRates(state, summary.da_DayCount, used, stopRecords);
}
BENCHMARK(BM_CollectReadingStops)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

} // namespace
