// Merging trees (db_copy_structure) and copying values between them
// (db_copy_data), as a base-file save does to keep fields of an older file.
#include "DbTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

using namespace dbtest;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

namespace {

// The file bytes of db as it is now (saving allocates a zeroed block when there is none).
std::string FileOf(Db_handle db)
{
    TempDir dir;
    // Pointing the db at a file in the temporary directory lets db_save with a null name write
    // there, and the bytes are read back while dir is still in scope.
    db_rename(db, (dir / "x.db").c_str());
    EXPECT_EQ(db_save(db, nullptr), 0) << db_error_message;
    return ReadFileBytes(dir / "x.db");
}

// Base "day": "a" Int16, "flags" Bitvector {p, q, r}, "arr" Array[2] of
// Structure "el" {"x" Int32, "s" String8}, "when" HHMMSS.
DbPtr DayDb(int elements = 2)
{
    // Each Add call below names its parent by the path of member indices from the root: {1} is
    // flags, {2} is arr, and {2, 0} is the element structure, because an array's one member
    // describes every element.
    DbPtr db(db_new());
    AddBase(db.get(), DB_STRUCTURE, "day");
    Add(db.get(), {}, DB_INT16, "a");
    Add(db.get(), {}, DB_BITVECTOR, "flags");
    for (const char *bit : {"p", "q", "r"})
        Add(db.get(), {1}, DB_BIT, bit);
    // elements becomes the array's count, so DayDb(300) needs a count wider than one byte, which
    // the merge tests rely on.
    Add(db.get(), {}, DB_ARRAY, "arr", elements);
    Add(db.get(), {2}, DB_STRUCTURE, "el");
    Add(db.get(), {2, 0}, DB_INT32, "x");
    Add(db.get(), {2, 0}, DB_STRING(8), "s");
    // With flags and arr added before it, when is member 3 of the root, the index FillDay uses.
    Add(db.get(), {}, DB_HHMMSS, "when");
    return db;
}

TEST(DbMerge, IntoAnEmptyDbCopiesTheWholeTree)
{
    DbPtr source = DayDb();
    DbPtr target(db_new());
    // Comparing the saved files compares the whole tree and the size of the zeroed data block at
    // once.
    ASSERT_EQ(db_copy_structure(source.get(), target.get(), 0), 0) << db_error_message;
    EXPECT_EQ(FileOf(target.get()), FileOf(source.get()));
}

TEST(DbMerge, IntoTheSameTreeAddsNothing)
{
    DbPtr source = DayDb();
    DbPtr target = DayDb();
    const std::string before = FileOf(target.get());
    // Mode 0 and then mode 1 both find every source item already matched, so neither call adds
    // anything.
    ASSERT_EQ(db_copy_structure(source.get(), target.get(), 0), 0) << db_error_message;
    ASSERT_EQ(db_copy_structure(source.get(), target.get(), 1), 0) << db_error_message;
    EXPECT_EQ(FileOf(target.get()), before);
}

TEST(DbMerge, FromAnEmptyDbDoesNothing)
{
    DbPtr source(db_new());
    DbPtr target = DayDb();
    const std::string before = FileOf(target.get());
    // A source with no base item returns 0 and leaves the target's tree as it was.
    EXPECT_EQ(db_copy_structure(source.get(), target.get(), 0), 0);
    EXPECT_EQ(FileOf(target.get()), before);
}

TEST(DbMerge, UnmatchedItemsAreAppendedAndTargetOnlyItemsStay)
{
    DbPtr source(db_new());
    AddBase(source.get(), DB_STRUCTURE, "day");
    Add(source.get(), {}, DB_INT16, "a");
    Add(source.get(), {}, DB_STRING(4), "b");
    Add(source.get(), {}, DB_STRING(2), "z");  // same name as a target item, other class

    DbPtr target(db_new());
    AddBase(target.get(), DB_STRUCTURE, "day");
    Add(target.get(), {}, DB_INT16, "a");
    Add(target.get(), {}, DB_INT32, "z");
    // Target members keep their places, and unmatched source members are appended in source order:
    // a is matched and b is new. The source's z is a string where the target's is Int32, so it is
    // appended as a second z rather than merged.
    ASSERT_EQ(db_copy_structure(source.get(), target.get(), 0), 0) << db_error_message;

    FileOf(target.get());  // allocates the data block, so that the scalars can be read
    const char *expected[] = {"a", "z", "b", "z"};
    const int kinds[] = {DB_INT16, DB_INT32, DB_STRING(4), DB_STRING(2)};
    // The value read at the empty path is the root's member count: two target members plus two
    // appended gives 4.
    EXPECT_EQ(Get(target.get(), {}).dv_uint32, 4u);
    for (int32_t i = 0; i < 4; ++i) {
        char name[DB_NAME_SIZE];
        int kind;
        // A one-step path reads the name and kind of root member i.
        ASSERT_EQ(db_get_data(target.get(), 1, &i, nullptr, &kind, name), 0);
        EXPECT_STREQ(name, expected[i]);
        EXPECT_EQ(kind, kinds[i]);
    }
}

// A copy or merge of an item of source_kind onto one of target_kind in a
// mode, and what it gives: the result, the message when it fails, and where
// the test looks at it the kind of the merged item.
struct CopyCase {
    const char *name;
    int source_kind;
    int target_kind;
    // Mode 0 refuses any size difference, while mode 1 lets the merge settle on one of the two
    // widths, as the cases show.
    int mode;
    // The expected return: 0 on success, or 33 where a refusal is expected.
    int result;
    const char *message;
    int merged_kind = 0; // on success
};

TEST(DbMerge, SizeDifferences)
{
    // In mode 1 the merged field takes the wider of the two kinds, whichever db had it. Mode 0
    // refuses any difference, and YYYYMMDD onto HHMMSS is refused even in mode 1.
    const CopyCase cases[] = {
        {"wider_source_mode_1", DB_INT32, DB_INT16, 1, 0, "", DB_INT32},
        {"narrower_source_mode_1", DB_INT16, DB_INT32, 1, 0, "", DB_INT32},
        {"wider_text_mode_1", DB_STRING(30), DB_STRING(8), 1, 0, "", DB_STRING(30)},
        {"wider_source_mode_0", DB_INT32, DB_INT16, 0, 33, "db_copy_structure: field size differs for \"x\"", 0},
        {"times_never_change_mode_1", DB_YYYYMMDD, DB_HHMMSS, 1, 33,
         "db_copy_structure: field size differs for \"x\"", 0},
        {"float_widths_mode_1", DB_FLOAT64, DB_FLOAT32, 1, 0, "", DB_FLOAT64},
    };
    for (const CopyCase &c : cases) {
        SCOPED_TRACE(c.name);
        DbPtr source(db_new()), target(db_new());
        AddBase(source.get(), DB_STRUCTURE, "S");
        Add(source.get(), {}, c.source_kind, "x");
        AddBase(target.get(), DB_STRUCTURE, "S");
        Add(target.get(), {}, c.target_kind, "x");
        EXPECT_EQ(db_copy_structure(source.get(), target.get(), c.mode), c.result);
        if (c.result != 0) {
            EXPECT_STREQ(db_error_message, c.message);
        } else {
            int kind;
            // A path of length 0 searches the root's members, and x is the root's only member, at
            // 0.
            EXPECT_EQ(db_find_index(target.get(), 0, nullptr, &kind, "x"), 0);
            EXPECT_EQ(kind, c.merged_kind);
        }
    }
}

TEST(DbMerge, LargerArraysGrowTheTargetOnlyInModeOne)
{
    DbPtr source = DayDb(300);
    DbPtr target = DayDb(2);
    // Mode 0 counts a different array count as a size difference and refuses with 33.
    EXPECT_EQ(db_copy_structure(source.get(), target.get(), 0), 33);
    EXPECT_STREQ(db_error_message, "db_copy_structure: size differs for \"arr\"");
    ASSERT_EQ(db_copy_structure(source.get(), target.get(), 1), 0) << db_error_message;
    // Reading the array item itself gives its element count.
    EXPECT_EQ(Get(target.get(), {2}).dv_uint32, 300u);
    int kind;
    db_find_index(target.get(), 0, nullptr, &kind, "arr");
    EXPECT_EQ(kind, 0xc1);  // the count needs two bytes now
    // Values fit the grown layout.
    ASSERT_EQ(SetInt(target.get(), {2, 299, 0}, DB_INT32, 5), 0) << db_error_message;
    // Equal file sizes show that the target's data block now has room for 300 elements, as the
    // source's does.
    EXPECT_EQ(FileOf(target.get()).size(), FileOf(source.get()).size());

    // A smaller source leaves the target's count.
    DbPtr small = DayDb(1);
    // A source count of 1 against the target's 300 leaves 300.
    ASSERT_EQ(db_copy_structure(small.get(), target.get(), 1), 0);
    EXPECT_EQ(Get(target.get(), {2}).dv_uint32, 300u);
}

TEST(DbMerge, IncompatibleRootNodes)
{
    DbPtr source = DayDb();
    DbPtr target(db_new());
    AddBase(target.get(), DB_ARRAY, "day", 3);
    // An array root cannot take the members of a structure root, so even mode 1 refuses with 33.
    EXPECT_EQ(db_copy_structure(source.get(), target.get(), 1), 33);
    EXPECT_STREQ(db_error_message, "db_copy_structure: incompatible root nodes");
}

// ---- Copying values ----

void FillDay(Db_handle db, int32_t base)
{
    // Values are derived from base so that copies can be told apart. For base 1, a is 1, element
    // e's x is 100 + e, s is "el" followed by e, and when is 60. Bits p and r are set and q is
    // left clear.
    SetInt(db, {0}, DB_INT16, base);
    SetInt(db, {1, 0}, DB_BIT, 1);
    SetInt(db, {1, 2}, DB_BIT, 1);
    // The loop runs to the array's current count, read from the array item, so it fills however
    // many elements DayDb was given.
    for (int e = 0; e < static_cast<int>(Get(db, {2}).dv_uint32); ++e) {
        SetInt(db, {2, e, 0}, DB_INT32, base * 100 + e);
        SetText(db, {2, e, 1}, DB_STRING(8), "el" + std::to_string(e));
    }
    SetInt(db, {3}, DB_HHMMSS, base * 60);
}

TEST(DbMerge, KeepsFieldsThatOnlyTheOldFileHas)
{
    // As a base-file save does: the fresh tree's structure, the old tree's
    // merged in, the old values, then the fresh values, which win.
    DbPtr old_tree = DayDb();
    // old_only is root member 4, after a, flags, arr and when, which is the index set below.
    Add(old_tree.get(), {}, DB_INT32, "old_only");
    FillDay(old_tree.get(), 1);
    SetInt(old_tree.get(), {4}, DB_INT32, 777);

    DbPtr fresh(db_new());
    AddBase(fresh.get(), DB_STRUCTURE, "day");
    Add(fresh.get(), {}, DB_INT16, "a");
    Add(fresh.get(), {}, DB_STRING(8), "new_only");
    SetInt(fresh.get(), {0}, DB_INT16, 2);
    SetText(fresh.get(), {1}, DB_STRING(8), "new");

    DbPtr merged(db_new());
    // Mode 0 into an empty db copies fresh's tree as it is: a, then new_only.
    ASSERT_EQ(db_copy_structure(fresh.get(), merged.get(), 0), 0) << db_error_message;
    // Mode 1 then appends the old tree's unmatched members (flags, arr, when, old_only) after
    // them. Member indices therefore differ from both sources and are looked up by name below.
    ASSERT_EQ(db_copy_structure(old_tree.get(), merged.get(), 1), 0) << db_error_message;
    // The old values go in first and the fresh ones overwrite them: a goes from 1 to 2, while
    // fields that fresh lacks keep their old values.
    ASSERT_EQ(db_copy_data(old_tree.get(), merged.get(), 1), 0) << db_error_message;
    ASSERT_EQ(db_copy_data(fresh.get(), merged.get(), 1), 0) << db_error_message;

    auto member = [&](const char *name) { return db_find_index(merged.get(), 0, nullptr, nullptr, name); };
    EXPECT_EQ(Get(merged.get(), {member("a")}).dv_int32, 2);
    EXPECT_STREQ(Get(merged.get(), {member("new_only")}).dv_text, "new");
    EXPECT_EQ(Get(merged.get(), {member("old_only")}).dv_int32, 777);
    // when was 1 * 60 and element 1's x was 1 * 100 + 1, both set by FillDay with base 1.
    EXPECT_EQ(Get(merged.get(), {member("when")}).dv_int32, 60);
    const int flags = member("flags"), arr = member("arr");
    EXPECT_EQ(Get(merged.get(), {flags, 0}).dv_int32, 1);
    EXPECT_EQ(Get(merged.get(), {flags, 1}).dv_int32, 0);
    EXPECT_EQ(Get(merged.get(), {flags, 2}).dv_int32, 1);
    EXPECT_EQ(Get(merged.get(), {arr, 1, 0}).dv_int32, 101);
    EXPECT_STREQ(Get(merged.get(), {arr, 1, 1}).dv_text, "el1");
}

TEST(DbMerge, BitsAreMatchedByName)
{
    DbPtr source = DayDb();
    FillDay(source.get(), 1);  // p = 1, q = 0, r = 1
    DbPtr target(db_new());
    AddBase(target.get(), DB_STRUCTURE, "day");
    Add(target.get(), {}, DB_BITVECTOR, "flags");
    Add(target.get(), {0}, DB_BIT, "q");
    Add(target.get(), {0}, DB_BIT, "r");
    SetInt(target.get(), {0, 0}, DB_BIT, 1);
    // The target's bits are q then r, with q set beforehand. Copying by name clears q from the
    // source's q = 0, even though the source's bit at position 0, p, is 1.
    ASSERT_EQ(db_copy_data(source.get(), target.get(), 0), 0) << db_error_message;
    EXPECT_EQ(Get(target.get(), {0, 0}).dv_int32, 0);
    EXPECT_EQ(Get(target.get(), {0, 1}).dv_int32, 1);
}

TEST(DbMerge, CopyDataFailures)
{
    const CopyCase cases[] = {
        {"member_kind_differs_mode_0", DB_INT32, DB_INT16, 0, 33, "db_copy_sub_tree_data: field size differs for \"x\""},
        {"member_kind_differs_mode_1", DB_INT32, DB_INT16, 1, 0, ""},
    };
    for (const CopyCase &c : cases) {
        SCOPED_TRACE(c.name);
        DbPtr source(db_new()), target(db_new());
        AddBase(source.get(), DB_STRUCTURE, "S");
        Add(source.get(), {}, c.source_kind, "x");
        SetInt(source.get(), {0}, c.source_kind, 70000);
        AddBase(target.get(), DB_STRUCTURE, "S");
        Add(target.get(), {}, c.target_kind, "x");
        // Mode 0 refuses the kind difference with 33, while mode 1 copies anyway, so the Int16
        // target keeps 70000 - 65536 = 4464.
        EXPECT_EQ(db_copy_data(source.get(), target.get(), c.mode), c.result);
        if (c.result != 0)
            EXPECT_STREQ(db_error_message, c.message);
        else
            EXPECT_EQ(Get(target.get(), {0}).dv_int32, 4464);  // the low two bytes of 70000
    }

    DbPtr big = DayDb(3), small = DayDb(2);
    FillDay(big.get(), 1);
    // Unlike db_copy_structure, copying values refuses a different array count even in mode 1: 3
    // elements do not go into 2.
    EXPECT_EQ(db_copy_data(big.get(), small.get(), 1), 33);
    EXPECT_STREQ(db_error_message, "db_copy_sub_tree_data: array size differs for \"arr\"");

    DbPtr unfilled = DayDb();
    // No value was ever set in unfilled, so it has no data block, and reading from it fails with
    // error 8.
    EXPECT_EQ(db_copy_data(unfilled.get(), small.get(), 1), 8);
    EXPECT_STREQ(db_error_message, "db_get_data: no data allocated");
}

TEST(DbMerge, NarrowerTextKeepsItsFirstBytes)
{
    DbPtr source(db_new()), target(db_new());
    AddBase(source.get(), DB_STRUCTURE, "S");
    Add(source.get(), {}, DB_STRING(8), "t");
    SetText(source.get(), {0}, DB_STRING(8), "ABCDEFGH");
    AddBase(target.get(), DB_STRUCTURE, "S");
    Add(target.get(), {}, DB_STRING(4), "t");
    // Mode 1 lets 8-byte text go into a 4-byte field, which keeps ABCD and drops EFGH.
    ASSERT_EQ(db_copy_data(source.get(), target.get(), 1), 0) << db_error_message;
    EXPECT_STREQ(Get(target.get(), {0}).dv_text, "ABCD");
}

TEST(DbMerge, ScalarBaseItemsCompareTheirWidths)
{
    const CopyCase cases[] = {
        {"wider_source_mode_0", DB_INT32, DB_INT16, 0, 33,
         "db_copy_sub_tree_data: target for v has 2 bytes source is 4 bytes and size changes are not permitted"},
        {"wider_source_mode_1", DB_INT32, DB_INT16, 1, 33,
         "db_copy_sub_tree_data: target for v has only 2 bytes (source is 4 bytes)"},
        {"narrower_source_mode_1", DB_INT16, DB_INT32, 1, 0, ""},
        {"same", DB_INT32, DB_INT32, 0, 0, ""},
    };
    // When the base item itself is a scalar, a wider source is refused in both modes, with a
    // different message for each. A narrower source widens into the target and keeps its sign, so
    // -3 reads back as -3.
    for (const CopyCase &c : cases) {
        SCOPED_TRACE(c.name);
        DbPtr source(db_new()), target(db_new());
        AddBase(source.get(), c.source_kind, "v");
        SetInt(source.get(), {}, c.source_kind, -3);
        AddBase(target.get(), c.target_kind, "v");
        EXPECT_EQ(db_copy_data(source.get(), target.get(), c.mode), c.result);
        if (c.result != 0)
            EXPECT_STREQ(db_error_message, c.message);
        else
            EXPECT_EQ(Get(target.get(), {}).dv_int32, -3);
    }
}

} // namespace
