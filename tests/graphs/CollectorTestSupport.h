// Helpers for the collector's tests: a line route of small base files made
// with the builder, a collection input pointed at it, and a progress window
// that records what the walk told it and can press Cancel after a number of
// days. The tests hand the collection its input as a value; only the tests of
// windows, CollectData and LoadBaseFileForDate, which take their input from
// the program, set the program's selection (ProgramInputFixture).
#pragma once

#include "basics/DayTable.h"
#include "basics/Globals.h"
#include "basics/RouteDay.h"
#include "dbfiles/qdb.h"
#include "graphs/Collector.h"
#include "tools/BaseFileBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/MessageRecorder.h"
#include "support/TempDir.h"

#include <thread>
#include <tuple>

namespace collectortest {

using DayPtr = RouteDayPtr;

// The line route of the tests: line "12", route "3".
inline const char *const LINE = "12";
inline const char *const ROUTE = "3";
inline const char *const LINE_ROUTE_CODE = "______12_______3";

// One trip of a test day: it runs from module first to module last and
// departs from its first module at departure (seconds, -1 missing); each
// later module takes two minutes more.
struct TripSpec {
    int id = 0;
    int first = 0;
    int last = -1; // -1: the route's last module
    int departure = 6 * 3600;
    bool recognized = true;
    bool dontUseTimes = false;
    bool dontUsePassengers = false;
};

inline builder::BaseFileDescription MakeDay(int date, int modules, const std::vector<TripSpec> &trips)
{
    builder::BaseFileDescription d;
    d.company = "Quelbar Transport";
    d.line = LINE;
    d.route = ROUTE;
    d.date = date;
    for (int m = 0; m < modules; ++m) {
        builder::ModuleDescription module;
        module.stop_id = 100 + m;
        module.distance = 600 * m;
        module.name = "Stop " + std::to_string(m);
        module.short_name = std::to_string(m % 100);
        d.modules.push_back(module);
    }
    for (const TripSpec &plan : trips) {
        builder::TripDescription trip;
        trip.trip_id = plan.id;
        trip.first_stop = plan.first;
        trip.last_stop = plan.last < 0 ? modules - 1 : plan.last;
        trip.flags = {plan.recognized, false, plan.dontUseTimes, plan.dontUsePassengers};
        trip.stops.resize(static_cast<std::size_t>(modules));
        for (int m = trip.first_stop; m <= trip.last_stop; ++m) {
            builder::StopEventDescription &stop = trip.stops[static_cast<std::size_t>(m)];
            const int base = plan.departure < 0 ? 6 * 3600 : plan.departure;
            const int leave = base + 120 * (m - plan.first);
            stop.mat = m == plan.first ? builder::MISSING : leave - 20;
            stop.mlt = leave;
            stop.maa = stop.mat < 0 ? builder::MISSING : stop.mat + 30;
            stop.mla = leave + 40;
        }
        if (plan.departure < 0)
            trip.stops[static_cast<std::size_t>(plan.first)].mlt = builder::MISSING;
        d.trips.push_back(trip);
    }
    return d;
}

// n trips over the whole route, departing every ten minutes from 06:00.
inline std::vector<TripSpec> PlainTrips(int n, int firstId = 1)
{
    std::vector<TripSpec> trips;
    for (int i = 0; i < n; ++i)
        trips.push_back({firstId + i, 0, -1, 6 * 3600 + 600 * i});
    return trips;
}

inline std::chrono::year_month_day ToYmd(int date)
{
    return std::chrono::year_month_day{std::chrono::year{date / 10000},
                                       std::chrono::month{static_cast<unsigned>(date / 100 % 100)},
                                       std::chrono::day{static_cast<unsigned>(date % 100)}};
}

// The weekday of a date, 0 Monday .. 6 Sunday, by the standard library.
inline int WeekdayOf(int date)
{
    return static_cast<int>(std::chrono::weekday{std::chrono::sys_days{ToYmd(date)}}.iso_encoding()) - 1;
}

// The date n days after date, by the standard library.
inline int AddDays(int date, int n)
{
    const std::chrono::year_month_day later{std::chrono::sys_days{ToYmd(date)} + std::chrono::days{n}};
    return static_cast<int>(later.year()) * 10000 + static_cast<int>(static_cast<unsigned>(later.month())) * 100 +
           static_cast<int>(static_cast<unsigned>(later.day()));
}

// Records what the walk tells the progress window. Cancel is pressed while
// the interface handles its messages after cancelAfterDays days (0: never).
class RecordingProgress : public CollectProgress {
public:
    int cancelAfterDays = 0;
    int runs = 0;
    int lastResult = 0;
    int messagesProcessed = 0;
    int steps = 0;
    std::string caption;
    std::vector<std::string> texts;
    int barMinimum = -1, barMaximum = -1, barPosition = -1;

    int RunModal(const std::function<int()> &work) override
    {
        ++runs;
        CollectCancelled = false;
        lastResult = work();
        return lastResult;
    }
    void SetCaption(const std::string &text) override { caption = text; }
    void SetBar(int minimum, int maximum, int position) override
    {
        barMinimum = minimum;
        barMaximum = maximum;
        barPosition = position;
    }
    void StepBar() override { ++steps; }
    void SetText(const std::string &text) override { texts.push_back(text); }
    void ProcessMessages() override
    {
        ++messagesProcessed;
        if (cancelAfterDays > 0 && messagesProcessed == cancelAfterDays)
            CollectCancelled = true;
    }
};

// Everything a callback can read of one call: what it is handed, and the
// times and raw passenger counts of its trip at every selected stop.
struct SeenCall {
    int collected = 0, date = 0, trip = 0, tripId = 0, firstStop = 0, lastStop = 0;
    std::vector<int> values; // per selected stop: MAT, MLT, MAA, MLA, extrapolated MAT, alighting, boarding
    bool operator==(const SeenCall &) const = default;
};

inline SeenCall ReadCall(int collected, Qdb_handle day, int trip, int firstStop, int lastStop)
{
    SeenCall call{collected, qdb_date(day), trip, qdb_trip_company_code(day, trip), firstStop, lastStop, {}};
    for (int m = firstStop; m <= lastStop; ++m)
        for (int value : {qdb_stop_mat(day, trip, m), qdb_stop_mlt(day, trip, m), qdb_stop_maa(day, trip, m),
                          qdb_stop_mla(day, trip, m), qdb_stop_mate(day, trip, m), qdb_stop_npaa(day, trip, m, 0),
                          qdb_stop_npba(day, trip, m, 0)})
            call.values.push_back(value);
    return call;
}

// The summary's fields, to compare two of them whole.
inline auto SummaryFields(const DaysUsed &d)
{
    return std::tie(d.da_TripsScheduled, d.da_TripsExcluded, d.da_TripsUsed, d.da_FirstDate, d.da_LastDate,
                    d.da_DayCounts, d.da_DayCount, d.da_FromTime, d.da_UntilTime, d.da_DaysText, d.da_FromStop,
                    d.da_UntilStop, d.da_FromStopName, d.da_UntilStopName, d.da_Company, d.da_Line, d.da_Route,
                    d.da_Percentage, d.da_PercentageCounting, d.da_Dates, d.da_NoExclusions);
}

// Records the boxes and the thread each was shown on.
class ThreadNotingRecorder : public testing_support::MessageRecorder {
public:
    int Show(const MessageBoxRequest &box) override
    {
        threads.push_back(std::this_thread::get_id());
        return MessageRecorder::Show(box);
    }
    std::vector<std::thread::id> threads;
};

// One collection as the callback and the user saw it.
struct SeenRun {
    std::vector<SeenCall> calls;
    int used = 0;
    int result = 0; // the progress window's modal result
    DaysUsed summary;
    std::vector<std::string> boxes; // caption, a line break, text
    bool operator==(const SeenRun &other) const
    {
        return calls == other.calls && used == other.used && result == other.result && boxes == other.boxes &&
               SummaryFields(summary) == SummaryFields(other.summary);
    }
};

// A company directory with one line route, a collection input pointed at it
// and the recording progress window to run under.
class CollectorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        CollectCancelled = false;
        input.route.lineRouteDirectory = dir.path() / LINE_ROUTE_CODE;
        input.route.lineCode = "______12";
        input.route.routeCode = "_______3";
        std::filesystem::create_directories(input.route.lineRouteDirectory);
    }

    void TearDown() override
    {
        CollectCancelled = false;
        HideWrongFileNameWarning = false;
    }

    std::string DayFile(int date) const
    {
        return qdb_filename(input.route.lineRouteDirectory.string().c_str(), LINE, ROUTE, date);
    }

    void WriteDay(const builder::BaseFileDescription &description)
    {
        WriteDayAs(description, DayFile(description.date));
    }

    void WriteDayAs(const builder::BaseFileDescription &description, const std::string &file)
    {
        std::string error;
        ASSERT_TRUE(builder::WriteBaseFile(description, file, &error)) << error;
    }

    // The route as a line/route choice leaves it: stop count and date of the
    // first day, the whole stop range, the whole day.
    void ChooseRoute(int stopCount, int routeDate)
    {
        input.stopCount = stopCount;
        input.routeDate = routeDate;
        input.firstStop = 0;
        input.lastStop = stopCount - 1;
        input.earliestDeparture = 0;
        input.latestDeparture = 108000;
    }

    // For every date a day of `trips` plain trips over `stops` stops; the
    // route chosen on the first date and every date selected.
    void PlainRoute(const std::vector<int> &dates, int stops, int trips)
    {
        for (int date : dates)
            WriteDay(MakeDay(date, stops, PlainTrips(trips)));
        ChooseRoute(stops, dates.front());
        SelectDays(dates);
    }

    // The selected days, as the calendar gives them: in date order.
    void SelectDays(std::vector<int> dates)
    {
        std::sort(dates.begin(), dates.end());
        input.dates.assign(dates.begin(), dates.end());
    }

    // A collection of input under the recording progress window, with the
    // fixture's worker threads.
    int Collect(const CollectFunction &callback, DaysUsed &summary, int collectflags, int grouping = GROUP_BY_DATE,
                int passes = 1, int pass = 0)
    {
        CollectRun run{collectflags, grouping, passes, pass, workers};
        run.workersOnSmallDays = workersOnSmallDays;
        return CollectTrips(input, callback, summary, run, &progress);
    }

    // A collection with workerCount worker threads whose callback reads every
    // call (ReadCall) and answers with answer(call); boxes are answered from
    // answers. Every box must come from the calling thread.
    SeenRun CollectSeen(int workerCount, int collectflags, int grouping, std::initializer_list<int> answers = {},
                        int (*answer)(const SeenCall &) = nullptr)
    {
        workers = workerCount;
        ThreadNotingRecorder messages;
        messages.Script(answers);
        SeenRun seen;
        seen.used = Collect(
            [&seen, answer](int collected, Qdb_handle day, int trip, int firstStop, int lastStop) {
                seen.calls.push_back(ReadCall(collected, day, trip, firstStop, lastStop));
                return answer ? answer(seen.calls.back()) : COLLECT_COUNT_DAY;
            },
            seen.summary, collectflags, grouping);
        seen.result = progress.lastResult;
        for (const MessageBoxRequest &box : messages.boxes())
            seen.boxes.push_back(box.caption + "\n" + box.text);
        for (std::thread::id thread : messages.threads)
            EXPECT_EQ(thread, std::this_thread::get_id()) << "a box shown from a worker thread";
        EXPECT_EQ(messages.unusedAnswers(), 0u);
        return seen;
    }

    CollectInput input;
    int workers = COLLECT_DEFAULT_WORKERS; // of the collections the test runs
    // Workers load the fixtures' days though they are small: the threaded walk is what is tested.
    bool workersOnSmallDays = true;
    testing_support::TempDir dir;
    RecordingProgress progress;
};

// For the tests of windows and of the collector's program-wide forms, which
// take their input from the program: the fixture's input made the program's
// selection, calendar and settings, with the recording progress window
// installed; all of it is put back afterwards.
class ProgramInputFixture : public CollectorFixture {
protected:
    void SetUp() override
    {
        CollectorFixture::SetUp();
        ResetProgramState();
        previousProgress = SetCollectProgress(&progress);
    }

    void TearDown() override
    {
        SetCollectProgress(previousProgress);
        ResetProgramState();
        CollectorFixture::TearDown();
    }

    static void ResetProgramState()
    {
        ReleaseDayTable();
        ResetSelectionState();
        ResetSettings();
    }

    // Makes input the program's selection: the route, its stops, the
    // departure window and the settings; its dates listed and selected in the
    // calendar's day table.
    void SelectInProgram()
    {
        CompanyDirectory = input.route.lineRouteDirectory.parent_path();
        LineRouteDirectory = input.route.lineRouteDirectory;
        LineCode = input.route.lineCode;
        RouteCode = input.route.routeCode;
        StopCount = input.stopCount;
        RouteDate = input.routeDate;
        FirstStopIndex = input.firstStop;
        LastStopIndex = input.lastStop;
        EarliestDeparture = input.earliestDeparture;
        LatestDeparture = input.latestDeparture;
        CompanyAttainability = input.companyAttainability;
        UsePercentageCounting = input.usePercentageCounting;
        SelectInCalendar(std::vector<int>(input.dates.begin(), input.dates.end()),
                         std::vector<int>(input.dates.begin(), input.dates.end()));
    }

    // Lists the dates in the calendar's day table and selects the chosen ones.
    static void SelectInCalendar(const std::vector<int> &listed, const std::vector<int> &selected)
    {
        RebuildDayTable(std::vector<std::int32_t>(listed.begin(), listed.end()));
        for (int date : selected) {
            int year, week, weekday;
            qdb_date_to_week(date, &year, &week, &weekday);
            SelectDay(year, week, weekday);
        }
    }

    CollectProgress *previousProgress = nullptr;
};

} // namespace collectortest
