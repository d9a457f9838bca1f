// Base files: loading days written by the builder, saving them back, older
// files upgraded with their extra items kept, damaged and hostile files
// refused without touching any file, and the names of base files.
#include "QdbTestSupport.h"

#include "dbfiles/qdbInt.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using builder::BaseFileDescription;
using qdbtest::QdbPtr;
using testing_support::TempDir;

// Tests the qdb base-file layer. Days are built by qdbtest::FullDay, changed through a
// BaseFileDescription, written with qdbtest::WriteDay and read back with qdb_load, or inspected as
// raw db trees. The tests cover loading, saving (byte-identical round trips, upgrading older
// layouts, replacing through a temporary file), refusing damaged files with exact error numbers
// and messages while leaving the directory as it was, flag index lists, and file names made from
// line, route and week-based date. The library reports failures through the globals
// qdb_error_number, qdb_error_message and db_error_message, so each check reads them right after
// the call that set them. DbCloser lets a unique_ptr release a Db_state through db_close, so raw
// trees opened by db_load or BuildBaseFile are closed on every exit from a test.
struct DbCloser {
    void operator()(Db_state *db) const { db_close(db); }
};
using DbPtr = std::unique_ptr<Db_state, DbCloser>;

// The kind of the item reached by names from the base item (an array's
// elements through its element type), or -1 when there is none.
int KindAt(Db_handle db, const std::vector<std::string> &names)
{
    // The index list built so far; each found item's index is appended, so the next name is looked
    // up below it.
    std::vector<int32_t> path;
    // Starts at -1 so that an empty list of names also yields -1.
    int kind = -1;
    for (const std::string &name : names) {
        // Looks the name up among the subitems of the item that the current path addresses, and
        // writes the found item's kind into kind.
        int index = db_find_index(db, static_cast<int>(path.size()), path.data(), &kind, name.c_str());
        // Any name not found ends the walk, which lets the tests assert that an item is absent, as
        // with "beacons" after saving a day without beacons.
        if (index < 0)
            return -1;
        path.push_back(index);
        // An array's subitems can only be named through one of its elements, so element 0 is put
        // into the path; only the kind is wanted, so any element would do. Example: {"trips",
        // "first_stop"} walks the path [trips, 0] and ends on first_stop's kind.
        if (DB_KIND(kind) == DB_ARRAY)
            path.push_back(0);
    }
    // The kind of the last name; if that item is itself an array, the array kind is returned, not
    // its element's.
    return kind;
}

// The value of the item reached by names, with the given element numbers for
// the arrays on the way.
Db_value ValueAt(Db_handle db, const std::vector<std::string> &names, std::vector<int32_t> elements = {})
{
    std::vector<int32_t> path;
    // Counts how many of the given element numbers have been used; arrays past the end of the list
    // get element 0. Example: {"trips", "stop_events", "old_stop_value"} with {2, 4} builds
    // [trips, 2, stop_events, 4, old_stop_value].
    size_t element = 0;
    for (const std::string &name : names) {
        int kind = 0;
        int index = db_find_index(db, static_cast<int>(path.size()), path.data(), &kind, name.c_str());
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
        // returns a value; a failed lookup is reported and the read below then fails as well.
        EXPECT_GE(index, 0) << db_error_message;
        path.push_back(index);
        // Each array on the way uses up the next element number, so the numbers are given in the
        // order the arrays are met.
        if (DB_KIND(kind) == DB_ARRAY)
            path.push_back(element < elements.size() ? elements[element++] : 0);
    }
    // Value-initialised, so a zeroed value is handed to db_get_data rather than stack contents.
    Db_value value{};
    // Only the value is wanted, so the kind and name outputs are passed as nullptr.
    EXPECT_EQ(db_get_data(db, static_cast<int>(path.size()), path.data(), &value, nullptr, nullptr), 0)
        << db_error_message;
    return value;
}

// The item tree of a db file as text: index lists, kinds and names.
std::string TreeText(const std::string &file)
{
    // Static, because the callback below is a lambda without captures and can only reach a local
    // variable that does not need capturing. It is cleared on each call, so the function cannot be
    // nested; callers get a copy.
    static std::string text;
    text.clear();
    DbPtr db(db_load(file.c_str()));
    // When the load fails, the failure is reported here and the empty text is returned, so the
    // comparison of two trees also fails.
    EXPECT_NE(db, nullptr) << db_error_message;
    if (db)
        db_print_sub_tree(db.get(), 0, DB_PRINT_INDEXLIST | DB_PRINT_KIND | DB_PRINT_NAME, nullptr,
                          [](const char *piece) { text += piece; });
    return text;
}

// ---- Loading ---------------------------------------------------------------

TEST(QdbLoad, EveryFieldOfAFullDayIsRead)
{
    TempDir dir;
    BaseFileDescription description = qdbtest::FullDay();
    std::string file = qdbtest::WriteDay(description, dir.path());
    // QdbPtr closes the day at the end of the test.
    QdbPtr d(qdb_load(file.c_str()));
    qdbtest::ExpectDayMatches(d.get(), description);
    ASSERT_NE(d, nullptr);

    EXPECT_EQ(d->dy_kind, DY_NORMAL);
    // The base directory is taken from the directory that the loaded file lives in.
    EXPECT_EQ(d->dy_basedir, dir.path().string());
    EXPECT_STREQ(qdb_current_filename(d.get()), file.c_str());
    EXPECT_STREQ(d->dy_timetable_name, "Summer 2008");
    EXPECT_EQ(d->dy_valid_from, 20080601);
    EXPECT_EQ(d->dy_valid_until, 20080831);
    // The seven day-of-week values as read: the first five set, the last two clear.
    EXPECT_EQ(std::vector<int>(d->dy_days, d->dy_days + 7), (std::vector<int>{1, 1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(d->dy_nbh, 2);
    EXPECT_EQ(d->dy_beacons[1].distance, 2100);
    EXPECT_EQ(d->dy_modules[3].NS, 3120300);
    EXPECT_EQ(d->dy_modules[3].EW, -261264);
    EXPECT_EQ(d->dy_trips[0].stops[3].no_control_time_allowed, 1);
    EXPECT_EQ(d->dy_trips[0].stops[2].no_control_time_allowed, 0);
    EXPECT_EQ(d->dy_trips[1].inherited, 3);
    EXPECT_EQ(d->dy_trips[1].bequeathed, 2);
    EXPECT_EQ(d->dy_trips[0].inherited, -1);
    EXPECT_EQ(d->dy_trips[0].vehicle_seats, 40);
    EXPECT_EQ(d->dy_trips[2].vehicle_stands, 62);
    EXPECT_EQ(d->dy_trips[0].stops[1].NPAA, 1);
    EXPECT_EQ(d->dy_trips[0].stops[1].NPBA, 4);
    // Loads from the raw counts: trip 1 runs modules 1..3 with 3 on board.
    std::vector<int32_t> loads;
    // One NPA value per stop entry, indexed by module number.
    for (const stopinfo &stop : d->dy_trips[1].stops)
        loads.push_back(stop.NPA);
    // -1 marks the modules at both ends that lie outside trip 1's run. The values in between are
    // derived when the day is loaded, not stored as loads.
    EXPECT_EQ(loads, (std::vector<int32_t>{-1, 4, 7, 8, 7, -1}));
    // Trips stay in file order.
    EXPECT_EQ(d->dy_sort_module, -1);
    EXPECT_EQ(d->dy_trip_sort, (std::vector<int32_t>{0, 1, 2}));
}

// Stop accessors accept only module numbers inside the trip's first..last range, even where the
// day has stops beyond it.
TEST(QdbLoad, StopAccessorsKeepToTheTripsModules)
{
    TempDir dir;
    BaseFileDescription description = qdbtest::FullDay();
    // Ten modules, and ten stop entries for every trip, so module numbers 2 and 10 are refused
    // only because of the trip's range.
    description.modules.resize(10);
    for (builder::TripDescription &trip : description.trips)
        trip.stops.resize(10);
    description.trips[0].first_stop = 3;
    description.trips[0].last_stop = 9;
    QdbPtr d(qdb_load(qdbtest::WriteDay(description, dir.path()).c_str()));
    ASSERT_NE(d, nullptr) << qdb_error_message;
    // Module 2 lies below trip 0's range 3..9: the accessor returns -33 and names the range in its
    // message.
    EXPECT_EQ(qdb_stop_mat(d.get(), 0, 2), -33);
    EXPECT_STREQ(qdb_error_message, "qdb_get_stop_info (qdb_stop_mat): bad Module_number (2), range is [3..9]");
    EXPECT_EQ(qdb_stop_mat(d.get(), 0, 3), 26100);
    // Module 9 lies inside the range; its stop entry was added by resize and reads -1.
    EXPECT_EQ(qdb_stop_mat(d.get(), 0, 9), -1);
    // Module 10 lies above the range and past the last module 0..9; the message shows the same
    // trip range.
    EXPECT_EQ(qdb_stop_mat(d.get(), 0, 10), -33);
    EXPECT_STREQ(qdb_error_message, "qdb_get_stop_info (qdb_stop_mat): bad Module_number (10), range is [3..9]");
}

TEST(QdbLoad, DayWithoutBeaconsIsSavedWithoutThem)
{
    TempDir dir;
    BaseFileDescription description = qdbtest::FullDay();
    // With no beacons, the save below is expected to write neither the beacons array nor any
    // trip's beacon_events.
    description.beacons.clear();
    std::string file = qdbtest::WriteDay(description, dir.path());
    QdbPtr d(qdb_load(file.c_str()));
    qdbtest::ExpectDayMatches(d.get(), description);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->dy_nbh, 0);
    // A beacon accessor on a day with zero beacons returns -33 for beacon 0.
    EXPECT_EQ(qdb_beacon_code(d.get(), 0), -33);
    // A flag is changed first, so the file checked afterwards is the one the save below wrote with
    // that change.
    ASSERT_EQ(qdb_set_trip_flag(d.get(), 0, QDB_DONT_USE_TIMES, 1), 0);
    ASSERT_EQ(qdb_save(d.get()), 0) << qdb_error_message;
    DbPtr db(db_load(file.c_str()));
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(KindAt(db.get(), {"beacons"}), -1);
    EXPECT_EQ(KindAt(db.get(), {"trips", "beacon_events"}), -1);
    // Stop events stay in the trip structure; only the beacon items are dropped.
    EXPECT_NE(KindAt(db.get(), {"trips", "stop_events"}), -1);
}

TEST(QdbLoad, FileWithoutTripsIsAVirtualRouteWithoutTree)
{
    TempDir dir;
    BaseFileDescription description = qdbtest::FullDay();
    // A day with neither trips nor beacons is written as a virtual route.
    description.trips.clear();
    description.beacons.clear();
    std::string file = qdbtest::WriteDay(description, dir.path());
    // A virtual route's name has underscores where a day's name has year and week.
    EXPECT_EQ(fs::path(file).filename(), "T______12_______3_________.qdb");
    QdbPtr d(qdb_load(file.c_str()));
    ASSERT_NE(d, nullptr) << qdb_error_message;
    EXPECT_EQ(d->dy_kind, DY_VIRTUAL);
    // No db tree is kept for a virtual route, and the date and trip count read as -1.
    EXPECT_EQ(d->dy_db, nullptr);
    EXPECT_EQ(qdb_nth(d.get()), -1);
    EXPECT_EQ(qdb_date(d.get()), -1);
    // Module data is still there without a tree; module 4 is the fifth of FullDay's five modules.
    EXPECT_STREQ(qdb_module_name(d.get(), 4), "Harbour");
    // Saved from a new tree, it loads again alike.
    ASSERT_EQ(qdb_save(d.get()), 0) << qdb_error_message;
    QdbPtr again(qdb_load(file.c_str()));
    ASSERT_NE(again, nullptr) << qdb_error_message;
    EXPECT_EQ(again->dy_kind, DY_VIRTUAL);
    EXPECT_STREQ(qdb_module_name(again.get(), 4), "Harbour");
    // The validity end date survives the save from a newly built tree.
    EXPECT_EQ(again->dy_valid_until, 20080831);
}

// ---- Saving ----------------------------------------------------------------

TEST(QdbSave, UnchangedDayIsWrittenByteForByte)
{
    TempDir dir;
    std::string file = qdbtest::WriteDay(qdbtest::FullDay(), dir.path());
    // Bytes taken before loading, to compare with what an unchanged save writes back.
    std::string before = testing_support::ReadFileBytes(file);
    QdbPtr d(qdb_load(file.c_str()));
    ASSERT_NE(d, nullptr) << qdb_error_message;
    ASSERT_EQ(qdb_save(d.get()), 0) << qdb_error_message;
    EXPECT_EQ(testing_support::ReadFileBytes(file), before);
    // The directory holds only the day's file afterwards: no temporary or backup file is left
    // behind.
    EXPECT_EQ(testing_support::DirectoryNames(dir.path()),
              std::vector<std::string>{fs::path(file).filename().string()});
}

TEST(QdbSave, ChangedFlagsAndModulesSurviveTheRoundTrip)
{
    TempDir dir;
    BaseFileDescription description = qdbtest::FullDay();
    std::string file = qdbtest::WriteDay(description, dir.path());
    {
        QdbPtr d(qdb_load(file.c_str()));
        ASSERT_NE(d, nullptr) << qdb_error_message;
        // Sets the flag and stores its comment text with it; ExpectDayMatches below checks both.
        ASSERT_EQ(qdb_set_commented_trip_flag(d.get(), 1, QDB_DONT_USE_PASSENGERS, 1, "counter broken"), 0);
        ASSERT_EQ(qdb_set_trip_flag(d.get(), 0, QDB_TRIP_IS_RECOGNIZED, 0), 0);
        // Redefines module 2 with a new stop id, long and short names and distance, replacing what
        // FullDay wrote.
        ASSERT_EQ(qdb_define_module(d.get(), 2, 2222, "New Town Hall", "NT", 1450), 0);
        // The first two arguments are stored as ns and ew, scaled by 60000, as the expected values
        // below show: 52.5 * 60000 = 3150000 and 4.25 * 60000 = 255000. A NaN radius is stored as
        // missing.
        ASSERT_EQ(qdb_define_module_location(d.get(), 2, 52.5, 4.25, 7.0f, 8.0f, NAN), 0);
        ASSERT_EQ(qdb_save(d.get()), 0) << qdb_error_message;
        // A second save of the same day gives the same file.
        std::string first = testing_support::ReadFileBytes(file);
        ASSERT_EQ(qdb_save(d.get()), 0) << qdb_error_message;
        EXPECT_EQ(testing_support::ReadFileBytes(file), first);
    }
    // The description is changed to what the day should now hold and compared with a fresh load,
    // after the day above has been closed.
    description.trips[1].flags[QDB_DONT_USE_PASSENGERS] = true;
    description.trips[1].flag_comments[QDB_DONT_USE_PASSENGERS] = "counter broken";
    description.trips[0].flags[QDB_TRIP_IS_RECOGNIZED] = false;
    builder::ModuleDescription &module = description.modules[2];
    module.stop_id = 2222;
    module.name = "New Town Hall";
    module.short_name = "NT";
    module.distance = 1450;
    // Derived from the coordinates given to qdb_define_module_location; see the scaling noted
    // there.
    module.ns = 3150000;
    module.ew = 255000;
    module.geo_x = 7.0f;
    module.geo_y = 8.0f;
    module.geo_radius = NAN;
    QdbPtr again(qdb_load(file.c_str()));
    qdbtest::ExpectDayMatches(again.get(), description);
}

TEST(QdbSave, NewDayGetsTheSameSchemaAsTheBuilder)
{
    TempDir dir;
    BaseFileDescription description = qdbtest::FullDay();
    fs::create_directories(dir.path() / "built");
    std::string built = qdbtest::WriteDay(description, dir.path() / "built");

    // The arguments after the date are the numbers of trips, modules and beacons (3, 5 and 2), in
    // the order that qdb_new's error message prints them as Nth, Nmh and Nbh.
    QdbPtr d(qdb_new((dir.path() / "new").c_str(), description.company.c_str(), "12", "3", 20080617, 3, 5, 2));
    ASSERT_NE(d, nullptr) << qdb_error_message;
    // The directory is created only after qdb_new: the day is made without it and only the save
    // needs it; see ADayWhoseTemporaryFileCannotBeMadeIsNotSaved.
    fs::create_directories(dir.path() / "new");
    ASSERT_EQ(qdb_save(d.get()), 0) << qdb_error_message;
    std::string saved = qdb_current_filename(d.get());
    // The name is made of "T", line and route padded to 8 characters with leading underscores, the
    // year, the two-digit week and the one-digit weekday.
    EXPECT_EQ(saved, (dir.path() / "new" / "T______12_______3_2008_251.qdb").string());
    // Item by item, the saved tree equals the tree the builder writes for the same day.
    EXPECT_EQ(TreeText(saved), TreeText(built));

    // Every value of the new day reads back as missing.
    QdbPtr again(qdb_load(saved.c_str()));
    ASSERT_NE(again, nullptr) << qdb_error_message;
    EXPECT_EQ(qdb_trip_vehicle_max_load(again.get(), 2), -1);
    EXPECT_EQ(qdb_stop_tcma(again.get(), 2, 4), -1);
    EXPECT_EQ(qdb_stop_mla(again.get(), 2, 4), -1);
    EXPECT_EQ(qdb_beacon_mpma(again.get(), 2, 1), -1);
    EXPECT_TRUE(std::isnan(qdb_module_radius(again.get(), 4)));
    // A new trip spans every module: with 5 modules (0..4), its last module is 4.
    EXPECT_EQ(qdb_trip_nmh(again.get(), 1), 4);
}

TEST(QdbSave, FirstAndLastStopWidenWithTheModuleCount)
{
    // Each case pairs a module count with the kind expected for first_stop and last_stop.
    const struct {
        int nmh;
        int kind;
    } cases[] = {{10, DB_INT8}, {127, DB_INT8}, {128, DB_INT16}, {200, DB_INT16}};
    TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.nmh);
        // The line code is the module count, so each case saves to its own file in the shared
        // directory.
        QdbPtr d(qdb_new(dir.path().c_str(), "Q", std::to_string(c.nmh).c_str(), "1", 20080617, 1, c.nmh, 0));
        ASSERT_NE(d, nullptr) << qdb_error_message;
        ASSERT_EQ(qdb_save(d.get()), 0) << qdb_error_message;
        DbPtr db(db_load(qdb_current_filename(d.get())));
        ASSERT_NE(db, nullptr) << db_error_message;
        EXPECT_EQ(KindAt(db.get(), {"trips", "first_stop"}), c.kind);
        EXPECT_EQ(KindAt(db.get(), {"trips", "last_stop"}), c.kind);
        QdbPtr again(qdb_load(qdb_current_filename(d.get())));
        ASSERT_NE(again, nullptr) << qdb_error_message;
        // A new trip's last module is the last of the nmh modules, nmh - 1, read back through the
        // widened item.
        EXPECT_EQ(qdb_trip_nmh(again.get(), 0), c.nmh - 1);
    }
}

TEST(QdbSave, OlderFileIsUpgradedAndKeepsItsExtraItems)
{
    TempDir dir;
    BaseFileDescription description = qdbtest::FullDay();
    // omit drops items from the written file, making an older layout: each trip's vehicle_max_load
    // and each module's geo_x.
    description.omit = {"trip.vehicle_max_load", "module.geo_x"};
    // Each extra item is {parent, name, kind, number, text}: an 8-character string at the base, an
    // Int16 per trip and an Int32 per stop event, none of them in the schema.
    description.extra = {{"", "old_note", DB_STRING(8), 0, "kept"},
                         {"trip", "old_counter", DB_INT16, 77, ""},
                         {"stop_event", "old_stop_value", DB_INT32, -555, ""}};
    std::string file = qdbtest::WriteDay(description, dir.path());
    {
        QdbPtr d(qdb_load(file.c_str()));
        ASSERT_NE(d, nullptr) << qdb_error_message;
        // Items the file lacks read as missing: -1 for the load, NaN for the coordinate.
        EXPECT_EQ(qdb_trip_vehicle_max_load(d.get(), 1), -1);
        EXPECT_TRUE(std::isnan(qdb_module_X(d.get(), 1)));
        // A flag change, so the save writes the day in the current layout.
        ASSERT_EQ(qdb_set_trip_flag(d.get(), 2, QDB_DONT_USE_TIMES, 0), 0);
        ASSERT_EQ(qdb_save(d.get()), 0) << qdb_error_message;
    }
    DbPtr db(db_load(file.c_str()));
    ASSERT_NE(db, nullptr) << db_error_message;
    // Every schema item is there, missing values as 0xFFFF and NaN.
    EXPECT_EQ(KindAt(db.get(), {"trips", "vehicle_max_load"}), DB_INT16);
    for (int32_t t = 0; t < 3; ++t)
        EXPECT_EQ(ValueAt(db.get(), {"trips", "vehicle_max_load"}, {t}).dv_int32, -1);
    // The Float32 coordinate is read here through the value's text form.
    EXPECT_STREQ(ValueAt(db.get(), {"modules", "geo_x"}, {1}).dv_text, "nan");
    // The old file's extra items keep their values.
    EXPECT_STREQ(ValueAt(db.get(), {"old_note"}).dv_text, "kept");
    for (int32_t t = 0; t < 3; ++t)
        EXPECT_EQ(ValueAt(db.get(), {"trips", "old_counter"}, {t}).dv_int32, 77);
    EXPECT_EQ(ValueAt(db.get(), {"trips", "stop_events", "old_stop_value"}, {2, 4}).dv_int32, -555);
    // And the day's values are there.
    description.trips[2].flags[QDB_DONT_USE_TIMES] = false;
    // Every module's geo_x is expected to be NaN, since the column was dropped for all modules.
    for (auto &module : description.modules)
        module.geo_x = NAN;
    QdbPtr again(qdb_load(file.c_str()));
    description.trips[1].vehicle_max_load = builder::MISSING16;
    description.trips[2].vehicle_max_load = builder::MISSING16;
    // The whole day must still match, with the changed flag and the values marked missing above.
    qdbtest::ExpectDayMatches(again.get(), description);
    // The upgraded file keeps its extra items through the next save as well.
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(qdb_save(again.get()), 0) << qdb_error_message;
    DbPtr db2(db_load(file.c_str()));
    ASSERT_NE(db2, nullptr);
    // The per-stop extra item still holds -555 for another trip and stop after the second save.
    EXPECT_EQ(ValueAt(db2.get(), {"trips", "stop_events", "old_stop_value"}, {0, 0}).dv_int32, -555);
}

TEST(QdbSave, RefusesWhenTheFileNameBelongsToAnotherDay)
{
    TempDir dir;
    std::string file = qdbtest::WriteDay(qdbtest::FullDay(), dir.path());
    // The same contents under the name of the next day.
    std::string other = (dir.path() / "T______12_______3_2008_252.qdb").string();
    fs::copy_file(file, other);
    auto before = qdbtest::Snapshot(dir.path());
    QdbPtr d(qdb_load(other.c_str()));
    ASSERT_NE(d, nullptr) << qdb_error_message;
    // A change, so that the save really tries to write.
    ASSERT_EQ(qdb_set_trip_flag(d.get(), 0, QDB_DONT_USE_TIMES, 1), 0);
    // qdb_save returns 33 and names both the file the day belongs in and the file it was loaded
    // from.
    EXPECT_EQ(qdb_save(d.get()), 33);
    EXPECT_EQ(std::string(qdb_error_message), "qdb_save: the day's line, route and date belong in \"" + file +
                                                  "\", not in \"" + other + "\" that it was loaded from; not saved");
    // Nothing in the directory was written, created or removed.
    EXPECT_EQ(qdbtest::Snapshot(dir.path()), before);
}

TEST(QdbSave, ExtensionInAnotherCaseIsTheSameFile)
{
    TempDir dir;
    std::string file = qdbtest::WriteDay(qdbtest::FullDay(), dir.path());
    // Swaps the last three characters, the lower-case extension, for upper case.
    std::string upper = file.substr(0, file.size() - 3) + "QDB";
    fs::rename(file, upper);
    QdbPtr d(qdb_load(upper.c_str()));
    ASSERT_NE(d, nullptr) << qdb_error_message;
    ASSERT_EQ(qdb_set_trip_flag(d.get(), 0, QDB_DONT_USE_TIMES, 1), 0);
    ASSERT_EQ(qdb_save(d.get()), 0) << qdb_error_message;
    // The save wrote back to the name the day was loaded from; no file with the lower-case
    // extension was created.
    EXPECT_FALSE(fs::exists(file));
    QdbPtr again(qdb_load(upper.c_str()));
    ASSERT_NE(again, nullptr);
    // The saved change is read back through the upper-case name.
    EXPECT_EQ(qdb_trip_flag(again.get(), 0, QDB_DONT_USE_TIMES), 1);
}

TEST(QdbSave, AWriteThatFailsLeavesTheFileAsItWasAndNoTemporaryFile)
{
    const struct {
        const char *name;
        bool virtual_route;
    } cases[] = {{"a day", false}, {"a virtual route", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        BaseFileDescription description = qdbtest::FullDay();
        if (c.virtual_route) {
            description.trips.clear();
            description.beacons.clear();
        }
        const std::string file = qdbtest::WriteDay(description, dir.path());
        // Unusual permission bits, so the check after the later save shows whether the replaced
        // file keeps them.
        ASSERT_EQ(chmod(file.c_str(), 0640), 0);
        // A file of the user's with the temporary file's plain name.
        ASSERT_TRUE(testing_support::WriteFileBytes(file + ".tmp", "the user's"));
        QdbPtr d(qdb_load(file.c_str()));
        ASSERT_NE(d, nullptr) << qdb_error_message;
        // Only the day with trips gets a flag change; a virtual route has no trips to flag.
        if (!c.virtual_route) {
            ASSERT_EQ(qdb_set_trip_flag(d.get(), 0, QDB_DONT_USE_TIMES, 1), 0);
        }
        const auto before = qdbtest::Snapshot(dir.path());
        const uintmax_t size = fs::file_size(file);
        // The file must be large enough that half of it stops the write part-way through.
        ASSERT_GT(size, 64u);

        // The temporary file opens, and its writing stops half-way, as on a full disk.
        int rc = 0;
        {
            // The limit lives only in this block, so the second save below runs without it.
            testing_support::FileSizeLimit limit(size / 2);
            ASSERT_TRUE(limit.set());
            rc = qdb_save(d.get());
        }
        // The write error's number is both returned and left in qdb_error_number.
        EXPECT_EQ(rc, EFBIG);
        EXPECT_EQ(qdb_error_number, EFBIG);
        const std::string message = qdb_error_message;
        EXPECT_EQ(message.rfind("qdb_save: error writing db-file: db_save: ", 0), 0u) << message;
        // The message names the temporary file, whose path starts with the day's file name and a
        // dot; it is not the user's ".tmp" file.
        EXPECT_NE(message.find(file + "."), std::string::npos) << message;
        const std::string reason = std::string(": ") + std::strerror(EFBIG);
        // The message ends with the system's text for EFBIG.
        EXPECT_EQ(message.substr(message.size() - reason.size()), reason) << message;
        // The failed save left every file as it was: the original is intact and the temporary file
        // is gone.
        EXPECT_EQ(qdbtest::Snapshot(dir.path()), before);
        EXPECT_EQ(testing_support::DirectoryNames(dir.path()),
                  (std::vector<std::string>{fs::path(file).filename().string(),
                                            fs::path(file).filename().string() + ".tmp"}));

        // Saved without the limit: replaced, with its permission bits, the user's file untouched.
        ASSERT_EQ(qdb_save(d.get()), 0) << qdb_error_message;
        if (!c.virtual_route) {
            QdbPtr again(qdb_load(file.c_str()));
            ASSERT_NE(again, nullptr) << qdb_error_message;
            EXPECT_EQ(qdb_trip_flag(again.get(), 0, QDB_DONT_USE_TIMES), 1);
        }
        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        // The replacing file carries the original's permission bits.
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_EQ(testing_support::ReadFileBytes(file + ".tmp"), "the user's");
        // Only the day's file and the user's file remain: the successful save leaves no temporary
        // file either.
        EXPECT_EQ(testing_support::DirectoryNames(dir.path()).size(), 2u);
    }
}

TEST(QdbSave, ADayWhoseTemporaryFileCannotBeMadeIsNotSaved)
{
    TempDir dir;
    // A new day of a base directory that does not exist.
    QdbPtr d(qdb_new((dir / "missing").c_str(), "Q", "12", "3", 20080617, 1, 2, 0));
    ASSERT_NE(d, nullptr) << qdb_error_message;
    // The open failure's ENOENT is returned.
    EXPECT_EQ(qdb_save(d.get()), ENOENT);
    const std::string message = qdb_error_message;
    // The message names the temporary path, the day's file name followed by a dot.
    EXPECT_EQ(message.rfind("qdb_save: error writing db-file: db_save: could not open file \"" +
                                (dir / "missing" / "T______12_______3_2008_251.qdb.").string(),
                            0),
              0u)
        << message;
    // Nothing was created in the test directory.
    EXPECT_TRUE(testing_support::DirectoryNames(dir.path()).empty());
}

// ---- Damaged and hostile files -----------------------------------------------

struct DamagedCase {
    // Shown by SCOPED_TRACE to tell cases apart.
    const char *name;
    // Changes the description before it is written.
    std::function<void(BaseFileDescription &)> damage;
    // The expected qdb_error_number; 0 means that the load is expected to succeed.
    int number;
    std::string message; // "%f" stands for the file's path; a trailing "*" matches any rest
};

// Builds the table afresh on every call, so each test can consume or move its cases.
std::vector<DamagedCase> DamagedCases()
{
    using D = BaseFileDescription;
    return {
        {"base item of a report", [](D &d) { d.base_item_name = "QUELBAR Report"; }, 6,
         "qdb_load: file \"%f\" is not a valid QUELBAR Basefile"},
        {"wrong magic", [](D &d) { d.magic = 0x12345678; }, 6,
         "qdb_load: file \"%f\" contains wrong magic number: 12345678 (should be dfa23991 or dfa23993)"},
        {"the other magic", [](D &d) { d.magic = 0xdfa23993; }, 6,
         "qdb_load: file \"%f\" contains wrong magic number: dfa23993 (should be dfa23991 or dfa23993)"},
        {"no magic", [](D &d) { d.omit = {"magic"}; }, 6,
         "qdb_load: file \"%f\" does not contain a valid \"magic\" field: db_find_index: no subitem named \"magic\"*"},
        {"magic as text",
         [](D &d) {
             // The comma joins two assignments: magic is dropped and written again as a String4 of
             // the same name. The cases below use this to change an item's kind.
             d.omit = {"magic"}, d.extra = {{"", "magic", DB_STRING(4), 0, "QDB!"}};
         },
         6, "qdb_load: file \"%f\" does not contain a valid \"magic\" field: it is a String4"},
        {"line ../x", [](D &d) { d.line = "../x"; }, 6,
         "qdb_load: error importing basic information from db-file: line code \"../x\" of \"%f\" cannot be part of "
         "a file name"},
        {"route ..", [](D &d) { d.route = ".."; }, 6,
         "qdb_load: error importing basic information from db-file: route code \"..\" of \"%f\" cannot be part of a "
         "file name"},
        {"line with a control character", [](D &d) { d.line = "1\x1b[2J"; }, 6,
         "qdb_load: error importing basic information from db-file: line code \"1\\x1b[2J\" of \"%f\" cannot be "
         "part of a file name"},
        {"line with a backslash", [](D &d) { d.line = "a\\b"; }, 6,
         "qdb_load: error importing basic information from db-file: line code \"a\\b\" of \"%f\" cannot be part of "
         "a file name"},
        {"route with a NUL inside", [](D &d) { d.route = std::string("3\0/", 3); }, 6,
         "qdb_load: error importing basic information from db-file: route code of \"%f\" holds a NUL character"},
        {"line of 9 characters", [](D &d) { d.line = "123456789"; }, 6,
         "qdb_load: error importing basic information from db-file: line code of \"%f\" has 9 characters, allowed "
         "are 1 to 8"},
        {"company of 31 characters", [](D &d) { d.company = std::string(31, 'c'); }, 6,
         "qdb_load: error importing basic information from db-file: company name of \"%f\" is longer than 30 "
         "characters"},
        {"no modules", [](D &d) { d.omit = {"modules"}; }, 6,
         "qdb_load: error importing basic information from db-file: db_find_index: no subitem named \"modules\"*"},
        {"modules as a number",
         [](D &d) {
             // "modules" becomes a plain Int16 item; the message names Int16 and the expected
             // Array.
             d.omit = {"modules"}, d.extra = {{"", "modules", DB_INT16, 5, ""}};
         },
         6,
         "qdb_load: error importing basic information from db-file: item \"modules\" of \"%f\" has kind Int16, "
         "expected Array"},
        {"no stop times", [](D &d) { d.omit = {"stop_event.MAT"}; }, 6,
         "qdb_load: error importing basic information from db-file: db_find_index: no subitem named \"MAT\"*"},
        {"no beacon events", [](D &d) { d.omit = {"beacon_events"}; }, 6,
         "qdb_load: error importing basic information from db-file: db_find_index: no subitem named "
         "\"beacon_events\"*"},
        {"one module", [](D &d) { d.modules.resize(1); }, 6,
         "qdb_load: error in qdb_new: bad arguments (Company_name=\"Quelbar Transport\", Line_ID=\"12\", "
         "Route_ID=\"3\", Date=20080617, Nth=3, Nmh=1, Nbh=2) (file \"%f\")"},
        {"last stop beyond the modules", [](D &d) { d.trips[1].last_stop = 5; }, 6,
         "qdb_load: error importing data from db-file: trip 1 of \"%f\" runs from module 1 to module 5, outside the "
         "route's modules 0..4"},
        {"negative last stop", [](D &d) { d.trips[2].first_stop = -3, d.trips[2].last_stop = -2; }, 6,
         "qdb_load: error importing data from db-file: trip 2 of \"%f\" runs from module -3 to module -2, outside "
         "the route's modules 0..4"},
        {"no first stop", [](D &d) { d.omit = {"trip.first_stop"}; }, 33,
         "qdb_load: error importing data from db-file: db_find_index: no subitem named \"first_stop\"*"},
        {"no stop event flags", [](D &d) { d.omit = {"stop_event.flags"}; }, 33,
         "qdb_load: error importing data from db-file: db_find_index: no subitem named \"flags\"*"},
        {"stop time as text",
         [](D &d) {
             // A stop time written as three characters of text is refused because it is not a
             // number.
             d.omit = {"stop_event.MLA"}, d.extra = {{"stop_event", "MLA", DB_STRING(3), 0, "abc"}};
         },
         6, "qdb_load: error importing data from db-file: item \"MLA\" of \"%f\" has kind String3, expected a number"},
        {"count beyond 16 bits",
         [](D &d) {
             // 40000 does not fit in 16 bits, so a count written as Int32 is checked by value, not
             // by kind.
             d.omit = {"stop_event.NPBA"}, d.extra = {{"stop_event", "NPBA", DB_INT32, 40000, ""}};
         },
         6, "qdb_load: error importing data from db-file: item \"NPBA\" of \"%f\" holds 40000, beyond 16 bits"},
        // Flag comments that are not an Array are passed over: the day loads.
        {"flag comments not an array",
         [](D &d) {
             // The only case expected to load: comments that are an Int8 instead of an Array are
             // passed over.
             d.omit = {"trip.trip_flag_comments"}, d.extra = {{"trip", "trip_flag_comments", DB_INT8, 0, ""}};
         },
         0, ""},
        {"coordinate that is no number",
         [](D &d) {
             d.omit = {"module.geo_y"};
             // A Float32 item whose text is "." cannot be read as a number.
             d.extra = {{"module", "geo_y", DB_FLOAT32, 0, "."}};
         },
         6,
         "qdb_load: error importing data from db-file: qdb_import_data: cannot extract geo_y field (file \"%f\")"},
        {"default days of 3 bits",
         [](D &d) {
             // Omitting four of the weekday items leaves a Bitvector of 3 bits where 7 are
             // required.
             d.omit = {"Thursday", "Friday", "Saturday", "Sunday"};
         },
         6, "qdb_load: error importing data from db-file: default_days_of_week of \"%f\" is not a Bitvector of 7 bits"},
    };
}

TEST(QdbLoad, DamagedFilesAreRefusedAndLeftAsTheyWere)
{
    // Each case gets a fresh directory, and the file name is the name of FullDay's day, so the
    // name itself is never the cause of a refusal.
    for (const DamagedCase &c : DamagedCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        BaseFileDescription description = qdbtest::FullDay();
        c.damage(description);
        qdbtest::ExpectLoadOfWritten(description, (dir.path() / "T______12_______3_2008_251.qdb").string(),
                                     c.number, c.message);
    }
}

// A file whose item tree is that of a day read before is read through what
// was found in that tree: its damaged values are refused all the same. Each
// case of the table above, and damages that keep the good day's tree (layout
// is applied to both days).
TEST(QdbLoad, DamagedFilesAfterAGoodDayOfTheirLayoutAreRefusedAlike)
{
    using D = BaseFileDescription;
    // Pairs a damage with a layout change that is applied both to the good day and to the damaged
    // day.
    struct SameLayoutCase {
        DamagedCase damaged;
        // Applied before the damage, so a damage may rely on what the layout added.
        std::function<void(D &)> layout;
    };
    const auto no_change = [](D &) {};
    // Writes the company as a String(32) item, wide enough to hold the 31 characters of the case
    // below.
    const auto wide_company = [](D &d) {
        d.omit.push_back("company");
        d.extra.push_back({"", "company", DB_STRING(32), 0, d.company});
    };
    std::vector<SameLayoutCase> cases = {
        {{"line ..", [](D &d) { d.line = ".."; }, 6,
          "qdb_load: error importing basic information from db-file: line code \"..\" of \"%f\" cannot be part of a "
          "file name"},
         no_change},
        {{"line with a NUL first", [](D &d) { d.line = std::string("\0" "2", 2); }, 6,
          "qdb_load: error importing basic information from db-file: line code of \"%f\" holds a NUL character"},
         no_change},
        {{"route /", [](D &d) { d.route = "/"; }, 6,
          "qdb_load: error importing basic information from db-file: route code \"/\" of \"%f\" cannot be part of a "
          "file name"},
         no_change},
        {{"company of 31 characters", [](D &d) { d.extra.back().text = std::string(31, 'c'); }, 6,
          "qdb_load: error importing basic information from db-file: company name of \"%f\" is longer than 30 "
          "characters"},
         wide_company},
    };
    // Every case of the first table, moved in with an unchanged layout.
    for (DamagedCase &c : DamagedCases())
        cases.push_back({std::move(c), no_change});
    for (const SameLayoutCase &c : cases) {
        SCOPED_TRACE(c.damaged.name);
        // Separate directories, so the good day and the damaged day share nothing but their
        // layout.
        TempDir good_dir, dir;
        D good_day = qdbtest::FullDay();
        c.layout(good_day);
        // Read twice: the second time through what the first found.
        for (int i = 0; i < 2; ++i) {
            // WriteDay is called on each pass; the day is loaded and closed each time.
            QdbPtr good(qdb_load(qdbtest::WriteDay(good_day, good_dir.path()).c_str()));
            ASSERT_NE(good, nullptr) << qdb_error_message;
        }
        // The damaged day starts again from FullDay, then gets the same layout and then the
        // damage.
        D description = qdbtest::FullDay();
        c.layout(description);
        c.damaged.damage(description);
        qdbtest::ExpectLoadOfWritten(description, (dir.path() / "T______12_______3_2008_251.qdb").string(),
                                     c.damaged.number, c.damaged.message);
    }
}

// Bytes of a written file with the only occurrence of from replaced by to.
void PatchFile(const std::string &file, const std::string &from, const std::string &to)
{
    // Reads the whole file, so a byte sequence can be found anywhere in it.
    std::string bytes = testing_support::ReadFileBytes(file);
    size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    // Searching again from at + 1 also catches an overlapping second occurrence. A patch of a
    // sequence that is not unique could hit the wrong place.
    ASSERT_EQ(bytes.find(from, at + 1), std::string::npos) << "not unique";
    bytes.replace(at, from.size(), to);
    // Writes the patched bytes back over the same file.
    ASSERT_TRUE(testing_support::WriteFileBytes(file, bytes));
}

TEST(QdbLoad, FirstModuleOutsideTheTripIsLimitedToIt)
{
    TempDir dir;
    BaseFileDescription description = qdbtest::FullDay();
    // A first stop of -1 lies before module 0; the load limits it to 0.
    description.trips[2].first_stop = -1;
    // First stop 3 after last stop 2: the run is limited to module 2 alone, as the nml and nmh
    // values below show.
    description.trips[0].first_stop = 3;
    description.trips[0].last_stop = 2;
    QdbPtr d(qdb_load(qdbtest::WriteDay(description, dir.path()).c_str()));
    ASSERT_NE(d, nullptr) << qdb_error_message;
    EXPECT_EQ(qdb_trip_nml(d.get(), 2), 0);
    EXPECT_EQ(qdb_trip_nmh(d.get(), 2), 4);
    EXPECT_EQ(qdb_trip_nml(d.get(), 0), 2);
    EXPECT_EQ(qdb_trip_nmh(d.get(), 0), 2);
    // Trip 0's stop time at module 2, the only module left in its run.
    EXPECT_EQ(qdb_stop_mat(d.get(), 0, 2), 25200 + 600);
    // Module 3 is now outside trip 0's limited run, so it is refused.
    EXPECT_EQ(qdb_stop_mat(d.get(), 0, 3), -33);
    // The loads run from the limited first module: none boarded before module
    // 0, 5 at it (alightings 1 .. 4, boardings 5 .. 1 by module).
    EXPECT_EQ(qdb_stop_npa(d.get(), 2, 0, 0), 0);
    EXPECT_EQ(qdb_stop_npa(d.get(), 2, 1, 0), 5);
    EXPECT_EQ(qdb_stop_npa(d.get(), 2, 2, 0), 8);
}

TEST(QdbLoad, UnreadableCoordinateIsPassedOver)
{
    TempDir dir;
    BaseFileDescription description = qdbtest::FullDay();
    // The annotation gives this coordinate's text and its byte encoding; the patch below finds
    // exactly those bytes.
    description.modules[2].geo_x = 1234.5f; // "1234.500000": bytes 21 43 5A 00 00 F0 FF
    std::string file = qdbtest::WriteDay(description, dir.path());
    // Nibble 4 becomes the reserved value 14.
    PatchFile(file, std::string("\x21\x43\x5a\x00\x00\xf0\xff", 7), std::string("\x21\x43\x5e\x00\x00\xf0\xff", 7));
    QdbPtr d(qdb_load(file.c_str()));
    ASSERT_NE(d, nullptr) << qdb_error_message;
    // Only the patched coordinate is NaN; module 2's Y and module 3's X next to it read as
    // written.
    EXPECT_TRUE(std::isnan(qdb_module_X(d.get(), 2)));
    EXPECT_EQ(qdb_module_Y(d.get(), 2), -4.5f);
    EXPECT_EQ(qdb_module_X(d.get(), 3), 4.5f);
}

TEST(QdbLoad, TimetableDatesAreTakenOnlyAsDates)
{
    TempDir dir;
    BaseFileDescription description = qdbtest::FullDay();
    description.omit = {"valid.from"};
    // valid.from is written as an Int32 item holding the same number: it reads as -1, while
    // valid_until, still written as the builder writes it, is read.
    description.extra = {{"valid", "from", DB_INT32, 20080601, ""}};
    QdbPtr d(qdb_load(qdbtest::WriteDay(description, dir.path()).c_str()));
    ASSERT_NE(d, nullptr) << qdb_error_message;
    EXPECT_EQ(d->dy_valid_from, -1);
    EXPECT_EQ(d->dy_valid_until, 20080831);
}

TEST(QdbLoad, EveryFailureNamesTheFile)
{
    TempDir dir;
    std::string file = qdbtest::WriteDay(qdbtest::FullDay(), dir.path());
    // The kind byte of "magic" (Uint32) becomes a kind that no item has.
    PatchFile(file, std::string("\x23\x05magic", 7), std::string("\x1f\x05magic", 7));
    // The db layer refuses the file, and the message adds the file's path after the db layer's own
    // text.
    EXPECT_EQ(qdb_load(file.c_str()), nullptr);
    // Here the number is 33, not the db layer's own number.
    EXPECT_EQ(qdb_error_number, 33);
    EXPECT_EQ(std::string(qdb_error_message),
              "qdb_load: error loading db-file: db_load: bad kind (0x1f) (file \"" + file + "\")");
}

TEST(QdbLoad, TooFewFlagCommentsAreRefused)
{
    TempDir dir;
    BaseFileDescription description = qdbtest::FullDay();
    description.omit = {"trip.trip_flag_comments"};
    std::string file = (dir.path() / "T______12_______3_2008_251.qdb").string();
    // The day without comments, given an array of 3 comments through the db layer.
    DbPtr db(builder::BuildBaseFile(description, nullptr));
    ASSERT_NE(db, nullptr);
    // The path [trips, 0] addresses a trip element, so the new field goes into every trip's
    // structure.
    int32_t path[2] = {db_find_index(db.get(), 0, nullptr, nullptr, "trips"), 0};
    ASSERT_GE(path[0], 0);
    // An array of 3 elements, one fewer than the minimum of 4 that the load demands.
    int comments = db_add_field(db.get(), 2, path, DB_ARRAY, "trip_flag_comments", 3);
    ASSERT_GE(comments, 0) << db_error_message;
    int32_t array_path[3] = {path[0], 0, comments};
    // The array's element item: a String(32) comment.
    ASSERT_GE(db_add_field(db.get(), 3, array_path, DB_STRING(32), "trip_flag_comment", 0), 0) << db_error_message;
    // Adding an item released the values: copy them over from the description.
    DbPtr values(builder::BuildBaseFile(description, nullptr));
    // A second tree built from the same description supplies the values.
    ASSERT_EQ(db_copy_data(values.get(), db.get(), 0), 0) << db_error_message;
    // Gives the tree the day's file name, so db_save writes it there.
    ASSERT_EQ(db_rename(db.get(), file.c_str()), 0);
    ASSERT_EQ(db_save(db.get(), nullptr), 0) << db_error_message;

    auto before = qdbtest::Snapshot(dir.path());
    QdbPtr d(qdb_load(file.c_str()));
    // The too-short array is refused with error number 6, and the file is left unchanged.
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(qdb_error_number, 6);
    EXPECT_EQ(std::string(qdb_error_message),
              "qdb_load: error importing data from db-file: qdb_import_data: too few elements "
                                    "in trip_flag_comments array (minimum is 4, got 3) (file \"" +
                                    file + "\")");
    EXPECT_EQ(qdbtest::Snapshot(dir.path()), before);
}

TEST(QdbLoad, CountsAbove32767AreRefused)
{
    TempDir dir;
    BaseFileDescription description = qdbtest::FullDay();
    description.trips.clear(); // a virtual route's file: beacons without trips stay small
    // One element more than the largest count allowed, 32767.
    description.beacons.resize(32768);
    std::string file = qdbtest::WriteDay(description, dir.path());
    QdbPtr d(qdb_load(file.c_str()));
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(qdb_error_number, 6);
    EXPECT_EQ(std::string(qdb_error_message),
              "qdb_load: error importing basic information from db-file: \"beacons\" of \"" + file +
                  "\" holds 32768 elements, more than 32767");
}

TEST(QdbLoad, UnreadableFilesGiveTheDbLayersError)
{
    TempDir dir;
    // A file that does not exist: the load reports ENOENT in qdb_error_number.
    std::string missing = (dir.path() / "T______12_______3_2008_251.qdb").string();
    EXPECT_EQ(qdb_load(missing.c_str()), nullptr);
    EXPECT_EQ(qdb_error_number, ENOENT);
    EXPECT_EQ(std::string(qdb_error_message).rfind("qdb_load: error loading db-file: db_load: cannot open file", 0), 0u)
        << qdb_error_message;

    std::string full = qdbtest::WriteDay(qdbtest::FullDay(), dir.path());
    std::string bytes = testing_support::ReadFileBytes(full);
    // Cutting the last 10 bytes makes the db layer's read fail with error number 6.
    ASSERT_TRUE(testing_support::WriteFileBytes(full, bytes.substr(0, bytes.size() - 10)));
    EXPECT_EQ(qdb_load(full.c_str()), nullptr);
    EXPECT_EQ(qdb_error_number, 6);
    EXPECT_EQ(std::string(qdb_error_message).rfind("qdb_load: error loading db-file: db_load: Could not read", 0), 0u)
        << qdb_error_message;

    // Only the header: an empty db has no base item.
    ASSERT_TRUE(testing_support::WriteFileBytes(full, bytes.substr(0, 8)));
    EXPECT_EQ(qdb_load(full.c_str()), nullptr);
    EXPECT_EQ(qdb_error_number, 6);
    EXPECT_EQ(std::string(qdb_error_message).rfind("qdb_load: error finding root name in db-file: ", 0), 0u)
        << qdb_error_message;

    // A null file name gives error number 14.
    EXPECT_EQ(qdb_load(nullptr), nullptr);
    EXPECT_EQ(qdb_error_number, 14);
}

// ---- Flag index lists ----------------------------------------------------------

// The name and kind of the item that an index list addresses.
std::string ItemAt(Db_handle db, const int32_t *indexlist, int count)
{
    // Holds the item's name as db_get_data writes it.
    char name[DB_NAME_SIZE];
    int kind = 0;
    Db_value value;
    // On failure the db layer's message is returned as the text, so a failed EXPECT shows why.
    if (db_get_data(db, count, indexlist, &value, &kind, name) != 0)
        return db_error_message;
    // The name and kind's name joined by one blank, as in "flags Bitvector".
    return std::string(name) + " " + db_type_name(kind);
}

TEST(QdbFlagIndexList, AddressesTheFlagsOfTripsStopsAndModules)
{
    DbPtr db(builder::BuildBaseFile(qdbtest::FullDay(), nullptr));
    ASSERT_NE(db, nullptr);
    // -9 in every entry shows which entries the call fills.
    int32_t list[5] = {-9, -9, -9, -9, -9};
    // Kind 2 gives a trip's flags: 3 entries (trips, trip element, flags), with the trip element
    // set to 0.
    ASSERT_EQ(qdb_fill_indexlist_for_flag(db.get(), list, 2), 3) << qdb_error_message;
    EXPECT_EQ(list[1], 0);
    EXPECT_EQ(ItemAt(db.get(), list, 3), "flags Bitvector");
    // Trip 2's flags as FullDay sets them: recognised, counted, times not used.
    list[1] = 2;
    // A fourth entry selects bit 2 of trip 2's flags Bitvector.
    int32_t bit[4] = {list[0], list[1], list[2], 2};
    Db_value value;
    ASSERT_EQ(db_get_data(db.get(), 4, bit, &value, nullptr, nullptr), 0);
    EXPECT_EQ(value.dv_int32, 1);

    // Kind 3 gives a stop's flags: 5 entries (trips, trip, stop_events, stop, flags), with both
    // elements set to 0.
    ASSERT_EQ(qdb_fill_indexlist_for_flag(db.get(), list, 3), 5) << qdb_error_message;
    EXPECT_EQ(list[1], 0);
    EXPECT_EQ(list[3], 0);
    EXPECT_EQ(ItemAt(db.get(), list, 4), "stop_event Structure");
    EXPECT_EQ(ItemAt(db.get(), list, 5), "flags Bitvector");
    list[3] = 3; // module 3 of trip 0 has no_control_time_allowed
    // A sixth entry selects bit 0 of the stop's flags.
    int32_t stop_bit[6] = {list[0], list[1], list[2], list[3], list[4], 0};
    ASSERT_EQ(db_get_data(db.get(), 6, stop_bit, &value, nullptr, nullptr), 0);
    EXPECT_EQ(value.dv_int32, 1);

    // Modules have no flags: the Bitvector is added once, found after that.
    ASSERT_EQ(qdb_fill_indexlist_for_flag(db.get(), list, 1), 3) << qdb_error_message;
    EXPECT_EQ(ItemAt(db.get(), list, 3), "flags Bitvector");
    // A second call finds the flags item added by the first and returns the same list, so no
    // second Bitvector is added.
    int32_t again[5];
    ASSERT_EQ(qdb_fill_indexlist_for_flag(db.get(), again, 1), 3);
    EXPECT_EQ(std::vector<int32_t>(again, again + 3), std::vector<int32_t>(list, list + 3));
}

TEST(QdbFlagIndexList, Failures)
{
    BaseFileDescription route = qdbtest::FullDay();
    // A route without trips, so trip and stop flags cannot be found.
    route.trips.clear();
    DbPtr db(builder::BuildBaseFile(route, nullptr));
    ASSERT_NE(db, nullptr);
    int32_t list[5];
    // Kind 4 is out of range: -33.
    EXPECT_EQ(qdb_fill_indexlist_for_flag(db.get(), list, 4), -33);
    EXPECT_STREQ(qdb_error_message, "qdb_fill_indexlist_for_flag: bad Kind (4)");
    // Kind 0 is refused with -33 as well.
    EXPECT_EQ(qdb_fill_indexlist_for_flag(db.get(), list, 0), -33);
    // Stop flags need the trips array, which this tree lacks; the db layer's message is passed on.
    EXPECT_EQ(qdb_fill_indexlist_for_flag(db.get(), list, 3), -33);
    EXPECT_EQ(std::string(qdb_error_message)
                  .rfind("qdb_fill_indexlist_for_flag: error in db_find_index: db_find_index: no subitem named "
                         "\"trips\" found",
                         0),
              0u)
        << qdb_error_message;
    // A null tree gives -6 instead of -33.
    EXPECT_EQ(qdb_fill_indexlist_for_flag(nullptr, list, 2), -6);
    EXPECT_EQ(std::string(qdb_error_message)
                  .rfind("qdb_fill_indexlist_for_flag: error in db_find_index: db_find_index: invalid Db_handle", 0),
              0u)
        << qdb_error_message;
}

// ---- Names -------------------------------------------------------------------

TEST(QdbNames, FilenameOfDayAndVirtualRoute)
{
    // The longest base directory accepted: 9967 characters, then "/" and the 30-character day name
    // make a path of 9998 characters. One character more is refused by the next test.
    const std::string long_dir(9967, 'd');
    const struct {
        const char *name;
        std::string basedir;
        const char *line, *route;
        int date;
        std::string expected;
    } cases[] = {
        {"normal day", "data/L12", "12", "3", 20080617, "data/L12/T______12_______3_2008_251.qdb"},
        {"directory ending in a separator", "data/L12/", "12", "3", 20080617,
         "data/L12/T______12_______3_2008_251.qdb"},
        {"virtual route", "data/L12", "12", "3", -1, "data/L12/T______12_______3_________.qdb"},
        {"virtual route, separator", "data/L12/", "12", "3", -1, "data/L12/T______12_______3_________.qdb"},
        {"root directory", "/", "12", "3", 20080617, "/T______12_______3_2008_251.qdb"},
        {"no directory", "", "12", "3", 20080617, "T______12_______3_2008_251.qdb"},
        {"full IDs", "d", "12345678", "ABCDEFGH", 20080617, "d/T12345678ABCDEFGH_2008_251.qdb"},
        {"ID cut to 8", "d", "123456789", "3", 20080617, "d/T12345678_______3_2008_251.qdb"},
        {"leading blanks", "d", " 7", "  x", 20080617, "d/T_______7_______x_2008_251.qdb"},
        {"week of the next year", "d", "12", "3", 20081229, "d/T______12_______3_2009_010.qdb"},
        {"week 53", "d", "12", "3", 20100103, "d/T______12_______3_2009_536.qdb"},
        {"longest directory", long_dir, "1", "2", 20080617, long_dir + "/T_______1_______2_2008_251.qdb"},
        {"directory ending in a dot", "d/.", "12", "3", 20080617, "d/./T______12_______3_2008_251.qdb"},
        {"directory ending in two separators", "d//", "12", "3", 20080617, "d//T______12_______3_2008_251.qdb"},
        {"year before 1000", "d", "12", "3", 5000101, "d/T______12_______3_0499_534.qdb"},
        {"week of the year before year 1", "d", "12", "3", 101, "d/T______12_______3_-001_525.qdb"},
        {"year after 9999", "d", "12", "3", 2147483647, "d/T______12_______3_214751_031.qdb"},
    };
    // Covers trailing separators, names of virtual routes, IDs cut to 8 characters, leading blanks
    // turned to underscores, weeks of the next or previous year, and years printed with fewer or
    // more than four digits.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const char *name = qdb_filename(c.basedir.c_str(), c.line, c.route, c.date);
        ASSERT_NE(name, nullptr) << qdb_error_message;
        // qdb_filename returns a pointer to its own buffer; it is compared here before any further
        // call.
        EXPECT_EQ(name, c.expected);
    }
}

TEST(QdbNames, FilenameRefusesWhatCannotMakeAName)
{
    // One character more than the longest accepted directory, so the resulting path would have
    // 9999 characters.
    const std::string too_long(9968, 'd');
    const struct {
        const char *name;
        const char *basedir, *line, *route;
        const char *message;
    } cases[] = {
        {"directory too long", too_long.c_str(), "12", "3", "qdb_filename: Resulting filename too long"},
        {"line ../x", "d", "../x", "3",
         "qdb_filename: Line_ID \"../x\" or Route_ID \"3\" cannot be part of a file name"},
        {"route ..", "d", "12", "..", "qdb_filename: Line_ID \"12\" or Route_ID \"..\" cannot be part of a file name"},
        {"empty line", "d", "", "3", "qdb_filename: Line_ID \"\" or Route_ID \"3\" cannot be part of a file name"},
        {"null directory", nullptr, "12", "3", "qdb_filename: bad arguments (Basedir, Line_ID or Route_ID is NULL)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case fails with error number 33 and a null result; only the message differs.
        EXPECT_EQ(qdb_filename(c.basedir, c.line, c.route, 20080617), nullptr);
        EXPECT_EQ(qdb_error_number, 33);
        EXPECT_STREQ(qdb_error_message, c.message);
    }
}

// Reads the date back from a name: the extension may be in any case, and week, weekday and digit
// counts must all be valid.
TEST(QdbNames, FilenameToDate)
{
    const struct {
        const char *filename;
        int date;
    } cases[] = {
        {"T______12_______3_2008_251.qdb", 20080617},
        {"data/L12/T______12_______3_2008_251.qdb", 20080617},
        {"T______12_______3_2008_251.QDB", 20080617},
        {"T______12_______3_2008_251.Qdb", 20080617},
        {"T______12_______3_2009_536.qdb", 20100103},
        {"T______12_______3_2009_010.qdb", 20081229},
        {"old_T______12_______3_2008_251.qdb", 20080617}, // read from the first T
        {"T______12_______3_2008_251.txt", -1},
        {"T______12_______3_2008_251.qdb.tmp", -1},
        {"T______12_______3_2008_257.qdb", -1}, // no weekday 7
        {"T______12_______3_2008_001.qdb", -1}, // no week 0
        {"T______12_______3_2008_541.qdb", -1}, // no week 54
        {"T______12_______3_2008_51.qdb", -1},
        {"T______12_______3_08_251.qdb", -1},
        {"T______12_______3_2008-251.qdb", -1},
        {"T______12_______3_20x8_251.qdb", -1},
        {"T______12_______3_________.qdb", -1}, // a virtual route has no date
    };
    // Every refused name sets error number 33 and the same message with the name in it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filename);
        EXPECT_EQ(qdb_filename_to_date(c.filename), c.date);
        if (c.date == -1) {
            EXPECT_EQ(qdb_error_number, 33);
            EXPECT_EQ(std::string(qdb_error_message), std::string("qdb_filename_to_date: supplied filename \"") +
                                                          c.filename + "\" is not a valid name for a qdb-file");
        }
    }
    // The only "T" is in the directory part, so no start is found in the file name and a different
    // message is given.
    EXPECT_EQ(qdb_filename_to_date("Tdir/x.qdb"), -1);
    EXPECT_STREQ(qdb_error_message, "qdb_filename_to_date: cannot find 'T' that should start the filename in "
                                    "\"Tdir/x.qdb\"");
    EXPECT_EQ(qdb_filename_to_date(nullptr), -1);
    EXPECT_STREQ(qdb_error_message, "qdb_filename_to_date: Filename == NULL");
}

// Splits a name into its 16-character code, whether it is shaped like a day's name, its date if
// that is exact, and whether it is a virtual route's name.
TEST(QdbNames, ParseFilenameTellsWhatANameIs)
{
    // date: the exact day name's date; V: a virtual route's name; P: shaped like a day's name.
    const struct {
        const char *filename;
        const char *code;
        bool dayPattern;
        int date;
        bool isVirtual;
    } cases[] = {
        {"T______12_______3_2008_251.qdb", "______12_______3", true, 20080617, false},
        {"company/______12_______3/T______12_______3_2009_536.qdb", "______12_______3", true, 20100103, false},
        {"T______12_______3_________.qdb", "______12_______3", true, -1, true}, // "_" fits every "?"
        {"T______12_______3_2010_531.qdb", "______12_______3", true, -1, false}, // 2010 has no week 53
        {"T______12_______3_2012_2a2.qdb", "______12_______3", true, -1, false},
        {"T______12_______3_2012_257.qdb", "______12_______3", true, -1, false},
        {"T______12_______3_2012_252.QDB", "______12_______3", false, -1, false},
        {"T______12_______3_2012_252.qdb.bak", "______12_______3", false, -1, false},
        {"T______12_______3_2012_2521.qdb", "______12_______3", false, -1, false},
        {"t______12_______3_2012_252.qdb", "______12_______3", false, -1, false},
        {"X______12_______3", "______12_______3", false, -1, false}, // the code whatever comes first
        {"T______12______3", "", false, -1, false},
        {"", "", false, -1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filename);
        Qdb_filename_parts parts;
        // Parsing succeeds (0) even for names that fit no pattern; the fields tell what was found.
        ASSERT_EQ(qdb_parse_filename(c.filename, &parts), 0);
        EXPECT_STREQ(parts.code, c.code);
        EXPECT_EQ(parts.day_pattern, c.dayPattern);
        EXPECT_EQ(parts.date, c.date);
        EXPECT_EQ(parts.is_virtual, c.isVirtual);
    }
    Qdb_filename_parts parts;
    // A null name also returns 0, with date -1; a null result pointer is refused with 33.
    EXPECT_EQ(qdb_parse_filename(nullptr, &parts), 0);
    EXPECT_EQ(parts.date, -1);
    EXPECT_EQ(qdb_parse_filename("T______12_______3_2008_251.qdb", nullptr), 33);
}

TEST(QdbNames, FilenameIsOfItsDay)
{
    // A pointer to qdb_filename's buffer, copied at once so that the calls below can be checked
    // against it.
    const char *built = qdb_filename("dir", "12", "3", 20080617);
    const std::string kept = built;
    EXPECT_EQ(qdb_filename_is_of("dir/T______12_______3_2008_251.qdb", "12", "3", 20080617), 1);
    EXPECT_EQ(qdb_filename_is_of("dir/T______12_______3_2008_252.qdb", "12", "3", 20080617), 0);
    EXPECT_EQ(qdb_filename_is_of("dir/T______12_______4_2008_251.qdb", "12", "3", 20080617), 0);
    // A virtual route's name matches the date -1.
    EXPECT_EQ(qdb_filename_is_of("dir/T______12_______3_________.qdb", "12", "3", -1), 1);
    // IDs that cannot be part of a name give -33 instead of 0.
    EXPECT_EQ(qdb_filename_is_of("dir/x.qdb", "../x", "3", 20080617), -33);
    EXPECT_EQ(qdb_filename_is_of(nullptr, "12", "3", 20080617), -33);
    EXPECT_EQ(kept, built) << "qdb_filename's buffer is left as it was";
}

// The name of a day as its ISO week makes it, without the library's names.
std::string ExpectedDayName(const char *line, const char *route, int date)
{
    int year = 0, week = 0, weekday = 0;
    // Takes year, week and weekday from the library's conversion, so only the formatting is
    // independent of the library.
    qdb_date_to_week(date, &year, &week, &weekday);
    char name[96];
    // "%8.8s" cuts each ID to 8 characters and pads it on the left with blanks, for example "12"
    // to six blanks and "12". "%04d" writes year -1 as "-001", as in the case "week of the year
    // before year 1".
    std::snprintf(name, sizeof name, "T%8.8s%8.8s_%04d_%02d%d.qdb", line, route, year, week, weekday);
    // Only the leading blanks of each 8-character field become underscores; the walk stops at the
    // first other character.
    for (char *field : {name + 1, name + 9})
        for (char *c = field; c < field + 8 && *c == ' '; ++c)
            *c = '_';
    return name;
}

// Days named in turn, as a collection names them (each by its directory's
// codes, then checked by the day's own IDs), over runs of day numbers: every
// day of three years (Sundays, month ends, year ends, week 53), numbers past
// a month's last day (read as the next month's days) and across a day number
// of 99, the same day again, and days going back.
TEST(QdbNames, DaysNamedInTurnGetTheirOwnWeeks)
{
    struct Run {
        const char *what;
        int from, to, step;
    };
    std::vector<int> dates;
    // Every day of the span, stepping through the week conversion.
    for (int date = 20081220; date <= 20110110;) {
        dates.push_back(date);
        int year = 0, week = 0, weekday = 0;
        qdb_date_to_week(date, &year, &week, &weekday);
        // Asks for weekday + 1, also on a week's last weekday, to get the next day's date.
        date = qdb_week_to_date(year, week, weekday + 1); // the next day
    }
    const Run runs[] = {
        {"day numbers past the month's end", 20210125, 20210140, 1},
        {"across day number 99", 20210190, 20210210, 1},
        {"going back", 20210320, 20210301, -1},
    };
    for (const Run &run : runs)
        for (int date = run.from; run.step > 0 ? date <= run.to : date >= run.to; date += run.step)
            dates.push_back(date);
    // The same day twice in a row, then again after another day.
    for (int date : {20210301, 20210301, 20210302, 20210301})
        dates.push_back(date);
    for (int date : dates) {
        SCOPED_TRACE(date);
        const std::string expected = ExpectedDayName("12", "3", date);
        // IDs already padded with underscores must give the same name as "12" and "3".
        const char *name = qdb_filename("d", "______12", "_______3", date);
        ASSERT_NE(name, nullptr) << qdb_error_message;
        EXPECT_EQ(name, "d/" + expected);
        // Checked with the plain IDs against the expected name.
        EXPECT_EQ(qdb_filename_is_of(("d/" + expected).c_str(), "12", "3", date), 1);
        // The name of the integer date + 7 is another day's name and must not match.
        EXPECT_EQ(qdb_filename_is_of(("d/" + ExpectedDayName("12", "3", date + 7)).c_str(), "12", "3", date), 0);
    }
}

// Names of IDs in turn: each name is of its own IDs, whichever were named
// before (IDs alike in their first 8 characters, an ID that cannot be named
// after one that can, IDs too long to be kept, more pairs than are kept).
TEST(QdbNames, IdsNamedInTurnGetTheirOwnNames)
{
    // 70 characters, far past the 8 a name keeps.
    const std::string long_id(70, 'L');
    const struct {
        std::string line, route;
        const char *expected; // null: cannot be named
    } cases[] = {
        {"12", "3", "d/T______12_______3_2008_251.qdb"},
        {"12", "3", "d/T______12_______3_2008_251.qdb"},
        {"12345678", "3", "d/T12345678_______3_2008_251.qdb"},
        {"12345678/", "3", nullptr},
        {"123456789", "3", "d/T12345678_______3_2008_251.qdb"},
        {"12", "..", nullptr},
        {"12", "4", "d/T______12_______4_2008_251.qdb"},
        {long_id, "3", "d/TLLLLLLLL_______3_2008_251.qdb"},
        {long_id + "/", "3", nullptr},
        {"12", "3", "d/T______12_______3_2008_251.qdb"},
        {"12", "", nullptr},
        {"_12", "3", "d/T______12_______3_2008_251.qdb"},
    };
    // All cases are run twice, so results cannot depend on which IDs were named first.
    for (int round = 0; round < 2; ++round)
        for (const auto &c : cases) {
            SCOPED_TRACE(c.line + " " + c.route);
            const char *name = qdb_filename("d", c.line.c_str(), c.route.c_str(), 20080617);
            // For an ID that cannot be named, a placeholder name is passed, and qdb_filename_is_of
            // must refuse it with -33.
            const int is_of = qdb_filename_is_of(c.expected ? c.expected : "d/x.qdb", c.line.c_str(),
                                                 c.route.c_str(), 20080617);
            if (!c.expected) {
                EXPECT_EQ(name, nullptr);
                EXPECT_EQ(is_of, -33);
                continue;
            }
            ASSERT_NE(name, nullptr) << qdb_error_message;
            EXPECT_STREQ(name, c.expected);
            EXPECT_EQ(is_of, 1);
        }
}

TEST(QdbNames, EveryNameParsesBackToItsDate)
{
    for (int date : {19010101, 20080617, 20081229, 20100103, 20991231}) {
        const char *name = qdb_filename("dir", "12", "3", date);
        ASSERT_NE(name, nullptr);
        // The date read back from the built name must be the date it was built from.
        EXPECT_EQ(qdb_filename_to_date(name), date) << name;
    }
}

} // namespace
