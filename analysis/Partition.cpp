/*
 * Turns the per-slot sums of section times into two proposals of timetable trip times per slot and
 * writes them to the partition table. RePartition checks its inputs and runs one Partitioner,
 * whose Run fills the Partition's per-slot vectors in a fixed order. First come each slot's
 * attainability bounds (normal quantiles of mean and deviation, or percentiles of the sorted day
 * times in the counting mode), then the sweep and smoothing into attainability periods. After that
 * come the tolerance bands, each candidate TTT's run length and error in RunTable and ErrorTable,
 * the optional absorb, merge and dissolve passes that clear entries, and the final choice per
 * slot. Each step reads what the one before wrote, so the order in Run must hold: Candidate needs
 * Step and ToleranceLow set, and the passes read RunTable as CandidateRuns left it.
 */
#include "analysis/Partition.h"

#include "basics/Settings.h"
#include "basics/ShowError.h"
#include "basics/TimeText.h"
#include "graphs/Statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Written as the lower end, with -1 as the upper end, of the two places after the last slot; that
// interval meets no interval whose lower end is not negative, because its upper end of -1 lies
// below that end, so the sweep closes its last period there.
constexpr std::int32_t SENTINEL_LOW = 99999;
// Upper end of the band of a slot without values; with a lower end of 0 such a slot accepts any
// candidate, so a run passes over it.
constexpr std::int32_t OPEN_BAND_HIGH = 999999999;

// The counting mode's two readings of a slot's day times, each with its own
// wording of the program errors, as they always had.
enum class Reading { Bounds, Band };

// The program errors of a column holding more or fewer values than counted.
void TooManyValues(int slot, std::int32_t count, int index, Reading reading)
{
    // Only the Bounds reading names an index; CountedValues passes the count itself as that index.
    if (reading == Reading::Bounds)
        ShowError(PROGRAM_ERROR, BOX_OK, "RePartition", "counts[%d] is too small (%d), index = %d. Please report this error",
                  slot, count, index);
    else
        ShowError(PROGRAM_ERROR, BOX_OK, "RePartition", "counts[%d] is too small (%d). Please report this error", slot,
                  count);
}

void TooFewValues(int slot, std::int32_t count)
{
    ShowError(PROGRAM_ERROR, BOX_OK, "RePartition", "counts[%d] is too large (%d). Please report this error", slot,
              count);
}

// A slot's day times as counted: values (its column of the day times kept
// beside the table, sorted); none (after the program error) when they are
// more or fewer than counted.
const std::vector<double> &CountedValues(const std::vector<double> &values, int slot, std::int32_t count,
                                         Reading reading)
{
    // Static, so the reference returned on a mismatch stays valid; an empty result makes the
    // callers leave the slot's times unwritten.
    static const std::vector<double> none;
    // The size is compared as a signed 64-bit value, so a negative count is not converted to a
    // huge unsigned number; it then counts as too many values.
    if (static_cast<std::int64_t>(values.size()) > count) {
        TooManyValues(slot, count, count, reading);
        return none;
    }
    if (static_cast<std::int64_t>(values.size()) < count) {
        TooFewValues(slot, count);
        return none;
    }
    return values;
}

// The values come sorted from DaySlotValues; their count is narrowed to int for Percentile.
double PercentileOf(const std::vector<double> &values, double p)
{
    return Percentile(values.data(), static_cast<int>(values.size()), p);
}

std::string TimeCell(std::int32_t seconds, bool showTimesAsMMSS)
{
    // A time of zero or below, including the -1 of none, shows as an empty cell.
    if (seconds <= 0)
        return std::string();
    return IntToTime(showTimesAsMMSS ? TIME_AS_MMSS : TIME_AS_SECONDS, seconds);
}

// An interval of step multiples [lo, hi] of the attainability sweep.
struct Interval {
    std::int32_t lo;
    std::int32_t hi;
};

// Closed intervals meet when they share at least one point: [600, 660] and [660, 720] meet at 660,
// and [600, 660] and [720, 780] do not.
bool Meet(Interval a, Interval b)
{
    return a.lo <= b.hi && b.lo <= a.hi;
}

// The result is a proper interval (lo <= hi) only when the two meet; for example, [600, 720] and
// [660, 780] give [660, 720].
Interval Intersect(Interval a, Interval b)
{
    return {std::max(a.lo, b.lo), std::min(a.hi, b.hi)};
}

// The passes over one run's partition; they share the slot range, the sums
// and the candidate tables.
class Partitioner {
public:
    // Holds references only, so every object passed in must outlive the Partitioner; RePartition
    // builds it and runs it in one statement.
    Partitioner(Partition &partition, const SlotSums &sums, const PartitionSettings &settings,
                const PartitionRun &run, TextTable &table, const TableNumbers &dayTimes)
        : p_(partition), sums_(sums), settings_(settings), run_(run), table_(table), dayTimes_(dayTimes),
          first_(run.FirstSlot),
          last_(run.LastSlot), step_(run.Step)
    {
    }

    void Run()
    {
        // Step and K go into the partition first: Candidate and CandidateIndex read them, and
        // every later pass calls those two.
        p_.Step = step_;
        // Twice the largest tolerance in steps: step 60 gives K = 6, so candidates 0..6 span 360
        // seconds; step 5 gives 72, the last of the MAX_CANDIDATES places.
        p_.K = 2 * (MAXTOLERANCE / step_);
        p_.FirstSlot = first_;
        p_.LastSlot = last_;
        k_ = p_.K;

        // The multiple of the deviation that the normal-mode attainability time and each run's
        // pooled time add to the mean.
        zc_ = InverseNormalDistribution(1 - static_cast<double>(run_.Attainability));
        // The bounds' quantiles are kept in single precision, and the bounds
        // are computed from those: in double a bound can fall on the other
        // side of a step.
        p_.zmin = static_cast<float>(InverseNormalDistribution(1 - settings_.MinimumAttainability));
        p_.zmax = static_cast<float>(InverseNormalDistribution(1 - settings_.MaximumAttainability));
        // All places start at -1, so slots outside the run and slots with too few values read as
        // having no bound; AttainabilityBounds overwrites only the slots it can compute.
        std::fill(p_.MinAttainabilityTime.begin(), p_.MinAttainabilityTime.end(), -1);
        std::fill(p_.MaxAttainabilityTime.begin(), p_.MaxAttainabilityTime.end(), -1);

        // The sweep reads the step bounds written here, and the smoothing then adjusts the periods
        // the sweep gave.
        AttainabilityBounds(p_.zmin, p_.zmax);
        SweepAttainabilityPeriods(p_, first_, last_);
        SmoothAttainabilityPeriods(p_, first_, last_);
        // Row 2 shows each slot's period TTT; a slot without trips stays empty even though the
        // sweep gave it a period.
        for (int s = first_; s <= last_; ++s)
            table_.setCell(Column(s), PART_ROW_ATTAINABILITY_TTT,
                           Count(s) == 0 ? std::string() : std::to_string(p_.AttainabilityPeriodTTT[Place(s)]));

        // The bands must exist before CandidateRuns, since every candidate is counted from
        // ToleranceLow.
        ToleranceBands();
        CandidateRuns();
        if (settings_.AlgorithmAbsorb)
            Absorb();
        if (settings_.AlgorithmMerge)
            Merge();
        // Dissolve runs only when Absorb is also switched on.
        if (settings_.AlgorithmDissolve && settings_.AlgorithmAbsorb)
            Dissolve();
        ChooseAndWrite();
    }

private:
    // Slot numbers index the per-slot vectors directly, not relative to first_, so the sentinel
    // places after last_ follow on from the slots.
    static std::size_t Place(int slot) { return static_cast<std::size_t>(slot); }
    // Column 0 holds the row labels, so slot first_ is column 1.
    int Column(int slot) const { return 1 + (slot - first_); }
    // The counting mode's day times of slot, each column sorted once for
    // both readings.
    const std::vector<double> &DaySlotValues(int slot, std::int32_t count, Reading reading)
    {
        // The cache is indexed relative to first_; dayTimes_ likewise holds a column per slot from
        // the first.
        std::vector<double> &values = sortedDayTimes_[static_cast<std::size_t>(slot - first_)];
        if (!sorted_[static_cast<std::size_t>(slot - first_)]) {
            // The column is sorted only on its first use, so the Bounds and Band readings share
            // one sorted copy.
            values = dayTimes_.SortedColumn(Column(slot) - 1);
            sorted_[static_cast<std::size_t>(slot - first_)] = true;
        }
        return CountedValues(values, slot, count, reading);
    }
    std::int32_t Count(int slot) const { return sums_.counts[Place(slot)]; }

    void AttainabilityBounds(float zmin, float zmax)
    {
        for (int s = first_; s <= last_; ++s) {
            const std::size_t i = Place(s);
            const std::int32_t n = Count(s);
            // The mean is -1.0 for a slot without values; the deviation needs at least two values
            // and is 0 below that.
            p_.SlotMean[i] = n > 0 ? sums_.SlotSum[i] / n : -1.0;
            p_.SlotSDev[i] = n >= 2 ? SDev(n, sums_.SlotSum[i], sums_.SlotSumOfSquares[i]) : 0.0;
            if (!run_.Counting) {
                if (n >= 2) {
                    // Normal approximation truncated to whole seconds: for example, a mean of 600,
                    // a deviation of 40 and zmin 0.5 give 620.
                    p_.MinAttainabilityTime[i] = static_cast<std::int32_t>(p_.SlotMean[i] + zmin * p_.SlotSDev[i]);
                    p_.MaxAttainabilityTime[i] = static_cast<std::int32_t>(p_.SlotMean[i] + zmax * p_.SlotSDev[i]);
                }
            } else {
                // Counting mode: the bounds are percentiles of the slot's sorted day times; on a
                // count mismatch both stay -1 and the slot has no bound.
                const std::vector<double> &values = DaySlotValues(s, n, Reading::Bounds);
                if (!values.empty()) {
                    p_.MinAttainabilityTime[i] =
                        static_cast<std::int32_t>(PercentileOf(values, settings_.MinimumAttainability));
                    p_.MaxAttainabilityTime[i] =
                        static_cast<std::int32_t>(PercentileOf(values, settings_.MaximumAttainability));
                }
            }
            // The step is taken as a double so the divisions below round in floating point, not by
            // integer division.
            const double step = step_;
            // Rounded up to a step multiple: 620 with step 60 gives ceil(10.33) * 60 = 660.
            p_.MinAttainabilityStep[i] =
                p_.MinAttainabilityTime[i] >= 0
                    ? static_cast<std::int32_t>(std::ceil(p_.MinAttainabilityTime[i] / step) * step)
                    : -1;
            // Rounded down: 700 with step 60 gives 660. Rounding the minimum up and the maximum
            // down can leave lo > hi, e.g. times 610..650 give steps 660..600.
            p_.MaxAttainabilityStep[i] =
                p_.MaxAttainabilityTime[i] >= 0
                    ? static_cast<std::int32_t>(std::floor(p_.MaxAttainabilityTime[i] / step) * step)
                    : -1;
            // The clamp comes after the step bounds, so MaxAttainabilityStep is still taken from
            // the unclamped time.
            if (p_.MaxAttainabilityTime[i] < p_.MinAttainabilityTime[i])
                p_.MaxAttainabilityTime[i] = p_.MinAttainabilityTime[i];
            p_.AttainabilityPeriodTTT[i] = -1;
        }
        // The time arrays of the two sentinel places get the same empty interval that the sweep
        // writes into the step arrays.
        for (int s = last_ + 1; s <= last_ + 2; ++s) {
            const std::size_t i = Place(s);
            p_.MinAttainabilityTime[i] = SENTINEL_LOW;
            p_.MaxAttainabilityTime[i] = -1;
        }
    }

    void ToleranceBands()
    {
        const std::int32_t tolerance = settings_.Tolerance;
        for (int s = first_; s <= last_; ++s) {
            const std::size_t i = Place(s);
            const std::int32_t n = Count(s);
            // A slot without values gets the open band, so every candidate run passes through it.
            if (n == 0) {
                p_.MedianTime[i] = -1;
                p_.AttainabilityTime[i] = -1;
                p_.ToleranceLow[i] = 0;
                p_.ToleranceHigh[i] = OPEN_BAND_HIGH;
            } else if (n == 1) {
                // With one value the sum is that value, and it serves as both the median and the
                // attainability time.
                p_.MedianTime[i] = static_cast<std::int32_t>(sums_.SlotSum[i]);
                p_.AttainabilityTime[i] = p_.MedianTime[i];
            } else if (run_.Counting) {
                // If the column's size does not match the count, MedianTime and AttainabilityTime
                // are left unwritten for this slot.
                const std::vector<double> &values = DaySlotValues(s, n, Reading::Band);
                if (!values.empty()) {
                    p_.MedianTime[i] = static_cast<std::int32_t>(PercentileOf(values, 0.5));
                    p_.AttainabilityTime[i] = static_cast<std::int32_t>(PercentileOf(values, run_.Attainability));
                }
            } else {
                // In normal mode the mean, truncated to whole seconds, stands for the median.
                p_.MedianTime[i] = static_cast<std::int32_t>(sums_.SlotSum[i] / n);
                p_.AttainabilityTime[i] = static_cast<std::int32_t>(
                    p_.MedianTime[i] + zc_ * SDev(n, sums_.SlotSum[i], sums_.SlotSumOfSquares[i]));
            }
            if (n > 0) {
                const std::int32_t time = p_.AttainabilityTime[i];
                // The band is the attainability time plus or minus the tolerance, the low end
                // rounded up and the high end down to steps: time 650, tolerance 90, step 60 give
                // (560 + 59) / 60 * 60 = 600 and 740 / 60 * 60 = 720.
                p_.ToleranceLow[i] = ((time - tolerance + step_ - 1) / step_) * step_;
                p_.ToleranceHigh[i] = ((time + tolerance) / step_) * step_;
            }
            // Every entry of the slot is reset, including slots without values, so runs and errors
            // from an earlier call never stay behind.
            for (int k = 0; k <= k_; ++k) {
                p_.Run(s, k) = -1;
                p_.Error(s, k) = 0;
            }
        }
    }

    bool Accepts(int slot, std::int32_t v) const
    {
        // Both ends are inclusive.
        return p_.ToleranceLow[Place(slot)] <= v && v <= p_.ToleranceHigh[Place(slot)];
    }

    // The entry of slot's table for TTT v; null when v is none of its places.
    std::int32_t *Entry(int slot, std::int32_t v)
    {
        // Candidate indices are counted from each slot's own band, so the same TTT has a different
        // k in different slots; CandidateIndex converts between them.
        const int k = p_.CandidateIndex(slot, v);
        return k < 0 ? nullptr : &p_.Run(slot, k);
    }

    // The nearest slot before slot with values, -1 when there is none.
    int PreviousWithData(int slot) const
    {
        // Slots without values are passed over.
        for (int q = slot - 1; q >= first_; --q)
            if (Count(q) > 0)
                return q;
        return -1;
    }

    void CandidateRuns()
    {
        for (int s = first_; s <= last_; ++s) {
            // A slot without values keeps every entry at -1, so it has no candidate of its own.
            if (Count(s) == 0)
                continue;
            for (int k = 0; k <= k_; ++k) {
                // Candidates rise by one step from the band's low end. With band 600..720 and step
                // 60, k = 0, 1 and 2 give 600, 660 and 720; k = 3 gives 780 and stops the loop, so
                // the entries beyond stay -1.
                const std::int32_t v = p_.Candidate(s, k);
                if (v > p_.ToleranceHigh[Place(s)])
                    break;
                std::int64_t n = 0;
                double sum = 0, squares = 0;
                int t = s;
                // v lies in s's own band, so the loop takes at least slot s and n is at least
                // Count(s) > 0; it then extends through every following slot that accepts v, slots
                // without values included.
                for (; t <= last_ && Accepts(t, v); ++t) {
                    n += Count(t);
                    sum += sums_.SlotSum[Place(t)];
                    squares += sums_.SlotSumOfSquares[Place(t)];
                }
                const double mean = sum / static_cast<double>(n);
                // A single value has no deviation, so its pooled time is the value itself;
                // otherwise the pooled mean plus zc_ times the pooled deviation.
                const double pooled = n == 1 ? mean : mean + zc_ * SDev(static_cast<int>(n), sum, squares);
                // The number of further slots: a run over s, s + 1 and s + 2 stores 2.
                p_.Run(s, k) = (t - s) - 1;
                // The squared distance between the run's pooled attainability time and the
                // candidate.
                p_.Error(s, k) = (pooled - v) * (pooled - v);
            }
        }
    }

    bool RunStartsHere(int s, int k) const
    {
        // Removed or absent entries (-1) never start a run.
        if (p_.Run(s, k) < 0)
            return false;
        const int q = PreviousWithData(s);
        // The entry starts a run when no earlier slot with values exists or the nearest one does
        // not accept v; otherwise it is the tail of a run that starts earlier.
        return q < 0 || !Accepts(q, p_.Candidate(s, k));
    }

    int FirstSlotOfRun(int s, int k) const
    {
        if (p_.Run(s, k) < 0)
            return -1;
        const std::int32_t v = p_.Candidate(s, k);
        // Walks back over slots without values, which accept everything, to the nearest slot with
        // values that rejects v; the run begins just after it, or at first_ when no slot rejects
        // v.
        for (int q = s - 1; q >= first_; --q) {
            if (Count(q) == 0)
                continue;
            if (!Accepts(q, v))
                return q + 1;
        }
        return first_;
    }

    void DeleteRun(int s, int k)
    {
        // A k of -1, as CandidateIndex returns for a TTT outside the slot's candidates, or an
        // entry that is already gone leaves everything unchanged.
        if (k < 0 || p_.Run(s, k) < 0)
            return;
        const std::int32_t v = p_.Candidate(s, k);
        // Every slot of the run holds an entry for v that describes a shorter tail of the same
        // run; all of them are cleared, from the run's end back to s.
        for (int t = s + p_.Run(s, k); t >= s; --t) {
            if (Count(t) == 0)
                continue;
            if (std::int32_t *entry = Entry(t, v))
                *entry = -1;
        }
    }

    // A run is removed where another candidate of its first slot runs
    // longer, or where the previous slot's run of another accepted TTT
    // reaches further.
    void Absorb()
    {
        for (int s = first_; s <= last_; ++s) {
            for (int k = 0; k <= k_; ++k) {
                // Only the first slot of each run is judged.
                if (!RunStartsHere(s, k))
                    continue;
                const int q = PreviousWithData(s);
                for (int j = 0; j <= k_; ++j) {
                    // Another candidate of the same slot runs longer (a removed one, at -1, never
                    // does).
                    bool longer = p_.Run(s, k) < p_.Run(s, j);
                    if (!longer && q >= 0) {
                        const std::int32_t v = p_.Candidate(s, j);
                        const std::int32_t *entry = Entry(q, v);
                        // The previous slot with values accepts candidate j's TTT and its entry
                        // for that TTT counts more further slots than this run does.
                        longer = Accepts(q, v) && entry && *entry > p_.Run(s, k);
                    }
                    if (longer) {
                        // One reason is enough: the run goes and the search over j stops.
                        DeleteRun(s, k);
                        break;
                    }
                }
            }
        }
    }

    // Of equally long runs that start and end at a clean boundary, those
    // fitting worse than another are removed.
    void Merge()
    {
        // The last slot is not looked at, since a run starting there has no further slot to end
        // on.
        for (int s = first_; s <= last_ - 1; ++s) {
            for (int k = 0; k <= k_; ++k) {
                if (!RunStartsHere(s, k))
                    continue;
                // e is the last slot of the run.
                const int e = s + p_.Run(s, k);
                bool clean = true;
                bool better = false;
                for (int j = 0; j <= k_ && clean; ++j) {
                    // The boundary is not clean when another present candidate of s continues a
                    // run from before s, or when any candidate at e runs on beyond e.
                    if ((p_.Run(s, j) >= 0 && !RunStartsHere(s, j)) || p_.Run(e, j) > 0) {
                        clean = false;
                        break;
                    }
                    // Another equally long run from s with a smaller error makes this one the
                    // worse fit.
                    if (j != k && p_.Run(s, j) == p_.Run(s, k) && p_.Error(s, j) < p_.Error(s, k))
                        better = true;
                }
                if (clean && better)
                    DeleteRun(s, k);
            }
        }
    }

    // At most one present candidate: the slot's TTT is as good as fixed. A
    // slot without values has none.
    bool Constrained(int slot) const
    {
        int present = 0;
        for (int j = 0; j <= k_; ++j)
            if (p_.Run(slot, j) >= 0)
                ++present;
        // A slot without values has no present entry and so counts as constrained.
        return present <= 1;
    }

    bool HoldsConstrained(int from, int until) const
    {
        for (int t = from; t <= until; ++t)
            if (Constrained(t))
                return true;
        return false;
    }

    // Runs that pass from before a boundary into the slot after it, where
    // the runs on both sides hold a constrained slot, are dissolved.
    void Dissolve()
    {
        // s stops three slots before last_.
        for (int s = first_; s < last_ - 2; ++s) {
            for (int k = 0; k <= k_; ++k) {
                // Runs of one slot (length 0) and tails of earlier runs are passed over.
                if (p_.Run(s, k) <= 0 || !RunStartsHere(s, k))
                    continue;
                // The run's further slots must hold a constrained slot.
                if (!HoldsConstrained(s + 1, s + p_.Run(s, k)))
                    continue;
                // u is the first slot after the run.
                const int u = s + p_.Run(s, k) + 1;
                if (u > last_)
                    continue;
                const std::int32_t vsk = p_.Candidate(s, k);
                for (int m = 0; m <= k_; ++m) {
                    // At u, only candidates that run on and hold a constrained slot among their
                    // further slots serve as the run after the boundary.
                    if (p_.Run(u, m) <= 0 || !HoldsConstrained(u + 1, u + p_.Run(u, m)))
                        continue;
                    for (int j = 0; j <= k_; ++j) {
                        // The other present candidates of u that continue a run from before u are
                        // the runs crossing the boundary.
                        if (j == m || p_.Run(u, j) < 0 || RunStartsHere(u, j))
                            continue;
                        const std::int32_t v = p_.Candidate(u, j);
                        // A crossing run with the same TTT as s's run is kept.
                        if (v == vsk)
                            continue;
                        const int r = FirstSlotOfRun(u, j);
                        // The crossing run is removed as a whole, from its first slot.
                        DeleteRun(r, p_.CandidateIndex(r, v));
                    }
                }
            }
        }
    }

    void ChooseAndWrite()
    {
        for (int s = first_; s <= last_; ++s) {
            const std::size_t i = Place(s);
            // Reset first, so a slot without values reads -1.
            p_.ToleranceTTT[i] = -1;
            if (Count(s) == 0) {
                table_.setCell(Column(s), PART_ROW_TOLERANCE_TTT, std::string());
            } else {
                // Candidate 0 is taken unless a later one within the band runs longer or, at equal
                // length, fits with a smaller error; a tie on both keeps the lower TTT. Removed
                // entries (-1) lose to any present one.
                int taken = 0;
                for (int k = 1; k <= k_ && p_.Candidate(s, k) <= p_.ToleranceHigh[i]; ++k)
                    if (p_.Run(s, k) > p_.Run(s, taken) ||
                        (p_.Run(s, k) == p_.Run(s, taken) && p_.Error(s, k) < p_.Error(s, taken)))
                        taken = k;
                p_.ToleranceTTT[i] = p_.Candidate(s, taken);
                table_.setCell(Column(s), PART_ROW_TOLERANCE_TTT, std::to_string(p_.ToleranceTTT[i]));
            }
            table_.setCell(Column(s), PART_ROW_MEDIAN, TimeCell(p_.MedianTime[i], run_.ShowTimesAsMMSS));
            table_.setCell(Column(s), PART_ROW_ATTAINABILITY, TimeCell(p_.AttainabilityTime[i], run_.ShowTimesAsMMSS));
        }
        // Column 0 of row 5 carries the label with the run's attainability.
        table_.setCell(0, PART_ROW_ATTAINABILITY, AttainabilityRowLabel(run_.Attainability));
    }

    Partition &p_;
    const SlotSums &sums_;
    const PartitionSettings &settings_;
    const PartitionRun &run_;
    TextTable &table_;
    const TableNumbers &dayTimes_;
    const int first_;
    const int last_;
    const std::int32_t step_;
    int k_ = 0;
    double zc_ = 0;
    // Sized from first_ and last_, which are declared and thus initialised before these members.
    std::vector<std::vector<double>> sortedDayTimes_ =
        std::vector<std::vector<double>>(static_cast<std::size_t>(last_ - first_ + 1));
    std::vector<bool> sorted_ = std::vector<bool>(static_cast<std::size_t>(last_ - first_ + 1));
};

} // namespace

// Runs of slots whose attainability bounds share a step multiple. A slot
// that does not fit is held as a candidate: when the next slot fits the
// current period again the odd one stays inside it; when the next one fits
// the odd one instead, a new period begins there. The sentinels after the
// last slot close the last period.
void SweepAttainabilityPeriods(Partition &p, int firstSlot, int lastSlot)
{
    // Slots index the partition's vectors directly.
    auto place = [](int slot) { return static_cast<std::size_t>(slot); };
    auto bounds = [&](int slot) -> Interval {
        return {p.MinAttainabilityStep[place(slot)], p.MaxAttainabilityStep[place(slot)]};
    };
    // Gives slots from..until the TTT of a closed period.
    auto give = [&](int from, int until, std::int32_t ttt) {
        for (int s = from; s <= until; ++s)
            p.AttainabilityPeriodTTT[place(s)] = ttt;
    };
    // Slots outside every period stay at -1.
    for (int s = firstSlot; s <= lastSlot; ++s)
        p.AttainabilityPeriodTTT[place(s)] = -1;
    for (int s = lastSlot + 1; s <= lastSlot + 2; ++s) {
        // Empty step intervals after the last slot; the sweep meets them as real slots and closes
        // its periods there.
        p.MinAttainabilityStep[place(s)] = SENTINEL_LOW;
        p.MaxAttainabilityStep[place(s)] = -1;
        p.AttainabilityPeriodTTT[place(s)] = -1;
    }
    int i = firstSlot;
    // Leading slots without bounds (a negative minimum step) are skipped.
    while (i <= lastSlot && p.MinAttainabilityStep[place(i)] < 0)
        ++i;
    if (i > lastSlot)
        return; // no slot has data: no periods
    // cur is the running intersection of the open period and cand the interval of the slot held as
    // a possible odd one; start and candStart are where each begins, and fill is the first slot
    // not yet given a TTT, so slots without bounds before a period take that period's TTT.
    Interval cur = bounds(i);
    Interval cand = cur;
    int start = i;
    int candStart = i;
    int fill = firstSlot;
    // The loop runs on through the two sentinels. For example, steps [600, 720], [660, 780] and
    // [600, 660] narrow cur to [660, 720] and then [660, 660]; the first sentinel becomes the held
    // slot, and the second closes the period, giving all three slots 660.
    for (++i; i <= lastSlot + 2; ++i) {
        // Slots without bounds are skipped inside the range; the sentinels never are.
        if (i <= lastSlot && p.MinAttainabilityStep[place(i)] < 0)
            continue;
        const Interval slot = bounds(i);
        // The slot fits the period, which narrows to the intersection; no odd slot is held any
        // longer.
        if (i == firstSlot + 1 || Meet(slot, cur)) {
            cur = Intersect(cur, slot);
            cand = slot;
            candStart = start;
        } else if (Meet(slot, cand) && !Meet(cand, cur)) {
            give(fill, candStart - 1, cur.lo);
            fill = candStart;
            cand = Intersect(cand, slot);
            cur = cand;
            start = candStart;
        } else if (!Meet(slot, cand) && !Meet(cand, cur)) {
            if (candStart != start) {
                give(fill, candStart - 1, cur.lo);
                fill = candStart;
                cur = cand;
                start = candStart;
            }
            cand = slot;
            candStart = i;
        } else {
            // The held slot still fits the period, so only the new slot is held from now on.
            cand = slot;
            candStart = i;
        }
    }
    // A window of one slot: the sentinel joins it and nothing closes its
    // period, so it takes the lower end of its own interval.
    if (firstSlot == lastSlot)
        p.AttainabilityPeriodTTT[place(firstSlot)] = p.MinAttainabilityStep[place(firstSlot)];
}

// A slot that is a period of its own between two others takes the nearer of
// its neighbours' TTTs: the smaller when it lies below both, else the larger.
void SmoothAttainabilityPeriods(Partition &p, int firstSlot, int lastSlot)
{
    std::vector<std::int32_t> &P = p.AttainabilityPeriodTTT;
    // Each window is three consecutive slots, with own in the middle; it works in place from left
    // to right, so a changed TTT serves as the next window's before.
    for (int s = firstSlot + 2; s <= lastSlot; ++s) {
        const std::int32_t before = P[static_cast<std::size_t>(s - 2)];
        const std::int32_t after = P[static_cast<std::size_t>(s)];
        std::int32_t &own = P[static_cast<std::size_t>(s - 1)];
        // A slot that shares its TTT with a neighbour belongs to that neighbour's period and is
        // left alone.
        if (before == own || own == after)
            continue;
        // Below both: 660, 600, 720 give min = 660. Otherwise the larger: 660, 780, 720 and 600,
        // 660, 720 both give 720.
        if (own < before && own < after)
            own = std::min(before, after);
        else
            own = std::max(before, after);
    }
}

// Every per-slot vector holds PLACES entries, so the two sentinel places after the highest slot
// always exist; the run and error tables hold MAX_CANDIDATES entries per slot.
Partition::Partition()
    : SlotMean(PLACES, -1.0), SlotSDev(PLACES, 0.0), MinAttainabilityTime(PLACES, -1), MaxAttainabilityTime(PLACES, -1),
      MinAttainabilityStep(PLACES, -1), MaxAttainabilityStep(PLACES, -1), AttainabilityPeriodTTT(PLACES, -1),
      MedianTime(PLACES, -1), AttainabilityTime(PLACES, -1), ToleranceLow(PLACES, 0),
      ToleranceHigh(PLACES, OPEN_BAND_HIGH), ToleranceTTT(PLACES, -1),
      RunTable(static_cast<std::size_t>(MAX_COLLECT_TRIPS) * MAX_CANDIDATES, -1),
      ErrorTable(static_cast<std::size_t>(MAX_COLLECT_TRIPS) * MAX_CANDIDATES, 0.0)
{
}

std::int32_t Partition::Candidate(int slot, int k) const
{
    const std::int32_t low = ToleranceLow[static_cast<std::size_t>(slot)];
    // Rounds the band's low end up to a step and adds k steps: low 610, step 60 and k = 2 give
    // (669 / 60 + 2) * 60 = 780. A slot without values, whose low end is 0, has k * Step.
    return ((low + Step - 1) / Step + k) * Step;
}

int Partition::CandidateIndex(int slot, std::int32_t v) const
{
    const std::int32_t offset = v - Candidate(slot, 0);
    // v must lie a whole, non-negative number of steps above candidate 0 and no more than K steps:
    // with candidate 0 at 600 and step 60, 780 gives index 3 and 690 gives -1.
    if (offset < 0 || offset % Step != 0 || offset / Step > K)
        return -1;
    return offset / Step;
}

std::string AttainabilityRowLabel(float attainability)
{
    char label[40];
    // snprintf cuts the text to fit the 40-byte buffer.
    std::snprintf(label, sizeof label, "        %d%% value", AttainabilityPercent(attainability));
    return label;
}

void RePartition(Partition &partition, const SlotSums &sums, const PartitionSettings &settings,
                 const PartitionRun &run, TextTable &table, const TableNumbers &dayTimes)
{
    QUELBAR_ASSERT(run.Step >= MINSTEP, "RePartition");
    QUELBAR_ASSERT(settings.Tolerance >= 0 && settings.Tolerance <= MAXTOLERANCE, "RePartition");
    QUELBAR_ASSERT(run.FirstSlot >= 0 && run.LastSlot < MAX_COLLECT_TRIPS, "RePartition");
    // An empty range gets only the row label; the partition is left as it was.
    if (run.LastSlot < run.FirstSlot) {
        table.setCell(0, PART_ROW_ATTAINABILITY, AttainabilityRowLabel(run.Attainability));
        return;
    }
    // The table needs column 0 plus one column per slot, and at least the fixed rows.
    QUELBAR_ASSERT(table.colCount() >= run.LastSlot - run.FirstSlot + 2 && table.rowCount() >= PART_FIXED_ROWS,
                   "RePartition");
    Partitioner(partition, sums, settings, run, table, dayTimes).Run();
}
