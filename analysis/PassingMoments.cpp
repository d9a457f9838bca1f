// The passing-moments store without its window (see PassingMoments.h).
#include "analysis/PassingMoments.h"

#include "basics/RouteDay.h"
#include "basics/ShowError.h"
#include "basics/TimeText.h"
#include "dbfiles/dbfilesReplace.h"
#include "graphs/GraphDrawing.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

namespace {

// Caps the trips the store holds; Reset and Nth both clamp to it, so the table rows and the
// boundary flags always agree with Nth.
constexpr int MAX_STORE_TRIPS = MAX_COLLECT_TRIPS;
// Scale kind of the stop axis; DrawGraph adds SPACING_BY_DISTANCE to it when the view asks for
// stops at their distance.
constexpr scalekind KIND_STOPS = 0x0101;
constexpr scalekind KIND_TRIPS = 0x0404;
// Trip-axis kind used only when trips are spaced by departure; its axis runs from the first to the
// last trip's Mlt.
constexpr scalekind KIND_TRIPS_BY_DEPARTURE = SCALE_GRID_LINES | SPACING_BY_TRIP_MLT | 0x0704;

// The integer of a stop or TTT cell; nothing when it holds none.
std::optional<int> CellNumber(const std::string &text)
{
    // from_chars accepts a leading '-', so the codes "-1", "-2" and "-3" parse as their negative
    // numbers.
    int value = 0;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be consumed: "12x", an empty string, a leading '+' or blank, or a value
    // outside int all give nothing.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::string Text(const char *text)
{
    // qdb getters may return null, and constructing std::string from a null pointer is undefined,
    // so null becomes an empty string for comparing and appending.
    return text ? std::string(text) : std::string();
}

} // namespace

// ownTable_ is declared before table, so it is built first and table may bind to it; it gets the
// same minimal shape a window table is grown to below.
PassingMomentsStore::PassingMomentsStore(TextTable *windowTable)
    : ownTable_(STORE_FIRST_COLUMN + 1, STORE_FIRST_ROW + 1, STORE_FIRST_COLUMN, STORE_FIRST_ROW),
      table(windowTable ? *windowTable : ownTable_)
{
    // A window table is only grown, never shrunk, to hold at least one stop column and one trip
    // row beyond the fixed heading, so content already in it stays.
    if (windowTable) {
        table.setColCount(std::max(table.colCount(), STORE_FIRST_COLUMN + 1));
        table.setRowCount(std::max(table.rowCount(), STORE_FIRST_ROW + 1));
        table.setFixedCols(STORE_FIRST_COLUMN);
        table.setFixedRows(STORE_FIRST_ROW);
    }
}

// The reference is the store's private copy (copying is deleted), so it is closed here and nowhere
// else except when replaced.
PassingMomentsStore::~PassingMomentsStore()
{
    if (reference_)
        qdb_close(reference_);
}

bool PassingMomentsStore::IsValid(Qdb_handle handle, RouteTolerance tolerance) const
{
    AssertCheck(handle != nullptr, "CompareHandle != NULL", "TFormPassingMoments::IsValid", __FILE__, __LINE__);
    if (!reference_)
        return false;
    // Checks run from cheapest to dearest: IDs, stop count, stop layout, then trips; a null ID
    // compares equal to an empty one.
    if (Text(qdb_line_ID(reference_)) != Text(qdb_line_ID(handle)) ||
        Text(qdb_route_ID(reference_)) != Text(qdb_route_ID(handle)))
        return false;
    const int stops = qdb_nmh(reference_);
    if (stops != qdb_nmh(handle))
        return false;
    // Any nonzero result of the route comparison over all stops, using the distance tolerances,
    // counts as a different route.
    if (qdb_compare_route(reference_, handle, 0, 0, stops, QDB_MODULE, QDB_COMPARE_DISTANCES, tolerance.relative,
                          tolerance.absolute) != 0)
        return false;
    const int trips = qdb_nth(reference_);
    if (trips != qdb_nth(handle))
        return false;
    // Per trip only the first stop, last stop and departure at the first stop are compared; later
    // scheduled times may differ without invalidating the store.
    for (int t = 0; t < trips; ++t) {
        const int first = qdb_trip_nml(reference_, t);
        if (first != qdb_trip_nml(handle, t) || qdb_trip_nmh(reference_, t) != qdb_trip_nmh(handle, t) ||
            qdb_stop_mlt(reference_, t, first) != qdb_stop_mlt(handle, t, first))
            return false;
    }
    return true;
}

bool PassingMomentsStore::SelectLineAndRoute(Qdb_handle handle)
{
    AssertCheck(handle != nullptr, "Qdbhandle != NULL", "TFormPassingMoments::SelectLineAndRoute", __FILE__,
                __LINE__);
    // A matching store is kept as it is, so accepted work survives reselecting the same line and
    // route.
    if (IsValid(handle))
        return true;
    const std::string current = Text(qdb_current_filename(handle));
    Qdb_handle copy = nullptr;
    std::string tried = current;
    // The handle's current file is tried first; for a virtual route (virtual count >= 0) the base
    // file in the same directory is tried next.
    if (LoadSortedBaseFile(current, copy) != RouteDayLoad::Opened && qdb_virtual_count(handle) >= 0) {
        // A day of a virtual route: its file set to the day's date.
        const std::string directory = std::filesystem::path(current).parent_path().string();
        tried = Text(qdb_filename(directory.c_str(), qdb_line_ID(handle), qdb_route_ID(handle), -1));
        // A copy whose date cannot be set is closed and dropped, so it ends in the failure message
        // below like a file that did not load.
        if (!tried.empty() && LoadSortedBaseFile(tried, copy) == RouteDayLoad::Opened &&
            qdb_virtual_set_date(copy, qdb_date(handle)) < 0) {
            qdb_close(copy);
            copy = nullptr;
        }
    }
    // tried names the last file attempted: the base file for a virtual route, otherwise the
    // current file.
    if (!copy) {
        // The day was open a moment ago; a file that went away is reported, not fatal.
        ShowError(PROCESSING_ERROR, BOX_OK, "TFormPassingMoments::SelectLineAndRoute", "Cannot load \"%s\": %s",
                  tried.c_str(), qdb_error_message);
        return false;
    }
    // The old reference is closed only once the new copy exists, so a failed load leaves the
    // reference and table untouched.
    if (reference_)
        qdb_close(reference_);
    reference_ = copy;
    // Switching routes discards every accepted time, TTT and period boundary.
    Reset();
    return true;
}

void PassingMomentsStore::Reset()
{
    AssertCheck(reference_ != nullptr, "handle != NULL", "TFormPassingMoments::ItemResetClick", __FILE__, __LINE__);
    const int stops = qdb_nmh(reference_);
    // A negative trip count yields an empty table; more than MAX_STORE_TRIPS are cut off.
    const int trips = std::min(std::max(qdb_nth(reference_), 0), MAX_STORE_TRIPS);
    // Fixed counts are set to 0 around the resize and restored after it.
    table.setFixedRows(0);
    table.setFixedCols(0);
    table.setRowCount(trips + STORE_FIRST_ROW);
    table.setColCount(stops + STORE_FIRST_COLUMN);
    table.setFixedRows(STORE_FIRST_ROW);
    table.setFixedCols(STORE_FIRST_COLUMN);
    for (int t = 0; t < trips; ++t) {
        // Every stop column starts as "-1", including stops outside the trip, which keep it.
        for (int s = 0; s < stops; ++s)
            SetCell(t, s, "-1");
        // Column 0 holds the departure at the first stop as hh:mm.
        table.setCell(0, STORE_FIRST_ROW + t, IntToTime(TIME_AS_HHMM, Mlt(t)));
        const int first = qdb_trip_nml(reference_, t);
        // "-3" marks the first stop only when its index lies inside the stop columns.
        if (first >= 0 && first < stops)
            SetCell(t, first, "-3");
    }
    // Heading row: stop short names from column STORE_FIRST_COLUMN, then columns 0 to 2 are
    // labelled MLT, TTTA and TTTT.
    for (int s = 0; s < stops; ++s)
        table.setCell(STORE_FIRST_COLUMN + s, 0, Text(qdb_module_short_name(reference_, s)));
    table.setCell(0, 0, "MLT");
    for (int kind = 0; kind <= TTT_LAST; ++kind)
        table.setCell(1 + kind, 0, TttName(kind));
    // One boundary flag per stored trip; SetBoundary and Boundary index it by trip, so Reset must
    // have run after the reference changed.
    periodBoundary_.assign(static_cast<std::size_t>(trips), false);
    ClearBoundaries();
    // With no TTT section recorded, the next SetTTT for any real section empties both TTT columns
    // first.
    TTTFromStop = TTTToStop = -1;
}

void PassingMomentsStore::ClearBoundaries()
{
    std::fill(periodBoundary_.begin(), periodBoundary_.end(), false);
    // Trip 0 always begins a period; an empty store keeps an empty vector.
    if (!periodBoundary_.empty())
        periodBoundary_[0] = true;
}

int PassingMomentsStore::Nth() const
{
    AssertCheck(reference_ != nullptr, "handle != NULL", "TFormPassingMoments::Nth", __FILE__, __LINE__);
    return std::min(std::max(qdb_nth(reference_), 0), MAX_STORE_TRIPS);
}

// Soft check returning false rather than asserting without a reference; fromStop may equal toStop
// for a single stop, e.g. a trip running stops 2..9 passes (t,3,5) but not (t,1,5).
bool PassingMomentsStore::CheckTrip(int trip, int fromStop, int toStop) const
{
    return reference_ && trip >= 0 && trip < Nth() && fromStop <= toStop &&
           qdb_trip_nml(reference_, trip) <= fromStop && qdb_trip_nmh(reference_, trip) >= toStop;
}

int PassingMomentsStore::Mlt(int trip) const
{
    AssertCheck(reference_ && trip >= 0 && trip < Nth(), "(Trip >= 0) && (Trip < qdb_nth (handle))",
                "TFormPassingMoments::Mlt", __FILE__, __LINE__);
    const int departure = qdb_stop_mlt(reference_, trip, qdb_trip_nml(reference_, trip));
    // Any negative departure from qdb is reported as -1.
    return departure < 0 ? -1 : departure;
}

std::string PassingMomentsStore::TttName(int kind)
{
    AssertCheck(kind >= 0 && kind <= TTT_LAST, "(Kind >= 0) && (Kind <= TTT_LAST)", "TFormPassingMoments::TttName",
                __FILE__, __LINE__);
    // After the assertion only kinds 0 and 1 remain: 0 is "TTTA", 1 "TTTT".
    return kind == 0 ? "TTTA" : "TTTT";
}

void PassingMomentsStore::AssertTime(int time, const char *where) const
{
    // 30 * 3600 = 108000 seconds, the longest time accepted.
    AssertCheck(time == QDB_NO_VALUE || (time >= 0 && time <= MAX_STORED_TIME),
                "(Time == QDB_NO_VALUE) || ((Time >= 0) && (Time <= 30 * 3600))", where, __FILE__, __LINE__);
}

void PassingMomentsStore::SetTTT(int kind, int trip, int fromStop, int toStop, int time)
{
    const char *where = "TFormPassingMoments::SetTTT";
    AssertCheck(kind >= 0 && kind <= TTT_LAST, "(Kind >= 0) && (Kind <= TTT_LAST)", where, __FILE__, __LINE__);
    AssertCheck(CheckTrip(trip, fromStop, toStop), "CheckTrip (Trip, FromStop, ToStop)", where, __FILE__, __LINE__);
    AssertTime(time, where);
    // TTT columns always belong to one section: choosing another section empties them for every
    // trip, while the same section keeps the other trips' values.
    if (fromStop != TTTFromStop || toStop != TTTToStop) {
        for (int t = 0; t < Nth(); ++t)
            for (int k = 0; k <= TTT_LAST; ++k)
                table.setCell(1 + k, STORE_FIRST_ROW + t, std::string());
        TTTFromStop = fromStop;
        TTTToStop = toStop;
    }
    // Stored as plain seconds; the export formats it as m:ss.
    table.setCell(1 + kind, STORE_FIRST_ROW + trip, std::to_string(time));
}

void PassingMomentsStore::SetTrajectTime(int trip, int fromStop, int toStop, int time)
{
    AssertCheck(CheckTrip(trip, fromStop, toStop), "CheckTrip (Trip, FromStop, ToStop)",
                "TFormPassingMoments::SetTrajectTime", __FILE__, __LINE__);
    const int first = qdb_trip_nml(reference_, trip);
    const int last = qdb_trip_nmh(reference_, trip);
    // Read before toStop is overwritten, to learn whether toStop lay inside a longer section.
    const std::string old = Cell(trip, toStop);
    // Walking back from fromStop, inner stops of an earlier section are freed until a non "-2"
    // cell or the trip's first stop.
    for (int s = fromStop - 1; s >= first && Cell(trip, s) == "-2"; --s)
        SetCell(trip, s, "-1");
    for (int s = fromStop + 1; s < toStop; ++s)
        SetCell(trip, s, "-2");
    SetCell(trip, toStop, std::to_string(time));
    // E.g. old section 2..6 (3,4,5 "-2", 6 = 200), new section 1..4 with 80: stops 2 and 3 become
    // "-2", stop 4 "80", stop 5 goes back to "-1" and stop 6 keeps "200".
    if (old == "-2")
        for (int s = toStop + 1; s <= last && Cell(trip, s) == "-2"; ++s)
            SetCell(trip, s, "-1");
}

void PassingMomentsStore::CopyTimes(int fromTrip, int toTrip, int fromStop, int toStop)
{
    const char *where = "TFormPassingMoments::CopyTimes";
    AssertCheck(CheckTrip(fromTrip, fromStop, toStop), "CheckTrip (FromTrip, FromStop, ToStop)", where, __FILE__,
                __LINE__);
    AssertCheck(CheckTrip(toTrip, fromStop, toStop), "CheckTrip (ToTrip, FromStop, ToStop)", where, __FILE__,
                __LINE__);
    // When toTrip's fromStop lies inside a section, that section's inner stops before it are freed
    // first, as in SetTrajectTime.
    if (Cell(toTrip, fromStop) == "-2") {
        const int first = qdb_trip_nml(reference_, toTrip);
        for (int s = fromStop - 1; s >= first && Cell(toTrip, s) == "-2"; --s)
            SetCell(toTrip, s, "-1");
    }
    // Cells are copied verbatim, codes included, so fromTrip's section layout over the range is
    // reproduced.
    for (int s = fromStop; s <= toStop; ++s)
        SetCell(toTrip, s, Cell(fromTrip, s));
}

void PassingMomentsStore::SetModuleTime(int trip, int stop, int time)
{
    const char *where = "TFormPassingMoments::SetModuleTime";
    AssertCheck(CheckTrip(trip, stop, stop), "CheckTrip (Trip, Stop, Stop)", where, __FILE__, __LINE__);
    AssertTime(time, where);
    // Writes one cell only; neighbouring "-2" codes are not adjusted.
    SetCell(trip, stop, std::to_string(time));
}

int PassingMomentsStore::ModuleTime(int trip, int stop) const
{
    if (!CheckTrip(trip, stop, stop))
        return -1;
    // Codes come back as their numbers ("-2" gives -2, "-3" gives -3); only text that is not a
    // number gives -1.
    return CellNumber(Cell(trip, stop)).value_or(-1);
}

void PassingMomentsStore::SetBoundary(int trip, bool value)
{
    AssertCheck(reference_ && trip >= 0 && trip < Nth(), "(Trip >= 0) && (Trip < qdb_nth (handle))",
                "TFormPassingMoments::SetBoundary", __FILE__, __LINE__);
    // The index is in range because the assertion checks against Nth, and Reset sizes the vector
    // to Nth.
    periodBoundary_[static_cast<std::size_t>(trip)] = value;
}

bool PassingMomentsStore::Boundary(int trip, int otherTrip, int stop) const
{
    const char *where = "TFormPassingMoments::Boundary";
    AssertCheck(trip >= 0, "Trip >= 0", where, __FILE__, __LINE__);
    AssertCheck(reference_ && trip < Nth(), "Trip < qdb_nth (handle)", where, __FILE__, __LINE__);
    // An explicit flag wins over the cell comparison.
    if (periodBoundary_[static_cast<std::size_t>(trip)])
        return true;
    if (otherTrip < 0 || otherTrip >= Nth() || stop < 0 || stop >= qdb_nmh(reference_))
        return true;
    // Cells compare as text, so "120" equals "120" while "-1" and "-2" differ.
    return Cell(trip, stop) != Cell(otherTrip, stop);
}

int PassingMomentsStore::TrajectTime(int trip, int fromStop, int toStop) const
{
    AssertCheck(CheckTrip(trip, fromStop, toStop), "CheckTrip (Trip, FromStop, ToStop)",
                "TFormPassingMoments::TrajectTime", __FILE__, __LINE__);
    // A section must begin where one ends (or at the trip's first stop).
    if (Cell(trip, fromStop) < "0" && fromStop != qdb_trip_nml(reference_, trip))
        return -1;
    // Before this, fromStop must hold a time: any code starts with '-', which sorts below "0" in
    // ASCII, and is accepted only at the trip's first stop.
    int sum = 0;
    for (int s = fromStop + 1; s <= toStop; ++s) {
        const std::optional<int> value = CellNumber(Cell(trip, s));
        // "-1", "-3" or a non-number inside the range gives -1.
        if (!value || *value == STORE_NO_TIME || *value < STORE_INSIDE_SECTION)
            return -1;
        // E.g. cells 3 "-2", 4 "150", 5 "60": TrajectTime(t,2,5) = 210, but (t,2,3) is -1 because
        // it ends inside a section.
        if (*value == STORE_INSIDE_SECTION) {
            if (s == toStop)
                return -1;
            continue;
        }
        sum += *value;
    }
    return sum;
}

std::string PassingMomentsStore::ExportFileName() const
{
    AssertCheck(reference_ != nullptr, "handle != NULL",
                "TFormPassingMoments::ItemExportHomogeneousPeriodsAndDrivingTimesClick", __FILE__, __LINE__);
    char name[40];
    // "%*.*s" with 8, 8 right-aligns and truncates each ID to 8 characters: line "12", route "A"
    // gives "      12       A.txt", then "______12_______A.txt".
    std::snprintf(name, sizeof name, "%*.*s%*.*s.txt", 8, 8, Text(qdb_line_ID(reference_)).c_str(), 8, 8,
                  Text(qdb_route_ID(reference_)).c_str());
    std::string text = name;
    for (char &c : text)
        if (c == ' ')
            c = '_';
    return text;
}

std::string PassingMomentsStore::ExportText() const
{
    AssertCheck(reference_ != nullptr, "handle != NULL", "TFormPassingMoments::SaveToFile", __FILE__, __LINE__);
    const int stops = qdb_nmh(reference_);
    std::string out;
    out += "Company\t" + Text(qdb_company_name(reference_)) + "\n";
    out += "Line\t" + Text(qdb_line_ID(reference_)) + "\n";
    out += "Route\t" + Text(qdb_route_ID(reference_)) + "\n";
    // Stops are numbered from 1 in the export.
    out += "From stop\t1\t" + Text(qdb_module_name(reference_, 0)) + "\n";
    out += "To stop\t" + std::to_string(stops) + "\t" + Text(qdb_module_name(reference_, stops - 1)) + "\n";
    // The MLT heading names the first stop; stop columns start at stop 1 because a section time
    // belongs to the stop where the section ends.
    out += "MLT[" + Text(qdb_module_short_name(reference_, 0)) + "]\t";
    for (int kind = 0; kind <= TTT_LAST; ++kind)
        out += TttName(kind) + "\t";
    for (int s = 1; s < stops; ++s)
        out += Text(qdb_module_short_name(reference_, s)) + (s == stops - 1 ? "\n" : "\t");
    for (int t = 0; t < Nth(); ++t) {
        out += table.cell(0, STORE_FIRST_ROW + t) + " \t";
        for (int kind = 0; kind <= TTT_LAST; ++kind) {
            const std::string &ttt = table.cell(1 + kind, STORE_FIRST_ROW + t);
            // In a TTT cell "-1" is left empty, "-2" becomes "-", and any other value is shown as
            // m:ss.
            out += (ttt == "-1" ? std::string() : ttt == "-2" ? std::string("-") : IntToTime(TIME_AS_MMSS, ttt)) + "\t";
        }
        const int first = qdb_trip_nml(reference_, t);
        const int last = qdb_trip_nmh(reference_, t);
        // A trip of the same period: its times are not repeated.
        bool same = t > 0;
        for (int s = first + 1; same && s <= last; ++s)
            same = Cell(t, s) == Cell(t - 1, s);
        if (same || last < 1) {
            out += "\n";
            continue;
        }
        // Output starts at stop 1, not at the trip's first stop, so columns line up with the
        // heading; the line ends at the trip's last stop.
        for (int s = 1; s <= last; ++s) {
            const std::string &cell = Cell(t, s);
            // The first-stop code is printed as a zero time, "-2" as an arrow, and "-1" as empty.
            const std::string text = cell == "-3"   ? std::string("0:00")
                                     : cell == "-2" ? std::string("->")
                                     : cell == "-1" ? std::string()
                                                    : IntToTime(TIME_AS_MMSS, cell);
            out += text + (s == last ? "\n" : "\t");
        }
    }
    return out;
}

bool PassingMomentsStore::SaveToFile(const std::string &fileName) const
{
    const char *where = "TFormPassingMoments::SaveToFile";
    // The text is built completely before any file is touched.
    const std::string text = ExportText();
    // A new file beside the old one replaces it once complete; on any
    // failure it goes and the old file stays.
    Db_temporary_file temporary;
    if (const int error = temporary.create((fileName + ".tmp").c_str(), fileName.c_str()); error != 0) {
        ShowError(ENVIRONMENT_ERROR, BOX_OK, where, "Cannot open file \"%s\": %s", fileName.c_str(),
                  std::strerror(error));
        return false;
    }
    // errno is cleared so that a short write that sets no errno is reported as EIO.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), temporary.stream()) != text.size()) {
        const int error = errno != 0 ? errno : EIO;
        ShowError(ENVIRONMENT_ERROR, BOX_OK, "WriteError", "Cannot write file \"%s\" failed: %s", fileName.c_str(),
                  std::strerror(error));
        return false;
    }
    // Closing can still fail while writing out buffered data, so its error is reported like a
    // write error.
    if (const int error = temporary.close(); error != 0) {
        ShowError(ENVIRONMENT_ERROR, BOX_OK, where, "Error closing file \"%s\": %s", fileName.c_str(),
                  std::strerror(error));
        return false;
    }
    if (const int error = temporary.replace(fileName.c_str()); error != 0) {
        ShowError(ENVIRONMENT_ERROR, BOX_OK, "WriteError", "Cannot write file \"%s\" failed: %s", fileName.c_str(),
                  std::strerror(error));
        return false;
    }
    return true;
}

void PassingMomentsStore::DrawGraph(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                                    int bottomMargin, int height, const StoreView &view)
{
    // Nothing is drawn while Collecting is set, and nothing without a reference.
    if (Collecting || !reference_)
        return;
    const int stops = qdb_nmh(reference_);
    const int trips = Nth();
    const scalekind stopKind = KIND_STOPS | (view.proportionalStops ? SPACING_BY_DISTANCE : 0);
    scalekind tripKind = KIND_TRIPS;
    float tripLow = 0, tripHigh = static_cast<float>(trips);
    // With no trips, or without proportional spacing, the trip axis runs over the trip indexes
    // 0..trips.
    if (view.proportionalTrips && trips > 0) {
        tripKind = KIND_TRIPS_BY_DEPARTURE;
        tripLow = static_cast<float>(Mlt(0));
        tripHigh = static_cast<float>(Mlt(trips - 1));
    }
    FitTextFont(canvas, "", -1, -1);
    // The previous scale is destroyed before its replacement is built; Graph() returns the latest
    // one.
    graph_.reset();
    graph_ = std::make_unique<scaleinfo>(canvas, reference_, CanvasSize{width, height}, onScreen, stopKind, 0.0f,
                                         static_cast<float>(stops - 1), "", 0, 0, 0, "", left, width - rightMargin, 0,
                                         view.horizontalZoom, tripKind, tripLow, tripHigh, "", 0, 0, 0, "",
                                         height - bottomMargin, top, 0, view.verticalZoom, "", nullptr);
    scaleinfo &graph = *graph_;
    SetThickPen(canvas);
    for (int t = trips - 1; t >= 0; --t) {
        const int first = qdb_trip_nml(reference_, t);
        const int last = qdb_trip_nmh(reference_, t);
        const int y = graph.topix(2, static_cast<float>(t));
        // Each segment runs from the previous stop to stop s, so a trip is drawn from its first to
        // its last stop.
        for (int s = first + 1; s <= last; ++s) {
            const std::string &cell = Cell(t, s);
            // Red for no time; aqua inside a section or for a time that ends a longer section
            // (previous cell "-2"); green otherwise.
            if (cell == "-1")
                canvas.pen.colour = clRed;
            else if (cell == "-2" || (CellNumber(cell).value_or(-1) >= 0 && Cell(t, s - 1) == "-2"))
                canvas.pen.colour = clAqua;
            else
                canvas.pen.colour = clGreen;
            canvas.moveTo(graph.topix(0, static_cast<float>(s - 1)), y);
            canvas.lineTo(graph.topix(0, static_cast<float>(s)), y);
        }
    }
    SetThinPen(canvas);
}

void StoreCellLook(const TextTable &table, int col, int row, bool timesAsMMSS, CellLook &look)
{
    // Heading row and columns left of the stops keep the shared look.
    if (col < STORE_FIRST_COLUMN || row < STORE_FIRST_ROW)
        return;
    const std::string &cell = table.cell(col, row);
    const std::optional<int> number = CellNumber(cell);
    if (!number) // not a code: shown as it is
        return;
    if (*number >= 0) {
        look.text = IntToTime(timesAsMMSS ? TIME_AS_MMSS : TIME_AS_SECONDS, *number);
        // The cell to the left is the previous stop, so a time ending a longer section is aqua.
        if (table.cell(col - 1, row) == "-2")
            look.colour = clAqua;
        return;
    }
    // Codes show as empty cells; "-3" keeps the shared colour.
    look.text.clear();
    if (*number == STORE_NO_TIME)
        look.colour = clRed;
    else if (*number == STORE_INSIDE_SECTION)
        look.colour = clAqua;
}

std::string PassingMomentsStore::Cell(int trip, int stop) const
{
    // Trip t, stop s maps to column STORE_FIRST_COLUMN + s, row STORE_FIRST_ROW + t, e.g. trip 0
    // stop 0 is (3, 1).
    return table.cell(STORE_FIRST_COLUMN + stop, STORE_FIRST_ROW + trip);
}

void PassingMomentsStore::SetCell(int trip, int stop, std::string text)
{
    table.setCell(STORE_FIRST_COLUMN + stop, STORE_FIRST_ROW + trip, std::move(text));
}
