// The item tree: adding items, looking them up by index list and by name,
// handle checks, the kinds table and the layer's messages.
#include "DbTestSupport.h"
#include "dbfiles/dbfilesInt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>
#include <random>
#include <algorithm>
#include <string>

using namespace dbtest;

namespace {

// A db with base Structure "S" holding "a" (Int16), "bits" (Bitvector of 2),
// "arr" (Array[3] of Structure "el" with "x" Int32) and "b" (String2).
DbPtr SampleDb()
{
    // Builds the indices the lookup and add tests rely on: under S, a is 0, bits 1, arr 2 and b 3;
    // on and off are bits 0 and 1 of bits; {2} is arr, {2,0} its element Structure el, and {2,0}
    // with one more 0 reaches x.
    DbPtr db(db_new());
    AddBase(db.get(), DB_STRUCTURE, "S");
    Add(db.get(), {}, DB_INT16, "a");
    Add(db.get(), {}, DB_BITVECTOR, "bits");
    Add(db.get(), {1}, DB_BIT, "on");
    Add(db.get(), {1}, DB_BIT, "off");
    Add(db.get(), {}, DB_ARRAY, "arr", 3);
    Add(db.get(), {2}, DB_STRUCTURE, "el");
    Add(db.get(), {2, 0}, DB_INT32, "x");
    Add(db.get(), {}, DB_STRING(2), "b");
    return db;
}

// One db_add_field call on a fresh sample. result is the new item's index within its parent, or
// -33 with the message expected.
struct AddCase {
    const char *name;
    Index parent;  // {-1}: as base item
    int kind;
    const char *item_name;
    int arrayrange;
    int result;
    std::string message;
};

// Each case gets its own SampleDb, so a successful add never shifts the indices of later cases.
// Successful indices count existing siblings: "c" gets 4 after a, bits, arr and b, "third" gets 2
// after on and off, and "y" gets 1 after x.
TEST(DbTree, AddFieldChecksInOrder)
{
    // 127 characters is one over the limit of 126; the message quotes only the first 40
    // characters, followed by "...".
    const std::string too_long(127, 'n');
    const std::vector<AddCase> cases = {
        {"unknown_kind", {}, 0x04, "x", 0, -33, "db_add_field: bad kind (0x04)"},
        {"unknown_bit_kind_class", {}, 0x100, "x", 0, -33, "db_add_field: bad kind (0x100)"},
        {"range_on_scalar", {}, DB_INT16, "x", 5, -33, "db_add_field: bad Arrayrange (5) (for object of Kind 01)"},
        {"negative_range", {}, DB_ARRAY, "x", -1, -33, "db_add_field: bad Arrayrange (-1) (for object of Kind c0)"},
        {"second_base", {-1}, DB_STRUCTURE, "T", 0, -33, "db_add_field: cannot add an additional baseitem"},
        {"scalar_parent", {0}, DB_INT8, "x", 0, -33,
         "db_add_field: cannot add new item \"x\", addressed parent item \"a\" is not compound"},
        {"scalar_into_bitvector", {1}, DB_INT8, "x", 0, -33,
         "db_add_field: cannot add item of kind 00 to parent of kind a0"},
        {"bit_into_structure", {}, DB_BIT, "x", 0, -33,
         "db_add_field: cannot add item of kind 200 to parent of kind e0"},
        {"second_element_type", {2}, DB_INT8, "x", 0, -33, "db_add_field: type of array \"arr\" is already defined"},
        {"bad_index", {9}, DB_INT8, "x", 0, -33,
         "db_add_field: Bad Indexlist (1 index): <error: index=9 range=[0..3], kind=e0, name=\"S\"> 9"},
        {"name_too_long", {}, DB_INT8, too_long.c_str(), 0, -33,
         "db_add_field: name of 127 characters is too long (at most 126): \"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...\""},
        {"member", {}, DB_INT8, "c", 0, 4, ""},
        {"bit", {1}, DB_BIT_KIND(2), "third", 0, 2, ""},
        {"element_member", {2, 0}, DB_UINT8, "y", 0, 1, ""},
        {"array_of_many", {}, DB_ARRAY, "big", 70000, 4, ""},
    };
    for (const AddCase &c : cases) {
        SCOPED_TRACE(c.name);
        DbPtr db = SampleDb();
        // An AddCase parent of {-1} adds a base item rather than a member.
        int rc = c.parent == Index{-1} ? AddBase(db.get(), c.kind, c.item_name, c.arrayrange)
                                       : Add(db.get(), c.parent, c.kind, c.item_name, c.arrayrange);
        EXPECT_EQ(rc, c.result);
        if (c.result < 0) {
            // The return value is the negated error number, while db_error_number holds it
            // positive.
            EXPECT_EQ(db_error_number, -c.result);
            EXPECT_EQ(std::string(db_error_message), c.message);
        }
    }
}

// The array's kind grows with the bytes its range needs: 255 still fits one byte (0xc0), 256 needs
// two (0xc1), 65536 three and 16777216 four.
TEST(DbTree, ArraysTakeTheWidthOfTheirRange)
{
    struct Case {
        int range;
        int kind;
    };
    for (Case c : {Case{1, 0xc0}, Case{255, 0xc0}, Case{256, 0xc1}, Case{65536, 0xc2}, Case{16777216, 0xc3}}) {
        DbPtr db = SampleDb();
        int index = Add(db.get(), {}, DB_ARRAY, "a2", c.range);
        ASSERT_GE(index, 0);
        int kind;
        // A count of 0 searches the base item's members; the kind of the item found is written
        // through the pointer.
        ASSERT_EQ(db_find_index(db.get(), 0, nullptr, &kind, "a2"), index);
        EXPECT_EQ(kind, c.kind) << c.range;
    }
}

// A null name and an empty name both get a generated "___N___" name. The counter is shared by all
// dbs, so the second db's number is the first's plus one, provided nothing creates an anonymous
// item in between.
TEST(DbTree, AnonymousNamesCountOnAcrossDbs)
{
    DbPtr one(db_new()), two(db_new());
    AddBase(one.get(), DB_STRUCTURE, nullptr);
    AddBase(two.get(), DB_STRUCTURE, "");
    char first[DB_NAME_SIZE], second[DB_NAME_SIZE];
    db_get_data(one.get(), 0, nullptr, nullptr, nullptr, first);
    db_get_data(two.get(), 0, nullptr, nullptr, nullptr, second);
    int n1 = 0, n2 = 0;
    ASSERT_EQ(sscanf(first, "___%d___", &n1), 1) << first;
    ASSERT_EQ(sscanf(second, "___%d___", &n2), 1) << second;
    EXPECT_GE(n1, 1);
    EXPECT_EQ(n2, n1 + 1);
}

// level0 is the base; each pass adds the next level as member 0 of the last, so after the loop
// path holds 63 zeros and addresses level63.
TEST(DbTree, NestingIsCappedAtSixtyFourLevels)
{
    DbPtr db(db_new());
    ASSERT_EQ(AddBase(db.get(), DB_STRUCTURE, "level0"), 0);
    Index path;
    for (int level = 1; level < 64; ++level) {
        ASSERT_EQ(Add(db.get(), path, DB_STRUCTURE, ("level" + std::to_string(level)).c_str()), 0) << level;
        path.push_back(0);
    }
    // Adding anything under level63 would make a 65th level, so it is refused.
    EXPECT_EQ(Add(db.get(), path, DB_INT8, "too_deep"), -33);
    EXPECT_EQ(std::string(db_error_message), "db_add_field: cannot add \"too_deep\": items nest at most 64 levels deep");
    // A Bitvector at the last level still takes its bits.
    path.pop_back();
    ASSERT_EQ(Add(db.get(), path, DB_BITVECTOR, "flags"), 1);
    path.push_back(1);
    EXPECT_EQ(Add(db.get(), path, DB_BIT, "bit"), 0);
}

// ---- Lookup ----

struct LookupCase {
    // One db_get_data call with this index list: result 0 with the name reached, or 33 with the
    // message.
    const char *name;
    Index index;
    int result;
    std::string message;  // on failure
    std::string item;     // on success: the name reached
};

// Out-of-range errors give each level's range as [0..count-1]: [0..3] for S's four members, [0..2]
// for arr's three elements, and [0..1] for the two bits.
TEST(DbTree, IndexListLookup)
{
    DbPtr db = SampleDb();
    ASSERT_EQ(SetInt(db.get(), {0}, DB_INT16, 1), 0);  // allocates the data block
    const std::vector<LookupCase> cases = {
        {"base", {}, 0, "", "S"},
        {"member", {0}, 0, "", "a"},
        {"bit", {1, 1}, 0, "", "off"},
        {"element", {2, 2, 0}, 0, "", "x"},
        {"array_itself", {2}, 0, "", "arr"},
        {"element_type", {2, 0}, 0, "", "el"},
        {"scalar_with_extra_index", {0, 7}, 0, "", "a"},
        {"scalar_with_two_extra", {0, 7, 8}, 33,
         "db_get_data: Index list [0 7 8] indexes into non indexable item", ""},
        {"index_too_large", {2, 3, 0}, 33,
         "db_get_data: Bad Indexlist (3 indices): 2 <error: index=3 range=[0..2], kind=c0, name=\"arr\"> 3 0", ""},
        {"negative_index", {-1}, 33,
         "db_get_data: Bad Indexlist (1 index): <error: index=-1 range=[0..3], kind=e0, name=\"S\"> -1", ""},
        {"bit_out_of_range", {1, 2}, 33,
         "db_get_data: Bad Indexlist (2 indices): 1 <error: index=2 range=[0..1], kind=a0, name=\"bits\"> 2", ""},
    };
    // The count passed is the list's length; the name buffer is read only on success.
    for (const LookupCase &c : cases) {
        SCOPED_TRACE(c.name);
        char name[DB_NAME_SIZE];
        int rc = db_get_data(db.get(), static_cast<int>(c.index.size()), c.index.data(), nullptr, nullptr, name);
        EXPECT_EQ(rc, c.result);
        if (rc == 0)
            EXPECT_STREQ(name, c.item.c_str());
        else
            EXPECT_EQ(std::string(db_error_message), c.message);
    }
    // A negative count is refused here; -1 has a meaning only for db_find_index.
    EXPECT_EQ(db_get_data(db.get(), -2, nullptr, nullptr, nullptr, nullptr), 33);
    EXPECT_STREQ(db_error_message, "db_get_data: Bad Indexcount (-2)");
}

TEST(DbTree, IndexListText)
{
    // A null list with count 0 prints as empty brackets, and a negative count is reported inside
    // the brackets.
    EXPECT_STREQ(db_indexlist_text(0, nullptr), "[]");
    int32_t three[] = {0, 3, 5};
    EXPECT_STREQ(db_indexlist_text(3, three), "[0 3 5]");
    EXPECT_STREQ(db_indexlist_text(-1, nullptr), "[[Indexcount=-1]]");
    // 400 entries of "123456" need about 2800 characters. The text is cut to fit
    // DB_INDEXLIST_TEXT_SIZE, ends in " ... ]", and still holds more than 480 characters.
    std::vector<int32_t> many(400, 123456);
    std::string text = db_indexlist_text(static_cast<int>(many.size()), many.data());
    EXPECT_LT(text.size(), DB_INDEXLIST_TEXT_SIZE);
    EXPECT_EQ(text.substr(text.size() - 6), " ... ]");
    EXPECT_GT(text.size(), 480u);
}

TEST(DbTree, FindIndexByName)
{
    DbPtr db = SampleDb();
    int kind = -1;
    // Count 0 searches S's members; "b" is member 3.
    EXPECT_EQ(db_find_index(db.get(), 0, nullptr, &kind, "b"), 3);
    EXPECT_EQ(kind, DB_STRING(2));
    // The temporary Index lives until the end of the full call, so its data() pointer stays valid.
    EXPECT_EQ(db_find_index(db.get(), 1, Index{1}.data(), &kind, "off"), 1);
    EXPECT_EQ(kind, DB_BIT_KIND(1));
    EXPECT_EQ(db_find_index(db.get(), 1, Index{2}.data(), &kind, "el"), 0);
    // {2,0,0} addresses x, a scalar, so it cannot be searched for members.
    EXPECT_EQ(db_find_index(db.get(), 3, Index{2, 0, 0}.data(), &kind, "x"), -33);
    EXPECT_STREQ(db_error_message,
                 "db_find_index: cannot find item \"x\": addressed parent item (\"x\") is not compound");

    kind = -1;
    // A count of -1 compares the name with the base item itself and returns 0 on a match.
    EXPECT_EQ(db_find_index(db.get(), -1, nullptr, &kind, "S"), 0);
    EXPECT_EQ(kind, -1);  // not written for the base item
    EXPECT_EQ(db_find_index(db.get(), -1, nullptr, &kind, "T"), -33);
    EXPECT_STREQ(db_error_message, "db_find_index: parent item name (S) != Name (T)");

    EXPECT_EQ(db_find_index(db.get(), 0, nullptr, nullptr, "missing"), -33);
    EXPECT_EQ(db_error_number, 33);
    // The failure message lists every member name of the searched parent in index order.
    EXPECT_STREQ(db_error_message, "db_find_index: no subitem named \"missing\" found, existing items are: a bits arr b");

    DbPtr empty(db_new());
    // A db without a base item has nothing to match, even with count -1.
    EXPECT_EQ(db_find_index(empty.get(), -1, nullptr, nullptr, "S"), -33);
}

TEST(DbTree, FindIndexListOfExistingNamesIsCut)
{
    DbPtr db(db_new());
    AddBase(db.get(), DB_STRUCTURE, "S");
    // 200 names of 16 or 17 characters each, plus their blanks, are far more than the list is
    // given room for.
    for (int i = 0; i < 200; ++i)
        Add(db.get(), {}, DB_INT8, ("member_number_" + std::to_string(i)).c_str());
    EXPECT_EQ(db_find_index(db.get(), 0, nullptr, nullptr, "nope"), -33);
    std::string message = db_error_message;
    EXPECT_EQ(message.substr(message.size() - 3), "...");
    EXPECT_LE(message.size(), 1000u);
    EXPECT_GT(message.size(), 863u);
}

// Names are listed while the message has at most 863 characters: after the
// name that ends exactly at character 863 comes one more, then "...".
TEST(DbTree, FindIndexListIsCutAfter863Characters)
{
    const std::string head = "db_find_index: no subitem named \"nope\" found, existing items are:";
    // A first name that leaves a multiple of 10 characters to 863, then names
    // that take 10 characters each with their blank.
    size_t rest = 863 - head.size() - 1;
    // A rest that is already a multiple of 10 takes a 10-character first name instead of an empty
    // one.
    std::string first(rest % 10 == 0 ? 10 : rest % 10, 'f');
    size_t to_863 = (rest - first.size()) / 10;
    DbPtr db(db_new());
    AddBase(db.get(), DB_STRUCTURE, "S");
    Add(db.get(), {}, DB_INT8, first.c_str());
    std::string expected = head + " " + first;
    // Five names beyond the cut ensure there are names left to drop.
    for (size_t i = 0; i < to_863 + 5; ++i) {
        // Starting at 1000 keeps every number four digits long, so each name is 9 characters and,
        // with its blank, 10.
        std::string name = "name_" + std::to_string(1000 + i); // 9 characters
        Add(db.get(), {}, DB_INT8, name.c_str());
        // Names up to index to_863 are expected: the one that ends at 863 and one more after it.
        if (i <= to_863)
            expected += " " + name;
        if (i + 1 == to_863) {
            ASSERT_EQ(expected.size(), 863u);
        }
    }
    expected += "...";
    EXPECT_EQ(db_find_index(db.get(), 0, nullptr, nullptr, "nope"), -33);
    EXPECT_EQ(std::string(db_error_message), expected);
    EXPECT_EQ(expected.size(), 876u);
}

// ---- Handles ----

TEST(DbTree, InvalidHandlesAreRefused)
{
    // Three kinds of bad handle are tried: null, one already closed, and the address of a local
    // variable that never came from db_new.
    Db_handle closed = db_new();
    ASSERT_EQ(db_close(closed), 0);
    int local = 0;
    Db_handle foreign = reinterpret_cast<Db_handle>(&local);
    Db_value value{};
    // Every entry point refuses each of them with 6. The two that return an index, db_add_field
    // and db_find_index, return -6 instead.
    for (Db_handle bad : {static_cast<Db_handle>(nullptr), closed, foreign}) {
        EXPECT_EQ(db_close(bad), 6);
        EXPECT_EQ(db_rename(bad, "x"), 6);
        EXPECT_EQ(db_save(bad, nullptr), 6);
        EXPECT_EQ(db_add_field(bad, -1, nullptr, DB_STRUCTURE, "S", 0), -6);
        EXPECT_EQ(db_find_index(bad, -1, nullptr, nullptr, "S"), -6);
        EXPECT_EQ(db_get_data(bad, 0, nullptr, &value, nullptr, nullptr), 6);
        EXPECT_EQ(db_set_data(bad, 0, nullptr, &value, DB_INT8), 6);
        EXPECT_EQ(db_copy_structure(bad, bad, 0), 6);
        EXPECT_EQ(db_copy_data(bad, bad, 0), 6);
        EXPECT_EQ(db_print_sub_tree(bad, 0, 0, nullptr, nullptr), 6);
        EXPECT_EQ(db_error_number, 6);
    }
    char expected[100];
    // The message shows the handle's pointer value. The closed handle is closed once more so that
    // db_close is the last call to set the message.
    snprintf(expected, sizeof expected, "db_close: invalid Db_handle %p", static_cast<void *>(closed));
    db_close(closed);
    EXPECT_STREQ(db_error_message, expected);
}

// Many handles open at once, closed in a scattered order: every one still
// open is accepted after each close, every closed one refused.
TEST(DbTree, HandlesStayValidWhileOthersAreClosed)
{
    std::vector<Db_handle> open;
    // 1500 is a multiple of 3, so open[i + 1] always exists in the loop below.
    for (int i = 0; i < 1500; ++i) {
        open.push_back(db_new());
        ASSERT_NE(open.back(), nullptr);
    }
    std::vector<Db_handle> closing;
    // Handles at i and i+1 of every three are closed, and every third one stays open: 1000 closes
    // and 500 survivors.
    for (size_t i = 0; i < open.size(); i += 3) {
        closing.push_back(open[i]);
        closing.push_back(open[i + 1]);
    }
    // The fixed seed makes the scattered close order the same on every run.
    std::mt19937 random(7);
    std::shuffle(closing.begin(), closing.end(), random);
    std::vector<Db_handle> closed;
    for (size_t i = 0; i < closing.size(); ++i) {
        ASSERT_EQ(db_close(closing[i]), 0);
        closed.push_back(closing[i]);
        // Checking every handle after each close would be slow, so it happens after every
        // hundredth close and after the last.
        if (i % 100 != 99 && i + 1 != closing.size())
            continue;
        for (Db_handle db : open) {
            const bool is_closed = std::find(closed.begin(), closed.end(), db) != closed.end();
            // db_rename serves as a probe: 0 for a handle still open, 6 for one closed.
            ASSERT_EQ(db_rename(db, "x"), is_closed ? 6 : 0) << "after " << i + 1 << " closes";
        }
    }
    // The 500 handles never closed are released here.
    for (Db_handle db : open) {
        if (std::find(closed.begin(), closed.end(), db) == closed.end()) {
            EXPECT_EQ(db_close(db), 0);
        }
    }
}

// ---- Kinds table ----

TEST(DbTree, KindsTable)
{
    struct Case {
        int kind;
        const char *name;
        const char *format;
    };
    const Case cases[] = {
        {0x00, "Int8", "%4d"},
        {0x03, "Int32", "%11d"},
        {0x23, "Uint32", "%10u"},
        {0x41, "HHMM", "%02d:%02d"},
        {0x47, "GEOCoords", "%2d %02d.%03d %c  %3d %02d.%03d %c"},
        {0x60, "Char", "%-1.1s"},
        {0x61, "String2", "%-2.2s"},
        {0x67, "String8", "%-8.8s"},
        {0x7f, "String32", "%-32.32s"},
        {0xa1, "Bitvector", "%2u"},
        {0xc3, "Array", "%10u"},
        {0xe1, "Structure", "%5u"},
        {0x200, "Bit", "%1d"},
        {DB_BIT_KIND(77), "Bit", "%1d"},
        {0x86, "Float IEEE 32bit", "%14.08e"},
        {0x8b, "Float IEEE 64bit", "%25.18e"},
        {0x10003, "Int32", "%11d"},  // compared on the low 16 bits
    };
    // The name and the printf format of each kind come from the same table entry.
    for (const Case &c : cases) {
        EXPECT_STREQ(db_type_name(c.kind), c.name) << std::hex << c.kind;
        EXPECT_STREQ(db_write_format(c.kind), c.format) << std::hex << c.kind;
    }
    int known = 0;
    // Every 16-bit value is tried; exactly 57 of them are known kinds.
    for (int kind = 0; kind <= 0xffff; ++kind)
        known += db_find_kind(kind) != nullptr;
    EXPECT_EQ(known, 57);

    // An unknown kind gives null, with a message naming the function that was called and
    // db_error_number set to 33.
    EXPECT_EQ(db_type_name(0x44), nullptr);
    EXPECT_STREQ(db_error_message, "db_type_name: unknown Kind (0x44)");
    EXPECT_EQ(db_error_number, 33);
    EXPECT_EQ(db_write_format(0xe2), nullptr);
    EXPECT_STREQ(db_error_message, "db_write_format: unknown Kind (0xe2)");
}

// ---- Messages ----

TEST(DbTree, MessagesAreCutToTheBufferAndNeverFormatted)
{
    // The 2000-character path overflows the message buffer. The message is cut to
    // DB_ERROR_MESSAGE_SIZE - 1 characters and still starts with its prefix; rfind with position 0
    // checks the start.
    const std::string long_name = "/nonexistent/" + std::string(2000, 'x');
    EXPECT_EQ(db_load(long_name.c_str()), nullptr);
    EXPECT_EQ(std::string(db_error_message).size(), DB_ERROR_MESSAGE_SIZE - 1);
    EXPECT_EQ(std::string(db_error_message).rfind("db_load: cannot open file \"/nonexistent/xxx", 0), 0u);

    // Percent signs in a file name or item name appear in the message unchanged, so the name is
    // never used as a format string.
    EXPECT_EQ(db_load("/nonexistent/%s%n%n%s"), nullptr);
    EXPECT_NE(std::string(db_error_message).find("\"/nonexistent/%s%n%n%s\""), std::string::npos);

    DbPtr db = SampleDb();
    EXPECT_EQ(db_find_index(db.get(), 0, nullptr, nullptr, "%n%n%s"), -33);
    EXPECT_NE(std::string(db_error_message).find("no subitem named \"%n%n%s\""), std::string::npos);
}

} // namespace
