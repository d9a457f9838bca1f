// The calendar's day table under the collector's walk: every day of every
// year asked with IsDaySelected, and rebuilds and drags over ten years.
#include "basics/DayTable.h"

#include "dbfiles/qdb.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Every weekday of ten ISO years, as a day list would give them.
std::vector<std::int32_t> TenYears()
{
    std::vector<std::int32_t> dates;
    for (int year = 2010; year < 2020; ++year)
        for (int week = 1; week <= WeeksOfIsoYear(year); ++week)
            for (int weekday = 0; weekday < 5; ++weekday)
                dates.push_back(qdb_week_to_date(year, week, weekday));
    return dates;
}

void CollectorWalk(benchmark::State &state)
{
    RebuildDayTable(TenYears());
    for (int week = 1; week <= 53; week += 2)
        SelectDay(2015, week, 2);
    for (auto _ : state) {
        int selected = 0;
        for (std::int32_t year = FirstYear; year <= LastYear; ++year)
            for (std::int32_t week = 1; week <= 53; ++week)
                for (std::int32_t weekday = 0; weekday < 7; ++weekday)
                    selected += IsDaySelected(year, week, weekday);
        benchmark::DoNotOptimize(selected);
    }
    state.SetItemsProcessed(state.iterations() * (LastYear - FirstYear + 1) * 53 * 7);
    ReleaseDayTable();
}
BENCHMARK(CollectorWalk);

void RebuildKeepingTheTable(benchmark::State &state)
{
    const std::vector<std::int32_t> dates = TenYears();
    RebuildDayTable(dates);
    for (auto _ : state)
        benchmark::DoNotOptimize(RebuildDayTable(dates));
    ReleaseDayTable();
}
BENCHMARK(RebuildKeepingTheTable);

// One mouse move of a drag that spans every week of the ten years.
void DragAcrossTenYears(benchmark::State &state)
{
    RebuildDayTable(TenYears());
    SaveDaySelection();
    const CellRange wide = DragRange(1, 3, CalendarColumnCount() - 1, 9);
    const CellRange narrow = DragRange(1, 3, CalendarColumnCount() - 1, 5);
    CellRange previous;
    bool flip = false;
    for (auto _ : state) {
        const CellRange &current = flip ? narrow : wide;
        ApplyDragRange(previous, current, false);
        previous = current;
        flip = !flip;
    }
    ReleaseDayTable();
}
BENCHMARK(DragAcrossTenYears);

} // namespace
