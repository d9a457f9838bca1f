// The sample-company generator: what it plans, that every file it writes
// loads and lies where the program looks for it, that one seed gives the same
// bytes, that recorded times are consistent, that the truth file says what
// the files hold, that its damaged files are refused, and that the data look
// like a real bus line.
#include "tools/SampleCompany.h"

#include "graphs/MapIni.h"
#include "graphs/Scaleinfo.h"
#include "tools/SampleMap.h"

#include "dbfiles/QdbTestSupport.h"
#include "dbfiles/dbfiles.h"
#include "dbfiles/qdb.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"
#include "tools/TruthReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;
using qdbtest::QdbPtr;
using testing_support::ReadFileBytes;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::ToolRun;

// Times in the day files are seconds after midnight and run past 24 hours; 25 * HOUR is 90000.
constexpr int32_t HOUR = 3600;

// ---- A small company shared by the tests -----------------------------------

// Wednesday 30 December 2020 to Monday 4 January 2021: a year end in ISO
// week 53, New Year's Day on the Sunday timetable, a weekend, weekdays.
sample::Options SmallOptions(const fs::path &dir)
{
    // Six days, from 30 December to 4 January, for three line routes, with damaged files and a
    // truth file, all inside dir so each caller gets its own copy.
    sample::Options options;
    options.seed = 7;
    options.out = (dir / "company").string();
    options.from = 20201230;
    options.to = 20210104;
    options.routes = 3;
    options.damaged = true;
    options.truth = (dir / "truth.jsonl").string();
    return options;
}

// State shared by every test that uses the small company. Because it is held in a function-local
// static, dir and the generated files last until the test program exits.
struct Company {
    TempDir dir;
    sample::Options options;
    sample::Summary summary;
    std::string error;
    bool made = false;
    std::vector<truth::Record> records; // read by REQUIRE_TRUTH
    int bad_line = 0;
    bool truth_read = false;
};

// The company is generated at most once per process, on the first call. The static initialiser
// runs once even if several tests race to it. A failure is kept in made and error, so every later
// caller must check made.
Company &SmallCompany()
{
    static Company company;
    // The lambda exists only to run the generation as the static's initialiser; its result is
    // never used.
    static bool once = [] {
        company.options = SmallOptions(company.dir.path());
        company.made = sample::MakeSampleCompany(company.options, &company.summary, &company.error);
        return true;
    }();
    (void)once;
    return company;
}

const Company &SmallCompanyWithTruth()
{
    Company &company = SmallCompany();
    // The truth file is read lazily, on top of the generated company. When generation failed,
    // short-circuiting skips the read and truth_read stays false.
    static bool once = [&company] {
        company.truth_read =
            company.made && truth::ReadFile(company.options.truth, &company.records, &company.bad_line);
        return true;
    }();
    (void)once;
    return company;
}

// The macros declare c and ASSERT on it, which returns from the enclosing function, so they belong
// only in a test body returning void.
#define REQUIRE_COMPANY(c)                                                                                             \
    const Company &c = SmallCompany();                                                                                 \
    ASSERT_TRUE(c.made) << c.error

#define REQUIRE_TRUTH(c)                                                                                               \
    const Company &c = SmallCompanyWithTruth();                                                                        \
    ASSERT_TRUE(c.made) << c.error;                                                                                    \
    ASSERT_TRUE(c.truth_read) << "truth line " << c.bad_line

// The pointers point into company.records, which lives in the shared static, so they stay valid
// for the whole run.
std::vector<const truth::Record *> OfType(const Company &company, const std::string &type)
{
    std::vector<const truth::Record *> out;
    for (const truth::Record &r : company.records)
        if (truth::Str(r, "type") == type)
            out.push_back(&r);
    return out;
}

bool IsMapFile(const fs::path &file)
{
    return file.filename() == "map.bmp" || file.filename() == "map.ini";
}

// This is an exact string match against the paths in summary.damaged, so the caller must build
// file the same way the generator did.
bool IsDamaged(const Company &company, const std::string &file)
{
    const auto &damaged = company.summary.damaged;
    return std::find(damaged.begin(), damaged.end(), file) != damaged.end();
}

// ---- The plan ----------------------------------------------------------------

TEST(SampleCompanyPlan, DefaultRunCrossesAYearEndWithWeek53AndMissesAFewDays)
{
    // Default options are planned without writing any file.
    const sample::Plan plan = sample::PlanCompany(sample::Options{});
    ASSERT_EQ(plan.routes.size(), 3u);
    std::set<std::string> directories;
    for (const sample::LineRoute &route : plan.routes) {
        SCOPED_TRACE("line " + route.line + " route " + route.route);
        EXPECT_EQ(route.directory.size(), 16u);
        // Route directories must be unique across routes; insert's second member is false for a
        // duplicate.
        EXPECT_TRUE(directories.insert(route.directory).second);
        const int n = static_cast<int>(route.modules.size());
        EXPECT_GE(n, 12);
        EXPECT_LE(n, 30);
        std::set<std::string> short_names;
        std::set<int32_t> stop_ids;
        for (int m = 0; m < n; ++m) {
            const builder::ModuleDescription &module = route.modules[static_cast<size_t>(m)];
            EXPECT_FALSE(module.name.empty());
            EXPECT_LE(module.name.size(), 30u);
            EXPECT_EQ(module.short_name.size(), 2u);
            // Short names and stop ids must each be unique within one route, but may repeat across
            // routes.
            EXPECT_TRUE(short_names.insert(module.short_name).second) << module.short_name;
            EXPECT_TRUE(stop_ids.insert(module.stop_id).second) << module.stop_id;
            if (m == 0) {
                EXPECT_EQ(module.distance, 0);
            } else {
                EXPECT_GT(module.distance, route.modules[static_cast<size_t>(m) - 1].distance);
            }
            // Within 20 km of the centre at 52 N 5 E.
            EXPECT_NEAR(module.ns, 52 * 60000, 20000 / 111320.0 * 60000);
            EXPECT_NEAR(module.ew, 5 * 60000, 20000 / 111320.0 / 0.6 * 60000);
        }
        // Both ends of a route and its hub must be timing points.
        EXPECT_TRUE(route.timing_points.front() && route.timing_points.back() &&
                    route.timing_points[static_cast<size_t>(route.hub)]);
        ASSERT_GE(route.beacons.size(), 2u);
        // Beacons must lie strictly between the first and last stops, in increasing order, and
        // never on a stop's own distance. The beacon check in the days test relies on this.
        for (size_t b = 0; b < route.beacons.size(); ++b) {
            int32_t x = route.beacons[b].distance;
            if (b > 0) {
                EXPECT_GT(x, route.beacons[b - 1].distance);
            }
            EXPECT_GT(x, 0);
            EXPECT_LT(x, route.modules.back().distance);
            for (const builder::ModuleDescription &module : route.modules)
                EXPECT_NE(x, module.distance) << "a beacon lies between stops";
        }
        // The short-turn section must cover the hub from both sides.
        EXPECT_LT(route.short_first, route.hub);
        EXPECT_GT(route.short_last, route.hub);
    }

    // Every line passes the same central stop: there sections of two line
    // routes can be joined.
    const sample::LineRoute &a = plan.routes[0], &c = plan.routes[2];
    // The first and third routes must share the hub stop exactly: name, id and position. The
    // virtual route is joined there.
    const auto &hub_a = a.modules[static_cast<size_t>(a.hub)];
    const auto &hub_c = c.modules[static_cast<size_t>(c.hub)];
    EXPECT_EQ(hub_a.name, "Central Station");
    EXPECT_EQ(hub_a.name, hub_c.name);
    EXPECT_EQ(hub_a.stop_id, hub_c.stop_id);
    EXPECT_EQ(hub_a.ns, hub_c.ns);
    EXPECT_EQ(hub_a.ew, hub_c.ew);
    EXPECT_NE(a.line, c.line);

    // The second route is the first line's other direction over the same stops.
    const sample::LineRoute &back = plan.routes[1];
    ASSERT_EQ(back.line, a.line);
    ASSERT_EQ(back.modules.size(), a.modules.size());
    for (size_t m = 0; m < a.modules.size(); ++m) {
        // Module m of one direction is module n-1-m of the other, and distances mirror. For
        // example, with a total of 10000, a stop at 2500 lies at 7500 on the way back.
        const auto &there = a.modules[m], &here = back.modules[a.modules.size() - 1 - m];
        EXPECT_EQ(here.name, there.name);
        EXPECT_EQ(here.ns, there.ns);
        EXPECT_EQ(here.distance, a.modules.back().distance - there.distance);
    }

    // About eight weeks over the year end, ISO week 53 of 2020 included.
    std::set<int32_t> dates;
    bool week53 = false;
    for (const sample::PlannedDay &day : plan.days) {
        dates.insert(day.date);
        int year, week;
        // The ISO year can differ from the calendar year, so 20201230 is checked as week 53 of
        // 2020.
        qdb_date_to_week(day.date, &year, &week, nullptr);
        week53 = week53 || (year == 2020 && week == 53);
    }
    EXPECT_TRUE(week53);
    EXPECT_EQ(*dates.begin(), 20201201);
    EXPECT_EQ(*dates.rbegin(), 20210131);
    // December and January make 31 + 31 = 62 dates. With three routes that is 186 route-days, each
    // either planned or missing, with between 2 and 186 / 10 = 18 missing.
    const size_t all = 3 * 62;
    EXPECT_EQ(plan.days.size() + plan.missing.size(), all);
    EXPECT_GE(plan.missing.size(), 2u);
    EXPECT_LE(plan.missing.size(), all / 10);
}

TEST(SampleCompanyPlan, YearIsOneLineRouteForEveryDayOf365)
{
    sample::Options options;
    std::string error;
    // --year plans a single route over 2021 with no day left out.
    ASSERT_TRUE(sample::ParseOptions({"--year"}, &options, &error)) << error;
    const sample::Plan plan = sample::PlanCompany(options);
    EXPECT_EQ(plan.routes.size(), 1u);
    ASSERT_EQ(plan.days.size(), 365u);
    EXPECT_TRUE(plan.missing.empty());
    EXPECT_EQ(plan.days.front().date, 20210101);
    EXPECT_EQ(plan.days.back().date, 20211231);
}

TEST(SampleCompanyPlan, TimetablesRunFromEarlyMorningUntilPastMidnight)
{
    const sample::LineRoute route = sample::MakeLineRoutes(3, 1).front();
    struct Row {
        sample::DayType type;
        int32_t first_after, last_after; // seconds
        size_t trips_at_least;
    };
    // first_after is 19800 s (5:30), 21600 s (6:00) or 25200 s (7:00), and last_after is midnight,
    // since service must end later than that.
    const Row rows[] = {{sample::DayType::WEEKDAY, 19800, 24 * HOUR, 90},
                        {sample::DayType::SATURDAY, 21600, 24 * HOUR, 50},
                        {sample::DayType::SUNDAY, 25200, 24 * HOUR, 30}};
    for (const Row &row : rows) {
        SCOPED_TRACE(sample::DayTypeName(row.type));
        const std::vector<sample::ScheduledTrip> trips = sample::MakeTimetable(route, row.type);
        ASSERT_GE(trips.size(), row.trips_at_least);
        std::vector<int32_t> departures; // at the first module, of the trips that start there
        int short_turns = 0;
        int32_t latest = 0;
        for (const sample::ScheduledTrip &trip : trips) {
            // Every trip, short or not, leaves its first stop no earlier than the day type's
            // start.
            EXPECT_GE(trip.mlt[static_cast<size_t>(trip.first_stop)], row.first_after);
            latest = std::max(latest, trip.mat[static_cast<size_t>(trip.last_stop)]);
            if (trip.first_stop == 0)
                departures.push_back(trip.mlt[0]);
            // A trip is a short turn if it starts after module 0 or ends before the last module.
            if (trip.first_stop > 0 || trip.last_stop + 1 < static_cast<int>(route.modules.size()))
                ++short_turns;
        }
        EXPECT_GT(latest, row.last_after) << "service runs past midnight";
        EXPECT_LE(latest, 25 * HOUR);
        EXPECT_GE(short_turns, 2);
        // Sorting makes the headway check independent of the order MakeTimetable returns.
        // Consecutive departures from module 0 must be 450 to 1800 s apart, that is 7.5 to 30
        // minutes.
        std::sort(departures.begin(), departures.end());
        for (size_t k = 1; k < departures.size(); ++k) {
            int32_t headway = departures[k] - departures[k - 1];
            EXPECT_GE(headway, 450) << "at " << departures[k];
            EXPECT_LE(headway, 1800) << "at " << departures[k];
        }
    }
    // The weekday peaks turn every other trip short.
    const std::vector<sample::ScheduledTrip> weekday = sample::MakeTimetable(route, sample::DayType::WEEKDAY);
    int peak_short = 0;
    // Only trips covering exactly short_first to short_last count as peak short turns.
    for (const sample::ScheduledTrip &trip : weekday)
        if (trip.first_stop == route.short_first && trip.last_stop == route.short_last)
            ++peak_short;
    EXPECT_GE(peak_short, 10);
}

// A busy line route, as large companies have: 30 stops, 8 beacons and three
// times the trips of an ordinary one, every trip its own code, and its days
// load with every trip.
TEST(SampleCompanyPlan, BusyLineRoutesRunThreeTimesTheTrips)
{
    sample::Options options;
    std::string error;
    // --busy must combine with --year and leave its other checks as they are.
    ASSERT_TRUE(sample::ParseOptions({"--year", "--busy"}, &options, &error)) << error;
    EXPECT_TRUE(options.busy);
    const sample::Plan plan = sample::PlanCompany(options);
    ASSERT_EQ(plan.routes.size(), 1u);
    EXPECT_EQ(plan.days.size(), 365u);

    const std::vector<sample::LineRoute> ordinary = sample::MakeLineRoutes(4, 2);
    const std::vector<sample::LineRoute> busy = sample::MakeLineRoutes(4, 2, true);
    ASSERT_EQ(busy.size(), 2u);
    for (size_t r = 0; r < busy.size(); ++r) {
        SCOPED_TRACE("line route " + busy[r].directory);
        // Busy routes keep the ordinary directories, so only the contents of their files differ.
        EXPECT_EQ(busy[r].directory, ordinary[r].directory);
        EXPECT_EQ(busy[r].modules.size(), 30u);
        EXPECT_EQ(busy[r].beacons.size(), 8u);
        const auto weekday = sample::MakeTimetable(busy[r], sample::DayType::WEEKDAY);
        EXPECT_GE(weekday.size(), 230u);
        EXPECT_LE(weekday.size(), 320u);
        // Beyond the fixed range, a busy weekday must carry at least twice the trips of the
        // ordinary route it replaces.
        EXPECT_GE(weekday.size(), 2 * sample::MakeTimetable(ordinary[r], sample::DayType::WEEKDAY).size());
        std::set<int32_t> codes;
        for (const sample::ScheduledTrip &trip : weekday)
            codes.insert(trip.trip_id);
        // A repeated trip_id would collapse in the set, leaving it smaller than the trip count.
        EXPECT_EQ(codes.size(), weekday.size());

        TempDir dir;
        // The day is written and reloaded, so every described trip must survive the real file
        // format.
        const builder::BaseFileDescription description = sample::MakeDay(busy[r], 20210105, 4);
        qdbtest::QdbPtr day(qdb_load(qdbtest::WriteDay(description, dir.path()).c_str()));
        ASSERT_NE(day, nullptr) << qdb_error_message;
        EXPECT_EQ(qdb_nth(day.get()), static_cast<int>(description.trips.size()));
        EXPECT_GE(qdb_nth(day.get()), 200);
        EXPECT_EQ(qdb_nmh(day.get()), 30);
    }
}

TEST(SampleCompanyPlan, DayTypes)
{
    struct Row {
        int32_t date;
        sample::DayType type;
    };
    const Row rows[] = {
        {20201224, sample::DayType::WEEKDAY},  // Thursday
        {20201225, sample::DayType::SUNDAY},   // Christmas Day, a Friday
        {20201226, sample::DayType::SUNDAY},   // Boxing Day, a Saturday
        {20210102, sample::DayType::SATURDAY}, //
        {20210103, sample::DayType::SUNDAY},   //
        {20210101, sample::DayType::SUNDAY},   // New Year's Day, a Friday
        {20210104, sample::DayType::WEEKDAY},  // Monday
    };
    // Holidays take the Sunday timetable whatever weekday they fall on; the other dates follow
    // their weekday.
    for (const Row &row : rows)
        EXPECT_EQ(sample::DayTypeOf(row.date), row.type) << row.date;
    EXPECT_EQ(sample::NextDate(20201231), 20210101);
    // 2020 is a leap year, so 28 February is followed by the 29th; 2021 is not, so it goes
    // straight to 1 March.
    EXPECT_EQ(sample::NextDate(20200228), 20200229);
    EXPECT_EQ(sample::NextDate(20210228), 20210301);
}

// ---- Options -----------------------------------------------------------------

TEST(SampleCompanyOptions, CommandLines)
{
    struct Row {
        const char *name;
        std::vector<std::string> arguments;
        const char *error; // null: accepted
        uint64_t seed;
        int32_t from, to;
        int routes;
    };
    // Error rows leave the numeric fields unused. An error text need only appear somewhere in the
    // message. The "everything" row uses the largest uint64_t seed to check that the full range
    // parses.
    const Row rows[] = {
        {"defaults", {}, nullptr, 1, 20201201, 20210131, 3},
        {"everything",
         {"--seed", "18446744073709551615", "--out", "x", "--from", "20200101", "--to", "20200110", "--routes", "20",
          "--damaged", "--no-delays", "--truth", "t.jsonl"},
         nullptr,
         18446744073709551615ULL,
         20200101,
         20200110,
         20},
        {"one day", {"--from", "20210105", "--to", "20210105"}, nullptr, 1, 20210105, 20210105, 3},
        {"year from a date", {"--year", "--from", "20200301"}, nullptr, 1, 20200301, 20210131, 3},
        {"unknown option", {"--fast"}, "unknown option \"--fast\"", 0, 0, 0, 0},
        {"missing value", {"--seed"}, "--seed needs a value", 0, 0, 0, 0},
        {"seed not a number", {"--seed", "12a"}, "bad value \"12a\" for --seed", 0, 0, 0, 0},
        {"negative seed", {"--seed", "-1"}, "bad value \"-1\" for --seed", 0, 0, 0, 0},
        {"no such date", {"--from", "20210229"}, "bad value \"20210229\" for --from", 0, 0, 0, 0},
        {"month 13", {"--to", "20211301"}, "bad value \"20211301\" for --to", 0, 0, 0, 0},
        {"short date", {"--from", "2021011"}, "bad value \"2021011\" for --from", 0, 0, 0, 0},
        {"before 1901", {"--from", "19001231"}, "bad value \"19001231\" for --from", 0, 0, 0, 0},
        {"from after to",
         {"--from", "20210201", "--to", "20210131"},
         "--from 20210201 lies after --to 20210131",
         0,
         0,
         0,
         0},
        {"too many days", {"--from", "19010101", "--to", "20991231"}, "more than 3660 days", 0, 0, 0, 0},
        {"no routes", {"--routes", "0"}, "bad value \"0\" for --routes", 0, 0, 0, 0},
        {"too many routes", {"--routes", "21"}, "bad value \"21\" for --routes", 0, 0, 0, 0},
        {"empty out", {"--out", ""}, "bad value \"\" for --out", 0, 0, 0, 0},
        {"year with routes", {"--year", "--routes", "2"}, "leave out --to and --routes", 0, 0, 0, 0},
        {"year with to", {"--to", "20210301", "--year"}, "leave out --to and --routes", 0, 0, 0, 0},
        {"year past 2099", {"--year", "--from", "20990301"}, "runs past 2099", 0, 0, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        sample::Options options;
        // -5 is a value no successful parse gives. On failure it must survive. On success it is
        // replaced even without --routes, which shows that the parser fills in every field rather
        // than editing the given options.
        options.routes = -5;
        std::string error;
        bool ok = sample::ParseOptions(row.arguments, &options, &error);
        if (row.error) {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(row.error), std::string::npos) << error;
            EXPECT_EQ(options.routes, -5) << "options are left alone on failure";
            continue;
        }
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(options.seed, row.seed);
        EXPECT_EQ(options.from, row.from);
        EXPECT_EQ(options.to, row.to);
        EXPECT_EQ(options.routes, row.routes);
        // --no-delays appears only in the "everything" row, so that row alone must set no_delays.
        EXPECT_EQ(options.no_delays, std::string(row.name) == "everything");
    }
}

// ---- Files -------------------------------------------------------------------

TEST(SampleCompanyFiles, EveryFileLoadsAndLiesWhereTheProgramLooks)
{
    REQUIRE_COMPANY(company);
    // The plan is recomputed from the same options and compared with what the generator reports.
    const sample::Plan plan = sample::PlanCompany(company.options);
    EXPECT_EQ(company.summary.routes, 3);
    // One loaded base file per planned day; the four damaged files are counted separately.
    EXPECT_EQ(company.summary.files.size(), plan.days.size());
    EXPECT_EQ(company.summary.damaged.size(), 4u);

    std::set<std::string> route_directories;
    for (const sample::LineRoute &route : plan.routes)
        route_directories.insert(route.directory);
    size_t loaded = 0, refused = 0;
    int trips = 0;
    for (const auto &directory : fs::directory_iterator(company.options.out)) {
        const std::string name = directory.path().filename().string();
        // Only the virtual route's file and the map files may sit beside the line-route
        // directories; every other entry must be one of the planned directories.
        if (directory.path() == company.summary.virtual_route || IsMapFile(directory.path()))
            continue; // beside the line-route directories
        EXPECT_TRUE(directory.is_directory()) << name;
        EXPECT_EQ(route_directories.count(name), 1u) << name;
        for (const auto &entry : fs::directory_iterator(directory.path())) {
            const std::string file = entry.path().string();
            if (IsMapFile(entry.path()))
                continue;
            SCOPED_TRACE(file);
            // "T" + the directory's 16 characters + "_yyyy_wwd.qdb".
            const std::string base = entry.path().filename().string();
            // The first 17 characters are "T" and the 16-character directory name.
            EXPECT_EQ(base.substr(0, 17), "T" + name);
            // A damaged file must still have a valid date in its name, dated before the range, so
            // that it can be listed but never loads.
            int32_t date = qdb_filename_to_date(file.c_str());
            EXPECT_GT(date, 0) << qdb_error_message;
            if (IsDamaged(company, file)) {
                EXPECT_LT(date, company.options.from);
                ++refused;
                continue;
            }
            EXPECT_GE(date, company.options.from);
            EXPECT_LE(date, company.options.to);
            QdbPtr day(qdb_load(file.c_str()));
            ASSERT_NE(day, nullptr) << qdb_error_message;
            ++loaded;
            EXPECT_EQ(qdb_date(day.get()), date);
            // A loaded day must report its own path, so the program can find its neighbours beside
            // it.
            EXPECT_STREQ(qdb_current_filename(day.get()), file.c_str());
            EXPECT_STREQ(qdb_company_name(day.get()), sample::COMPANY_NAME);
            trips += qdb_nth(day.get());
        }
    }
    EXPECT_EQ(loaded, company.summary.files.size());
    EXPECT_EQ(refused, company.summary.damaged.size());
    // Trips summed over every loaded file must equal the generator's count, so no trip is lost or
    // added on disk.
    EXPECT_EQ(trips, company.summary.trips);
}

// Every line route's directory holds a street map whose "map.ini" lays it
// over the stops: the pixel under every stop is on a road the buses take.
// The virtual route's map beside its file does so for every line.
TEST(SampleCompanyFiles, StreetMapsLieUnderTheirStops)
{
    REQUIRE_COMPANY(company);
    const sample::Plan plan = sample::PlanCompany(company.options);
    // One map per line route plus one beside the virtual route's file.
    ASSERT_EQ(company.summary.maps.size(), plan.routes.size() + 1);
    const auto check = [](const fs::path &directory, const std::vector<const sample::LineRoute *> &routes) {
        SCOPED_TRACE(directory.string());
        MapRange range;
        std::string error;
        ASSERT_TRUE(ReadMapRange(directory / "map.ini", &range, &error)) << error;
        const std::string bmp = ReadFileBytes(directory / "map.bmp");
        ASSERT_GT(bmp.size(), 54u);
        ASSERT_EQ(bmp.substr(0, 2), "BM");
        // Reads size bytes at at as a little-endian unsigned number, as BMP headers store them.
        const auto word = [&bmp](size_t at, int size) {
            uint32_t value = 0;
            for (int i = size - 1; i >= 0; --i)
                value = value << 8 | static_cast<unsigned char>(bmp[at + static_cast<size_t>(i)]);
            return value;
        };
        // Width sits at offset 18, height at 22 and bits per pixel at 28; only 24-bit pixels are
        // accepted.
        const int width = static_cast<int>(word(18, 4)), height = static_cast<int>(word(22, 4));
        ASSERT_EQ(word(28, 2), 24u);
        // BMP rows are padded to a multiple of 4 bytes. For example, width 101 gives 303 bytes,
        // rounded up to 304.
        const size_t row = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
        // The file must be exactly the 54-byte header plus the pixel rows, with no palette or
        // trailing data.
        ASSERT_EQ(bmp.size(), 54 + row * static_cast<size_t>(height));
        ASSERT_GT(range.right, range.left);
        ASSERT_GT(range.top, range.bottom);
        // Whole metres per pixel, the same both ways.
        const double across = (range.right - range.left) / width, down = (range.top - range.bottom) / height;
        EXPECT_EQ(across, down);
        EXPECT_EQ(across, std::floor(across));
        int stops = 0;
        for (const sample::LineRoute *route : routes)
            for (const builder::ModuleDescription &m : route->modules) {
                // Columns count from the left edge; rows count down from range.top.
                const int x = static_cast<int>((m.geo_x - range.left) / across);
                const int y = static_cast<int>((range.top - m.geo_y) / down);
                ASSERT_TRUE(x >= 0 && x < width && y >= 0 && y < height) << m.name;
                // BMP stores rows bottom-up, so picture row y is stored row height-1-y. With
                // height 200, y 0 is the last row in the file.
                const size_t at = 54 + row * static_cast<size_t>(height - 1 - y) + static_cast<size_t>(x) * 3;
                // The three bytes are read as one little-endian value and must equal MAP_ROAD
                // exactly.
                EXPECT_EQ(word(at, 3), sample::MAP_ROAD) << m.name;
                ++stops;
            }
        EXPECT_GT(stops, 0);
    };
    std::vector<const sample::LineRoute *> all;
    for (const sample::LineRoute &route : plan.routes) {
        check(fs::path(company.options.out) / route.directory, {&route});
        all.push_back(&route);
    }
    // The virtual route's map must lie under the stops of every line route, not just one.
    check(fs::path(company.summary.virtual_route).parent_path(), all);

    // The map window reads and writes the maps where they lie: beside the
    // day's base file, and beside the virtual route's file on any date.
    QdbPtr day(qdb_load(company.summary.files.front().c_str()));
    ASSERT_NE(day, nullptr);
    // The map window looks beside the day's base file.
    EXPECT_EQ(MapDirectoryOf(day.get()), fs::path(company.summary.files.front()).parent_path());
    QdbPtr route(qdb_load(company.summary.virtual_route.c_str()));
    ASSERT_NE(route, nullptr);
    // A virtual route only has a map directory once a date is set; a positive result means that
    // date has trips.
    EXPECT_GT(qdb_virtual_set_date(route.get(), company.options.from), 0);
    EXPECT_EQ(MapDirectoryOf(route.get()), fs::path(company.options.out));
}

TEST(SampleCompanyFiles, SameSeedGivesTheSameBytesAnotherSeedOthers)
{
    REQUIRE_COMPANY(company);
    // Snapshots map each file name to its bytes.
    const auto first = qdbtest::Snapshot(company.options.out);
    ASSERT_FALSE(first.empty());

    TempDir again;
    sample::Options same = SmallOptions(again.path());
    sample::Summary summary;
    std::string error;
    ASSERT_TRUE(sample::MakeSampleCompany(same, &summary, &error)) << error;
    // A second run with the same seed must reproduce every file and the truth file byte for byte.
    EXPECT_TRUE(qdbtest::Snapshot(same.out) == first) << "same seed, other bytes";
    EXPECT_EQ(ReadFileBytes(same.truth), ReadFileBytes(company.options.truth));

    // A day is the same whatever range it was made in.
    TempDir part;
    sample::Options shorter = SmallOptions(part.path());
    // Days are made independently of the range: a shorter range must write the same bytes for each
    // day it shares.
    shorter.from = 20201231;
    shorter.to = 20210101;
    shorter.damaged = false;
    ASSERT_TRUE(sample::MakeSampleCompany(shorter, &summary, &error)) << error;
    const auto some = qdbtest::Snapshot(shorter.out);
    ASSERT_FALSE(some.empty());
    for (const auto &[name, bytes] : some) {
        if (fs::path(shorter.out) / name == summary.virtual_route)
            continue; // its members apply over the range it was made for
        ASSERT_EQ(first.count(name), 1u) << name;
        EXPECT_TRUE(first.at(name) == bytes) << name;
    }

    TempDir other;
    sample::Options seeded = SmallOptions(other.path());
    seeded.seed = 8;
    // With damaged files switched off and one day only, every shared name is a real day that must
    // change with the seed.
    seeded.damaged = false; // an empty file is empty whatever the seed
    seeded.to = seeded.from;
    ASSERT_TRUE(sample::MakeSampleCompany(seeded, &summary, &error)) << error;
    const auto second = qdbtest::Snapshot(seeded.out);
    int common = 0;
    for (const auto &[name, bytes] : second)
        if (first.count(name)) {
            ++common;
            EXPECT_FALSE(first.at(name) == bytes) << name;
        }
    // At least one name must be shared; otherwise the loop above checks nothing.
    EXPECT_GT(common, 0);
}

TEST(SampleCompanyFiles, VirtualRouteJoinsTwoLinesAtTheCentralStop)
{
    REQUIRE_COMPANY(company);
    const sample::Plan plan = sample::PlanCompany(company.options);
    const sample::LineRoute &in = plan.routes[0];
    const sample::LineRoute &out = plan.routes[2];
    ASSERT_NE(in.line, out.line);
    EXPECT_EQ(company.summary.virtual_route,
              (fs::path(company.options.out) / "T______99_______1_________.qdb").string());
    QdbPtr v(qdb_load(company.summary.virtual_route.c_str()));
    ASSERT_NE(v, nullptr) << qdb_error_message;
    EXPECT_STREQ(qdb_company_name(v.get()), sample::COMPANY_NAME);
    ASSERT_EQ(qdb_virtual_count(v.get()), 2);
    const int out_last = static_cast<int>(out.modules.size()) - 1;
    // The first line's modules 0..hub and the second's hub..last share the hub once. For example,
    // in.hub 7 with out_last 19 and out.hub 12 gives 7 + 7 + 1 = 15 modules.
    ASSERT_EQ(qdb_nmh(v.get()), in.hub + out_last - out.hub + 1);
    struct Member {
        const sample::LineRoute &route;
        int nml, nmh, offset;
    } members[2] = {{in, 0, in.hub, 0}, {out, out.hub, out_last, in.hub}};
    for (int rank = 0; rank < 2; ++rank) {
        SCOPED_TRACE("member " + std::to_string(rank));
        const Member &m = members[rank];
        EXPECT_EQ(qdb_virtual_basedir(v.get(), rank), m.route.directory);
        EXPECT_EQ(qdb_virtual_line_ID(v.get(), rank), m.route.line);
        EXPECT_EQ(qdb_virtual_route_ID(v.get(), rank), m.route.route);
        EXPECT_EQ(qdb_virtual_nml(v.get(), rank), m.nml);
        EXPECT_EQ(qdb_virtual_nmh(v.get(), rank), m.nmh);
        EXPECT_EQ(qdb_virtual_offset(v.get(), rank), m.offset);
        EXPECT_EQ(qdb_virtual_from_date(v.get(), rank), company.options.from);
        EXPECT_EQ(qdb_virtual_until_date(v.get(), rank), company.options.to);
        // The route's stops are the member's stops of its section.
        for (int k = m.nml; k <= m.nmh; ++k)
            EXPECT_EQ(qdb_module_company_code(v.get(), m.offset + k - m.nml),
                      m.route.modules[static_cast<size_t>(k)].stop_id)
                << k;
    }
    EXPECT_STREQ(qdb_module_name(v.get(), in.hub), "Central Station");
    // Distances must keep increasing across the join, so the second member's distances are shifted
    // onto the first's.
    for (int k = 1; k < qdb_nmh(v.get()); ++k)
        EXPECT_GT(qdb_module_distance(v.get(), k), qdb_module_distance(v.get(), k - 1)) << k;

    // Every date gathers trips of each line that has its day (a member
    // without one gives none); the trips into the centre end there and those
    // out of it start there.
    auto recorded = [&](const sample::LineRoute &route, int32_t date) {
        return std::any_of(plan.days.begin(), plan.days.end(), [&](const sample::PlannedDay &day) {
            return day.route == route.index && day.date == date;
        });
    };
    int dates_with_both = 0;
    for (int32_t date = company.options.from; date <= company.options.to; date = sample::NextDate(date)) {
        SCOPED_TRACE(date);
        // The result is the date's trip count; a negative value is an error.
        int trips = qdb_virtual_set_date(v.get(), date);
        ASSERT_GE(trips, 0) << qdb_error_message;
        int inbound = 0, outbound = 0;
        for (int t = 0; t < trips; ++t) {
            int first = qdb_trip_nml(v.get(), t), last = qdb_trip_nmh(v.get(), t);
            // Trips ending at the hub come from the inbound member, and their arrival there must
            // follow the departure from their first stop. All others must start at the hub.
            if (last == in.hub) {
                ++inbound;
                EXPECT_GT(qdb_stop_mat(v.get(), t, in.hub), qdb_stop_mlt(v.get(), t, first));
            } else {
                ++outbound;
                EXPECT_EQ(first, in.hub);
            }
        }
        // Each member contributes trips exactly on the dates its own route has a day.
        EXPECT_EQ(inbound > 0, recorded(in, date));
        EXPECT_EQ(outbound > 0, recorded(out, date));
        dates_with_both += inbound > 0 && outbound > 0;
    }
    // Trips of both lines must meet on at least one date, or the join would never be exercised.
    EXPECT_GT(dates_with_both, 0);
}

TEST(SampleCompanyFiles, DamagedFilesAreRefusedNamingTheFileAndTheFault)
{
    REQUIRE_TRUTH(company);
    // The expected texts are matched as substrings of qdb_error_message, keyed by the truth file's
    // damage name.
    const std::map<std::string, std::string> expected = {
        {"cut short", "qdb_load: error loading db-file: db_load: Could not read"},
        {"empty", "bad file header"},
        {"wrong base item", "is not a valid QUELBAR Basefile"},
        {"wrong magic", "contains wrong magic number: 12345678"},
    };
    std::set<std::string> seen;
    for (const truth::Record *record : OfType(company, "damaged")) {
        const std::string damage = truth::Str(*record, "damage");
        SCOPED_TRACE(damage);
        seen.insert(damage);
        const std::string file = (fs::path(company.options.out) / truth::Str(*record, "file")).string();
        EXPECT_TRUE(IsDamaged(company, file));
        ASSERT_TRUE(fs::exists(file));
        QdbPtr day(qdb_load(file.c_str()));
        EXPECT_EQ(day, nullptr);
        const std::string message = qdb_error_message;
        EXPECT_NE(message.find(expected.at(damage)), std::string::npos) << message;
        // The message must also name the refused file's full path.
        EXPECT_NE(message.find(file), std::string::npos) << message;
    }
    // All four kinds of damage must appear in the truth file.
    EXPECT_EQ(seen.size(), expected.size());
    for (const std::string &file : company.summary.damaged) {
        // Within the range of dates the calendar shows, but before the first good day.
        EXPECT_GT(qdb_filename_to_date(file.c_str()), 20201225);
    }
}

TEST(SampleCompanyFiles, FailureNamesTheDirectoryItCouldNotMake)
{
    TempDir dir;
    // A plain file where the company directory should go makes its creation fail.
    ASSERT_TRUE(testing_support::WriteFileBytes(dir / "company", "a file, not a directory"));
    sample::Options options = SmallOptions(dir.path());
    options.to = options.from;
    sample::Summary summary;
    std::string error;
    EXPECT_FALSE(sample::MakeSampleCompany(options, &summary, &error));
    EXPECT_NE(error.find("cannot create " + (dir / "company").string()), std::string::npos) << error;
    // Generation stops before the truth file is written, so a failed run leaves no truth behind.
    EXPECT_FALSE(fs::exists(options.truth));
}

// ---- Recorded times ------------------------------------------------------------

// Every loaded day of the small company, with its file.
std::vector<std::pair<std::string, QdbPtr>> LoadedDays(const Company &company)
{
    // A file that fails to load is reported and skipped, so the remaining days are still checked.
    // Ownership moves into the vector.
    std::vector<std::pair<std::string, QdbPtr>> days;
    for (const std::string &file : company.summary.files) {
        QdbPtr day(qdb_load(file.c_str()));
        EXPECT_NE(day, nullptr) << qdb_error_message;
        if (day)
            days.emplace_back(file, std::move(day));
    }
    return days;
}

TEST(SampleCompanyDays, TimesAreConsistentForEveryTripAndStop)
{
    REQUIRE_COMPANY(company);
    const sample::Plan plan = sample::PlanCompany(company.options);
    int checked_stops = 0, checked_beacons = 0, checked_durations = 0;
    for (const auto &[file, handle] : LoadedDays(company)) {
        Qdb_handle day = handle.get();
        const sample::LineRoute *route = nullptr;
        // Each loaded file is matched to its planned route by line and route id.
        for (const sample::LineRoute &r : plan.routes)
            if (r.line == qdb_line_ID(day) && r.route == qdb_route_ID(day))
                route = &r;
        ASSERT_NE(route, nullptr) << file;
        for (int t = 0; t < qdb_nth(day); ++t) {
            SCOPED_TRACE(file + " trip " + std::to_string(t));
            const int f = qdb_trip_nml(day, t), l = qdb_trip_nmh(day, t);
            // Every trip covers at least two modules.
            ASSERT_LT(f, l);
            // -1 means no actual time is known yet.
            int32_t last_departure = -1; // the latest known actual departure so far
            int known_from = -1;         // the stop it was at
            for (int m = f; m <= l; ++m) {
                SCOPED_TRACE("module " + std::to_string(m));
                const int32_t mat = qdb_stop_mat(day, t, m), mlt = qdb_stop_mlt(day, t, m);
                const int32_t maa = qdb_stop_maa(day, t, m), mla = qdb_stop_mla(day, t, m);
                // The timetable is complete and runs to 25:00 at most.
                ASSERT_GE(mat, 5 * HOUR);
                ASSERT_LE(mat, mlt);
                ASSERT_LE(mlt, 25 * HOUR);
                if (m > f) {
                    ASSERT_LT(qdb_stop_mlt(day, t, m - 1), mat);
                }
                if (m == f) {
                    // At a trip's first module, mat and mlt coincide.
                    EXPECT_EQ(mat, mlt);
                }
                // Recorded: arrival <= departure < next arrival, over gaps too.
                if (maa >= 0 && mla >= 0) {
                    EXPECT_LE(maa, mla);
                }
                if (maa >= 0 && last_departure >= 0) {
                    EXPECT_LT(last_departure, maa);
                }
                if (mla >= 0 && last_departure >= 0) {
                    EXPECT_LT(last_departure, mla);
                }
                // 108000 s is 30 hours; no recorded time may run that far past midnight.
                EXPECT_LT(std::max(maa, mla), 108000);
                const int tsa = qdb_stop_tsa(day, t, m), tdsa = qdb_stop_tdsa(day, t, m),
                          tcsa = qdb_stop_tcsa(day, t, m), tdma = qdb_stop_tdma(day, t, m),
                          tcma = qdb_stop_tcma(day, t, m);
                // -1 marks an unknown duration; anything smaller is malformed.
                for (int duration : {tsa, tdsa, tcsa, tdma, tcma})
                    EXPECT_GE(duration, -1);
                // The stay is boarding, delay and holding.
                if (maa >= 0 && mla >= 0 && tsa >= 0 && tdsa >= 0 && tcsa >= 0) {
                    // For example, maa 30000 and mla 30045 need tsa, tdsa and tcsa summing to 45,
                    // such as 30 + 10 + 5.
                    EXPECT_EQ(mla - maa, tsa + tdsa + tcsa);
                    ++checked_durations;
                }
                // The run holds its delays.
                if (m > f && maa >= 0 && known_from == m - 1 && tdma >= 0 && tcma >= 0) {
                    EXPECT_GT(maa - last_departure, tdma + tcma);
                }
                // Holding only where the trip starts and at timing points.
                if (m != f && !route->timing_points[static_cast<size_t>(m)] && tcsa >= 0) {
                    EXPECT_EQ(tcsa, 0);
                }
                // Only a recorded departure marks known_from. A bare arrival still bounds later
                // times but must not start the next run check.
                if (mla >= 0) {
                    last_departure = mla;
                    known_from = m;
                } else if (maa >= 0) {
                    last_departure = maa;
                    known_from = -1;
                }
                ++checked_stops;
            }
            // A beacon is passed between the stops around it.
            for (int b = 0; b < static_cast<int>(route->beacons.size()); ++b) {
                // A negative mpma means no passing time was recorded for this beacon on this trip.
                const int32_t mpma = qdb_beacon_mpma(day, t, b);
                if (mpma < 0)
                    continue;
                const int32_t x = route->beacons[static_cast<size_t>(b)].distance;
                int after = f;
                // after becomes the first module of the trip at or beyond the beacon. Beacons
                // never lie on a stop, so it is strictly beyond.
                while (after <= l && qdb_module_distance(day, after) < x)
                    ++after;
                // A recorded passing time requires the beacon to lie inside the trip's own
                // section.
                ASSERT_GT(after, f) << "beacon " << b << " before the trip's first stop has a passing time";
                ASSERT_LE(after, l) << "beacon " << b << " after the trip's last stop has a passing time";
                // The latest known time before the beacon must be earlier than its passing time.
                for (int m = after - 1; m >= f; --m)
                    if (int32_t before = std::max(qdb_stop_maa(day, t, m), qdb_stop_mla(day, t, m)); before >= 0) {
                        EXPECT_LT(before, mpma) << "beacon " << b;
                        break;
                    }
                // The first known time after the beacon, preferring the arrival, must be later
                // than its passing time.
                for (int m = after; m <= l; ++m)
                    if (int32_t next = qdb_stop_maa(day, t, m) >= 0 ? qdb_stop_maa(day, t, m) : qdb_stop_mla(day, t, m);
                        next >= 0) {
                        EXPECT_GT(next, mpma) << "beacon " << b;
                        break;
                    }
                ++checked_beacons;
            }
        }
    }
    // Minimum counts make sure the checks above actually ran on enough data.
    EXPECT_GT(checked_stops, 15000);
    EXPECT_GT(checked_beacons, 2000);
    EXPECT_GT(checked_durations, 10000);
}

// ---- The truth file ----------------------------------------------------------------

// Values of a base file that the trip database does not offer (yet), read
// through the db file layer: trips[t].<name>, trips[t].stop_events[m].<name>.
class RawDay {
public:
    // Opens the base file through the db layer. Field indexes are looked up once on trip 0 and
    // stop event 0, and are then used for every trip and stop.
    explicit RawDay(const std::string &file) : db_(db_load(file.c_str()))
    {
        if (!db_)
            return;
        trips_ = Find({}, "trips");
        stop_events_ = Find({trips_, 0}, "stop_events");
        flags_ = Find({trips_, 0, stop_events_, 0}, "flags");
    }
    ~RawDay()
    {
        if (db_)
            db_close(db_);
    }
    // Copying is removed because the destructor closes db_; two copies would close it twice.
    RawDay(const RawDay &) = delete;
    RawDay &operator=(const RawDay &) = delete;

    bool Loaded() const { return db_ != nullptr; }
    // An index path alternates field index and element, so trips_, t and then the field read trip
    // t's value.
    int32_t Trip(int t, const char *name) { return Get({trips_, t, Find({trips_, 0}, name)}); }
    int32_t Stop(int t, int m, const char *name)
    {
        return Get({trips_, t, stop_events_, m, Find({trips_, 0, stop_events_, 0}, name)});
    }
    // Reads element 0 of the flags field of stop m in trip t.
    int32_t NoControlTimeAllowed(int t, int m) { return Get({trips_, t, stop_events_, m, flags_, 0}); }

private:
    int32_t Find(std::vector<int32_t> at, const char *name)
    {
        // A failed lookup is reported and still returned, so later reads through it fail their own
        // check too.
        int32_t index = db_find_index(db_, static_cast<int>(at.size()), at.data(), nullptr, name);
        EXPECT_GE(index, 0) << db_error_message;
        return index;
    }
    int32_t Get(std::vector<int32_t> at)
    {
        // The value starts zeroed, so a failed read gives 0 rather than leftover bytes.
        Db_value value{};
        EXPECT_EQ(db_get_data(db_, static_cast<int>(at.size()), at.data(), &value, nullptr, nullptr), 0)
            << db_error_message;
        return value.dv_int32;
    }

    Db_handle db_;
    int32_t trips_ = -1, stop_events_ = -1, flags_ = -1;
};

// Both -1 and the 16-bit all-ones value 0xFFFF are read as absent and returned as -1, which is how
// the truth file writes them.
int64_t Count16(int32_t raw)
{
    return raw == -1 || raw == 0xFFFF ? -1 : raw;
}

TEST(SampleCompanyTruth, AgreesWithWhatTheTripDatabaseReads)
{
    REQUIRE_TRUTH(company);
    ASSERT_FALSE(company.records.empty());
    // The first record must describe the company: its seed and range.
    const truth::Record &head = company.records.front();
    EXPECT_EQ(truth::Str(head, "type"), "company");
    EXPECT_EQ(truth::Int(head, "seed"), 7);
    EXPECT_EQ(truth::Int(head, "from"), company.options.from);
    EXPECT_EQ(truth::Int(head, "to"), company.options.to);

    std::map<std::string, const truth::Record *> routes;
    // Routes are keyed "line/route", and exactly three must be present.
    for (const truth::Record *r : OfType(company, "route"))
        routes[truth::Str(*r, "line") + "/" + truth::Str(*r, "route")] = r;
    ASSERT_EQ(routes.size(), 3u);

    // Trips by file, in file order.
    std::map<std::string, std::vector<const truth::Record *>> trips_of;
    // Trips are keyed "line/route/date"; push_back keeps the order of the truth file.
    for (const truth::Record *r : OfType(company, "trip"))
        trips_of[truth::Str(*r, "line") + "/" + truth::Str(*r, "route") + "/" + std::to_string(truth::Int(*r, "date"))]
            .push_back(r);

    const std::vector<const truth::Record *> days = OfType(company, "day");
    // One day record per base file the generator loaded.
    ASSERT_EQ(days.size(), company.summary.files.size());
    int trips_checked = 0;
    for (const truth::Record *d : days) {
        const std::string file = (fs::path(company.options.out) / truth::Str(*d, "file")).string();
        SCOPED_TRACE(file);
        QdbPtr handle(qdb_load(file.c_str()));
        ASSERT_NE(handle, nullptr) << qdb_error_message;
        Qdb_handle day = handle.get();
        RawDay raw(file);
        ASSERT_TRUE(raw.Loaded());
        const std::string key = truth::Str(*d, "line") + "/" + truth::Str(*d, "route");
        EXPECT_EQ(std::string(qdb_line_ID(day)) + "/" + qdb_route_ID(day), key);
        EXPECT_EQ(qdb_date(day), truth::Int(*d, "date"));
        EXPECT_EQ(truth::Str(*d, "day_type"), sample::DayTypeName(sample::DayTypeOf(qdb_date(day))));

        // at throws for a day whose route is missing, and the test fails there.
        const truth::Record &route = *routes.at(key);
        const std::vector<int64_t> stop_ids = truth::Ints(route, "stop_id");
        ASSERT_EQ(qdb_nmh(day), static_cast<int>(stop_ids.size()));
        const std::vector<int64_t> distances = truth::Ints(route, "distance"), ns = truth::Ints(route, "ns"),
                                   ew = truth::Ints(route, "ew");
        const std::vector<std::string> names = truth::Strs(route, "name"), shorts = truth::Strs(route, "short_name");
        for (int m = 0; m < qdb_nmh(day); ++m) {
            size_t i = static_cast<size_t>(m);
            EXPECT_EQ(qdb_module_company_code(day, m), stop_ids[i]);
            EXPECT_EQ(qdb_module_distance(day, m), distances[i]);
            EXPECT_EQ(qdb_module_name(day, m), names[i]);
            EXPECT_EQ(qdb_module_short_name(day, m), shorts[i]);
            // Truth positions are in 1/60000 of a degree; the database gives degrees. For example,
            // 3120000 becomes 52.0.
            EXPECT_DOUBLE_EQ(qdb_module_NS(day, m), ns[i] / 60000.0);
            EXPECT_DOUBLE_EQ(qdb_module_EW(day, m), ew[i] / 60000.0);
        }
        const std::vector<int64_t> beacons = truth::Ints(route, "beacon_code");
        for (int b = 0; b < static_cast<int>(beacons.size()); ++b)
            EXPECT_EQ(qdb_beacon_code(day, b), beacons[static_cast<size_t>(b)]);

        // operator[] yields an empty list for a day with no trip records, which then fails the
        // count check.
        const std::vector<const truth::Record *> &trips = trips_of[key + "/" + std::to_string(qdb_date(day))];
        ASSERT_EQ(static_cast<int64_t>(trips.size()), truth::Int(*d, "trips"));
        ASSERT_EQ(qdb_nth(day), static_cast<int>(trips.size()));
        for (int t = 0; t < qdb_nth(day); ++t) {
            SCOPED_TRACE("trip " + std::to_string(t));
            const truth::Record &r = *trips[static_cast<size_t>(t)];
            // The truth trip index must match the file's trip order.
            ASSERT_EQ(truth::Int(r, "trip"), t);
            EXPECT_EQ(qdb_trip_company_code(day, t), truth::Int(r, "trip_id"));
            EXPECT_EQ(qdb_trip_shift(day, t), truth::Int(r, "shift"));
            EXPECT_EQ(qdb_trip_observed_shift(day, t), truth::Int(r, "observed_shift"));
            EXPECT_EQ(qdb_trip_driver_id(day, t), truth::Int(r, "driver_id"));
            EXPECT_EQ(qdb_trip_vehicle_id(day, t), truth::Int(r, "vehicle_id"));
            EXPECT_EQ(qdb_trip_vehicle_max_load(day, t), truth::Int(r, "vehicle_max_load"));
            EXPECT_EQ(Count16(raw.Trip(t, "vehicle_seats")), truth::Int(r, "vehicle_seats"));
            EXPECT_EQ(Count16(raw.Trip(t, "vehicle_stands")), truth::Int(r, "vehicle_stands"));
            EXPECT_EQ(Count16(raw.Trip(t, "inherited")), truth::Int(r, "inherited"));
            EXPECT_EQ(Count16(raw.Trip(t, "bequeathed")), truth::Int(r, "bequeathed"));
            EXPECT_EQ(qdb_trip_source_filename(day, t), truth::Str(r, "trip_source_filename"));
            EXPECT_EQ(qdb_trip_source_begin_odo(day, t), truth::Int(r, "begin_odometer_value"));
            EXPECT_EQ(qdb_trip_source_end_odo(day, t), truth::Int(r, "end_odometer_value"));
            EXPECT_EQ(qdb_trip_source_begin_time(day, t), truth::Int(r, "begin_time"));
            EXPECT_EQ(qdb_trip_source_end_time(day, t), truth::Int(r, "end_time"));
            const std::vector<int64_t> flags = truth::Ints(r, "flags");
            const std::vector<std::string> comments = truth::Strs(r, "flag_comments");
            // Each trip carries exactly four flags, each with its own comment.
            ASSERT_EQ(flags.size(), 4u);
            ASSERT_EQ(comments.size(), 4u);
            for (int w = 0; w < 4; ++w) {
                EXPECT_EQ(qdb_trip_flag(day, t, w), flags[static_cast<size_t>(w)]);
                EXPECT_EQ(qdb_trip_flag_comment(day, t, w), comments[static_cast<size_t>(w)]);
            }
            const int f = qdb_trip_nml(day, t), l = qdb_trip_nmh(day, t);
            ASSERT_EQ(f, truth::Int(r, "first_stop"));
            ASSERT_EQ(l, truth::Int(r, "last_stop"));
            struct Column {
                const char *name;
                int (*read)(Qdb_handle, int, int); // null: through the db file layer
            };
            // Columns with no reader, NPAA and NPBA, are read through the db layer and passed
            // through Count16.
            const Column columns[] = {{"MAT", qdb_stop_mat},   {"MLT", qdb_stop_mlt},   {"MAA", qdb_stop_maa},
                                      {"MLA", qdb_stop_mla},   {"TSA", qdb_stop_tsa},   {"TDSA", qdb_stop_tdsa},
                                      {"TCSA", qdb_stop_tcsa}, {"TDMA", qdb_stop_tdma}, {"TCMA", qdb_stop_tcma},
                                      {"NPAA", nullptr},       {"NPBA", nullptr}};
            for (const Column &column : columns) {
                const std::vector<int64_t> expected = truth::Ints(r, column.name);
                // Each truth array holds one value per module from f to l, indexed by m - f.
                ASSERT_EQ(static_cast<int>(expected.size()), l - f + 1) << column.name;
                for (int m = f; m <= l; ++m) {
                    int64_t got = column.read ? column.read(day, t, m) : Count16(raw.Stop(t, m, column.name));
                    EXPECT_EQ(got, expected[static_cast<size_t>(m - f)]) << column.name << " at module " << m;
                }
            }
            const std::vector<int64_t> no_control = truth::Ints(r, "no_control_time_allowed");
            for (int m = f; m <= l; ++m)
                EXPECT_EQ(raw.NoControlTimeAllowed(t, m), no_control[static_cast<size_t>(m - f)]) << m;
            const std::vector<int64_t> mpma = truth::Ints(r, "MPMA");
            ASSERT_EQ(mpma.size(), beacons.size());
            for (int b = 0; b < static_cast<int>(mpma.size()); ++b)
                EXPECT_EQ(qdb_beacon_mpma(day, t, b), mpma[static_cast<size_t>(b)]) << "beacon " << b;
            ++trips_checked;
        }
    }
    // Every trip in the truth file must have been compared.
    EXPECT_EQ(trips_checked, company.summary.trips);
}

// The planned departure at the first module puts a day's trips in the order
// the program sorts them (ties in file order), so that analyses that look at
// the trip before can be checked from the truth file alone.
TEST(SampleCompanyTruth, PlannedDeparturesGiveTheProgramsTripOrder)
{
    REQUIRE_TRUTH(company);
    // Trips are keyed "line/route/date" and kept in file order.
    std::map<std::string, std::vector<const truth::Record *>> trips_of; // by file, in file order
    for (const truth::Record *r : OfType(company, "trip"))
        trips_of[truth::Str(*r, "line") + "/" + truth::Str(*r, "route") + "/" + std::to_string(truth::Int(*r, "date"))]
            .push_back(r);
    int days_checked = 0;
    for (const truth::Record *d : OfType(company, "day")) {
        const std::string file = (fs::path(company.options.out) / truth::Str(*d, "file")).string();
        SCOPED_TRACE(file);
        QdbPtr handle(qdb_load(file.c_str()));
        ASSERT_NE(handle, nullptr) << qdb_error_message;
        std::vector<const truth::Record *> expected = trips_of[truth::Str(*d, "line") + "/" + truth::Str(*d, "route") +
                                                               "/" + std::to_string(truth::Int(*d, "date"))];
        // stable_sort keeps file order among equal departures, which is the tie rule the program
        // uses.
        std::stable_sort(expected.begin(), expected.end(), [](const truth::Record *a, const truth::Record *b) {
            return truth::Int(*a, "planned_departure") < truth::Int(*b, "planned_departure");
        });
        // A zero result means the sort succeeded; the trips are then in the program's order.
        ASSERT_EQ(qdb_sort_trips(handle.get(), 0, 10.0), 0);
        ASSERT_EQ(qdb_nth(handle.get()), static_cast<int>(expected.size()));
        for (int t = 0; t < qdb_nth(handle.get()); ++t) {
            const truth::Record &r = *expected[static_cast<size_t>(t)];
            EXPECT_EQ(qdb_trip_company_code(handle.get(), t), truth::Int(r, "trip_id")) << "trip " << t;
            // For a trip that starts at module 0, planned_departure is its mlt there.
            if (truth::Int(r, "first_stop") == 0) {
                EXPECT_EQ(truth::Int(r, "planned_departure"), truth::Ints(r, "MLT").front());
            }
        }
        ++days_checked;
    }
    EXPECT_GT(days_checked, 10);
}

// ---- Realism -------------------------------------------------------------------

double Mean(const std::vector<double> &values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    // Empty input gives 0 rather than dividing by zero.
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

TEST(SampleCompanyDays, LookLikeTheRecordingsOfARealBusLine)
{
    REQUIRE_TRUTH(company);
    const std::vector<const truth::Record *> trips = OfType(company, "trip");
    ASSERT_GT(trips.size(), 1000u);
    // Module count of each route, used to tell short turns from full trips.
    std::map<std::string, int64_t> modules; // "line/route"
    for (const truth::Record *route : OfType(company, "route"))
        modules[truth::Str(*route, "line") + "/" + truth::Str(*route, "route")] =
            static_cast<int64_t>(truth::Ints(*route, "stop_id").size());
    // Day type of each file, keyed "line/route/date", so a trip can look up its own.
    std::map<std::string, std::string> day_type; // "line/route/date"
    for (const truth::Record *d : OfType(company, "day"))
        day_type[truth::Str(*d, "line") + "/" + truth::Str(*d, "route") + "/" +
                 std::to_string(truth::Int(*d, "date"))] = truth::Str(*d, "day_type");

    int counted = 0, dont_times = 0, dont_times_commented = 0, dont_passengers = 0, dont_passengers_commented = 0;
    int inherited = 0, bequeathed = 0, unrecognized = 0, short_turns = 0, missing_arrivals = 0, missing_counts = 0,
        missing_drivers = 0, holds = 0, slowed = 0, balanced = 0, balance_checked = 0;
    std::vector<double> peak_tdma, quiet_tdma, peak_first_delay, peak_last_delay;
    for (const truth::Record *p : trips) {
        const truth::Record &r = *p;
        const std::vector<int64_t> flags = truth::Ints(r, "flags");
        const std::vector<std::string> comments = truth::Strs(r, "flag_comments");
        const int64_t f = truth::Int(r, "first_stop"), l = truth::Int(r, "last_stop");
        // Flags are read by index: 1 counted, 0 clear as unrecognized, 2 and 3 as the two "dont"
        // flags.
        counted += flags[1] ? 1 : 0;
        unrecognized += flags[0] ? 0 : 1;
        dont_times += flags[2] ? 1 : 0;
        dont_times_commented += flags[2] && !comments[2].empty() ? 1 : 0;
        dont_passengers += flags[3] ? 1 : 0;
        dont_passengers_commented += flags[3] && !comments[3].empty() ? 1 : 0;
        inherited += truth::Int(r, "inherited") > 0 ? 1 : 0;
        bequeathed += truth::Int(r, "bequeathed") > 0 ? 1 : 0;
        // A missing driver counts only on trips whose flag 0 is set.
        missing_drivers += flags[0] && truth::Int(r, "driver_id") == -1 ? 1 : 0;
        const std::vector<int64_t> mat = truth::Ints(r, "MAT"), maa = truth::Ints(r, "MAA"),
                                   tdma = truth::Ints(r, "TDMA"), tcsa = truth::Ints(r, "TCSA"),
                                   tcma = truth::Ints(r, "TCMA"), npaa = truth::Ints(r, "NPAA"),
                                   npba = truth::Ints(r, "NPBA");
        // Trip arrays start at first_stop, so a trip is a short turn if it starts after module 0
        // or ends before the route's last module.
        short_turns += f > 0 || l + 1 < modules[truth::Str(r, "line") + "/" + truth::Str(r, "route")] ? 1 : 0;
        if (flags[0]) {
            for (size_t i = 0; i < maa.size(); ++i) {
                missing_arrivals += maa[i] == -1 ? 1 : 0;
                // Holds count only at interior modules of the trip, not at its first or last.
                holds += i > 0 && i + 1 < maa.size() && tcsa[i] > 0 ? 1 : 0;
                slowed += tcma[i] > 0 ? 1 : 0;
            }
        }
        if (flags[1]) {
            for (size_t i = 0; i < npba.size(); ++i)
                missing_counts += npba[i] == -1 || npaa[i] == -1 ? 1 : 0;
        }
        // Counts nearly balance, inherited and bequeathed passengers included.
        if (flags[1] && !flags[3]) {
            int64_t b = 0, a = 0;
            for (size_t i = 0; i < npba.size(); ++i)
                b += std::max<int64_t>(0, npba[i]), a += std::max<int64_t>(0, npaa[i]);
            int64_t d = b + std::max<int64_t>(0, truth::Int(r, "inherited")) - a -
                        std::max<int64_t>(0, truth::Int(r, "bequeathed"));
            ++balance_checked;
            balanced += std::abs(d) <= std::max<int64_t>(6, b / 10) ? 1 : 0;
        }
        // Weekday peaks: more delay between stops, and lateness that grows along the route.
        const std::string key =
            truth::Str(r, "line") + "/" + truth::Str(r, "route") + "/" + std::to_string(truth::Int(r, "date"));
        // Only weekday trips with flag 0 set and flag 2 clear feed the peak comparison.
        if (!flags[0] || flags[2] || day_type[key] != "weekday")
            continue;
        // The hour of the trip's planned arrival at its first module decides whether it is peak,
        // quiet or neither.
        const double h = static_cast<double>(mat.front()) / HOUR;
        const bool peak = (h >= 7 && h < 8.5) || (h >= 15.5 && h < 17.5);
        const bool quiet = (h >= 10 && h < 14) || h >= 20;
        // Index 0 is skipped: the first module has no run before it.
        for (size_t i = 1; i < tdma.size(); ++i)
            if (tdma[i] >= 0)
                if (peak || quiet)
                    (peak ? peak_tdma : quiet_tdma).push_back(static_cast<double>(tdma[i]));
        // Lateness at the second module is compared with lateness at the last; trips need more
        // than three modules, and both arrivals must be recorded.
        if (peak && maa.size() > 3 && maa[1] >= 0 && maa.back() >= 0) {
            peak_first_delay.push_back(static_cast<double>(maa[1] - mat[1]));
            peak_last_delay.push_back(static_cast<double>(maa.back() - mat.back()));
        }
    }
    const double n = static_cast<double>(trips.size());
    EXPECT_GT(counted / n, 0.2);
    EXPECT_LT(counted / n, 0.45);
    EXPECT_GT(unrecognized, 0);
    EXPECT_LT(unrecognized / n, 0.06);
    EXPECT_GT(dont_times, 5);
    EXPECT_GT(dont_times_commented, 0);
    EXPECT_LT(dont_times_commented, dont_times) << "some flags carry no comment";
    EXPECT_GT(dont_passengers, 3);
    EXPECT_GT(dont_passengers_commented, 0);
    EXPECT_GT(inherited, 10);
    EXPECT_GT(bequeathed, 10);
    EXPECT_GT(short_turns, 100);
    EXPECT_GT(missing_arrivals, 10);
    EXPECT_GT(missing_counts, 5);
    EXPECT_GT(missing_drivers, 5);
    EXPECT_GT(holds, 500);
    EXPECT_GT(slowed, 10);
    // At least 95 of every 100 checked trips must balance.
    EXPECT_GT(balanced, balance_checked * 95 / 100) << balanced << " of " << balance_checked;
    ASSERT_FALSE(peak_tdma.empty());
    ASSERT_FALSE(quiet_tdma.empty());
    EXPECT_GT(Mean(peak_tdma), 1.5 * Mean(quiet_tdma));
    ASSERT_GT(peak_last_delay.size(), 50u);
    // On average, peak lateness must grow by more than a minute along the route.
    EXPECT_GT(Mean(peak_last_delay), Mean(peak_first_delay) + 60);
}

// Headways are not always kept: on some days a trip held up on its way is
// overtaken by the next one, and on some Saturdays a reinforcement trip runs
// at the very moments of another.
TEST(SampleCompanyDays, SomeDaysHaveOvertakingAndTwoTripsAtOneMoment)
{
    // Days are generated in memory for the 28 dates from 1 to 28 March 2021.
    const sample::LineRoute route = sample::MakeLineRoutes(5, 1).front();
    int overtaken_days = 0, twin_days = 0, days = 0;
    for (int32_t date = 20210301; date <= 20210328; date = sample::NextDate(date), ++days) {
        const builder::BaseFileDescription d = sample::MakeDay(route, date, 5);
        bool overtaken = false, twin = false;
        for (const builder::TripDescription &a : d.trips)
            for (const builder::TripDescription &b : d.trips) {
                // Only pairs of trips covering the same section are compared, each pair in both
                // orders.
                if (&a == &b || a.first_stop != b.first_stop || a.last_stop != b.last_stop)
                    continue;
                const size_t f = static_cast<size_t>(a.first_stop), l = static_cast<size_t>(a.last_stop);
                // Twins share the planned departure at the first module and the planned arrival at
                // the last.
                if (a.stops[f].mlt == b.stops[f].mlt && a.stops[l].mat == b.stops[l].mat)
                    twin = true;
                // b leaves after a and arrives before it.
                if (a.stops[f].mlt < b.stops[f].mlt && a.stops[l].maa >= 0 && b.stops[l].maa >= 0 &&
                    b.stops[l].maa < a.stops[l].maa)
                    overtaken = true;
            }
        overtaken_days += overtaken ? 1 : 0;
        twin_days += twin ? 1 : 0;
        if (twin) {
            // Twins may appear only on Saturdays.
            EXPECT_EQ(sample::DayTypeOf(date), sample::DayType::SATURDAY) << date;
        }
    }
    EXPECT_GT(overtaken_days, 2);
    // Overtaking must happen on some days but not on all of them.
    EXPECT_LT(overtaken_days, days);
    EXPECT_GE(twin_days, 1);
}

// ---- The programs --------------------------------------------------------------

TEST(SampleCompanyTool, DbdumpPrintsAGeneratedFile)
{
    if (getenv("QUELBAR_TOOLS_DIR") == nullptr)
        GTEST_SKIP() << "QUELBAR_TOOLS_DIR is not set";
    REQUIRE_COMPANY(company);
    TempDir dir;
    const std::string file = company.summary.files.front();
    // The file path is quoted here, because RunTool passes arguments to the shell unchanged.
    ToolRun run = RunTool(dir, "dbdump", "'" + file + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // rfind at position 0 tests for a prefix: the dump must open with the base structure.
    EXPECT_EQ(run.out.rfind("[] { Structure [name=\"QUELBAR Basefile\"]", 0), 0u) << run.out.substr(0, 200);
    EXPECT_NE(run.out.find("[value=\"Central Station"), std::string::npos);
    EXPECT_NE(run.out.find("[name=\"no_control_time_allowed\"]"), std::string::npos);
    // More than 10000 lines shows the whole file was dumped.
    EXPECT_GT(std::count(run.out.begin(), run.out.end(), '\n'), 10000);
}

TEST(SampleCompanyTool, CommandLineWritesWhatTheLibraryWrites)
{
    if (getenv("QUELBAR_TOOLS_DIR") == nullptr)
        GTEST_SKIP() << "QUELBAR_TOOLS_DIR is not set";
    TempDir dir;
    // The tool and the library get the same options; the truth file lies outside the tool's output
    // directory, so the snapshots compare the base files only.
    ToolRun run = RunTool(dir, "make-sample-company",
                          "--seed 7 --from 20201231 --to 20210102 --routes 2 --truth '" + (dir / "t.jsonl").string() +
                              "' --out '" + (dir / "tool").string() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("base files of 2 line routes"), std::string::npos) << run.out;

    sample::Options options;
    options.seed = 7;
    options.from = 20201231;
    options.to = 20210102;
    options.routes = 2;
    options.out = (dir / "library").string();
    sample::Summary summary;
    std::string error;
    ASSERT_TRUE(sample::MakeSampleCompany(options, &summary, &error)) << error;
    const auto library = qdbtest::Snapshot(options.out);
    EXPECT_FALSE(library.empty());
    // Identical snapshots show that the command line adds nothing and writing truth changes no
    // base file.
    EXPECT_TRUE(qdbtest::Snapshot(dir / "tool") == library);
    EXPECT_FALSE(ReadFileBytes(dir / "t.jsonl").empty());

    run = RunTool(dir, "make-sample-company", "--routes 0");
    // A bad option exits with 2 and prints the error followed by the usage on standard error.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("make-sample-company: bad value \"0\" for --routes\nusage: make-sample-company", 0), 0u)
        << run.err;
    run = RunTool(dir, "make-sample-company", "--help");
    EXPECT_EQ(run.status, 0);
    // --help prints exactly the usage text to standard output and succeeds.
    EXPECT_EQ(run.out, sample::USAGE);
}

} // namespace
