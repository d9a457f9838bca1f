// Running sums of the section times collected per slot. A slot is a
// scheduled trip of the run's reference day, addressed by its trip number;
// a trip of a later day with the same number and timetable adds to it. The
// partitioning, attainability and gross-and-net windows keep one per series.
#pragma once

#include "graphs/Collector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct SlotSums {
    std::vector<std::int32_t> counts;          // section times collected per slot
    std::vector<double> SlotSum;               // their sum, seconds
    std::vector<double> SlotSumOfSquares;      // the sum of their squares, seconds squared
    std::vector<std::int32_t> SlotMaximum;     // the largest of them, seconds; valid while counts > 0

    SlotSums();

    // Sets every slot's count and sums to 0.
    void Clear();
    // Adds one section time (seconds) to a slot 0 .. MAX_COLLECT_TRIPS - 1.
    // Inline: a year of trips adds one or two each.
    void Add(int slot, std::int32_t seconds)
    {
        if (slot < 0 || slot >= MAX_COLLECT_TRIPS) {
            Outside();
            return;
        }
        const auto s = static_cast<std::size_t>(slot);
        if (counts[s] == 0) {
            SlotMaximum[s] = seconds;
            SlotSum[s] = 0;
            SlotSumOfSquares[s] = 0;
        } else if (seconds > SlotMaximum[s]) {
            SlotMaximum[s] = seconds;
        }
        SlotSum[s] += seconds;
        // In double: a 32-bit product overflows beyond 12.9 hours.
        SlotSumOfSquares[s] += static_cast<double>(seconds) * seconds;
        ++counts[s];
    }

private:
    static void Outside();
};
