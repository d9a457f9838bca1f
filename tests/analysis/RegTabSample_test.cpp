// Irregularity at stops over the generated sample company: every cell, the
// 50 % row in both modes, the largest values and the class counts equal
// what the generator's truth file gives, computed here without the trip
// database. The three weeks hold days with an overtaken trip and Saturdays
// with two trips scheduled at one moment.
#include "analysis/RegTab.h"

#include "HeadwayTruth.h"
#include "SampleRouteFixture.h"
#include "support/MessageRecorder.h"
#include "support/TableOutcome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using RegTab::TimesUsed;

namespace {

using headwaytruth::Trip;
using testing_support::TableOutcome;
using testing_support::TableOutcomeOf;

class RegTabSample : public sampletest::SampleRouteTest<23> {
protected:
    // Returns the date of every record of type "day" in the truth file, sorted ascending. Unlike
    // Weekdays, this includes the Saturdays.
    static std::vector<std::int32_t> AllDates()
    {
        std::vector<std::int32_t> dates;
        for (const truth::Record &r : *records)
            if (truth::Str(r, "type") == "day")
                dates.push_back(static_cast<std::int32_t>(truth::Int(r, "date")));
        std::sort(dates.begin(), dates.end());
        return dates;
    }
};

// One expected row: its label and, per module of the section, the arrival
// and departure irregularity (none where it cannot be computed).
struct ExpectedRow {
    std::string label;
    std::vector<std::optional<double>> arrival, departure;
};

// Returns the absolute percent deviation of the actual headway from the planned one. Any missing
// time gives none, and so does a planned headway of 0 (two trips timetabled at the same moment).
// Example: actual 1000 after 640, scheduled 900 after 600: planned 300, actual 360, |360 − 300| ·
// 100 / 300 = 20.
std::optional<double> Expected(int actual, int scheduled, int previousActual, int previousScheduled)
{
    if (actual < 0 || scheduled < 0 || previousActual < 0 || previousScheduled < 0)
        return std::nullopt;
    const int planned = scheduled - previousScheduled;
    if (planned == 0)
        return std::nullopt;
    // A negative actual headway, meaning the vehicle was overtaken, yields more than 100. Example:
    // an actual headway of -60 against a planned 300 gives 120.
    return std::abs((actual - previousActual - planned) * 100.0 / planned);
}

// The rows a run over dates and modules from .. until gives: every offered
// trip whose trip before (in sorted order) is usable.
std::vector<ExpectedRow> ExpectedRows(const std::map<int, std::vector<Trip>> &days,
                                      const std::vector<std::int32_t> &dates, int from, int until)
{
    // Unlike the time-of-day test, the predecessor here is simply trips[k-1] in sorted order,
    // whether or not it covers the section.
    std::vector<ExpectedRow> rows;
    for (std::int32_t date : dates) {
        const std::vector<Trip> &trips = days.at(date);
        for (std::size_t k = 1; k < trips.size(); ++k) {
            const Trip &t = trips[k];
            const Trip &p = trips[k - 1];
            if (!t.Offered(from, until) || p.dontUseTimes || p.mlt[from] < 0 || p.mat[until] < 0)
                continue;
            // A predecessor whose actual arrival at until is more than 10000 s off its schedule
            // removes the trip's row.
            if (p.maa[until] >= 0 && std::abs(p.maa[until] - p.mat[until]) > 10000)
                continue;
            ExpectedRow row;
            // The label is the date followed by the scheduled departure at the trip's own first
            // module.
            row.label = sampletest::DateLabel(date) + " " + sampletest::Clock(t.mlt[t.first]);
            for (int m = from; m <= until; ++m) {
                // Each module gets both an arrival and a departure value; the column layout later
                // picks which one a column shows.
                row.arrival.push_back(Expected(t.maa[m], t.mat[m], p.maa[m], p.mat[m]));
                row.departure.push_back(Expected(t.mla[m], t.mlt[m], p.mla[m], p.mlt[m]));
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// Formats a value as the table shows it: one decimal, or an empty string for none.
std::string Cell(const std::optional<double> &value)
{
    if (!value)
        return "";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *value);
    return text;
}

// Sorts a copy and takes the middle value, or the mean of the two middle values for an even count.
// Example: 3, 1, 2 gives 2; 4, 1, 3, 2 gives 2.5.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Case {
    const char *name;
    TimesUsed times;
    bool middle; // stops 2 .. n-3, else the whole route
    bool counting;
};

TEST_F(RegTabSample, EveryCellRowMaximumAndClassAgreesWithTheTruthFile)
{
    const int stops = StopCount();
    const std::map<int, std::vector<Trip>> days = headwaytruth::SortedDays(*records, stops);
    const std::vector<std::int32_t> dates = AllDates();
    // Class bounds in percent, passed to ClassCounts.
    const std::vector<std::int32_t> bounds = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    const Case cases[] = {
        {"mixed times, middle stops, calculated", TimesUsed::Mixed, true, false},
        {"arrival and departure, whole route, counted", TimesUsed::ArrivalAndDeparture, false, true},
        {"departures, middle stops, counted", TimesUsed::Departure, true, true},
        {"arrivals, whole route, calculated", TimesUsed::Arrival, false, false},
    };
    // Both counters add up over all four cases and are checked once after the loop.
    int emptyCells = 0, overtaken = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CollectInput input = Input(dates, c.counting, c.middle);
        const int from = input.firstStop, until = input.lastStop;
        const std::vector<ExpectedRow> rows = ExpectedRows(days, dates, from, until);
        ASSERT_GT(rows.size(), 500u);

        RegTab::Regularity analysis;
        analysis.view.times = c.times;
        testing_support::MessageRecorder noQuestions;
        ASSERT_EQ(analysis.Show(input, RouteTolerance{}), static_cast<int>(rows.size()));
        EXPECT_TRUE(noQuestions.boxes().empty());
        const TextTable &table = analysis.Table();
        ASSERT_EQ(table.rowCount(), static_cast<int>(rows.size()) + RegTab::FIXED_ROWS);

        // Per column: which module and which time it shows.
        struct Column {
            int module;
            bool arrival;
        };
        std::vector<Column> columns;
        // Mixed shows departures except the arrival at the last module. ArrivalAndDeparture gives
        // two columns per module, arrival first.
        for (int m = from; m <= until; ++m) {
            const bool last = m == until;
            switch (c.times) {
            case TimesUsed::Mixed:
                columns.push_back({m, last});
                break;
            case TimesUsed::Arrival:
                columns.push_back({m, true});
                break;
            case TimesUsed::Departure:
                columns.push_back({m, false});
                break;
            case TimesUsed::ArrivalAndDeparture:
                columns.push_back({m, true});
                columns.push_back({m, false});
                break;
            }
        }
        ASSERT_EQ(table.colCount(), static_cast<int>(columns.size()) + RegTab::FIXED_COLS);

        for (std::size_t k = 0; k < columns.size(); ++k) {
            const int column = static_cast<int>(k) + RegTab::FIXED_COLS;
            const Column &col = columns[k];
            SCOPED_TRACE("module " + std::to_string(col.module) + (col.arrival ? " A" : " L"));
            std::vector<double> values;
            double largest = -1;
            for (std::size_t r = 0; r < rows.size(); ++r) {
                const int row = static_cast<int>(r) + RegTab::FIXED_ROWS;
                // Position of the column's module within the row's per-module vectors, which start
                // at from.
                const std::size_t i = static_cast<std::size_t>(col.module - from);
                const std::optional<double> v = col.arrival ? rows[r].arrival[i] : rows[r].departure[i];
                // The row labels are checked only once, together with the first column.
                if (k == 0) {
                    ASSERT_EQ(table.cell(0, row), rows[r].label) << "row " << row;
                }
                ASSERT_EQ(table.cell(column, row), Cell(v)) << "row " << row;
                const std::optional<double> kept = analysis.Value(column, row);
                ASSERT_EQ(kept.has_value(), v.has_value()) << "row " << row;
                if (v) {
                    EXPECT_NEAR(*kept, *v, 1e-9 * std::max(1.0, *v));
                    values.push_back(*v);
                    largest = std::max(largest, *v);
                    // Values above 100 are counted here as overtaken trips.
                    overtaken += *v > 100 ? 1 : 0;
                } else {
                    emptyCells += 1;
                }
            }
            ASSERT_FALSE(values.empty());
            // Statistics are indexed by object; LowestObject plus the module offset from from
            // selects the column's module.
            const RegTab::ObjectStatistics &s = analysis.Statistics(analysis.LowestObject() + col.module - from);
            const ColumnSums &sums = col.arrival ? s.arrival : s.departure;
            EXPECT_EQ(sums.count, static_cast<int>(values.size()));
            EXPECT_NEAR(sums.maximum, largest, 1e-9 * largest);
            double sum = 0;
            for (double v : values)
                sum += v;
            // Counting mode takes the median and calculated mode takes the mean.
            const double fifty = c.counting ? Median(values) : sum / static_cast<double>(values.size());
            const std::optional<double> shown = col.arrival ? s.arrival50 : s.departure50;
            ASSERT_TRUE(shown.has_value());
            EXPECT_NEAR(*shown, fifty, 1e-9 * std::max(1.0, fifty));
            EXPECT_EQ(table.cell(column, RegTab::ROW_50), Cell(fifty));

            // Whole percents as the cells show them; from 90 on the last class.
            std::vector<int> classes(bounds.size(), 0);
            for (double v : values) {
                const int whole = std::stoi(Cell(v));
                ++classes[whole >= 90 ? bounds.size() - 1 : static_cast<std::size_t>(whole / 10) + 1];
            }
            EXPECT_EQ(analysis.ClassCounts(column, bounds), classes);
        }
    }
    // The data hold the cases that matter: values beyond 100 % (a vehicle
    // overtaken) and cells left empty (missing times, trips at one moment).
    EXPECT_GT(overtaken, 0);
    EXPECT_GT(emptyCells, 0);
}

// The Saturdays' reinforcement trip runs at the very moments of the trip
// before it: its row is there, every cell of it empty.
TEST_F(RegTabSample, ATripScheduledWithTheOneBeforeItHasAnEmptyRow)
{
    // Finds the twin trips: a trip offered over the whole route whose predecessor covers the whole
    // route with usable times and has identical scheduled departures at every module.
    const int stops = StopCount();
    const std::map<int, std::vector<Trip>> days = headwaytruth::SortedDays(*records, stops);
    std::vector<std::string> twinLabels;
    std::vector<std::int32_t> dates;
    for (const auto &[date, trips] : days) {
        dates.push_back(date);
        for (std::size_t k = 1; k < trips.size(); ++k)
            if (trips[k].Offered(0, stops - 1) && trips[k - 1].Covers(0, stops - 1) && !trips[k - 1].dontUseTimes &&
                trips[k].mlt == trips[k - 1].mlt)
                twinLabels.push_back(sampletest::DateLabel(date) + " " + sampletest::Clock(trips[k].mlt[0]));
    }
    ASSERT_FALSE(twinLabels.empty()) << "no Saturday with a reinforcement trip in the sample";

    RegTab::Regularity analysis;
    analysis.view.times = TimesUsed::ArrivalAndDeparture;
    testing_support::MessageRecorder noQuestions;
    // Runs over every date, the whole route and calculated mode, with arrival and departure
    // columns.
    ASSERT_GT(analysis.Show(Input(dates, false, false), RouteTolerance{}), 0);
    const TextTable &table = analysis.Table();
    for (const std::string &label : twinLabels) {
        SCOPED_TRACE(label);
        int found = 0;
        // Each twin label must match exactly one row whose cells are all empty.
        for (int row = RegTab::FIXED_ROWS; row < table.rowCount(); ++row) {
            if (table.cell(0, row) != label)
                continue;
            bool empty = true;
            for (int column = RegTab::FIXED_COLS; column < table.colCount(); ++column)
                empty = empty && table.cell(column, row).empty();
            found += empty ? 1 : 0;
        }
        EXPECT_EQ(found, 1);
    }
}

// Every value and sum the same bit for bit whether each day's irregularities
// were worked out ahead where the collection loaded the day (with or without
// worker threads) or trip by trip in the callback, and the same as Show's;
// stops alone and with the detectors.
TEST_F(RegTabSample, DaysWorkedOutAheadGiveTheSameValuesAsTripByTrip)
{
    // Runs over every date, with and without detectors, in the Mixed and ArrivalAndDeparture
    // layouts.
    const std::vector<std::int32_t> dates = AllDates();
    for (bool detectors : {false, true})
        for (TimesUsed times : {TimesUsed::Mixed, TimesUsed::ArrivalAndDeparture}) {
            SCOPED_TRACE(std::string(detectors ? "with" : "without") + " detectors, times " +
                         std::to_string(static_cast<int>(times)));
            const CollectInput input = Input(dates, true, true);
            // Opens the route's day for a date; it is given to analyses built for the
            // collection-driven Show.
            const ReferenceDayOpener opener = [&input](Qdb_handle, int date) {
                return OpenRouteDay(input.route, date);
            };
            // What a run leaves: its table's text, its values and every object's sums.
            const auto outcome = [](const RegTab::Regularity &analysis) {
                TableOutcome o = TableOutcomeOf(analysis);
                for (int object = analysis.LowestObject(); object <= analysis.HighestObject(); ++object) {
                    const RegTab::ObjectStatistics &s = analysis.Statistics(object);
                    for (const ColumnSums *sums : {&s.arrival, &s.departure}) {
                        // The count is stored as raw bits next to each object's floating-point
                        // sums.
                        o.bits.push_back(static_cast<std::uint64_t>(sums->count));
                        for (double v : {sums->sum, sums->sumOfSquares, sums->minimum, sums->maximum})
                            o.Add(v);
                    }
                }
                return o;
            };
            // With ahead set, the analysis's DayStage goes to the collection so that each day is
            // worked out where it is loaded. Otherwise values come trip by trip in the callback.
            const auto run = [&](int workers, bool ahead) {
                RegTab::Regularity analysis(nullptr, opener);
                analysis.view.includeDetectors = detectors;
                analysis.view.times = times;
                CollectDayStage *stage = ahead ? &analysis.DayStage() : nullptr;
                const int used = analysis.Show(
                    [&](const CollectFunction &callback, DaysUsed &summary) {
                        return CollectTrips(input, callback, summary,
                                            CollectRun{COLLECT_REFUSE_TIMES, GROUP_BY_DATE, 1, 0, workers, stage});
                    },
                    RouteTolerance{});
                EXPECT_GT(used, 500);
                return outcome(analysis);
            };
            // The single-threaded trip-by-trip run is the reference that every other run must
            // match exactly.
            const TableOutcome tripByTrip = run(0, false);
            for (int workers : {0, 1, 4}) {
                SCOPED_TRACE(std::to_string(workers) + " workers");
                EXPECT_TRUE(run(workers, true) == tripByTrip);
            }
            // The plain Show(input, ...) path with the same view settings must match the reference
            // as well.
            RegTab::Regularity shown;
            shown.view.includeDetectors = detectors;
            shown.view.times = times;
            shown.Show(input, RouteTolerance{});
            EXPECT_TRUE(outcome(shown) == tripByTrip);
        }
}

} // namespace
