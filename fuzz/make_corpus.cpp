// make-fuzz-corpus DIR: writes the generated part of the fuzzing corpus into
// DIR/db, DIR/basefile, DIR/mapini, DIR/qrp and DIR/qcf: small files of every shape the
// sample-company generator and the base-file builder make, hand-made db files
// of every kind, damaged copies of them (cut short, bytes changed) and the
// hostile files that declare huge counts of elements without data. The same
// program always writes the same bytes; files of other names (the ones fuzzing
// found) are left alone.
#include "dbfiles/dbfiles.h"
#include "dbfiles/qdb.h"
#include "reports/FieldSet.h"
#include "reports/ReportDefinition.h"
#include "tools/BaseFileBuilder.h"
#include "tools/SampleCompany.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Set by every step that cannot write or build a file; the run still goes on to write the rest,
// and main then returns 1 instead of 0.
bool failed = false;

// Replaces the file whole, so running the program again overwrites each generated name and leaves
// other files in the folder alone.
void Write(const fs::path &file, const std::string &bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened also fails here, because the stream's state stays bad
    // through the write and the flush.
    if (!out.flush()) {
        fprintf(stderr, "make-fuzz-corpus: cannot write %s\n", file.c_str());
        failed = true;
    }
}

// Gives the whole file as bytes; a file that cannot be opened reads as an empty string.
std::string Read(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file bytes of a base-file description ("" after a message when it fails).
std::string BaseFileBytes(const builder::BaseFileDescription &description, const fs::path &scratch)
{
    // Every call builds into the same scratch file, so its bytes must be read back before the next
    // call writes over it.
    const fs::path file = scratch / "day.qdb";
    std::string error;
    if (!builder::WriteBaseFile(description, file.string(), &error)) {
        fprintf(stderr, "make-fuzz-corpus: %s\n", error.c_str());
        failed = true;
        return "";
    }
    return Read(file);
}

// The file bytes of a db built in memory.
std::string DbBytes(Db_handle db, const fs::path &scratch)
{
    const fs::path file = scratch / "tree.db";
    // The db is named after the scratch file before saving because db_save with a null name writes
    // to the db's own name.
    if (db_rename(db, file.c_str()) != 0 || db_save(db, nullptr) != 0) {
        fprintf(stderr, "make-fuzz-corpus: %s\n", db_error_message);
        failed = true;
    }
    // The handle is closed here on success and on failure alike, so a caller must not use or close
    // it after this call.
    db_close(db);
    return Read(file);
}

// Prepended to each hand-made db file below; the empty db is this prefix alone.
const std::string HEADER("\x8B\x44\x42\x31\x0D\x0A\x1A\x0A", 8);

// Each value is cut to one char, so a list of values from 0 to 255 gives that many bytes, e.g.
// {0xFF, 0xFE} gives two bytes.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values)
        bytes += static_cast<char>(v);
    return bytes;
}

// A small generator of its own, so that the damage never changes with a library.
struct Random {
    uint64_t state;
    uint32_t Next()
    {
        // One step of a 64-bit linear congruential generator; the multiplication wraps modulo 2^64
        // as unsigned arithmetic does.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the top 31 bits of the state, which change more from step to step than the low
        // ones.
        return static_cast<uint32_t>(state >> 33);
    }
    // A value in 0..n-1; n of 0 gives 0, so callers may pass the size of an empty string.
    size_t Below(size_t n) { return n == 0 ? 0 : Next() % n; }
};

// Copies of bytes cut short at cuts places and with one to three bytes
// changed at changes places, written as <stem>-cut<N> and <stem>-changed<N>.
void WriteDamaged(const fs::path &folder, const std::string &stem, const std::string &bytes, int cuts, int changes,
                  uint64_t seed)
{
    // Each call seeds its own generator, so the same stem, bytes and seed always give the same
    // damaged copies.
    Random random{seed};
    for (int i = 0; i < cuts; ++i)
        Write(folder / (stem + "-cut" + std::to_string(i)), bytes.substr(0, random.Below(bytes.size())));
    for (int i = 0; i < changes; ++i) {
        std::string changed = bytes;
        // Between one and three bytes change per copy.
        const size_t n = 1 + random.Below(3);
        for (size_t k = 0; k < n && !changed.empty(); ++k) {
            size_t at = random.Below(changed.size());
            // Half of the changes aim at the item records, where counts and kinds lie.
            if (k == 0 && i % 2 == 0)
                at = random.Below(std::min<size_t>(changed.size(), 400));
            const uint32_t how = random.Next();
            // The low two bits of how pick the change and bits from 8 up give its value; e.g. how
            // 0x503 gives 3, so bit 5 of the byte flips (xor 0x20).
            switch (how % 4) {
            case 0: changed[at] = static_cast<char>(how >> 8); break;
            case 1: changed[at] = static_cast<char>(0xFF); break;
            case 2: changed[at] = static_cast<char>(0x80); break;
            default: changed[at] = static_cast<char>(changed[at] ^ (1 << ((how >> 8) % 8))); break;
            }
        }
        Write(folder / (stem + "-changed" + std::to_string(i)), changed);
    }
}

// A sample day cut down to its first trips (and, for the busy route, still
// every stop and beacon), so that the corpus stays small.
builder::BaseFileDescription SmallDay(const sample::LineRoute &route, int32_t date, size_t trips)
{
    // Trips are only dropped from the end, so a route with no more than trips trips keeps them
    // all.
    builder::BaseFileDescription day = sample::MakeDay(route, date, 1);
    if (day.trips.size() > trips)
        day.trips.resize(trips);
    return day;
}

// ---- db files of every kind ----

std::string EveryKindFile(const fs::path &scratch)
{
    Db_handle db = db_new();
    // The base structure comes first; each db_add_field below with path depth 0 adds a member to
    // it and returns that member's index.
    db_add_field(db, -1, nullptr, DB_STRUCTURE, "every kind", 0);
    const int kinds[] = {DB_INT8,   DB_INT16,    DB_INT24,    DB_INT32,  DB_UINT8,      DB_UINT16,    DB_UINT24,
                         DB_UINT32, DB_HHMM,     DB_HHMMSS,   DB_YYYYMMDD, DB_GEOCOORDS, DB_CHAR,      DB_STRING(2),
                         DB_STRING(8), DB_STRING(32), DB_FLOAT32, DB_FLOAT64};
    int index = 0;
    for (int kind : kinds)
        index = db_add_field(db, 0, nullptr, kind, db_type_name(kind), 0);
    const int32_t bits = db_add_field(db, 0, nullptr, DB_BITVECTOR, "bits", 0);
    for (const char *bit : {"a", "b", "c", "d", "e", "f", "g", "h", "i"})
        db_add_field(db, 1, &bits, DB_BIT, bit, 0);
    const int32_t none = db_add_field(db, 0, nullptr, DB_BITVECTOR, "no bits", 0);
    (void)none;
    // An array of three elements whose one element structure holds n and s, reached by the paths
    // {array, 0} and {array, e, 0}.
    const int32_t array = db_add_field(db, 0, nullptr, DB_ARRAY, "array", 3);
    db_add_field(db, 1, &array, DB_STRUCTURE, "element", 0);
    const int32_t element[2] = {array, 0};
    db_add_field(db, 2, element, DB_INT16, "n", 0);
    db_add_field(db, 2, element, DB_STRING(4), "s", 0);
    // A declared count of 0, so nothing is ever stored under nothing.
    const int32_t empty = db_add_field(db, 0, nullptr, DB_ARRAY, "empty", 0);
    db_add_field(db, 1, &empty, DB_INT32, "nothing", 0);
    (void)index;

    // Values of every kind, edges included.
    Db_value value{};
    // at walks the base members in the order the kinds array added them, so the values below must
    // be set in that same order: the eleven integer kinds, then the coordinates, then the six text
    // kinds.
    int32_t at = 0;
    auto set_int = [&](int kind, int32_t v) {
        value = Db_value{};
        value.dv_int32 = v;
        // Kinds below 32 bits get values at or beyond their range ends, such as -128 for DB_INT8
        // and 255 for DB_UINT8.
        db_set_data(db, 1, &at, &value, kind);
        ++at;
    };
    set_int(DB_INT8, -128);
    set_int(DB_INT16, -2);
    set_int(DB_INT24, 8388607);
    set_int(DB_INT32, INT32_MIN);
    set_int(DB_UINT8, 255);
    set_int(DB_UINT16, 65534);
    set_int(DB_UINT24, 70000);
    set_int(DB_UINT32, -1);
    set_int(DB_HHMM, 27 * 60 + 5);
    set_int(DB_HHMMSS, -1);
    set_int(DB_YYYYMMDD, 20080616);
    value = Db_value{};
    value.dv_geo[0] = 3120000;
    value.dv_geo[1] = -261234;
    db_set_data(db, 1, &at, &value, DB_GEOCOORDS);
    ++at;
    for (const auto &[kind, text] : std::vector<std::pair<int, std::string>>{
             {DB_CHAR, "x"}, {DB_STRING(2), "hi"}, {DB_STRING(8), "AB"}, {DB_STRING(32), "exactly thirty-two characters.."},
             {DB_FLOAT32, "-0.5e-3"}, {DB_FLOAT64, "nan"}}) {
        value = Db_value{};
        // The value was zeroed first and at most one char less than the buffer is copied, so the
        // text always ends in a zero.
        text.copy(value.dv_text, sizeof value.dv_text - 1);
        db_set_data(db, 1, &at, &value, kind);
        ++at;
    }
    // Index 8 is the ninth bit, "i", the one that lies past the first byte.
    const int32_t bit[2] = {bits, 8};
    value = Db_value{};
    value.dv_int32 = 1;
    db_set_data(db, 2, bit, &value, DB_BIT);
    for (int32_t e = 0; e < 3; ++e) {
        const int32_t n[3] = {array, e, 0};
        value = Db_value{};
        // The three elements get -1, 99 and 199 in their member n.
        value.dv_int32 = 100 * e - 1;
        db_set_data(db, 3, n, &value, DB_INT16);
    }
    // DbBytes closes db, so nothing here closes it.
    return DbBytes(db, scratch);
}

void WriteDbFiles(const fs::path &folder, const fs::path &scratch)
{
    // The layout's own example, the empty db, and each kind alone as the base item.
    const std::string example = HEADER + Bytes({0xE0, 0x01, 0x53, 0x02, 0x01, 0x01, 0x61, 0x61, 0x01, 0x62, 0x00,
                                                0x2A, 0x68, 0x69});
    Write(folder / "example.db", example);
    Write(folder / "empty.db", HEADER);
    Write(folder / "int16-base.db", HEADER + Bytes({0x01, 0x01, 'v', 0xFF, 0xFE}));
    Write(folder / "float-base.db", HEADER + Bytes({0x86, 0x01, 'f', 0x21, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    Write(folder / "bitvector-base.db", HEADER + Bytes({0xA0, 0x00, 0x09, 0x01, 'a', 0x00, 0x00, 0x00, 0x00, 0x00,
                                                        0x00, 0x00, 0x01, 'i', 0x81, 0x01}));
    Write(folder / "wide-counts.db", HEADER + Bytes({0xE1, 0x01, 'S', 0x00, 0x01, 0xC3, 0x01, 'A', 0x00, 0x00, 0x00,
                                                     0x02, 0x20, 0x01, 'u', 0x07, 0x09}));
    Write(folder / "empty-names.db", HEADER + Bytes({0xE0, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34}));
    // A chain of structures 64 deep (the deepest a file may nest) and 65 deep.
    for (int depth : {64, 65}) {
        std::string records;
        // depth - 1 structure records around one leaf record, e.g. 63 structures and a leaf for a
        // depth of 64.
        for (int i = 0; i < depth - 1; ++i)
            records += Bytes({0xE0, 0x00, 0x01});
        records += Bytes({0x00, 0x00});
        Write(folder / ("depth" + std::to_string(depth) + ".db"), HEADER + records + Bytes({0x2A}));
    }
    const std::string every_kind = EveryKindFile(scratch);
    Write(folder / "every-kind.db", every_kind);
    // Different seeds give the two originals damage that differs in kind as well as place.
    WriteDamaged(folder, "every-kind", every_kind, 30, 60, 7);
    WriteDamaged(folder, "example", example, 8, 12, 8);

    // Hostile: counts of 2^31 elements that hold no data, two levels deep.
    Write(folder / "hostile-nested-empty-arrays.db",
          HEADER + Bytes({0xC3, 0x01, 'a', 0x80, 0x00, 0x00, 0x00, 0xC3, 0x02, 'b', 'c', 0x80, 0x00, 0x00, 0x00, 0xE0,
                          0x01, 'd', 0x00}));
    // Hostile: many members without data beside one with data, in many elements.
    std::string wide = HEADER + Bytes({0xC1, 0x01, 'r', 0x01, 0x00, 0xE1, 0x01, 'e', 0x03, 0xE8, 0x00, 0x01, 'v'});
    // 999 more records after the first, followed by 256 bytes of data.
    for (int i = 1; i < 1000; ++i)
        wide += Bytes({0xE0, 0x00, 0x00});
    Write(folder / "hostile-empty-members.db", wide + std::string(256, '\x07'));
    // Hostile: one structure of many members of the same name.
    std::string same = HEADER + Bytes({0xE1, 0x01, 'S', 0x07, 0xD0});
    // 2000 members all named x, then 2000 bytes of data.
    for (int i = 0; i < 2000; ++i)
        same += Bytes({0x00, 0x01, 'x'});
    Write(folder / "hostile-same-names.db", same + std::string(2000, '\x01'));
}

// ---- Base files ----

void WriteBaseFiles(const fs::path &folder, const fs::path &db_folder, const fs::path &scratch)
{
    std::vector<sample::LineRoute> routes = sample::MakeLineRoutes(1, 4);
    const std::vector<sample::LineRoute> busy = sample::MakeLineRoutes(2, 1, true);
    // The busy routes join the list after the plain ones, so r in the file names below counts
    // across both.
    routes.insert(routes.end(), busy.begin(), busy.end());
    // A weekday, a Saturday, a Sunday and a public holiday.
    const int32_t dates[] = {20201207, 20201205, 20201206, 20201225};
    for (size_t r = 0; r < routes.size(); ++r)
        for (int32_t date : dates) {
            std::string bytes = BaseFileBytes(SmallDay(routes[r], date, 3), scratch);
            // Four files per route, one per date, named day-r<index>-<date>.
            Write(folder / ("day-r" + std::to_string(r) + "-" + std::to_string(date)), bytes);
        }

    builder::BaseFileDescription transfer;
    if (sample::MakeVirtualRoute(routes, 20201201, 20210131, &transfer))
        Write(folder / "virtual-route", BaseFileBytes(transfer, scratch));
    // Copied even when MakeVirtualRoute fails, so the next two files are written either way.
    builder::BaseFileDescription open_ended = transfer;
    open_ended.members.push_back(open_ended.members.front());
    // An absolute directory that does not exist, with no end date and a set day only on the first,
    // third and fifth of the seven flags.
    open_ended.members.back().basedir = "/nowhere/at/all";
    open_ended.members.back().until_date = builder::MISSING;
    open_ended.members.back().days = {true, false, true, false, true, false, false};
    Write(folder / "virtual-route-three-members", BaseFileBytes(open_ended, scratch));
    builder::BaseFileDescription no_members = transfer;
    no_members.members.clear();
    Write(folder / "virtual-route-without-members", BaseFileBytes(no_members, scratch));

    // Shapes of the builder: no beacons, many modules, an older schema with
    // extra items, missing values everywhere.
    const builder::BaseFileDescription base = SmallDay(routes[0], 20201207, 2);
    builder::BaseFileDescription no_beacons = base;
    no_beacons.beacons.clear();
    for (auto &trip : no_beacons.trips)
        trip.mpma.clear();
    Write(folder / "no-beacons", BaseFileBytes(no_beacons, scratch));
    builder::BaseFileDescription many = base;
    // Each added module copies the last one 300 further along, until 200 modules; only one trip is
    // kept so the file stays small.
    while (many.modules.size() < 200) {
        builder::ModuleDescription module = many.modules.back();
        module.distance += 300;
        many.modules.push_back(module);
    }
    many.trips.resize(1);
    Write(folder / "two-hundred-modules", BaseFileBytes(many, scratch));
    builder::BaseFileDescription older = base;
    // These items are left out and the extra items added, one for the base structure, one each for
    // trip, stop_event and module.
    older.omit = {"trip.vehicle_max_load", "module.geo_x", "trip.inherited", "trip.bequeathed",
                  "trip.trip_source_filename"};
    older.extra = {{"", "old_note", DB_STRING(8), 0, "kept"},
                   {"trip", "old_counter", DB_INT16, 77, ""},
                   {"stop_event", "old_stop_value", DB_INT32, -555, ""},
                   {"module", "old_float", DB_FLOAT64, 0, "-12.5e3"}};
    Write(folder / "older-schema", BaseFileBytes(older, scratch));
    // A default description with three modules and two trips, the second starting and ending at
    // the same stop.
    builder::BaseFileDescription missing;
    missing.modules.resize(3);
    missing.trips.resize(2);
    missing.trips[1].first_stop = 1;
    missing.trips[1].last_stop = 1;
    Write(folder / "missing-values", BaseFileBytes(missing, scratch));

    // The sample company's damaged files, and damage of our own to a small day.
    builder::BaseFileDescription wrong_item = base;
    wrong_item.base_item_name = "QUELBAR Report";
    Write(folder / "wrong-base-item", BaseFileBytes(wrong_item, scratch));
    builder::BaseFileDescription wrong_magic = base;
    wrong_magic.magic = 0x12345678;
    Write(folder / "wrong-magic", BaseFileBytes(wrong_magic, scratch));
    builder::BaseFileDescription tiny = base;
    // Four modules and two trips that each run all four stops give a day small enough for many
    // damaged copies.
    tiny.modules.resize(4);
    tiny.trips.resize(2);
    for (auto &trip : tiny.trips) {
        trip.first_stop = 0;
        trip.last_stop = 3;
        trip.stops.resize(4);
    }
    const std::string tiny_bytes = BaseFileBytes(tiny, scratch);
    Write(folder / "tiny-day", tiny_bytes);
    Write(folder / "tiny-day-empty", "");
    // The first 60 percent of the bytes, e.g. 600 of 1000.
    Write(folder / "tiny-day-cut-short", tiny_bytes.substr(0, tiny_bytes.size() * 60 / 100));
    WriteDamaged(folder, "tiny-day", tiny_bytes, 30, 90, 11);

    // Hostile: an older day carrying a member of 2^31 - 1 rows of 2^31 - 1
    // cells without data; saving it merges its tree with a complete one.
    builder::BaseFileDescription old_day = tiny;
    old_day.omit = {"trip.vehicle_max_load"};
    std::string error;
    Db_handle built = builder::BuildBaseFile(old_day, &error);
    Db_handle hostile = db_new();
    // Only the structure is copied first so that the junk array can be added before the data is
    // copied into the new tree.
    if (built == nullptr || hostile == nullptr || db_copy_structure(built, hostile, 0) != 0) {
        fprintf(stderr, "make-fuzz-corpus: cannot build the hostile day: %s %s\n", error.c_str(), db_error_message);
        failed = true;
    } else {
        // 0x7fffffff rows, each holding an array of 0x7fffffff cells whose structure has no
        // members.
        const int32_t junk = db_add_field(hostile, 0, nullptr, DB_ARRAY, "junk", 0x7fffffff);
        db_add_field(hostile, 1, &junk, DB_STRUCTURE, "row", 0);
        const int32_t row[2] = {junk, 0};
        db_add_field(hostile, 2, row, DB_ARRAY, "cells", 0x7fffffff);
        const int32_t cells[3] = {junk, 0, 0};
        db_add_field(hostile, 3, cells, DB_STRUCTURE, "cell", 0);
        db_copy_data(built, hostile, 0);
        const std::string bytes = DbBytes(hostile, scratch);
        Write(folder / "hostile-huge-empty-member", bytes);
        // The same bytes go to both folders, so both the base-file target and the db target start
        // from them.
        Write(db_folder / "hostile-huge-empty-member.db", bytes);
        // DbBytes has closed hostile already; clearing it keeps the cleanup below from closing it
        // again.
        hostile = nullptr;
    }
    if (built)
        db_close(built);
    if (hostile)
        db_close(hostile);
}

// ---- map.ini ----

void WriteMapInis(const fs::path &folder)
{
    // Each name becomes a file name; a null text stands for the long line built below.
    const std::pair<const char *, const char *> texts[] = {
        {"plain", "[MapRange]\nLeft=4.25\nRight=4.5\nBottom=52.0\nTop=52.125\n"},
        {"windows-lines", "[MapRange]\r\nLeft=-1\r\nRight=1\r\nBottom=-1\r\nTop=1\r\n"},
        {"decimal-comma", "[maprange]\nleft=4,25\nRIGHT=4,5\nbottom=52\ntop=53\n"},
        {"other-sections", "; comment\n[Other]\nLeft=9\n\n[MapRange]\nTop=2e9\nLeft=-2e9\n[After]\nRight=1\n"},
        {"missing-keys", "[MapRange]\nLeft=1\n"},
        {"no-section", "Left=1\nRight=2\n"},
        {"too-large", "[MapRange]\nLeft=3e9\n"},
        {"not-a-number", "[MapRange]\nLeft=nan\nRight=inf\nTop=0x10\n"},
        {"garbage", "[MapRange\n=\n==\n[]\n[MapRange]]\nLeft==1\n\x01\x02\xff"},
        {"empty", ""},
        {"section-only", "[MapRange]"},
        {"long-line", nullptr},
    };
    for (const auto &[name, text] : texts)
        Write(folder / name, text != nullptr ? std::string(text)
                                             : "[MapRange]\nLeft=" + std::string(5000, '1') + "\nRight=1\n");
}

// ---- Report definitions and field sets ----

void WriteReportFiles(const fs::path &qrp, const fs::path &qcf, const fs::path &scratch)
{
    std::string message;
    const fs::path file = scratch / "definition.qrp";
    ReportDefinition definition;
    // A default-constructed definition gives the file of defaults.
    if (!SaveReportDefinition(definition, file, message)) {
        fprintf(stderr, "make-fuzz-corpus: %s\n", message.c_str());
        failed = true;
    }
    const std::string defaults = Read(file);
    Write(qrp / "defaults", defaults);
    WriteDamaged(qrp, "defaults", defaults, 20, 40, 13);
    Write(qrp / "base-item-only", HEADER + Bytes({0xE0, 0x0E}) + "QUELBAR Report" + Bytes({0x00}));
    // Reads the db folder's example through scratch's parent, so WriteDbFiles must have run first
    // and scratch must lie directly in the corpus folder.
    Write(qrp / "not-a-report", Read(scratch / "../db/example.db"));

    // One scratch file serves every field set: each is written, then read back before the next one
    // overwrites it.
    const fs::path fields_file = scratch / "fields.qcf";
    for (const auto &[name, fields] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"default-fields", DefaultFieldSelection()},
             {"no-fields", {}},
             {"long-names", {std::string(32, 'x'), "MAT", std::string(31, 'y')}}}) {
        if (!WriteFieldSet(fields_file, fields, message)) {
            fprintf(stderr, "make-fuzz-corpus: %s\n", message.c_str());
            failed = true;
        }
        Write(qcf / name, Read(fields_file));
    }
    // Read back from the corpus folder, as the loop above wrote it.
    const std::string selection = Read(qcf / "default-fields");
    WriteDamaged(qcf, "default-fields", selection, 20, 40, 17);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make-fuzz-corpus DIR\n");
        return 2;
    }
    const fs::path corpus = argv[1];
    // The overloads that take an error code do not throw, so a folder that cannot be made shows up
    // only as failed writes.
    std::error_code error;
    const fs::path scratch = corpus / ".scratch";
    for (const char *folder : {"db", "basefile", "mapini", "qrp", "qcf", ".scratch"})
        fs::create_directories(corpus / folder, error);
    // The db files are written first, since WriteReportFiles reads example.db from the db folder.
    WriteDbFiles(corpus / "db", scratch);
    WriteBaseFiles(corpus / "basefile", corpus / "db", scratch);
    WriteMapInis(corpus / "mapini");
    WriteReportFiles(corpus / "qrp", corpus / "qcf", scratch);
    // The scratch files are removed whatever happened; the exit status is 2 for bad arguments, 1
    // when anything failed and 0 otherwise.
    fs::remove_all(scratch, error);
    return failed ? 1 : 0;
}
