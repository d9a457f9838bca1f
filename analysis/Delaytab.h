// The delays analysis: per stop of the selected section, the delay of each
// collected trip on the way into the stop (TDMA, the delay between stops) and
// its dwell time at the stop (MLA - MAA), with the mean and the percentage
// value (mean + z standard deviations at the company's attainability, always
// from the normal approximation) and the maximum per stop. Its table has one
// row per trip; its graphs show the statistics per stop or every trip's value.
//
// The window (TFormDelays) owns one DelayAnalysis, chooses which quantities
// are shown from its View menu, runs Collect on every showing and draws
// through DrawImage.
//
// A trip without a delay or dwell time at a stop (a missing time) has an
// empty cell there and does not count in that stop's statistics.
#pragma once

#include "analysis/GraphView.h"
#include "analysis/RowSums.h"
#include "analysis/StatisticsRun.h"
#include "graphs/TableNumbers.h"
#include "graphs/Canvas.h"
#include "graphs/Collector.h"
#include "graphs/Scaleinfo.h"
#include "graphs/TextTable.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The table's fixed column (trip labels) and rows (stop names, quantity
// names, the mean and the percentage rows).
constexpr int DELAY_FIXED_COLS = 1;
constexpr int DELAY_FIXED_ROWS = 4;

// Which quantities the window shows (its View menu's radio group).
enum class DelayQuantities {
    DelaysBetweenStops, // TDMA into every stop after the first
    DwellTimes,         // MLA - MAA at every stop
    Both,               // dwell(first), delay(first + 1), dwell(first + 1), ...
};

// The statistics of one quantity at one stop, seconds.
struct DelayStatistics {
    ColumnSums values;       // of the trips that have the value there
    double mean = 0;         // valid when values.count > 0
    double percentage = 0;   // mean + z x standard deviation
};

// Where a cell of the table leads in the main window's trip grid.
struct DelayCellTarget {
    int stop = -1;
    int tripGridColumn = -1; // 5 MLA, 8 TDMA
};

class DelayAnalysis {
public:
    // table: the table to fill (a window's grid holds it), null for one of
    // the analysis's own. A run's reference day is the base file of its
    // first day, opened from the collection input's route.
    explicit DelayAnalysis(TextTable *table = nullptr);
    DelayAnalysis(const DelayAnalysis &) = delete;
    DelayAnalysis &operator=(const DelayAnalysis &) = delete;

    // The quantities of the next collection.
    void SetQuantities(DelayQuantities quantities) { quantities_ = quantities; }
    DelayQuantities Quantities() const { return quantities_; }
    // The quantities of the last collection's table: columns per stop (1 or 2).
    int ColumnsPerStop() const { return columnsPerStop_; }
    bool ShowsDelays() const { return showDelays_; }
    bool ShowsDwellTimes() const { return showDwell_; }

    // A showing's work: clears the table, collects over input (refusing
    // trips flagged not to use their times), then computes the statistics
    // (calculated: the summary's counting field is set to 0) and fills
    // their rows and the labels. Returns the number of trips used.
    int Collect(const CollectInput &input, CollectProgress *progress = nullptr);

    // The per-trip callback (CollectDelay): at a run's set-up call opens the
    // reference day and lays out the table; writes the trip's row and adds
    // its values. Asks no questions. Always 1 (counted).
    int CollectDelay(int collected, Qdb_handle day, int trip, int from, int until);

    // The graph inside the margins (left .. width - rightMargin, top ..
    // height - bottomMargin) of a canvas of width x height pixels. Draws
    // nothing without a reference day; only the header and axes without trips.
    void DrawImage(Canvas &canvas, const GraphView &view, bool onScreen, int left, int rightMargin, int width,
                   int top, int bottomMargin, int height);
    // The coordinates of the last drawing; null before the first.
    scaleinfo *Graph() const { return graph_.get(); }

    TextTable &Table() { return *table_; }
    const TextTable &Table() const { return *table_; }
    const DaysUsed &Summary() const { return summary_; }
    DaysUsed &Summary() { return summary_; }
    int FirstStop() const { return firstStop_; }
    int LastStop() const { return lastStop_; }
    const DelayStatistics &DelayAt(int stop) const;
    const DelayStatistics &DwellAt(int stop) const;
    Qdb_handle ReferenceDay() const { return run_.ReferenceDay(); }
    // Table columns of the delay into and the dwell at a stop; -1 when the
    // table does not show it.
    int DelayColumn(int stop) const;
    int DwellColumn(int stop) const;
    // "Data about %d trip%s collected." of the last collection.
    const std::string &InfoLabel() const { return infoLabel_; }
    // The graph's title for a tab.
    std::string Title(int tab) const;
    // Cells that hold seconds to be shown as minutes and seconds while
    // showTimesAsMMSS is on: the data columns from row 2.
    bool IsTimeCell(int column, int row, bool showTimesAsMMSS) const;
    // The stop and trip-grid column a cell of a data column leads to.
    DelayCellTarget CellTarget(int column) const;

private:
    // The section from .. until of day and the table laid out for it; false
    // when the range does not fit.
    bool SetUpSection(Qdb_handle day, int from, int until);
    void SetUpTable(Qdb_handle day);
    void ComputeStatistics();
    void WriteLabels();
    // A trip's values at every stop of the section from its records there
    // (records[i] of stop FirstStop() + i), summed and written into the
    // row's data cells: the quantities the table shows set.
    template <bool Delays, bool Dwells>
    void SectionValues(const stopinfo *records, int count, double *cells);

    RouteSource route_; // of the collection that runs or ran last
    StatisticsRun run_;
    std::unique_ptr<scaleinfo> graph_;
    TextTable ownTable_;
    TextTable *table_;
    DaysUsed summary_;
    std::string infoLabel_;
    DelayQuantities quantities_ = DelayQuantities::Both;
    int columnsPerStop_ = 2;
    bool showDelays_ = true;
    bool showDwell_ = true;
    int firstStop_ = 0;
    int lastStop_ = 0;
    int tripsUsed_ = 0;
    std::array<DelayStatistics, MAX_COLLECT_STOPS> delays_{};
    std::array<DelayStatistics, MAX_COLLECT_STOPS> dwells_{};
    // The values summed while the run goes on, by stop; delays_ and dwells_
    // once it is done.
    // Column 2 x stop of the delays into stop, 2 x stop + 1 of its dwells.
    RowSums sums_;
    static int DelaySumsColumn(int stop) { return 2 * stop; }
    std::vector<double> sumsRow_; // a trip's values in the columns of sums_ from its first stop
    // The data cells' numbers and each row's label (date, departure at the
    // first stop), which the table shows once the run is done.
    std::shared_ptr<TableNumbers> numbers_ = std::make_shared<TableNumbers>();
    std::shared_ptr<TableLabels> labels_ = MakeTripRowLabels(TIME_AS_HHMM);
};

// The caption of the first graph tab: "Graph with mean, %d%% and max" with
// the attainability (a fraction) in whole percent.
std::string DelayGraphTabCaption(float attainability);
