// The partition into homogeneous periods without its window: the collection
// of every slot's section time over the selected days (CollectSectionTime),
// the table that stores them, the proposed periods (RePartition) and the
// rules of the window's menus. The window unit PartTab shows it.
//
// The table is the store of the collected data, not only its display: the
// counted percentiles read the slot columns back.
#pragma once

#include "analysis/Partition.h"
#include "analysis/SlotCollection.h"
#include "analysis/SlotSums.h"
#include "graphs/Collector.h"

#include <array>
#include <cstdint>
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

class PartAnalysis {
public:
    PartAnalysis();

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

    TextTable &Table() { return slots.table; }
    const TextTable &Table() const { return slots.table; }

    PartitionSettings settings;
    bool useGrossTime = false; // the View item "Use gross times": else net times
    SlotCollection slots;
    SlotSums sums;
    Partition partition;
    DaysUsed daysUsed;

private:
    bool menusPending_ = true;
    int menusPercent_ = -1;
};
