// The diagnostic dump (db_print_sub_tree) and the dbdump tool built on it.
#include "DbTestSupport.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace dbtest;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::ToolRun;
using testing_support::WriteFileBytes;

namespace {

// Shared by Collect and Dump. Dump clears it before each print, so it holds the text of one dump
// at a time.
std::string collected;
void Collect(const char *text) { collected += text; }

// The dump of db through the callback, checked against the stream's.
std::string Dump(Db_handle db, int flags, int *rc = nullptr)
{
    collected.clear();
    // The dump goes to this stream and to the callback. The stream is read back below so that the
    // two outputs can be compared.
    FILE *stream = tmpfile();
    EXPECT_NE(stream, nullptr);
    // Each expected dump begins at the base item, whose index list prints as [].
    int result = db_print_sub_tree(db, 0, flags, stream, Collect);
    if (rc != nullptr)
        *rc = result;
    std::string written;
    // Writing left the position at the end. Without the rewind, fgetc would return EOF at once and
    // the comparison would see an empty string.
    rewind(stream);
    for (int c; (c = fgetc(stream)) != EOF;)
        written += static_cast<char>(c);
    fclose(stream);
    EXPECT_EQ(written, collected);
    return collected;
}

TEST(DbDump, EveryFlag)
{
    DbPtr db = ExampleDb();
    // Hexval shows the raw value: 00000002 is the structure's member count, 002A is 42, and 6869
    // is the bytes of "hi". The value is shaped by the format, so %6d turns 42 into four spaces
    // followed by 42.
    EXPECT_EQ(Dump(db.get(), 63), "[] { Structure [name=\"S\"] [hexval=00000002] [format=\"%3u\"] [subitemcount=\"2\"]}\n"
                                  "[0] { Int16 [name=\"a\"] [hexval=002A] [format=\"%6d\"] [value=\"    42\"]}\n"
                                  "[1] { String2 [name=\"b\"] [hexval=6869] [format=\"%-2.2s\"] [value=\"hi\"]}\n");
    // With no flags, every item still prints its braces, and the compound base still prints
    // subitemcount.
    EXPECT_EQ(Dump(db.get(), 0), " { [subitemcount=\"2\"]}\n {}\n {}\n");
    // DB_PRINT_NO_COMPOUND drops the structure's own line and leaves only the scalar members.
    EXPECT_EQ(Dump(db.get(), DB_PRINT_NAME | DB_PRINT_VALUE | DB_PRINT_NO_COMPOUND),
              " { [name=\"a\"] [value=\"    42\"]}\n { [name=\"b\"] [value=\"hi\"]}\n");
}

TEST(DbDump, ArrayElementsBitsAndLongValues)
{
    DbPtr db(db_new());
    AddBase(db.get(), DB_STRUCTURE, "S");
    Add(db.get(), {}, DB_ARRAY, "arr", 2);
    Add(db.get(), {0}, DB_GEOCOORDS, "geo");
    Add(db.get(), {}, DB_BITVECTOR, "flags");
    Add(db.get(), {1}, DB_BIT, "p");
    Add(db.get(), {1}, DB_BIT, "q");
    // 3120000 / 60000 is 52 degrees and 261234 / 60000 is 4 degrees 21.234 minutes, which the dump
    // shows as 52 00.000 N and 4 21.234 W. The west comes from the minus sign.
    Db_value geo = GeoValue(3120000, -261234);
    int32_t first[] = {0, 1};
    // Only element [0 1] is set. Element [0 0] keeps zeros. Its hexval shows -261234 (FFFC038E)
    // before 3120000 (002F9B80).
    ASSERT_EQ(db_set_data(db.get(), 2, first, &geo, DB_GEOCOORDS), 0);
    SetInt(db.get(), {1, 1}, DB_BIT, 1);
    // Without DB_PRINT_NAME no names appear.
    const int flags = DB_PRINT_INDEXLIST | DB_PRINT_KIND | DB_PRINT_HEXVAL | DB_PRINT_VALUE;
    EXPECT_EQ(Dump(db.get(), flags),
              "[] { Structure [hexval=00000002] [subitemcount=\"2\"]}\n"
              "[0] { Array [hexval=00000002] [subitemcount=\"2\"]}\n"
              "[0 0] { GEOCoords [hexval=00000000_00000000] [value=\" 0 00.000 N    0 00.000 E\"]}\n"
              "[0 1] { GEOCoords [hexval=FFFC038E_002F9B80] [value=\"52 00.000 N    4 21.234 W\"]}\n"
              "[1] { Bitvector [hexval=00000002] [subitemcount=\"2\"]}\n"
              "[1 0] { Bit [hexval=00] [value=\"0\"]}\n"
              "[1 1] { Bit [hexval=01] [value=\"1\"]}\n");
}

TEST(DbDump, ItemsThatCannotBeReadAreShownWithTheirMessage)
{
    DbPtr db = ExampleDb();
    Add(db.get(), {}, DB_INT8, "c");  // releases the data
    int rc;
    // Each member, the new one included, prints its error message in place of its fields. The base
    // still prints its count of 3.
    EXPECT_EQ(Dump(db.get(), DB_PRINT_INDEXLIST | DB_PRINT_NAME, &rc),
              "[] { [name=\"S\"] [subitemcount=\"3\"]}\n"
              "[0] { no data allocated}\n[1] { no data allocated}\n[2] { no data allocated}\n");
    // The dump returns 8, the number that reads of released values give.
    EXPECT_EQ(rc, 8);

    DbPtr empty(db_new());
    // A new db has no items, so nothing is printed and the result is 0.
    EXPECT_EQ(Dump(empty.get(), 63, &rc), "");
    EXPECT_EQ(rc, 0);
}

// ---- The dbdump tool ----

TEST(Dbdump, PrintsAGoodFile)
{
    // The dbdump tests are skipped, not failed, when QUELBAR_TOOLS_DIR is not set.
    if (getenv("QUELBAR_TOOLS_DIR") == nullptr)
        GTEST_SKIP() << "QUELBAR_TOOLS_DIR is not set";
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "s.db", ExampleFile()));
    // The path is single-quoted so that it reaches the tool as one argument.
    ToolRun run = RunTool(dir, "dbdump", "'" + (dir / "s.db").string() + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    // Unlike the flags-63 dump of the same db, the tool prints no format fields.
    EXPECT_EQ(run.out, "[] { Structure [name=\"S\"] [hexval=00000002] [subitemcount=\"2\"]}\n"
                       "[0] { Int16 [name=\"a\"] [hexval=002A] [value=\"    42\"]}\n"
                       "[1] { String2 [name=\"b\"] [hexval=6869] [value=\"hi\"]}\n");
    EXPECT_EQ(run.err, "");
}

TEST(Dbdump, ReportsABadFile)
{
    if (getenv("QUELBAR_TOOLS_DIR") == nullptr)
        GTEST_SKIP() << "QUELBAR_TOOLS_DIR is not set";
    TempDir dir;
    const std::string file = (dir / "bad.db").string();
    // The example is 22 bytes, 8 of header and 14 after it, so the extra byte sits at offset 22,
    // the number shown in the message.
    ASSERT_TRUE(WriteFileBytes(file, ExampleFile() + "!"));
    ToolRun run = RunTool(dir, "dbdump", "'" + file + "'");
    // Exit status is 1 for a file that fails to load and 2 for a missing argument.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "db_load: " + file + "(22): trailing garbage\n");

    run = RunTool(dir, "dbdump", "");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "usage: dbdump FILE\n");
}

} // namespace
