/*
 * Round-trip checks for the program's file readers: each Check function loads one input file,
 * writes it back into a scratch folder, reads the result again, and returns an empty string when
 * all matches or a one-line description of the first trouble found. CheckForFolder picks the check
 * from a folder name. The db and base-file checks also hold the global db_items_walked counter to
 * a budget of WORK_PER_BYTE per input byte. Every save must leave no temporary file beside its
 * target. Base files are also compared accessor by accessor against the span-returning calls, and
 * against a brute-force search for the balancing divisor.
 */
#include "LoaderChecks.h"

#include "dbfiles/dbfiles.h"
#include "dbfiles/dbfilesInt.h"
#include "dbfiles/dbfilesReplace.h"
#include "dbfiles/qdb.h"
#include "dbfiles/qdbInt.h"
#include "graphs/MapIni.h"
#include "reports/FieldSet.h"
#include "reports/ReportDefinition.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace loadercheck {

namespace {

// Deleter, so that a loaded db is closed with db_close on every early return of the checks.
struct DbCloser {
    void operator()(Db_state *db) const { db_close(db); }
};
using DbPtr = std::unique_ptr<Db_state, DbCloser>;
// The same for a day, closed with qdb_close.
struct DayCloser {
    void operator()(day *d) const { qdb_close(d); }
};
using DayPtr = std::unique_ptr<day, DayCloser>;

// The whole file as raw bytes; a file that cannot be opened yields an empty string, which callers
// compare like any other content.
std::string ReadBytes(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates or truncates the file; false when opening, writing or flushing failed, because a failed
// stream stays failed through flush.
bool WriteBytes(const fs::path &file, const std::string &bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

// The budget counts 64 extra bytes, so even an empty file gets some work. Example: a 1000-byte
// file allows WORK_PER_BYTE * 1064 items. An unreadable size counts as 0, giving WORK_PER_BYTE *
// 64.
uint64_t WorkAllowed(const fs::path &file)
{
    std::error_code error;
    uintmax_t size = fs::file_size(file, error);
    return WORK_PER_BYTE * ((error ? 0 : static_cast<uint64_t>(size)) + 64);
}

// A failure's message must say who failed: "<operation>: text".
std::string MessageTrouble(const char *message, const char *operation)
{
    // The message must begin with the operation and carry more text after it. With operation
    // "db_load: ", a message of just "db_load: " fails, and so does one starting with anything
    // else.
    if (std::strncmp(message, operation, std::strlen(operation)) != 0 || std::strlen(message) <= std::strlen(operation))
        return std::string("refused without a proper message: \"") + message + "\"";
    return "";
}

// A reader's refusal must name the file.
std::string RefusalTrouble(const std::string &message, const fs::path &file)
{
    // A plain substring search for the path exactly as it was passed in.
    return message.find(file.string()) == std::string::npos ? "refused without naming the file: " + message : "";
}

// A save of saved, failed or not, must leave no temporary file beside it.
std::string LeftoverTrouble(const fs::path &saved)
{
    // Directory errors are swallowed: an unreadable folder gives an end iterator, so no leftover
    // is reported.
    std::error_code error;
    const std::string tempname = saved.filename().string() + ".tmp";
    // Each entry's name is handed to db_is_temporary_name with "<saved name>.tmp"; the first match
    // is reported.
    for (const auto &entry : fs::directory_iterator(saved.parent_path(), error))
        if (db_is_temporary_name(entry.path().filename().string(), tempname))
            return "a save left the temporary file " + entry.path().string();
    return "";
}

// ---- db files ----

std::string *dump_text = nullptr;
// dump_text and dump_limit are set only while DumpOf runs; CollectDump dereferences dump_text, so
// it may only be called from within DumpOf.
size_t dump_limit = 0;
void CollectDump(const char *text)
{
    // Appends while the text is at most the limit, so the last chunk can overshoot it; DumpOf
    // detects that overshoot rather than cutting the text.
    if (dump_text->size() <= dump_limit)
        *dump_text += text;
}

// The dump of every item with every flag but the hexadecimal bytes of the
// whole value (a cut name's bytes beyond its NUL are not kept by a save).
std::string DumpOf(Db_handle db, uint64_t limit, std::string *trouble)
{
    std::string text;
    // CollectDump receives only the text, so the target string is passed through the globals and
    // cleared again after the walk.
    dump_text = &text;
    dump_limit = static_cast<size_t>(limit);
    db_print_sub_tree(db, 0, DB_PRINT_INDEXLIST | DB_PRINT_KIND | DB_PRINT_NAME | DB_PRINT_FORMAT | DB_PRINT_VALUE,
                      nullptr, CollectDump);
    dump_text = nullptr;
    if (text.size() > limit)
        *trouble = "the dump grew beyond " + std::to_string(limit) + " bytes";
    return text;
}

// ---- Base files ----

std::string Text(const char *text) { return text != nullptr ? "\"" + std::string(text) + "\"" : "(null)"; }

// Every value the day gives through its accessors, in file order, as text.
std::string DayText(Qdb_handle d)
{
    // The text is only ever compared, so its layout matters only in being the same for equal days.
    std::ostringstream out;
    // Floats by their bits, so that signed zeros compare too; every NaN is a
    // missing value, whatever its bits (a save writes it as "nan").
    auto bits = [](float f) { return std::isnan(f) ? std::string("nan") : std::to_string(std::bit_cast<uint32_t>(f)); };
    // qdb_noh with kinds 2 and 3 gives the counts for the beacon-code row and the object row
    // below.
    const int nmh = qdb_nmh(d), nth = qdb_nth(d), nbh = qdb_noh(d, 2);
    // Strings go through Text, so a null pointer ("(null)") and an empty string stay
    // distinguishable.
    out << Text(qdb_company_name(d)) << Text(qdb_line_ID(d)) << Text(qdb_route_ID(d)) << " " << qdb_date(d) << " "
        << nth << " " << nmh << " " << nbh << "\n";
    for (int m = 0; m < nmh; ++m)
        out << qdb_module_company_code(d, m) << " " << qdb_module_distance(d, m) << " "
            << std::bit_cast<uint64_t>(qdb_module_EW(d, m)) << " " << std::bit_cast<uint64_t>(qdb_module_NS(d, m))
            << " " << bits(qdb_module_X(d, m)) << " " << bits(qdb_module_Y(d, m)) << " "
            << bits(qdb_module_radius(d, m)) << Text(qdb_module_name(d, m)) << Text(qdb_module_short_name(d, m))
            << "\n";
    for (int b = 0; b < nbh; ++b)
        out << qdb_beacon_code(d, b) << " ";
    for (int object = 0; object < qdb_noh(d, 3); ++object)
        out << qdb_object_kind(d, object, 3) << "/" << qdb_object_rank(d, object, 3) << "/"
            << qdb_object_distance(d, object, 3) << " ";
    out << "\n";
    for (int t = 0; t < nth; ++t) {
        out << qdb_trip_company_code(d, t) << " " << qdb_trip_shift(d, t) << " " << qdb_trip_driver_id(d, t) << " "
            << qdb_trip_vehicle_id(d, t) << " " << qdb_trip_observed_shift(d, t) << " "
            << qdb_trip_vehicle_max_load(d, t) << " " << qdb_trip_source_begin_odo(d, t) << " "
            << qdb_trip_source_end_odo(d, t) << " " << qdb_trip_source_begin_time(d, t) << " "
            << qdb_trip_source_end_time(d, t) << Text(qdb_trip_source_filename(d, t));
        // The four trip flags, 0 to 3, each followed by its comment.
        for (int flag = 0; flag < 4; ++flag)
            out << " " << qdb_trip_flag(d, t, flag) << Text(qdb_trip_flag_comment(d, t, flag));
        const int first = qdb_trip_nml(d, t), last = qdb_trip_nmh(d, t);
        out << " | " << first << ".." << last;
        // The loop condition bounds the range: a negative first, or modules past last or past the
        // module count, print nothing, so a damaged trip never reaches the stop accessors out of
        // range.
        for (int m = first; m >= 0 && m <= last && m < nmh; ++m)
            out << " " << qdb_stop_mat(d, t, m) << "," << qdb_stop_mlt(d, t, m) << "," << qdb_stop_maa(d, t, m) << ","
                << qdb_stop_mla(d, t, m) << "," << qdb_stop_tsa(d, t, m) << "," << qdb_stop_tdsa(d, t, m) << ","
                << qdb_stop_tcsa(d, t, m) << "," << qdb_stop_tdma(d, t, m) << "," << qdb_stop_tcma(d, t, m) << ","
                << qdb_stop_npaa(d, t, m, 0) << "," << qdb_stop_npba(d, t, m, 0) << "," << qdb_stop_npa(d, t, m, 0);
        out << " |";
        for (int b = 0; b < nbh; ++b)
            out << " " << qdb_beacon_mpma(d, t, b);
        out << "\n";
    }
    const int members = qdb_virtual_count(d);
    out << members << " members\n";
    for (int r = 0; r < members; ++r) {
        out << Text(qdb_virtual_line_ID(d, r)) << Text(qdb_virtual_route_ID(d, r)) << Text(qdb_virtual_basedir(d, r))
            << " " << qdb_virtual_nml(d, r) << " " << qdb_virtual_nmh(d, r) << " " << qdb_virtual_offset(d, r) << " "
            << qdb_virtual_from_date(d, r) << " " << qdb_virtual_until_date(d, r) << " "
            << qdb_virtual_from_time(d, r) << " " << qdb_virtual_until_time(d, r) << " ";
        // The seven weekday flags, 0 to 6, printed with no separator.
        for (int w = 0; w < 7; ++w)
            out << qdb_virtual_timetable_day_flag(d, r, w);
        out << "\n";
    }
    return out.str();
}

// What sorting and the derived values give: extrapolated times, balanced
// counts, times at the modules' positions. Only for reading them all.
std::string DerivedText(Qdb_handle d)
{
    std::ostringstream out;
    const int nmh = qdb_nmh(d), nth = qdb_nth(d);
    for (int t = 0; t < nth; ++t) {
        for (int m = 0; m < nmh; ++m) {
            out << qdb_stop_mate(d, t, m) << ",";
            const int position = qdb_module_distance(d, m);
            // Times taken at the module's distance, through the distance accessors rather than the
            // stop index.
            out << qdb_distance_mpt(d, t, position) << "," << qdb_distance_mpa(d, t, position) << ",";
            out << qdb_stop_npa(d, t, m, 1) << " ";
        }
        out << "\n";
    }
    return out.str();
}

// A trip's balanced counts handed out at once (qdb_trip_balanced_counts) are
// what the balanced accessors give, or refused as they refuse; "" when so.
std::string BalancedCountsTrouble(Qdb_handle d, int t)
{
    const std::string trip = "the balanced counts of trip " + std::to_string(t);
    qdb_balanced_span counts;
    // A nonzero result is a refusal code that the single-value accessors must echo negated.
    const int refused = qdb_trip_balanced_counts(d, t, &counts);
    const int first = qdb_trip_nml(d, t), last = qdb_trip_nmh(d, t);
    if (refused != 0) {
        // With refused = 3, every accessor from first to last must give -3, and the load accessor
        // also at last + 1, the position after the last stop.
        for (int m = first; m <= last + 1; ++m)
            if (qdb_stop_npa(d, t, m, 1) != -refused ||
                (m <= last && (qdb_stop_npaa(d, t, m, 1) != -refused || qdb_stop_npba(d, t, m, 1) != -refused)))
                return trip + " are refused (" + std::to_string(refused) + ") but not by the accessors at module " +
                       std::to_string(m);
        return "";
    }
    if (counts.first != first || counts.last != last)
        return trip + " cover other modules than the trip";
    for (int m = first; m <= last; ++m) {
        // at takes the module number, not an index from zero.
        const adjustedpassengerinfo &record = counts.at(m);
        if (record.alightings != qdb_stop_npaa(d, t, m, 1) || record.boardings != qdb_stop_npba(d, t, m, 1) ||
            record.load != qdb_stop_npa(d, t, m, 1))
            return trip + " differ from the accessors at module " + std::to_string(m);
    }
    // The load after the last stop has no record of its own; the accessor gives it at last + 1.
    if (counts.load_after != qdb_stop_npa(d, t, last + 1, 1))
        return trip + " give another load after the last stop than the accessor";
    return "";
}

// A trip's stop records handed out at once (qdb_trip_stops) hold what the
// checked accessors give one value at a time, and its balanced counts and
// passing times at the beacons too; "" when they do for every trip.
std::string StopRecordsTrouble(Qdb_handle d)
{
    const int nth = qdb_nth(d);
    for (int t = 0; t < nth; ++t) {
        qdb_stop_span stops;
        if (qdb_trip_stops(d, t, &stops) != 0)
            return "the stop records of trip " + std::to_string(t) + " are refused: " + qdb_error_message;
        if (stops.first != qdb_trip_nml(d, t) || stops.last != qdb_trip_nmh(d, t))
            return "the stop records of trip " + std::to_string(t) + " cover other modules than the trip";
        for (int m = stops.first; m <= stops.last; ++m) {
            const stopinfo &s = stops.at(m);
            // Both arrays list the same twelve fields in the same order, so std::equal compares
            // field by field; reordering one list alone would report false differences.
            const int read[] = {s.MAT, s.MLT, s.MAA, s.MLA, s.TSA, s.TDSA, s.TCSA, s.TDMA, s.TCMA, s.NPAA, s.NPBA, s.NPA};
            const int given[] = {qdb_stop_mat(d, t, m),     qdb_stop_mlt(d, t, m),     qdb_stop_maa(d, t, m),
                                 qdb_stop_mla(d, t, m),     qdb_stop_tsa(d, t, m),     qdb_stop_tdsa(d, t, m),
                                 qdb_stop_tcsa(d, t, m),    qdb_stop_tdma(d, t, m),    qdb_stop_tcma(d, t, m),
                                 qdb_stop_npaa(d, t, m, 0), qdb_stop_npba(d, t, m, 0), qdb_stop_npa(d, t, m, 0)};
            if (!std::equal(std::begin(read), std::end(read), std::begin(given)))
                return "the stop records of trip " + std::to_string(t) + " differ from the accessors at module " +
                       std::to_string(m);
        }
        // Balanced counts and the balancing divisor are checked per trip, inside the same loop.
        if (std::string trouble = BalancedCountsTrouble(d, t); !trouble.empty())
            return trouble;
        if (std::string trouble = BalancingDivisorTrouble(d, t); !trouble.empty())
            return trouble;
        qdb_beacon_span beacons;
        if (qdb_trip_beacons(d, t, &beacons) != 0)
            return "the passing times of trip " + std::to_string(t) + " are refused: " + qdb_error_message;
        // The span must have one slot per beacon of the day, a count within 0..beacons, and
        // records that are null exactly when the count is 0.
        if (beacons.beacons != qdb_noh(d, QDB_BEACON) || beacons.count < 0 || beacons.count > beacons.beacons ||
            (beacons.records == nullptr) != (beacons.count == 0))
            return "the passing times of trip " + std::to_string(t) + " cover other beacons than the day";
        for (int b = 0; b < beacons.beacons; ++b)
            if (beacons.mpma(b) != qdb_beacon_mpma(d, t, b))
                return "the passing times of trip " + std::to_string(t) + " differ from the accessor at beacon " +
                       std::to_string(b);
    }
    return "";
}

} // namespace

int64_t EveryDivisorTried(const std::vector<int64_t> &terms, int64_t largest, int64_t rest)
{
    // Counts down, so the first divisor that works is the largest one. Example: terms {5, 3},
    // largest 5, rest 3: 5 and 4 give 1 share, 3 gives 2, and 2 gives 2 + 1 = 3, so the result is
    // 2.
    for (int64_t divisor = largest; divisor >= 1; --divisor) {
        int64_t shares = 0;
        for (int64_t term : terms)
            shares += term / divisor;
        if (shares >= rest)
            return divisor;
    }
    // 0 when no divisor reaches rest, including when largest is below 1.
    return 0;
}

std::string BalancingDivisorTrouble(Qdb_handle d, int t)
{
    qdb_trip_ref ref;
    // Trips that are unreadable or lack counted passengers are not balanced, so there is nothing
    // to compare.
    if (!qdb_get_trip(d, t, &ref) || !ref.trip->flags[QDB_VEHICLE_COUNTED_PASSENGERS])
        return "";
    const qdb_trip &trip = *ref.trip;
    // f is clamped into 0..l; a negative l clamps f to 0 and then returns at the next check.
    const int l = trip.last_stop, f = std::clamp<int>(trip.first_stop, 0, std::max(l, 0));
    if (l < 0 || static_cast<size_t>(l) >= trip.stops.size())
        return "";
    // The terms as the balancing states them: the boardings before and the
    // alightings after every stretch, a missing count as -1 (at the first
    // stop's alightings as 0); the largest leaves the first stop's
    // alightings out.
    const auto at = [&trip](int s) -> const stopinfo & { return trip.stops[static_cast<size_t>(s)]; };
    const auto or_zero = [](int64_t count) -> int64_t { return count == -1 ? 0 : count; };
    std::vector<int64_t> terms;
    // Example: inherited missing (-1, taken as 0), bequeathed 0, boardings 4 at stop 0, alightings
    // 1 at stop 1, boardings 2 at stop 1, alightings 3 at stop 2: difference = (4 - 1) + (2 - 3) =
    // 2.
    int64_t difference = or_zero(trip.inherited) - or_zero(trip.bequeathed), largest = 0;
    for (int s = f; s < l; ++s) {
        const int64_t alighting = s == f ? or_zero(at(s).NPAA) : at(s).NPAA;
        terms.push_back(at(s).NPBA);
        terms.push_back(alighting);
        difference += at(s).NPBA - at(s + 1).NPAA;
        largest = std::max<int64_t>(largest, at(s).NPBA);
        if (s > f)
            largest = std::max(largest, alighting);
    }
    // Counts that already balance need no divisor.
    if (difference == 0)
        return "";
    const int64_t rest = std::llabs(difference);
    // The library's search and the brute force get the same terms, largest and rest, so any
    // disagreement lies in the search itself.
    const int64_t found = qdb_balancing_divisor(terms.data(), terms.size(), largest, rest);
    const int64_t tried = EveryDivisorTried(terms, largest, rest);
    if (found != tried)
        return "the balancing of trip " + std::to_string(t) + " finds divisor " + std::to_string(found) +
               ", trying every one finds " + std::to_string(tried);
    return "";
}

std::string CheckDbFile(const fs::path &file, const fs::path &scratch)
{
    std::error_code error;
    // Creation errors are ignored; a missing scratch folder surfaces later as a failed save.
    fs::create_directories(scratch, error);
    const uint64_t allowed = WorkAllowed(file);
    const uint64_t walked_before = db_items_walked;
    // walked_before is read before the load, so the budget covers load, both dumps, save, reload
    // and the copies.
    DbPtr db(db_load(file.c_str()));
    if (!db)
        return MessageTrouble(db_error_message, "db_load: ");
    std::string trouble;
    // The dump may take 64 bytes of text per allowed item.
    const std::string dump = DumpOf(db.get(), 64 * allowed, &trouble);
    if (!trouble.empty())
        return trouble;

    // Saved as loaded, through a temporary file: the same items and values.
    const fs::path saved = scratch / "saved.db";
    const fs::path temporary = scratch / "saved.db.tmp";
    // Renamed first, then saved to the temporary path; the check loads saved next, so the save
    // must end with the data there.
    if (db_rename(db.get(), saved.c_str()) != 0 || db_save(db.get(), temporary.c_str()) != 0)
        return std::string("a loaded db does not save: ") + db_error_message;
    if (std::string left = LeftoverTrouble(saved); !left.empty())
        return left;
    DbPtr again(db_load(saved.c_str()));
    if (!again)
        return std::string("the saved db does not load: ") + db_error_message;
    // The trouble this second dump may set is not read; only the text comparison decides.
    if (DumpOf(again.get(), 64 * allowed, &trouble) != dump)
        return "the saved db differs from the loaded one";

    // Merged into an empty db and its values copied, in both modes.
    for (int mode : {0, 1}) {
        DbPtr merged(db_new());
        // Data is copied only when the structure copy returns 0; the merged db is discarded, and
        // only its work counts against the budget.
        if (db_copy_structure(again.get(), merged.get(), mode) == 0)
            db_copy_data(again.get(), merged.get(), mode);
    }
    if (db_items_walked - walked_before > allowed)
        return "copying and dumping walked " + std::to_string(db_items_walked - walked_before) + " items, more than " +
               std::to_string(allowed);
    return "";
}

std::string CheckBaseFile(const fs::path &file, const fs::path &scratch)
{
    std::error_code error;
    fs::create_directories(scratch, error);
    const uint64_t allowed = WorkAllowed(file);
    DayPtr d(qdb_load(file.c_str()));
    if (!d)
        return MessageTrouble(qdb_error_message, "qdb_load: ");
    const std::string text = DayText(d.get());
    // Checked first in file order, before sorting changes anything.
    if (std::string trouble = StopRecordsTrouble(d.get()); !trouble.empty())
        return trouble;
    // A virtual day has a member count but no trips.
    const bool is_virtual = qdb_virtual_count(d.get()) >= 0 && qdb_nth(d.get()) < 0;
    // Only after a successful sort (0) are the derived values read and the span checks repeated on
    // the sorted trips.
    if (qdb_sort_trips(d.get(), qdb_nmh(d.get()) / 2, 5.0) == 0) {
        // The text is not compared; the call only drives every derived accessor over the sorted
        // day.
        DerivedText(d.get());
        if (std::string trouble = StopRecordsTrouble(d.get()); !trouble.empty())
            return "sorted: " + trouble;
    }
    // Only virtual days are set to a date; the discarded texts only run the accessors on the
    // result.
    if (is_virtual && qdb_virtual_set_date(d.get(), 20080617) >= 0) {
        DayText(d.get());
        DerivedText(d.get());
        if (std::string trouble = StopRecordsTrouble(d.get()); !trouble.empty())
            return "set to a date: " + trouble;
    }
    const int date = qdb_date(d.get());
    // A virtual day gets date -1 in its file name.
    const char *name = qdb_filename(scratch.c_str(), qdb_line_ID(d.get()), qdb_route_ID(d.get()),
                                    is_virtual ? -1 : date);
    if (name == nullptr)
        return "";  // no name to save under
    const fs::path target = name;
    // The day is closed before the target is written and loaded.
    d.reset();

    // Saved under its own name, with a trip flag set as it was: the same values.
    const std::string bytes = ReadBytes(file);
    if (!WriteBytes(target, bytes))
        return "cannot write " + target.string();
    DayPtr day(qdb_load(target.c_str()));
    if (!day)
        return std::string("the copy does not load: ") + qdb_error_message;
    if (qdb_nth(day.get()) > 0) {
        // The flag is set to the value it already has; a negative read or a failing set counts as
        // trouble.
        int flag = qdb_trip_flag(day.get(), 0, QDB_DONT_USE_TIMES);
        if (flag < 0 || qdb_set_trip_flag(day.get(), 0, QDB_DONT_USE_TIMES, flag) != 0)
            return std::string("a trip flag cannot be set: ") + qdb_error_message;
    }
    const uint64_t walked_before = db_items_walked;
    // Here the budget is measured around qdb_save alone.
    const int saved = qdb_save(day.get());
    if (std::string left = LeftoverTrouble(target); !left.empty())
        return left;
    if (db_items_walked - walked_before > allowed)
        return "saving walked " + std::to_string(db_items_walked - walked_before) + " items, more than " +
               std::to_string(allowed);
    // Closed before the target is read back or loaded again.
    day.reset();
    if (saved != 0) {
        // A failed save must leave the bytes exactly as copied and carry a message starting with
        // "qdb_save: ".
        if (ReadBytes(target) != bytes)
            return std::string("a failed save changed the file: ") + qdb_error_message;
        return MessageTrouble(qdb_error_message, "qdb_save: ");
    }
    DayPtr again(qdb_load(target.c_str()));
    if (!again)
        return std::string("the saved day does not load: ") + qdb_error_message;
    // Compared with the text of the first load, so a save must keep every value the accessors
    // give.
    if (DayText(again.get()) != text) {
        if (getenv("QUELBAR_CHECK_VERBOSE") != nullptr)
            fprintf(stderr, "loaded:\n%s\nsaved:\n%s\n", text.c_str(), DayText(again.get()).c_str());
        return "the saved day's values differ from the loaded one's";
    }
    // Removed only on success; every failing path leaves the target in scratch.
    fs::remove(target, error);
    return "";
}

std::string CheckMapIni(const fs::path &file, const fs::path &scratch)
{
    std::error_code error;
    fs::create_directories(scratch, error);
    MapRange range;
    std::string message;
    // A refusal is acceptable when its message names the file.
    if (!ReadMapRange(file, &range, &message))
        return RefusalTrouble(message, file);
    const fs::path saved = scratch / "map.ini";
    if (!WriteMapRange(saved, range, &message))
        return "a range read does not write: " + message;
    if (std::string left = LeftoverTrouble(saved); !left.empty())
        return left;
    MapRange again;
    if (!ReadMapRange(saved, &again, &message))
        return "the written range does not read: " + message;
    // Compared by their 64-bit patterns, so signed zeros and NaN bits must survive the round trip
    // too.
    if (std::bit_cast<uint64_t>(again.left) != std::bit_cast<uint64_t>(range.left) ||
        std::bit_cast<uint64_t>(again.right) != std::bit_cast<uint64_t>(range.right) ||
        std::bit_cast<uint64_t>(again.bottom) != std::bit_cast<uint64_t>(range.bottom) ||
        std::bit_cast<uint64_t>(again.top) != std::bit_cast<uint64_t>(range.top))
        return "the written range differs from the one read";
    return "";
}

std::string CheckReportDefinition(const fs::path &file, const fs::path &scratch)
{
    std::error_code error;
    fs::create_directories(scratch, error);
    ReportDefinition definition;
    std::string message;
    if (!LoadReportDefinition(file, definition, message))
        return RefusalTrouble(message, file);
    const fs::path saved = scratch / "saved.qrp";
    if (!SaveReportDefinition(definition, saved, message))
        return "a definition loaded does not save: " + message;
    if (std::string left = LeftoverTrouble(saved); !left.empty())
        return left;
    ReportDefinition again;
    if (!LoadReportDefinition(saved, again, message))
        return "the saved definition does not load: " + message;
    // Every setting is compared through its text form.
    for (size_t i = 0; i < REPORT_SETTING_COUNT; ++i)
        if (again.Text(i) != definition.Text(i))
            return std::string("setting ") + ReportSettings[i].name + " differs after saving";
    return "";
}

std::string CheckFieldSet(const fs::path &file, const fs::path &scratch)
{
    std::error_code error;
    fs::create_directories(scratch, error);
    std::vector<std::string> fields;
    std::string message;
    if (!ReadFieldSet(file, fields, message))
        return RefusalTrouble(message, file);
    const fs::path saved = scratch / "saved.qcf";
    if (!WriteFieldSet(saved, fields, message))
        return "a field set read does not write: " + message;
    if (std::string left = LeftoverTrouble(saved); !left.empty())
        return left;
    std::vector<std::string> again;
    if (!ReadFieldSet(saved, again, message))
        return "the written field set does not read: " + message;
    // The vectors compare element by element, so order matters as well as content.
    if (again != fields)
        return "the field set differs after writing";
    return "";
}

Check CheckForFolder(const std::string &folder)
{
    // Maps a folder name to its check; unknown names give nullptr.
    if (folder == "qrp")
        return CheckReportDefinition;
    if (folder == "qcf")
        return CheckFieldSet;
    if (folder == "db")
        return CheckDbFile;
    if (folder == "basefile")
        return CheckBaseFile;
    if (folder == "mapini")
        return CheckMapIni;
    return nullptr;
}

} // namespace loadercheck
