// The available-data analysis over the generated sample company, checked
// against the generator's truth file read without the trip database: every
// day's codes (as a multiset, since the table numbers trips in the day's
// sorted order) and both percentages of every row.
#include "analysis/AvailableTab.h"
#include "SampleRouteFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using sampletest::DateLabel;

class AvailableSample : public sampletest::SampleRouteTest<11> {};

// Codes a truth trip as the table does: "--" when flags[0] is not 1, else a times digit ('0' when
// flags[2] is 1) and a passenger digit ('-' without counting, i.e. flags[1] not 1, else '0' when
// flags[3] is 1). Flags {1,1,1,0} give "01".
std::string TruthCode(const truth::Record &trip)
{
    const std::vector<int64_t> flags = truth::Ints(trip, "flags");
    if (flags.at(0) != 1)
        return "--";
    std::string code;
    code += flags.at(2) == 1 ? '0' : '1';
    code += flags.at(1) != 1 ? '-' : (flags.at(3) == 1 ? '0' : '1');
    return code;
}

TEST_F(AvailableSample, CodesAndPercentagesEqualTheTruthFlags)
{
    const std::vector<std::int32_t> dates = Weekdays();
    // Runs the whole check twice, once over the full stop range and once over the middle stops.
    for (const bool middle : {false, true}) {
        SCOPED_TRACE(middle ? "middle stops" : "whole route");
        const CollectInput input = Input(dates, false, middle);
        std::map<std::string, std::vector<std::string>> expected; // by date label
        int recognised = 0;
        for (const truth::Record &r : *records) {
            if (truth::Str(r, "type") != "trip" ||
                std::find(dates.begin(), dates.end(), truth::Int(r, "date")) == dates.end())
                continue;
            // A trip qualifies only if it starts at or before the input's first stop and ends at
            // or after its last.
            if (truth::Int(r, "first_stop") > input.firstStop || truth::Int(r, "last_stop") < input.lastStop)
                continue;
            expected[DateLabel(truth::Int(r, "date"))].push_back(TruthCode(r));
            // Collect returns the count of recognised trips only, those whose flags[0] is 1.
            recognised += truth::Ints(r, "flags").at(0) == 1;
        }
        ASSERT_FALSE(expected.empty());

        AvailableAnalysis analysis;
        EXPECT_EQ(analysis.Collect(input), recognised);
        const TextTable &table = analysis.Table();
        EXPECT_EQ(table.cell(0, 0), "Date \\ trip");
        // One row per date with at least one qualifying trip, after the fixed header rows.
        ASSERT_EQ(table.rowCount(), AVAILABLE_FIXED_ROWS + static_cast<int>(expected.size()));
        // Columns span FirstTrip through LastTrip inclusive, and the header shows trip numbers
        // counted from 1.
        ASSERT_EQ(table.colCount(), AVAILABLE_FIXED_COLS + analysis.LastTrip() - analysis.FirstTrip() + 1);
        EXPECT_EQ(table.cell(AVAILABLE_FIXED_COLS, 0), std::to_string(analysis.FirstTrip() + 1));
        EXPECT_EQ(table.cell(table.colCount() - 1, 0), std::to_string(analysis.LastTrip() + 1));
        bool someNotCounting = false, someRefused = false;
        for (int row = AVAILABLE_FIXED_ROWS; row < table.rowCount(); ++row) {
            const std::string label = table.cell(0, row);
            SCOPED_TRACE(label);
            ASSERT_EQ(expected.count(label), 1u);
            std::vector<std::string> want = expected[label];
            std::vector<std::string> got;
            for (int c = AVAILABLE_FIXED_COLS; c < table.colCount(); ++c)
                if (!table.cell(c, row).empty())
                    got.push_back(table.cell(c, row));
            // Sorting both sides compares the codes as multisets, so which column a code lands in
            // does not matter.
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want);

            // The percentages over the day's trips only, rounded half up.
            int times = 0, passengers = 0;
            // A '1' in the first place counts towards times and in the second towards passengers;
            // "1-" is a trip without counting and any '0' a refusal.
            for (const std::string &code : want) {
                times += code[0] == '1';
                passengers += code[1] == '1';
                someNotCounting |= code == "1-";
                someRefused |= code.find('0') != std::string::npos;
            }
            const AvailableShare share = analysis.ShareOfRow(row);
            EXPECT_EQ(share.cells, static_cast<int>(want.size()));
            EXPECT_EQ(share.times, times);
            EXPECT_EQ(share.passengers, passengers);
            const int n = static_cast<int>(want.size());
            // (count * 200 + n) / (2 * n) is count * 100 / n rounded half up: 14 of 16 gives 2816
            // / 32 = 88.
            EXPECT_EQ(AvailablePercent(share.times, n), (times * 200 + n) / (2 * n));
            EXPECT_EQ(AvailablePercent(share.passengers, n), (passengers * 200 + n) / (2 * n));
        }
        // The sample has vehicles without counting and trips flagged not to be used.
        EXPECT_TRUE(someNotCounting);
        EXPECT_TRUE(someRefused);
    }
}

TEST(AvailablePercent, RoundsHalfUpOverTheCellsOnly)
{
    struct Case {
        int count, cells, percent;
    };
    // 1 of 8 is 12.5 and rounds up to 13; zero cells give 0.
    for (const Case c : {Case{1, 3, 33}, Case{2, 3, 67}, Case{1, 8, 13}, Case{3, 8, 38}, Case{0, 5, 0},
                         Case{5, 5, 100}, Case{1, 200, 1}, Case{0, 0, 0}})
        EXPECT_EQ(AvailablePercent(c.count, c.cells), c.percent) << c.count << "/" << c.cells;
}

} // namespace
