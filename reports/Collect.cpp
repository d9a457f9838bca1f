#include "reports/Collect.h"

#include "app/ShowError.h"
#include "app/TimeText.h"
#include "reports/FieldSet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace {

// The fields by their place in CollectFields.
enum FieldId {
    F_DATE_MLT0, F_DATE, F_MLT_NML, F_FROM_STOP, F_TO_STOP, F_STOP, F_MLTP, F_MLAP, F_TDMA, F_MAT, F_MAA,
    F_TDSA, F_TCA, F_NP, F_NPAA, F_NPBA, F_NPAAB, F_NPBAB, F_TSA, F_MLT, F_MLA, F_TMA, F_VEHICLE, F_DRIVER,
    F_SHIFT_T, F_SHIFT_A, F_BEQUEATHED, F_INHERITED, F_COMMENT_TIMES, F_COMMENT_PASSENGERS, F_MLN, F_MSN,
    F_MCC, F_LAT, F_LON, F_X, F_Y, F_R, F_DM, F_NTA, F_CT,
};
static_assert(F_CT + 1 == static_cast<int>(COLLECT_FIELD_COUNT));

// A time, duration or count: an accessor's negative result (missing, or an
// error for a value the trip has not) is written as -1.
std::string Measured(int value)
{
    return std::to_string(value < 0 ? -1 : value);
}

// a - b, -1 when either is missing.
std::string Difference(int a, int b)
{
    return a < 0 || b < 0 ? "-1" : std::to_string(static_cast<long long>(a) - b);
}

std::string Floating(double value)
{
    if (std::isnan(value))
        return "NAN";
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// A text of the base file with every control character (a tab, a line break)
// made a blank, so that it stays inside its cell of a saved row.
std::string CellText(const char *text)
{
    std::string cell = text != nullptr ? text : "";
    for (char &c : cell)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return cell;
}

} // namespace

bool ResolveFieldSet(const std::vector<std::string> &names, std::vector<int> &ids, std::string &message)
{
    std::vector<int> resolved;
    resolved.reserve(names.size());
    message.clear();
    for (const std::string &name : names) {
        int id = -1;
        for (std::size_t i = 0; i < CollectFields.size(); ++i)
            if (name == CollectFields[i].name)
                id = static_cast<int>(i);
        if (id < 0) {
            if (!message.empty())
                message += "\r\n";
            message += "Error: unknown field (\"" + name + "\")";
        }
        resolved.push_back(id);
    }
    if (!message.empty())
        return false;
    ids = std::move(resolved);
    return true;
}

std::string CollectFieldValue(int id, Qdb_handle day, int trip, int stop)
{
    const int nml = qdb_trip_nml(day, trip);
    const int nmh = qdb_trip_nmh(day, trip);
    switch (static_cast<FieldId>(id)) {
    case F_DATE_MLT0:
        return IntToDate(DATE_AS_YYYYMMDD, qdb_date(day)) + " " +
               IntToTime(TIME_AS_HHMMSS, qdb_stop_mlt(day, trip, nml));
    case F_DATE:
        return std::to_string(qdb_date(day));
    case F_MLT_NML:
        return Measured(qdb_stop_mlt(day, trip, nml));
    case F_FROM_STOP:
        return std::to_string(nml + 1);
    case F_TO_STOP:
        return std::to_string(nmh + 1);
    case F_STOP:
        return std::to_string(stop + 1);
    case F_MLTP:
        return nml < stop ? Measured(qdb_stop_mlt(day, trip, stop - 1)) : "0";
    case F_MLAP:
        return nml < stop ? Measured(qdb_stop_mla(day, trip, stop - 1)) : "0";
    case F_TDMA:
        return Measured(qdb_stop_tdma(day, trip, stop));
    case F_MAT:
        return Measured(qdb_stop_mat(day, trip, stop));
    case F_MAA:
        return Measured(qdb_stop_maa(day, trip, stop));
    case F_TDSA:
        return Measured(qdb_stop_tdsa(day, trip, stop));
    case F_TCA:
        return Measured(qdb_stop_tcsa(day, trip, stop));
    case F_NP:
        return Measured(qdb_stop_npa(day, trip, stop, 0));
    case F_NPAA:
        return Measured(qdb_stop_npaa(day, trip, stop, 0));
    case F_NPBA:
        return Measured(qdb_stop_npba(day, trip, stop, 0));
    case F_NPAAB:
        return Measured(qdb_stop_npaa(day, trip, stop, 1));
    case F_NPBAB:
        return Measured(qdb_stop_npba(day, trip, stop, 1));
    case F_TSA:
        return Measured(qdb_stop_tsa(day, trip, stop));
    case F_MLT:
        return Measured(qdb_stop_mlt(day, trip, stop));
    case F_MLA:
        return Measured(qdb_stop_mla(day, trip, stop));
    case F_TMA:
        return Difference(qdb_stop_mla(day, trip, stop),
                          stop <= nml ? qdb_stop_maa(day, trip, stop) : qdb_stop_mla(day, trip, stop - 1));
    case F_VEHICLE:
        return std::to_string(qdb_trip_vehicle_id(day, trip));
    case F_DRIVER:
        return std::to_string(qdb_trip_driver_id(day, trip));
    case F_SHIFT_T:
        return std::to_string(qdb_trip_shift(day, trip));
    case F_SHIFT_A:
        return std::to_string(qdb_trip_observed_shift(day, trip));
    case F_BEQUEATHED:
        return Difference(qdb_stop_npa(day, trip, nmh + 1, 0), qdb_stop_npba(day, trip, nmh, 0));
    case F_INHERITED:
        return Difference(qdb_stop_npa(day, trip, nml, 0), qdb_stop_npaa(day, trip, nml, 0));
    case F_COMMENT_TIMES:
        return CellText(qdb_trip_flag_comment(day, trip, QDB_DONT_USE_TIMES));
    case F_COMMENT_PASSENGERS:
        return CellText(qdb_trip_flag_comment(day, trip, QDB_DONT_USE_PASSENGERS));
    case F_MLN:
        return CellText(qdb_module_name(day, stop));
    case F_MSN:
        return CellText(qdb_module_short_name(day, stop));
    case F_MCC:
        return std::to_string(qdb_module_company_code(day, stop));
    case F_LAT:
        return Floating(qdb_module_NS(day, stop));
    case F_LON:
        return Floating(qdb_module_EW(day, stop));
    case F_X:
        return Floating(qdb_module_X(day, stop));
    case F_Y:
        return Floating(qdb_module_Y(day, stop));
    case F_R:
        return Floating(qdb_module_radius(day, stop));
    case F_DM:
        return std::to_string(qdb_module_distance(day, stop));
    case F_NTA:
        return std::to_string(trip + 1);
    case F_CT:
        return std::to_string(qdb_trip_company_code(day, trip));
    }
    QUELBAR_ASSERT(BadSwitch, "CollectFieldValue");
    return "";
}

CollectTable::CollectTable(TextTable *table) : ownTable_(2, 2, 1, 1), table_(table ? table : &ownTable_) {}

void CollectTable::SetFields(std::vector<int> ids)
{
    for (int id : ids)
        QUELBAR_ASSERT(id >= 0 && id < static_cast<int>(COLLECT_FIELD_COUNT), "CollectTable::SetFields");
    fields_ = std::move(ids);
}

int CollectTable::Collect(const CollectInput &input, const CollectOptions &options, CollectProgress *progress)
{
    options_ = options;
    TextTable &table = *table_;
    table.setFixedCols(0);
    table.setFixedRows(0);
    table.setColCount(2);
    table.setRowCount(2);
    table.clearCells();
    table.setFixedCols(1);
    table.setFixedRows(1);
    tripKeys_.clear();
    stopTrips_.clear();
    columnTexts_.clear();
    tripCounter_ = stopCounter_ = 0;
    lastDate_ = dayIndex_ = -1;
    const int n = CollectTrips(
        input,
        [this](int collected, Qdb_handle day, int trip, int from, int until) {
            return CollectAll(collected, day, trip, from, until);
        },
        summary_, CollectRun{}, progress);
    infoLabel_ = "Data about " + std::to_string(n) + " trip" + (n == 1 ? "" : "s") + " collected.";
    return n;
}

int CollectTable::CollectRow(int f, int r, int p, int t) const
{
    const int nF = static_cast<int>(fields_.size());
    switch (options_.layout) {
    case CollectLayout::OneRowPerStop:
        return 1 + r;
    case CollectLayout::OneRowPerTrip:
        return 1 + p;
    case CollectLayout::OneColumnPerStop:
        return 1 + f;
    case CollectLayout::OneColumnPerTrip:
        return 1 + p * nF + f;
    }
    (void)t;
    return 0;
}

int CollectTable::CollectCol(int f, int r, int p, int t) const
{
    const int nF = static_cast<int>(fields_.size());
    switch (options_.layout) {
    case CollectLayout::OneRowPerStop:
        return 1 + f;
    case CollectLayout::OneRowPerTrip:
        return 1 + t * nF + f;
    case CollectLayout::OneColumnPerStop:
        return 1 + r;
    case CollectLayout::OneColumnPerTrip:
        return 1 + t;
    }
    (void)p;
    return 0;
}

int CollectTable::CollectAll(int collectedSoFar, Qdb_handle day, int trip, int fromStop, int untilStop)
{
    const bool timesReliable = qdb_trip_flag(day, trip, QDB_DONT_USE_TIMES) == 0;
    const bool counted = qdb_trip_flag(day, trip, QDB_VEHICLE_COUNTED_PASSENGERS) == 1;
    const bool passengersReliable = qdb_trip_flag(day, trip, QDB_DONT_USE_PASSENGERS) == 0;
    switch (options_.times) {
    case TimesFilter::Regardless:
        break;
    case TimesFilter::Reliable:
        if (!timesReliable)
            return COLLECT_SKIP;
        break;
    case TimesFilter::Unreliable:
        if (timesReliable)
            return COLLECT_SKIP;
        break;
    }
    switch (options_.passengers) {
    case PassengersFilter::Regardless:
        break;
    case PassengersFilter::WithoutCounts:
        if (counted)
            return COLLECT_SKIP;
        break;
    case PassengersFilter::WithCounts:
        if (!counted)
            return COLLECT_SKIP;
        break;
    case PassengersFilter::ReliableCounts:
        if (!(counted && passengersReliable))
            return COLLECT_SKIP;
        break;
    case PassengersFilter::UnreliableCounts:
        if (!(counted && !passengersReliable))
            return COLLECT_SKIP;
        break;
    }

    if (collectedSoFar == 0) {
        tripCounter_ = 0;
        stopCounter_ = 0;
        tripKeys_.clear();
        stopTrips_.clear();
        lastDate_ = dayIndex_ = -1;
    } else {
        ++tripCounter_;
    }
    const int date = qdb_date(day);
    if (date != lastDate_ || dayIndex_ < 0) {
        lastDate_ = date;
        ++dayIndex_;
    }
    if (dayIndex_ >= COLLECT_MAX_KEY_DAYS || trip >= COLLECT_MAX_KEY_TRIPS) {
        ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONEXCLAMATION, "CollectAll",
                  "Too many %s to collect: the table holds at most %d days of at most %d trips each",
                  dayIndex_ >= COLLECT_MAX_KEY_DAYS ? "days" : "trips", COLLECT_MAX_KEY_DAYS, COLLECT_MAX_KEY_TRIPS);
        return COLLECT_ABORT;
    }
    const std::uint32_t key =
        static_cast<std::uint32_t>(dayIndex_) * COLLECT_KEY_FACTOR + static_cast<std::uint32_t>(trip);
    tripKeys_.push_back(key);

    const int first = fromStop + (options_.range == COLLECT_RANGE_EXCLUDE_FIRST ? 1 : 0);
    const int last = untilStop - (options_.range == COLLECT_RANGE_EXCLUDE_LAST ? 1 : 0);
    const int nF = static_cast<int>(fields_.size());
    for (int s = first; s <= last; ++s) {
        const int p = s - fromStop;
        stopTrips_.push_back(tripCounter_);
        for (int f = 0; f < nF; ++f) {
            const int row = CollectRow(f, stopCounter_, p, tripCounter_);
            const int col = CollectCol(f, stopCounter_, p, tripCounter_);
            QUELBAR_ASSERT(row > 0, "CollectAll");
            Place(row, col, f, CollectFieldValue(fields_[static_cast<std::size_t>(f)], day, trip, s));
        }
        ++stopCounter_;
    }
    return COLLECT_COUNT_DAY;
}

void CollectTable::Place(int row, int col, int f, const std::string &text)
{
    TextTable &table = *table_;
    const bool fieldColumns =
        options_.layout == CollectLayout::OneRowPerStop || options_.layout == CollectLayout::OneRowPerTrip;
    const std::string &name = CollectFields[static_cast<std::size_t>(fields_[static_cast<std::size_t>(f)])].name;
    // A heading depends on its column only, a label on its row only: each is
    // written once, by the first value of its column or row, whichever row or
    // column that is (with the first stop of the range left out, row 1 or
    // column 1 gets no value, yet its heading is needed).
    if (col >= table.colCount())
        table.setColCount(col + 1);
    if (table.cell(col, 0).empty()) {
        table.setCell(col, 0, fieldColumns ? name : std::to_string(col));
        NoteWidth(col, table.cell(col, 0));
    }
    if (row >= table.rowCount())
        table.setRowCount(row + 1);
    if (table.cell(0, row).empty()) {
        table.setCell(0, row, fieldColumns ? std::to_string(row) : name);
        NoteWidth(0, table.cell(0, row));
    }
    table.setCell(col, row, text);
    NoteWidth(col, text);
}

void CollectTable::NoteWidth(int col, std::string_view text)
{
    if (text.empty())
        return;
    if (static_cast<int>(columnTexts_.size()) <= col)
        columnTexts_.resize(static_cast<std::size_t>(col) + 1);
    ColumnTexts &column = columnTexts_[static_cast<std::size_t>(col)];
    bool number = true;
    for (std::size_t i = 0; i < text.size() && number; ++i)
        number = (text[i] >= '0' && text[i] <= '9') || (i == 0 && text[i] == '-');
    if (number) {
        column.numberLength = std::max(column.numberLength, text.size());
        return;
    }
    std::string shape(text);
    for (char &c : shape)
        if (c >= '0' && c <= '9')
            c = '0';
    column.shapes.insert(std::move(shape));
}

std::vector<std::string> CollectTable::WidthSamples(int col) const
{
    std::vector<std::string> samples;
    if (col < 0 || col >= static_cast<int>(columnTexts_.size()))
        return samples;
    const ColumnTexts &column = columnTexts_[static_cast<std::size_t>(col)];
    if (column.numberLength > 0)
        samples.emplace_back(column.numberLength, '0');
    samples.insert(samples.end(), column.shapes.begin(), column.shapes.end());
    return samples;
}

std::optional<std::uint32_t> CollectTable::CellKey(int col, int row) const
{
    const TextTable &table = *table_;
    if (col < 1 || row < 1 || col >= table.colCount() || row >= table.rowCount() || tripKeys_.empty())
        return std::nullopt;
    const int nF = static_cast<int>(fields_.size());
    int t = -1;
    switch (options_.layout) {
    case CollectLayout::OneRowPerStop:
        if (row - 1 < static_cast<int>(stopTrips_.size()))
            t = stopTrips_[static_cast<std::size_t>(row - 1)];
        break;
    case CollectLayout::OneRowPerTrip:
        t = nF > 0 ? (col - 1) / nF : -1;
        break;
    case CollectLayout::OneColumnPerStop:
        if (col - 1 < static_cast<int>(stopTrips_.size()))
            t = stopTrips_[static_cast<std::size_t>(col - 1)];
        break;
    case CollectLayout::OneColumnPerTrip:
        t = col - 1;
        break;
    }
    if (t < 0 || t >= static_cast<int>(tripKeys_.size()))
        return std::nullopt;
    return tripKeys_[static_cast<std::size_t>(t)];
}

std::optional<CollectCellKey> CollectTable::CellTarget(int col, int row) const
{
    const std::optional<std::uint32_t> key = CellKey(col, row);
    if (!key)
        return std::nullopt;
    const std::size_t dayIndex = *key / COLLECT_KEY_FACTOR;
    if (dayIndex >= summary_.da_Dates.size())
        return std::nullopt;
    return CollectCellKey{summary_.da_Dates[dayIndex], static_cast<int>(*key % COLLECT_KEY_FACTOR)};
}
