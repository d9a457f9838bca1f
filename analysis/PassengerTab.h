// Passenger counts at stops: per stop of the selected section the alightings,
// the boardings and the load leaving the stop, for every collected trip whose
// vehicle counted passengers, with the 50 % and 85 % rows, the section's
// totals, and the share of the passenger-distance travelled on each stretch.
// The counts are raw or balanced (made consistent along the trip by the trip
// database). The table has, after the trip labels, the load arriving at the
// first stop, three columns per stop (NPAA, NPBA, NP leaving it) and the two
// total columns; the graphs show load profiles and the spread of the counts.
//
// The window (TFormPassengers) owns one PassengerAnalysis, sets the balanced
// choice from its View menu, runs Collect on every showing and draws through
// DrawImage.
//
// A count the trip database gives as negative (missing, or a balancing it
// refused) is no count: its cell stays empty and it enters no statistic; a
// section total that needs it stays empty as well. The statistics are worked
// out from the numbers kept beside the table, whose text is written once.
#pragma once

#include "analysis/GraphView.h"
#include "analysis/RowSums.h"
#include "analysis/StatisticsRun.h"
#include "analysis/TripPassengerCounts.h"
#include "graphs/Canvas.h"
#include "graphs/Collector.h"
#include "graphs/TableNumbers.h"
#include "graphs/Scaleinfo.h"
#include "graphs/TextTable.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The table's fixed column (trip labels) and rows (stop names, distances,
// count names, then the 50 % and 85 % rows).
constexpr int PASSENGER_FIXED_COLS = 1;
constexpr int PASSENGER_FIXED_ROWS = 4;

// The z of the calculated 15 % and 85 % values: 1.04 standard deviations.
constexpr double PASSENGER_SPREAD_Z = 1.04;

// What a data column holds.
enum class PassengerColumnKind {
    Alightings,  // NPAA at a stop, or the section's total
    Boardings,   // NPBA at a stop, or the section's total
    Load,        // NP leaving a stop, or arriving at the first one
};

// The statistics of one data column, over the trips that have a count there.
struct PassengerStatistics {
    ColumnSums counts;
    double p15 = 0; // valid when counts.count > 0; a calculated 15 % is at least 0
    double p50 = 0;
    double p85 = 0;
};

class PassengerAnalysis {
public:
    // table: the table to fill (a window's grid holds it), null for one of
    // the analysis's own. A run's reference day is the base file of its
    // first day, opened from the collection input's route.
    explicit PassengerAnalysis(TextTable *table = nullptr);
    PassengerAnalysis(const PassengerAnalysis &) = delete;
    PassengerAnalysis &operator=(const PassengerAnalysis &) = delete;

    // Balanced or raw counts for the next collection (ItemBalanceCounts).
    void SetBalanced(bool balanced) { balancedNext_ = balanced; }
    // Those of the last collection.
    bool Balanced() const { return balanced_; }
    // "balanced passenger counts" or "unbalanced passenger counts".
    std::string CountsName() const;

    // A showing's work: clears the table, collects over input (refusing
    // trips flagged not to use their times or their passengers), then fills
    // the statistics and their rows. distanceUnit: metres per distance unit
    // (DistanceUnit). Returns the number of trips used.
    int Collect(const CollectInput &input, int distanceUnit, RouteTolerance tolerance,
                CollectProgress *progress = nullptr);

    // The per-trip callback (CollectPassengers): at a run's set-up call opens
    // the reference day and lays out the table; asks about a varying route;
    // skips a trip whose vehicle did not count or that has no count in the
    // section; writes the trip's row. 1 used, 0 skipped, -1 abort.
    int CollectPassengers(int collectedSoFar, Qdb_handle day, int trip, int fromStop, int untilStop);

    // The graph inside the margins (left .. width - rightMargin, top ..
    // height - bottomMargin) of a canvas of width x height pixels. Draws
    // nothing without a reference day or with a section of fewer than two
    // stops; only the header and axes without trips. showBoardingAndAlighting:
    // the View item of that name.
    void DrawImage(Canvas &canvas, const GraphView &view, bool showBoardingAndAlighting, bool onScreen, int left,
                   int rightMargin, int width, int top, int bottomMargin, int height);
    // The graph of the last drawing (null before the first).
    scaleinfo *Graph() const { return graph_.get(); }

    TextTable &Table() { return *table_; }
    const TextTable &Table() const { return *table_; }
    const DaysUsed &Summary() const { return summary_; }
    DaysUsed &Summary() { return summary_; }
    Qdb_handle ReferenceDay() const { return run_.ReferenceDay(); }
    int FirstStop() const { return firstStop_; }
    int LastStop() const { return lastStop_; }
    int TripsUsed() const { return tripsUsed_; }

    // Columns: the load arriving at the first stop; a count at a stop of the
    // section; the section's totals (alightings or boardings).
    int ArrivingLoadColumn() const { return PASSENGER_FIXED_COLS; }
    int ColumnOf(PassengerColumnKind kind, int stop) const;
    int TotalColumn(PassengerColumnKind kind) const;
    // The statistics of a data column.
    const PassengerStatistics &StatisticsOf(int column) const;
    // The count of a trip row (from 0) in a data column; -1 when there is none.
    int CountAt(int column, int tripRow) const;
    // Shares of the passenger-distance per stretch stop .. stop + 1 of the
    // section, in percent (each the mean load leaving the stop times the
    // stretch's length); empty without loads.
    std::vector<double> PassengerDistanceShares() const;

    // The stop and trip-grid column a data cell leads to in the main window:
    // the cell's stop (the first stop for the arriving load and the totals),
    // NPAA (12) for an alightings column, NPBA (11) otherwise.
    int CellStop(int column) const;
    int CellTripGridColumn(int column) const;
    // "Data about %d trip%s collected." of the last collection.
    const std::string &InfoLabel() const { return infoLabel_; }
    // The graph's title for a tab.
    std::string Title(int tab) const;

    // The collection's worker threads (COLLECT_DEFAULT_WORKERS: as many as
    // the machine gives); tests fix them.
    int workers = COLLECT_DEFAULT_WORKERS;

private:
    BalancedCountsAhead balancedAhead_; // a day's trips balanced where the day is loaded
    std::unique_ptr<scaleinfo> graph_;
    // The section fromStop .. untilStop of day and the table laid out for
    // it; false when the range does not fit.
    bool SetUpSection(Qdb_handle day, int fromStop, int untilStop);
    void SetUpTable(Qdb_handle day);
    void ComputeStatistics();
    void WriteRows();

    RouteSource route_; // of the collection that runs or ran last
    StatisticsRun run_;
    TextTable ownTable_;
    TextTable *table_;
    DaysUsed summary_;
    std::string infoLabel_;
    bool balancedNext_ = true;
    bool balanced_ = true;
    int distanceUnit_ = 1000;
    int firstStop_ = 0;
    int lastStop_ = 0;
    int tripsUsed_ = 0;
    std::vector<int> distances_;                 // metres, of the stops of the section
    // The date and first departure of each trip row, written when the table reads it.
    std::shared_ptr<TableLabels> rowLabels_ = MakeTripRowLabels(TIME_AS_HHMMSS);
    // The counts, per trip row and data column (no count: empty); the table shows them.
    std::shared_ptr<TableNumbers> counts_ = std::make_shared<TableNumbers>();
    RowSums sums_;            // of the counts, per data column
    std::vector<PassengerStatistics> statistics_; // per data column
};
