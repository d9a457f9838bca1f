/*
 * Fills a table of passenger counts over a section of stops, one row per collected trip, then
 * works out statistics per column and draws load profiles from them. Collect resets the shared
 * state and drives the collector, which calls CollectPassengers for each trip. The run's set-up
 * call lays out the section through SetUpSection and SetUpTable, which size counts_, sums_ and
 * distances_ to firstStop_ .. lastStop_. Each accepted trip appends a row to counts_ and sums_.
 * After collection, ComputeStatistics fills statistics_ and WriteRows writes the statistic rows.
 * ColumnOf, TotalColumn and StatisticsOf all derive columns from firstStop_ and lastStop_, so
 * those must not change between laying out and reading.
 */
#include "analysis/PassengerTab.h"

#include "analysis/TripPassengerCounts.h"

#include "basics/RouteDay.h"
#include "basics/Settings.h"
#include "basics/ShowError.h"
#include "graphs/GraphDrawing.h"
#include "graphs/Scaleinfo.h"
#include "graphs/Statistics.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

constexpr scalekind STOP_SCALE = (SCALE_STOP << 8) | SCALE_STOP;
constexpr scalekind COUNT_SCALE = (SCALE_PASSENGERS << 8) | SCALE_PASSENGERS;
// Bar colours of the statistics view: alightings in this yellow, boardings in purple.
constexpr Colour ALIGHTING_COLOUR = RgbColour(208, 208, 0);
constexpr Colour BOARDING_COLOUR = clPurple;

// A count as the trip database gives it: negative is missing, or an error
// of the balancing; neither is a count.
int Known(int count)
{
    // Folds every negative value to -1, so each later test for a missing count is just < 0.
    return count < 0 ? -1 : count;
}

// A distance between stops as a heading: whole metres with the kilometre,
// else thousandths of the distance unit ("0.497m" for 800 m in miles).
std::string DistanceHeading(int metres, int distanceUnit)
{
    char text[32];
    if (distanceUnit == 1000) {
        std::snprintf(text, sizeof text, "%dm", metres);
    } else {
        // Works in 64 bits so metres * 1000 cannot overflow int, and max(1, ...) keeps a zero or
        // negative unit from dividing by zero. Integer division truncates: 2500 m with a 1609 m
        // unit gives 1553 thousandths, printed as 1.553.
        const long long thousandths = static_cast<long long>(metres) * 1000 / std::max(1, distanceUnit);
        std::snprintf(text, sizeof text, "%lld.%03lldm", thousandths / 1000, thousandths % 1000);
    }
    return text;
}

std::string OneDecimal(double value)
{
    return DoubleToCell(value, 1);
}

} // namespace

// The opener lambda reads route_ when the run asks for a day, not at construction, so Collect must
// store the route first. Without a given table, the analysis fills ownTable_. The starting table
// has one data column and one data row beyond the fixed ones.
PassengerAnalysis::PassengerAnalysis(TextTable *table)
    : run_([this](Qdb_handle, int date) { return OpenRouteDay(route_, date); }),
      table_(table ? table : &ownTable_)
{
    *table_ = TextTable(PASSENGER_FIXED_COLS + 1, PASSENGER_FIXED_ROWS + 1, PASSENGER_FIXED_COLS,
                        PASSENGER_FIXED_ROWS);
}

std::string PassengerAnalysis::CountsName() const
{
    return balanced_ ? "balanced passenger counts" : "unbalanced passenger counts";
}

int PassengerAnalysis::ColumnOf(PassengerColumnKind kind, int stop) const
{
    // After the fixed column and the arriving-load column, each stop of the section takes three
    // columns. With PASSENGER_FIXED_COLS 1 and firstStop_ 4, stop 4 gets alightings 2, boardings 3
    // and load 4, and stop 5 gets 5, 6 and 7.
    const int base = PASSENGER_FIXED_COLS + 3 * (stop - firstStop_);
    switch (kind) {
    case PassengerColumnKind::Alightings:
        return base + 1;
    case PassengerColumnKind::Boardings:
        return base + 2;
    case PassengerColumnKind::Load:
        return base + 3;
    }
    return base + 3;
}

int PassengerAnalysis::TotalColumn(PassengerColumnKind kind) const
{
    // The totals follow the last stop's three columns. For a two-stop section the base is 1 + 6 =
    // 7, so the alightings total is 8 and the boardings total 9, the last two of the 10 columns
    // SetUpTable lays out. Any kind but Alightings gives the boardings total.
    const int base = PASSENGER_FIXED_COLS + 3 * (lastStop_ - firstStop_ + 1);
    return kind == PassengerColumnKind::Alightings ? base + 1 : base + 2;
}

const PassengerStatistics &PassengerAnalysis::StatisticsOf(int column) const
{
    // A column with no statistics (the fixed column, one out of range, or any column before
    // ComputeStatistics ran) gets this shared default entry; callers test its counts.count.
    static const PassengerStatistics none;
    const int index = column - PASSENGER_FIXED_COLS;
    if (index < 0 || index >= static_cast<int>(statistics_.size()))
        return none;
    return statistics_[static_cast<std::size_t>(index)];
}

int PassengerAnalysis::CountAt(int column, int tripRow) const
{
    const int index = column - PASSENGER_FIXED_COLS;
    // Out-of-range rows or columns count as missing, as do empty (NaN) cells, so callers need only
    // test for a negative result.
    if (tripRow < 0 || tripRow >= counts_->Rows() || index < 0 || index >= counts_->Columns())
        return -1;
    const double count = counts_->At(index, tripRow);
    return std::isnan(count) ? -1 : static_cast<int>(count);
}

int PassengerAnalysis::CellStop(int column) const
{
    // k is the offset from the first stop's alightings column. The arriving-load column (k = -1)
    // and both totals fall back to firstStop_. E.g. column 7 with firstStop_ 4: k = 5, 5 / 3 = 1,
    // so stop 5.
    const int k = column - PASSENGER_FIXED_COLS - 1;
    if (k < 0 || column >= TotalColumn(PassengerColumnKind::Alightings))
        return firstStop_;
    return firstStop_ + k / 3;
}

int PassengerAnalysis::CellTripGridColumn(int column) const
{
    const int k = column - PASSENGER_FIXED_COLS - 1;
    // k % 3 == 0 picks the alightings columns, and also the alightings total, whose k is 3 times
    // the stop count. Loads, boardings, the boardings total and the arriving load all lead to
    // NPBA.
    return k >= 0 && k % 3 == 0 ? TRIP_GRID_NPAA : TRIP_GRID_NPBA;
}

int PassengerAnalysis::Collect(const CollectInput &input, int distanceUnit, RouteTolerance tolerance,
                               CollectProgress *progress)
{
    *table_ = TextTable(PASSENGER_FIXED_COLS + 1, PASSENGER_FIXED_ROWS + 1, PASSENGER_FIXED_COLS,
                        PASSENGER_FIXED_ROWS);
    distanceUnit_ = distanceUnit;
    // balanced_ is fixed for the run: SetBalanced during a run affects only the next one.
    balanced_ = balancedNext_;
    tripsUsed_ = 0;
    counts_ = std::make_shared<TableNumbers>(); // the table may still show the last run's
    rowLabels_ = MakeTripRowLabels(TIME_AS_HHMMSS);
    statistics_.clear();
    // Must come before BeginRun, since the opener given to run_ in the constructor reads route_.
    route_ = input.route;
    run_.BeginRun(input, tolerance);
    // The collector calls CollectPassengers per trip and records the days in summary_, which
    // ComputeStatistics and DrawImage read later. It returns the number of trips used.
    const int used = balancedAhead_.CollectCounted(
        input, balanced_, workers,
        [this](int collected, Qdb_handle day, int trip, int from, int until) {
            return CollectPassengers(collected, day, trip, from, until);
        },
        summary_, progress);
    // Offered no trip: the stops of the run's own route, not the last run's.
    if (!run_.RunSetUp() && run_.ReferenceDay())
        SetUpSection(run_.ReferenceDay(), input.firstStop, input.lastStop);
    tripsUsed_ = used;
    // With no trip used, statistics_ stays empty, so WriteRows leaves the 50 % and 85 % rows
    // blank.
    if (used > 0)
        ComputeStatistics();
    WriteRows();
    infoLabel_ = TripsCollectedLabel(used);
    return used;
}

bool PassengerAnalysis::SetUpSection(Qdb_handle day, int fromStop, int untilStop)
{
    // The collector keeps the stop range inside the day and below
    // MAX_COLLECT_STOPS; a range that still does not fit gives nothing.
    if (fromStop < 0 || untilStop < fromStop || untilStop >= MAX_COLLECT_STOPS)
        return false;
    // Stored before SetUpTable, because ColumnOf and TotalColumn compute every column from these.
    // A refused range keeps the previous values and layout.
    firstStop_ = fromStop;
    lastStop_ = untilStop;
    SetUpTable(day);
    return true;
}

void PassengerAnalysis::SetUpTable(Qdb_handle day)
{
    statistics_.clear();
    // Lays out (stops + 1) * 3 data columns: the arriving load, three per stop and two totals.
    // E.g. 3 stops: 4 * 3 + 1 = 13 columns, 12 of them data.
    table_->setColCount((lastStop_ - firstStop_ + 2) * 3 + PASSENGER_FIXED_COLS);
    // counts_ and sums_ are reset to one column per data column, so CountAt and StatisticsOf index
    // them by column - PASSENGER_FIXED_COLS.
    counts_->Reset(table_->colCount() - PASSENGER_FIXED_COLS);
    sums_.Reset(counts_->Columns());
    rowLabels_ = MakeTripRowLabels(TIME_AS_HHMMSS);
    distances_.clear();
    for (int m = firstStop_; m <= lastStop_; ++m)
        distances_.push_back(qdb_module_distance(day, m));
    table_->setCell(0, 0, "");
    table_->setCell(ArrivingLoadColumn(), 0, "->");
    table_->setCell(ArrivingLoadColumn(), 1, "NP");
    for (int m = firstStop_; m <= lastStop_; ++m) {
        const char *name = qdb_module_short_name(day, m);
        // A stop whose distance is not defined gives no stretch length.
        const int here = qdb_module_distance(day, m);
        // The stretch from the stop before this one. For the section's first stop that stop lies
        // before the section; stop 0 has no stop before it and shows 0.
        const int before = m == 0 ? here : qdb_module_distance(day, m - 1);
        table_->setCell(ColumnOf(PassengerColumnKind::Alightings, m), 0, name ? name : "");
        table_->setCell(ColumnOf(PassengerColumnKind::Alightings, m), 1, "NPAA");
        table_->setCell(ColumnOf(PassengerColumnKind::Boardings, m), 0,
                        here >= 0 && before >= 0 ? DistanceHeading(here - before, distanceUnit_) : "");
        table_->setCell(ColumnOf(PassengerColumnKind::Boardings, m), 1, "NPBA");
        table_->setCell(ColumnOf(PassengerColumnKind::Load, m), 0, "->");
        table_->setCell(ColumnOf(PassengerColumnKind::Load, m), 1, "NP");
    }
    table_->setCell(TotalColumn(PassengerColumnKind::Alightings), 0, "Total");
    table_->setCell(TotalColumn(PassengerColumnKind::Alightings), 1, "NPAA");
    // The whole section's length, always in whole metres, without the unit conversion of the
    // stretch headings. distances_ is not empty, since SetUpSection accepted only ranges with
    // lastStop_ >= firstStop_.
    table_->setCell(TotalColumn(PassengerColumnKind::Boardings), 0,
                    distances_.back() >= 0 && distances_.front() >= 0
                        ? std::to_string(distances_.back() - distances_.front()) + "m"
                        : "");
    table_->setCell(TotalColumn(PassengerColumnKind::Boardings), 1, "NPBA");
}

int PassengerAnalysis::CollectPassengers(int collectedSoFar, Qdb_handle day, int trip, int fromStop, int untilStop)
{
    // Only on the call where run_ sets the run up is the section laid out from this trip's range;
    // a range SetUpSection refuses skips the trip.
    if (run_.SetUp(collectedSoFar, day) && !SetUpSection(day, fromStop, untilStop))
        return COLLECT_SKIP;
    // The route is checked over the section's stop count from firstStop_; any result but Pass
    // becomes the collector's code through CollectResult.
    if (TripCheck check = run_.CheckRoute(day, trip, firstStop_, lastStop_ - firstStop_ + 1, QDB_MODULE,
                                          OPENING_SEGMENT_VARIES);
        check != TripCheck::Pass)
        return CollectResult(check);
    // The trip's stop records, asked once: its flags and departure read from
    // them (a trip refused them goes through the accessors).
    qdb_stop_span tripStops;
    const qdb_stop_span *const stopRecords = qdb_trip_stops(day, trip, &tripStops) == 0 ? &tripStops : nullptr;
    // Only a trip whose counted-passengers flag is exactly 1 contributes.
    if ((stopRecords ? stopRecords->flags[QDB_VEHICLE_COUNTED_PASSENGERS]
                     : qdb_trip_flag(day, trip, QDB_VEHICLE_COUNTED_PASSENGERS)) != 1)
        return COLLECT_SKIP;

    const TripPassengerCounts counts(day, trip, balanced_, balancedAhead_.For(day, trip), stopRecords);
    const int stops = lastStop_ - firstStop_ + 1;
    // Written straight into a new row of the table, taken back if it stays empty.
    const int row = counts_->AddRow();
    const int columns = counts_->Columns();
    double *const cells = counts_->RowCells(row);
    // Shifted back by the fixed columns so it can be indexed by the table column ColumnOf returns;
    // only data columns are written through it.
    double *const values = cells - PASSENGER_FIXED_COLS; // by table column
    const auto put = [values](int column, int count) {
        // A negative count is stored as EMPTY, which the isnan test below and CountAt treat as no
        // count.
        values[column] = count < 0 ? TableNumbers::EMPTY : count;
    };
    // A total needs every count it adds up.
    long long alighted = 0, boarded = 0;
    bool alightedKnown = true, boardedKnown = true;
    // The alightings total leaves out the section's first stop and the boardings total its last.
    // E.g. alightings 3 and 5 at the second and third of three stops total 8; a -1 among them
    // leaves the total cell empty, and the sum it spoils is not written.
    const auto stop = [&](int m, int alighting, int boarding, int loadAfter) {
        const int a = Known(alighting);
        const int b = Known(boarding);
        put(ColumnOf(PassengerColumnKind::Alightings, m), a);
        put(ColumnOf(PassengerColumnKind::Boardings, m), b);
        put(ColumnOf(PassengerColumnKind::Load, m), loadAfter);
        if (m > firstStop_) {
            alightedKnown = alightedKnown && a >= 0;
            alighted += a;
        }
        if (m < lastStop_) {
            boardedKnown = boardedKnown && b >= 0;
            boarded += b;
        }
    };
    // The section's records at once where the trip holds them all, else
    // count by count; the load after the last stop is asked either way.
    if (const adjustedpassengerinfo *records = counts.BalancedRun(firstStop_, lastStop_)) {
        // The records run from firstStop_. records[i + 1].load, the load arriving at the next
        // stop, serves as the load leaving stop i.
        put(ArrivingLoadColumn(), records[0].load);
        for (int i = 0; i + 1 < stops; ++i)
            stop(firstStop_ + i, records[i].alightings, records[i].boardings, records[i + 1].load);
        stop(lastStop_, records[stops - 1].alightings, records[stops - 1].boardings, counts.Load(lastStop_ + 1));
    } else if (const stopinfo *raw = counts.RawRun(firstStop_, lastStop_)) {
        // Raw records give the same run as NPA (arriving load), NPAA and NPBA.
        put(ArrivingLoadColumn(), raw[0].NPA);
        for (int i = 0; i + 1 < stops; ++i)
            stop(firstStop_ + i, raw[i].NPAA, raw[i].NPBA, raw[i + 1].NPA);
        stop(lastStop_, raw[stops - 1].NPAA, raw[stops - 1].NPBA, counts.Load(lastStop_ + 1));
    } else {
        // Count by count, Load(m + 1), the load arriving at the next stop, stands for the load
        // leaving m.
        put(ArrivingLoadColumn(), counts.Load(firstStop_));
        for (int m = firstStop_; m <= lastStop_; ++m)
            stop(m, counts.Alightings(m), counts.Boardings(m), counts.Load(m + 1));
    }
    put(TotalColumn(PassengerColumnKind::Alightings), alightedKnown ? static_cast<int>(alighted) : -1);
    put(TotalColumn(PassengerColumnKind::Boardings), boardedKnown ? static_cast<int>(boarded) : -1);
    // A trip without a single count in the section (a balancing the trip
    // database refused) gives no row.
    if (std::all_of(cells, cells + columns, [](double count) { return std::isnan(count); })) {
        counts_->DropLastRow();
        return COLLECT_SKIP;
    }
    // Only kept rows enter the column sums, so the statistics cover the same trips the table
    // shows.
    sums_.AddRow(0, cells, columns);
    rowLabels_->SetRow(row, {qdb_date(day), TripFirstDeparture(day, trip, stopRecords)});
    return COLLECT_COUNT_DAY;
}

void PassengerAnalysis::ComputeStatistics()
{
    // When the summary's source is counted, percentiles come from the sorted counts; otherwise
    // they are estimated from the mean and standard deviation.
    const bool counted = PercentileSourceOf(summary_) == PercentileSource::Counted;
    const std::size_t columns = static_cast<std::size_t>(table_->colCount() - PASSENGER_FIXED_COLS);
    statistics_.assign(columns, PassengerStatistics{});
    for (std::size_t c = 0; c < columns; ++c) {
        PassengerStatistics &s = statistics_[c];
        if (c < static_cast<std::size_t>(sums_.Columns()))
            s.counts = sums_.Sums(static_cast<int>(c));
        if (s.counts.count == 0)
            continue;
        if (counted) {
            const std::vector<double> values = counts_->SortedColumn(static_cast<int>(c));
            const int n = static_cast<int>(values.size());
            s.p15 = Percentile(values.data(), n, 0.15);
            s.p50 = Percentile(values.data(), n, 0.5);
            s.p85 = Percentile(values.data(), n, 0.85);
        } else {
            s.p50 = s.counts.Mean();
            // A single count has no spread, so all three values equal the mean. E.g. mean 20 and
            // deviation 5 give a spread of 5.2, p85 25.2 and p15 14.8; with mean 3 the p15 is
            // clamped to 0.
            const double spread = s.counts.count > 1 ? PASSENGER_SPREAD_Z * s.counts.StandardDeviation() : 0;
            s.p85 = s.p50 + spread;
            s.p15 = std::max(0.0, s.p50 - spread);
        }
    }
}

void PassengerAnalysis::WriteRows()
{
    const int trips = counts_->Rows();
    if (trips > 0) {
        // The table reads counts and labels through the shared pointers, starting at the first row
        // below the fixed rows.
        table_->showNumbers(PASSENGER_FIXED_COLS, PASSENGER_FIXED_ROWS, counts_);
        table_->showLabels(0, PASSENGER_FIXED_ROWS, rowLabels_);
    } else {
        // With no trips, a single empty data row stays below the fixed rows.
        table_->setRowCount(PASSENGER_FIXED_ROWS + 1);
    }
    for (std::size_t c = 0; c < statistics_.size(); ++c) {
        const PassengerStatistics &s = statistics_[c];
        const int column = PASSENGER_FIXED_COLS + static_cast<int>(c);
        const bool any = s.counts.count > 0;
        // Rows 2 and 3 hold the 50 % and 85 % values. A column without counts, or with a negative
        // value, stays empty.
        table_->setCell(column, 2, any && s.p50 >= 0 ? OneDecimal(s.p50) : std::string());
        table_->setCell(column, 3, any && s.p85 >= 0 ? OneDecimal(s.p85) : std::string());
    }
    // The fixed column's heading includes the text of column 1, row 0 when the table has that
    // column.
    table_->setCell(0, 1, "Date and MLT[" + (table_->colCount() > 1 ? table_->cell(1, 0) : std::string()) + "]");
    table_->setCell(0, 2, "50% value");
    table_->setCell(0, 3, "85% value");
}

std::vector<double> PassengerAnalysis::PassengerDistanceShares() const
{
    std::vector<double> shares;
    // No shares without trips, or for a single-stop section, which has no stretch.
    if (counts_->Rows() == 0 || lastStop_ <= firstStop_)
        return shares;
    double total = 0;
    for (int m = firstStop_; m < lastStop_; ++m) {
        const PassengerStatistics &load = StatisticsOf(ColumnOf(PassengerColumnKind::Load, m));
        const int to = distances_[static_cast<std::size_t>(m + 1 - firstStop_)];
        const int from = distances_[static_cast<std::size_t>(m - firstStop_)];
        // A stretch with an end of unknown distance has no passenger distance.
        const double pkm = load.counts.count > 0 && to >= 0 && from >= 0 ? load.counts.Mean() * (to - from) : 0;
        shares.push_back(pkm);
        total += pkm;
    }
    // With no known passenger distance, an empty result avoids dividing by zero.
    if (total <= 0)
        return {};
    for (double &share : shares)
        share = share * 100 / total;
    return shares;
}

std::string PassengerAnalysis::Title(int tab) const
{
    std::string name = CountsName();
    // CountsName always returns a non-empty string, so name[0] exists.
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (tab == 0)
        return name + " (min, mean, 85% and max)";
    return "Mean, 85% and individual " + CountsName();
}

void PassengerAnalysis::DrawImage(Canvas &canvas, const GraphView &view, bool showBoardingAndAlighting,
                                  bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                                  int height)
{
    Qdb_handle reference = run_.ReferenceDay();
    // Nothing is drawn while Collecting is set, so the counts are not read while a run fills them.
    if (Collecting || reference == nullptr || lastStop_ - firstStop_ < 1)
        return;

    // The count range: up to the largest section total of any trip.
    int highest = 1;
    // CountAt gives -1 for a missing total, so it never raises the range. The floor of 1 keeps the
    // count scale above 0 without trips.
    for (int row = 0; row < counts_->Rows(); ++row)
        for (PassengerColumnKind kind : {PassengerColumnKind::Alightings, PassengerColumnKind::Boardings})
            highest = std::max(highest, CountAt(TotalColumn(kind), row));

    canvas.font = CanvasFont{};
    canvas.font.size = GraphFontSize;
    const int totalSpace = canvas.textWidth(" Total ");
    const int lineHeight = canvas.textHeight("Xy");
    const scalekind stopScale = STOP_SCALE | (view.proportionalSpacing ? SPACING_BY_DISTANCE : 0);
    graph_.reset();
    // Rebuilt on every drawing, so Graph() returns the latest. The stops are on scale 0, spaced by
    // distance when the view asks; the counts are on scale 2, from 0 to the highest total rounded
    // up.
    graph_ = std::make_unique<scaleinfo>(
        canvas, reference, CanvasSize{width, height}, onScreen, stopScale, static_cast<float>(firstStop_),
        static_cast<float>(lastStop_), "Total", 0, 0, 0, "", left, width - rightMargin, totalSpace, view.horizontal,
        COUNT_SCALE | SCALE_GRID_LINES, 0, static_cast<float>(RoundUp(COUNT_SCALE, static_cast<float>(highest))), "",
        0, 0, 0, "", height - bottomMargin, top, 2 * lineHeight, view.vertical, Title(view.tab), &summary_);
    scaleinfo &graph = *graph_;
    // Without a used trip, only what the scale set-up drew remains.
    if (summary_.da_TripsUsed < 1)
        return;

    const scaleinfo::scale &stops = graph.scales[0];
    // The stop axis may run either way, so visibility is tested against its ordered ends.
    const int axisLeft = std::min(stops.pixstart, stops.pixend);
    const int axisRight = std::max(stops.pixstart, stops.pixend);
    const auto x = [&graph](int stop) { return graph.topix(0, static_cast<float>(stop)); };
    const auto y = [&graph](double count) { return graph.topix(2, static_cast<float>(count)); };
    const auto visible = [&](int px) { return px >= axisLeft && px <= axisRight; };
    const int yBase = y(0);

    // The passenger-distance shares over the stretches, on alternating lines
    // above the plot.
    const std::vector<double> shares = PassengerDistanceShares();
    for (std::size_t i = 0; i < shares.size(); ++i) {
        const int m = firstStop_ + static_cast<int>(i);
        const int middle = (x(m) + x(m + 1)) / 2;
        if (!visible(middle))
            continue;
        // The neighbouring stretches' midpoints bound the room for a share's text; at the
        // section's ends, the axis end bounds it.
        const int before = i > 0 ? (x(m - 1) + x(m)) / 2 : axisLeft;
        const int after = m + 2 <= lastStop_ ? (x(m + 1) + x(m + 2)) / 2 : axisRight;
        const std::string text = OneDecimal(shares[i]);
        // The font is fitted to twice the smaller gap to a neighbouring midpoint. Alternate shares
        // sit half a line apart (i % 2), so neighbouring labels overlap less.
        FitTextFont(canvas, text, 2 * std::max(1, std::min(middle - before, after - middle)), -1);
        canvas.brush.style = BrushStyle::Clear;
        canvas.textOut(middle - canvas.textWidth(text) / 2,
                       graph.scales[2].nonepos - lineHeight + static_cast<int>(i % 2) * (lineHeight / 2), text);
    }
    // The font is reset because FitTextFont changed it for the shares.
    canvas.font = CanvasFont{};
    canvas.font.size = GraphFontSize;

    // The room per stop, clamped to at least 3 pixels and at most six characters' width. E.g. 3
    // stops spread over 600 pixels give 200, cut to the six-character width.
    const int pitch = std::clamp((x(lastStop_) - x(firstStop_)) / (lastStop_ - firstStop_ + 1), 3,
                                 std::max(3, canvas.textWidth("XXXXXX")));
    // Alightings are drawn a sixth of the pitch left of a stop, boardings the same distance right
    // of it.
    const int sixth = pitch / 6;
    const int rows = counts_->Rows();

    // A load profile: level at the load leaving each stop, down to the load
    // after the alightings just before the next stop, up again after it.
    const auto profile = [&](const std::function<double(PassengerColumnKind, int)> &count) {
        // A missing load or boarding, or a stop off the axis, ends the line; the next known stop
        // starts a new one at px + sixth. E.g. leaving 30 with 5 boarded: the line arrives at the
        // previous level, drops to 25 at px - sixth, then rises to 30 at px + sixth. At the last
        // stop it ends after the drop.
        bool drawing = false;
        for (int m = firstStop_; m <= lastStop_; ++m) {
            const int px = x(m);
            if (!visible(px)) {
                drawing = false;
                continue;
            }
            const double leaving = count(PassengerColumnKind::Load, m);
            const double boarded = count(PassengerColumnKind::Boardings, m);
            if (drawing && leaving >= 0 && boarded >= 0) {
                canvas.lineTo(px - sixth, canvas.penPos().y);
                canvas.lineTo(px - sixth, y(leaving - boarded));
                if (m == lastStop_)
                    break;
                canvas.lineTo(px + sixth, y(leaving - boarded));
                canvas.lineTo(px + sixth, y(leaving));
            } else if (leaving >= 0 && m < lastStop_) {
                canvas.moveTo(px + sixth, y(leaving));
            } else {
                drawing = false;
                continue;
            }
            drawing = true;
        }
    };
    const auto totalX = stops.nonepos;

    // Tab 1 adds each trip's own profile in teal and, with showBoardingAndAlighting, one tick per
    // trip for each alighting and boarding count.
    if (view.tab == 1) {
        canvas.pen = CanvasPen{};
        canvas.pen.colour = clTeal;
        for (int r = 0; r < rows; ++r)
            profile([&](PassengerColumnKind kind, int m) { return static_cast<double>(CountAt(ColumnOf(kind, m), r)); });
        if (showBoardingAndAlighting) {
            canvas.pen = CanvasPen{};
            for (int m = firstStop_; m <= lastStop_ + 1; ++m) {
                const bool total = m > lastStop_;
                const int px = total ? totalX : x(m);
                if (!total && !visible(px))
                    continue;
                const int alightings = total ? TotalColumn(PassengerColumnKind::Alightings)
                                             : ColumnOf(PassengerColumnKind::Alightings, m);
                const int boardings = total ? TotalColumn(PassengerColumnKind::Boardings)
                                            : ColumnOf(PassengerColumnKind::Boardings, m);
                for (int r = 0; r < rows; ++r) {
                    if (const int a = CountAt(alightings, r); a >= 0)
                        DrawTickMarker(canvas, px - sixth, y(a), pitch / 3);
                    // No boarding tick at the last stop; the boardings total (m past lastStop_)
                    // still gets one.
                    if (const int b = CountAt(boardings, r); b >= 0 && m != lastStop_)
                        DrawTickMarker(canvas, px + sixth, y(b), pitch / 3);
                }
            }
        }
    }

    // For each stop and the totals, draws either a box of min, p15, p50, p85 and max, or arrows at
    // max and min with a bar up to p50, plus a star at p85 when there is more than one trip row.
    if (showBoardingAndAlighting) {
        for (int m = firstStop_; m <= lastStop_ + 1; ++m) {
            const bool total = m > lastStop_;
            const int px = total ? totalX : x(m);
            if (!total && !visible(px))
                continue;
            for (PassengerColumnKind kind : {PassengerColumnKind::Alightings, PassengerColumnKind::Boardings}) {
                const bool alightings = kind == PassengerColumnKind::Alightings;
                // Nobody alights at the first stop of the section or boards at its last.
                if ((alightings && m == firstStop_) || (!alightings && m == lastStop_))
                    continue;
                const PassengerStatistics &s = StatisticsOf(total ? TotalColumn(kind) : ColumnOf(kind, m));
                if (s.counts.count == 0)
                    continue;
                if (view.boxAndWhiskers) {
                    const int bx = px + (alightings ? -pitch / 5 : pitch / 5);
                    canvas.pen = CanvasPen{};
                    DrawWhiskerBox(canvas, bx, pitch / 2, y(s.counts.maximum), y(s.counts.minimum), y(s.p50),
                                   y(s.p85), y(s.p15));
                    continue;
                }
                const int bx = px + (alightings ? -sixth : sixth);
                const Colour colour = alightings ? ALIGHTING_COLOUR : BOARDING_COLOUR;
                canvas.pen = CanvasPen{};
                canvas.brush = CanvasBrush{clBlack, BrushStyle::Solid};
                DrawArrowUp(canvas, bx, y(s.counts.maximum), pitch / 3);
                DrawArrowDown(canvas, bx, y(s.counts.minimum), pitch / 3);
                canvas.pen.colour = colour;
                canvas.brush = CanvasBrush{colour, BrushStyle::Solid};
                DrawBar(canvas, bx, y(s.p50), pitch / 3, yBase, false);
                if (rows > 1) {
                    canvas.pen = CanvasPen{};
                    DrawStarMarker(canvas, bx, y(s.p85), pitch / 3);
                }
            }
        }
    }

    // The 85 % loads as steps, then the 50 % load profile.
    SetThickPen(canvas);
    // With more than one trip, draws the 85 % loads as steps: each stop's level is held up to the
    // next stop, where the line jumps to that stop's p85. A stop without counts or off the axis
    // breaks the line.
    if (rows > 1) {
        canvas.pen.colour = clBlue;
        bool drawing = false;
        for (int m = firstStop_; m <= lastStop_; ++m) {
            const int px = x(m);
            const PassengerStatistics &s = StatisticsOf(ColumnOf(PassengerColumnKind::Load, m));
            if (!visible(px) || s.counts.count == 0) {
                drawing = false;
                continue;
            }
            if (drawing)
                canvas.lineTo(px, canvas.penPos().y);
            else
                canvas.moveTo(px, y(s.p85));
            canvas.lineTo(px, y(s.p85));
            drawing = true;
        }
    }
    canvas.pen.colour = clBlack;
    // For the 50 % profile, -1 marks a column without counts, so the profile breaks there.
    profile([&](PassengerColumnKind kind, int m) {
        const PassengerStatistics &s = StatisticsOf(ColumnOf(kind, m));
        return s.counts.count > 0 ? s.p50 : -1.0;
    });
    // Back to the thin pen after SetThickPen above, so later drawing on this canvas is not thick.
    SetThinPen(canvas);
}
