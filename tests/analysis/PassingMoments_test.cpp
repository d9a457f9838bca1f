// The passing-moments store: its table after choosing a route, the section
// writers and readers on the Part's sequences, TTT sections, the validity
// check, the text export read back line by line, a failed export, the
// graph's colours and the table's.
#include "analysis/PassingMoments.h"
#include "basics/RouteDay.h"
#include "graphs/CollectorTestSupport.h"
#include "graphs/RecordingCanvas.h"
#include "support/FileSizeLimit.h"
#include "support/MessageRecorder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using testing_support::MessageRecorder;

namespace {

// Builds a four-stop route day in a temporary directory and checks the passing-moments store
// against it. Each test first calls SelectLineAndRoute on the loaded day, then writes section
// times, TTT values or boundaries through the store's setters. It reads the result back from
// store.table, from the export text or file, or from a recording canvas. Stop cells use these
// codes throughout: "-3" for a trip's first stop, "-1" for no time, "-2" for a stop inside a
// section, and a number for the seconds of the section that ends at that stop. Handles opened by
// Load stay open until TearDown closes them.
constexpr int DATE = 20240102;
using Row = std::vector<std::string>; // a trip's stop cells

// Fixture for every test below; the store starts without a reference day, so a test that skips
// SelectLineAndRoute sees an empty store.
class Store : public ::testing::Test {
protected:
    // Stops A1, B2, C3, D4; trips departing 7:05 and 7:20 from A1 and 7:30
    // from B2, all to D4.
    void SetUp() override { day = Load(Describe({7 * 3600 + 300, 7 * 3600 + 1200})); }

    // Closes every handle Load opened, including the extra days some tests load besides the
    // fixture's own.
    void TearDown() override
    {
        for (Qdb_handle handle : opened)
            qdb_close(handle);
    }

    // Gives the listed departures trip ids 1, 2, ... with 0 in the second field. It then appends
    // one more trip with 1 there, departing 7:30, so Describe({a, b}) yields three trips. The loop
    // names the four stops A1 to D4 in module order.
    builder::BaseFileDescription Describe(const std::vector<int> &departures)
    {
        std::vector<collectortest::TripSpec> trips;
        int id = 1;
        for (int departure : departures)
            trips.push_back({id++, 0, -1, departure});
        trips.push_back({id, 1, -1, 7 * 3600 + 1800});
        builder::BaseFileDescription d = collectortest::MakeDay(DATE, 4, trips);
        const char *names[] = {"A1", "B2", "C3", "D4"};
        for (int m = 0; m < 4; ++m)
            d.modules[static_cast<std::size_t>(m)].short_name = names[m];
        return d;
    }

    // Each call writes into a fresh subdirectory named after the count of handles opened so far
    // (day0, day1, ...), so a second timetable in one test never lands on the first. EXPECT is
    // used instead of ASSERT because ASSERT cannot be used in a function that returns a
    // Qdb_handle.
    Qdb_handle Load(const builder::BaseFileDescription &description)
    {
        const std::string file = (dir.path() / ("day" + std::to_string(opened.size()))).string();
        std::filesystem::create_directories(file);
        const std::string name = qdb_filename(file.c_str(), "12", "3", DATE);
        std::string error;
        EXPECT_TRUE(builder::WriteBaseFile(description, name, &error)) << error;
        Qdb_handle handle = nullptr;
        EXPECT_EQ(LoadSortedBaseFile(name, handle), RouteDayLoad::Opened);
        opened.push_back(handle);
        return handle;
    }

    // Reads row STORE_FIRST_ROW + trip from column STORE_FIRST_COLUMN on, so entry s of the result
    // is the cell of stop s.
    Row Cells(int trip) const
    {
        Row cells;
        for (int s = 0; s < 4; ++s)
            cells.push_back(store.table.cell(STORE_FIRST_COLUMN + s, STORE_FIRST_ROW + trip));
        return cells;
    }

    testing_support::TempDir dir;
    std::vector<Qdb_handle> opened;
    Qdb_handle day = nullptr;
    PassingMomentsStore store;
};



// Trips 0 (7:05 from A1) and 1 (7:20) share their cells, so only trip 0 starts a group for stops 1
// to 3. Trip 2 starts at B2 and holds "-3" there, so it differs from trip 1 already at stop 1.
// Boundary's last two arguments give the stop range compared with the previous trip.
TEST_F(Store, ChoosingARouteGivesAnEmptyTableWithTripZeroAsTheOnlyBoundary)
{
    ASSERT_TRUE(store.SelectLineAndRoute(day));
    EXPECT_EQ(store.Nth(), 3);
    EXPECT_EQ(Cells(0), (Row{"-3", "-1", "-1", "-1"}));
    EXPECT_EQ(Cells(2), (Row{"-1", "-3", "-1", "-1"}));
    EXPECT_EQ(store.table.cell(0, 0), "MLT");
    EXPECT_EQ(store.table.cell(1, 0), "TTTA");
    EXPECT_EQ(store.table.cell(2, 0), "TTTT");
    EXPECT_EQ(store.table.cell(STORE_FIRST_COLUMN + 1, 0), "B2");
    EXPECT_EQ(store.table.cell(0, STORE_FIRST_ROW + 1), "07:20");
    EXPECT_TRUE(store.Boundary(0, 1, 3));
    EXPECT_FALSE(store.Boundary(1, 0, 3));
    EXPECT_TRUE(store.Boundary(2, 1, 1)); // "-3" against "-1"
    EXPECT_EQ(store.TTTFromStop, -1);
    EXPECT_TRUE(store.IsValid(day));
}

// One SetTrajectTime call (from stop, to stop, seconds) and the four cells of trip 0 expected
// right after it.
struct SectionStep {
    int from, to, time;
    Row cells;
};

struct SectionCase {
    const char *name;
    std::vector<SectionStep> steps;
};

// In the second case the section 2 to 3 puts 500 on stop 3. Stop 1, an inner stop of the old
// section before the new start, falls back to "-1", while stop 2 stays "-2". With time -1 the
// inner stops are still marked "-2" and the end gets "-1".
const SectionCase sectionCases[] = {
    {"a whole section, then a shorter one inside it",
     {{0, 3, 600, {"-3", "-2", "-2", "600"}}, {0, 2, 400, {"-3", "-2", "400", "600"}}}},
    {"a section cutting into an older one from behind",
     {{0, 3, 600, {"-3", "-2", "-2", "600"}}, {2, 3, 500, {"-3", "-1", "-2", "500"}}}},
    {"an older section's inner stops after the new end go back to no time",
     {{0, 3, 600, {"-3", "-2", "-2", "600"}}, {0, 1, 100, {"-3", "100", "-1", "600"}}}},
    {"no time keeps the section's shape", {{0, 2, -1, {"-3", "-2", "-1", "-1"}}}},
};

// Steps within one case build on each other; each case first chooses the route again and calls
// Reset before its own steps.
TEST_F(Store, SectionTimesKeepTheLayout)
{
    for (const SectionCase &c : sectionCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(store.SelectLineAndRoute(day));
        store.Reset();
        for (const SectionStep &step : c.steps) {
            store.SetTrajectTime(0, step.from, step.to, step.time);
            EXPECT_EQ(Cells(0), step.cells);
        }
    }
}

struct TrajectCase {
    const char *name;
    Row cells;
    int from, to;
    int expected;
};

// Worked sums: 120 + 300 = 420, and 400 + 600 = 1000 where stop 3's 600 counts after the shorter
// section ending at stop 2. Ending or beginning on a "-2" cell, or crossing a "-1" stop, gives -1.
// Starting on a section end (stop 1 holding 120) counts only what follows, 300.
const TrajectCase trajectCases[] = {
    {"two sections", {"-3", "120", "300", "-1"}, 0, 2, 420},
    {"a shorter section inside a longer one", {"-3", "-2", "400", "600"}, 0, 3, 1000},
    {"ending inside a section", {"-3", "-2", "-2", "600"}, 0, 2, -1},
    {"beginning inside a section", {"-3", "-1", "-2", "500"}, 2, 3, -1},
    {"a stop without time", {"-3", "120", "-1", "300"}, 0, 3, -1},
    {"beginning where a section ends", {"-3", "120", "-2", "300"}, 1, 3, 300},
};

// Writes trip 0's cells straight into the table with setCell, so TrajectTime is checked on given
// layouts without going through SetTrajectTime.
TEST_F(Store, TrajectTimeSumsTheSectionsOfAStretch)
{
    ASSERT_TRUE(store.SelectLineAndRoute(day));
    for (const TrajectCase &c : trajectCases) {
        SCOPED_TRACE(c.name);
        for (int s = 0; s < 4; ++s)
            store.table.setCell(STORE_FIRST_COLUMN + s, STORE_FIRST_ROW, c.cells[static_cast<std::size_t>(s)]);
        EXPECT_EQ(store.TrajectTime(0, c.from, c.to), c.expected);
    }
}

// A first argument of 0 writes column 1 and 1 writes column 2 (trip 0's 420 shows in column 1).
// Setting trip 2 from stop 1 instead of stop 0 empties both TTT columns of trips 0 and 1, keeps
// the new 300 and moves TTTFromStop to 1.
TEST_F(Store, ANewTTTSectionEmptiesBothColumnsOfEveryTrip)
{
    ASSERT_TRUE(store.SelectLineAndRoute(day));
    store.SetTTT(0, 0, 0, 3, 420);
    store.SetTTT(1, 1, 0, 3, 400);
    EXPECT_EQ(store.table.cell(1, STORE_FIRST_ROW), "420");
    store.SetTTT(0, 2, 1, 3, 300);
    EXPECT_EQ(store.table.cell(1, STORE_FIRST_ROW), "");
    EXPECT_EQ(store.table.cell(2, STORE_FIRST_ROW + 1), "");
    EXPECT_EQ(store.table.cell(1, STORE_FIRST_ROW + 2), "300");
    EXPECT_EQ(store.TTTFromStop, 1);
}

// Trip 1 holds "-3", "100", "-2", "500" before the copy. Copying stops 1 to 3 from trip 0 leaves
// it equal to trip 0, so it is no group boundary until SetBoundary forces one.
TEST_F(Store, CopyTimesGivesATripAnothersSections)
{
    ASSERT_TRUE(store.SelectLineAndRoute(day));
    store.SetTrajectTime(0, 0, 3, 600);
    store.SetTrajectTime(1, 0, 1, 100);
    store.SetTrajectTime(1, 1, 3, 500);
    store.CopyTimes(0, 1, 1, 3);
    EXPECT_EQ(Cells(1), (Row{"-3", "-2", "-2", "600"}));
    EXPECT_FALSE(store.Boundary(1, 0, 3));
    store.SetBoundary(1, true);
    EXPECT_TRUE(store.Boundary(1, 0, 3));
}

// IsValid holds for a day built from the same description, and fails when one departure differs by
// a single second or a trip is missing.
TEST_F(Store, IsValidOnlyForTheSameRouteAndTimetable)
{
    ASSERT_TRUE(store.SelectLineAndRoute(day));
    EXPECT_TRUE(store.IsValid(Load(Describe({7 * 3600 + 300, 7 * 3600 + 1200}))));
    EXPECT_FALSE(store.IsValid(Load(Describe({7 * 3600 + 301, 7 * 3600 + 1200}))));
    EXPECT_FALSE(store.IsValid(Load(Describe({7 * 3600 + 300}))));
    // Another timetable replaces the store and discards what was accepted.
    store.SetTrajectTime(0, 0, 3, 600);
    // Selecting a different day replaces the table: trip 0 loses its 600 and shows the new 06:00
    // departure.
    Qdb_handle other = Load(Describe({6 * 3600, 6 * 3600 + 600}));
    ASSERT_TRUE(store.SelectLineAndRoute(other));
    EXPECT_EQ(Cells(0), (Row{"-3", "-1", "-1", "-1"}));
    EXPECT_EQ(store.table.cell(0, STORE_FIRST_ROW), "06:00");
}

// Splits at newlines with getline; a last line without a newline is still kept, and a final
// newline adds no empty entry.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The 7:05 and 7:20 trips get the same sections and TTTs, so the 7:20 line carries only its
// departure and TTT fields. Trip 2's TTT from stop 1 clears the TTTs of trips 0 and 1, which then
// print as "?". Section times print as MM:SS (120 becomes 02:00), and a stop inside a section
// prints as "->".
TEST_F(Store, ExportWritesTheTripsAndLeavesOutRepeatedPeriods)
{
    ASSERT_TRUE(store.SelectLineAndRoute(day));
    for (int trip : {0, 1}) {
        store.SetTTT(0, trip, 0, 3, 420);
        store.SetTTT(1, trip, 0, 3, 400);
        store.SetTrajectTime(trip, 0, 1, 120);
        store.SetTrajectTime(trip, 1, 3, 300);
    }
    store.SetTTT(0, 2, 0 + 1, 3, 420); // a new section: the others' TTTs go
    // The export file takes ExportFileName as it stands, padding included, inside the temp
    // directory.
    const std::string file = (dir.path() / store.ExportFileName()).string();
    EXPECT_EQ(store.ExportFileName(), "______12_______3.txt");
    ASSERT_TRUE(store.SaveToFile(file));
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::vector<std::string> lines = Lines(text.str());
    const std::vector<std::string> expected = {
        "Company\tQuelbar Transport",
        "Line\t12",
        "Route\t3",
        "From stop\t1\tStop 0",
        "To stop\t4\tStop 3",
        "MLT[A1]\tTTTA\tTTTT\tB2\tC3\tD4",
        "07:05 \t?\t?\t02:00\t->\t05:00",
        "07:20 \t?\t?\t",
        "07:30 \t07:00\t?\t0:00\t\t",
    };
    EXPECT_EQ(lines, expected);
    // A successful save leaves no file with the .tmp suffix next to the export.
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
}

// Index 6 is the first trip row after the six header lines; TTTA 420 prints as 07:00 and TTTT 400
// as 06:40.
TEST_F(Store, TheExportOfTheExampleTrip)
{
    ASSERT_TRUE(store.SelectLineAndRoute(day));
    store.SetTTT(0, 0, 0, 3, 420);
    store.SetTTT(1, 0, 0, 3, 400);
    store.SetTrajectTime(0, 0, 1, 120);
    store.SetTrajectTime(0, 1, 3, 300);
    const std::vector<std::string> lines = Lines(store.ExportText());
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[6], "07:05 \t07:00\t06:40\t02:00\t->\t05:00");
}

// Three failures, each reported by exactly one message box whose text names the target path: a
// missing directory, a directory standing where the file should go, and a write cut short by a
// file size limit.
TEST_F(Store, AFailedExportSaysSoAndLeavesTheOldFile)
{
    ASSERT_TRUE(store.SelectLineAndRoute(day));
    const std::string missing = (dir.path() / "no such directory" / "out.txt").string();
    MessageRecorder recorder;
    EXPECT_FALSE(store.SaveToFile(missing));
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].caption, "Environment Error in TFormPassingMoments::SaveToFile");
    EXPECT_NE(recorder.boxes()[0].text.find(missing), std::string::npos);

    // A file that cannot be replaced (a directory of that name) stays.
    const std::filesystem::path blocked = dir.path() / "blocked.txt";
    // The file inside makes blocked.txt a directory with content, which must still be there after
    // the failed save.
    std::filesystem::create_directories(blocked / "inside");
    recorder.clear();
    EXPECT_FALSE(store.SaveToFile(blocked.string()));
    EXPECT_TRUE(std::filesystem::exists(blocked / "inside"));
    // No entry named with the prefix "blocked.txt." may remain beside the target.
    for (const std::string &name : testing_support::DirectoryNames(dir.path()))
        EXPECT_EQ(name.rfind("blocked.txt.", 0), std::string::npos) << name;
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_NE(recorder.boxes()[0].text.find(blocked.string()), std::string::npos);

    // The writing stops half-way, as on a full disk: the old file stays, and nothing else.
    const std::filesystem::path old = dir.path() / "old.txt";
    ASSERT_TRUE(testing_support::WriteFileBytes(old, "old export"));
    // The listing taken before the failed save must match the one taken after it.
    const std::vector<std::string> names = testing_support::DirectoryNames(dir.path());
    recorder.clear();
    {
        // The 20-byte limit holds only inside this block, so the checks after it run without it.
        // Writing past it fails with EFBIG, whose strerror text must appear in the message.
        testing_support::FileSizeLimit limit(20);
        ASSERT_TRUE(limit.set());
        EXPECT_FALSE(store.SaveToFile(old.string()));
    }
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_NE(recorder.boxes()[0].text.find(std::strerror(EFBIG)), std::string::npos) << recorder.boxes()[0].text;
    EXPECT_EQ(testing_support::ReadFileBytes(old), "old export");
    EXPECT_EQ(testing_support::DirectoryNames(dir.path()), names);
}

// Before SelectLineAndRoute, DrawGraph records nothing. Afterwards only lines drawn with a pen
// wider than 1 are counted, by colour.
TEST_F(Store, GraphColoursEverySectionByItsCell)
{
    RecordingCanvas canvas(800, 600);
    store.DrawGraph(canvas, true, 10, 10, 800, 10, 10, 600, StoreView{});
    EXPECT_TRUE(canvas.records.empty()); // no reference yet
    ASSERT_TRUE(store.SelectLineAndRoute(day));
    store.SetTrajectTime(0, 0, 1, 120);
    store.SetTrajectTime(0, 1, 3, 300);
    store.DrawGraph(canvas, true, 10, 10, 800, 10, 10, 600, StoreView{});
    int red = 0, aqua = 0, green = 0;
    for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Line))
        if (r.pen.width > 1) {
            red += r.pen.colour == clRed;
            aqua += r.pen.colour == clAqua;
            green += r.pen.colour == clGreen;
        }
    // Trip 0: green to B2, aqua to C3 and D4; trips 1 (3 sections) and 2 (2) red.
    EXPECT_EQ(green, 1);
    EXPECT_EQ(aqua, 2);
    EXPECT_EQ(red, 5);
}

// Trip 0's cells end as "-3", "75", "-2", "300" with TTTA 420. Each case runs TableCellLook with
// StoreCellLook as its hook and compares colour, text and fill.
TEST_F(Store, TableShowsEveryStopCellByItsCode)
{
    ASSERT_TRUE(store.SelectLineAndRoute(day));
    store.SetTrajectTime(0, 0, 1, 75);
    store.SetTrajectTime(0, 1, 3, 300); // trip 0: "-3", "75", "-2", "300"
    store.SetTTT(0, 0, 0, 3, 420);
    struct Case {
        const char *name;
        int col, row;
        bool selected, asMMSS;
        std::optional<Colour> colour;
        const char *text;
    };
    const int stop = STORE_FIRST_COLUMN, trip = STORE_FIRST_ROW;
    const Case cases[] = {
        {"first stop", stop, trip, false, true, std::nullopt, ""},
        {"a time after the first stop", stop + 1, trip, false, true, std::nullopt, "01:15"},
        {"a time in seconds", stop + 1, trip, false, false, std::nullopt, "75"},
        {"inside a section", stop + 2, trip, false, true, clAqua, ""},
        {"a time ending a longer section", stop + 3, trip, false, true, clAqua, "05:00"},
        {"no time", stop + 1, trip + 1, false, true, clRed, ""},
        {"selected: the highlight, the text all the same", stop + 1, trip + 1, true, true, std::nullopt, ""},
        {"a TTT cell keeps the shared look", 1, trip, false, true, std::nullopt, " 7:00"},
        {"a stop's heading keeps the shared look", stop + 1, 0, false, true, std::nullopt, "B2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // MM:SS applies only when asMMSS is set and the column is not 0, so 75 shows as 01:15 or
        // as 75. A "-3" cell shows empty, the inner stop and the end of the long section 1 to 3
        // are aqua, and a stop without time is red.
        const CellLook look = TableCellLook(
            store.table, c.col, c.row, c.selected, c.asMMSS && c.col > 0, 1, GROUP_START_FIXED_COLS,
            [&c](const TextTable &table, int col, int row, CellLook &own) {
                StoreCellLook(table, col, row, c.asMMSS, own);
            });
        EXPECT_EQ(look.colour, c.colour);
        EXPECT_EQ(look.text, c.text);
        // Expected fill: Selected for a selected cell, Fixed for the heading row or any column
        // before STORE_FIRST_COLUMN, Data otherwise.
        EXPECT_EQ(look.fill, c.selected ? CellFill::Selected : c.row == 0 || c.col < stop ? CellFill::Fixed
                                                                                          : CellFill::Data);
    }
}

} // namespace
