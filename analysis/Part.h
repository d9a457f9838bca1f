// The partition into homogeneous periods without its window: the collection
// of every slot's section time over the selected days (CollectSectionTime),
// the table that shows them, the proposed periods (RePartition) and the
// rules of the window's menus. The window unit PartTab shows it.
//
// The counted percentiles, the graph and a period's attainability read the
// section times kept as numbers beside the table.
#pragma once

#include "analysis/PassingMoments.h"
#include "analysis/Partition.h"
#include "analysis/SlotCollection.h"
#include "analysis/SlotSums.h"
#include "graphs/Canvas.h"
#include "graphs/Collector.h"
#include "graphs/Scaleinfo.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Menu values (the items' Tags, whole percent) of the attainability bounds
// and the attainability, in menu order. The last item of the minimum list
// and the first of the maximum list are hidden: they let the bounds follow
// a company attainability at either end of the lists.
inline constexpr std::array<int, 9> MINIMUM_ATTAINABILITY_TAGS = {50, 55, 60, 65, 70, 75, 80, 85, 90};
inline constexpr std::array<int, 10> MAXIMUM_ATTAINABILITY_TAGS = {70, 75, 80, 85, 90, 95, 96, 97, 98, 99};
inline constexpr std::array<int, 4> ATTAINABILITY_TAGS = {75, 80, 85, 90};

// What the attainability menus are set to for a company attainability:
// the Tags to check (nothing for a menu without a match).
struct AttainabilityMenuChoice {
    std::optional<int> minimum;       // the step just below the company attainability
    std::optional<int> maximum;       // the step just above
    std::optional<int> attainability; // the company attainability itself
};
AttainabilityMenuChoice AttainabilityMenusFor(int percent);

// The cells of the partition table shown as m:ss while showTimesAsMMSS is
// on: every slot cell below the departures but the counts.
bool PartIsTimeCell(int column, int row, bool showTimesAsMMSS);

// The window's tabs: two graphs, then the table.
constexpr int PART_TAB_ATTAINABILITY = 0; // periods by attainability bounds
constexpr int PART_TAB_TOLERANCE = 1;     // periods by tolerance
constexpr int PART_TAB_TABLE = 2;

// What a drawing reads of the window besides the analysis.
struct PartView {
    int tab = PART_TAB_ATTAINABILITY;
    bool proportional = true;            // "&Proportional spacing": slots placed at their departure
    ZoomState *horizontalZoom = nullptr; // the window's zoom states, null for none
    ZoomState *verticalZoom = nullptr;
    // The store whose accepted periods are drawn over the proposals; null
    // or holding another route or timetable: none.
    const PassingMomentsStore *store = nullptr;
    std::int32_t tripTimeStep = 60; // TripTimeStepSize: below 60 periods also show their time as m:ss
};

// What the mouse holds on the graph, from a press to its release.
struct PartDrag {
    int DragTrip = -1;         // the boundary's trip, or the first trip of the grabbed level's period; -1 none
    bool DragBoundary = false; // a boundary (sideways) or a level (up and down)
    int DragLevelFrom = -1;    // pixels: the grabbed level's span
    int DragLevelTo = -1;
    int DropTrip = -1;         // boundary: the trip before which it now stands; -1 until the mouse moves
    int DropLevel = -1;        // level: the time now chosen, seconds; -1 until the mouse moves
    int DragLinePixel = -1;    // the inverted line last drawn, -1 none
};

// How the partitioning is initialised in the store.
enum class InitialPeriods {
    Calculated,       // "&From calculated periods": the tab's proposed TTTs
    CurrentTimetable, // "From &current timetable": the timetable's TTTs
};

// A flat box around a period's level y from x1 to x2 in colour, with a
// thick pen: tripWidth capped at the width of "XXXX", minuteHeight at the
// trip width, both at least 8 pixels; the box reaches a quarter of each
// beyond x1 .. x2 and above and below y. An end outside visibleLeft ..
// visibleRight is left open, its lines stopping at that edge.
void DrawPeriodBracket(Canvas &canvas, int x1, int y, int x2, int tripWidth, int minuteHeight, int visibleLeft,
                       int visibleRight, Colour colour);

class PartAnalysis {
public:
    // windowTable: the window grid's table, which the analysis fills (null: one of its own).
    explicit PartAnalysis(TextTable *windowTable = nullptr);

    // The menu synchronisation at showing: the choice for the company
    // attainability percent, when it differs from the one the menus were
    // last set to (or they never were); nothing otherwise, so that the
    // user's choices survive showings while it stays the same.
    std::optional<AttainabilityMenuChoice> SynchroniseMenus(int companyPercent);

    // The collection and the table of a showing: collects every selected
    // trip's section time, sets the attainability to attainabilityPercent
    // (the checked item of the attainability menu, when there is one),
    // notes too few trips, computes the periods and writes the labels and
    // the counts. Returns the number of trips used.
    int Show(const CollectInput &input, const SlotRunInput &slotInput, std::optional<int> attainabilityPercent,
             std::int32_t tripTimeStep, bool showTimesAsMMSS, CollectProgress *progress = nullptr);

    // The per-trip callback of the collection.
    int CollectSectionTime(int collected, Qdb_handle day, int trip, int firstStop, int lastStop);

    // RePartition over the data of the last showing with the current
    // settings (the menu handlers).
    void Recompute(std::int32_t tripTimeStep, bool showTimesAsMMSS);

    // "Data about %d trip%s collected."
    std::string InfoLabel() const;

    // The graph of a graph tab inside the margins (x from left to width -
    // rightMargin, y from height - bottomMargin up to top): the collected
    // section times and the proposed periods of the tab. Nothing while a
    // collection runs or before one has found slots.
    void DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height, const PartView &view);
    // The graph object of the last drawing (the mouse turns pixels into
    // slots and times with it); null before the first.
    scaleinfo *Graph() const { return graph_.get(); }
    // The title of a graph tab.
    std::string Title(int tab) const;

    // "&Initialize partitioning": the store takes the reference day's route
    // (replaced unless it holds it already), its boundaries are cleared, and
    // every slot that covers the section gets both proposed TTTs and, as
    // its section time, the TTT that initial and the shown tab choose.
    // False when the store could not take the route (it said why).
    bool InitializePartitioning(PassingMomentsStore &store, InitialPeriods initial, int tab);

    // The mouse on the graph (pixels of the last drawing). MouseDown grabs
    // the nearest boundary or level of the accepted periods within 10
    // pixels; MouseMove follows it with an inverted line; MouseUp changes
    // the store and ends the grab (true when the store changed).
    bool MouseDown(const PassingMomentsStore &store, int x, int y);
    void DrawGrab(Canvas &canvas, const PassingMomentsStore &store);
    void MouseMove(Canvas &canvas, int x, int y, std::int32_t tripTimeStep);
    bool MouseUp(PassingMomentsStore &store);
    // "&Insert boundary" on a grabbed level: the period's second trip starts
    // a period; the grab ends.
    void InsertBoundary(PassingMomentsStore &store);
    const PartDrag &Drag() const { return drag_; }
    // The accepted period's attainability of level over slots first .. last:
    // the share of their collected times that make it; none without values.
    std::optional<double> PeriodAttainability(int first, int last, int level) const;

    TextTable &Table() { return collection.table; }
    const TextTable &Table() const { return collection.table; }

    PartitionSettings settings;
    bool useGrossTime = false; // the View item "Use gross times": else net times
    SlotCollection collection;
    SlotSums sums;
    Partition partition;
    DaysUsed daysUsed;

private:
    bool CoversSection(const PassingMomentsStore &store, int trip) const;
    int FirstStoredLevel(const PassingMomentsStore &store) const;
    int SlotPixel(int slot) const;
    int MidPixel(int slot) const; // halfway between slot - 1 and slot
    int AxisLeft() const;
    int AxisRight() const;
    int PeriodEnd(const PassingMomentsStore &store, int start) const;
    void DrawAcceptedPeriods(Canvas &canvas, const PassingMomentsStore &store, std::int32_t tripTimeStep);

    std::unique_ptr<scaleinfo> graph_;
    PartDrag drag_;
    bool menusPending_ = true;
    int menusPercent_ = -1;
};
