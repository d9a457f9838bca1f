// Gross and net section times without their window: per scheduled trip
// (slot) of the departure window, the section time over the stop range as
// driven (gross) and without the part of each stop time beyond the
// allowance (net), with the 50 % value, the value at the attainability and
// the largest gross value, beside the trip time of the current timetable.
// It collects through the shared slot collection, two table columns per
// slot; the counting mode reads their columns of the numbers kept beside
// the table.
#pragma once

#include "analysis/SlotCollection.h"
#include "analysis/SlotSums.h"
#include "graphs/Canvas.h"
#include "graphs/Collector.h"
#include "graphs/Scaleinfo.h"

#include <memory>
#include <string>
#include <vector>

// The table's fixed rows (gross column, net column).
constexpr int GROSSNET_FIXED_ROWS = 4;
constexpr int GROSSNET_ROW_DEPARTURE = 0;    // departure | timetable trip time
constexpr int GROSSNET_ROW_TYPE = 1;         // "Gross" | "Net"
constexpr int GROSSNET_ROW_MEDIAN = 2;       // the 50 % values
constexpr int GROSSNET_ROW_ATTAINABILITY = 3; // the values at the attainability; the day rows follow

// The window's tabs.
constexpr int GROSSNET_TAB_SUMMARY = 0; // gross and net section times
constexpr int GROSSNET_TAB_ALL = 1;     // with every collected time
constexpr int GROSSNET_TAB_TABLE = 2;

struct GrossNetView {
    int tab = GROSSNET_TAB_SUMMARY;
    bool proportional = true;            // slots placed at their departure
    ZoomState *horizontalZoom = nullptr; // the window's zoom states, null for none
    ZoomState *verticalZoom = nullptr;
};

class GrossNetAnalysis {
public:
    // windowTable: the window grid's table, which the analysis fills (null: one of its own).
    explicit GrossNetAnalysis(TextTable *windowTable = nullptr);

    // The collection and the table of a showing. slotInput's end-stop
    // choice says where the section ends (and the timetable trip time
    // with it). Returns the number of trips used.
    int Show(const CollectInput &input, const SlotRunInput &slotInput, CollectProgress *progress = nullptr);

    // The per-trip callback of the collection.
    int CollectGrossNetTime(int collected, Qdb_handle day, int trip, int firstStop, int lastStop);

    std::string InfoLabel() const;
    std::string Title() const;
    // The cells shown as m:ss while showTimesAsMMSS is on: the values and
    // days of every slot column, and the timetable trip time beside each
    // departure.
    static bool IsTimeCell(int column, int row, bool showTimesAsMMSS);

    void DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height, const GrossNetView &view);
    scaleinfo *Graph() const { return graph_.get(); }

    TextTable &Table() { return collection.table; }
    const TextTable &Table() const { return collection.table; }

    SlotCollection collection;
    SlotSums gross; // its SlotMaximum is the largest gross time
    SlotSums net;
    // Per slot, seconds; -1.0 for none.
    std::vector<double> GrossMedian, NetMedian, GrossAttainable, NetAttainable;
    DaysUsed daysUsed;

private:
    void ComputeValues();
    std::unique_ptr<scaleinfo> graph_;
};
