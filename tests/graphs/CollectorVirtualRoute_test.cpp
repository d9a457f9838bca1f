// The collector over the sample company's virtual route, chosen as the
// navigator chooses it: each selected date opens the route for that date from
// its member routes' days, and the callback gets exactly the route's trips.
#include "CollectorTestSupport.h"

#include "basics/Globals.h"
#include "app/Navigator.h"
#include "analysis/Delaytab.h"
#include "analysis/Devtab.h"
#include "analysis/PassDayTab.h"
#include "analysis/PassTab.h"
#include "analysis/PassengerTab.h"
#include "analysis/SpeedTab.h"
#include "basics/TimeText.h"
#include "tools/SampleCompany.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace collectortest;
namespace fs = std::filesystem;

namespace {

constexpr int FROM = 20201230;
constexpr int TO = 20210104;
// The first member (into the central stop) has no day here, the second has.
constexpr int ONE_MEMBER_MISSING = 20201231;
// Neither member has a day here.
constexpr int BOTH_MEMBERS_MISSING = 20210102;

// A trip as the callback sees it: date, trip code, first and last stop,
// departure at the first stop.
using SeenTrip = std::tuple<int, int, int, int, int>;

SeenTrip TripOf(Qdb_handle day, int trip)
{
    const int first = qdb_trip_nml(day, trip);
    return {qdb_date(day), qdb_trip_company_code(day, trip), first, qdb_trip_nmh(day, trip),
            qdb_stop_mlt(day, trip, first)};
}

class CollectorVirtualRoute : public CollectorFixture {
protected:
    static void SetUpTestSuite()
    {
        company = new testing_support::TempDir;
        sample::Options options;
        options.seed = 7;
        options.out = (company->path() / "company").string();
        options.from = FROM;
        options.to = TO;
        options.routes = 3;
        sample::Summary summary;
        std::string error;
        ASSERT_TRUE(sample::MakeSampleCompany(options, &summary, &error)) << error;
        ASSERT_FALSE(summary.virtual_route.empty());
        companyDirectory = options.out;
        virtualFile = summary.virtual_route;

        // Take member days away, found through the route's own member table.
        DayPtr route(qdb_load(virtualFile.c_str()));
        ASSERT_NE(route, nullptr) << qdb_error_message;
        ASSERT_EQ(qdb_virtual_count(route.get()), 2);
        hub = qdb_virtual_offset(route.get(), 1);
        ASSERT_GT(hub, 0);
        auto memberDay = [&](int rank, int date) {
            const fs::path dir = fs::path(companyDirectory) / qdb_virtual_basedir(route.get(), rank);
            return fs::path(qdb_filename(dir.c_str(), qdb_virtual_line_ID(route.get(), rank),
                                         qdb_virtual_route_ID(route.get(), rank), date));
        };
        fs::remove(memberDay(0, ONE_MEMBER_MISSING));
        ASSERT_TRUE(fs::exists(memberDay(1, ONE_MEMBER_MISSING))) << "the second member keeps this day";
        fs::remove(memberDay(0, BOTH_MEMBERS_MISSING));
        fs::remove(memberDay(1, BOTH_MEMBERS_MISSING));
    }

    static void TearDownTestSuite()
    {
        delete company;
        company = nullptr;
    }

    void SetUp() override
    {
        CollectorFixture::SetUp();
        CompanyDirectory = companyDirectory;
        const LineRouteChoice choice =
            ChooseLineRoute(companyDirectory, LineRouteKey(std::string("______99_______1")), TO);
        ASSERT_TRUE(choice.chosen);
        ASSERT_TRUE(choice.isVirtual);
        ASSERT_NE(CurrentBaseFile, nullptr);
        input = CollectInputFromProgram();
        ASSERT_TRUE(input.route.isVirtual);
        std::vector<int> all;
        for (int date = FROM; date <= TO; date = AddDays(date, 1))
            all.push_back(date);
        SelectDays(all);
    }

    void TearDown() override
    {
        CloseCurrentBaseFile();
        ResetSelectionState();
        CollectorFixture::TearDown();
    }

    // The trips of the route on each date, from a copy of its own.
    static std::map<int, std::vector<SeenTrip>> RouteTrips()
    {
        std::map<int, std::vector<SeenTrip>> trips;
        DayPtr route(qdb_load(virtualFile.c_str()));
        EXPECT_NE(route, nullptr) << qdb_error_message;
        for (int date = FROM; route && date <= TO; date = AddDays(date, 1)) {
            const int count = qdb_virtual_set_date(route.get(), date);
            EXPECT_GE(count, 0) << qdb_error_message;
            for (int t = 0; t < count; ++t)
                trips[date].push_back(TripOf(route.get(), t));
            std::sort(trips[date].begin(), trips[date].end());
        }
        return trips;
    }

    // A collection over every stop of line route 12 on all the days.
    CollectInput LineInput() const
    {
        CollectInput line = input;
        line.route = RouteSource{fs::path(companyDirectory) / "______12_______1", "______12", "_______1", false, {}};
        DayPtr lineDay(OpenRouteDay(line.route, TO));
        EXPECT_NE(lineDay, nullptr);
        line.routeDate = TO;
        line.stopCount = lineDay ? qdb_nmh(lineDay.get()) : 0;
        line.firstStop = 0;
        line.lastStop = line.stopCount - 1;
        return line;
    }

    static testing_support::TempDir *company;
    static std::string companyDirectory;
    static std::string virtualFile;
    static int hub; // the route's module of the central stop
};

testing_support::TempDir *CollectorVirtualRoute::company = nullptr;
std::string CollectorVirtualRoute::companyDirectory;
std::string CollectorVirtualRoute::virtualFile;
int CollectorVirtualRoute::hub = 0;

TEST_F(CollectorVirtualRoute, EachDateGivesExactlyTheRouteTripsOfThatDate)
{
    const std::map<int, std::vector<SeenTrip>> expected = RouteTrips();
    ASSERT_TRUE(expected.at(BOTH_MEMBERS_MISSING).empty());
    const fs::path workingDirectory = fs::current_path();
    const Qdb_handle shown = CurrentBaseFile;
    const int shownDate = qdb_date(shown);

    // Trips into the central stop start at the route's first stop and those
    // out of it at the central stop: together the two ranges hold every trip.
    const struct {
        const char *name;
        int first, last;
    } ranges[] = {
        {"into the central stop", 0, 1},
        {"out of the central stop", hub, hub + 1},
    };
    std::map<int, std::vector<SeenTrip>> seen;
    std::map<int, int> seenPerRange[2];
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(ranges[r].name);
        input.firstStop = ranges[r].first;
        input.lastStop = ranges[r].last;
        std::map<int, int> lastTrip;
        DaysUsed summary;
        const int used = Collect(
            [&](int, Qdb_handle day, int trip, int, int) {
                EXPECT_NE(day, shown);
                EXPECT_EQ(qdb_virtual_count(day), 2);
                const int date = qdb_date(day);
                // In the route's sorted order.
                EXPECT_GT(trip, lastTrip.count(date) ? lastTrip[date] : -1);
                lastTrip[date] = trip;
                seen[date].push_back(TripOf(day, trip));
                ++seenPerRange[r][date];
                return COLLECT_COUNT_DAY;
            },
            summary, COLLECT_UNRECOGNIZED);

        std::vector<int> dates;
        for (const auto &[date, list] : expected)
            if (!list.empty())
                dates.push_back(date);
        ASSERT_FALSE(dates.empty());
        EXPECT_GT(used, 0);
        EXPECT_EQ(summary.da_TripsUsed, used);
        EXPECT_EQ(summary.da_DayCount, static_cast<int>(dates.size())) << "a date without member days is left out";
        EXPECT_EQ(summary.da_FirstDate, dates.front());
        EXPECT_EQ(summary.da_LastDate, dates.back());
        EXPECT_EQ(summary.da_Line, sample::VIRTUAL_LINE);
        EXPECT_EQ(summary.da_Route, sample::VIRTUAL_ROUTE);
        EXPECT_EQ(summary.da_Company, sample::COMPANY_NAME);
        EXPECT_EQ(std::count(summary.da_Dates.begin(), summary.da_Dates.end(), std::to_string(BOTH_MEMBERS_MISSING)),
                  0);
    }
    EXPECT_EQ(seenPerRange[0].count(ONE_MEMBER_MISSING), 0u) << "its first member has no day";
    EXPECT_GT(seenPerRange[1][ONE_MEMBER_MISSING], 0);

    for (auto &[date, list] : seen)
        std::sort(list.begin(), list.end());
    std::map<int, std::vector<SeenTrip>> expectedWithTrips;
    for (const auto &[date, list] : expected)
        if (!list.empty())
            expectedWithTrips[date] = list;
    EXPECT_EQ(seen, expectedWithTrips);

    // The route on display and the working directory are left as they were.
    EXPECT_EQ(CurrentBaseFile, shown);
    EXPECT_EQ(qdb_date(CurrentBaseFile), shownDate);
    EXPECT_EQ(fs::current_path(), workingDirectory);
}

TEST_F(CollectorVirtualRoute, WorkerThreadsSetTheRouteToEachDateAsTheCallingThreadDoes)
{
    // Trips into the central stop, then trips out of it.
    for (int first : {0, hub}) {
        input.firstStop = first;
        input.lastStop = first + 1;
        const SeenRun alone = CollectSeen(0, COLLECT_UNRECOGNIZED, GROUP_BY_DATE);
        ASSERT_FALSE(alone.calls.empty());
        for (int workerCount : {1, 3}) {
            SCOPED_TRACE(std::to_string(workerCount) + " workers, from stop " + std::to_string(first));
            EXPECT_TRUE(CollectSeen(workerCount, COLLECT_UNRECOGNIZED, GROUP_BY_DATE) == alone);
        }
    }
}

TEST_F(CollectorVirtualRoute, LoadBaseFileForDateOpensTheRouteSetToTheDate)
{
    const std::map<int, std::vector<SeenTrip>> expected = RouteTrips();
    for (int date : {FROM, ONE_MEMBER_MISSING, BOTH_MEMBERS_MISSING}) {
        SCOPED_TRACE(date);
        DayPtr day(LoadBaseFileForDate(CurrentBaseFile, date));
        DayPtr byValue(OpenRouteDay(input.route, date));
        ASSERT_NE(byValue, nullptr) << qdb_error_message;
        EXPECT_EQ(qdb_nth(byValue.get()), qdb_nth(day.get()));
        ASSERT_NE(day, nullptr) << qdb_error_message;
        EXPECT_EQ(qdb_date(day.get()), date);
        EXPECT_EQ(qdb_nmh(day.get()), StopCount);
        EXPECT_EQ(qdb_nth(day.get()), static_cast<int>(expected.at(date).size()));
    }
}

} // namespace

// An analysis that ran over a line route and then over the virtual route,
// offered no trip there (none departs in the window), shows the virtual
// route's stops: its reference day and headers are the route's own.
TEST_F(CollectorVirtualRoute, AnAnalysisOfferedNoTripShowsTheVirtualRoutesStops)
{
    testing_support::MessageRecorder messages; // whatever the runs have to say
    const CollectInput line = LineInput();
    Devtab::Deviations deviations;
    ASSERT_GT(deviations.Show(line, RouteTolerance{}, &progress), 0);
    ASSERT_NE(deviations.ReferenceDay(), nullptr);
    EXPECT_EQ(qdb_line_ID(deviations.ReferenceDay()), std::string("12"));

    CollectInput route = input;
    route.earliestDeparture = 0;
    route.latestDeparture = 1; // no trip leaves in the first second of the day
    EXPECT_EQ(deviations.Show(route, RouteTolerance{}, &progress), 0);
    Qdb_handle shown = deviations.ReferenceDay();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(qdb_nmh(shown), qdb_nmh(CurrentBaseFile));
    for (int m = 0; m < qdb_nmh(shown); ++m)
        EXPECT_EQ(std::string(qdb_module_name(shown, m)), std::string(qdb_module_name(CurrentBaseFile, m))) << m;
    EXPECT_EQ(deviations.FirstObject(), 0);
    EXPECT_EQ(deviations.LastObject(), qdb_nmh(CurrentBaseFile) - 1);
    // The table's headers name the route's first stop, as its axis does.
    const TextTable &table = deviations.Table();
    bool headed = false;
    for (int col = table.fixedCols(); col < table.colCount(); ++col)
        headed = headed || table.cell(col, 0).find(qdb_module_short_name(CurrentBaseFile, 0)) != std::string::npos;
    EXPECT_TRUE(headed);
}

// The same for the delays, speed, passing-moments and passenger windows: each
// run offered no trip on the virtual route after a run on line route 12 has
// the virtual route's day as its reference, and its table's headings name the
// virtual route's own stops, none of those only line route 12 has.
TEST_F(CollectorVirtualRoute, EveryStopAnalysisOfferedNoTripShowsTheVirtualRoutesStops)
{
    testing_support::MessageRecorder messages;
    const CollectInput line = LineInput();
    CollectInput route = input;
    route.earliestDeparture = 0;
    route.latestDeparture = 1; // no trip leaves in the first second of the day

    DayPtr lineDay(OpenRouteDay(line.route, TO));
    ASSERT_NE(lineDay, nullptr);
    const auto names = [](Qdb_handle day) {
        std::set<std::string> all;
        for (int m = 0; m < qdb_nmh(day); ++m)
            all.insert(qdb_module_short_name(day, m));
        return all;
    };
    const std::set<std::string> own = names(CurrentBaseFile), lineNames = names(lineDay.get());
    std::set<std::string> onlyLine, onlyOwn;
    for (const std::string &name : lineNames)
        if (!own.count(name))
            onlyLine.insert(name);
    for (const std::string &name : own)
        if (!lineNames.count(name))
            onlyOwn.insert(name);
    ASSERT_FALSE(onlyLine.empty());
    ASSERT_FALSE(onlyOwn.empty());

    DelayAnalysis delays;
    SpeedAnalysis speed;
    PassAnalysis pass;
    PassengerAnalysis passengers;
    PassDayAnalysis passDay;
    struct Case {
        const char *name;
        std::function<int(const CollectInput &)> run;
        std::function<Qdb_handle()> reference;
        const TextTable *table; // null: headings without stop names
    };
    const Case cases[] = {
        {"delays", [&](const CollectInput &in) { return delays.Collect(in, &progress); },
         [&] { return delays.ReferenceDay(); }, &delays.Table()},
        {"speed", [&](const CollectInput &in) { return speed.Collect(in, 1, RouteTolerance{}, &progress); },
         [&] { return speed.ReferenceDay(); }, &speed.Table()},
        {"passing moments", [&](const CollectInput &in) { return pass.Collect(in, PassRunInput{}, &progress); },
         [&] { return pass.PassReference(); }, &pass.Table()},
        {"passengers at stops",
         [&](const CollectInput &in) { return passengers.Collect(in, 1, RouteTolerance{}, &progress); },
         [&] { return passengers.ReferenceDay(); }, &passengers.Table()},
        {"passengers of trips", [&](const CollectInput &in) { return passDay.Collect(in, 1, "m", &progress); },
         [&] { return passDay.ReferenceDay(); }, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.run(line);
        ASSERT_NE(c.reference(), nullptr);
        EXPECT_EQ(qdb_line_ID(c.reference()), std::string("12"));

        EXPECT_EQ(c.run(route), 0);
        ASSERT_NE(c.reference(), nullptr);
        EXPECT_EQ(names(c.reference()), own);
        if (!c.table)
            continue;
        std::set<std::string> headed;
        for (int row = 0; row < c.table->fixedRows(); ++row)
            for (int col = c.table->fixedCols(); col < c.table->colCount(); ++col)
                headed.insert(c.table->cell(col, row));
        for (const std::string &name : onlyLine)
            EXPECT_EQ(headed.count(name), 0u) << name;
        bool ownHeaded = false;
        for (const std::string &name : onlyOwn)
            ownHeaded = ownHeaded || headed.count(name) > 0;
        EXPECT_TRUE(ownHeaded);
    }
}
