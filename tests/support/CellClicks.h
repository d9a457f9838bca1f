// A click on a cell of an analysis window's table as the user makes it, and
// the main window listing the days of the company's first line route, so
// that the jump a click makes (SelectCell) has days to go to. Header only:
// the helpers need Qt, which the Qt-free test programs do not link.
#pragma once

#include "app/DirectoryListBox.h"
#include "app/MainScreen.h"
#include "basics/SelectionState.h"
#include "graphs/StringGrid.h"

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace testing_support {

// Scrolls the cell into view and clicks it with the left button: the grid
// makes it its current cell and announces it, and the window follows. A
// click on the current cell announces nothing, so the current cell first
// moves quietly to a neighbour (the table needs two data rows then).
inline void ClickCell(TStringGrid &grid, int col, int row)
{
    const TextTable &table = grid.Table();
    if (table.col() == col && table.row() == row)
        grid.SetCurrentCellQuietly(col, row + 1 < table.rowCount() ? row + 1 : row - 1);
    const QModelIndex index = grid.Model()->index(row, col);
    grid.scrollTo(index);
    QApplication::processEvents();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(index).center());
}

// The main window shows the company directory with its first line route
// chosen (call through ASSERT_NO_FATAL_FAILURE).
inline void ListFirstRouteDays()
{
    FormMain->DirectoryListBox->SetDirectory(CompanyDirectory);
    ASSERT_GT(FormMain->LineRouteListBox->count(), 0);
    FormMain->LineRouteListBox->setCurrentRow(0);
    FormMain->LineRouteListBoxClick();
    ASSERT_GT(FormMain->DayDBaseFileListBox->count(), 0);
}

// The trip the main window shows: the trip selector's position less one.
inline int TripOnShow()
{
    return FormMain->ScrollBarTripNo->value() - 1;
}

} // namespace testing_support
