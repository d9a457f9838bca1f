// Passenger counts of trips: the scheduled trips of the departure window
// compared across the selected days by their passenger quantities over the
// selected stop range: the unlinked passenger trips (boardings), the
// passenger distance, and the largest load, boardings and alightings with the
// stops where they occur. One row per day, one group of eight columns per
// trip of the run's first day (its reference day) and a group for the day as
// a whole; a statistics row gives the typical value per trip (mean, or median
// with percentage counting). A trip not counted on a day gets, in its
// unlinked and distance columns, an estimate: its own statistic, or for a
// trip never counted the mean of the nearest counted trips either side, so
// that the day means cover every trip. The graph shows one quantity per trip
// as bars, optionally with every day's value.
//
// The window (TFormPassDay) owns one PassDayAnalysis, sets the balanced
// choice and the graph's quantity from its View menu, runs Collect on every
// showing and draws through DrawImage.
//
// A count the trip database gives as negative (missing, or a balancing it
// refused) is no count: a sum that needs it (unlinked trips, passenger
// distance) is left empty, an extreme is taken over the counts there are.
// Estimates are flags of their cells, and every statistic is worked out from
// the numbers kept beside the table, whose text is written once.
#pragma once

#include "analysis/GraphView.h"
#include "analysis/StatisticsRun.h"
#include "analysis/TripPassengerCounts.h"
#include "graphs/Canvas.h"
#include "graphs/Collector.h"
#include "graphs/Scaleinfo.h"
#include "graphs/TextTable.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The table's fixed column (dates) and rows (departures and names of the
// groups, quantity names, the statistics row).
constexpr int PASSDAY_FIXED_COLS = 1;
constexpr int PASSDAY_FIXED_ROWS = 3;
constexpr int PASSDAY_STATISTICS_ROW = 2;
// Columns per trip group, and their offsets within a group.
constexpr int PASSDAY_GROUP = 8;
constexpr int PASSDAY_UNLINKED = 0;
constexpr int PASSDAY_DISTANCE = 1;
constexpr int PASSDAY_MAX_LOAD = 2;
constexpr int PASSDAY_MAX_BOARDINGS = 4;
constexpr int PASSDAY_MAX_ALIGHTINGS = 6;

// The quantity the graph shows (the View menu's radio group).
enum class TripQuantity {
    UnlinkedTrips,
    PassengerDistance,
    MaximumBoardings,
    MaximumAlightings,
    MaximumLoad,
    AverageOccupancy, // the passenger distance over the section's length
};

// One number of the table: a value, or an estimate standing in for one.
struct TripQuantityCell {
    bool present = false;
    bool estimate = false;
    double value = 0; // a stop number is 1-based
};

class PassDayAnalysis {
public:
    // table: the table to fill (a window's grid holds it), null for one of
    // the analysis's own.
    explicit PassDayAnalysis(TextTable *table = nullptr);
    PassDayAnalysis(const PassDayAnalysis &) = delete;
    PassDayAnalysis &operator=(const PassDayAnalysis &) = delete;

    // Balanced or raw counts for the next collection (ItemBalanceCounts).
    void SetBalanced(bool balanced) { balancedNext_ = balanced; }
    bool Balanced() const { return balanced_; }

    // A showing's work: clears the table, collects over input (refusing
    // trips flagged not to use their times or their passengers), then
    // works out the statistics, the estimates and the day means and writes
    // the table. distanceUnit: metres per distance unit (DistanceUnit), and
    // its name (DistanceUnitName). Returns the number of trips used.
    int Collect(const CollectInput &input, int distanceUnit, const std::string &distanceUnitName,
                CollectProgress *progress = nullptr);

    // The per-trip callback (CollectTripQuantities): at the run's first trip
    // opens the reference day and lays out the groups of its trips in the
    // departure window; leaves out a trip outside them; asks once when a
    // trip's departure differs from the reference day's trip of its number;
    // skips a trip whose vehicle did not count or that has no count at all.
    // 1 counted, 0 skipped, -1 abort.
    int CollectTripQuantities(int collected, Qdb_handle day, int trip, int fromStop, int untilStop);

    // The graph of one quantity inside the margins (left .. width -
    // rightMargin, top .. height - bottomMargin) of a canvas of width x height
    // pixels. Nothing without a reference day or without trips in its window.
    void DrawImage(Canvas &canvas, const GraphView &view, TripQuantity quantity, bool onScreen, int left,
                   int rightMargin, int width, int top, int bottomMargin, int height);
    // The graph of the last drawing (null before the first).
    scaleinfo *Graph() const { return graph_.get(); }

    TextTable &Table() { return *table_; }
    const TextTable &Table() const { return *table_; }
    const DaysUsed &Summary() const { return summary_; }
    DaysUsed &Summary() { return summary_; }
    Qdb_handle ReferenceDay() const { return run_.ReferenceDay(); }

    // The reference day's trips of the departure window, first .. last
    // (last below first when there are none), and their groups.
    int FirstTrip() const { return firstTrip_; }
    int LastTrip() const { return lastTrip_; }
    int TripGroups() const { return std::max(0, lastTrip_ - firstTrip_ + 1); }
    // The first column of a trip's group; of the day group.
    int GroupColumn(int trip) const { return (trip - firstTrip_) * PASSDAY_GROUP + PASSDAY_FIXED_COLS; }
    int DayGroupColumn() const { return TripGroups() * PASSDAY_GROUP + PASSDAY_FIXED_COLS; }
    // The reference day's departure (seconds) of a trip of the window; the
    // days on which it was counted.
    int ReferenceDeparture(int trip) const;
    int DayCount(int trip) const;
    // Day rows (one per day with a counted trip) and their dates, in the
    // order collected.
    int DayRows() const { return static_cast<int>(rows_.size()); }
    int DayDate(int dayRow) const;
    // The number of a data cell (day row from 0), and of the statistics row.
    const TripQuantityCell &Cell(int column, int dayRow) const;
    const TripQuantityCell &Statistic(int column) const;
    // The section's length in metres.
    int SectionLength() const { return sectionLength_; }
    // The mean load over the section of a passenger distance (in distance
    // units); none for a section of no length.
    std::optional<double> AverageOccupancy(double passengerDistance) const;

    // Where a cell of the table leads the main window: the stop of a
    // maximum (-1 for none), and the trip of the cell's group on the date of
    // its row: the trip of the group's number when it ran that day at the
    // group's departure, -1 otherwise (and in the day group). The date is
    // read from the row's label, so both follow the row when the table is
    // sorted.
    int CellStop(int column, int row) const;
    int CellTrip(int column, int row) const;
    // "Data about %d trip%s collected." of the last collection.
    const std::string &InfoLabel() const { return infoLabel_; }
    // The graph's title.
    std::string Title(TripQuantity quantity, int tab) const;

    // The collection's worker threads (COLLECT_DEFAULT_WORKERS: as many as
    // the machine gives); tests fix them.
    int workers = COLLECT_DEFAULT_WORKERS;

private:
    BalancedCountsAhead balancedAhead_; // a day's trips balanced where the day is loaded
    std::unique_ptr<scaleinfo> graph_;
    struct DayRow {
        int date = 0;
        std::vector<TripQuantityCell> cells; // per data column
        // Per trip group: whether a trip of it was counted that day. The other
        // groups hold no value (an estimate at most), so a pass over the
        // values takes those groups and the day group.
        std::vector<unsigned char> counted;
    };
    // The day row (from 0) whose date labels a table row; -1 none.
    int DayRowOf(int tableRow) const;
    // The data columns of a day row that may hold a value (not an
    // estimate), each once, in order: visit(index of the cell).
    template <typename Visit>
    static void ForValueColumns(const DayRow &row, std::size_t size, int groups, Visit &&visit);

    // The run's set-up at its first trip: the reference day, then LayOut.
    void SetUp(Qdb_handle day, int fromStop, int untilStop);
    // The departure groups of day's trips in the window and the table's
    // headings for the section fromStop .. untilStop.
    void LayOut(Qdb_handle day, int fromStop, int untilStop);
    void ComputeStatistics();
    void WriteTable();
    TripQuantityCell &At(DayRow &row, int column);

    RouteSource route_; // of the collection that runs or ran last
    StatisticsRun run_;
    TextTable ownTable_;
    TextTable *table_;
    DaysUsed summary_;
    std::string infoLabel_;
    std::string distanceUnitName_ = "km";
    int distanceUnit_ = 1000;
    int earliest_ = 0, latest_ = 108000; // the run's departure window, seconds
    bool balancedNext_ = true;
    bool balanced_ = true;
    bool setUp_ = false;
    int firstTrip_ = 0, lastTrip_ = -1;
    int firstDeparture_ = -1, lastDeparture_ = -1;
    int fromStop_ = 0, untilStop_ = 0;
    int sectionLength_ = 0;
    std::string referenceDate_;          // the reference day's date text
    std::vector<int> referenceDepartures_; // per trip of the window
    std::vector<int> dayCounts_;           // per trip of the window
    std::vector<DayRow> rows_;
    // Per day offered a trip, per trip group: whether the trip of the
    // group's number ran that day at the group's departure (counted or not).
    struct DayTrips {
        int date = 0;
        std::vector<unsigned char> ran;
    };
    std::vector<DayTrips> ran_;
    std::vector<TripQuantityCell> statistics_; // per data column
    std::vector<int> dayMaxima_;               // of the current day: value, stop for load, boardings, alightings
    // The distances (metres) of the section's stops on the day read last:
    // the handle and its date together, since a closed day's memory may hold the next one.
    Qdb_handle distancesDay_ = nullptr;
    int distancesDate_ = -1;
    std::vector<int> distances_;
};
