#include "graphs/Collector.h"

#include "app/DayTable.h"
#include "app/Globals.h"
#include "app/ShowError.h"
#include "app/TimeText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

bool Collecting = false;
bool CollectCancelled = false;
bool HideWrongFileNameWarning = false;

namespace {

// Stands in for the progress window where none is installed (tools,
// benchmarks, Qt-free tests): nothing is shown, nothing cancels.
class SilentProgress : public CollectProgress {
public:
    int RunModal(const std::function<int()> &work) override
    {
        CollectCancelled = false;
        return work();
    }
    void SetCaption(const std::string &) override {}
    void SetBar(int, int, int) override {}
    void StepBar() override {}
    void SetText(const std::string &) override {}
    void ProcessMessages() override {}
};

SilentProgress silentProgress;
CollectProgress *progress = &silentProgress;

// The request of the run going on.
struct CollectRequest {
    const CollectFunction *callback = nullptr;
    DaysUsed *summary = nullptr;
    int collectflags = 0;
    int grouping = GROUP_BY_DATE;
    int passes = 1;
    int pass = 0;
    int tripsUsed = 0;
};
CollectRequest request;

struct DayCloser {
    void operator()(day *d) const { qdb_close(d); }
};
using DayPtr = std::unique_ptr<day, DayCloser>;

// Keeps Collecting set for the life of a run, also when an assertion in a
// callback unwinds through it.
class CollectingScope {
public:
    CollectingScope() { Collecting = true; }
    ~CollectingScope()
    {
        Collecting = false;
        request.callback = nullptr;
        request.summary = nullptr;
    }
    CollectingScope(const CollectingScope &) = delete;
    CollectingScope &operator=(const CollectingScope &) = delete;
};

int Sign(std::int32_t difference)
{
    return (difference > 0) - (difference < 0);
}

int Weekday(std::int32_t date)
{
    int weekday = 0;
    qdb_date_to_week(date, nullptr, nullptr, &weekday);
    return weekday;
}

// A text of the trip database (a name, an ID), "" when it failed.
std::string DayText(const char *text)
{
    return text ? std::string(text) : std::string();
}

// The scheduled departure of a trip at its own first stop, -1 when missing.
int FirstDeparture(Qdb_handle day, int trip)
{
    int mlt = qdb_stop_mlt(day, trip, qdb_trip_nml(day, trip));
    return mlt < 0 ? -1 : mlt;
}

// How opening a day went.
enum class DayLoad {
    Opened,
    NoFile,     // no base file for the date: the day is left out silently
    Unreadable, // the file is there but cannot be loaded; qdb_error_message says why
    WrongName,  // the file's contents name another day; the user was warned
};

DayLoad LoadAndSort(const char *fileName, Qdb_handle &opened)
{
    opened = nullptr;
    DayPtr day(qdb_load(fileName));
    if (!day) {
        std::error_code error;
        return std::filesystem::exists(fileName, error) ? DayLoad::Unreadable : DayLoad::NoFile;
    }
    // The name that the day's own line, route and date give, without directory.
    std::string expected =
        DayText(qdb_filename("", qdb_line_ID(day.get()), qdb_route_ID(day.get()), qdb_date(day.get())));
    if (expected.empty())
        return DayLoad::Unreadable;
    if (!std::strstr(fileName, expected.c_str()) && !HideWrongFileNameWarning) {
        int answer = ShowError(ENVIRONMENT_ERROR, BOX_OKCANCEL | BOX_ICONEXCLAMATION, "QDB_load_and_sort",
                               "Base file \"%s\" appears to have the wrong filename (should end on \"%s\")\n"
                               "Choose Cancel if you don't want to see this message anymore during this session.",
                               fileName, expected.c_str());
        if (answer == ANSWER_CANCEL)
            HideWrongFileNameWarning = true;
        return DayLoad::WrongName;
    }
    if (qdb_sort_trips(day.get(), 0, 10.0) != 0)
        return DayLoad::Unreadable;
    opened = day.release();
    return DayLoad::Opened;
}

// Whether the route on display is a virtual route, whose days are made from
// its member routes' base files.
bool IsVirtualRoute(Qdb_handle route)
{
    return route && qdb_virtual_count(route) >= 1;
}

// The virtual route of the current line and route code, set to date: its
// file beside reference's (the route on display), loaded and sorted as a
// base file, then qdb_virtual_set_date, which loads the member days of that
// date. A member without a day there gives no trips; with none at all the
// route has no trips that date and the day is left out like a missing one.
// Member directories are taken from the virtual-route file's directory by the
// trip database, so the working directory stays as it is.
DayLoad LoadVirtualDay(Qdb_handle reference, int date, Qdb_handle &opened, std::string &fileName)
{
    opened = nullptr;
    const char *current = qdb_current_filename(reference);
    if (!current)
        return DayLoad::Unreadable;
    fileName = VirtualRouteFileName(std::filesystem::path(current).parent_path(), LineCode, RouteCode);
    if (fileName.empty())
        return DayLoad::Unreadable;
    DayLoad load = LoadAndSort(fileName.c_str(), opened);
    if (load != DayLoad::Opened)
        return load;
    if (qdb_virtual_set_date(opened, date) < 0) {
        // Not a virtual route after all (its name said it was).
        qdb_close(opened);
        opened = nullptr;
        return DayLoad::Unreadable;
    }
    return DayLoad::Opened;
}

// Opens the day date of the current line route (LoadBaseFileForDate);
// fileName is the file it tried.
DayLoad LoadDay(Qdb_handle reference, int date, Qdb_handle &opened, std::string &fileName)
{
    opened = nullptr;
    fileName.clear();
    if (IsVirtualRoute(CurrentBaseFile))
        return LoadVirtualDay(reference, date, opened, fileName);
    const char *name =
        qdb_filename(LineRouteDirectory.string().c_str(), LineCode.c_str(), RouteCode.c_str(), date);
    if (!name)
        return DayLoad::Unreadable;
    fileName = name; // qdb_filename's buffer is shared
    return LoadAndSort(fileName.c_str(), opened);
}

// Every selected day of the calendar, in calendar order.
std::vector<std::int32_t> SelectedDates()
{
    std::vector<std::int32_t> dates;
    for (std::int32_t year = FirstYear; year <= LastYear && year > 0; ++year)
        for (std::int32_t week = 1; week <= 53; ++week)
            for (std::int32_t weekday = 0; weekday < 7; ++weekday)
                if (IsDaySelected(year, week, weekday))
                    dates.push_back(qdb_week_to_date(year, week, weekday));
    return dates;
}

void SortByGrouping(std::vector<std::int32_t> &dates, int grouping)
{
    int (*compare)(std::int32_t, std::int32_t) = nullptr;
    switch (grouping) {
    case GROUP_BY_DATE:
        return;
    case GROUP_BY_WEEKDAY:
        compare = CompareDayOfWeek;
        break;
    case GROUP_BY_MONTH:
        compare = CompareMonth;
        break;
    case GROUP_BY_QUARTER:
        compare = CompareQuarter;
        break;
    default:
        QUELBAR_ASSERT(BadSwitch, "CollectCallBack");
        return;
    }
    std::sort(dates.begin(), dates.end(), [compare](std::int32_t a, std::int32_t b) { return compare(a, b) < 0; });
}

// Whether collectflags refuse a trip by its flags dont_use_times and dont_use_passengers.
bool RefusedByFlags(Qdb_handle day, int trip, int collectflags)
{
    if ((collectflags & COLLECT_REFUSE_TIMES) && qdb_trip_flag(day, trip, QDB_DONT_USE_TIMES) == 1)
        return true;
    return (collectflags & (COLLECT_REFUSE_TIMES | COLLECT_REFUSE_PASSENGERS)) &&
           qdb_trip_flag(day, trip, QDB_DONT_USE_PASSENGERS) == 1;
}

// The outcome of one day's trip walk.
struct DayWalk {
    int scheduled = 0;
    bool contributed = false;
    bool aborted = false;
};

DayWalk WalkTrips(Qdb_handle day, DaysUsed &summary)
{
    DayWalk walk;
    const int trips = qdb_nth(day);
    for (int trip = 0; trip < trips; ++trip) {
        const int departure = FirstDeparture(day, trip);
        if (qdb_trip_nml(day, trip) > FirstStopIndex || qdb_trip_nmh(day, trip) < LastStopIndex ||
            departure < EarliestDeparture || departure >= LatestDeparture)
            continue;
        ++walk.scheduled;
        if (!(request.collectflags & COLLECT_UNRECOGNIZED) && qdb_trip_flag(day, trip, QDB_TRIP_IS_RECOGNIZED) != 1)
            continue;
        if (RefusedByFlags(day, trip, request.collectflags)) {
            ++summary.da_TripsExcluded;
            continue;
        }
        if (trip >= MAX_COLLECT_TRIPS) {
            ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONEXCLAMATION, "CollectCallBack",
                      "Too many trips scheduled on %s, the compiled-in maximum is %d",
                      IntToDate(DATE_AS_YYYYMMDD, qdb_date(day)).c_str(), MAX_COLLECT_TRIPS);
            break;
        }
        if (qdb_nmh(day) >= MAX_COLLECT_STOPS) {
            ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONEXCLAMATION, "CollectCallBack",
                      "Too many stops in line description on %s, the compiled-in maximum is %d",
                      IntToDate(DATE_AS_YYYYMMDD, qdb_date(day)).c_str(), MAX_COLLECT_STOPS);
            break;
        }
        const int result = (*request.callback)(request.tripsUsed, day, trip, FirstStopIndex, LastStopIndex);
        switch (result) {
        case COLLECT_LIST_DAY:
            walk.contributed = true;
            break;
        case COLLECT_ABORT:
            walk.aborted = true;
            return walk;
        case COLLECT_SKIP:
            break;
        case COLLECT_COUNT_DAY:
            walk.contributed = true;
            [[fallthrough]];
        case COLLECT_COUNT:
            ++request.tripsUsed;
            ++summary.da_TripsUsed;
            break;
        default:
            QUELBAR_ASSERT(BadSwitch, "CollectCallBack");
        }
    }
    return walk;
}

// What a used day adds to the summary after its trip walk.
void AccountDay(Qdb_handle day, std::int32_t date, const DayWalk &walk, DaysUsed &summary)
{
    summary.da_TripsScheduled += walk.scheduled;
    summary.da_DayCount += 1;
    summary.da_DayCounts[static_cast<std::size_t>(Weekday(date))] += 1;
    summary.da_LastDate = std::max(summary.da_LastDate, date);
    if (walk.contributed)
        summary.da_Dates.push_back(std::to_string(date));
    if (summary.da_FirstDate == -1 || summary.da_FirstDate > date)
        summary.da_FirstDate = date;
    summary.da_FromStopName = DayText(qdb_module_name(day, FirstStopIndex));
    summary.da_UntilStopName = DayText(qdb_module_name(day, LastStopIndex));
    summary.da_Company = DayText(qdb_company_name(day));
    summary.da_DaysText = DaysSelectedText;
    summary.da_Line = DayText(qdb_line_ID(day));
    summary.da_Route = DayText(qdb_route_ID(day));
    summary.da_Percentage = CompanyAttainability;
    summary.da_PercentageCounting = UsePercentageCounting ? 1 : 0;
}

} // namespace

CollectProgress *SetCollectProgress(CollectProgress *newProgress)
{
    CollectProgress *previous = progress == &silentProgress ? nullptr : progress;
    progress = newProgress ? newProgress : &silentProgress;
    return previous;
}

CollectProgress *CurrentCollectProgress()
{
    return progress;
}

int CompareDayOfWeek(std::int32_t a, std::int32_t b)
{
    int byWeekday = Sign(Weekday(a) - Weekday(b));
    return byWeekday != 0 ? byWeekday : Sign(a - b);
}

int CompareMonth(std::int32_t a, std::int32_t b)
{
    int byMonth = Sign((a / 100) % 100 - (b / 100) % 100);
    return byMonth != 0 ? byMonth : Sign(a - b);
}

int CompareQuarter(std::int32_t a, std::int32_t b)
{
    int byQuarter = Sign(((a / 100) % 100 - 1) / 3 - ((b / 100) % 100 - 1) / 3);
    return byQuarter != 0 ? byQuarter : Sign(a - b);
}

int CollectData(const CollectFunction &callback, DaysUsed *summary, int collectflags, int grouping, int passes,
                int pass)
{
    if (Collecting)
        return 0;
    CollectingScope scope;
    request = CollectRequest{&callback, summary, collectflags, grouping, passes, pass, 0};
    if (progress->RunModal(CollectCallBack) == COLLECT_CANCELLED)
        CollectCancelled = true;
    return request.tripsUsed;
}

int CollectCallBack()
{
    progress->SetCaption("Collecting data...");
    request.tripsUsed = 0;
    if (FirstStopIndex < 0 || LastStopIndex < FirstStopIndex)
        return COLLECT_CANCELLED;
    QUELBAR_ASSERT(request.summary != nullptr && request.callback != nullptr, "CollectCallBack");

    std::vector<std::int32_t> dates = SelectedDates();
    DaysUsed &summary = *request.summary;
    summary = DaysUsed{};
    if (dates.empty())
        return COLLECT_CANCELLED;

    const int days = static_cast<int>(dates.size());
    const int passes = std::max(request.passes, 1);
    progress->SetBar(0, days * passes - 1, request.pass * days);
    SortByGrouping(dates, request.grouping);

    summary.da_FromTime = EarliestDeparture;
    summary.da_UntilTime = LatestDeparture;
    summary.da_PercentageCounting = UsePercentageCounting ? 1 : 0;
    summary.da_FromStop = FirstStopIndex;
    summary.da_UntilStop = LastStopIndex;

    bool readErrorShown = false;
    for (std::int32_t date : dates) {
        if (CollectCancelled)
            return COLLECT_CANCELLED;

        Qdb_handle opened = nullptr;
        std::string fileName;
        DayLoad load = LoadDay(CurrentBaseFile, date, opened, fileName);
        DayPtr day(opened);
        if (load == DayLoad::Unreadable && !readErrorShown) {
            // A damaged file is left out like a missing one, but not
            // silently; once per run, so that a directory of them is no flood.
            readErrorShown = true;
            ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONEXCLAMATION, "CollectCallBack",
                      "Base file \"%s\" of %s cannot be read, the day is left out:\n%s", fileName.c_str(),
                      IntToDate(DATE_AS_YYYYMMDD, date).c_str(), qdb_error_message);
        }
        if (!day || qdb_nth(day.get()) <= 0) {
            day.reset();
            progress->StepBar();
            progress->ProcessMessages();
            continue;
        }

        const int stops = qdb_nmh(day.get());
        if (stops != StopCount) {
            int answer = AskUser(BOX_YESNO | BOX_ICONQUESTION, "Warning",
                                 "Range of stops is not consistent: on %s there are %d stops, and on %s there are "
                                 "%d stops\r\nThis may produce erratic results\r\n\r\nDo you want to continue?",
                                 IntToDate(DATE_AS_YYYYMMDD, RouteDate).c_str(), StopCount,
                                 IntToDate(DATE_AS_YYYYMMDD, date).c_str(), stops);
            if (answer != ANSWER_YES) {
                // The run ends here as cancelled, also when this was its last day.
                CollectCancelled = true;
                return COLLECT_CANCELLED;
            }
        }

        char text[128];
        std::snprintf(text, sizeof text, "%s, data about %d trips collected",
                      IntToDate(DATE_AS_YYYYMMDD, date).c_str(), request.tripsUsed);
        progress->SetText(text);

        DayWalk walk = WalkTrips(day.get(), summary);
        if (walk.aborted)
            return COLLECT_CANCELLED;
        AccountDay(day.get(), date, walk, summary);
        day.reset();

        progress->StepBar();
        progress->ProcessMessages();
    }

    if (summary.da_DayCount == 0)
        ShowError(PLAIN_MESSAGE, BOX_OK | BOX_ICONEXCLAMATION, "CollectCallBack",
                  "Expand your selection criteria.\r\n\r\nNo days with qualifying trips selected");
    return COLLECT_DONE;
}

Qdb_handle LoadBaseFileForDate(Qdb_handle reference, int date)
{
    Qdb_handle opened = nullptr;
    std::string fileName;
    LoadDay(reference, date, opened, fileName);
    return opened;
}

std::string VirtualRouteFileName(const std::filesystem::path &directory, const std::string &lineCode,
                                 const std::string &routeCode)
{
    const char *name = qdb_filename(directory.string().c_str(), lineCode.c_str(), routeCode.c_str(), -1);
    return name ? std::string(name) : std::string();
}

Qdb_handle QDB_load_and_sort(const char *fileName)
{
    Qdb_handle opened = nullptr;
    if (fileName)
        LoadAndSort(fileName, opened);
    return opened;
}

void FindTripWindow(Qdb_handle day, int *firstDeparture, int *lastDeparture, int *lastTrip, int *firstTrip)
{
    const int trips = std::max(qdb_nth(day), 0);
    int last = trips - 1;
    while (last >= 0 && FirstDeparture(day, last) > LatestDeparture)
        --last;
    int first = 0;
    while (first <= last && FirstDeparture(day, first) < EarliestDeparture)
        ++first;
    const bool empty = first > last;
    if (firstDeparture)
        *firstDeparture = empty ? -1 : FirstDeparture(day, first);
    if (lastDeparture)
        *lastDeparture = empty ? -1 : FirstDeparture(day, last);
    if (lastTrip)
        *lastTrip = last;
    if (firstTrip)
        *firstTrip = first;
}
