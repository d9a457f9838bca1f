// The main window and the program's windows on the offscreen platform: the
// windows in their order, the menus and their enabling, help, hints, the
// experimental items, settings at first showing and at exit, regeneration
// and the exit question.
#include "analysis/FormGrossNet.h"
#include "app/Calendar.h"
#include "app/EditTripComment.h"
#include "app/EditVirtualRoute.h"
#include "app/VirtualBasics.h"
#include "basics/Help.h"
#include "app/MainScreen.h"
#include "app/MainShell.h"
#include "app/Screen.h"
#include "app/ScreenTable.h"
#include "basics/SelectionState.h"
#include "basics/Settings.h"
#include "app/Times.h"
#include "graphs/GraphWindow.h"
#include "graphs/Progress.h"
#include "graphs/StringGrid.h"
#include "platform/HelpTags.h"
#include "platform/HelpWindow.h"
#include "platform/QtSettingsStore.h"
#include "reports/EditFieldSelection.h"
#include "reports/EditReport.h"
#include "support/MessageRecorder.h"
#include "support/TempDir.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTabWidget>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using testing_support::MessageRecorder;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// Stands in for the help viewer: it only records each requested topic, in call order, so tests can
// compare the exact topics asked for without opening a help window.
class RecordingViewer : public HelpViewer {
public:
    // Returning true reports every topic as displayed, whatever it names.
    bool DisplayTopic(const std::string &topic) override
    {
        topics.push_back(topic);
        return true;
    }
    // Compared as a whole vector in the F1 test, so both the order and the count of requests
    // matter.
    std::vector<std::string> topics;
};

// Counts the show events of watched windows, in order.
class ShowRecorder : public QObject {
public:
    // Returning false lets the show event still reach the window; the filter only observes.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            shown.push_back(watched->objectName());
        return false;
    }
    // Holds object names, so the comparisons rely on each window's objectName, which the first
    // test checks against the window table.
    QStringList shown;
};

// Clears the stored program settings through a fresh store; the fixture does this before and after
// each test so values one test writes cannot reach the next.
void ClearProgramSettings()
{
    OpenProgramSettings()->settings().clear();
}

// A fresh program: settings, selection and the stored settings at their
// start, every window created; all destroyed again at the end.
class MainWindowTest : public ::testing::Test {
protected:
    // Globals and stored settings are reset before the windows are created, and the recording
    // viewer is installed first. CreateForms gets an argument list with no ShowTestMenu, so the
    // Test menu item stays hidden.
    void SetUp() override
    {
        ResetSettings();
        ResetSelectionState();
        ClearProgramSettings();
        previousViewer = SetHelpViewer(&viewer);
        CreateForms({"quelbar"});
    }
    // DestroyForms runs before the stored settings are cleared because destroying the windows
    // writes the settings at exit, as the settings test shows; clearing first would leave those
    // values behind for the next test.
    void TearDown() override
    {
        DestroyForms();
        SetHelpViewer(previousViewer);
        ResetSettings();
        ResetSelectionState();
        ClearProgramSettings();
    }

    // The main window shown and through its first painting.
    void ShowMain()
    {
        // FormPaint is called directly so the work tied to the first painting, such as routing F1
        // to help, starts without waiting for a paint event.
        FormMain->show();
        FormMain->FormPaint();
    }

    RecordingViewer viewer;
    // Saved in SetUp and put back in TearDown.
    HelpViewer *previousViewer = nullptr;
};

TEST_F(MainWindowTest, AllWindowsAreCreatedInOrderWithTheirCaptions)
{
    // The creation order, written out here apart from the program's table:
    // each window's name and the variable the program reaches it through.
    const std::vector<std::pair<const char *, QWidget *>> expected = {
        {"FormMain", FormMain},
        {"FormTrajectoryGraph", FormTrajectoryGraph},
        {"FormCalendar", FormCalendar},
        {"FormTimes", FormTimes},
        {"FormDeviations", FormDeviations},
        {"FormDelays", FormDelays},
        {"FormPart", FormPart},
        {"FormGrossNet", FormGrossNet},
        {"FormFeas", FormFeas},
        {"FormPass", FormPass},
        {"FormSpeed", FormSpeed},
        {"FormAbout", FormAbout},
        {"FormProgress", FormProgress},
        {"FormRegularity", FormRegularity},
        {"FormPassengers", FormPassengers},
        {"FormRegDay", FormRegDay},
        {"FormCollect", FormCollect},
        {"FormAvailable", FormAvailable},
        {"FormPassDay", FormPassDay},
        {"FormGraphs", FormGraphs},
        {"FormErrorLimits", FormErrorLimits},
        {"FormAdjustTDSA", FormAdjustTDSA},
        {"FormPassingMoments", FormPassingMoments},
        {"FormEditVirtualRoute", FormEditVirtualRoute},
        {"FormVirtualBasics", FormVirtualBasics},
        {"FormQuality", FormQuality},
        {"FormEditReport", FormEditReport},
        {"FormMakeReport", FormMakeReport},
        {"FormSetGraphFontSize", FormSetGraphFontSize},
        {"FormGraphWindowSize", FormGraphWindowSize},
        {"FormEditFieldSelection", FormEditFieldSelection},
        {"FormMap", FormMap},
        {"FormEnterCoordinates", FormEnterCoordinates},
        {"FormEditPunctualityClasses", FormEditPunctualityClasses},
        {"FormEditTripComment", FormEditTripComment},
        {"FormTest", FormTest},
        {"FormSourceDetails", FormSourceDetails},
    };
    // ScreenForms gives the windows in creation order, so index i must match row i of both the
    // expected list and SCREEN_WINDOWS.
    const QList<QWidget *> &forms = ScreenForms();
    // Both the created list and the table count must equal the 37 expected entries; these ASSERTs
    // keep the indexing in the loop below in range.
    ASSERT_EQ(static_cast<std::size_t>(forms.size()), expected.size());
    ASSERT_EQ(SCREEN_WINDOW_COUNT, expected.size());
    for (std::size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE(expected[i].first);
        // QList is indexed with qsizetype, hence the cast.
        QWidget *form = forms[static_cast<qsizetype>(i)];
        EXPECT_EQ(form, expected[i].second);
        EXPECT_EQ(form->objectName().toStdString(), expected[i].first);
        // The table row's variable field must spell the global's name.
        EXPECT_EQ(SCREEN_WINDOWS[i].variable, std::string(expected[i].first));
        // A built window's own caption is the one the table (and so the Window menu) gives.
        EXPECT_EQ(form->windowTitle().toStdString(), SCREEN_WINDOWS[i].caption);
        // Each form is a top-level window, not a child of the main window.
        EXPECT_TRUE(form->isWindow());
        EXPECT_FALSE(form->isVisible()) << "creating a window does not show it";
        // Only the main window ends the program when it closes.
        EXPECT_EQ(form->testAttribute(Qt::WA_QuitOnClose), i == 0);
    }
    // Spot checks by position: index 0 is the main window, 2 and 3 the calendar and times, 5 the
    // delays window and 36 the last of the 37.
    EXPECT_EQ(forms[0], FormMain);
    EXPECT_EQ(FormMain->windowTitle(), "Quelbar Main Window");
    EXPECT_EQ(forms[2], FormCalendar);
    EXPECT_EQ(forms[3], FormTimes);
    // These four windows count as built.
    EXPECT_TRUE(IsBuiltForm(FormMain));
    EXPECT_TRUE(IsBuiltForm(FormCalendar));
    EXPECT_TRUE(IsBuiltForm(FormTimes));
    EXPECT_TRUE(IsBuiltForm(FormDelays));
    EXPECT_EQ(forms[5], FormDelays);
    EXPECT_EQ(forms[36], FormSourceDetails);
}

// Constructs TFormMain directly, outside the fixture, once for each argument list.
TEST(MainWindowArguments, TestMenuOnlyWithShowTestMenuFirst)
{
    const struct {
        const char *name;
        QStringList arguments;
        bool visible;
    } rows[] = {
        {"ShowTestMenu", {"quelbar", "ShowTestMenu"}, true},
        {"lower case", {"quelbar", "showtestmenu"}, false},
        {"second argument", {"quelbar", "x", "ShowTestMenu"}, false},
        {"no argument", {"quelbar"}, false},
    };
    // Only an exact-case ShowTestMenu as the first argument after the program name makes the item
    // visible; in every row the item stays in the menu bar, merely hidden.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TFormMain form(row.arguments);
        EXPECT_EQ(form.ItemTest->isVisible(), row.visible);
        EXPECT_TRUE(form.menuBar()->actions().contains(form.ItemTest));
    }
    // Without the fixture, this test resets the globals and stored settings itself so later tests
    // start fresh.
    ResetSettings();
    ClearProgramSettings();
}

TEST_F(MainWindowTest, GraphMenuFollowsDaysDayListAndBuiltWindows)
{
    // A day count in the button text enables the items that work on a range of days.
    ShowMain();
    FormMain->BitBtnDaysSelected->setText("3 days selected between 2012/06/18 and 2012/06/20");
    // ItemGraphClick works out the enabling anew, so it must run again after every change below.
    FormMain->ItemGraphClick();
    // Only the built analysis windows can be opened.
    for (QAction *item : FormMain->ItemGraph->actions()) {
        // Submenus are checked separately below.
        if (item->menu())
            continue;
        // Exactly these eight items belong to built windows and are enabled; every other plain
        // item must be disabled.
        if (item == FormMain->ItemDelays || item == FormMain->ItemSpeed || item == FormMain->ItemHomogeneousPeriods ||
            item == FormMain->ItemGrossAndNet || item == FormMain->ItemAttainability ||
            item == FormMain->ItemPunctualityDeviations || item == FormMain->ItemPassingMoments ||
            item == FormMain->ItemAvailableData)
            EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();
        else
            EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
    }
    // A submenu whose items cannot be opened cannot be opened either.
    auto anyItemEnabled = [](QMenu *menu) {
        const QList<QAction *> items = menu->actions();
        return std::any_of(items.begin(), items.end(), [](QAction *item) { return item->isEnabled(); });
    };
    // A submenu's own action is enabled exactly when at least one of its items is.
    for (QMenu *submenu : {FormMain->ItemIrregularity, FormMain->ItemPassengerCounts}) {
        SCOPED_TRACE(submenu->objectName().toStdString());
        EXPECT_EQ(submenu->menuAction()->isEnabled(), anyItemEnabled(submenu));
    }
    {
        // One built window of the submenu is enough.
        QWidget regularity;
        // The global is pointed at a plain widget for a moment, then restored and recomputed so
        // the checks after this block start from the real state.
        QWidget *const savedRegularity = FormRegularity;
        FormRegularity = &regularity;
        FormMain->ItemGraphClick();
        EXPECT_TRUE(FormMain->ItemIrregularity->menuAction()->isEnabled());
        FormRegularity = savedRegularity;
        FormMain->ItemGraphClick();
    }

    // Built windows stand in for some of them.
    QWidget delays, quality, trajectory;
    QWidget *const savedDelays = FormDelays, *const savedQuality = FormQuality,
                   *const savedTrajectory = FormTrajectoryGraph;
    FormDelays = &delays;
    FormQuality = &quality;
    FormTrajectoryGraph = &trajectory;

    FormMain->ItemGraphClick();
    EXPECT_TRUE(FormMain->ItemDelays->isEnabled());
    // A built quality window is not enough: a report definition is needed as well.
    EXPECT_FALSE(FormMain->ItemQualityIndicators->isEnabled()) << "no report definition";
    EXPECT_FALSE(FormMain->ItemTrajectories->isEnabled()) << "no day entry selected";

    // No range of days, but one day entry selected: the range items go off while Trajectories
    // comes on.
    FormMain->BitBtnDaysSelected->setText(NO_DAYS_SELECTED);
    FormMain->DayDBaseFileListBox->addItem("2012/06/20, week 25, Wed");
    FormMain->DayDBaseFileListBox->item(0)->setSelected(true);
    FormMain->ItemGraphClick();
    EXPECT_FALSE(FormMain->ItemDelays->isEnabled());
    EXPECT_FALSE(FormMain->ItemIrregularity->menuAction()->isEnabled());
    EXPECT_TRUE(FormMain->ItemTrajectories->isEnabled());
    // The map also needs a day on display, not just a selected entry.
    EXPECT_FALSE(FormMain->ItemMap->isEnabled()) << "no day on display";

    // A zero count in the text disables the range items just as NO_DAYS_SELECTED does.
    FormMain->BitBtnDaysSelected->setText("0 days selected");
    FormMain->ItemGraphClick();
    EXPECT_FALSE(FormMain->ItemDelays->isEnabled());

    // A Graph item shows its window, not modally.
    FormMain->ItemTrajectories->trigger();
    EXPECT_TRUE(trajectory.isVisible());
    EXPECT_FALSE(trajectory.isModal());

    // Restores the real windows before TearDown destroys them.
    FormDelays = savedDelays;
    FormQuality = savedQuality;
    FormTrajectoryGraph = savedTrajectory;
}

TEST_F(MainWindowTest, ExitQuestionCancelKeepsTheProgramOkCloses)
{
    ShowMain();
    {
        // Scoped so its boxes count only this first close.
        MessageRecorder recorder;
        ASSERT_TRUE(FormMain->close()) << "nothing viewed: closes without a question";
        EXPECT_TRUE(recorder.boxes().empty());
    }
    ShowMain();
    // Once data has been viewed, closing asks the question.
    DataViewed = true;
    MessageRecorder recorder;
    // Answers are used in order: Cancel for the menu's Exit, then OK for close().
    recorder.Script({ANSWER_CANCEL, ANSWER_OK});
    FormMain->ItemExit->trigger();
    EXPECT_TRUE(FormMain->isVisible()) << "Cancel keeps the program running";
    EXPECT_TRUE(FormMain->close());
    EXPECT_FALSE(FormMain->isVisible());
    // One question per attempt, two in all.
    ASSERT_EQ(recorder.boxes().size(), 2u);
    for (const MessageBoxRequest &box : recorder.boxes()) {
        EXPECT_EQ(box.caption, "Are you sure");
        EXPECT_EQ(box.text, "Exit Quelbar?");
        // The mask keeps only the button bits of the flags.
        EXPECT_EQ(box.flags & BOX_BUTTONMASK, BOX_OKCANCEL);
    }
}

TEST_F(MainWindowTest, F1AsksForTheTopicOfTheFocusedControlOrMenuItem)
{
    FormMain->show();
    // Before FormPaint nothing reaches the viewer.
    QTest::keyClick(FormMain->BitBtnDaysSelected, Qt::Key_F1);
    EXPECT_TRUE(viewer.topics.empty()) << "help is routed from the first painting on";

    FormMain->FormPaint();
    QTest::keyClick(FormMain->BitBtnDaysSelected, Qt::Key_F1);
    // The list box has no keyword of its own, so its group's is used.
    QTest::keyClick(FormMain->LineRouteListBox, Qt::Key_F1); // its group's keyword
    // With no keyword anywhere, the window's numeric context is used, written as MenuItem followed
    // by the number, giving MenuItem1.
    QTest::keyClick(FormMain->PanelSelect, Qt::Key_F1);      // no keyword: the window's context
    // Routing also covers controls of the other windows.
    QTest::keyClick(FormCalendar->BitBtnUndo(), Qt::Key_F1);  // another window's control

    // The menu is popped up so it receives the key press; setActiveAction plays the part of the
    // highlighted item.
    FormMain->ItemGraph->popup(FormMain->mapToGlobal(QPoint(0, 0)));
    FormMain->ItemGraph->setActiveAction(FormMain->ItemDelays);
    QTest::keyClick(FormMain->ItemGraph, Qt::Key_F1);
    // Hidden so that only one menu is open when the File menu pops up.
    FormMain->ItemGraph->hide();
    FormMain->ItemFile->popup(FormMain->mapToGlobal(QPoint(0, 0)));
    FormMain->ItemFile->setActiveAction(FormMain->ItemExit);
    QTest::keyClick(FormMain->ItemFile, Qt::Key_F1);
    // With no item highlighted, F1 gives the menu's own topic, MenuItem40.
    FormMain->ItemFile->setActiveAction(nullptr); // nothing highlighted: the menu's own topic
    QTest::keyClick(FormMain->ItemFile, Qt::Key_F1);
    FormMain->ItemFile->hide();

    EXPECT_EQ(viewer.topics, (std::vector<std::string>{"Main_Select_Days_Button", "Main_LineRoutes", "MenuItem1",
                                                       "C_Undo", "MenuItem60", "MenuItem42", "MenuItem40"}));
}

TEST_F(MainWindowTest, HelpItemsAndPagesOfTheHelpWindow)
{
    // A directory holding only the contents page.
    TempDir pages;
    ASSERT_TRUE(WriteFileBytes(pages / "QUELBARTableofContents.html", "<h1>Contents</h1>"));
    // A real help window replaces the recorder here; the recorder is put back at the end because
    // helpWindow is destroyed when the test returns.
    QtHelpViewer helpWindow;
    SetHelpViewer(&helpWindow);
    // Help pages are looked up in this directory.
    HelpDirectory = pages.path();
    ShowMain();

    MessageRecorder recorder;
    // The contents page exists, so the browser shows it and no error box appears.
    FormMain->ItemContents->trigger();
    ASSERT_NE(helpWindow.Browser(), nullptr);
    EXPECT_TRUE(helpWindow.Browser()->isVisible());
    EXPECT_TRUE(helpWindow.Browser()->source().toLocalFile().endsWith("QUELBARTableofContents.html"));
    EXPECT_TRUE(recorder.boxes().empty());

    // Context 60 becomes the topic MenuItem60, which has no page here, so an error box names it.
    FormMain->FormHelp(60);
    // A string topic is reported as given, quoted, when no page is found for it.
    FormMain->FormHelp(QString("../QUELBARTableofContents"));
    ASSERT_EQ(recorder.boxes().size(), 2u);
    EXPECT_EQ(recorder.boxes()[0].caption, "Environment Error in TFormMain::FormHelp");
    EXPECT_EQ(recorder.boxes()[0].text, "Cannot find help for topic \"MenuItem60\"");
    EXPECT_EQ(recorder.boxes()[1].text, "Cannot find help for topic \"../QUELBARTableofContents\"");
    SetHelpViewer(&viewer);
}

TEST_F(MainWindowTest, EveryMenuOfTheMainWindowHasAShippedHelpPage)
{
    // Three parent_path steps climb from tests/app/MainScreen_uitest.cpp to the source root, whose
    // help directory holds the shipped pages.
    const std::filesystem::path help = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "help";
    ASSERT_TRUE(std::filesystem::is_regular_file(HelpPageFile(help, HELP_CONTENTS_TOPIC)));
    // The main window's own context, plus one for each top-level menu of the menu bar.
    std::vector<int> contexts = {HelpContextOf(FormMain)};
    for (QAction *menu : FormMain->menuBar()->actions())
        if (menu->menu())
            contexts.push_back(HelpContextOf(menu->menu()));
    for (int context : contexts) {
        SCOPED_TRACE(context);
        // Each context must be set above zero, and the page named by the topic of that context
        // must exist.
        EXPECT_GT(context, 0);
        EXPECT_TRUE(std::filesystem::is_regular_file(HelpPageFile(help, HelpTopicOfContext(context))));
    }
    // Every link of the pages leads to a page that exists.
    for (const auto &entry : std::filesystem::directory_iterator(help)) {
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        const QString page = QString::fromStdString(text.str());
        // Captures only link targets without a quote, '#' or ':'. href="a.html" gives a.html,
        // while href="a.html#x" and links with a scheme do not match at all.
        QRegularExpression link("href=\"([^\"#:]+)\"");
        for (auto match = link.globalMatch(page); match.hasNext();) {
            const std::string target = match.next().captured(1).toStdString();
            SCOPED_TRACE(entry.path().filename().string() + " -> " + target);
            // Targets are resolved against the help directory itself.
            EXPECT_TRUE(std::filesystem::is_regular_file(help / target));
        }
    }
}

TEST_F(MainWindowTest, EveryHelpKeywordOfEveryWindowHasAShippedPageAndTheContentsListEveryWindow)
{
    const std::filesystem::path help = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "help";
    std::set<std::string> keywords;
    for (QWidget *form : ScreenForms()) {
        // findChildren reaches every descendant, and the form is added so its own keyword counts
        // too.
        QList<QObject *> objects = form->findChildren<QObject *>();
        objects.prepend(form);
        for (const QObject *object : objects)
            if (const QString keyword = HelpKeywordOf(object); !keyword.isEmpty())
                keywords.insert(keyword.toStdString());
    }
    // A lower bound, so the test fails if keywords were no longer found at all.
    EXPECT_GT(keywords.size(), 20u) << "the windows' tabs, tables and controls carry keywords";
    for (const std::string &keyword : keywords)
        EXPECT_TRUE(std::filesystem::is_regular_file(HelpPageFile(help, keyword))) << keyword;

    // Help > Contents leads to every analysis window's page.
    std::ifstream file(HelpPageFile(help, HELP_CONTENTS_TOPIC));
    std::stringstream contents;
    contents << file.rdbuf();
    // Entries without a help keyword are skipped.
    for (const GraphWindowMember &member : GRAPH_WINDOWS) {
        if (member.helpKeyword) {
            // The contents page must hold the exact text href="keyword.html".
            EXPECT_NE(contents.str().find(std::string("href=\"") + member.helpKeyword + ".html\""), std::string::npos)
                << member.helpKeyword;
        }
    }
}

TEST_F(MainWindowTest, SettingsLoadedOnFirstShowingAndStoredAtExit)
{
    {
        // Scoped so the values are flushed and the store released before the window is first
        // shown.
        std::unique_ptr<QtSettingsStore> store = OpenProgramSettings();
        store->WriteInt("UsePercentageCounting", 1);
        store->WriteInt("ShowTimesAsMMSS", 0);
        // Stored as a percentage: 80 becomes 0.8f.
        store->WriteInt("CompanyAttainability", 80);
        store->WriteInt("PrinterOrientationLandscape", 1);
        store->WriteInt("AutomaticallyRegenerateAllGraphs", 1);
        // 1609 selects the mile, both in the unit name and in the checked menu item.
        store->WriteInt("DistanceUnit", 1609);
        // The rest is missing: loading ends there.
        ASSERT_TRUE(store->Flush());
    }
    // Creating the windows loads nothing.
    EXPECT_FALSE(UsePercentageCounting) << "nothing is loaded before the first showing";
    FormMain->show();
    EXPECT_TRUE(UsePercentageCounting);
    EXPECT_EQ(CompanyAttainability, 0.8f);
    EXPECT_TRUE(PrinterOrientationLandscape);
    EXPECT_EQ(DistanceUnit, 1609);
    EXPECT_EQ(DistanceUnitName, "mile");
    EXPECT_TRUE(FormMain->ItemDistanceUnitMile->isChecked());
    // ItemSettingsClick brings the menu checks in line with the loaded values.
    FormMain->ItemSettingsClick();
    EXPECT_TRUE(FormMain->ItemUsePercentageCounter->isChecked());
    EXPECT_TRUE(FormMain->ItemStandardAttainability80->isChecked());
    EXPECT_TRUE(FormMain->ItemPrinterOrientationLandscape->isChecked());

    // Later showings load nothing.
    OpenProgramSettings()->WriteInt("UsePercentageCounting", 0);
    FormMain->hide();
    FormMain->show();
    EXPECT_TRUE(UsePercentageCounting);

    // Toggles MMSS from the loaded 0 to 1, and sets the step to 15 seconds.
    FormMain->ItemShowTimesAsMMSS->trigger();
    FormMain->Item15seconds->trigger();
    // Destroying the windows writes the settings at exit.
    DestroyForms();

    // A fresh store reads back what the exit wrote.
    std::unique_ptr<QtSettingsStore> store = OpenProgramSettings();
    std::int32_t value = 0;
    const struct {
        const char *name;
        std::int32_t value;
    } stored[] = {{"UsePercentageCounting", 1}, {"ShowTimesAsMMSS", 1}, {"CompanyAttainability", 80},
                  {"DistanceUnit", 1609},       {"TripTimeStepSize", 15}, {"GraphFontSize", 10}};
    for (const auto &row : stored) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(store->ReadInt(row.name, value), StoredValue::Present);
        EXPECT_EQ(value, row.value);
    }
    std::string classes;
    ASSERT_EQ(store->ReadString("PunctualityClasses", classes), StoredValue::Present);
    // The classes are stored as one string, joined by '|'.
    EXPECT_EQ(classes, "-360|-240|-120|0|120|240|360");
}

TEST_F(MainWindowTest, SettingsMenuChecksAndHandlers)
{
    ShowMain();
    // The globals are set directly; ItemSettingsClick then has to reflect them.
    CompanyAttainability = 0.85f;
    TripTimeStepSize = 15;
    FormMain->ItemSettingsClick();
    EXPECT_TRUE(FormMain->ItemStandardAttainability85->isChecked());
    // These checks hold the state left by the fixture's reset, apart from the two values set
    // above.
    EXPECT_TRUE(FormMain->ItemUsePercentageCalculator->isChecked());
    EXPECT_TRUE(FormMain->ItemShowTimesInSeconds->isChecked());
    EXPECT_TRUE(FormMain->ItemAutomaticallyRegenerateAllGraphs->isChecked());
    EXPECT_TRUE(FormMain->ItemUseTraditionalGraphs->isChecked());
    EXPECT_TRUE(FormMain->ItemErrorLimits->isEnabled());
    // The step-size submenu refreshes its check in its own click handler.
    FormMain->ItemTripTimeStepSizeClick();
    EXPECT_TRUE(FormMain->Item15seconds->isChecked());

    // 0.87 matches no item of the group, so every item is left unchecked rather than the nearest
    // one.
    CompanyAttainability = 0.87f; // no item of its own
    FormMain->ItemSettingsClick();
    for (QAction *item : FormMain->GroupAttainability->actions())
        EXPECT_FALSE(item->isChecked()) << item->objectName().toStdString();

    // Each handler writes its global at once: 75 becomes 0.75f.
    FormMain->ItemStandardAttainability75->trigger();
    EXPECT_EQ(CompanyAttainability, 0.75f);
    FormMain->ItemUsePercentageCounter->trigger();
    EXPECT_TRUE(UsePercentageCounting);
    FormMain->ItemUseBoxAndWhiskersGraphs->trigger();
    EXPECT_TRUE(UseBoxAndWhiskers);
    FormMain->ItemDistanceUnitMile->trigger();
    EXPECT_EQ(DistanceUnit, 1609);
    EXPECT_EQ(DistanceUnitName, "mile");
    FormMain->ItemDistanceUnitKm->trigger();
    EXPECT_EQ(DistanceUnitName, "km");
    FormMain->Item5seconds->trigger();
    EXPECT_EQ(TripTimeStepSize, 5);
    FormMain->ItemManuallyRegenerateGraphs->trigger();
    EXPECT_FALSE(AutomaticallyRegenerateAllGraphs);
}

TEST_F(MainWindowTest, RegenerationShowsVisibleWindowsAgainLastFirst)
{
    ShowMain();
    // Watches every window for show events.
    ShowRecorder recorder;
    for (QWidget *form : ScreenForms())
        form->installEventFilter(&recorder);

    // With only the main window visible, regeneration shows nothing.
    RegraphAll();
    EXPECT_TRUE(recorder.shown.isEmpty()) << "the main window alone is left alone";

    FormDelays->show();
    recorder.shown.clear();
    // In manual mode, switching to it regenerates nothing.
    FormMain->ItemManuallyRegenerateGraphs->trigger();
    EXPECT_TRUE(recorder.shown.isEmpty()) << "manual regeneration";
    // Switching to automatic regenerates at once: the main window is hidden and shown again.
    FormMain->ItemAutomaticallyRegenerateAllGraphs->trigger();
    // The progress window appears while the delays window collects its data; it is dropped so only
    // the regeneration's showings are compared.
    recorder.shown.removeAll("FormProgress"); // the delays window's collection
    // The delays window, a graph window, computes anew without being hidden and shown.
    EXPECT_EQ(recorder.shown, (QStringList{"FormMain"}));
    EXPECT_TRUE(FormDelays->isVisible());
    EXPECT_TRUE(FormMain->isVisible());

    // Limited to the trajectory: only that window, when it is visible.
    recorder.shown.clear();
    // The global limits regeneration to the trajectory window, and that window is hidden here, so
    // nothing is shown.
    RegraphTrajectoryOnly = true;
    RegraphAll();
    EXPECT_TRUE(recorder.shown.isEmpty());
    FormTrajectoryGraph->show();
    // Lets the showing settle before the recorder is cleared.
    QApplication::processEvents();
    recorder.shown.clear();
    // A graph window too, it draws anew in place: a fresh picture.
    QImage &picture = static_cast<TGraphWindow *>(FormTrajectoryGraph)->ImageGraph->Picture();
    // Red serves as a marker: a redraw must replace pixel (0,0).
    picture.fill(Qt::red);
    RegraphAll();
    EXPECT_TRUE(recorder.shown.isEmpty());
    EXPECT_NE(picture.pixel(0, 0), QColor(Qt::red).rgb());
    EXPECT_TRUE(FormTrajectoryGraph->isVisible());
    // The filters are removed before the local recorder goes out of scope.
    for (QWidget *form : ScreenForms())
        form->removeEventFilter(&recorder);
}

TEST_F(MainWindowTest, WindowMenuListsVisibleWindowsByCaption)
{
    ShowMain();
    FormDelays->show();
    FormAvailable->show();
    // Rebuilds the menu from the windows visible at this moment.
    FormMain->ItemWindowClick();
    const QList<QAction *> items = FormMain->ItemWindow->actions();
    // The hidden ItemInvisible comes first, then the visible windows sorted by caption: Available
    // Data, Delays, Quelbar Main Window, although the creation order is main, delays, available.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], FormMain->ItemInvisible);
    EXPECT_FALSE(items[0]->isVisible());
    EXPECT_EQ(items[1]->text(), "Available Data");
    EXPECT_EQ(items[2]->text(), "Delays");
    EXPECT_EQ(items[3]->text(), "Quelbar Main Window");
    // Of these items only the main window's is checked.
    EXPECT_TRUE(items[3]->isChecked());
    EXPECT_FALSE(items[1]->isChecked());
    // The Delays item carries help context 141.
    EXPECT_EQ(HelpContextOf(items[2]), 141);

    FormDelays->hide();
    // The item captured earlier still shows its window after that window was hidden.
    items[2]->trigger();
    EXPECT_TRUE(FormDelays->isVisible()) << "choosing a window shows it";

    FormAvailable->hide();
    FormDelays->hide();
    FormMain->ItemWindowClick();
    // Only the hidden placeholder and the main window remain.
    EXPECT_EQ(FormMain->ItemWindow->actions().size(), 2) << "filled anew on every opening";
}

// The graph windows lie below the main window and reach it through the link
// that the program installs with its windows: a graph window's Window menu
// lists the windows shown, and its choice of the time at the end stop
// regenerates every open window.
TEST_F(MainWindowTest, GraphWindowsReachTheScreenThroughTheProgramsLink)
{
    ShowMain();
    auto *delays = static_cast<TGraphWindow *>(FormDelays);
    delays->show();
    // A graph window's own Window menu: the placeholder, Delays checked as the window itself, and
    // the main window, so three items.
    delays->ItemWindowClick();
    const QList<QAction *> items = delays->ItemWindow->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1]->text(), "Delays");
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_EQ(items[2]->text(), "Quelbar Main Window");

    auto *grossNet = static_cast<TFormGrossNet *>(FormGrossNet);
    grossNet->show();
    ShowRecorder recorder;
    FormMain->installEventFilter(&recorder);
    // Setting the end-stop time regenerates: the main window is shown again, once.
    grossNet->ItemDepartureTimeAtEndStop()->trigger();
    FormMain->removeEventFilter(&recorder);
    EXPECT_TRUE(DepartureTimeAtEndStop);
    EXPECT_EQ(recorder.shown, (QStringList{"FormMain"})) << "every open window computes anew";
}

TEST_F(MainWindowTest, CollectRangeItems)
{
    ShowMain();
    // A plain widget stands in for the collect window and is restored at the end.
    QWidget collect;
    QWidget *const saved = FormCollect;
    FormCollect = &collect;
    FormMain->ItemCollectClick();
    // Without any days selected, the range items stay disabled.
    EXPECT_FALSE(FormMain->ItemFullRange->isEnabled()) << "no days selected";
    FormMain->BitBtnDaysSelected->setText("1 day selected: 2012/06/20");
    FormMain->ItemCollectClick();
    EXPECT_TRUE(FormMain->ItemExcludeLast->isEnabled());
    // Exclude last sets CollectRange to -1 and shows the collect window; Exclude first sets it to
    // 1.
    FormMain->ItemExcludeLast->trigger();
    EXPECT_EQ(CollectRange, -1);
    EXPECT_TRUE(collect.isVisible());
    FormMain->ItemExcludeFirst->trigger();
    EXPECT_EQ(CollectRange, 1);
    FormCollect = saved;
}

TEST_F(MainWindowTest, AltClickOnStatusBarTogglesExperimentalItems)
{
    ShowMain();
    EXPECT_TRUE(FormMain->ItemQualityIndicators->isVisible());
    EXPECT_TRUE(FormMain->ItemMap->isVisible());
    // Clicks land inside the status bar or its first panel.
    QTest::mouseClick(FormMain->StatusBar, Qt::LeftButton, Qt::NoModifier, QPoint(20, 5));
    EXPECT_TRUE(FormMain->ItemMap->isVisible()) << "a click without Alt changes nothing";
    // An Alt-click hides both experimental items; a second one, this time on the panel, brings
    // them back, so it toggles.
    QTest::mouseClick(FormMain->StatusBar, Qt::LeftButton, Qt::AltModifier, QPoint(20, 5));
    EXPECT_FALSE(FormMain->ItemQualityIndicators->isVisible());
    EXPECT_FALSE(FormMain->ItemMap->isVisible());
    QTest::mouseClick(FormMain->StatusBarPanel0, Qt::LeftButton, Qt::AltModifier, QPoint(5, 5));
    EXPECT_TRUE(FormMain->ItemQualityIndicators->isVisible());
    EXPECT_TRUE(FormMain->ItemMap->isVisible());
    EXPECT_EQ(FormMain->ExperimentalMode(), EXPERIMENTAL_SHOWN);
}

TEST_F(MainWindowTest, HintsInTheStatusBar)
{
    ShowMain();
    QStatusTipEvent tip("Select line and route");
    // A status tip sent to a control ends up in the first status bar panel.
    QApplication::sendEvent(FormMain->LineRouteListBox, &tip);
    EXPECT_EQ(FormMain->StatusBarPanel0->text(), "Select line and route");
    // A hint in this form clears the panel rather than showing its text.
    FormMain->ApplicationHint("$Id: MainScreen.cpp 3 2012/06/20 10:00:00 someone $");
    EXPECT_EQ(FormMain->StatusBarPanel0->text(), "");
}

TEST_F(MainWindowTest, FirstPaintingSetsUpTheGridsOnce)
{
    // No FormPaint call here: the real first paint queues the grid set-up, and qWaitFor polls for
    // up to 10000 ms until the route grid has 11 columns.
    FormMain->show();
    // The first painting queues the set-up; under load it can take a while.
    ASSERT_TRUE(QTest::qWaitFor([] { return FormMain->StringGridRoute->Table().colCount() == 11; }, 10000));
    // The header sits in row 0; column 1 of the route grid holds the stop name.
    EXPECT_EQ(FormMain->StringGridRoute->Table().cell(1, 0), "Stop name");
    EXPECT_EQ(FormMain->StringGridRoute->columnWidth(1), 115);
    EXPECT_EQ(FormMain->StringGridTrip->Table().colCount(), 13);
    EXPECT_EQ(FormMain->StringGridTrip->Table().fixedCols(), 3);
    EXPECT_EQ(FormMain->StringGridTrip->Table().cell(4, 0), "PDAA");
    // Each check box carries its number in a Tag property.
    EXPECT_EQ(FormMain->CheckBoxDontUseTimes->property("Tag").toInt(), 2);
    EXPECT_EQ(FormMain->CheckBoxDontUsePassengers->property("Tag").toInt(), 3);
    EXPECT_EQ(FormMain->PageControl->currentWidget(), FormMain->TabSheetTripInfo);
    // The tab control stays hidden until a day is shown.
    EXPECT_FALSE(FormMain->PageControl->isVisible()) << "no day shown yet";
    // The Test item is disabled because the test window is not built.
    EXPECT_FALSE(FormMain->ItemTest->isEnabled()) << "the test window is not built yet";
}

} // namespace
