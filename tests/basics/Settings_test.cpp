/*
 * Checks the settings layer on process-wide globals. It covers the values after ResetSettings, the
 * order and stored form in which StoreSettings writes each value into a MemorySettingsStore, and
 * how LoadSettings reads that sequence back. Loading stops at the first missing or failing value
 * and reports its name, a reason and how many values came before it. storedSettings() is the
 * shared ordered table: each row pairs a stored name with a non-initial value and two predicates
 * over the globals, so a test can fill a store with any prefix of it and see exactly which globals
 * moved. Punctuality class text, the settings key, the colour palette, the selection state and
 * attainability percentages have their own tests.
 */
#include "Version.h"
#include "basics/SelectionState.h"
#include "basics/Settings.h"
#include "support/MemorySettingsStore.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using testing_support::MemorySettingsStore;
using testing_support::MessageRecorder;

namespace {

// The punctuality classes after ResetSettings; StoreSettings writes them as
// "-360|-240|-120|0|120|240|360".
const std::vector<std::int32_t> defaultClasses = {-360, -240, -120, 0, 120, 240, 360};

// Every stored setting in order: a stored value that differs from the initial
// one, and how to tell whether the variable holds it or its initial value.
struct StoredSetting {
    const char *name;
    // The value in its stored form, chosen to differ from the initial one: bools as ints,
    // attainability as whole percent, classes as bar-separated text.
    MemorySettingsStore::Value stored;
    // True when the global holds what loading stored gives, e.g. 75 stored makes
    // CompanyAttainability 0.75f.
    std::function<bool()> holdsStored;
    std::function<bool()> holdsInitial;
};

const std::vector<StoredSetting> &storedSettings()
{
    // The row order is the order StoreSettings writes and LoadSettings reads. Tests index this
    // table by position and compare writeOrder with it, so it must keep that order, with the class
    // text last.
    static const std::vector<StoredSetting> settings = {
        {"UsePercentageCounting", 1, [] { return UsePercentageCounting; }, [] { return !UsePercentageCounting; }},
        {"ShowTimesAsMMSS", 1, [] { return ShowTimesAsMMSS; }, [] { return !ShowTimesAsMMSS; }},
        {"CompanyAttainability", 75, [] { return CompanyAttainability == 0.75f; },
         [] { return CompanyAttainability == 0.85f; }},
        {"PrinterOrientationLandscape", 1, [] { return PrinterOrientationLandscape; },
         [] { return !PrinterOrientationLandscape; }},
        {"AutomaticallyRegenerateAllGraphs", 0, [] { return !AutomaticallyRegenerateAllGraphs; },
         [] { return AutomaticallyRegenerateAllGraphs; }},
        {"DistanceUnit", 1609, [] { return DistanceUnit == 1609; }, [] { return DistanceUnit == 1000; }},
        {"MaxRelativeDistanceTolerance", 0.05, [] { return MaxRelativeDistanceTolerance == 0.05f; },
         [] { return MaxRelativeDistanceTolerance == 0.0f; }},
        {"MaxAbsoluteDistanceTolerance", 30, [] { return MaxAbsoluteDistanceTolerance == 30; },
         [] { return MaxAbsoluteDistanceTolerance == 0; }},
        {"AdjustTDSA", 12, [] { return AdjustTDSA == 12; }, [] { return AdjustTDSA == 0; }},
        {"UseBoxAndWhiskers", 1, [] { return UseBoxAndWhiskers; }, [] { return !UseBoxAndWhiskers; }},
        {"GraphFontSize", 14, [] { return GraphFontSize == 14; }, [] { return GraphFontSize == 10; }},
        {"GraphWinWidth", 800, [] { return GraphWinWidth == 800; }, [] { return GraphWinWidth == 500; }},
        {"GraphWinHeight", 600, [] { return GraphWinHeight == 600; }, [] { return GraphWinHeight == 400; }},
        {"GraphWinMaximized", 1, [] { return GraphWinMaximized; }, [] { return !GraphWinMaximized; }},
        {"TripTimeStepSize", 15, [] { return TripTimeStepSize == 15; }, [] { return TripTimeStepSize == 60; }},
        {"PunctualityClasses", std::string("-60|0|60"),
         [] { return PuncDevClasses == std::vector<std::int32_t>{-60, 0, 60}; },
         [] { return PuncDevClasses == defaultClasses; }},
    };
    return settings;
}

// A store holding the first count settings of storedSettings().
MemorySettingsStore StoreWithFirst(std::size_t count)
{
    // count must not exceed the table's size; callers pass SETTINGS_COUNT for a complete store.
    MemorySettingsStore store;
    for (std::size_t i = 0; i < count; i++)
        store.values[storedSettings()[i].name] = storedSettings()[i].stored;
    return store;
}

class SettingsTest : public ::testing::Test {
protected:
    // Every setting is a global, so each test starts and ends with the initial values.
    void SetUp() override { ResetSettings(); }
    void TearDown() override { ResetSettings(); }
};

TEST_F(SettingsTest, InitialValues)
{
    for (const StoredSetting &setting : storedSettings()) {
        SCOPED_TRACE(setting.name);
        EXPECT_TRUE(setting.holdsInitial());
    }
    EXPECT_EQ(PuncDevClasses, defaultClasses);
    EXPECT_EQ(DistanceUnitName, "km");
    EXPECT_EQ(IrregularityClasses, (std::vector<std::int32_t>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_FALSE(DepartureTimeAtEndStop);
    // The version fields start out as the build's version macros.
    EXPECT_EQ(VersionMajor, QUELBAR_VERSION_MAJOR);
    EXPECT_EQ(VersionMinor, QUELBAR_VERSION_MINOR);
    EXPECT_EQ(VersionBuild, QUELBAR_VERSION_BUILD);
}

TEST_F(SettingsTest, StoringWritesEveryValueInOrderInItsStoredForm)
{
    MemorySettingsStore store;
    MessageRecorder recorder;
    ASSERT_TRUE(StoreSettings(store));
    std::vector<std::string> names;
    for (const StoredSetting &setting : storedSettings())
        names.push_back(setting.name);
    // writeOrder records each successful write, so it must match the table row for row.
    EXPECT_EQ(store.writeOrder, names);
    // The stored forms of the initial values: 0.85 is written as 85, true as 1, and the classes as
    // their text.
    const std::map<std::string, MemorySettingsStore::Value, std::less<>> expected = {
        {"UsePercentageCounting", 0},
        {"ShowTimesAsMMSS", 0},
        {"CompanyAttainability", 85},
        {"PrinterOrientationLandscape", 0},
        {"AutomaticallyRegenerateAllGraphs", 1},
        {"DistanceUnit", 1000},
        {"MaxRelativeDistanceTolerance", 0.0},
        {"MaxAbsoluteDistanceTolerance", 0},
        {"AdjustTDSA", 0},
        {"UseBoxAndWhiskers", 0},
        {"GraphFontSize", 10},
        {"GraphWinWidth", 500},
        {"GraphWinHeight", 400},
        {"GraphWinMaximized", 0},
        {"TripTimeStepSize", 60},
        {"PunctualityClasses", std::string("-360|-240|-120|0|120|240|360")},
    };
    EXPECT_EQ(store.values, expected);
    // A store that succeeds shows no message box.
    EXPECT_TRUE(recorder.boxes().empty());
}

TEST_F(SettingsTest, AllValuesLoadAndStoreBackUnchanged)
{
    MemorySettingsStore store = StoreWithFirst(SETTINGS_COUNT);
    SettingsLoadResult result = LoadSettings(store);
    // A full store loads every value, and an empty failedName means nothing failed.
    EXPECT_EQ(result.valuesLoaded, SETTINGS_COUNT);
    EXPECT_EQ(result.failedName, "");
    for (const StoredSetting &setting : storedSettings()) {
        SCOPED_TRACE(setting.name);
        EXPECT_TRUE(setting.holdsStored());
    }
    // DistanceUnitName is derived from the loaded unit: 1609 gives "mile".
    EXPECT_EQ(DistanceUnitName, "mile");

    MemorySettingsStore again;
    ASSERT_TRUE(StoreSettings(again));
    // Storing again after the load writes the same map, so loading and storing lose nothing.
    EXPECT_EQ(again.values, store.values);
}

TEST_F(SettingsTest, LoadingStopsAtTheFirstMissingValue)
{
    for (std::size_t present = 0; present < storedSettings().size(); present++) {
        SCOPED_TRACE(present);
        ResetSettings();
        MemorySettingsStore store = StoreWithFirst(storedSettings().size());
        // Only the value at "present" is missing; the later ones are there
        // but must not be loaded.
        store.values.erase(storedSettings()[present].name);
        SettingsLoadResult result = LoadSettings(store);
        // The class text is the one exception: when it is missing it reads as "", which keeps the
        // default classes and still counts as loaded (see BoundaryValuesLoad).
        const bool stringIsLast = present == storedSettings().size() - 1;
        // A missing class text reads as "" and keeps the classes.
        EXPECT_EQ(result.valuesLoaded, stringIsLast ? SETTINGS_COUNT : static_cast<int>(present));
        EXPECT_EQ(result.failedName, stringIsLast ? "" : storedSettings()[present].name);
        for (std::size_t i = 0; i < storedSettings().size(); i++) {
            SCOPED_TRACE(storedSettings()[i].name);
            if (i < present) {
                EXPECT_TRUE(storedSettings()[i].holdsStored());
            } else {
                EXPECT_TRUE(storedSettings()[i].holdsInitial());
            }
        }
    }
}

TEST_F(SettingsTest, WithoutAnyValueEverySettingKeepsItsInitialValue)
{
    MemorySettingsStore store;
    SettingsLoadResult result = LoadSettings(store);
    EXPECT_EQ(result.valuesLoaded, 0);
    // An empty store fails on the very first row, with the reason "missing".
    EXPECT_EQ(result.failedName, "UsePercentageCounting");
    EXPECT_EQ(result.reason, "missing");
    for (const StoredSetting &setting : storedSettings()) {
        SCOPED_TRACE(setting.name);
        EXPECT_TRUE(setting.holdsInitial());
    }
}

// One bad value put into an otherwise complete store, with the reason LoadSettings must give for
// it.
struct BadValueCase {
    const char *caseName;
    const char *name;
    MemorySettingsStore::Value stored;
    const char *reason;
};

// "wrong type" means the store holds another alternative than the setting reads, e.g. the text "1"
// for a bool or a double for the whole-percent attainability. "out of range" covers values outside
// the limits BoundaryValuesLoad shows, plus NaN, infinity and doubles too large for a float. Class
// text that does not parse is a "bad class definition". Text that parses but has fewer than two
// bounds or bounds that do not strictly ascend is "out of range".
const BadValueCase badValueCases[] = {
    {"bool of the wrong type", "ShowTimesAsMMSS", std::string("1"), "wrong type"},
    {"attainability 0 %", "CompanyAttainability", 0, "out of range"},
    {"attainability 101 %", "CompanyAttainability", 101, "out of range"},
    {"attainability as a double", "CompanyAttainability", 0.85, "wrong type"},
    {"distance unit 0", "DistanceUnit", 0, "out of range"},
    {"distance unit negative", "DistanceUnit", -1000, "out of range"},
    {"relative tolerance of the wrong type", "MaxRelativeDistanceTolerance", 5, "wrong type"},
    {"relative tolerance negative", "MaxRelativeDistanceTolerance", -0.01, "out of range"},
    {"relative tolerance not a number", "MaxRelativeDistanceTolerance", std::nan(""), "out of range"},
    {"relative tolerance infinite", "MaxRelativeDistanceTolerance", std::numeric_limits<double>::infinity(),
     "out of range"},
    {"relative tolerance beyond a float", "MaxRelativeDistanceTolerance", 1e300, "out of range"},
    {"absolute tolerance negative", "MaxAbsoluteDistanceTolerance", -1, "out of range"},
    {"font size 5", "GraphFontSize", 5, "out of range"},
    {"font size 21", "GraphFontSize", 21, "out of range"},
    {"window width 499", "GraphWinWidth", 499, "out of range"},
    {"window height 399", "GraphWinHeight", 399, "out of range"},
    {"step of the wrong type", "TripTimeStepSize", std::string("15"), "wrong type"},
    {"classes of the wrong type", "PunctualityClasses", 5, "wrong type"},
    {"classes with an empty field", "PunctualityClasses", std::string("-60||60"), "bad class definition"},
    {"classes with letters", "PunctualityClasses", std::string("10|abc"), "bad class definition"},
    {"classes with a trailing bar", "PunctualityClasses", std::string("10|20|"), "bad class definition"},
    {"classes overflowing", "PunctualityClasses", std::string("-60|99999999999"), "bad class definition"},
    {"one class bound", "PunctualityClasses", std::string("60"), "out of range"},
    {"classes equal", "PunctualityClasses", std::string("0|0|60"), "out of range"},
    {"classes descending", "PunctualityClasses", std::string("60|0"), "out of range"},
};

TEST_F(SettingsTest, AValueThatFailsItsCheckEndsTheLoadingThere)
{
    for (const BadValueCase &c : badValueCases) {
        SCOPED_TRACE(c.caseName);
        ResetSettings();
        MemorySettingsStore store = StoreWithFirst(SETTINGS_COUNT);
        // Only this one value is replaced; every other row keeps its valid stored value.
        store.values[c.name] = c.stored;
        SettingsLoadResult result = LoadSettings(store);
        EXPECT_EQ(result.failedName, c.name);
        EXPECT_EQ(result.reason, c.reason);
        std::size_t failed = 0;
        // The failing row's index is found by name, so every case's name must be in the table.
        while (storedSettings()[failed].name != std::string(c.name))
            failed++;
        // Every row before the failing one loaded; the failing row and all later rows keep their
        // initial values.
        EXPECT_EQ(result.valuesLoaded, static_cast<int>(failed));
        for (std::size_t i = 0; i < storedSettings().size(); i++) {
            SCOPED_TRACE(storedSettings()[i].name);
            if (i < failed) {
                EXPECT_TRUE(storedSettings()[i].holdsStored());
            } else {
                EXPECT_TRUE(storedSettings()[i].holdsInitial());
            }
        }
    }
}

TEST_F(SettingsTest, BoundaryValuesLoad)
{
    struct Case {
        const char *caseName;
        const char *name;
        MemorySettingsStore::Value stored;
        std::function<bool()> loaded;
    };
    // Limits that still load: attainability 1 to 100 percent, font size 6 to 20, width from 500,
    // height from 400, unit from 1, relative tolerance from 0. Any nonzero bool reads as true. A
    // step of 45 loads but becomes 60. An empty class text keeps the table, and blanks before
    // class numbers are accepted.
    const Case cases[] = {
        {"attainability 1 %", "CompanyAttainability", 1, [] { return CompanyAttainability == 0.01f; }},
        {"attainability 100 %", "CompanyAttainability", 100, [] { return CompanyAttainability == 1.0f; }},
        {"attainability 85 %", "CompanyAttainability", 85, [] { return CompanyAttainability == 0.85f; }},
        {"distance unit 1", "DistanceUnit", 1, [] { return DistanceUnit == 1; }},
        {"relative tolerance 0", "MaxRelativeDistanceTolerance", 0.0, [] { return MaxRelativeDistanceTolerance == 0; }},
        {"relative tolerance 150 %", "MaxRelativeDistanceTolerance", 1.5,
         [] { return MaxRelativeDistanceTolerance == 1.5f; }},
        {"font size 6", "GraphFontSize", 6, [] { return GraphFontSize == 6; }},
        {"font size 20", "GraphFontSize", 20, [] { return GraphFontSize == 20; }},
        {"window width 500", "GraphWinWidth", 500, [] { return GraphWinWidth == 500; }},
        {"window width large", "GraphWinWidth", 5000, [] { return GraphWinWidth == 5000; }},
        {"window height 400", "GraphWinHeight", 400, [] { return GraphWinHeight == 400; }},
        {"negative stop adjustment", "AdjustTDSA", -5, [] { return AdjustTDSA == -5; }},
        {"bool 5 is true", "GraphWinMaximized", 5, [] { return GraphWinMaximized; }},
        {"step 45 becomes 60", "TripTimeStepSize", 45, [] { return TripTimeStepSize == 60; }},
        {"step 5", "TripTimeStepSize", 5, [] { return TripTimeStepSize == 5; }},
        {"empty classes keep the table", "PunctualityClasses", std::string(""),
         [] { return PuncDevClasses == defaultClasses; }},
        {"two classes", "PunctualityClasses", std::string("-1|1"),
         [] { return PuncDevClasses == std::vector<std::int32_t>{-1, 1}; }},
        {"classes with blanks", "PunctualityClasses", std::string(" -60| 0| 60"),
         [] { return PuncDevClasses == std::vector<std::int32_t>{-60, 0, 60}; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caseName);
        ResetSettings();
        MemorySettingsStore store = StoreWithFirst(SETTINGS_COUNT);
        store.values[c.name] = c.stored;
        SettingsLoadResult result = LoadSettings(store);
        // On a failure the message names the setting that stopped the loading and why.
        EXPECT_EQ(result.valuesLoaded, SETTINGS_COUNT) << result.failedName << ": " << result.reason;
        EXPECT_TRUE(c.loaded());
    }
}

TEST_F(SettingsTest, ABoolStoredAs5IsStoredBackAs1)
{
    MemorySettingsStore store = StoreWithFirst(SETTINGS_COUNT);
    store.values["UseBoxAndWhiskers"] = 5;
    LoadSettings(store);
    MemorySettingsStore again;
    StoreSettings(again);
    // A nonzero bool loads as true, so it is stored back in the normal form 1.
    EXPECT_EQ(std::get<std::int32_t>(again.values["UseBoxAndWhiskers"]), 1);
}

TEST_F(SettingsTest, AttainabilityIsStoredInWholePercent)
{
    struct Case {
        float fraction;
        std::int32_t percent;
    };
    // The percent is truncated, not rounded: 0.859 gives 85. Still, 0.9f, which lies just below
    // 0.9 as a float, must give 90.
    for (const Case &c : {Case{0.85f, 85}, Case{0.75f, 75}, Case{0.8f, 80}, Case{0.9f, 90}, Case{0.01f, 1},
                          Case{1.0f, 100}, Case{0.859f, 85}}) {
        SCOPED_TRACE(c.fraction);
        CompanyAttainability = c.fraction;
        MemorySettingsStore store;
        StoreSettings(store);
        EXPECT_EQ(std::get<std::int32_t>(store.values["CompanyAttainability"]), c.percent);
    }
}

TEST_F(SettingsTest, DistanceUnitNameFollowsTheLoadedUnit)
{
    struct Case {
        std::int32_t unit;
        const char *name;
    };
    for (const Case &c : {Case{1000, "km"}, Case{1609, "mile"}, Case{1234, "???"}, Case{1, "???"}}) {
        SCOPED_TRACE(c.unit);
        ResetSettings();
        MemorySettingsStore store = StoreWithFirst(SETTINGS_COUNT);
        store.values["DistanceUnit"] = c.unit;
        LoadSettings(store);
        EXPECT_EQ(DistanceUnit, c.unit);
        EXPECT_EQ(DistanceUnitName, c.name);
        EXPECT_EQ(DistanceUnitNameFor(c.unit), c.name);
    }
}

TEST_F(SettingsTest, AFailedWriteStopsTheStoringAndSaysSo)
{
    struct Case {
        const char *caseName;
        const char *failWriteOf;
        bool failFlush;
        std::size_t written;
    };
    // written counts the values written before the one that fails. DistanceUnit is the sixth row,
    // so 5 are written, and the class text is the sixteenth, so 15. A failing flush comes after
    // all 16 writes.
    const Case cases[] = {
        {"first value", "UsePercentageCounting", false, 0},
        {"sixth value", "DistanceUnit", false, 5},
        {"class text", "PunctualityClasses", false, 15},
        {"making them permanent", "", true, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caseName);
        MessageRecorder recorder;
        MemorySettingsStore store;
        store.failWriteOf = c.failWriteOf;
        store.failFlush = c.failFlush;
        EXPECT_FALSE(StoreSettings(store));
        EXPECT_EQ(store.writeOrder.size(), c.written);
        // Every failure, whether of a write or of the flush, shows exactly one plain message box
        // with the same caption and text.
        ASSERT_EQ(recorder.boxes().size(), 1u);
        const MessageBoxRequest &box = recorder.boxes()[0];
        EXPECT_EQ(box.level, PLAIN_MESSAGE);
        EXPECT_EQ(box.caption, "TFormMain::FormDestroy");
        EXPECT_EQ(box.text, "Error: Problem saving settings in Windows Registry");
    }
}

TEST(PunctualityClasses, TextForm)
{
    struct Case {
        const char *name;
        std::vector<std::int32_t> bounds;
        const char *text;
    };
    // The bounds are joined with "|" and no blanks. The extremes show that the whole int32 range
    // is written and parsed back.
    const Case cases[] = {
        {"default", {-360, -240, -120, 0, 120, 240, 360}, "-360|-240|-120|0|120|240|360"},
        {"two", {-1, 1}, "-1|1"},
        {"one", {5}, "5"},
        {"none", {}, ""},
        {"extremes", {INT32_MIN, INT32_MAX}, "-2147483648|2147483647"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PunctualityClassesText(c.bounds), c.text);
        // The text of an empty table is "", which does not parse (see the next test), so no parse
        // is tried for it.
        if (!c.bounds.empty()) {
            std::vector<std::int32_t> parsed;
            EXPECT_TRUE(ParsePunctualityClasses(c.text, parsed));
            EXPECT_EQ(parsed, c.bounds);
        }
    }
}

TEST(PunctualityClasses, ParsingKeepsTheTableOnABadText)
{
    struct Case {
        const char *name;
        const char *text;
        bool ok;
        std::vector<std::int32_t> bounds;
    };
    // A failed parse leaves the table exactly as it was, here {1, 2}. Order is not checked at this
    // stage, and 2147483648, one past INT32_MAX, is refused instead of wrapping.
    const Case cases[] = {
        {"three", "-60|0|60", true, {-60, 0, 60}},
        {"unsorted is not checked here", "60|0", true, {60, 0}},
        {"empty field", "-60||60", false, {1, 2}},
        {"letters", "10|abc", false, {1, 2}},
        {"empty", "", false, {1, 2}},
        {"trailing bar", "10|", false, {1, 2}},
        {"too large", "10|2147483648", false, {1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int32_t> bounds = {1, 2};
        EXPECT_EQ(ParsePunctualityClasses(c.text, bounds), c.ok);
        EXPECT_EQ(bounds, c.bounds);
    }
}

TEST(PunctualityClasses, Checks)
{
    // Valid classes need at least two bounds in strictly ascending order; one bound, none, an
    // equal pair or a drop all fail.
    EXPECT_TRUE(IsValidPunctualityClasses({-360, -240, -120, 0, 120, 240, 360}));
    EXPECT_TRUE(IsValidPunctualityClasses({0, 1}));
    EXPECT_FALSE(IsValidPunctualityClasses({0}));
    EXPECT_FALSE(IsValidPunctualityClasses({}));
    EXPECT_FALSE(IsValidPunctualityClasses({0, 0}));
    EXPECT_FALSE(IsValidPunctualityClasses({-10, 10, 5}));
}

TEST(SettingsKey, ApplicationNameCarriesProgramAndVersion)
{
    // The application name is the program name, then "_", then the major and minor version, so
    // each major.minor pair keeps its own settings.
    EXPECT_EQ(SettingsApplicationName("quelbar"), "quelbar_" + std::to_string(QUELBAR_VERSION_MAJOR) + "." +
                                                      std::to_string(QUELBAR_VERSION_MINOR));
    EXPECT_STREQ(SETTINGS_ORGANISATION, "Orbesta");
}

TEST(ColorPalette, TenColoursInOrder)
{
    struct Rgb {
        int red, green, blue;
    };
    const Rgb expected[COLOR_PALETTE_SIZE] = {
        {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
        {0, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 0, 255}, {0, 255, 255},
    };
    // Each entry is packed as 0x00BBGGRR: red in the low byte, blue in the third, and the top byte
    // zero. Example: entry 6, pure red, is 0x000000FF.
    for (int i = 0; i < COLOR_PALETTE_SIZE; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ColorPalette[i] & 0xFF, static_cast<std::uint32_t>(expected[i].red));
        EXPECT_EQ((ColorPalette[i] >> 8) & 0xFF, static_cast<std::uint32_t>(expected[i].green));
        EXPECT_EQ((ColorPalette[i] >> 16) & 0xFF, static_cast<std::uint32_t>(expected[i].blue));
        EXPECT_EQ(ColorPalette[i] >> 24, 0u);
    }
}

TEST(SelectionState, InitialValues)
{
    // Every selection-state global is first given a non-initial value, so the reset must visibly
    // change each one.
    CompanyDirectory = "/data/company";
    LineRouteDirectory = "/data/company/_____101_____A01";
    LineCode = "_____101";
    RouteCode = "_____A01";
    StopCount = 12;
    RouteDate = 20080616;
    FirstStopIndex = 2;
    LastStopIndex = 11;
    EarliestDeparture = 3600;
    LatestDeparture = 7200;
    DaysSelectedText = "3 days selected";
    CollectRange = 2;
    RegraphTrajectoryOnly = true;
    DataViewed = true;
    ResetSelectionState();
    EXPECT_EQ(CompanyDirectory, "");
    EXPECT_EQ(LineRouteDirectory, "");
    EXPECT_EQ(LineCode, "");
    EXPECT_EQ(RouteCode, "");
    EXPECT_EQ(StopCount, 0);
    EXPECT_EQ(RouteDate, 0);
    EXPECT_EQ(FirstStopIndex, 0);
    EXPECT_EQ(LastStopIndex, 0);
    EXPECT_EQ(EarliestDeparture, 0);
    // The latest departure resets to 108000 seconds, 30:00, the highest time the departure popup
    // accepts.
    EXPECT_EQ(LatestDeparture, 108000);
    EXPECT_EQ(DaysSelectedText, "");
    EXPECT_EQ(CollectRange, 0);
    EXPECT_FALSE(RegraphTrajectoryOnly);
    EXPECT_EQ(CurrentBaseFile, nullptr);
    EXPECT_FALSE(DataViewed);
}

TEST(AttainabilityUnits, PercentAndFractionConvertBothWays)
{
    // The menu item checked for a fraction, truncated.
    const struct {
        float fraction;
        std::int32_t percent;
    } rows[] = {{0.75f, 75}, {0.8f, 80}, {0.85f, 85}, {0.9f, 90}, {0.849f, 84}, {0.87f, 87}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.fraction);
        EXPECT_EQ(AttainabilityPercent(row.fraction), row.percent);
    }
    // Every percent that may be stored comes back as itself.
    for (std::int32_t percent = MIN_ATTAINABILITY_PERCENT; percent <= MAX_ATTAINABILITY_PERCENT; ++percent)
        EXPECT_EQ(AttainabilityPercent(AttainabilityFraction(percent)), percent) << percent;
    EXPECT_FLOAT_EQ(AttainabilityFraction(85), 0.85f);
}

} // namespace
