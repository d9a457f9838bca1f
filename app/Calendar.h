// The calendar window "Dates and Days": one column per ISO week and one row
// per weekday over the years of the current line route's day list. Days with
// a base file are green; selected days have red numbers. Dragging a rectangle
// from an unselected day selects it, from a selected day deselects it.
//
// The table, the counts and the summary live in the Qt-free DayTable unit;
// this window only draws them and forwards the mouse.
//
// Use from the main window:
//   FormCalendar->RebuildGrid(entries);   // after every line/route choice
//   FormCalendar->exec();                 // Dates item and days button
//   then show DaysSelectedText on the days button.
#pragma once

#include <QAbstractScrollArea>
#include <QDialog>
#include <QFont>
#include <QStringList>

#include <cstdint>

#include "basics/DayTable.h"

class QLabel;
class QPushButton;

// The draw grid: a fixed label column and three fixed header rows, the week
// columns scrolling sideways under them.
class TCalendarGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int DefaultColWidth = 18;
    static constexpr int DefaultRowHeight = 16;
    static constexpr int LabelColWidth = 70;
    static constexpr int DesignedVisibleWeeks = 53;

    explicit TCalendarGrid(QWidget *parent = nullptr);

    // Renews the scroll range after the table changed.
    void UpdateColumns();
    // The leftmost scrollable column (1 when not scrolled).
    std::int32_t LeftCol() const;
    void SetLeftCol(std::int32_t column);
    // Whole week columns that fit beside the label column.
    std::int32_t VisibleWeekColumns() const;
    // The cells grow with the grid: the factor (at least 1) by which the
    // whole designed grid fits its viewport, and the cell sizes under it.
    double CellScale() const;
    int ColWidth() const;
    int RowHeight() const;
    int LabelWidth() const;

    // The cell under a point of the viewport; the column is 0 over the label
    // column and may lie beyond the last column.
    void MouseToCell(QPoint point, std::int32_t &column, std::int32_t &row) const;
    // The rectangle of a cell in viewport coordinates.
    QRect CellRect(std::int32_t column, std::int32_t row) const;
    // The font of the cells, grown with them.
    QFont CellFont() const;
    // Where the month name of a week column's month stands in the header
    // (viewport coordinates, as wide as the name in CellFont): within the
    // month's columns, from the column of its second Sunday on where it
    // fits there. The year above it starts where it does.
    QRect MonthLabelRect(std::int32_t column) const;

    bool ButtonHeld() const { return buttonHeld_; }

    QSize sizeHint() const override;

signals:
    // The selection changed under the mouse.
    void SelectionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void DrawCell(class QPainter &painter, std::int32_t column, std::int32_t row);
    void DragTo(QPoint point);

    bool buttonHeld_ = false;     // from a mouse-down on a cell until the mouse-up
    bool dragDeselects_ = false;  // the drag started on a selected day
    std::int32_t pressColumn_ = 0, pressRow_ = 0;
    CellRange range_;             // the day cells the drag covers now
};

class TFormCalendar : public QDialog {
    Q_OBJECT
public:
    explicit TFormCalendar(QWidget *parent = nullptr);

    // Rebuilds the day table and the grid from the main window's day list,
    // every entry beginning with its date "yyyy/mm/dd". An empty list releases
    // the table ("0 days selected"). The entries are kept for later rebuilds.
    void RebuildGrid(const QStringList &dayListEntries);

    TCalendarGrid *DrawGridCalendar() const { return DrawGridCalendar_; }
    QLabel *LabelDaysSelected() const { return LabelDaysSelected_; }
    QPushButton *BitBtnUndo() const { return BitBtnUndo_; }
    QPushButton *BitBtnClear() const { return BitBtnClear_; }
    QPushButton *BitBtnDone() const { return BitBtnDone_; }

public slots:
    void BitBtnUndoClick();
    void BitBtnClearClick();
    void BitBtnDoneClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SelectionChanged();

    QStringList dayList_;
    QLabel *LabelDaysSelected_ = nullptr;
    QPushButton *BitBtnUndo_ = nullptr;
    QPushButton *BitBtnClear_ = nullptr;
    QPushButton *BitBtnDone_ = nullptr;
    TCalendarGrid *DrawGridCalendar_ = nullptr;
};
