// The selection navigator in the main window on the offscreen platform: the
// directory list and the scan, choosing a line route (day list, calendar,
// stops), the stop submenus and combo boxes, a failed choice, the Select
// menu, the days button, the departure times, the status text of a day and
// File > Open, on generated and builder-made company directories.
#include "NavigatorTestSupport.h"

#include "app/Calendar.h"
#include "basics/DayTable.h"
#include "app/DirectoryListBox.h"
#include "basics/Globals.h"
#include "app/MainScreen.h"
#include "app/MainShell.h"
#include "app/Navigator.h"
#include "app/Screen.h"
#include "app/SettingsDialogs.h"
#include "basics/TimeText.h"
#include "app/Times.h"
#include "basics/RouteDay.h"
#include "graphs/Progress.h"
#include "platform/HelpTags.h"
#include "platform/QtSettingsStore.h"
#include "support/MessageRecorder.h"
#include "support/TempDir.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace navigatortest;
using testing_support::MessageRecorder;
using testing_support::ProgramAborted;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace fs = std::filesystem;

namespace {

// Collects the item texts in row order, so a whole list can be compared with an expected
// QStringList in one assertion; an empty list gives an empty QStringList.
QStringList Texts(const QListWidget *list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); row++)
        texts << list->item(row)->text();
    return texts;
}

// Same as the list version, in index order, so the combo box entries can be checked against a
// slice of the stop names.
QStringList Texts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); i++)
        texts << combo->itemText(i);
    return texts;
}

// One flag per action in menu order, so element m lines up with stop m in the stop submenus; an
// empty menu gives an empty vector.
std::vector<bool> Enabled(const QMenu *menu)
{
    std::vector<bool> enabled;
    for (const QAction *item : menu->actions())
        enabled.push_back(item->isEnabled());
    return enabled;
}

// Like Enabled, but reads the checked state. In the stop submenus exactly one true element marks
// the chosen stop.
std::vector<bool> Checked(const QMenu *menu)
{
    std::vector<bool> checked;
    for (const QAction *item : menu->actions())
        checked.push_back(item->isChecked());
    return checked;
}

// The 16-character code of a line-route entry.
std::string EntryCode(const QString &entry)
{
    // Drops the character at index 8, the separator between the two 8-character codes. For
    // example, "_______9 _______1 VA-VC" gives "_______9" + "_______1" = "_______9_______1", the
    // same form as LineCode + RouteCode. An entry shorter than 10 characters makes substr throw
    // std::out_of_range.
    const std::string text = entry.toStdString();
    return text.substr(0, 8) + text.substr(9, 8);
}

// A window manager as many are: a window that appears without a place of
// its own (no Qt::WA_Moved: the program gave it none) is put in the top-left
// corner of the screen; a window with one keeps it.
class CornerPlacingWindowManager : public QObject {
public:
    // Acts only on Show events of top-level widgets. It records each name so a test can tell which
    // windows were shown again. A window lacking WA_Moved is moved to (0,0) through its native
    // handle, as a real window manager would. Returning false lets the event reach the window
    // unchanged.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show && window && window->isWindow()) {
            shown << window->objectName();
            if (!window->testAttribute(Qt::WA_Moved))
                window->windowHandle()->setPosition(0, 0);
        }
        return false;
    }
    // Object names in the order the windows were shown; the regeneration test clears it before
    // each change.
    QStringList shown;
};

// A window's place and size as "x,y wxh", readable in a failure.
std::string PlaceText(const QRect &place)
{
    // Compared as strings rather than as QRect so that gtest prints a readable mismatch. For
    // example, QRect(60, 40, 410, 310) gives "60,40 410x310".
    return std::to_string(place.x()) + "," + std::to_string(place.y()) + " " + std::to_string(place.width()) + "x" +
           std::to_string(place.height());
}

// Pixels of the calendar drawn in the red of a selected day (its frame and number).
int SelectedDayPixels(const QImage &picture)
{
    // A pixel counts only when it is strongly red with little green and blue, so (200, 30, 30)
    // counts and white, grey or black do not. A result of zero means nothing in the grabbed
    // picture is drawn in that red.
    int count = 0;
    for (int y = 0; y < picture.height(); y++)
        for (int x = 0; x < picture.width(); x++) {
            const QColor colour = picture.pixelColor(x, y);
            count += colour.red() >= 150 && colour.green() < 60 && colour.blue() < 60;
        }
    return count;
}

// Counts the show events of the windows (regeneration hides and shows them).
class ShowCounter : public QObject {
public:
    // Counts Show events of every object it is installed on, without consuming them. The test
    // installs it on the progress window only.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            shown++;
        return false;
    }
    int shown = 0;
};

// The program's windows with the main window shown and through its first
// painting, and a company directory to point it at.
class NavigatorWindowTest : public ::testing::Test {
protected:
    // Globals, stored settings and the day table are reset before the forms exist, so each test
    // starts from the same state. FormPaint runs the first painting, which scans the working
    // directory; that is why CompanyDirectory equals fs::current_path() at the start of every
    // test.
    void SetUp() override
    {
        ResetSettings();
        ResetSelectionState();
        ReleaseDayTable();
        HideWrongFileNameWarning = false;
        OpenProgramSettings()->settings().clear();
        CreateForms({"quelbar"});
        FormMain->show();
        FormMain->FormPaint();
    }
    // Mirrors SetUp after the forms are gone, so a base file, a selected day or a setting from one
    // test cannot reach the next.
    void TearDown() override
    {
        DestroyForms();
        CloseCurrentBaseFile();
        ResetSettings();
        ResetSelectionState();
        ReleaseDayTable();
        HideWrongFileNameWarning = false;
        OpenProgramSettings()->settings().clear();
    }

    // The generated company, listed in the main window.
    sample::Plan OpenSample(bool damaged = false)
    {
        // The options are kept in the fixture so tests can later read options.out and
        // options.from. Setting the directory runs the scan, so the route list is filled on
        // return. The plan is computed from the same options the sample was written with, which
        // gives the expected routes and days.
        options = SampleOptions(dir / "company", damaged);
        MakeSample(options);
        FormMain->DirectoryListBox->SetDirectory(options.out);
        return sample::PlanCompany(options);
    }

    // Keeps the plan's days for one route, in plan order, formatted as day-list entries. Tests
    // compare the result element by element with the day list, so the order matters.
    std::vector<std::string> PlannedDays(const sample::Plan &plan, int route) const
    {
        std::vector<std::string> days;
        for (const sample::PlannedDay &day : plan.days)
            if (day.route == route)
                days.push_back(DayListEntry(day.date));
        return days;
    }

    // Chooses the line route whose entry begins with the key of code.
    void Choose(const std::string &code)
    {
        // Setting the current item only selects the route, as the test of a route directory shows;
        // calling the click handler afterwards is what loads it. MatchStartsWith on the key must
        // find exactly one entry. A failed ASSERT_EQ here returns from Choose only, and the test
        // then goes on with nothing chosen.
        QListWidget *list = FormMain->LineRouteListBox;
        const QList<QListWidgetItem *> found =
            list->findItems(QString::fromStdString(LineRouteKey(code)), Qt::MatchStartsWith);
        ASSERT_EQ(found.size(), 1) << code;
        list->setCurrentItem(found.front());
        FormMain->LineRouteListBoxClick();
    }

    // A temporary directory for the companies a test writes.
    TempDir dir;
    // Filled by OpenSample; empty in tests that build their own directories.
    sample::Options options;
};

// ---- Company directory ----

TEST_F(NavigatorWindowTest, DirectoryListStartsAtTheWorkingDirectoryAndMovesOnActivation)
{
    // The directory list starts where the process runs, and the first painting already scanned it.
    EXPECT_EQ(FormMain->DirectoryListBox->Directory(), fs::current_path());
    EXPECT_EQ(CompanyDirectory, fs::current_path()) << "scanned at the first painting";

    // The list shows the subdirectory's child as its last line, and the current line is the
    // directory itself.
    fs::create_directories(dir / "sub" / "inner");
    FormMain->DirectoryListBox->SetDirectory(dir / "sub");
    EXPECT_EQ(CompanyDirectory, dir / "sub");
    QListWidget *list = FormMain->DirectoryListBox;
    QListWidgetItem *inner = list->item(list->count() - 1);
    EXPECT_EQ(inner->text().trimmed(), "inner");
    EXPECT_EQ(TDirectoryListBox::LinePath(list->currentItem()), dir / "sub");

    // Emitting itemActivated stands in for a double-click or Enter on that line.
    emit list->itemActivated(inner);
    EXPECT_EQ(FormMain->DirectoryListBox->Directory(), dir / "sub" / "inner");
    EXPECT_EQ(CompanyDirectory, dir / "sub" / "inner") << "a move runs the scan";

    // The directory itself activated again is scanned anew.
    WriteDay(dir / "sub" / "inner", RouteDay("12", "1", 20120620, ShortNames(3)));
    EXPECT_EQ(FormMain->LineRouteListBox->count(), 0);
    emit list->itemActivated(list->currentItem());
    EXPECT_EQ(FormMain->LineRouteListBox->count(), 1);
    // After the rescan the new route directory is listed as a child of the company directory.
    EXPECT_EQ(list->item(list->count() - 1)->text().trimmed(), "______12_______1");
}

TEST_F(NavigatorWindowTest, AnotherCompanyHidesTheAnalysisWindowsOfTheLastOne)
{
    // The deviations window is shown and the events are processed, so the visibility checks below
    // see its real state.
    const sample::Plan plan = OpenSample();
    FormDeviations->show();
    QApplication::processEvents();
    ASSERT_TRUE(FormDeviations->isVisible());
    // The same company scanned again leaves them open.
    emit FormMain->DirectoryListBox->itemActivated(FormMain->DirectoryListBox->currentItem());
    EXPECT_TRUE(FormDeviations->isVisible());
    // Moving to a different directory hides the analysis windows of the previous company but keeps
    // the main window.
    FormMain->DirectoryListBox->SetDirectory(dir.path());
    EXPECT_FALSE(FormDeviations->isVisible());
    EXPECT_TRUE(FormMain->isVisible());
}

TEST_F(NavigatorWindowTest, ScanOfAGeneratedCompanyListsItsLineRoutes)
{
    const sample::Plan plan = OpenSample();
    EXPECT_EQ(CompanyDirectory, fs::path(options.out));
    // The scan is run separately to get the expected entry texts, which must appear in the list
    // box in the same order.
    const CompanyScan scan = ScanCompanyDirectory(options.out);
    ASSERT_EQ(scan.entries.size(), plan.routes.size());
    QStringList expected;
    for (const std::string &entry : scan.entries)
        expected << QString::fromStdString(entry);
    EXPECT_EQ(Texts(FormMain->LineRouteListBox), expected);
    EXPECT_EQ(FormMain->LineRouteListBox->statusTip(), "Select line and route");
    EXPECT_TRUE(FormMain->ItemReport->menuAction()->isEnabled());
    EXPECT_EQ(FormMain->DayDBaseFileListBox->count(), 0);
    EXPECT_FALSE(FormMain->BitBtnDaysSelected->isEnabled());
    EXPECT_EQ(FormMain->BitBtnDaysSelected->text(), "No days selected");

    // A directory without line routes: empty list, no hint, no reports.
    FormMain->DirectoryListBox->SetDirectory(dir.path());
    EXPECT_EQ(FormMain->LineRouteListBox->count(), 0);
    EXPECT_EQ(FormMain->LineRouteListBox->statusTip(), "");
    EXPECT_FALSE(FormMain->ItemReport->menuAction()->isEnabled());
}

TEST_F(NavigatorWindowTest, ALineRouteDirectoryChosenShowsItsCompanyWithTheRouteSelected)
{
    const sample::Plan plan = OpenSample();
    const sample::LineRoute &route = plan.routes.back();
    // A route subdirectory is chosen directly; the list moves up to the company and selects that
    // route's entry.
    FormMain->DirectoryListBox->SetDirectory(fs::path(options.out) / route.directory);

    EXPECT_EQ(FormMain->DirectoryListBox->Directory(), fs::path(options.out));
    EXPECT_EQ(CompanyDirectory, fs::path(options.out));
    ASSERT_NE(FormMain->LineRouteListBox->currentItem(), nullptr);
    EXPECT_TRUE(FormMain->LineRouteListBox->currentItem()->text().startsWith(
        QString::fromStdString(LineRouteKey(route.directory))));
    // Selected only: the line route is not chosen.
    EXPECT_EQ(FormMain->DayDBaseFileListBox->count(), 0);
    EXPECT_EQ(LineCode, "");
}

// ---- Line-route choice ----

TEST_F(NavigatorWindowTest, ChoosingARouteFillsTheDayListTheCalendarAndTheStops)
{
    // Chooses the first planned route and checks everything that follows from it: the day list,
    // the calendar years, the stop submenus and the combo boxes.
    const sample::Plan plan = OpenSample();
    const sample::LineRoute &route = plan.routes.front();
    Choose(route.directory);

    QStringList days;
    for (const std::string &day : PlannedDays(plan, route.index))
        days << QString::fromStdString(day);
    EXPECT_EQ(Texts(FormMain->DayDBaseFileListBox), days);
    // All planned sample days lie in 2020, so the calendar spans one year.
    EXPECT_EQ(FirstYear, 2020);
    EXPECT_EQ(LastYear, 2020);
    EXPECT_EQ(DaysSelectedText, "0 days selected");
    EXPECT_EQ(FormMain->BitBtnDaysSelected->text(), "0 days selected");
    EXPECT_TRUE(FormMain->BitBtnDaysSelected->isEnabled());
    EXPECT_TRUE(RegraphTrajectoryOnly) << "no day selected yet";

    EXPECT_EQ(FormMain->LabelLine->text().toStdString(), route.line);
    EXPECT_EQ(FormMain->LabelRoute->text().toStdString(), route.route);
    // The number of stops is the route's module count; each stop submenu has one item per stop.
    const int stops = static_cast<int>(route.modules.size());
    EXPECT_EQ(StopCount, stops);
    EXPECT_EQ(LineCode + RouteCode, route.directory);
    ASSERT_EQ(FormMain->ItemFirstStop->actions().size(), stops);
    ASSERT_EQ(FormMain->ItemLastStop->actions().size(), stops);
    // Each last-stop item carries the stop's name, its index as data and help context 55.
    for (int m = 0; m < stops; m++) {
        const QAction *item = FormMain->ItemLastStop->actions()[m];
        EXPECT_EQ(item->text().toStdString(), route.modules[std::size_t(m)].name);
        EXPECT_EQ(item->data().toInt(), m);
        EXPECT_EQ(HelpContextOf(item), 55);
    }
    // A first stop cannot be the last one, and a last stop cannot be the first. With 4 stops the
    // first-stop menu is {t,t,t,f} and the last-stop menu is {f,t,t,t}.
    std::vector<bool> allButLast(std::size_t(stops), true), allButFirst(std::size_t(stops), true);
    allButLast.back() = false;
    allButFirst.front() = false;
    EXPECT_EQ(Enabled(FormMain->ItemFirstStop), allButLast);
    EXPECT_EQ(Enabled(FormMain->ItemLastStop), allButFirst);
    std::vector<bool> first(std::size_t(stops), false), last(std::size_t(stops), false);
    first.front() = true;
    last.back() = true;
    EXPECT_EQ(Checked(FormMain->ItemFirstStop), first);
    EXPECT_EQ(Checked(FormMain->ItemLastStop), last);
    // With no range chosen, From lists stops 0..n-2 with stop 0 current, and To lists stops 1..n-1
    // with index n-2, the last stop, current.
    EXPECT_EQ(FormMain->ComboBoxFrom->count(), stops - 1);
    EXPECT_EQ(FormMain->ComboBoxFrom->currentIndex(), 0);
    EXPECT_EQ(FormMain->ComboBoxTo->count(), stops - 1);
    EXPECT_EQ(FormMain->ComboBoxTo->currentIndex(), stops - 2);

    // A day selected in the calendar survives the choice of a route with
    // days in the same year; the days button says so.
    int year = 0, week = 0, weekday = 0;
    // Converts the sample's first date into the ISO year, week and weekday that SelectDay takes.
    qdb_date_to_week(options.from, &year, &week, &weekday);
    SelectDay(year, week, weekday);
    Choose(plan.routes.back().directory);
    EXPECT_EQ(IsDaySelected(year, week, weekday), 1);
    EXPECT_EQ(FormMain->BitBtnDaysSelected->text(), "1 day selected: 2020/12/01");
    EXPECT_FALSE(RegraphTrajectoryOnly);
    EXPECT_EQ(StopCount, static_cast<int>(plan.routes.back().modules.size()));

    // The keyboard chooses as the mouse does.
    QListWidget *list = FormMain->LineRouteListBox;
    list->setFocus();
    // Each key press is followed by processEvents so that queued handlers run before LineCode and
    // RouteCode are read.
    QTest::keyClick(list, Qt::Key_Home);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(LineCode + RouteCode, EntryCode(list->item(0)->text()));
    QTest::keyClick(list, Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_EQ(LineCode + RouteCode, EntryCode(list->item(1)->text()));
}

TEST_F(NavigatorWindowTest, DamagedFirstDaysLeaveAUsableRoute)
{
    // The damaged sample lists four more entries than the plan has for this route, and the route
    // still loads its stops.
    const sample::Plan plan = OpenSample(true);
    const sample::LineRoute &route = plan.routes.front();
    // No box: the damaged days are skipped while scanning and choosing.
    Choose(route.directory);
    EXPECT_EQ(FormMain->DayDBaseFileListBox->count(), static_cast<int>(PlannedDays(plan, route.index).size()) + 4);
    EXPECT_TRUE(FormMain->BitBtnDaysSelected->isEnabled());
    EXPECT_EQ(FormMain->ItemFirstStop->actions().size(), static_cast<int>(route.modules.size()));
    EXPECT_EQ(FormMain->LabelLine->text().toStdString(), route.line);
}

TEST_F(NavigatorWindowTest, AFailedChoiceResetsTheWholeSelection)
{
    const sample::Plan plan = OpenSample();
    Choose(plan.routes.front().directory);
    int year = 0, week = 0, weekday = 0;
    qdb_date_to_week(options.from, &year, &week, &weekday);
    SelectDay(year, week, weekday);
    // A first stop other than 0 and a visible page control are set so that the reset below can be
    // seen.
    FormMain->StopItemClick(FormMain->ItemFirstStop->actions()[2]);
    FormMain->PageControl->setVisible(true);

    // The other route's files are damaged after the scan listed it.
    const fs::path other = fs::path(options.out) / plan.routes.back().directory;
    // Every file of the other route is overwritten after the scan listed it, so only the choice
    // fails.
    for (const fs::directory_entry &file : fs::directory_iterator(other))
        ASSERT_TRUE(WriteFileBytes(file.path(), "damaged"));
    Choose(plan.routes.back().directory);

    EXPECT_EQ(FormMain->DayDBaseFileListBox->count(), 0);
    EXPECT_EQ(FormMain->LabelLine->text(), "");
    EXPECT_EQ(FormMain->LabelRoute->text(), "");
    EXPECT_TRUE(FormMain->ItemFirstStop->actions().isEmpty());
    EXPECT_TRUE(FormMain->ItemLastStop->actions().isEmpty());
    EXPECT_EQ(FormMain->ComboBoxFrom->count(), 0);
    EXPECT_EQ(FormMain->ComboBoxTo->count(), 0);
    EXPECT_FALSE(FormMain->BitBtnDaysSelected->isEnabled());
    EXPECT_EQ(FormMain->BitBtnDaysSelected->text(), "No days selected");
    EXPECT_FALSE(FormMain->PageControl->isVisible());
    EXPECT_EQ(FormMain->GroupBoxDayDBaseFile->title(), "No base-file selected");
    EXPECT_EQ(IsDaySelected(year, week, weekday), 0) << "the calendar is empty";
    EXPECT_EQ(FirstYear, 0);
    EXPECT_EQ(DaysSelectedText, "0 days selected");
    EXPECT_EQ(LineCode, "");
    EXPECT_EQ(RouteCode, "");
    EXPECT_TRUE(LineRouteDirectory.empty());
    EXPECT_EQ(StopCount, 0);
    EXPECT_EQ(FirstStopIndex, 0);
    EXPECT_EQ(LastStopIndex, 0);
    EXPECT_EQ(CurrentBaseFile, nullptr);

    // The state is usable: the Select menu and the days button know there is
    // nothing, and the first route can be chosen again.
    FormMain->ItemSelectClick();
    EXPECT_FALSE(FormMain->ItemDates->isEnabled());
    FormMain->ItemDatesClick();
    EXPECT_FALSE(DataViewed);
    // Choosing a valid route again after the reset works as it did the first time.
    Choose(plan.routes.front().directory);
    EXPECT_EQ(StopCount, static_cast<int>(plan.routes.front().modules.size()));
    EXPECT_TRUE(FormMain->BitBtnDaysSelected->isEnabled());
}

TEST_F(NavigatorWindowTest, AVirtualRouteListsTheDatesOfItsMembersAndStaysOpen)
{
    const sample::Plan plan = OpenSample();
    const sample::LineRoute &route = plan.routes.front();
    const std::vector<std::string> memberDays = PlannedDays(plan, route.index);
    // The virtual route runs the first three stops of the member route from
    // its second day on.
    const std::int32_t from = DateToInt(DATE_AS_YYYYMMDD, memberDays[1], true);
    WriteVirtualRoute(options.out, "9", "1", {"VA", "VB", "VC"},
                      {{route.line, route.route, 3, from, -1}});
    // The change handler rescans the same directory, so the new virtual route is listed.
    FormMain->DirectoryListBoxChange(); // scanned again
    ASSERT_EQ(FormMain->LineRouteListBox->count(), static_cast<int>(plan.routes.size()) + 1);
    EXPECT_EQ(FormMain->LineRouteListBox->findItems("_______9 _______1 VA-VC", Qt::MatchExactly).size(), 1);

    Choose("_______9_______1");
    QStringList expected;
    // The expected entries start at index 1 because the member route is used from its second day
    // on.
    for (std::size_t i = 1; i < memberDays.size(); i++)
        expected << QString::fromStdString(memberDays[i]);
    EXPECT_EQ(Texts(FormMain->DayDBaseFileListBox), expected);
    ASSERT_NE(CurrentBaseFile, nullptr);
    // A non-negative virtual count shows that the base file is still open as a virtual route.
    EXPECT_GE(qdb_virtual_count(CurrentBaseFile), 0) << "the virtual route stays open";
    EXPECT_EQ(StopCount, 3);
    EXPECT_EQ(FormMain->ComboBoxTo->currentText(), "V stop 2");
    EXPECT_TRUE(FormMain->BitBtnDaysSelected->isEnabled());
    EXPECT_EQ(FirstYear, 2020);

    // A line route again: the virtual route is closed.
    Choose(route.directory);
    EXPECT_EQ(CurrentBaseFile, nullptr);
}

// ---- Stops ----

TEST_F(NavigatorWindowTest, StopSubmenusAndComboBoxesFollowTheChosenRange)
{
    // Ten stops, with one name containing "&", to check ranges and the escaping of menu text.
    std::vector<std::string> shortNames = ShortNames(10);
    builder::BaseFileDescription day = RouteDay("12", "1", 20120620, shortNames);
    day.modules[5].name = "Market & Hall";
    WriteDay(dir.path(), day);
    FormMain->DirectoryListBox->SetDirectory(dir.path());
    Choose("______12_______1");
    QStringList names;
    for (const builder::ModuleDescription &module : day.modules)
        names << QString::fromStdString(module.name);

    // First stop 3 of 10: last-stop items 0..3 disabled, ComboBoxTo lists 4..9.
    FormMain->ItemFirstStop->actions()[3]->trigger();
    EXPECT_EQ(FirstStopIndex, 3);
    EXPECT_EQ(Enabled(FormMain->ItemLastStop),
              (std::vector<bool>{false, false, false, false, true, true, true, true, true, true}));
    EXPECT_EQ(Checked(FormMain->ItemFirstStop),
              (std::vector<bool>{false, false, false, true, false, false, false, false, false, false}));
    EXPECT_EQ(Texts(FormMain->ComboBoxTo), names.mid(4));
    // To lists stops 4..9, so index 5 is stop 9: the last stop stays where it was.
    EXPECT_EQ(FormMain->ComboBoxTo->currentIndex(), 5);
    // From always starts at stop 0, so its index equals the first stop, which is 3.
    EXPECT_EQ(FormMain->ComboBoxFrom->currentIndex(), 3);

    // Then last stop 7 in ComboBoxTo (its entry 3): ComboBoxFrom lists 0..6,
    // ComboBoxTo selects index 3.
    FormMain->ComboBoxStopRangeSelect(FormMain->ComboBoxTo, 3);
    EXPECT_EQ(LastStopIndex, 7);
    EXPECT_EQ(Texts(FormMain->ComboBoxFrom), names.mid(0, 7));
    EXPECT_EQ(FormMain->ComboBoxTo->currentIndex(), 3);
    // First stops from 7 on are disabled because they are not before the last stop.
    EXPECT_EQ(Enabled(FormMain->ItemFirstStop),
              (std::vector<bool>{true, true, true, true, true, true, true, false, false, false}));
    EXPECT_TRUE(FormMain->ItemLastStop->actions()[7]->isChecked());
    EXPECT_FALSE(FormMain->ItemLastStop->actions()[9]->isChecked());

    // A name with "&" shows it in both places.
    EXPECT_EQ(FormMain->ComboBoxFrom->itemText(5), "Market & Hall");
    // A menu shows "&" as a mnemonic marker unless it is doubled; a combo box item shows the text
    // as it is.
    EXPECT_EQ(FormMain->ItemFirstStop->actions()[5]->text(), "Market && Hall");

    // ComboBoxFrom's entry i is the first-stop item i.
    FormMain->ComboBoxStopRangeSelect(FormMain->ComboBoxFrom, 1);
    EXPECT_EQ(FirstStopIndex, 1);
    EXPECT_EQ(LastStopIndex, 7);
    // To now lists stops 2..9, so last stop 7 is at index 7 - 2 = 5.
    EXPECT_EQ(Texts(FormMain->ComboBoxTo), names.mid(2));
    EXPECT_EQ(FormMain->ComboBoxTo->currentIndex(), 5);
}

// ---- Regeneration ----

TEST_F(NavigatorWindowTest, RegeneratedWindowsKeepTheirPlaceAndSize)
{
    const sample::Plan plan = OpenSample();
    const sample::LineRoute &route = plan.routes.front();
    Choose(route.directory);
    // The route's days chosen in the calendar: every visible window computes anew from now on.
    std::vector<std::int32_t> dates;
    for (const sample::PlannedDay &day : plan.days)
        if (day.route == route.index)
            dates.push_back(day.date);
    // The zero-delay timer fires inside the calendar's modal loop, which starts when the button is
    // clicked below. It selects the days and then clicks Done.
    QTimer::singleShot(0, FormCalendar, [dates] {
        for (std::int32_t date : dates) {
            int year = 0, week = 0, weekday = 0;
            qdb_date_to_week(date, &year, &week, &weekday);
            SelectDay(year, week, weekday);
        }
        QTest::mouseClick(FormCalendar->BitBtnDone(), Qt::LeftButton);
    });
    // If the lambda never closes the calendar, the 5-second reject ends the modal loop so the test
    // cannot hang.
    QTimer::singleShot(5000, FormCalendar, &QDialog::reject);
    FormMain->BitBtnDaysSelected->click();
    ASSERT_FALSE(RegraphTrajectoryOnly);

    // Two analysis windows and the help tester beside the main window, each
    // put somewhere by the user: through the window system, so that the
    // program has given none of them a place.
    const std::vector<QWidget *> windows = {FormMain, FormTest, FormDelays, FormAvailable};
    for (QWidget *window : windows)
        window->show();
    QApplication::processEvents();
    std::vector<QRect> places;
    for (std::size_t i = 0; i < windows.size(); i++) {
        const int n = static_cast<int>(i);
        // Each window gets its own place and size. For example, n = 1 is at (150,110) and is 30
        // wider and 20 taller than it was.
        places.emplace_back(QPoint(60 + 90 * n, 40 + 70 * n), windows[i]->size() + QSize(10 + 20 * n, 10 + 10 * n));
        // Placing windows through their native handles, as a window manager would, leaves WA_Moved
        // unset; the assertions below check this.
        windows[i]->windowHandle()->setGeometry(places.back());
    }
    QApplication::processEvents();
    for (std::size_t i = 0; i < windows.size(); i++)
        ASSERT_EQ(PlaceText(windows[i]->geometry()), PlaceText(places[i])) << windows[i]->objectName().toStdString();
    ASSERT_FALSE(FormMain->testAttribute(Qt::WA_Moved));
    ASSERT_FALSE(FormTest->testAttribute(Qt::WA_Moved));

    // The corner-placing manager is installed only after the windows are placed. From then on, any
    // window that loses its place on a show lands at (0,0) and fails the place check.
    CornerPlacingWindowManager windowManager;
    for (QWidget *window : windows)
        window->installEventFilter(&windowManager);
    const struct {
        const char *change;
        std::function<void()> make;
    } changes[] = {
        {"another first stop in the Select menu", [] { FormMain->ItemFirstStop->actions()[1]->trigger(); }},
        {"OK in the error limits",
         [] {
             // Inside the error-limits dialog's modal loop, enters 45 and presses OK, which
             // changes a limit and regenerates the analyses.
             QTimer::singleShot(0, FormErrorLimits, [] {
                 auto *dialog = static_cast<TFormErrorLimits *>(FormErrorLimits);
                 dialog->EditMaxAbsoluteError->setText("45");
                 dialog->BitBtnOK->click();
             });
             QTimer::singleShot(5000, FormErrorLimits, [] { static_cast<QDialog *>(FormErrorLimits)->reject(); });
             FormMain->ItemSettingsClick();
             FormMain->ItemErrorLimits->trigger();
         }},
        {"a first stop in the combo box", [] { FormMain->ComboBoxStopRangeSelect(FormMain->ComboBoxFrom, 2); }},
    };
    // Each change must show the main window and the help tester again, proving they were
    // regenerated. It must also leave every window visible at the place set above.
    for (const auto &c : changes) {
        SCOPED_TRACE(c.change);
        windowManager.shown.clear();
        c.make();
        QApplication::processEvents();
        EXPECT_TRUE(windowManager.shown.contains("FormMain")) << "the main window is shown again";
        EXPECT_TRUE(windowManager.shown.contains("FormTest"));
        for (std::size_t i = 0; i < windows.size(); i++) {
            EXPECT_TRUE(windows[i]->isVisible()) << windows[i]->objectName().toStdString();
            EXPECT_EQ(PlaceText(windows[i]->geometry()), PlaceText(places[i]))
                << windows[i]->objectName().toStdString();
        }
    }
    // The error-limits change and the last stop change both took effect.
    EXPECT_EQ(MaxAbsoluteDistanceTolerance, 45);
    EXPECT_EQ(FirstStopIndex, 2);
    for (QWidget *window : windows)
        window->removeEventFilter(&windowManager);
}

// ---- Select menu, days and departure times ----

TEST_F(NavigatorWindowTest, AnotherCompanyShowsItsOwnDaysInTheCalendar)
{
    // Two companies over the same two ISO years: the first with days early
    // in 2019 and one in 2020, the second with one of the first's days and
    // its latest days late in 2020.
    const fs::path first = dir / "first", second = dir / "second";
    for (int date : {20190107, 20190108, 20190109, 20200106})
        WriteDay(first, RouteDay("12", "1", date, ShortNames(3)));
    for (int date : {20190108, 20201116, 20201117})
        WriteDay(second, RouteDay("34", "2", date, ShortNames(3)));
    // Turns a yyyymmdd date into the ISO triple that SelectDay and IsDaySelected take.
    const auto dayOf = [](int date) {
        struct {
            int year = 0, week = 0, weekday = 0;
        } day;
        qdb_date_to_week(date, &day.year, &day.week, &day.weekday);
        return day;
    };
    // The calendar as the days button opens it: what happens there, then Done.
    const auto openCalendar = [](const std::function<void()> &there) {
        QTimer::singleShot(0, FormCalendar, [there] {
            there();
            QTest::mouseClick(FormCalendar->BitBtnDone(), Qt::LeftButton);
        });
        QTimer::singleShot(5000, FormCalendar, &QDialog::reject);
        FormMain->BitBtnDaysSelected->click();
    };

    // In the first company the user scrolls back to its first days and selects two.
    FormMain->DirectoryListBox->SetDirectory(first);
    Choose(Code("12", "1"));
    int selectedPixels = 0;
    openCalendar([&] {
        // Scrolls the calendar to column 1 so the early 2019 days are in view before they are
        // selected and the viewport is grabbed.
        FormCalendar->DrawGridCalendar()->SetLeftCol(1);
        for (int date : {20190107, 20190108}) {
            const auto day = dayOf(date);
            SelectDay(day.year, day.week, day.weekday);
        }
        selectedPixels = SelectedDayPixels(FormCalendar->DrawGridCalendar()->viewport()->grab().toImage());
    });
    // Two selected days show as a range on the days button.
    ASSERT_EQ(FormMain->BitBtnDaysSelected->text().toStdString(), "2 days selected between 2019/01/07 and 2019/01/08");
    ASSERT_GT(selectedPixels, 0) << "a selected day shows in red";

    // Another company: its route chosen, the calendar shows its days and no
    // day of the first company.
    FormMain->DirectoryListBox->SetDirectory(second);
    // Changing the company alone clears the days button before any route is chosen.
    EXPECT_EQ(FormMain->BitBtnDaysSelected->text().toStdString(), "No days selected");
    Choose(Code("34", "2"));
    EXPECT_EQ(FormMain->BitBtnDaysSelected->text().toStdString(), "0 days selected");
    for (int date : {20190107, 20190108}) {
        const auto day = dayOf(date);
        EXPECT_EQ(IsDaySelected(day.year, day.week, day.weekday), 0) << date;
    }
    EXPECT_TRUE(RegraphTrajectoryOnly) << "no day is selected";
    // The second company's days run from 2019 to 2020, so the calendar spans both years.
    EXPECT_EQ(FirstYear, 2019);
    EXPECT_EQ(LastYear, 2020);

    std::int32_t leftColumn = 0, visibleColumns = 0;
    QString label;
    openCalendar([&] {
        leftColumn = FormCalendar->DrawGridCalendar()->LeftCol();
        visibleColumns = FormCalendar->DrawGridCalendar()->VisibleWeekColumns();
        label = FormCalendar->LabelDaysSelected()->text();
        selectedPixels = SelectedDayPixels(FormCalendar->DrawGridCalendar()->viewport()->grab().toImage());
    });
    // 2019 has 52 ISO weeks: 2020/11/17 (week 47 of 2020) is column 52 + 47.
    const std::int32_t latestColumn = 52 + 47;
    EXPECT_LE(leftColumn, latestColumn);
    // The visible columns must include the latest day's column, so the calendar opens scrolled to
    // the second company's days.
    EXPECT_GE(leftColumn + visibleColumns - 1, latestColumn) << "the latest day is in view";
    EXPECT_EQ(label.toStdString(), "0 days selected");
    EXPECT_EQ(selectedPixels, 0) << "no day shows as selected";
    EXPECT_EQ(FormMain->BitBtnDaysSelected->text().toStdString(), "0 days selected");
}

// ---- Select menu, days and departure times ----

TEST_F(NavigatorWindowTest, SelectMenuAndDaysButtonNeedADayList)
{
    // Stale text on the button shows that the Select menu click rewrites it.
    FormMain->BitBtnDaysSelected->setText("stale");
    FormMain->ItemSelectClick();
    EXPECT_FALSE(FormMain->ItemDates->isEnabled());
    EXPECT_FALSE(FormMain->ItemFirstStop->menuAction()->isEnabled());
    EXPECT_FALSE(FormMain->ItemLastStop->menuAction()->isEnabled());
    EXPECT_FALSE(FormMain->ItemDriver->isEnabled());
    EXPECT_EQ(FormMain->BitBtnDaysSelected->text(), "No days selected");
    // Without a day list the dates item does nothing: no calendar, and DataViewed stays false.
    FormMain->ItemDatesClick();
    EXPECT_FALSE(FormCalendar->isVisible());
    EXPECT_FALSE(DataViewed) << "the calendar did not open";

    const sample::Plan plan = OpenSample();
    Choose(plan.routes.front().directory);
    FormMain->ItemSelectClick();
    EXPECT_TRUE(FormMain->ItemDates->isEnabled());
    EXPECT_TRUE(FormMain->ItemFirstStop->menuAction()->isEnabled());
    EXPECT_FALSE(FormMain->ItemDriver->isEnabled());

    // The calendar opens; a day chosen there shows on the days button.
    int year = 0, week = 0, weekday = 0;
    qdb_date_to_week(20201202, &year, &week, &weekday);
    QTimer::singleShot(0, FormCalendar, [year, week, weekday] {
        SelectDay(year, week, weekday);
        QTest::mouseClick(FormCalendar->BitBtnDone(), Qt::LeftButton);
    });
    QTimer::singleShot(5000, FormCalendar, &QDialog::reject); // never blocks the test run
    FormMain->BitBtnDaysSelected->click();
    EXPECT_FALSE(FormCalendar->isVisible());
    EXPECT_EQ(FormMain->BitBtnDaysSelected->text(), "1 day selected: 2020/12/02");
    EXPECT_TRUE(DataViewed);
    EXPECT_FALSE(RegraphTrajectoryOnly);
}

TEST_F(NavigatorWindowTest, DepartureTimesComeFromTheTimesPopup)
{
    // OK in the popup sets the window.
    QTimer::singleShot(0, FormTimes, [] {
        FormTimes->EditEarliest()->setText("7:05");
        FormTimes->EditLatest()->setText("09:30");
        QTest::mouseClick(FormTimes->BitBtnOK(), Qt::LeftButton);
    });
    QTimer::singleShot(5000, FormTimes, &QDialog::reject);
    FormMain->BitBtnLatestTime->click();
    // 7:05 is 7*3600 + 5*60 = 25500 seconds, and 9:30 is 32400 + 1800 = 34200.
    EXPECT_EQ(EarliestDeparture, 25500);
    EXPECT_EQ(LatestDeparture, 34200);
    // Times are shown as zero-padded hh:mm.
    EXPECT_EQ(FormMain->BitBtnEarliestTime->text(), "07:05");
    EXPECT_EQ(FormMain->BitBtnLatestTime->text(), "09:30");

    // 23415 = 6*3600 + 30*60 + 15, shown with seconds because they are not zero. 108000 is 30
    // hours, shown as "30:00" without wrapping at 24.
    FormMain->SetTimeRange(23415, 108000);
    EXPECT_EQ(FormMain->BitBtnEarliestTime->text(), "06:30:15");
    EXPECT_EQ(FormMain->BitBtnLatestTime->text(), "30:00");

    // Only a changed window regenerates the analyses: the delays window
    // collects again, under the progress window.
    ShowCounter counter;
    FormDelays->show();
    QCoreApplication::processEvents(); // its first collection
    FormProgress->installEventFilter(&counter);
    // The same range as before does not show the progress window; a changed range shows it once.
    FormMain->SetTimeRange(23415, 108000);
    EXPECT_EQ(counter.shown, 0);
    FormMain->SetTimeRange(0, 108000);
    EXPECT_EQ(counter.shown, 1);
    FormProgress->removeEventFilter(&counter);
    FormDelays->hide();

    // From > To is the caller's error.
    MessageRecorder recorder;
    // From > To makes the program's assertion box appear and then abort; the recorder catches the
    // box and the test catches the exception.
    EXPECT_THROW(FormMain->SetTimeRange(200, 100), ProgramAborted);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_NE(recorder.boxes()[0].text.find("expression From <= To"), std::string::npos);
    // The departure window keeps the values from the last accepted call, (0, 108000).
    EXPECT_EQ(EarliestDeparture, 0);
}

// ---- Day list ----

TEST_F(NavigatorWindowTest, MouseOverADayTellsWhereItIsStored)
{
    WriteDay(dir.path(), RouteDay("12", "1", 20120620, ShortNames(3)));
    FormMain->DirectoryListBox->SetDirectory(dir.path());
    Choose("______12_______1");
    QListWidget *list = FormMain->DayDBaseFileListBox;
    ASSERT_EQ(list->count(), 1);
    // The list is made tall enough for the point (5,190) below to be empty space under the single
    // entry.
    list->resize(300, 200);

    // Moving the mouse over the entry's centre fills the status bar panel with the entry and its
    // file name.
    QTest::mouseMove(list->viewport(), list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(FormMain->StatusBarPanel0->text(), "Data for 2012/06/20, week 25, Wed (Wednesday week 25) is stored in "
                                                 "file T______12_______1_2012_252.qdb");
    FormMain->DayDBaseFileListBoxMouseMove(QPoint(5, 190));
    EXPECT_EQ(FormMain->StatusBarPanel0->text(), "") << "below the last entry";
    // Maps the entry text to the full path of its base file inside the route directory.
    EXPECT_EQ(FormMain->DayFileName("2012/06/20, week 25, Wed"),
              (dir.path() / "______12_______1" / "T______12_______1_2012_252.qdb").string());
}

// ---- File > Open ----

TEST_F(NavigatorWindowTest, OpeningABaseFileSelectsItsRouteAndDay)
{
    const sample::Plan plan = OpenSample();
    const sample::LineRoute &route = plan.routes.back();
    const std::vector<std::string> days = PlannedDays(plan, route.index);
    const std::int32_t date = DateToInt(DATE_AS_YYYYMMDD, days[2], true);
    // The path of the base file for that route and date, the same kind of path the scan reads.
    const fs::path file =
        qdb_filename((fs::path(options.out) / route.directory).c_str(), route.line.c_str(), route.route.c_str(), date);
    // The directory list is moved away first, so the open must bring it back to the company.
    FormMain->DirectoryListBox->SetDirectory(dir.path());

    // Through the dialog, as the user does it.
    FormMain->OpenDialog->setDirectory(dir.path().c_str());
    // Inside the file dialog's modal loop, selects the file and accepts, as a user would.
    QTimer::singleShot(0, FormMain->OpenDialog, [file] {
        FormMain->OpenDialog->selectFile(QString::fromStdString(file.string()));
        static_cast<QDialog *>(FormMain->OpenDialog)->accept();
    });
    QTimer::singleShot(5000, FormMain->OpenDialog, &QDialog::reject);
    FormMain->ItemOpen->trigger();

    EXPECT_EQ(FormMain->DirectoryListBox->Directory(), fs::path(options.out));
    ASSERT_NE(FormMain->LineRouteListBox->currentItem(), nullptr);
    EXPECT_TRUE(FormMain->LineRouteListBox->currentItem()->text().startsWith(
        QString::fromStdString(LineRouteKey(route.directory))));
    EXPECT_EQ(LineCode + RouteCode, route.directory);
    ASSERT_NE(FormMain->DayDBaseFileListBox->currentItem(), nullptr);
    EXPECT_EQ(FormMain->DayDBaseFileListBox->currentItem()->text().toStdString(), days[2]);
    EXPECT_TRUE(FormMain->DayDBaseFileListBox->currentItem()->isSelected());

    // Again from within the same company, a relative path for another route.
    const sample::LineRoute &first = plan.routes.front();
    const std::vector<std::string> firstDays = PlannedDays(plan, first.index);
    const std::int32_t firstDate = DateToInt(DATE_AS_YYYYMMDD, firstDays[0], true);
    // A path relative to the working directory, to show that OpenBaseFile also accepts a relative
    // path.
    const fs::path relative = fs::path(qdb_filename((fs::path(options.out) / first.directory).c_str(),
                                                    first.line.c_str(), first.route.c_str(), firstDate))
                                  .lexically_relative(fs::current_path());
    FormMain->OpenBaseFile(relative);
    EXPECT_EQ(LineCode + RouteCode, first.directory);
    EXPECT_EQ(FormMain->DayDBaseFileListBox->currentItem()->text().toStdString(), firstDays[0]);
}

TEST_F(NavigatorWindowTest, OpeningAFileOutsideTheLayoutOrDamagedChangesNothing)
{
    // The day is written once in its route layout and once under a directory that is not a route
    // directory.
    WriteDay(dir.path(), RouteDay("12", "1", 20120620, ShortNames(3)));
    const builder::BaseFileDescription day = RouteDay("12", "1", 20120620, ShortNames(3));
    const fs::path file = DayFile(dir.path(), day);
    const fs::path elsewhere = dir / "company" / "not-a-route" / file.filename();
    WriteDayTo(day, elsewhere);
    // A damaged file next to the valid day in the route directory.
    const fs::path damaged = dir / "______12_______1" / "T______12_______1_2012_253.qdb";
    ASSERT_TRUE(WriteFileBytes(damaged, "damaged"));
    // The directory before each open, which no case may change.
    const fs::path before = FormMain->DirectoryListBox->Directory();

    // A file that does not load is reported with its name and the reason;
    // one outside the layout loads and is passed over.
    const struct {
        fs::path path;
        bool reported;
    } cases[] = {{elsewhere, false}, {damaged, true}, {dir / "missing.qdb", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.string());
        MessageRecorder messages;
        FormMain->OpenBaseFile(c.path);
        EXPECT_EQ(FormMain->DirectoryListBox->Directory(), before);
        EXPECT_EQ(LineCode, "");
        ASSERT_EQ(messages.boxes().size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(messages.boxes()[0].caption, "Processing Error in TFormMain::ItemOpenClick");
            // rfind from position 0 equal to 0 means the text begins with the expected prefix,
            // followed by the loader's reason.
            EXPECT_EQ(messages.boxes()[0].text.rfind("Cannot open base file \"" + c.path.string() + "\":\nqdb_load: ", 0),
                      0u)
                << messages.boxes()[0].text;
        }
    }

    // Through the dialog, as the user does it.
    MessageRecorder messages;
    // The same damaged file opened through the dialog is also reported, and the message names its
    // path.
    FormMain->OpenDialog->setDirectory(damaged.parent_path().c_str());
    QTimer::singleShot(0, FormMain->OpenDialog, [damaged] {
        FormMain->OpenDialog->selectFile(QString::fromStdString(damaged.string()));
        static_cast<QDialog *>(FormMain->OpenDialog)->accept();
    });
    QTimer::singleShot(5000, FormMain->OpenDialog, &QDialog::reject);
    FormMain->ItemOpen->trigger();
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_NE(messages.boxes()[0].text.find(damaged.string()), std::string::npos) << messages.boxes()[0].text;
}

} // namespace
