// Reading and writing db files: the format byte for byte, round trips of every
// kind, damaged files and failing saves.
#include "DbTestSupport.h"
#include "dbfiles/dbfilesReplace.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace dbtest;
using testing_support::DirectoryNames;
using testing_support::FileSizeLimit;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// db_save writes to the name held by the db, so the name is set first. With a null tempname the
// file is written in place.
int SaveAs(Db_handle db, const std::filesystem::path &file, const char *tempname = nullptr)
{
    EXPECT_EQ(db_rename(db, file.c_str()), 0);
    return db_save(db, tempname);
}

TEST(DbFile, ExampleIsWrittenByteForByte)
{
    TempDir dir;
    DbPtr db = ExampleDb();
    // The db built in memory must give exactly the bytes of the hand-written example.
    ASSERT_EQ(SaveAs(db.get(), dir / "s.db"), 0) << db_error_message;
    EXPECT_EQ(ReadFileBytes(dir / "s.db"), ExampleFile());
}

TEST(DbFile, ExampleIsReadBackAndWrittenAgainUnchanged)
{
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "in.db", ExampleFile()));
    DbPtr db(db_load((dir / "in.db").c_str()));
    ASSERT_TRUE(db) << db_error_message;

    char name[DB_NAME_SIZE];
    int kind;
    Db_value value;
    // With an index count of 0 and no index list, the call reads the base item. A structure's
    // value is its member count, 2 here.
    ASSERT_EQ(db_get_data(db.get(), 0, nullptr, &value, &kind, name), 0);
    EXPECT_STREQ(name, "S");
    EXPECT_EQ(kind, DB_STRUCTURE);
    EXPECT_EQ(value.dv_uint32, 2u);
    int32_t a[] = {0}, b[] = {1};
    ASSERT_EQ(db_get_data(db.get(), 1, a, &value, &kind, name), 0);
    EXPECT_STREQ(name, "a");
    EXPECT_EQ(kind, DB_INT16);
    EXPECT_EQ(value.dv_int32, 42);
    ASSERT_EQ(db_get_data(db.get(), 1, b, &value, &kind, name), 0);
    EXPECT_STREQ(name, "b");
    EXPECT_EQ(kind, DB_STRING(2));
    // Text values come back NUL-terminated in dv_text.
    EXPECT_STREQ(value.dv_text, "hi");

    // db_load keeps the name it was given: saving writes there again.
    ASSERT_EQ(db_rename(db.get(), (dir / "out.db").c_str()), 0);
    // With no temporary name, db_save writes straight to out.db.
    ASSERT_EQ(db_save(db.get(), nullptr), 0) << db_error_message;
    EXPECT_EQ(ReadFileBytes(dir / "out.db"), ExampleFile());
}

// One scalar of every kind with a value at a boundary of its range.
struct KindCase {
    std::string name;
    // The kind given to db_add_field and db_set_data for this member.
    int kind;
    // The value handed to db_set_data. Text kinds, floats included, carry their value as a string.
    Db_value value;
    // What reads back, when not the value itself (text kinds add their NUL).
    std::string text;
};

std::vector<KindCase> EveryScalarKind()
{
    // uint32_max is stored as IntValue(-1), whose 32 bits are all set, the pattern of 4294967295.
    // float64_big reads back as e+308 rather than e308, so its text differs from the input.
    std::vector<KindCase> cases = {
        {"int8_min", DB_INT8, IntValue(-128), ""},
        {"int8_max", DB_INT8, IntValue(127), ""},
        {"int16_min", DB_INT16, IntValue(-32768), ""},
        {"int16_max", DB_INT16, IntValue(32767), ""},
        {"int24_min", DB_INT24, IntValue(-8388608), ""},
        {"int24_max", DB_INT24, IntValue(8388607), ""},
        {"int32_min", DB_INT32, IntValue(INT32_MIN), ""},
        {"int32_max", DB_INT32, IntValue(INT32_MAX), ""},
        {"uint8_max", DB_UINT8, IntValue(255), ""},
        {"uint16_max", DB_UINT16, IntValue(65535), ""},
        {"uint24_max", DB_UINT24, IntValue(16777215), ""},
        {"uint32_max", DB_UINT32, IntValue(-1), ""},
        {"uint32_zero", DB_UINT32, IntValue(0), ""},
        {"hhmm_max", DB_HHMM, IntValue(32767), ""},
        {"hhmm_missing", DB_HHMM, IntValue(-1), ""},
        {"hhmmss_30h", DB_HHMMSS, IntValue(108000), ""},
        {"hhmmss_missing", DB_HHMMSS, IntValue(-1), ""},
        {"hhmmss_max", DB_HHMMSS, IntValue(8388607), ""},
        {"date", DB_YYYYMMDD, IntValue(20080616), ""},
        {"date_missing", DB_YYYYMMDD, IntValue(-1), ""},
        {"geo_extremes", DB_GEOCOORDS, GeoValue(INT32_MIN, INT32_MAX), ""},
        {"geo_south_west", DB_GEOCOORDS, GeoValue(-3120000, -261234), ""},
        {"char", DB_CHAR, TextValue("x"), "x"},
        {"char_high_byte", DB_CHAR, TextValue("\xE9"), "\xE9"},
        {"float32_small", DB_FLOAT32, TextValue("-1.5e-10"), "-1.5e-10"},
        {"float32_full", DB_FLOAT32, TextValue("1234567.890123"), "1234567.890123"},
        {"float32_nan", DB_FLOAT32, TextValue("nan"), "nan"},
        {"float64_big", DB_FLOAT64, TextValue("-1.7976931348623157e308"), "-1.7976931348623157e+308"},
        {"float64_zero", DB_FLOAT64, TextValue("0.000000"), "0.000000"},
    };
    // Fills strings of 2 to 32 characters with letters that start again after Z. For n = 28 the
    // string is A to Z followed by AB. Every character must read back, with none cut off.
    for (int n = 2; n <= 32; ++n) {
        std::string full;
        for (int i = 0; i < n; ++i)
            full += static_cast<char>('A' + i % 26);
        cases.push_back({"string" + std::to_string(n), DB_STRING(n), TextValue(full), full});
    }
    return cases;
}

// Picks the comparison by case: the text when the case has one, both words for geo coordinates,
// and dv_int32 otherwise.
void ExpectValue(Db_handle db, int32_t member, const KindCase &c)
{
    int rc;
    int kind;
    Db_value value = Get(db, {member}, &rc, &kind);
    ASSERT_EQ(rc, 0) << c.name << ": " << db_error_message;
    EXPECT_EQ(kind, c.kind) << c.name;
    if (!c.text.empty()) {
        EXPECT_EQ(std::string(value.dv_text), c.text) << c.name;
    } else if (c.kind == DB_GEOCOORDS) {
        EXPECT_EQ(value.dv_geo[0], c.value.dv_geo[0]) << c.name;
        EXPECT_EQ(value.dv_geo[1], c.value.dv_geo[1]) << c.name;
    } else {
        EXPECT_EQ(value.dv_int32, c.value.dv_int32) << c.name;
    }
}

TEST(DbFile, EveryKindRoundTripsWithBoundaryValues)
{
    TempDir dir;
    const std::vector<KindCase> cases = EveryScalarKind();
    DbPtr db(db_new());
    ASSERT_EQ(AddBase(db.get(), DB_STRUCTURE, "all"), 0);
    // Each scalar becomes the next member of the base, so member i holds cases[i]. The setting and
    // checking loops below rely on that order.
    for (const KindCase &c : cases)
        ASSERT_GE(Add(db.get(), {}, c.kind, c.name.c_str()), 0) << c.name << ": " << db_error_message;
    // Compound kinds: a Bitvector of 9 bits, an Array of structures, a nested structure.
    int bits = Add(db.get(), {}, DB_BITVECTOR, "bits");
    for (int b = 0; b < 9; ++b)
        ASSERT_EQ(Add(db.get(), {bits}, DB_BIT, ("bit" + std::to_string(b)).c_str()), b);
    int array = Add(db.get(), {}, DB_ARRAY, "rows", 3);
    // The array's element type is a structure. Its members are added through {array, 0}, and they
    // then exist in all 3 elements, as the loop over e shows.
    ASSERT_EQ(Add(db.get(), {array}, DB_STRUCTURE, "row"), 0);
    ASSERT_EQ(Add(db.get(), {array, 0}, DB_INT32, "id"), 0);
    ASSERT_EQ(Add(db.get(), {array, 0}, DB_STRING(3), "tag"), 1);
    int nested = Add(db.get(), {}, DB_STRUCTURE, "nested");
    int inner = Add(db.get(), {nested}, DB_STRUCTURE, "inner");
    ASSERT_EQ(Add(db.get(), {nested, inner}, DB_UINT16, "deep"), 0);

    // The temporary Index lives until the end of the full expression, so its data() pointer stays
    // valid during the call.
    for (size_t i = 0; i < cases.size(); ++i)
        ASSERT_EQ(db_set_data(db.get(), 1, Index{static_cast<int32_t>(i)}.data(), &cases[i].value, cases[i].kind), 0)
            << cases[i].name << ": " << db_error_message;
    for (int b = 0; b < 9; ++b)
        ASSERT_EQ(SetInt(db.get(), {bits, b}, DB_BIT_KIND(b), b % 3 == 0), 0) << db_error_message;
    for (int e = 0; e < 3; ++e) {
        // The ids come out as 0, -1000 and -2000, and the tags as r0, r1 and r2.
        ASSERT_EQ(SetInt(db.get(), {array, e, 0}, DB_INT32, -1000 * e), 0);
        ASSERT_EQ(SetText(db.get(), {array, e, 1}, DB_STRING(3), std::string("r") + char('0' + e)), 0);
    }
    ASSERT_EQ(SetInt(db.get(), {nested, inner, 0}, DB_UINT16, 65535), 0);
    ASSERT_EQ(SaveAs(db.get(), dir / "all.db"), 0) << db_error_message;

    DbPtr back(db_load((dir / "all.db").c_str()));
    ASSERT_TRUE(back) << db_error_message;
    for (size_t i = 0; i < cases.size(); ++i)
        ExpectValue(back.get(), static_cast<int32_t>(i), cases[i]);
    for (int b = 0; b < 9; ++b)
        EXPECT_EQ(Get(back.get(), {bits, b}).dv_int32, b % 3 == 0 ? 1 : 0) << "bit " << b;
    for (int e = 0; e < 3; ++e) {
        EXPECT_EQ(Get(back.get(), {array, e, 0}).dv_int32, -1000 * e);
        EXPECT_STREQ(Get(back.get(), {array, e, 1}).dv_text, (std::string("r") + char('0' + e)).c_str());
    }
    EXPECT_EQ(Get(back.get(), {nested, inner, 0}).dv_int32, 65535);

    // Written again, the file is the same byte for byte.
    ASSERT_EQ(SaveAs(back.get(), dir / "again.db"), 0) << db_error_message;
    // An identical second save shows that loading lost nothing that saving writes.
    EXPECT_EQ(ReadFileBytes(dir / "again.db"), ReadFileBytes(dir / "all.db"));
}

TEST(DbFile, HeaderOnlyFileIsTheEmptyDb)
{
    TempDir dir;
    // A file holding only the 8 header bytes loads as a db with no items.
    ASSERT_TRUE(WriteFileBytes(dir / "empty.db", HEADER));
    DbPtr db(db_load((dir / "empty.db").c_str()));
    ASSERT_TRUE(db) << db_error_message;
    Db_value value;
    // Reading the base of an empty db fails with 8.
    EXPECT_EQ(db_get_data(db.get(), 0, nullptr, &value, nullptr, nullptr), 8);
    EXPECT_EQ(db_error_number, 8);
    EXPECT_STREQ(db_error_message, "db_get_data: Indexlist=[], Indexcount=0, empty db_file");

    DbPtr fresh(db_new());
    ASSERT_EQ(SaveAs(fresh.get(), dir / "new.db"), 0) << db_error_message;
    // An empty new db saves as the header alone.
    EXPECT_EQ(ReadFileBytes(dir / "new.db"), HEADER);
}

// A damaged file: its bytes, and the error number and message it must give
// ("%F" stands for the file's name).
struct DamagedCase {
    const char *name;
    std::string bytes;
    // The expected db_error_number.
    int error;
    std::string message;
};

// Concatenates piece times times; with 0 times the result is empty.
std::string Repeat(const std::string &piece, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += piece;
    return all;
}

std::vector<DamagedCase> DamagedFiles()
{
    const std::string example = ExampleFile();
    // Positions in the messages count from the start of the file, header included. For example,
    // 10000 nested 3-byte levels are cut off at 8 + 64 × 3 = 200. A count of 0xFFFFFFFF Int32
    // elements needs 4294967295 × 4 = 17179869180 bytes. Three nested counts report the largest
    // 64-bit value instead of a wrapped number.
    return {
        {"empty", "", 6, "db_load: \"%F\": bad file header"},
        {"seven_bytes", HEADER.substr(0, 7), 6, "db_load: \"%F\": bad file header"},
        {"wrong_header", "\x89PNG\r\n\x1a\n", 6, "db_load: \"%F\": bad file header"},
        {"trailing_garbage", example + "x", 6, "db_load: %F(22): trailing garbage"},
        {"data_cut_short", example.substr(0, example.size() - 1), 6,
         "db_load: Could not read 4 data bytes from file %F at position 18"},
        {"no_data_at_all", example.substr(0, 18), 6,
         "db_load: Could not read 4 data bytes from file %F at position 18"},
        {"name_length_200", HEADER + Bytes({0xE0, 200}) + std::string(200, 'n') + Bytes({0}), 6,
         "db_load: impossibly large field name (200) at position 9"},
        {"name_length_127", HEADER + Bytes({0x03, 127}) + std::string(127, 'n') + Bytes({0, 0, 0, 0}), 6,
         "db_load: impossibly large field name (127) at position 9"},
        {"bit_name_length_127", HEADER + Bytes({0xA0, 1, 'v', 1, 127}) + std::string(127, 'n') + Bytes({0}), 6,
         "db_load: impossibly large field name (127) in file %F at position 12"},
        {"array_count_ffffffff", HEADER + Bytes({0xC3, 1, 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 1, 'e', 0, 0, 0, 0}), 6,
         "db_load: Could not read 17179869180 data bytes from file %F at position 18"},
        {"nested_arrays_overflow_64_bits",
         HEADER + Repeat(Bytes({0xC3, 0, 0xFF, 0xFF, 0xFF, 0xFF}), 3) + Bytes({0x8B, 0}) + Bytes({1, 2, 3}), 6,
         "db_load: Could not read 18446744073709551615 data bytes from file %F at position 28"},
        {"structure_count_ffff", HEADER + Bytes({0xE1, 1, 's', 0xFF, 0xFF, 0x00, 0x01, 'a'}), 6,
         "db_load: Could not read 1 byte kind from file %F at position 16"},
        {"bitvector_count_ffffffff", HEADER + Bytes({0xA3, 1, 'v', 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}), 6,
         "db_load: Could not read 1 char from file %F at position 17"},
        {"nested_10000_structures", HEADER + Repeat(Bytes({0xE0, 0x00, 0x01}), 10000), 6,
         "db_load: items nested deeper than 64 levels in file %F at position 200"},
        {"cut_in_kind", HEADER + Bytes({0xE0, 1, 'S', 1}), 6,
         "db_load: Could not read 1 byte kind from file %F at position 12"},
        {"cut_in_namesize", HEADER + Bytes({0xE0}), 6,
         "db_load: Could not read 1 byte namesize from file %F at position 9"},
        {"cut_in_name", HEADER + Bytes({0xE0, 5, 'S'}), 6,
         "db_load: Could not read 5 chars name from file %F at position 10"},
        {"cut_in_count", HEADER + Bytes({0xE1, 1, 'S', 0}), 6,
         "db_load: Could not read byte 2 of 2 of integer value from file %F at position 12"},
        {"cut_in_bit_name", HEADER + Bytes({0xA0, 1, 'v', 2, 3, 'a'}), 6,
         "db_load: Could not read 3 chars of name from file %F at position 13"},
        {"unknown_kind", HEADER + Bytes({0x05, 1, 'x', 0}), 33, "db_load: bad kind (0x05)"},
        {"unknown_compound_kind", HEADER + Bytes({0xE7, 1, 'x', 0}), 33, "db_load: bad kind (0xe7)"},
        {"member_of_scalar_base", HEADER + Bytes({0x03, 1, 'x', 0, 0, 0, 0, 0}), 6, "db_load: %F(15): trailing garbage"},
    };
}

TEST(DbFile, DamagedFilesAreRefusedWithTheirError)
{
    TempDir dir;
    for (const DamagedCase &c : DamagedFiles()) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = dir / (std::string(c.name) + ".db");
        ASSERT_TRUE(WriteFileBytes(file, c.bytes));
        // The error number is reset so that a value left by an earlier case cannot pass the check.
        db_error_number = 0;
        Db_handle db = db_load(file.c_str());
        EXPECT_EQ(db, nullptr);
        // A file that loads by mistake is closed so that the loop goes on without leaking.
        if (db != nullptr)
            db_close(db);
        EXPECT_EQ(db_error_number, c.error);
        std::string expected = c.message;
        // Only the first %F is replaced; no message has more than one.
        if (size_t at = expected.find("%F"); at != std::string::npos)
            expected.replace(at, 2, file.string());
        EXPECT_EQ(std::string(db_error_message), expected);
    }
}

TEST(DbFile, EveryTruncationOfAGoodFileIsRefused)
{
    TempDir dir;
    DbPtr db(db_new());
    AddBase(db.get(), DB_STRUCTURE, "day");
    int bits = Add(db.get(), {}, DB_BITVECTOR, "flags");
    Add(db.get(), {bits}, DB_BIT, "one");
    Add(db.get(), {bits}, DB_BIT, "two");
    int rows = Add(db.get(), {}, DB_ARRAY, "rows", 3);
    Add(db.get(), {rows}, DB_STRUCTURE, "row");
    Add(db.get(), {rows, 0}, DB_FLOAT32, "x");
    Add(db.get(), {rows, 0}, DB_STRING(8), "name");
    ASSERT_EQ(SaveAs(db.get(), dir / "good.db"), 0) << db_error_message;
    const std::string good = ReadFileBytes(dir / "good.db");
    // Every proper prefix of the file is tried, from 0 bytes up to one byte short.
    for (size_t length = 0; length < good.size(); ++length) {
        ASSERT_TRUE(WriteFileBytes(dir / "cut.db", good.substr(0, length)));
        Db_handle cut = db_load((dir / "cut.db").c_str());
        // Only the 8-byte prefix, the header alone, loads, as the empty db. Every other length
        // must fail with 6.
        EXPECT_EQ(cut == nullptr, length != 8) << "length " << length;  // 8 bytes: the empty db
        if (cut != nullptr)
            db_close(cut);
        else
            EXPECT_EQ(db_error_number, 6) << "length " << length << ": " << db_error_message;
    }
}

TEST(DbFile, MissingAndNullFileNames)
{
    TempDir dir;
    const std::filesystem::path missing = dir / "missing.db";
    EXPECT_EQ(db_load(missing.c_str()), nullptr);
    // The error number of a failed open is the errno value itself.
    EXPECT_EQ(db_error_number, ENOENT);
    EXPECT_EQ(std::string(db_error_message),
              "db_load: cannot open file \"" + missing.string() + "\": " + strerror(ENOENT));

    EXPECT_EQ(db_load(nullptr), nullptr);
    EXPECT_EQ(db_error_number, 14);
    EXPECT_STREQ(db_error_message, "db_load: bad Filename (null)");

    // A directory opens but cannot be read.
    EXPECT_EQ(db_load(dir.path().c_str()), nullptr);
    EXPECT_EQ(db_error_number, EISDIR);
}

TEST(DbFile, WhatIsNoRegularFileIsRefusedAtOnce)
{
    TempDir dir;
    // A pipe without a writer would hold the open up for good; /dev/zero
    // gives bytes without end, through a link as well.
    ASSERT_EQ(mkfifo((dir / "pipe.db").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.db");
    const std::filesystem::path files[] = {dir / "pipe.db", dir / "zero.db", "/dev/zero", "/dev/null"};
    for (const std::filesystem::path &file : files) {
        // Paths that this system lacks, such as /dev/zero or /dev/null, are skipped.
        if (!std::filesystem::exists(file))
            continue;
        // The file type is checked before reading, so the pipe does not block and /dev/zero is not
        // read without end.
        EXPECT_EQ(db_load(file.c_str()), nullptr) << file;
        EXPECT_EQ(db_error_number, 6) << file;
        EXPECT_EQ(std::string(db_error_message), "db_load: \"" + file.string() + "\" is not a regular file");
    }
    // A link to a db file is read as the file.
    ASSERT_TRUE(WriteFileBytes(dir / "s.db", ExampleFile()));
    std::filesystem::create_symlink(dir / "s.db", dir / "link.db");
    DbPtr linked(db_load((dir / "link.db").c_str()));
    EXPECT_TRUE(linked) << db_error_message;
}

// Bytes this process has read from files so far; -1 where the system does not count them.
long long BytesRead()
{
    // Scans key and value pairs for rchar, the process's count of bytes read. If the file is
    // missing or has no such key, the loop ends and -1 is returned.
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

TEST(DbFile, ALargeFileOfAnotherKindIsRefusedByItsFirstBytesWithoutBeingRead)
{
    TempDir dir;
    // A gigabyte of zeros that the file system does not store (a sparse file).
    const std::filesystem::path file = dir / "large.db";
    ASSERT_TRUE(WriteFileBytes(file, "no header"));
    // Resizing to 1 << 30 makes the file 1073741824 bytes. Only the first 9 hold data.
    std::filesystem::resize_file(file, uintmax_t(1) << 30);
    const long long before = BytesRead();
    EXPECT_EQ(db_load(file.c_str()), nullptr);
    const long long read = BytesRead() - before;
    EXPECT_EQ(db_error_number, 6);
    EXPECT_EQ(std::string(db_error_message), "db_load: \"" + file.string() + "\": bad file header");
    // The byte count is checked only where the system provides it.
    if (before >= 0) {
        // Fewer than 65536 bytes read shows that the header alone decided the refusal.
        EXPECT_LT(read, 65536) << "bytes read";
    }
}

TEST(DbFile, NamesUpTo126CharactersRoundTripLongerOnesAreRefusedWhenAdded)
{
    TempDir dir;
    const std::string longest(126, 'n');
    const std::string too_long(127, 'n');
    DbPtr db(db_new());
    AddBase(db.get(), DB_STRUCTURE, "S");
    ASSERT_EQ(Add(db.get(), {}, DB_INT8, longest.c_str()), 0);
    // On failure Add returns the negated error number, here -33.
    EXPECT_EQ(Add(db.get(), {}, DB_INT8, too_long.c_str()), -33);
    EXPECT_EQ(db_error_number, 33);
    // rfind at 0 checks that the message starts with this text. The rest of the message may vary.
    EXPECT_EQ(std::string(db_error_message).rfind("db_add_field: name of 127 characters is too long", 0), 0u)
        << db_error_message;

    ASSERT_EQ(SaveAs(db.get(), dir / "names.db"), 0);
    DbPtr back(db_load((dir / "names.db").c_str()));
    ASSERT_TRUE(back) << db_error_message;
    char name[DB_NAME_SIZE];
    int32_t member[] = {0};
    // The value pointer may be null when only the name is wanted.
    ASSERT_EQ(db_get_data(back.get(), 1, member, nullptr, nullptr, name), 0);
    EXPECT_EQ(std::string(name), longest);
}

TEST(DbFile, EmptyNamesFromAFileStayEmpty)
{
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "anon.db", HEADER + Bytes({0xE0, 0, 1, 0x00, 0, 0x07})));
    DbPtr db(db_load((dir / "anon.db").c_str()));
    ASSERT_TRUE(db) << db_error_message;
    char name[DB_NAME_SIZE];
    int32_t member[] = {0};
    ASSERT_EQ(db_get_data(db.get(), 1, member, nullptr, nullptr, name), 0);
    EXPECT_STREQ(name, "");
    // An empty name can be looked up, and it finds member 0.
    EXPECT_EQ(db_find_index(db.get(), 0, nullptr, nullptr, ""), 0);
}

TEST(DbFile, AddingAFieldToALoadedDbReleasesItsValues)
{
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "s.db", ExampleFile()));
    DbPtr db(db_load((dir / "s.db").c_str()));
    ASSERT_TRUE(db);
    // Add returns the new member's index, 2, as the third member.
    ASSERT_EQ(Add(db.get(), {}, DB_INT8, "c"), 2);
    int rc;
    Get(db.get(), {0}, &rc);
    EXPECT_EQ(rc, 8);
    EXPECT_STREQ(db_error_message, "db_get_data: no data allocated");
    // The compound base item still tells its count.
    EXPECT_EQ(Get(db.get(), {}, &rc).dv_uint32, 3u);
    EXPECT_EQ(rc, 0);

    ASSERT_EQ(db_save(db.get(), nullptr), 0) << db_error_message;
    // After a save the member reads as 0 with rc 0. The value 42 it had before the release does
    // not come back.
    EXPECT_EQ(Get(db.get(), {0}, &rc).dv_int32, 0);
    EXPECT_EQ(rc, 0);
}

TEST(DbFile, StructureWidthGrowsAtTheTwoHundredFiftySixthMember)
{
    TempDir dir;
    DbPtr db(db_new());
    AddBase(db.get(), DB_STRUCTURE, "wide");
    int kind = 0;
    for (int i = 0; i < 256; ++i) {
        Add(db.get(), {}, DB_INT8, ("m" + std::to_string(i)).c_str());
        // Only the base item's kind is read. Its width tracks the member count.
        db_get_data(db.get(), 0, nullptr, nullptr, &kind, nullptr);
        // Up to 255 members the kind stays 0xe0. The 256th member changes it to 0xe1, because the
        // count no longer fits in one byte.
        ASSERT_EQ(kind, i < 255 ? 0xe0 : 0xe1) << "members " << i + 1;
    }
    ASSERT_EQ(SetInt(db.get(), {255}, DB_INT8, -7), 0);
    ASSERT_EQ(SaveAs(db.get(), dir / "wide.db"), 0);
    const std::string bytes = ReadFileBytes(dir / "wide.db");
    EXPECT_EQ(bytes.substr(8, 5), Bytes({0xE1, 4, 'w', 'i', 'd'}));
    // The count is written as 0x01 0x00, 256 with its high byte first.
    EXPECT_EQ(bytes.substr(13, 3), Bytes({'e', 0x01, 0x00}));
    DbPtr back(db_load((dir / "wide.db").c_str()));
    ASSERT_TRUE(back) << db_error_message;
    EXPECT_EQ(Get(back.get(), {255}).dv_int32, -7);
}

TEST(DbFile, BitvectorsTakeWholeBytes)
{
    struct Case {
        int bits;
        size_t bytes;
    };
    TempDir dir;
    // Data bytes are rounded up to whole bytes. 9 bits take 2 bytes and 300 take 38, since 300 / 8
    // is 37.5. Even 0 bits take 1 byte.
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{8, 1}, Case{9, 2}, Case{300, 38}}) {
        DbPtr db(db_new());
        AddBase(db.get(), DB_BITVECTOR, "v");
        for (int b = 0; b < c.bits; ++b)
            ASSERT_EQ(Add(db.get(), {}, DB_BIT, "b"), b);
        ASSERT_EQ(SaveAs(db.get(), dir / "v.db"), 0) << db_error_message;
        const std::string bytes = ReadFileBytes(dir / "v.db");
        const size_t count_bytes = c.bits > 255 ? 2 : 1;
        // Kind, name length, the name "v", the count, and 2 bytes for each bit's name. For 9 bits
        // this gives 1 + 1 + 1 + 1 + 18 = 22, so the file is 8 + 22 + 2 = 32 bytes.
        const size_t tree = 1 + 1 + 1 + count_bytes + 2 * static_cast<size_t>(c.bits);
        EXPECT_EQ(bytes.size(), 8 + tree + c.bytes) << c.bits << " bits";
        // A count beyond one byte widens the Bitvector's kind so that it is written whole.
        EXPECT_EQ(static_cast<unsigned char>(bytes[8]), c.bits > 255 ? 0xA1 : 0xA0);
        DbPtr back(db_load((dir / "v.db").c_str()));
        ASSERT_TRUE(back) << db_error_message;
        EXPECT_EQ(Get(back.get(), {}).dv_uint32, static_cast<uint32_t>(c.bits));
    }
}

// ---- Saving ----

TEST(DbFile, SaveThroughATemporaryNameReplacesTheFileAndLeavesNothingElse)
{
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "s.db", "old contents"));
    // A file of the temporary name itself is the user's: it stays.
    ASSERT_TRUE(WriteFileBytes(dir / "s.db.tmp", "the user's"));
    // The mode is set here so that the check below shows the save kept it.
    ASSERT_EQ(chmod((dir / "s.db").c_str(), 0640), 0);
    DbPtr db = ExampleDb();
    ASSERT_EQ(SaveAs(db.get(), dir / "s.db", (dir / "s.db.tmp").c_str()), 0) << db_error_message;
    EXPECT_EQ(ReadFileBytes(dir / "s.db"), ExampleFile());
    EXPECT_EQ(ReadFileBytes(dir / "s.db.tmp"), "the user's");
    // Only these two names remain, so the generated temporary file was renamed or removed.
    EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"s.db", "s.db.tmp"}));
    // The replaced file keeps its permission bits.
    struct stat info {};
    ASSERT_EQ(stat((dir / "s.db").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A db of about 40 KB: an array of 10000 Int32.
DbPtr LargeDb()
{
    // 10000 Int32 values make 40000 bytes of data, far over the 4096-byte limit used below.
    DbPtr db(db_new());
    AddBase(db.get(), DB_STRUCTURE, "S");
    Add(db.get(), {}, DB_ARRAY, "values", 10000);
    Add(db.get(), {0}, DB_INT32, "value");
    return db;
}

TEST(DbFile, FailedSavesLeaveTheOldFileAndNoTemporaryFileAndSayWhy)
{
    TempDir dir;
    const std::filesystem::path file = dir / "s.db";
    const std::string tempname = (dir / "s.db.tmp").string();
    const std::string old = "old contents";
    ASSERT_TRUE(WriteFileBytes(file, old));
    const std::vector<std::string> only_the_file{"s.db"};

    // The temporary file cannot be created: its name is the one tried.
    {
        DbPtr db = ExampleDb();
        // The missing directory makes creating the temporary file fail.
        const std::filesystem::path nowhere = dir / "missing" / "s.db.tmp";
        EXPECT_EQ(SaveAs(db.get(), file, nowhere.c_str()), ENOENT);
        EXPECT_EQ(db_error_number, ENOENT);
        const std::string message = db_error_message;
        const std::string start = "db_save: could not open file \"" + (dir / "missing").string() + "/";
        const std::string end = std::string("\" for writing: ") + strerror(ENOENT);
        ASSERT_GT(message.size(), start.size() + end.size()) << message;
        EXPECT_EQ(message.substr(0, start.size()), start) << message;
        EXPECT_EQ(message.substr(message.size() - end.size()), end) << message;
        // The generated part of the name varies, so it is checked against the naming rule rather
        // than compared.
        EXPECT_TRUE(db_is_temporary_name(message.substr(start.size(), message.size() - start.size() - end.size()),
                                         "s.db.tmp"))
            << message;
        EXPECT_EQ(ReadFileBytes(file), old);
        EXPECT_EQ(DirectoryNames(dir.path()), only_the_file);
    }

    // The file opens and the writing fails on the way (a file-size limit, as
    // a full disk): the old file and nothing else.
    {
        DbPtr db = LargeDb();
        int rc = 0;
        {
            // The limit holds only inside this block, so the later checks and cases run without
            // it.
            FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.set());
            rc = SaveAs(db.get(), file, tempname.c_str());
        }
        EXPECT_EQ(rc, EFBIG);
        EXPECT_EQ(db_error_number, EFBIG);
        const std::string message = db_error_message;
        EXPECT_EQ(message.rfind("db_save: could ", 0), 0u) << message;
        // The message names the temporary file, which starts with s.db. followed by its number.
        EXPECT_NE(message.find((dir / "s.db.").string()), std::string::npos) << message;
        const std::string reason = std::string(": ") + strerror(EFBIG);
        EXPECT_EQ(message.substr(message.size() - reason.size()), reason) << message;
        EXPECT_EQ(ReadFileBytes(file), old);
        EXPECT_EQ(DirectoryNames(dir.path()), only_the_file);
    }

    // The rename fails: the target is a directory that is not empty.
    {
        DbPtr db = ExampleDb();
        const std::filesystem::path dir_target = dir / "target";
        std::filesystem::create_directories(dir_target / "inside");
        // Renaming over a directory that is not empty fails with EISDIR.
        int rc = SaveAs(db.get(), dir_target, (dir / "target.tmp").c_str());
        EXPECT_EQ(rc, EISDIR);
        EXPECT_EQ(rc, db_error_number);
        const std::string message = db_error_message;
        EXPECT_EQ(message.rfind("db_save: could not rename temporary file \"" + dir.path().string() + "/target.", 0),
                  0u)
            << message;
        const std::string end = "\" to \"" + dir_target.string() + "\": " + strerror(EISDIR);
        EXPECT_EQ(message.substr(message.size() - end.size()), end) << message;
        EXPECT_TRUE(std::filesystem::is_directory(dir_target / "inside"));
        // target.tmp is gone: the temporary file was removed after the failed rename.
        EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"s.db", "target"}));
    }

    // Written in place (no temporary name) on a full device: the reason is told.
    if (std::filesystem::is_character_file("/dev/full")) {
        DbPtr db = ExampleDb();
        // The write to /dev/full is reported as failing at close, as the message below shows.
        EXPECT_EQ(SaveAs(db.get(), "/dev/full"), ENOSPC);
        EXPECT_EQ(db_error_number, ENOSPC);
        EXPECT_EQ(std::string(db_error_message),
                  std::string("db_save: could not close file \"/dev/full\": ") + strerror(ENOSPC));
    }
    // None of the failures above touched the old file.
    EXPECT_EQ(ReadFileBytes(file), old);
}

TEST(DbFile, TemporaryNamesAreTheGivenNameWithANumberBeforeItsExtension)
{
    const struct {
        const char *name;
        const char *tempname;
        bool temporary;
    } cases[] = {
        {"s.db.0badf00d.tmp", "s.db.tmp", true},
        {"T______12_______3_2008_251.qdb.12345678.tmp", "T______12_______3_2008_251.qdb.tmp", true},
        {"map.ini.ffffffff.tmp", "map.ini.tmp", true},
        {"s.db.tmp", "s.db.tmp", false},            // the plain name is the user's
        {"s.db.0badf00.tmp", "s.db.tmp", false},    // seven digits
        {"s.db.0BADF00D.tmp", "s.db.tmp", false},   // upper case is not made
        {"s.db.0badf00dtmp", "s.db.tmp", false},
        {"t.db.0badf00d.tmp", "s.db.tmp", false},
        {"s.db.0badf00d.tmp.x", "s.db.tmp", false},
    };
    // A temporary name is the given tempname with 8 lowercase hex digits inserted before .tmp, so
    // s.db.tmp becomes s.db.0badf00d.tmp. Any other name, including tempname itself, is not one.
    for (const auto &c : cases)
        EXPECT_EQ(db_is_temporary_name(c.name, c.tempname), c.temporary) << c.name;

    // Two files made from one name at once get two names.
    TempDir dir;
    const std::string tempname = (dir / "s.db.tmp").string();
    Db_temporary_file first, second;
    // The second argument is the target file. Both files are created in the target's directory.
    ASSERT_EQ(first.create(tempname.c_str(), (dir / "s.db").c_str()), 0);
    ASSERT_EQ(second.create(tempname.c_str(), (dir / "s.db").c_str()), 0);
    EXPECT_NE(first.name(), second.name());
    for (const Db_temporary_file *file : {&first, &second}) {
        const std::filesystem::path name = file->name();
        EXPECT_EQ(name.parent_path(), dir.path());
        EXPECT_TRUE(db_is_temporary_name(name.filename().string(), "s.db.tmp")) << name;
    }
    // Both temporary files exist at the same time under their own names.
    EXPECT_EQ(DirectoryNames(dir.path()).size(), 2u);
}

TEST(DbFile, SaveWithoutFilenameFails)
{
    DbPtr db = ExampleDb();
    // With no name set, saving fails with 6.
    EXPECT_EQ(db_save(db.get(), nullptr), 6);
    EXPECT_STREQ(db_error_message, "db_save: Filename not set.");
    ASSERT_EQ(db_rename(db.get(), "x.db"), 0);
    // Renaming to null clears the name, so the next save fails again.
    ASSERT_EQ(db_rename(db.get(), nullptr), 0);
    EXPECT_EQ(db_save(db.get(), nullptr), 6);
}

} // namespace
