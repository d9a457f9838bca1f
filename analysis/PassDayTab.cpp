/*
 * Gathers passenger quantities per vehicle trip and day over a section of stops, into a table with
 * a column group per trip of the reference day and a final mean group, then derives statistics and
 * draws them. Collect resets the state and starts the run; the collection then calls
 * CollectTripQuantities for each offered trip. The first such call lays out the trip window, the
 * departures and the section length from that day, and each counted trip writes its unlinked
 * trips, passenger distance and three maxima with their stops into its day's row.
 * ComputeStatistics then gives each column a typical value, estimates for trips or days without
 * values and the day means, and WriteTable renders the rows. DrawImage draws bars of the
 * statistics and optional ticks of the day values. rows_, ran_, statistics_ and the trip window
 * are shared by all these steps and are valid only after a Collect.
 */
#include "analysis/PassDayTab.h"

#include "analysis/TripPassengerCounts.h"

#include "basics/RouteDay.h"
#include "basics/Settings.h"
#include "basics/ShowError.h"
#include "basics/TimeText.h"
#include "graphs/GraphDrawing.h"
#include "graphs/Scaleinfo.h"
#include "graphs/Statistics.h"
#include "graphs/TableNumbers.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

namespace {

constexpr scalekind TRIP_TIME_SCALE = 0x10020704; // trips at their departure, time-of-day labels, grid lines
constexpr scalekind TRIP_SCALE = 0x404;
constexpr scalekind PASSENGER_SCALE = 0x10000c0c;
constexpr scalekind PASSENGER_DISTANCE_SCALE = 0x10000d0d;
constexpr Colour BAR_COLOUR = RgbColour(208, 208, 0);
constexpr Colour BOARDINGS_COLOUR = RgbColour(128, 0, 128);
constexpr Colour ESTIMATE_COLOUR = RgbColour(255, 0, 0);
constexpr Colour TICK_COLOUR = RgbColour(0, 128, 0);

// One decimal in a field four wide, the form of every mean shown.
std::string Mean41(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%4.1f", value);
    return text;
}

// The column of a quantity within a group, and whether its value is the
// passenger distance over the section's length.
int ColumnOffset(TripQuantity quantity)
{
    // Average occupancy reads the passenger-distance column; DrawImage divides it by the section's
    // length.
    switch (quantity) {
    case TripQuantity::UnlinkedTrips:
        return PASSDAY_UNLINKED;
    case TripQuantity::PassengerDistance:
    case TripQuantity::AverageOccupancy:
        return PASSDAY_DISTANCE;
    case TripQuantity::MaximumBoardings:
        return PASSDAY_MAX_BOARDINGS;
    case TripQuantity::MaximumAlightings:
        return PASSDAY_MAX_ALIGHTINGS;
    case TripQuantity::MaximumLoad:
        return PASSDAY_MAX_LOAD;
    }
    // Reached only for a value outside the listed quantities.
    return PASSDAY_UNLINKED;
}

// A largest count and the stop where it occurs first.
struct Largest {
    bool present = false;
    int value = 0;
    int stop = 0;
    // Unknown counts are ignored; any known count marks it present, and only a strictly larger one
    // moves the stop, so the first stop with the largest count is kept.
    void Offer(bool known, int count, int at)
    {
        if (!known)
            return;
        present = true;
        if (count > value) {
            value = count;
            stop = at;
        }
    }
};

} // namespace

// The lambda reads route_ at call time, so Collect sets route_ before the run opens any day;
// without a table given, the analysis keeps its own.
PassDayAnalysis::PassDayAnalysis(TextTable *table)
    : run_([this](Qdb_handle, int date) { return OpenRouteDay(route_, date); }),
      table_(table ? table : &ownTable_)
{
    *table_ = TextTable(PASSDAY_FIXED_COLS + 1, PASSDAY_FIXED_ROWS + 1, PASSDAY_FIXED_COLS, PASSDAY_FIXED_ROWS);
}

int PassDayAnalysis::ReferenceDeparture(int trip) const
{
    if (trip < firstTrip_ || trip > lastTrip_)
        return -1;
    // Indexed relative to firstTrip_; a trip outside the window gives -1.
    return referenceDepartures_[static_cast<std::size_t>(trip - firstTrip_)];
}

int PassDayAnalysis::DayCount(int trip) const
{
    if (trip < firstTrip_ || trip > lastTrip_)
        return 0;
    // A trip outside the window counts 0 days.
    return dayCounts_[static_cast<std::size_t>(trip - firstTrip_)];
}

std::optional<double> PassDayAnalysis::AverageOccupancy(double passengerDistance) const
{
    if (sectionLength_ <= 0)
        return std::nullopt;
    // Passenger distance times the distance unit over the section's length; a section without a
    // length has no occupancy.
    return passengerDistance * distanceUnit_ / sectionLength_;
}

int PassDayAnalysis::DayDate(int dayRow) const
{
    if (dayRow < 0 || dayRow >= DayRows())
        return -1;
    return rows_[static_cast<std::size_t>(dayRow)].date;
}

const TripQuantityCell &PassDayAnalysis::Cell(int column, int dayRow) const
{
    // The empty cell returned for a column or day row that is out of range, read as not present.
    static const TripQuantityCell none;
    const int index = column - PASSDAY_FIXED_COLS;
    if (dayRow < 0 || dayRow >= DayRows() || index < 0 ||
        index >= static_cast<int>(rows_[static_cast<std::size_t>(dayRow)].cells.size()))
        return none;
    return rows_[static_cast<std::size_t>(dayRow)].cells[static_cast<std::size_t>(index)];
}

const TripQuantityCell &PassDayAnalysis::Statistic(int column) const
{
    static const TripQuantityCell none;
    const int index = column - PASSDAY_FIXED_COLS;
    if (index < 0 || index >= static_cast<int>(statistics_.size()))
        return none;
    return statistics_[static_cast<std::size_t>(index)];
}

template <typename Visit>
void PassDayAnalysis::ForValueColumns(const DayRow &row, std::size_t size, int groups, Visit &&visit)
{
    // A group never reaches beyond size, so a short row is not overrun.
    const auto group = [&](std::size_t first) {
        for (std::size_t i = first; i < std::min(first + PASSDAY_GROUP, size); ++i)
            visit(i);
    };
    // Only trip groups that have a flag in counted are looked at; groups without a counted trip
    // that day are skipped.
    const std::size_t trips = std::min(static_cast<std::size_t>(std::max(groups, 0)), row.counted.size());
    for (std::size_t g = 0; g < trips; ++g)
        if (row.counted[g])
            group(g * PASSDAY_GROUP);
    // The mean group after the last trip group is always visited: with three groups and counted
    // flags 1, 0, 1, groups 0, 2 and 3 are visited.
    group(static_cast<std::size_t>(std::max(groups, 0)) * PASSDAY_GROUP);
}

TripQuantityCell &PassDayAnalysis::At(DayRow &row, int column)
{
    // No bounds check: callers pass columns within the row's cells.
    return row.cells[static_cast<std::size_t>(column - PASSDAY_FIXED_COLS)];
}

int PassDayAnalysis::DayRowOf(int tableRow) const
{
    if (tableRow < PASSDAY_FIXED_ROWS || tableRow >= table_->rowCount())
        return -1;
    // The day is found by the date text in column 0 of the table row; an unreadable date finds
    // none.
    const int date = DateToInt(DATE_AS_YYYYMMDD, table_->cell(0, tableRow), false);
    for (int r = 0; r < DayRows() && date >= 0; ++r)
        if (rows_[static_cast<std::size_t>(r)].date == date)
            return r;
    return -1;
}

int PassDayAnalysis::CellStop(int column, int row) const
{
    if (column < PASSDAY_FIXED_COLS || row < 1)
        return -1;
    // Within a group, columns 3, 5 and 7 hold stops and 2, 4 and 6 the values that the following
    // column's stop belongs to, as LayOut lays them out.
    const int k = (column - PASSDAY_FIXED_COLS) % PASSDAY_GROUP;
    int stopColumn = -1;
    if (k == 3 || k == 5 || k == 7)
        stopColumn = column;
    else if (k == 2 || k == 4 || k == 6)
        stopColumn = column + 1;
    if (stopColumn < 0)
        return -1;
    // Only the statistics row and the day rows hold stops; any other row reads an empty cell.
    const TripQuantityCell &cell = row == PASSDAY_STATISTICS_ROW ? Statistic(stopColumn)
                                   : row >= PASSDAY_FIXED_ROWS  ? Cell(stopColumn, DayRowOf(row))
                                                                : TripQuantityCell{};
    // Stops are kept one higher, so subtracting 1 gives the stop index; estimates and empty cells
    // give -1.
    return cell.present && !cell.estimate ? static_cast<int>(cell.value) - 1 : -1;
}

int PassDayAnalysis::CellTrip(int column, int row) const
{
    const int group = (column - PASSDAY_FIXED_COLS) / PASSDAY_GROUP;
    // The mean group and columns outside the trip groups belong to no trip.
    if (column < PASSDAY_FIXED_COLS || group >= TripGroups() || row < PASSDAY_FIXED_ROWS ||
        row >= table_->rowCount())
        return -1;
    const int date = DateToInt(DATE_AS_YYYYMMDD, table_->cell(0, row), false);
    for (const DayTrips &day : ran_)
        if (day.date == date)
            return day.ran[static_cast<std::size_t>(group)] ? firstTrip_ + group : -1;
    return -1;
}

int PassDayAnalysis::Collect(const CollectInput &input, int distanceUnit, const std::string &distanceUnitName,
                             CollectProgress *progress)
{
    *table_ = TextTable(PASSDAY_FIXED_COLS + 1, PASSDAY_FIXED_ROWS + 1, PASSDAY_FIXED_COLS, PASSDAY_FIXED_ROWS);
    // The unit, window and balancing chosen now hold for the whole run; balancedNext_ is read once
    // here.
    distanceUnit_ = distanceUnit;
    distanceUnitName_ = distanceUnitName;
    earliest_ = input.earliestDeparture;
    latest_ = input.latestDeparture;
    balanced_ = balancedNext_;
    // Cleared so the first trip offered lays out the run from its day.
    setUp_ = false;
    rows_.clear();
    ran_.clear();
    statistics_.clear();
    route_ = input.route;
    run_.BeginRun(input, RouteTolerance{});
    // The collection calls back for each offered trip; the return value is the number of trips
    // used.
    const int used = balancedAhead_.CollectCounted(
        input, balanced_, workers,
        [this](int collected, Qdb_handle day, int trip, int from, int until) {
            return CollectTripQuantities(collected, day, trip, from, until);
        },
        summary_, progress);
    // Offered no trip: the departures and section of the run's own route,
    // not the last run's.
    if (!setUp_ && run_.ReferenceDay())
        LayOut(run_.ReferenceDay(), input.firstStop, input.lastStop);
    // Statistics only when some trip was used; the table is written in any case.
    if (used > 0)
        ComputeStatistics();
    WriteTable();
    infoLabel_ = TripsCollectedLabel(summary_.da_TripsUsed);
    return used;
}

void PassDayAnalysis::SetUp(Qdb_handle day, int fromStop, int untilStop)
{
    setUp_ = true;
    // The day of the first trip offered becomes the run's reference day.
    run_.SetUp(0, day);
    LayOut(day, fromStop, untilStop);
}

void PassDayAnalysis::LayOut(Qdb_handle day, int fromStop, int untilStop)
{
    fromStop_ = fromStop;
    untilStop_ = untilStop;
    // Fills the trip window and its first and last departures from the reference day and the
    // earliest and latest departures.
    FindTripWindow(day, earliest_, latest_, &firstDeparture_, &lastDeparture_, &lastTrip_, &firstTrip_);
    // At most the trips the per-trip arrays of the windows hold.
    lastTrip_ = std::min(lastTrip_, MAX_COLLECT_TRIPS - 1);
    const int groups = TripGroups();
    // One entry per trip group, -1 and 0 until filled.
    referenceDepartures_.assign(static_cast<std::size_t>(groups), -1);
    dayCounts_.assign(static_cast<std::size_t>(groups), 0);
    referenceDate_ = DayDateText(day);
    const int fromDistance = qdb_module_distance(day, fromStop), untilDistance = qdb_module_distance(day, untilStop);
    // -1: a distance of the section is not defined, so it has no length.
    sectionLength_ = fromDistance >= 0 && untilDistance >= 0 ? untilDistance - fromDistance : -1;

    // Enough columns for every trip group plus the mean group.
    table_->setColCount(DayGroupColumn() + PASSDAY_GROUP);
    // The pass with i == groups lays out the mean group, headed "Mean" instead of a departure.
    for (int i = 0; i <= groups; ++i) {
        const int c = PASSDAY_FIXED_COLS + i * PASSDAY_GROUP;
        if (i < groups) {
            const int trip = firstTrip_ + i;
            referenceDepartures_[static_cast<std::size_t>(i)] = TripFirstDeparture(day, trip);
            table_->setCell(c, 0, IntToTime(TIME_AS_HHMM, referenceDepartures_[static_cast<std::size_t>(i)]));
        } else {
            table_->setCell(c, 0, "Mean");
        }
        table_->setCell(c, 1, "unlinked");
        table_->setCell(c + 1, 0, "");
        table_->setCell(c + 1, 1, "pass" + distanceUnitName_);
        // Each maximum has a value column followed by its stop column.
        const char *const names[] = {"max(NP)", "max(NPB)", "max(NPA)"};
        for (int j = 0; j < 3; ++j) {
            table_->setCell(c + 2 + 2 * j, 0, names[j]);
            table_->setCell(c + 2 + 2 * j, 1, "value");
            table_->setCell(c + 3 + 2 * j, 0, names[j]);
            table_->setCell(c + 3 + 2 * j, 1, "stop");
        }
    }
}

int PassDayAnalysis::CollectTripQuantities(int collected, Qdb_handle day, int trip, int fromStop, int untilStop)
{
    (void)collected; // the run is set up once, at the first trip offered
    // The first trip offered sets up the run, whatever day it comes from.
    if (!setUp_)
        SetUp(day, fromStop, untilStop);
    // A trip of a later day beyond the reference day's window has no group.
    if (trip < firstTrip_ || trip > lastTrip_)
        return COLLECT_SKIP;

    // The trip's stop records, asked once: its departure, flags and modules
    // read from them (a trip refused them goes through the accessors).
    qdb_stop_span tripStops;
    // Null when the trip's records are refused; the reads below then use the single accessors.
    const qdb_stop_span *const stopRecords = qdb_trip_stops(day, trip, &tripStops) == 0 ? &tripStops : nullptr;
    const int departure = TripFirstDeparture(day, trip, stopRecords);
    const int reference = ReferenceDeparture(trip);
    // A departure that differs from the reference day's for the same trip number is passed to the
    // run, which decides the result.
    if (departure != reference) {
        TimetableTripSide there{referenceDate_, fromStop_, IntToTime(TIME_AS_HHMM, reference), ""};
        TimetableTripSide here{DayDateText(day), fromStop_, IntToTime(TIME_AS_HHMM, departure), ""};
        return CollectResult(run_.AskDepartureDiffers(trip, there, here));
    }
    const int date = qdb_date(day);
    // A new entry whenever the date differs from the last entry's.
    if (ran_.empty() || ran_.back().date != date)
        ran_.push_back({date, std::vector<unsigned char>(static_cast<std::size_t>(TripGroups()), 0)});
    // Marked as run before the counted flag is checked, so CellTrip also finds trips that ran
    // without being counted.
    ran_.back().ran[static_cast<std::size_t>(trip - firstTrip_)] = 1;
    // Only trips whose counted-passengers flag is exactly 1 are used.
    if ((stopRecords ? stopRecords->flags[QDB_VEHICLE_COUNTED_PASSENGERS]
                     : qdb_trip_flag(day, trip, QDB_VEHICLE_COUNTED_PASSENGERS)) != 1)
        return COLLECT_SKIP;

    const int first = stopRecords ? stopRecords->first : qdb_trip_nml(day, trip);
    const int last = stopRecords ? stopRecords->last : qdb_trip_nmh(day, trip);
    const TripPassengerCounts counts(day, trip, balanced_, balancedAhead_.For(day, trip), stopRecords);
    // A stop's distance depends on the day alone.
    if (day != distancesDay_ || qdb_date(day) != distancesDate_) {
        distancesDay_ = day;
        distancesDate_ = qdb_date(day);
        distances_.clear();
        for (int s = fromStop_; s <= untilStop_; ++s)
            distances_.push_back(qdb_module_distance(day, s));
    }
    // Stop s is at position s - fromStop_.
    const auto distanceOf = [this](int s) { return distances_[static_cast<std::size_t>(s - fromStop_)]; };

    long long unlinked = 0;
    double distance = 0;
    bool unlinkedKnown = true, distanceKnown = true;
    Largest load, boarded, alighted;
    // Every count a number and whether it is known (not negative): the loop
    // runs for every stop of a year of trips. The counts of the section from
    // the trip's records at once where it holds them all, else count by count.
    const auto section = [&](const auto &alightingsAt, const auto &boardingsAt, const auto &loadAt) {
        for (int s = fromStop_; s <= untilStop_; ++s) {
            // The load on arrival at a stop (at the trip's first stop: less
            // those alighting there).
            int onArrival = loadAt(s);
            // A negative count is unknown.
            bool arrivalKnown = onArrival >= 0;
            // At or before the trip's first stop the arrival load is the recorded load less the
            // alightings there; an unknown alighting makes the load unknown.
            if (arrivalKnown && s <= first) {
                const int alighting = alightingsAt(s);
                arrivalKnown = alighting >= 0;
                onArrival -= alighting;
            }
            // Boardings at the trip's own last stop and alightings at its
            // first count as none: nobody boards or alights there.
            const int b = s < last ? boardingsAt(s) : 0;
            const int a = s > first ? alightingsAt(s) : 0;
            if (s > fromStop_) {
                const int here = distanceOf(s), before = distanceOf(s - 1);
                // Once one stop's distance or load is unknown, the whole section's distance stays
                // unknown.
                distanceKnown = distanceKnown && arrivalKnown && here >= 0 && before >= 0;
                if (distanceKnown)
                    distance += (here - before) * static_cast<double>(onArrival) * 1000.0 / distanceUnit_;
            }
            // Boardings at the last stop of the section start no trip within it.
            if (s != untilStop_) {
                // As with distance, one unknown boarding makes the unlinked trips unknown.
                unlinkedKnown = unlinkedKnown && b >= 0;
                if (unlinkedKnown)
                    unlinked += b;
            }
            load.Offer(arrivalKnown, onArrival, s);
            boarded.Offer(b >= 0, b, s);
            alighted.Offer(a >= 0, a, s);
        }
    };
    // In order of preference: balanced records for the whole section, then raw records for the
    // whole section, then count by count.
    if (const adjustedpassengerinfo *records = counts.BalancedRun(fromStop_, untilStop_)) {
        // Shifted so that at[s] is the record of stop s.
        const adjustedpassengerinfo *const at = records - fromStop_;
        section([at](int s) -> int { return at[s].alightings; }, [at](int s) -> int { return at[s].boardings; },
                [at](int s) -> int { return at[s].load; });
    } else if (const stopinfo *raw = counts.RawRun(fromStop_, untilStop_)) {
        const stopinfo *const at = raw - fromStop_;
        section([at](int s) -> int { return at[s].NPAA; }, [at](int s) -> int { return at[s].NPBA; },
                [at](int s) -> int { return at[s].NPA; });
    } else {
        section([&counts](int s) { return counts.Alightings(s); }, [&counts](int s) { return counts.Boardings(s); },
                [&counts](int s) { return counts.Load(s); });
    }
    // A trip without any known quantity is not counted at all.
    if (!unlinkedKnown && !distanceKnown && !load.present && !boarded.present && !alighted.present)
        return COLLECT_SKIP;

    // A new row whenever the date differs from the last row's, with a cell for every data column
    // and a counted flag per trip group.
    if (rows_.empty() || rows_.back().date != date) {
        DayRow row;
        row.date = date;
        row.cells.assign(static_cast<std::size_t>(table_->colCount() - PASSDAY_FIXED_COLS), TripQuantityCell{});
        row.counted.assign(static_cast<std::size_t>(TripGroups()), 0);
        rows_.push_back(std::move(row));
    }
    DayRow &row = rows_.back();
    row.counted[static_cast<std::size_t>(trip - firstTrip_)] = 1;
    // c is the trip's group and m the mean group.
    const int c = GroupColumn(trip);
    const int m = DayGroupColumn();
    if (unlinkedKnown)
        At(row, c + PASSDAY_UNLINKED) = {true, false, static_cast<double>(unlinked)};
    if (distanceKnown)
        At(row, c + PASSDAY_DISTANCE) = {true, false, distance * 0.001};
    const Largest *const maxima[] = {&load, &boarded, &alighted};
    for (int j = 0; j < 3; ++j) {
        const Largest &largest = *maxima[j];
        if (!largest.present)
            continue;
        // The value goes to column k and the stop, one higher, to k + 1.
        const int k = PASSDAY_MAX_LOAD + 2 * j;
        At(row, c + k) = {true, false, static_cast<double>(largest.value)};
        At(row, c + k + 1) = {true, false, static_cast<double>(largest.stop + 1)};
        // The day's largest: the first trip's wins a tie.
        TripQuantityCell &dayValue = At(row, m + k);
        if (!dayValue.present || largest.value > dayValue.value) {
            dayValue = {true, false, static_cast<double>(largest.value)};
            At(row, m + k + 1) = {true, false, static_cast<double>(largest.stop + 1)};
        }
    }
    // The day count feeds the counts above the graph.
    ++dayCounts_[static_cast<std::size_t>(trip - firstTrip_)];
    return COLLECT_COUNT_DAY;
}

void PassDayAnalysis::ComputeStatistics()
{
    const int columns = table_->colCount() - PASSDAY_FIXED_COLS;
    const int groups = TripGroups();
    const int m = DayGroupColumn();
    // Counted percentiles make the typical value a median; otherwise it is the mean.
    const bool median = PercentileSourceOf(summary_) == PercentileSource::Counted;
    statistics_.assign(static_cast<std::size_t>(columns), TripQuantityCell{});
    const auto statistic = [this](int column) -> TripQuantityCell & {
        return statistics_[static_cast<std::size_t>(column - PASSDAY_FIXED_COLS)];
    };

    // The typical value of every column but the stop numbers, from the
    // values of the days (the day means come after). The sums and counts of
    // all columns in one pass over the days, whose cells lie together; the
    // values themselves only for a median.
    std::vector<double> sums(static_cast<std::size_t>(columns), 0.0);
    std::vector<int> counts(static_cast<std::size_t>(columns), 0);
    // The values are kept only when a median is needed.
    std::vector<std::vector<double>> values(median ? static_cast<std::size_t>(columns) : 0);
    for (const DayRow &row : rows_)
        ForValueColumns(row, std::min(sums.size(), row.cells.size()), groups, [&](std::size_t i) {
            if (const TripQuantityCell &cell = row.cells[i]; cell.present) {
                sums[i] += cell.value;
                ++counts[i];
                if (median)
                    values[i].push_back(cell.value);
            }
        });
    for (int column = PASSDAY_FIXED_COLS; column < PASSDAY_FIXED_COLS + columns; ++column) {
        const int k = (column - PASSDAY_FIXED_COLS) % PASSDAY_GROUP;
        const auto i = static_cast<std::size_t>(column - PASSDAY_FIXED_COLS);
        // Stop columns and the mean group's unlinked and distance columns get no typical value
        // here; the latter come from the day means below.
        if (k == 3 || k == 5 || k == 7 || column == m + PASSDAY_UNLINKED || column == m + PASSDAY_DISTANCE ||
            counts[i] == 0)
            continue;
        double typical = sums[i] / static_cast<double>(counts[i]);
        if (median) {
            std::sort(values[i].begin(), values[i].end());
            // The median replaces the mean computed above it.
            typical = Percentile(values[i].data(), counts[i], 0.5);
        }
        statistic(column) = {true, false, typical};
    }

    // A trip never counted: the mean of the nearest counted trips either side.
    for (int column = PASSDAY_FIXED_COLS; column < m; ++column) {
        const int k = (column - PASSDAY_FIXED_COLS) % PASSDAY_GROUP;
        // Only unlinked and distance columns of trip groups without a statistic are estimated.
        if ((k != PASSDAY_UNLINKED && k != PASSDAY_DISTANCE) || statistic(column).present)
            continue;
        double sum = 0;
        int found = 0;
        // The nearest real statistic on each side; estimates just made are never used as
        // neighbours. Left 12 and right 18 give 15, and a single side gives its own value.
        for (int left = column - PASSDAY_GROUP; left >= PASSDAY_FIXED_COLS; left -= PASSDAY_GROUP)
            if (const TripQuantityCell &s = statistic(left); s.present && !s.estimate) {
                sum += s.value;
                ++found;
                break;
            }
        for (int right = column + PASSDAY_GROUP; right < m; right += PASSDAY_GROUP)
            if (const TripQuantityCell &s = statistic(right); s.present && !s.estimate) {
                sum += s.value;
                ++found;
                break;
            }
        if (found > 0)
            statistic(column) = {true, true, sum / found};
    }

    // A day without a trip's value gets the trip's statistic as an estimate.
    for (int column = PASSDAY_FIXED_COLS; column < m; ++column) {
        const int k = (column - PASSDAY_FIXED_COLS) % PASSDAY_GROUP;
        if ((k != PASSDAY_UNLINKED && k != PASSDAY_DISTANCE) || !statistic(column).present)
            continue;
        // Each day without the trip's value gets the trip's statistic, marked as an estimate.
        for (DayRow &row : rows_)
            if (TripQuantityCell &cell = At(row, column); !cell.present)
                cell = {true, true, statistic(column).value};
    }

    // The day means over every trip, estimates included; none for a day
    // where a trip has neither a value nor an estimate.
    for (int k : {PASSDAY_UNLINKED, PASSDAY_DISTANCE}) {
        double total = 0;
        int days = 0;
        for (DayRow &row : rows_) {
            double sum = 0;
            bool complete = groups > 0;
            // Every trip group must have a value or an estimate; otherwise the day gets no mean.
            for (int g = 0; g < groups && complete; ++g) {
                const TripQuantityCell &cell = At(row, PASSDAY_FIXED_COLS + g * PASSDAY_GROUP + k);
                complete = cell.present;
                sum += cell.value;
            }
            if (!complete)
                continue;
            // Four groups summing to 40 give a day mean of 10.
            At(row, m + k) = {true, false, sum / groups};
            total += sum;
            ++days;
        }
        if (days > 0)
            statistic(m + k) = {true, false, total / groups / days};
    }
}

void PassDayAnalysis::WriteTable()
{
    const int groups = TripGroups();
    const int m = DayGroupColumn();
    const int columns = table_->colCount() - PASSDAY_FIXED_COLS;
    // At least one day row, even without days.
    table_->setRowCount(PASSDAY_FIXED_ROWS + std::max(1, DayRows()));
    // The data cells are shown from their numbers, each column written its
    // own way: whole numbers, distances with one decimal, the day means as
    // "%4.1f" (or "NA" without trips); a trip's missing values show its
    // estimate, its statistic in brackets.
    auto numbers = std::make_shared<TableNumbers>();
    numbers->Reset(columns);
    for (int column = PASSDAY_FIXED_COLS; column < table_->colCount(); ++column) {
        const int k = (column - PASSDAY_FIXED_COLS) % PASSDAY_GROUP;
        // The mean group's columns from m up to m + PASSDAY_DISTANCE are shown as day means.
        const bool dayMean = column >= m && column <= m + PASSDAY_DISTANCE;
        const TripQuantityCell &s = Statistic(column);
        std::string statistic;
        if (s.present)
            statistic = s.estimate ? "<" + Mean41(s.value) + ">" : Mean41(s.value);
        else if (groups < 1 && dayMean && !rows_.empty())
            statistic = "NA";
        table_->setCell(column, PASSDAY_STATISTICS_ROW, statistic);
        if (dayMean)
            numbers->SetFormat(column - PASSDAY_FIXED_COLS, {1, 4, groups < 1 ? "NA" : ""});
        else if (k == PASSDAY_UNLINKED || k == PASSDAY_DISTANCE)
            // A trip with a statistic has an estimate for every day without a value.
            numbers->SetFormat(column - PASSDAY_FIXED_COLS,
                               {k == PASSDAY_DISTANCE ? 1 : 0, 0, s.present ? "[" + statistic + "]" : ""});
    }
    for (const DayRow &dayRow : rows_) {
        // Only real values are written; estimates reach the table through the column formats.
        double *cells = numbers->RowCells(numbers->AddRow());
        const int count = std::min(columns, static_cast<int>(dayRow.cells.size()));
        ForValueColumns(dayRow, static_cast<std::size_t>(std::max(count, 0)), groups, [&](std::size_t i) {
            if (const TripQuantityCell &cell = dayRow.cells[i]; cell.present && !cell.estimate)
                cells[i] = cell.value;
        });
        if (groups < 1)
            cells[m - PASSDAY_FIXED_COLS] = cells[m - PASSDAY_FIXED_COLS + PASSDAY_DISTANCE] = TableNumbers::EMPTY;
    }
    if (DayRows() > 0)
        table_->showNumbers(PASSDAY_FIXED_COLS, PASSDAY_FIXED_ROWS, std::move(numbers));
    for (int r = 0; r < DayRows(); ++r)
        table_->setCell(0, PASSDAY_FIXED_ROWS + r, IntToDate(DATE_AS_YYYYMMDD, rows_[static_cast<std::size_t>(r)].date));
    table_->setCell(0, PASSDAY_STATISTICS_ROW, "Date \\ Mean");
}

std::string PassDayAnalysis::Title(TripQuantity quantity, int tab) const
{
    // The titles' means come from the mean group's statistics; an absent one leaves the brackets
    // empty.
    const TripQuantityCell &unlinked = Statistic(DayGroupColumn() + PASSDAY_UNLINKED);
    const TripQuantityCell &distance = Statistic(DayGroupColumn() + PASSDAY_DISTANCE);
    std::string title;
    switch (quantity) {
    case TripQuantity::UnlinkedTrips:
        title = "unlinked passenger trips per vehicle trip (estimated mean " +
                (unlinked.present ? Mean41(unlinked.value) : std::string()) + ")";
        break;
    case TripQuantity::PassengerDistance:
        title = "production [pass." + distanceUnitName_ + "/vehicle trip] (estimated mean " +
                (distance.present ? Mean41(distance.value) : std::string()) + ")";
        break;
    case TripQuantity::MaximumBoardings:
        title = "maximum boarding passengers at any stop per trip";
        break;
    case TripQuantity::MaximumAlightings:
        title = "maximum alighting passengers at any stop per trip";
        break;
    case TripQuantity::MaximumLoad:
        title = tab == 0 ? "mean maximum load" : "mean and individual maximum load";
        break;
    case TripQuantity::AverageOccupancy:
        title = tab == 0 ? "mean average occupancy" : "mean and individual average occupancy";
        break;
    }
    // The prefix shows the balancing of the last Collect.
    return (balanced_ ? "Balanced " : "Unbalanced ") + title;
}

void PassDayAnalysis::DrawImage(Canvas &canvas, const GraphView &view, TripQuantity quantity, bool onScreen,
                                int left, int rightMargin, int width, int top, int bottomMargin, int height)
{
    Qdb_handle reference = run_.ReferenceDay();
    // Nothing is drawn while collecting, without a reference day, or with an empty trip window.
    if (Collecting || reference == nullptr || lastTrip_ < firstTrip_)
        return;
    const int k = ColumnOffset(quantity);
    const bool occupancy = quantity == TripQuantity::AverageOccupancy;
    // A section of no length has no occupancy.
    if (occupancy && !AverageOccupancy(0))
        return;
    const auto scaled = [&](double value) { return occupancy ? *AverageOccupancy(value) : value; };

    // The value scale reaches the largest day value: every trip's for the
    // unlinked trips and distances, the day's largest for the maxima.
    const int m = DayGroupColumn();
    // The value scale reaches at least 1; day values above it are rounded to the nearest whole
    // number.
    double top_ = 1;
    for (int r = 0; r < DayRows(); ++r) {
        const auto offer = [&](int column) {
            const TripQuantityCell &cell = Cell(column, r);
            if (cell.present && !cell.estimate && cell.value > top_)
                top_ = std::trunc(cell.value + 0.5);
        };
        // Unlinked trips and distances offer every trip's column and the mean group's; the maxima
        // offer only the mean group's day maximum.
        if (k == PASSDAY_UNLINKED || k == PASSDAY_DISTANCE)
            for (int column = PASSDAY_FIXED_COLS + k; column <= m + k; column += PASSDAY_GROUP)
                offer(column);
        else
            offer(m + k);
    }
    if (occupancy)
        top_ = std::trunc(*AverageOccupancy(top_));
    const scalekind valueScale = quantity == TripQuantity::PassengerDistance ? PASSENGER_DISTANCE_SCALE : PASSENGER_SCALE;

    FitTextFont(canvas, "", -1, -1);
    const int lineHeight = canvas.textHeight("Xy");
    const bool proportional = view.proportionalSpacing;
    const scalekind tripScale = proportional ? TRIP_TIME_SCALE : TRIP_SCALE;
    // With proportional spacing the trip axis spans departures rounded outward on the time scale;
    // otherwise it spans trip numbers.
    const float low = proportional ? static_cast<float>(RoundDown(TRIP_TIME_SCALE, static_cast<float>(firstDeparture_)))
                                   : static_cast<float>(firstTrip_);
    const float high = proportional ? static_cast<float>(RoundUp(TRIP_TIME_SCALE, static_cast<float>(lastDeparture_)))
                                    : static_cast<float>(lastTrip_);
    graph_.reset();
    // The scale object is kept as a member after drawing.
    graph_ = std::make_unique<scaleinfo>(
        canvas, reference, CanvasSize{width, height}, onScreen, 0, 0, 0, "", tripScale, low, high, "", left,
        width - rightMargin, 0, view.horizontal, valueScale, 0,
        static_cast<float>(RoundUp(PASSENGER_SCALE, static_cast<float>(top_))), "Count", 0, 0, 0, "",
        height - bottomMargin, top, 2 * lineHeight, view.vertical, Title(quantity, view.tab), &summary_);
    scaleinfo &graph = *graph_;
    // With no trips used, only the axes are drawn.
    if (summary_.da_TripsUsed <= 0)
        return;

    // Scale 1 is the trip axis and scale 2 the value axis.
    const scaleinfo::scale &trips = graph.scales[1];
    const int axisLeft = std::min(trips.pixstart, trips.pixend);
    const int axisRight = std::max(trips.pixstart, trips.pixend);
    // Trips by number; with proportional spacing the scale places them at their departure.
    const auto x = [&](int trip) { return graph.topix(1, static_cast<float>(trip)); };
    const auto y = [&graph](double value) { return graph.topix(2, static_cast<float>(value)); };
    const int yBase = y(0);

    // The number of days each trip was counted, above the plot on
    // alternating lines; a cross on the axis for a trip never counted.
    SetThinPen(canvas);
    int mostDays = 0;
    // The largest count sets the font size for the day counts.
    for (int trip = firstTrip_; trip <= lastTrip_; ++trip)
        mostDays = std::max(mostDays, DayCount(trip));
    FitTextFont(canvas, std::to_string(mostDays),
                std::max(1, 2 * std::abs(graph.topix(1, 10) - graph.topix(1, 0)) / 10 - 1), -1);
    // A first bar width of the axis span over the number of trips, at least 1.
    int w = std::max(1, std::abs(x(lastTrip_) - x(firstTrip_)) / (lastTrip_ - firstTrip_ + 1));
    bool upper = true;
    for (int trip = firstTrip_; trip <= lastTrip_; ++trip) {
        const int px = x(trip);
        if (px < axisLeft || px > axisRight)
            continue;
        const std::string count = std::to_string(DayCount(trip));
        canvas.brush.style = BrushStyle::Clear;
        canvas.textOut(px - canvas.textWidth(count) / 2, graph.scales[2].nonepos - (upper ? lineHeight : 0), count);
        // Neighbouring counts alternate between two lines so that they do not overlap.
        upper = !upper;
        if (DayCount(trip) == 0) {
            canvas.pen.colour = ESTIMATE_COLOUR;
            DrawCrossMarker(canvas, px, yBase, w);
            canvas.pen.colour = clBlack;
        }
    }

    FitTextFont(canvas, "", -1, -1);
    // The bar width is narrowed to the smallest gap between neighbouring trips, at least 1.
    for (int trip = firstTrip_; trip < lastTrip_; ++trip)
        w = std::min(w, std::max(1, std::abs(x(trip + 1) - x(trip))));
    for (int trip = firstTrip_; trip <= lastTrip_; ++trip) {
        const int px = x(trip);
        if (px < axisLeft || px > axisRight)
            continue;
        const int column = GroupColumn(trip) + k;
        const TripQuantityCell &s = Statistic(column);
        if (s.present) {
            // Estimated statistics get the estimate colour, boardings their own colour, and all
            // others the bar colour.
            const Colour colour = s.estimate                                  ? ESTIMATE_COLOUR
                                  : quantity == TripQuantity::MaximumBoardings ? BOARDINGS_COLOUR
                                                                               : BAR_COLOUR;
            canvas.pen = CanvasPen{};
            canvas.pen.colour = TICK_COLOUR;
            canvas.brush = CanvasBrush{colour, BrushStyle::Solid};
            DrawBar(canvas, px, y(scaled(s.value)), w, yBase, false);
        }
        // Only tab 1 adds the individual day values as ticks.
        if (view.tab != 1)
            continue;
        canvas.pen = CanvasPen{};
        canvas.pen.colour = TICK_COLOUR;
        for (int r = 0; r < DayRows(); ++r)
            if (const TripQuantityCell &cell = Cell(column, r); cell.present && !cell.estimate)
                DrawTickMarker(canvas, px, y(scaled(cell.value)), w);
    }
}
