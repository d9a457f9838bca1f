/*
 * Implements the widget-free decisions of the main window's frame declared in MainShell.h. The
 * enabling tests read a GraphMenuState or a caption. The coordinate test reads the first module of
 * an open day. The version functions parse the build's version text into the global version
 * numbers. ConfirmExit asks only after DataViewed has been set.
 */
#include "app/MainShell.h"

#include "basics/SelectionState.h"
#include "basics/Settings.h"
#include "basics/ShowError.h"
#include "basics/TextScan.h"

#include "Version.h"

#include <cmath>

bool DaysAreSelected(std::string_view daysButtonCaption)
{
    // Example: "3 days selected" passes, but "0 days selected" and the no-days caption do not. The
    // empty test comes first, so [0] is not read on an empty caption.
    return !daysButtonCaption.empty() && daysButtonCaption != NO_DAYS_SELECTED && daysButtonCaption[0] != '0';
}

bool GraphItemEnabled(GraphItem item, const GraphMenuState &state)
{
    switch (item) {
    case GraphItem::Trajectories:
        return state.dayEntrySelected;
    case GraphItem::Map:
        return state.dayViewVisible && state.dayOnDisplay && state.firstStopHasCoordinates;
    case GraphItem::QualityIndicators:
        return state.daysSelected && state.reportDefinitions > 0;
    default:
        return state.daysSelected;
    }
}

bool HasWholeDegreeCoordinate(double eastWest, double northSouth)
{
    // A coordinate that is not a number counts as 0.
    auto whole = [](double degrees) { return !std::isnan(degrees) && std::trunc(degrees) != 0.0; };
    return whole(eastWest) || whole(northSouth);
}

bool FirstStopHasCoordinates(Qdb_handle day)
{
    // A day without modules has no first stop.
    if (!day || qdb_nmh(day) <= 0)
        return false;
    return HasWholeDegreeCoordinate(qdb_module_EW(day, 0), qdb_module_NS(day, 0));
}

int ExperimentalModeAfter(int current, int mode)
{
    if (mode != EXPERIMENTAL_TOGGLE)
        return current;
    // Any current value other than shown, including an unknown one, toggles to shown.
    return current == EXPERIMENTAL_SHOWN ? EXPERIMENTAL_HIDDEN : EXPERIMENTAL_SHOWN;
}

bool ShowTestMenuFor(const std::vector<std::string> &arguments)
{
    return !arguments.empty() && arguments.front() == "ShowTestMenu";
}

std::string ProgramFileVersion()
{
    return QUELBAR_FILE_VERSION;
}

std::string ProgramShortVersion()
{
    return std::to_string(VersionMajor) + "." + std::to_string(VersionMinor);
}

void ReadFileVersion(std::string_view text, std::int32_t &major, std::int32_t &minor, std::int32_t &build)
{
    std::int32_t discarded = 0;
    // The third number lands in a local and is dropped. Parts read before a failure stay written.
    // Example: "1.2.0" sets major and minor, then stops at the missing dot before build.
    std::int32_t *const targets[] = {&major, &minor, &discarded, &build};
    std::size_t offset = 0;
    for (std::size_t i = 0; i < std::size(targets); i++) {
        if (i > 0) {
            if (offset >= text.size() || text[offset] != '.')
                return;
            ++offset;
        }
        if (ScanInt(text, offset, *targets[i]) != ScanResult::Ok)
            return;
    }
}

void SetVersionNumbers(std::string_view fileVersion)
{
    // build starts at -1 so that a text without a fourth number can be noticed afterwards.
    std::int32_t major = 1, minor = 0, build = -1;
    ReadFileVersion(fileVersion, major, minor, build);
    if (build < 0) {
        ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONEXCLAMATION, "TFormMain::FormCreate",
                  "Cannot determine version info\r\nPretending BuildNumber == 0");
        build = 0;
    }
    VersionMajor = major;
    VersionMinor = minor;
    VersionBuild = build;
}

bool ConfirmExit()
{
    if (!DataViewed)
        return true;
    return AskUser(BOX_OKCANCEL, "Are you sure", "Exit Quelbar?") == ANSWER_OK;
}

std::string StatusTextOfHint(std::string_view hint)
{
    // substr takes at most the hint's length, so a shorter hint compares unequal and is returned
    // as it is.
    if (hint.substr(0, 5) == "$Id: ")
        return std::string();
    return std::string(hint);
}
