// Attainability of the timetable without its window: per scheduled trip
// (slot) of the departure window, the trip time over the stop range that
// 50, 70, 75, 80, 85 and 90 % of the collected trips make, beside the trip
// time of the current timetable. It collects through the shared slot
// collection, which keeps the collected times as numbers beside the table
// (the counting mode reads their slot columns). The trip time is always net: the part
// of each stop time between the end stops beyond the allowance is left out.
#pragma once

#include "analysis/SlotCollection.h"
#include "analysis/SlotSums.h"
#include "graphs/Canvas.h"
#include "graphs/Collector.h"
#include "graphs/Scaleinfo.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// The levels, in table row and drawing order, and their graph colours.
inline constexpr std::array<double, 6> AttainabilityLevels = {0.5, 0.7, 0.75, 0.8, 0.85, 0.9};
inline constexpr std::array<Colour, 6> AttainabilityLevelColours = {
    clBlack, RgbColour(0, 128, 128), RgbColour(128, 128, 0), RgbColour(0, 128, 0), clBlue, clRed};

// The table's fixed rows.
constexpr int FEAS_FIXED_ROWS = 8;
constexpr int FEAS_ROW_DEPARTURE = 0;   // the slot's departure on the reference day
constexpr int FEAS_ROW_TTT = 1;         // the reference day's timetable trip time, "NA" when missing
constexpr int FEAS_ROW_FIRST_LEVEL = 2; // one row per level; the day rows follow

// The level's percent as the table and the thick line compare it.
int LevelPercent(double level);

// What a drawing reads of the window besides the analysis.
struct FeasView {
    bool graphTab = true;                // the table tab draws the frame and the counts only
    bool proportional = true;            // slots placed at their departure
    float companyAttainability = 0.85f;  // its level's line is drawn thick
    ZoomState *horizontalZoom = nullptr; // the window's zoom states, null for none
    ZoomState *verticalZoom = nullptr;
};

class FeasAnalysis {
public:
    // windowTable: the window grid's table, which the analysis fills (null: one of its own).
    explicit FeasAnalysis(TextTable *windowTable = nullptr);

    // The collection and the table of a showing: every selected trip's trip
    // time, the level rows, and the notice of too few trips. slotInput's
    // end-stop choice plays no part. Returns the number of trips used.
    int Show(const CollectInput &input, const SlotRunInput &slotInput, CollectProgress *progress = nullptr);

    // The per-trip callback of the collection.
    int CollectTripTime(int collected, Qdb_handle day, int trip, int firstStop, int lastStop);

    // "Data about %d trip%s collected."
    std::string InfoLabel() const;
    static std::string Title();
    // The cells shown as m:ss while showTimesAsMMSS is on: every slot cell
    // below the departures (a text that is no whole number stays as it is).
    static bool IsTimeCell(int column, int row, bool showTimesAsMMSS);

    // The graph inside the margins; nothing while a collection runs or
    // before one has found collection.
    void DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height, const FeasView &view);
    scaleinfo *Graph() const { return graph_.get(); }

    TextTable &Table() { return collection.table; }
    const TextTable &Table() const { return collection.table; }

    SlotCollection collection;
    SlotSums sums;
    // Per level, per slot: the trip time made by that share of the trips, seconds; -1.0 for none.
    std::array<std::vector<double>, AttainabilityLevels.size()> TripTimeLevels;
    DaysUsed daysUsed;

private:
    void ComputeLevels();
    std::unique_ptr<scaleinfo> graph_;
};
