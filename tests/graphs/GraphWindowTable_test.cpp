// The sixteen graph windows' rows, written out here as the windows are
// meant to be and compared with the program's table: save names, print
// titles, the Table tab, the zoom panels' first hints, the View items bound
// to a new drawing or a new collection (and which of them are hidden), and
// the width of the table's label column.
#include "graphs/GraphWindowTable.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

// One window's row as this test expects it, field for field in the order the loop below compares
// it with the program's GraphWindowMember.
struct Row {
    const char *className;
    const char *saveName;
    const char *printTitle;
    // Index of the Table tab among the window's tabs, or -1 for a window without one; the other
    // test file checks that any index of 0 or more equals the window's count of graph tabs.
    int tableTab;
    // The zoom panels' first hints, each given to ZoomState::SetHint; the last number follows the
    // zoom index, so "8 1 0" reads "8 1 1" after one zoom in.
    const char *zoomX, *zoomY;
    // Space-separated View item names: those that redraw the picture, those that collect the data
    // again, and those of them that stay hidden; an empty string stands for none.
    const char *redraw, *regraph, *hidden;
    int firstColumnWidth; // 0: no table
};

// One row for each graph window. Rows are found by class name, so their order does not matter, and
// the sixteen class names differ.
const Row ROWS[] = {
    {"TFormTrajectoryGraph", "Trajectories", "Trajectory Graph", -1, "4 1 0", "10 2 0", "ItemProportionalSpacing",
     "ItemIncludeDetectors ItemDrawExtrapolatedTimeTable", "", 0},
    {"TFormDeviations", "Punctuality Deviations", "Punctuality Deviations", 3, "8 1 0", "6 1 0",
     "ItemProportionalSpacing", "ItemIncludeDetectors", "", 112},
    {"TFormDelays", "Delays", "Delays Between Stops", 2, "6 1 0", "12 1 0", "ItemProportionalSpacing",
     "ItemIncludeDetectors", "ItemIncludeDetectors", 112},
    {"TFormPart", "Partition in Homogeneous Periods", "Partition in Homogeneous Periods", 2, "4 1 0", "3 1 0",
     "ItemProportional", "ItemUseGrossTime", "", 100},
    {"TFormGrossNet", "Gross and Net Section Times", "Gross and Net Route Section Times", 2, "4 1 0", "3 1 0",
     "ItemProportional", "DONTMAKEVISIBLE1", "DONTMAKEVISIBLE1", 85},
    {"TFormFeas", "Attainability of the Timetable", "Attainability of the Timetable", 1, "4 1 0", "3 1 0",
     "ItemProportionalSpacing", "DONTMAKEVISIBLE1", "DONTMAKEVISIBLE1", 80},
    {"TFormPass", "Passing Moments", "Passing Moments", 2, "6 1 0", "8 1 0", "ItemProportionalSpacing",
     "DONTMAKEVISIBLE2", "DONTMAKEVISIBLE2", 110},
    {"TFormSpeed", "Speed", "Speeds", 2, "8 1 0", "3 1 0", "ItemProportionalSpacing", "ItemIncludeDetectors",
     "ItemIncludeDetectors", 112},
    {"TFormRegularity", "Irregularity and Distance", "Relative Irregularities", 3, "8 1 0", "6 1 0",
     "ItemProportionalSpacing", "ItemIncludeDetectors", "", 112},
    {"TFormPassengers", "Passenger Counts at Stops", "Passenger Counts and Distance", 2, "3 1 0", "6 1 0",
     "ItemShowBoardingAndAlighting ItemProportionalSpacing", "ItemBalanceCounts", "", 112},
    {"TFormRegDay", "Irregularity of Trips", "Relative Irregularities", 3, "8 1 0", "3 1 0",
     "ItemProportionalSpacing", "ItemIncludeDetectors", "ItemIncludeDetectors", 80},
    {"TFormAvailable", "Available data", "Available Data", 2, "3 1 0", "8 1 0",
     "ItemGraphTimesAvailability ItemGraphPassengersAvailability ToggleAndReDrawDONTMAKETHISVISIBLE1",
     "ToggleAndReGraph1", "ToggleAndReDrawDONTMAKETHISVISIBLE1 ToggleAndReGraph1", 60},
    {"TFormPassDay", "Passenger Counts of Trips", "Trip Quantities", 2, "8 1 0", "3 1 0", "ItemProportionalSpacing",
     "ItemBalanceCounts", "", 80},
    {"TFormPassingMoments", "Passing Moments", "Partition in homogeneous periods and passing moments", 1, "6 1 0",
     "12 1 0", "ItemProportionalSpacingOfTrips ItemProportionalSpacingOfStops", "ItemIncludeDetectors",
     "ItemIncludeDetectors", 0},
    {"TFormQuality", "Quality indicators", "Quality indicators", 1, "12 1 0", "8 1 0",
     "ToggleAndReDrawDONTMAKETHISVISIBLE1", "", "ToggleAndReDrawDONTMAKETHISVISIBLE1", 0},
    {"TFormMap", "Map", "Trajectory Map", -1, "5 1 0", "5 1 0", "", "", "", 0},
};

// Each row is checked in full, so one test names every field that differs from the program's
// table.
TEST(GraphWindowRows, EveryWindowIsAsWrittenOut)
{
    // The counts must agree before the loop. All class names here differ and each must be found,
    // so equal counts mean no window in the program is left unchecked.
    ASSERT_EQ(std::size(ROWS), GRAPH_WINDOW_COUNT);
    for (const Row &row : ROWS) {
        // The rows share many values, so the class name tells a failure's row.
        SCOPED_TRACE(row.className);
        const GraphWindowMember *member = GraphWindowMemberOf(row.className);
        // An ASSERT returns from the whole test body, so an unknown class name ends the check of
        // the remaining rows as well.
        ASSERT_NE(member, nullptr);
        // EXPECT_STREQ compares the characters, not the pointers, so the program may hold its
        // strings anywhere.
        EXPECT_STREQ(member->saveName, row.saveName);
        EXPECT_STREQ(member->printTitle, row.printTitle);
        EXPECT_EQ(member->tableTab, row.tableTab);
        EXPECT_STREQ(member->zoomX, row.zoomX);
        EXPECT_STREQ(member->zoomY, row.zoomY);
        EXPECT_STREQ(member->redrawItems, row.redraw);
        EXPECT_STREQ(member->regraphItems, row.regraph);
        EXPECT_STREQ(member->hiddenItems, row.hidden);
        // Compared last; the rows whose width is 0 are the windows with no table.
        EXPECT_EQ(member->firstColumnWidth, row.firstColumnWidth);
    }
}

} // namespace
