// The quality indicators: how the performance index of every report
// definition develops over groups of dates (days, weekdays, ISO weeks,
// months, month numbers, quarters, quarter numbers or years). For each
// report the collection runs once over the selected days; the report's sums
// start afresh whenever a trip's date falls into a new group, and the
// group's index after its last trip is the cell of that group and report.
//
// One collection serves every report: each trip is read once and added to
// the sums of all of them. A report's definition is read once, before the
// run (not once per group); a report whose definition could not be read
// keeps an empty column.
#pragma once

#include "basics/RouteDay.h"
#include "graphs/Canvas.h"
#include "graphs/Collector.h"
#include "graphs/TextTable.h"
#include "reports/MakeReport.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The groupings, in the order of the window's "Group data per" items.
constexpr int TREND_DAY = 0;
constexpr int TREND_WEEKDAY = 1;
constexpr int TREND_WEEK = 2;
constexpr int TREND_MONTH = 3;
constexpr int TREND_MONTH_NUMBER = 4;
constexpr int TREND_QUARTER = 5;
constexpr int TREND_QUARTER_NUMBER = 6;
constexpr int TREND_YEAR = 7;
constexpr int TREND_CLUSTER_COUNT = 8;
extern const std::array<const char *, TREND_CLUSTER_COUNT> TrendClusterNames; // "Day", "D name", ...

// The group key of date (yyyymmdd) under a grouping: the date itself; the
// weekday 0 (Monday) .. 6; the Monday of its ISO week; yyyymm01; the month
// 0 .. 11; the quarter's first day yyyy0101, yyyy0401, ...; the quarter
// 0 .. 3; yyyy0101. Any other grouping is a program error.
std::int32_t ComputeCluster(int trendCluster, std::int32_t date);

// How a grouping is laid out: the scale kind of its rows, the number of rows
// that exist from the start (7, 12, 4, else 0: rows are added as groups are
// met) and the order in which the collection visits the days.
struct TrendClusterLayout {
    std::uint32_t scaleKind;
    int prefilledRows;
    int grouping; // GROUP_BY_*
};
TrendClusterLayout TrendClusterLayoutOf(int trendCluster);

// The row label of a group: a weekday, month or quarter name for the
// prefilled groupings, else the key as "yyyy/mm/dd".
std::string ClusterLabel(int trendCluster, std::int32_t key);

// One report of the indicators.
struct QualityReport {
    std::string heading;          // the definition's ReportName
    bool loaded = false;          // false: the definition could not be read, its column stays empty
    ReportParameters parameters;
};

struct QualityIndicators {
    int trendCluster = TREND_DAY;
    std::vector<std::int32_t> keys;      // the group of every row, in row order
    std::vector<std::string> headings;   // per report
    // [report][row]: the performance index, nothing when the group had no trip.
    std::vector<std::vector<std::optional<float>>> index;
    DaysUsed summary;                    // of the run
    RouteDayPtr reference;               // the first day of the runs, for the graph's scales
};

// Runs the reports over input's days, grouped by trendCluster, in one
// collection (workers as CollectReport's).
QualityIndicators CollectQuality(const CollectInput &input, const std::vector<QualityReport> &reports,
                                 int trendCluster, CollectProgress *progress = nullptr,
                                 int workers = COLLECT_DEFAULT_WORKERS);

// The table text, written once: column 0 the group labels under the corner
// "<scale name> \ report", one column per report headed by its heading,
// cells "%.1f" or empty.
void FillQualityTable(const QualityIndicators &indicators, TextTable &table);

struct ZoomState;

// The legend box of series (a report's column - 1) with its top-left corner
// at (left, top), size x size pixels: filled in the series' palette colour,
// from series 10 on hatched in white over it, back diagonal, horizontal and
// forward diagonal for every further ten, so that 40 series differ; from
// series 40 on the hatches come round again. Pen and brush stay as they were.
void DrawBox(Canvas &canvas, int left, int top, int series, int size);

// The graph inside the margins of a canvas of width x height pixels: a step
// line per report whose shown entry is set, its legend at the left. Nothing
// without a reference day or while a collection runs.
void DrawQualityGraph(Canvas &canvas, const QualityIndicators &indicators, const std::vector<bool> &shown,
                      ZoomState *horizontal, ZoomState *vertical, bool onScreen, int left, int rightMargin,
                      int width, int top, int bottomMargin, int height);
