// Punctuality deviations without the window: how early or late the selected
// trips were against the timetable at every stop of the selected stretch
// (and, with detectors, every beacon between them). The per-trip callback
// fills a table of one row per trip and one or two columns per object and
// sums per object; the statistics rows (15 %, 50 %, 85 %) come from the sums
// or from the sorted columns; the drawing goes through Canvas.
//
// Two what-if modes take delays out: every delay between stops (TDMA), or
// only as much of it as a late vehicle could recover (conditional priority at
// traffic lights). A delay taken out at one stop shifts every later stop of
// the same trip.
//
// Deviations are whole seconds, positive for late.
#pragma once

#include "analysis/GraphView.h"
#include "analysis/ObjectRecords.h"
#include "analysis/StatisticsRun.h"
#include "graphs/TableNumbers.h"
#include "graphs/Canvas.h"
#include "graphs/Collector.h"
#include "graphs/Scaleinfo.h"
#include "graphs/TextTable.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Devtab {

// Which times the window uses at an object (Which).
constexpr int USE_ARRIVAL = 1;
constexpr int USE_DEPARTURE = 2;
constexpr int USE_ARRIVAL_AND_DEPARTURE = 3;

// The first radio group of the View menu.
enum DelayMode {
    DELAY_OBSERVED = 0,             // "Use observed times"
    DELAY_REMOVE_ALL = 1,           // "Remove all delays between stops"
    DELAY_CONDITIONAL_PRIORITY = 2, // "Predict effect of conditional priority"
};

// The second radio group of the View menu.
enum class TimesUsed {
    Mixed,               // departures at every stop, the arrival at the last
    Departure,
    Arrival,
    ArrivalAndDeparture, // two columns per stop
};

// The View menu's check marks that the collection reads (those of the
// drawing are in its GraphView).
struct ViewOptions {
    bool includeDetectors = false; // beacons as well as stops (a new collection)
    DelayMode delayMode = DELAY_OBSERVED;
    TimesUsed times = TimesUsed::Mixed;
};

// Which times are used at object (USE_*), lastObject being the stretch's last.
int Which(TimesUsed times, int object, int lastObject);

// Row 0 of a table with a column per used time of objects firstObject ..
// lastObject of day (columnsPerObject each, from firstColumn on): the
// object's short name with " A" over its arrival and " L" over its departure.
void WriteTimeHeadings(TextTable &table, Qdb_handle day, int kinds, TimesUsed times, int firstObject,
                       int lastObject, int firstColumn, int columnsPerObject);

// The table's fixed part: headers in row 0, the statistics in rows 1 to 3.
constexpr int FIXED_ROWS = 4;
constexpr int FIXED_COLS = 1;
constexpr int ROW_15 = 1;
constexpr int ROW_50 = 2;
constexpr int ROW_85 = 3;
// z of the calculated 15 % and 85 % rows.
constexpr double DEVIATION_Z = 1.04;
// Extremes of an object without trips.
constexpr int NO_EXTREME = 999999;

// Percentile rows of one kind of time at one object; empty without values.
struct PercentileRows {
    std::optional<int> p15, p50, p85;
};

// What the run summed at one object, of the times the table shows there
// (an arrival where only the departure is shown stays out).
struct ObjectStatistics {
    ColumnSums arrival;   // arrival deviations (after removed delays)
    ColumnSums departure; // departure deviations
    PercentileRows arrivalRows, departureRows;
    // Extremes as the graphs read them: NO_EXTREME without values.
    int ArrivalMinimum() const;
    int ArrivalMaximum() const;
    int DepartureMinimum() const;
    int DepartureMaximum() const;
};

// The window's tabs: three graphs, then the table.
constexpr int TAB_STATISTICS = 0;   // min, 15 %, mean, 85 %, max along the route
constexpr int TAB_ALL_TRIPS = 1;    // every trip with 15 %, mean and 85 %
constexpr int TAB_DISTRIBUTION = 2; // punctuality classes at the track bar's column
constexpr int TAB_TABLE = 3;

// One step of a deviation line at pixel x: a value (seconds) is drawn to
// from the previous point, or the pen moves there when there was none.
// previous (in/out) is 999999 when there is no previous point; an x off the
// bottom scale breaks the line, a value of 999999 is left out.
void DrawDeviationSegment(Canvas &canvas, scaleinfo &graph, int &previous, int x, int value);

// Where a click in a table cell moves the main window (SelectCell): the
// day and time of the row, the stop (a module rank) and the trip grid's
// column (4 PDAA for an arrival column, 6 PDLA for a departure column).
struct CellTarget {
    std::string dateText; // the row label
    std::string timeText; // the label from its 12th character on
    int stop = -1;
    int gridColumn = -1;
    int trip = -1; // not given
};
using ::TRIP_GRID_PDAA;
using ::TRIP_GRID_PDLA;

// Runs a collection: calls the callback for every trip as CollectData does
// and fills the summary; returns the trips counted.
using TripCollection = std::function<int(const CollectFunction &callback, DaysUsed &summary)>;

// The window's data and computations (the unit's variables).
class Deviations {
public:
    // table: the table to fill (a window's grid holds it; its fixed rows and
    // columns are set to the layout's), null for one of its own. opener: how
    // a run opens its reference day (see StatisticsRun); a run over a
    // collection input opens it from the input's route.
    explicit Deviations(TextTable *table = nullptr, ReferenceDayOpener opener = {});
    Deviations(const Deviations &) = delete;
    Deviations &operator=(const Deviations &) = delete;

    // FormShow's computation: clears the table, collects over input (trip
    // flags refused: dont_use_times), and fills the statistics rows. Returns
    // the trips counted. progress: as CollectTrips.
    int Show(const CollectInput &input, RouteTolerance tolerance, CollectProgress *progress = nullptr);
    // The same with a collection of the caller's (tests).
    int Show(const TripCollection &collect, RouteTolerance tolerance);

    // The per-trip callback (the collector's protocol).
    int CollectDeviation(int collected, Qdb_handle day, int trip, int from, int until);

    // Fills rows 1 to 3 from the sums or, when the summary says so, from the
    // sorted columns.
    void ComputeStatisticsRows();

    // Draws the graph of graphView.tab (DrawImage) with the punctuality
    // classes (PuncDevClasses, ascending, at least one) inside the margins:
    // x from left to width - rightMargin, y from height - bottomMargin up to
    // top. Nothing while a collection runs, without a reference day or for a
    // stretch of one object.
    void DrawImage(Canvas &canvas, const GraphView &graphView, const std::vector<std::int32_t> &punctualityClasses,
                   bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin, int height);
    bool Drawable() const;
    // The coordinate object of the last drawing; null before the first.
    scaleinfo *Graph() const { return graph_.get(); }

    // The target of a selected data cell; nullopt for a heading cell, a
    // label or without a reference day.
    std::optional<CellTarget> CellSelection(int column, int row) const;

    // True when the cell holds seconds to be shown as m:ss.
    bool IsTimeCell(int column, int row, bool showTimesAsMMSS) const;

    // The column of object o (its first one with two columns per stop).
    int ColumnOf(int object) const;
    // Which times are used at object under the current view.
    int Which(int object) const;

    // The track bar under the distribution graph: one position per column.
    int TrackBarPosition() const { return trackBarPosition_; }
    int TrackBarMaximum() const { return trackBarMaximum_; }
    void SetTrackBarPosition(int position);

    ViewOptions view;
    // Adds a trip's deviations one object at a time even where the processor
    // has AVX2 (tests of that way).
    bool withoutAvx2 = false;

    const TextTable &Table() const { return *table_; }
    TextTable &Table() { return *table_; }
    const DaysUsed &Summary() const { return summary_; }
    DaysUsed &Summary() { return summary_; }
    Qdb_handle ReferenceDay() const { return run_.ReferenceDay(); }
    int FirstObject() const { return firstObject_; }
    int LastObject() const { return lastObject_; }
    int Kinds() const { return kinds_; }
    int ColumnsPerStop() const { return columnsPerStop_; }
    int FirstDataColumn() const { return firstDataColumn_; }
    int FirstDataRow() const { return firstDataRow_; }
    // Statistics of object o (FirstObject() <= o <= LastObject()).
    const ObjectStatistics &Statistics(int object) const;
    // The run's numbers of the data cells, as the table shows them.
    const TableNumbers &Numbers() const { return *numbers_; }

private:
    int Collect(const TripCollection &collect);
    void SetUpRun(Qdb_handle day, int from, int until);
    void WriteHeaders(Qdb_handle day);
    // The trip's values at every object into the run's row and sums; InRow:
    // the objects' records are stops[0], stops[1], ... (ObjectRecords::Row).
    template <bool InRow>
    void TripValues(Qdb_handle day, int trip, int row, const stopinfo *stops);
    // The same for the usual run (observed times, one column per object,
    // departures up to plainSplit_ and arrivals after) over a trip whose
    // records lie in a row: two straight loops over the records.
    void PlainTripValues(int row, const stopinfo *stops);

    StatisticsRun run_;
    TextTable ownTable_;
    TextTable *table_;
    DaysUsed summary_;
    int kinds_ = QDB_MODULE;
    bool includeDetectors_ = false;
    DelayMode delayMode_ = DELAY_OBSERVED;
    int firstObject_ = 0;
    int lastObject_ = -1;
    int firstDataColumn_ = FIXED_COLS;
    int firstDataRow_ = FIXED_ROWS;
    int columnsPerStop_ = 1;
    int trackBarPosition_ = 0;
    int trackBarMaximum_ = 0;
    int setUps_ = 0;             // runs set up by a day of their own
    int runFirstStop_ = -1;      // the stop range of a run over an input; -1 for none
    int runLastStop_ = -1;
    std::vector<ObjectStatistics> statistics_; // by object - first object
    // Where each object's values go in the run's numbers and which times
    // are used there, laid out once a run; by object - first object.
    struct ObjectLayout {
        int column = 0; // counted from the first data column
        int which = USE_DEPARTURE;
    };
    std::vector<ObjectLayout> layout_;
    // What the run sums of one kind of time as it goes (statistics_ once it
    // is done), a column of each sum by object - first object: a trip adds
    // to neighbouring objects' sums side by side. Each sum goes as
    // RunningSums::Add takes it; the count in a double (exact far beyond a
    // year of trips), so that it is added with the others.
    struct ObjectSums {
        std::vector<double> count, sum, squares, minimum, maximum;
        void Reset(std::size_t objects);
        void Add(std::size_t at, double value)
        {
            count[at] += 1;
            sum[at] += value;
            squares[at] += value * value;
            minimum[at] = value < minimum[at] ? value : minimum[at];
            maximum[at] = value > maximum[at] ? value : maximum[at];
        }
        // What ColumnSums holds after the same values.
        ColumnSums Sums(std::size_t at) const;
    };
    ObjectSums arrivalSums_, departureSums_;
    // With one column per object, each in the object's own column: how many
    // objects from the first use their departure only, the rest using their
    // arrival only; -1 for any other layout.
    int plainSplit_ = -1;
    // The data cells' numbers and each row's label (date, departure at the
    // first stop), which the table shows once the run is done.
    std::shared_ptr<TableNumbers> numbers_ = std::make_shared<TableNumbers>();
    std::shared_ptr<TableLabels> labels_ = MakeTripRowLabels(TIME_AS_HHMMSS);
    ObjectRecords records_; // the trip being collected
    std::unique_ptr<scaleinfo> graph_;
};

} // namespace Devtab
