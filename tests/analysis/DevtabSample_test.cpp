// Punctuality deviations over the generated sample company: every cell and
// every statistics row of the table equals what the generator's truth file
// gives, computed here without the trip database.
#include "analysis/Devtab.h"

#include "graphs/Statistics.h"
#include "support/MessageRecorder.h"
#include "support/TempDir.h"
#include "tools/SampleCompany.h"
#include "tools/TruthReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

using Devtab::TimesUsed;

namespace {

constexpr int FROM = 20210104; // a Monday
constexpr int TO = 20210131;   // four weeks
// Stop numbers 2 to 9 inclusive are selected, giving eight data columns; with the label column the
// table has LAST_STOP - FIRST_STOP + 2 = 9 columns.
constexpr int FIRST_STOP = 2;
constexpr int LAST_STOP = 9;
// Departures at the trip's first stop are kept from 07:00:00 (25200 s) up to, but not including,
// 19:00:00 (68400 s).
constexpr int EARLIEST = 7 * 3600;
constexpr int LATEST = 19 * 3600;

// The generated company lives inside dir, so it exists only as long as this object does; ok is
// false when generation or reading the truth file failed, and the route fields then stay empty or
// zero.
struct Company {
    testing_support::TempDir dir;
    sample::Options options;
    std::vector<truth::Record> records;
    std::string directory; // the first line route's directory name
    std::string line, route;
    int stops = 0;
    std::vector<int64_t> stopDistances, beaconDistances; // metres
    bool ok = false;
};

// Written once for the test program; removed from the disk when it ends.
const Company &SampleCompany()
{
    // A function-local static is initialised once, on the first call, so every test shares one
    // generated company and one parsed truth file.
    static const std::unique_ptr<const Company> made = [] {
        auto madeCompany = std::make_unique<Company>();
        Company &c = *madeCompany;
        c.options.out = (c.dir.path() / "company").string();
        c.options.truth = (c.dir.path() / "truth.jsonl").string();
        c.options.from = FROM;
        c.options.to = TO;
        c.options.routes = 1;
        c.options.seed = 11;
        sample::Summary summary;
        std::string error;
        int badLine = 0;
        // The && short-circuits: the truth file is read only when the company was generated.
        c.ok = sample::MakeSampleCompany(c.options, &summary, &error) &&
               truth::ReadFile(c.options.truth, &c.records, &badLine);
        // Only the first "route" record is used; if there is none, stops stays 0 and the route
        // strings stay empty.
        for (const truth::Record &r : c.records)
            if (truth::Str(r, "type") == "route") {
                c.directory = truth::Str(r, "directory");
                c.line = truth::Str(r, "line");
                c.route = truth::Str(r, "route");
                c.stops = static_cast<int>(truth::Ints(r, "stop_id").size());
                c.stopDistances = truth::Ints(r, "distance");
                c.beaconDistances = truth::Ints(r, "beacon_distance");
                break;
            }
        return madeCompany;
    }();
    return *made;
}

// The selected dates: every weekday of the four weeks, weekends left out.
std::vector<std::int32_t> SelectedDates()
{
    std::vector<std::int32_t> dates;
    // Dates come out in ascending order because the loop walks forward from FROM, which lets the
    // callers use std::binary_search on the vector.
    for (std::int32_t date = FROM; date <= TO; date = sample::NextDate(date))
        if (sample::DayTypeOf(date) == sample::DayType::WEEKDAY)
            dates.push_back(date);
    return dates;
}

// ---- The truth ------------------------------------------------------------------

// One kept trip as the table must show it: its row label and its cells.
struct ExpectedRow {
    std::string label;
    std::vector<std::string> cells;
    // Ordering by label first, then cells, gives both the expected and the read rows one canonical
    // order after sorting, even when two trips share a label.
    bool operator<(const ExpectedRow &o) const { return label != o.label ? label < o.label : cells < o.cells; }
    bool operator==(const ExpectedRow &) const = default;
};

std::string TwoDigits(long value)
{
    // Pads values below 10 with a leading zero, e.g. 7 gives "07".
    return (value < 10 ? "0" : "") + std::to_string(value);
}

std::string Label(long date, long seconds)
{
    // Builds the table's row label from a YYYYMMDD date and seconds after midnight, e.g. 20210104
    // and 25230 give "2021/01/04 07:00:30".
    return std::to_string(date / 10000) + "/" + TwoDigits(date / 100 % 100) + "/" + TwoDigits(date % 100) + " " +
           TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" + TwoDigits(seconds % 60);
}

struct Expected {
    std::vector<ExpectedRow> rows;
    // The index is stop - FIRST_STOP; only the cells that were filled add a number, so columns can
    // differ in length.
    std::vector<std::vector<double>> columns; // the numbers of each data column
    int withoutDeviation = 0; // trips left out for a missing arrival at the last stop
};

// Mixed times (departures, the arrival at the last stop), modules only.
Expected FromTruth(const Company &company, Devtab::DelayMode mode)
{
    // Mixed times compare the recorded departure (MLA) with the planned one (MLT) at every stop
    // before LAST_STOP, and the recorded arrival (MAA) with the planned one (MAT) at LAST_STOP.
    const std::vector<std::int32_t> dates = SelectedDates();
    Expected expected;
    expected.columns.resize(LAST_STOP - FIRST_STOP + 1);
    for (const truth::Record &r : company.records) {
        if (truth::Str(r, "type") != "trip" || truth::Str(r, "line") != company.line ||
            truth::Str(r, "route") != company.route)
            continue;
        const long date = truth::Int(r, "date");
        if (!std::binary_search(dates.begin(), dates.end(), static_cast<std::int32_t>(date)))
            continue;
        const long first = truth::Int(r, "first_stop");
        const long last = truth::Int(r, "last_stop");
        const std::vector<int64_t> flags = truth::Ints(r, "flags");
        const std::vector<int64_t> mat = truth::Ints(r, "MAT"), mlt = truth::Ints(r, "MLT");
        const std::vector<int64_t> maa = truth::Ints(r, "MAA"), mla = truth::Ints(r, "MLA");
        const std::vector<int64_t> tdma = truth::Ints(r, "TDMA");
        // The planned departure at the trip's own first stop; -1 for an empty array falls below
        // EARLIEST, so such a trip is skipped.
        const long departure = mlt.empty() ? -1 : mlt[0];
        // The trip must cover the whole selected stretch from FIRST_STOP to LAST_STOP.
        if (first > FIRST_STOP || last < LAST_STOP || departure < EARLIEST || departure >= LATEST)
            continue;
        // Only trips with exactly four flags, the first equal to 1 and neither the third nor the
        // fourth equal to 1, are kept.
        if (flags.size() != 4 || flags[0] != 1 || flags[2] == 1 || flags[3] == 1)
            continue;
        // The trip's arrays start at its own first stop, so stop numbers are shifted, e.g. first 1
        // and stop 2 give index 1.
        auto at = [first](const std::vector<int64_t> &values, int stop) { return values[stop - first]; };
        // Without either arrival at the last stop the trip has no deviation
        // there: the question (answered Yes) leaves it out.
        if (at(maa, LAST_STOP) < 0 || at(mat, LAST_STOP) < 0) {
            ++expected.withoutDeviation;
            continue;
        }
        ExpectedRow row{Label(date, departure), {}};
        // The delay taken out so far carries over to every later stop of the trip.
        long removed = 0;
        for (int stop = FIRST_STOP; stop <= LAST_STOP; ++stop) {
            // The stop's delay goes whether or not its own times were recorded.
            const bool hasArrival = at(maa, stop) >= 0 && at(mat, stop) >= 0;
            // With no recorded arrival the lateness is set to 0, but priority mode also checks
            // hasArrival, so an unknown lateness takes nothing out.
            const long lateness = hasArrival ? at(maa, stop) - at(mat, stop) : 0;
            // A negative recorded delay counts as zero.
            const long delay = std::max<int64_t>(at(tdma, stop), 0);
            if (mode == Devtab::DELAY_REMOVE_ALL)
                removed += delay;
            else if (mode == Devtab::DELAY_CONDITIONAL_PRIORITY && hasArrival && lateness - removed > 0)
                removed = lateness - removed >= delay ? removed + delay : lateness;
            const bool arrival = stop == LAST_STOP;
            const int64_t actual = arrival ? at(maa, stop) : at(mla, stop);
            const int64_t planned = arrival ? at(mat, stop) : at(mlt, stop);
            // A missing time leaves an empty cell and adds nothing to the column's statistics; the
            // delay was already added to removed above.
            if (actual < 0 || planned < 0) {
                row.cells.emplace_back();
                continue;
            }
            const long deviation = actual - planned - removed;
            row.cells.push_back(std::to_string(deviation));
            expected.columns[static_cast<std::size_t>(stop - FIRST_STOP)].push_back(static_cast<double>(deviation));
        }
        expected.rows.push_back(row);
    }
    // Sorted because the table's row order is not assumed; the test sorts the rows it reads the
    // same way.
    std::sort(expected.rows.begin(), expected.rows.end());
    return expected;
}

// The rows 15 %, 50 %, 85 % of a column: mean -/+ 1.04 sample standard
// deviations truncated after adding 0.5, or the interpolated percentiles of
// the sorted numbers rounded to the nearest integer.
std::vector<std::string> StatisticsOf(std::vector<double> values, bool counted)
{
    // Without recorded values, n is 0 in the calculated branch.
    const double n = static_cast<double>(values.size());
    if (counted) {
        std::sort(values.begin(), values.end());
        std::vector<std::string> rows;
        for (double p : {0.15, 0.5, 0.85})
            rows.push_back(std::to_string(static_cast<int>(
                std::floor(Percentile(values.data(), static_cast<int>(values.size()), p) + 0.5))));
        return rows;
    }
    double sum = 0, squares = 0;
    for (double v : values) {
        sum += v;
        squares += v * v;
    }
    const double mean = sum / n;
    // The sample variance comes from the sum and the sum of squares; max with 0 keeps rounding
    // error from making it negative, and one value or none gives s = 0.
    const double s = n > 1 ? std::sqrt(std::max(0.0, (squares - sum * sum / n) / (n - 1))) : 0.0;
    // trunc goes toward zero, unlike floor, e.g. a mean - 1.04 s of -12.77 plus 0.5 is -12.27,
    // which truncates to -12 where floor would give -13.
    return {std::to_string(static_cast<int>(std::trunc(mean - 1.04 * s + 0.5))),
            std::to_string(static_cast<int>(std::trunc(mean + 0.5))),
            std::to_string(static_cast<int>(std::trunc(mean + 1.04 * s + 0.5)))};
}

// ---- The analysis -------------------------------------------------------------------

CollectInput InputOf(const Company &company, bool counting, int firstStop = FIRST_STOP, int lastStop = LAST_STOP)
{
    CollectInput input;
    // The directory name holds the line code in its first eight characters and the route code in
    // the next eight.
    input.route.lineRouteDirectory = std::filesystem::path(company.options.out) / company.directory;
    input.route.lineCode = company.directory.substr(0, 8);
    input.route.routeCode = company.directory.substr(8, 8);
    input.stopCount = company.stops;
    input.routeDate = FROM;
    input.firstStop = firstStop;
    input.lastStop = lastStop;
    input.earliestDeparture = EARLIEST;
    input.latestDeparture = LATEST;
    input.dates = SelectedDates();
    input.usePercentageCounting = counting;
    return input;
}

TEST(DevtabSample, EveryCellAndStatisticEqualsTheTruth)
{
    const Company &company = SampleCompany();
    ASSERT_TRUE(company.ok);
    // Six runs in all: calculated and counted statistics, each with the three delay modes.
    for (bool counted : {false, true}) {
        for (Devtab::DelayMode mode :
             {Devtab::DELAY_OBSERVED, Devtab::DELAY_REMOVE_ALL, Devtab::DELAY_CONDITIONAL_PRIORITY}) {
            SCOPED_TRACE(std::string(counted ? "counted" : "calculated") + " mode " + std::to_string(mode));
            const Expected expected = FromTruth(company, mode);
            // More than 500 rows is a guard that the generated month really yields a large sample.
            ASSERT_GT(expected.rows.size(), 500u);

            ASSERT_GT(expected.withoutDeviation, 0);

            Devtab::Deviations deviations;
            deviations.view.delayMode = mode;
            deviations.withoutAvx2 = counted; // the counted runs add one object at a time
            testing_support::MessageRecorder recorder;
            // One scripted Yes answers that single question; the expected rows already leave these
            // trips out, as Yes does.
            recorder.Script({ANSWER_YES});
            // Show returns the number of trips that made rows, which must match the expected row
            // count.
            const int n = deviations.Show(InputOf(company, counted), RouteTolerance{0.05f, 10});
            ASSERT_EQ(n, static_cast<int>(expected.rows.size()));
            EXPECT_EQ(recorder.boxes().size(), 1u);
            const TextTable &table = deviations.Table();
            ASSERT_EQ(table.colCount(), LAST_STOP - FIRST_STOP + 2);
            // FIXED_ROWS covers the header row and the statistics rows above the first trip.
            ASSERT_EQ(table.rowCount(), n + Devtab::FIXED_ROWS);

            std::vector<ExpectedRow> rows;
            // Each row's cells are read and then sorted, so the comparison does not depend on the
            // order the analysis writes rows.
            for (int row = Devtab::FIXED_ROWS; row < table.rowCount(); ++row) {
                ExpectedRow got{table.cell(0, row), {}};
                for (int column = 1; column < table.colCount(); ++column)
                    got.cells.push_back(table.cell(column, row));
                rows.push_back(got);
            }
            std::sort(rows.begin(), rows.end());
            EXPECT_TRUE(rows == expected.rows);

            for (int column = 1; column < table.colCount(); ++column) {
                SCOPED_TRACE(table.cell(column, 0));
                const std::vector<std::string> statistics =
                    StatisticsOf(expected.columns[static_cast<std::size_t>(column - 1)], counted);
                EXPECT_EQ(table.cell(column, Devtab::ROW_15), statistics[0]);
                EXPECT_EQ(table.cell(column, Devtab::ROW_50), statistics[1]);
                EXPECT_EQ(table.cell(column, Devtab::ROW_85), statistics[2]);
            }
            // The first selected stop shows a departure (" L") and the last an arrival (" A"), as
            // mixed times require.
            EXPECT_EQ(table.cell(1, 0).substr(table.cell(1, 0).size() - 2), " L");
            EXPECT_EQ(table.cell(table.colCount() - 1, 0).substr(table.cell(table.colCount() - 1, 0).size() - 2),
                      " A");
        }
    }
}

// With detectors a beacon between the selected stops has a column of its
// own, placed by distance; a trip that passed it without a recorded time
// leaves the cell empty.
TEST(DevtabSample, BeaconColumnsAreEmptyExactlyWhereNoPassingWasRecorded)
{
    const Company &company = SampleCompany();
    ASSERT_TRUE(company.ok);
    // The route's last ten stops, where its beacons are.
    const int firstStop = company.stops - 10, lastStop = company.stops - 1;
    const int64_t from = company.stopDistances.at(static_cast<std::size_t>(firstStop));
    const int64_t until = company.stopDistances.at(static_cast<std::size_t>(lastStop));
    std::vector<int> beacons; // beacon numbers inside the stretch
    // Only beacons strictly between the two stops' distances count; one at exactly a stop's
    // distance is left out.
    for (std::size_t b = 0; b < company.beaconDistances.size(); ++b)
        if (company.beaconDistances[b] > from && company.beaconDistances[b] < until)
            beacons.push_back(static_cast<int>(b));
    ASSERT_FALSE(beacons.empty());

    // Expected per kept trip: its label and, per beacon, whether it was passed.
    std::vector<std::pair<std::string, std::vector<bool>>> expected;
    const std::vector<std::int32_t> dates = SelectedDates();
    for (const truth::Record &r : company.records) {
        if (truth::Str(r, "type") != "trip" || truth::Str(r, "line") != company.line ||
            truth::Str(r, "route") != company.route)
            continue;
        const long date = truth::Int(r, "date");
        const std::vector<int64_t> flags = truth::Ints(r, "flags"), mlt = truth::Ints(r, "MLT");
        const std::vector<int64_t> mpma = truth::Ints(r, "MPMA");
        const std::vector<int64_t> maa = truth::Ints(r, "MAA"), mat = truth::Ints(r, "MAT");
        const long departure = mlt.empty() ? -1 : mlt[0];
        const long first = truth::Int(r, "first_stop");
        // The same trip filters as FromTruth, applied here to the narrower stretch.
        if (!std::binary_search(dates.begin(), dates.end(), static_cast<std::int32_t>(date)) ||
            first > firstStop || truth::Int(r, "last_stop") < lastStop ||
            departure < EARLIEST || departure >= LATEST || flags.size() != 4 || flags[0] != 1 || flags[2] == 1 ||
            flags[3] == 1)
            continue;
        // No arrival at the last stop: no deviation there, the trip is left out.
        if (maa[static_cast<std::size_t>(lastStop - first)] < 0 || mat[static_cast<std::size_t>(lastStop - first)] < 0)
            continue;
        std::vector<bool> passed;
        for (int b : beacons)
            passed.push_back(static_cast<std::size_t>(b) < mpma.size() && mpma[static_cast<std::size_t>(b)] >= 0);
        expected.emplace_back(Label(date, departure), passed);
    }
    std::sort(expected.begin(), expected.end());

    Devtab::Deviations deviations;
    deviations.view.includeDetectors = true;
    testing_support::MessageRecorder recorder;
    recorder.Script({ANSWER_YES});
    const int n = deviations.Show(InputOf(company, false, firstStop, lastStop), RouteTolerance{0.05f, 10});
    ASSERT_EQ(n, static_cast<int>(expected.size()));
    const TextTable &table = deviations.Table();
    ASSERT_EQ(table.colCount(), lastStop - firstStop + 1 + static_cast<int>(beacons.size()) + 1);
    // The beacon columns: those whose object is a beacon in the reference day.
    std::vector<int> beaconColumns;
    // The beacon columns are found through the analysis's own object-to-column mapping rather than
    // computed from distances, and their count must match the truth's beacon count.
    for (int o = deviations.FirstObject(); o <= deviations.LastObject(); ++o)
        if (qdb_object_kind(deviations.ReferenceDay(), o, deviations.Kinds()) == QDB_BEACON)
            beaconColumns.push_back(deviations.ColumnOf(o));
    ASSERT_EQ(beaconColumns.size(), beacons.size());
    std::vector<std::pair<std::string, std::vector<bool>>> got;
    for (int row = Devtab::FIXED_ROWS; row < table.rowCount(); ++row) {
        std::vector<bool> passed;
        for (int column : beaconColumns)
            passed.push_back(!table.cell(column, row).empty());
        got.emplace_back(table.cell(0, row), passed);
    }
    std::sort(got.begin(), got.end());
    EXPECT_TRUE(got == expected);
}

} // namespace
