// Homogeneous periods from collected section times: the attainability sweep
// and its smoothing on given bounds, the tolerance bands and candidates, the
// absorb, merge and dissolve passes on small hand-computed cases, both percentile
// modes and the program errors of a table that does not match its counts.
#include "analysis/Partition.h"
#include "graphs/Statistics.h"
#include "graphs/TableNumbers.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::MessageRecorder;
using testing_support::ProgramAborted;

namespace {

constexpr int NONE = -1;

// Slots with their collected times, day by day, kept beside the partition
// table, and the sums, as the collection leaves them.
class Periods {
public:
    // days[d][i]: the time of slot first + i on day d, NONE when not counted.
    Periods(int first, const std::vector<std::vector<int>> &days) : first_(first)
    {
        const int slots = days.empty() ? 0 : static_cast<int>(days.front().size());
        table.setColCount(slots + 1);
        table.setRowCount(PART_FIXED_ROWS + static_cast<int>(days.size()));
        table.setFixedRows(PART_FIXED_ROWS);
        dayTimes.Reset(slots);
        for (const std::vector<int> &day : days)
            AddDay(day, true);
        run.FirstSlot = first;
        run.LastSlot = first + slots - 1;
    }

    // One day: one time per slot.
    static Periods OneDay(int first, const std::vector<int> &times) { return Periods(first, {times}); }

    // A day's times kept beside the table, added to the sums or not.
    void AddDay(const std::vector<int> &times, bool counted)
    {
        const int row = dayTimes.AddRow();
        for (std::size_t i = 0; i < times.size(); ++i) {
            if (times[i] == NONE)
                continue;
            dayTimes.Set(static_cast<int>(i), row, times[i]);
            if (counted)
                sums.Add(first_ + static_cast<int>(i), times[i]);
        }
    }

    void Compute() { RePartition(partition, sums, settings, run, table, dayTimes); }

    std::string Row(int row, int slot) const { return table.cell(1 + slot - first_, row); }
    std::vector<std::string> RowTexts(int row) const
    {
        std::vector<std::string> texts;
        for (int s = run.FirstSlot; s <= run.LastSlot; ++s)
            texts.push_back(Row(row, s));
        return texts;
    }
    std::vector<int> Candidates(int slot) const
    {
        std::vector<int> present;
        for (int k = 0; k <= partition.K; ++k)
            if (partition.Run(slot, k) >= 0)
                present.push_back(partition.Candidate(slot, k));
        return present;
    }

    SlotSums sums;
    TableNumbers dayTimes;
    TextTable table{2, PART_FIXED_ROWS + 1, 1, PART_FIXED_ROWS};
    Partition partition;
    PartitionSettings settings;
    PartitionRun run;

private:
    int first_;
};

// ---- The attainability sweep and its smoothing --------------------------------

struct SweepCase {
    const char *name;
    std::vector<std::pair<int, int>> bounds; // per slot [A, B]; A -1: too few values
    std::vector<int> expected;
};

const SweepCase sweepCases[] = {
    {"odd slot between fitting ones is absorbed", {{600, 660}, {660, 720}, {780, 840}, {660, 720}}, {660, 660, 660, 660}},
    {"odd slot followed by a fitting one starts a period",
     {{600, 660}, {660, 720}, {780, 840}, {780, 900}},
     {660, 660, 780, 780}},
    {"second slot joins the first whatever its bounds", {{600, 600}, {900, 960}, {900, 960}}, {900, 900, 900}},
    {"slots without data take their period's TTT", {{-1, -1}, {600, 660}, {-1, -1}, {600, 720}, {-1, -1}},
     {600, 600, 600, 600, 600}},
    {"one slot alone takes the lower end of its interval", {{600, 720}}, {600}},
    {"no slot with data gives no periods", {{-1, -1}, {-1, -1}, {-1, -1}}, {-1, -1, -1}},
    {"two periods far apart", {{600, 660}, {600, 660}, {600, 660}, {900, 960}, {900, 960}, {900, 960}},
     {600, 600, 600, 900, 900, 900}},
    // The fourth slot meets the held third one only: the new period is the
    // intersection of both, so its TTT is the third slot's lower end.
    {"a switch intersects the held slot with the next", {{600, 660}, {660, 720}, {780, 840}, {720, 900}},
     {660, 660, 780, 780}},
    // The third slot, held, fits neither the first period nor the fourth
    // slot: closing makes it a period of its own, and the fourth starts the next.
    {"a close makes the held slot a period", {{600, 660}, {600, 660}, {780, 840}, {960, 1020}, {960, 1020}},
     {600, 600, 780, 960, 960}},
};

TEST(AttainabilitySweep, GivesEverySlotItsPeriodsLowestCommonStep)
{
    for (const SweepCase &c : sweepCases) {
        SCOPED_TRACE(c.name);
        Partition partition;
        const int first = 10;
        for (std::size_t i = 0; i < c.bounds.size(); ++i) {
            partition.MinAttainabilityStep[first + i] = c.bounds[i].first;
            partition.MaxAttainabilityStep[first + i] = c.bounds[i].second;
        }
        const int last = first + static_cast<int>(c.bounds.size()) - 1;
        SweepAttainabilityPeriods(partition, first, last);
        std::vector<int> periods(partition.AttainabilityPeriodTTT.begin() + first,
                                 partition.AttainabilityPeriodTTT.begin() + last + 1);
        EXPECT_EQ(periods, c.expected);
    }
}

struct SmoothCase {
    const char *name;
    std::vector<int> periods;
    std::vector<int> expected;
};

const SmoothCase smoothCases[] = {
    {"a low single slot takes the smaller neighbour", {660, 600, 720}, {660, 660, 720}},
    {"a high single slot takes the larger neighbour", {660, 780, 720}, {660, 720, 720}},
    {"between two equal neighbours", {660, 600, 660}, {660, 660, 660}},
    {"a single slot between higher and lower takes the larger", {720, 690, 660}, {720, 720, 660}},
    {"first and last slots are never smoothed", {600, 660, 660, 720}, {600, 660, 660, 720}},
    {"changes feed the next comparison", {600, 660, 720, 780}, {600, 720, 720, 780}},
};

TEST(AttainabilitySmoothing, GivesASingleSlotPeriodANeighboursTTT)
{
    for (const SmoothCase &c : smoothCases) {
        SCOPED_TRACE(c.name);
        Partition partition;
        std::copy(c.periods.begin(), c.periods.end(), partition.AttainabilityPeriodTTT.begin());
        SmoothAttainabilityPeriods(partition, 0, static_cast<int>(c.periods.size()) - 1);
        std::vector<int> smoothed(partition.AttainabilityPeriodTTT.begin(),
                                  partition.AttainabilityPeriodTTT.begin() + static_cast<long>(c.periods.size()));
        EXPECT_EQ(smoothed, c.expected);
    }
}

// ---- Tolerance bands and candidates -----------------------------------------------

struct BandCase {
    const char *name;
    int step;
    int tolerance;
    int time; // the slot's only value, which is its attainability time
    int low, high;
    int k; // highest candidate index
    std::vector<int> candidates;
};

std::vector<int> Multiples(int from, int to, int step)
{
    std::vector<int> values;
    for (int v = from; v <= to; v += step)
        values.push_back(v);
    return values;
}

const BandCase bandCases[] = {
    {"step 60, tolerance 90", 60, 90, 1234, 1200, 1320, 6, {1200, 1260, 1320}},
    {"step 5, tolerance 180: all 73 places", 5, 180, 1200, 1020, 1380, 72, Multiples(1020, 1380, 5)},
    {"step 30, tolerance 30 on a multiple", 30, 30, 900, 870, 930, 12, {870, 900, 930}},
    {"step 20, tolerance 50", 20, 50, 1001, 960, 1040, 18, {960, 980, 1000, 1020, 1040}},
};

TEST(ToleranceBands, HoldTheStepMultiplesWithinTheToleranceOfTheAttainabilityTime)
{
    for (const BandCase &c : bandCases) {
        SCOPED_TRACE(c.name);
        Periods periods = Periods::OneDay(3, {c.time});
        periods.run.Step = c.step;
        periods.settings.Tolerance = c.tolerance;
        periods.Compute();
        EXPECT_EQ(periods.partition.K, c.k);
        EXPECT_EQ(periods.partition.ToleranceLow[3], c.low);
        EXPECT_EQ(periods.partition.ToleranceHigh[3], c.high);
        EXPECT_EQ(periods.Candidates(3), c.candidates);
    }
}

// ---- The tolerance-based choice ---------------------------------------------------

struct ChoiceCase {
    const char *name;
    bool absorb, merge, dissolve;
    std::vector<int> times; // one day
    std::vector<std::string> expected;
    int tolerance = 90;
    float attainability = 0.85f;
};

// Step 60, tolerance 90, attainability 85 %. Bands of 1200, 1210: 1140 .. 1260;
// of 1330, 1340: 1260 .. 1380. 1260 runs through all four slots.
const ChoiceCase choiceCases[] = {
    {"all switches off: the longest raw run, ties by error", false, false, false, {1200, 1210, 1330, 1340},
     {"1260", "1260", "1320", "1320"}},
    {"absorb: the run from before reaches further", true, false, false, {1200, 1210, 1330, 1340},
     {"1260", "1260", "1260", "1260"}},
    {"equal runs of one slot: the smaller error", false, false, false, {1234}, {"1260"}},
    {"equal runs and equal errors: the lower TTT", false, false, false, {1230}, {"1200"}},
    {"all switches on", true, true, true, {1200, 1210, 1330, 1340}, {"1260", "1260", "1260", "1260"}},
    // Tolerance 60, 50 %: after absorbing, 1380 runs over slots 0 .. 2 and
    // 1260 over 3 .. 4, each run holding a slot with one candidate left;
    // 1320 runs from slot 2 into slot 3 across that boundary.
    {"without dissolve the crossing run stays", true, true, false, {1400, 1400, 1340, 1300, 1200},
     {"1380", "1380", "1320", "1260", "1260"}, 60, 0.5f},
    {"dissolve removes the run crossing the boundary", true, true, true, {1400, 1400, 1340, 1300, 1200},
     {"1380", "1380", "1380", "1260", "1260"}, 60, 0.5f},
    // Tolerance 90, 50 %: after absorbing, 1140 runs over slots 0 .. 2 and
    // 1200 over 2 .. 4; slots 1 and 4 keep one candidate each. After that
    // boundary, slot 3's run of 1200 came from before it, but it is the run
    // that holds slot 4 itself: dissolve passes over it, and it stays.
    {"dissolve passes over the run after the boundary itself", true, true, true, {1205, 1089, 1160, 1248, 1267},
     {"1140", "1140", "1200", "1200", "1200"}, 90, 0.5f},
};

TEST(ToleranceChoice, TakesTheCandidateWithTheLongestRemainingRun)
{
    for (const ChoiceCase &c : choiceCases) {
        SCOPED_TRACE(c.name);
        Periods periods = Periods::OneDay(0, c.times);
        periods.settings.AlgorithmAbsorb = c.absorb;
        periods.settings.AlgorithmMerge = c.merge;
        periods.settings.AlgorithmDissolve = c.dissolve;
        periods.settings.Tolerance = c.tolerance;
        periods.run.Attainability = c.attainability;
        periods.Compute();
        EXPECT_EQ(periods.RowTexts(PART_ROW_TOLERANCE_TTT), c.expected);
    }
}

TEST(ToleranceChoice, MergeRemovesEqualRunsThatFitWorse)
{
    // Two slots of 1234: 1200, 1260 and 1320 each run over both; 1260 fits best.
    for (bool merge : {false, true}) {
        SCOPED_TRACE(merge ? "merge" : "no merge");
        Periods periods = Periods::OneDay(0, {1234, 1234});
        periods.settings.AlgorithmAbsorb = false;
        periods.settings.AlgorithmMerge = merge;
        periods.Compute();
        const std::vector<int> expected = merge ? std::vector<int>{1260} : std::vector<int>{1200, 1260, 1320};
        EXPECT_EQ(periods.Candidates(0), expected);
        EXPECT_EQ(periods.Candidates(1), expected);
        EXPECT_EQ(periods.RowTexts(PART_ROW_TOLERANCE_TTT), (std::vector<std::string>{"1260", "1260"}));
    }
}

// Merge looks for a continuation at the end of a run: of the equal runs of
// 1200 and 1260 over all three slots, 1200 fits worse and goes; 1140, whose
// run ends at slot 1 where 1200 runs on, is given up on and stays.
TEST(ToleranceChoice, MergeChecksWhereTheRunEnds)
{
    Periods periods = Periods::OneDay(0, {1200, 1200, 1260});
    periods.settings.AlgorithmAbsorb = false;
    periods.settings.AlgorithmDissolve = false;
    periods.Compute();
    EXPECT_EQ(periods.Candidates(0), (std::vector<int>{1140, 1260}));
    EXPECT_EQ(periods.Candidates(1), (std::vector<int>{1140, 1260}));
    EXPECT_EQ(periods.Candidates(2), (std::vector<int>{1260, 1320}));
}

// A run starts where the nearest slot before it with values does not accept
// its TTT: an empty slot in between, which accepts every TTT, does not
// count. So merge works on the runs after the gap too.
TEST(ToleranceChoice, ARunStartsAcrossAnEmptySlot)
{
    Periods periods = Periods::OneDay(0, {1200, NONE, 1500, 1500});
    periods.settings.AlgorithmAbsorb = false;
    periods.settings.AlgorithmDissolve = false;
    periods.Compute();
    EXPECT_EQ(periods.Candidates(0), (std::vector<int>{1200}));
    EXPECT_EQ(periods.Candidates(2), (std::vector<int>{1500}));
    EXPECT_EQ(periods.Candidates(3), (std::vector<int>{1500}));
    EXPECT_EQ(periods.RowTexts(PART_ROW_TOLERANCE_TTT), (std::vector<std::string>{"1200", "", "1500", "1500"}));
}

TEST(ToleranceChoice, DissolveHasNoEffectWithoutAbsorb)
{
    std::vector<int> times;
    for (int i = 0; i < 40; ++i)
        times.push_back(1200 + (i * 37) % 300 + (i / 10) * 90);
    Periods with = Periods::OneDay(0, times);
    Periods without = Periods::OneDay(0, times);
    with.settings.AlgorithmAbsorb = without.settings.AlgorithmAbsorb = false;
    with.settings.AlgorithmDissolve = true;
    without.settings.AlgorithmDissolve = false;
    with.run.Step = without.run.Step = 30;
    with.Compute();
    without.Compute();
    EXPECT_EQ(with.RowTexts(PART_ROW_TOLERANCE_TTT), without.RowTexts(PART_ROW_TOLERANCE_TTT));
    EXPECT_EQ(with.partition.RunTable, without.partition.RunTable);
}

TEST(ToleranceChoice, SlotsWithoutValuesAcceptEveryTTTAndShowNothing)
{
    Periods periods = Periods::OneDay(5, {1200, NONE, 1210});
    periods.Compute();
    EXPECT_EQ(periods.RowTexts(PART_ROW_TOLERANCE_TTT), (std::vector<std::string>{"1200", "", "1200"}));
    EXPECT_EQ(periods.partition.ToleranceLow[6], 0);
    EXPECT_EQ(periods.partition.ToleranceHigh[6], 999999999);
    EXPECT_TRUE(periods.Candidates(6).empty());
    // The run of 1200 from slot 5 passes over the empty slot.
    EXPECT_EQ(periods.partition.Run(5, periods.partition.CandidateIndex(5, 1200)), 2);
}

// ---- Percentile modes and the table ---------------------------------------------------

TEST(RePartition, CountingModeTakesPercentilesOfTheTablesValues)
{
    Periods periods(0, {{100}, {400}, {200}, {300}});
    periods.run.Counting = true;
    periods.run.Attainability = 0.85f;
    periods.Compute();
    EXPECT_EQ(periods.Row(PART_ROW_MEDIAN, 0), "250");
    EXPECT_EQ(periods.Row(PART_ROW_ATTAINABILITY, 0), "390");
    // 70 % and 95 % of 100, 200, 300, 400.
    EXPECT_NEAR(periods.partition.MinAttainabilityTime[0], 330, 1);
    EXPECT_NEAR(periods.partition.MaxAttainabilityTime[0], 430, 1);
}

// Bounds that fall between step multiples: the lower one is rounded up, the
// upper one down, in both percentile modes.
TEST(RePartition, BoundsBetweenStepsRoundInward)
{
    // Counted: 70 % of 1000 .. 1300 is 1230, 95 % lies beyond the last half-step, 1330.
    Periods counted(0, {{1000}, {1100}, {1200}, {1300}});
    counted.run.Counting = true;
    counted.Compute();
    EXPECT_EQ(counted.partition.MinAttainabilityTime[0], 1230);
    EXPECT_EQ(counted.partition.MaxAttainabilityTime[0], 1330);
    EXPECT_EQ(counted.partition.MinAttainabilityStep[0], 1260);
    EXPECT_EQ(counted.partition.MaxAttainabilityStep[0], 1320);
    EXPECT_EQ(counted.Row(PART_ROW_ATTAINABILITY_TTT, 0), "1260");

    // Calculated: mean 1150, standard deviation 129.1: 1217.7 and 1362.4.
    Periods calculated(0, {{1000}, {1100}, {1200}, {1300}});
    calculated.Compute();
    EXPECT_EQ(calculated.partition.MinAttainabilityTime[0], 1217);
    EXPECT_EQ(calculated.partition.MaxAttainabilityTime[0], 1362);
    EXPECT_EQ(calculated.partition.MinAttainabilityStep[0], 1260);
    EXPECT_EQ(calculated.partition.MaxAttainabilityStep[0], 1320);
    EXPECT_EQ(calculated.Row(PART_ROW_ATTAINABILITY_TTT, 0), "1260");
}

// The bounds' normal quantiles are single-precision numbers, as the graph
// keeps them: on these times a bound in double precision lands a hair on
// the other side of a whole second, and of a step.
TEST(RePartition, BoundsUseSinglePrecisionQuantiles)
{
    // 70 %: 1451.0000001 (in double 1450.9999974), so the lower step at 10 s is 1460.
    Periods low(0, {{1200}, {1363}, {1531}});
    low.run.Step = 10;
    low.Compute();
    EXPECT_EQ(low.partition.zmin, static_cast<float>(InverseNormalDistribution(1 - 0.7)));
    EXPECT_EQ(low.partition.MinAttainabilityTime[0], 1451);
    EXPECT_EQ(low.partition.MinAttainabilityStep[0], 1460);
    EXPECT_EQ(low.Row(PART_ROW_ATTAINABILITY_TTT, 0), "1460");

    // A maximum of 80 %: 2319.9999928 (in double 2320.0000073), so the upper step at 20 s is 2300.
    Periods high(0, {{1200}, {1769}, {2435}});
    high.run.Step = 20;
    high.settings.MaximumAttainability = 0.8;
    high.Compute();
    EXPECT_EQ(high.partition.zmax, static_cast<float>(InverseNormalDistribution(1 - 0.8)));
    EXPECT_EQ(high.partition.MaxAttainabilityTime[0], 2319);
    EXPECT_EQ(high.partition.MaxAttainabilityStep[0], 2300);
}

TEST(RePartition, CalculatingModeTakesMeanAndNormalQuantile)
{
    Periods periods(0, {{100}, {400}, {200}, {300}});
    periods.run.Attainability = 0.85f;
    periods.Compute();
    // Mean 250, standard deviation 129.1; 85 % lies 1.036 deviations above.
    EXPECT_EQ(periods.Row(PART_ROW_MEDIAN, 0), "250");
    EXPECT_NEAR(periods.partition.AttainabilityTime[0], 383.8, 1.0);
    EXPECT_NEAR(periods.partition.MinAttainabilityTime[0], 250 + 0.5244 * 129.1, 1.0);
    EXPECT_NEAR(periods.partition.MaxAttainabilityTime[0], 250 + 1.6449 * 129.1, 1.0);
}

TEST(RePartition, OneDayInCalculatingModeGivesNoPeriodsButToleranceTTTs)
{
    Periods periods = Periods::OneDay(0, {1200, 1260, NONE});
    periods.Compute();
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(periods.partition.MinAttainabilityStep[s], -1);
    EXPECT_EQ(periods.RowTexts(PART_ROW_ATTAINABILITY_TTT), (std::vector<std::string>{"-1", "-1", ""}));
    EXPECT_EQ(periods.RowTexts(PART_ROW_TOLERANCE_TTT), (std::vector<std::string>{"1260", "1260", ""}));
    EXPECT_EQ(periods.RowTexts(PART_ROW_MEDIAN), (std::vector<std::string>{"1200", "1260", ""}));
}

TEST(RePartition, TimesAreShownAsMinutesAndSecondsWhenAsked)
{
    Periods periods = Periods::OneDay(0, {1234});
    periods.run.ShowTimesAsMMSS = true;
    periods.Compute();
    EXPECT_EQ(periods.Row(PART_ROW_MEDIAN, 0), "20:34");
    EXPECT_EQ(periods.Row(PART_ROW_ATTAINABILITY, 0), "20:34");
}

// Rows 4 and 5 show a value only when it is above 0.
TEST(RePartition, ASectionTimeOfZeroShowsNoValue)
{
    for (bool counting : {false, true}) {
        SCOPED_TRACE(counting ? "counted" : "calculated");
        Periods periods(0, {{0, 600}, {0, 600}});
        periods.run.Counting = counting;
        periods.Compute();
        EXPECT_EQ(periods.RowTexts(PART_ROW_MEDIAN), (std::vector<std::string>{"", "600"}));
        EXPECT_EQ(periods.RowTexts(PART_ROW_ATTAINABILITY), (std::vector<std::string>{"", "600"}));
    }
}

TEST(RePartition, RewritesTheAttainabilityLabel)
{
    Periods periods = Periods::OneDay(0, {1234});
    for (float attainability : {0.75f, 0.8f, 0.85f, 0.9f}) {
        periods.run.Attainability = attainability;
        periods.Compute();
        EXPECT_EQ(periods.table.cell(0, PART_ROW_ATTAINABILITY),
                  "        " + std::to_string(static_cast<int>(attainability * 100 + 0.01)) + "% value");
    }
}

TEST(RePartition, AttainabilityPeriodsFromSeveralDays)
{
    // Three days; slots 0, 1 make [660, 720] at 70 % and 95 % (step 60),
    // slots 2, 3 [960, 1020]: the odd third slot is confirmed by the fourth.
    Periods periods(0, {{540, 550, 840, 850}, {600, 600, 900, 900}, {700, 700, 1000, 1000}});
    periods.run.Counting = true;
    periods.Compute();
    EXPECT_EQ(periods.RowTexts(PART_ROW_ATTAINABILITY_TTT), (std::vector<std::string>{"660", "660", "960", "960"}));
}

struct MismatchCase {
    const char *name;
    std::vector<int> times; // the slot's day times, NONE for an empty cell
    int count;
    const char *message;
};

const MismatchCase mismatchCases[] = {
    {"more values than counted", {600, 610, 620}, 2, "counts[0] is too small (2), index = 2. Please report this error"},
    {"fewer values than counted", {600, NONE}, 2, "counts[0] is too large (2). Please report this error"},
};

TEST(RePartition, CountingModeStopsOnDayTimesThatDoNotMatchTheirCounts)
{
    for (const MismatchCase &c : mismatchCases) {
        SCOPED_TRACE(c.name);
        Periods periods = Periods::OneDay(0, {NONE});
        for (const int time : c.times)
            periods.AddDay({time}, false);
        for (int i = 0; i < c.count; ++i)
            periods.sums.Add(0, 600);
        periods.run.Counting = true;
        MessageRecorder recorder;
        try {
            periods.Compute();
            ADD_FAILURE() << "no program error";
        } catch (const ProgramAborted &aborted) {
            EXPECT_EQ(aborted.caption, "Program Error in RePartition");
            EXPECT_EQ(aborted.text, c.message);
        }
    }
}

} // namespace
