// Homogeneous periods: RePartition turns the section times collected per slot
// into proposed timetable trip times (TTTs), in two ways side by side.
//
// - Attainability-based periods: runs of consecutive slots whose TTT every
//   slot makes with an attainability between the minimum and the maximum;
//   the period's TTT is the smallest step multiple that all its slots make.
// - Tolerance-based TTTs: a TTT is acceptable for a slot when it lies within
//   the tolerance of the slot's attainability time. For every candidate TTT
//   the runs of consecutive slots that accept it are measured and scored,
//   pruned by the absorb, merge and dissolve passes, and each slot takes the
//   candidate with the longest remaining run.
//
// It reads the sums (in the counting mode the day times kept beside the
// partition table) and writes table rows 2 to 5 and the label of row 5.
// It does not collect: the window calls it again after every change of its
// settings. No Qt; the window unit is PartTab.
#pragma once

#include "analysis/SlotSums.h"
#include "graphs/TableNumbers.h"
#include "graphs/TextTable.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int MAXTOLERANCE = 180; // seconds, the largest tolerance of the menu
constexpr int MINSTEP = 5;        // seconds, the finest trip-time step
// Candidate places per slot, enough for the finest step.
constexpr int MAX_CANDIDATES = 2 * MAXTOLERANCE / MINSTEP + 1;

// The partition table: fixed rows and what they hold, a slot per column.
constexpr int PART_FIXED_ROWS = 7;
constexpr int PART_ROW_DEPARTURE = 0;      // the slot's departure on the reference day
constexpr int PART_ROW_CURRENT_TTT = 1;    // the reference day's timetable trip time
constexpr int PART_ROW_ATTAINABILITY_TTT = 2;
constexpr int PART_ROW_TOLERANCE_TTT = 3;
constexpr int PART_ROW_MEDIAN = 4;         // the 50 % value
constexpr int PART_ROW_ATTAINABILITY = 5;  // the value at the attainability percentage
constexpr int PART_ROW_COUNTS = 6;         // trips per slot; the day rows follow
// The label of the counts row, the longest of the heading column.
inline const char *const PART_COUNTS_LABEL = "date\\number of trips";

// The partition window's own settings (none is stored).
struct PartitionSettings {
    double MinimumAttainability = 0.7;  // fraction
    double MaximumAttainability = 0.95; // fraction
    std::int32_t Tolerance = 90;        // seconds, at most MAXTOLERANCE
    bool AlgorithmAbsorb = true;
    bool AlgorithmMerge = true;
    bool AlgorithmDissolve = true;
};

// What else a RePartition reads: the run's slots and the values of the
// collection summary and settings at the time.
struct PartitionRun {
    int FirstSlot = 0;             // slots FirstSlot .. LastSlot, table column 1 + (slot - FirstSlot)
    int LastSlot = -1;
    std::int32_t Step = 60;        // TripTimeStepSize, seconds, at least MINSTEP
    float Attainability = 0.85f;   // da_Percentage, fraction
    bool Counting = false;         // da_PercentageCounting: percentiles counted from the table's values
    bool ShowTimesAsMMSS = false;  // rows 4 and 5 as m:ss
};

// The results, indexed by slot number. Times are seconds, -1 for none.
struct Partition {
    // Slots and the two sentinel places after the highest possible slot.
    static constexpr int PLACES = MAX_COLLECT_TRIPS + 2;

    std::vector<double> SlotMean;                    // -1.0 without values
    std::vector<double> SlotSDev;                    // 0 below two values
    std::vector<std::int32_t> MinAttainabilityTime;  // made by MinimumAttainability of the trips
    std::vector<std::int32_t> MaxAttainabilityTime;  // made by MaximumAttainability, never below the minimum's
    std::vector<std::int32_t> MinAttainabilityStep;  // MinAttainabilityTime rounded up to a step multiple
    std::vector<std::int32_t> MaxAttainabilityStep;  // MaxAttainabilityTime rounded down to a step multiple
    std::vector<std::int32_t> AttainabilityPeriodTTT;
    std::vector<std::int32_t> MedianTime;            // the 50 % value
    std::vector<std::int32_t> AttainabilityTime;     // the value at the run's attainability
    std::vector<std::int32_t> ToleranceLow;          // band of acceptable TTTs, step multiples
    std::vector<std::int32_t> ToleranceHigh;
    std::vector<std::int32_t> ToleranceTTT;          // the chosen tolerance-based TTT
    // Normal quantiles of the two attainability bounds, for the graph.
    float zmin = 0;
    float zmax = 0;

    // Candidate k of slot s stands for the TTT Candidate(s, k). RunTable: the
    // number of further consecutive slots after s that accept it, -1 when
    // absent or removed; ErrorTable: the squared difference between the
    // run's pooled attainability time and the TTT.
    std::vector<std::int32_t> RunTable; // MAX_COLLECT_TRIPS x MAX_CANDIDATES
    std::vector<double> ErrorTable;

    // Of the last RePartition: the step, the highest candidate index K and
    // the slot range.
    std::int32_t Step = 60;
    int K = 0;
    int FirstSlot = 0;
    int LastSlot = -1;

    Partition();

    std::int32_t &Run(int slot, int k) { return RunTable[Index(slot, k)]; }
    std::int32_t Run(int slot, int k) const { return RunTable[Index(slot, k)]; }
    double &Error(int slot, int k) { return ErrorTable[Index(slot, k)]; }
    double Error(int slot, int k) const { return ErrorTable[Index(slot, k)]; }
    // The TTT of candidate k of slot s.
    std::int32_t Candidate(int slot, int k) const;
    // The index of TTT v among slot's candidates; -1 when it is none of them.
    int CandidateIndex(int slot, std::int32_t v) const;

private:
    static std::size_t Index(int slot, int k)
    {
        return static_cast<std::size_t>(slot) * MAX_CANDIDATES + static_cast<std::size_t>(k);
    }
};

// Both partitionings of run's slots into partition, rows 2 to 5 of table.
// The counting mode reads the day times from dayTimes (a column per slot
// from the first, as the collection keeps them beside the table); counts of
// a slot must match the values of its column (a mismatch is a program error).
void RePartition(Partition &partition, const SlotSums &sums, const PartitionSettings &settings,
                 const PartitionRun &run, TextTable &table, const TableNumbers &dayTimes);

// The label of table row 5: "        %d%% value" with the attainability in
// whole percent.
std::string AttainabilityRowLabel(float attainability);

// Two steps of RePartition on their own. The sweep gives every slot
// firstSlot .. lastSlot the TTT of its attainability-based period from the
// slots' MinAttainabilityStep and MaxAttainabilityStep (a negative
// MinAttainabilityStep: too few values, the slot is passed over); the
// smoothing then gives a slot that forms a period of its own between two
// others one of its neighbours' TTTs.
void SweepAttainabilityPeriods(Partition &partition, int firstSlot, int lastSlot);
void SmoothAttainabilityPeriods(Partition &partition, int firstSlot, int lastSlot);
