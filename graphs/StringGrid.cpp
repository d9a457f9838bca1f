/*
 * Shows a TextTable in a QTableView without copying it: TextTableModel answers the view straight
 * from the table, and TableCellDelegate hands every cell to DrawTableCell, which paints what
 * TableCellLook decides. TStringGrid owns the table and the model, and lays three more QTableViews
 * over its viewport that share the model, delegate and selection model. Scroll-bar connections
 * keep those heading views aligned with the grid, and PlaceFrozenViews sizes them and copies the
 * column widths after each change of geometry or width. Own column widths live in colWidths_ and
 * are applied again after every model reset. The current cell belongs to the table:
 * ShowCurrentCell pushes it into the view with quiet_ set, so currentChanged neither writes it
 * back nor announces it.
 */
#include "graphs/StringGrid.h"

#include "platform/QtCanvas.h"
#include "platform/TextCodec.h"

#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

// Only a pointer is kept, so the table must outlive the model; the grid's table_ does.
TextTableModel::TextTableModel(const TextTable *table, QObject *parent) : QAbstractTableModel(parent), table_(table)
{
}

int TextTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table has no children: any valid parent gets no rows, and likewise no columns below.
    return parent.isValid() ? 0 : table_->rowCount();
}

int TextTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : table_->colCount();
}

QVariant TextTableModel::data(const QModelIndex &index, int role) const
{
    // Only the display role has an answer, and indexes beyond the table's present size give an
    // empty QVariant instead of a read outside it.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= table_->rowCount() ||
        index.column() >= table_->colCount())
        return {};
    // A model index is row first, while the table's cell takes the column first.
    return DecodeText(table_->cell(index.column(), index.row()));
}

Qt::ItemFlags TextTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Fixed cells take no part in selection: a click on them leaves the
    // current cell where it is, and the keys pass over them.
    if (index.column() < table_->fixedCols() || index.row() < table_->fixedRows())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void TextTableModel::Reload()
{
    // The data already lives in the table, so the empty reset pair only makes every attached view,
    // the three heading views included, read the counts and cells again.
    beginResetModel();
    endResetModel();
}

void TextTableModel::CellChanged(int col, int row)
{
    // index() takes the row before the column, the reverse of this method's arguments.
    const QModelIndex cell = index(row, col);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

TableCellDelegate::TableCellDelegate(TStringGrid *grid) : QStyledItemDelegate(grid), grid_(grid)
{
}

void TableCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int col = index.column();
    const int row = index.row();
    const TextTable &table = grid_->Table();
    if (col >= table.colCount() || row >= table.rowCount())
        return;
    // A cell is a time cell only when a rule is set and that rule returns true for it.
    const bool timeCell = grid_->TimeCell() && grid_->TimeCell()(col, row);
    DrawTableCell(painter, *grid_, col, row, option.rect, (option.state & QStyle::State_Selected) != 0, timeCell,
                  grid_->GroupSize(), grid_->GroupStart());
}

QSize TableCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Every cell asks for the default width and one line of text plus 4 pixels; the fixed row
    // height set on the headers decides the real size.
    return {grid_->DefaultColWidth(), option.fontMetrics.height() + 4};
}

void DrawTableCell(QPainter *painter, const TStringGrid &grid, int col, int row, const QRect &rect, bool selected,
                   bool timeCell, int groupSize, int groupStart)
{
    const CellLook look =
        TableCellLook(grid.Table(), col, row, selected, timeCell, groupSize, groupStart, grid.OwnCellLook());
    const QPalette &palette = grid.palette();
    // Base and Text are the colours of a data cell that has no colour of its own.
    QColor fill = palette.color(QPalette::Base);
    QColor text = palette.color(QPalette::Text);
    switch (look.fill) {
    case CellFill::Fixed:
        fill = palette.color(QPalette::Button);
        text = palette.color(QPalette::ButtonText);
        break;
    case CellFill::FixedShaded:
        fill = palette.color(QPalette::Dark);
        text = palette.color(QPalette::ButtonText);
        break;
    case CellFill::Selected:
        fill = palette.color(QPalette::Highlight);
        text = palette.color(QPalette::HighlightedText);
        break;
    case CellFill::Data:
        if (look.colour)
            fill = QtCanvas::ToQColor(*look.colour);
        break;
    }
    painter->save();
    painter->fillRect(rect, fill);
    const QString shown = DecodeText(look.text);
    const QFontMetrics metrics(grid.font());
    const int width = metrics.horizontalAdvance(shown);
    // QRect::right() is left + width - 1, so this is one past it: a cell at x 100, 64 wide, gives
    // 164, and a 30-pixel text right-aligned starts at 132, ending 2 pixels inside; centred it
    // starts at 117.
    const int right = rect.left() + rect.width(); // just outside the cell
    const int x = look.rightAligned ? right - 2 - width : rect.left() + (rect.width() - width) / 2;
    painter->setPen(text);
    painter->setFont(grid.font());
    // The clip keeps text wider than its cell from spilling into the neighbours.
    painter->setClipRect(rect);
    painter->drawText(x, rect.top() + metrics.ascent() + 1, shown);
    painter->setPen(Qt::black);
    // Each cell of the current column draws its left and right edges, and each cell of the current
    // row its top and bottom, so together they frame the row and the column.
    if (look.currentColumn) {
        painter->drawLine(rect.left(), rect.top(), rect.left(), rect.bottom());
        painter->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    }
    if (look.currentRow) {
        painter->drawLine(rect.left(), rect.top(), rect.right(), rect.top());
        painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    }
    // Restoring keeps this cell's pen, font and clip from reaching the next cell.
    painter->restore();
}

// table_ is declared before model_, so it already exists when the model takes its address here.
TStringGrid::TStringGrid(QWidget *parent) : QTableView(parent), model_(new TextTableModel(&table_, this))
{
    setModel(model_);
    setItemDelegate(new TableCellDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Rows of one height: the view needs no measuring, however many rows.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setDefaultSectionSize(defaultColWidth_);
    horizontalHeader()->setMinimumSectionSize(1);
    // By the pixel: the data slides under the headings, which stay where they are.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);

    // The heading views are made after setModel and setItemDelegate because NewFrozenView copies
    // itemDelegate() and selectionModel(), which exist only after those calls.
    frozenRows_ = NewFrozenView();
    frozenCols_ = NewFrozenView();
    frozenCorner_ = NewFrozenView();
    // The heading rows follow only sideways, the heading columns only up and down, and the corner
    // follows neither.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, frozenRows_->horizontalScrollBar(),
            &QScrollBar::setValue);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, frozenCols_->verticalScrollBar(), &QScrollBar::setValue);
    // A heading view finds its range later than the grid: it follows again then.
    connect(frozenRows_->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { frozenRows_->horizontalScrollBar()->setValue(horizontalScrollBar()->value()); });
    connect(frozenCols_->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { frozenCols_->verticalScrollBar()->setValue(verticalScrollBar()->value()); });
    // A resized column, by the user or by setColumnWidth, gets the same width in the heading
    // views, and they are placed again because the widths of fixed columns set the frozen area.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int width) {
        if (applyingWidths_)
            return; // the headings follow once, after all columns
        for (QTableView *view : {frozenRows_, frozenCols_, frozenCorner_})
            view->setColumnWidth(col, width);
        PlaceFrozenViews();
    });
    // Reload runs last, once the heading views exist, so PlaceFrozenViews does not return early.
    Reload();
}

QTableView *TStringGrid::NewFrozenView()
{
    auto *view = new QTableView(this);
    view->setModel(model_);
    view->setItemDelegate(itemDelegate());
    // With one selection model the current cell and the selection are the same in all four views.
    view->setSelectionModel(selectionModel());
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    view->horizontalHeader()->setMinimumSectionSize(1);
    view->horizontalHeader()->setDefaultSectionSize(defaultColWidth_);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setWordWrap(false);
    // The grid scrolls them; the current cell must not.
    view->setAutoScroll(false);
    view->setFocusPolicy(Qt::NoFocus);
    // The grid takes every click and turn of the wheel (see indexAt).
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->hide();
    return view;
}

void TStringGrid::Reload()
{
    model_->Reload();
    // A reset forgets the widths (new columns even come without one).
    ApplyColWidths();
    PlaceFrozenViews();
    ShowCurrentCell();
    UpdateCells();
}

int TStringGrid::ColWidthOf(int col) const
{
    // A column uses its own width only when one is stored and above 0: with colWidths_ {0, 120}
    // and the default 64, column 0 gets 64, column 1 gets 120 and column 5 gets 64.
    return col < static_cast<int>(colWidths_.size()) && colWidths_[static_cast<std::size_t>(col)] > 0
               ? colWidths_[static_cast<std::size_t>(col)]
               : defaultColWidth_;
}

void TStringGrid::ApplyColWidths()
{
    // A header repaints and lays out all its sections after each resize
    // while it may update: with thousands of columns, once is enough.
    applyingWidths_ = true;
    QHeaderView *header = horizontalHeader();
    const bool updates = header->updatesEnabled();
    header->setUpdatesEnabled(false);
    for (int col = 0; col < table_.colCount(); col++)
        setColumnWidth(col, ColWidthOf(col));
    header->setUpdatesEnabled(updates);
    applyingWidths_ = false;
    // The header was not updating during the loop, so the viewport is repainted once here.
    viewport()->update();
}

void TStringGrid::CellChanged(int col, int row)
{
    model_->CellChanged(col, row);
}

void TStringGrid::Invalidate()
{
    UpdateCells();
}

void TStringGrid::UpdateCells()
{
    viewport()->update();
    for (QTableView *view : {frozenRows_, frozenCols_, frozenCorner_})
        view->viewport()->update();
}

QSize TStringGrid::FrozenSize() const
{
    // The counts are capped at the table's size, so a table with fewer rows than fixed rows sums
    // only the rows it has.
    const int fixedCols = std::min(table_.fixedCols(), table_.colCount());
    const int fixedRows = std::min(table_.fixedRows(), table_.rowCount());
    int width = 0;
    for (int col = 0; col < fixedCols; col++)
        width += columnWidth(col);
    int height = 0;
    for (int row = 0; row < fixedRows; row++)
        height += rowHeight(row);
    const QSize area = viewport()->size();
    // Capped so the heading views never reach past the viewport.
    return {std::min(width, area.width()), std::min(height, area.height())};
}

void TStringGrid::PlaceFrozenViews()
{
    // Called from resizeEvent and updateGeometries, which may come while the constructor has not
    // yet made the views.
    if (!frozenCorner_)
        return;
    // The default sizes first, so that columns without an own width match the grid's.
    for (QTableView *view : {frozenRows_, frozenCols_, frozenCorner_}) {
        view->horizontalHeader()->setDefaultSectionSize(defaultColWidth_);
        view->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    }
    // The grid's widths, its own ones and the default.
    for (QTableView *view : {frozenRows_, frozenCols_, frozenCorner_}) {
        QHeaderView *header = view->horizontalHeader();
        const bool updates = header->updatesEnabled();
        header->setUpdatesEnabled(false);
        for (int col = 0; col < table_.colCount(); col++)
            view->setColumnWidth(col, ColWidthOf(col));
        header->setUpdatesEnabled(updates);
    }
    const QSize frozen = FrozenSize();
    const QRect area = viewport()->geometry();
    frozenRows_->setGeometry(area.x(), area.y(), area.width(), frozen.height());
    frozenCols_->setGeometry(area.x(), area.y(), frozen.width(), area.height());
    frozenCorner_->setGeometry(area.x(), area.y(), frozen.width(), frozen.height());
    // A heading view with nothing to show is hidden rather than left as an empty strip.
    frozenRows_->setVisible(frozen.height() > 0);
    frozenCols_->setVisible(frozen.width() > 0);
    frozenCorner_->setVisible(frozen.width() > 0 && frozen.height() > 0);
    // The corner overlaps both other views, so it has to be on top.
    frozenCorner_->raise();
    // After a new geometry the heading views take up the grid's scroll positions again.
    frozenRows_->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
    frozenCols_->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void TStringGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    PlaceFrozenViews();
}

void TStringGrid::updateGeometries()
{
    QTableView::updateGeometries();
    PlaceFrozenViews();
}

QModelIndex TStringGrid::indexAt(const QPoint &point) const
{
    if (!frozenCorner_) // while the grid is being made
        return QTableView::indexAt(point);
    // Over the headings that stay in view: the heading there, not the cell scrolled under it.
    const QSize frozen = FrozenSize();
    // Inside the frozen width the column comes from frozenCols_, which never scrolls sideways, so
    // a point there gives the heading column, not the data column scrolled under it; rows
    // likewise.
    const int col = point.x() >= 0 && point.x() < frozen.width() ? frozenCols_->columnAt(point.x()) : columnAt(point.x());
    const int row = point.y() >= 0 && point.y() < frozen.height() ? frozenRows_->rowAt(point.y()) : rowAt(point.y());
    if (col < 0 || row < 0)
        return {};
    return model_->index(row, col);
}

void TStringGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    // The positions before the base scroll, so that a scroll toward a heading can be undone in
    // that direction.
    const int across = horizontalScrollBar()->value();
    const int down = verticalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    // A heading is always in view: it moves the grid only the other way.
    if (index.column() < table_.fixedCols())
        horizontalScrollBar()->setValue(across);
    if (index.row() < table_.fixedRows())
        verticalScrollBar()->setValue(down);
    const QSize frozen = FrozenSize();
    const QRect cell = visualRect(index);
    // A data cell that lies partly under the headings is scrolled clear of them: with a frozen
    // width of 100 and the cell's left at 40, the value drops by 60, moving the cell to 100.
    if (index.column() >= table_.fixedCols() && cell.left() < frozen.width())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (frozen.width() - cell.left()));
    if (index.row() >= table_.fixedRows() && cell.top() < frozen.height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() - (frozen.height() - cell.top()));
}

void TStringGrid::SetCellStyle(TimeCellFunction timeCell, int groupSize, int groupStart)
{
    timeCell_ = std::move(timeCell);
    groupSize_ = groupSize;
    groupStart_ = groupStart;
    UpdateCells();
}

void TStringGrid::SetOwnCellLook(CellLookFunction own)
{
    ownLook_ = std::move(own);
    UpdateCells();
}

void TStringGrid::SetDefaultColWidth(int pixels)
{
    // A width of 0 or less is ignored and the default is kept.
    if (pixels <= 0)
        return;
    defaultColWidth_ = pixels;
    // The header gives every section the new default: the own widths again.
    horizontalHeader()->setDefaultSectionSize(pixels);
    ApplyColWidths();
    PlaceFrozenViews();
}

void TStringGrid::SetColWidth(int col, int pixels)
{
    if (col < 0)
        return;
    // Columns between the old end and col get 0, that is the default width.
    if (static_cast<int>(colWidths_.size()) <= col)
        colWidths_.resize(static_cast<std::size_t>(col) + 1, 0);
    colWidths_[static_cast<std::size_t>(col)] = pixels;
    // setColumnWidth fires sectionResized, whose handler gives the heading views the same width.
    setColumnWidth(col, pixels);
    PlaceFrozenViews();
}

void TStringGrid::SetColWidths(std::vector<int> pixels)
{
    // Entries of 0, and columns past the vector's end, take the default width.
    colWidths_ = std::move(pixels);
    ApplyColWidths();
    PlaceFrozenViews();
}

int TStringGrid::TextWidth(std::string_view text) const
{
    // Two pixels right of a right-aligned text, and as many before it.
    return QFontMetrics(font()).horizontalAdvance(DecodeText(text)) + 4;
}

void TStringGrid::FitColWidth(int col, std::initializer_list<std::string_view> samples, int pixels)
{
    // pixels is the floor: samples 58 and 70 pixels wide with pixels 64 give 70.
    for (std::string_view sample : samples)
        pixels = std::max(pixels, TextWidth(sample));
    SetColWidth(col, pixels);
}

void TStringGrid::FitDefaultColWidth(std::string_view sample, int pixels)
{
    SetDefaultColWidth(std::max(pixels, TextWidth(sample)));
}

bool TStringGrid::MouseToCell(const QPoint &point, int &col, int &row) const
{
    const QModelIndex cell = indexAt(point);
    if (!cell.isValid())
        return false;
    col = cell.column();
    row = cell.row();
    return true;
}

void TStringGrid::SetCurrentCell(int col, int row)
{
    SetCurrentCellQuietly(col, row);
    emit CellSelected(col, row);
}

void TStringGrid::SetCurrentCellQuietly(int col, int row)
{
    // The table first, then the view; ShowCurrentCell works quietly, so only SetCurrentCell
    // announces, and only once.
    table_.setCurrentCell(col, row);
    ShowCurrentCell();
    scrollTo(model_->index(row, col));
    UpdateCells();
}

// The view's current index follows the table's current cell.
void TStringGrid::ShowCurrentCell()
{
    // An empty table has no index that could be made current.
    if (table_.colCount() == 0 || table_.rowCount() == 0)
        return;
    const QModelIndex cell = model_->index(table_.row(), table_.col());
    if (selectionModel() && currentIndex() != cell) {
        // While quiet_ is set, currentChanged neither writes the cell back into the table nor
        // emits CellSelected.
        quiet_ = true;
        selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
        quiet_ = false;
    }
}

void TStringGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (!current.isValid() || quiet_)
        return;
    // A move by the user with keys or the mouse: the table takes it, then listeners are told.
    table_.setCurrentCell(current.column(), current.row());
    // The outline of the current row and column moves with it.
    UpdateCells();
    emit CellSelected(current.column(), current.row());
}

void TStringGrid::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    // The base handler runs first, so the current cell is already updated when MouseUp reaches its
    // listeners.
    emit MouseUp(event->button(), event->modifiers(), event->position().toPoint());
}

void ClearTable(TStringGrid *grid)
{
    // The TextTable overload empties the cells, and Reload makes the views read them again.
    ClearTable(grid->Table());
    grid->Reload();
}

bool PopupAtCell(TStringGrid *grid, int x, int y, QMenu *menu, int *column)
{
    int col = 0;
    int row = 0;
    // Only a column heading cell opens the menu; any other point, or one outside the cells,
    // returns false.
    if (!grid->MouseToCell(QPoint(x, y), col, row) || !IsColumnHeaderCell(grid->Table(), col, row))
        return false;
    if (column)
        *column = col;
    // x and y are viewport coordinates, mapped to the screen for the popup.
    menu->popup(grid->viewport()->mapToGlobal(QPoint(x, y)));
    return true;
}

void FindExtremeValue(TStringGrid *grid, int column, bool highest)
{
    const TextTable &table = grid->Table();
    if (column < 0 || column >= table.colCount())
        return;
    // No row comes back when the column holds no number; otherwise SetCurrentCell selects it and
    // announces it as a click would.
    if (const std::optional<int> row = FindExtremeRow(table, column, highest))
        grid->SetCurrentCell(column, *row);
}

void SortTableByColumn(TStringGrid *grid, int column)
{
    if (column < 0 || column >= grid->Table().colCount())
        return;
    SortTableByColumn(grid->Table(), column);
    // The rows moved inside the table, so the views must read everything again.
    grid->Reload();
}
