/*
 * Builds the widget-free parts of the selection navigator from a company directory's listing and
 * the trip database. A scan turns line-route subdirectories and virtual-route files into sorted
 * list entries, and a chosen entry yields its day list and stop names. Day and stop texts come
 * from dates and counts. ChooseLineRoute writes the shared selection globals (LineRouteDirectory,
 * LineCode, RouteCode, StopCount, RouteDate, the stop indexes and CurrentBaseFile), and
 * DayFileName and DayEntryStatusText read LineRouteDirectory, LineCode and RouteCode back. A
 * failed choice clears these again through ResetRouteSelection.
 */
#include "app/Navigator.h"

#include "basics/DayTable.h"
#include "basics/RouteDay.h"
#include "basics/SelectionState.h"
#include "basics/ShowError.h"
#include "basics/TimeText.h"
#include "graphs/MapIni.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The longest name a stop shows with in the menus.
constexpr std::size_t STOP_NAME_LENGTH = 31;

// Zero-pads to at least two digits, so week 5 gives "05" and week 25 stays "25"; the 16-byte
// buffer holds any int.
std::string TwoDigits(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// Returns the parser's split of a file name; the fields read in this file are code, date,
// day_pattern and is_virtual.
Qdb_filename_parts NameParts(const std::string &name)
{
    Qdb_filename_parts parts;
    qdb_parse_filename(name.c_str(), &parts);
    return parts;
}

// "T<code>_????_???.qdb": a name the scan tries as a base file of code.
bool LooksLikeBaseFileOf(const std::string &name, std::string_view code)
{
    const Qdb_filename_parts parts = NameParts(name);
    return parts.day_pattern && parts.code == code;
}

// The padding "_" of the codes sorts before digits and letters, so that
// "_______5" comes before "______12"; every other byte in its own order.
int LineRouteSortRank(char c)
{
    // Ranks are the bytes doubled, which leaves the odd rank 95 for "_", just under "0" at 96 and
    // above "/" at 94. So "_______5" sorts before "______12": at index 6, "_" (95) is below "1"
    // (98).
    const auto byte = static_cast<unsigned char>(c);
    return c == '_' ? 2 * '0' - 1 : 2 * byte;
}

bool LineRouteEntryBefore(const std::string &a, const std::string &b)
{
    // Compares by those ranks; an entry that is a prefix of another sorts first.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return LineRouteSortRank(x) < LineRouteSortRank(y); });
}

// The names in a directory, sorted; none when it cannot be read.
std::vector<std::string> SortedNames(const fs::path &directory)
{
    std::vector<std::string> names;
    std::error_code error;
    // An error on opening or on any step ends the loop; the names read up to then are still
    // returned, sorted in plain byte order.
    fs::directory_iterator it(directory, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The entry of a line route from its first base file that loads; false when none does.
bool LineRouteEntry(const fs::path &lineRouteDirectory, const std::string &code, std::string &entry)
{
    // Names are walked in byte order, so the first loadable base file by name decides the entry;
    // entry is left untouched when none loads.
    for (const std::string &name : SortedNames(lineRouteDirectory)) {
        if (!LooksLikeBaseFileOf(name, code))
            continue;
        Qdb_handle day = qdb_load((lineRouteDirectory / name).c_str());
        if (!day)
            continue;
        // The handle is needed only for the stops' short names, so it is closed right after
        // formatting.
        entry = FormatLineRouteEntry(code, day);
        qdb_close(day);
        return true;
    }
    return false;
}

std::string ShortNameForEntry(const char *shortName)
{
    std::string text = shortName ? shortName : "";
    // Only the first character changes, so " A" becomes "_A"; a null name gives "".
    if (!text.empty() && text[0] == ' ')
        text[0] = '_';
    return text;
}

std::string StopName(Qdb_handle day, int module)
{
    const char *name = qdb_module_name(day, module);
    // The name is cut to 31 characters before trimming, so blanks that end the cut part go too; a
    // null or all-blank name gives "".
    std::string text = name ? std::string(name).substr(0, STOP_NAME_LENGTH) : std::string();
    const std::size_t end = text.find_last_not_of(" \t\r\n\f\v");
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

// A date yyyymmdd that the date texts can show (years 1900 .. 3000).
bool IsValidDate(std::int32_t date)
{
    // A date passes only when formatting it and parsing the text back gives the same number;
    // negatives are refused before formatting.
    return date >= 0 && DateToInt(DATE_AS_YYYYMMDD, IntToDate(DATE_AS_YYYYMMDD, date), false) == date;
}

// Loads the virtual route code of the company directory and lists the dates
// from its members' first from date to their last until date (today for a
// member without one) on which it has trips; the route is left set to the
// last date walked. False, route null, when it does not load, is not a
// virtual route, or a member has no valid from date (with a message).
bool LoadVirtualRouteDays(const fs::path &company, const std::string &code, std::int32_t today, Qdb_handle &route,
                          std::vector<std::string> &days)
{
    // route stays null on every false return, so the caller has nothing to close then.
    route = nullptr;
    const std::string file =
        VirtualRouteFileName(company, code.substr(0, LINE_CODE_LENGTH), code.substr(LINE_CODE_LENGTH));
    Qdb_handle loaded = file.empty() ? nullptr : QDB_load_and_sort(file.c_str());
    if (!loaded)
        return false;
    const int members = qdb_virtual_count(loaded);
    if (members < 0) {
        qdb_close(loaded);
        return false;
    }
    std::int32_t first = -1, last = -1;
    // Members are walked from the highest rank down; first ends as the earliest from date and last
    // as the latest until date.
    for (int rank = members - 1; rank >= 0; rank--) {
        const std::int32_t from = qdb_virtual_from_date(loaded, rank);
        if (!IsValidDate(from)) {
            ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONEXCLAMATION, "TFormMain::LineRouteListBoxClick",
                      "Virtual base file \"%s\" has no valid from date", file.c_str());
            qdb_close(loaded);
            return false;
        }
        // A member without a (valid) end date runs until today.
        std::int32_t until = qdb_virtual_until_date(loaded, rank);
        if (!IsValidDate(until))
            until = today;
        first = first < 0 ? from : std::min(first, from);
        last = std::max(last, until);
    }
    // With no members, first stays -1 and no date is walked, leaving days empty, and
    // ChooseLineRoute then closes the route. A date is listed only when qdb_virtual_set_date
    // returns more than 0.
    for (std::int32_t date = first; first >= 0 && date <= last; date = NextCalendarDate(date))
        if (qdb_virtual_set_date(loaded, date) > 0)
            days.push_back(DayListEntry(date));
    route = loaded;
    return true;
}

// The failed end of a choice: nothing of the route stays selected.
LineRouteChoice FailedChoice(bool isVirtual)
{
    // The reset runs first, so CurrentBaseFile and the route globals are cleared; chosen stays
    // false.
    ResetRouteSelection();
    LineRouteChoice choice;
    choice.isVirtual = isVirtual;
    return choice;
}

} // namespace

// ---- Company directory ----

bool IsLineRouteDirectoryName(std::string_view name)
{
    // "______12_______1" passes; a 16-character file name with a "." in it is refused.
    return name.size() == LINE_ROUTE_CODE_LENGTH && name.find('.') == std::string_view::npos;
}

std::string FormatLineRouteEntry(std::string_view code, Qdb_handle day)
{
    // The code is split at 8: characters 0..7, a blank, then characters 8..15.
    std::string entry(code.substr(0, LINE_CODE_LENGTH));
    entry += ' ';
    entry += code.substr(LINE_CODE_LENGTH, LINE_CODE_LENGTH);
    entry += ' ';
    const int stops = qdb_nmh(day);
    entry += ShortNameForEntry(qdb_module_short_name(day, 0));
    entry += '-';
    // When qdb_nmh gives 0 or less, no last stop is read and the entry ends right after "-".
    entry += ShortNameForEntry(stops > 0 ? qdb_module_short_name(day, stops - 1) : nullptr);
    return entry;
}

std::string LineRouteKey(std::string_view code)
{
    // A code of 8 characters or fewer gives only the line part and the blank, so the key is then
    // shorter than 17.
    std::string key(code.substr(0, LINE_CODE_LENGTH));
    key += ' ';
    if (code.size() > LINE_CODE_LENGTH)
        key += code.substr(LINE_CODE_LENGTH, LINE_CODE_LENGTH);
    return key;
}

int FindLastEntryWithPrefix(const std::vector<std::string> &entries, std::string_view prefix)
{
    // Counting down with i-- > 0 never underflows on an empty list, and the first match from the
    // end is the last one.
    for (std::size_t i = entries.size(); i-- > 0;)
        if (std::string_view(entries[i]).substr(0, prefix.size()) == prefix)
            return static_cast<int>(i);
    return -1;
}

CompanyScan ScanCompanyDirectory(const fs::path &company)
{
    CompanyScan scan;
    const std::vector<std::string> names = SortedNames(company);
    // There are two passes over the same sorted names. This one takes line-route directories and
    // counts short names, and the next takes virtual-route files of any length. The combined
    // entries are sorted once at the end.
    for (const std::string &name : names) {
        if (name.size() > LINE_ROUTE_CODE_LENGTH)
            continue;
        // A line route's map lies beside its base files, with what a save
        // cut short leaves: its directory stays recognisable as a line
        // route's own.
        if (IsMapFileName(name))
            continue;
        // Counted before the directory test, so plain files and any other short names count too.
        scan.namesCounted++;
        std::error_code error;
        if (!IsLineRouteDirectoryName(name) || !fs::is_directory(company / name, error))
            continue;
        std::string entry;
        if (LineRouteEntry(company / name, name, entry))
            scan.entries.push_back(entry);
    }
    for (const std::string &name : names) {
        const Qdb_filename_parts parts = NameParts(name);
        const std::string code = parts.code;
        std::error_code error;
        // Only regular files that the parser marks as virtual are taken; the handle serves for the
        // stops' short names and is closed straight after.
        if (!parts.is_virtual || !fs::is_regular_file(company / name, error))
            continue;
        Qdb_handle route = qdb_load((company / name).c_str());
        if (!route)
            continue;
        scan.entries.push_back(FormatLineRouteEntry(code, route));
        qdb_close(route);
    }
    // The byte order of the name walk is replaced by the "_"-first order, so entries from both
    // passes interleave by code.
    std::sort(scan.entries.begin(), scan.entries.end(), LineRouteEntryBefore);
    return scan;
}

// ---- Day list ----

std::string DayListEntry(std::int32_t date)
{
    int year = 0, week = 0, weekday = 0;
    // Only week and weekday are used; weekday is clamped to 0..6 before it indexes DayNames.
    qdb_date_to_week(date, &year, &week, &weekday);
    std::string entry = IntToDate(DATE_AS_YYYYMMDD, date);
    entry += ", week ";
    entry += TwoDigits(week);
    entry += ", ";
    entry += std::string_view(DayNames[std::clamp(weekday, 0, 6)]).substr(0, 3);
    return entry;
}

std::vector<std::string> LineRouteDayEntries(const fs::path &lineRouteDirectory, std::string_view code)
{
    std::vector<std::string> entries;
    // A code of any other length cannot match a base file's code, so nothing is scanned.
    if (code.size() != LINE_ROUTE_CODE_LENGTH)
        return entries;
    for (const std::string &name : SortedNames(lineRouteDirectory)) {
        const Qdb_filename_parts parts = NameParts(name);
        const int date = parts.date;
        // Names that the parser gives no date (date < 0) or a different code are skipped.
        if (date < 0 || parts.code != code)
            continue;
        entries.push_back(DayListEntry(date));
    }
    // Entries begin with the date as yyyy/mm/dd, so text order is date order.
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string DayFileName(std::string_view entry)
{
    // Builds the name from the selection globals, so it names a file of the currently chosen route
    // only; the result is copied before returning.
    const std::int32_t date = DateToInt(DATE_AS_YYYYMMDD, entry, true);
    if (date < 0)
        return "";
    const char *file = qdb_filename(LineRouteDirectory.c_str(), LineCode.c_str(), RouteCode.c_str(), date);
    return file ? file : "";
}

std::string DayEntryStatusText(std::string_view entry)
{
    const std::int32_t date = DateToInt(DATE_AS_YYYYMMDD, entry, true);
    const std::string file = DayFileName(entry);
    // Both the date and the file name must exist; the date is parsed twice, here and inside
    // DayFileName.
    if (date < 0 || file.empty())
        return "";
    int year = 0, week = 0, weekday = 0;
    qdb_date_to_week(date, &year, &week, &weekday);
    std::string text = "Data for ";
    text += entry;
    text += " (";
    text += DayNames[std::clamp(weekday, 0, 6)];
    text += " week ";
    text += TwoDigits(week);
    text += ") is stored in file ";
    text += fs::path(file).filename().string();
    return text;
}

// ---- Virtual routes ----

std::int32_t NextCalendarDate(std::int32_t date)
{
    // The parts come from division: 20240228 gives year 2024, month 2, day 28. 2024 is a leap
    // year, so the next day is 20240229, and 20231231 rolls over to 20240101.
    std::int32_t year = date / 10000, month = date / 100 % 100, day = date % 100;
    static constexpr int DAYS_IN_MONTH[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month is clamped only for the table lookup, which keeps the index in 0..11.
    const int monthDays = month == 2 && leap ? 29 : DAYS_IN_MONTH[std::clamp(month, 1, 12) - 1];
    if (++day > monthDays) {
        day = 1;
        if (++month > 12) {
            month = 1;
            year++;
        }
    }
    return year * 10000 + month * 100 + day;
}

std::int32_t TodayDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, so the fields are shifted back; a failed
    // conversion gives 0.
    if (!localtime_r(&now, &local))
        return 0;
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

// ---- Choosing a line route ----

void CloseCurrentBaseFile()
{
    // The handle is nulled after closing, so a second call does nothing.
    if (CurrentBaseFile)
        qdb_close(CurrentBaseFile);
    CurrentBaseFile = nullptr;
}

void ResetRouteSelection()
{
    // The base file is closed first, then ResetLineRouteState clears the route globals.
    CloseCurrentBaseFile();
    ResetLineRouteState();
}

LineRouteChoice ChooseLineRoute(const fs::path &company, std::string_view entry, std::int32_t today)
{
    // Any day on display is closed first, so a virtual route kept from an earlier choice is
    // released even when this choice fails.
    CloseCurrentBaseFile();
    // An entry shorter than 17 characters cannot hold both codes.
    if (entry.size() < LINE_ROUTE_KEY_LENGTH)
        return FailedChoice(false);
    std::string code(entry.substr(0, LINE_CODE_LENGTH));
    // Skips the blank at index 8: "______12 _______1 CS-_A" gives the directory name
    // "______12_______1".
    code += entry.substr(LINE_CODE_LENGTH + 1, LINE_CODE_LENGTH);
    LineRouteDirectory = company / code;

    LineRouteChoice choice;
    Qdb_handle virtualRoute = nullptr;
    std::error_code error;
    // A directory means ordinary base files; anything else is tried as a virtual route of the same
    // code.
    if (fs::is_directory(LineRouteDirectory, error)) {
        choice.days = LineRouteDayEntries(LineRouteDirectory, code);
    } else {
        choice.isVirtual = true;
        if (!LoadVirtualRouteDays(company, code, today, virtualRoute, choice.days))
            return FailedChoice(true);
    }
    if (choice.days.empty()) {
        if (virtualRoute)
            qdb_close(virtualRoute);
        return FailedChoice(choice.isVirtual);
    }

    // These are set before the loop below because DayFileName builds names from LineCode,
    // RouteCode and LineRouteDirectory.
    LineCode = std::string(entry.substr(0, LINE_CODE_LENGTH));
    RouteCode = std::string(entry.substr(LINE_CODE_LENGTH + 1, LINE_CODE_LENGTH));
    Qdb_handle reference = virtualRoute;
    // For an ordinary route, the first day whose file loads and sorts becomes the reference; a
    // virtual route is its own reference and skips the loop.
    for (std::size_t i = 0; !reference && i < choice.days.size(); i++) {
        const std::string file = DayFileName(choice.days[i]);
        if (!file.empty())
            reference = QDB_load_and_sort(file.c_str());
    }
    const int stops = reference ? qdb_nmh(reference) : -1;
    // No reference or no stops fails the choice; closing the reference here also closes a virtual
    // route, since it is the same handle.
    if (stops <= 0) {
        if (reference)
            qdb_close(reference);
        return FailedChoice(choice.isVirtual);
    }

    const char *lineId = qdb_line_ID(reference);
    const char *routeId = qdb_route_ID(reference);
    choice.lineId = lineId ? lineId : "";
    choice.routeId = routeId ? routeId : "";
    StopCount = stops;
    RouteDate = qdb_date(reference);
    for (int m = 0; m < stops; m++)
        choice.stopNames.push_back(StopName(reference, m));
    FirstStopIndex = 0;
    LastStopIndex = StopCount - 1;
    // Only a virtual route stays open, as CurrentBaseFile; an ordinary reference day was needed
    // just for its stops, IDs and date.
    if (virtualRoute)
        CurrentBaseFile = virtualRoute;
    else
        qdb_close(reference);
    choice.chosen = true;
    return choice;
}

// ---- Stop range ----

std::vector<bool> LastStopItemsEnabled(std::int32_t count, std::int32_t first)
{
    // A negative count gives an empty vector; count 4 with first 1 enables items 2 and 3.
    std::vector<bool> enabled(static_cast<std::size_t>(std::max(count, 0)));
    for (std::int32_t m = 0; m < count; m++)
        enabled[static_cast<std::size_t>(m)] = m > first;
    return enabled;
}

std::vector<bool> FirstStopItemsEnabled(std::int32_t count, std::int32_t last)
{
    std::vector<bool> enabled(static_cast<std::size_t>(std::max(count, 0)));
    // Count 4 with last 2 enables items 0 and 1.
    for (std::int32_t m = 0; m < count; m++)
        enabled[static_cast<std::size_t>(m)] = m < last;
    return enabled;
}

StopCombos StopCombosFor(std::int32_t count, std::int32_t first, std::int32_t last)
{
    StopCombos combos;
    combos.fromFirst = 0;
    // Count 5, first 1, last 3: From lists 3 stops starting at 0 and selects index 1; To lists
    // stops 2..4, 3 entries, and selects index 1, which is stop 3.
    combos.fromCount = std::max(last, 0);
    combos.fromIndex = first;
    combos.toFirst = first + 1;
    combos.toCount = std::max(count - first - 1, 0);
    combos.toIndex = last - first - 1;
    return combos;
}

std::int32_t LastStopItemOfCombo(std::int32_t lastItems, std::int32_t comboEntries, std::int32_t index)
{
    // Counts back from the end of the Last stop items: 5 items, 3 combo entries and index 1 give
    // item 3.
    return lastItems - comboEntries + index;
}
