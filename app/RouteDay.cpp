#include "app/RouteDay.h"

#include "app/SelectionState.h"
#include "app/ShowError.h"

#include <filesystem>
#include <memory>
#include <system_error>

bool HideWrongFileNameWarning = false;

namespace {

struct DayCloser {
    void operator()(day *d) const { qdb_close(d); }
};
using DayPtr = std::unique_ptr<day, DayCloser>;

// A text of the trip database (a name, an ID), "" when it failed.
std::string DayText(const char *text)
{
    return text ? std::string(text) : std::string();
}

// The virtual route's file set to date: loaded and sorted as a base file,
// then qdb_virtual_set_date, which loads the member days of that date. A
// member without a day there gives no trips; with none at all the route has
// no trips that date.
RouteDayLoad LoadVirtualDay(const RouteSource &route, std::int32_t date, Qdb_handle &opened, std::string &fileName)
{
    fileName = route.virtualRouteFile;
    if (fileName.empty())
        return RouteDayLoad::NoFile;
    RouteDayLoad load = LoadSortedBaseFile(fileName, opened);
    if (load != RouteDayLoad::Opened)
        return load;
    if (qdb_virtual_set_date(opened, date) < 0) {
        // Not a virtual route after all (its name said it was).
        qdb_close(opened);
        opened = nullptr;
        return RouteDayLoad::Unreadable;
    }
    return RouteDayLoad::Opened;
}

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

RouteDayLoad LoadRouteDay(const RouteSource &route, std::int32_t date, Qdb_handle &opened, std::string &fileName)
{
    opened = nullptr;
    fileName.clear();
    if (route.isVirtual)
        return LoadVirtualDay(route, date, opened, fileName);
    // No name (the codes are empty after a directory change, or cannot be
    // part of a name): no file either.
    const char *name =
        qdb_filename(route.lineRouteDirectory.string().c_str(), route.lineCode.c_str(), route.routeCode.c_str(), date);
    if (!name)
        return RouteDayLoad::NoFile;
    fileName = name; // qdb_filename's buffer is shared
    return LoadSortedBaseFile(fileName, opened);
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
    opened = nullptr;
    DayPtr day(qdb_load(fileName.c_str()));
    if (!day) {
        std::error_code error;
        return std::filesystem::exists(fileName, error) ? RouteDayLoad::Unreadable : RouteDayLoad::NoFile;
    }
    const std::string line = DayText(qdb_line_ID(day.get()));
    const std::string route = DayText(qdb_route_ID(day.get()));
    const std::int32_t date = qdb_date(day.get());
    const int named = qdb_filename_is_of(fileName.c_str(), line.c_str(), route.c_str(), date);
    if (named < 0)
        return RouteDayLoad::Unreadable;
    if (named == 0 && !HideWrongFileNameWarning) {
        // The name that the day's own line, route and date give, without directory.
        const std::string expected = DayText(qdb_filename("", line.c_str(), route.c_str(), date));
        int answer = ShowError(ENVIRONMENT_ERROR, BOX_OKCANCEL | BOX_ICONEXCLAMATION, "QDB_load_and_sort",
                               "Base file \"%s\" appears to have the wrong filename (should end on \"%s\")\n"
                               "Choose Cancel if you don't want to see this message anymore during this session.",
                               fileName.c_str(), expected.c_str());
        if (answer == ANSWER_CANCEL)
            HideWrongFileNameWarning = true;
        return RouteDayLoad::WrongName;
    }
    if (qdb_sort_trips(day.get(), 0, 10.0) != 0)
        return RouteDayLoad::Unreadable;
    opened = day.release();
    return RouteDayLoad::Opened;
}

Qdb_handle QDB_load_and_sort(const char *fileName)
{
    Qdb_handle opened = nullptr;
    if (fileName)
        LoadSortedBaseFile(fileName, opened);
    return opened;
}

std::string VirtualRouteFileName(const std::filesystem::path &directory, const std::string &lineCode,
                                 const std::string &routeCode)
{
    const char *name = qdb_filename(directory.string().c_str(), lineCode.c_str(), routeCode.c_str(), -1);
    return name ? std::string(name) : std::string();
}
