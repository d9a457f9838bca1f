// A column of row labels kept as a few numbers per row, beside the table.
//
// A statistics window labels each of a year of trips (date, departure,
// trip number ...). Instead of writing a text per row while collecting, it
// keeps what the label says here, and TextTable::showLabels shows the column:
// a label's text is written by the window's writer only when the cell is
// read (shown, printed, saved, copied, sorted or searched), the same text
// every time.
//
// Rows count from the first label row of the table.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

class TableLabels {
public:
    // The longest label a writer may write.
    static constexpr int TEXT_SIZE = 64;
    // Writes the label of a row with values into text; the label's text
    // (inside text, or a text of static storage). option: the one setting
    // every label of the column shares (a time format, say).
    using Writer = std::string_view (*)(std::span<const std::int32_t> values, int option, char (&text)[TEXT_SIZE]);

    static constexpr int MAX_VALUES = 8;

    // No rows; valuesPerRow numbers a row (1 .. MAX_VALUES), written by writer.
    TableLabels(int valuesPerRow, Writer writer, int option = 0);

    int ValuesPerRow() const { return valuesPerRow_; }
    int Rows() const { return rows_; }
    int Option() const { return option_; }

    // Appends a row with values (ValuesPerRow() of them; missing ones are
    // 0, extra ones an error); its number.
    int AddRow(std::initializer_list<std::int32_t> values);
    // Sets row's values as AddRow does, first adding rows of zeros up to it.
    void SetRow(int row, std::initializer_list<std::int32_t> values);
    // Sets value index of row.
    void Set(int row, int index, std::int32_t value);
    // The values of row (0 .. Rows() - 1; outside, an error and zeros).
    std::span<const std::int32_t> Values(int row) const;
    // Room for rows rows without growing.
    void Reserve(int rows) { values_.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(valuesPerRow_)); }

    // The label of row written out (a row outside: an error, the label of zeros).
    std::string_view Text(int row, char (&text)[TEXT_SIZE]) const { return writer_(Values(row), option_, text); }

private:
    int valuesPerRow_;
    Writer writer_;
    int option_;
    std::vector<std::int32_t> values_; // row by row
    int rows_ = 0;                     // values_.size() / valuesPerRow_
};
