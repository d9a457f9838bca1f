#include "analysis/SlotSums.h"

#include "app/ShowError.h"

#include <algorithm>

SlotSums::SlotSums()
    : counts(MAX_COLLECT_TRIPS, 0), SlotSum(MAX_COLLECT_TRIPS, 0.0), SlotSumOfSquares(MAX_COLLECT_TRIPS, 0.0),
      SlotMaximum(MAX_COLLECT_TRIPS, 0)
{
}

void SlotSums::Clear()
{
    std::fill(counts.begin(), counts.end(), 0);
    std::fill(SlotSum.begin(), SlotSum.end(), 0.0);
    std::fill(SlotSumOfSquares.begin(), SlotSumOfSquares.end(), 0.0);
    std::fill(SlotMaximum.begin(), SlotMaximum.end(), 0);
}

void SlotSums::Add(int slot, std::int32_t seconds)
{
    QUELBAR_ASSERT(slot >= 0 && slot < MAX_COLLECT_TRIPS, "SlotSums::Add");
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
