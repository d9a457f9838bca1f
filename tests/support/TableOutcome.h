// What an analysis run leaves, for comparing two ways of working it out bit
// for bit: every cell's text, every value's bits (an empty cell as all ones)
// and whatever further numbers the test adds.
#pragma once

#include "graphs/TextTable.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct TableOutcome {
    std::vector<std::string> cells;
    std::vector<std::uint64_t> bits;
    bool operator==(const TableOutcome &) const = default;

    void Add(double value) { bits.push_back(std::bit_cast<std::uint64_t>(value)); }
};

// analysis: has Table() and Value(column, row) -> std::optional<double>.
template <class Analysis>
TableOutcome TableOutcomeOf(const Analysis &analysis)
{
    TableOutcome o;
    const TextTable &table = analysis.Table();
    for (int row = 0; row < table.rowCount(); ++row)
        for (int column = 0; column < table.colCount(); ++column) {
            o.cells.push_back(table.cell(column, row));
            const std::optional<double> v = analysis.Value(column, row);
            o.bits.push_back(v ? std::bit_cast<std::uint64_t>(*v) : ~std::uint64_t{0});
        }
    return o;
}

} // namespace testing_support
