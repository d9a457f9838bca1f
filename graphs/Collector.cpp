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
CollectProgress *installedProgress = &silentProgress;

// A run going on: what it reads, whom it tells and what it has counted.
struct Run {
    const CollectInput &input;
    const CollectFunction &callback;
    DaysUsed &summary;
    CollectRun options;
    CollectProgress &progress;
    int tripsUsed = 0;
};

struct DayCloser {
    void operator()(day *d) const { qdb_close(d); }
};
using DayPtr = std::unique_ptr<day, DayCloser>;

// Keeps Collecting set for the life of a run, also when an assertion in a
// callback unwinds through it.
class CollectingScope {
public:
    CollectingScope() { Collecting = true; }
    ~CollectingScope() { Collecting = false; }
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

DayWalk WalkTrips(Run &run, Qdb_handle day)
{
    const CollectInput &input = run.input;
    DaysUsed &summary = run.summary;
    DayWalk walk;
    const int trips = qdb_nth(day);
    for (int trip = 0; trip < trips; ++trip) {
        const int departure = FirstDeparture(day, trip);
        if (qdb_trip_nml(day, trip) > input.firstStop || qdb_trip_nmh(day, trip) < input.lastStop ||
            departure < input.earliestDeparture || departure >= input.latestDeparture)
            continue;
        ++walk.scheduled;
        if (!(run.options.collectflags & COLLECT_UNRECOGNIZED) && qdb_trip_flag(day, trip, QDB_TRIP_IS_RECOGNIZED) != 1)
            continue;
        if (RefusedByFlags(day, trip, run.options.collectflags)) {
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
        const int result = run.callback(run.tripsUsed, day, trip, input.firstStop, input.lastStop);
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
            ++run.tripsUsed;
            ++summary.da_TripsUsed;
            break;
        default:
            QUELBAR_ASSERT(BadSwitch, "CollectCallBack");
        }
    }
    return walk;
}

// What a used day adds to the summary after its trip walk.
void AccountDay(const CollectInput &input, Qdb_handle day, std::int32_t date, const DayWalk &walk,
                DaysUsed &summary)
{
    summary.da_TripsScheduled += walk.scheduled;
    summary.da_DayCount += 1;
    summary.da_DayCounts[static_cast<std::size_t>(Weekday(date))] += 1;
    summary.da_LastDate = std::max(summary.da_LastDate, date);
    if (walk.contributed)
        summary.da_Dates.push_back(std::to_string(date));
    if (summary.da_FirstDate == -1 || summary.da_FirstDate > date)
        summary.da_FirstDate = date;
    summary.da_FromStopName = DayText(qdb_module_name(day, input.firstStop));
    summary.da_UntilStopName = DayText(qdb_module_name(day, input.lastStop));
    summary.da_Company = DayText(qdb_company_name(day));
    summary.da_DaysText = input.daysSelectedText;
    summary.da_Line = DayText(qdb_line_ID(day));
    summary.da_Route = DayText(qdb_route_ID(day));
    summary.da_Percentage = input.companyAttainability;
    summary.da_PercentageCounting = input.usePercentageCounting ? 1 : 0;
}

// The work of a run, called inside the progress window: COLLECT_DONE, or
// COLLECT_CANCELLED when cancelled, refused or aborted.
int CollectCallBack(Run &run)
{
    const CollectInput &input = run.input;
    CollectProgress &progress = run.progress;
    progress.SetCaption("Collecting data...");
    run.tripsUsed = 0;
    if (input.firstStop < 0 || input.lastStop < input.firstStop)
        return COLLECT_CANCELLED;

    std::vector<std::int32_t> dates = input.dates;
    DaysUsed &summary = run.summary;
    summary = DaysUsed{};
    if (dates.empty())
        return COLLECT_CANCELLED;

    const int days = static_cast<int>(dates.size());
    const int passes = std::max(run.options.passes, 1);
    progress.SetBar(0, days * passes - 1, run.options.pass * days);
    SortByGrouping(dates, run.options.grouping);

    summary.da_FromTime = input.earliestDeparture;
    summary.da_UntilTime = input.latestDeparture;
    summary.da_PercentageCounting = input.usePercentageCounting ? 1 : 0;
    summary.da_FromStop = input.firstStop;
    summary.da_UntilStop = input.lastStop;

    bool readErrorShown = false;
    for (std::int32_t date : dates) {
        if (CollectCancelled)
            return COLLECT_CANCELLED;

        Qdb_handle opened = nullptr;
        std::string fileName;
        RouteDayLoad load = LoadRouteDay(input.route, date, opened, fileName);
        DayPtr day(opened);
        if (load == RouteDayLoad::Unreadable && !readErrorShown) {
            // A damaged file is left out like a missing one, but not
            // silently; once per run, so that a directory of them is no flood.
            readErrorShown = true;
            ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONEXCLAMATION, "CollectCallBack",
                      "Base file \"%s\" of %s cannot be read, the day is left out:\n%s", fileName.c_str(),
                      IntToDate(DATE_AS_YYYYMMDD, date).c_str(), qdb_error_message);
        }
        if (!day || qdb_nth(day.get()) <= 0) {
            day.reset();
            progress.StepBar();
            progress.ProcessMessages();
            continue;
        }

        const int stops = qdb_nmh(day.get());
        if (stops != input.stopCount) {
            int answer = AskUser(BOX_YESNO | BOX_ICONQUESTION, "Warning",
                                 "Range of stops is not consistent: on %s there are %d stops, and on %s there are "
                                 "%d stops\r\nThis may produce erratic results\r\n\r\nDo you want to continue?",
                                 IntToDate(DATE_AS_YYYYMMDD, input.routeDate).c_str(), input.stopCount,
                                 IntToDate(DATE_AS_YYYYMMDD, date).c_str(), stops);
            if (answer != ANSWER_YES) {
                // The run ends here as cancelled, also when this was its last day.
                CollectCancelled = true;
                return COLLECT_CANCELLED;
            }
        }

        char text[128];
        std::snprintf(text, sizeof text, "%s, data about %d trips collected",
                      IntToDate(DATE_AS_YYYYMMDD, date).c_str(), run.tripsUsed);
        progress.SetText(text);

        DayWalk walk = WalkTrips(run, day.get());
        if (walk.aborted)
            return COLLECT_CANCELLED;
        AccountDay(input, day.get(), date, walk, summary);
        day.reset();

        progress.StepBar();
        progress.ProcessMessages();
    }

    if (summary.da_DayCount == 0)
        ShowError(PLAIN_MESSAGE, BOX_OK | BOX_ICONEXCLAMATION, "CollectCallBack",
                  "Expand your selection criteria.\r\n\r\nNo days with qualifying trips selected");
    return COLLECT_DONE;
}

} // namespace

CollectProgress *SetCollectProgress(CollectProgress *newProgress)
{
    CollectProgress *previous = installedProgress == &silentProgress ? nullptr : installedProgress;
    installedProgress = newProgress ? newProgress : &silentProgress;
    return previous;
}

CollectProgress *CurrentCollectProgress()
{
    return installedProgress;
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

CollectInput CollectInputFromProgram()
{
    CollectInput input;
    input.route = RouteSourceOf(CurrentBaseFile);
    input.stopCount = StopCount;
    input.routeDate = RouteDate;
    input.firstStop = FirstStopIndex;
    input.lastStop = LastStopIndex;
    input.earliestDeparture = EarliestDeparture;
    input.latestDeparture = LatestDeparture;
    input.dates = SelectedDates();
    input.daysSelectedText = DaysSelectedText;
    input.companyAttainability = CompanyAttainability;
    input.usePercentageCounting = UsePercentageCounting;
    return input;
}

int CollectTrips(const CollectInput &input, const CollectFunction &callback, DaysUsed &summary, const CollectRun &run,
                 CollectProgress *runProgress)
{
    if (Collecting)
        return 0;
    CollectingScope scope;
    Run walk{input, callback, summary, run, runProgress ? *runProgress : *installedProgress};
    if (walk.progress.RunModal([&walk] { return CollectCallBack(walk); }) == COLLECT_CANCELLED)
        CollectCancelled = true;
    return walk.tripsUsed;
}

int CollectData(const CollectFunction &callback, DaysUsed *summary, int collectflags, int grouping, int passes,
                int pass)
{
    if (Collecting)
        return 0;
    QUELBAR_ASSERT(summary != nullptr, "CollectData");
    return CollectTrips(CollectInputFromProgram(), callback, *summary, CollectRun{collectflags, grouping, passes, pass});
}

Qdb_handle LoadBaseFileForDate(Qdb_handle reference, int date)
{
    return OpenRouteDay(RouteSourceOf(reference), date);
}

void FindTripWindow(Qdb_handle day, std::int32_t earliest, std::int32_t latest, int *firstDeparture,
                    int *lastDeparture, int *lastTrip, int *firstTrip)
{
    const int trips = std::max(qdb_nth(day), 0);
    int last = trips - 1;
    while (last >= 0 && FirstDeparture(day, last) > latest)
        --last;
    int first = 0;
    while (first <= last && FirstDeparture(day, first) < earliest)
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

void FindTripWindow(Qdb_handle day, int *firstDeparture, int *lastDeparture, int *lastTrip, int *firstTrip)
{
    FindTripWindow(day, EarliestDeparture, LatestDeparture, firstDeparture, lastDeparture, lastTrip, firstTrip);
}
