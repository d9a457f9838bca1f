/*
 * Holds one constant row for each graph window class and finds a row by its class name; the window
 * base reads everything it needs about a window from that row. Rows are aggregate-initialised in
 * member order, so a row that stops early leaves helpKeyword and tableHelpKeyword null and
 * defaultColWidth 0. The trajectory row, for one, ends at firstColumnWidth, while the map row adds
 * only its help keyword "MAP". The tab members work together: TFormDeviations has graphTabs 3 and
 * tableTab 3, so tabs 0, 1 and 2 draw the graph and tab 3 holds the table. TFormTrajectoryGraph
 * has graphTabs 1 and tableTab -1, so it has a single graph tab and no table.
 */
#include "graphs/GraphWindowTable.h"

// A graph window without a table keeps one hidden tab; the statistics windows
// show their graph tabs, then "Table".
const GraphWindowMember GRAPH_WINDOWS[GRAPH_WINDOW_COUNT] = {
    {"TFormTrajectoryGraph", "Time-distance diagram", "Trajectories", "Trajectory Graph", -1, 1, "4 1 0", "10 2 0",
     "ItemProportionalSpacing", "ItemIncludeDetectors ItemDrawExtrapolatedTimeTable", "", nullptr, nullptr, 0, 0},
    {"TFormDeviations", "Punctuality deviations", "Punctuality Deviations", "Punctuality Deviations", 3, 3, "8 1 0",
     "6 1 0", "ItemProportionalSpacing", "ItemIncludeDetectors", "", "0000/00/00 00:00:00 ", "00000 ", 1, 112,
     "PD", "PD_TabTable", 32},
    {"TFormDelays", "Delays", "Delays", "Delays Between Stops", 2, 2, "6 1 0", "12 1 0", "ItemProportionalSpacing",
     "ItemIncludeDetectors", "ItemIncludeDetectors", "0000/00/00 00:00:00 ", "00000 ", 0, 112, "D", "D_TabTable"},
    {"TFormPart", "Partition in homogeneous periods", "Partition in Homogeneous Periods",
     "Partition in Homogeneous Periods", 2, 2, "4 1 0", "3 1 0", "ItemProportional", "ItemUseGrossTime", "",
     "MLT | TTT [WW] ", "00:00:00 ", 1, 100, "PIHG", "PIHG_TabTable", 46},
    {"TFormGrossNet", "Gross and net traject times", "Gross and Net Section Times", "Gross and Net Route Section Times",
     2, 2, "4 1 0", "3 1 0", "ItemProportional", "DONTMAKEVISIBLE1", "DONTMAKEVISIBLE1", "MLT | TTT [WW] ",
     "00:00:00 ", 2, 85, "GN", "GN_TabTable"},
    {"TFormFeas", "Attainability of the time-table", "Attainability of the Timetable",
     "Attainability of the Timetable", 1, 1, "4 1 0", "3 1 0", "ItemProportionalSpacing", "DONTMAKEVISIBLE1",
     "DONTMAKEVISIBLE1", "0000/00/00 ", "00:00:00 ", 1, 80, "AOTT", nullptr, 46},
    {"TFormPass", "Passing moments", "Passing Moments", "Passing Moments", 2, 2, "6 1 0", "8 1 0",
     "ItemProportionalSpacing", "DONTMAKEVISIBLE2", "DONTMAKEVISIBLE2", "0000/00/00 00:00:00 ", "00000 ", 1, 110,
     "PM", "PM_TabTable"},
    {"TFormSpeed", "Speed", "Speed", "Speeds", 2, 2, "8 1 0", "3 1 0", "ItemProportionalSpacing",
     "ItemIncludeDetectors", "ItemIncludeDetectors", "0000/00/00 00:00:00 ", "000.0 ", 1, 112, "S", "S_TabTable"},
    {"TFormRegularity", "Irregularity and distance", "Irregularity and Distance", "Relative Irregularities", 3, 3,
     "8 1 0", "6 1 0", "ItemProportionalSpacing", "ItemIncludeDetectors", "", "0000/00/00 00:00:00 ", "00000 ", 1,
     112, "IAD", "IAD_TabTable"},
    {"TFormPassengers", "Passenger counts and distance", "Passenger Counts at Stops", "Passenger Counts and Distance",
     2, 2, "3 1 0", "6 1 0", "ItemShowBoardingAndAlighting ItemProportionalSpacing", "ItemBalanceCounts", "",
     "0000/00/00 00:00:00 ", "XXXX ", -3, 112, "PCAD", "PCAD_TabTable"},
    {"TFormRegDay", "Regularity / Irregularity and time of day", "Irregularity of Trips", "Relative Irregularities", 3,
     3, "8 1 0", "3 1 0", "ItemProportionalSpacing", "ItemIncludeDetectors", "ItemIncludeDetectors",
     "0000/00/00 00:00:00 ", "00:00:00 ", 1, 80, "IATOD", "IATOD_TabTable"},
    {"TFormAvailable", "Available Data", "Available data", "Available Data", 2, 2, "3 1 0", "8 1 0",
     "ItemGraphTimesAvailability ItemGraphPassengersAvailability ToggleAndReDrawDONTMAKETHISVISIBLE1",
     "ToggleAndReGraph1", "ToggleAndReDrawDONTMAKETHISVISIBLE1 ToggleAndReGraph1", "0000/00/00 ", "000 ", 1, 60,
     "AD", "AD_TabTable"},
    {"TFormPassDay", "Passenger counts and time of day", "Passenger Counts of Trips", "Trip Quantities", 2, 2,
     "8 1 0", "3 1 0", "ItemProportionalSpacing", "ItemBalanceCounts", "", "Date \\ Mean ", "max(NPB) ", 8, 80,
     "PCAT", "PCAT_TabTable", 72},
    {"TFormPassingMoments", "Accepted partitioning and passing moments", "Passing Moments",
     "Partition in homogeneous periods and passing moments", 1, 1, "6 1 0", "12 1 0",
     "ItemProportionalSpacingOfTrips ItemProportionalSpacingOfStops", "ItemIncludeDetectors", "ItemIncludeDetectors",
     nullptr, nullptr, 0, 0, nullptr, nullptr, 36},
    {"TFormQuality", "Quality indicators", "Quality indicators", "Quality indicators", 1, 1, "12 1 0", "8 1 0",
     "ToggleAndReDrawDONTMAKETHISVISIBLE1", "", "ToggleAndReDrawDONTMAKETHISVISIBLE1", "0000/00/00 ", "00000 ", 1, 0},
    {"TFormMap", "Map", "Map", "Trajectory Map", -1, 1, "5 1 0", "5 1 0", "", "", "", nullptr, nullptr, 0, 0, "MAP"},
};

// Scans the rows in array order and returns the first one whose className matches exactly, case
// included. "TFormSpeed" gives the eighth row, while "tformspeed", an empty view or an unknown
// name gives null. Callers must check for null before reading the row.
const GraphWindowMember *GraphWindowMemberOf(std::string_view className)
{
    // Comparing a string_view with a const char* measures the pointer's string first, so every row
    // needs a non-null className, which each row has.
    for (const GraphWindowMember &member : GRAPH_WINDOWS)
        if (className == member.className)
            return &member;
    // No row matched. The result points into the static array and stays valid for the whole run.
    return nullptr;
}
