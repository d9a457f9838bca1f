// The collection by slots that the partition, attainability and gross-and-net
// windows share. A slot is a scheduled trip of the run's reference day whose
// departure at its first stop lies in the departure window, addressed by its
// trip number; the slots are the consecutive trip numbers FirstSlot ..
// LastSlot. Each slot owns one or two table columns; each collected day owns
// a table row below the fixed rows, holding the section times of its trips.
// A trip of a later day counts in the slot of its own number, provided that
// day has the same timetable.
//
// A window's per-trip callback calls Take, which runs the set-up call,
// checks the trip (impossible deviation, route, timetable; the questions are
// asked once per run through StatisticsRun) and starts the day's row, and
// gives the trip's gross and net section times; the window then keeps what
// it shows with Write and adds it to its SlotSums. The days' section times
// are kept as numbers beside the table (Numbers), and the days' dates as
// labels, which the table shows after the run without a text per cell;
// statistics and graphs read the numbers.
//
// The section time runs from the actual departure at the first stop of the
// range to the actual arrival at the last (its actual departure there when
// the end-stop departure is chosen). The net time leaves out the part of
// each stop's time beyond the allowance AdjustTDSA, at the last stop only
// when the departure there ends the section. A missing time never enters a
// section time: a missing arrival at the last stop is an impossible
// deviation, and a trip still missing a time it needs is skipped.
#pragma once

#include "analysis/StatisticsRun.h"
#include "graphs/Collector.h"
#include "graphs/Scaleinfo.h"
#include "graphs/TableNumbers.h"
#include "graphs/TextTable.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// How a window lays its slots out and which checks it makes.
struct SlotTableLayout {
    int fixedRows = 7;
    int columnsPerSlot = 1;
    const char *cornerPrefix = "MLT ["; // cell (0, 0): this, the first stop's short name and "]"
    // Where the reference day's timetable trip time of a slot goes: the row,
    // and the column within the slot's columns. The departure goes into row
    // 0 of the slot's first column.
    int tripTimeRow = 1;
    int tripTimeColumn = 0;
    const char *missingTripTime = ""; // the trip time's text when a timetable time is missing
    bool endStopDepartureCounts = true; // false: the trip time always runs to the arrival at the last stop
    bool compareRoute = true;
    bool timetableCheckFirst = false; // the timetable check before the deviation and route checks
};

// Where a click in a day's cell of a slot table leads the main window
// (SelectCell): to that day, to the trip that departs at the time heading
// the slot, and to the trip grid's TDMA column; no stop, no trip number.
struct SlotCellTarget {
    std::string dateText; // the row's date
    std::string timeText; // the slot's departure, the heading of its first column
    int gridColumn = TRIP_GRID_TDMA;
};

// A column of day-row labels kept as dates (yyyymmdd), each written as
// DayDateText writes a day's date when the table reads it.
std::shared_ptr<TableLabels> MakeDayRowLabels();

// The layouts of the three windows.
SlotTableLayout PartitionSlotLayout();      // "MLT [%s]", 7 fixed rows, all three checks
SlotTableLayout AttainabilitySlotLayout();  // "MLT[%s]", 8 fixed rows, "NA", no route comparison
SlotTableLayout GrossNetSlotLayout();       // "MLT | TTT [%s]", 4 fixed rows, two columns, timetable first

// What a slot collection reads besides the days, fixed for a run.
struct SlotRunInput {
    std::int32_t earliestDeparture = 0;    // seconds: the departure window that makes the slots
    std::int32_t latestDeparture = 108000;
    bool departureAtEndStop = false;       // DepartureTimeAtEndStop
    std::int32_t adjustTDSA = 0;           // AdjustTDSA, seconds of stop time allowed
    RouteTolerance tolerance;              // MaxRelativeDistanceTolerance, MaxAbsoluteDistanceTolerance
};

// The program's current values of those.
SlotRunInput SlotRunInputFromProgram();

// A trip's section times over the stop range, seconds.
struct SectionTime {
    int slot = -1;
    std::int32_t gross = 0;
    std::int32_t net = 0;
};

// Result of Take for a trip to be kept (beside COLLECT_SKIP and COLLECT_ABORT).
constexpr int SLOT_TAKEN = COLLECT_COUNT_DAY;

class SlotCollection {
    TextTable ownTable_; // the table when the window gives none

public:
    // windowTable: the window grid's table, which the collection fills (null: one
    // of its own).
    explicit SlotCollection(SlotTableLayout layout, TextTable *windowTable = nullptr);
    SlotCollection(const SlotCollection &) = delete;
    SlotCollection &operator=(const SlotCollection &) = delete;

    // Starts a run over collection's days: an empty table of fixedRows + 1
    // rows and one column, the questions cleared at its first set-up call,
    // the reference days opened from collection's route.
    void BeginRun(const CollectInput &collection, const SlotRunInput &input);

    // The shared steps of a per-trip callback (see the unit's comment).
    // SLOT_TAKEN with time filled (the trip counts: TripsCounted is one up),
    // or COLLECT_SKIP or COLLECT_ABORT.
    int Take(int collected, Qdb_handle day, int trip, int firstStop, int lastStop, SectionTime &time);

    // Keeps seconds in the day's row, in column offset (0 .. columnsPerSlot
    // - 1) of slot. Inline: a year of trips writes one or two cells each.
    void Write(int slot, int offset, std::int32_t seconds)
    {
        if (!dayCells_ || slot < FirstSlot || slot > LastSlot || offset < 0 || offset >= layout_.columnsPerSlot) {
            WriteOutside();
            return;
        }
        double &cell = dayCells_[NumberColumn(slot, offset)];
        if (!std::isnan(cell))
            largestWritten_.reset(); // a time replaced: the largest is looked for again
        cell = seconds;
        if (largestWritten_ && seconds > *largestWritten_)
            largestWritten_ = seconds;
    }

    // After the run: the table keeps the fixed rows and shows the collected days.
    void EndRun();

    // The collected days' section times: a row per day row, a column per
    // slot column (NumberColumn).
    const TableNumbers &Numbers() const { return *numbers_; }
    int NumberColumn(int slot, int offset = 0) const { return Column(slot) - 1 + offset; }
    // The reference day's timetable trip time of a slot, seconds; none when a
    // timetable time is missing or the slot is outside the run's slots.
    std::optional<std::int32_t> ReferenceTripTime(int slot) const;

    // The table column of a slot's first column.
    int Column(int slot) const { return 1 + (slot - FirstSlot) * layout_.columnsPerSlot; }
    int SlotCount() const { return LastSlot >= FirstSlot ? LastSlot - FirstSlot + 1 : 0; }
    // Where a selected cell leads: cells of the collected days' rows in the
    // slot columns; none elsewhere.
    std::optional<SlotCellTarget> CellSelection(int column, int row) const;
    // The first row of the collected days and the number of days.
    int FirstDayRow() const { return layout_.fixedRows; }
    // The largest section time in the days' rows, 0 without any (kept while
    // the run writes them; each graph drawing asks).
    double LargestDayTime() const;
    int DayRows() const { return LastDayRow - layout_.fixedRows + 1; }

    const SlotTableLayout &Layout() const { return layout_; }
    const SlotRunInput &Input() const { return input_; }
    Qdb_handle ReferenceDay() const { return run_.ReferenceDay(); }
    StatisticsRun &Run() { return run_; }

    TextTable &table;
    int FirstSlot = 0;
    int LastSlot = -1;
    int LastDayRow = 0;     // the row of the latest day; fixedRows - 1 before the first
    int TripsCounted = 0;

private:
    // An empty table of fixedRows + 1 rows and two columns.
    void ClearTable();
    class TripStops;
    void SetUp(Qdb_handle day, int firstStop, int lastStop);
    // Whether trip is a slot whose departure and timetable trip time are the
    // reference day's; CheckTimetable asks about a trip that is not.
    bool KeepsTimetable(int trip, const TripStops &stops, int firstStop, int lastStop) const;
    TripCheck CheckTimetable(Qdb_handle day, int trip, const TripStops &stops, int firstStop, int lastStop);
    std::optional<std::int32_t> TripTime(const TripStops &stops, int firstStop, int lastStop) const;
    std::string TripTimeText(const std::optional<std::int32_t> &time) const;
    bool SectionTimes(const TripStops &stops, int firstStop, int lastStop, SectionTime &time) const;
    bool SectionTimesOutside(const TripStops &stops, int firstStop, int lastStop, SectionTime &time) const;
    void StartDayRow(Qdb_handle day);
    void NewDayRow(std::int32_t date); // StartDayRow on a date other than the last row's
    // Whether row's text in column 0 is date's (DayRowText against the date's text).
    bool SameDayRow(int row, std::int32_t date) const;
    std::string DayRowText(int row) const;
    void WriteOutside() const;

    SlotTableLayout layout_;
    SlotRunInput input_;
    StatisticsRun run_;
    std::shared_ptr<TableNumbers> numbers_ = std::make_shared<TableNumbers>();
    // Each day row's date, which the table shows once the run is done.
    std::shared_ptr<TableLabels> labels_ = MakeDayRowLabels();
    std::vector<std::int32_t> referenceDepartures_;               // per slot from FirstSlot, as TripFirstDeparture
    std::vector<std::optional<std::int32_t>> referenceTripTimes_; // per slot from FirstSlot
    static constexpr int NO_ROW_DATE = INT_MIN; // no qdb_date result, not even an error
    int rowDate_ = NO_ROW_DATE; // the date of the day row LastDayRow, as qdb_date gives it
    double *dayCells_ = nullptr; // the numbers of day row LastDayRow, null before the first
    // The largest time written (at least 0), none after a cell was written twice.
    std::optional<double> largestWritten_ = 0.0;
};

class Canvas;

// The slot axis of a slot graph: the slot numbers first .. last, or, spaced
// by departure, the reference day's departures of the first and last slot
// rounded outwards to the time-of-day steps.
struct SlotAxis {
    scalekind kind;
    float low;
    float high;
};
SlotAxis SlotGraphAxis(Qdb_handle reference, int first, int last, bool byDeparture);

// Pixels of a drawn slot graph (slot axis 1, time axis 2): where a slot and a
// time lie, whether a slot lies within the slot axis as zoomed, and the
// pixels between neighbouring slots (at least minimum).
class SlotPixels {
public:
    explicit SlotPixels(scaleinfo &graph);
    int x(int slot) const { return graph_.topix(1, static_cast<float>(slot)); }
    int y(double seconds) const { return graph_.topix(2, static_cast<float>(seconds)); }
    bool visible(int slot) const;
    int Pitch(int first, int last, int minimum) const;
    int VisibleLeft() const { return visibleLeft_; }
    int VisibleRight() const { return visibleRight_; }

private:
    scaleinfo &graph_;
    int visibleLeft_;
    int visibleRight_;
};

// The number of section times collected per slot written above the plot of a
// slot graph, every other one raised a line so that neighbours do not meet,
// and a cross on the time axis where a slot has none. w: pixels between
// neighbouring slots.
void DrawSlotCounts(Canvas &canvas, scaleinfo &graph, const std::vector<std::int32_t> &counts, int first, int last,
                    int w);
