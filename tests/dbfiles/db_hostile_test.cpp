// Tiny files that declare huge counts of elements holding no data: copying,
// merging, saving and dumping them costs work by the file's bytes, not by
// the counts, and leaves every value as it was. The work is counted in items
// walked and lines written.
#include "DbTestSupport.h"
#include "QdbTestSupport.h"
#include "dbfiles/dbfilesInt.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace dbtest;
using testing_support::ReadFileBytes;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::ToolRun;
using testing_support::WriteFileBytes;

namespace {

// Array "a" of 2^31 elements, each an Array "bc" of 2^31 elements, each a
// Structure "d" without members: 27 bytes, no data block.
std::string NestedEmptyArrays()
{
    return HEADER + Bytes({0xC3, 0x01, 'a', 0x80, 0x00, 0x00, 0x00,       //
                           0xC3, 0x02, 'b', 'c', 0x80, 0x00, 0x00, 0x00,  //
                           0xE0, 0x01, 'd', 0x00});
}

int dump_lines = 0;
void CountLine(const char *text)
{
    for (; *text != '\0'; ++text)
        dump_lines += *text == '\n';
}

// Lines of db's dump with every flag, and the items it walked.
int DumpLines(Db_handle db, int flags, uint64_t *walked, int *rc)
{
    dump_lines = 0;
    const uint64_t before = db_items_walked;
    *rc = db_print_sub_tree(db, 0, flags, nullptr, CountLine);
    *walked = db_items_walked - before;
    return dump_lines;
}

std::string dump_text;
void CollectText(const char *text) { dump_text += text; }

// The dump's text; a failing dump fails the test.
std::string DumpText(Db_handle db, int flags)
{
    dump_text.clear();
    EXPECT_EQ(db_print_sub_tree(db, 0, flags, nullptr, CollectText), 0) << db_error_message;
    return dump_text;
}

TEST(DbHostile, NestedEmptyArraysLoadSaveCopyAndDumpByTheirBytes)
{
    TempDir dir;
    const std::string bytes = NestedEmptyArrays();
    ASSERT_TRUE(WriteFileBytes(dir / "nested.db", bytes));
    DbPtr db(db_load((dir / "nested.db").c_str()));
    ASSERT_NE(db, nullptr) << db_error_message;

    // Dumped: the first element of each array stands for the rest.
    uint64_t walked = 0;
    int rc = -1;
    EXPECT_EQ(DumpLines(db.get(), 127 & ~DB_PRINT_NO_COMPOUND, &walked, &rc), 5);
    EXPECT_EQ(rc, 0);
    EXPECT_LE(walked, 10u);
    EXPECT_EQ(DumpLines(db.get(), 127, &walked, &rc), 0);  // no scalar anywhere
    EXPECT_LE(walked, 10u);

    // Merged into an empty db and its (absent) values copied: the same file.
    DbPtr copy(db_new());
    uint64_t before = db_items_walked;
    ASSERT_EQ(db_copy_structure(db.get(), copy.get(), 0), 0) << db_error_message;
    ASSERT_EQ(db_copy_data(db.get(), copy.get(), 0), 0) << db_error_message;
    ASSERT_EQ(db_copy_data(db.get(), copy.get(), 0), 0) << db_error_message;  // the second time alike
    EXPECT_LE(db_items_walked - before, 20u);
    ASSERT_EQ(db_rename(copy.get(), (dir / "copy.db").c_str()), 0);
    ASSERT_EQ(db_save(copy.get(), (dir / "copy.db.tmp").c_str()), 0) << db_error_message;
    EXPECT_EQ(ReadFileBytes(dir / "copy.db"), bytes);

    // Saved as it is: the same bytes.
    ASSERT_EQ(db_save(db.get(), (dir / "nested.db.tmp").c_str()), 0) << db_error_message;
    EXPECT_EQ(ReadFileBytes(dir / "nested.db"), bytes);

    // Counts that differ still fail, as they would at every element.
    DbPtr other(db_new());
    ASSERT_EQ(AddBase(other.get(), DB_ARRAY, "a", 0), 0);
    ASSERT_EQ(db_copy_structure(db.get(), other.get(), 0), 0) << db_error_message;
    db_set_count(other->base.get(), 0x80000000u);  // an array base item added in memory has no count
    db_set_count(&other->base->subitems[0], 5);
    EXPECT_EQ(db_copy_data(db.get(), other.get(), 1), DB_ERROR_BAD_ARGUMENT);
    EXPECT_STREQ(db_error_message, "db_copy_sub_tree_data: array size differs for \"bc\"");
}

TEST(DbHostile, DumpShowsTheFirstElementAndCountsTheRest)
{
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "nested.db", NestedEmptyArrays()));
    DbPtr db(db_load((dir / "nested.db").c_str()));
    ASSERT_NE(db, nullptr) << db_error_message;
    EXPECT_EQ(DumpText(db.get(), DB_PRINT_INDEXLIST | DB_PRINT_KIND | DB_PRINT_NAME), "[] { Array [name=\"a\"] [subitemcount=\"2147483648\"]}\n"
                    "[0] { Array [name=\"bc\"] [subitemcount=\"2147483648\"]}\n"
                    "[0 0] { Structure [name=\"d\"] [subitemcount=\"0\"]}\n"
                    "[0 1] .. [0 2147483647] {2147483647 more elements without data, like the first}\n"
                    "[1] .. [2147483647] {2147483647 more elements without data, like the first}\n");
}

// Later elements leave out members without data; the members with data
// show in every element.
TEST(DbHostile, LaterElementsShowOnlyTheirMembersWithData)
{
    DbPtr db(db_new());
    AddBase(db.get(), DB_STRUCTURE, "S");
    Add(db.get(), {}, DB_ARRAY, "rows", 3);
    Add(db.get(), {0}, DB_STRUCTURE, "row");
    Add(db.get(), {0, 0}, DB_STRUCTURE, "nothing");
    Add(db.get(), {0, 0}, DB_INT8, "v");
    Add(db.get(), {0, 0}, DB_ARRAY, "none", 0);
    Add(db.get(), {0, 0, 2}, DB_INT8, "x");
    for (int32_t row = 0; row < 3; ++row)
        SetInt(db.get(), {0, row, 1}, DB_INT8, 10 + row);
    EXPECT_EQ(DumpText(db.get(), DB_PRINT_INDEXLIST | DB_PRINT_NAME | DB_PRINT_VALUE), "[] { [name=\"S\"] [subitemcount=\"1\"]}\n"
                    "[0] { [name=\"rows\"] [subitemcount=\"3\"]}\n"
                    "[0 0] { [name=\"row\"] [subitemcount=\"3\"]}\n"
                    "[0 0 0] { [name=\"nothing\"] [subitemcount=\"0\"]}\n"
                    "[0 0 1] { [name=\"v\"] [value=\"  10\"]}\n"
                    "[0 0 2] { [name=\"none\"] [subitemcount=\"0\"]}\n"
                    "[0 1] { [name=\"row\"] [subitemcount=\"3\"]}\n"
                    "[0 1 1] { [name=\"v\"] [value=\"  11\"]}\n"
                    "[0 2] { [name=\"row\"] [subitemcount=\"3\"]}\n"
                    "[0 2 1] { [name=\"v\"] [value=\"  12\"]}\n");
}

// Many members without data beside one with data in every element: copying
// walks the empty ones once, not once per element.
TEST(DbHostile, CopyWalksMembersWithoutDataOnce)
{
    const int32_t rows = 200, empty_members = 500;
    DbPtr db(db_new());
    AddBase(db.get(), DB_STRUCTURE, "S");
    Add(db.get(), {}, DB_ARRAY, "rows", rows);
    Add(db.get(), {0}, DB_STRUCTURE, "row");
    Add(db.get(), {0, 0}, DB_INT16, "v");
    for (int i = 0; i < empty_members; ++i)
        Add(db.get(), {0, 0}, DB_STRUCTURE, ("e" + std::to_string(i)).c_str());
    for (int32_t row = 0; row < rows; ++row)
        SetInt(db.get(), {0, row, 0}, DB_INT16, 1000 + row);
    DbPtr copy(db_new());
    ASSERT_EQ(db_copy_structure(db.get(), copy.get(), 0), 0) << db_error_message;
    const uint64_t before = db_items_walked;
    ASSERT_EQ(db_copy_data(db.get(), copy.get(), 0), 0) << db_error_message;
    EXPECT_LE(db_items_walked - before, uint64_t(empty_members + 3 * rows + 10));
    for (int32_t row = 0; row < rows; ++row)
        EXPECT_EQ(Get(copy.get(), {0, row, 0}).dv_int32, 1000 + row);
}

// A day of an older schema (so that saving merges its tree with a complete
// one) carrying a member of 2^31 - 1 rows of 2^31 - 1 empty cells.
std::string HostileDay(const std::filesystem::path &dir, builder::BaseFileDescription *description)
{
    *description = qdbtest::FullDay();
    description->omit = {"trip.vehicle_max_load"};
    std::string error;
    DbPtr built(builder::BuildBaseFile(*description, &error));
    EXPECT_NE(built, nullptr) << error;
    if (!built)
        return "";
    DbPtr db(db_new());
    EXPECT_EQ(db_copy_structure(built.get(), db.get(), 0), 0) << db_error_message;
    const int junk = Add(db.get(), {}, DB_ARRAY, "junk", 0x7fffffff);
    Add(db.get(), {junk}, DB_STRUCTURE, "row");
    Add(db.get(), {junk, 0}, DB_ARRAY, "cells", 0x7fffffff);
    Add(db.get(), {junk, 0, 0}, DB_STRUCTURE, "cell");
    EXPECT_EQ(db_copy_data(built.get(), db.get(), 0), 0) << db_error_message;
    const char *name = qdb_filename(dir.c_str(), "12", "3", description->date);
    std::string file = name != nullptr ? name : "";
    EXPECT_EQ(db_rename(db.get(), file.c_str()), 0);
    EXPECT_EQ(db_save(db.get(), nullptr), 0) << db_error_message;
    return file;
}

TEST(DbHostile, DayWithHugeEmptyMemberSavesByItsBytes)
{
    TempDir dir;
    builder::BaseFileDescription description;
    const std::string file = HostileDay(dir.path(), &description);
    ASSERT_FALSE(file.empty());
    EXPECT_LT(ReadFileBytes(file).size(), 4000u);
    {
        qdbtest::QdbPtr d(qdb_load(file.c_str()));
        ASSERT_NE(d, nullptr) << qdb_error_message;
        ASSERT_EQ(qdb_set_trip_flag(d.get(), 2, QDB_DONT_USE_TIMES, 0), 0) << qdb_error_message;
        const uint64_t before = db_items_walked;
        ASSERT_EQ(qdb_save(d.get()), 0) << qdb_error_message;
        EXPECT_LE(db_items_walked - before, 2000u);
    }
    // Every value is as it was, the flag apart; the missing item was added.
    qdbtest::QdbPtr again(qdb_load(file.c_str()));
    ASSERT_NE(again, nullptr) << qdb_error_message;
    description.trips[2].flags[QDB_DONT_USE_TIMES] = false;
    for (auto &trip : description.trips)
        trip.vehicle_max_load = builder::MISSING16;
    qdbtest::ExpectDayMatches(again.get(), description);
    DbPtr db(db_load(file.c_str()));
    ASSERT_NE(db, nullptr) << db_error_message;
    int32_t junk = db_find_index(db.get(), 0, nullptr, nullptr, "junk");
    ASSERT_GE(junk, 0) << db_error_message;
    EXPECT_EQ(Get(db.get(), {junk}).dv_uint32, 0x7fffffffu);
    EXPECT_EQ(Get(db.get(), {junk, 0, 0}).dv_uint32, 0x7fffffffu);

    uint64_t walked = 0;
    int rc = -1;
    EXPECT_LE(DumpLines(db.get(), 63, &walked, &rc), 1000);
    EXPECT_EQ(rc, 0);
    EXPECT_LE(walked, 1000u);
}

TEST(DbHostile, DbdumpPrintsNestedEmptyArraysInFiveLines)
{
    if (getenv("QUELBAR_TOOLS_DIR") == nullptr)
        GTEST_SKIP() << "QUELBAR_TOOLS_DIR is not set";
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "nested.db", NestedEmptyArrays()));
    ToolRun run = RunTool(dir, "dbdump", "'" + (dir / "nested.db").string() + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    int lines = 0;
    for (char c : run.out)
        lines += c == '\n';
    EXPECT_EQ(lines, 5);
}

} // namespace
