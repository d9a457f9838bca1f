// Checks on a window's table grid in UI tests. Header only: the helpers need
// Qt, which the Qt-free test programs do not link.
#pragma once

#include "graphs/StringGrid.h"

#include <QString>

#include <gtest/gtest.h>

namespace testing_support {

// Every cell's text, from column firstCol on, fits its column in the grid's
// font: a digit cut off reads as another number.
inline void ExpectCellsWhole(const TStringGrid &grid, int firstCol = 0)
{
    const TextTable &table = grid.Table();
    const int margin = 2; // the text's distance from the cell's edge
    for (int col = firstCol; col < table.colCount(); ++col)
        for (int row = 0; row < table.rowCount(); ++row) {
            const QString text = QString::fromStdString(table.cell(col, row));
            ASSERT_GE(grid.columnWidth(col), grid.fontMetrics().horizontalAdvance(text) + margin)
                << table.cell(col, row) << " in column " << col << ", row " << row;
        }
}

} // namespace testing_support
