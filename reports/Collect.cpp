/*
 * Collects the values of the chosen fields for each accepted trip into table cells laid out in one
 * of four ways. CollectTable::Collect starts a run and lets CollectTrips call CollectAll for each
 * trip. CollectAll filters by the times and passengers options, numbers the days, builds a key
 * from day and trip, and passes the stop range to CollectCells::AddTrip. AddTrip reads every value
 * once through the qdb accessors into compact records, and notes column widths as text shapes.
 * Text, Locate and WidthSamples later answer the table from these records alone.
 */
#include "reports/Collect.h"

#include "basics/ShowError.h"
#include "basics/TimeText.h"
#include "graphs/TableCells.h"
#include "graphs/TableOutput.h"
#include "reports/FieldSet.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace {

// The fields by their place in CollectFields.
enum FieldId {
    // A field's id is its index in CollectFields, so this order must follow that table; the
    // assertion below checks only the count.
    F_DATE_MLT0, F_DATE, F_MLT_NML, F_FROM_STOP, F_TO_STOP, F_STOP, F_MLTP, F_MLAP, F_TDMA, F_MAT, F_MAA,
    F_TDSA, F_TCA, F_NP, F_NPAA, F_NPBA, F_NPAAB, F_NPBAB, F_TSA, F_MLT, F_MLA, F_TMA, F_VEHICLE, F_DRIVER,
    F_SHIFT_T, F_SHIFT_A, F_BEQUEATHED, F_INHERITED, F_COMMENT_TIMES, F_COMMENT_PASSENGERS, F_MLN, F_MSN,
    F_MCC, F_LAT, F_LON, F_X, F_Y, F_R, F_DM, F_NTA, F_CT,
};
// Adding a field to CollectFields without adding its id here fails to compile.
static_assert(F_CT + 1 == static_cast<int>(COLLECT_FIELD_COUNT));

// Where a field's values are kept through a run.
enum class Source : std::uint8_t {
    Slot,         // a whole number of the stop, kept for every stop written
    TripNumber,   // a whole number of the trip, kept once for its stops
    TripText,     // a text of the trip (a flag's comment)
    Departure,    // the trip's date and timetable departure at its first stop
    Stop,         // the stop's rank number
    ModuleNumber, // a whole number of the stop's module, kept once per day
    ModuleText,   // a text of the stop's module: its names, its coordinates written out
};

// A trip's whole numbers and texts, a module's whole numbers and texts: the
// index of each field in its kind of record.
enum TripNumber {
    // The last name of each enum counts its entries and sizes the arrays in the records.
    TN_DATE, TN_MLT_NML, TN_FROM_STOP, TN_TO_STOP, TN_VEHICLE, TN_DRIVER, TN_SHIFT_T, TN_SHIFT_A,
    TN_BEQUEATHED, TN_INHERITED, TN_NTA, TN_CT, TRIP_NUMBERS,
};
enum TripText { TT_COMMENT_TIMES, TT_COMMENT_PASSENGERS, TRIP_TEXTS };
enum ModuleNumber { MN_MCC, MN_DM, MODULE_NUMBERS };
enum ModuleText { MT_MLN, MT_MSN, MT_LAT, MT_LON, MT_X, MT_Y, MT_R, MODULE_TEXTS };

struct FieldSource {
    Source source;
    int index; // in the trip's or module's record; a slot's is the run's
};

// Every field not listed is a slot, whose value differs by stop. The constructor replaces a slot's
// -1 with the slot's place in the run.
FieldSource SourceOf(int id)
{
    switch (static_cast<FieldId>(id)) {
    case F_DATE_MLT0:
        return {Source::Departure, 0};
    case F_DATE:
        return {Source::TripNumber, TN_DATE};
    case F_MLT_NML:
        return {Source::TripNumber, TN_MLT_NML};
    case F_FROM_STOP:
        return {Source::TripNumber, TN_FROM_STOP};
    case F_TO_STOP:
        return {Source::TripNumber, TN_TO_STOP};
    case F_STOP:
        return {Source::Stop, 0};
    case F_VEHICLE:
        return {Source::TripNumber, TN_VEHICLE};
    case F_DRIVER:
        return {Source::TripNumber, TN_DRIVER};
    case F_SHIFT_T:
        return {Source::TripNumber, TN_SHIFT_T};
    case F_SHIFT_A:
        return {Source::TripNumber, TN_SHIFT_A};
    case F_BEQUEATHED:
        return {Source::TripNumber, TN_BEQUEATHED};
    case F_INHERITED:
        return {Source::TripNumber, TN_INHERITED};
    case F_NTA:
        return {Source::TripNumber, TN_NTA};
    case F_CT:
        return {Source::TripNumber, TN_CT};
    case F_COMMENT_TIMES:
        return {Source::TripText, TT_COMMENT_TIMES};
    case F_COMMENT_PASSENGERS:
        return {Source::TripText, TT_COMMENT_PASSENGERS};
    case F_MCC:
        return {Source::ModuleNumber, MN_MCC};
    case F_DM:
        return {Source::ModuleNumber, MN_DM};
    case F_MLN:
        return {Source::ModuleText, MT_MLN};
    case F_MSN:
        return {Source::ModuleText, MT_MSN};
    case F_LAT:
        return {Source::ModuleText, MT_LAT};
    case F_LON:
        return {Source::ModuleText, MT_LON};
    case F_X:
        return {Source::ModuleText, MT_X};
    case F_Y:
        return {Source::ModuleText, MT_Y};
    case F_R:
        return {Source::ModuleText, MT_R};
    default:
        return {Source::Slot, -1};
    }
}

// The field of each entry of the records.
constexpr int TRIP_NUMBER_FIELDS[TRIP_NUMBERS] = {F_DATE,    F_MLT_NML, F_FROM_STOP, F_TO_STOP,
                                                  F_VEHICLE, F_DRIVER,  F_SHIFT_T,   F_SHIFT_A,
                                                  F_BEQUEATHED, F_INHERITED, F_NTA, F_CT};
// Each entry names the field that IntegerValue or TextValue is called with for that index, so the
// order must follow the enums above.
constexpr int TRIP_TEXT_FIELDS[TRIP_TEXTS] = {F_COMMENT_TIMES, F_COMMENT_PASSENGERS};
constexpr int MODULE_NUMBER_FIELDS[MODULE_NUMBERS] = {F_MCC, F_DM};
constexpr int MODULE_TEXT_FIELDS[MODULE_TEXTS] = {F_MLN, F_MSN, F_LAT, F_LON, F_X, F_Y, F_R};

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
    // NaN is written as NAN rather than in whatever spelling snprintf would give it.
    if (std::isnan(value))
        return "NAN";
    char text[64];
    // 15 significant digits, so 0.1 prints as 0.1 rather than 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// A text of the base file with every control character (a tab, a line break)
// made a blank, so that it stays inside its cell of a saved row.
std::string CellText(const char *text)
{
    return TableFileField(text != nullptr ? text : "");
}

// The characters of value written out.
int NumberLength(std::int32_t value)
{
    // 64 bits, so that negating INT32_MIN does not overflow; -2147483648 gives 11 characters.
    std::int64_t rest = value;
    int length = 1;
    if (rest < 0) {
        rest = -rest;
        ++length;
    }
    // Example: 12345 starts at 1 and takes four divisions, giving 5; -7 gives 2.
    for (; rest >= 10; rest /= 10)
        ++length;
    return length;
}

// The longest text of the whole numbers from low to high.
int RangeLength(std::int32_t low, std::int32_t high)
{
    // An empty range (low above high, as left when no value was seen) takes no width. Otherwise
    // the longer end counts: -5..120 gives 3 and -100..5 gives 4.
    return low > high ? 0 : std::max(NumberLength(low), NumberLength(high));
}

// The text is written into the caller's buffer and the view points there, so it lasts as long as
// that buffer does.
std::string_view NumberText(std::int32_t value, char (&text)[TableCells::TEXT_SIZE])
{
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return {text, static_cast<std::size_t>(end.ptr - text)};
}

// A text's digits as zeros: its width in a font whose digits share one.
std::string Shape(std::string_view text)
{
    // Example: "2024/03/05" becomes "0000/00/00", and "12:30" becomes "00:00".
    std::string shape(text);
    for (char &c : shape)
        if (c >= '0' && c <= '9')
            c = '0';
    return shape;
}

// The shape of the usual "Date MLT0" text.
constexpr std::string_view DEPARTURE_SHAPE = "0000/00/00 00:00:00";

// A date and time whose text has DEPARTURE_SHAPE.
bool UsualDeparture(std::int32_t date, std::int32_t time)
{
    // A date of at most eight digits and hours up to 99 keep every part at two digits, which
    // matches DEPARTURE_SHAPE.
    return date >= 0 && date <= 99999999 && time >= 0 && time < 100 * 3600;
}

// "yyyy/mm/dd hh:mm:ss" of a date and a time, as IntToDate and IntToTime
// write them; the usual ones without either.
std::string_view DepartureText(std::int32_t date, std::int32_t time, char (&text)[TableCells::TEXT_SIZE])
{
    // Written by hand for the usual case. Example: date 20240305 and time 3723 give 20, 24, 03, 05
    // and 01, 02, 03, which is "2024/03/05 01:02:03".
    if (UsualDeparture(date, time)) {
        const auto two = [&text](int at, int value) {
            text[at] = static_cast<char>('0' + value / 10);
            text[at + 1] = static_cast<char>('0' + value % 10);
        };
        two(0, date / 1000000);
        two(2, date / 10000 % 100);
        text[4] = '/';
        two(5, date / 100 % 100);
        text[7] = '/';
        two(8, date % 100);
        text[10] = ' ';
        two(11, time / 3600);
        text[13] = ':';
        two(14, time / 60 % 60);
        text[16] = ':';
        two(17, time % 60);
        return {text, DEPARTURE_SHAPE.size()};
    }
    // Any other date or time goes through IntToDate and IntToTime; the result is cut to the
    // buffer's size, so the view never reaches past it.
    const std::string written = IntToDate(DATE_AS_YYYYMMDD, date) + " " + IntToTime(TIME_AS_HHMMSS, time);
    const std::size_t size = std::min(written.size(), sizeof text);
    std::memcpy(text, written.data(), size);
    return {text, size};
}

// The trip's values that the fields of each of its stops share.
struct TripView {
    Qdb_handle day;
    int trip;
    int nml, nmh; // first and last stop
};

// The value of a whole-number field at stop, through the accessors.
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
        // Stops are numbered from 0 in the day and written from 1.
        return v.nml + 1;
    case F_TO_STOP:
        return v.nmh + 1;
    case F_STOP:
        return stop + 1;
    case F_MLTP:
        // At the trip's first stop there is no stop before it, so these fields give 0 there, not
        // -1.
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
        // At the first stop, MLA minus the same stop's MAA; at a later stop, MLA minus the
        // previous stop's MLA. The result is -1 when either value is missing.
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
        // NPA at the stop after the last (nmh + 1) minus NPBA at the last stop; the INHERITED case
        // below uses nml in the same way.
        return Difference(qdb_stop_npa(day, trip, v.nmh + 1, 0), qdb_stop_npba(day, trip, v.nmh, 0));
    case F_INHERITED:
        return Difference(qdb_stop_npa(day, trip, v.nml, 0), qdb_stop_npaa(day, trip, v.nml, 0));
    case F_MCC:
        // Module fields take stop as a module index: ModuleBlock calls them with index s and a
        // view whose trip is -1.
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
    // Reached only for an id without a case; 0 is returned after the assertion.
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

// The text of a trip's or a module's text field, as its cell shows it.
std::string TextValue(int id, const TripView &v, int stop)
{
    switch (static_cast<FieldId>(id)) {
    case F_COMMENT_TIMES:
        return CellText(qdb_trip_flag_comment(v.day, v.trip, QDB_DONT_USE_TIMES));
    case F_COMMENT_PASSENGERS:
        return CellText(qdb_trip_flag_comment(v.day, v.trip, QDB_DONT_USE_PASSENGERS));
    case F_MLN:
        return CellText(qdb_module_name(v.day, stop));
    case F_MSN:
        return CellText(qdb_module_short_name(v.day, stop));
    default:
        // Every other field is taken as a floating module field and written with Floating.
        return Floating(FloatingValue(id, v.day, stop));
    }
}

// Texts kept once each, by number; 0 is "".
class TextStore {
public:
    // "" is interned first, so the empty text always has number 0; NoteWidths and ModuleSet give
    // it no shape.
    TextStore() { Intern(""); }
    std::uint32_t Intern(std::string_view text)
    {
        // A text is added only once. Example: Intern("a"), Intern("b"), Intern("a") give 1, 2, 1,
        // leaving bytes_ "ab" and ends_ {0, 1, 2}.
        const auto [at, added] = ids_.try_emplace(std::string(text), static_cast<std::uint32_t>(ends_.size()));
        if (added) {
            bytes_.append(text);
            ends_.push_back(bytes_.size());
        }
        return at->second;
    }
    std::string_view View(std::uint32_t id) const
    {
        // A text runs from the end of the text before it to its own end; text 0 starts at 0.
        const std::size_t begin = id == 0 ? 0 : ends_[id - 1];
        return std::string_view(bytes_).substr(begin, ends_[id] - begin);
    }
    std::size_t Count() const { return ends_.size(); }

private:
    // All texts back to back, with no separators; ends_ alone marks their limits.
    std::string bytes_;
    std::vector<std::size_t> ends_; // by number: where its text ends in bytes_
    std::unordered_map<std::string, std::uint32_t> ids_;
};

} // namespace

// A run's values, and the table's cells written from them when read.
//
// Stop counter r, trip counter t and field f as CollectRow and CollectCol
// take them. Each trip keeps its stops' values as one block of whole
// numbers, a row of the run's slots per stop; its own numbers and texts once;
// its day's modules once for all the trips of days with the same modules.
//
// Widths: for every column the longest whole number it holds, and the set
// of shapes (texts with their digits as zeros) of its other texts, as a
// number of a set kept once: a year's columns of one row per stop or one
// column per stop share a handful of sets.
class CollectCells final : public TableCells {
public:
    CollectCells(CollectLayout layout, const std::vector<int> &fields);

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    int TripCount() const { return static_cast<int>(trips_.size()); }
    std::uint32_t KeyOf(int t) const { return trips_[static_cast<std::size_t>(t)].key; }

    // These map field f, stop counter r, place p and trip counter t to a cell, and each layout
    // uses only some of them. Row and column 0 hold headings and labels, so data starts at 1.
    int Row(int f, int r, int p, int t) const;
    int Col(int f, int r, int p, int t) const;

    // Keeps the t-th trip written (t = TripCount()): trip of day (the
    // dayIndex-th of the run) at stops first .. last, which lie p places
    // after from.
    void AddTrip(Qdb_handle day, int dayIndex, int trip, int first, int last, int from, std::uint32_t key);

    // The trip counter of a data cell (col, row >= 1); -1 for an empty cell.
    int TripOf(int col, int row) const
    {
        int t = -1, r = -1, f = -1;
        return Locate(col, row, t, r, f) ? t : -1;
    }

    std::vector<std::string> WidthSamples(int col) const;

    // Never less than 2 by 2, even for an empty run.
    int Cols() const override { return std::max(2, lastCol_ + 1); }
    int Rows() const override { return std::max(2, lastRow_ + 1); }
    std::string_view Text(int col, int row, char (&text)[TEXT_SIZE]) const override;

private:
    struct TripRecord {
        std::uint32_t key;
        int firstStop;     // stop counter of its first stop written
        int stops;         // stops written
        int firstModule;   // the module of its first stop written
        int firstPosition; // its first stop's place after the range's first (p)
        std::uint32_t moduleBase;    // its day's module values in modules_
        // Points into a block of blocks_, which never moves, so the pointer stays valid while
        // later trips are added.
        const std::int32_t *values;  // its stops' slots, stop after stop
        std::int32_t departureDate;  // yyyymmdd
        std::int32_t departureTime;  // seconds, timetable departure at its first stop as the day holds it
        std::int32_t numbers[TRIP_NUMBERS];
        std::uint32_t texts[TRIP_TEXTS];
    };
    // operator== lets ModuleBlock recognise a day with the same modules. Entries of fields not in
    // the run stay 0 from value-initialisation, so they always compare equal.
    struct ModuleValues {
        std::int32_t numbers[MODULE_NUMBERS];
        std::uint32_t texts[MODULE_TEXTS];
        bool operator==(const ModuleValues &other) const
        {
            return std::equal(numbers, numbers + MODULE_NUMBERS, other.numbers) &&
                   std::equal(texts, texts + MODULE_TEXTS, other.texts);
        }
    };

    // In these two layouts the columns are fields, with field names as headings and rows for stops
    // or places. In the other two layouts the columns are stops or trips and the rows are fields.
    bool FieldColumns() const
    {
        return layout_ == CollectLayout::OneRowPerStop || layout_ == CollectLayout::OneRowPerTrip;
    }
    // The trip, stop and field of a data cell; false for an empty one.
    bool Locate(int col, int row, int &t, int &r, int &f) const;
    bool ColumnHasValue(int col) const;
    bool RowHasValue(int row) const;
    std::string_view Value(const TripRecord &trip, int r, int f, char (&text)[TEXT_SIZE]) const;
    std::string_view Heading(int col, char (&text)[TEXT_SIZE]) const;
    std::string_view Label(int row, char (&text)[TEXT_SIZE]) const;
    const std::string &FieldName(int f) const { return names_[static_cast<std::size_t>(f)]; }

    // Room for count values that no later block moves.
    std::int32_t *NewBlock(std::size_t count);
    // The module values of the day, kept where the last day's are when they are the same.
    std::uint32_t ModuleBlock(Qdb_handle day, int dayIndex, int modules);
    void FillSlots(const TripView &view, int first, int stops, std::int32_t *out, std::int32_t *low,
                   std::int32_t *high) const;
    // What the trip's values add to the widths of its columns.
    void NoteWidths(const TripRecord &trip, int t);

    std::uint32_t ShapeOfText(std::uint32_t text);
    std::uint32_t ShapeOf(std::string_view text);
    std::uint32_t DepartureShape(const TripRecord &trip);
    std::uint32_t SingletonSet(std::uint32_t shape);
    // The set of the shapes of the run's module texts at each module of a block.
    std::uint32_t ModuleStopSet(std::uint32_t base, int s);
    std::uint32_t InternSet(std::vector<std::uint32_t> shapes);
    std::uint32_t Union(std::uint32_t a, std::uint32_t b);
    // The shapes of the run's module text field i (-1: all of them) at modules first .. last of a block.
    std::uint32_t ModuleSet(std::uint32_t base, int i, int first, int last);
    void WidenColumn(int col, int length, std::uint32_t set);

    CollectLayout layout_;
    std::vector<int> fields_;
    std::vector<std::string> names_;
    std::vector<FieldSource> sources_; // by field
    std::vector<int> slotFields_;      // the field of each slot
    bool anyTripNumber_[TRIP_NUMBERS] = {};
    bool anyTripText_[TRIP_TEXTS] = {};
    bool anyDeparture_ = false;
    bool anyModuleNumber_[MODULE_NUMBERS] = {};
    std::vector<int> moduleTexts_; // the module text fields of the run, by ModuleText
    bool anyModuleValue_ = false;
    bool anyStop_ = false;
    std::vector<std::int32_t> low_, high_; // a trip's lowest and highest value of each slot

    std::vector<TripRecord> trips_;
    // One entry per stop written, so Locate finds a stop's trip directly in the per-stop layouts.
    std::vector<std::int32_t> stopTrips_; // trip counter by stop counter
    std::vector<std::unique_ptr<std::int32_t[]>> blocks_;
    std::int32_t *free_ = nullptr; // room left in the last block
    std::size_t freeCount_ = 0;
    std::vector<ModuleValues> modules_;
    int moduleDay_ = -1;            // the day index of the last module block
    std::uint32_t moduleBase_ = 0;  // where it starts
    int moduleCount_ = 0;           // its modules
    TextStore texts_;
    std::vector<char> positions_; // 1 for each p some trip wrote
    int stops_ = 0;               // stops written
    int lastRow_ = 0, lastCol_ = 0; // the farthest row and column of a value

    // Widths.
    std::vector<std::uint8_t> columnLength_; // by column: its longest whole number
    std::vector<std::uint32_t> columnSet_;   // by column: the set of its other texts' shapes
    std::vector<std::uint32_t> lastMerged_;  // one row per stop: the set merged last into each field's column
    std::vector<std::string> shapes_;
    std::unordered_map<std::string, std::uint32_t> shapeIds_;
    std::vector<std::int64_t> textShapes_; // by text: its shape, -1 unknown, -2 none (an empty text)
    std::vector<std::vector<std::uint32_t>> sets_; // 0 is the empty set
    std::map<std::vector<std::uint32_t>, std::uint32_t> setIds_;
    std::unordered_map<std::uint64_t, std::uint32_t> unions_;
    std::map<std::tuple<std::uint32_t, int, int, int>, std::uint32_t> moduleSets_;
    std::int64_t departureShape_ = -1; // the usual departure's shape, once found
    std::vector<std::uint32_t> singletons_; // by shape: the set of it alone, 0 until needed
    std::uint32_t stopSetsBase_ = UINT32_MAX; // the block of stopSets_
    std::vector<std::uint32_t> stopSets_;     // by module: ModuleStopSet, 0 until needed
};

CollectCells::CollectCells(CollectLayout layout, const std::vector<int> &fields)
    : layout_(layout), fields_(fields)
{
    // Each slot field gets its slot only once, so a field chosen twice shares one slot and its
    // values are stored only once.
    std::vector<int> slotOf(COLLECT_FIELD_COUNT, -1);
    for (int id : fields_) {
        names_.emplace_back(CollectFields[static_cast<std::size_t>(id)].name);
        FieldSource source = SourceOf(id);
        switch (source.source) {
        case Source::Slot:
            if (slotOf[static_cast<std::size_t>(id)] < 0) {
                slotOf[static_cast<std::size_t>(id)] = static_cast<int>(slotFields_.size());
                slotFields_.push_back(id);
            }
            source.index = slotOf[static_cast<std::size_t>(id)];
            break;
        case Source::TripNumber:
            anyTripNumber_[source.index] = true;
            break;
        case Source::TripText:
            anyTripText_[source.index] = true;
            break;
        case Source::Departure:
            anyDeparture_ = true;
            break;
        case Source::ModuleNumber:
            anyModuleValue_ = true;
            anyModuleNumber_[source.index] = true;
            break;
        case Source::ModuleText:
            anyModuleValue_ = true;
            // Each module text index is kept once, however often its field is chosen.
            if (std::find(moduleTexts_.begin(), moduleTexts_.end(), source.index) == moduleTexts_.end())
                moduleTexts_.push_back(source.index);
            break;
        case Source::Stop:
            anyStop_ = true;
            break;
        }
        sources_.push_back(source);
    }
    // Set 0 is the empty set, interned first, so InternSet of no shapes returns 0, which Union
    // treats as nothing to add.
    sets_.emplace_back();
    setIds_.emplace(std::vector<std::uint32_t>{}, 0);
    // Only this layout has one fixed column per field that is known now. The other layouts grow
    // columnLength_ and columnSet_ as trips arrive.
    if (layout_ == CollectLayout::OneRowPerStop) {
        columnLength_.assign(fields_.size() + 1, 0);
        columnSet_.assign(fields_.size() + 1, 0);
        lastMerged_.assign(fields_.size(), 0);
    }
}

// Example, one column per trip with 3 fields: field 2 at place 4 goes to row 1 + 4*3 + 2 = 15.
int CollectCells::Row(int f, int r, int p, int t) const
{
    const int nF = FieldCount();
    switch (layout_) {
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

// Example, one row per trip with 3 fields: trip 2, field 1 goes to column 1 + 2*3 + 1 = 8.
int CollectCells::Col(int f, int r, int p, int t) const
{
    const int nF = FieldCount();
    switch (layout_) {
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

std::int32_t *CollectCells::NewBlock(std::size_t count)
{
    // Blocks hold at least 65536 values; a trip that needs more gets a block of exactly its own
    // size.
    constexpr std::size_t BLOCK = std::size_t{1} << 16; // values: a year of trips grows without being copied
    // When the request does not fit, the rest of the last block is left unused. Earlier pointers
    // stay valid, because blocks are never resized or freed during a run.
    if (count > freeCount_) {
        const std::size_t size = std::max(BLOCK, count);
        blocks_.emplace_back(new std::int32_t[size]);
        free_ = blocks_.back().get();
        freeCount_ = size;
    }
    std::int32_t *block = free_;
    free_ += count;
    freeCount_ -= count;
    return block;
}

std::uint32_t CollectCells::ModuleBlock(Qdb_handle day, int dayIndex, int modules)
{
    // The same day, with no more modules than its block holds, reuses that block. A trip that
    // reaches beyond the block builds a new one.
    if (dayIndex == moduleDay_ && modules <= moduleCount_)
        return moduleBase_;
    // Trip -1: only module fields are read through this view.
    const TripView view{day, -1, 0, 0};
    const std::size_t base = modules_.size();
    for (int s = 0; s < modules; ++s) {
        ModuleValues values{};
        for (int i = 0; i < MODULE_NUMBERS; ++i)
            if (anyModuleNumber_[i])
                values.numbers[i] = IntegerValue(MODULE_NUMBER_FIELDS[i], view, s);
        for (int i : moduleTexts_)
            values.texts[i] = texts_.Intern(TextValue(MODULE_TEXT_FIELDS[i], view, s));
        modules_.push_back(values);
    }
    moduleDay_ = dayIndex;
    moduleCount_ = modules;
    // Most days have the modules of the day before.
    const std::size_t size = static_cast<std::size_t>(modules);
    // The new values are compared with the previous block when that block ends exactly where they
    // begin and is as long. If they are equal, the copy is dropped. Example: day 0 at base 0 with
    // 50 modules, day 1 appended at 50; if equal, modules_ shrinks back to 50 and 0 is returned.
    if (base >= size && moduleBase_ + size == base &&
        std::equal(modules_.begin() + static_cast<std::ptrdiff_t>(base), modules_.end(),
                   modules_.begin() + static_cast<std::ptrdiff_t>(moduleBase_))) {
        modules_.resize(base);
        return moduleBase_;
    }
    moduleBase_ = static_cast<std::uint32_t>(base);
    return moduleBase_;
}

// The run's slots of the trip's stops first .. first + stops - 1, stop
// after stop, with each slot's lowest and highest value: from the trip's
// stop records, one slot at a time, where the trip has them all.
void CollectCells::FillSlots(const TripView &view, int first, int stops, std::int32_t *out, std::int32_t *low,
                             std::int32_t *high) const
{
    // With no slots or no stops nothing is written, and low and high keep the 0 that AddTrip
    // assigned.
    const int nS = static_cast<int>(slotFields_.size());
    if (nS == 0 || stops == 0)
        return;
    qdb_stop_span span;
    // The fast path reads the trip's stop records directly, and only when their span covers every
    // stop asked for. Otherwise each value goes through IntegerValue, one accessor call at a time.
    const bool records = qdb_trip_stops(view.day, view.trip, &span) == 0 && span.records != nullptr &&
                         first >= span.first && first + stops - 1 <= span.last;
    qdb_balanced_span balanced;
    // Balanced counts are asked for only when a balanced field is chosen. On the fast path without
    // them, those fields are all -1.
    const bool anyBalanced = std::find_if(slotFields_.begin(), slotFields_.end(), [](int id) {
                                 return id == F_NPAAB || id == F_NPBAB;
                             }) != slotFields_.end();
    const bool balancedRecords = records && anyBalanced &&
                                 qdb_trip_balanced_counts(view.day, view.trip, &balanced) == 0 &&
                                 balanced.records != nullptr && first >= balanced.first &&
                                 first + stops - 1 <= balanced.last;
    for (int k = 0; k < nS; ++k) {
        const int id = slotFields_[static_cast<std::size_t>(k)];
        // Both bounds start at the extremes; with stops above 0, every value replaces them where
        // it goes beyond them.
        std::int32_t lo = INT32_MAX, hi = INT32_MIN;
        // The slots of one stop lie together, so slot k of stop i is at out[i * nS + k]. Example
        // with nS = 3: slot 1 of stop 2 is out[7].
        std::int32_t *slot = out + k;
        // A generic lambda, so each case's reader is passed into one loop that also keeps the
        // lowest and highest values for the widths.
        const auto fill = [&](auto value) {
            for (int i = 0; i < stops; ++i) {
                const std::int32_t v = value(i);
                slot[static_cast<std::ptrdiff_t>(i) * nS] = v;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        };
        if (!records) {
            fill([&](int i) { return IntegerValue(id, view, first + i); });
        } else {
            // at(first + i); the stop before it where first + i > nml.
            const stopinfo *at = &span.at(first);
            // previous is span.first - first, which is at most 0. For i > previous, first + i lies
            // after span.first, so at[i - 1] is inside the span. Example: with span.first equal to
            // first, i = 0 gives 0 for F_MLTP.
            const int previous = span.first - first; // i > previous: the stop before is the trip's
            switch (static_cast<FieldId>(id)) {
            case F_MLTP:
                fill([&](int i) { return i > previous ? Measured(at[i - 1].MLT) : 0; });
                break;
            case F_MLAP:
                fill([&](int i) { return i > previous ? Measured(at[i - 1].MLA) : 0; });
                break;
            case F_TDMA:
                fill([&](int i) { return Measured(at[i].TDMA); });
                break;
            case F_MAT:
                fill([&](int i) { return Measured(at[i].MAT); });
                break;
            case F_MAA:
                fill([&](int i) { return Measured(at[i].MAA); });
                break;
            case F_TDSA:
                fill([&](int i) { return Measured(at[i].TDSA); });
                break;
            case F_TCA:
                fill([&](int i) { return Measured(at[i].TCSA); });
                break;
            case F_NP:
                fill([&](int i) { return Measured(at[i].NPA); });
                break;
            case F_NPAA:
                fill([&](int i) { return Measured(at[i].NPAA); });
                break;
            case F_NPBA:
                fill([&](int i) { return Measured(at[i].NPBA); });
                break;
            case F_NPAAB:
                if (balancedRecords) {
                    const adjustedpassengerinfo *counts = &balanced.at(first);
                    fill([&](int i) { return Measured(counts[i].alightings); });
                } else {
                    fill([](int) { return -1; });
                }
                break;
            case F_NPBAB:
                if (balancedRecords) {
                    const adjustedpassengerinfo *counts = &balanced.at(first);
                    fill([&](int i) { return Measured(counts[i].boardings); });
                } else {
                    fill([](int) { return -1; });
                }
                break;
            case F_TSA:
                fill([&](int i) { return Measured(at[i].TSA); });
                break;
            case F_MLT:
                fill([&](int i) { return Measured(at[i].MLT); });
                break;
            case F_MLA:
                fill([&](int i) { return Measured(at[i].MLA); });
                break;
            case F_TMA:
                // The same rule as IntegerValue's F_TMA, read from the records.
                fill([&](int i) { return Difference(at[i].MLA, i > previous ? at[i - 1].MLA : at[i].MAA); });
                break;
            default:
                QUELBAR_ASSERT(BadSwitch, "CollectCells::FillSlots");
                break;
            }
        }
        low[k] = lo;
        high[k] = hi;
    }
}

void CollectCells::AddTrip(Qdb_handle day, int dayIndex, int trip, int first, int last, int from, std::uint32_t key)
{
    const int t = TripCount();
    // nml and nmh are read once here and shared by every field of the trip.
    const TripView view{day, trip, qdb_trip_nml(day, trip), qdb_trip_nmh(day, trip)};
    // An empty or reversed range keeps the trip with 0 stops. Example: from = until = 5 with the
    // first stop excluded gives first 6, last 5, so 0 stops.
    const int stops = std::max(last - first + 1, 0);
    const int nF = FieldCount();
    const int nS = static_cast<int>(slotFields_.size());

    TripRecord record{};
    record.key = key;
    // The run's stop counter of this trip's first stop, which equals the number of stops written
    // before it.
    record.firstStop = stops_;
    record.stops = stops;
    record.firstModule = first;
    // p of the trip's first stop: 0, unless the range's first stop was excluded, when first = from
    // + 1 gives 1.
    record.firstPosition = first - from;
    // Trip fields take stop 0; their IntegerValue cases do not read stop.
    for (int i = 0; i < TRIP_NUMBERS; ++i)
        if (anyTripNumber_[i])
            record.numbers[i] = IntegerValue(TRIP_NUMBER_FIELDS[i], view, 0);
    // Texts are interned, so a comment repeated over many trips is stored only once.
    for (int i = 0; i < TRIP_TEXTS; ++i)
        if (anyTripText_[i])
            record.texts[i] = texts_.Intern(TextValue(TRIP_TEXT_FIELDS[i], view, 0));
    if (anyDeparture_) {
        record.departureDate = qdb_date(day);
        // The timetable value at nml is kept as the accessor gave it, without Measured.
        record.departureTime = qdb_stop_mlt(day, trip, view.nml);
    }
    // The block covers at least last + 1 modules, so every stop written has an entry even beyond
    // the day's module count.
    if (anyModuleValue_ && stops > 0)
        record.moduleBase = ModuleBlock(day, dayIndex, std::max(qdb_noh(day, QDB_MODULE), last + 1));
    // Room for stops * nS values; with no slots the count is 0 and the pointer is just the current
    // free position.
    std::int32_t *values =
        NewBlock(static_cast<std::size_t>(stops) * static_cast<std::size_t>(nS));
    record.values = values;
    // low_ and high_ are reused scratch space, valid only until the next AddTrip; NoteWidths reads
    // them straight after.
    low_.assign(static_cast<std::size_t>(nS), 0);
    high_.assign(static_cast<std::size_t>(nS), 0);
    FillSlots(view, first, stops, values, low_.data(), high_.data());
    trips_.push_back(record);
    // Each stop written maps back to its trip counter t.
    stopTrips_.insert(stopTrips_.end(), static_cast<std::size_t>(stops), t);

    if (stops > 0 && nF > 0) {
        const int r = stops_ + stops - 1, p = record.firstPosition + stops - 1;
        // Data never falls on row 0, the heading row.
        QUELBAR_ASSERT(Row(0, stops_, record.firstPosition, t) > 0, "CollectAll");
        // Rows and columns grow with the field: the last field's cell is the farthest.
        lastRow_ = std::max(lastRow_, Row(nF - 1, r, p, t));
        lastCol_ = std::max(lastCol_, Col(nF - 1, r, p, t));
        if (positions_.size() <= static_cast<std::size_t>(p))
            positions_.resize(static_cast<std::size_t>(p) + 1, 0);
        // Marks the places firstPosition through p, so that RowHasValue gives labels only to rows
        // that some trip holds.
        std::fill(positions_.begin() + record.firstPosition, positions_.begin() + p + 1, 1);
    }
    stops_ += stops;
    // Must come after push_back and FillSlots, because NoteWidths reads the stored record together
    // with low_ and high_.
    NoteWidths(trips_.back(), t);
}

void CollectCells::WidenColumn(int col, int length, std::uint32_t set)
{
    const std::size_t c = static_cast<std::size_t>(col);
    if (columnLength_.size() <= c) {
        columnLength_.resize(c + 1, 0);
        columnSet_.resize(c + 1, 0);
    }
    columnLength_[c] = static_cast<std::uint8_t>(std::max<int>(columnLength_[c], length));
    if (set != 0)
        columnSet_[c] = Union(columnSet_[c], set);
}

void CollectCells::NoteWidths(const TripRecord &trip, int t)
{
    const int nF = FieldCount();
    const int nS = static_cast<int>(slotFields_.size());
    // A trip without stops, or a run without fields, adds nothing.
    if (trip.stops == 0 || nF == 0)
        return;
    const int firstModule = trip.firstModule, lastModule = trip.firstModule + trip.stops - 1;
    const auto moduleValues = [this, &trip](int s) -> const ModuleValues & {
        return modules_[trip.moduleBase + static_cast<std::size_t>(s)];
    };
    // The longest number and the set of the texts of field f over the trip's stops.
    const auto fieldWidth = [&](int f, int &length, std::uint32_t &set) {
        const FieldSource source = sources_[static_cast<std::size_t>(f)];
        length = 0;
        set = 0;
        switch (source.source) {
        case Source::Slot:
            // Slots use the trip's lowest and highest values from FillSlots; values -1..240 give
            // 3.
            length = RangeLength(low_[static_cast<std::size_t>(source.index)],
                                 high_[static_cast<std::size_t>(source.index)]);
            break;
        case Source::TripNumber:
            length = NumberLength(trip.numbers[source.index]);
            break;
        case Source::Stop:
            // The largest stop number written, lastModule + 1, is also the longest.
            length = NumberLength(lastModule + 1);
            break;
        case Source::ModuleNumber: {
            std::int32_t lo = INT32_MAX, hi = INT32_MIN;
            for (int s = firstModule; s <= lastModule; ++s) {
                lo = std::min(lo, moduleValues(s).numbers[source.index]);
                hi = std::max(hi, moduleValues(s).numbers[source.index]);
            }
            length = RangeLength(lo, hi);
            break;
        }
        case Source::Departure:
            // Texts contribute a set of shapes rather than a length, because their width depends
            // on characters other than digits.
            set = SingletonSet(DepartureShape(trip));
            break;
        case Source::TripText:
            // Text 0, the empty text, adds no shape.
            if (trip.texts[source.index] != 0)
                set = SingletonSet(ShapeOfText(trip.texts[source.index]));
            break;
        case Source::ModuleText:
            set = ModuleSet(trip.moduleBase, source.index, firstModule, lastModule);
            break;
        }
    };

    switch (layout_) {
    case CollectLayout::OneRowPerStop:
        // A column of one field, for every trip: the same few texts again and again.
        for (int f = 0; f < nF; ++f) {
            int length;
            std::uint32_t set;
            fieldWidth(f, length, set);
            const std::size_t c = static_cast<std::size_t>(f) + 1;
            columnLength_[c] = static_cast<std::uint8_t>(std::max<int>(columnLength_[c], length));
            // Successive trips mostly bring the same set, so a set equal to the one merged last
            // into this column skips the Union lookup.
            if (set != 0 && set != lastMerged_[c - 1]) {
                lastMerged_[c - 1] = set;
                columnSet_[c] = Union(columnSet_[c], set);
            }
        }
        break;
    case CollectLayout::OneRowPerTrip:
        for (int f = 0; f < nF; ++f) {
            int length;
            std::uint32_t set;
            fieldWidth(f, length, set);
            // Col depends on t here, so each trip widens only its own columns.
            WidenColumn(Col(f, 0, 0, t), length, set);
        }
        break;
    case CollectLayout::OneColumnPerTrip: {
        int length = 0;
        std::uint32_t set = 0;
        // Every field shares the trip's single column, which takes the longest number and the
        // union of every field's shapes.
        for (int f = 0; f < nF; ++f) {
            int fieldLength;
            std::uint32_t fieldSet;
            fieldWidth(f, fieldLength, fieldSet);
            length = std::max(length, fieldLength);
            set = Union(set, fieldSet);
        }
        WidenColumn(Col(0, 0, 0, t), length, set);
        break;
    }
    case CollectLayout::OneColumnPerStop: {
        // The trip's own numbers and texts are in every column of its stops.
        int ownLength = 0;
        for (int i = 0; i < TRIP_NUMBERS; ++i)
            if (anyTripNumber_[i])
                ownLength = std::max(ownLength, NumberLength(trip.numbers[i]));
        std::uint32_t ownSet = anyDeparture_ ? SingletonSet(DepartureShape(trip)) : 0;
        for (int i = 0; i < TRIP_TEXTS; ++i)
            if (anyTripText_[i] && trip.texts[i] != 0)
                ownSet = Union(ownSet, SingletonSet(ShapeOfText(trip.texts[i])));
        // This trip's stop columns run up to the Col of its last stop, and both vectors grow to
        // cover them.
        const std::size_t end = static_cast<std::size_t>(Col(0, trip.firstStop + trip.stops - 1, 0, t)) + 1;
        if (columnLength_.size() < end) {
            columnLength_.resize(end, 0);
            columnSet_.resize(end, 0);
        }
        for (int i = 0; i < trip.stops; ++i) {
            const int s = firstModule + i;
            const std::int32_t *values = trip.values + static_cast<std::ptrdiff_t>(i) * nS;
            // The widest slot value of this stop, taken over all its slots.
            std::int32_t lo = INT32_MAX, hi = INT32_MIN;
            for (int k = 0; k < nS; ++k) {
                lo = std::min(lo, values[k]);
                hi = std::max(hi, values[k]);
            }
            int length = std::max(ownLength, RangeLength(lo, hi));
            if (anyStop_)
                length = std::max(length, NumberLength(s + 1));
            for (int k = 0; k < MODULE_NUMBERS; ++k)
                if (anyModuleNumber_[k])
                    length = std::max(length, NumberLength(moduleValues(s).numbers[k]));
            const std::size_t c = static_cast<std::size_t>(Col(0, trip.firstStop + i, 0, t));
            // Assigned rather than widened, because each stop counter has a column of its own that
            // only this trip writes.
            columnLength_[c] = static_cast<std::uint8_t>(length);
            // The shapes of this stop's module texts come from a cache kept per module.
            columnSet_[c] = moduleTexts_.empty() ? ownSet : Union(ownSet, ModuleStopSet(trip.moduleBase, s));
        }
        break;
    }
    }
}

std::uint32_t CollectCells::ModuleStopSet(std::uint32_t base, int s)
{
    // The cache belongs to one module block. A new base resets it to UINT32_MAX, the mark for not
    // yet computed, because 0 is a real set, the empty one.
    if (base != stopSetsBase_) {
        stopSetsBase_ = base;
        stopSets_.assign(static_cast<std::size_t>(moduleCount_), UINT32_MAX);
    }
    // Grows when the stop's module lies beyond the block's module count.
    if (stopSets_.size() <= static_cast<std::size_t>(s))
        stopSets_.resize(static_cast<std::size_t>(s) + 1, UINT32_MAX);
    std::uint32_t &set = stopSets_[static_cast<std::size_t>(s)];
    if (set == UINT32_MAX)
        set = ModuleSet(base, -1, s, s);
    return set;
}

std::uint32_t CollectCells::ShapeOf(std::string_view text)
{
    // Equal shapes share one number: "12:30" and "08:15" both shape to "00:00".
    std::string shape = Shape(text);
    const auto [at, added] = shapeIds_.try_emplace(shape, static_cast<std::uint32_t>(shapes_.size()));
    if (added)
        shapes_.push_back(std::move(shape));
    return at->second;
}

std::uint32_t CollectCells::ShapeOfText(std::uint32_t text)
{
    // Texts are numbered densely, so growing to the store's count covers this text and every text
    // before it; -1 marks not yet shaped.
    if (textShapes_.size() <= text)
        textShapes_.resize(texts_.Count(), -1);
    std::int64_t &shape = textShapes_[text];
    if (shape == -1)
        shape = ShapeOf(texts_.View(text));
    return static_cast<std::uint32_t>(shape);
}

std::uint32_t CollectCells::DepartureShape(const TripRecord &trip)
{
    // Every usual departure shares the shape of DEPARTURE_SHAPE, found only once. Any other
    // departure is written out and shaped each time.
    if (UsualDeparture(trip.departureDate, trip.departureTime)) {
        if (departureShape_ < 0)
            departureShape_ = ShapeOf(DEPARTURE_SHAPE);
        return static_cast<std::uint32_t>(departureShape_);
    }
    char text[TEXT_SIZE];
    return ShapeOf(DepartureText(trip.departureDate, trip.departureTime, text));
}

std::uint32_t CollectCells::SingletonSet(std::uint32_t shape)
{
    // 0 marks a set not built yet, which is safe because a singleton is never the empty set 0.
    if (singletons_.size() <= shape)
        singletons_.resize(shapes_.size(), 0);
    std::uint32_t &set = singletons_[shape];
    if (set == 0)
        set = InternSet({shape});
    return set;
}

std::uint32_t CollectCells::InternSet(std::vector<std::uint32_t> shapes)
{
    // Sorted and deduplicated, so the same shapes in any order or repetition give one set number:
    // {4, 2, 4} and {2, 4} get the same number.
    std::sort(shapes.begin(), shapes.end());
    shapes.erase(std::unique(shapes.begin(), shapes.end()), shapes.end());
    const auto [at, added] = setIds_.try_emplace(shapes, static_cast<std::uint32_t>(sets_.size()));
    if (added)
        sets_.push_back(std::move(shapes));
    return at->second;
}

std::uint32_t CollectCells::Union(std::uint32_t a, std::uint32_t b)
{
    // Equal sets or an empty b give a, and an empty a gives b, all without touching the cache.
    if (a == b || b == 0)
        return a;
    if (a == 0)
        return b;
    // The key orders the pair, so Union(a, b) and Union(b, a) share one cache entry; 3 and 7 give
    // (3 << 32) | 7.
    const std::uint64_t key = (static_cast<std::uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
    if (const auto at = unions_.find(key); at != unions_.end())
        return at->second;
    // A copy, because InternSet may grow sets_, which would invalidate any reference into it.
    std::vector<std::uint32_t> both = sets_[a];
    both.insert(both.end(), sets_[b].begin(), sets_[b].end());
    const std::uint32_t set = InternSet(std::move(both));
    unions_.emplace(key, set);
    return set;
}

std::uint32_t CollectCells::ModuleSet(std::uint32_t base, int i, int first, int last)
{
    // Cached by block, field and module range, so a repeated request is answered without
    // reshaping.
    const auto key = std::make_tuple(base, i, first, last);
    if (const auto at = moduleSets_.find(key); at != moduleSets_.end())
        return at->second;
    std::vector<std::uint32_t> shapes;
    // i < 0 takes every module text field of the run; empty texts (0) add no shape.
    for (int s = first; s <= last; ++s)
        for (int text : moduleTexts_)
            if (i < 0 || text == i)
                if (const std::uint32_t id = modules_[base + static_cast<std::size_t>(s)].texts[text]; id != 0)
                    shapes.push_back(ShapeOfText(id));
    const std::uint32_t set = InternSet(std::move(shapes));
    moduleSets_.emplace(key, set);
    return set;
}

// The texts returned are measured by the caller, and the widest gives the column's width. They are
// the heading or its shape, the longest number as that many zeros, and each shape of the column's
// texts.
std::vector<std::string> CollectCells::WidthSamples(int col) const
{
    std::vector<std::string> samples;
    if (col < 0 || col >= Cols())
        return samples;
    const std::size_t c = static_cast<std::size_t>(col);
    int length = c < columnLength_.size() ? columnLength_[c] : 0;
    std::vector<std::uint32_t> shapes;
    if (c < columnSet_.size())
        shapes = sets_[columnSet_[c]];
    char text[TEXT_SIZE];
    if (ColumnHasValue(col)) {
        const std::string_view heading = Heading(col, text);
        // Field-name headings are kept as shapes; number headings only add their length to the
        // zeros.
        if (FieldColumns())
            samples.push_back(Shape(heading));
        else
            length = std::max<int>(length, static_cast<int>(heading.size()));
    }
    // Column 0 holds labels: row numbers up to lastRow_ in the field layouts, field names in the
    // others.
    if (col == 0 && FieldCount() > 0 && stops_ > 0) {
        if (FieldColumns())
            length = std::max(length, NumberLength(lastRow_));
        else
            for (const std::string &name : names_)
                samples.push_back(Shape(name));
    }
    // Example: a longest number of 4 characters adds "0000".
    if (length > 0)
        samples.emplace_back(static_cast<std::size_t>(length), '0');
    for (std::uint32_t shape : shapes)
        samples.push_back(shapes_[shape]);
    return samples;
}

bool CollectCells::Locate(int col, int row, int &t, int &r, int &f) const
{
    const int nF = FieldCount();
    // Row and column 0 are headings and labels, never data.
    if (col < 1 || row < 1 || nF == 0)
        return false;
    int p = -1;
    switch (layout_) {
    case CollectLayout::OneRowPerStop:
        r = row - 1;
        f = col - 1;
        // A cell past the stops written or past the last field is empty.
        if (r >= stops_ || f >= nF)
            return false;
        t = stopTrips_[static_cast<std::size_t>(r)];
        return true;
    case CollectLayout::OneColumnPerStop:
        r = col - 1;
        f = row - 1;
        if (r >= stops_ || f >= nF)
            return false;
        t = stopTrips_[static_cast<std::size_t>(r)];
        return true;
    case CollectLayout::OneRowPerTrip:
        // Example with 3 fields: column 8 gives trip 2, field 1.
        t = (col - 1) / nF;
        f = (col - 1) % nF;
        p = row - 1;
        break;
    case CollectLayout::OneColumnPerTrip:
        t = col - 1;
        p = (row - 1) / nF;
        f = (row - 1) % nF;
        break;
    }
    if (t >= TripCount())
        return false;
    const TripRecord &trip = trips_[static_cast<std::size_t>(t)];
    // The place must lie within this trip's stops. A place that other trips have but this one
    // lacks, such as an excluded first stop, is empty.
    const int i = p - trip.firstPosition;
    if (i < 0 || i >= trip.stops)
        return false;
    r = trip.firstStop + i;
    return true;
}

bool CollectCells::ColumnHasValue(int col) const
{
    const int nF = FieldCount();
    if (col < 1 || nF == 0 || stops_ == 0)
        return false;
    int t = -1;
    switch (layout_) {
    case CollectLayout::OneRowPerStop:
        return col - 1 < nF;
    case CollectLayout::OneColumnPerStop:
        return col - 1 < stops_;
    case CollectLayout::OneRowPerTrip:
        t = (col - 1) / nF;
        break;
    case CollectLayout::OneColumnPerTrip:
        t = col - 1;
        break;
    }
    // A trip whose range was empty gets no heading.
    return t < TripCount() && trips_[static_cast<std::size_t>(t)].stops > 0;
}

bool CollectCells::RowHasValue(int row) const
{
    const int nF = FieldCount();
    if (row < 1 || nF == 0 || stops_ == 0)
        return false;
    std::size_t p = 0;
    switch (layout_) {
    case CollectLayout::OneRowPerStop:
        return row - 1 < stops_;
    case CollectLayout::OneColumnPerStop:
        return row - 1 < nF;
    case CollectLayout::OneRowPerTrip:
        p = static_cast<std::size_t>(row - 1);
        break;
    case CollectLayout::OneColumnPerTrip:
        p = static_cast<std::size_t>((row - 1) / nF);
        break;
    }
    // A place that no trip wrote gets no label.
    return p < positions_.size() && positions_[p] != 0;
}

std::string_view CollectCells::Heading(int col, char (&text)[TEXT_SIZE]) const
{
    // Number headings are the column's own number.
    if (!FieldColumns())
        return NumberText(col, text);
    // The modulo maps each trip's group of field columns back to the field names.
    return FieldName((col - 1) % FieldCount());
}

std::string_view CollectCells::Label(int row, char (&text)[TEXT_SIZE]) const
{
    if (FieldColumns())
        return NumberText(row, text);
    // The modulo maps each place's group of field rows back to the field names.
    return FieldName((row - 1) % FieldCount());
}

std::string_view CollectCells::Value(const TripRecord &trip, int r, int f, char (&text)[TEXT_SIZE]) const
{
    const FieldSource source = sources_[static_cast<std::size_t>(f)];
    // i is the stop's index within its trip; slot values are read at i * slot count + slot.
    const int i = r - trip.firstStop;
    switch (source.source) {
    case Source::Slot:
        return NumberText(trip.values[static_cast<std::ptrdiff_t>(i) * static_cast<std::ptrdiff_t>(slotFields_.size()) +
                                      source.index],
                          text);
    case Source::TripNumber:
        return NumberText(trip.numbers[source.index], text);
    case Source::TripText:
        return texts_.View(trip.texts[source.index]);
    case Source::Departure:
        return DepartureText(trip.departureDate, trip.departureTime, text);
    case Source::Stop:
        // Stop numbers are the module index plus 1.
        return NumberText(trip.firstModule + i + 1, text);
    case Source::ModuleNumber:
        return NumberText(modules_[trip.moduleBase + static_cast<std::size_t>(trip.firstModule + i)].numbers[source.index],
                          text);
    case Source::ModuleText:
        return texts_.View(modules_[trip.moduleBase + static_cast<std::size_t>(trip.firstModule + i)].texts[source.index]);
    }
    return {};
}

std::string_view CollectCells::Text(int col, int row, char (&text)[TEXT_SIZE]) const
{
    // Row 0 holds headings and column 0 labels, each empty where no data lies below or beside it;
    // cell 0, 0 is always empty.
    if (row == 0)
        return ColumnHasValue(col) ? Heading(col, text) : std::string_view{};
    if (col == 0)
        return RowHasValue(row) ? Label(row, text) : std::string_view{};
    int t = -1, r = -1, f = -1;
    if (!Locate(col, row, t, r, f))
        return {};
    return Value(trips_[static_cast<std::size_t>(t)], r, f, text);
}

bool ResolveFieldSet(const std::vector<std::string> &names, std::vector<int> &ids, std::string &message)
{
    std::vector<int> resolved;
    resolved.reserve(names.size());
    message.clear();
    for (const std::string &name : names) {
        int id = -1;
        // The whole list is searched each time, so a name listed twice in CollectFields takes its
        // last index.
        for (std::size_t i = 0; i < CollectFields.size(); ++i)
            if (name == CollectFields[i].name)
                id = static_cast<int>(i);
        // Every unknown name is reported, one per line, before the call fails, and ids is left
        // unchanged on failure.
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

// Without a table given, cells go to the object's own table.
CollectTable::CollectTable(TextTable *table) : ownTable_(2, 2, 1, 1), table_(table ? table : &ownTable_) {}

CollectTable::~CollectTable() = default;

void CollectTable::SetFields(std::vector<int> ids)
{
    // Every id must index CollectFields.
    for (int id : ids)
        QUELBAR_ASSERT(id >= 0 && id < static_cast<int>(COLLECT_FIELD_COUNT), "CollectTable::SetFields");
    fields_ = std::move(ids);
}

void CollectTable::StartRun()
{
    // A new CollectCells for each run, whose layout is taken from options_ and fixed for the run.
    run_ = std::make_shared<CollectCells>(options_.layout, fields_);
    // -1, so that the first accepted trip starts day index 0.
    lastDate_ = dayIndex_ = -1;
}

int CollectTable::Collect(const CollectInput &input, const CollectOptions &options, CollectProgress *progress)
{
    options_ = options;
    // options_ is set first, because StartRun reads its layout.
    StartRun();
    const int n = CollectTrips(
        input,
        [this](int collected, Qdb_handle day, int trip, int from, int until) {
            return CollectAll(collected, day, trip, from, until);
        },
        summary_, CollectRun{}, progress);
    // What was collected, also when the run was cancelled or aborted.
    TextTable &table = *table_;
    // The table shows the cells with one fixed heading row and one fixed label column.
    table.showCells(run_);
    table.setFixedCols(1);
    table.setFixedRows(1);
    // Example: 1 gives "Data about 1 trip collected.", and 3 gives "...3 trips collected."
    infoLabel_ = "Data about " + std::to_string(n) + " trip" + (n == 1 ? "" : "s") + " collected.";
    return n;
}

int CollectTable::CollectRow(int f, int r, int p, int t) const
{
    // 0 before any run.
    return run_ ? run_->Row(f, r, p, t) : 0;
}

int CollectTable::CollectCol(int f, int r, int p, int t) const
{
    return run_ ? run_->Col(f, r, p, t) : 0;
}

int CollectTable::CollectAll(int collectedSoFar, Qdb_handle day, int trip, int fromStop, int untilStop)
{
    // A times flag of 0 means times are usable, and a counted flag must be exactly 1.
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
        // ReliableCounts needs counts with the passengers flag clear; UnreliableCounts needs
        // counts with it set.
        if (!(counted && passengersReliable))
            return COLLECT_SKIP;
        break;
    case PassengersFilter::UnreliableCounts:
        if (!(counted && !passengersReliable))
            return COLLECT_SKIP;
        break;
    }

    // When nothing has been collected so far the run starts afresh, dropping any trips added
    // before.
    if (collectedSoFar == 0 || !run_)
        StartRun();
    const int date = qdb_date(day);
    // Days are numbered by change of date, so successive trips of one date share a day index; the
    // first trip always starts day 0.
    if (date != lastDate_ || dayIndex_ < 0) {
        lastDate_ = date;
        ++dayIndex_;
    }
    // Both limits keep the key dayIndex * COLLECT_KEY_FACTOR + trip decodable; past either, the
    // run is aborted with a message.
    if (dayIndex_ >= COLLECT_MAX_KEY_DAYS || trip >= COLLECT_MAX_KEY_TRIPS) {
        ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONEXCLAMATION, "CollectAll",
                  "Too many %s to collect: the table holds at most %d days of at most %d trips each",
                  dayIndex_ >= COLLECT_MAX_KEY_DAYS ? "days" : "trips", COLLECT_MAX_KEY_DAYS, COLLECT_MAX_KEY_TRIPS);
        return COLLECT_ABORT;
    }
    // Example: day index 3 and trip 17 give 3 * COLLECT_KEY_FACTOR + 17; CellTarget splits this
    // back with / and %.
    const std::uint32_t key =
        static_cast<std::uint32_t>(dayIndex_) * COLLECT_KEY_FACTOR + static_cast<std::uint32_t>(trip);
    // Example: from 4 and until 9 give stops 5..9 when the first is excluded, and 4..8 when the
    // last is; fromStop stays the base of p.
    const int first = fromStop + (options_.range == COLLECT_RANGE_EXCLUDE_FIRST ? 1 : 0);
    const int last = untilStop - (options_.range == COLLECT_RANGE_EXCLUDE_LAST ? 1 : 0);
    run_->AddTrip(day, dayIndex_, trip, first, last, fromStop, key);
    return COLLECT_COUNT_DAY;
}

std::vector<std::string> CollectTable::WidthSamples(int col) const
{
    return run_ ? run_->WidthSamples(col) : std::vector<std::string>{};
}

std::optional<std::uint32_t> CollectTable::CellKey(int col, int row) const
{
    if (!run_)
        return std::nullopt;
    const int t = run_->TripOf(col, row);
    if (t < 0)
        return std::nullopt;
    return run_->KeyOf(t);
}

std::optional<CollectCellKey> CollectTable::CellTarget(int col, int row) const
{
    const std::optional<std::uint32_t> key = CellKey(col, row);
    if (!key)
        return std::nullopt;
    // The day index is the key divided by COLLECT_KEY_FACTOR, and the trip is the remainder; an
    // index beyond the summary's dates gives no target.
    const std::size_t dayIndex = *key / COLLECT_KEY_FACTOR;
    if (dayIndex >= summary_.da_Dates.size())
        return std::nullopt;
    return CollectCellKey{summary_.da_Dates[dayIndex], static_cast<int>(*key % COLLECT_KEY_FACTOR)};
}
