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
#pragma once

#include "graphs/Canvas.h"
#include "graphs/Collector.h"
#include "graphs/TextTable.h"

#include <map>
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

    // The graph inside the margins: tab 0 the coloured cells, tab 1 the
    // percentages per day (times and counts as marked).
    void DrawImage(Canvas &canvas, int tab, bool timesMarked, bool passengersMarked, int left, int rightMargin,
                   int width, int top, int bottomMargin, int height) const;
    static const char *Title(int tab);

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

    TextTable ownTable_{1, 1, AVAILABLE_FIXED_COLS, AVAILABLE_FIXED_ROWS};
    TextTable *table_;
    DaysUsed summary_;
    std::int32_t earliest_ = 0;
    std::int32_t latest_ = 0;
    int firstTrip_ = 0;
    int lastTrip_ = -1;
    std::vector<Day> days_;
};
