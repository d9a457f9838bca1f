// The passing-moments analysis over the generated sample company, checked
// against the generator's truth file read without the trip database: every
// trip's net time from its departure to each stop, and the passing moments
// at 85 % in both percentile modes, over the whole route and the middle
// stops, with the section ending at the arrival and at the departure.
#include "analysis/PassTab.h"
#include "graphs/Statistics.h"
#include "SampleRouteFixture.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

using testing_support::MessageRecorder;

namespace {

constexpr int ADJUST_TDSA = 20;

class PassSample : public sampletest::SampleRouteTest<11> {};

// Per trip (by its row label) the net time from the departure at the first
// stop to each stop of first .. last; nullopt where it has none.
using Times = std::vector<std::optional<int64_t>>;

std::map<std::string, Times> TruthNetTimes(const std::vector<truth::Record> &records,
                                           const std::vector<std::int32_t> &dates, int first, int last,
                                           bool toDeparture)
{
    using sampletest::At;
    std::map<std::string, Times> rows;
    for (const truth::Record *trip : sampletest::OfferedTrips(records, dates, first, last)) {
        const truth::Record &r = *trip;
        const int64_t arrival = At(r, "MAA", last), planned = At(r, "MAT", last);
        // Without either arrival at the last stop the deviation is unknown,
        // which is asked about as an impossible one; answered Yes: skipped.
        if (arrival < 0 || planned < 0 || arrival - planned > 10000 || arrival - planned < -10000)
            continue;
        const int64_t end = toDeparture ? At(r, "MLA", last) : arrival;
        const int64_t start = At(r, "MLA", first);
        if (end < 0 || start < 0)
            continue;
        // Remaining time to the end from each stop, less the later stops'
        // stop time beyond the allowance (the last stop's only with the departure).
        std::vector<std::optional<int64_t>> remaining(static_cast<std::size_t>(last - first + 1));
        int64_t excess = 0;
        for (int stop = last; stop >= first; --stop) {
            if (stop == last)
                remaining.back() = 0;
            else if (At(r, "MLA", stop) >= 0)
                remaining[static_cast<std::size_t>(stop - first)] = end - At(r, "MLA", stop) - excess;
            if (stop != last || toDeparture) {
                const int64_t tcsa = At(r, "TCSA", stop);
                if (tcsa >= 0 && tcsa - ADJUST_TDSA > 0)
                    excess += tcsa - ADJUST_TDSA;
            }
        }
        Times times;
        for (const std::optional<int64_t> &left : remaining)
            times.push_back(left ? std::optional<int64_t>(*remaining.front() - *left) : std::nullopt);
        const std::string label =
            sampletest::DateLabel(truth::Int(r, "date")) + " " + sampletest::Clock(truth::Ints(r, "MLT").at(0));
        EXPECT_EQ(rows.count(label), 0u) << label;
        rows[label] = times;
    }
    return rows;
}

// The passing moments at p from the net times, as the analysis defines
// them: the section time made by p of the trips less the remaining time
// from the stop made by p of them.
std::vector<std::string> TruthPassingMoments(const std::map<std::string, Times> &rows, double p, bool counting)
{
    const std::size_t objects = rows.empty() ? 0 : rows.begin()->second.size();
    std::vector<std::vector<double>> remaining(objects);
    std::vector<double> sections;
    for (const auto &[label, times] : rows) {
        const double section = static_cast<double>(*times.back());
        sections.push_back(section);
        for (std::size_t o = 0; o < objects; ++o)
            if (times[o])
                remaining[o].push_back(section - static_cast<double>(*times[o]));
    }
    std::vector<std::string> moments(objects);
    const int n = static_cast<int>(sections.size());
    if (counting) {
        std::sort(sections.begin(), sections.end());
        const double total = Percentile(sections.data(), n, p);
        for (std::size_t o = 0; o < objects; ++o) {
            std::vector<double> &values = remaining[o];
            if (values.empty())
                continue;
            std::sort(values.begin(), values.end());
            const double rest = std::trunc(Percentile(values.data(), static_cast<int>(values.size()), p));
            moments[o] = std::to_string(static_cast<long long>(std::trunc(total - rest)));
        }
        return moments;
    }
    const double z = -InverseNormalDistribution(p);
    auto level = [z](const std::vector<double> &values) {
        double sum = 0, squares = 0;
        for (double v : values) {
            sum += v;
            squares += v * v;
        }
        const int count = static_cast<int>(values.size());
        return sum / count + z * SDev(count, sum, squares);
    };
    const double total = level(sections);
    for (std::size_t o = 0; o < objects; ++o)
        if (remaining[o].size() > 1)
            moments[o] = std::to_string(static_cast<long long>(std::trunc(total - level(remaining[o]))));
    return moments;
}

struct SampleCase {
    const char *name;
    bool counting;
    bool middleRange;
    bool toDeparture;
    int workers; // with workers, a day's trips are worked out where it is loaded
    bool oneAtATime = false; // the sums added one object at a time where AVX2 would add four
};

const SampleCase sampleCases[] = {
    {"calculated, whole route", false, false, false, 0},
    {"counted, whole route", true, false, false, 0},
    {"calculated, middle stops", false, true, false, 0},
    {"counted, middle stops", true, true, false, 0},
    {"calculated, to the departure", false, false, true, 0},
    {"counted, middle stops to the departure", true, true, true, 0},
    {"counted, whole route, 4 workers", true, false, false, 4},
    {"calculated, middle stops to the departure, 2 workers", false, true, true, 2},
    {"counted, middle stops, one object at a time", true, true, false, 0, true},
    {"calculated, whole route, one object at a time", false, false, false, 0, true},
};

TEST_F(PassSample, NetTimesAndPassingMomentsAt85PercentAgreeWithTheTruthFile)
{
    ASSERT_TRUE(records);
    const std::vector<std::int32_t> dates = Weekdays();
    ASSERT_GE(dates.size(), 10u);
    for (const SampleCase &c : sampleCases) {
        SCOPED_TRACE(c.name);
        const CollectInput input = Input(dates, c.counting, c.middleRange);
        PassRunInput run;
        run.adjustTDSA = ADJUST_TDSA;
        run.departureAtEndStop = c.toDeparture;
        PassAnalysis analysis;
        analysis.workers = c.workers;
        analysis.withoutAvx2 = c.oneAtATime;
        MessageRecorder recorder; // an impossible deviation is asked about once; Yes is the default
        const int used = analysis.Collect(input, run);
        analysis.SetAttainabilityTarget(85);

        const auto expected = TruthNetTimes(*records, dates, input.firstStop, input.lastStop, c.toDeparture);
        ASSERT_EQ(used, static_cast<int>(expected.size()));
        ASSERT_GT(used, 100);
        const TextTable &table = analysis.Table();
        const int objects = input.lastStop - input.firstStop + 1;
        ASSERT_EQ(table.colCount(), PASS_FIXED_COLS + objects);
        for (int row = PASS_FIXED_ROWS; row < table.rowCount(); ++row) {
            const auto found = expected.find(table.cell(0, row));
            ASSERT_NE(found, expected.end()) << table.cell(0, row);
            for (int o = 0; o < objects; ++o) {
                const std::optional<int64_t> &t = found->second[static_cast<std::size_t>(o)];
                EXPECT_EQ(table.cell(PASS_FIXED_COLS + o, row), t ? std::to_string(*t) : std::string())
                    << table.cell(0, row) << " stop " << input.firstStop + o;
            }
        }
        const std::vector<std::string> moments = TruthPassingMoments(expected, 0.85, c.counting);
        for (int o = 0; o < objects; ++o)
            EXPECT_EQ(table.cell(PASS_FIXED_COLS + o, ROW_PASSING_MOMENTS), moments[static_cast<std::size_t>(o)])
                << "stop " << input.firstStop + o;
        EXPECT_EQ(table.cell(PASS_FIXED_COLS, ROW_PASSING_MOMENTS), "0");
    }
}

// With detectors as timing points every beacon between the first and the
// last stop has a column of its own, in the order of the route (a beacon at
// a stop's place before the stop): the net time to the moment the trip
// passed it, less the later stops' stop time beyond the allowance; empty
// where no passing was recorded. Then the passing moments at 85 %.
TEST_F(PassSample, WithDetectorsTheNetTimesAtBeaconsAgreeWithTheTruthFile)
{
    ASSERT_TRUE(records);
    const std::vector<std::int32_t> dates = Weekdays();
    std::vector<int64_t> stopDistances, beaconDistances;
    for (const truth::Record &r : *records)
        if (truth::Str(r, "type") == "route") {
            stopDistances = truth::Ints(r, "distance");
            beaconDistances = truth::Ints(r, "beacon_distance");
        }
    // The section's timing points in route order: a stop (>= 0) or a beacon (-1 - number).
    const int first = 0, last = static_cast<int>(stopDistances.size()) - 1;
    std::vector<std::pair<std::pair<int64_t, int>, int>> order;
    for (int s = first; s <= last; ++s)
        order.push_back({{stopDistances[static_cast<std::size_t>(s)], 1}, s});
    for (std::size_t b = 0; b < beaconDistances.size(); ++b)
        if (beaconDistances[b] > stopDistances.front() && beaconDistances[b] <= stopDistances.back())
            order.push_back({{beaconDistances[b], 0}, -1 - static_cast<int>(b)});
    std::sort(order.begin(), order.end());
    std::vector<int> points;
    for (const auto &entry : order)
        points.push_back(entry.second);
    ASSERT_GT(points.size(), stopDistances.size()) << "a route without beacons between its stops";

    std::map<std::string, Times> expected;
    using sampletest::At;
    for (const truth::Record *trip : sampletest::OfferedTrips(*records, dates, first, last)) {
        const truth::Record &r = *trip;
        const int64_t arrival = At(r, "MAA", last), planned = At(r, "MAT", last);
        if (arrival < 0 || planned < 0 || arrival - planned > 10000 || arrival - planned < -10000)
            continue; // an impossible deviation, skipped
        if (At(r, "MLA", first) < 0)
            continue;
        const std::vector<int64_t> mpma = truth::Ints(r, "MPMA");
        std::vector<std::optional<int64_t>> remaining(points.size());
        int64_t excess = 0;
        for (std::size_t i = points.size(); i-- > 0;) {
            const int point = points[i];
            if (point < 0) {
                const auto b = static_cast<std::size_t>(-1 - point);
                if (b < mpma.size() && mpma[b] >= 0)
                    remaining[i] = arrival - mpma[b] - excess;
                continue;
            }
            if (point == last)
                remaining[i] = 0;
            else if (At(r, "MLA", point) >= 0)
                remaining[i] = arrival - At(r, "MLA", point) - excess;
            const int64_t tcsa = At(r, "TCSA", point);
            if (point != last && tcsa >= 0 && tcsa - ADJUST_TDSA > 0)
                excess += tcsa - ADJUST_TDSA;
        }
        Times times;
        for (const std::optional<int64_t> &left : remaining)
            times.push_back(left ? std::optional<int64_t>(*remaining.front() - *left) : std::nullopt);
        expected[sampletest::DateLabel(truth::Int(r, "date")) + " " + sampletest::Clock(truth::Ints(r, "MLT").at(0))] =
            times;
    }

    for (const auto &[counting, workers] : {std::pair{false, 0}, std::pair{true, 0}, std::pair{true, 4}}) {
        SCOPED_TRACE(std::string(counting ? "counted, " : "calculated, ") + std::to_string(workers) + " workers");
        PassRunInput run;
        run.adjustTDSA = ADJUST_TDSA;
        run.includeDetectors = true;
        PassAnalysis analysis;
        analysis.workers = workers;
        MessageRecorder recorder;
        ASSERT_EQ(analysis.Collect(Input(dates, counting, false), run), static_cast<int>(expected.size()));
        analysis.SetAttainabilityTarget(85);
        const TextTable &table = analysis.Table();
        const int columns = static_cast<int>(points.size());
        ASSERT_EQ(table.colCount(), PASS_FIXED_COLS + columns);
        long beaconTimes = 0;
        for (int row = PASS_FIXED_ROWS; row < table.rowCount(); ++row) {
            const auto found = expected.find(table.cell(0, row));
            ASSERT_NE(found, expected.end()) << table.cell(0, row);
            for (int o = 0; o < columns; ++o) {
                const std::optional<int64_t> &t = found->second[static_cast<std::size_t>(o)];
                EXPECT_EQ(table.cell(PASS_FIXED_COLS + o, row), t ? std::to_string(*t) : std::string())
                    << table.cell(0, row) << " point " << o;
                beaconTimes += t && points[static_cast<std::size_t>(o)] < 0;
            }
        }
        EXPECT_GT(beaconTimes, 100);
        const std::vector<std::string> moments = TruthPassingMoments(expected, 0.85, counting);
        for (int o = 0; o < columns; ++o)
            EXPECT_EQ(table.cell(PASS_FIXED_COLS + o, ROW_PASSING_MOMENTS), moments[static_cast<std::size_t>(o)])
                << "point " << o;
    }
}

} // namespace
