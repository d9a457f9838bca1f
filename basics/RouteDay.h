// Opening a day of a line route, the one way the navigator, the collector and
// every analysis open a day: a normal line route's base file of a date, or a
// virtual route's file set to a date, or a named base file; each loaded and
// its trips sorted by their departure at the first stop.
//
// Where a route's days are is a plain value (RouteSource), so that a caller
// that holds one does not depend on the current selection; RouteSourceOf
// fills it from the selection. The names of the files come from the trip
// database's names unit (qdb_filename, qdb_filename_is_of_day).
//
// Opening a day is two steps, so that the first may run on a worker thread:
// PrepareRouteDay loads and sorts without a word to the user (any thread),
// SettleRouteDay decides on the interface thread what the user is told.
#pragma once

#include "dbfiles/qdb.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

// Owns an opened day and closes it.
struct RouteDayCloser {
    void operator()(day *opened) const { qdb_close(opened); }
};
using RouteDayPtr = std::unique_ptr<day, RouteDayCloser>;

// Where the days of a line route are.
struct RouteSource {
    std::filesystem::path lineRouteDirectory; // a normal route's base files (LineRouteDirectory)
    std::string lineCode;                     // 8 characters padded in front with "_" (LineCode)
    std::string routeCode;                    // (RouteCode)
    bool isVirtual = false;                   // days are made from the members of a virtual route
    std::string virtualRouteFile;             // that route's file "T<code>_________.qdb"; "" when it has no name
};

// The route of the current selection (LineRouteDirectory, LineCode,
// RouteCode). It is virtual when CurrentBaseFile is a virtual route (has
// members); its file is then looked for beside reference's own file.
RouteSource RouteSourceOf(Qdb_handle reference);

// How opening a day went.
enum class RouteDayLoad {
    Opened,
    NoFile,     // no base file for the date, or no name for one: callers leave the day out silently
    Unreadable, // the file is there but cannot be loaded; qdb_error_message says why
    WrongName,  // the file's contents name another day; the user was warned
};

// Opens the day date of route, trips sorted: a virtual route's file set to
// date (a date without member days gives the route without trips), or the
// base file of date. opened is null unless Opened; fileName is the file
// tried ("" when none could be named). The working directory is not changed:
// a virtual route's member directories are taken from its file's directory.
RouteDayLoad LoadRouteDay(const RouteSource &route, std::int32_t date, Qdb_handle &opened, std::string &fileName);

// The same, only the day (null when it did not open).
Qdb_handle OpenRouteDay(const RouteSource &route, std::int32_t date);

// A day loaded and sorted as LoadRouteDay does, with nothing shown: whether a
// wrongly named file may be used is decided later, by SettleRouteDay, since
// HideWrongFileNameWarning may change in between. Made on any thread; used by
// one thread at a time.
struct PreparedRouteDay {
    // Opened, NoFile, Unreadable, or WrongName: the warning is still to come.
    RouteDayLoad load = RouteDayLoad::NoFile;
    RouteDayPtr day;          // Opened; WrongName when it can be used once the warning is off
    std::string fileName;     // the file tried, "" when none could be named
    std::string expectedName; // WrongName: the name the day's own line, route and date give
    // Why the day cannot be used: Unreadable, or WrongName without a day. The
    // trip database's message, copied on the thread that loaded the day.
    std::string errorMessage;
};

// Loads, checks and sorts the day date of route (a virtual route's file set
// to date) without showing anything or reading HideWrongFileNameWarning.
// Safe on any thread.
PreparedRouteDay PrepareRouteDay(const RouteSource &route, std::int32_t date);
// The same for a named base file.
PreparedRouteDay PrepareSortedBaseFile(const std::string &fileName);

// Finishes a prepared day on the interface thread: a wrongly named file gives
// the warning (Cancel sets HideWrongFileNameWarning) and is left out, or is
// used without a word once the warning is off. opened takes the day when the
// result is Opened (prepared keeps nothing then), null otherwise.
RouteDayLoad SettleRouteDay(PreparedRouteDay &prepared, Qdb_handle &opened);

// Loads a base file and sorts its trips. A file whose name is not the one its
// own line, route and date give is refused with a warning (unless
// HideWrongFileNameWarning; Cancel sets it).
RouteDayLoad LoadSortedBaseFile(const std::string &fileName, Qdb_handle &opened);

// LoadSortedBaseFile, only the day: null when the file cannot be loaded
// (without a message) or is wrongly named (with the warning).
Qdb_handle QDB_load_and_sort(const char *fileName);

// The file of the virtual route lineCode/routeCode in directory, the company
// directory: "T<line><route>_________.qdb"; "" when the codes cannot be part
// of a name.
std::string VirtualRouteFileName(const std::filesystem::path &directory, const std::string &lineCode,
                                 const std::string &routeCode);

// The caption that names an opened day, which the day view and the
// time-distance diagram show: "Base-file of 2012/06/20: 10 trips scheduled,
// 9 trips measured (90 %)", measured trips being the recognised ones and
// their share rounded to whole percent. "" for a null day.
std::string DayCaption(Qdb_handle day);

// Set once the user chose not to see the wrong-file-name warning again; lives
// until the program ends.
extern bool HideWrongFileNameWarning;
