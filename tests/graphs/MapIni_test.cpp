// "map.ini": reading what the map window and older systems wrote, refusing
// damaged files with the file's name, and saving without losing the old file.
#include "graphs/MapIni.h"

#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

struct ReadCase {
    const char *name;
    const char *text;
    MapRange expected;
};

TEST(MapIni, ReadsTheMapRangeSection)
{
    // Expected values are in the order left, right, bottom, top. Only keys under [MapRange] count,
    // so Left=99 under [Other] and Right=5 under [Later] are ignored; names may be in any case and
    // keys may carry spaces.
    const ReadCase cases[] = {
        {"plain", "[MapRange]\nLeft=1.5\nRight=2000\nBottom=-3\nTop=4e3\n", {1.5, 2000, -3, 4000}},
        {"other sections, comments, blanks and CR LF",
         "; map\r\n[Other]\r\nLeft=99\r\n\r\n[MapRange]\r\n Top = 7 \r\nleft=+2\r\n[Later]\r\nRight=5\r\n",
         {2, 0, 0, 7}},
        {"section and keys in any case", "[maprange]\nRIGHT=12\n", {0, 12, 0, 0}},
        {"decimal comma of an older file", "[MapRange]\nLeft=0,25\nRight=1,75\n", {0.25, 1.75, 0, 0}},
        {"missing keys stay 0", "[MapRange]\n", {0, 0, 0, 0}},
        {"unknown keys and lines without = are skipped", "[MapRange]\nZoom=abc\njunk\nTop=1\n", {0, 0, 0, 1}},
    };
    TempDir dir;
    for (const ReadCase &c : cases) {
        ASSERT_TRUE(WriteFileBytes(dir / "map.ini", c.text));
        // Every field starts at 9, so a 0 in the result shows the reader set a key that is missing
        // to 0.
        MapRange range{9, 9, 9, 9};
        std::string error;
        ASSERT_TRUE(ReadMapRange(dir / "map.ini", &range, &error)) << c.name << ": " << error;
        EXPECT_EQ(range.left, c.expected.left) << c.name;
        EXPECT_EQ(range.right, c.expected.right) << c.name;
        EXPECT_EQ(range.bottom, c.expected.bottom) << c.name;
        EXPECT_EQ(range.top, c.expected.top) << c.name;
    }
}

TEST(MapIni, DamagedFilesAreRefusedNamingTheFileAndTheFault)
{
    // Each damaged file must fail with a message that holds the file's path and the text in says,
    // for example "-2e9 .. 2e9" for 3e9.
    const struct {
        const char *name;
        std::string text;
        const char *says;
    } cases[] = {
        {"not a number", "[MapRange]\nLeft=abc\n", "Left"},
        {"number with junk", "[MapRange]\nRight=12px\n", "line 2"},
        {"empty value", "[MapRange]\nTop=\n", "Top"},
        {"not finite", "[MapRange]\nBottom=inf\n", "Bottom"},
        {"too large for a coordinate", "[MapRange]\nLeft=3e9\n", "-2e9 .. 2e9"},
        {"no section", "Left=1\nRight=2\n", "no section [MapRange]"},
        {"binary junk", std::string("\x00\x01\x02", 3), "no section"},
        {"too large a file", "[MapRange]\n" + std::string(70000, ';'), "too large"},
    };
    TempDir dir;
    for (const auto &c : cases) {
        ASSERT_TRUE(WriteFileBytes(dir / "map.ini", c.text));
        MapRange range{9, 9, 9, 9};
        std::string error;
        EXPECT_FALSE(ReadMapRange(dir / "map.ini", &range, &error)) << c.name;
        EXPECT_NE(error.find((dir / "map.ini").string()), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        // A refused file leaves the range untouched.
        EXPECT_EQ(range.left, 9) << "left alone: " << c.name;
    }
    std::string error;
    MapRange range;
    // A file that does not exist also fails, and the message names it.
    EXPECT_FALSE(ReadMapRange(dir / "missing.ini", &range, &error));
    EXPECT_NE(error.find("missing.ini"), std::string::npos) << error;
}

TEST(MapIni, WritesWhatItReadsInTheCLocale)
{
    TempDir dir;
    // The values must read back exactly, and the file must use '.' as the decimal point.
    const MapRange written{-12.375, 1234567.5, 0.1, -7};
    std::string error;
    ASSERT_TRUE(WriteMapRange(dir / "map.ini", written, &error)) << error;
    EXPECT_EQ(ReadFileBytes(dir / "map.ini"), "[MapRange]\nLeft=-12.375\nRight=1234567.5\nBottom=0.1\nTop=-7\n");
    MapRange read;
    ASSERT_TRUE(ReadMapRange(dir / "map.ini", &read, &error)) << error;
    EXPECT_EQ(read.left, written.left);
    EXPECT_EQ(read.right, written.right);
    EXPECT_EQ(read.bottom, written.bottom);
    EXPECT_EQ(read.top, written.top);
    // Only map.ini is left in the directory, so writing leaves no other file behind.
    EXPECT_EQ(testing_support::DirectoryNames(dir.path()), std::vector<std::string>{"map.ini"});
}

TEST(MapIni, AFailedSaveLeavesTheOldFile)
{
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "map.ini", "[MapRange]\nLeft=1\n"));
    std::string error;
    {
        // The file is written only in part, as on a full disk.
        testing_support::FileSizeLimit limit(10);
        ASSERT_TRUE(limit.set());
        EXPECT_FALSE(WriteMapRange(dir / "map.ini", MapRange{5, 6, 7, 8}, &error));
    }
    EXPECT_EQ(error, "The map settings file \"" + (dir / "map.ini").string() + "\" was not saved: " +
                         std::strerror(EFBIG));
    // The old contents survive whole, and no half-written or extra file is left.
    EXPECT_EQ(ReadFileBytes(dir / "map.ini"), "[MapRange]\nLeft=1\n");
    EXPECT_EQ(testing_support::DirectoryNames(dir.path()), std::vector<std::string>{"map.ini"});
    // A missing directory fails with ENOENT, and the message quotes the full path.
    EXPECT_FALSE(WriteMapRange(dir / "no such directory" / "map.ini", MapRange{}, &error));
    EXPECT_EQ(error, "The map settings file \"" + (dir / "no such directory" / "map.ini").string() +
                         "\" was not saved: " + std::strerror(ENOENT));
}

} // namespace
