// Every cell of a table kept as a window's own values beside it, each
// written as text only when it is read.
//
// A table of raw values (a year of trips, a row per stop and a column per
// field) is tens of millions of cells of mixed kinds: whole numbers, texts,
// dates. TextTable::showCells shows such a table from its values: the grid
// asks for the cells in view, saving and printing for theirs, and no cell
// has a text of its own. Cells count from the table's corner, fixed ones
// included.
#pragma once

#include <string_view>

class TableCells {
public:
    // The longest text a cell writes into the buffer; longer texts are kept
    // by the cells themselves.
    static constexpr int TEXT_SIZE = 64;

    virtual ~TableCells() = default;

    // The table's columns and rows, fixed ones included.
    virtual int Cols() const = 0;
    virtual int Rows() const = 0;
    // The text of cell (col, row), 0 <= col < Cols(), 0 <= row < Rows():
    // inside text, or a text the cells keep (valid while they live). The
    // same text every time.
    virtual std::string_view Text(int col, int row, char (&text)[TEXT_SIZE]) const = 0;
};
