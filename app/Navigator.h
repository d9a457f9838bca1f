// The selection navigator's work without widgets: scanning a company
// directory for its line routes, the texts of the line-route and day lists,
// choosing a line route (its days, its reference day and its stops), the
// rules of the stop range, and the texts the status bar shows for a day.
// TFormMain (MainScreen.h, MainScreenNavigator.cpp) shows the results and
// wires its controls to these functions.
//
// A company directory holds one subdirectory per line route, named with the
// 16-character line-route code (the line code in 8 characters, then the
// route code in 8, both padded in front with "_"), and the virtual-route
// files "T<code>_________.qdb". A line route's directory holds its base
// files "T<code>_<ISO year>_<ISO week><weekday>.qdb".
//
// Names are bytes as the file system has them: nothing in a name is
// rewritten, and paths are built with std::filesystem.
#pragma once

#include "dbfiles/qdb.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t LINE_ROUTE_CODE_LENGTH = 16; // line code (8) and route code (8)
constexpr std::size_t LINE_CODE_LENGTH = 8;
// An entry of the line-route list begins with the line code, a blank and the
// route code: LINE_ROUTE_KEY_LENGTH characters that identify the line route.
constexpr std::size_t LINE_ROUTE_KEY_LENGTH = 17;

// Status texts of the list group and the list.
constexpr const char *NO_BASE_FILE_SELECTED = "No base-file selected";
constexpr const char *SELECT_LINE_AND_ROUTE = "Select line and route";

// ---- Company directory ----

// A name that can be a line route's directory: exactly 16 characters, no ".".
bool IsLineRouteDirectoryName(std::string_view name);

// The line-route list entry of a 16-character code and a day of that route:
// "<line code> <route code> <a>-<b>" with the short names of the day's first
// and last stop, a short name beginning with a blank getting "_" there
// ("______12 _______1 CS-_A").
std::string FormatLineRouteEntry(std::string_view code, Qdb_handle day);

// The 17-character key of a line route's entries: the first 8 characters of
// the code, a blank and the last 8.
std::string LineRouteKey(std::string_view code);

// The index of the last entry that begins with prefix, or -1.
int FindLastEntryWithPrefix(const std::vector<std::string> &entries, std::string_view prefix);

struct CompanyScan {
    std::vector<std::string> entries; // line-route list entries, sorted with "_" before digits and letters
    int namesCounted = 0;             // entries of the directory with names of up to 16 characters, a map's files not counted
};

// Lists the line routes of a company directory: every subdirectory with a
// line-route name that has a base file that loads (the first that loads, in
// name order, gives the stops of its entry), and every virtual-route file
// that loads. Files that do not load are skipped without a message.
CompanyScan ScanCompanyDirectory(const std::filesystem::path &company);

// ---- Day list ----

// A day-list entry: "yyyy/mm/dd, week ww, Ddd" ("2012/06/20, week 25, Wed").
std::string DayListEntry(std::int32_t date);

// The day-list entries of a line route's directory, in date order: one per
// base file of the code whose name is exactly the name its date gives.
std::vector<std::string> LineRouteDayEntries(const std::filesystem::path &lineRouteDirectory,
                                             std::string_view code);

// The base file of a day-list entry of the chosen line route
// (LineRouteDirectory, LineCode, RouteCode), or "" when the entry does not
// begin with a valid date.
std::string DayFileName(std::string_view entry);

// What the status bar shows over a day-list entry: "Data for <entry>
// (<weekday> week <ww>) is stored in file <base-file name>", or "" when the
// entry does not begin with a valid date.
std::string DayEntryStatusText(std::string_view entry);

// ---- Virtual routes ----

// The calendar day after date (yyyymmdd), over month and year ends.
std::int32_t NextCalendarDate(std::int32_t date);
// Today's local date, yyyymmdd.
std::int32_t TodayDate();

// ---- Choosing a line route ----

// What a line-route choice gives the window to show.
struct LineRouteChoice {
    bool chosen = false;              // false: the choice failed and the selection was reset
    bool isVirtual = false;           // the entry is a virtual route (kept open as CurrentBaseFile)
    std::vector<std::string> days;    // day-list entries in date order
    std::string lineId, routeId;      // of the reference day
    std::vector<std::string> stopNames; // StopCount names, trailing white space removed
};

// Closes CurrentBaseFile, if open, and makes it null.
void CloseCurrentBaseFile();

// Puts the route part of the selection back to nothing chosen: CurrentBaseFile
// closed, LineRouteDirectory, LineCode and RouteCode "", StopCount, RouteDate,
// FirstStopIndex and LastStopIndex 0. The company directory, the departure
// window and the calendar's days stay.
void ResetRouteSelection();

// Chooses the line route of a line-route list entry in the company directory:
// closes the day on display, lists the route's days, takes the stops from
// the first day that loads (a virtual route from itself) and sets the
// selection: LineRouteDirectory, LineCode, RouteCode, StopCount, RouteDate,
// FirstStopIndex 0, LastStopIndex StopCount - 1, and CurrentBaseFile = the
// virtual route. When the route has no day that loads, or the virtual route
// does not load or is damaged, the selection is reset (ResetRouteSelection)
// and nothing is chosen. today (yyyymmdd) ends the dates of a virtual-route
// member without an end date.
LineRouteChoice ChooseLineRoute(const std::filesystem::path &company, std::string_view entry,
                                std::int32_t today);

// ---- Stop range ----
// Stops are numbered 0 .. count - 1; the First stop and Last stop submenus
// hold one item per stop.

// Which Last stop items may be chosen after the first stop became first:
// those after it.
std::vector<bool> LastStopItemsEnabled(std::int32_t count, std::int32_t first);
// Which First stop items may be chosen after the last stop became last:
// those before it.
std::vector<bool> FirstStopItemsEnabled(std::int32_t count, std::int32_t last);

// What the two stop combo boxes list and select: ComboBoxFrom the stops
// 0 .. last - 1, ComboBoxTo the stops first + 1 .. count - 1.
struct StopCombos {
    std::int32_t fromFirst = 0, fromCount = 0, fromIndex = -1;
    std::int32_t toFirst = 0, toCount = 0, toIndex = -1;
};
StopCombos StopCombosFor(std::int32_t count, std::int32_t first, std::int32_t last);

// The Last stop item that entry index of ComboBoxTo stands for.
std::int32_t LastStopItemOfCombo(std::int32_t lastItems, std::int32_t comboEntries, std::int32_t index);
