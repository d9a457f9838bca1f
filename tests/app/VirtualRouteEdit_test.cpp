// The virtual-route editor's rules: the creation checks, reading and applying
// the stop grid, the member fields, member directories and the copies.
#include "app/NavigatorTestSupport.h"
#include "app/VirtualRouteEdit.h"
#include "support/TempDir.h"

#include "dbfiles/qdb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using testing_support::ReadFileBytes;
using testing_support::TempDir;

namespace {

// The deleter lets QdbPtr own handles from qdb_new_virtual and qdb_load and close them with
// qdb_close, also when an ASSERT leaves a test early.
struct CloseQdb {
    void operator()(Qdb_handle h) const { qdb_close(h); }
};
using QdbPtr = std::unique_ptr<std::remove_pointer_t<Qdb_handle>, CloseQdb>;

// Builds one editor row per stop, qdb_nmh of them, from StopRowText's cells. The row's other
// fields are left as a default StopRowInput has them.
std::vector<StopRowInput> GridOf(Qdb_handle h)
{
    std::vector<StopRowInput> rows;
    for (int k = 0; k < qdb_nmh(h); ++k)
    {
        StopRowInput row;
        row.cells = StopRowText(h, k);
        rows.push_back(row);
    }
    return rows;
}

// Reads and applies a grid as Save does; the message when it is refused.
std::string SaveGrid(Qdb_handle h, const std::vector<StopRowInput> &rows)
{
    // All rows are parsed before any is applied. A refusal returns its message with the route and
    // its file untouched, which ABadCellRefusesTheWholeSave relies on.
    StopRowsRead read = ReadStopRows(rows);
    if (!read.ok)
        return read.message;
    // These are EXPECTs rather than ASSERTs because the helper returns a value.
    EXPECT_EQ(ApplyStopRows(h, read.rows), 0) << qdb_error_message;
    EXPECT_EQ(qdb_save(h), 0) << qdb_error_message;
    return "";
}

// A member line route's day file in directory; returns the file.
std::filesystem::path WriteMemberDay(const std::filesystem::path &directory, const std::string &line,
                                     const std::string &route, int date, int stops)
{
    // The directory is created first, since qdb_filename only builds the path from the directory,
    // line, route and day.
    std::filesystem::create_directories(directory);
    const std::string file = qdb_filename(directory.c_str(), line.c_str(), route.c_str(), date);
    std::string error;
    // The day file holds the given number of stops, described by navigatortest::RouteDay. The
    // error text is shown if writing fails.
    EXPECT_TRUE(builder::WriteBaseFile(navigatortest::RouteDay(line, route, date, navigatortest::ShortNames(stops)),
                                       file, &error))
        << error;
    return file;
}

// CheckVirtualBasics returns a single fault, the first one met. The last case shows that the
// company is checked before the line, route and stop count. Limits: company 1 to 30 characters;
// line and route 1 to 8 characters and usable in a file name; stops written in digits only, at
// least 2, with 32768 and larger refused.
TEST(VirtualBasics, RefusesEachFieldInOrder)
{
    TempDir dir;
    struct Case {
        const char *name;
        VirtualBasicsInput input;
        VirtualBasicsFault fault;
    };
    const std::string d = dir.path().string();
    const Case cases[] = {
        {"all valid", {d, "Quelbar", "12345678", "R", "10"}, VirtualBasicsFault::None},
        {"two stops", {d, "Q", "L", "R", "2"}, VirtualBasicsFault::None},
        {"30-character company", {d, std::string(30, 'c'), "L", "R", "2"}, VirtualBasicsFault::None},
        {"missing directory", {d + "/nowhere", "Q", "L", "R", "10"}, VirtualBasicsFault::Directory},
        {"empty directory", {"", "Q", "L", "R", "10"}, VirtualBasicsFault::Directory},
        {"empty company", {d, "", "L", "R", "10"}, VirtualBasicsFault::CompanyName},
        {"31-character company", {d, std::string(31, 'c'), "L", "R", "10"}, VirtualBasicsFault::CompanyName},
        {"empty line", {d, "Q", "", "R", "10"}, VirtualBasicsFault::Line},
        {"9-character line", {d, "Q", "123456789", "R", "10"}, VirtualBasicsFault::Line},
        {"9-character route", {d, "Q", "L", "123456789", "10"}, VirtualBasicsFault::Route},
        {"line no file name can hold", {d, "Q", "a/b", "R", "10"}, VirtualBasicsFault::Line},
        {"route no file name can hold", {d, "Q", "L", "..", "10"}, VirtualBasicsFault::Route},
        {"one stop", {d, "Q", "L", "R", "1"}, VirtualBasicsFault::NumberOfStops},
        {"stops not a number", {d, "Q", "L", "R", "1x"}, VirtualBasicsFault::NumberOfStops},
        {"too many stops", {d, "Q", "L", "R", "32768"}, VirtualBasicsFault::NumberOfStops},
        {"huge number", {d, "Q", "L", "R", "99999999999"}, VirtualBasicsFault::NumberOfStops},
        {"first fault wins", {d, "", "", "", "1"}, VirtualBasicsFault::CompanyName},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckVirtualBasics(c.input), c.fault) << c.name;
}

TEST(VirtualBasics, CreationWritesTheFileAtOnceAndNeverReplacesOne)
{
    TempDir dir;
    const VirtualBasicsInput input{dir.path().string(), "Quelbar", "V1", "2", "10"};
    NewVirtualRoute made = CreateVirtualRoute(input);
    ASSERT_TRUE(made.route) << made.message;
    // The handle is wrapped only after the ASSERT, so the route is closed when the test ends.
    QdbPtr v(made.route);
    EXPECT_TRUE(made.saved) << made.message;
    const std::filesystem::path file = qdb_current_filename(v.get());
    EXPECT_EQ(file.parent_path(), dir.path());
    // The name is T followed by the line and route codes, each right-aligned in eight characters
    // padded with underscores, as LineRouteCode builds them, and then the rest of the name.
    EXPECT_EQ(file.filename().string(), "T______V1_______2_________.qdb");
    QdbPtr back(qdb_load(file.c_str()));
    ASSERT_TRUE(back) << qdb_error_message;
    EXPECT_EQ(qdb_nmh(back.get()), 10);
    // A new route has no member routes.
    EXPECT_EQ(qdb_virtual_count(back.get()), 0);
    EXPECT_EQ(std::string(qdb_company_name(back.get())), "Quelbar");

    // The same route again: refused, the existing file kept byte for byte.
    const std::string before = ReadFileBytes(file);
    // A different company and stop count with the same line and route map to the same file name,
    // so creation is refused.
    NewVirtualRoute again = CreateVirtualRoute({dir.path().string(), "Other", "V1", "2", "4"});
    EXPECT_FALSE(again.route);
    EXPECT_NE(again.message.find("exists already"), std::string::npos) << again.message;
    // The refusal happens before anything is written, so the existing file keeps every byte.
    EXPECT_EQ(ReadFileBytes(file), before);

    // Input the dialog refuses, and codes the library refuses, make nothing.
    EXPECT_FALSE(CreateVirtualRoute({dir.path().string(), "Q", "V1", "2", "1"}).route);
    // A line of "a/b" cannot be part of a file name, so creation fails with a non-empty message.
    NewVirtualRoute slash = CreateVirtualRoute({dir.path().string(), "Q", "a/b", "2", "3"});
    EXPECT_FALSE(slash.route);
    EXPECT_FALSE(slash.message.empty());
}

// A new route's grid shows cells by column: 0 is the 1-based stop number, 1 the name "Stop n", 2
// the abbreviation, 3 the company code, 4 the distance at 500 m per stop (stop 10 shows 9 × 500 =
// 4500), 5 the coordinates and 6 X Y R.
TEST(VirtualStops, NewRouteShowsAndSavesTheDefaults)
{
    TempDir dir;
    QdbPtr v(qdb_new_virtual(dir.path().c_str(), "Quelbar", "V1", "2", 10));
    ASSERT_TRUE(v) << qdb_error_message;
    std::vector<StopRowInput> rows = GridOf(v.get());
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].cells[1], "Stop 1");
    EXPECT_EQ(rows[9].cells[1], "Stop 10");
    EXPECT_EQ(rows[9].cells[2], "10");
    EXPECT_EQ(rows[9].cells[4], "4500");
    EXPECT_EQ(rows[3].cells[0], "4");
    // A company code is the integer the cell starts with, else -1.
    rows[1].cells[3] = "x12";
    rows[2].cells[3] = " 42 buses";
    ASSERT_EQ(SaveGrid(v.get(), rows), "");

    const std::string file = qdb_current_filename(v.get());
    QdbPtr back(qdb_load(file.c_str()));
    ASSERT_TRUE(back) << qdb_error_message;
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(std::string(qdb_module_name(back.get(), k)), "Stop " + std::to_string(k + 1));
        // The shown defaults are written as stored data, not just displayed: names, abbreviations
        // and distances all read back from the file.
        EXPECT_EQ(std::string(qdb_module_short_name(back.get(), k)), std::to_string(k + 1).substr(0, 2));
        EXPECT_EQ(qdb_module_distance(back.get(), k), 500 * k);
    }
    EXPECT_EQ(qdb_module_company_code(back.get(), 1), -1);
    EXPECT_EQ(qdb_module_company_code(back.get(), 2), 42);
}

TEST(VirtualStops, ABadCellRefusesTheWholeSave)
{
    struct Case {
        const char *name;
        int column;
        const char *text;
        const char *message; // start of the message
    };
    const Case cases[] = {
        {"distance with letters", 4, "12a", "'12a' is not a valid integer value (distance of stop 3)"},
        {"empty distance", 4, "", "'' is not a valid integer value"},
        {"negative distance", 4, "-5", "Distance -5 m of stop 3 is outside 0 .. 8388607 m"},
        {"distance too far", 4, "8388608", "Distance 8388608 m of stop 3"},
        {"one coordinate", 5, "12.5", "Geo coords \"12.5\" of stop 3"},
        {"coordinate out of range", 5, "40000, 1", "Geo coords \"40000, 1\" of stop 3 are out of range"},
        {"two of X Y R", 6, "1, 2", "Geo X Y R \"1, 2\" of stop 3"},
        {"X beyond a float", 6, "1e39, 2, 3", "Geo X Y R \"1e39, 2, 3\" of stop 3 are out of range"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        QdbPtr v(qdb_new_virtual(dir.path().c_str(), "Quelbar", "V1", "2", 5));
        ASSERT_TRUE(v);
        std::vector<StopRowInput> rows = GridOf(v.get());
        // Each case first saves an unchanged grid, which gives a file to compare bytes against.
        ASSERT_EQ(SaveGrid(v.get(), rows), "") << c.name;
        const std::string file = qdb_current_filename(v.get());
        const std::string before = ReadFileBytes(file);

        rows = GridOf(v.get());
        // Row 0 is changed ahead of the bad row to show that rows before the fault are not applied
        // either.
        rows[0].cells[1] = "Changed before the bad row";
        rows[2].cells[static_cast<std::size_t>(c.column)] = c.text;
        // The edited flags make ReadStopRows take the typed coordinate text rather than keep the
        // stop's stored values.
        rows[2].geoEdited = c.column == 5;
        rows[2].xyrEdited = c.column == 6;
        StopRowsRead read = ReadStopRows(rows);
        EXPECT_FALSE(read.ok) << c.name;
        // A starts-with check on the message. Messages name stops from 1, so row 2 is "stop 3".
        EXPECT_EQ(read.message.rfind(c.message, 0), 0u) << c.name << ": " << read.message;
        // Nothing applied, nothing written.
        EXPECT_EQ(std::string(qdb_module_name(v.get(), 0)), "Stop 1") << c.name;
        EXPECT_EQ(ReadFileBytes(file), before) << c.name;
    }
}

TEST(VirtualStops, UneditedStopsKeepTheirCoordinatesExactly)
{
    TempDir dir;
    QdbPtr v(qdb_new_virtual(dir.path().c_str(), "Quelbar", "V1", "2", 6));
    ASSERT_TRUE(v);
    // Units (degrees x 60000) whose decimal texts and quotients lie just below
    // the unit, so that reading the shown text back would move them.
    auto degrees = [](int u) { return (u + (u < 0 ? -0.5 : 0.5)) / 60000.0; };
    // Each pair is north-south, then east-west, passed in that order to
    // qdb_define_module_location. X is 1.25 × k, Y is 2.5 and R is 0.1.
    const int units[6][2] = {{7, -7}, {-2097119, 2097119}, {49, 1234567}, {-1, 1}, {2999999, 11}, {3000001, -3000001}};
    for (int k = 0; k < 6; ++k) {
        ASSERT_EQ(qdb_define_module(v.get(), k, k, ("S" + std::to_string(k)).c_str(), "S", 100 * k), 0);
        ASSERT_EQ(qdb_define_module_location(v.get(), k, degrees(units[k][0]), degrees(units[k][1]),
                                             1.25f * k, 2.5f, 0.1f),
                  0);
    }
    ASSERT_EQ(qdb_save(v.get()), 0) << qdb_error_message;
    const std::string file = qdb_current_filename(v.get());
    const std::string before = ReadFileBytes(file);

    QdbPtr back(qdb_load(file.c_str()));
    ASSERT_TRUE(back);
    std::vector<StopRowInput> rows = GridOf(back.get());
    // An unchanged grid saves the same bytes, so coordinates shown as text are not read back
    // unless their cell was edited.
    ASSERT_EQ(SaveGrid(back.get(), rows), "");
    EXPECT_EQ(ReadFileBytes(file), before);

    // An edited X Y R cell keeps the stop's degrees exactly too.
    rows = GridOf(back.get());
    // Emptying an edited X Y R cell stores X and Y as NaN and a radius of -1. The stop's degrees
    // stay unit-exact.
    rows[1].cells[6] = "";
    rows[1].xyrEdited = true;
    ASSERT_EQ(SaveGrid(back.get(), rows), "");
    QdbPtr again(qdb_load(file.c_str()));
    ASSERT_TRUE(again);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(std::lround(qdb_module_NS(again.get(), k) * 60000.0), units[k][0]) << k;
        EXPECT_EQ(std::lround(qdb_module_EW(again.get(), k) * 60000.0), units[k][1]) << k;
    }
    EXPECT_TRUE(std::isnan(qdb_module_X(again.get(), 1)));
    EXPECT_TRUE(std::isnan(qdb_module_Y(again.get(), 1)));
    EXPECT_EQ(qdb_module_radius(again.get(), 1), -1.0f);
    // Stop 2's X of 1.25 × 2 = 2.5 is untouched because its cells were not edited.
    EXPECT_EQ(qdb_module_X(again.get(), 2), 2.5f);

    // An edited coordinate cell is written as typed (east-west first).
    rows = GridOf(again.get());
    // Blanks around the numbers are allowed, and the first number is east-west.
    rows[3].cells[5] = " 12.5, -3.25 ";
    rows[3].geoEdited = true;
    ASSERT_EQ(SaveGrid(again.get(), rows), "");
    EXPECT_DOUBLE_EQ(qdb_module_EW(again.get(), 3), 12.5);
    EXPECT_DOUBLE_EQ(qdb_module_NS(again.get(), 3), -3.25);

    // An edited coordinate cell left empty: no coordinates, as a stop that
    // was never located; its X Y R stay.
    rows = GridOf(again.get());
    rows[2].cells[5] = "";
    rows[2].geoEdited = true;
    ASSERT_EQ(SaveGrid(again.get(), rows), "");
    // An emptied coordinate cell stores 0, 0, which StopRowText shows as an empty cell, as
    // StopsWithoutCoordinatesShowEmptyCells checks.
    EXPECT_EQ(qdb_module_EW(again.get(), 2), 0.0);
    EXPECT_EQ(qdb_module_NS(again.get(), 2), 0.0);
    EXPECT_EQ(qdb_module_X(again.get(), 2), 2.5f);
}

// A virtual route of stops given as (company code, name, abbreviation,
// distance; a distance of -1 leaves the stop as a new route has it), saved.
struct StoredStop {
    int code;
    std::string name, shortName;
    int distance;
};
// Creates route V5 / 1 of company "C" in dir with one stop per entry. It defines only stops with a
// distance of 0 or more, leaving the others as a new route has them, then saves. If creation
// fails, the empty pointer is returned, and the caller's .get() then yields null.
QdbPtr SavedRoute(const std::filesystem::path &dir, const std::vector<StoredStop> &stops)
{
    QdbPtr v(qdb_new_virtual(dir.c_str(), "C", "V5", "1", static_cast<int>(stops.size())));
    EXPECT_TRUE(v) << qdb_error_message;
    if (!v)
        return v;
    for (std::size_t k = 0; k < stops.size(); ++k) {
        if (stops[k].distance >= 0) {
            EXPECT_EQ(qdb_define_module(v.get(), static_cast<int>(k), stops[k].code, stops[k].name.c_str(),
                                        stops[k].shortName.c_str(), stops[k].distance),
                      0)
                << qdb_error_message;
        }
    }
    EXPECT_EQ(qdb_save(v.get()), 0) << qdb_error_message;
    return v;
}

TEST(VirtualStops, StopsWithoutNamesShowWhatIsStoredAndAnUnchangedSaveKeepsEveryByte)
{
    // 120 stops without names from the second on, no abbreviations, 400 m apart.
    std::vector<StoredStop> longRoute = {{0, "First", "", 0}};
    // Stops 2 to 120 get company code k, no name or abbreviation, and distance 400 × k. Stop 100
    // is index 99, at 39600 m.
    for (int k = 1; k < 120; ++k)
        longRoute.push_back({k, "", "", 400 * k});
    struct Shown {
        int stop; // from 0
        const char *name, *shortName, *distance;
    };
    struct Case {
        const char *name;
        std::vector<StoredStop> stops;
        std::vector<Shown> shown;
    };
    const Case cases[] = {
        {"abbreviation and distance stored",
         {{1, "First", "F1", 0}, {2, "", "CG", 1234}, {3, "Last", "L3", 2500}},
         {{1, "Stop 2", "CG", "1234"}, {2, "Last", "L3", "2500"}}},
        {"no abbreviation stored, stops from 100 on",
         longRoute,
         {{1, "Stop 2", "2", "400"}, {99, "Stop 100", "100", "39600"}, {100, "Stop 101", "101", "40000"}}},
        {"nothing stored", {{1, "First", "F1", 0}, {0, "", "", -1}, {0, "", "", -1}, {4, "Last", "L4", 900}},
         {{1, "Stop 2", "2", "500"}, {2, "Stop 3", "3", "1000"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The filename is copied into a string before the temporary QdbPtr closes the route at the
        // end of this statement.
        const std::string file = qdb_current_filename(SavedRoute(dir.path(), c.stops).get());
        const std::string before = ReadFileBytes(file);
        QdbPtr back(qdb_load(file.c_str()));
        ASSERT_TRUE(back) << qdb_error_message;
        std::vector<StopRowInput> rows;
        for (int k = 0; k < qdb_nmh(back.get()); ++k)
            rows.push_back(ShownStopRow(back.get(), k));
        for (const Shown &shown : c.shown) {
            const StopCells &cells = rows[static_cast<std::size_t>(shown.stop)].cells;
            EXPECT_EQ(cells[1], shown.name) << shown.stop;
            EXPECT_EQ(cells[2], shown.shortName) << shown.stop;
            EXPECT_EQ(cells[4], shown.distance) << shown.stop;
        }
        // Defaults shown for empty names, abbreviations and distances are not written back when
        // nothing was edited, so the file keeps every byte.
        ASSERT_EQ(SaveGrid(back.get(), rows), "");
        EXPECT_EQ(ReadFileBytes(file), before);

        // One cell edited: that value alone changes; the stop's other cells
        // keep what is stored, though defaults are shown for them.
        rows[1].cells[3] = "77";
        ASSERT_EQ(SaveGrid(back.get(), rows), "");
        QdbPtr again(qdb_load(file.c_str()));
        ASSERT_TRUE(again) << qdb_error_message;
        EXPECT_EQ(qdb_module_company_code(again.get(), 1), 77);
        // The name stays as stored, even when it is empty and "Stop 2" was shown.
        EXPECT_EQ(std::string(qdb_module_name(again.get(), 1)), c.stops[1].name);
        EXPECT_EQ(std::string(qdb_module_short_name(again.get(), 1)), c.stops[1].shortName);
        // The distance shown is the stop's: stored, or the default where none was.
        EXPECT_EQ(std::to_string(qdb_module_distance(again.get(), 1)), rows[1].cells[4]);
        // Later stops keep their stored data. A stop SavedRoute left undefined still reads
        // distance -1, so its shown default was not written.
        for (int k = 2; k < qdb_nmh(again.get()); ++k) {
            const StoredStop &stored = c.stops[static_cast<std::size_t>(k)];
            EXPECT_EQ(qdb_module_distance(again.get(), k), stored.distance) << k;
            EXPECT_EQ(std::string(qdb_module_short_name(again.get(), k)), stored.shortName) << k;
        }
    }
}

// Stop 0 was never located. Stop 1 is located at 50.5 N-S and -7.25 E-W. Stop 2 has X Y R but
// coordinates of 0, 0.
TEST(VirtualStops, StopsWithoutCoordinatesShowEmptyCells)
{
    TempDir dir;
    QdbPtr v(qdb_new_virtual(dir.path().c_str(), "Quelbar", "V1", "2", 3));
    ASSERT_TRUE(v);
    ASSERT_EQ(qdb_define_module_location(v.get(), 1, 50.5, -7.25, 3.0f, 4.0f, 25.0f), 0);
    ASSERT_EQ(qdb_define_module_location(v.get(), 2, 0, 0, 3.0f, 4.0f, 25.0f), 0);
    const StopCells none = StopRowText(v.get(), 0);
    EXPECT_EQ(none[5], "");
    EXPECT_EQ(none[6], "");
    const StopCells located = StopRowText(v.get(), 1);
    // Coordinates are shown east-west first, each right-aligned in 10 characters with five
    // decimals.
    EXPECT_EQ(located[5], "  -7.25000,   50.50000");
    // X, Y and R are each right-aligned in 10 characters with six decimals.
    EXPECT_EQ(located[6], "  3.000000,   4.000000, 25.000000");
    const StopCells xyOnly = StopRowText(v.get(), 2);
    // Coordinates of 0, 0 count as none, so the cell is empty even though X Y R are shown.
    EXPECT_EQ(xyOnly[5], "");
    EXPECT_EQ(xyOnly[6], located[6]);
}

// Dates are Y/M/D with nothing after them, and a date that does not exist (month 13) is refused.
// The latest date is optional but must not be before the earliest. Times may reach 30:00:00 with
// minutes under 60, and their order is not checked.
TEST(VirtualMember, FieldChecks)
{
    struct Case {
        const char *name;
        MemberFieldsInput input;
        bool valid;
    };
    const Case cases[] = {
        {"all given", {"2024/03/01", "2024/03/31", "05:00:00", "23:59:59"}, true},
        {"no end", {"2024/03/01", "", "00:00:00", "30:00:00"}, true},
        {"same day", {"2024/03/01", "2024/03/01", "00:00:00", "00:00:00"}, true},
        {"times in any order", {"2024/03/01", "", "10:00:00", "09:00:00"}, true},
        {"latest before earliest", {"2024/03/01", "2024/02/29", "00:00:00", "30:00:00"}, false},
        {"bad earliest date", {"2024/13/01", "", "00:00:00", "30:00:00"}, false},
        {"empty earliest date", {"", "", "00:00:00", "30:00:00"}, false},
        {"trailing text on a date", {"2024/03/01x", "", "00:00:00", "30:00:00"}, false},
        {"bad latest date", {"2024/03/01", "2024/3", "00:00:00", "30:00:00"}, false},
        {"minutes 61", {"2024/03/01", "", "25:61:00", "30:00:00"}, false},
        {"bad latest time", {"2024/03/01", "", "00:00:00", "31:00:00"}, false},
        {"trailing text on a time", {"2024/03/01", "", "00:00:00 x", "30:00:00"}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckMemberFields(c.input).has_value(), c.valid) << c.name;
    // A date is kept as the integer YYYYMMDD, an empty latest date as -1, and times as seconds:
    // 05:00:00 is 5 × 3600 = 18000 and 23:59:59 is 86399.
    const MemberFields f = *CheckMemberFields({"2024/03/01", "", "05:00:00", "23:59:59"});
    EXPECT_EQ(f.fromDate, 20240301);
    EXPECT_EQ(f.untilDate, -1);
    EXPECT_EQ(f.fromTime, 5 * 3600);
    EXPECT_EQ(f.untilTime, 86399);
}

// MakeRelativePath normalises both paths and writes the way from the first to the second, starting
// with "./" and ending in "/".
TEST(VirtualMember, RelativePaths)
{
    struct Case {
        const char *name;
        const char *from;
        const char *to;
        const char *expected;
    };
    const Case cases[] = {
        {"sibling", "/data/virtual", "/data/L1R1", "./../L1R1/"},
        {"same directory", "/data/virtual", "/data/virtual/", "./"},
        {"below", "/data", "/data/L1R1", "./L1R1/"},
        {"two up", "/data/a/b", "/data/L1R1", "./../../L1R1/"},
        {"only a common root", "/data/a", "/other/L1R1", "./../../other/L1R1/"},
        {"not normal", "/data/./virtual/", "/data/x/../L1R1", "./../L1R1/"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MakeRelativePath(c.from, c.to), c.expected) << c.name;
#ifdef _WIN32
    // Different drives have no relative path between them, so the target comes back absolute, with
    // a trailing slash.
    EXPECT_EQ(MakeRelativePath("C:/data/virtual", "D:/data/L1R1"), "D:/data/L1R1/");
#endif

    struct Resolve {
        const char *name;
        const char *basedir;
        const char *expected;
    };
    // ResolveMemberDirectory resolves basedir against the route file's directory and accepts
    // backslashes as separators. An empty basedir means that directory itself, and an absolute
    // path is kept as it is.
    const Resolve resolves[] = {
        {"relative", "./../L1R1/", "/data/L1R1/"},
        {"made on Windows", ".\\..\\L1R1\\", "/data/L1R1/"},
        {"empty", "", "/data/virtual/"},
        {"absolute", "/elsewhere/L1R1/", "/elsewhere/L1R1/"},
#ifndef _WIN32
        // Not absolute here: below the route's directory, where the library
        // looks for the member's trips, never below the working directory.
        {"drive letter", "C:\\data\\L1R1\\", "/data/virtual/C:/data/L1R1/"},
#endif
    };
    for (const Resolve &r : resolves)
        EXPECT_EQ(ResolveMemberDirectory("/data/virtual/TV1_____________2_________.qdb", r.basedir).generic_string(),
                  r.expected)
            << r.name;
}

TEST(VirtualMember, StoredRelativeDirectoryFollowsTheCompanyWhenItMoves)
{
    TempDir dir;
    const std::filesystem::path company = dir / "company";
    // navigatortest::Code gives the same code as LineRouteCode, as SectionFits' test checks.
    const std::string code = navigatortest::Code("L1", "R1");
    WriteMemberDay(company / code, "L1", "R1", 20240304, 4);
    // Another line route's file and a virtual route in the same directory are not the member's.
    WriteMemberDay(company / code, "L2", "R1", 20240304, 3);
    std::filesystem::create_directories(company / "virtual");

    QdbPtr v(qdb_new_virtual((company / "virtual").c_str(), "Quelbar", "V1", "2", 4));
    ASSERT_TRUE(v);
    const std::string basedir = MakeRelativePath(company / "virtual", company / code);
    EXPECT_EQ(basedir, "./../" + code + "/");
    const int everyDay[7] = {1, 1, 1, 1, 1, 1, 1};
    // The member is L1 / R1 with the section 0 to 3 at offset 0, listed below as stops 1-4 offset
    // 0. The basedir stored is the relative one.
    ASSERT_EQ(qdb_update_virtual_member(v.get(), 0, basedir.c_str(), "L1", "R1", 0, 3, 0, 20240304, -1, 0, 108000,
                                        everyDay),
              0)
        << qdb_error_message;
    ASSERT_EQ(qdb_save(v.get()), 0) << qdb_error_message;
    const std::string name = std::filesystem::path(qdb_current_filename(v.get())).filename().string();
    // The route is closed before its directory is renamed.
    v.reset();

    // The whole company tree moves, and only the relative basedir still leads to the member's
    // directory.
    std::filesystem::rename(company, dir / "moved");
    const std::filesystem::path file = dir / "moved" / "virtual" / name;
    QdbPtr back(qdb_load(file.c_str()));
    ASSERT_TRUE(back) << qdb_error_message;
    const std::filesystem::path member = ResolveMemberDirectory(file, qdb_virtual_basedir(back.get(), 0));
    const std::vector<std::filesystem::path> files = MemberBaseFiles(member, code);
    ASSERT_EQ(files.size(), 1u);
    // qdb_filename with an empty directory gives the day file's bare name.
    EXPECT_EQ(files[0].filename().string(), std::filesystem::path(qdb_filename("", "L1", "R1", 20240304)).filename());
    EXPECT_EQ(MemberListLine(back.get(), 0), "line L1, route R1 stops 1-4 offset 0");
    // A missing directory yields an empty list rather than an error.
    EXPECT_TRUE(MemberBaseFiles(dir / "nowhere", code).empty());
}

// A section maps member stops first to last onto virtual stops offset to offset + (last - first).
// For example, {2, 4, 7} covers virtual stops 7 to 9, the last of 10, while {2, 4, 8} would need
// stop 10. The section also needs last beyond first, an offset of 0 or more, and last below
// memberStops. memberStops 0 means unknown, and that bound is then skipped.
TEST(VirtualMember, SectionMustFitBothRoutes)
{
    struct Case {
        const char *name;
        MemberSection section;
        int virtualStops, memberStops;
        bool fits;
    };
    const Case cases[] = {
        {"first two", {0, 1, 0}, 10, 5, true},
        {"ends on the last virtual stop", {2, 4, 7}, 10, 5, true},
        {"one past the last virtual stop", {2, 4, 8}, 10, 5, false},
        {"past the member's last stop", {3, 5, 0}, 10, 5, false},
        {"member not known", {3, 50, 0}, 60, 0, true},
        {"a single stop", {2, 2, 0}, 10, 5, false},
        {"reversed", {3, 2, 0}, 10, 5, false},
        {"negative offset", {0, 1, -1}, 10, 5, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SectionFits(c.section, c.virtualStops, c.memberStops), c.fits) << c.name;
    // Each code is right-aligned in eight characters padded with underscores. A code that cannot
    // be part of a file name gives an empty string.
    EXPECT_EQ(LineRouteCode("12", "3"), "______12_______3");
    EXPECT_EQ(LineRouteCode("12", "3"), navigatortest::Code("12", "3"));
    EXPECT_EQ(LineRouteCode("a/b", "3"), "");
}

TEST(VirtualMember, CopiesTheSectionFromTheMember)
{
    TempDir dir;
    const std::filesystem::path file = WriteMemberDay(dir / "m", "L1", "R1", 20240304, 5); // distances 0, 500, ..
    QdbPtr member(qdb_load(file.c_str()));
    ASSERT_TRUE(member) << qdb_error_message;
    ASSERT_EQ(qdb_define_module_location(member.get(), 2, 50.5, 7.25, 3.0f, 4.0f, 25.0f), 0);
    QdbPtr v(qdb_new_virtual(dir.path().c_str(), "Quelbar", "V1", "2", 6));
    ASSERT_TRUE(v);
    std::vector<StopRowInput> rows = GridOf(v.get());
    const MemberSection section{1, 3, 2}; // member stops 1..3 onto virtual stops 2..4

    // Member stop m's name, abbreviation and company code go to virtual row 2 + (m - 1). Rows
    // outside the section keep their defaults.
    CopyStopNames(rows, member.get(), section);
    EXPECT_EQ(rows[1].cells[1], "Stop 2");
    EXPECT_EQ(rows[2].cells[1], "L1 stop 1");
    EXPECT_EQ(rows[4].cells[1], "L1 stop 3");
    EXPECT_EQ(rows[4].cells[2], "S3");
    EXPECT_EQ(rows[4].cells[3], "103");
    EXPECT_EQ(rows[5].cells[1], "Stop 6");

    rows[2].cells[4] = "1200";
    std::string message;
    // The first mapped row keeps its distance, and the member's distances are shifted by the
    // difference. Member stop 1 is at 500, row 2 holds 1200, so the shift is 700: row 3 gets 1000
    // + 700 = 1700 and row 4 gets 1500 + 700 = 2200. Rows 1 and 5 stay at their defaults.
    ASSERT_TRUE(CopyStopDistances(rows, member.get(), section, message));
    EXPECT_EQ(rows[1].cells[4], "500");
    EXPECT_EQ(rows[2].cells[4], "1200"); // the first mapped stop keeps its distance
    EXPECT_EQ(rows[3].cells[4], "1700");
    EXPECT_EQ(rows[4].cells[4], "2200");
    EXPECT_EQ(rows[5].cells[4], "2500");
    rows[2].cells[4] = "x";
    // A distance cell that is not an integer makes the copy fail, and the message names the stop
    // from 1.
    EXPECT_FALSE(CopyStopDistances(rows, member.get(), section, message));
    EXPECT_EQ(message, "'x' is not a valid integer value (distance of stop 3)");
    rows[2].cells[4] = "1200";

    // Only mapped rows get the member's coordinates and X Y R, with both edited flags set, so the
    // next save writes them.
    CopyStopLocations(rows, member.get(), section);
    EXPECT_TRUE(rows[3].geoEdited && rows[3].xyrEdited);
    EXPECT_FALSE(rows[1].geoEdited);
    // GeoCoordsText takes east-west first, the same order as the cell.
    EXPECT_EQ(rows[3].cells[5], GeoCoordsText(7.25, 50.5));
    ASSERT_EQ(SaveGrid(v.get(), rows), "");
    // After the save, the degrees equal the member's exactly, not just to the shown decimals.
    EXPECT_EQ(qdb_module_NS(v.get(), 3), qdb_module_NS(member.get(), 2));
    EXPECT_EQ(qdb_module_EW(v.get(), 3), qdb_module_EW(member.get(), 2));
    EXPECT_EQ(qdb_module_radius(v.get(), 3), 25.0f);
    EXPECT_EQ(qdb_module_distance(v.get(), 4), 2200);
    EXPECT_EQ(std::string(qdb_module_name(v.get(), 3)), "L1 stop 2");
}

TEST(VirtualMember, CopiedDistancesLeaveOutMemberStopsWithoutOne)
{
    TempDir dir;
    builder::BaseFileDescription day = navigatortest::RouteDay("L1", "R1", 20240304, navigatortest::ShortNames(5));
    day.modules[2].distance = builder::MISSING;
    const std::filesystem::path file = navigatortest::DayFile(dir.path(), day);
    navigatortest::WriteDayTo(day, file);
    QdbPtr member(qdb_load(file.c_str()));
    ASSERT_TRUE(member) << qdb_error_message;
    ASSERT_EQ(qdb_module_distance(member.get(), 2), -1);
    QdbPtr v(qdb_new_virtual(dir.path().c_str(), "Quelbar", "V1", "2", 6));
    ASSERT_TRUE(v);
    std::vector<StopRowInput> rows = GridOf(v.get());
    rows[1].cells[4] = "1000";
    rows[3].cells[4] = "7777";
    std::string message;
    // Section {0, 4, 1} maps member stops 0 to 4 onto rows 1 to 5. Row 1 holds 1000 and member
    // stop 0 is at 0, so the shift is 1000. Member stop 2 has no distance (-1), so row 3 keeps its
    // own value.
    ASSERT_TRUE(CopyStopDistances(rows, member.get(), {0, 4, 1}, message)) << message;
    EXPECT_EQ(rows[2].cells[4], "1500");
    EXPECT_EQ(rows[3].cells[4], "7777") << "member stop 2 has no distance";
    EXPECT_EQ(rows[4].cells[4], "2500");
    EXPECT_EQ(rows[5].cells[4], "3000");

    // A section starting at that stop has nothing to take the shift from.
    const std::vector<StopRowInput> before = rows;
    // The first mapped member stop gives the shift, so a section starting at a stop without a
    // distance fails, leaving every distance cell as it was.
    EXPECT_FALSE(CopyStopDistances(rows, member.get(), {2, 4, 1}, message));
    EXPECT_EQ(message, "Stop 3 of the member route has no distance");
    for (std::size_t k = 0; k < rows.size(); ++k)
        EXPECT_EQ(rows[k].cells[4], before[k].cells[4]) << k;
}

} // namespace
