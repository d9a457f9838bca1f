// Irregularity at stops without the window: how evenly the vehicles follow
// each other along the selected section. For every collected trip and every
// timing point (and, with detectors, every beacon) the headway to the trip
// before it in the day's sorted order is compared with the scheduled one:
//
//     irregularity = |actual headway - scheduled headway| x 100 / scheduled headway   (percent)
//
// The per-trip callback fills a table of one row per trip and one or two
// columns per object and keeps every value as a number beside it; the 50 %
// row (mean, or the counted median) and the largest value per object, the
// distribution over the irregularity classes at one column, and the three
// graphs come from those numbers.
//
// A value that cannot be computed (a missing time at either trip, a
// scheduled headway of 0) leaves its cell empty and is not counted;
// arrivals and departures keep their own counts.
#pragma once

#include "analysis/Devtab.h"
#include "analysis/GraphView.h"
#include "analysis/ObjectRecords.h"
#include "analysis/StatisticsRun.h"
#include "graphs/Canvas.h"
#include "graphs/Collector.h"
#include "graphs/Scaleinfo.h"
#include "graphs/TableNumbers.h"
#include "graphs/TextTable.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace RegTab {

// The times used per object are the deviations window's choice.
using Devtab::TimesUsed;
using Devtab::USE_ARRIVAL;
using Devtab::USE_ARRIVAL_AND_DEPARTURE;
using Devtab::USE_DEPARTURE;

// The View menu's check marks that the collection reads.
struct ViewOptions {
    bool includeDetectors = false; // beacons as well as stops
    TimesUsed times = TimesUsed::Mixed;
};

// The table's fixed part: headers in row 0, the 50 % row in row 1.
constexpr int FIXED_ROWS = 2;
constexpr int FIXED_COLS = 1;
constexpr int ROW_50 = 1;

// The window's tabs: three graphs, then the table.
constexpr int TAB_MEAN_MAX = 0;
constexpr int TAB_ALL_TRIPS = 1;
constexpr int TAB_DISTRIBUTION = 2;
constexpr int TAB_TABLE = 3;

// The irregularity (percent) of one headway: actual and scheduled headways
// in seconds; nullopt when the scheduled headway is 0.
inline std::optional<double> Irregularity(int actualHeadway, int scheduledHeadway)
{
    if (scheduledHeadway == 0)
        return std::nullopt;
    return std::fabs(static_cast<double>(actualHeadway - scheduledHeadway) * 100.0 / scheduledHeadway);
}

// The irregularity at one kind of time from the four times (seconds, any
// negative one missing): this trip's actual and scheduled time and the
// previous trip's; nullopt when a time is missing or the scheduled headway is 0.
// Inline: asked for every stop of a year of trips.
inline std::optional<double> HeadwayIrregularity(int actual, int scheduled, int previousActual, int previousScheduled)
{
    if (actual < 0 || scheduled < 0 || previousActual < 0 || previousScheduled < 0)
        return std::nullopt;
    return Irregularity(actual - previousActual, scheduled - previousScheduled);
}

// Whether trip can serve as the trip before another over fromStop ..
// untilStop: not flagged against the use of its times, scheduled to leave
// fromStop and reach untilStop, and (when it arrived there) within the
// plausible deviation.
bool UsableTripBefore(Qdb_handle day, int trip, int fromStop, int untilStop);
// The same with the trip's stop records the caller already took (stops: what
// qdb_trip_stops gave for the trip, null when it failed).
bool UsableTripBefore(Qdb_handle day, int trip, int fromStop, int untilStop, const qdb_stop_span *stops);

// The class of an irregularity (percent) among the ascending class bounds
// c0 .. cN, N + 1 classes: 0 below c0, N from cN on, otherwise the k whose
// bound k is the first above the value (so 0 .. 10 is class 1 and 90 on is
// class 10 with bounds 0, 10, ..., 100).
int IrregularityClass(const std::vector<std::int32_t> &bounds, double value);

// What the run keeps of one object.
struct ObjectStatistics {
    ColumnSums arrival;   // arrival irregularities that could be computed
    ColumnSums departure; // departure irregularities
    std::optional<double> arrival50, departure50; // the 50 % row; none without values
};

// Where a selected table cell moves the main window.
struct CellTarget {
    std::string dateText; // the row label
    std::string timeText; // the label from its 12th character on
    int stop = -1;        // module rank
    int gridColumn = -1;  // 3 MAA for an arrival column, 5 MLA for a departure column
};
using ::TRIP_GRID_MAA;
using ::TRIP_GRID_MLA;

// The irregularities of every trip of a day against the trip before it,
// worked out where the collection loaded the day (Regularity's day stage):
// per trip from 1, per object of the range, the arrival's and the
// departure's, as the callback would work them out.
struct DayStopValues : CollectDayWork {
    Qdb_handle day = nullptr; // the day, section, kinds and objects they are of
    int date = -1;
    int fromStop = -1, untilStop = -1;
    int kinds = 0;
    int lowestObject = 0, highestObject = -1;
    int trips = 0;
    std::vector<unsigned char> done; // by trip: whether its values below were worked out
    // (trip * objects + object - lowestObject) * 2, then + 1 for the departure;
    // NaN where the value cannot be worked out.
    std::vector<double> values;
};

// The sums of a stop's arrival and departure irregularities while a run
// goes on, both kept in the lanes of one pair: Sums(lane) gives exactly what
// RunningSums would after the same values (0 arrival, 1 departure), and a
// NaN (no value) adds nothing.
struct StopSums {
    using Pair = double __attribute__((vector_size(16)));
    using Mask = long long __attribute__((vector_size(16)));
    Mask count = {0, 0};
    Pair sum = {0, 0};
    Pair sumOfSquares = {0, 0};
    Pair minimum = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    Pair maximum = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};

    // Inline: added for every object of a year of trips.
    void Add(Pair value)
    {
        const Mask known = value == value;
        // A value or +0, which leaves a sum of values (never -0) as it is.
        const Pair counted = reinterpret_cast<Pair>(reinterpret_cast<Mask>(value) & known);
        count -= known;
        sum += counted;
        sumOfSquares += counted * counted;
        // No comparison with a NaN holds.
        minimum = value < minimum ? value : minimum;
        maximum = value > maximum ? value : maximum;
    }
    ColumnSums Sums(int lane) const
    {
        return RunningSums{count[lane], sum[lane], sumOfSquares[lane], minimum[lane], maximum[lane]}.Sums();
    }
};

// The window's data and computations.
class Regularity {
public:
    // table: the table to fill (a window's grid holds it), null for one of
    // its own. opener: how a run of the caller's collection opens its
    // reference day; a run over a collection input opens it from the input's route.
    explicit Regularity(TextTable *table = nullptr, ReferenceDayOpener opener = {});
    Regularity(const Regularity &) = delete;
    Regularity &operator=(const Regularity &) = delete;

    // FormShow's computation: clears the table, collects over input (trips
    // flagged dont_use_times refused) with view's choices, and fills the 50 %
    // row. Returns the trips used.
    int Show(const CollectInput &input, RouteTolerance tolerance, CollectProgress *progress = nullptr);
    // The same with a collection of the caller's (tests).
    int Show(const Devtab::TripCollection &collect, RouteTolerance tolerance);

    // The per-trip callback (the collector's protocol): 1 used, 0 skipped, -1 abort.
    int CollectRegularity(int collected, Qdb_handle day, int trip, int fromStop, int untilStop);
    // The work on each whole day that Show's collection does where it loads
    // the day (every trip's irregularities); the callback gives the same without it.
    CollectDayStage &DayStage() { return stage_; }

    // Which times are used at object under the current view.
    int Which(int object) const;
    // The column of object o (its arrival column with two columns per object).
    int ColumnOf(int object) const;

    // The number of a data cell (column >= FIXED_COLS, row >= FIXED_ROWS);
    // nullopt for an empty cell. Rows are in collection order.
    std::optional<double> Value(int column, int row) const;
    // The trips' rows (collection order) and data columns.
    int DataRows() const { return numbers_->Rows(); }
    int DataColumns() const { return dataColumns_; }
    // The values of a data column, ascending.
    std::vector<double> ColumnValues(int column) const;
    // How many values of the data column fall into each irregularity class
    // (bounds.size() classes), each value taken in whole percents as its
    // cell shows it ("9.96" shows as 10.0, so in the class from 10).
    std::vector<int> ClassCounts(int column, const std::vector<std::int32_t> &bounds) const;

    const ObjectStatistics &Statistics(int object) const;

    // The track bar under the distribution graph: one position per column.
    int TrackBarPosition() const { return trackBarPosition_; }
    int TrackBarMaximum() const { return trackBarMaximum_; }
    void SetTrackBarPosition(int position);

    // The graph of view.tab (DrawImage) with the irregularity classes
    // (ascending, at least one bound) inside the margins. Nothing while a
    // collection runs, without a reference day or for a section of one object.
    void DrawImage(Canvas &canvas, const GraphView &view, const std::vector<std::int32_t> &classes, bool onScreen,
                   int left, int rightMargin, int width, int top, int bottomMargin, int height);
    // The graph's title for a tab.
    std::string Title(int tab) const;
    // The coordinate object of the last drawing; null before the first.
    scaleinfo *Graph() const { return graph_.get(); }

    std::optional<CellTarget> CellSelection(int column, int row) const;

    ViewOptions view;

    const TextTable &Table() const { return *table_; }
    TextTable &Table() { return *table_; }
    const DaysUsed &Summary() const { return summary_; }
    DaysUsed &Summary() { return summary_; }
    Qdb_handle ReferenceDay() const { return run_.ReferenceDay(); }
    int LowestObject() const { return lowestObject_; }
    int HighestObject() const { return highestObject_; }
    int Kinds() const { return kinds_; }
    int ColumnsPerObject() const { return columnsPerObject_; }
    const std::string &InfoLabel() const { return infoLabel_; }

private:
    int Collect(const Devtab::TripCollection &collect);
    void SetUpRun(Qdb_handle day, int fromStop, int untilStop);
    void ComputeStatistics();
    bool Drawable() const;

    StatisticsRun run_;
    TextTable ownTable_;
    TextTable *table_;
    DaysUsed summary_;
    std::string infoLabel_;
    TimesUsed times_ = TimesUsed::Mixed;
    int kinds_ = QDB_MODULE;
    int lowestObject_ = 0;
    int highestObject_ = -1;
    int columnsPerObject_ = 1;
    int dataColumns_ = 0;
    int trackBarPosition_ = 0;
    int trackBarMaximum_ = 0;
    std::vector<ObjectStatistics> statistics_; // by object - lowest object
    // The cells' numbers (data rows in collection order, data columns); the
    // table shows them.
    std::shared_ptr<TableNumbers> numbers_ = std::make_shared<TableNumbers>();
    // The date and first departure of each data row, written when the table reads it.
    std::shared_ptr<TableLabels> rowLabels_ = MakeTripRowLabels(TIME_AS_HHMMSS);
    // Where a trip's values at an object go, by object - lowest object: the
    // data columns of its arrival and departure (-1 not shown), and their
    // sums while the run goes on (statistics_ gets them at its end).
    struct ObjectCells {
        int arrival = -1;
        int departure = -1;
    };
    std::vector<ObjectCells> cells_;
    // By data column: the place of its value among a trip's values (object
    // index * 2, + 1 for the departure); empty unless each column has one.
    std::vector<int> cellValues_;
    std::vector<StopSums> sums_;
    std::vector<double> tripValues_; // the trip's values where the day's work has none
    // The records of the trip being collected and of the trip before it, by
    // turns: the trip whose records were read last (records_[lastRecords_],
    // recordsTrip_) is often the next one's trip before.
    ObjectRecords records_[2];
    int lastRecords_ = 0;
    struct RecordsTrip {
        Qdb_handle day = nullptr; // with its date: a closed day's memory may hold the next one
        int date = -1;
        int trip = -1;
        bool direct = false;  // read from stop records, these
        qdb_stop_span stops{};
    };
    RecordsTrip recordsTrip_;
    std::unique_ptr<scaleinfo> graph_;
    class Stage : public CollectDayStage {
    public:
        explicit Stage(Regularity &window) : window_(window) {}
        std::unique_ptr<CollectDayWork> Prepare(Qdb_handle day, int fromStop, int untilStop) const override;
        void Take(Qdb_handle day, std::unique_ptr<CollectDayWork> work) override;
        int kinds = QDB_MODULE; // set before a run, read by Prepare

    private:
        Regularity &window_;
    };
    Stage stage_{*this};
    std::unique_ptr<DayStopValues> staged_; // of the day being collected, null none
};

} // namespace RegTab
