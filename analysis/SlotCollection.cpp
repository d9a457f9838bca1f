// The slot collection shared by the section-time windows (see SlotCollection.h).
#include "analysis/SlotCollection.h"

#include "basics/Globals.h"
#include "basics/ShowError.h"
#include "basics/TimeText.h"
#include "graphs/Canvas.h"
#include "graphs/GraphDrawing.h"
#include "graphs/Scaleinfo.h"
#include "graphs/Statistics.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>

// A trip's stop values read from its stop records after one check of the
// trip; a stop outside them through the accessors, which refuse it as before
// (a negative result: missing).
class SlotCollection::TripStops {
public:
    TripStops(Qdb_handle day, int trip, int firstStop, int lastStop)
        : day_(day), trip_(trip), direct_(qdb_trip_stops(day, trip, &stops_) == 0),
          section_(Records(firstStop, lastStop))
    {
    }
    int Mlt(int m) const { return Record(m) ? Record(m)->MLT : qdb_stop_mlt(day_, trip_, m); }
    int Mat(int m) const { return Record(m) ? Record(m)->MAT : qdb_stop_mat(day_, trip_, m); }
    int Maa(int m) const { return Record(m) ? Record(m)->MAA : qdb_stop_maa(day_, trip_, m); }
    int Mla(int m) const { return Record(m) ? Record(m)->MLA : qdb_stop_mla(day_, trip_, m); }
    int Tcsa(int m) const { return Record(m) ? Record(m)->TCSA : qdb_stop_tcsa(day_, trip_, m); }
    // The records of modules first .. last (first's at [0]); null unless the
    // trip's records hold them all.
    const stopinfo *Records(int first, int last) const
    {
        return direct_ && first >= stops_.first && last <= stops_.last && first <= last ? &stops_.at(first) : nullptr;
    }
    // The records of the stop range the trip was taken with (Records of it):
    // a year of trips reads every value it needs from these.
    const stopinfo *Section() const { return section_; }
    // The trip's records as qdb_trip_stops gave them; null when it failed.
    const qdb_stop_span *Span() const { return direct_ ? &stops_ : nullptr; }
    // As TripFirstDeparture.
    int FirstDeparture() const
    {
        if (!direct_)
            return TripFirstDeparture(day_, trip_);
        if (stops_.first > stops_.last)
            return -1;
        const int departure = stops_.at(stops_.first).MLT;
        return departure < 0 ? -1 : departure;
    }

private:
    const stopinfo *Record(int m) const
    {
        return direct_ && m >= stops_.first && m <= stops_.last ? &stops_.at(m) : nullptr;
    }

    Qdb_handle day_;
    int trip_;
    qdb_stop_span stops_;
    bool direct_;
    const stopinfo *section_;
};

namespace {

// The stop times of records[0 .. count - 1] beyond allowed (0 or more),
// summed. Each stop adds max(TCSA, allowed) - allowed: a missing time (-1)
// adds nothing, as a time within the allowance. No stop time exceeds the
// 16-bit largest, so a larger allowance leaves nothing beyond it either.
// (AVX2 gathers of eight stops took longer than this loop.)
int TimeBeyondAllowance(const stopinfo *records, int count, int allowed)
{
    const int floor = std::min(allowed, static_cast<int>(INT16_MAX));
    int even = 0, odd = 0, i = 0;
    for (; i + 1 < count; i += 2) {
        even += std::max(static_cast<int>(records[i].TCSA), floor);
        odd += std::max(static_cast<int>(records[i + 1].TCSA), floor);
    }
    if (i < count)
        even += std::max(static_cast<int>(records[i].TCSA), floor);
    return even + odd - (count > 0 ? count : 0) * floor;
}

} // namespace

std::shared_ptr<TableLabels> MakeDayRowLabels()
{
    constexpr TableLabels::Writer write = [](std::span<const std::int32_t> values, int,
                                             char (&text)[TableLabels::TEXT_SIZE]) {
        const std::string date = IntToDate(DATE_AS_YYYYMMDD, values[0]);
        const std::size_t size = std::min(date.size(), sizeof text);
        date.copy(text, size);
        return std::string_view(text, size);
    };
    return std::make_shared<TableLabels>(1, write);
}

SlotTableLayout PartitionSlotLayout()
{
    return SlotTableLayout{};
}

SlotTableLayout AttainabilitySlotLayout()
{
    SlotTableLayout layout;
    layout.fixedRows = 8;
    layout.cornerPrefix = "MLT[";
    layout.missingTripTime = "NA";
    layout.endStopDepartureCounts = false;
    layout.compareRoute = false;
    return layout;
}

SlotTableLayout GrossNetSlotLayout()
{
    SlotTableLayout layout;
    layout.fixedRows = 4;
    layout.columnsPerSlot = 2;
    layout.cornerPrefix = "MLT | TTT [";
    layout.tripTimeRow = 0;
    layout.tripTimeColumn = 1;
    layout.timetableCheckFirst = true;
    return layout;
}

SlotRunInput SlotRunInputFromProgram()
{
    SlotRunInput input;
    input.earliestDeparture = EarliestDeparture;
    input.latestDeparture = LatestDeparture;
    input.departureAtEndStop = DepartureTimeAtEndStop;
    input.adjustTDSA = AdjustTDSA;
    input.tolerance = RouteToleranceFromSettings();
    return input;
}

SlotCollection::SlotCollection(SlotTableLayout layout, TextTable *windowTable)
    : ownTable_(2, layout.fixedRows + 1, 1, layout.fixedRows), table(windowTable ? *windowTable : ownTable_), layout_(layout)
{
    LastDayRow = layout_.fixedRows - 1;
    ClearTable();
}

void SlotCollection::ClearTable()
{
    table.setFixedRows(0);
    table.setFixedCols(0);
    table.setRowCount(0);
    table.setColCount(2);
    table.setRowCount(layout_.fixedRows + 1);
    table.setFixedRows(layout_.fixedRows);
    table.setFixedCols(1);
}

void SlotCollection::BeginRun(const CollectInput &collection, const SlotRunInput &input)
{
    input_ = input;
    run_.BeginRun(collection, input.tolerance);
    ClearTable(); // every cell of the last run goes
    numbers_ = std::make_shared<TableNumbers>(); // the table may still show the last run's
    labels_ = MakeDayRowLabels();
    referenceDepartures_.clear();
    referenceTripTimes_.clear();
    rowDate_ = NO_ROW_DATE;
    dayCells_ = nullptr;
    largestWritten_ = 0.0;
    FirstSlot = 0;
    LastSlot = -1;
    LastDayRow = layout_.fixedRows - 1;
    TripsCounted = 0;
}

// Inline in Take: a year of trips asks each of these once.
[[gnu::always_inline]] inline std::optional<std::int32_t>
SlotCollection::TripTime(const TripStops &stops, int firstStop, int lastStop) const
{
    const bool toDeparture = layout_.endStopDepartureCounts && input_.departureAtEndStop;
    int start, end;
    if (const stopinfo *section = stops.Section()) {
        const stopinfo &last = section[lastStop - firstStop];
        start = section[0].MLT;
        end = toDeparture ? last.MLT : last.MAT;
    } else {
        start = stops.Mlt(firstStop);
        end = toDeparture ? stops.Mlt(lastStop) : stops.Mat(lastStop);
    }
    if (start < 0 || end < 0)
        return std::nullopt;
    return end - start;
}

[[gnu::always_inline]] inline bool SlotCollection::KeepsTimetable(int trip, const TripStops &stops, int firstStop,
                                                                  int lastStop) const
{
    if (trip < FirstSlot || trip > LastSlot)
        return false;
    const auto i = static_cast<std::size_t>(trip - FirstSlot);
    return stops.FirstDeparture() == referenceDepartures_[i] &&
           TripTime(stops, firstStop, lastStop) == referenceTripTimes_[i];
}

[[gnu::always_inline]] inline bool SlotCollection::SectionTimes(const TripStops &stops, int firstStop, int lastStop,
                                                                SectionTime &time) const
{
    const stopinfo *section = stops.Section();
    const int allowed = input_.adjustTDSA;
    if (!section || allowed < 0)
        return SectionTimesOutside(stops, firstStop, lastStop, time);
    const stopinfo &last = section[lastStop - firstStop];
    const int start = section[0].MLA;
    const int end = input_.departureAtEndStop ? last.MLA : last.MAA;
    if (start < 0 || end < 0)
        return false;
    time.gross = end - start;
    // The stops after the first, the last only when the section ends with
    // its departure.
    const int count = (input_.departureAtEndStop ? lastStop : lastStop - 1) - firstStop;
    time.net = time.gross - TimeBeyondAllowance(section + 1, count, allowed);
    return true;
}

[[gnu::always_inline]] inline void SlotCollection::StartDayRow(Qdb_handle day)
{
    if (table.rowCount() <= LastDayRow + 2)
        table.setRowCount(table.rowCount() + 100);
    // The trips of a day come together: the date's text is compared once a row.
    const int date = qdb_date(day);
    if (date != rowDate_)
        NewDayRow(date);
}

int SlotCollection::Take(int collected, Qdb_handle day, int trip, int firstStop, int lastStop, SectionTime &time)
{
    // Only a call before the first collected trip can be a set-up call.
    if (collected == 0 && run_.SetUp(collected, day))
        SetUp(day, firstStop, lastStop);

    const TripStops stops(day, trip, firstStop, lastStop);
    if (layout_.timetableCheckFirst && !KeepsTimetable(trip, stops, firstStop, lastStop)) {
        if (TripCheck check = CheckTimetable(day, trip, stops, firstStop, lastStop); check != TripCheck::Pass)
            return CollectResult(check);
    }
    if (TripCheck check = run_.CheckImpossibleDeviation(day, trip, lastStop, CLOSING_IGNORE_TRIPS_WITH_PROBLEM,
                                                        MissingArrival::Impossible, stops.Span());
        check != TripCheck::Pass)
        return CollectResult(check);
    if (layout_.compareRoute) {
        const TripCheck check =
            run_.CheckRoute(day, trip, firstStop, lastStop - firstStop + 1, QDB_MODULE, OPENING_SEGMENT_VARIES);
        if (check != TripCheck::Pass)
            return CollectResult(check);
    }
    if (!layout_.timetableCheckFirst && !KeepsTimetable(trip, stops, firstStop, lastStop)) {
        if (TripCheck check = CheckTimetable(day, trip, stops, firstStop, lastStop); check != TripCheck::Pass)
            return CollectResult(check);
    }

    time.slot = trip;
    if (!SectionTimes(stops, firstStop, lastStop, time))
        return COLLECT_SKIP;
    StartDayRow(day);
    ++TripsCounted;
    return SLOT_TAKEN;
}

void SlotCollection::WriteOutside() const
{
    AssertCheck(false, "slot and day row inside the table", "SlotCollection::Write", __FILE__, __LINE__);
}

void SlotCollection::EndRun()
{
    table.showNumbers(1, layout_.fixedRows, numbers_);
    table.showLabels(0, layout_.fixedRows, labels_);
    table.setRowCount(std::max(LastDayRow + 1, layout_.fixedRows + 1));
}

std::optional<std::int32_t> SlotCollection::ReferenceTripTime(int slot) const
{
    if (slot < FirstSlot || slot - FirstSlot >= static_cast<int>(referenceTripTimes_.size()))
        return std::nullopt;
    return referenceTripTimes_[static_cast<std::size_t>(slot - FirstSlot)];
}

void SlotCollection::SetUp(Qdb_handle day, int firstStop, int lastStop)
{
    TripsCounted = 0;
    int first = 0, last = -1;
    FindTripWindow(day, input_.earliestDeparture, input_.latestDeparture, nullptr, nullptr, &last, &first);
    FirstSlot = std::max(first, 0);
    LastSlot = std::min(last, MAX_COLLECT_TRIPS - 1);
    LastDayRow = layout_.fixedRows - 1;
    rowDate_ = NO_ROW_DATE;
    numbers_->Reset(SlotCount() * layout_.columnsPerSlot);
    dayCells_ = nullptr;
    largestWritten_ = 0.0;
    labels_ = MakeDayRowLabels();
    referenceDepartures_.clear();
    referenceTripTimes_.clear();

    const char *shortName = qdb_module_short_name(day, firstStop);
    table.setCell(0, 0, std::string(layout_.cornerPrefix) + (shortName ? shortName : "") + "]");
    table.setColCount(SlotCount() * layout_.columnsPerSlot + 1);
    for (int s = FirstSlot; s <= LastSlot; ++s) {
        const TripStops stops(day, s, firstStop, lastStop);
        const int departure = stops.FirstDeparture();
        const std::optional<std::int32_t> tripTime = TripTime(stops, firstStop, lastStop);
        table.setCell(Column(s), 0, IntToTime(TIME_AS_HHMMSS, departure));
        table.setCell(Column(s) + layout_.tripTimeColumn, layout_.tripTimeRow, TripTimeText(tripTime));
        referenceDepartures_.push_back(departure);
        referenceTripTimes_.push_back(tripTime);
    }
}

std::optional<SlotCellTarget> SlotCollection::CellSelection(int column, int row) const
{
    if (column < 1 || column >= table.colCount() || row < layout_.fixedRows || row >= table.rowCount())
        return std::nullopt;
    const int perSlot = layout_.columnsPerSlot;
    SlotCellTarget target;
    target.dateText = table.cell(0, row);
    target.timeText = table.cell(perSlot * ((column - 1) / perSlot) + 1, 0);
    return target;
}

TripCheck SlotCollection::CheckTimetable(Qdb_handle day, int trip, const TripStops &stops, int firstStop, int lastStop)
{
    // The slot's heading cells hold the reference day's departure and trip
    // time written from these numbers, each text a different number: equal
    // numbers are equal texts.
    const int departure = stops.FirstDeparture();
    const std::optional<std::int32_t> tripTime = TripTime(stops, firstStop, lastStop);
    const bool inSlots = trip >= FirstSlot && trip <= LastSlot;
    if (inSlots && departure == referenceDepartures_[static_cast<std::size_t>(trip - FirstSlot)] &&
        tripTime == referenceTripTimes_[static_cast<std::size_t>(trip - FirstSlot)])
        return TripCheck::Pass;
    // One answer covers both forms of the question for the rest of the run.
    if (run_.Asked(RunQuestion::TimetableDay) || run_.Asked(RunQuestion::TimetableTrip))
        return TripCheck::Skip;
    const std::string firstDay = table.rowCount() > layout_.fixedRows ? DayRowText(layout_.fixedRows) : "";
    if (!inSlots)
        return run_.AskTimetableDay(firstDay, DayDateText(day));
    const TimetableTripSide reference{firstDay, firstStop, table.cell(Column(trip), 0),
                                      table.cell(Column(trip) + layout_.tripTimeColumn, layout_.tripTimeRow)};
    const TimetableTripSide here{DayDateText(day), firstStop, IntToTime(TIME_AS_HHMMSS, departure),
                                 TripTimeText(tripTime)};
    return run_.AskTimetableTrip(trip, reference, here);
}

std::string SlotCollection::TripTimeText(const std::optional<std::int32_t> &time) const
{
    return time ? std::to_string(*time) : std::string(layout_.missingTripTime);
}

// SectionTimes of a trip whose records do not hold its stop range, or
// under a negative allowance.
bool SlotCollection::SectionTimesOutside(const TripStops &stops, int firstStop, int lastStop, SectionTime &time) const
{
    const int start = stops.Mla(firstStop);
    const int end = input_.departureAtEndStop ? stops.Mla(lastStop) : stops.Maa(lastStop);
    if (start < 0 || end < 0)
        return false;
    time.gross = end - start;
    const int until = input_.departureAtEndStop ? lastStop : lastStop - 1;
    const int allowed = input_.adjustTDSA;
    const auto beyond = [allowed](int stopTime) {
        const int over = stopTime - allowed;
        return stopTime >= 0 && over > 0 ? over : 0;
    };
    int leftOut = 0;
    if (const stopinfo *records = stops.Records(firstStop + 1, until)) {
        for (int i = 0, count = until - firstStop; i < count; ++i)
            leftOut += beyond(records[i].TCSA);
    } else {
        for (int m = firstStop + 1; m <= until; ++m)
            leftOut += beyond(stops.Tcsa(m));
    }
    time.net = time.gross - leftOut;
    return true;
}

void SlotCollection::NewDayRow(std::int32_t date)
{
    if (SameDayRow(LastDayRow, date)) {
        rowDate_ = date;
        return;
    }
    ++LastDayRow;
    rowDate_ = date;
    dayCells_ = numbers_->RowCells(numbers_->AddRow());
    labels_->AddRow({date});
}

bool SlotCollection::SameDayRow(int row, std::int32_t date) const
{
    // A day row and a date of no sign: their texts ("%04d/%02d/%02d") are
    // equal exactly where the numbers are, so no text is written.
    const int dayRow = row - layout_.fixedRows;
    if (date >= 0 && dayRow >= 0 && dayRow < labels_->Rows()) {
        const std::int32_t shown = labels_->Values(dayRow)[0];
        if (shown >= 0)
            return shown == date;
    }
    return DayRowText(row) == IntToDate(DATE_AS_YYYYMMDD, date);
}

// Column 0 of row as the table shows it after the run: a day row's date
// from the labels (shown only once the run is done), any other row's cell.
std::string SlotCollection::DayRowText(int row) const
{
    const int dayRow = row - layout_.fixedRows;
    if (dayRow >= 0 && dayRow < labels_->Rows()) {
        char text[TableLabels::TEXT_SIZE];
        return std::string(labels_->Text(dayRow, text));
    }
    return table.cell(0, row);
}

void DrawSlotCounts(Canvas &canvas, scaleinfo &graph, const std::vector<std::int32_t> &counts, int first, int last,
                    int w)
{
    const scaleinfo::scale &axis = graph.scales[1];
    const int visibleLeft = std::min(axis.pixstart, axis.pixend);
    const int visibleRight = std::max(axis.pixstart, axis.pixend);
    auto x = [&graph](int slot) { return graph.topix(1, static_cast<float>(slot)); };
    auto count = [&counts](int slot) { return counts[static_cast<std::size_t>(slot)]; };
    const int base = graph.axispos(1);

    int most = 0;
    for (int s = first; s <= last; ++s)
        most = std::max(most, count(s));
    FitTextFont(canvas, std::to_string(most), 2 * w - 1, -1);
    canvas.brush.style = BrushStyle::Clear;
    const int textHeight = canvas.textHeight("0");
    const int plotTop = graph.axispos(0);
    // Slots closer than the smallest font's digits (a year's trips in a
    // small window) would run their counts together: a count that would
    // touch one written before on its line is left out, as the axes leave
    // out their labels. Each line's counts by left edge, to their right edge
    // (exclusive); slots placed by departure need not come in pixel order.
    std::map<int, int> written[2];
    const auto roomFor = [&written](int line, int left, int right) {
        std::map<int, int> &onLine = written[line];
        const auto next = onLine.lower_bound(left);
        if (next != onLine.end() && next->first <= right)
            return false;
        if (next != onLine.begin() && std::prev(next)->second >= left)
            return false;
        onLine.emplace(left, right);
        return true;
    };
    for (int s = first; s <= last; ++s) {
        const int px = x(s);
        if (px < visibleLeft || px > visibleRight)
            continue;
        if (count(s) == 0) {
            DrawCrossMarker(canvas, px, base, w);
            continue;
        }
        const std::string text = std::to_string(count(s));
        const int line = (s - first) % 2;
        const int width = canvas.textWidth(text);
        const int left = px - width / 2;
        if (roomFor(line, left, left + width))
            canvas.textOut(left, plotTop - textHeight - line * textHeight, text);
    }
    canvas.brush.style = BrushStyle::Solid;
}

double SlotCollection::LargestDayTime() const
{
    if (largestWritten_)
        return *largestWritten_;
    double largest = 0;
    for (int row = 0; row < numbers_->Rows(); ++row)
        for (int column = 0; column < numbers_->Columns(); ++column)
            if (const std::optional<double> value = numbers_->Value(column, row))
                largest = std::max(largest, *value);
    return largest;
}

namespace {
constexpr scalekind KIND_SLOTS = 0x0404;                                                       // trip numbers
constexpr scalekind KIND_SLOTS_BY_DEPARTURE = SCALE_GRID_LINES | SPACING_BY_TRIP_MLT | 0x0704; // trips at their departure
constexpr scalekind KIND_TIME_OF_DAY = 0x0707;
} // namespace

SlotAxis SlotGraphAxis(Qdb_handle reference, int first, int last, bool byDeparture)
{
    if (!byDeparture)
        return {KIND_SLOTS, static_cast<float>(first), static_cast<float>(last)};
    return {KIND_SLOTS_BY_DEPARTURE,
            static_cast<float>(RoundDown(KIND_TIME_OF_DAY, static_cast<float>(TripFirstDeparture(reference, first)))),
            static_cast<float>(RoundUp(KIND_TIME_OF_DAY, static_cast<float>(TripFirstDeparture(reference, last))))};
}

SlotPixels::SlotPixels(scaleinfo &graph)
    : graph_(graph), visibleLeft_(std::min(graph.scales[1].pixstart, graph.scales[1].pixend)),
      visibleRight_(std::max(graph.scales[1].pixstart, graph.scales[1].pixend))
{
}

bool SlotPixels::visible(int slot) const
{
    const int px = x(slot);
    return px >= visibleLeft_ && px <= visibleRight_;
}

int SlotPixels::Pitch(int first, int last, int minimum) const
{
    const int slotCount = last - first + 1;
    return std::max(minimum,
                    slotCount > 1 ? std::abs(x(last) - x(first)) / (slotCount - 1) : visibleRight_ - visibleLeft_);
}
