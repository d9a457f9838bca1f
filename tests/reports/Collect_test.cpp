// Data collection: the table's shape in the four layouts, the range items,
// the reliability filters, field names resolved once, control characters
// kept out of the saved rows, the cell keys and their limit.
#include "../graphs/CollectorTestSupport.h"
#include "graphs/TableOutput.h"
#include "reports/Collect.h"
#include "reports/FieldSet.h"
#include "support/MessageRecorder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace collectortest;
using testing_support::MessageRecorder;

namespace {

// The day of every generated route, as YYYYMMDD; cell keys give it back as "20080616", value cells
// show it as "2008/06/16", and DAY + 1 is the next day, 20080617.
constexpr int DAY = 20080616;

// Turns field names into ids through ResolveFieldSet; a refused name set becomes a non-fatal test
// failure carrying the message, and the ids come back empty, since a refused set leaves the vector
// as it was.
std::vector<int> Ids(const std::vector<std::string> &names)
{
    std::vector<int> ids;
    std::string message;
    EXPECT_TRUE(ResolveFieldSet(names, ids, message)) << message;
    return ids;
}

class CollectTest : public CollectorFixture {
protected:
    // Takes the named fields and collects the fixture's input; the result is the count of trips
    // collected, which the tests compare with the trips each route was built with.
    int Run(const std::vector<std::string> &names, CollectOptions options = {})
    {
        collect.SetFields(Ids(names));
        return collect.Collect(input, options, &progress);
    }
    // One table column from top to bottom, the heading row 0 included.
    std::vector<std::string> Column(int col) const
    {
        std::vector<std::string> cells;
        for (int row = 0; row < collect.Table().rowCount(); ++row)
            cells.push_back(collect.Table().cell(col, row));
        return cells;
    }
    // One table row from left to right, the label column 0 included.
    std::vector<std::string> Row(int row) const
    {
        std::vector<std::string> cells;
        for (int col = 0; col < collect.Table().colCount(); ++col)
            cells.push_back(collect.Table().cell(col, row));
        return cells;
    }

    // The table under test; each test starts with a fresh one and fills it through Run or Collect.
    CollectTable collect;
    // Records message boxes and answers them as scripted; the key limit test expects one error
    // box.
    MessageRecorder messages;
};

TEST_F(CollectTest, DefaultFieldsOneRowPerStopGiveARowPerTripAndStop)
{
    // The second argument is the stop count and the third the trip count: 3 trips x 4 stops give
    // 12 data rows under one heading row, and the 22 default fields beside the label column give
    // 23 columns.
    PlainRoute({DAY}, 4, 3);
    EXPECT_EQ(Run(DefaultFieldSelection()), 3);
    const TextTable &t = collect.Table();
    ASSERT_EQ(t.rowCount(), 13);
    ASSERT_EQ(t.colCount(), 23);
    EXPECT_EQ(t.fixedRows(), 1);
    EXPECT_EQ(t.fixedCols(), 1);
    const std::vector<std::string> names = DefaultFieldSelection();
    for (int f = 0; f < 22; ++f)
        EXPECT_EQ(t.cell(1 + f, 0), names[static_cast<std::size_t>(f)]);
    for (int row = 1; row <= 12; ++row) {
        EXPECT_EQ(t.cell(0, row), std::to_string(row));
        // Column 4 holds the default set's fourth field, Stop, which runs 1 to 4 in each trip; row
        // 5 gives (5 - 1) % 4 + 1 = 1, the second trip's first stop.
        EXPECT_EQ(t.cell(4, row), std::to_string((row - 1) % 4 + 1)) << "Stop";
    }
    // Trip 2 (from 06:10) at its first stop: no preceding stop.
    EXPECT_EQ(Row(5)[1], "2008/06/16 06:10:00");
    // Column 5 is MLTP, which reads 0 where there is no preceding stop.
    EXPECT_EQ(Row(5)[5], "0");
    // At the second stop MLTP is the trip's 06:10 start as seconds of the day: 6 * 3600 + 600 =
    // 22200.
    EXPECT_EQ(Row(6)[5], std::to_string(6 * 3600 + 600)) << "MLTP at the second stop";
    EXPECT_EQ(collect.InfoLabel(), "Data about 3 trips collected.");
}

// One expected table shape: counts with the fixed row and column included, the headings as row 0
// and the labels as column 0.
struct LayoutCase {
    const char *name;
    CollectLayout layout;
    int rows, cols; // fixed ones included
    std::vector<std::string> headings, labels;
};

TEST_F(CollectTest, EachLayoutPlacesFieldsStopsAndTrips)
{
    // 3 trips over 3 stops, fields Stop and NTA.
    PlainRoute({DAY}, 3, 3);
    // With 3 trips, 3 stops and 2 fields: one row per stop gives a row per trip and stop (9)
    // across 2 field columns. One row per trip gives a row per stop place and a Stop, NTA pair of
    // columns per trip (1 + 3 x 2 = 7). The two column layouts turn these tables over.
    const std::vector<LayoutCase> cases = {
        {"one row per stop", CollectLayout::OneRowPerStop, 10, 3, {"", "Stop", "NTA"},
            {"", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {"one row per trip", CollectLayout::OneRowPerTrip, 4, 7, {"", "Stop", "NTA", "Stop", "NTA", "Stop", "NTA"},
            {"", "1", "2", "3"}},
        {"one column per stop", CollectLayout::OneColumnPerStop, 3, 10,
            {"", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, {"", "Stop", "NTA"}},
        {"one column per trip", CollectLayout::OneColumnPerTrip, 7, 4, {"", "1", "2", "3"},
            {"", "Stop", "NTA", "Stop", "NTA", "Stop", "NTA"}},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.name);
        CollectOptions options;
        options.layout = c.layout;
        ASSERT_EQ(Run({"Stop", "NTA"}, options), 3);
        ASSERT_EQ(collect.Table().rowCount(), c.rows);
        ASSERT_EQ(collect.Table().colCount(), c.cols);
        EXPECT_EQ(Row(0), c.headings);
        EXPECT_EQ(Column(0), c.labels);
        // Trip 3 (NTA 3) at its second stop (Stop 2), wherever the layout puts it.
        const int f = 0, r = 2 * 3 + 1, p = 1, t = 2;
        const int row = collect.CollectRow(f, r, p, t), col = collect.CollectCol(f, r, p, t);
        // Stop reads "2" and NTA, the rank of the trip, reads "3", both at the cell CollectRow and
        // CollectCol give for the same line.
        EXPECT_EQ(collect.Table().cell(col, row), "2");
        EXPECT_EQ(collect.Table().cell(collect.CollectCol(1, r, p, t), collect.CollectRow(1, r, p, t)), "3");
        // The key holds the day as YYYYMMDD text and the trip index from 0, so the third trip
        // reads 2.
        const std::optional<CollectCellKey> target = collect.CellTarget(col, row);
        ASSERT_TRUE(target);
        EXPECT_EQ(target->date, "20080616");
        EXPECT_EQ(target->trip, 2);
        // Cells of the label column and the heading row lead nowhere.
        EXPECT_FALSE(collect.CellTarget(0, row));
        EXPECT_FALSE(collect.CellTarget(col, 0));
    }
}

// Every value cell of every field leads to the day and trip it was written
// for, in each layout, also after another field set was taken for the next
// run. Two days of two trips over two stops, three fields: the trip of each
// data row or column written out by hand (trip counter: day 1 trips 0 and 1,
// day 2 trips 0 and 1).
TEST_F(CollectTest, EveryValueCellLeadsToItsTrip)
{
    PlainRoute({DAY, DAY + 1}, 2, 2);
    const std::string dates[] = {"20080616", "20080616", "20080617", "20080617"};
    const int trips[] = {0, 1, 0, 1};
    // Two days of two trips over two stops make 4 trips. One row per stop has 4 x 2 = 8 data rows
    // across 3 field columns. One row per trip has 4 x 3 = 12 data columns over 2 stop rows. One
    // column per stop has 8 data columns over 3 field rows. One column per trip has 4 data columns
    // over 2 x 3 = 6 rows.
    struct Case {
        const char *name;
        CollectLayout layout;
        bool byRow;                  // the trip follows the data row (else the data column)
        std::vector<int> tripCounter; // by data row or column, from 1
        int otherLines;              // data columns (byRow) or rows (else)
    } cases[] = {
        {"one row per stop", CollectLayout::OneRowPerStop, true, {0, 0, 1, 1, 2, 2, 3, 3}, 3},
        {"one row per trip", CollectLayout::OneRowPerTrip, false, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}, 2},
        {"one column per stop", CollectLayout::OneColumnPerStop, false, {0, 0, 1, 1, 2, 2, 3, 3}, 3},
        {"one column per trip", CollectLayout::OneColumnPerTrip, false, {0, 1, 2, 3}, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CollectOptions options;
        options.layout = c.layout;
        ASSERT_EQ(Run({"Stop", "NTA", "CT"}, options), 4);
        const int lines = static_cast<int>(c.tripCounter.size());
        ASSERT_EQ(collect.Table().rowCount(), 1 + (c.byRow ? lines : c.otherLines));
        ASSERT_EQ(collect.Table().colCount(), 1 + (c.byRow ? c.otherLines : lines));
        // The second pass takes a one-field set without collecting again; the keys must still come
        // from the set the table was written with.
        for (const bool otherSetTaken : {false, true}) {
            SCOPED_TRACE(otherSetTaken ? "after another set was taken" : "as collected");
            if (otherSetTaken)
                collect.SetFields(Ids({"CT"}));
            for (int line = 1; line <= lines; ++line) {
                const int t = c.tripCounter[static_cast<std::size_t>(line - 1)];
                for (int other = 1; other <= c.otherLines; ++other) {
                    // Turns a data line and a place across it into a cell: in a row layout the
                    // line is the row, otherwise it is the column.
                    const int col = c.byRow ? other : line, row = c.byRow ? line : other;
                    const std::optional<CollectCellKey> target = collect.CellTarget(col, row);
                    ASSERT_TRUE(target) << "cell " << col << ", " << row;
                    EXPECT_EQ(target->date, dates[t]) << "cell " << col << ", " << row;
                    EXPECT_EQ(target->trip, trips[t]) << "cell " << col << ", " << row;
                }
            }
        }
    }
}

TEST_F(CollectTest, RangeItemsLeaveOutTheFirstOrLastStopOfEveryTrip)
{
    PlainRoute({DAY}, 6, 2);
    // Stop indexes 1 to 4 appear as Stops 2 to 5, so the range covers four stops of each of the
    // two trips.
    input.firstStop = 1;
    input.lastStop = 4;
    struct Case {
        const char *name;
        int range;
        std::vector<std::string> stops;
    } cases[] = {
        {"full range", COLLECT_RANGE_FULL, {"Stop", "2", "3", "4", "5", "2", "3", "4", "5"}},
        {"exclude first", COLLECT_RANGE_EXCLUDE_FIRST, {"Stop", "3", "4", "5", "3", "4", "5"}},
        {"exclude last", COLLECT_RANGE_EXCLUDE_LAST, {"Stop", "2", "3", "4", "2", "3", "4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CollectOptions options;
        options.range = c.range;
        ASSERT_EQ(Run({"Stop", "MLTP"}, options), 2);
        // Column 1 is Stop; the other rows follow the range: full shows 2 to 5 for each trip,
        // exclude first drops 2, exclude last drops 5.
        EXPECT_EQ(Column(1), c.stops);
    }
    // In "one row per trip" the rows follow the stop's place in the range: the
    // excluded first stop leaves row 1 without data, and the columns keep
    // their headings all the same.
    CollectOptions options;
    options.layout = CollectLayout::OneRowPerTrip;
    options.range = COLLECT_RANGE_EXCLUDE_FIRST;
    ASSERT_EQ(Run({"Stop"}, options), 2);
    // Column 1 is the first trip's Stop, and row 1 is the range's first place, left blank; the
    // trips' stops 3 to 5 follow in rows 2 to 4.
    EXPECT_EQ(Column(1), (std::vector<std::string>{"Stop", "", "3", "4", "5"}));
}

TEST_F(CollectTest, ReliabilityFiltersChooseTripsByTheirFlags)
{
    // Trip ids: 1 plain; 2 times flagged; 3 counted; 4 counted, passengers
    // flagged.
    std::vector<TripSpec> trips = PlainTrips(4);
    // Trips are indexed from 0, so index 1 is trip id 2, whose times are flagged, and index 3 is
    // trip id 4, whose passengers are flagged.
    trips[1].dontUseTimes = true;
    trips[3].dontUsePassengers = true;
    builder::BaseFileDescription day = MakeDay(DAY, 3, trips);
    // Trips 3 and 4 are marked as counted; with trip 4's flag, trip 3 is the only one with
    // reliable counts.
    day.trips[2].flags[QDB_VEHICLE_COUNTED_PASSENGERS] = true;
    day.trips[3].flags[QDB_VEHICLE_COUNTED_PASSENGERS] = true;
    WriteDay(day);
    ChooseRoute(3, DAY);
    SelectDays({DAY});
    struct Case {
        const char *name;
        TimesFilter times;
        PassengersFilter passengers;
        std::vector<std::string> ids; // CT of the trips written, one row each
    } cases[] = {
        {"regardless", TimesFilter::Regardless, PassengersFilter::Regardless, {"1", "1", "2", "3", "4"}},
        {"reliable times", TimesFilter::Reliable, PassengersFilter::Regardless, {"1", "1", "3", "4"}},
        {"unreliable times", TimesFilter::Unreliable, PassengersFilter::Regardless, {"1", "2"}},
        {"without counts", TimesFilter::Regardless, PassengersFilter::WithoutCounts, {"1", "1", "2"}},
        {"with counts", TimesFilter::Regardless, PassengersFilter::WithCounts, {"1", "3", "4"}},
        {"reliable counts", TimesFilter::Regardless, PassengersFilter::ReliableCounts, {"1", "3"}},
        {"unreliable counts", TimesFilter::Regardless, PassengersFilter::UnreliableCounts, {"1", "4"}},
        {"reliable times, without counts", TimesFilter::Reliable, PassengersFilter::WithoutCounts, {"1", "1"}},
    };
    // Each expected row begins with the label "1" of the first stop-place row, followed by the CT
    // of each trip written in turn. Collect must therefore return one less than the length of the
    // list, for example 4 trips for "regardless".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CollectOptions options;
        options.layout = CollectLayout::OneRowPerTrip;
        options.times = c.times;
        options.passengers = c.passengers;
        collect.SetFields(Ids({"CT"}));
        ASSERT_EQ(collect.Collect(input, options, &progress), static_cast<int>(c.ids.size()) - 1);
        EXPECT_EQ(Row(1), c.ids);
    }
}

TEST_F(CollectTest, UnknownNamesAreFoundOnceWhenTheSetIsTaken)
{
    std::vector<int> ids{5};
    std::string message;
    // Names are matched with their case, so "stop" is unknown beside "Stop". Both unknown names
    // are reported in the order given, joined by CRLF.
    EXPECT_FALSE(ResolveFieldSet({"Stop", "Speed", "MLT", "stop"}, ids, message));
    EXPECT_EQ(message, "Error: unknown field (\"Speed\")\r\nError: unknown field (\"stop\")");
    EXPECT_EQ(ids, std::vector<int>{5}) << "a refused set changes nothing";
    ASSERT_TRUE(ResolveFieldSet({"CT", "Date MLT0", "CT"}, ids, message));
    // Duplicates stay, each with its own id, and the order is kept: CT resolves to 40 and Date
    // MLT0 to 0.
    EXPECT_EQ(ids, (std::vector<int>{40, 0, 40}));
    std::vector<std::string> all;
    // Every vocabulary name resolves, so all of them give COLLECT_FIELD_COUNT ids.
    for (const CollectField &field : CollectFields)
        all.push_back(field.name);
    ASSERT_TRUE(ResolveFieldSet(all, ids, message));
    EXPECT_EQ(ids.size(), COLLECT_FIELD_COUNT);
}

TEST_F(CollectTest, ControlCharactersNeverSplitASavedRow)
{
    builder::BaseFileDescription day = MakeDay(DAY, 3, PlainTrips(2));
    day.trips[0].flags[QDB_DONT_USE_TIMES] = true;
    // Tab, CR and LF each become one space in the cell, so "\r\n" leaves two spaces: "late bus
    // broken".
    day.trips[0].flag_comments[QDB_DONT_USE_TIMES] = "late\tbus\r\nbroken";
    // Module 1 is the second stop's, and its name ends in a newline, which becomes a trailing
    // space: "Main St ".
    day.modules[1].name = "Main\tSt\n";
    WriteDay(day);
    ChooseRoute(3, DAY);
    SelectDays({DAY});
    ASSERT_EQ(Run({"Comment flag times", "MLN", "Stop"}), 2);
    EXPECT_EQ(collect.Table().cell(1, 1), "late bus  broken");
    EXPECT_EQ(collect.Table().cell(2, 2), "Main St ");

    testing_support::TempDir saveDir;
    const std::filesystem::path file = saveDir.path() / "collect.txt";
    ASSERT_TRUE(SaveTableToFile("Collect", &collect.Summary(), collect.Table(), file));
    std::ifstream in(file, std::ios::binary);
    std::vector<std::vector<std::string>> lines;
    // Splitting on LF and then on tab: a control character left in a cell would add a line or a
    // cell and break the counts below.
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::stringstream split(line);
        for (std::string cell; std::getline(split, cell, '\t');)
            cells.push_back(cell);
        lines.push_back(cells);
    }
    // The title and value lines, the heading row and 2 x 3 data rows.
    ASSERT_EQ(lines.size(), 2u + 1u + 6u);
    EXPECT_EQ(lines[3], (std::vector<std::string>{"1", "late bus  broken", "Stop 0", "1"}));
    EXPECT_EQ(lines[4], (std::vector<std::string>{"2", "late bus  broken", "Main St ", "2"}));
}

TEST_F(CollectTest, MoreDaysThanTheCellKeyHoldsAreRefused)
{
    // Two days offered in turn: every call is a new day for the key.
    WriteDay(MakeDay(DAY, 2, PlainTrips(1)));
    WriteDay(MakeDay(DAY + 1, 2, PlainTrips(1)));
    RouteDayPtr a(qdb_load(DayFile(DAY).c_str()));
    RouteDayPtr b(qdb_load(DayFile(DAY + 1).c_str()));
    ASSERT_TRUE(a && b);
    collect.SetFields(Ids({"Stop"}));
    messages.Script({ANSWER_OK});
    int result = 0, calls = 0;
    // Days a and b alternate, so each call brings a new day to the key. The calls numbered 0 to
    // COLLECT_MAX_KEY_DAYS - 1 return COLLECT_COUNT_DAY, and the next one aborts with a single
    // error box.
    for (; calls <= COLLECT_MAX_KEY_DAYS; ++calls) {
        result = collect.CollectAll(calls, calls % 2 ? b.get() : a.get(), 0, 0, 0);
        if (result != COLLECT_COUNT_DAY)
            break;
    }
    EXPECT_EQ(calls, COLLECT_MAX_KEY_DAYS);
    EXPECT_EQ(result, COLLECT_ABORT);
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].caption, "Environment Error in CollectAll");
    // The last day that fit keeps its key.
    EXPECT_EQ(collect.CellKey(1, COLLECT_MAX_KEY_DAYS),
        static_cast<std::uint32_t>(COLLECT_MAX_KEY_DAYS - 1) * COLLECT_KEY_FACTOR);
}

} // namespace
