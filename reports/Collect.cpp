#include "reports/Collect.h"

#include "app/ShowError.h"
#include "app/TimeText.h"
#include "graphs/TableOutput.h"
#include "reports/FieldSet.h"

#include <algorithm>
#include <charconv>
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

// How a field's values are kept through a run, until the table is written.
enum class ValueKind : std::uint8_t {
    Integer,  // a whole number, written as such
    DateTime, // the trip counter: the trip's departure is kept by trip
    Floating, // a floating value
    Text,     // an index of the run's texts
};

ValueKind KindOf(int id)
{
    switch (id) {
    case F_DATE_MLT0:
        return ValueKind::DateTime;
    case F_LAT:
    case F_LON:
    case F_X:
    case F_Y:
    case F_R:
        return ValueKind::Floating;
    case F_COMMENT_TIMES:
    case F_COMMENT_PASSENGERS:
    case F_MLN:
    case F_MSN:
        return ValueKind::Text;
    default:
        return ValueKind::Integer;
    }
}

// A time, duration or count: an accessor's negative result (missing, or an
// error for a value the trip has not) is written as -1.
int Measured(int value)
{
    return value < 0 ? -1 : value;
}

// a - b, -1 when either is missing (two values of at least 0: no overflow).
int Difference(int a, int b)
{
    return a < 0 || b < 0 ? -1 : a - b;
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
    return TableFileField(text != nullptr ? text : "");
}

// The trip's values that the fields of each of its stops share.
struct TripView {
    Qdb_handle day;
    int trip;
    int nml, nmh; // first and last stop
};

// The value of an Integer field at stop.
int IntegerValue(int id, const TripView &v, int stop)
{
    Qdb_handle day = v.day;
    const int trip = v.trip;
    switch (static_cast<FieldId>(id)) {
    case F_DATE:
        return qdb_date(day);
    case F_MLT_NML:
        return Measured(qdb_stop_mlt(day, trip, v.nml));
    case F_FROM_STOP:
        return v.nml + 1;
    case F_TO_STOP:
        return v.nmh + 1;
    case F_STOP:
        return stop + 1;
    case F_MLTP:
        return v.nml < stop ? Measured(qdb_stop_mlt(day, trip, stop - 1)) : 0;
    case F_MLAP:
        return v.nml < stop ? Measured(qdb_stop_mla(day, trip, stop - 1)) : 0;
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
                          stop <= v.nml ? qdb_stop_maa(day, trip, stop) : qdb_stop_mla(day, trip, stop - 1));
    case F_VEHICLE:
        return qdb_trip_vehicle_id(day, trip);
    case F_DRIVER:
        return qdb_trip_driver_id(day, trip);
    case F_SHIFT_T:
        return qdb_trip_shift(day, trip);
    case F_SHIFT_A:
        return qdb_trip_observed_shift(day, trip);
    case F_BEQUEATHED:
        return Difference(qdb_stop_npa(day, trip, v.nmh + 1, 0), qdb_stop_npba(day, trip, v.nmh, 0));
    case F_INHERITED:
        return Difference(qdb_stop_npa(day, trip, v.nml, 0), qdb_stop_npaa(day, trip, v.nml, 0));
    case F_MCC:
        return qdb_module_company_code(day, stop);
    case F_DM:
        return qdb_module_distance(day, stop);
    case F_NTA:
        return trip + 1;
    case F_CT:
        return qdb_trip_company_code(day, trip);
    default:
        break;
    }
    QUELBAR_ASSERT(BadSwitch, "IntegerValue");
    return 0;
}

double FloatingValue(int id, Qdb_handle day, int stop)
{
    switch (static_cast<FieldId>(id)) {
    case F_LAT:
        return qdb_module_NS(day, stop);
    case F_LON:
        return qdb_module_EW(day, stop);
    case F_X:
        return qdb_module_X(day, stop);
    case F_Y:
        return qdb_module_Y(day, stop);
    case F_R:
        return qdb_module_radius(day, stop);
    default:
        break;
    }
    QUELBAR_ASSERT(BadSwitch, "FloatingValue");
    return 0;
}

const char *TextValue(int id, const TripView &v, int stop)
{
    switch (static_cast<FieldId>(id)) {
    case F_COMMENT_TIMES:
        return qdb_trip_flag_comment(v.day, v.trip, QDB_DONT_USE_TIMES);
    case F_COMMENT_PASSENGERS:
        return qdb_trip_flag_comment(v.day, v.trip, QDB_DONT_USE_PASSENGERS);
    case F_MLN:
        return qdb_module_name(v.day, stop);
    case F_MSN:
        return qdb_module_short_name(v.day, stop);
    default:
        break;
    }
    QUELBAR_ASSERT(BadSwitch, "TextValue");
    return nullptr;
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

CollectTable::CollectTable(TextTable *table) : ownTable_(2, 2, 1, 1), table_(table ? table : &ownTable_) {}

void CollectTable::SetFields(std::vector<int> ids)
{
    for (int id : ids)
        QUELBAR_ASSERT(id >= 0 && id < static_cast<int>(COLLECT_FIELD_COUNT), "CollectTable::SetFields");
    fields_ = std::move(ids);
}

void CollectTable::StartRun()
{
    runFields_ = fields_;
    tripCounter_ = stopCounter_ = 0;
    lastDate_ = dayIndex_ = -1;
    tripKeys_.clear();
    stopTrips_.clear();
    stopPositions_.clear();
    values_.clear();
    floats_.clear();
    departures_.clear();
    texts_.clear();
    lastRow_ = lastCol_ = 0;
}

int CollectTable::Collect(const CollectInput &input, const CollectOptions &options, CollectProgress *progress)
{
    options_ = options;
    StartRun();
    const int n = CollectTrips(
        input,
        [this](int collected, Qdb_handle day, int trip, int from, int until) {
            return CollectAll(collected, day, trip, from, until);
        },
        summary_, CollectRun{}, progress);
    // What was collected, also when the run was cancelled or aborted.
    WriteTable();
    infoLabel_ = "Data about " + std::to_string(n) + " trip" + (n == 1 ? "" : "s") + " collected.";
    return n;
}

int CollectTable::CollectRow(int f, int r, int p, int t) const
{
    const int nF = static_cast<int>(runFields_.size());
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
    const int nF = static_cast<int>(runFields_.size());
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

    if (collectedSoFar == 0)
        StartRun();
    else
        ++tripCounter_;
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

    // The values are kept as numbers (texts once per trip or stop) and the
    // table written from them when the run is over: a year of trips is
    // millions of cells.
    const TripView view{day, trip, qdb_trip_nml(day, trip), qdb_trip_nmh(day, trip)};
    departures_.push_back(Departure{date, qdb_stop_mlt(day, trip, view.nml)});
    const int first = fromStop + (options_.range == COLLECT_RANGE_EXCLUDE_FIRST ? 1 : 0);
    const int last = untilStop - (options_.range == COLLECT_RANGE_EXCLUDE_LAST ? 1 : 0);
    const int nF = static_cast<int>(runFields_.size());
    for (int s = first; s <= last; ++s) {
        const int p = s - fromStop;
        if (nF > 0) {
            // Rows and columns grow with the field: the last field's cell is the farthest.
            const int row = CollectRow(nF - 1, stopCounter_, p, tripCounter_);
            QUELBAR_ASSERT(CollectRow(0, stopCounter_, p, tripCounter_) > 0, "CollectAll");
            lastRow_ = std::max(lastRow_, row);
            lastCol_ = std::max(lastCol_, CollectCol(nF - 1, stopCounter_, p, tripCounter_));
        }
        stopTrips_.push_back(tripCounter_);
        stopPositions_.push_back(p);
        for (int id : runFields_) {
            switch (KindOf(id)) {
            case ValueKind::Integer:
                values_.push_back(IntegerValue(id, view, s));
                break;
            case ValueKind::DateTime:
                values_.push_back(tripCounter_);
                break;
            case ValueKind::Floating:
                values_.push_back(static_cast<int>(floats_.size()));
                floats_.push_back(FloatingValue(id, day, s));
                break;
            case ValueKind::Text:
                values_.push_back(static_cast<int>(texts_.size()));
                texts_.push_back(CellText(TextValue(id, view, s)));
                break;
            }
        }
        ++stopCounter_;
    }
    return COLLECT_COUNT_DAY;
}

void CollectTable::WriteTable()
{
    TextTable &table = *table_;
    table.setFixedCols(0);
    table.setFixedRows(0);
    table.setColCount(2);
    table.setRowCount(2);
    table.clearCells();
    columnTexts_.clear();
    // The whole shape at once: the table is laid out once, not once per row.
    table.setColCount(std::max(2, lastCol_ + 1));
    table.setRowCount(std::max(2, lastRow_ + 1));
    table.setFixedCols(1);
    table.setFixedRows(1);
    columnTexts_.resize(static_cast<std::size_t>(table.colCount()));

    const bool fieldColumns =
        options_.layout == CollectLayout::OneRowPerStop || options_.layout == CollectLayout::OneRowPerTrip;
    const int nF = static_cast<int>(runFields_.size());
    std::vector<char> headed(static_cast<std::size_t>(table.colCount()), 0);
    std::vector<char> labelled(static_cast<std::size_t>(table.rowCount()), 0);
    std::vector<ValueKind> kinds;
    for (int id : runFields_)
        kinds.push_back(KindOf(id));
    char number[24];
    const auto numberText = [&number](int value) {
        const std::to_chars_result end = std::to_chars(number, number + sizeof number, value);
        return std::string_view(number, static_cast<std::size_t>(end.ptr - number));
    };
    // A trip's departure is the same at every stop: written as text once.
    int departureTrip = -1;
    std::string departureText;
    auto next = values_.cbegin();
    for (int r = 0; r < stopCounter_; ++r) {
        const int p = stopPositions_[static_cast<std::size_t>(r)];
        const int t = stopTrips_[static_cast<std::size_t>(r)];
        for (int f = 0; f < nF; ++f) {
            const int row = CollectRow(f, r, p, t);
            const int col = CollectCol(f, r, p, t);
            const std::string &name = CollectFields[static_cast<std::size_t>(runFields_[static_cast<std::size_t>(f)])].name;
            // A heading depends on its column only, a label on its row only:
            // each is written once, for the first value of its column or row
            // (with the first stop of the range left out, row 1 or column 1
            // gets no value, yet its heading is needed).
            if (!headed[static_cast<std::size_t>(col)]) {
                headed[static_cast<std::size_t>(col)] = 1;
                const std::string_view heading = fieldColumns ? std::string_view(name) : numberText(col);
                table.setCell(col, 0, heading);
                NoteWidth(col, heading);
            }
            if (!labelled[static_cast<std::size_t>(row)]) {
                labelled[static_cast<std::size_t>(row)] = 1;
                const std::string_view label = fieldColumns ? numberText(row) : std::string_view(name);
                table.setCell(0, row, label);
                NoteWidth(0, label);
            }
            const int value = *next++;
            switch (kinds[static_cast<std::size_t>(f)]) {
            case ValueKind::Integer: {
                const std::string_view text = numberText(value);
                table.setCell(col, row, text);
                ColumnTexts &column = columnTexts_[static_cast<std::size_t>(col)];
                column.numberLength = std::max(column.numberLength, text.size());
                break;
            }
            case ValueKind::DateTime:
                if (t != departureTrip) {
                    departureTrip = t;
                    const Departure &d = departures_[static_cast<std::size_t>(t)];
                    departureText = IntToDate(DATE_AS_YYYYMMDD, d.date) + " " + IntToTime(TIME_AS_HHMMSS, d.time);
                }
                table.setCell(col, row, departureText);
                NoteWidth(col, departureText);
                break;
            case ValueKind::Floating: {
                const std::string text = Floating(floats_[static_cast<std::size_t>(value)]);
                table.setCell(col, row, text);
                NoteWidth(col, text);
                break;
            }
            case ValueKind::Text: {
                const std::string &text = texts_[static_cast<std::size_t>(value)];
                table.setCell(col, row, text);
                NoteWidth(col, text);
                break;
            }
            }
        }
    }
}

void CollectTable::NoteWidth(int col, std::string_view text)
{
    if (text.empty())
        return;
    if (static_cast<int>(columnTexts_.size()) <= col)
        columnTexts_.resize(static_cast<std::size_t>(col) + 1);
    ColumnTexts &column = columnTexts_[static_cast<std::size_t>(col)];
    // Most texts repeat the one before in their column (a trip's departure,
    // a stop's name in every trip).
    if (text == column.lastText)
        return;
    column.lastText.assign(text);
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
    if (col < 1 || row < 1 || col > lastCol_ || row > lastRow_ || tripKeys_.empty())
        return std::nullopt;
    const int nF = static_cast<int>(runFields_.size());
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
