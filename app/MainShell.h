// The decisions of the main window's frame, without widgets: which Graph
// items are enabled, the experimental items, the Test menu, the version
// numbers, the exit question and the status-bar text of a hint. TFormMain
// (MainScreen.h) reads its controls into these functions and applies the
// results.
#pragma once

#include "basics/Settings.h" // AttainabilityPercent, which the Settings menu checks by
#include "dbfiles/qdb.h"
#include "graphs/TableGrid.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- Days selected ----

// The caption of the days button when no day is selected.
constexpr const char *NO_DAYS_SELECTED = "No days selected";

// Whether the days button's caption says that days are selected: it is not
// "No days selected" and does not begin with "0" (the calendar writes
// "%d day%s selected ..."). An empty caption selects nothing. The Graph,
// Collect and Report menus use this test.
bool DaysAreSelected(std::string_view daysButtonCaption);

// ---- Graph menu ----

enum class GraphItem {
    AvailableData,
    QualityIndicators,
    GrossAndNet,
    HomogeneousPeriods,
    Attainability,
    PassingMoments,
    Delays,
    Speed,
    PunctualityDeviations,
    Irregularity,           // the submenu
    IrregularityAtStops,
    IrregularityOfTrips,
    PassengerCounts,        // the submenu
    PassengerCountsAtStops,
    PassengerCountsOfTrips,
    Trajectories,
    Map,
};

// What the Graph menu's enabling looks at when it opens.
struct GraphMenuState {
    bool daysSelected = false;            // DaysAreSelected(days button caption)
    bool dayEntrySelected = false;        // an entry of the day list is selected
    bool dayViewVisible = false;          // the day view's page control is visible
    bool dayOnDisplay = false;            // CurrentBaseFile is open
    bool firstStopHasCoordinates = false; // FirstStopHasCoordinates(CurrentBaseFile)
    int reportDefinitions = 0;            // items of the Edit report definition submenu
};

// Trajectories: a day entry is selected. Map: the day view is visible, a day
// is on display and its first stop has coordinates. Quality indicators: days
// are selected and there is a report definition. Every other item and both
// submenus: days are selected.
bool GraphItemEnabled(GraphItem item, const GraphMenuState &state);

// Whether a longitude or latitude in degrees, truncated to whole degrees, is
// not 0 (a coordinate that is not a number counts as 0).
bool HasWholeDegreeCoordinate(double eastWest, double northSouth);
// That test for the first stop (module 0) of a day; false for a null handle.
bool FirstStopHasCoordinates(Qdb_handle day);

// ---- Experimental items ----

constexpr int EXPERIMENTAL_SHOWN = 1;  // Quality indicators and Map visible
constexpr int EXPERIMENTAL_HIDDEN = 2;
constexpr int EXPERIMENTAL_TOGGLE = 3; // the Mode that toggles

// The mode after SetExperimental(mode): EXPERIMENTAL_TOGGLE toggles between
// shown and hidden, any other mode leaves the current one.
int ExperimentalModeAfter(int current, int mode);

// ---- Test menu ----

// The Test menu is shown exactly when the first argument after the program
// name is "ShowTestMenu" (letter case counts).
bool ShowTestMenuFor(const std::vector<std::string> &arguments);

// ---- Version ----

// The program's file version from the build: "major.minor.release.build",
// "1.2.0.1".
std::string ProgramFileVersion();
// "major.minor" of the version numbers in use ("1.2"), which also names the
// settings of this version.
std::string ProgramShortVersion();

// Reads "%d.%d.%d.%d" from a file-version text into major, minor, a discarded
// third number and build, in that order, stopping at the first part that is
// missing: "1.2" sets major and minor and leaves build as it was. Numbers are
// range-checked.
void ReadFileVersion(std::string_view text, std::int32_t &major, std::int32_t &minor, std::int32_t &build);

// Sets VersionMajor, VersionMinor and VersionBuild from a file-version text,
// starting from 1, 0 and -1. When the text gives no build number: the
// environment error "Cannot determine version info\r\nPretending
// BuildNumber == 0" and build 0.
void SetVersionNumbers(std::string_view fileVersion);

// ---- Exit ----

// The exit question: when DataViewed is set, "Exit Quelbar?" with the caption
// "Are you sure" and OK and Cancel; true when the program may close.
bool ConfirmExit();

// ---- Status bar ----

// The text the status bar shows for a hint: "" for a revision text (a hint
// that begins with "$Id: "), else the hint.
std::string StatusTextOfHint(std::string_view hint);

// ---- Grids of the day view ----

// A column of a grid: its header, its width in pixels (GRID_DEFAULT_WIDTH for
// the grid's default width) and the longest text of the kind of value it
// shows (graphs/TableGrid.h); the column grows to fit that text and its
// header in the grid's font.
struct GridColumn {
    const char *header;
    int width;
    const char *sample;
};
constexpr int GRID_DEFAULT_WIDTH = -1;

// The route grid: one row per object (stops and beacons by position); the
// number column is a heading.
constexpr GridColumn ROUTE_GRID_COLUMNS[] = {
    {"#", 20, SAMPLE_OBJECT},
    {"Stop name", 115, ""},
    {"Code", 30, ""},
    {"Company code", 80, SAMPLE_CODE},
    {"Length", 80, SAMPLE_DISTANCE},
    {"Distance", 80, SAMPLE_DISTANCE},
    {"Geo EW", GRID_DEFAULT_WIDTH, SAMPLE_DEGREES},
    {"Geo NS", GRID_DEFAULT_WIDTH, SAMPLE_DEGREES},
    {"Geo X", GRID_DEFAULT_WIDTH, SAMPLE_COORDINATE},
    {"Geo Y", GRID_DEFAULT_WIDTH, SAMPLE_COORDINATE},
    {"Radius", GRID_DEFAULT_WIDTH, SAMPLE_COORDINATE},
};
constexpr int ROUTE_GRID_FIXED_COLUMNS = 1;

// The trip grid: one row per stop of the shown trip; the first three columns
// are fixed. The stop column is at least this wide and grows with its texts.
constexpr GridColumn TRIP_GRID_COLUMNS[] = {
    {"Stop", 125, ""},
    {"MAT", 47, SAMPLE_CLOCK},
    {"MLT", 47, SAMPLE_CLOCK},
    {"MAA", 47, SAMPLE_CLOCK},
    {"PDAA", 41, SAMPLE_SECONDS},
    {"MLA", 47, SAMPLE_CLOCK},
    {"PDLA", 41, SAMPLE_SECONDS},
    {"TSA", 35, SAMPLE_SECONDS},
    {"TDMA", 35, SAMPLE_SECONDS},
    {"TDSA", 35, SAMPLE_SECONDS},
    {"TCA", 35, SAMPLE_SECONDS},
    {"NPBA", 35, SAMPLE_COUNT},
    {"NPAA", 35, SAMPLE_COUNT},
};
constexpr int TRIP_GRID_FIXED_COLUMNS = 3;
// Its columns by name (TripGridColumn) are in graphs/CellJump.h: a table cell
// of an analysis window leads the main window to one of them.
