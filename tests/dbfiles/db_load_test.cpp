// Loading builds a file's item tree in place, reserving each compound item's
// members from its count. The tree must be exactly the one that adding the
// items one by one through db_add_item gives (every name byte, kind, count,
// data size and offset, and the data block), and a damaged file must be
// refused with the same error number and message either way.
#include "DbTestSupport.h"
#include "QdbTestSupport.h"

#include "dbfiles/dbfilesInt.h"
#include "support/BusyDay.h"
#include "tools/SampleCompany.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace dbtest;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

void AddTreeText(const Db_item &item, std::string &text)
{
    text.append(item.name, sizeof item.name);  // the bytes after the terminator too
    text += " " + std::to_string(item.kind) + " " + std::to_string(item.count) + " " + std::to_string(item.datasize) +
            " " + std::to_string(item.offset) + " " + std::to_string(item.subitems.size()) + "\n";
    for (const Db_item &sub : item.subitems)
        AddTreeText(sub, text);
}

// What loading the file gives: the error number and message, or every field
// of the tree and the data block's bytes.
std::string Loaded(const std::string &file, bool by_adding_items)
{
    db_load_by_adding_items = by_adding_items;
    db_error_number = 0;
    DbPtr db(db_load(file.c_str()));
    db_load_by_adding_items = false;
    if (!db)
        return "error " + std::to_string(db_error_number) + ": " + db_error_message;
    std::string text = "loaded\n";
    if (db->base)
        AddTreeText(*db->base, text);
    text += "data " + std::to_string(db->data_size) + " ";
    if (db->data)
        text.append(reinterpret_cast<const char *>(db->data.get()), db->data_size);
    return text;
}

// Loads the file both ways; returns what they gave (when they agree).
std::string ExpectBothWaysAgree(const std::string &file)
{
    std::string in_place = Loaded(file, false);
    std::string by_adding = Loaded(file, true);
    EXPECT_EQ(in_place, by_adding);
    return in_place;
}

// A db of every compound shape: wide structure and bitvector counts, empty
// names and names holding a NUL byte (cut there), an array of structures.
std::string OddShapesFile()
{
    std::string bytes = HEADER + Bytes({0xE1, 0, 0x01, 0x2C});  // Structure "", 300 members (count in 2 bytes)
    for (int m = 0; m < 297; ++m)
        bytes += Bytes({0x01, 2, 'm', m % 2 == 0 ? 0 : 'x'});  // Int16 "m" or "mx"
    // Bitvector "b\0c" of 260 bits (count in 2 bytes), bits named "", "z\0y" and "bit".
    bytes += Bytes({0xA1, 3, 'b', 0, 'c', 0x01, 0x04});
    for (int bit = 0; bit < 260; ++bit)
        bytes += bit % 3 == 0 ? Bytes({0}) : bit % 3 == 1 ? Bytes({3, 'z', 0, 'y'}) : Bytes({3, 'b', 'i', 't'});
    // Array "a" of 3 Structures "r" of a Float32 and a String4.
    bytes += Bytes({0xC0, 1, 'a', 3, 0xE0, 1, 'r', 2, 0x86, 1, 'f', 0x63, 1, 's'});
    bytes += Bytes({0x43, 0});  // YYYYMMDD ""
    std::string data(297 * 2 + 33 + 3 * 11 + 4, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    return bytes + data;
}

TEST(DbLoad, GoodFilesGiveTheSameTreeBothWays)
{
    TempDir dir;
    auto expect_loaded = [](const std::string &file) {
        SCOPED_TRACE(file);
        std::string loaded = ExpectBothWaysAgree(file);
        EXPECT_EQ(loaded.rfind("loaded\n", 0), 0u) << loaded.substr(0, 300);
    };
    for (const sample::LineRoute &route : sample::MakeLineRoutes(3, 2))
        for (int32_t date : {20201207, 20201213})
            expect_loaded(qdbtest::WriteDay(sample::MakeDay(route, date, 3), dir.path()));
    expect_loaded(qdbtest::WriteDay(testing_support::BusyDay(), dir.path()));
    expect_loaded(qdbtest::WriteDay(qdbtest::FullDay(), dir.path()));
    ASSERT_TRUE(WriteFileBytes(dir / "odd.db", OddShapesFile()));
    expect_loaded((dir / "odd.db").string());
    ASSERT_TRUE(WriteFileBytes(dir / "empty.db", HEADER));
    expect_loaded((dir / "empty.db").string());
}

std::string TreeText(Db_handle db)
{
    std::string text;
    if (db->base)
        AddTreeText(*db->base, text);
    return text;
}

// Files with the same item records share one tree; a db whose tree changes
// (a field added, a structure merged in) gets a tree of its own first, and
// the others keep theirs, also after it is closed.
TEST(DbLoad, FilesWithTheSameTreeShareItUntilOneChanges)
{
    TempDir dir;
    const std::string example = ExampleFile();
    std::string other = example;
    other[other.size() - 3] = 7;  // "a" holds 7 (0x002A -> 0x0007)
    ASSERT_TRUE(WriteFileBytes(dir / "a.db", example));
    ASSERT_TRUE(WriteFileBytes(dir / "b.db", other));
    DbPtr a(db_load((dir / "a.db").c_str()));
    DbPtr b(db_load((dir / "b.db").c_str()));
    ASSERT_TRUE(a && b) << db_error_message;
    EXPECT_EQ(a->base.get(), b->base.get());
    const std::string tree = TreeText(a.get());
    EXPECT_EQ(Get(a.get(), {0}).dv_int32, 42);
    EXPECT_EQ(Get(b.get(), {0}).dv_int32, 7);

    // A field added to a: b's tree is as it was.
    ASSERT_EQ(Add(a.get(), {}, DB_INT8, "c"), 2) << db_error_message;
    EXPECT_NE(a->base.get(), b->base.get());
    EXPECT_EQ(TreeText(b.get()), tree);
    EXPECT_NE(TreeText(a.get()), tree);
    int rc;
    EXPECT_EQ(Get(b.get(), {1}, &rc).dv_text, std::string("hi"));
    EXPECT_EQ(rc, 0);

    // A third load shares the tree as read, not a's.
    DbPtr c(db_load((dir / "a.db").c_str()));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->base.get(), b->base.get());
    b.reset();
    EXPECT_EQ(TreeText(c.get()), tree);
    EXPECT_EQ(Get(c.get(), {0}).dv_int32, 42);

    // A structure merged into c: its own tree; a fresh load still has the one read.
    DbPtr d(db_load((dir / "b.db").c_str()));
    ASSERT_TRUE(d);
    ASSERT_EQ(db_copy_structure(a.get(), c.get(), 1), 0) << db_error_message;
    EXPECT_EQ(TreeText(c.get()), TreeText(a.get()));
    EXPECT_EQ(TreeText(d.get()), tree);

    // A loaded db saved again gives its bytes back, the tree shared or not.
    ASSERT_EQ(db_rename(d.get(), (dir / "d.db").c_str()), 0);
    ASSERT_EQ(db_save(d.get(), nullptr), 0) << db_error_message;
    EXPECT_EQ(ReadFileBytes(dir / "d.db"), other);
}

// Every question of db_find_index about the tree at path: each member's name
// (twice for some), names that are not there, and a path beyond the tree.
void AddQuestions(const Db_item &item, Index &path, std::vector<std::pair<Index, std::string>> &questions)
{
    if (!DB_IS_COMPOUND(item.kind))
        return;
    Index beyond = path;
    beyond.push_back(1 << 20);
    for (size_t i = 0; i < item.subitems.size(); ++i) {
        questions.emplace_back(path, item.subitems[i].name);
        questions.emplace_back(beyond, item.subitems[i].name);  // the same name where there is none
        if (i % 5 == 2)
            questions.emplace_back(path, item.subitems[i].name);
    }
    questions.emplace_back(path, "no such member");
    questions.emplace_back(path, "");
    for (size_t i = 0; i < item.subitems.size(); ++i) {
        path.push_back(DB_KIND(item.kind) == DB_ARRAY ? 0 : static_cast<int32_t>(i));
        AddQuestions(item.subitems[i], path, questions);
        path.pop_back();
        if (DB_KIND(item.kind) == DB_ARRAY)
            break;
    }
}

std::string Answer(Db_handle db, const Index &path, const std::string &name)
{
    int kind = -1;
    db_error_number = 0;
    int index = db_find_index(db, static_cast<int>(path.size()), path.data(), &kind, name.c_str());
    if (index < 0)
        return std::to_string(index) + " " + std::to_string(db_error_number) + " " + db_error_message;
    return std::to_string(index) + " kind " + std::to_string(kind);
}

// Members found on shared trees are kept per thread and replayed: the answers
// asked in the same order, in another order, with questions between, on
// several days and trees in turn, and after one day's tree was changed, are
// those of a db with a tree of its own, read item by item.
// Where the block a loaded file was read into starts.
const unsigned char *FileBlock(Db_handle db)
{
    return db->data ? db->data.get() - db->data.get_deleter().offset : nullptr;
}

// A closed db's file block is kept for the next file read, on any thread:
// the next file lies in it and reads as it does in a block of its own.
TEST(DbLoad, TheNextFileIsReadIntoTheBlockOfAClosedOne)
{
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / "large.db", OddShapesFile()));
    ASSERT_TRUE(WriteFileBytes(dir / "small.db", ExampleFile()));
    const std::string large = (dir / "large.db").string(), small = (dir / "small.db").string();
    const std::string small_alone = Loaded(small, false);

    DbPtr first;
    std::thread([&] { first.reset(db_load(large.c_str())); }).join();
    ASSERT_TRUE(first) << db_error_message;
    const unsigned char *block = FileBlock(first.get());
    ASSERT_NE(block, nullptr);
    first.reset();  // closed on another thread than the one that read it
    const unsigned char *again = nullptr;
    std::string small_after;
    std::thread([&] {
        DbPtr next(db_load(small.c_str()));
        again = next ? FileBlock(next.get()) : nullptr;
        next.reset();
        small_after = Loaded(small, false);
    }).join();
    EXPECT_EQ(again, block);
    EXPECT_EQ(small_after, small_alone);
}

TEST(DbLoad, MembersFoundOnSharedTreesAreTheMembersOfTheTree)
{
    TempDir dir;
    builder::BaseFileDescription weekday = qdbtest::FullDay();
    builder::BaseFileDescription fewer = weekday;
    fewer.trips.pop_back();  // another tree: the trips array counts 2
    fewer.line = "13";
    const std::string files[2] = {qdbtest::WriteDay(weekday, dir.path()), qdbtest::WriteDay(fewer, dir.path())};
    DbPtr reference[2];
    std::vector<std::pair<Index, std::string>> questions[2];
    for (int f = 0; f < 2; ++f) {
        db_load_by_adding_items = true;
        reference[f].reset(db_load(files[f].c_str()));
        db_load_by_adding_items = false;
        ASSERT_TRUE(reference[f]) << db_error_message;
        Index path;
        AddQuestions(*reference[f]->base, path, questions[f]);
        ASSERT_GT(questions[f].size(), 60u);
    }
    uint64_t state = 5;
    auto next = [&state](size_t below) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<size_t>((state >> 33) % below);
    };
    std::vector<DbPtr> days;
    for (int day = 0; day < 12; ++day) {
        const int f = day % 3 == 2 ? 1 : 0;
        days.emplace_back(db_load(files[f].c_str()));
        ASSERT_TRUE(days.back()) << db_error_message;
        Db_handle db = days.back().get();
        std::vector<std::pair<Index, std::string>> asked = questions[f];
        if (day == 6)  // each question where the one after it was asked before
            for (size_t i = 0; i + 1 < asked.size(); i += 2)
                std::swap(asked[i], asked[i + 1]);
        if (day == 4 || day == 7)
            for (size_t i = 0; i + 1 < asked.size(); i += 2)
                std::swap(asked[i], asked[i + 1 + next(asked.size() - i - 1)]);
        if (day == 5)
            asked.insert(asked.begin() + static_cast<long>(asked.size() / 2), questions[f].front());
        if (day == 9) {  // a field added to this day's tree: its own tree from then on
            ASSERT_GE(Add(db, {}, DB_INT8, "added"), 0) << db_error_message;
        }
        for (const auto &[path, name] : asked) {
            SCOPED_TRACE("day " + std::to_string(day) + " " + name);
            // The changed day's root has one member more, which its messages show.
            if (day == 9 && (path.empty() || path == Index{1 << 20}))
                continue;
            EXPECT_EQ(Answer(db, path, name), Answer(reference[f].get(), path, name));
            // The day before on the same tree answers the same in between.
            if (day >= 3 && next(4) == 0) {
                const int other = (day - 3) % 3 == 2 ? 1 : 0;
                const auto &question = questions[other][next(questions[other].size())];
                EXPECT_EQ(Answer(days[static_cast<size_t>(day - 3)].get(), question.first, question.second),
                          Answer(reference[other].get(), question.first, question.second));
            }
        }
        EXPECT_EQ(Answer(db, {}, "added").rfind("-33 ", 0) == 0, day != 9);
    }
}

// The same name asked at the same depth under two parents, in one order on
// one day and in the other order on the next day of the same tree: each
// answer is the member of the parent asked.
TEST(DbLoad, KeptMembersAnswerForTheParentAsked)
{
    TempDir dir;
    // Structure S { A { x, y }, B { y, x } }, four Int16 values.
    const std::string bytes("\x8B\x44\x42\x31\x0D\x0A\x1A\x0A"
                            "\xE0\x01S\x02"
                            "\xE0\x01" "A\x02\x01\x01x\x01\x01y"
                            "\xE0\x01" "B\x02\x01\x01y\x01\x01x"
                            "\x00\x01\x00\x02\x00\x03\x00\x04",
                            40);
    ASSERT_TRUE(WriteFileBytes(dir / "s.db", bytes));
    const std::string file = (dir / "s.db").string();
    const int32_t a[1] = {0}, b[1] = {1};
    DbPtr first(db_load(file.c_str())), second(db_load(file.c_str()));
    ASSERT_TRUE(first && second) << db_error_message;
    EXPECT_EQ(db_find_index(first.get(), 1, a, nullptr, "x"), 0);
    EXPECT_EQ(db_find_index(first.get(), 1, b, nullptr, "x"), 1);
    EXPECT_EQ(db_find_index(second.get(), 1, b, nullptr, "x"), 1);
    EXPECT_EQ(db_find_index(second.get(), 1, a, nullptr, "x"), 0);
}

// Files with bytes of the item tree changed, counts above all, and cut short
// at many lengths: the same tree or the same refusal both ways (the sanitizer
// build runs this too: no reading outside the file's bytes).
TEST(DbLoad, DamagedTreesGiveTheSameBothWays)
{
    TempDir dir;
    const std::string full = ReadFileBytes(qdbtest::WriteDay(qdbtest::FullDay(), dir.path()));
    const std::string odd = OddShapesFile();
    const std::string file = (dir / "damaged.db").string();
    uint64_t state = 7;
    auto next = [&state](size_t below) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<size_t>((state >> 33) % below);
    };
    int refused = 0, loaded = 0;
    for (int round = 0; round < 900; ++round) {
        std::string bytes = round % 2 == 0 ? full : odd;
        // The tree lies before the data; most base files' trees are their first few kilobytes.
        const size_t tree_end = std::min<size_t>(bytes.size(), round % 2 == 0 ? 4000 : 1700);
        if (round % 5 == 4) {
            bytes.resize(next(bytes.size()));
        } else {
            int changes = 1 + static_cast<int>(next(3));
            for (int k = 0; k < changes; ++k) {
                size_t at = 8 + next(tree_end - 8);
                // Small values, which make plausible kinds, lengths and counts, or any byte.
                bytes[at] = static_cast<char>(round % 3 == 0 ? next(256) : next(8));
            }
        }
        ASSERT_TRUE(WriteFileBytes(file, bytes));
        SCOPED_TRACE("round " + std::to_string(round));
        if (ExpectBothWaysAgree(file).rfind("error ", 0) == 0)
            ++refused;
        else
            ++loaded;
    }
    EXPECT_GT(refused, 100);
    EXPECT_GT(loaded, 20);
}

} // namespace
