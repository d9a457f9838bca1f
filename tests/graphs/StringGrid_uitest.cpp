// The table grid headless: the model shows the table's cells without copies
// (a year of trips included), the cells are painted by their rules, fixed
// cells cannot be selected, header clicks open the column popup, the fixed
// rows and columns stay in view while the data scrolls, and the
// extreme-value and sort actions act as a click on the found cell.
#include "graphs/StringGrid.h"

#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class Grid : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid.resize(400, 300);
        TextTable &table = grid.Table();
        table.setColCount(4);
        table.setRowCount(6);
        table.setFixedCols(1);
        table.setFixedRows(2);
        const char *values[] = {"12", "-5", "12", "x"};
        for (int row = 2; row < 6; row++) {
            table.setCell(0, row, "2008/06/1" + std::to_string(row) + " 07:00:00");
            table.setCell(1, row, values[row - 2]);
        }
        table.setCell(1, 0, "A1");
        table.setCell(1, 1, "75");
        grid.Reload();
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }

    QPoint CellCentre(int col, int row) const
    {
        return grid.visualRect(grid.Model()->index(row, col)).center();
    }

    TStringGrid grid;
};

TEST_F(Grid, ModelReadsTheTableAsItIs)
{
    TextTableModel *model = grid.Model();
    EXPECT_EQ(model->rowCount(), 6);
    EXPECT_EQ(model->columnCount(), 4);
    EXPECT_EQ(model->data(model->index(2, 1)).toString(), "12");
    grid.Table().setCell(1, 2, "13");
    grid.CellChanged(1, 2);
    EXPECT_EQ(model->data(model->index(2, 1)).toString(), "13");
    // Windows-1252 text from an old base file shows as what it means.
    grid.Table().setCell(0, 2, "Stra\xdf" "e");
    EXPECT_EQ(model->data(model->index(2, 0)).toString(), QString::fromUtf8("Stra\xc3\x9f" "e"));
    EXPECT_EQ(model->flags(model->index(0, 1)), Qt::NoItemFlags);
    EXPECT_EQ(model->flags(model->index(2, 0)), Qt::NoItemFlags);
    EXPECT_TRUE(model->flags(model->index(2, 1)) & Qt::ItemIsSelectable);
}

TEST_F(Grid, ReloadKeepsColumnWidthsAndFollowsTheTable)
{
    grid.SetColWidth(0, 112);
    grid.Table().setRowCount(100000);
    grid.Table().setColCount(30);
    grid.Reload();
    EXPECT_EQ(grid.Model()->rowCount(), 100000);
    EXPECT_EQ(grid.columnWidth(0), 112);
    EXPECT_EQ(grid.columnWidth(29), TStringGrid::InitialDefaultColWidth);
    // A new default reaches every column without a width of its own, now and after a reload.
    grid.SetDefaultColWidth(46);
    EXPECT_EQ(grid.columnWidth(0), 112);
    EXPECT_EQ(grid.columnWidth(29), 46);
    grid.Table().setColCount(31);
    grid.Reload();
    EXPECT_EQ(grid.columnWidth(0), 112);
    EXPECT_EQ(grid.columnWidth(30), 46);
    grid.scrollToBottom();
    QApplication::processEvents();
    EXPECT_GT(grid.rowAt(grid.viewport()->height() - 2), 99000);
}

TEST_F(Grid, ClickOnADataCellSelectsItAndAClickOnAFixedCellDoesNot)
{
    QSignalSpy selected(&grid, &TStringGrid::CellSelected);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(2, 3));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toInt(), 2);
    EXPECT_EQ(selected[0][1].toInt(), 3);
    EXPECT_EQ(grid.Table().col(), 2);
    EXPECT_EQ(grid.Table().row(), 3);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(0, 4));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(2, 0));
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(grid.Table().col(), 2);
    EXPECT_EQ(grid.Table().row(), 3);
    // The keys stop at the first data row and column.
    QTest::keyClick(grid.viewport(), Qt::Key_Up);
    QTest::keyClick(grid.viewport(), Qt::Key_Up);
    QTest::keyClick(grid.viewport(), Qt::Key_Left);
    QTest::keyClick(grid.viewport(), Qt::Key_Left);
    EXPECT_EQ(grid.Table().col(), 1);
    EXPECT_EQ(grid.Table().row(), 2);
}

TEST_F(Grid, HeaderClickOpensTheColumnPopup)
{
    QMenu menu;
    menu.addAction("Find &highest value");
    int column = -1;
    int opened = 0;
    QObject::connect(&grid, &TStringGrid::MouseUp, [&](Qt::MouseButton, Qt::KeyboardModifiers, const QPoint &point) {
        opened += PopupAtCell(&grid, point.x(), point.y(), &menu, &column);
    });
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(2, 3)); // a data cell
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(column, -1);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(0, 1)); // the row-label column
    EXPECT_EQ(opened, 0);
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, CellCentre(3, 1)); // any button
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(column, 3);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
}

TEST_F(Grid, FindExtremeValueActsAsAClickOnTheFoundCell)
{
    QSignalSpy selected(&grid, &TStringGrid::CellSelected);
    FindExtremeValue(&grid, 1, true);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][1].toInt(), 2); // the upper of the two 12s
    // Found again where it already is: announced again, as the window must follow.
    FindExtremeValue(&grid, 1, true);
    EXPECT_EQ(selected.count(), 2);
    FindExtremeValue(&grid, 1, false);
    EXPECT_EQ(selected.last()[1].toInt(), 3);
    EXPECT_EQ(grid.currentIndex(), grid.Model()->index(3, 1));
    FindExtremeValue(&grid, 2, true); // no numbers
    EXPECT_EQ(selected.count(), 3);
}

TEST_F(Grid, SortMovesRowsAndKeepsTheHeadings)
{
    SortTableByColumn(&grid, 1);
    const TextTable &table = grid.Table();
    EXPECT_EQ(table.cell(1, 2), "-5");
    EXPECT_EQ(table.cell(0, 2), "2008/06/13 07:00:00");
    EXPECT_EQ(table.cell(1, 3), "12");
    EXPECT_EQ(table.cell(0, 3), "2008/06/12 07:00:00");
    EXPECT_EQ(table.cell(1, 5), "x");
    EXPECT_EQ(table.cell(1, 1), "75");
    EXPECT_EQ(grid.Model()->data(grid.Model()->index(2, 1)).toString(), "-5");
}

TEST_F(Grid, CellsArePaintedByTheirRole)
{
    grid.SetCellStyle({}, 2, GROUP_START_FIXED_COLS);
    grid.SetCurrentCellQuietly(3, 5);
    const QImage image = grid.viewport()->grab().toImage();
    auto colourAt = [&](int col, int row) {
        const QRect r = grid.visualRect(grid.Model()->index(row, col));
        return image.pixel(r.left() + 3, r.bottom() - 3);
    };
    const QPalette &p = grid.palette();
    EXPECT_EQ(colourAt(0, 3), p.color(QPalette::Button).rgb());
    EXPECT_EQ(colourAt(1, 0), p.color(QPalette::Dark).rgb()); // first group of 2 is shaded
    EXPECT_EQ(colourAt(3, 0), p.color(QPalette::Button).rgb());
    EXPECT_EQ(colourAt(1, 3), p.color(QPalette::Base).rgb());
    EXPECT_EQ(colourAt(3, 5), p.color(QPalette::Highlight).rgb());

    // A table's own rule colours its unselected data cells, and no other.
    grid.SetOwnCellLook([](const TextTable &, int, int, CellLook &look) { look.colour = clRed; });
    const QImage own = grid.viewport()->grab().toImage();
    auto ownColourAt = [&](int col, int row) {
        const QRect r = grid.visualRect(grid.Model()->index(row, col));
        return own.pixel(r.left() + 3, r.bottom() - 3);
    };
    EXPECT_EQ(ownColourAt(1, 3), qRgb(255, 0, 0));
    EXPECT_EQ(ownColourAt(0, 3), p.color(QPalette::Button).rgb());
    EXPECT_EQ(ownColourAt(3, 5), p.color(QPalette::Highlight).rgb());
}

// Whether two pictures of the grid hold the same pixels in rect.
bool SamePixels(const QImage &a, const QImage &b, const QRect &rect)
{
    for (int y = rect.top(); y <= rect.bottom(); y++)
        for (int x = rect.left(); x <= rect.right(); x++)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

TEST_F(Grid, HeadingsStayInViewWhileTheDataScrolls)
{
    TextTable &table = grid.Table();
    table.setColCount(40);
    table.setRowCount(302);
    for (int col = 1; col < 40; col++) {
        table.setCell(col, 0, "H" + std::to_string(col));
        table.setCell(col, 1, std::to_string(col * 60));
    }
    for (int row = 2; row < 302; row++) {
        table.setCell(0, row, "row " + std::to_string(row));
        for (int col = 1; col < 40; col++)
            table.setCell(col, row, std::to_string(row * 100 + col));
    }
    grid.SetColWidth(0, 90);
    grid.Reload();
    QApplication::processEvents();
    const QSize frozen = grid.FrozenSize();
    ASSERT_EQ(frozen, QSize(90, grid.rowHeight(0) + grid.rowHeight(1)));
    const QRect area = grid.viewport()->geometry();
    const QRect headingRows(area.left(), area.top(), area.width(), frozen.height());
    const QRect labelColumn(area.left(), area.top(), frozen.width(), area.height());
    const QRect firstData(area.left() + frozen.width(), area.top() + frozen.height(), 40, 10);

    const QImage top = grid.grab().toImage();
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    QApplication::processEvents();
    const QImage down = grid.grab().toImage();
    EXPECT_TRUE(SamePixels(top, down, headingRows));
    EXPECT_FALSE(SamePixels(top, down, labelColumn)); // the row labels go with their rows
    EXPECT_FALSE(SamePixels(top, down, firstData));

    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
    QApplication::processEvents();
    const QImage corner = grid.grab().toImage();
    EXPECT_TRUE(SamePixels(down, corner, labelColumn));
    EXPECT_FALSE(SamePixels(down, corner, headingRows)); // the column headings go with their columns

    // A point over the headings is a heading, whatever lies scrolled under it.
    int col = -1, row = -1;
    ASSERT_TRUE(grid.MouseToCell(QPoint(frozen.width() + 5, 2), col, row));
    EXPECT_EQ(row, 0);
    EXPECT_GT(col, 20);
    EXPECT_EQ(grid.Table().cell(col, 0), "H" + std::to_string(col));
    ASSERT_TRUE(grid.MouseToCell(QPoint(5, frozen.height() + 2), col, row));
    EXPECT_EQ(col, 0);
    EXPECT_GT(row, 250);
    // So a click there opens the column popup, and selects nothing.
    QMenu menu;
    menu.addAction("Find &highest value");
    int popupColumn = -1;
    QObject::connect(&grid, &TStringGrid::MouseUp, [&](Qt::MouseButton, Qt::KeyboardModifiers, const QPoint &point) {
        PopupAtCell(&grid, point.x(), point.y(), &menu, &popupColumn);
    });
    QSignalSpy selected(&grid, &TStringGrid::CellSelected);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(frozen.width() + 5, frozen.height() - 3));
    EXPECT_EQ(popupColumn, grid.columnAt(frozen.width() + 5));
    EXPECT_GT(popupColumn, 20);
    EXPECT_EQ(selected.count(), 0);
    menu.hide();

    // A data cell chosen far off comes into view clear of the headings.
    grid.SetCurrentCellQuietly(1, 2);
    QApplication::processEvents();
    const QRect first = grid.visualRect(grid.Model()->index(2, 1));
    EXPECT_EQ(first.left(), frozen.width());
    EXPECT_EQ(first.top(), frozen.height());
    grid.SetCurrentCellQuietly(39, 301);
    grid.SetCurrentCellQuietly(1, 150);
    QApplication::processEvents();
    const QRect middle = grid.visualRect(grid.Model()->index(150, 1));
    EXPECT_GE(middle.left(), frozen.width());
    EXPECT_GE(middle.top(), frozen.height());
    EXPECT_LE(middle.bottom(), area.height());
}

TEST_F(Grid, ClearTableEmptiesEveryCell)
{
    ClearTable(&grid);
    EXPECT_EQ(grid.Model()->data(grid.Model()->index(0, 1)).toString(), "");
    EXPECT_EQ(grid.Model()->data(grid.Model()->index(2, 1)).toString(), "");
    EXPECT_EQ(grid.Model()->rowCount(), 6);
}

} // namespace
