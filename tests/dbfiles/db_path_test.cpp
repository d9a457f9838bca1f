// Path access to db files: building a tree by paths, filling and reading
// values by paths, and paths that do not resolve, one table of cases.
#include "DbTestSupport.h"
#include "dbfiles/dbfilesPath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dbtest;

namespace {

// Base "R" with a/b/c (Int16), a/b/d (String32), fields (Array of 5 String8)
// and n (Uint8), built by paths.
DbPtr PathDb()
{
    DbPtr db(db_new());
    // AddBase returns the base's index, 0.
    EXPECT_EQ(AddBase(db.get(), DB_STRUCTURE, "R"), 0);
    // Each call creates any missing levels on the way and returns the new leaf's index in its
    // parent: c is 0 under b, d is 1 beside it, fields is 1 in the root, field is 0 under fields,
    // and n is 2 in the root.
    EXPECT_EQ(db_add_deep_field(db.get(), "a/b/c", DB_INT16, 0), 0);
    EXPECT_EQ(db_add_deep_field(db.get(), "a/b/d", DB_STRING(32), 0), 1);
    EXPECT_EQ(db_add_deep_field(db.get(), "fields", DB_ARRAY, 5), 1);
    // field is the array's one member and so describes each of its 5 elements.
    EXPECT_EQ(db_add_deep_field(db.get(), "fields/field", DB_STRING(8), 0), 0);
    EXPECT_EQ(db_add_deep_field(db.get(), "n", DB_UINT8, 0), 2);
    return db;
}

std::string Printed(Db_handle db, const char *path)
{
    // A null result, which the failing cases give, becomes "<null>" so that it can be compared as
    // text.
    const char *text = db_get_deep_field_text(db, path);
    return text ? text : "<null>";
}

TEST(DbPath, LevelsAreCreatedOnceAndReused)
{
    DbPtr db = PathDb();
    // The tree: R{a{b{c,d}}, fields[5]{field}, n}.
    const struct {
        const char *path;
        std::vector<int32_t> index;
        int kind;
    } cases[] = {
        {"a", {0}, DB_STRUCTURE}, {"a/b", {0, 0}, DB_STRUCTURE},      {"a/b/c", {0, 0, 0}, DB_INT16},
        {"a/b/d", {0, 0, 1}, DB_STRING(32)}, {"fields", {1}, DB_ARRAY}, {"fields/[3]", {1, 3}, DB_ARRAY},
        {"n", {2}, DB_UINT8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        int32_t index[10];
        int kind = -1;
        // The return is the number of indices written, one per level, and kind receives the kind
        // of the last item.
        int count = db_find_deep_field(db.get(), c.path, index, 10, &kind);
        ASSERT_EQ(count, static_cast<int>(c.index.size())) << db_error_message;
        EXPECT_EQ(std::vector<int32_t>(index, index + count), c.index);
        // Only the low 16 bits of the kind are compared. A selector such as [3] yields the
        // element's index but, as the table shows, the array's kind.
        EXPECT_EQ(kind & 0xffff, c.kind);
    }
    // "a" holds one member: b was not created twice.
    Db_value count = Get(db.get(), {0});
    EXPECT_EQ(count.dv_int32, 1);
}

TEST(DbPath, FillAndReadTable)
{
    DbPtr db = PathDb();
    const std::string text75(75, 'x');
    const struct {
        const char *name;
        const char *path;
        int kind;
        const char *value;
        int fill;             // result of db_fill_deep_field
        const char *printed;  // db_get_deep_field_text afterwards, "<null>" for none
    } cases[] = {
        {"int", "a/b/c", DB_INT16, "-1234", 0, " -1234"},
        {"text", "a/b/d", DB_STRING(32), "hello", 0, "hello                           "},
        {"element by selector", "fields/[3]", DB_STRING(8), "Date", 0, "Date    "},
        {"other element untouched", "fields/[2]", DB_STRING(8), nullptr, 0, "        "},
        {"last element", "fields/[4]", DB_STRING(8), "MAT", 0, "MAT     "},
        {"element past the end", "fields/[5]", DB_STRING(8), "X", 33, "<null>"},
        {"[x] is a name", "fields/[x]", DB_STRING(8), "X", -1, "<null>"},
        {"[-1] is a name", "fields/[-1]", DB_STRING(8), "X", -1, "<null>"},
        {"[3]x is a name", "fields/[3]x", DB_STRING(8), "X", -1, "<null>"},
        {"missing level", "a/x/c", DB_INT16, "1", -1, "<null>"},
        {"missing leaf", "a/b/e", DB_INT16, "1", -1, "<null>"},
        {"through a scalar", "n/x", DB_UINT8, "1", -1, "<null>"},
        {"through an element", "fields/[1]/x", DB_STRING(8), "1", -1, "<null>"},
        {"ends in a slash", "a/b/", DB_INT16, "1", -1, "<null>"},
        {"empty path", "", DB_INT16, "1", -1, "<null>"},
        {"unsigned", "n", DB_UINT8, "255", 0, "255"},
        {"unsigned too large", "n", DB_UINT8, "256", 33, "255"},
        {"unsigned negative", "n", DB_UINT8, "-1", 33, "255"},
        {"not an integer", "a/b/c", DB_INT16, "12a", 33, " -1234"},
        {"int16 too large", "a/b/c", DB_INT16, "32768", 33, " -1234"},
        {"wrong kind", "a/b/c", DB_INT32, "5", 33, " -1234"},
        {"text kind for an int", "a/b/c", DB_STRING(32), "5", 33, " -1234"},
        {"long text cut to the item", "a/b/d", DB_STRING(32), text75.c_str(), 0,
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
    };
    // The rows run in order on one db, so each sees the values left by the rows before it.
    // "unsigned too large" still prints the 255 set by "unsigned", and every refused fill leaves
    // the old value in place.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A row with no value only reads, here checking that filling element 3 left element 2
        // blank.
        if (c.value != nullptr) {
            // [x], [-1] and [3]x are taken as names and not found (-1), while [5] is read as an
            // element and refused with 33 for lying past the end of 5.
            EXPECT_EQ(db_fill_deep_field(db.get(), c.path, c.kind, c.value), c.fill) << db_error_message;
        }
        // Integers print right-aligned, -1234 as " -1234", and text is padded with blanks to the
        // item's width of 8 or 32 bytes.
        EXPECT_EQ(Printed(db.get(), c.path), c.printed);
    }
}

TEST(DbPath, MessagesNameTheMissingItem)
{
    DbPtr db = PathDb();
    // The message names the first missing level, x, in quotes.
    EXPECT_EQ(db_fill_deep_field(db.get(), "a/x/c", DB_INT16, "1"), -1);
    EXPECT_NE(std::string(db_error_message).find("\"x\""), std::string::npos) << db_error_message;
    EXPECT_EQ(db_get_deep_field_text(db.get(), "fields/[x]"), nullptr);
    EXPECT_NE(std::string(db_error_message).find("[x]"), std::string::npos) << db_error_message;
    int32_t index[10];
    // Passing through the scalar n sets the bad-argument error number, and the message names both
    // the function and n.
    EXPECT_EQ(db_find_deep_field(db.get(), "n/x", index, 10, nullptr), -1);
    EXPECT_EQ(db_error_number, DB_ERROR_BAD_ARGUMENT);
    EXPECT_NE(std::string(db_error_message).find("db_find_deep_field"), std::string::npos) << db_error_message;
    EXPECT_NE(std::string(db_error_message).find("\"n\""), std::string::npos) << db_error_message;
}

TEST(DbPath, ShortIndexListsAndDeepPathsFailCleanly)
{
    DbPtr db = PathDb();
    int32_t two[2];
    // A list with room for 2 indices fails on a 3-level path and fits a 2-level one exactly.
    EXPECT_EQ(db_find_deep_field(db.get(), "a/b/c", two, 2, nullptr), -1);
    EXPECT_EQ(db_find_deep_field(db.get(), "a/b", two, 2, nullptr), 2);
    // Eleven levels: built, but deeper than fill and read follow.
    std::string deep = "l0/l1/l2/l3/l4/l5/l6/l7/l8/l9/leaf";
    // Adding the 11-level path still succeeds and returns 0, since leaf is the only member of l9.
    EXPECT_EQ(db_add_deep_field(db.get(), deep.c_str(), DB_INT8, 0), 0) << db_error_message;
    EXPECT_EQ(db_fill_deep_field(db.get(), deep.c_str(), DB_INT8, "1"), -1);
    EXPECT_EQ(db_get_deep_field_text(db.get(), deep.c_str()), nullptr);
    // A leaf under a scalar cannot be defined.
    EXPECT_EQ(db_add_deep_field(db.get(), "n/x", DB_INT8, 0), -DB_ERROR_BAD_ARGUMENT);
    // db_add_deep_field reports failure as the negated error number: bad argument for a leaf under
    // a scalar or for an empty path, and bad content for a null db.
    EXPECT_EQ(db_add_deep_field(db.get(), "", DB_INT8, 0), -DB_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(db_add_deep_field(nullptr, "x", DB_INT8, 0), -DB_ERROR_BAD_CONTENT);
    EXPECT_EQ(db_get_deep_field_text(nullptr, "x"), nullptr);
    // A path longer than the limit is cut, not read past.
    std::string long_path(DB_PATH_MAX_LENGTH + 50, 'q');
    // Once cut, the path still names no item, so the result is null.
    EXPECT_EQ(db_get_deep_field_text(db.get(), long_path.c_str()), nullptr);
}

TEST(DbPath, ADuplicateLeafIsAddedAndTheFirstIsFound)
{
    DbPtr db = PathDb();
    // The duplicate c is appended as b's third member, index 2.
    EXPECT_EQ(db_add_deep_field(db.get(), "a/b/c", DB_INT8, 0), 2);
    int kind = 0;
    int32_t index[10];
    // The search stops at the first c, index 0, with the Int16 kind, so the Int8 duplicate cannot
    // be reached by path.
    ASSERT_EQ(db_find_deep_field(db.get(), "a/b/c", index, 10, &kind), 3);
    EXPECT_EQ(index[2], 0);
    EXPECT_EQ(kind, DB_INT16);
}

TEST(DbPath, ValueTextIsCutTo74Characters)
{
    Db_value value;
    const std::string text75 = std::string(74, 'a') + "b";
    // Text longer than 74 characters keeps the first 74 and drops the b at position 75.
    ASSERT_EQ(db_value_from_text(DB_STRING(32), text75.c_str(), &value), 0);
    EXPECT_EQ(std::string(value.dv_text), std::string(74, 'a'));
    // Both ends of the 32-bit ranges parse.
    ASSERT_EQ(db_value_from_text(DB_INT32, "-2147483648", &value), 0);
    EXPECT_EQ(value.dv_int32, INT32_MIN);
    ASSERT_EQ(db_value_from_text(DB_UINT32, "4294967295", &value), 0);
    EXPECT_EQ(value.dv_uint32, UINT32_MAX);
    // Empty text, a leading blank, and 128 for an Int8 (whose range ends at 127) are refused with
    // bad argument, while -128 fits. A float kind is refused as well.
    EXPECT_EQ(db_value_from_text(DB_INT8, "", &value), DB_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(db_value_from_text(DB_INT8, " 1", &value), DB_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(db_value_from_text(DB_INT8, "128", &value), DB_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(db_value_from_text(DB_INT8, "-128", &value), 0);
    EXPECT_EQ(db_value_from_text(DB_FLOAT32, "1.5", &value), DB_ERROR_BAD_ARGUMENT);
}

TEST(DbPath, TextHelpers)
{
    const struct {
        const char *given, *stripped;
    } underscores[] = {{"_", "_"}, {"__7", "7"}, {"___", "_"}, {"__12", "12"}, {"", ""}, {"7_", "7_"}};
    // Leading underscores are removed as long as something remains: "__7" gives "7", while "_" and
    // "___" keep one underscore, and a trailing underscore stays.
    for (const auto &c : underscores)
        EXPECT_STREQ(StripLeadingUnderscores(c.given), c.stripped) << c.given;
    // Blanks, tabs and line-end bytes are removed from both ends. Bytes at or above 0x80 are kept,
    // and all-blank or null text gives an empty string.
    EXPECT_EQ(db_trim_text(" \t name \r\n"), "name");
    EXPECT_EQ(db_trim_text("\xe9t\xe9"), "\xe9t\xe9");  // high bytes are characters, not blanks
    EXPECT_EQ(db_trim_text("   "), "");
    EXPECT_EQ(db_trim_text(nullptr), "");
}

} // namespace
