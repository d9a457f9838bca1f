// The day view and the trip view of the main window without widgets: which
// day is on display, the route grid, the measured-trips stripe, the day's
// counts and extreme values with the jump to them, the trip grid with the
// trip's fields and status texts, and setting a trip's flags and comments
// with the save of its base file. TFormMain (MainScreen.h,
// MainScreenDayView.cpp) shows the results.
//
// Every function takes the day it works on (CurrentBaseFile in the window),
// a normal day or a virtual route set to a date; a null day, and a trip
// number outside the day, give an empty result. Texts from the base file
// (stop names, comments, file names) are the file's bytes.
#pragma once

#include "dbfiles/qdb.h"
#include "graphs/TextTable.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ---- The day on display ----

// Shows the base file of a day-list entry: a normal day on display is closed
// and the file is loaded with its trips sorted (QDB_load_and_sort, which may
// warn about a wrong file name); an open virtual route (a day whose
// qdb_virtual_count is not negative) stays open and is set to the date that
// the file's name encodes. True when CurrentBaseFile is a day afterwards.
// Otherwise failure, when given, says why the day cannot be shown (the trip
// database's message), or stays "" when the user was told already (the
// wrong-name warning).
bool LoadDayOnDisplay(const std::string &file, std::string *failure = nullptr);

// The day's number of trips; 0 for a null day or a day without trips.
int DayTripCount(Qdb_handle day);

// ---- Route grid ----

// One row per object (modules and beacons merged by position) below the
// header row: number, name, short name, company or beacon code, the length
// from the previous object and the distance from the start in distance units
// (distanceUnit metres, named unitName), and for modules the coordinates.
// Coordinates whose whole-number part is 0, or that are not defined, are "".
TextTable RouteGridTable(Qdb_handle day, std::int32_t distanceUnit, const std::string &unitName);

// ---- Day statistics ----

// The six extreme values of a day, by the Tag of their button.
constexpr int EXTREME_COUNT = 6;
constexpr int EXTREME_EARLIEST_ARRIVAL = 0;   // smallest MAA - MAT (PDAA)
constexpr int EXTREME_LATEST_ARRIVAL = 1;     // largest PDAA
constexpr int EXTREME_EARLIEST_DEPARTURE = 2; // smallest MLA - MLT (PDLA)
constexpr int EXTREME_LATEST_DEPARTURE = 3;   // largest PDLA
constexpr int EXTREME_LONGEST_TDMA = 4;       // largest delay between stops
constexpr int EXTREME_LONGEST_TDSA = 5;       // largest delay at a stop

// The buttons of the extremes: caption before a day is shown, and help keyword.
struct ExtremeButton {
    const char *name;
    const char *layoutCaption;
    const char *helpKeyword;
};
extern const ExtremeButton EXTREME_BUTTONS[EXTREME_COUNT];

struct DayStatistics {
    int trips = 0;            // scheduled
    int measured = 0;         // trips recognised (flag 0)
    int usableTimes = 0;      // recognised, times not excluded (flag 2 clear)
    int usablePassengers = 0; // recognised, passengers counted, not excluded (flag 3 clear)
    // Seconds; only where found is set: a missing time never counts.
    std::array<std::int32_t, EXTREME_COUNT> extremes{};
    std::array<bool, EXTREME_COUNT> found{};
    std::array<std::string, EXTREME_COUNT> buttonCaptions; // the layout caption where not found
    std::string groupCaption;      // "Base-file of 2012/06/20: 10 trips scheduled, ..."
    std::string usableCountsLabel; // "9 trips have usable times (90 %), ..."
};

// The counts, extremes and texts of a day. The extremes are taken over the
// recognised trips whose times may be used, at every stop but the last: the
// arrival deviation and TDMA at the next stop, the departure deviation and
// TDSA at the stop itself. Captions show seconds as MM:SS when showTimesAsMMSS.
DayStatistics ComputeDayStatistics(Qdb_handle day, bool showTimesAsMMSS);

// The measured-trips stripe: one band of columns per trip across a panel of
// panelWidth pixels, its upper half telling the trip's times, its lower half
// its passenger counts.
enum class StripeColour {
    Missing,  // black: not recognised / no passengers counted
    Excluded, // red: don't use times / don't use passengers
    Usable,   // white
};
struct StripeBand {
    int left = 0, right = 0; // pixel columns, right exclusive
    StripeColour times = StripeColour::Missing;
    StripeColour passengers = StripeColour::Missing;
};
std::vector<StripeBand> MeasuredStripe(Qdb_handle day, int panelWidth);

// Where the trip grid shows an extreme value: the trip, and the cell of the
// grid (row of the stop, column of the quantity).
struct TripGridCell {
    int trip = 0;
    int col = 0;
    int row = 0;
};
// The first trip and stop, in the order the statistics walk them, where the
// quantity of button tag takes the value extreme; none for an unknown tag or
// when no stop has it.
std::optional<TripGridCell> FindDayExtreme(Qdb_handle day, int tag, std::int32_t extreme);

// ---- Trip view ----

// Columns of the trip grid.
constexpr int TRIP_COL_STOP = 0, TRIP_COL_MAT = 1, TRIP_COL_MLT = 2, TRIP_COL_MAA = 3, TRIP_COL_PDAA = 4,
              TRIP_COL_MLA = 5, TRIP_COL_PDLA = 6, TRIP_COL_TSA = 7, TRIP_COL_TDMA = 8, TRIP_COL_TDSA = 9,
              TRIP_COL_TCA = 10, TRIP_COL_NPBA = 11, TRIP_COL_NPAA = 12, TRIP_COL_COUNT = 13;

struct TripView {
    bool valid = false;            // the trip exists
    TextTable grid{TRIP_COL_COUNT, 1, 3, 1}; // header row, then one row per stop; 3 heading columns
    std::string departure;         // MLT at the trip's first stop, HH:MM:SS; "" when missing
    std::string scheduledShift;    // "Shift: 4201"
    // The metadata entries: vehicle, observed shift, driver, trip code.
    std::array<std::string, 4> metadata;
    std::string timesComment, passengersComment; // comments of flags 2 and 3
    bool recognised = false;       // flag 0
    bool passengersCounted = false; // flag 1
    bool dontUseTimes = false;     // flag 2
    bool dontUsePassengers = false; // flag 3
    // "Trip was found in file "..."..." ; "" when the trip has no source file.
    std::string sourceHint;
};

// The trip view of trip (0 ..) of the day. Durations and deviations are shown
// as MM:SS when showTimesAsMMSS, else in seconds; adjustTDSA seconds are
// taken from the recorded stop durations. A missing value is shown as "".
TripView MakeTripView(Qdb_handle day, int trip, bool showTimesAsMMSS, std::int32_t adjustTDSA);

// The status-bar text of a cell of the trip grid: the column's explanation,
// for a data row followed by " stop " and the row's stop text; for the header
// row cut at its last blank. "" outside the grid.
std::string TripCellStatusText(const TextTable &grid, int col, int row);

// The trip number that the number box's text selects: one integer (after
// optional white space; anything may follow) from 0 to maximum. None
// otherwise.
std::optional<int> TripNumberFromText(std::string_view text, int maximum);

// ---- Trip flags and comments ----

// Longest comment of a flag in the base file, in bytes.
constexpr std::size_t TRIP_COMMENT_BYTES = QDB_FLAG_COMMENT_LENGTH;

// Inverts flag (QDB_DONT_USE_TIMES or QDB_DONT_USE_PASSENGERS) of the trip,
// keeping its comment, and saves the day (a virtual route's change goes to
// the member day's own base file). When the save fails the user is told and
// false is returned; the file is as it was, the day in memory is not: show
// the day anew from its file.
bool ToggleTripFlag(Qdb_handle day, int trip, int flag);

// Sets the comment (the file's bytes, at most TRIP_COMMENT_BYTES) of flag of
// the trip, keeping the flag's value, and saves the day as ToggleTripFlag.
bool SetTripFlagComment(Qdb_handle day, int trip, int flag, const std::string &comment);
