// Irregularity of trips by time of day without the window: per collected
// date and per scheduled trip of the departure window, how irregular the
// trip's headway to the vehicle before it was over the selected section, or
// how long passengers could expect to wait for it.
//
// The columns are the scheduled trips of the reference day (the run's first
// day) in the departure window, each with its scheduled headway averaged over
// the section's stops; the window's first trip only serves as the second
// one's predecessor. At every stop of the section the actual headway is the
// time since the vehicle that passed last before this trip (an overtaking
// one included, IntervalTime), the scheduled headway the timetable's. A
// trip's cell is, over the stops where both headways are known and the
// scheduled one is not 0:
//   absolute irregularity  mean of |h - s| x 100 / s            (percent)
//   signed irregularity    mean of (h - s) x 100 / s            (percent)
//   expected waiting time  sum of h x h / (2 x sum of h)        (seconds; h/2 for even headways h)
// A trip without any such stop has an empty cell and is not counted.
// Statistics (the 50 % row, the largest and smallest values) are kept per
// table column from the numbers kept beside the table.
#pragma once

#include "analysis/DayHeadways.h"
#include "analysis/Devtab.h"
#include "analysis/GraphView.h"
#include "analysis/StatisticsRun.h"
#include "graphs/Canvas.h"
#include "graphs/Collector.h"
#include "graphs/Scaleinfo.h"
#include "graphs/TableNumbers.h"
#include "graphs/TextTable.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace RegDayTab {

enum class RegularityType {
    AbsoluteIrregularity, // "Percentile absolute irregularity"
    SignedIrregularity,   // "Percentile irregularity"
    ExpectedWaitingTime,  // "Expected waiting time"
};

// The table's fixed part: trip departures in row 0, the 50 % row in row 1;
// one row per date from row 2.
constexpr int FIXED_ROWS = 2;
constexpr int FIXED_COLS = 1;
constexpr int ROW_50 = 1;

// The window's tabs.
constexpr int TAB_HEADWAY = 0;
constexpr int TAB_MEAN_MAX = 1;
constexpr int TAB_ALL = 2;
constexpr int TAB_TABLE = 3;

// The texts of tabs 1 and 2 for a regularity type.
const char *MeanTabText(RegularityType type);
const char *AllTabText(RegularityType type);

// One trip's headways at the stops of the section: actual and scheduled
// seconds, -1 where unknown. The value of its cell under type; nullopt when
// no stop gives one.
using StopHeadway = ::StopHeadway;
std::optional<double> TripValue(const std::vector<StopHeadway> &headways, RegularityType type);

// What TripValue sums, stop by stop in the section's order: the same
// numbers give the same value, whether a trip's headways come at once or
// a stop at a time for a day of trips.
struct TripValueSums {
    double total = 0;   // irregularities, or squared headways
    double headways = 0; // the headways (waiting time)
    int count = 0;      // irregularities summed

    // Inline: added for every stop of a year of trips.
    void Add(int actual, int scheduled, RegularityType type)
    {
        if (type == RegularityType::ExpectedWaitingTime) {
            // A passenger arriving at random waits h / 2 of a headway h, and
            // falls into a headway as often as it is long.
            if (actual >= 0) {
                total += static_cast<double>(actual) * actual;
                headways += actual;
            }
            return;
        }
        if (actual < 0 || scheduled <= 0)
            return;
        const double irregularity = (actual - scheduled) * 100.0 / scheduled;
        total += type == RegularityType::SignedIrregularity ? irregularity : std::abs(irregularity);
        ++count;
    }
    std::optional<double> Value(RegularityType type) const;
};

// The values of a day's trips (TripValueSums::Value), worked out for the
// whole day at once where the collection loaded it (TripRegularity's day
// stage): by trip number, whether the trip runs through the section, and its
// value then.
struct DayTripValues : CollectDayWork {
    Qdb_handle day = nullptr; // the day and section they were worked out for
    int date = -1;
    int fromStop = -1, untilStop = -1;
    struct Value {
        bool through = false; // false: worked out when the trip comes
        std::optional<double> value;
    };
    std::vector<Value> trips;
};

// Every trip's sums of the day and section headways read last, by its index
// there, each taking the stops in the section's order.
void SumDay(DayHeadways &headways, RegularityType type, std::vector<TripValueSums> &sums);

// Ticks of one size (DrawLimitedTickMarker), row after row of heights (none
// where empty), each row's columns in order at their places: every date's
// ticks of the trips. On a canvas that may leave out strokes painted over, a
// tick with a later one of its column at its height is left out: that one
// covers the same pixels, and as the rest keep their order every pixel ends
// as the last tick over it leaves it. low .. high: the heights looked at so
// (a tick at any other is drawn).
void DrawDateTicks(Canvas &canvas, const std::vector<int> &places, const std::vector<std::optional<int>> &heights,
                   int size, int low, int high);

// One column: a scheduled trip of the reference day.
struct TripColumn {
    int trip = -1;              // its number on the reference day
    int departure = -1;         // MLT at the first stop of the section, seconds
    std::string text;           // that departure as hh:mm:ss, the column's heading
    double scheduledHeadway = -1; // mean over the section's stops, seconds; -1 none
    ColumnSums values;          // the values of its cells
    std::optional<double> fifty; // the 50 % row
};

class TripRegularity {
public:
    // table: the table to fill, null for one of its own. opener: how a run
    // of the caller's collection opens its reference day.
    explicit TripRegularity(TextTable *table = nullptr, ReferenceDayOpener opener = {});
    TripRegularity(const TripRegularity &) = delete;
    TripRegularity &operator=(const TripRegularity &) = delete;

    // FormShow's computation: clears the table, collects over input (trips
    // flagged dont_use_times refused) and fills the 50 % row. Without a
    // counted trip the columns come from the first selected day that opens.
    int Show(const CollectInput &input, RouteTolerance tolerance, CollectProgress *progress = nullptr);
    // The same with a collection of the caller's and its departure window (tests).
    int Show(const Devtab::TripCollection &collect, int earliestDeparture, int latestDeparture,
             RouteTolerance tolerance);

    // Builds the trip columns and scheduled headways from a day's timetable.
    void SetupTripColumns(Qdb_handle day, int fromStop, int untilStop);
    // The per-trip callback (the collector's protocol).
    int CollectRegDay(int collected, Qdb_handle day, int trip, int fromStop, int untilStop);
    // The work on each whole day that Show's collection does where it loads
    // the day (every trip's value); the callback gives the same without it.
    CollectDayStage &DayStage() { return stage_; }

    RegularityType type = RegularityType::AbsoluteIrregularity;

    const std::vector<TripColumn> &Columns() const { return columns_; }
    // The number of a data cell; nullopt for an empty one.
    std::optional<double> Value(int column, int row) const;
    // The date rows written (collection order of the dates).
    int DateRows() const { return numbers_->Rows(); }
    // The trip a data cell of the table belongs to: the number, on the date
    // of the cell's row, of the trip placed in the cell's column (whether or
    // not it gave a value); -1 where no trip of that date was placed there.
    // The date is read from the row's label, so the answer follows the row
    // when the table is sorted.
    int CellTrip(int column, int row) const;
    double LargestHeadway() const { return largestHeadway_; }

    void DrawImage(Canvas &canvas, const GraphView &view, bool onScreen, int left, int rightMargin, int width,
                   int top, int bottomMargin, int height);
    std::string Title(int tab) const;
    scaleinfo *Graph() const { return graph_.get(); }

    const TextTable &Table() const { return *table_; }
    TextTable &Table() { return *table_; }
    const DaysUsed &Summary() const { return summary_; }
    DaysUsed &Summary() { return summary_; }
    Qdb_handle ReferenceDay() const;
    const std::string &InfoLabel() const { return infoLabel_; }

private:
    int Collect(const Devtab::TripCollection &collect, const std::function<RouteDayPtr()> &firstDay);
    void ComputeStatistics();

    StatisticsRun run_;
    RouteDayPtr columnsDay_; // the day the columns came from without a counted trip
    TextTable ownTable_;
    TextTable *table_;
    DaysUsed summary_;
    std::string infoLabel_;
    RegularityType type_ = RegularityType::AbsoluteIrregularity; // of the last collection
    int earliest_ = 0, latest_ = 108000;                           // the departure window, seconds
    int firstTrip_ = 0, lastTrip_ = -1;                            // of the window on the columns' day
    double largestHeadway_ = 1.0;
    std::vector<TripColumn> columns_; // by table column - FIXED_COLS
    // The columns by departure (then column): where a trip's column is looked up.
    std::vector<std::pair<int, int>> columnsByDeparture_;
    // The cells' numbers, a row per date (collection order), a column per
    // trip column; the table shows them.
    std::shared_ptr<TableNumbers> numbers_ = std::make_shared<TableNumbers>();
    std::vector<int> rowDates_; // yyyymmdd of each date row
    // Per date row, per column: the number on that date of the trip placed
    // there, -1 none.
    std::vector<int> rowTrips_;
    DayHeadways headways_;      // of the day being collected
    // The stop records of the trip the callback had last (the handle and its
    // date together, since a closed day's memory may hold the next one).
    struct LastStops {
        Qdb_handle day = nullptr;
        int date = -1;
        int trip = -1;
        bool direct = false; // qdb_trip_stops gave stops
        qdb_stop_span stops;
    };
    LastStops lastOwn_;
    std::vector<StopHeadway> stopHeadways_; // of the trip being collected
    // The sums of every trip through the section on the day headways_ read
    // last (its reading dayValuesRead_), by its index there.
    std::vector<TripValueSums> dayValues_;
    unsigned dayValuesRead_ = 0;
    // Every trip's value of a whole day, for the regularity type of the run.
    class Stage : public CollectDayStage {
    public:
        explicit Stage(TripRegularity &window) : window_(window) {}
        std::unique_ptr<CollectDayWork> Prepare(Qdb_handle day, int fromStop, int untilStop) const override;
        void Take(Qdb_handle day, std::unique_ptr<CollectDayWork> work) override;
        RegularityType type = RegularityType::AbsoluteIrregularity; // set before a run, read by Prepare

    private:
        TripRegularity &window_;
    };
    Stage stage_{*this};
    std::unique_ptr<DayTripValues> staged_; // of the day being collected, null none
    std::unique_ptr<scaleinfo> graph_;
};

} // namespace RegDayTab
