// The table grid of every analysis window and of the main window's views: a
// QTableView over a TextTable (graphs/TextTable.h) that the grid holds and
// the window's computation fills. The model reads the table's cells when the
// view asks for them and keeps no copy, so a table of a year of trips scrolls,
// sorts and saves without delay. The delegate paints every cell the way the
// rules of graphs/TableGrid.h say: fixed cells as headings, shaded column
// groups, the selected cell, the outline of the current row and column, and
// times as minutes and seconds where the window's time-cell rule says so.
//
// The fixed rows and columns stay in view while the data scrolls: three
// views over the same model (the heading rows, the heading columns and their
// corner) lie over the grid's own cells and follow its scrolling in one
// direction each. They take no mouse input: the grid finds the heading under
// a point itself (indexAt), so clicks and the column popup work as before.
//
// After changing the table's shape or many cells call Reload(); after
// changing one cell, CellChanged(). The grid's current cell is the table's.
#pragma once

#include "graphs/TableGrid.h"
#include "graphs/TextTable.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <initializer_list>
#include <string_view>
#include <vector>

class QMenu;
class TStringGrid;

class TextTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TextTableModel(const TextTable *table, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // The cell's text as stored (DisplayRole); times are formatted when painted.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Fixed cells are not selectable, as in the grids of the original program.
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The table changed its shape or many of its cells.
    void Reload();
    void CellChanged(int col, int row);

private:
    const TextTable *table_;
};

class TableCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TableCellDelegate(TStringGrid *grid);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    TStringGrid *grid_;
};

class TStringGrid : public QTableView {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget *parent = nullptr);

    TextTable &Table() { return table_; }
    const TextTable &Table() const { return table_; }
    TextTableModel *Model() const { return model_; }

    void Reload();
    void CellChanged(int col, int row);
    // Paints every cell anew (a setting that changes how cells look changed).
    void Invalidate();

    // How cells are painted: the time-cell rule (none: no time cells) and the
    // shading of heading groups (see TableCellLook).
    void SetCellStyle(TimeCellFunction timeCell, int groupSize = 1, int groupStart = GROUP_START_FIXED_COLS);
    const TimeCellFunction &TimeCell() const { return timeCell_; }
    // The table's own rule for how its cells look (none: the shared look only).
    void SetOwnCellLook(CellLookFunction own);
    const CellLookFunction &OwnCellLook() const { return ownLook_; }
    int GroupSize() const { return groupSize_; }
    int GroupStart() const { return groupStart_; }

    // Column widths in pixels; every column without a width of its own has
    // the default width. A width set here is kept while the table changes.
    static constexpr int InitialDefaultColWidth = 64;
    int DefaultColWidth() const { return defaultColWidth_; }
    void SetDefaultColWidth(int pixels);
    void SetColWidth(int col, int pixels);
    // The own widths of all columns at once (0 for the default): for a table
    // of thousands of columns, where one SetColWidth each would lay out the
    // headings as often.
    void SetColWidths(std::vector<int> pixels);
    // The width that shows text whole in the grid's font, margins included.
    int TextWidth(std::string_view text) const;
    // Widths that fit what the columns show: at least pixels, and wide
    // enough for each sample (see SAMPLE_DATE_TIME and the others).
    void FitColWidth(int col, std::initializer_list<std::string_view> samples, int pixels = 0);
    void FitDefaultColWidth(std::string_view sample, int pixels = 0);

    // The cell under a point of the viewport, the headings that stay in view
    // included; false outside the cells.
    bool MouseToCell(const QPoint &point, int &col, int &row) const;
    QModelIndex indexAt(const QPoint &point) const override;
    // Scrolls so that a data cell is not hidden under the headings.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    // The width and height of the headings that stay in view (pixels, at most the viewport's).
    QSize FrozenSize() const;

    // Makes (col, row) the current cell and announces it (CellSelected), as a
    // click on it does.
    void SetCurrentCell(int col, int row);
    // Moves the current cell without announcing it.
    void SetCurrentCellQuietly(int col, int row);

signals:
    // A cell became the current cell through the user or SetCurrentCell.
    void CellSelected(int col, int row);
    // A mouse button was released over the grid (viewport coordinates).
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &point);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;

private:
    void ShowCurrentCell();
    void ApplyColWidths();
    // The width column col has: its own, else the default.
    int ColWidthOf(int col) const;
    // Paints every cell anew, the headings laid over the grid included.
    void UpdateCells();
    // Places the heading views over the grid and gives them its widths.
    void PlaceFrozenViews();
    QTableView *NewFrozenView();

    TextTable table_;
    TextTableModel *model_;
    QTableView *frozenRows_ = nullptr;   // the fixed rows; scrolls sideways with the grid
    QTableView *frozenCols_ = nullptr;   // the fixed columns; scrolls up and down with the grid
    QTableView *frozenCorner_ = nullptr; // where both meet; never scrolls
    std::vector<int> colWidths_; // set by SetColWidth; 0 for the default
    int defaultColWidth_ = InitialDefaultColWidth;
    TimeCellFunction timeCell_;
    CellLookFunction ownLook_;
    int groupSize_ = 1;
    int groupStart_ = GROUP_START_FIXED_COLS;
    bool quiet_ = false; // current-cell changes are not announced while set
    bool applyingWidths_ = false; // ApplyColWidths is resizing the columns
};

// Paints one cell of grid as TableCellLook says (with the grid's own rule),
// with the window's colours.
void DrawTableCell(QPainter *painter, const TStringGrid &grid, int col, int row, const QRect &rect, bool selected,
                   bool timeCell, int groupSize, int groupStart);

// Every cell, fixed ones included, becomes "".
void ClearTable(TStringGrid *grid);
// When the point (viewport coordinates) lies over the heading of a data
// column: stores that column (when column is given) and pops menu up there.
// True when it did.
bool PopupAtCell(TStringGrid *grid, int x, int y, QMenu *menu, int *column);
// Selects the cell of column in the row with the highest (or lowest) number,
// as a click on it would; nothing when the column holds no number.
void FindExtremeValue(TStringGrid *grid, int column, bool highest);
// Sorts the data rows by column (see CompareTableRows).
void SortTableByColumn(TStringGrid *grid, int column);
