// Field sets: the vocabulary, the file written and read back, and files that
// are of another version, damaged or too large.
#include "dbfiles/dbfiles.h"
#include "dbfiles/dbfilesPath.h"
#include "reports/FieldSet.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using testing_support::DirectoryNames;
using testing_support::FileSizeLimit;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// A field-set file built by the db layer directly, version and element kind as given.
void WriteFieldSetFile(const std::filesystem::path &file, const char *major, const char *minor,
                       const std::vector<std::string> &fields, int elementKind = DB_STRING(32))
{
    // Builds the file through the db layer instead of WriteFieldSet, so tests can write versions,
    // element kinds and field counts WriteFieldSet refuses. The base item holds version/major and
    // version/minor as UINT8 and an array "fields" whose elements have elementKind.
    Db_handle db = db_new();
    // Names the new handle after the target file; the save below passes no name of its own.
    ASSERT_EQ(db_rename(db, file.string().c_str()), 0);
    ASSERT_EQ(db_add_field(db, -1, nullptr, DB_STRUCTURE, FIELD_SET_BASE_ITEM, 0), 0);
    ASSERT_GE(db_add_deep_field(db, "version/major", DB_UINT8, 0), 0);
    ASSERT_GE(db_add_deep_field(db, "version/minor", DB_UINT8, 0), 0);
    // The array's length is fixed here, before any element is filled, at the count of names given.
    ASSERT_GE(db_add_deep_field(db, "fields", DB_ARRAY, static_cast<int>(fields.size())), 0);
    ASSERT_GE(db_add_deep_field(db, "fields/field", elementKind, 0), 0);
    // Values are passed as text, so the major "1" and the minor "0" make version 1,0.
    ASSERT_EQ(db_fill_deep_field(db, "version/major", DB_UINT8, major), 0);
    ASSERT_EQ(db_fill_deep_field(db, "version/minor", DB_UINT8, minor), 0);
    // Each element is reached by its index path, "fields/[0]", "fields/[1]" and so on.
    for (std::size_t i = 0; i < fields.size(); i++)
        ASSERT_EQ(db_fill_deep_field(db, ("fields/[" + std::to_string(i) + "]").c_str(), elementKind,
                                     fields[i].c_str()),
                  0);
    ASSERT_EQ(db_save(db, nullptr), 0) << db_error_message;
    db_close(db);
}

TEST(FieldVocabulary, NamesAreUniqueAndTheDefaultsAreAmongThem)
{
    std::set<std::string> names;
    for (const CollectField &field : CollectFields) {
        // A name inserted twice makes insert return false, so a duplicate fails with its name;
        // each name must also fit MAX_FIELD_NAME_BYTES and have a non-empty description.
        EXPECT_TRUE(names.insert(field.name).second) << field.name;
        EXPECT_LE(std::string(field.name).size(), MAX_FIELD_NAME_BYTES);
        EXPECT_STRNE(field.description, "");
    }
    const std::vector<std::string> defaults = DefaultFieldSelection();
    ASSERT_EQ(defaults.size(), 22u);
    EXPECT_EQ(defaults.front(), "Date MLT0");
    EXPECT_EQ(defaults.back(), "Shift A");
    for (const std::string &name : defaults)
        EXPECT_NE(FieldDescription(name), nullptr) << name;
    EXPECT_STREQ(FieldDescription("NTA"), "Rank number of the trip");
    // A name outside the vocabulary has no description and gives a null pointer.
    EXPECT_EQ(FieldDescription("Nonsense"), nullptr);
}

TEST(FieldSetFile, SelectionsComeBackInOrder)
{
    TempDir dir;
    // Writing checks neither the vocabulary nor duplicates: a name twice, unknown names, non-ASCII
    // bytes, an exactly 32-byte name, an empty set and the largest allowed count must all come
    // back unchanged.
    const std::vector<std::string> selections[] = {
        DefaultFieldSelection(),
        {"Date", "MAT", "Date"},                       // a field twice
        {"Not a field", "\xe9t\xe9", std::string(32, 'x')},  // names outside the vocabulary, 32 bytes
        {},
        std::vector<std::string>(MAX_FIELD_SET_FIELDS, "CT"),
    };
    for (const auto &fields : selections) {
        SCOPED_TRACE(fields.size());
        const auto file = FieldSetFilePath(dir.path(), "set");
        // FieldSetFilePath adds the ".qcf" extension to the set's name.
        EXPECT_EQ(file.filename(), "set.qcf");
        std::string message;
        ASSERT_TRUE(WriteFieldSet(file, fields, message)) << message;
        // After the write the directory holds the set file alone, so no temporary file is left
        // behind.
        EXPECT_EQ(DirectoryNames(dir.path()), std::vector<std::string>{"set.qcf"});
        // Filled beforehand to show that a read replaces the whole contents, not only appends.
        std::vector<std::string> read{"left over"};
        ASSERT_TRUE(ReadFieldSet(file, read, message)) << message;
        EXPECT_EQ(read, fields);
        Db_handle db = db_load(file.string().c_str());
        ASSERT_NE(db, nullptr);
        // Every written file carries version 1,0; db_trim_text strips the stored text before the
        // comparison.
        EXPECT_EQ(db_trim_text(db_get_deep_field_text(db, "version/major")), "1");
        EXPECT_EQ(db_trim_text(db_get_deep_field_text(db, "version/minor")), "0");
        db_close(db);
    }
}

TEST(FieldSetFile, OtherVersionsAndMakesAreRefused)
{
    TempDir dir;
    const struct {
        const char *name;
        const char *major, *minor;
        int elementKind;
        const char *message;  // with <file> for the file's name
    } cases[] = {
        {"minor 1", "1", "1", DB_STRING(32), "File <file> has bad version (1,1)\r\nRequired version is 1,0)"},
        {"major 2", "2", "0", DB_STRING(32), "File <file> has bad version (2,0)\r\nRequired version is 1,0)"},
        {"numbers as elements", "1", "0", DB_INT16, "File \"<file>\": its item \"fields\" is no list of field names"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / (std::string(c.name) + ".qcf");
        // Each file holds the single element "12"; with DB_INT16 it is stored as a number, not a
        // name.
        WriteFieldSetFile(file, c.major, c.minor, {"12"}, c.elementKind);
        std::vector<std::string> fields{"left over"};
        std::string message;
        EXPECT_FALSE(ReadFieldSet(file, fields, message));
        // A refused file leaves the selection empty, the "left over" entry included.
        EXPECT_TRUE(fields.empty());
        std::string expected = c.message;
        expected.replace(expected.find("<file>"), 6, file.string());
        EXPECT_EQ(message, expected);
    }
}

TEST(FieldSetFile, AFileWithoutVersionOrFieldsItem)
{
    TempDir dir;
    const auto file = dir / "bare.qcf";
    Db_handle db = db_new();
    ASSERT_EQ(db_rename(db, file.string().c_str()), 0);
    ASSERT_EQ(db_add_field(db, -1, nullptr, DB_STRUCTURE, FIELD_SET_BASE_ITEM, 0), 0);
    // The base item holds only an unrelated item, with neither a version nor a fields list.
    ASSERT_GE(db_add_deep_field(db, "other", DB_INT8, 0), 0);
    ASSERT_EQ(db_save(db, nullptr), 0);
    // No version: refused, the missing texts read as empty.
    std::vector<std::string> fields;
    std::string message;
    EXPECT_FALSE(ReadFieldSet(file, fields, message));
    // With no version item, both version texts read as empty, hence "(,)".
    EXPECT_EQ(message, "File " + file.string() + " has bad version (,)\r\nRequired version is 1,0)");
    // With the version but without fields: an empty selection.
    ASSERT_GE(db_add_deep_field(db, "version/major", DB_UINT8, 0), 0);
    ASSERT_GE(db_add_deep_field(db, "version/minor", DB_UINT8, 0), 0);
    ASSERT_EQ(db_fill_deep_field(db, "version/major", DB_UINT8, "1"), 0);
    ASSERT_EQ(db_save(db, nullptr), 0);
    db_close(db);
    EXPECT_TRUE(ReadFieldSet(file, fields, message)) << message;
    EXPECT_TRUE(fields.empty());
}

TEST(FieldSetFile, TooManyFieldsOrTooLongANameIsNotWritten)
{
    TempDir dir;
    const auto file = dir / "big.qcf";
    std::string message;
    ASSERT_TRUE(WriteFieldSet(file, {"Date"}, message)) << message;
    // The old bytes show that each refused or failed write below leaves the existing file
    // untouched.
    const std::string before = ReadFileBytes(file);

    // MAX_FIELD_SET_FIELDS + 1 names, 256, exceed the limit of 255 named in the message.
    EXPECT_FALSE(WriteFieldSet(file, std::vector<std::string>(MAX_FIELD_SET_FIELDS + 1, "CT"), message));
    EXPECT_EQ(message, "Field set \"" + file.string() + "\" not saved: it holds 256 fields; a field set holds at most 255");
    EXPECT_EQ(ReadFileBytes(file), before);

    // A name of 33 bytes is one over the 32-byte limit and is refused the same way.
    EXPECT_FALSE(WriteFieldSet(file, {"Date", std::string(33, 'x')}, message));
    EXPECT_NE(message.find("longer than 32 bytes"), std::string::npos) << message;
    EXPECT_EQ(ReadFileBytes(file), before);

    // The temporary file is written only half-way, as on a full disk: the old
    // file and nothing else stays, and the message says why.
    {
        // Caps the file size at half the old file's size, so writing the new file fails with
        // EFBIG; the block's end lifts the cap before the checks.
        FileSizeLimit limit(before.size() / 2);
        ASSERT_TRUE(limit.set());
        EXPECT_FALSE(WriteFieldSet(file, {"MAT", "MAA"}, message));
    }
    EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(EFBIG)), std::string::npos) << message;
    EXPECT_EQ(ReadFileBytes(file), before);

    // A file of the user's named as the temporary file once was stays.
    ASSERT_TRUE(WriteFileBytes(file.string() + ".tmp", "the user's"));
    ASSERT_TRUE(WriteFieldSet(file, {"MAT"}, message)) << message;
    EXPECT_EQ(ReadFileBytes(file.string() + ".tmp"), "the user's");
    EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"big.qcf", "big.qcf.tmp"}));
}

TEST(FieldSetFile, MoreFieldsThanAFieldSetIsWrittenWithAreRefused)
{
    TempDir dir;
    const struct {
        std::size_t fields;
        bool read;
    } cases[] = {{MAX_FIELD_SET_FIELDS, true}, {MAX_FIELD_SET_FIELDS + 1, false}, {70000, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fields);
        const auto file = dir / "many.qcf";
        WriteFieldSetFile(file, "1", "0", std::vector<std::string>(c.fields, "CT"));
        std::vector<std::string> fields{"left over"};
        std::string message;
        EXPECT_EQ(ReadFieldSet(file, fields, message), c.read) << message;
        if (c.read) {
            EXPECT_EQ(fields.size(), c.fields);
        } else {
            EXPECT_TRUE(fields.empty());
            EXPECT_EQ(message, "File \"" + file.string() + "\" holds " + std::to_string(c.fields) +
                                   " fields; a field set holds at most 255");
        }
    }
}

TEST(FieldSetFile, DamagedFilesAreRefusedOrReadWithoutHarm)
{
    TempDir dir;
    const auto good = dir / "good.qcf";
    std::string message;
    ASSERT_TRUE(WriteFieldSet(good, {"Date", "MAT", "Stop"}, message)) << message;
    const std::string bytes = ReadFileBytes(good);
    const auto damaged = dir / "damaged.qcf";
    // Every cut of the file, from 0 bytes up to one short of its whole length, must be refused
    // with a message naming the file.
    for (std::size_t cut = 0; cut < bytes.size(); cut++) {
        ASSERT_TRUE(WriteFileBytes(damaged, bytes.substr(0, cut)));
        std::vector<std::string> fields;
        EXPECT_FALSE(ReadFieldSet(damaged, fields, message)) << cut;
        EXPECT_NE(message.find(damaged.string()), std::string::npos) << message;
    }
    for (std::size_t at = 0; at < bytes.size(); at++) {
        std::string changed = bytes;
        // Flips bits of one byte at a time with XOR 0x41; such a file may still read, but a failed
        // read must name the file and leave the selection empty.
        changed[at] = static_cast<char>(changed[at] ^ 0x41);
        ASSERT_TRUE(WriteFileBytes(damaged, changed));
        std::vector<std::string> fields;
        if (!ReadFieldSet(damaged, fields, message)) {
            EXPECT_NE(message.find(damaged.string()), std::string::npos) << message;
            EXPECT_TRUE(fields.empty());
        }
    }
    std::vector<std::string> fields;
    // A file that does not exist is refused, and the message names it.
    EXPECT_FALSE(ReadFieldSet(dir / "missing.qcf", fields, message));
    EXPECT_NE(message.find("missing.qcf"), std::string::npos) << message;
}

} // namespace
