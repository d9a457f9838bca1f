// The store of accepted work for one line route, without its window: per
// scheduled trip the accepted section times between stops (from which the
// passing moments follow), the accepted timetable trip times (TTTs) of one
// route section, and the boundaries of the accepted homogeneous periods.
// The partition window writes periods and section times into it, the
// passing-moments window reads them and writes proposed times back. It lives
// in memory only; the text export writes what it holds.
//
// The store refers to its own copy of one day's base file (the store
// reference): its trips are the store's trips, its stops the store's stops.
// The table is the store's data itself: one row per trip below the heading
// row, the departure and the two TTT columns, then one column per stop whose
// cell is a code as text:
//
//   a number >= 0  the accepted time (seconds) of the section that ends at
//                  this stop and begins at the nearest earlier stop of the
//                  trip whose cell is not "-2" (or at its first stop)
//   "-1"           no time; every stop outside the trip keeps it
//   "-2"           the stop lies inside a longer section
//   "-3"           the trip's first stop (after a reset)
//
// Writers keep the layout: numbers end sections, a section's inner stops
// hold "-2". Operations whose preconditions fail are program errors
// (AssertCheck); callers check with IsValid and CheckTrip first.
#pragma once

#include "analysis/StatisticsRun.h"
#include "dbfiles/qdb.h"
#include "graphs/Canvas.h"
#include "graphs/Scaleinfo.h"
#include "graphs/TableGrid.h"
#include "graphs/TextTable.h"

#include <memory>
#include <string>
#include <vector>

constexpr int TTT_LAST = 1;            // TTT kinds 0 ("TTTA") and 1 ("TTTT")
constexpr int STORE_FIRST_ROW = 1;     // trip t is row STORE_FIRST_ROW + t
constexpr int STORE_FIRST_COLUMN = 3;  // stop s is column STORE_FIRST_COLUMN + s
constexpr int MAX_STORED_TIME = 30 * 3600;

// The stop cell codes.
constexpr int STORE_NO_TIME = -1;
constexpr int STORE_INSIDE_SECTION = -2;
constexpr int STORE_FIRST_STOP = -3;

// What a drawing of the store reads of its window.
struct StoreView {
    bool proportionalTrips = true; // "&Proportional spacing of trips": trips at their departure
    bool proportionalStops = false; // "Proportional &spacing of stops": stops at their distance
    ZoomState *horizontalZoom = nullptr;
    ZoomState *verticalZoom = nullptr;
};

// How the store's table shows a stop cell beyond the shared look: filled by
// its code (red: no time; aqua: inside a section, or a time that ends a
// longer section; else the window's colour), a time in m:ss (timesAsMMSS)
// or seconds, a code as an empty cell. Other cells keep the shared look.
void StoreCellLook(const TextTable &table, int col, int row, bool timesAsMMSS, CellLook &look);

class PassingMomentsStore {
    TextTable ownTable_; // the table when the window gives none

public:
    // windowTable: the window grid's table, which holds the store (null: one of its own).
    explicit PassingMomentsStore(TextTable *windowTable = nullptr);
    ~PassingMomentsStore();
    PassingMomentsStore(const PassingMomentsStore &) = delete;
    PassingMomentsStore &operator=(const PassingMomentsStore &) = delete;

    // Whether the store holds handle's line, route, stop layout (within the
    // tolerances) and timetable: the same trips with the same first and last
    // stops and departures. False without a reference.
    bool IsValid(Qdb_handle handle, RouteTolerance tolerance = RouteToleranceFromSettings()) const;
    // Nothing when IsValid(handle); otherwise a new private copy of handle's
    // day (a virtual route's file set to its date) becomes the reference and
    // the table is rebuilt empty. False, with a message naming the file, when
    // the copy cannot be loaded; the store is then as it was.
    bool SelectLineAndRoute(Qdb_handle handle);
    // Rebuilds the table from the reference: every stop cell "-1", each
    // trip's first stop "-3", only trip 0 a period start, no TTT section.
    void Reset();
    // Every period boundary cleared but trip 0's.
    void ClearBoundaries();

    Qdb_handle StoreReference() const { return reference_; }
    int Nth() const;
    // Whether trip exists and runs from fromStop or earlier to toStop or later.
    bool CheckTrip(int trip, int fromStop, int toStop) const;
    // The trip's scheduled departure at its first stop, -1 when missing.
    int Mlt(int trip) const;

    static std::string TttName(int kind);
    // The TTT of kind over fromStop .. toStop; a new section empties both TTT
    // columns of every trip first. time is -1 or 0 .. MAX_STORED_TIME.
    void SetTTT(int kind, int trip, int fromStop, int toStop, int time);
    // The trip's section fromStop .. toStop gets time (any value; -1 for
    // none): its inner stops "-2", toStop the time; an older section it cuts
    // into loses its inner stops on either side ("-2" back to "-1").
    void SetTrajectTime(int trip, int fromStop, int toStop, int time);
    // toTrip's stops fromStop .. toStop get fromTrip's cells.
    void CopyTimes(int fromTrip, int toTrip, int fromStop, int toStop);
    void SetModuleTime(int trip, int stop, int time);
    // The number of the trip's cell at stop; -1 when the trip does not run
    // there or the cell holds no number.
    int ModuleTime(int trip, int stop) const;
    void SetBoundary(int trip, bool value);
    // Whether trip begins a period: its boundary flag, or its cell at stop
    // differs from otherTrip's (a trip outside the store always differs).
    bool Boundary(int trip, int otherTrip, int stop) const;
    // The trip's time over fromStop .. toStop, -1 when a stop of it has none.
    int TrajectTime(int trip, int fromStop, int toStop) const;

    // The export's file name: line and route ID right-aligned in 8
    // characters each, blanks as "_", ".txt".
    std::string ExportFileName() const;
    // Writes the text export (through a temporary file and a rename); false
    // after a message naming the file when it fails, the old file as it was.
    bool SaveToFile(const std::string &fileName) const;
    // The text of the export.
    std::string ExportText() const;

    // The graph: every trip a line from its first to its last stop, one
    // segment per stop coloured by its cell. Nothing without a reference.
    void DrawGraph(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height, const StoreView &view);
    scaleinfo *Graph() const { return graph_.get(); }

    TextTable &table;
    int TTTFromStop = -1;
    int TTTToStop = -1;

private:
    std::string Cell(int trip, int stop) const;
    void SetCell(int trip, int stop, std::string text);
    void AssertTime(int time, const char *where) const;

    Qdb_handle reference_ = nullptr;
    std::vector<bool> periodBoundary_;
    std::unique_ptr<scaleinfo> graph_;
};
