// The partition analysis over the generated sample company, checked against
// the generator's truth file read without the trip database: every day's
// section time of every slot, and every slot's 50 % value and attainability
// time, in both percentile modes and over two stop ranges.
#include "analysis/Part.h"
#include "graphs/Statistics.h"
#include "SampleRouteFixture.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using testing_support::MessageRecorder;

namespace {

using sampletest::Clock;
using sampletest::DateLabel;

// Both sides use this value: it goes to the slot run as adjustTDSA, and the truth sum subtracts it
// from each intermediate TCSA. A TCSA of 50 takes 30 off the net time, and one of 15 takes nothing
// off.
constexpr int ADJUST_TDSA = 20;

// The fixture supplies records, directory, Weekdays() and StopCount() used below.
class PartSample : public sampletest::SampleRouteTest<5> {};

// The net section times the truth file gives, by departure (the slot's
// row 0) and date label: the trips that run through first .. last, are
// recognised and not refused by their flags, arrive at the last stop with a plausible
// deviation and have their times.
std::map<std::string, std::map<std::string, int>> TruthSectionTimes(const std::vector<truth::Record> &records,
                                                                    const std::vector<std::int32_t> &dates,
                                                                    int first, int last)
{
    // The outer key is the departure clock, which matches row 0 of the slot columns. The inner key
    // is the date label, which matches column 0 of the day rows.
    std::map<std::string, std::map<std::string, int>> times;
    for (const truth::Record *trip : sampletest::OfferedTrips(records, dates, first, last)) {
        const truth::Record &r = *trip;
        const int64_t date = truth::Int(r, "date");
        auto at = [&r](const char *key, int stop) { return sampletest::At(r, key, stop); };
        // The departure is the trip's MLT at stop 0 whatever the section is, so trips in both stop
        // ranges share one slot key.
        const int64_t departure = truth::Ints(r, "MLT").at(0);
        if (departure < 0)
            continue;
        const int64_t arrival = at("MAA", last), planned = at("MAT", last);
        // If there is no arrival at the last stop, the trip is dropped. It is also dropped if it
        // has a plan and deviates from it by more than 10000 either way. Without a planned time
        // (negative), no deviation check is made.
        if (arrival < 0 || (planned >= 0 && (arrival - planned > 10000 || arrival - planned < -10000)))
            continue;
        const int64_t leave = at("MLA", first);
        if (leave < 0)
            continue;
        // The net time is arrival at last minus departure from first, less each intermediate
        // stop's TCSA above ADJUST_TDSA. For example, arrival 7200, leave 6000 and TCSAs 50 and 10
        // give 1200 - 30 = 1170.
        int64_t net = arrival - leave;
        for (int m = first + 1; m < last; ++m)
            if (at("TCSA", m) >= 0 && at("TCSA", m) - ADJUST_TDSA > 0)
                net -= at("TCSA", m) - ADJUST_TDSA;
        const std::string key = Clock(departure);
        // A slot cell holds one value per day, so two trips with the same departure on one date
        // would make the truth ambiguous.
        EXPECT_EQ(times[key].count(DateLabel(date)), 0u) << "two trips depart at " << key;
        times[key][DateLabel(date)] = static_cast<int>(net);
    }
    return times;
}

struct ModeCase {
    const char *name;
    bool counting;
    bool middleRange; // stops 2 .. n-3 (short turns pass through) or the whole route
};

// The four cases cross the two percentile modes with the two stop ranges.
const ModeCase modeCases[] = {
    {"calculated, whole route", false, false},
    {"counted, whole route", true, false},
    {"calculated, middle stops", false, true},
    {"counted, middle stops", true, true},
};

TEST_F(PartSample, EverySlotsValuesAgreeWithTheTruthFile)
{
    ASSERT_TRUE(records);
    const std::vector<std::int32_t> dates = Weekdays();
    ASSERT_GE(dates.size(), 10u);
    const int stops = StopCount();
    ASSERT_GE(stops, 12);
    for (const ModeCase &c : modeCases) {
        SCOPED_TRACE(c.name);
        CollectInput input;
        input.route.lineRouteDirectory = directory;
        // The directory's name carries the line code in its first 8 characters and the route code
        // in the next 8.
        const std::string code = std::filesystem::path(directory).filename().string();
        input.route.lineCode = code.substr(0, 8);
        input.route.routeCode = code.substr(8, 8);
        input.stopCount = stops;
        input.routeDate = dates.front();
        // With at least 12 stops, the middle range 2 .. stops-3 still spans at least 8 stops.
        input.firstStop = c.middleRange ? 2 : 0;
        input.lastStop = c.middleRange ? stops - 3 : stops - 1;
        input.dates = dates;
        input.usePercentageCounting = c.counting;
        SlotRunInput slotInput;
        slotInput.adjustTDSA = ADJUST_TDSA;

        PartAnalysis analysis;
        MessageRecorder recorder; // a missing arrival is asked about once; Yes is the default
        // The 85 matches the 0.85 percentile used for the attainability time below. The returned
        // count of trips used is compared with the truth's trip count at the end.
        const int used = analysis.Show(input, slotInput, 85, 60, false);
        const auto expected = TruthSectionTimes(*records, dates, input.firstStop, input.lastStop);

        const TextTable &table = analysis.Table();
        int compared = 0, slotsWithData = 0;
        // Each slot is found through its column, and its row-0 cell, the departure clock, looks up
        // the truth.
        for (int s = analysis.collection.FirstSlot; s <= analysis.collection.LastSlot; ++s) {
            const int column = analysis.collection.Column(s);
            const auto found = expected.find(table.cell(column, 0));
            const std::size_t count = analysis.sums.counts[static_cast<std::size_t>(s)];
            // A slot with no truth departure must have collected nothing.
            if (found == expected.end()) {
                EXPECT_EQ(count, 0u) << table.cell(column, 0);
                continue;
            }
            ++slotsWithData;
            const std::map<std::string, int> &byDay = found->second;
            ASSERT_EQ(count, byDay.size()) << table.cell(column, 0);
            std::vector<double> values;
            // Rows from PART_FIXED_ROWS on are days labelled in column 0. A day without a trip in
            // this slot must show an empty cell.
            for (int row = PART_FIXED_ROWS; row < table.rowCount(); ++row) {
                const auto day = byDay.find(table.cell(0, row));
                EXPECT_EQ(table.cell(column, row), day == byDay.end() ? "" : std::to_string(day->second));
                if (day != byDay.end())
                    values.push_back(day->second);
                ++compared;
            }
            ASSERT_EQ(values.size(), count);
            // 50 % value and attainability time from the truth's values.
            std::sort(values.begin(), values.end());
            int median, attainable;
            const int n = static_cast<int>(values.size());
            // A single value serves as both the 50 % value and the attainability time in either
            // mode.
            if (n == 1) {
                median = attainable = static_cast<int>(values[0]);
            } else if (c.counting) {
                median = static_cast<int>(Percentile(values.data(), n, 0.5));
                attainable = static_cast<int>(Percentile(values.data(), n, 0.85f));
            } else {
                // In calculated mode, the mean is truncated to int before the normal quantile
                // times the standard deviation is added, as the expected value is built.
                double sum = 0, squares = 0;
                for (double v : values) {
                    sum += v;
                    squares += v * v;
                }
                median = static_cast<int>(sum / n);
                attainable = static_cast<int>(median + InverseNormalDistribution(1 - static_cast<double>(0.85f)) * SDev(n, sum, squares));
            }
            EXPECT_EQ(analysis.partition.MedianTime[static_cast<std::size_t>(s)], median) << table.cell(column, 0);
            EXPECT_EQ(analysis.partition.AttainabilityTime[static_cast<std::size_t>(s)], attainable)
                << table.cell(column, 0);
        }
        // Every truth departure must have matched some slot.
        EXPECT_EQ(slotsWithData, static_cast<int>(expected.size()));
        // This keeps the test from passing with almost nothing compared.
        EXPECT_GT(compared, 1000);
        int truthTrips = 0;
        for (const auto &[key, byDay] : expected)
            truthTrips += static_cast<int>(byDay.size());
        EXPECT_EQ(used, truthTrips);
    }
}

} // namespace
