/*
 * Holds the program-wide settings, gives them their initial values before main, and moves the
 * stored ones to and from a SettingsStore. One table lists each stored setting with its name, kind
 * and variable. Loading walks that table in order and stops at the first missing, wrongly typed or
 * out-of-range value, so that one and every later setting keep what they held. Storing walks the
 * same table and then flushes the store. The kinds convert between the stored and the held forms:
 * whole percent to fraction, double to float, and class bounds to and from "a|b|c" text.
 */
#include "basics/Settings.h"

#include "Version.h"
#include "basics/ShowError.h"
#include "basics/TextScan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <variant>

namespace {

// Both lists are strictly increasing, as a loaded list of punctuality classes must be.
const std::vector<std::int32_t> defaultPuncDevClasses = {-360, -240, -120, 0, 120, 240, 360};
const std::vector<std::int32_t> defaultIrregularityClasses = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};

} // namespace

// Initial values are set by ResetSettings, the one place that holds them.
bool UsePercentageCounting;
bool ShowTimesAsMMSS;
float CompanyAttainability;
bool PrinterOrientationLandscape;
bool AutomaticallyRegenerateAllGraphs;
std::int32_t DistanceUnit;
float MaxRelativeDistanceTolerance;
std::int32_t MaxAbsoluteDistanceTolerance;
std::int32_t AdjustTDSA;
bool UseBoxAndWhiskers;
std::int32_t GraphFontSize;
std::int32_t GraphWinWidth;
std::int32_t GraphWinHeight;
bool GraphWinMaximized;
std::int32_t TripTimeStepSize;
std::vector<std::int32_t> PuncDevClasses;

// These three are not in STORED_SETTINGS, so they are neither loaded nor stored, and LoadSettings
// derives DistanceUnitName from DistanceUnit.
std::string DistanceUnitName;
std::vector<std::int32_t> IrregularityClasses;
bool DepartureTimeAtEndStop;

// The version is built into the program, so it is known from the start.
std::int32_t VersionMajor = QUELBAR_VERSION_MAJOR;
std::int32_t VersionMinor = QUELBAR_VERSION_MINOR;
std::int32_t VersionBuild = QUELBAR_VERSION_BUILD;

const std::uint32_t ColorPalette[COLOR_PALETTE_SIZE] = {
    0x000080, // maroon
    0x008000, // green
    0x008080, // olive
    0x800000, // navy
    0x800080, // purple
    0x808000, // teal
    0x0000FF, // red
    0x00FF00, // lime
    0xFF00FF, // fuchsia
    0xFFFF00, // aqua
};

void ResetSettings()
{
    UsePercentageCounting = false;
    ShowTimesAsMMSS = false;
    CompanyAttainability = 0.85f;
    PrinterOrientationLandscape = false;
    AutomaticallyRegenerateAllGraphs = true;
    // DistanceUnitName below must be the name DistanceUnitNameFor gives this unit.
    DistanceUnit = DISTANCE_UNIT_KM;
    MaxRelativeDistanceTolerance = 0.0f;
    MaxAbsoluteDistanceTolerance = 0;
    AdjustTDSA = 0;
    UseBoxAndWhiskers = false;
    GraphFontSize = 10;
    GraphWinWidth = 500;
    GraphWinHeight = 400;
    GraphWinMaximized = false;
    TripTimeStepSize = 60;
    PuncDevClasses = defaultPuncDevClasses;
    DistanceUnitName = "km";
    IrregularityClasses = defaultIrregularityClasses;
    DepartureTimeAtEndStop = false;
}

namespace {

// Before main, after the variables above are constructed.
const bool settingsInitialised = (ResetSettings(), true);

} // namespace

std::string SettingsApplicationName(std::string_view programFileName)
{
    // For example, program file "app" at version 2.5 gives "app_2.5".
    return std::string(programFileName) + "_" + std::to_string(VersionMajor) + "." + std::to_string(VersionMinor);
}

std::string DistanceUnitNameFor(std::int32_t distanceUnit)
{
    if (distanceUnit == DISTANCE_UNIT_KM)
        return "km";
    if (distanceUnit == DISTANCE_UNIT_MILE)
        return "mile";
    return "???";
}

bool IsValidDistanceUnit(std::int32_t metres)
{
    // Any positive number passes, not only the two named units.
    return metres > 0;
}

bool IsValidGraphFontSize(std::int32_t size)
{
    return size >= MIN_GRAPH_FONT_SIZE && size <= MAX_GRAPH_FONT_SIZE;
}

bool IsValidGraphWinWidth(std::int32_t pixels)
{
    return pixels >= MIN_GRAPH_WIN_WIDTH;
}

bool IsValidGraphWinHeight(std::int32_t pixels)
{
    return pixels >= MIN_GRAPH_WIN_HEIGHT;
}

bool IsValidTolerance(double tolerance)
{
    // NaN and both infinities fail isfinite, and 0 itself is allowed.
    return std::isfinite(tolerance) && tolerance >= 0.0;
}

std::int32_t AttainabilityPercent(float fraction)
{
    // The 0.01 absorbs float error before truncation. 0.85f lies slightly above 0.85 and gives 85.
    // 0.29f lies slightly below, giving 28.999999 + 0.01, which truncates to 29.
    return static_cast<std::int32_t>(static_cast<double>(fraction) * 100.0 + 0.01);
}

float AttainabilityFraction(std::int32_t percent)
{
    // Computed in double and narrowed once: 85 gives the float nearest 0.85, which
    // AttainabilityPercent turns back into 85.
    return static_cast<float>(percent * 0.01);
}

bool IsValidAttainabilityPercent(std::int32_t percent)
{
    return percent >= MIN_ATTAINABILITY_PERCENT && percent <= MAX_ATTAINABILITY_PERCENT;
}

bool IsValidPunctualityClasses(const std::vector<std::int32_t> &bounds)
{
    if (bounds.size() < MIN_PUNC_DEV_CLASSES)
        return false;
    // Checks that the bounds strictly increase: adjacent_find returns the first pair that does
    // not. So {0, 120, 120} fails on the repeated 120, and {120, 0} fails on the drop.
    return std::adjacent_find(bounds.begin(), bounds.end(),
                              [](std::int32_t a, std::int32_t b) { return a >= b; }) == bounds.end();
}

std::string PunctualityClassesText(const std::vector<std::int32_t> &bounds)
{
    std::string text;
    for (std::size_t i = 0; i < bounds.size(); i++) {
        if (i > 0)
            text += '|';
        text += std::to_string(bounds[i]);
    }
    return text;
}

bool ParsePunctualityClasses(std::string_view text, std::vector<std::int32_t> &bounds)
{
    // The count is fixed up front as the number of separators plus one, so "-120|0|120" must give
    // exactly three integers.
    const std::size_t count = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '|'));
    std::vector<std::int32_t> parsed;
    parsed.reserve(count);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < count; i++) {
        std::int32_t bound = 0;
        if (ScanInt(text, offset, bound) != ScanResult::Ok)
            return false;
        parsed.push_back(bound);
        // After each scan, offset is moved over one character, so the next scan starts just after
        // the separator.
        ++offset; // the separator, whatever it is
    }
    // Assigned only after every scan succeeded, so a failed parse leaves the caller's bounds
    // untouched.
    bounds = std::move(parsed);
    return true;
}

namespace {

// Reads the values in order until the first one that fails.
class Loader {
public:
    explicit Loader(SettingsStore &store) : store_(store) {}

    bool Bool(const char *name, bool &target)
    {
        std::int32_t value = 0;
        if (!ReadInt(name, value))
            return false;
        // Any nonzero integer counts as true.
        target = value != 0;
        return Loaded();
    }

    bool Int(const char *name, std::int32_t &target, bool (*valid)(std::int32_t) = nullptr)
    {
        std::int32_t value = 0;
        if (!ReadInt(name, value))
            return false;
        // A value out of range leaves target as it was and ends the loading.
        if (valid && !valid(value))
            return Fail(name, "out of range");
        target = value;
        return Loaded();
    }

    bool TripTimeStep(const char *name, std::int32_t &target)
    {
        std::int32_t value = 0;
        if (!ReadInt(name, value))
            return false;
        const auto *end = std::end(TRIP_TIME_STEP_SIZES);
        // An unknown step does not end the loading: it is replaced by 60 and counted as loaded.
        target = std::find(std::begin(TRIP_TIME_STEP_SIZES), end, value) != end ? value : 60;
        return Loaded();
    }

    bool Percent(const char *name, float &target)
    {
        std::int32_t percent = 0;
        if (!ReadInt(name, percent))
            return false;
        // The range is checked on the stored whole percent, before conversion to a fraction.
        if (!IsValidAttainabilityPercent(percent))
            return Fail(name, "out of range");
        target = AttainabilityFraction(percent);
        return Loaded();
    }

    bool Tolerance(const char *name, float &target)
    {
        double value = 0.0;
        StoredValue found = store_.ReadDouble(name, value);
        if (found != StoredValue::Present)
            return Fail(name, found == StoredValue::Missing ? "missing" : "wrong type");
        // Checked after narrowing: a double beyond the float range is not finite.
        const float narrowed = static_cast<float>(value);
        // For example, 1e300 narrows to infinity and fails here, and so does any negative value.
        if (!IsValidTolerance(narrowed))
            return Fail(name, "out of range");
        target = narrowed;
        return Loaded();
    }

    bool Classes(const char *name, std::vector<std::int32_t> &target)
    {
        std::string text;
        StoredValue found = store_.ReadString(name, text);
        if (found == StoredValue::WrongType)
            return Fail(name, "wrong type");
        if (found == StoredValue::Missing || text.empty())
            return Loaded(); // the current classes stay
        std::vector<std::int32_t> bounds;
        if (!ParsePunctualityClasses(text, bounds))
            return Fail(name, "bad class definition");
        // A text that scans but does not increase, such as "0|0", is reported as out of range, not
        // as a bad definition.
        if (!IsValidPunctualityClasses(bounds))
            return Fail(name, "out of range");
        target = std::move(bounds);
        return Loaded();
    }

    // Filled as loading goes: valuesLoaded counts each accepted value, and failedName and reason
    // come from the one failure that ended it. If GraphFontSize is out of range, for example,
    // valuesLoaded is 10.
    SettingsLoadResult result;

private:
    bool ReadInt(const char *name, std::int32_t &value)
    {
        StoredValue found = store_.ReadInt(name, value);
        if (found == StoredValue::Present)
            return true;
        // A missing value and one of another type both end the loading, each with its own reason.
        return Fail(name, found == StoredValue::Missing ? "missing" : "wrong type");
    }

    bool Loaded()
    {
        ++result.valuesLoaded;
        return true;
    }

    bool Fail(const char *name, const char *reason)
    {
        result.failedName = name;
        result.reason = reason;
        return false;
    }

    SettingsStore &store_;
};

} // namespace

namespace {

// How a setting is stored and checked.
enum class SettingKind {
    Bool,         // 0 or 1 (any other integer reads as true)
    Int,          // an integer, checked by valid when given
    Percent,      // attainability: whole percent stored, a fraction held
    Tolerance,    // a double stored, a float held
    TripTimeStep, // an integer; one that is no menu value reads as 60
    Classes,      // the punctuality classes' text
};

using SettingVariable = std::variant<bool *, std::int32_t *, float *, std::vector<std::int32_t> *>;

// The alternative held in variable must match kind: bool* for Bool, int32_t* for Int and
// TripTimeStep, float* for Percent and Tolerance, and the vector for Classes. Otherwise std::get
// in LoadSetting and StoreSetting throws std::bad_variant_access.
struct StoredSetting {
    const char *name;
    SettingKind kind;
    SettingVariable variable;
    // Used only by Int settings; null lets any integer through.
    bool (*valid)(std::int32_t) = nullptr;
};

// Gives the double check the integer signature that Int settings need, so any negative metre count
// fails.
bool IsValidAbsoluteTolerance(std::int32_t metres)
{
    return IsValidTolerance(metres);
}

// Every stored setting, in the order of loading and storing.
const StoredSetting STORED_SETTINGS[SETTINGS_COUNT] = {
    {"UsePercentageCounting", SettingKind::Bool, &UsePercentageCounting},
    {"ShowTimesAsMMSS", SettingKind::Bool, &ShowTimesAsMMSS},
    {"CompanyAttainability", SettingKind::Percent, &CompanyAttainability},
    {"PrinterOrientationLandscape", SettingKind::Bool, &PrinterOrientationLandscape},
    {"AutomaticallyRegenerateAllGraphs", SettingKind::Bool, &AutomaticallyRegenerateAllGraphs},
    {"DistanceUnit", SettingKind::Int, &DistanceUnit, IsValidDistanceUnit},
    {"MaxRelativeDistanceTolerance", SettingKind::Tolerance, &MaxRelativeDistanceTolerance},
    {"MaxAbsoluteDistanceTolerance", SettingKind::Int, &MaxAbsoluteDistanceTolerance, IsValidAbsoluteTolerance},
    {"AdjustTDSA", SettingKind::Int, &AdjustTDSA},
    {"UseBoxAndWhiskers", SettingKind::Bool, &UseBoxAndWhiskers},
    {"GraphFontSize", SettingKind::Int, &GraphFontSize, IsValidGraphFontSize},
    {"GraphWinWidth", SettingKind::Int, &GraphWinWidth, IsValidGraphWinWidth},
    {"GraphWinHeight", SettingKind::Int, &GraphWinHeight, IsValidGraphWinHeight},
    {"GraphWinMaximized", SettingKind::Bool, &GraphWinMaximized},
    {"TripTimeStepSize", SettingKind::TripTimeStep, &TripTimeStepSize},
    {"PunctualityClasses", SettingKind::Classes, &PuncDevClasses},
};

bool LoadSetting(Loader &load, const StoredSetting &setting)
{
    switch (setting.kind) {
    case SettingKind::Bool:
        return load.Bool(setting.name, *std::get<bool *>(setting.variable));
    case SettingKind::Int:
        return load.Int(setting.name, *std::get<std::int32_t *>(setting.variable), setting.valid);
    case SettingKind::Percent:
        return load.Percent(setting.name, *std::get<float *>(setting.variable));
    case SettingKind::Tolerance:
        return load.Tolerance(setting.name, *std::get<float *>(setting.variable));
    case SettingKind::TripTimeStep:
        return load.TripTimeStep(setting.name, *std::get<std::int32_t *>(setting.variable));
    case SettingKind::Classes:
        return load.Classes(setting.name, *std::get<std::vector<std::int32_t> *>(setting.variable));
    }
    // Reached only for a kind outside the enumeration.
    return false;
}

} // namespace

SettingsLoadResult LoadSettings(SettingsStore &store)
{
    Loader load(store);
    // The first value that fails ends the loading.
    std::all_of(std::begin(STORED_SETTINGS), std::end(STORED_SETTINGS),
                [&load](const StoredSetting &setting) { return LoadSetting(load, setting); });
    // Recomputed whether or not loading stopped early, so the name matches whatever DistanceUnit
    // now holds.
    DistanceUnitName = DistanceUnitNameFor(DistanceUnit);
    return load.result;
}

namespace {

// The double whose shortest decimal form is that of the float, so that a
// tolerance of 0.05 is stored as 0.05 and not as 0.0500000007.
double WidenShortest(float value)
{
    char text[64];
    // to_chars without a format gives the shortest text that reads back as the same float, such as
    // "0.05" for 0.05f. from_chars then yields the double nearest 0.05. If to_chars fails, wide
    // keeps the plainly widened value, and a failed from_chars leaves it unchanged as well.
    auto written = std::to_chars(text, text + sizeof text, value);
    double wide = value;
    if (written.ec == std::errc())
        std::from_chars(text, written.ptr, wide);
    return wide;
}

} // namespace

namespace {

bool StoreSetting(SettingsStore &store, const StoredSetting &setting)
{
    switch (setting.kind) {
    case SettingKind::Bool:
        return store.WriteInt(setting.name, *std::get<bool *>(setting.variable) ? 1 : 0);
    case SettingKind::Int:
    // TripTimeStep is stored as a plain integer; the check against the menu values happens only on
    // loading.
    case SettingKind::TripTimeStep:
        return store.WriteInt(setting.name, *std::get<std::int32_t *>(setting.variable));
    case SettingKind::Percent:
        // Turns the held fraction back into whole percent, so 0.85f is stored as 85.
        return store.WriteInt(setting.name, AttainabilityPercent(*std::get<float *>(setting.variable)));
    case SettingKind::Tolerance:
        return store.WriteDouble(setting.name, WidenShortest(*std::get<float *>(setting.variable)));
    case SettingKind::Classes:
        return store.WriteString(setting.name,
                                 PunctualityClassesText(*std::get<std::vector<std::int32_t> *>(setting.variable)));
    }
    return false;
}

} // namespace

bool StoreSettings(SettingsStore &store)
{
    // The first write that fails ends the storing.
    const bool stored = std::all_of(std::begin(STORED_SETTINGS), std::end(STORED_SETTINGS),
                                    [&store](const StoredSetting &setting) { return StoreSetting(store, setting); }) &&
                        store.Flush();
    // stored is false when a write failed, in which case all_of and && skip the remaining writes
    // and the Flush. It is also false when the Flush itself failed.
    if (!stored)
        ShowError(PLAIN_MESSAGE, BOX_ICONEXCLAMATION | BOX_OK, "TFormMain::FormDestroy",
                  "Error: Problem saving settings in Windows Registry");
    return stored;
}
