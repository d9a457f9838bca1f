/*
 * Gives the per-slot running sums their storage. Each of the four vectors holds MAX_COLLECT_TRIPS
 * zeroed entries, Clear zeroes them again between runs, and Outside reports a slot that the inline
 * Add refuses.
 */
#include "analysis/SlotSums.h"

#include "basics/ShowError.h"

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

void SlotSums::Outside()
{
    AssertCheck(false, "slot >= 0 && slot < MAX_COLLECT_TRIPS", "SlotSums::Add", __FILE__, __LINE__);
}
