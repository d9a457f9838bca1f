// The passenger-count analyses over the generated sample company, checked
// against the generator's truth file read without the trip database: every
// cell of every trip row, the 50 % and 85 % rows, the extremes and the
// passenger-distance shares of the counts at stops, raw and balanced (the
// balancing worked out here from its rules), calculated and counted, over the
// whole route and over its middle stops.
#include "analysis/PassDayTab.h"
#include "analysis/PassengerTab.h"
#include "analysis/TripPassengerCounts.h"
#include "basics/RouteDay.h"
#include "graphs/Statistics.h"
#include "PassengerTruth.h"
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

using passengertruth::TripCounts;
using sampletest::Clock;
using sampletest::DateLabel;

// The fixture supplies the truth records, the weekdays, the stop count and the collection input
// that every test below reads; each test loops over its own cases inside one fixture instance.
class PassengerSample : public sampletest::SampleRouteTest<11> {};

// One combination of options; both table tests run every case in order against the same truth.
// counting picks median and 85th percentile over mean and standard deviation (see Rows), and
// middleRange is handed to Input to narrow the stops.
struct RunCase {
    const char *name;
    bool balanced;
    bool counting;
    bool middleRange;
    int workers = 0; // with workers, a day's trips are balanced where it is loaded
};

// Eight cases: the first six leave workers at 0, and the last two repeat a balanced case with
// workers, so work split across workers must give exactly the same cells as the plain runs.
const RunCase runCases[] = {
    {"raw, calculated, whole route", false, false, false},
    {"raw, counted, whole route", false, true, false},
    {"balanced, calculated, whole route", true, false, false},
    {"balanced, counted, whole route", true, true, false},
    {"raw, counted, middle stops", false, true, true},
    {"balanced, calculated, middle stops", true, false, true},
    {"balanced, counted, whole route, 4 workers", true, true, false, 4},
    {"balanced, calculated, middle stops, 2 workers", true, false, true, 2},
};

// The route's stop distances, metres.
std::vector<int> Distances(const std::vector<truth::Record> &records)
{
    // Gathers the distances of every "route" record in file order; the result is indexed by stop
    // number, and a stretch's length is distance[m + 1] - distance[m].
    std::vector<int> distance;
    for (const truth::Record &r : records)
        if (truth::Str(r, "type") == "route")
            for (int64_t d : truth::Ints(r, "distance"))
                distance.push_back(static_cast<int>(d));
    return distance;
}

// One decimal, no padding, as the table prints plain decimals; for example 3.0 gives "3.0".
std::string Decimal1(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// The 50 % and 85 % texts of a column's values.
std::pair<std::string, std::string> Rows(std::vector<double> values, bool counting)
{
    // An empty column has blank 50 % and 85 % cells, so both texts are empty.
    if (values.empty())
        return {"", ""};
    // Percentile is handed the values already sorted.
    std::sort(values.begin(), values.end());
    const int n = static_cast<int>(values.size());
    double p50, p85;
    // Counted data uses order statistics; calculated data uses the mean and the mean plus 1.04
    // standard deviations. For example {2, 4} gives a mean of 3.0.
    if (counting) {
        p50 = Percentile(values.data(), n, 0.5);
        p85 = Percentile(values.data(), n, 0.85);
    } else {
        double sum = 0, squares = 0;
        for (double v : values) {
            sum += v;
            squares += v * v;
        }
        p50 = sum / n;
        // With a single value no deviation is taken, and the 85 % text equals the mean.
        p85 = n > 1 ? p50 + 1.04 * SDev(n, sum, squares) : p50;
    }
    return {Decimal1(p50), Decimal1(p85)};
}

// The expected cells of one trip row, after the load arriving at L: per stop
// NPAA, NPBA and the load leaving it, then the two totals; -1 for none.
std::vector<int64_t> ExpectedRow(const TripCounts &t, bool balanced, int L, int H)
{
    // Cell 0 is the load arriving at L; then each stop adds alightings, boardings and Load(m + 1),
    // the load leaving m. For L = 3, H = 7 that is 1 + 15 + 2 = 18 cells, which with the label
    // column gives (7 - 3 + 2) * 3 + 1 = 19 columns.
    std::vector<int64_t> row{t.Load(balanced, L)};
    int64_t alighted = 0, boarded = 0;
    bool alightedKnown = true, boardedKnown = true;
    for (int m = L; m <= H; ++m) {
        const int64_t a = t.Alightings(balanced, m), b = t.Boardings(balanced, m);
        row.push_back(a);
        row.push_back(b);
        row.push_back(t.Load(balanced, m + 1));
        // Alightings at the first stop and boardings at the last stop are left out of the totals;
        // a single negative (missing) count in the rest makes that total -1, even though it was
        // still added into the sum.
        if (m > L) {
            alightedKnown = alightedKnown && a >= 0;
            alighted += a;
        }
        if (m < H) {
            boardedKnown = boardedKnown && b >= 0;
            boarded += b;
        }
    }
    row.push_back(alightedKnown ? alighted : -1);
    row.push_back(boardedKnown ? boarded : -1);
    return row;
}

TEST_F(PassengerSample, EveryCellOfTheCountsAtStopsAgreesWithTheTruthFile)
{
    // records is filled by the fixture; without it nothing can be compared.
    ASSERT_TRUE(records);
    const std::vector<std::int32_t> dates = Weekdays();
    ASSERT_GE(dates.size(), 10u);
    const int stops = StopCount();
    const std::vector<int> distance = Distances(*records);

    for (const RunCase &c : runCases) {
        SCOPED_TRACE(c.name);
        const CollectInput input = Input(dates, c.counting, c.middleRange);
        const int L = input.firstStop, H = input.lastStop;

        // The rows the truth gives, by their label.
        std::map<std::string, std::vector<int64_t>> expected;
        // Trips whose every cell is missing give no table row; in the balanced runs the ones the
        // truth marks as refused are tallied and reported through RecordProperty at the end of the
        // case.
        int refused = 0;
        for (const truth::Record *r : sampletest::OfferedTrips(*records, dates, L, H)) {
            const TripCounts t = passengertruth::Read(*r, stops);
            if (!t.counted)
                continue;
            std::vector<int64_t> row = ExpectedRow(t, c.balanced, L, H);
            if (std::all_of(row.begin(), row.end(), [](int64_t v) { return v < 0; })) {
                refused += c.balanced && t.balanced.refused;
                continue;
            }
            // The key matches the table's column 0, so each table row can be found by its label;
            // two trips with one label would make that lookup ambiguous.
            const std::string label = DateLabel(t.date) + " " + Clock(t.departure);
            ASSERT_EQ(expected.count(label), 0u) << "two trips at " << label;
            expected[label] = std::move(row);
        }
        ASSERT_GT(expected.size(), 100u);

        PassengerAnalysis analysis;
        analysis.SetBalanced(c.balanced);
        analysis.workers = c.workers;
        MessageRecorder recorder;
        // The recorder must stay empty: no message box may appear during collection over weekdays.
        const int used = analysis.Collect(input, 1000, RouteTolerance{});
        EXPECT_TRUE(recorder.boxes().empty());
        // Collect returns the number of trip rows, which must equal the rows the truth expects.
        ASSERT_EQ(used, static_cast<int>(expected.size()));
        const TextTable &table = analysis.Table();
        ASSERT_EQ(table.colCount(), (H - L + 2) * 3 + 1);
        ASSERT_EQ(table.rowCount(), PASSENGER_FIXED_ROWS + used);

        // Each data column's non-missing values, indexed col - 1, for checking rows 2 and 3 and
        // the statistics.
        std::vector<std::vector<double>> columns(static_cast<std::size_t>(table.colCount() - 1));
        for (int row = PASSENGER_FIXED_ROWS; row < table.rowCount(); ++row) {
            const auto found = expected.find(table.cell(0, row));
            ASSERT_NE(found, expected.end()) << table.cell(0, row);
            for (int col = 1; col < table.colCount(); ++col) {
                const int64_t value = found->second[static_cast<std::size_t>(col - 1)];
                // A missing count (-1) shows as an empty cell and is kept out of the column's
                // values.
                ASSERT_EQ(table.cell(col, row), value < 0 ? "" : std::to_string(value))
                    << table.cell(0, row) << " column " << col;
                if (value >= 0)
                    columns[static_cast<std::size_t>(col - 1)].push_back(static_cast<double>(value));
            }
        }
        for (int col = 1; col < table.colCount(); ++col) {
            const std::vector<double> &values = columns[static_cast<std::size_t>(col - 1)];
            const auto [p50, p85] = Rows(values, c.counting);
            EXPECT_EQ(table.cell(col, 2), p50) << "column " << col;
            EXPECT_EQ(table.cell(col, 3), p85) << "column " << col;
            // The statistics object must have seen exactly the non-missing values and share their
            // minimum and maximum.
            const PassengerStatistics &s = analysis.StatisticsOf(col);
            ASSERT_EQ(s.counts.count, static_cast<int>(values.size()));
            if (!values.empty()) {
                EXPECT_EQ(s.counts.minimum, *std::min_element(values.begin(), values.end())) << col;
                EXPECT_EQ(s.counts.maximum, *std::max_element(values.begin(), values.end())) << col;
                EXPECT_GE(s.p15, 0) << "a 15 % value below zero is shown as 0";
            }
        }

        // The passenger-distance share of each stretch: the mean load leaving
        // its first stop times its length, of the sum over the section.
        std::vector<double> pkm;
        double total = 0;
        for (int m = L; m < H; ++m) {
            // Index 3 * (m - L) + 3 is the load leaving stop m; for m = L that is index 3, after
            // the arriving load and m's alightings and boardings.
            const std::vector<double> &loads = columns[static_cast<std::size_t>(3 * (m - L) + 3)];
            double sum = 0;
            for (double v : loads)
                sum += v;
            // The mean load times the stretch length in metres; a stretch with no loads adds 0.
            pkm.push_back(loads.empty() ? 0 : sum / static_cast<double>(loads.size()) *
                                                  (distance[static_cast<std::size_t>(m + 1)] -
                                                   distance[static_cast<std::size_t>(m)]));
            total += pkm.back();
        }
        const std::vector<double> shares = analysis.PassengerDistanceShares();
        ASSERT_EQ(shares.size(), pkm.size());
        // Each share is a percentage of the section total, compared to within 1e-9.
        for (std::size_t i = 0; i < pkm.size(); ++i)
            EXPECT_NEAR(shares[i], pkm[i] * 100 / total, 1e-9) << "stretch " << i;
        if (c.balanced)
            RecordProperty(std::string(c.name) + " refused", refused);
    }
}

} // namespace

namespace {

// Four characters wide with one decimal, as the trip-quantity table prints means; 3.5 gives " 3.5"
// and 12.0 gives "12.0".
std::string Mean41(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%4.1f", value);
    return text;
}

// One trip's quantities over L .. H from the truth's counts; absent: -1 (a
// sum that needs a missing count), or a maximum over no count at all.
struct Quantities {
    bool any = false;
    int64_t unlinked = -1;
    double distance = -1;
    bool hasMax[3] = {false, false, false};
    int64_t maxValue[3] = {0, 0, 0}; // load, boardings, alightings
    int64_t maxStop[3] = {0, 0, 0};
};

// Rebuilds one trip's eight group cells from the truth, following the same missing-count rules the
// table uses.
Quantities TripQuantitiesOf(const TripCounts &t, bool balanced, int L, int H, const std::vector<int> &distance)
{
    Quantities q;
    // Boardings count only before the trip's own last stop, and alightings only after its first
    // stop; outside those they are 0 rather than missing.
    const auto b = [&](int s) { return s < t.last ? t.Boardings(balanced, s) : 0; };
    const auto a = [&](int s) { return s > t.first ? t.Alightings(balanced, s) : 0; };
    // Past the trip's first stop the recorded load is the arriving load; at or before it the
    // arriving load is derived as load minus alightings, or -1 when either is missing.
    const auto arrival = [&](int s) -> int64_t {
        if (s > t.first)
            return t.Load(balanced, s);
        const int64_t load = t.Load(balanced, s), alighting = t.Alightings(balanced, s);
        return load < 0 || alighting < 0 ? -1 : load - alighting;
    };
    int64_t unlinked = 0;
    bool unlinkedKnown = true, distanceKnown = true;
    double sum = 0;
    // Each stretch s - 1 to s adds its length times the load arriving at s; once one arriving load
    // is missing the distance stays unknown, and the sum stops growing.
    for (int s = L; s <= H; ++s) {
        if (s > L) {
            distanceKnown = distanceKnown && arrival(s) >= 0;
            if (distanceKnown)
                sum += (distance[static_cast<std::size_t>(s)] - distance[static_cast<std::size_t>(s - 1)]) *
                       static_cast<double>(arrival(s)) * 1000.0 / 1000;
        }
        // Unlinked trips are the boardings at every stop but H; a missing boarding makes the whole
        // sum unknown.
        if (s != H) {
            unlinkedKnown = unlinkedKnown && b(s) >= 0;
            unlinked += b(s);
        }
        const int64_t values[3] = {arrival(s), b(s), a(s)};
        for (int j = 0; j < 3; ++j) {
            if (values[j] < 0)
                continue;
            q.hasMax[j] = true;
            // Only a strictly larger value moves maxStop, so a tie keeps the stop found first.
            if (values[j] > q.maxValue[j]) {
                q.maxValue[j] = values[j];
                q.maxStop[j] = s;
            }
        }
    }
    q.unlinked = unlinkedKnown ? unlinked : -1;
    // The sum is in metre-passengers, and 0.001 turns it into passenger-km; for example 500 m with
    // 20 aboard gives 10000 and so 10.0.
    q.distance = distanceKnown ? sum * 0.001 : -1;
    q.any = unlinkedKnown || distanceKnown || q.hasMax[0] || q.hasMax[1] || q.hasMax[2];
    return q;
}

// One expected cell: present when it has a value, and estimate when the value was filled in from
// the column's statistic rather than counted.
struct Number {
    bool present = false;
    bool estimate = false;
    double value = 0;
};

} // namespace

TEST_F(PassengerSample, EveryCellOfTheTripQuantitiesAgreesWithTheTruthFile)
{
    ASSERT_TRUE(records);
    const std::vector<std::int32_t> dates = Weekdays();
    const int stops = StopCount();
    const std::vector<int> distance = Distances(*records);

    for (const RunCase &c : runCases) {
        SCOPED_TRACE(c.name);
        const CollectInput input = Input(dates, c.counting, c.middleRange);
        const int L = input.firstStop, H = input.lastStop;
        PassDayAnalysis analysis;
        analysis.SetBalanced(c.balanced);
        analysis.workers = c.workers;
        MessageRecorder recorder;
        // Collect returns the number of trips that gave cells.
        const int used = analysis.Collect(input, 1000, "km");
        EXPECT_TRUE(recorder.boxes().empty()) << "every weekday runs the same timetable";
        const int groups = analysis.TripGroups();
        ASSERT_GT(groups, 50);

        // The truth's counted trips by date and departure.
        std::map<std::pair<int64_t, int64_t>, TripCounts> trips;
        for (const truth::Record *r : sampletest::OfferedTrips(*records, dates, L, H)) {
            TripCounts t = passengertruth::Read(*r, stops);
            if (!t.counted)
                continue;
            const auto key = std::make_pair(t.date, t.departure);
            ASSERT_EQ(trips.count(key), 0u) << "two trips depart at " << Clock(t.departure);
            trips.emplace(key, std::move(t));
        }

        // The expected numbers: per day row and column, by the groups'
        // departures on the reference day.
        const int columns = (groups + 1) * 8;
        const int m = groups * 8; // the day group, from the first data column
        std::vector<int64_t> rowDates;
        std::vector<std::vector<Number>> cells;
        std::vector<int> dayCounts(static_cast<std::size_t>(groups), 0);
        int expectedUsed = 0;
        for (std::int32_t date : dates) {
            std::vector<Number> row(static_cast<std::size_t>(columns));
            bool any = false;
            for (int g = 0; g < groups; ++g) {
                // A group's trip is looked up by the reference day's departure, so a day's trip at
                // another time is not found and leaves the group empty on that day.
                const auto found = trips.find({date, analysis.ReferenceDeparture(analysis.FirstTrip() + g)});
                if (found == trips.end())
                    continue;
                const Quantities q = TripQuantitiesOf(found->second, c.balanced, L, H, distance);
                if (!q.any)
                    continue;
                any = true;
                ++expectedUsed;
                ++dayCounts[static_cast<std::size_t>(g)];
                Number *group = &row[static_cast<std::size_t>(g * 8)];
                if (q.unlinked >= 0)
                    group[0] = {true, false, static_cast<double>(q.unlinked)};
                if (q.distance >= 0)
                    group[1] = {true, false, q.distance};
                for (int j = 0; j < 3; ++j) {
                    if (!q.hasMax[j])
                        continue;
                    group[2 + 2 * j] = {true, false, static_cast<double>(q.maxValue[j])};
                    // Stops are shown 1-based in the table, hence the + 1.
                    group[3 + 2 * j] = {true, false, static_cast<double>(q.maxStop[j] + 1)};
                    // The day group keeps the largest value of each kind over the day's trips; a
                    // strict comparison leaves ties with the earlier group.
                    Number &day = row[static_cast<std::size_t>(m + 2 + 2 * j)];
                    if (!day.present || q.maxValue[j] > day.value) {
                        day = {true, false, static_cast<double>(q.maxValue[j])};
                        row[static_cast<std::size_t>(m + 3 + 2 * j)] = {true, false,
                                                                         static_cast<double>(q.maxStop[j] + 1)};
                    }
                }
            }
            // A day with no trip giving cells has no row in the table.
            if (!any)
                continue;
            rowDates.push_back(date);
            cells.push_back(std::move(row));
        }
        ASSERT_EQ(used, expectedUsed);
        for (int g = 0; g < groups; ++g)
            EXPECT_EQ(analysis.DayCount(analysis.FirstTrip() + g), dayCounts[static_cast<std::size_t>(g)]) << g;

        // Statistics: the mean or median of the days' values.
        std::vector<Number> statistic(static_cast<std::size_t>(columns));
        // Stop columns (k 3, 5, 7) and the two day means have no statistic here; the day means get
        // theirs after the estimates are filled in.
        for (int col = 0; col < columns; ++col) {
            const int k = col % 8;
            if (k == 3 || k == 5 || k == 7 || col == m || col == m + 1)
                continue;
            std::vector<double> values;
            double sum = 0;
            for (const std::vector<Number> &row : cells)
                if (row[static_cast<std::size_t>(col)].present) {
                    values.push_back(row[static_cast<std::size_t>(col)].value);
                    sum += values.back();
                }
            if (values.empty())
                continue;
            std::sort(values.begin(), values.end());
            const int n = static_cast<int>(values.size());
            // The median is taken over sorted values when counting, otherwise the mean; for
            // example {4, 6} gives 5.0 either way.
            statistic[static_cast<std::size_t>(col)] = {true, false,
                                                        c.counting ? Percentile(values.data(), n, 0.5) : sum / n};
        }
        // Trips never counted: the nearest counted trips either side.
        int neverCounted = 0;
        // Only the unlinked and distance columns of trip groups are estimated: a column with no
        // day's value takes the mean of the nearest counted statistic of the same kind on each
        // side, for example 10 and 14 giving 12, or just one side's value when the other side has
        // none.
        for (int col = 0; col < m; ++col) {
            if (col % 8 > 1 || statistic[static_cast<std::size_t>(col)].present)
                continue;
            ++neverCounted;
            double sum = 0;
            int found = 0;
            // Estimates made earlier in this pass are skipped, so only counted statistics feed an
            // estimate.
            for (int left = col - 8; left >= 0; left -= 8)
                if (statistic[static_cast<std::size_t>(left)].present &&
                    !statistic[static_cast<std::size_t>(left)].estimate) {
                    sum += statistic[static_cast<std::size_t>(left)].value;
                    ++found;
                    break;
                }
            for (int right = col + 8; right < m; right += 8)
                if (statistic[static_cast<std::size_t>(right)].present &&
                    !statistic[static_cast<std::size_t>(right)].estimate) {
                    sum += statistic[static_cast<std::size_t>(right)].value;
                    ++found;
                    break;
                }
            if (found > 0)
                statistic[static_cast<std::size_t>(col)] = {true, true, sum / found};
        }
        EXPECT_GT(neverCounted, 0) << "some trip of the window is never counted";
        // Estimates in the days, then the day means over every trip.
        double totals[2] = {0, 0};
        int meanDays[2] = {0, 0};
        // A day missing a trip's unlinked or distance value gets the column statistic, marked as
        // an estimate.
        for (std::vector<Number> &row : cells) {
            for (int col = 0; col < m; ++col)
                if (col % 8 <= 1 && !row[static_cast<std::size_t>(col)].present &&
                    statistic[static_cast<std::size_t>(col)].present)
                    row[static_cast<std::size_t>(col)] = {true, true, statistic[static_cast<std::size_t>(col)].value};
            // A day mean exists only when every group has a value, estimates included, and is the
            // sum over all groups divided by the group count.
            for (int k = 0; k < 2; ++k) {
                double sum = 0;
                bool complete = true;
                for (int g = 0; g < groups; ++g) {
                    complete = complete && row[static_cast<std::size_t>(g * 8 + k)].present;
                    sum += row[static_cast<std::size_t>(g * 8 + k)].value;
                }
                if (!complete)
                    continue;
                row[static_cast<std::size_t>(m + k)] = {true, false, sum / groups};
                totals[k] += sum;
                ++meanDays[k];
            }
        }
        // The day mean's statistic is the mean of the day means; for example 50 groups, two
        // complete days and a total of 1000 give 1000 / 50 / 2 = 10.
        for (int k = 0; k < 2; ++k)
            if (meanDays[k] > 0)
                statistic[static_cast<std::size_t>(m + k)] = {true, false, totals[k] / groups / meanDays[k]};

        // Every cell's text.
        const TextTable &table = analysis.Table();
        ASSERT_EQ(table.colCount(), columns + 1);
        ASSERT_EQ(table.rowCount(), PASSDAY_FIXED_ROWS + static_cast<int>(cells.size()));
        // An estimated statistic is shown in angle brackets around its width-4 text.
        const auto statText = [](const Number &n) {
            if (!n.present)
                return std::string();
            return n.estimate ? "<" + Mean41(n.value) + ">" : Mean41(n.value);
        };
        // Table columns are offset by one for the label column. An estimate cell shows its
        // column's statistic text in square brackets, which can contain the angle brackets as
        // well; day means use Mean41, distances Decimal1, and all else whole numbers.
        for (int col = 0; col < columns; ++col) {
            const std::string expectedStatistic = statText(statistic[static_cast<std::size_t>(col)]);
            ASSERT_EQ(table.cell(col + 1, PASSDAY_STATISTICS_ROW), expectedStatistic) << "column " << col + 1;
            for (std::size_t r = 0; r < cells.size(); ++r) {
                const Number &n = cells[r][static_cast<std::size_t>(col)];
                const int k = col % 8;
                std::string text;
                if (n.estimate)
                    text = "[" + expectedStatistic + "]";
                else if (n.present && col >= m && k <= 1)
                    text = Mean41(n.value);
                else if (n.present && k == 1)
                    text = Decimal1(n.value);
                else if (n.present)
                    text = std::to_string(static_cast<int64_t>(n.value));
                ASSERT_EQ(table.cell(col + 1, PASSDAY_FIXED_ROWS + static_cast<int>(r)), text)
                    << DateLabel(rowDates[r]) << " column " << col + 1;
            }
        }
        // The rows stay in date order, since nothing sorts them here.
        for (std::size_t r = 0; r < cells.size(); ++r)
            EXPECT_EQ(table.cell(0, PASSDAY_FIXED_ROWS + static_cast<int>(r)), DateLabel(rowDates[r]));
    }
}

// A day's trips balanced where it is loaded: every trip whose vehicle counted
// gives what balancing it then gives, record by record; the others are left
// to be balanced when asked for (none is given ahead).
TEST_F(PassengerSample, TripsBalancedAheadAreThoseThatCounted)
{
    // The raw, calculated, whole-route input; only its route is used.
    const std::vector<std::int32_t> dates = Weekdays();
    const CollectInput input = Input(dates, false, false);
    int counted = 0, others = 0;
    // Up to the first four weekdays.
    for (std::size_t i = 0; i < dates.size() && i < 4; ++i) {
        // RouteDayPtr owns the opened day; a null day fails the test.
        RouteDayPtr day{OpenRouteDay(input.route, dates[i])};
        ASSERT_TRUE(day);
        BalancedCountsAhead ahead;
        // Prepare covers every stop of the route, and its result is handed to Take for the same
        // day.
        ahead.Take(day.get(), ahead.Prepare(day.get(), 0, StopCount() - 1));
        for (int t = 0; t < qdb_nth(day.get()); ++t) {
            SCOPED_TRACE("date " + std::to_string(dates[i]) + ", trip " + std::to_string(t));
            const BalancedCountsAhead::Trip *trip = ahead.For(day.get(), t);
            // A trip whose vehicle-counted flag is not 1 must have no entry ready ahead.
            if (qdb_trip_flag(day.get(), t, QDB_VEHICLE_COUNTED_PASSENGERS) != 1) {
                EXPECT_EQ(trip, nullptr);
                ++others;
                continue;
            }
            ++counted;
            ASSERT_NE(trip, nullptr);
            qdb_balanced_span balanced{};
            // Balancing computed on demand must return the same status; with a nonzero status the
            // counts are not compared.
            const int status = qdb_trip_balanced_counts(day.get(), t, &balanced);
            ASSERT_EQ(trip->status, status);
            if (status != 0)
                continue;
            ASSERT_EQ(trip->counts.first, balanced.first);
            ASSERT_EQ(trip->counts.last, balanced.last);
            EXPECT_EQ(trip->counts.load_after, balanced.load_after);
            // Every stop from the balanced span's first to last must agree in alightings,
            // boardings and load.
            for (int m = balanced.first; m <= balanced.last; ++m) {
                EXPECT_EQ(trip->counts.at(m).alightings, balanced.at(m).alightings);
                EXPECT_EQ(trip->counts.at(m).boardings, balanced.at(m).boardings);
                EXPECT_EQ(trip->counts.at(m).load, balanced.at(m).load);
            }
        }
    }
    // Both kinds of trip must occur in these days, so each branch above was taken.
    EXPECT_GT(counted, 0);
    EXPECT_GT(others, 0);
}
