#include "basics/RouteDay.h"

#include "basics/SelectionState.h"
#include "basics/ShowError.h"
#include "basics/TimeText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

bool HideWrongFileNameWarning = false;

namespace {

// A text of the trip database (a name, an ID), "" when it failed.
std::string DayText(const char *text)
{
    return text ? std::string(text) : std::string();
}

// The virtual route's file set to date: loaded and sorted as a base file,
// then qdb_virtual_set_date, which loads the member days of that date. A
// member without a day there gives no trips; with none at all the route has
// no trips that date. A wrongly named file is set to the date as well, so
// that it is ready if the warning turns out to be off.
PreparedRouteDay PrepareVirtualDay(const RouteSource &route, std::int32_t date)
{
    if (route.virtualRouteFile.empty())
        return {};
    PreparedRouteDay prepared = PrepareSortedBaseFile(route.virtualRouteFile);
    if (prepared.day && qdb_virtual_set_date(prepared.day.get(), date) < 0) {
        // Not a virtual route after all (its name said it was).
        prepared.errorMessage = qdb_error_message;
        prepared.day.reset();
        if (prepared.load == RouteDayLoad::Opened)
            prepared.load = RouteDayLoad::Unreadable;
    }
    return prepared;
}

// PrepareSortedBaseFile of a name the caller no longer needs: taken, not copied.
PreparedRouteDay PrepareSortedFile(std::string fileName);

} // namespace

RouteSource RouteSourceOf(Qdb_handle reference)
{
    RouteSource route;
    route.lineRouteDirectory = LineRouteDirectory;
    route.lineCode = LineCode;
    route.routeCode = RouteCode;
    route.isVirtual = CurrentBaseFile && qdb_virtual_count(CurrentBaseFile) >= 1;
    if (route.isVirtual) {
        const char *current = qdb_current_filename(reference);
        if (current)
            route.virtualRouteFile =
                VirtualRouteFileName(std::filesystem::path(current).parent_path(), LineCode, RouteCode);
    }
    return route;
}

PreparedRouteDay PrepareRouteDay(const RouteSource &route, std::int32_t date)
{
    if (route.isVirtual)
        return PrepareVirtualDay(route, date);
    // No name (the codes are empty after a directory change, or cannot be
    // part of a name): no file either.
    const char *name =
        qdb_filename(route.lineRouteDirectory.c_str(), route.lineCode.c_str(), route.routeCode.c_str(), date);
    if (!name)
        return {};
    return PrepareSortedFile(name);
}

PreparedRouteDay PrepareSortedBaseFile(const std::string &fileName)
{
    return PrepareSortedFile(fileName);
}

namespace {

PreparedRouteDay PrepareSortedFile(std::string name)
{
    PreparedRouteDay prepared;
    prepared.fileName = std::move(name);
    const std::string &fileName = prepared.fileName;
    // Sorted as it is loaded (the same order, sooner); a failed sort is
    // reported after the checks of the name, as if sorted after them.
    int sorted = 0;
    RouteDayPtr day(qdb_load_sorted(fileName.c_str(), 0, 10.0, &sorted));
    const std::string sortMessage = day && sorted != 0 ? qdb_error_message : "";
    if (!day) {
        prepared.errorMessage = qdb_error_message;
        std::error_code error;
        prepared.load = std::filesystem::exists(fileName, error) ? RouteDayLoad::Unreadable : RouteDayLoad::NoFile;
        return prepared;
    }
    const std::string line = DayText(qdb_line_ID(day.get()));
    const std::string route = DayText(qdb_route_ID(day.get()));
    const std::int32_t date = qdb_date(day.get());
    const int named = qdb_filename_is_of(fileName.c_str(), line.c_str(), route.c_str(), date);
    if (named < 0) {
        prepared.errorMessage = qdb_error_message;
        prepared.load = RouteDayLoad::Unreadable;
        return prepared;
    }
    if (named == 0) // the name the day's contents give, without directory
        prepared.expectedName = DayText(qdb_filename("", line.c_str(), route.c_str(), date));
    prepared.load = named == 0 ? RouteDayLoad::WrongName : RouteDayLoad::Opened;
    if (sorted != 0) {
        // A wrongly named day stays WrongName without a day: the warning
        // comes first, and once it is off the day is unreadable.
        prepared.errorMessage = sortMessage;
        if (prepared.load == RouteDayLoad::Opened)
            prepared.load = RouteDayLoad::Unreadable;
        return prepared;
    }
    prepared.day = std::move(day);
    return prepared;
}

} // namespace

RouteDayLoad SettleRouteDay(PreparedRouteDay &prepared, Qdb_handle &opened)
{
    opened = nullptr;
    if (prepared.load == RouteDayLoad::WrongName) {
        if (!HideWrongFileNameWarning) {
            int answer = ShowError(ENVIRONMENT_ERROR, BOX_OKCANCEL | BOX_ICONEXCLAMATION, "QDB_load_and_sort",
                                   "Base file \"%s\" appears to have the wrong filename (should end on \"%s\")\n"
                                   "Choose Cancel if you don't want to see this message anymore during this session.",
                                   prepared.fileName.c_str(), prepared.expectedName.c_str());
            if (answer == ANSWER_CANCEL)
                HideWrongFileNameWarning = true;
            prepared.day.reset();
            return RouteDayLoad::WrongName;
        }
        // The warning is off: such a file is used like any other, unless it
        // could not be sorted.
        prepared.load = prepared.day ? RouteDayLoad::Opened : RouteDayLoad::Unreadable;
    }
    if (prepared.load == RouteDayLoad::Opened)
        opened = prepared.day.release();
    return prepared.load;
}

RouteDayLoad LoadRouteDay(const RouteSource &route, std::int32_t date, Qdb_handle &opened, std::string &fileName)
{
    PreparedRouteDay prepared = PrepareRouteDay(route, date);
    fileName = prepared.fileName;
    return SettleRouteDay(prepared, opened);
}

Qdb_handle OpenRouteDay(const RouteSource &route, std::int32_t date)
{
    Qdb_handle opened = nullptr;
    std::string fileName;
    LoadRouteDay(route, date, opened, fileName);
    return opened;
}

RouteDayLoad LoadSortedBaseFile(const std::string &fileName, Qdb_handle &opened)
{
    PreparedRouteDay prepared = PrepareSortedBaseFile(fileName);
    return SettleRouteDay(prepared, opened);
}

Qdb_handle QDB_load_and_sort(const char *fileName)
{
    Qdb_handle opened = nullptr;
    if (fileName)
        LoadSortedBaseFile(fileName, opened);
    return opened;
}

std::string DayCaption(Qdb_handle day)
{
    if (!day)
        return std::string();
    const int trips = std::max(qdb_nth(day), 0);
    int measured = 0;
    for (int trip = 0; trip < trips; trip++)
        if (qdb_trip_flag(day, trip, QDB_TRIP_IS_RECOGNIZED) == 1)
            measured++;
    const int percent = trips > 0 ? static_cast<int>(std::trunc(measured * 100.0 / trips + 0.5)) : 0;
    char text[256];
    std::snprintf(text, sizeof text, "Base-file of %s: %d trip%s scheduled, %d trip%s measured (%d %%)",
                  IntToDate(DATE_AS_YYYYMMDD, qdb_date(day)).c_str(), trips, trips == 1 ? "" : "s", measured,
                  measured == 1 ? "" : "s", percent);
    return text;
}

std::string VirtualRouteFileName(const std::filesystem::path &directory, const std::string &lineCode,
                                 const std::string &routeCode)
{
    const char *name = qdb_filename(directory.string().c_str(), lineCode.c_str(), routeCode.c_str(), -1);
    return name ? std::string(name) : std::string();
}
