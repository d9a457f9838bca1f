// The main window's decisions without widgets: Graph-menu enabling, the
// experimental items, the Test menu, version numbers, the exit question,
// status-bar hints, help topics, the window list, the Window menu order and
// the regeneration plan.
#include "app/MainShell.h"
#include "app/ScreenTable.h"
#include "basics/Help.h"
#include "basics/SelectionState.h"
#include "basics/Settings.h"
#include "support/MessageRecorder.h"

#include "Version.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

using testing_support::MessageRecorder;

namespace {

// ---- Graph menu ----

const GraphItem ALL_GRAPH_ITEMS[] = {
    GraphItem::AvailableData,      GraphItem::QualityIndicators,   GraphItem::GrossAndNet,
    GraphItem::HomogeneousPeriods, GraphItem::Attainability,       GraphItem::PassingMoments,
    GraphItem::Delays,             GraphItem::Speed,               GraphItem::PunctualityDeviations,
    GraphItem::Irregularity,       GraphItem::IrregularityAtStops, GraphItem::IrregularityOfTrips,
    GraphItem::PassengerCounts,    GraphItem::PassengerCountsAtStops, GraphItem::PassengerCountsOfTrips,
    GraphItem::Trajectories,       GraphItem::Map,
};

// The items that follow the days alone.
std::set<GraphItem> DayItems()
{
    // Starts from every Graph-menu item and drops the three whose enabling depends on more than
    // the days selection. In the matrix below, QualityIndicators also needs a report definition,
    // while Trajectories and Map follow the open day.
    std::set<GraphItem> items(std::begin(ALL_GRAPH_ITEMS), std::end(ALL_GRAPH_ITEMS));
    items.erase(GraphItem::Trajectories);
    items.erase(GraphItem::Map);
    items.erase(GraphItem::QualityIndicators);
    return items;
}

// Takes the set by value, so each row can extend a fresh DayItems() result without sharing it.
// Inserting an item that is already present leaves the set unchanged.
std::set<GraphItem> With(std::set<GraphItem> items, std::initializer_list<GraphItem> more)
{
    items.insert(more);
    return items;
}

// One row of the enabling matrix: a name for the trace, the menu state, and the exact set of items
// that must be enabled. Every item outside the set must be disabled, so a row catches extra
// enabling as well as missing enabling.
struct GraphMenuRow {
    const char *name;
    GraphMenuState state;
    std::set<GraphItem> enabled;
};

// Reading the rows, QualityIndicators needs both days and at least one report definition; a
// definition alone enables nothing. Trajectories comes on with a day that is selected and on
// display, even with the day view hidden. Map also needs the day view visible and coordinates.
// With the day view visible but no day open, nothing is enabled.
TEST(GraphMenu, EnablingMatrix)
{
    // state fields: days selected, day entry selected, day view visible,
    // day on display, first stop has coordinates, report definitions.
    const GraphMenuRow rows[] = {
        {"nothing chosen", {false, false, false, false, false, 0}, {}},
        {"days selected", {true, false, false, false, false, 0}, DayItems()},
        {"days selected and a report definition", {true, false, false, false, false, 2},
         With(DayItems(), {GraphItem::QualityIndicators})},
        {"a report definition without days", {false, false, false, false, false, 1}, {}},
        {"a day shown, no days selected", {false, true, true, true, false, 0}, {GraphItem::Trajectories}},
        {"a day shown with coordinates, no days selected", {false, true, true, true, true, 0},
         {GraphItem::Trajectories, GraphItem::Map}},
        {"coordinates but the day view hidden", {false, true, false, true, true, 0}, {GraphItem::Trajectories}},
        {"day view visible but no day open", {false, false, true, false, true, 0}, {}},
        {"everything", {true, true, true, true, true, 1},
         With(DayItems(), {GraphItem::QualityIndicators, GraphItem::Trajectories, GraphItem::Map})},
    };
    for (const GraphMenuRow &row : rows) {
        for (GraphItem item : ALL_GRAPH_ITEMS) {
            // The trace gives the item as its integer value, so a failure names both the row and
            // the item.
            SCOPED_TRACE(std::string(row.name) + ", item " + std::to_string(static_cast<int>(item)));
            // Through count() == 1, membership in the row's set becomes the expected true or false
            // for this item.
            EXPECT_EQ(GraphItemEnabled(item, row.state), row.enabled.count(item) == 1);
        }
    }
}

// Only the Days button caption decides. An empty caption, the exact "No days selected" and a count
// of zero mean none. Any other caption counts as a selection, including one that merely begins
// with "No days selected".
TEST(GraphMenu, DaysSelectedFromTheDaysButton)
{
    const struct {
        const char *caption;
        bool selected;
    } rows[] = {
        {"No days selected", false},
        {"0 days selected", false},
        {"", false},
        {"1 day selected: 2009/03/02", true},
        {"12 days selected between 2009/03/02 and 2009/03/27", true},
        {"No days selected yet", true}, // only the exact caption means none
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.caption);
        EXPECT_EQ(DaysAreSelected(row.caption), row.selected);
    }
}

TEST(GraphMenu, WholeDegreeCoordinates)
{
    // std::nan("") yields a quiet NaN, for which every ordered comparison is false.
    const double nan = std::nan("");
    const struct {
        const char *name;
        double eastWest, northSouth;
        bool whole;
    } rows[] = {
        {"both below one degree", 0.4, 0.7, false},
        {"latitude 12.5", 0.0, 12.5, true},
        {"longitude -1", -1.0, 0.0, true},
        {"just inside zero on both sides", -0.9, 0.9, false},
        {"not a number", nan, 0.0, false},
        {"not a number beside a whole degree", nan, 5.0, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HasWholeDegreeCoordinate(row.eastWest, row.northSouth), row.whole);
    }
    // A null first stop must give false.
    EXPECT_FALSE(FirstStopHasCoordinates(nullptr));
}

// ---- Experimental items and Test menu ----

TEST(MainShell, ExperimentalModeTogglesOnlyWithModeThree)
{
    // Only EXPERIMENTAL_TOGGLE flips the mode. Any other value, EXPERIMENTAL_SHOWN or 0 alike,
    // leaves the current mode as it is. So passing SHOWN while hidden does not show the items.
    EXPECT_EQ(ExperimentalModeAfter(EXPERIMENTAL_SHOWN, EXPERIMENTAL_TOGGLE), EXPERIMENTAL_HIDDEN);
    EXPECT_EQ(ExperimentalModeAfter(EXPERIMENTAL_HIDDEN, EXPERIMENTAL_TOGGLE), EXPERIMENTAL_SHOWN);
    EXPECT_EQ(ExperimentalModeAfter(EXPERIMENTAL_SHOWN, EXPERIMENTAL_SHOWN), EXPERIMENTAL_SHOWN);
    EXPECT_EQ(ExperimentalModeAfter(EXPERIMENTAL_HIDDEN, EXPERIMENTAL_SHOWN), EXPERIMENTAL_HIDDEN);
    EXPECT_EQ(ExperimentalModeAfter(EXPERIMENTAL_HIDDEN, 0), EXPERIMENTAL_HIDDEN);
}

TEST(MainShell, TestMenuOnlyForTheFirstArgument)
{
    // Only an exact, case-sensitive "ShowTestMenu" as the first argument shows the menu. Later
    // arguments are ignored, and an empty list never shows it.
    const struct {
        const char *name;
        std::vector<std::string> arguments;
        bool shown;
    } rows[] = {
        {"the argument", {"ShowTestMenu"}, true},
        {"the argument and more", {"ShowTestMenu", "x"}, true},
        {"lower case", {"showtestmenu"}, false},
        {"second argument only", {"x", "ShowTestMenu"}, false},
        {"no argument", {}, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ShowTestMenuFor(row.arguments), row.shown);
    }
}

// ---- Version ----

class VersionTest : public ::testing::Test {
protected:
    // The tests write the three global version numbers directly and through SetVersionNumbers.
    // Restoring them from the build macros keeps later tests, and SettingsApplicationName, from
    // seeing another test's values.
    void TearDown() override
    {
        VersionMajor = QUELBAR_VERSION_MAJOR;
        VersionMinor = QUELBAR_VERSION_MINOR;
        VersionBuild = QUELBAR_VERSION_BUILD;
    }
};

TEST_F(VersionTest, TheProgramIsVersion1_2AndKeepsItsSettingsThere)
{
    // Version 1.2.0 with its build number; the settings of every 1.2 build
    // are kept under "quelbar_1.2", where the users' stored settings are.
    const std::string version = ProgramFileVersion();
    // rfind with position 0 only matches at the start, so this is a prefix test for "1.2.0.".
    EXPECT_EQ(version.rfind("1.2.0.", 0), 0u) << version;
    MessageRecorder recorder;
    // Setting the build to -1 first proves that SetVersionNumbers wrote the build, rather than it
    // keeping the value TearDown restored.
    VersionBuild = -1;
    SetVersionNumbers(version);
    // No box means all four parts were read; a missing build raises an error box, as
    // VersionWithoutBuildPretendsBuildZero shows.
    EXPECT_TRUE(recorder.boxes().empty());
    EXPECT_EQ(VersionMajor, 1);
    EXPECT_EQ(VersionMinor, 2);
    // substr(6) skips the six characters of "1.2.0.", leaving the build digits. Comparing them
    // with std::to_string shows the whole number was parsed, not just its first digit.
    EXPECT_EQ(std::to_string(VersionBuild), version.substr(6)) << "the build number is read back whole";
    // The settings name carries only major and minor, so every 1.2 build shares "quelbar_1.2".
    EXPECT_EQ(SettingsApplicationName("quelbar"), "quelbar_1.2");
}

TEST_F(VersionTest, ReadingFileVersionTexts)
{
    // Each row starts from 7, 8 and -1, so any part left at that value was not written. Reading
    // stops at the first part that fails: "1.2.0.x" and an int32-overflowing build keep build -1,
    // and commas stop after the major. Leading blanks inside parts are accepted, and text after
    // the build is ignored. The third part is read over but is not an output.
    const struct {
        const char *text;
        std::int32_t major, minor, build; // from 7, 8, -1
    } rows[] = {
        {"1.2.0.1", 1, 2, 1},
        {"1.2", 1, 2, -1},
        {"", 7, 8, -1},
        {"3", 3, 8, -1},
        {"1.2.0.x", 1, 2, -1},
        {"1.2.0.99999999999", 1, 2, -1},
        {"1,2,0,1", 1, 8, -1},
        {" 1. 2.0.4", 1, 2, 4},
        {"10.20.30.40 extra", 10, 20, 40},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        // Fresh sentinels for every row, so one row's result cannot leak into the next.
        std::int32_t major = 7, minor = 8, build = -1;
        ReadFileVersion(row.text, major, minor, build);
        EXPECT_EQ(major, row.major);
        EXPECT_EQ(minor, row.minor);
        EXPECT_EQ(build, row.build);
    }
}

TEST_F(VersionTest, FullVersionGivesItsBuild)
{
    MessageRecorder recorder;
    SetVersionNumbers("1.2.0.1");
    EXPECT_TRUE(recorder.boxes().empty());
    EXPECT_EQ(VersionMajor, 1);
    EXPECT_EQ(VersionMinor, 2);
    EXPECT_EQ(VersionBuild, 1);
    // The short version is major.minor only, with no build.
    EXPECT_EQ(ProgramShortVersion(), "1.2");
    EXPECT_EQ(SettingsApplicationName("quelbar"), "quelbar_1.2");
}

TEST_F(VersionTest, VersionWithoutBuildPretendsBuildZero)
{
    MessageRecorder recorder;
    // Two parts are enough for major and minor. The missing build is reported in exactly one box
    // and then set to 0.
    SetVersionNumbers("1.2");
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].caption, "Environment Error in TFormMain::FormCreate");
    EXPECT_EQ(recorder.boxes()[0].text, "Cannot determine version info\r\nPretending BuildNumber == 0");
    EXPECT_EQ(VersionMajor, 1);
    EXPECT_EQ(VersionMinor, 2);
    EXPECT_EQ(VersionBuild, 0);
    EXPECT_EQ(ProgramShortVersion(), "1.2");
}

TEST_F(VersionTest, UnreadableVersionKeepsOneZero)
{
    MessageRecorder recorder;
    // An unreadable text raises one box and leaves version 1.0 with build 0.
    SetVersionNumbers("");
    EXPECT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(ProgramShortVersion(), "1.0");
    EXPECT_EQ(VersionBuild, 0);
}

// ---- Exit question ----

TEST(MainShell, ExitQuestion)
{
    // DataViewed is shared selection state. It is cleared here so the question is skipped, and
    // cleared again at the end so later tests do not start with it set.
    ResetSelectionState();
    {
        MessageRecorder recorder;
        EXPECT_TRUE(ConfirmExit()) << "nothing viewed: no question";
        EXPECT_TRUE(recorder.boxes().empty());
    }
    // Once data has been viewed, ConfirmExit asks before letting the program end.
    DataViewed = true;
    const struct {
        int answer;
        bool exits;
    } rows[] = {{ANSWER_CANCEL, false}, {ANSWER_OK, true}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.answer);
        MessageRecorder recorder;
        // The scripted answer is what the next box returns: Cancel keeps the program running, OK
        // lets it exit.
        recorder.Script({row.answer});
        EXPECT_EQ(ConfirmExit(), row.exits);
        ASSERT_EQ(recorder.boxes().size(), 1u);
        const MessageBoxRequest &box = recorder.boxes()[0];
        EXPECT_TRUE(box.question);
        EXPECT_EQ(box.caption, "Are you sure");
        EXPECT_EQ(box.text, "Exit Quelbar?");
        // The mask keeps only the button bits, so icon or default-button flags in the box do not
        // disturb the check.
        EXPECT_EQ(box.flags & BOX_BUTTONMASK, BOX_OKCANCEL);
    }
    ResetSelectionState();
}

// ---- Status bar, settings menu, errors ----

TEST(MainShell, StatusTextOfHints)
{
    // A hint starting with "$Id:" followed by a blank gives no status text. "$Id:no blank" lacks
    // the blank and is shown as it is, and an empty hint stays empty.
    EXPECT_EQ(StatusTextOfHint("$Id: MainScreen.cpp 12 2012/06/20 10:00:00 someone $"), "");
    EXPECT_EQ(StatusTextOfHint("Select line and route"), "Select line and route");
    EXPECT_EQ(StatusTextOfHint("$Id:no blank"), "$Id:no blank");
    EXPECT_EQ(StatusTextOfHint(""), "");
}

TEST(MainShell, EscapedExceptionIsShownAndTheProgramGoesOn)
{
    MessageRecorder recorder;
    // Both calls return, so the program can go on. A null message is shown as "Unknown exception",
    // and the first box carries the caption "Quelbar".
    ReportEscapedException("boom");
    ReportEscapedException(nullptr);
    ASSERT_EQ(recorder.boxes().size(), 2u);
    EXPECT_EQ(recorder.boxes()[0].caption, "Quelbar");
    EXPECT_EQ(recorder.boxes()[0].text, "boom");
    EXPECT_EQ(recorder.boxes()[1].text, "Unknown exception");
}

// ---- Help ----

class RecordingViewer : public HelpViewer {
public:
    // Records each topic asked for and returns the scripted answer, so the test can play a viewer
    // that finds or misses the page.
    bool DisplayTopic(const std::string &topic) override
    {
        topics.push_back(topic);
        return answer;
    }
    std::vector<std::string> topics;
    // Starts as true, so topics are found until the test switches this to false.
    bool answer = true;
};

TEST(Help, TopicsOfKeywordsAndContexts)
{
    EXPECT_EQ(HelpTopicOfKeyword("Main_Select_Days_Button"), "Main_Select_Days_Button");
    // Numeric help contexts become "MenuItem" followed by the number, while keywords pass through
    // unchanged.
    EXPECT_EQ(HelpTopicOfContext(60), "MenuItem60");
    EXPECT_EQ(HelpTopicOfContext(1), "MenuItem1");
    // The page file is the help folder joined with the topic plus ".html".
    EXPECT_EQ(HelpPageFile("/opt/quelbar/help", "MenuItem60"), std::filesystem::path("/opt/quelbar/help/MenuItem60.html"));
}

TEST(Help, OnlyPlainTopicNamesReachTheFileSystem)
{
    // Letters, digits, underscore and hyphen pass. An empty topic is refused, as is any topic with
    // a blank, a slash or a dot, which covers "../etc/passwd" and "x.html".
    const struct {
        const char *topic;
        bool valid;
    } rows[] = {
        {"MenuItem60", true},   {"Main_PageControl", true}, {"C-Undo", true},
        {"", false},            {"../etc/passwd", false},   {"a b", false},
        {"Main/Days", false},   {"x.html", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.topic);
        EXPECT_EQ(IsValidHelpTopic(row.topic), row.valid);
    }
}

TEST(Help, MissingTopicGivesAMessage)
{
    RecordingViewer viewer;
    // SetHelpViewer hands back the viewer installed before, which is put back at the end for the
    // tests that follow.
    HelpViewer *previous = SetHelpViewer(&viewer);
    {
        MessageRecorder recorder;
        EXPECT_TRUE(ShowHelpTopic("MenuItem60"));
        EXPECT_TRUE(recorder.boxes().empty());
        viewer.answer = false;
        // When the viewer finds nothing, ShowHelpTopic returns false and raises one box that names
        // the topic in quotes.
        EXPECT_FALSE(ShowHelpTopic("Nowhere"));
        ASSERT_EQ(recorder.boxes().size(), 1u);
        EXPECT_EQ(recorder.boxes()[0].caption, "Environment Error in TFormMain::FormHelp");
        EXPECT_EQ(recorder.boxes()[0].text, "Cannot find help for topic \"Nowhere\"");
    }
    // Both topics reached the viewer, so the missing one was not turned away by a name check
    // before the lookup.
    EXPECT_EQ(viewer.topics, (std::vector<std::string>{"MenuItem60", "Nowhere"}));
    SetHelpViewer(nullptr);
    {
        MessageRecorder recorder;
        // With no viewer installed, the call fails and raises one box.
        EXPECT_FALSE(ShowHelpTopic("MenuItem60")) << "no viewer installed";
        EXPECT_EQ(recorder.boxes().size(), 1u);
    }
    SetHelpViewer(previous);
}

// ---- Windows ----

TEST(Screen, WindowTable)
{
    // The main window is entry 0 of the table.
    EXPECT_STREQ(SCREEN_WINDOWS[0].variable, "FormMain");
    EXPECT_STREQ(SCREEN_WINDOWS[0].caption, "Quelbar Main Window");
    std::set<std::string> variables;
    for (const ScreenWindow &window : SCREEN_WINDOWS) {
        SCOPED_TRACE(window.className);
        // TFormX lives in FormX.
        EXPECT_EQ(std::string("T") + window.variable, window.className);
        EXPECT_NE(std::string(window.caption), "");
        variables.insert(window.variable);
    }
    // The set is only as large as the table if no variable name repeats.
    EXPECT_EQ(variables.size(), SCREEN_WINDOW_COUNT);
    EXPECT_EQ(ScreenWindowIndex("FormTimes"), 3u);
    EXPECT_EQ(ScreenWindowIndex("FormSourceDetails"), 36u);
    // An unknown name gives SCREEN_WINDOW_COUNT, one past the last index, as the not-found value.
    EXPECT_EQ(ScreenWindowIndex("FormNothing"), SCREEN_WINDOW_COUNT);
}

TEST(Screen, WindowMenuIsSortedByCaptionBytes)
{
    // The result lists the original indices in caption order. The two equal "Delays" captions come
    // out with the later index first, 3 before 1.
    EXPECT_EQ(WindowMenuOrder({"Quelbar Main Window", "Delays", "Available Data", "Delays"}),
              (std::vector<std::size_t>{2, 3, 1, 0}));
    // Captions are compared as bytes, so 'M' < 'S' < 's' gives Map, Speed, speed.
    EXPECT_EQ(WindowMenuOrder({"speed", "Speed", "Map"}), (std::vector<std::size_t>{2, 1, 0}))
        << "upper case before lower case";
    EXPECT_TRUE(WindowMenuOrder({}).empty());
}

// Reading the rows, the second field off or the third on gives an empty plan. Otherwise visible
// windows are reshown from the highest index down, and the main window comes last only when
// another window is reshown; the main window alone reshows nothing. With the first field on, only
// the trajectory is reshown, and only if the fourth field is on; collecting does not stop it.
TEST(Screen, RegenerationPlan)
{
    const struct {
        const char *name;
        RegraphRequest request;
        bool reshowTrajectory;
        std::vector<std::size_t> reshow;
    } rows[] = {
        {"main window alone", {false, true, false, false, {true, false, false}}, false, {}},
        {"main window and one analysis", {false, true, false, false, {true, false, true}}, false, {2, 0}},
        {"three windows, last first", {false, true, false, false, {true, true, false, true}}, false, {3, 1, 0}},
        {"manual regeneration", {false, false, false, false, {true, true}}, false, {}},
        {"while collecting", {false, true, true, false, {true, true}}, false, {}},
        {"trajectory only", {true, true, false, true, {true, true, true}}, true, {}},
        {"trajectory only, collecting", {true, true, true, true, {true, true}}, true, {}},
        {"trajectory only, trajectory hidden", {true, true, false, false, {true, false, true}}, false, {}},
        {"trajectory only, manual", {true, false, false, true, {true, true}}, false, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const RegraphSteps steps = RegraphPlan(row.request);
        EXPECT_EQ(steps.reshowTrajectory, row.reshowTrajectory);
        EXPECT_EQ(steps.reshow, row.reshow);
    }
}

} // namespace
