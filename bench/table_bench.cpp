// A table of a year of trips, 100,000 rows by 30 columns as an analysis
// fills it (row labels, times in seconds, some empty and "n.a." cells):
// sorting it by a column of numbers and by the label column, and saving it as
// a table file.
#include "BenchDir.h"

#include "graphs/TableGrid.h"
#include "graphs/TableOutput.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

constexpr int ROWS = 100000;
constexpr int COLS = 30;

TextTable YearTable()
{
    TextTable table(COLS, ROWS + 2, 1, 2);
    std::mt19937 random(17);
    std::uniform_int_distribution<int> seconds(-300, 900);
    std::uniform_int_distribution<int> odd(0, 49);
    for (int col = 1; col < COLS; col++) {
        table.setCell(col, 0, (col % 2 ? "A" : "L") + std::to_string(col));
        table.setCell(col, 1, std::to_string(seconds(random)));
    }
    for (int row = 2; row < ROWS + 2; row++) {
        const int day = row / 280;
        table.setCell(0, row, "2008/" + std::to_string(10 + day % 3) + "/" + std::to_string(10 + day % 20) + " " +
                                  std::to_string(5 + row % 18) + ":" + std::to_string(10 + row % 50) + ":00");
        for (int col = 1; col < COLS; col++) {
            const int kind = odd(random);
            table.setCell(col, row, kind == 0 ? "" : kind == 1 ? "n.a." : std::to_string(seconds(random)));
        }
    }
    return table;
}

void SortByNumbers(benchmark::State &state)
{
    TextTable table = YearTable();
    int column = 1;
    for (auto _ : state) {
        // Two columns in turn, so that every sort starts from an unsorted column.
        SortTableByColumn(table, column);
        column = column == 1 ? 2 : 1;
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(SortByNumbers)->Unit(benchmark::kMillisecond);

void SortByLabelsAndBack(benchmark::State &state)
{
    TextTable table = YearTable();
    for (auto _ : state) {
        SortTableByColumn(table, 0);
        SortTableByColumn(table, 3);
    }
    state.SetItemsProcessed(state.iterations() * ROWS * 2);
}
BENCHMARK(SortByLabelsAndBack)->Unit(benchmark::kMillisecond);

void SaveTable(benchmark::State &state)
{
    const TextTable table = YearTable();
    const DaysUsed summary;
    BenchDir dir;
    const std::string file = dir.file("table.txt");
    std::int64_t bytes = 0;
    for (auto _ : state) {
        if (!SaveTableToFile("Punctuality Deviations", &summary, table, file))
            state.SkipWithError("cannot save the table");
        bytes += static_cast<std::int64_t>(std::filesystem::file_size(file));
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(SaveTable)->Unit(benchmark::kMillisecond);

} // namespace
