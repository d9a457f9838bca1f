// The calendar window and the departure-time popup, driven with mouse and
// keyboard events on the offscreen platform.
#include "app/Calendar.h"
#include "app/Times.h"
#include "basics/SelectionState.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QFontMetrics>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Day-list entries for every weekday (Monday to Friday) of a span of days.
QStringList DayList(QDate first, QDate last)
{
    // Every weekday from first to last, both included, gives one entry; Saturdays and Sundays
    // (dayOfWeek 6 and 7) are skipped. The week number is padded to two digits, so 2009/01/05, a
    // Monday in ISO week 2, gives "2009/01/05, week 02, " followed by its short day name.
    QStringList entries;
    for (QDate d = first; d <= last; d = d.addDays(1))
        if (d.dayOfWeek() <= 5)
            entries << d.toString("yyyy/MM/dd") + QString(", week %1, ").arg(d.weekNumber(), 2, 10, QChar('0')) +
                           d.toString("ddd");
    return entries;
}

// IsDaySelected takes the ISO week-year, which near New Year differs from d.year(): 2008/12/29
// lies in week 1 of 2009. It also takes a day index from 0 for Monday to 6 for Sunday.
int Selected(QDate d)
{
    int year = 0;
    const int week = d.weekNumber(&year);
    return IsDaySelected(year, week, d.dayOfWeek() - 1);
}

// The green of the days with data.
bool Greenish(const QColor &c)
{
    // Each of red and blue must trail green by more than 40, so pure (0,128,0) passes and any grey
    // fails.
    return c.green() > c.red() + 40 && c.green() > c.blue() + 40;
}

// The contrast ratio of two colours, 1 to 21 (relative luminance as the
// accessibility guidelines define it).
double Contrast(const QColor &a, const QColor &b)
{
    // Each sRGB channel is linearised before weighting, and the ratio adds 0.05 to both
    // luminances. Black on white gives (1 + 0.05) / (0 + 0.05) = 21, and two equal colours give 1.
    const auto luminance = [](const QColor &c) {
        const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Each test starts from a grid built from the weekdays of 2009/01/05 to 2009/12/31, shown and
// exposed, with week column 1 at the left edge.
class CalendarWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs here and in TearDown, so a test does not start with the day table and selection
        // left by the one before.
        ReleaseDayTable();
        form.RebuildGrid(DayList(QDate(2009, 1, 5), QDate(2009, 12, 31)));
        form.show();
        // Grabs and mouse positions on the offscreen platform only hold once the window has been
        // exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        grid = form.DrawGridCalendar();
        // A rebuild with a new table scrolls to its last date (see NewTableScrollsToTheLastDate).
        // This puts the first week column back at the left so that the dates the tests click are
        // in view.
        grid->SetLeftCol(1);
    }
    void TearDown() override
    {
        form.hide();
        ReleaseDayTable();
    }

    // The centre of the cell of a day (header row: the row given).
    QPoint CellCentre(QDate d, int row = -1) const
    {
        int year = 0;
        const int week = d.weekNumber(&year);
        // Day rows are 2 + dayOfWeek, so Monday is row 3 and Sunday row 9. Example: 2009/03/02 is
        // the Monday of ISO week 10, so its cell is (WeekToColumn(2009, 10), 3).
        const QRect rect = grid->CellRect(WeekToColumn(year, week), row >= 0 ? row : 2 + d.dayOfWeek());
        return rect.center();
    }

    void DragFromTo(QDate from, std::initializer_list<QDate> through)
    {
        QWidget *viewport = grid->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, CellCentre(from));
        for (const QDate &d : through)
            QTest::mouseMove(viewport, CellCentre(d));
        // The release happens on the last date of through, so through must hold at least one date.
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, CellCentre(*(std::end(through) - 1)));
    }

    QColor PixelOf(QDate d) const
    {
        // The pixel one in from the cell's top-left corner is taken as the background: it avoids
        // the grid line and the day number.
        const QImage image = grid->viewport()->grab().toImage();
        const QRect rect = grid->CellRect(WeekToColumn(d.year(), d.weekNumber()), 2 + d.dayOfWeek());
        return image.pixelColor(rect.topLeft() + QPoint(1, 1));
    }

    TFormCalendar form;
    TCalendarGrid *grid = nullptr;
};

TEST_F(CalendarWindowTest, LayoutAndCaptions)
{
    // The captions, help keywords, column count, empty summary and disabled Undo are what an
    // untouched window shows.
    EXPECT_EQ(form.windowTitle(), "Dates and Days");
    EXPECT_EQ(form.BitBtnUndo()->text(), "Undo");
    EXPECT_EQ(form.BitBtnClear()->text(), "Clear");
    EXPECT_EQ(form.BitBtnDone()->text(), "Done");
    EXPECT_EQ(form.BitBtnDone()->property("HelpKeyword").toString(), "C_OK");
    EXPECT_EQ(grid->property("HelpKeyword").toString(), "C_SelectingDates");
    EXPECT_EQ(CalendarColumnCount(), 1 + 53);
    EXPECT_EQ(form.LabelDaysSelected()->text(), "0 days selected");
    EXPECT_FALSE(form.BitBtnUndo()->isEnabled());
}

TEST_F(CalendarWindowTest, DragSelectsTheRectangleAndUndoTakesItBack)
{
    // Monday 2009/03/02 to Wednesday 2009/03/11, through a wider rectangle.
    DragFromTo(QDate(2009, 3, 2), {QDate(2009, 3, 19), QDate(2009, 3, 11)});
    // The drag goes from Monday of week 10, out to Thursday of week 12 and back to Wednesday of
    // week 11. The rectangle that stays selected is Monday to Wednesday of weeks 10 and 11, so the
    // Thursdays and the week 12 days it passed over are unselected again.
    EXPECT_FALSE(grid->ButtonHeld());
    for (const QDate d : {QDate(2009, 3, 2), QDate(2009, 3, 4), QDate(2009, 3, 9), QDate(2009, 3, 11)})
        EXPECT_EQ(Selected(d), 1) << d.toString().toStdString();
    for (const QDate d : {QDate(2009, 3, 5), QDate(2009, 3, 16), QDate(2009, 3, 19), QDate(2009, 3, 12)})
        EXPECT_EQ(Selected(d), 0) << d.toString().toStdString() << ": left the shrinking rectangle";
    // The six days are 3/2, 3/3, 3/4, 3/9, 3/10 and 3/11, and the summary names the first and last
    // of them.
    EXPECT_EQ(DaysSelectedText, "6 days selected between 2009/03/02 and 2009/03/11");
    EXPECT_EQ(form.LabelDaysSelected()->text(), QString::fromStdString(DaysSelectedText));
    EXPECT_TRUE(form.BitBtnUndo()->isEnabled());

    // Selected with data: green background, red number.
    EXPECT_TRUE(Greenish(PixelOf(QDate(2009, 3, 2))));

    // A drag from a selected day deselects.
    DragFromTo(QDate(2009, 3, 3), {QDate(2009, 3, 11)});
    // The press lands on a selected day, so this drag deselects Tuesday to Wednesday of weeks 10
    // and 11. Of the six days only 3/2 and 3/9 stay selected.
    EXPECT_EQ(DaysSelectedText, "2 days selected between 2009/03/02 and 2009/03/09");

    // Undo goes back to the state before the last mouse-down and disables itself.
    QTest::mouseClick(form.BitBtnUndo(), Qt::LeftButton);
    // Undo holds one step only: it restores the six days of the first drag and then Undo is off.
    EXPECT_EQ(DaysSelectedText, "6 days selected between 2009/03/02 and 2009/03/11");
    EXPECT_FALSE(form.BitBtnUndo()->isEnabled());
}

// A selected day's number stands out from its background, with data or
// without, and a selected day looks otherwise than the same day unselected.
TEST_F(CalendarWindowTest, SelectedDaysAreReadable)
{
    // Saturday 2009/03/07 is not in DayList, so it is a day without data.
    const QDate withData(2009, 3, 2), without(2009, 3, 7); // a Monday, a Saturday
    const auto cellImage = [this](QDate d) {
        const QImage image = grid->viewport()->grab().toImage();
        return image.copy(grid->CellRect(WeekToColumn(d.year(), d.weekNumber()), 2 + d.dayOfWeek()));
    };
    const QImage unselected = cellImage(withData);
    DragFromTo(withData, {without});
    ASSERT_EQ(Selected(withData), 1);
    for (const QDate d : {withData, without}) {
        SCOPED_TRACE(d.toString().toStdString());
        // Only days that the drag actually selected are checked for readability.
        if (!Selected(d))
            continue; // a day without data that a drag does not select
        const QImage cell = cellImage(d);
        // The number's colour is found by scanning the cell's inside with a 2-pixel margin, which
        // keeps the grid lines out.
        const QColor background = cell.pixelColor(2, 2);
        // The number's own colour: the pixel that differs most from the
        // background inside the cell's edge.
        double best = 1;
        for (int y = 2; y < cell.height() - 2; ++y)
            for (int x = 2; x < cell.width() - 2; ++x)
                best = std::max(best, Contrast(cell.pixelColor(x, y), background));
        // 4.5 is the accessibility guidelines' minimum contrast ratio for normal text.
        EXPECT_GE(best, 4.5);
    }
    EXPECT_TRUE(Greenish(cellImage(withData).pixelColor(2, 2)));
    // The cell must differ from the image taken before the drag, so selection shows on a day with
    // data and not only the green.
    EXPECT_NE(cellImage(withData), unselected);
}

// The grid grows with its window: larger cells and a larger font, the whole
// year still in view; never smaller than designed.
TEST_F(CalendarWindowTest, GridGrowsWithTheWindow)
{
    // Column 1, row 3 is the Monday cell of the first week column.
    const QRect before = grid->CellRect(1, 3);
    EXPECT_EQ(before.height(), TCalendarGrid::DefaultRowHeight);
    EXPECT_GE(grid->VisibleWeekColumns(), TCalendarGrid::DesignedVisibleWeeks);
    form.resize(form.width() * 3 / 2, form.height() * 3 / 2);
    QApplication::processEvents();
    const QRect after = grid->CellRect(1, 3);
    EXPECT_GT(after.height(), before.height());
    EXPECT_GT(after.width(), before.width());
    EXPECT_GE(grid->VisibleWeekColumns(), TCalendarGrid::DesignedVisibleWeeks);
    // The days still lie where the mouse finds them.
    const QDate d(2009, 6, 10);
    std::int32_t column = 0, row = 0;
    // Mapping a cell centre back through MouseToCell checks that hit-testing follows the grown
    // cells.
    grid->MouseToCell(CellCentre(d), column, row);
    EXPECT_EQ(column, WeekToColumn(2009, d.weekNumber()));
    EXPECT_EQ(row, 2 + d.dayOfWeek());
    // Shrinking far below the design size must leave the rows at their default height and not make
    // them smaller.
    form.resize(10, 10);
    QApplication::processEvents();
    EXPECT_EQ(grid->CellRect(1, 3).height(), TCalendarGrid::DefaultRowHeight);
}

// Every month name of the header stands whole within its month's columns
// (the columns of the weeks whose Sunday lies in the month), from the
// column of its second Sunday on wherever it fits there; in 2009
// "September" and "December" have only three columns from there on.
TEST_F(CalendarWindowTest, MonthNamesStandWholeInTheirMonthsColumns)
{
    // 2009 has 53 ISO weeks, week w in column w; its Sunday:
    const auto sunday = [](int column) { return QDate(2009, 1, 4).addDays(7 * (column - 1)); };
    for (const double grown : {1.0, 1.5}) {
        SCOPED_TRACE(grown);
        // Each pass resizes from the size hint, at the designed size and at half as large again,
        // and checks every month's header label with the grid's current font.
        form.resize(form.sizeHint() * grown);
        QApplication::processEvents();
        const QFontMetrics metrics(grid->CellFont());
        for (int month = 1; month <= 12; ++month) {
            int first = 0, last = 0;
            // Column 53's Sunday is 2010/01/03, so the year test keeps it out of December.
            for (int column = 1; column < CalendarColumnCount(); ++column)
                if (sunday(column).month() == month && sunday(column).year() == 2009) {
                    first = first ? first : column;
                    last = column;
                }
            const QString name = QLocale(QLocale::English).standaloneMonthName(month);
            SCOPED_TRACE(name.toStdString());
            // Each month needs at least four columns. Example: September 2009 has Sundays 6, 13,
            // 20 and 27, which gives four columns, three of them from the second on.
            ASSERT_GT(last, first + 2);
            const int left = grid->CellRect(first, 1).left();
            const int end = grid->CellRect(last, 1).right(); // the grid line after the last cell
            const int width = metrics.horizontalAdvance(name);
            const int second = grid->CellRect(first + 1, 1).left();
            for (int column = first; column <= last; ++column) {
                const QRect label = grid->MonthLabelRect(column);
                // The label is as wide as the month name's text advance.
                EXPECT_EQ(label.width(), width);
                EXPECT_GE(label.left(), left);
                EXPECT_LE(label.left() + width, end);
                // If the name fits from the second column's left edge to the month's end, it must
                // start there. Otherwise it only has to lie whole between the month's first left
                // edge and its end.
                if (second + width <= end) {
                    EXPECT_EQ(label.left(), second);
                }
            }
        }
    }
}

TEST_F(CalendarWindowTest, PaintingDoesNotChangeTheSelection)
{
    QWidget *viewport = grid->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, CellCentre(QDate(2009, 6, 1)));
    QTest::mouseMove(viewport, CellCentre(QDate(2009, 6, 10)));
    ASSERT_TRUE(grid->ButtonHeld());
    const std::string during = DaysSelectedText;
    // The summary is already updated while the button is still held. 6/1 (Monday, week 23) to 6/10
    // (Wednesday, week 24) gives 1, 2, 3, 8, 9 and 10.
    EXPECT_EQ(during, "6 days selected between 2009/06/01 and 2009/06/10");
    (void)viewport->grab(); // paints every cell while the button is held
    EXPECT_EQ(DaysSelectedText, during);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, CellCentre(QDate(2009, 6, 10)));
    (void)viewport->grab();
    EXPECT_EQ(DaysSelectedText, during);
}

TEST_F(CalendarWindowTest, PressOnAHeaderOrTheLabelsSelectsNothing)
{
    QWidget *viewport = grid->viewport();
    // A press on header row 1 starts no selection, even when the mouse is then dragged over day
    // cells.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, CellCentre(QDate(2009, 3, 2), 1));
    QTest::mouseMove(viewport, CellCentre(QDate(2009, 3, 20)));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, CellCentre(QDate(2009, 3, 20)));
    EXPECT_EQ(DaysSelectedText, "0 days selected");

    // This press lands in the label column, and the grid does not report it as a held button.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(10, 60));
    EXPECT_FALSE(grid->ButtonHeld());
    QTest::mouseMove(viewport, CellCentre(QDate(2009, 3, 20)));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, CellCentre(QDate(2009, 3, 20)));
    EXPECT_EQ(DaysSelectedText, "0 days selected");
}

TEST_F(CalendarWindowTest, ClearAndUndoThroughTheButtons)
{
    QTest::mouseClick(form.BitBtnClear(), Qt::LeftButton);
    // With nothing selected Clear does nothing, so there is no step for Undo to take back.
    EXPECT_FALSE(form.BitBtnUndo()->isEnabled()) << "Clear with nothing selected does nothing";

    DragFromTo(QDate(2009, 2, 2), {QDate(2009, 2, 13)});
    DragFromTo(QDate(2009, 11, 2), {QDate(2009, 11, 4)});
    // Feb 2 to Feb 13 covers Monday to Friday of weeks 6 and 7, which is 10 days, and Nov 2 to Nov
    // 4 adds 3. The summary spans both drags.
    ASSERT_EQ(DaysSelectedText, "13 days selected between 2009/02/02 and 2009/11/04");
    QTest::mouseClick(form.BitBtnClear(), Qt::LeftButton);
    EXPECT_EQ(form.LabelDaysSelected()->text(), "0 days selected");
    EXPECT_TRUE(form.BitBtnUndo()->isEnabled());
    // After Clear, Feb 2 still shows green, so green marks a day with data and not a selected one.
    EXPECT_TRUE(Greenish(PixelOf(QDate(2009, 2, 2))));
    // Clear counts as one undo step that brings back both drags together.
    QTest::mouseClick(form.BitBtnUndo(), Qt::LeftButton);
    EXPECT_EQ(form.LabelDaysSelected()->text(), "13 days selected between 2009/02/02 and 2009/11/04");
}

TEST_F(CalendarWindowTest, DoneClosesTheWindow)
{
    QTest::mouseClick(form.BitBtnDone(), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(CalendarWindowTest, ShownModallyAndClosedWithDone)
{
    form.hide();
    // The stale text shows whether exec rebuilt the summary when the window was shown.
    DaysSelectedText = "stale";
    // A zero timeout fires once exec's event loop runs, so the click reaches a window that is
    // shown modally.
    QTimer::singleShot(0, &form, [this] { QTest::mouseClick(form.BitBtnDone(), Qt::LeftButton); });
    // If Done never closes the window, this ends exec with Rejected and the check fails instead of
    // hanging.
    QTimer::singleShot(5000, &form, &QDialog::reject); // never blocks the test run
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_EQ(DaysSelectedText, "0 days selected") << "showing rebuilt the summary";
}

TEST_F(CalendarWindowTest, NewTableScrollsToTheLastDate)
{
    form.RebuildGrid(DayList(QDate(2007, 1, 1), QDate(2009, 6, 30)));
    // A day list different from the fixture's is a new table. After the rebuild, TableRenewed is
    // false again.
    ASSERT_TRUE(TableRenewed == false); // the window has taken it
    const int visible = grid->VisibleWeekColumns();
    const int lastColumn = WeekToColumn(2009, QDate(2009, 6, 30).weekNumber());
    // The scroll puts the last date's week at the right edge. Example: 2009/06/30 lies in week 27,
    // so with 20 visible weeks LeftCol is 27 + 1 - 20 = 8.
    EXPECT_EQ(grid->LeftCol(), lastColumn + 1 - visible);
    EXPECT_EQ(grid->horizontalScrollBar()->maximum(), CalendarColumnCount() - 1 - visible);

    // A rebuild that keeps the table keeps the scroll position too.
    grid->SetLeftCol(5);
    form.RebuildGrid(DayList(QDate(2007, 1, 1), QDate(2009, 6, 30)));
    EXPECT_EQ(grid->LeftCol(), 5);
}

TEST_F(CalendarWindowTest, EmptyDayListShowsNoDays)
{
    DragFromTo(QDate(2009, 3, 2), {QDate(2009, 3, 4)});
    form.RebuildGrid({});
    EXPECT_EQ(form.LabelDaysSelected()->text(), "0 days selected");
    EXPECT_EQ(DaysSelectedText, "0 days selected");
    // Week 10, day 0 is Monday 2009/03/02, which the drag above had selected.
    EXPECT_EQ(IsDaySelected(2009, 10, 0), 0);
    EXPECT_FALSE(form.BitBtnUndo()->isEnabled());
    (void)grid->viewport()->grab(); // paints the label column only
}

// ---- the departure-time popup ----

class TimesPopupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 6:00 and 20:00 in seconds (21600 and 72000), so the edits open as "06:00" and "20:00".
        EarliestDeparture = 6 * 3600;
        LatestDeparture = 20 * 3600;
    }
    void TearDown() override
    {
        popup.hide();
        EarliestDeparture = 0;
        // TearDown puts back 0 and 108000 (30:00), the values ResetSelectionState gives, so later
        // tests see the usual window.
        LatestDeparture = 108000;
    }
    void Type(QLineEdit *edit, const char *text)
    {
        // Selecting all first makes the typed text replace the field instead of being added to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    TFormTimes popup;
};

TEST_F(TimesPopupTest, OpensWithTheCurrentWindow)
{
    popup.show();
    EXPECT_EQ(popup.EditEarliest()->text(), "06:00");
    EXPECT_EQ(popup.EditLatest()->text(), "20:00");
    EXPECT_TRUE(popup.BitBtnOK()->isEnabled());
    EXPECT_EQ(popup.EditLatest()->property("HelpKeyword").toString(), "DT");
}

TEST_F(TimesPopupTest, TypingEnablesOkOnlyForValidTimesInOrder)
{
    popup.show();
    struct Row {
        const char *earliest, *latest;
        bool ok;
    };
    const Row rows[] = {
        {"7:5", "20:00", true},  {"07:05 ", "20:00", false}, {"7", "20:00", false},
        {"31:00", "20:00", false}, {"12:60", "20:00", false}, {"-1:00", "20:00", false},
        {"18:00", "06:00", false}, {"00:00", "30:59", true},
    };
    for (const Row &row : rows) {
        Type(popup.EditEarliest(), row.earliest);
        Type(popup.EditLatest(), row.latest);
        EXPECT_EQ(popup.BitBtnOK()->isEnabled(), row.ok) << row.earliest << " " << row.latest;
    }
}

TEST_F(TimesPopupTest, OkHandsOnTheWindowAndCloses)
{
    QSignalSpy spy(&popup, &TFormTimes::TimeRangeAccepted);
    popup.show();
    Type(popup.EditEarliest(), "7:5");
    Type(popup.EditLatest(), "30:59");
    QTest::mouseClick(popup.BitBtnOK(), Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    // The signal carries seconds: 7:5 gives 7·3600 + 5·60 = 25500, and 30:59 gives 30·3600 + 59·60
    // = 111540.
    EXPECT_EQ(spy.at(0).at(0).toInt(), 25500);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 111540);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(popup.result(), QDialog::Accepted);
    // The popup only emits the range. EarliestDeparture keeps its 6:00 until the receiver stores
    // the new value.
    EXPECT_EQ(EarliestDeparture, 6 * 3600) << "the main window stores it, not the popup";
}

TEST_F(TimesPopupTest, ShownModally)
{
    QSignalSpy spy(&popup, &TFormTimes::TimeRangeAccepted);
    QTimer::singleShot(0, &popup, [this] {
        Type(popup.EditLatest(), "22:30");
        QTest::mouseClick(popup.BitBtnOK(), Qt::LeftButton);
    });
    QTimer::singleShot(5000, &popup, &QDialog::reject); // never blocks the test run
    EXPECT_EQ(popup.exec(), QDialog::Accepted);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 6 * 3600);
    // Only the latest bound was retyped, so the earliest stays 6 · 3600 and the latest becomes 22
    // · 3600 + 30 · 60 = 81000.
    EXPECT_EQ(spy.at(0).at(1).toInt(), 22 * 3600 + 30 * 60);
}

TEST_F(TimesPopupTest, ClosingOtherwiseChangesNothing)
{
    QSignalSpy spy(&popup, &TFormTimes::TimeRangeAccepted);
    QTimer::singleShot(0, &popup, [this] {
        Type(popup.EditEarliest(), "9:00");
        // Escape rejects the dialog. The accept timer below only runs if Escape fails to close it,
        // and then exec returns Accepted and the check fails.
        QTest::keyClick(popup.EditEarliest(), Qt::Key_Escape);
    });
    QTimer::singleShot(5000, &popup, &QDialog::accept);
    EXPECT_EQ(popup.exec(), QDialog::Rejected);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(TimesPopupTest, OpensWholeOnTheScreenOverAButtonAtItsBottomEdge)
{
    // A window maximised on the screen, its button at the bottom right corner.
    QWidget window;
    const QRect area = window.screen()->availableGeometry();
    window.setGeometry(area);
    QPushButton button("00:00", &window);
    button.setGeometry(area.width() - 40, area.height() - 20, 40, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    popup.SetAnchor(&button);
    popup.show();
    QApplication::processEvents();
    // The button lies in the screen's bottom-right corner, so the popup must move to stay whole
    // within the available area.
    EXPECT_TRUE(area.contains(popup.frameGeometry())) << popup.frameGeometry().y() << " " << area.bottom();
    popup.hide();
}

TEST_F(TimesPopupTest, ResetsPutBackTheCurrentBounds)
{
    popup.show();
    Type(popup.EditEarliest(), "8:00");
    Type(popup.EditLatest(), "9:");
    EXPECT_FALSE(popup.BitBtnOK()->isEnabled());
    // Reset Latest puts back the stored 20:00 and OK is on again, while the 8:00 already typed
    // into Earliest stays as the edited value.
    QTest::mouseClick(popup.BitBtnResetLatest(), Qt::LeftButton);
    EXPECT_EQ(popup.EditLatest()->text(), "20:00");
    EXPECT_TRUE(popup.BitBtnOK()->isEnabled());
    EXPECT_EQ(popup.EditedEarliest(), 8 * 3600);
    QTest::mouseClick(popup.BitBtnResetEarliest(), Qt::LeftButton);
    EXPECT_EQ(popup.EditEarliest()->text(), "06:00");
    EXPECT_EQ(popup.EditedEarliest(), 6 * 3600);
}

TEST_F(TimesPopupTest, BoundWithSecondsDoesNotValidateUntilRetyped)
{
    EarliestDeparture = 6 * 3600 + 30 * 60 + 15;
    QSignalSpy spy(&popup, &TFormTimes::TimeRangeAccepted);
    popup.show();
    EXPECT_EQ(popup.EditEarliest()->text(), "06:30:15");
    EXPECT_FALSE(popup.BitBtnOK()->isEnabled());
    // Return in an edit must not accept the popup while OK is off.
    QTest::keyClick(popup.EditLatest(), Qt::Key_Return);
    EXPECT_EQ(spy.count(), 0);
    Type(popup.EditEarliest(), "6:30");
    EXPECT_TRUE(popup.BitBtnOK()->isEnabled());
}

TEST_F(TimesPopupTest, OpensOverTheEarliestTimeButton)
{
    QWidget main;
    main.resize(400, 300);
    auto *button = new QPushButton("00:00", &main);
    button->setGeometry(150, 40, 60, 24);
    main.move(100, 100);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    popup.SetAnchor(button);
    popup.show();
    const QPoint corner = button->mapToGlobal(QPoint(0, 0));
    const QPoint edit = popup.EditEarliest()->mapToGlobal(QPoint(0, 0));
    // The popup sits so that its earliest edit's top-left corner is one pixel left of and one
    // pixel below the button's corner.
    EXPECT_EQ(edit, corner + QPoint(-1, 1));
}

} // namespace
