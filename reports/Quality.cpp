/*
 * Groups trip dates into trend buckets and turns the performance index of every loaded report into
 * one cell per bucket. ComputeCluster maps a yyyymmdd date to a bucket key. TrendClusterLayoutOf
 * gives each kind of bucket its scale, its count of prefilled rows and the order in which days are
 * visited, and ClusterLabel turns a key back into row text. CollectQuality drives one trip
 * collection through a callback that writes the finished bucket's scores and resets every report
 * engine whenever the key changes. FillQualityTable lays the resulting keys, headings and index
 * columns into a text table.
 */
#include "reports/Quality.h"

#include "basics/ShowError.h"
#include "basics/TimeText.h"
#include "graphs/Scaleinfo.h"
#include "reports/TripQualityReader.h"

#include <algorithm>
#include <cstdio>

// The names are indexed by the TREND_* constants, so their order must follow those values.
const std::array<const char *, TREND_CLUSTER_COUNT> TrendClusterNames{"Day",     "D name",  "Week", "Month",
                                                                      "Month #", "Quarter", "Q #",  "Year"};

// Keys for the date 20240517: the month is 5, so the month key is 20240501 and the month number is
// 4. The quarter is (5 - 1) / 3 = 1, giving 20240000 + 300 + 101 = 20240401, and the quarter
// number is 1. The year key is 20240101.
std::int32_t ComputeCluster(int trendCluster, std::int32_t date)
{
    const std::int32_t year = date / 10000;
    const std::int32_t month = date / 100 % 100;
    int isoYear = 0, isoWeek = 0, weekday = 0;
    switch (trendCluster) {
    case TREND_DAY:
        return date;
    case TREND_WEEKDAY:
        qdb_date_to_week(date, nullptr, nullptr, &weekday);
        return weekday;
    case TREND_WEEK:
        qdb_date_to_week(date, &isoYear, &isoWeek, nullptr);
        // The week key is the date that qdb_week_to_date returns for the date's ISO year and week,
        // with 0 as its third argument.
        return qdb_week_to_date(isoYear, isoWeek, 0);
    case TREND_MONTH:
        return date / 100 * 100 + 1;
    case TREND_MONTH_NUMBER:
        return month - 1;
    case TREND_QUARTER:
        return year * 10000 + (month - 1) / 3 * 300 + 101;
    case TREND_QUARTER_NUMBER:
        return (month - 1) / 3;
    case TREND_YEAR:
        return year * 10000 + 101;
    default:
        // After the assertion, the date itself is returned, so an unknown grouping falls back to
        // per-day keys; TrendClusterLayoutOf falls back to the date layout in the same way.
        AssertCheck(BadSwitch, "BadSwitch", "ComputeCluster", __FILE__, __LINE__);
        return date;
    }
}

// The prefilled counts cover the small keys that ComputeCluster gives these groupings: month - 1
// runs 0 .. 11 and the quarter number 0 .. 3. Groupings whose keys are dates start with no rows.
TrendClusterLayout TrendClusterLayoutOf(int trendCluster)
{
    switch (trendCluster) {
    case TREND_WEEKDAY:
        return {0x1a1a, 7, GROUP_BY_WEEKDAY};
    case TREND_MONTH_NUMBER:
        return {0x1b1b, 12, GROUP_BY_MONTH};
    case TREND_QUARTER_NUMBER:
        return {0x1c1c, 4, GROUP_BY_QUARTER};
    case TREND_DAY:
    case TREND_WEEK:
    case TREND_MONTH:
    case TREND_QUARTER:
    case TREND_YEAR:
        return {0x0e0e, 0, GROUP_BY_DATE};
    default:
        AssertCheck(BadSwitch, "BadSwitch", "TrendClusterLayoutOf", __FILE__, __LINE__);
        return {0x0e0e, 0, GROUP_BY_DATE};
    }
}

std::string ClusterLabel(int trendCluster, std::int32_t key)
{
    const TrendClusterLayout layout = TrendClusterLayoutOf(trendCluster);
    // A prefilled grouping's key is a small index and is named through the calendar scale; any
    // other key is a yyyymmdd date and is formatted as such.
    if (layout.prefilledRows > 0)
        return CalendarScaleLabel(ValueTypeOf(layout.scaleKind), key);
    return IntToDate(DATE_AS_YYYYMMDD, key);
}

QualityIndicators CollectQuality(const CollectInput &input, const std::vector<QualityReport> &reports,
                                 int trendCluster, CollectProgress *progress, int workers)
{
    QualityIndicators q;
    q.trendCluster = trendCluster;
    const TrendClusterLayout layout = TrendClusterLayoutOf(trendCluster);
    // Prefilled keys make every weekday, month or quarter row exist, in order, even when no trip
    // falls into it; such cells stay empty.
    for (int key = 0; key < layout.prefilledRows; ++key)
        q.keys.push_back(key);
    // Searches linearly. A new key is appended, so date rows appear in the order their groups are
    // first met, and every column grows so that each index[report] stays as long as keys.
    const auto rowOf = [&q](std::int32_t key) {
        const auto at = std::find(q.keys.begin(), q.keys.end(), key);
        if (at != q.keys.end())
            return static_cast<std::size_t>(at - q.keys.begin());
        q.keys.push_back(key);
        for (auto &column : q.index)
            column.resize(q.keys.size());
        return q.keys.size() - 1;
    };

    // One collection for all the reports: each trip read once, then added
    // to the sums of every report whose definition was read.
    std::vector<std::size_t> loaded;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        q.headings.push_back(reports[i].heading);
        // A column is made for every report, loaded or not, so that column c matches reports[c];
        // loaded holds the indices that engines[k] serves.
        q.index.emplace_back(q.keys.size());
        if (reports[i].loaded)
            loaded.push_back(i);
    }
    // With nothing to compute, no collection runs, so summary and reference keep their defaults.
    if (loaded.empty())
        return q;
    std::vector<ReportEngine> engines(loaded.size());
    TripQualityReader reader;
    TripQualityStage stage;
    TripQuality scratch;
    std::optional<std::int32_t> current;
    std::size_t row = 0;
    // A group's cells: the index of each report after the group's last trip.
    const auto writeGroup = [&] {
        // Before the first trip there is no group to write.
        if (!current)
            return;
        for (std::size_t k = 0; k < loaded.size(); ++k)
            q.index[loaded[k]][row] = ScoreReport(engines[k]).index;
    };
    const CollectFunction callback = [&](int, Qdb_handle day, int trip, int from, int until) {
        const std::int32_t date = qdb_date(day);
        // The reference day is opened once, from the date of the first trip.
        if (!q.reference)
            q.reference.reset(OpenRouteDay(input.route, date));
        const std::int32_t key = ComputeCluster(trendCluster, date);
        // A group boundary is seen only between consecutive trips, so the visiting order given by
        // layout.grouping must bring each group's trips together for one cell to cover the whole
        // group.
        const bool newGroup = !current || *current != key;
        if (newGroup) {
            // The previous group must be scored before InitReport wipes its engines.
            writeGroup();
            for (std::size_t k = 0; k < loaded.size(); ++k)
                InitReport(engines[k], reports[loaded[k]].parameters);
            current = key;
            row = rowOf(key);
        }
        // The stage gives the values once per trip, and all engines share them.
        const TripQuality &values = stage.Values(reader, day, trip, from, until, scratch);
        for (ReportEngine &engine : engines)
            AddTripQuality(engine, values);
        // The first trip of a group reports COLLECT_COUNT_DAY; every other trip reports
        // COLLECT_COUNT.
        return newGroup ? COLLECT_COUNT_DAY : COLLECT_COUNT;
    };
    CollectTrips(input, callback, q.summary, ReportRun(layout.grouping, &stage, workers), progress);
    // The last group has no key change after it, so it is written here.
    writeGroup();
    return q;
}

void FillQualityTable(const QualityIndicators &q, TextTable &table)
{
    const int rows = static_cast<int>(q.keys.size());
    const int columns = static_cast<int>(q.headings.size());
    // One row and one column are added for the headers, and at least one data row and column are
    // kept, so the table has cells even when it is empty.
    table = TextTable(1 + std::max(columns, 1), 1 + std::max(rows, 1), 1, 1);
    table.setCell(0, 0, scaleinfo::scalename(TrendClusterLayoutOf(q.trendCluster).scaleKind) + " \\ report");
    for (int r = 0; r < rows; ++r)
        table.setCell(0, 1 + r, ClusterLabel(q.trendCluster, q.keys[static_cast<std::size_t>(r)]));
    for (int c = 0; c < columns; ++c) {
        table.setCell(1 + c, 0, q.headings[static_cast<std::size_t>(c)]);
        for (int r = 0; r < rows; ++r) {
            const std::optional<float> &value = q.index[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
            if (!value)
                continue;
            char text[32];
            // For example, 87.26 becomes "87.3".
            std::snprintf(text, sizeof text, "%.1f", *value);
            table.setCell(1 + c, 1 + r, text);
        }
    }
}
