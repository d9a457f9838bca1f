// The program's settings: every setting variable with its initial value, the
// name under which it is stored, its checks, loading and storing. Also the
// other program-wide values that go with them (distance-unit name, version
// numbers, class tables, colour table); the selection is in SelectionState.h.
//
// Windows read and assign these variables directly. Loading happens once, on
// the main window's first showing, storing once at program end.
#pragma once

#include "basics/SettingsStore.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Stored settings, in the order of loading and storing. The stored name of
// each is its variable's name ("PunctualityClasses" for PuncDevClasses).
extern bool UsePercentageCounting;              // count percentiles instead of the normal approximation
extern bool ShowTimesAsMMSS;                    // tables show durations as MM:SS instead of seconds
extern float CompanyAttainability;              // standard attainability, a fraction (0.85); stored in whole percent
extern bool PrinterOrientationLandscape;
extern bool AutomaticallyRegenerateAllGraphs;
extern std::int32_t DistanceUnit;               // metres per shown distance unit
extern float MaxRelativeDistanceTolerance;      // a fraction (0.05 = 5 %); stored as a double
extern std::int32_t MaxAbsoluteDistanceTolerance; // metres
extern std::int32_t AdjustTDSA;                 // seconds subtracted from recorded stop durations
extern bool UseBoxAndWhiskers;
extern std::int32_t GraphFontSize;              // largest font size in graphs, points
extern std::int32_t GraphWinWidth;              // pixels, first showing of a graph window
extern std::int32_t GraphWinHeight;             // pixels
extern bool GraphWinMaximized;
extern std::int32_t TripTimeStepSize;           // seconds, one of TRIP_TIME_STEP_SIZES
// Ascending lower bounds in seconds of the punctuality-deviation classes;
// there is one class more than bounds, the first open below. The count of the
// original (PuncDevClassCount) is PuncDevClasses.size().
extern std::vector<std::int32_t> PuncDevClasses;

// Program-wide values that are never stored.
extern std::string DistanceUnitName;            // "km", "mile" or "???" (DistanceUnitNameFor)
extern std::int32_t VersionMajor;               // the program's version, major.minor.release.build
extern std::int32_t VersionMinor;
extern std::int32_t VersionBuild;
extern std::vector<std::int32_t> IrregularityClasses; // limits of the irregularity-at-stops classes
extern bool DepartureTimeAtEndStop;             // analyses use the departure instead of the arrival at the end stop

// Colours of graph series as 0x00BBGGRR (Colour of graphs/Canvas.h); series i
// takes entry i % COLOR_PALETTE_SIZE.
constexpr int COLOR_PALETTE_SIZE = 10;
extern const std::uint32_t ColorPalette[COLOR_PALETTE_SIZE];

// Values of the settings menus and bounds of the checks, shared with the
// settings dialogs.
constexpr std::int32_t DISTANCE_UNIT_KM = 1000;
constexpr std::int32_t DISTANCE_UNIT_MILE = 1609;
constexpr std::int32_t TRIP_TIME_STEP_SIZES[] = {60, 30, 20, 15, 10, 5};
constexpr std::int32_t MIN_GRAPH_FONT_SIZE = 6;
constexpr std::int32_t MAX_GRAPH_FONT_SIZE = 20;
constexpr std::int32_t MIN_GRAPH_WIN_WIDTH = 500;
constexpr std::int32_t MIN_GRAPH_WIN_HEIGHT = 400;
constexpr std::size_t MIN_PUNC_DEV_CLASSES = 2;
constexpr std::int32_t MIN_ATTAINABILITY_PERCENT = 1;
constexpr std::int32_t MAX_ATTAINABILITY_PERCENT = 100;

// Where the settings are kept: organisation and application name, the latter
// "<program file name>_<major>.<minor>" ("quelbar_1.2"), so that every
// version major.minor has its own settings.
constexpr const char *SETTINGS_ORGANISATION = "Orbesta";
std::string SettingsApplicationName(std::string_view programFileName);

// Puts every variable above (not the version numbers) back to its initial value.
void ResetSettings();

// "km" for 1000, "mile" for 1609, "???" for any other unit.
std::string DistanceUnitNameFor(std::int32_t distanceUnit);

// Checks of values that would break the program; a stored value that fails
// its check is not loaded.
bool IsValidDistanceUnit(std::int32_t metres);
bool IsValidGraphFontSize(std::int32_t size);
bool IsValidGraphWinWidth(std::int32_t pixels);
bool IsValidGraphWinHeight(std::int32_t pixels);
bool IsValidTolerance(double tolerance); // finite and at least 0
bool IsValidAttainabilityPercent(std::int32_t percent);

// Attainability is stored, shown and chosen in whole percent and used as a
// fraction. Percent of a fraction: truncated, after adding 0.01 so that 0.85
// (a float a little below) gives 85, not 84.
std::int32_t AttainabilityPercent(float fraction);
float AttainabilityFraction(std::int32_t percent);
bool IsValidPunctualityClasses(const std::vector<std::int32_t> &bounds); // at least 2, strictly ascending

// The stored text of the punctuality classes: the bounds joined by "|"
// ("-360|-240|-120|0|120|240|360").
std::string PunctualityClassesText(const std::vector<std::int32_t> &bounds);
// Reads that text: one integer per "|"-separated field (leading white space
// allowed, one separator character skipped after each). False, and bounds
// unchanged, when a field holds no integer. Order is not checked here.
bool ParsePunctualityClasses(std::string_view text, std::vector<std::int32_t> &bounds);

struct SettingsLoadResult {
    int valuesLoaded = 0;   // values loaded before the first failure; SETTINGS_COUNT when all were
    std::string failedName; // the value that stopped the loading, "" when none did
    std::string reason;     // "missing", "wrong type", "out of range", "bad class definition"
};
constexpr int SETTINGS_COUNT = 16;

// Reads the settings in order. The first value that is missing, of the wrong
// type or fails its check ends the loading silently: the values before it are
// loaded, it and all later ones keep their current values. A stored trip time
// step that is not a menu value loads as 60; a missing or empty class text
// keeps the current classes. Sets DistanceUnitName from DistanceUnit.
SettingsLoadResult LoadSettings(SettingsStore &store);

// Writes every setting in order. When a write fails the rest are not written
// and the message "Error: Problem saving settings in Windows Registry" is
// shown; returns false then.
bool StoreSettings(SettingsStore &store);
