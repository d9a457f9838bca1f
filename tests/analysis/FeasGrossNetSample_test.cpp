// The attainability and gross-and-net analyses over the generated sample
// company, checked against the generator's truth file read without the trip
// database: every day's trip time of every slot, the six attainability
// times, and the gross and net 50 % and attainability values, in both
// percentile modes; the gross and net times also with the section ending at
// the departure from the last stop.
#include "analysis/FeasTab.h"
#include "analysis/GrossNetTab.h"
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

// The allowance is passed to both analyses as adjustTDSA and subtracted from each stop's TCSA in
// SectionTimesFromTruth, so the expected net times use the same rule; a TCSA of 30 takes 10 s off
// the net time.
constexpr int ADJUST_TDSA = 20;

// The tests take records, Weekdays() and Input() from this base.
class FeasGrossNetSample : public sampletest::SampleRouteTest<7> {};

// The gross and net section times of one trip; the net time is the gross time less the stop time
// beyond the allowance.
struct GrossNet {
    int gross = 0;
    int net = 0;
};
// Section times by departure (row 0 of the slot) and date label.
using TruthTimes = std::map<std::string, std::map<std::string, GrossNet>>;

// The section times the truth file gives: the trips that run through first
// .. last, are not refused by their flags, arrive at the last stop with a
// plausible deviation and have the times the section needs. With
// toDeparture the section ends at the departure from the last stop, whose
// excess stop time then also leaves the net time.
TruthTimes SectionTimesFromTruth(const std::vector<truth::Record> &records, const std::vector<std::int32_t> &dates,
                                 int first, int last, bool toDeparture)
{
    TruthTimes times;
    for (const truth::Record *trip : sampletest::OfferedTrips(records, dates, first, last)) {
        const truth::Record &r = *trip;
        const int64_t date = truth::Int(r, "date");
        auto at = [&r](const char *key, int stop) { return sampletest::At(r, key, stop); };
        // The slot is keyed by the Clock text of MLT[0], which is matched against the table's
        // departure row; a trip with a negative (missing) departure is left out.
        const int64_t departure = truth::Ints(r, "MLT").at(0);
        if (departure < 0)
            continue;
        const int64_t arrival = at("MAA", last), planned = at("MAT", last);
        // A missing arrival at the last stop drops the trip, and so does an arrival more than
        // 10000 away from a known planned time in either direction; a missing planned time alone
        // does not drop it.
        if (arrival < 0 || (planned >= 0 && (arrival - planned > 10000 || arrival - planned < -10000)))
            continue;
        const int64_t leave = at("MLA", first);
        const int64_t end = toDeparture ? at("MLA", last) : arrival;
        if (leave < 0 || end < 0)
            continue;
        // The net time starts equal to the gross time and loses the excess stop time at the stops
        // inside the section.
        GrossNet value;
        value.gross = static_cast<int>(end - leave);
        value.net = value.gross;
        for (int m = first + 1; m <= last; ++m) {
            // The last stop's stop time lies inside the section only when the section ends at its
            // departure, so without toDeparture the loop stops before it.
            if (m == last && !toDeparture)
                break;
            // A missing (negative) TCSA, or one at or below the allowance, takes nothing off; a
            // TCSA of 30 with an allowance of 20 takes 10 s.
            if (at("TCSA", m) >= 0 && at("TCSA", m) - ADJUST_TDSA > 0)
                value.net -= static_cast<int>(at("TCSA", m) - ADJUST_TDSA);
        }
        const std::string key = Clock(departure);
        // Each slot and day must come from one trip; a second trip is reported and then replaces
        // the first.
        EXPECT_EQ(times[key].count(DateLabel(date)), 0u) << "two trips depart at " << key;
        times[key][DateLabel(date)] = value;
    }
    return times;
}

// The value made by share p of sorted values: counted, or from mean and
// standard deviation (only the 50 % value for a single value in the
// attainability window's way; -1 for none).
double Level(const std::vector<double> &sorted, double p, bool counting)
{
    const int n = static_cast<int>(sorted.size());
    // -1 stands for "no value" and becomes an empty cell through Cell.
    if (n == 0)
        return -1;
    // Counted mode takes the percentile of the sorted values directly.
    if (counting)
        return Percentile(sorted.data(), n, p);
    double sum = 0, squares = 0;
    for (double v : sorted) {
        sum += v;
        squares += v * v;
    }
    const double mean = sum / n;
    if (p == 0.5)
        return mean;
    // Other shares need at least two values. With values 380, 440 and 500 and p = 0.9, the mean is
    // 440, SDev is 60 and the factor is about 1.28, which gives about 516.8.
    return n > 1 ? mean + InverseNormalDistribution(1 - p) * SDev(n, sum, squares) : -1;
}

std::string Cell(double value)
{
    // The cast truncates, so 516.8 is written as "516"; any negative value gives an empty string.
    return value >= 0 ? std::to_string(static_cast<long long>(value)) : std::string();
}

// counting chooses counted percentiles over mean and standard deviation; middleRange is passed to
// Input along with it.
struct ModeCase {
    const char *name;
    bool counting;
    bool middleRange;
};

// Both tests loop over these four combinations, and each one is named in the trace of a failure.
const ModeCase modeCases[] = {
    {"calculated, whole route", false, false},
    {"counted, whole route", true, false},
    {"calculated, middle stops", false, true},
    {"counted, middle stops", true, true},
};

TEST_F(FeasGrossNetSample, AttainabilityTimesOfEverySlotAgreeWithTheTruthFile)
{
    ASSERT_TRUE(records);
    const std::vector<std::int32_t> dates = Weekdays();
    ASSERT_GE(dates.size(), 10u);
    for (const ModeCase &c : modeCases) {
        SCOPED_TRACE(c.name);
        const CollectInput input = Input(dates, c.counting, c.middleRange);
        SlotRunInput slotInput;
        slotInput.adjustTDSA = ADJUST_TDSA;
        slotInput.departureAtEndStop = true; // plays no part in this window

        FeasAnalysis analysis;
        MessageRecorder recorder;
        // Show returns the number of trips it used; this count must equal the number of trips in
        // the truth file.
        const int used = analysis.Show(input, slotInput);
        const TruthTimes expected = SectionTimesFromTruth(*records, dates, input.firstStop, input.lastStop, false);

        const TextTable &table = analysis.Table();
        EXPECT_EQ(table.cell(0, FEAS_ROW_TTT), "Date \\ TTT");
        EXPECT_EQ(table.cell(0, FEAS_ROW_FIRST_LEVEL + 4), "85% value");
        int slotsWithData = 0, truthTrips = 0, singles = 0;
        for (int s = analysis.collection.FirstSlot; s <= analysis.collection.LastSlot; ++s) {
            const int column = analysis.collection.Column(s);
            // Columns are matched to truth slots by the departure text. A slot with no truth trips
            // leaves values empty, so all of its level cells must be empty.
            const auto found = expected.find(table.cell(column, FEAS_ROW_DEPARTURE));
            std::vector<double> values;
            if (found != expected.end()) {
                ++slotsWithData;
                // Every day row is checked. A day for which the truth file has no trip in this
                // slot must show an empty cell, and a day with a trip must show its net time.
                for (int row = FEAS_FIXED_ROWS; row < table.rowCount(); ++row) {
                    const auto day = found->second.find(table.cell(0, row));
                    EXPECT_EQ(table.cell(column, row), day == found->second.end() ? "" : std::to_string(day->second.net));
                }
                for (const auto &[date, value] : found->second)
                    values.push_back(value.net);
            }
            truthTrips += static_cast<int>(values.size());
            singles += values.size() == 1;
            std::sort(values.begin(), values.end());
            for (std::size_t i = 0; i < AttainabilityLevels.size(); ++i) {
                const double level = AttainabilityLevels[i];
                // A slot with a single trip shows only its 50 % value in this window, in both
                // modes.
                const double want = level == 0.5 || values.size() > 1 ? Level(values, level, c.counting) : -1;
                EXPECT_EQ(table.cell(column, FEAS_ROW_FIRST_LEVEL + static_cast<int>(i)), Cell(want))
                    << table.cell(column, 0) << " level " << level;
            }
        }
        // Every slot the truth file knows must appear as a column that has data.
        EXPECT_EQ(slotsWithData, static_cast<int>(expected.size()));
        EXPECT_EQ(used, truthTrips);
        EXPECT_GT(used, 100);
    }
}

TEST_F(FeasGrossNetSample, GrossAndNetValuesOfEverySlotAgreeWithTheTruthFile)
{
    ASSERT_TRUE(records);
    const std::vector<std::int32_t> dates = Weekdays();
    struct EndCase {
        ModeCase mode;
        bool toDeparture;
    };
    // Cases 0 to 3 run all four modes to the arrival; the last two cases run a calculated and a
    // counted mode to the departure from the last stop.
    const EndCase cases[] = {{modeCases[0], false}, {modeCases[1], false}, {modeCases[2], false},
                             {modeCases[3], false}, {modeCases[2], true},  {modeCases[1], true}};
    for (const EndCase &c : cases) {
        SCOPED_TRACE(std::string(c.mode.name) + (c.toDeparture ? ", to the departure" : ", to the arrival"));
        CollectInput input = Input(dates, c.mode.counting, c.mode.middleRange);
        // The company's level sets both the row label ("80% value") and the share checked in the
        // attainability row.
        input.companyAttainability = 0.8f;
        SlotRunInput slotInput;
        slotInput.adjustTDSA = ADJUST_TDSA;
        slotInput.departureAtEndStop = c.toDeparture;

        GrossNetAnalysis analysis;
        MessageRecorder recorder;
        const int used = analysis.Show(input, slotInput);
        const TruthTimes expected = SectionTimesFromTruth(*records, dates, input.firstStop, input.lastStop, c.toDeparture);

        const TextTable &table = analysis.Table();
        EXPECT_EQ(table.cell(0, GROSSNET_ROW_ATTAINABILITY), "80% value");
        int slotsWithData = 0, truthTrips = 0, netBelowGross = 0;
        for (int s = analysis.collection.FirstSlot; s <= analysis.collection.LastSlot; ++s) {
            const int column = analysis.collection.Column(s);
            // Each slot takes two adjacent columns, gross first and net second.
            EXPECT_EQ(table.cell(column, GROSSNET_ROW_TYPE), "Gross");
            EXPECT_EQ(table.cell(column + 1, GROSSNET_ROW_TYPE), "Net");
            const auto found = expected.find(table.cell(column, GROSSNET_ROW_DEPARTURE));
            std::vector<double> grossValues, netValues;
            if (found != expected.end()) {
                ++slotsWithData;
                for (int row = GROSSNET_FIXED_ROWS; row < table.rowCount(); ++row) {
                    const auto day = found->second.find(table.cell(0, row));
                    const bool has = day != found->second.end();
                    EXPECT_EQ(table.cell(column, row), has ? std::to_string(day->second.gross) : "");
                    EXPECT_EQ(table.cell(column + 1, row), has ? std::to_string(day->second.net) : "");
                }
                for (const auto &[date, value] : found->second) {
                    grossValues.push_back(value.gross);
                    netValues.push_back(value.net);
                    netBelowGross += value.net < value.gross;
                }
            }
            truthTrips += static_cast<int>(grossValues.size());
            std::sort(grossValues.begin(), grossValues.end());
            std::sort(netValues.begin(), netValues.end());
            const bool one = grossValues.size() == 1;
            // Unlike the attainability window, a single trip does get an attainability value here
            // in counted mode, namely the percentile of that one value; in calculated mode it gets
            // none.
            const double grossAttainable = one && !c.mode.counting ? -1 : Level(grossValues, 0.8f, c.mode.counting);
            const double netAttainable = one && !c.mode.counting ? -1 : Level(netValues, 0.8f, c.mode.counting);
            const std::string where = table.cell(column, 0);
            EXPECT_EQ(table.cell(column, GROSSNET_ROW_MEDIAN), Cell(Level(grossValues, 0.5, c.mode.counting))) << where;
            EXPECT_EQ(table.cell(column + 1, GROSSNET_ROW_MEDIAN), Cell(Level(netValues, 0.5, c.mode.counting))) << where;
            EXPECT_EQ(table.cell(column, GROSSNET_ROW_ATTAINABILITY), Cell(grossAttainable)) << where;
            EXPECT_EQ(table.cell(column + 1, GROSSNET_ROW_ATTAINABILITY), Cell(netAttainable)) << where;
            if (!grossValues.empty()) {
                // SlotMaximum is indexed by slot and must hold the largest gross time of that
                // slot.
                EXPECT_EQ(analysis.gross.SlotMaximum[static_cast<std::size_t>(s)], grossValues.back()) << where;
            }
        }
        EXPECT_EQ(slotsWithData, static_cast<int>(expected.size()));
        EXPECT_EQ(used, truthTrips);
        // At least one trip must lose stop time, so that the subtraction of the allowance is
        // actually exercised.
        EXPECT_GT(netBelowGross, 0);
    }
}

} // namespace
