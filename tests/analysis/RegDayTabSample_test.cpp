// Irregularity of trips by time of day over the generated sample company:
// the trip columns with their scheduled headways, every cell under the three
// regularity types, the 50 % row in both modes and the extremes equal what
// the generator's truth file gives. The headway search (the vehicle that
// passed last before a trip, an overtaking one included) is done here on the
// truth file's trips, without the trip database.
#include "analysis/RegDayTab.h"

#include "HeadwayTruth.h"
#include "SampleRouteFixture.h"
#include "support/MessageRecorder.h"
#include "support/TableOutcome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using RegDayTab::RegularityType;

namespace {

using headwaytruth::Trip;
using testing_support::TableOutcome;
using testing_support::TableOutcomeOf;

// EARLIEST and LATEST bound the departure window in seconds of the day, 7:00 to 19:00. A trip
// leaving exactly at EARLIEST is inside it and one leaving exactly at LATEST is outside, because
// the checks are "< EARLIEST" and ">= LATEST".
constexpr int EARLIEST = 7 * 3600;
constexpr int LATEST = 19 * 3600;
// Both neighbour scans in HeadwayAt stop at the first covering trip more than SEARCH seconds from
// the own time. No trip beyond that one is looked at.
constexpr int SEARCH = 10000; // seconds: vehicles further apart are no neighbours

class RegDayTabSample : public sampletest::SampleRouteTest<29> {};

// The headways of trip k of a sorted day at module m: actual (the latest
// vehicle over the whole section that passed at or before it, searching back
// until a trip without a time and forward over later trips) and scheduled
// (to the nearest earlier such trip with a timetable time).
struct Headway {
    // A value of -1 means no headway was found. The scheduled headway also stays -1 when the trip
    // itself has no timetable time at the module.
    int actual = -1, scheduled = -1;
};

Headway HeadwayAt(const std::vector<Trip> &trips, std::size_t k, int m, int from, int until)
{
    // At the section's last module the arrival times (maa, mat) are used; at every other module
    // the departure times (mla, mlt) are used. A negative time means the time is missing.
    const bool arrival = m == until;
    auto actualOf = [&](const Trip &t) { return arrival ? t.maa[m] : t.mla[m]; };
    auto scheduledOf = [&](const Trip &t) { return arrival ? t.mat[m] : t.mlt[m]; };
    const Trip &own = trips[k];
    Headway h;
    // The scheduled headway is sought only when the trip has its own timetable time. The scan
    // stops at the nearest earlier covering trip that has a time, so two trips timetabled at the
    // same moment give 0.
    if (scheduledOf(own) >= 0)
        for (std::size_t j = k; j-- > 0;)
            if (trips[j].Covers(from, until) && scheduledOf(trips[j]) >= 0) {
                h.scheduled = scheduledOf(own) - scheduledOf(trips[j]);
                break;
            }
    const int mine = actualOf(own);
    if (mine < 0)
        return h;
    // best is the latest actual time at or before the own time among the neighbours; -1 means none
    // was found yet.
    int best = -1;
    // The backward scan skips trips that do not cover the section. It ends at a covering trip
    // without an actual time, or at one more than SEARCH seconds earlier.
    for (std::size_t j = k; j-- > 0;) {
        if (!trips[j].Covers(from, until))
            continue;
        const int other = actualOf(trips[j]);
        if (other < 0 || mine - other > SEARCH)
            break;
        if (other <= mine && other > best)
            best = other;
    }
    // The forward scan catches overtaking, where a vehicle sorted later passed at or before this
    // one. Example: own 1000, trip k-1 at 700 and trip k+1 at 950 give best 950 and an actual
    // headway of 50. A later trip at exactly 1000 gives a headway of 0.
    for (std::size_t j = k + 1; j < trips.size(); ++j) {
        if (!trips[j].Covers(from, until))
            continue;
        const int other = actualOf(trips[j]);
        if (other < 0 || other - mine > SEARCH)
            break;
        if (other <= mine && other > best)
            best = other;
    }
    if (best >= 0)
        h.actual = mine - best;
    return h;
}

// Reduces the per-module headways of one trip to the single cell value for the chosen regularity
// type. It returns none when no module contributes.
std::optional<double> Value(const std::vector<Headway> &headways, RegularityType type)
{
    // The expected waiting time is the sum of h² divided by twice the sum of h, in seconds, over
    // the modules with an actual headway. Example: headways 300 and 600 give (90000 + 360000) /
    // 900 / 2 = 250. When every headway is 0, or none exists, the result is none.
    if (type == RegularityType::ExpectedWaitingTime) {
        double squares = 0, sum = 0;
        for (const Headway &h : headways)
            if (h.actual >= 0) {
                squares += 1.0 * h.actual * h.actual;
                sum += h.actual;
            }
        if (sum <= 0)
            return std::nullopt;
        return squares / sum / 2;
    }
    // The irregularity types average the percent deviation of the actual from the scheduled
    // headway. Modules without an actual headway, or with a scheduled headway of 0 or none, are
    // skipped. Example: actual 360 and 240 against a scheduled 300 give +20 and -20. The signed
    // mean is 0 and the absolute mean is 20.
    double total = 0;
    int n = 0;
    for (const Headway &h : headways)
        if (h.actual >= 0 && h.scheduled > 0) {
            const double i = 100.0 * (h.actual - h.scheduled) / h.scheduled;
            total += type == RegularityType::SignedIrregularity ? i : std::abs(i);
            ++n;
        }
    if (n == 0)
        return std::nullopt;
    return total / n;
}

// text is the trip's clock label and headway its mean scheduled headway. cells holds one entry per
// row date, empty where the trip has no value that day.
struct Column {
    std::string text;
    double headway = -1;
    std::vector<std::optional<double>> cells; // by date row
};

// Formats a value as the table shows it: one decimal, or an empty string for none.
std::string Cell(const std::optional<double> &value)
{
    if (!value)
        return "";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", *value);
    return text;
}

// middle selects the middle-stops section instead of the whole route. counting selects the median
// for the 50 % row instead of the mean, as the check of fifty further down shows.
struct Case {
    const char *name;
    RegularityType type;
    bool middle;
    bool counting;
};

TEST_F(RegDayTabSample, EveryColumnCellAndRowAgreesWithTheTruthFile)
{
    const int stops = StopCount();
    const std::map<int, std::vector<Trip>> days = headwaytruth::SortedDays(*records, stops);
    const std::vector<std::int32_t> dates = Weekdays();
    const Case cases[] = {
        {"absolute, middle stops, calculated", RegularityType::AbsoluteIrregularity, true, false},
        {"signed, whole route, counted", RegularityType::SignedIrregularity, false, true},
        {"waiting time, middle stops, counted", RegularityType::ExpectedWaitingTime, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case's counting and middle flags shape the input. The departure window is then
        // narrowed to EARLIEST..LATEST.
        CollectInput input = Input(dates, c.counting, c.middle);
        input.earliestDeparture = EARLIEST;
        input.latestDeparture = LATEST;
        const int from = input.firstStop, until = input.lastStop;

        // The columns: the first day's scheduled trips over the section in
        // the window, the first of them only the second one's predecessor.
        std::vector<Column> columns;
        {
            // The columns are built from the first date only. The column search later asserts that
            // every weekday has the same timetable.
            const std::vector<Trip> &trips = days.at(dates.front());
            const Trip *previous = nullptr;
            for (const Trip &t : trips) {
                // A trip before EARLIEST is not skipped here; it still becomes previous. This
                // gives the first trip inside the window its predecessor.
                if (!t.Covers(from, until) || t.mlt[from] < 0 || t.mlt[from] >= LATEST)
                    continue;
                if (previous && t.mlt[from] >= EARLIEST) {
                    // The column headway is the mean over the section's modules of the scheduled
                    // differences to the previous trip: departures at from..until-1 plus the
                    // arrival at until, divided by the module count. Example: from 2 to 5 with
                    // four differences of 600 gives 600.
                    double sum = 0;
                    for (int m = from; m < until; ++m)
                        sum += t.mlt[m] - previous->mlt[m];
                    sum += t.mat[until] - previous->mat[until];
                    columns.push_back({sampletest::Clock(t.mlt[from]), sum / (until - from + 1), {}});
                }
                previous = &t;
            }
        }
        ASSERT_GT(columns.size(), 40u);

        // The rows: every offered trip with a usable trip before it.
        std::vector<std::string> rowDates;
        // used counts every trip that gets a cell, whether or not a value results. It must equal
        // the count that Show returns.
        int used = 0;
        for (std::int32_t date : dates) {
            const std::vector<Trip> &trips = days.at(date);
            // filled marks the columns taken on this date, so two trips with the same clock label
            // land in successive columns.
            std::vector<bool> filled(columns.size(), false);
            bool rowStarted = false;
            for (std::size_t k = 0; k < trips.size(); ++k) {
                const Trip &t = trips[k];
                // The window test uses the departure at the trip's own first module, t.first, not
                // the departure at from.
                const int leaves = t.mlt[t.first];
                if (!t.Offered(from, until) || leaves < EARLIEST || leaves >= LATEST)
                    continue;
                // The predecessor is the nearest earlier trip that covers the section. A trip with
                // none has no cell.
                std::size_t p = k;
                while (p > 0 && !trips[p - 1].Covers(from, until))
                    --p;
                if (p == 0)
                    continue;
                const Trip &before = trips[p - 1];
                // The predecessor must be usable. Its times must be allowed, it must be
                // recognized, and it must have scheduled times at both ends of the section. An
                // actual arrival at until, if present, must be within 10000 s of the scheduled
                // one.
                if (before.dontUseTimes || !before.recognized || before.mlt[from] < 0 || before.mat[until] < 0)
                    continue;
                if (before.maa[until] >= 0 && std::abs(before.maa[until] - before.mat[until]) > 10000)
                    continue;
                // Takes the first unfilled column whose label matches the trip's scheduled
                // departure at from.
                std::size_t column = 0;
                while (column < columns.size() &&
                       (columns[column].text != sampletest::Clock(t.mlt[from]) || filled[column]))
                    ++column;
                ASSERT_LT(column, columns.size()) << "one timetable on every weekday";
                // A date gets a row only at its first used trip, with an empty cell in every
                // column. Dates without such trips have no row.
                if (!rowStarted) {
                    rowDates.push_back(sampletest::DateLabel(date));
                    for (Column &col : columns)
                        col.cells.emplace_back();
                    rowStarted = true;
                }
                filled[column] = true;
                std::vector<Headway> headways;
                for (int m = from; m <= until; ++m)
                    headways.push_back(HeadwayAt(trips, k, m, from, until));
                // The cell may still be none when no module yields a usable headway.
                columns[column].cells.back() = Value(headways, c.type);
                ++used;
            }
        }

        RegDayTab::TripRegularity analysis;
        analysis.type = c.type;
        // The recorder collects any message boxes that Show raises; the next checks expect none.
        testing_support::MessageRecorder noQuestions;
        ASSERT_EQ(analysis.Show(input, RouteTolerance{}), used);
        EXPECT_TRUE(noQuestions.boxes().empty());
        const TextTable &table = analysis.Table();
        ASSERT_EQ(analysis.Columns().size(), columns.size());
        // The table has FIXED_ROWS header rows followed by one row per date.
        ASSERT_EQ(table.rowCount(), RegDayTab::FIXED_ROWS + static_cast<int>(rowDates.size()));
        for (std::size_t r = 0; r < rowDates.size(); ++r)
            EXPECT_EQ(table.cell(0, RegDayTab::FIXED_ROWS + static_cast<int>(r)), rowDates[r]);

        int emptyCells = 0;
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const int column = RegDayTab::FIXED_COLS + static_cast<int>(k);
            const RegDayTab::TripColumn &got = analysis.Columns()[k];
            SCOPED_TRACE("trip " + columns[k].text);
            EXPECT_EQ(table.cell(column, 0), columns[k].text);
            EXPECT_NEAR(got.scheduledHeadway, columns[k].headway, 1e-9 * columns[k].headway);
            std::vector<double> values;
            for (std::size_t r = 0; r < rowDates.size(); ++r) {
                const int row = RegDayTab::FIXED_ROWS + static_cast<int>(r);
                const std::optional<double> &v = columns[k].cells[r];
                ASSERT_EQ(table.cell(column, row), Cell(v)) << rowDates[r];
                // analysis.Value returns the unrounded number behind a cell, compared here with a
                // relative tolerance.
                const std::optional<double> kept = analysis.Value(column, row);
                ASSERT_EQ(kept.has_value(), v.has_value()) << rowDates[r];
                if (v) {
                    EXPECT_NEAR(*kept, *v, 1e-9 * std::max(1.0, std::abs(*v)));
                    values.push_back(*v);
                } else {
                    ++emptyCells;
                }
            }
            EXPECT_EQ(got.values.count, static_cast<int>(values.size()));
            if (values.empty()) {
                EXPECT_FALSE(got.fifty.has_value());
                EXPECT_EQ(table.cell(column, RegDayTab::ROW_50), "");
                continue;
            }
            std::sort(values.begin(), values.end());
            double sum = 0;
            for (double v : values)
                sum += v;
            const std::size_t n = values.size();
            // In calculated mode the 50 % row is the mean; in counting mode it is the median.
            // Example: values 1, 2, 4 and 9 give a mean of 4 and a median of 3.
            const double fifty = !c.counting ? sum / static_cast<double>(n)
                                 : n % 2     ? values[n / 2]
                                             : (values[n / 2 - 1] + values[n / 2]) / 2;
            ASSERT_TRUE(got.fifty.has_value());
            EXPECT_NEAR(*got.fifty, fifty, 1e-9 * std::max(1.0, std::abs(fifty)));
            EXPECT_EQ(table.cell(column, RegDayTab::ROW_50), Cell(fifty));
            EXPECT_NEAR(got.values.maximum, values.back(), 1e-9 * std::max(1.0, std::abs(values.back())));
            EXPECT_NEAR(got.values.minimum, values.front(), 1e-9 * std::max(1.0, std::abs(values.front())));
        }
        // The data must contain at least one column left empty on some date.
        EXPECT_GT(emptyCells, 0) << "days without a trip in some column";
    }
}

// Every value the same bit for bit whether each day's values were worked out
// ahead where the collection loaded the day (with or without worker threads)
// or trip by trip in the callback, and the same as Show's.
TEST_F(RegDayTabSample, DaysWorkedOutAheadGiveTheSameValuesAsTripByTrip)
{
    std::vector<std::int32_t> dates = Weekdays();
    // At most the first 40 weekdays are used, to keep the repeated runs short.
    dates.resize(std::min<std::size_t>(dates.size(), 40));
    for (RegularityType type : {RegularityType::AbsoluteIrregularity, RegularityType::SignedIrregularity,
                                RegularityType::ExpectedWaitingTime}) {
        SCOPED_TRACE(static_cast<int>(type));
        const CollectInput input = Input(dates, true, true);
        // Opens the route's day for a date; it is given to analyses built for the
        // collection-driven Show.
        const ReferenceDayOpener opener = [&input](Qdb_handle, int date) { return OpenRouteDay(input.route, date); };
        // What a run leaves: its table's text, its values and its columns' sums.
        const auto outcome = [](const RegDayTab::TripRegularity &analysis) {
            TableOutcome o = TableOutcomeOf(analysis);
            for (const RegDayTab::TripColumn &c : analysis.Columns())
                for (double v : {c.values.sum, c.values.sumOfSquares, c.values.minimum, c.values.maximum,
                                 c.fifty.value_or(-1.0)})
                    o.Add(v);
            return o;
        };
        // With ahead set, the analysis's DayStage goes to the collection so that each day is
        // worked out where it is loaded. Otherwise the stage is nullptr and values come trip by
        // trip in the callback.
        const auto run = [&](int workers, bool ahead) {
            RegDayTab::TripRegularity analysis(nullptr, opener);
            analysis.type = type;
            CollectDayStage *stage = ahead ? &analysis.DayStage() : nullptr;
            const int used = analysis.Show(
                [&](const CollectFunction &callback, DaysUsed &summary) {
                    return CollectTrips(input, callback, summary,
                                        CollectRun{COLLECT_REFUSE_TIMES, GROUP_BY_DATE, 1, 0, workers, stage});
                },
                input.earliestDeparture, input.latestDeparture, RouteTolerance{});
            EXPECT_GT(used, 500);
            return outcome(analysis);
        };
        // The single-threaded trip-by-trip run is the reference that every other run must match
        // exactly.
        const TableOutcome tripByTrip = run(0, false);
        for (int workers : {0, 1, 4}) {
            SCOPED_TRACE(std::to_string(workers) + " workers");
            EXPECT_TRUE(run(workers, true) == tripByTrip);
        }
        // The plain Show(input, ...) path must give the same outcome as the collection-driven
        // runs.
        RegDayTab::TripRegularity shown;
        shown.type = type;
        shown.Show(input, RouteTolerance{});
        EXPECT_TRUE(outcome(shown) == tripByTrip);
    }
}

} // namespace
