/*
 * Works out, for a TextTable and apart from any window, how each cell is painted, which cells are
 * column headings, which data row holds a column's highest or lowest number, and the order of the
 * data rows by one column. TableCellLook builds a CellLook from the table's fixed counts and its
 * current cell, shows time cells through FormatCellTime, then lets the table's own function change
 * the result. Sorting reads each cell's SortKey once, sorts a list of row indices with KeyLess and
 * hands that list to the table's reorderDataRows.
 */
#include "graphs/TableGrid.h"

#include "basics/ShowError.h"
#include "basics/TextScan.h"
#include "graphs/Statistics.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <vector>

std::string FormatCellTime(bool asTime, std::string_view text)
{
    if (!asTime)
        return std::string(text);
    std::size_t offset = 0;
    std::int32_t seconds = 0;
    // Only a text that scans as a whole int32, with nothing left over, is a time; "75x" is
    // returned as it is.
    if (ScanInt(text, offset, seconds) != ScanResult::Ok || offset != text.size())
        return std::string(text);
    // In 64 bits, so that the most negative int32 has a magnitude.
    const std::int64_t s = seconds;
    char buffer[32];
    // Integer division truncates toward zero, so a negative time is formatted from its magnitude:
    // -75 gives "-1:15" and not "-1:-15", while 75 gives " 1:15".
    if (s >= 0)
        std::snprintf(buffer, sizeof buffer, "%2lld:%02lld", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
    else
        std::snprintf(buffer, sizeof buffer, "-%lld:%02lld", static_cast<long long>(-s / 60),
                      static_cast<long long>(-s % 60));
    return buffer;
}

CellLook TableCellLook(const TextTable &table, int col, int row, bool selected, bool timeCell, int groupSize,
                       int groupStart, const CellLookFunction &own)
{
    CellLook look;
    const bool fixed = col < table.fixedCols() || row < table.fixedRows();
    if (fixed) {
        look.fill = CellFill::Fixed;
        if (groupSize > 1 && col >= table.fixedCols() && row < table.fixedRows()) {
            // With fixedCols 1 and groupSize 3, columns 1-3 form group 0 (shaded), 4-6 group 1
            // (plain), and 7-9 group 2 (shaded).
            const int start = groupStart == GROUP_START_FIXED_COLS ? table.fixedCols() : groupStart;
            if ((col - start) / groupSize % 2 == 0)
                look.fill = CellFill::FixedShaded;
        }
    } else if (selected) {
        look.fill = CellFill::Selected;
    }
    look.text = FormatCellTime(timeCell, table.cell(col, row));
    // Heading cells are centred unless they hold a time; data cells are always right-aligned.
    look.rightAligned = !fixed || timeCell;
    look.currentColumn = col == table.col();
    look.currentRow = row == table.row();
    if (own) {
        own(table, col, row, look);
        // Any colour the table's function set is dropped unless the cell still has the Data fill,
        // so fixed and selected cells keep their role's colour.
        if (look.fill != CellFill::Data)
            look.colour.reset();
    }
    return look;
}

bool IsColumnHeaderCell(const TextTable &table, int col, int row)
{
    return row >= 0 && row < table.fixedRows() && col >= table.fixedCols() && col < table.colCount();
}

std::optional<int> FindExtremeRow(const TextTable &table, int column, bool highest)
{
    std::optional<int> found;
    double extreme = 0;
    for (int row = table.fixedRows(); row < table.rowCount(); row++) {
        const std::optional<double> value = CellToDouble(table.cell(column, row));
        if (!value)
            continue;
        // The first number seeds extreme before it is ever compared, and the strict comparison
        // keeps the upper row when values tie.
        if (!found || (highest ? *value > extreme : *value < extreme)) {
            found = row;
            extreme = *value;
        }
    }
    return found;
}

namespace {

// What a cell sorts by: its class first (empty, number, text), then the
// number or the text.
struct SortKey {
    // Comparing kinds first puts empty cells before numbers and numbers before texts.
    int kind = 0; // 0 empty, 1 number, 2 text
    double value = 0;
};

SortKey KeyOf(const std::string &text)
{
    if (text.empty())
        return {0, 0};
    if (const std::optional<double> value = CellToDouble(text))
        return {1, *value};
    return {2, 0};
}

int CompareTextIgnoringCase(const std::string &a, const std::string &b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; i++) {
        auto lower = [](char c) {
            const auto u = static_cast<unsigned char>(c);
            // Only ASCII A-Z is folded; bytes are compared unsigned, so bytes above 127 sort after
            // all ASCII.
            return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : static_cast<unsigned>(u);
        };
        const unsigned ca = lower(a[i]);
        const unsigned cb = lower(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter one comes first: "ab" before "abC".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool KeyLess(const SortKey &ka, const std::string &ta, int a, const SortKey &kb, const std::string &tb, int b)
{
    if (ka.kind != kb.kind)
        return ka.kind < kb.kind;
    if (ka.kind == 1 && ka.value != kb.value)
        return ka.value < kb.value;
    if (ka.kind == 2) {
        if (const int c = CompareTextIgnoringCase(ta, tb))
            return c < 0;
    }
    // Equal numbers and texts that are equal apart from case fall through to here. Row order makes
    // the ordering total, so the unstable std::sort still leaves equal rows in their old order.
    return a < b;
}

} // namespace

bool CompareTableRows(const TextTable &table, int column, int a, int b)
{
    const std::string &ta = table.cell(column, a);
    const std::string &tb = table.cell(column, b);
    return KeyLess(KeyOf(ta), ta, a, KeyOf(tb), tb, b);
}

void SortTableByColumn(TextTable &table, int column)
{
    const int first = table.fixedRows();
    const int n = table.rowCount() - first;
    if (n <= 0)
        return;
    // The check comes after the empty case, so a table without data rows returns before column is
    // tested.
    QUELBAR_ASSERT(column >= 0 && column < table.colCount(), "SortTableByColumn");
    // Each cell is read as a number once, not at every comparison.
    std::vector<SortKey> keys(static_cast<std::size_t>(n));
    for (int i = 0; i < n; i++)
        keys[static_cast<std::size_t>(i)] = KeyOf(table.cell(column, first + i));
    // Each order[i] is a data row counted from first; after sorting, it is the old row that
    // belongs at position i.
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        // The keys hold only the number; text keys read the cell again for the case-free
        // comparison.
        return KeyLess(keys[static_cast<std::size_t>(a)], table.cell(column, first + a), a,
                       keys[static_cast<std::size_t>(b)], table.cell(column, first + b), b);
    });
    table.reorderDataRows(order);
}

void ClearTable(TextTable &table)
{
    table.clearCells();
}
