// The selection navigator without widgets: the company-directory scan, the
// texts of the lists and the status bar, choosing a line route, the stop-range
// rules and the directory list's lines.
#include "NavigatorTestSupport.h"

#include "app/DirectoryList.h"
#include "basics/Globals.h"
#include "app/Navigator.h"
#include "basics/TimeText.h"
#include "basics/RouteDay.h"
#include "support/MessageRecorder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace navigatortest;
using testing_support::MessageRecorder;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace fs = std::filesystem;

namespace {

// Every test starts and ends with the selection globals reset and the wrong-filename warning shown
// again, because these globals are process-wide and would otherwise carry one test's choice into
// the next.
class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSelectionState();
        HideWrongFileNameWarning = false;
    }
    void TearDown() override
    {
        // The base file a test left open in CurrentBaseFile is closed before the selection is
        // cleared, so no test inherits an open file.
        CloseCurrentBaseFile();
        ResetSelectionState();
        HideWrongFileNameWarning = false;
    }

    // A selection as an earlier line route leaves it.
    void SelectSomethingElse()
    {
        // Every field gets a non-empty or non-zero value, so the later checks can tell a field
        // that ChooseLineRoute set or cleared from one it left alone; the directory name is
        // Code("99", "99").
        LineRouteDirectory = "/elsewhere/______99______99";
        LineCode = "______99";
        RouteCode = "______99";
        StopCount = 7;
        RouteDate = 20010101;
        FirstStopIndex = 2;
        LastStopIndex = 5;
    }

    // The state after a failed choice: no open base file and every selection field empty or zero.
    void ExpectRouteReset()
    {
        EXPECT_EQ(CurrentBaseFile, nullptr);
        EXPECT_TRUE(LineRouteDirectory.empty());
        EXPECT_EQ(LineCode, "");
        EXPECT_EQ(RouteCode, "");
        EXPECT_EQ(StopCount, 0);
        EXPECT_EQ(RouteDate, 0);
        EXPECT_EQ(FirstStopIndex, 0);
        EXPECT_EQ(LastStopIndex, 0);
    }

    // A fresh temporary directory for each test, used as the company directory.
    TempDir company;
};

// ---- Company scan ----

TEST_F(NavigatorTest, ScanListsLineRoutesSortedAndIgnoresOtherNames)
{
    // Written in reverse order: the list is sorted all the same.
    WriteDay(company.path(), RouteDay("2", "B1", 20120620, {"X ", "Y", "Z"}));
    // The entry shows the padded line and route codes, then the first and last short names; the
    // trailing blank of "X " is kept, giving "X -Z".
    WriteDay(company.path(), RouteDay("1", "A1", 20120618, {"S0", "S1", "S2", "S3"}));

    // Names that are not line routes: 15 and 17 characters, a point, a file.
    const builder::BaseFileDescription other = RouteDay("3", "C1", 20120618, ShortNames(3));
    // Only the file name is reused, so whether a base file is listed depends on its directory name
    // alone.
    const fs::path otherFile = DayFile(company.path(), other).filename();
    // "______3______C1" is 15 characters, "_______3______C1x" is 17 and "______3._______C" is 16
    // with a point in it; "_______4_______D" is a 16-character plain file.
    WriteDayTo(other, company / "______3______C1" / otherFile);
    WriteDayTo(other, company / "_______3______C1x" / otherFile);
    WriteDayTo(other, company / "______3._______C" / otherFile);
    ASSERT_TRUE(WriteFileBytes(company / "_______4_______D", "not a directory"));
    // A line route without a base file that loads is not listed.
    fs::create_directories(company / "_______5_______E");
    // Week 25, weekday 1 is a valid day name, but the content does not load, so line route 5/E is
    // left out of the entries.
    ASSERT_TRUE(WriteFileBytes(company / "_______5_______E" / "T_______5_______E_2012_251.qdb", "damaged"));

    const CompanyScan scan = ScanCompanyDirectory(company.path());
    const std::vector<std::string> expected = {
        "_______1 ______A1 S0-S3",
        "_______2 ______B1 X -Z",
    };
    // The 6 counted names are the two listed routes, the 15-character directory, the one with a
    // point, the plain file and route 5/E; only the 17-character name is left out.
    EXPECT_EQ(scan.entries, expected);
    // Every name of up to 16 characters counts, the 17-character one does not.
    EXPECT_EQ(scan.namesCounted, 6);

    // A line route's own directory counts nothing, its map included: it is
    // still seen as a line route's directory.
    const fs::path route = company / "_______1______A1";
    // A map pair inside the route directory is not counted as a line-route name when that
    // directory itself is scanned.
    ASSERT_TRUE(WriteFileBytes(route / "map.bmp", "BM"));
    ASSERT_TRUE(WriteFileBytes(route / "map.ini", "[MapRange]\n"));
    EXPECT_EQ(ScanCompanyDirectory(route).namesCounted, 0);
    // So are the files a save of the map cut short leaves beside them.
    for (const char *left : {"map.ini.tmp", "map.ini.old", "map.bmp.new"})
        ASSERT_TRUE(WriteFileBytes(route / left, "left"));
    EXPECT_EQ(ScanCompanyDirectory(route).namesCounted, 0);
}

// In plain byte order '1' (0x31) sorts before '_' (0x5F), so "______12" would come before
// "_______5"; the expected order ranks the padding lowest, then digits, then letters, both for
// lines and for routes.
TEST_F(NavigatorTest, PaddingSortsBeforeDigitsAndLetters)
{
    // In byte order "______12" would come first ("_" is above the digits).
    WriteDay(company.path(), RouteDay("12", "1", 20120618, {"A", "B"}));
    WriteDay(company.path(), RouteDay("5", "1", 20120618, {"C", "D"}));
    WriteDay(company.path(), RouteDay("5", "A", 20120618, {"E", "F"}));
    WriteDay(company.path(), RouteDay("A5", "1", 20120618, {"G", "H"}));
    const std::vector<std::string> expected = {
        "_______5 _______1 C-D",
        "_______5 _______A E-F",
        "______12 _______1 A-B",
        "______A5 _______1 G-H",
    };
    EXPECT_EQ(ScanCompanyDirectory(company.path()).entries, expected);
}

TEST_F(NavigatorTest, FirstLoadableBaseFileGivesTheStopsOfTheEntry)
{
    // The earlier day's file holds bytes that do not load, so the entry takes its stops from
    // 2012/06/19: " A" shows as "_A" and "B " keeps its trailing blank.
    const builder::BaseFileDescription second = RouteDay("12", "1", 20120619, {" A", "M", "B "});
    WriteDay(company.path(), second);
    builder::BaseFileDescription first = RouteDay("12", "1", 20120618, {"Q1", "Q2"});
    ASSERT_TRUE(WriteFileBytes(DayFile(company.path(), first), "cut short"));

    const CompanyScan scan = ScanCompanyDirectory(company.path());
    // A short name that begins with a blank shows "_" there.
    EXPECT_EQ(scan.entries, std::vector<std::string>{"______12 _______1 _A-B "});
}

TEST_F(NavigatorTest, LineRouteKeysFindTheLastMatchingEntry)
{
    // LineRouteKey puts a blank between the 8-character line code and the route code.
    // FindLastEntryWithPrefix gives index 1 because two entries share the key; it gives -1 when no
    // entry matches or the list is empty.
    EXPECT_EQ(LineRouteKey("______12_______1"), "______12 _______1");
    const std::vector<std::string> entries = {"______12 _______1 A-B", "______12 _______1 C-D", "______12 _______2 A-B"};
    EXPECT_EQ(FindLastEntryWithPrefix(entries, "______12 _______1"), 1);
    EXPECT_EQ(FindLastEntryWithPrefix(entries, "______12 _______3"), -1);
    EXPECT_EQ(FindLastEntryWithPrefix({}, "x"), -1);
}

// ---- Day list ----

TEST(DayListEntry, DateWeekAndWeekday)
{
    // The entry shows the calendar date with the ISO 8601 week: 2010/01/03 still falls in week 53
    // of 2009, and 2008/12/29 already falls in week 01 of 2009. The week is always two digits.
    const struct {
        const char *name;
        std::int32_t date;
        const char *entry;
    } rows[] = {
        {"midweek", 20120620, "2012/06/20, week 25, Wed"},
        {"Monday", 20080616, "2008/06/16, week 25, Mon"},
        {"week 53 in December", 20091231, "2009/12/31, week 53, Thu"},
        {"week 53 in January", 20100103, "2010/01/03, week 53, Sun"},
        {"week 1 in December", 20081229, "2008/12/29, week 01, Mon"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DayListEntry(row.date), row.entry);
    }
}

// Day file names end in the ISO week-year, the two-digit week and a weekday from 0 (Monday) to 6
// (Sunday): "2012_252" is week 25, Wednesday, which is 2012/06/20. The entries come back sorted by
// date, whatever order the files were written in.
TEST_F(NavigatorTest, DayListHoldsExactlyTheBaseFilesOfTheRoute)
{
    const std::string code = "______12_______1";
    const fs::path directory = company / code;
    fs::create_directories(directory);
    const char *listed[] = {
        "T______12_______1_2012_252.qdb", // 2012/06/20
        "T______12_______1_2012_010.qdb", // 2012/01/02
        "T______12_______1_2009_533.qdb", // 2009/12/31, week 53 exists in 2009
    };
    // Each name here breaks one rule of the pattern: a non-digit, a week the year lacks, weekday
    // 7, the extension case, a suffix, a different route code, an extra digit, a lowercase prefix,
    // or the virtual-route form.
    const char *ignored[] = {
        "T______12_______1_2012_2a2.qdb",  // letters in the date part
        "T______12_______1_2010_531.qdb",  // 2010 has no week 53
        "T______12_______1_2012_257.qdb",  // weekday 7
        "T______12_______1_2012_252.QDB",  // the extension as written
        "T______12_______1_2012_252.qdb.bak",
        "T______12_______2_2012_252.qdb",  // another route
        "T______12_______1_2012_2521.qdb", // too long
        "t______12_______1_2012_252.qdb",
        "T______12_______1_________.qdb",  // a virtual-route name
    };
    for (const char *name : listed)
        ASSERT_TRUE(WriteFileBytes(directory / name, "x"));
    for (const char *name : ignored)
        ASSERT_TRUE(WriteFileBytes(directory / name, "x"));

    const std::vector<std::string> expected = {
        "2009/12/31, week 53, Thu",
        "2012/01/02, week 01, Mon",
        "2012/06/20, week 25, Wed",
    };
    // A directory that does not exist gives an empty list.
    EXPECT_EQ(LineRouteDayEntries(directory, code), expected);
    EXPECT_TRUE(LineRouteDayEntries(company / "missing", code).empty());
}

// Both functions build on the selection globals set here, LineRouteDirectory, LineCode and
// RouteCode, and read the date back from the entry text.
TEST_F(NavigatorTest, DayFileNameAndStatusTextOfAnEntry)
{
    LineRouteDirectory = company / "______12_______1";
    LineCode = "______12";
    RouteCode = "_______1";
    const std::string file = (LineRouteDirectory / "T______12_______1_2012_252.qdb").string();
    EXPECT_EQ(DayFileName("2012/06/20, week 25, Wed"), file);
    EXPECT_EQ(DayEntryStatusText("2012/06/20, week 25, Wed"),
              "Data for 2012/06/20, week 25, Wed (Wednesday week 25) is stored in file "
              "T______12_______1_2012_252.qdb");
    // 2010/01/03 is a Sunday in ISO week 53 of 2009, so its file carries year 2009, week 53 and
    // weekday 6.
    EXPECT_EQ(DayEntryStatusText("2010/01/03, week 53, Sun"),
              "Data for 2010/01/03, week 53, Sun (Sunday week 53) is stored in file "
              "T______12_______1_2009_536.qdb");
    // An empty entry, an entry without a date and an entry with month 13 all give empty texts.
    for (const char *entry : {"", "no date", "2012/13/01, week 01, Mon"}) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(DayFileName(entry), "");
        EXPECT_EQ(DayEntryStatusText(entry), "");
    }
}

// ---- Choosing a line route ----

TEST_F(NavigatorTest, ChoosingAGeneratedLineRouteListsItsDaysAndStops)
{
    // PlanCompany gives the layout the generator writes for these options, so the expected days
    // and stops are taken from it rather than written out by hand.
    const sample::Options options = SampleOptions(company / "company");
    MakeSample(options);
    const sample::Plan plan = sample::PlanCompany(options);
    const fs::path companyDir = options.out;
    const CompanyScan scan = ScanCompanyDirectory(companyDir);
    ASSERT_EQ(scan.entries.size(), plan.routes.size());

    const sample::LineRoute &route = plan.routes.front();
    const int entry = FindLastEntryWithPrefix(scan.entries, LineRouteKey(route.directory));
    ASSERT_GE(entry, 0);
    // The globals are filled with other values first, so each one checked below must have been set
    // by ChooseLineRoute.
    SelectSomethingElse();
    // The reference date 20201231 lies after the whole sample week.
    const LineRouteChoice choice = ChooseLineRoute(companyDir, scan.entries[std::size_t(entry)], 20201231);

    ASSERT_TRUE(choice.chosen);
    EXPECT_FALSE(choice.isVirtual);
    std::vector<std::string> expectedDays;
    for (const sample::PlannedDay &day : plan.days)
        if (day.route == route.index)
            expectedDays.push_back(DayListEntry(day.date));
    EXPECT_EQ(choice.days, expectedDays);
    ASSERT_EQ(choice.stopNames.size(), route.modules.size());
    for (std::size_t m = 0; m < route.modules.size(); m++)
        EXPECT_EQ(choice.stopNames[m], route.modules[m].name) << m;
    EXPECT_EQ(choice.lineId, route.line);
    EXPECT_EQ(choice.routeId, route.route);

    EXPECT_EQ(LineRouteDirectory, companyDir / route.directory);
    EXPECT_EQ(LineCode + RouteCode, route.directory);
    EXPECT_EQ(StopCount, static_cast<int>(route.modules.size()));
    // RouteDate is the date of the first listed day, read back from its entry text.
    EXPECT_EQ(RouteDate, DateToInt(DATE_AS_YYYYMMDD, expectedDays.front(), true));
    EXPECT_EQ(FirstStopIndex, 0);
    EXPECT_EQ(LastStopIndex, StopCount - 1);
    // Choosing a plain line route leaves CurrentBaseFile null.
    EXPECT_EQ(CurrentBaseFile, nullptr) << "the reference day of a line route is closed";
}

TEST_F(NavigatorTest, DamagedFirstBaseFilesAreSkippedWithoutAMessage)
{
    // With damaged set, the sample also writes damaged day files before 2020/12/01; the summary
    // must report at least one.
    const sample::Options options = SampleOptions(company / "company", true);
    const sample::Summary summary = MakeSample(options);
    ASSERT_FALSE(summary.damaged.empty());
    const fs::path companyDir = options.out;
    const sample::Plan plan = sample::PlanCompany(options);
    const sample::LineRoute &route = plan.routes.front();
    std::int32_t firstRecorded = 0;
    // firstRecorded becomes the earliest planned day of the first route, which is the earliest day
    // that loads.
    for (const sample::PlannedDay &day : plan.days)
        if (day.route == route.index && (firstRecorded == 0 || day.date < firstRecorded))
            firstRecorded = day.date;

    // Any box would fail the test: damaged files are skipped silently.
    const CompanyScan scan = ScanCompanyDirectory(companyDir);
    const int entry = FindLastEntryWithPrefix(scan.entries, LineRouteKey(route.directory));
    ASSERT_GE(entry, 0) << "listed from its first file that loads";
    const LineRouteChoice choice = ChooseLineRoute(companyDir, scan.entries[std::size_t(entry)], 20201231);

    ASSERT_TRUE(choice.chosen);
    // The damaged days are listed (their names are right) ...
    EXPECT_EQ(DateToInt(DATE_AS_YYYYMMDD, choice.days.front(), true), 20201127);
    // ... but the stops come from the first day that loads.
    EXPECT_EQ(RouteDate, firstRecorded);
    EXPECT_EQ(StopCount, static_cast<int>(route.modules.size()));
}

// The file named for Monday 2012/06/18 (week 25, weekday 0) holds the 2012/06/11 day, so loading
// it raises the wrong-filename warning, and the 2012/06/19 day then supplies the 5 stops.
TEST_F(NavigatorTest, WronglyNamedFirstBaseFileGivesItsWarningAndTheNextDayServes)
{
    const builder::BaseFileDescription good = RouteDay("12", "1", 20120619, ShortNames(5));
    WriteDay(company.path(), good);
    // The file of 2012/06/18 holds the day of 2012/06/11.
    WriteDayTo(RouteDay("12", "1", 20120611, ShortNames(3)), DayFile(company.path(), RouteDay("12", "1", 20120618, {})));

    MessageRecorder recorder;
    // Supplies the OK answer for the single warning box expected.
    recorder.Script({ANSWER_OK});
    const LineRouteChoice choice = ChooseLineRoute(company.path(), "______12 _______1 S0-S4", 20201231);

    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_NE(recorder.boxes()[0].text.find("appears to have the wrong filename"), std::string::npos);
    EXPECT_NE(recorder.boxes()[0].text.find("T______12_______1_2012_250.qdb"), std::string::npos);
    ASSERT_TRUE(choice.chosen);
    // Both files are listed as days, including the wrongly named one.
    EXPECT_EQ(choice.days.size(), 2u);
    EXPECT_EQ(StopCount, 5);
    EXPECT_EQ(RouteDate, 20120619);
}

// Before each row, a real route 9/9 file is loaded into CurrentBaseFile and the globals are
// filled, so ExpectRouteReset shows that a failed choice closes that file and clears every field.
TEST_F(NavigatorTest, ARouteWithoutALoadableDayResetsTheSelection)
{
    const struct {
        const char *name;
        void (*make)(const fs::path &company);
        const char *entry;
    } rows[] = {
        {"only damaged days",
         [](const fs::path &dir) {
             fs::create_directories(dir / "______12_______1");
             // One file has one byte and the other is empty; neither loads.
             ASSERT_TRUE(WriteFileBytes(dir / "______12_______1" / "T______12_______1_2012_252.qdb", "x"));
             ASSERT_TRUE(WriteFileBytes(dir / "______12_______1" / "T______12_______1_2012_253.qdb", ""));
         },
         "______12 _______1 A-B"},
        {"no base file at all", [](const fs::path &dir) { fs::create_directories(dir / "______12_______1"); },
         "______12 _______1 A-B"},
        {"neither directory nor virtual-route file", [](const fs::path &) {}, "______12 _______1 A-B"},
        {"damaged virtual-route file",
         [](const fs::path &dir) { ASSERT_TRUE(WriteFileBytes(dir / "T______12_______1_________.qdb", "x")); },
         "______12 _______1 A-B"},
        {"entry too short", [](const fs::path &) {}, "______12 _____"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        row.make(dir.path());
        SelectSomethingElse();
        // The same route 9/9 day file in company is rewritten and loaded for each row; the choice
        // itself looks in the row's own directory.
        CurrentBaseFile = qdb_load(WriteDay(company.path(), RouteDay("9", "9", 20120618, ShortNames(2))).c_str());
        ASSERT_NE(CurrentBaseFile, nullptr);

        const LineRouteChoice choice = ChooseLineRoute(dir.path(), row.entry, 20201231);
        EXPECT_FALSE(choice.chosen);
        EXPECT_TRUE(choice.days.empty());
        EXPECT_TRUE(choice.stopNames.empty());
        ExpectRouteReset();
    }
}

// ---- Virtual routes ----

TEST_F(NavigatorTest, VirtualRouteIsListedBesideTheLineRoutes)
{
    WriteDay(company.path(), RouteDay("2", "B1", 20120620, ShortNames(3)));
    WriteDay(company.path(), RouteDay("1", "A1", 20120618, ShortNames(4)));
    // The virtual-route file is written straight into the company directory, and its entry follows
    // the same short-name rule: " V" to "X" shows as "_V-X".
    WriteVirtualRoute(company.path(), "9", "1", {" V", "W", "X"}, {{"1", "A1", 3, 20120618, -1}});

    const CompanyScan scan = ScanCompanyDirectory(company.path());
    const std::vector<std::string> expected = {
        "_______1 ______A1 S0-S3",
        "_______2 ______B1 S0-S2",
        "_______9 _______1 _V-X",
    };
    EXPECT_EQ(scan.entries, expected);
}

// Member 12/1 covers 01/30 to 02/02, and its three files all fall inside that range. Member 12/2
// has no end, so it runs until the reference date 20120205: its 02/04 day is listed and its 02/06
// day is not, giving four days.
TEST_F(NavigatorTest, VirtualRouteListsTheDatesOfItsMembersThatHaveTrips)
{
    for (int date : {20120130, 20120131, 20120202})
        WriteDay(company.path(), RouteDay("12", "1", date, ShortNames(4)));
    // A member without an end date runs until today: the 5th, in this test.
    for (int date : {20120204, 20120206})
        WriteDay(company.path(), RouteDay("12", "2", date, ShortNames(4)));
    const fs::path file = WriteVirtualRoute(company.path(), "9", "1", ShortNames(3),
                                            {{"12", "1", 3, 20120130, 20120202}, {"12", "2", 3, 20120203, -1}});
    ASSERT_FALSE(file.empty());

    SelectSomethingElse();
    // 20120205 is passed as today.
    const LineRouteChoice choice = ChooseLineRoute(company.path(), "_______9 _______1 S0-S2", 20120205);
    ASSERT_TRUE(choice.chosen);
    EXPECT_TRUE(choice.isVirtual);
    const std::vector<std::string> expected = {
        "2012/01/30, week 05, Mon",
        "2012/01/31, week 05, Tue",
        "2012/02/02, week 05, Thu",
        "2012/02/04, week 05, Sat",
    };
    EXPECT_EQ(choice.days, expected);
    // The route itself gives the stops and stays open, set to the last date walked.
    ASSERT_NE(CurrentBaseFile, nullptr);
    EXPECT_GE(qdb_virtual_count(CurrentBaseFile), 0);
    EXPECT_EQ(choice.stopNames, (std::vector<std::string>{"V stop 0", "V stop 1", "V stop 2"}));
    EXPECT_EQ(StopCount, 3);
    // RouteDate is the reference date, where the walk over dates stopped, not the last listed day
    // 20120204.
    EXPECT_EQ(RouteDate, 20120205);
    EXPECT_EQ(LineCode, "_______9");
    EXPECT_EQ(RouteCode, "_______1");
    EXPECT_EQ(LastStopIndex, 2);

    // Its days agree with the days of its members' own files.
    for (const std::string &entry : choice.days) {
        SCOPED_TRACE(entry);
        const std::int32_t date = DateToInt(DATE_AS_YYYYMMDD, entry, true);
        // A result of 1 means the open virtual route accepts each listed date as a day with trips.
        EXPECT_EQ(qdb_virtual_set_date(CurrentBaseFile, date), 1);
    }

    // Choosing again closes it.
    const LineRouteChoice again = ChooseLineRoute(company.path(), "______12 _______1 S0-S3", 20120205);
    EXPECT_TRUE(again.chosen);
    EXPECT_EQ(CurrentBaseFile, nullptr);
}

TEST_F(NavigatorTest, VirtualRouteWithoutFromDateOrDaysResetsTheSelection)
{
    WriteDay(company.path(), RouteDay("12", "1", 20120130, ShortNames(4)));
    // Each row rewrites the same 9/1 virtual-route file with a single member. A from date of 5 is
    // not a valid yyyymmdd value and raises a box. The range 02/01 to 02/10 holds no file of route
    // 12/1, whose only day is 01/30, so it fails without a box.
    const struct {
        const char *name;
        Member member;
        bool message;
    } rows[] = {
        {"no valid from date", {"12", "1", 3, 5, 20120202}, true},
        {"no trips on any of its dates", {"12", "1", 3, 20120201, 20120210}, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path file = WriteVirtualRoute(company.path(), "9", "1", ShortNames(3), {row.member});
        SelectSomethingElse();
        // The recorder captures every box raised during the choice, so an empty list proves none
        // was shown.
        MessageRecorder recorder;
        const LineRouteChoice choice = ChooseLineRoute(company.path(), "_______9 _______1 S0-S2", 20120205);
        EXPECT_FALSE(choice.chosen);
        EXPECT_TRUE(choice.days.empty());
        ExpectRouteReset();
        if (row.message) {
            ASSERT_EQ(recorder.boxes().size(), 1u);
            EXPECT_EQ(recorder.boxes()[0].caption, "Environment Error in TFormMain::LineRouteListBoxClick");
            EXPECT_EQ(recorder.boxes()[0].text, "Virtual base file \"" + file.string() + "\" has no valid from date");
        } else {
            EXPECT_TRUE(recorder.boxes().empty());
        }
    }
}

// ---- Stop range ----

TEST(StopRange, TenStopsAsInTheExamples)
{
    // First stop 3 of 10: the last-stop items 0..3 are disabled and
    // ComboBoxTo lists the stops 4..9.
    EXPECT_EQ(LastStopItemsEnabled(10, 3),
              (std::vector<bool>{false, false, false, false, true, true, true, true, true, true}));
    // With 10 stops, first stop 3 and last stop 9: ComboBoxFrom lists stops 0..8 (9 items) with
    // index 3, and ComboBoxTo lists 4..9 (toFirst 4, toCount 10 - 4 = 6) with index 9 - 4 = 5.
    StopCombos combos = StopCombosFor(10, 3, 9);
    EXPECT_EQ(combos.fromFirst, 0);
    EXPECT_EQ(combos.fromCount, 9);
    EXPECT_EQ(combos.fromIndex, 3);
    EXPECT_EQ(combos.toFirst, 4);
    EXPECT_EQ(combos.toCount, 6);
    EXPECT_EQ(combos.toIndex, 5);
    // ComboBoxTo's entry 3 is the last-stop item 7.
    EXPECT_EQ(LastStopItemOfCombo(10, combos.toCount, 3), 7);

    // Then last stop 7: ComboBoxFrom lists 0..6, ComboBoxTo selects index 3,
    // and the first-stop items from 7 on are disabled.
    EXPECT_EQ(FirstStopItemsEnabled(10, 7),
              (std::vector<bool>{true, true, true, true, true, true, true, false, false, false}));
    // With last stop 7, ComboBoxFrom holds stops 0..6 (7 items), and the To index becomes 7 - 4 =
    // 3.
    combos = StopCombosFor(10, 3, 7);
    EXPECT_EQ(combos.fromCount, 7);
    EXPECT_EQ(combos.fromIndex, 3);
    EXPECT_EQ(combos.toFirst, 4);
    EXPECT_EQ(combos.toCount, 6);
    EXPECT_EQ(combos.toIndex, 3);
}

TEST(StopRange, AWholeNewRouteAndNoRoute)
{
    // After a choice: the whole route, the last first-stop and the first
    // last-stop item disabled.
    EXPECT_EQ(FirstStopItemsEnabled(3, 2), (std::vector<bool>{true, true, false}));
    // The last-stop items up to the first stop are disabled, and the first-stop items from the
    // last stop on are disabled.
    EXPECT_EQ(LastStopItemsEnabled(3, 0), (std::vector<bool>{false, true, true}));
    // Three stops chosen whole: From lists stops 0..1, To lists 1..2 with index 2 - 1 = 1.
    const StopCombos whole = StopCombosFor(3, 0, 2);
    EXPECT_EQ(whole.fromCount, 2);
    EXPECT_EQ(whole.fromIndex, 0);
    EXPECT_EQ(whole.toFirst, 1);
    EXPECT_EQ(whole.toCount, 2);
    EXPECT_EQ(whole.toIndex, 1);

    // Zero stops gives empty combos and an empty list of enabled items.
    const StopCombos none = StopCombosFor(0, 0, 0);
    EXPECT_EQ(none.fromCount, 0);
    EXPECT_EQ(none.toCount, 0);
    EXPECT_TRUE(LastStopItemsEnabled(0, 0).empty());
}

// ---- Dates of virtual routes ----

TEST(CalendarDays, NextDateOverMonthAndYearEnds)
{
    // The rows cover the Gregorian leap rules: 2012 is a leap year, 2013 is not, 2100 is not (a
    // century) and 2000 is (divisible by 400).
    const struct {
        const char *name;
        std::int32_t date, next;
    } rows[] = {
        {"within a month", 20120130, 20120131},
        {"end of January", 20120131, 20120201},
        {"leap year February", 20120228, 20120229},
        {"end of leap February", 20120229, 20120301},
        {"common year February", 20130228, 20130301},
        {"century, no leap year", 21000228, 21000301},
        {"400 years, leap year", 20000228, 20000229},
        {"end of April", 20120430, 20120501},
        {"end of year", 20121231, 20130101},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NextCalendarDate(row.date), row.next);
    }
    const std::int32_t today = TodayDate();
    EXPECT_GE(today, 20200101);
    // Today's date survives a round trip through its yyyymmdd text.
    EXPECT_EQ(DateToInt(DATE_AS_YYYYMMDD, IntToDate(DATE_AS_YYYYMMDD, today), false), today);
}

// ---- Directory list ----

TEST_F(NavigatorTest, DirectoryListShowsTheWayDownAndTheSubdirectoriesSorted)
{
    // Besides three visible subdirectories there is a hidden one and a plain file; neither of the
    // last two appears in the list.
    const fs::path here = company / "b" / "c";
    for (const char *sub : {"z", "a", "M", ".hidden"})
        fs::create_directories(here / sub);
    ASSERT_TRUE(WriteFileBytes(here / "file", "x"));

    // The path is given with "." and a trailing separator; the lines come back for the normalised
    // directory.
    const std::vector<DirectoryLine> lines = DirectoryLines(here / "." / "" );
    std::vector<std::string> names;
    for (const DirectoryLine &line : lines)
        names.push_back(line.name);
    std::vector<std::string> expected{"/"};
    for (const fs::path &part : here.relative_path())
        expected.push_back(part.string());
    // depth is the index of the line for here itself: the root line plus one line per path part.
    const std::size_t depth = expected.size() - 1;
    // The subdirectories are sorted with uppercase first ("M" before "a").
    for (const char *sub : {"M", "a", "z"})
        expected.push_back(sub);
    EXPECT_EQ(names, expected);

    for (std::size_t i = 0; i < lines.size(); i++) {
        SCOPED_TRACE(lines[i].name);
        EXPECT_EQ(lines[i].open, i <= depth);
        EXPECT_EQ(lines[i].current, i == depth);
        // The way down is indented by its position, and every subdirectory shares indent depth +
        // 1.
        EXPECT_EQ(lines[i].indent, static_cast<int>(std::min(i, depth + 1)));
    }
    EXPECT_EQ(lines[depth].path, here);
    EXPECT_EQ(lines.back().path, here / "z");
    // NormalDirectory resolves ".." and drops the trailing separator, and the root stays "/".
    EXPECT_EQ(NormalDirectory(here / ".." / "c" / ""), here);
    EXPECT_EQ(NormalDirectory("/"), fs::path("/"));

    // A directory that cannot be read shows only the way down to it.
    const std::vector<DirectoryLine> missing = DirectoryLines(company / "missing");
    // For a directory that cannot be read, the last line is that directory itself, marked current.
    EXPECT_EQ(missing.back().path, company / "missing");
    EXPECT_TRUE(missing.back().current);
}

} // namespace
