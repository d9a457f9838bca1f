// The speed and delays analyses over the generated sample company, checked
// against the generator's truth file: the mean speed of every definition per
// stretch and over the section, and the mean delay and dwell time per stop,
// computed here from the recorded times of the truth file alone; and every
// printed cell of both tables with their percentile rows, calculated and
// counted, from the same times and the statistics rules written out here.
#include "analysis/Delaytab.h"
#include "analysis/ObjectRecords.h"
#include "analysis/SpeedTab.h"
#include "analysis/StretchTime.h"
#include "graphs/TextTable.h"

#include "support/MessageRecorder.h"
#include "support/TempDir.h"
#include "tools/SampleCompany.h"
#include "tools/TruthReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int EARLIEST = 7 * 3600;
constexpr int LATEST = 19 * 3600;

// One trip of the truth file, its times by module number (-1 where missing
// or outside the trip).
struct Trip {
    int date = 0;
    int departure = 0; // timetable departure at the trip's first stop
    int first = 0, last = 0;
    std::vector<int> maa, mla, mat, tdma;
};

struct Truth {
    std::vector<int> distance; // by module
    std::vector<int> dates;    // days with a base file
    std::vector<Trip> trips;   // the trips a collection over stops first .. last keeps
};

// The trips that run stops first .. last, depart from their first stop in
// the window, are recognised and not flagged against use.
Truth ReadTruth(const std::string &file, const sample::LineRoute &route, int first, int last)
{
    Truth truth;
    std::vector<truth::Record> records;
    int bad = 0;
    EXPECT_TRUE(truth::ReadFile(file, &records, &bad)) << file << " line " << bad;
    for (const truth::Record &r : records) {
        if (truth::Str(r, "line") != route.line || truth::Str(r, "route") != route.route)
            continue;
        const std::string type = truth::Str(r, "type");
        if (type == "route") {
            for (int64_t d : truth::Ints(r, "distance"))
                truth.distance.push_back(static_cast<int>(d));
        } else if (type == "day") {
            truth.dates.push_back(static_cast<int>(truth::Int(r, "date")));
        } else if (type == "trip") {
            Trip t;
            t.date = static_cast<int>(truth::Int(r, "date"));
            t.first = static_cast<int>(truth::Int(r, "first_stop"));
            t.last = static_cast<int>(truth::Int(r, "last_stop"));
            const std::vector<int64_t> flags = truth::Ints(r, "flags");
            const std::vector<int64_t> mlt = truth::Ints(r, "MLT");
            // Refusing trips by their times' flag refuses those flagged for
            // their passengers too.
            if (flags.size() != 4 || mlt.empty() || t.first > first || t.last < last || !flags[0] || flags[2] ||
                flags[3] || mlt[0] < EARLIEST || mlt[0] >= LATEST)
                continue;
            const auto byModule = [&](const char *key) {
                std::vector<int> values(static_cast<std::size_t>(t.last + 1), -1);
                const std::vector<int64_t> recorded = truth::Ints(r, key);
                for (std::size_t i = 0; i < recorded.size(); ++i)
                    values[static_cast<std::size_t>(t.first) + i] = static_cast<int>(recorded[i]);
                return values;
            };
            t.departure = static_cast<int>(mlt[0]);
            t.maa = byModule("MAA");
            t.mla = byModule("MLA");
            t.mat = byModule("MAT");
            t.tdma = byModule("TDMA");
            truth.trips.push_back(std::move(t));
        }
    }
    return truth;
}

std::optional<int> Diff(int later, int earlier)
{
    if (later < 0 || earlier < 0)
        return std::nullopt;
    return later - earlier;
}

// A stretch's time under each definition, from the recorded times alone.
std::optional<int> StretchSeconds(const Trip &t, int type, int from, int to, int end)
{
    const auto operational = [&]() { return to >= end ? Diff(t.maa[to], t.mla[from]) : Diff(t.mla[to], t.mla[from]); };
    const auto passing = [&]() -> std::optional<int> {
        int sum = 0;
        for (int i = from; i < to; ++i) {
            const std::optional<int> part = Diff(t.maa[i + 1], t.mla[i]);
            if (!part)
                return std::nullopt;
            sum += *part;
        }
        return sum;
    };
    const auto delays = [&]() -> std::optional<int> {
        int sum = 0;
        for (int s = from + 1; s <= to; ++s) {
            if (t.tdma[s] < 0)
                return std::nullopt;
            sum += t.tdma[s];
        }
        return sum;
    };
    const auto less = [](std::optional<int> a, std::optional<int> b) -> std::optional<int> {
        if (!a || !b)
            return std::nullopt;
        return *a - *b;
    };
    switch (type) {
    case SPEED_OPERATIONAL:
        return operational();
    case SPEED_PASSING:
        return passing();
    case SPEED_COMPANY:
        return less(operational(), delays());
    case SPEED_RUNNING:
        return less(passing(), delays());
    default:
        return Diff(t.maa[to], t.mla[from]);
    }
}

struct Mean {
    int count = 0;
    double sum = 0;
    void Add(double v)
    {
        ++count;
        sum += v;
    }
};

// The statistics rules, written out from their definitions rather than taken
// from the program.

// Standard deviation of n values from their sum and sum of squares, the
// variance held in single precision; 0 for one value or a rounding residue.
double StandardDeviation(int n, double sum, double squares)
{
    if (n <= 1)
        return 0;
    const float v = static_cast<float>(squares - sum * sum / n);
    if (v < 0 && v > -squares * 1e-14)
        return 0;
    return std::sqrt(v / (n - 1));
}

// The value that a fraction p of sorted values lies below, between the
// values' midpoints, extrapolated beyond the first and last one.
double Percentile(const std::vector<double> &v, double p)
{
    const int n = static_cast<int>(v.size());
    if (n == 1)
        return v[0];
    const double idx = p * n - 0.5;
    const int k = static_cast<int>(std::floor(idx));
    if (k >= 0 && k < n - 1)
        return v[k] + (idx - k) * (v[k + 1] - v[k]);
    return v[0] + (p - 0.5 / n) * (v[n - 1] - v[0]) * n / (n - 1);
}

// The x that a standard normal value exceeds with probability p.
double ExceededWith(double p)
{
    if (p > 0.5)
        return -ExceededWith(1 - p);
    const double t = std::sqrt(std::log(1 / (p * p)));
    return t - (2.30753 + 0.27061 * t) / (1 + 0.99229 * t + 0.04481 * t * t);
}

// A speed as the table prints it.
std::string OneDecimal(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string Date(int yyyymmdd)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
    return text;
}

std::string Clock(int seconds, bool withSeconds)
{
    char text[16];
    if (withSeconds)
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%02d:%02d", seconds / 3600, seconds / 60 % 60);
    return text;
}

// A table's data rows from firstRow on, each as its cells joined by tabs,
// sorted: the rows of two tables agree whatever order the trips came in.
std::vector<std::string> SortedRows(const TextTable &table, int firstRow)
{
    std::vector<std::string> rows;
    for (int row = firstRow; row < table.rowCount(); ++row) {
        std::string line = table.cell(0, row);
        for (int column = 1; column < table.colCount(); ++column)
            line += "\t" + table.cell(column, row);
        rows.push_back(line);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

class SpeedDelaysSample : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        company = new testing_support::TempDir;
        options.seed = 17;
        options.out = (company->path() / "company").string();
        options.from = 20210301;
        options.to = 20210314;
        options.routes = 1;
        options.truth = (company->path() / "truth.jsonl").string();
        sample::Summary summary;
        std::string error;
        ASSERT_TRUE(sample::MakeSampleCompany(options, &summary, &error)) << error;
        route = new sample::LineRoute(sample::PlanCompany(options).routes.front());
    }
    static void TearDownTestSuite()
    {
        delete route;
        delete company;
        route = nullptr;
        company = nullptr;
    }

    CollectInput Input(const Truth &truth, int first, int last) const
    {
        CollectInput input;
        input.route.lineRouteDirectory = std::filesystem::path(options.out) / route->directory;
        input.route.lineCode = route->directory.substr(0, 8);
        input.route.routeCode = route->directory.substr(8, 8);
        input.stopCount = static_cast<int>(truth.distance.size());
        input.routeDate = truth.dates.front();
        input.firstStop = first;
        input.lastStop = last;
        input.earliestDeparture = EARLIEST;
        input.latestDeparture = LATEST;
        input.dates = truth.dates;
        input.companyAttainability = 0.85f;
        return input;
    }

    static testing_support::TempDir *company;
    static sample::Options options;
    static sample::LineRoute *route;
};

testing_support::TempDir *SpeedDelaysSample::company = nullptr;
sample::Options SpeedDelaysSample::options;
sample::LineRoute *SpeedDelaysSample::route = nullptr;

// The speed window reads a trip's stretch times from its stop records: on
// every generated day, with and without beacons, every speed definition over
// every stretch gives what the accessors give.
TEST_F(SpeedDelaysSample, StretchTimesFromTheStopRecordsAreTheAccessors)
{
    const std::string directory = (std::filesystem::path(options.out) / route->directory).string();
    long compared = 0, timed = 0;
    for (int date = options.from; date <= options.to; ++date) {
        const char *name =
            qdb_filename(directory.c_str(), route->directory.substr(0, 8).c_str(), route->directory.substr(8, 8).c_str(), date);
        if (!name || !std::filesystem::exists(name))
            continue;
        Qdb_handle day = qdb_load(name);
        ASSERT_NE(day, nullptr) << name;
        for (int kinds : {QDB_MODULE, QDB_MODULE | QDB_BEACON}) {
            const int last = qdb_noh(day, kinds) - 1;
            ObjectRecords records;
            records.BeginRun();
            for (int trip = 0; trip < qdb_nth(day); ++trip) {
                records.Trip(day, trip, 0, last, kinds);
                for (int type = SPEED_OPERATIONAL; type <= SPEED_MAXIMUM; ++type) {
                    for (int from = 0; from < last; ++from) {
                        for (int to : {from + 1, last}) {
                            const std::optional<int> expected = StretchTimeOf(type)(day, trip, from, to, last, kinds);
                            ASSERT_EQ(StretchTime(type, records, day, trip, from, to, last, kinds), expected)
                                << date << " trip " << trip << " type " << type << " " << from << ".." << to;
                            ++compared;
                            timed += expected.has_value();
                        }
                    }
                }
            }
        }
        qdb_close(day);
    }
    EXPECT_GT(compared, 10000);
    EXPECT_GT(timed, compared / 2);
}

TEST_F(SpeedDelaysSample, MeanSpeedsOfEveryDefinitionAgreeWithTheTruthFile)
{
    const int stops = static_cast<int>(route->modules.size());
    const int first = 2, last = stops - 3;
    const Truth truth = ReadTruth(options.truth, *route, first, last);
    ASSERT_GT(truth.trips.size(), 100u);

    for (int type = SPEED_OPERATIONAL; type <= SPEED_MAXIMUM; ++type) {
        SCOPED_TRACE("speed type " + std::to_string(type));
        std::vector<Mean> expected(static_cast<std::size_t>(last + 2));
        for (const Trip &t : truth.trips) {
            for (int k = first + 1; k <= last + 1; ++k) {
                const int from = k == last + 1 ? first : k - 1;
                const int to = k == last + 1 ? last : k;
                const std::optional<int> seconds = StretchSeconds(t, type, from, to, last);
                if (seconds && *seconds > 0)
                    expected[k].Add((truth.distance[to] - truth.distance[from]) * 3.6 / *seconds);
            }
        }

        SpeedAnalysis analysis;
        analysis.SetSpeedType(type, "speed");
        testing_support::MessageRecorder noQuestions;
        EXPECT_EQ(analysis.Collect(Input(truth, first, last), 1000, RouteTolerance{}),
                  static_cast<int>(truth.trips.size()));
        EXPECT_TRUE(noQuestions.boxes().empty());
        for (int k = first + 1; k <= last + 1; ++k) {
            SCOPED_TRACE("index " + std::to_string(k));
            const SpeedStatistics &s = analysis.StatisticsAt(k);
            ASSERT_EQ(s.speeds.count, expected[k].count);
            ASSERT_GT(s.speeds.count, 0);
            const double mean = expected[k].sum / expected[k].count;
            EXPECT_NEAR(s.speeds.Mean(), mean, 1e-9 * mean);
        }
    }
}

TEST_F(SpeedDelaysSample, MeanDelayAndDwellPerStopAgreeWithTheTruthFile)
{
    const int stops = static_cast<int>(route->modules.size());
    const int first = 1, last = stops - 2;
    const Truth truth = ReadTruth(options.truth, *route, first, last);
    ASSERT_GT(truth.trips.size(), 100u);

    std::vector<Mean> delay(static_cast<std::size_t>(stops)), dwell(static_cast<std::size_t>(stops));
    for (const Trip &t : truth.trips) {
        for (int s = first; s <= last; ++s) {
            if (s > first && t.tdma[s] >= 0)
                delay[s].Add(t.tdma[s]);
            if (const std::optional<int> d = Diff(t.mla[s], t.maa[s]))
                dwell[s].Add(*d);
        }
    }

    DelayAnalysis analysis;
    analysis.SetQuantities(DelayQuantities::Both);
    EXPECT_EQ(analysis.Collect(Input(truth, first, last)), static_cast<int>(truth.trips.size()));
    for (int s = first; s <= last; ++s) {
        SCOPED_TRACE("stop " + std::to_string(s));
        ASSERT_EQ(analysis.DwellAt(s).values.count, dwell[s].count);
        EXPECT_NEAR(analysis.DwellAt(s).mean, dwell[s].sum / dwell[s].count, 1e-9);
        if (s == first)
            continue;
        ASSERT_EQ(analysis.DelayAt(s).values.count, delay[s].count);
        ASSERT_GT(delay[s].count, 0);
        EXPECT_NEAR(analysis.DelayAt(s).mean, delay[s].sum / delay[s].count, 1e-9);
    }
}

// Every cell of the speed table, and its 15 %, 50 % and 85 % rows both
// calculated (mean and 1.04 standard deviations) and counted (percentiles of
// the column's printed values), under every speed definition.
TEST_F(SpeedDelaysSample, EverySpeedCellAndPercentileRowAgreeWithTheTruthFile)
{
    const int stops = static_cast<int>(route->modules.size());
    const int first = 2, last = stops - 3;
    const Truth truth = ReadTruth(options.truth, *route, first, last);
    ASSERT_GT(truth.trips.size(), 100u);
    const int columns = last - first + 3; // trip labels, a column per stop, "Total"

    for (int type = SPEED_OPERATIONAL; type <= SPEED_MAXIMUM; ++type) {
        // Per trip its row; per column the speeds of the trips that have one.
        std::vector<std::string> rows;
        std::vector<std::vector<double>> speeds(static_cast<std::size_t>(columns));
        for (const Trip &t : truth.trips) {
            std::string row = Date(t.date) + " " + Clock(t.departure, true) + "\t"; // nothing at the first stop
            for (int k = first + 1; k <= last + 1; ++k) {
                const int from = k == last + 1 ? first : k - 1;
                const int to = k == last + 1 ? last : k;
                const std::optional<int> seconds = StretchSeconds(t, type, from, to, last);
                row += "\t";
                if (!seconds || *seconds <= 0)
                    continue;
                const double speed = (truth.distance[to] - truth.distance[from]) * 3600.0 / 1000 / *seconds;
                speeds[static_cast<std::size_t>(k - first + 1)].push_back(speed);
                row += OneDecimal(speed);
            }
            rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end());

        for (const bool counted : {false, true}) {
            SCOPED_TRACE("speed type " + std::to_string(type) + (counted ? ", counted" : ", calculated"));
            SpeedAnalysis analysis;
            analysis.SetSpeedType(type, "speed");
            CollectInput input = Input(truth, first, last);
            input.usePercentageCounting = counted;
            ASSERT_EQ(analysis.Collect(input, 1000, RouteTolerance{}), static_cast<int>(truth.trips.size()));
            const TextTable &table = analysis.Table();
            ASSERT_EQ(table.colCount(), columns);
            EXPECT_EQ(SortedRows(table, SPEED_FIXED_ROWS), rows);
            EXPECT_EQ(table.cell(columns - 1, 0), "Total");
            EXPECT_EQ(table.cell(columns - 1, 1), std::to_string(truth.distance[last] - truth.distance[first]) + "m");

            for (int column = 1; column < columns; ++column) {
                SCOPED_TRACE("column " + std::to_string(column));
                std::vector<double> values = speeds[static_cast<std::size_t>(column)];
                std::array<std::string, 3> expected; // 15 %, 50 %, 85 %
                if (!values.empty() && counted) {
                    // The printed values, as the column holds them.
                    for (double &v : values)
                        v = std::stod(OneDecimal(v));
                    std::sort(values.begin(), values.end());
                    expected = {OneDecimal(Percentile(values, 0.15)), OneDecimal(Percentile(values, 0.5)),
                                OneDecimal(Percentile(values, 0.85))};
                } else if (!values.empty()) {
                    double sum = 0, squares = 0;
                    for (double v : values) {
                        sum += v;
                        squares += v * v;
                    }
                    const int n = static_cast<int>(values.size());
                    const double mean = sum / n;
                    const double spread = 1.04 * StandardDeviation(n, sum, squares);
                    expected = {OneDecimal(mean - spread), OneDecimal(mean), OneDecimal(mean + spread)};
                }
                EXPECT_EQ(table.cell(column, 2), expected[0]);
                EXPECT_EQ(table.cell(column, 3), expected[1]);
                EXPECT_EQ(table.cell(column, 4), expected[2]);
            }
        }
    }
}

// Every cell of the delays table and its mean and 85 % rows, which are
// always calculated: the counting setting changes nothing.
TEST_F(SpeedDelaysSample, EveryDelayCellAndPercentageRowAgreeWithTheTruthFile)
{
    const int stops = static_cast<int>(route->modules.size());
    const int first = 1, last = stops - 2;
    const Truth truth = ReadTruth(options.truth, *route, first, last);
    ASSERT_GT(truth.trips.size(), 100u);
    // Dwell at the first stop, then per further stop the delay into it and the dwell at it.
    const int columns = 1 + 2 * (last - first) + 1;
    const auto dwellColumn = [first](int s) { return 2 * (s - first) + 1; };
    const auto delayColumn = [first](int s) { return 2 * (s - first); };

    std::vector<std::string> rows;
    std::vector<std::vector<double>> values(static_cast<std::size_t>(columns));
    for (const Trip &t : truth.trips) {
        std::vector<std::string> cells(static_cast<std::size_t>(columns));
        cells[0] = Date(t.date) + " " + Clock(t.departure, false);
        for (int s = first; s <= last; ++s) {
            std::vector<std::pair<int, std::optional<int>>> quantities = {{dwellColumn(s), Diff(t.mla[s], t.maa[s])}};
            if (s > first && t.tdma[s] >= 0)
                quantities.push_back({delayColumn(s), t.tdma[s]});
            for (const auto &[column, value] : quantities) {
                if (!value)
                    continue;
                cells[static_cast<std::size_t>(column)] = std::to_string(*value);
                values[static_cast<std::size_t>(column)].push_back(*value);
            }
        }
        std::string row = cells[0];
        for (int column = 1; column < columns; ++column)
            row += "\t" + cells[static_cast<std::size_t>(column)];
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    const double z = ExceededWith(1 - 0.85);

    for (const bool counting : {false, true}) {
        SCOPED_TRACE(counting ? "counting set" : "counting not set");
        DelayAnalysis analysis;
        analysis.SetQuantities(DelayQuantities::Both);
        CollectInput input = Input(truth, first, last);
        input.usePercentageCounting = counting;
        ASSERT_EQ(analysis.Collect(input), static_cast<int>(truth.trips.size()));
        const TextTable &table = analysis.Table();
        ASSERT_EQ(table.colCount(), columns);
        EXPECT_EQ(SortedRows(table, DELAY_FIXED_ROWS), rows);
        EXPECT_EQ(table.cell(0, 2), "50% value");
        EXPECT_EQ(table.cell(0, 3), "85% value");
        for (int column = 1; column < columns; ++column) {
            SCOPED_TRACE("column " + std::to_string(column));
            EXPECT_EQ(table.cell(column, 1), column % 2 == 1 ? "TSSA" : "TDMA");
            const std::vector<double> &v = values[static_cast<std::size_t>(column)];
            ASSERT_FALSE(v.empty());
            double sum = 0, squares = 0;
            for (double x : v) {
                sum += x;
                squares += x * x;
            }
            const int n = static_cast<int>(v.size());
            const double mean = sum / n;
            const double percentage = mean + z * StandardDeviation(n, sum, squares);
            // Rounded by adding a half and cutting towards zero.
            EXPECT_EQ(table.cell(column, 2), std::to_string(static_cast<int>(mean + 0.5)));
            EXPECT_EQ(table.cell(column, 3), std::to_string(static_cast<int>(percentage + 0.5)));
        }
    }
}

} // namespace
