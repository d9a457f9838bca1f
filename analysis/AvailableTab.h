// Available data without its window: for every selected day and every trip
// of the stretch and departure window, whether the trip was recognised and
// whether its times and its passenger counts may be used, as a table of
// two-character codes (one row per day, one column per trip number), the
// share of usable times and counts per day, and the two graphs (coloured
// cells per day and trip; the daily percentages).
//
// Every trip is collected, also the ones not recognised or flagged not to be
// used: the window is there to show them. The columns cover the trip numbers
// of every day's qualifying trips; the table is written from the kept codes
// once the collection ends, so a later day with earlier trips only moves the
// start of the range.
//
// The graphs are drawn through the coordinate object over the run's first
// day: trip numbers across and date rows down on the cells tab, dates across
// and percentages up on the percentage tab, the header block of the run
// above, both zoom directions, and a legend in the band kept free at the top.
#pragma once

#include "analysis/GraphView.h"
#include "analysis/StatisticsRun.h"
#include "graphs/Canvas.h"
#include "graphs/Collector.h"
#include "graphs/Scaleinfo.h"
#include "graphs/TextTable.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

constexpr int AVAILABLE_FIXED_COLS = 1;
constexpr int AVAILABLE_FIXED_ROWS = 1;

// The legend: code character, colour, text.
struct AvailableLegendEntry {
    char code;
    Colour colour;
    const char *text;
};
inline constexpr AvailableLegendEntry AvailableLegend[3] = {
    {'-', clBlack, "Not observed"},
    {'1', 0xFF00, "OK"},
    {'0', RgbColour(192, 0, 0), "Don't use"},
};

// The graph tabs.
constexpr int AVAILABLE_TAB_CELLS = 0;
constexpr int AVAILABLE_TAB_PERCENTAGES = 1;
// The colours of the two percentage lines.
constexpr Colour AVAILABLE_TIMES_LINE = clBlack;
constexpr Colour AVAILABLE_PASSENGERS_LINE = 0xFF00;

// The usable share of one day row: non-empty cells, usable times and usable counts.
struct AvailableShare {
    int cells = 0;
    int times = 0;
    int passengers = 0;
};

// trunc(count x 100 / cells + 0.5); 0 without cells.
int AvailablePercent(int count, int cells);

class AvailableAnalysis {
public:
    // table: the window grid's table, which the analysis fills (null: one of its own).
    explicit AvailableAnalysis(TextTable *table = nullptr);

    // The two-character code of a trip from its flags: "--" not recognised;
    // else '0' or '1' for the times, then '-' (vehicle without counting),
    // '0' or '1' for the passenger counts.
    static std::string Code(Qdb_handle day, int trip);

    // A showing's work: clears the table, collects over input, writes the
    // table. Returns the number of recognised trips.
    int Collect(const CollectInput &input, CollectProgress *progress = nullptr);

    // The per-trip callback: 1 for a recognised trip, else -2 (the day is listed).
    int CollectAvailable(int collected, Qdb_handle day, int trip, int from, int until);

    // The share of a data row (from 1).
    AvailableShare ShareOfRow(int row) const;

    // The graph of view.tab inside the margins (left .. width - rightMargin,
    // top .. height - bottomMargin) of a canvas of width x height pixels:
    // the cells tab draws each day's row of trips, a box above its line for
    // the times and one below for the passenger counts in the colour of the
    // code, and the row's percentages right of the plot; the percentage tab
    // draws a step line per day for the usable times (when timesMarked) and
    // the usable passenger counts (when passengersMarked). Nothing while a
    // collection runs or without the run's first day; onScreen fits the zoom
    // scroll bars to the axes.
    void DrawImage(Canvas &canvas, const GraphView &view, bool timesMarked, bool passengersMarked, bool onScreen,
                   int left, int rightMargin, int width, int top, int bottomMargin, int height);
    static const char *Title(int tab);
    // The coordinate object of the last drawing, null before the first.
    scaleinfo *Graph() const { return graph_.get(); }
    // The run's first day, which the graph's scales refer to.
    Qdb_handle ReferenceDay() const { return run_.ReferenceDay(); }

    TextTable &Table() { return *table_; }
    const TextTable &Table() const { return *table_; }
    DaysUsed &Summary() { return summary_; }
    const DaysUsed &Summary() const { return summary_; }
    int FirstTrip() const { return firstTrip_; }
    int LastTrip() const { return lastTrip_; }
    int DayRows() const { return static_cast<int>(days_.size()); }

private:
    struct Day {
        int date = 0;
        std::map<int, std::string> codes; // by trip number
    };
    void WriteTable();

    void DrawCells(Canvas &canvas, scaleinfo &graph);
    void DrawPercentages(Canvas &canvas, scaleinfo &graph, bool timesMarked, bool passengersMarked);

    TextTable ownTable_{1, 1, AVAILABLE_FIXED_COLS, AVAILABLE_FIXED_ROWS};
    TextTable *table_;
    DaysUsed summary_;
    StatisticsRun run_;           // holds the run's first day
    std::unique_ptr<scaleinfo> graph_;
    std::int32_t earliest_ = 0;
    std::int32_t latest_ = 0;
    int firstTrip_ = 0;
    int lastTrip_ = -1;
    std::vector<Day> days_;
};
