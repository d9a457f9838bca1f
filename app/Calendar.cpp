// The calendar window and its draw grid.
#include "app/Calendar.h"

#include "basics/SelectionState.h"
#include "platform/HelpTags.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Days with data stand on green, selected days in red, as ever; the old
// pure red on dark green was hard to read, so the green is light and the
// red dark (each at a contrast of more than 4.5 to 1 against the other and
// against the plain background), and a selected day is framed and bold as
// well. The header colours (clBtnFace, clBtnHighlight) come from the palette.
const QColor DataColour(184, 230, 184);
// DataColour fills a day cell's background; these two colour the text and the one-pixel frame of a
// selected day, drawn on top of that fill.
const QColor SelectedTextColour(176, 0, 0);
const QColor SelectedFrameColour(220, 0, 0);
// The grid's font at its designed cell size, in pixels.
constexpr int DESIGNED_FONT_PIXELS = 11;

} // namespace

// ---- TCalendarGrid ----

TCalendarGrid::TCalendarGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName("DrawGridCalendar");
    SetHelpKeyword(this, "C_SelectingDates");
    setFrameShape(QFrame::NoFrame);
    // Only the weeks scroll; the rows need no scroll bar, because CellScale takes the smaller of
    // the width and height ratios.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    horizontalScrollBar()->setTracking(true); // live scrolling
    // Each change of the scroll value repaints, since paintEvent and CellRect read LeftCol from
    // the bar's value.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(),
            qOverload<>(&QWidget::update));
    QFont small = font();
    // This is the designed size; CellFont scales it together with the cells.
    small.setPixelSize(DESIGNED_FONT_PIXELS);
    setFont(small);
    viewport()->setMouseTracking(false);
    // Never smaller than designed; a larger window gives larger cells.
    setMinimumSize(sizeHint());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The scroll range is set now and again on every resize and every rebuild of the day table.
    UpdateColumns();
}

double TCalendarGrid::CellScale() const
{
    // Scales from the designed size by the smaller of the width and height ratios, never below 1;
    // for example, a viewport 1.5 times the designed width and 1.2 times the designed height gives
    // 1.2.
    const double byWidth =
        static_cast<double>(viewport()->width()) / (LabelColWidth + DesignedVisibleWeeks * DefaultColWidth);
    const double byHeight = static_cast<double>(viewport()->height()) / (CALENDAR_ROWS * DefaultRowHeight);
    return std::max(1.0, std::min(byWidth, byHeight));
}

int TCalendarGrid::ColWidth() const
{
    // Truncated to whole pixels, so a row of columns can fall a few pixels short of the viewport.
    return static_cast<int>(DefaultColWidth * CellScale());
}

int TCalendarGrid::RowHeight() const
{
    return static_cast<int>(DefaultRowHeight * CellScale());
}

int TCalendarGrid::LabelWidth() const
{
    return static_cast<int>(LabelColWidth * CellScale());
}

QFont TCalendarGrid::CellFont() const
{
    QFont scaled = font();
    scaled.setPixelSize(static_cast<int>(DESIGNED_FONT_PIXELS * CellScale()));
    return scaled;
}

QRect TCalendarGrid::MonthLabelRect(std::int32_t column) const
{
    WeekHeader header;
    if (!ColumnHeader(column, header))
        return {};
    // The month's columns are those of its Sundays.
    const int place = header.LabelShift + 1; // 0: its first Sunday
    // columns starts with the columns up to and including this one, and grows while the next
    // column's header still has the same month.
    int columns = place + 1;
    for (WeekHeader next; ColumnHeader(column - place + columns, next) && next.Month == header.Month;)
        ++columns;
    // monthLeft is the x of the month's first column, counted back from this column's cell; it may
    // lie left of the viewport.
    const int monthLeft = CellRect(column, 1).left() - place * ColWidth();
    const int monthEnd = monthLeft + columns * ColWidth() - 1; // the grid line right of the last cell left out
    const int width =
        QFontMetrics(CellFont()).horizontalAdvance(QString::fromLatin1(MonthNames[header.Month - 1]));
    // From the column of its second Sunday on; a name too long for the
    // columns left from there starts further left, so that it is read whole.
    int x = monthLeft + ColWidth();
    // For example, with ColWidth 20, three columns and a 50-pixel name, monthLeft is 0 and
    // monthEnd is 59; x = 20 would end at 70, so x becomes max(0, 59 - 50) = 9.
    if (x + width > monthEnd)
        x = std::max(monthLeft, monthEnd - width);
    // Placed in row 1, the month row; the rectangle may reach past this column's cell, and
    // DrawCell clips it.
    return QRect(x, CellRect(column, 1).top(), width, RowHeight());
}

QSize TCalendarGrid::sizeHint() const
{
    // The designed size at scale 1, plus the height of the always-on scroll bar.
    return QSize(LabelColWidth + DesignedVisibleWeeks * DefaultColWidth,
                 CALENDAR_ROWS * DefaultRowHeight + horizontalScrollBar()->sizeHint().height());
}

std::int32_t TCalendarGrid::VisibleWeekColumns() const
{
    // Before the window is first shown its viewport has no size yet.
    const int width = isVisible() ? viewport()->width() : LabelColWidth + DesignedVisibleWeeks * DefaultColWidth;
    // Always at least one week column, so the page step and the range never use 0; for example,
    // width 400, label 40 and column 30 give 12.
    return std::max(1, (width - LabelWidth()) / ColWidth());
}

void TCalendarGrid::UpdateColumns()
{
    const std::int32_t weeks = CalendarColumnCount() - CALENDAR_LABEL_COLUMNS;
    QScrollBar *bar = horizontalScrollBar();
    // The bar's value is the number of week columns scrolled past; its maximum keeps the last page
    // of weeks fully shown, and it is 0 when every week fits.
    bar->setRange(0, std::max(0, weeks - VisibleWeekColumns()));
    bar->setPageStep(VisibleWeekColumns());
    bar->setSingleStep(1);
    viewport()->update();
}

std::int32_t TCalendarGrid::LeftCol() const
{
    // Column indices count the label columns first, so the first week shown is
    // CALENDAR_LABEL_COLUMNS plus the scroll value.
    return CALENDAR_LABEL_COLUMNS + horizontalScrollBar()->value();
}

void TCalendarGrid::SetLeftCol(std::int32_t column)
{
    horizontalScrollBar()->setValue(column - CALENDAR_LABEL_COLUMNS);
}

void TCalendarGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new size changes the scale, and with it how many weeks fit.
    UpdateColumns();
}

void TCalendarGrid::MouseToCell(QPoint point, std::int32_t &column, std::int32_t &row) const
{
    // A point over the label column maps to column 0; left of the viewport (x < 0, during a drag)
    // it maps to the week before the first one shown, if there is one, so a drag can reach further
    // left.
    if (point.x() < LabelWidth())
        column = point.x() < 0 && LeftCol() > CALENDAR_LABEL_COLUMNS ? LeftCol() - 1 : 0;
    else
        column = LeftCol() + (point.x() - LabelWidth()) / ColWidth();
    // A point above the grid gives row -1; rows below the last are not capped here.
    row = point.y() < 0 ? -1 : point.y() / RowHeight();
}

QRect TCalendarGrid::CellRect(std::int32_t column, std::int32_t row) const
{
    // Label columns stay at x 0; week columns are placed relative to LeftCol, so columns scrolled
    // off to the left get a negative x.
    const int x = column < CALENDAR_LABEL_COLUMNS ? 0 : LabelWidth() + (column - LeftCol()) * ColWidth();
    const int width = column < CALENDAR_LABEL_COLUMNS ? LabelWidth() : ColWidth();
    return QRect(x, row * RowHeight(), width, RowHeight());
}

void TCalendarGrid::paintEvent(QPaintEvent *)
{
    // Drawing never changes the selection: a drag applies its rule when the
    // pointer moves.
    QPainter painter(viewport());
    painter.setFont(CellFont());
    // Each cell fills only inner, leaving its last pixel row and column unfilled, and this
    // background shows through there as the grid lines.
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Mid)); // grid lines
    // Draws one column past the last whole one so a partly visible column at the right edge is
    // painted, but never past the last column there is.
    const std::int32_t last = std::min<std::int32_t>(CalendarColumnCount() - 1, LeftCol() + VisibleWeekColumns());
    for (std::int32_t row = 0; row < CALENDAR_ROWS; ++row) {
        // The label column is drawn in every row; week columns start at LeftCol, and CellRect
        // places them right of LabelWidth.
        DrawCell(painter, 0, row);
        for (std::int32_t column = LeftCol(); column <= last; ++column)
            DrawCell(painter, column, row);
    }
}

void TCalendarGrid::DrawCell(QPainter &painter, std::int32_t column, std::int32_t row)
{
    const QRect rect = CellRect(column, row);
    const QRect inner = rect.adjusted(0, 0, -1, -1);
    const QRect right = rect.adjusted(0, 0, -4, 0); // text 4 pixels from the right edge
    painter.setPen(Qt::black);
    if (column < CALENDAR_LABEL_COLUMNS) {
        static const char *const headers[CALENDAR_HEADER_ROWS] = {"Year", "Month", "Week"};
        painter.fillRect(inner, palette().color(QPalette::Button));
        const char *text = row < CALENDAR_HEADER_ROWS ? headers[row] : DayNames[row - CALENDAR_HEADER_ROWS];
        painter.drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(text));
        return;
    }
    if (row < CALENDAR_HEADER_ROWS) {
        painter.fillRect(inner, palette().color(QPalette::Button));
        WeekHeader header;
        if (!ColumnHeader(column, header))
            return;
        // Row 2 shows the week number, one per column.
        if (row == 2) {
            painter.drawText(right, Qt::AlignRight | Qt::AlignTop, QString::number(header.Week));
            return;
        }
        // The year and the month run on over the month's columns; each cell
        // shows its own slice.
        const QString text = row == 0 ? QString::number(header.Year)
                                      : QString::fromLatin1(MonthNames[header.Month - 1]);
        painter.save();
        painter.setClipRect(inner);
        // Every cell of a month draws the whole name from the same x, clipped to its own cell, so
        // the name reads across the month's columns; the 20-column-wide rectangle only leaves room
        // for long text.
        const int x = MonthLabelRect(column).left();
        painter.drawText(QRect(x, rect.top(), 20 * ColWidth(), rect.height()), Qt::AlignLeft | Qt::AlignTop, text);
        painter.restore();
        return;
    }
    std::int32_t year = 0, week = 0, weekday = 0;
    if (!CellToDay(column, row, year, week, weekday))
        return;
    const std::int32_t p = DayPosition(year, week, weekday);
    // A cell whose day has a negative position draws with no data and unselected.
    const std::uint8_t flags = p >= 0 ? DayFlags[p] : 0;
    painter.fillRect(inner, (flags & DAY_HAS_DATA) ? DataColour : palette().color(QPalette::Light));
    // Shows the last two decimal digits of the date value.
    const QString day = QString::number(PositionToDate(p) % 100);
    if (!(flags & DAY_SELECTED)) {
        painter.setPen(Qt::black);
        painter.drawText(right, Qt::AlignRight | Qt::AlignTop, day);
        return;
    }
    painter.save();
    painter.setPen(QPen(SelectedFrameColour, 1));
    // The frame is drawn one pixel inside inner, because drawRect with a one-pixel pen covers
    // width + 1 pixels.
    painter.drawRect(inner.adjusted(0, 0, -1, -1));
    QFont bold = painter.font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(SelectedTextColour);
    painter.drawText(right, Qt::AlignRight | Qt::AlignTop, day);
    painter.restore();
}

void TCalendarGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Saved on every left press, even one that misses the days, before anything changes.
    SaveDaySelection();
    std::int32_t column = 0, row = 0;
    MouseToCell(event->position().toPoint(), column, row);
    std::int32_t year = 0, week = 0, weekday = 0;
    if (column < CALENDAR_LABEL_COLUMNS || !CellToDay(column, row, year, week, weekday))
        return;
    // Pressing a selected day makes the whole drag deselect; pressing an unselected day makes it
    // select.
    dragDeselects_ = IsDaySelected(year, week, weekday) != 0;
    buttonHeld_ = true;
    // The form enables its Undo button from PendingChanges in SelectionChanged.
    PendingChanges = 0;
    pressColumn_ = column;
    pressRow_ = row;
    // An empty previous range, so the first DragTo applies the whole new range, starting with the
    // pressed cell.
    range_ = CellRange();
    DragTo(event->position().toPoint());
}

void TCalendarGrid::mouseMoveEvent(QMouseEvent *event)
{
    if (!buttonHeld_)
        return;
    const QPoint point = event->position().toPoint();
    // Past either edge the weeks scroll by, one column per move.
    QScrollBar *bar = horizontalScrollBar();
    // Moving past the right edge scrolls forward; moving into the label column, or left of it,
    // scrolls back.
    if (point.x() >= viewport()->width())
        bar->setValue(bar->value() + 1);
    else if (point.x() < LabelWidth())
        bar->setValue(bar->value() - 1);
    DragTo(point);
}

void TCalendarGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !buttonHeld_)
        return;
    buttonHeld_ = false;
    // Resetting range_ ends the drag; the selection it made stays.
    range_ = CellRange();
}

void TCalendarGrid::DragTo(QPoint point)
{
    std::int32_t column = 0, row = 0;
    MouseToCell(point, column, row);
    const CellRange range = DragRange(pressColumn_, pressRow_, column, row);
    // The previous and new ranges are both passed, and range_ is updated after, so each move works
    // against the range applied last.
    ApplyDragRange(range_, range, dragDeselects_);
    range_ = range;
    viewport()->update();
    // Each move tells the form, which updates the count label and the Undo button.
    emit SelectionChanged();
}

// ---- TFormCalendar ----

TFormCalendar::TFormCalendar(QWidget *parent) : QDialog(parent)
{
    setObjectName("FormCalendar");
    setWindowTitle("Dates and Days");

    auto *panel = new QWidget(this);
    panel->setObjectName("PanelTop");
    auto *label = new QLabel("Select days to analyze, then click done.", panel);
    label->setObjectName("LabelInstruction");
    LabelDaysSelected_ = new QLabel("0 days selected.", panel);
    LabelDaysSelected_->setObjectName("LabelDaysSelected");
    BitBtnUndo_ = new QPushButton("Undo", panel);
    BitBtnUndo_->setObjectName("BitBtnUndo");
    SetHelpKeyword(BitBtnUndo_, "C_Undo");
    BitBtnUndo_->setEnabled(false);
    BitBtnClear_ = new QPushButton("Clear", panel);
    BitBtnClear_->setObjectName("BitBtnClear");
    SetHelpKeyword(BitBtnClear_, "C_Clear");
    BitBtnDone_ = new QPushButton("Done", panel);
    BitBtnDone_->setObjectName("BitBtnDone");
    SetHelpKeyword(BitBtnDone_, "C_OK");
    BitBtnDone_->setToolTip("Click this button when all applicable days are selected");
    BitBtnDone_->setDefault(true);

    auto *texts = new QVBoxLayout;
    texts->addWidget(label);
    texts->addWidget(LabelDaysSelected_);
    auto *top = new QHBoxLayout(panel);
    top->addLayout(texts, 1);
    top->addWidget(BitBtnUndo_);
    top->addWidget(BitBtnClear_);
    top->addWidget(BitBtnDone_);

    DrawGridCalendar_ = new TCalendarGrid(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    layout->addWidget(DrawGridCalendar_);
    layout->setSizeConstraint(QLayout::SetMinimumSize); // at least the grid's designed size; it grows with the window

    connect(BitBtnUndo_, &QPushButton::clicked, this, &TFormCalendar::BitBtnUndoClick);
    connect(BitBtnClear_, &QPushButton::clicked, this, &TFormCalendar::BitBtnClearClick);
    connect(BitBtnDone_, &QPushButton::clicked, this, &TFormCalendar::BitBtnDoneClick);
    connect(DrawGridCalendar_, &TCalendarGrid::SelectionChanged, this, &TFormCalendar::SelectionChanged);
}

void TFormCalendar::RebuildGrid(const QStringList &dayListEntries)
{
    dayList_ = dayListEntries;
    std::vector<std::string> entries;
    entries.reserve(std::size_t(dayListEntries.size()));
    for (const QString &entry : dayListEntries)
        entries.push_back(entry.toStdString());
    const std::int32_t lastDate = RebuildDayTableFromList(entries);
    // The scroll range depends on the rebuilt table, so it is redone before any scrolling to the
    // last date.
    DrawGridCalendar_->UpdateColumns();
    // Scrolls to the last date only when the table was renewed and has one; TableRenewed is
    // cleared afterwards so a later rebuild keeps the current scroll position.
    if (TableRenewed && lastDate > 0)
        DrawGridCalendar_->SetLeftCol(LeftColumnForDate(lastDate, DrawGridCalendar_->VisibleWeekColumns()));
    TableRenewed = false;
    SelectionChanged();
}

void TFormCalendar::SelectionChanged()
{
    LabelDaysSelected_->setText(QString::fromStdString(DaysSelectedText));
    BitBtnUndo_->setEnabled(PendingChanges != 0);
    DrawGridCalendar_->viewport()->update();
}

void TFormCalendar::BitBtnUndoClick()
{
    UndoDaySelection();
    SelectionChanged();
}

void TFormCalendar::BitBtnClearClick()
{
    // The grid is rebuilt from the same list only when ClearDaySelection returns true.
    if (!ClearDaySelection())
        return;
    RebuildGrid(dayList_);
}

void TFormCalendar::BitBtnDoneClick()
{
    accept();
}

void TFormCalendar::showEvent(QShowEvent *event)
{
    // Rebuilt before the base show, so the first paint already has the current table and count.
    RebuildGrid(dayList_);
    QDialog::showEvent(event);
}
