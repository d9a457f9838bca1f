// Saving days whose files loading takes although their shape is not the
// schema's: a save keeps them loadable with their values, or fails and
// leaves the file as it was; it never writes a file that does not load.
#include "QdbTestSupport.h"
#include "dbfiles/dbfilesReplace.h"
#include "dbfiles/qdbInt.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using builder::BaseFileDescription;
using qdbtest::QdbPtr;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// The day's file with the timetable's day bit "Saturday" named otherwise.
std::string WriteDayWithRenamedBit(BaseFileDescription description, const TempDir &dir)
{
    std::string file = qdbtest::WriteDay(description, dir.path());
    std::string bytes = ReadFileBytes(file);
    size_t at = bytes.find("Saturday");
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(bytes.find("Saturday", at + 1), std::string::npos);
    bytes[at] = 'T';
    EXPECT_TRUE(WriteFileBytes(file, bytes));
    return file;
}

TEST(QdbSaveShapes, DayBitsNamedOtherwiseAreWrittenInTheirOrderAsTheyAreRead)
{
    TempDir dir;
    BaseFileDescription description = qdbtest::FullDay();
    description.default_days = {true, false, true, false, true, true, false};
    const std::string file = WriteDayWithRenamedBit(description, dir);
    {
        QdbPtr d(qdb_load(file.c_str()));
        ASSERT_NE(d, nullptr) << qdb_error_message;
        EXPECT_EQ(d->dy_days[5], 1);  // the renamed bit, by its place
        d->dy_days[5] = 0;
        d->dy_days[1] = 1;
        ASSERT_EQ(qdb_set_trip_flag(d.get(), 1, QDB_DONT_USE_TIMES, 1), 0);
        ASSERT_EQ(qdb_save(d.get()), 0) << qdb_error_message;
    }
    QdbPtr again(qdb_load(file.c_str()));
    ASSERT_NE(again, nullptr) << qdb_error_message;
    const uint8_t expected[7] = {1, 1, 1, 0, 1, 0, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(again->dy_days[i], expected[i]) << i;
    EXPECT_EQ(qdb_trip_flag(again.get(), 1, QDB_DONT_USE_TIMES), 1);
    EXPECT_NE(ReadFileBytes(file).find("Taturday"), std::string::npos);  // the file's own names stay
}

TEST(QdbSaveShapes, UpdateThatWouldNotLoadAgainFailsAndLeavesTheFile)
{
    TempDir dir;
    BaseFileDescription description = qdbtest::FullDay();
    description.omit = {"trip.vehicle_max_load"};  // an older file: saving merges its tree with the schema's
    const std::string file = WriteDayWithRenamedBit(description, dir);
    const std::string before = ReadFileBytes(file);
    QdbPtr d(qdb_load(file.c_str()));
    ASSERT_NE(d, nullptr) << qdb_error_message;
    ASSERT_EQ(qdb_set_trip_flag(d.get(), 1, QDB_DONT_USE_TIMES, 1), 0);
    // Merged by name, the bits would be eight, which loading refuses.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(qdb_save(d.get()), QDB_ERROR_BAD_HANDLE) << attempt;
        EXPECT_TRUE(qdbtest::MessageMatches(
            qdb_error_message, "qdb_save: the file updated to the current schema would not load again; not saved: *",
            file))
            << qdb_error_message;
        EXPECT_EQ(ReadFileBytes(file), before);
        for (const std::string &name : testing_support::DirectoryNames(std::filesystem::path(file).parent_path()))
            EXPECT_FALSE(db_is_temporary_name(name, std::filesystem::path(file + ".tmp").filename().string())) << name;
    }
    EXPECT_EQ(qdb_trip_flag(d.get(), 1, QDB_DONT_USE_TIMES), 1);
}

} // namespace

// A module's floats stored with more digits than "%f" keeps, or too large for
// "%f" to fit the field, keep their values through a save.
TEST(QdbSaveShapes, ModuleFloatsKeepTheirValues)
{
    TempDir dir;
    BaseFileDescription description = qdbtest::FullDay();
    const std::string file = qdbtest::WriteDay(description, dir.path());
    // The module floats as texts no "%f" writes.
    const char *texts[][3] = {{"-.0320024", "1e20", "0.0000001"}, {"-1e-20", "-3.4e38", "12345678.9"}};
    {
        Db_handle db = db_load(file.c_str());
        ASSERT_NE(db, nullptr) << db_error_message;
        int32_t modules = db_find_index(db, 0, nullptr, nullptr, "modules");
        int32_t module[2] = {modules, 0};
        for (int32_t m = 0; m < 2; ++m) {
            module[1] = m;
            const char *names[3] = {"geo_x", "geo_y", "geo_radius"};
            for (int i = 0; i < 3; ++i) {
                int32_t at[3] = {modules, m, db_find_index(db, 2, module, nullptr, names[i])};
                Db_value value{};
                std::strcpy(value.dv_text, texts[m][i]);
                ASSERT_EQ(db_set_data(db, 3, at, &value, DB_FLOAT32), 0) << db_error_message;
            }
        }
        ASSERT_EQ(db_save(db, nullptr), 0) << db_error_message;
        db_close(db);
    }
    float before[2][3];
    {
        QdbPtr d(qdb_load(file.c_str()));
        ASSERT_NE(d, nullptr) << qdb_error_message;
        for (int m = 0; m < 2; ++m) {
            before[m][0] = qdb_module_X(d.get(), m);
            before[m][1] = qdb_module_Y(d.get(), m);
            before[m][2] = qdb_module_radius(d.get(), m);
        }
        ASSERT_EQ(qdb_set_trip_flag(d.get(), 1, QDB_DONT_USE_TIMES, 1), 0);
        ASSERT_EQ(qdb_save(d.get()), 0) << qdb_error_message;
    }
    QdbPtr again(qdb_load(file.c_str()));
    ASSERT_NE(again, nullptr) << qdb_error_message;
    for (int m = 0; m < 2; ++m) {
        EXPECT_EQ(qdb_module_X(again.get(), m), before[m][0]) << texts[m][0];
        EXPECT_EQ(qdb_module_Y(again.get(), m), before[m][1]) << texts[m][1];
        EXPECT_EQ(qdb_module_radius(again.get(), m), before[m][2]) << texts[m][2];
    }
    // Values that "%f" writes exactly stay in its form.
    EXPECT_EQ(qdb_module_X(again.get(), 2), description.modules[2].geo_x);
    EXPECT_NE(ReadFileBytes(file).find(std::string("\xA3\x05\x00\x00\xFF\xFF\xFF", 7)), std::string::npos);  // "3.500000"
}
