// The speed analysis: how fast the vehicles travel over each stretch between
// consecutive stops of the selected section and over the whole section, per
// collected trip, with the 15 %, 50 % and 85 % values and the extremes, under
// one of the five speed definitions (analysis/StretchTime.h). Its table has
// a column per stop (the stretch that ends there) and a "Total" column; its
// graph shows the spread of the speeds per stretch.
//
// The window (TFormSpeed) owns one SpeedAnalysis, sets the speed type from
// its View menu, runs Collect on every showing and draws through DrawImage.
//
// Speeds are distance units per hour. A trip without a speed on a stretch (a
// missing time, a stretch of no duration) has an empty cell there and does
// not count in that stretch's statistics.
#pragma once

#include "analysis/GraphView.h"
#include "analysis/ObjectRecords.h"
#include "analysis/RowSums.h"
#include "analysis/StatisticsRun.h"
#include "analysis/StretchTime.h"
#include "graphs/TableNumbers.h"
#include "graphs/Canvas.h"
#include "graphs/Collector.h"
#include "graphs/TextTable.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The table's fixed column (trip labels) and rows (stop names, distances and
// the 15 %, 50 % and 85 % rows).
constexpr int SPEED_FIXED_COLS = 1;
constexpr int SPEED_FIXED_ROWS = 5;

// The z of the 15 % and 85 % rows when they are calculated: a fixed 1.04
// standard deviations either side of the mean.
constexpr double SPEED_SPREAD_Z = 1.04;

// The statistics of one index: the object that ends a stretch, or the
// section's last object + 1 for the whole section.
struct SpeedStatistics {
    ColumnSums speeds;   // of the trips that have a speed there
    double p15 = 0;      // the rows 15 %, 50 % and 85 %; valid when speeds.count > 0
    double p50 = 0;
    double p85 = 0;
};

class SpeedAnalysis {
public:
    // table: the table to fill (a window's grid holds it), null for one of
    // the analysis's own. A run's reference day is the base file of its
    // first day, opened from the collection input's route.
    explicit SpeedAnalysis(TextTable *table = nullptr);
    SpeedAnalysis(const SpeedAnalysis &) = delete;
    SpeedAnalysis &operator=(const SpeedAnalysis &) = delete;

    // The speed type (SPEED_*) of the next collection, and its name as the
    // graph titles show it ("Operational speed"). Any other type is a
    // program error.
    void SetSpeedType(int type, std::string name);
    int SpeedType() const { return speedType_; }
    const std::string &SpeedName() const { return speedName_; }

    // A showing's work: clears the table, collects over input (refusing
    // trips flagged not to use their times), then fills the statistics and
    // their rows. distanceUnit: metres per distance unit (DistanceUnit).
    // Returns the number of trips used.
    int Collect(const CollectInput &input, int distanceUnit, RouteTolerance tolerance,
                CollectProgress *progress = nullptr);

    // The per-trip callback (CollectSpeeds): at a run's set-up call opens the
    // reference day and lays out the table; asks about an impossible
    // deviation at untilStop and a varying route; writes the trip's row and
    // adds its speeds. 1 used, 0 skipped, -1 abort.
    int CollectSpeeds(int collectedSoFar, Qdb_handle day, int trip, int fromStop, int untilStop);

    // The graph inside the margins (left .. width - rightMargin, top ..
    // height - bottomMargin) of a canvas of width x height pixels. Draws
    // nothing without a reference day or with a section of fewer than two
    // objects; only the header and axes without trips.
    void DrawImage(Canvas &canvas, const GraphView &view, bool onScreen, int left, int rightMargin, int width,
                   int top, int bottomMargin, int height);

    TextTable &Table() { return *table_; }
    const TextTable &Table() const { return *table_; }
    const DaysUsed &Summary() const { return summary_; }
    DaysUsed &Summary() { return summary_; }
    // The statistics of index k (LowestObject() + 1 .. HighestObject() + 1).
    const SpeedStatistics &StatisticsAt(int index) const;
    int LowestObject() const { return lowestObject_; }
    int HighestObject() const { return highestObject_; }
    int Kinds() const { return kinds_; }
    // The table column of index k.
    int ColumnOf(int index) const { return index - lowestObject_ + SPEED_FIXED_COLS; }
    Qdb_handle ReferenceDay() const { return run_.ReferenceDay(); }
    // The stop a cell of a data column leads to in the main window: the
    // stop that ends the column's stretch (the section's last stop for the
    // "Total" column); its trip-grid column is always TDMA (8).
    int CellStop(int column) const;
    // "Data about %d trip%s collected." of the last collection.
    const std::string &InfoLabel() const { return infoLabel_; }
    // The graph's title for a tab.
    std::string Title(int tab) const;
    // The trips' speeds as the table shows them (one decimal), by index k
    // - LowestObject() - 1 and trip; empty where a trip has none.
    const TableNumbers &Numbers() const { return *numbers_; }

private:
    // The objects of the section fromStop .. untilStop of day and the table
    // laid out for them; false when the range does not fit.
    bool SetUpSection(Qdb_handle day, int fromStop, int untilStop);
    void SetUpTable(Qdb_handle day);
    void ComputeStatistics();

    RouteSource route_; // of the collection that runs or ran last
    StatisticsRun run_;
    TextTable ownTable_;
    TextTable *table_;
    DaysUsed summary_;
    std::string infoLabel_;
    int speedType_ = SPEED_OPERATIONAL;
    std::string speedName_ = "Operational speed";
    int distanceUnit_ = 1000;
    int kinds_ = QDB_MODULE; // the window works on stops only
    int lowestObject_ = 0;
    int highestObject_ = 0;
    int tripsUsed_ = 0;
    std::array<SpeedStatistics, MAX_COLLECT_STOPS + 1> statistics_{};
    // The speeds summed while the run goes on, by index k - LowestObject()
    // - 1; statistics_ once it is done.
    RowSums running_;
    std::vector<double> speeds_; // a trip's, empty where it has none
    std::size_t runningFirst_ = 0; // the index of running_[0]
    // The data cells' numbers and each row's label (date, departure at the
    // first stop), which the table shows once the run is done.
    std::shared_ptr<TableNumbers> numbers_ = std::make_shared<TableNumbers>();
    std::shared_ptr<TableLabels> labels_ = MakeTripRowLabels(TIME_AS_HHMMSS);
    ObjectRecords records_; // the trip being collected
    // Its stretches' seconds where they give a speed, else 0; by index k -
    // LowestObject() - 1.
    std::vector<int> rowSeconds_;
    // Adds the trip's speeds over stretches of seconds (count of them) to
    // the sums and writes them, as shown, into its row's cells.
    // The seconds of a stretch without a length become 0.
    void AddSpeeds(int *seconds, int count, double *cells);
    // Each stretch's length in distance units x 3600 (StretchSpeedFactor;
    // index k - LowestObject() - 1) on the day they were read for: the
    // handle and its date together.
    std::vector<std::optional<double>> lengths_;
    std::vector<std::optional<int>> metres_; // the lengths themselves, read for them
    bool anyWithoutLength_ = false;
    Qdb_handle lengthsDay_ = nullptr;
    int lengthsDate_ = -1;

    // A stretch's speed and its shown number follow from its length factor
    // and its whole seconds alone, and a year of trips takes the same few
    // hundred seconds over a stretch again and again: each column keeps the
    // last ones worked out (the same bits as working them out again) instead
    // of two divisions per cell. Slots by seconds modulo SPEED_MEMO_SLOTS;
    // a column's slots are emptied when its factor changes.
    static constexpr int SPEED_MEMO_SLOTS = 256;
    struct SpeedMemo {
        int seconds = 0; // 0: empty (a stretch with a speed takes more than 0 seconds)
        double speed = 0;
        double shown = 0;
    };
    std::vector<SpeedMemo> memo_;                 // SPEED_MEMO_SLOTS per column
    std::vector<std::optional<double>> memoFactors_; // the factor each column's slots hold speeds for
    void MemoFactors();
};
