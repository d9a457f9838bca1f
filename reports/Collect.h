// Data collection: the raw values of the fields of a field set for every
// collected trip at every stop of the selected stop range, in a table in one
// of four layouts, which the collection window shows and saves as
// tab-separated text.
//
// The field names are resolved against the vocabulary once, when a field set
// is taken (ResolveFieldSet), so that a run never meets an unknown name.
// Every value cell carries a key (index of the trip's day among the days that
// contributed, the summary's da_Dates, x 65536 + trip number), from which a
// cell leads the main window to its day and trip; a run with more days or a
// day with more trips than the key holds is refused with a message.
//
// A year of trips is tens of millions of cells. A run keeps its values as
// numbers: a stop's values four bytes each, a trip's once for all its stops,
// a stop's names and coordinates once per day (texts as indices of the run's
// texts); the table shows its cells from them (TableCells), and a cell's
// text is written only when the grid shows it, or when it is printed or
// saved. What a column's widest text can be is noted while the run goes.
//
// Texts from the base file (stop names, flag comments) are written with
// every control character replaced by a blank: a tab or a line break would
// split a row of the saved file.
#pragma once

#include "dbfiles/qdb.h"
#include "graphs/Collector.h"
#include "graphs/TextTable.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The Layout menu's radio items.
enum class CollectLayout {
    OneRowPerStop,    // a row per stop written, a column per field
    OneRowPerTrip,    // a row per stop of the range, the fields of each trip side by side
    OneColumnPerStop, // a column per stop written, a row per field
    OneColumnPerTrip, // a column per trip, the fields of each stop of the range one below the other
};

// The View menu's two radio groups.
enum class TimesFilter {
    Regardless, // "&Select trips regardless of time reliability status"
    Reliable,   // "Select trips with &reliable times": flag dont_use_times clear
    Unreliable, // "Select trips with &unreliable times"
};
enum class PassengersFilter {
    Regardless,       // "Select &trips regardless of passenger count status"
    WithoutCounts,    // "Select trips &without passenger counts"
    WithCounts,       // "Select trips with passenger counts regardl&ess of reliability"
    ReliableCounts,   // "Select trips with reliable passenger &counts"
    UnreliableCounts, // "S&elect trips with unreliable passenger counts"
};

// CollectRange values: the whole stop range, without its first stop,
// without its last stop.
constexpr int COLLECT_RANGE_FULL = 0;
constexpr int COLLECT_RANGE_EXCLUDE_FIRST = 1;
constexpr int COLLECT_RANGE_EXCLUDE_LAST = -1;

// The cell key packs the day index and the trip number into 16 bits each.
constexpr int COLLECT_KEY_FACTOR = 65536;
constexpr int COLLECT_MAX_KEY_DAYS = 65536;  // day indices 0 .. 65535
constexpr int COLLECT_MAX_KEY_TRIPS = 65536; // trip numbers 0 .. 65535

struct CollectOptions {
    CollectLayout layout = CollectLayout::OneRowPerStop;
    TimesFilter times = TimesFilter::Regardless;
    PassengersFilter passengers = PassengersFilter::Regardless;
    int range = COLLECT_RANGE_FULL; // CollectRange
};

// The index of each name in CollectFields (reports/FieldSet.h). False when a
// name is no field: message is "Error: unknown field (\"<name>\")" for the
// first such name (every unknown one, separated by line breaks), and ids is
// left as it was.
bool ResolveFieldSet(const std::vector<std::string> &names, std::vector<int> &ids, std::string &message);

// Where a cell leads: the day (yyyymmdd text from da_Dates) and the trip.
struct CollectCellKey {
    std::string date;
    int trip = -1;
};

class CollectCells; // a run's values, which the table shows (Collect.cpp)

class CollectTable {
public:
    // table: the table to fill (the window's grid holds it), null for one of its
    // own.
    explicit CollectTable(TextTable *table = nullptr);
    ~CollectTable();
    CollectTable(const CollectTable &) = delete;
    CollectTable &operator=(const CollectTable &) = delete;

    // The fields of the next runs, as indices of CollectFields. The table of
    // the last run keeps its own fields: its cells lead where they were
    // written, whatever set is taken after it.
    void SetFields(std::vector<int> ids);
    const std::vector<int> &Fields() const { return fields_; }

    // A showing's work: collects over input with options and shows what was
    // collected in the table (one data row and column when nothing was);
    // returns the trips written. The info label becomes "Data about %d
    // trip%s collected.".
    int Collect(const CollectInput &input, const CollectOptions &options, CollectProgress *progress = nullptr);

    // The per-trip callback (CollectAll): filters by the trip flags, then
    // keeps the trip's fields at every stop of the range, which Collect
    // shows in the table when the run is over. 1 written, 0 skipped, -1
    // abort (too many days or trips for the cell key).
    int CollectAll(int collectedSoFar, Qdb_handle day, int trip, int fromStop, int untilStop);

    // The grid row and column of the run's field f at the r-th stop written
    // in this run, p stops after the range's first, of the t-th trip written.
    int CollectRow(int f, int r, int p, int t) const;
    int CollectCol(int f, int r, int p, int t) const;

    // The key of a data cell, none for a fixed or empty cell.
    std::optional<std::uint32_t> CellKey(int col, int row) const;
    // The day and trip a data cell leads to, none for a fixed or empty cell.
    std::optional<CollectCellKey> CellTarget(int col, int row) const;

    // Texts at least as wide as every text of column col, its heading and
    // labels included, in a font whose ten digits share one width that a
    // minus sign does not exceed: the column's longest whole number written
    // as zeros, and each of its other texts once, its digits as zeros. What
    // the window fits the column's width to without measuring every cell.
    std::vector<std::string> WidthSamples(int col) const;

    TextTable &Table() { return *table_; }
    const TextTable &Table() const { return *table_; }
    const DaysUsed &Summary() const { return summary_; }
    DaysUsed &Summary() { return summary_; }
    const std::string &InfoLabel() const { return infoLabel_; }

private:
    // A run's start: no trip, no stop, no value yet, with the fields and layout to come.
    void StartRun();

    TextTable ownTable_;
    TextTable *table_;
    DaysUsed summary_;
    std::string infoLabel_;
    CollectOptions options_;
    std::vector<int> fields_; // of the next runs
    std::shared_ptr<CollectCells> run_; // the last run's values (the table shows them once it is over)
    // Of the run: the date of the day being written and its index.
    int lastDate_ = -1;
    int dayIndex_ = -1;
};
