// Report definitions: the checks of the settings, the file as another
// reader sees it, and files that are old, damaged or hold bad values.
#include "dbfiles/dbfiles.h"
#include "dbfiles/dbfilesPath.h"
#include "reports/ReportDefinition.h"
#include "support/FileSizeLimit.h"
#include "support/MessageRecorder.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using testing_support::DirectoryNames;
using testing_support::FileSizeLimit;
using testing_support::MessageRecorder;
using testing_support::ProgramAborted;
using testing_support::ReadFileBytes;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::ToolRun;
using testing_support::WriteFileBytes;

namespace {

struct Item {
    const char *key;
    int kind;
    const char *value;
};

// A db file with base item base and the given items, written by the db layer
// directly (not by SaveReportDefinition).
void WriteDbFile(const std::filesystem::path &file, const char *base, const std::vector<Item> &items)
{
    Db_handle db = db_new();
    // ASSERT_* inside a void helper returns from the helper only, so the calling test goes on
    // after a failure here. The handle is named here because db_save below is given no file name.
    ASSERT_EQ(db_rename(db, file.string().c_str()), 0);
    // The base item is a top-level structure (parent -1). Its name is what lets a reader tell a
    // report definition from another db file, as in the "a field set" case below.
    ASSERT_EQ(db_add_field(db, -1, nullptr, DB_STRUCTURE, base, 0), 0);
    // Every item is added before any is filled. A path given twice is therefore added twice, which
    // is how the duplicate-key file is built. A non-negative result counts as success here, while
    // the fills below must return 0.
    for (const Item &item : items)
        ASSERT_GE(db_add_deep_field(db, item.key, item.kind, 0), 0) << item.key << db_error_message;
    // Filling goes by path, so an item listed with a null value is added but left unfilled.
    for (const Item &item : items)
        if (item.value != nullptr) {
            ASSERT_EQ(db_fill_deep_field(db, item.key, item.kind, item.value), 0) << item.key << db_error_message;
        }
    ASSERT_EQ(db_save(db, nullptr), 0) << db_error_message;
    db_close(db);
}

// Every setting of a definition as "name=text" lines, for comparing two.
std::string Texts(const ReportDefinition &definition)
{
    // Lines come in table order, so when two definitions are compared as strings the failure
    // message shows each differing setting by name.
    std::string texts;
    for (std::size_t i = 0; i < REPORT_SETTING_COUNT; i++)
        texts += std::string(ReportSettings[i].name) + "=" + definition.Text(i) + "\n";
    return texts;
}

TEST(ReportSettingsTable, KeysNamesAndGroupsAreConsistent)
{
    // groupsInOrder starts with "" so that entry 0 stands for settings outside any percentage
    // group. The table's groups, in the order they first appear, must then equal PercentageGroups
    // exactly.
    std::set<std::string> names, keys;
    std::vector<std::string> groupsInOrder{""};
    for (const ReportSetting &s : ReportSettings) {
        // insert(...).second is false for a name already seen, so any duplicate name or file key
        // fails the test with that name.
        EXPECT_TRUE(names.insert(s.name).second) << s.name;
        EXPECT_TRUE(keys.insert(s.fileKey).second) << s.fileKey;
        if (std::find(groupsInOrder.begin(), groupsInOrder.end(), s.group) == groupsInOrder.end())
            groupsInOrder.push_back(s.group);
    }
    EXPECT_EQ(groupsInOrder, std::vector<std::string>(PercentageGroups.begin(), PercentageGroups.end()));
    // The peak-occupancy weight must have its own file key; older files stored it under
    // weight_average_occupancy a second time (see OldFileWithTheDuplicateKeyLoads).
    EXPECT_EQ(ReportSettings[FindFieldByName("WeightPeakOccupancy")].fileKey,
              std::string("production/weight_peak_occupancy"));
}

TEST(ReportDefinition, DefaultsPassAndEveryGroupAddsUpTo100)
{
    ReportDefinition definition;
    ReportCheck check = CheckFields(definition);
    ASSERT_TRUE(check.ok) << check.badSetting << " " << check.percentageError;
    // The loop starts at 1 because group 0 is the "" entry for ungrouped settings, which has no
    // sum.
    for (int g = 1; g < PERCENTAGE_GROUP_COUNT; g++)
        EXPECT_EQ(check.groupSums[static_cast<std::size_t>(g)], 100) << PercentageGroups[static_cast<std::size_t>(g)];
    EXPECT_EQ(definition.IntSetting("TooLate"), 120);
    EXPECT_EQ(definition.IntSetting("SpreadAttainability"), 10);
    EXPECT_EQ(definition.IntSetting("DefaultVehicleCapacity"), 50);
    EXPECT_EQ(definition.IntSetting("MissedVehiclePenaltyTime"), 1200);
    EXPECT_EQ(definition.TextSetting("ReportName"), "");
}

TEST(ReportDefinition, ChecksStopAtTheFirstFailure)
{
    // Multi-byte text shows that the length limit counts stored bytes, not characters.
    const std::string utf8e = "\xc3\xa9";  // one character, two bytes
    std::string sixteenE, seventeenE;
    // Sixteen copies give 32 bytes, exactly the limit that 32 ASCII characters also reach; one
    // copy more gives 34 bytes from only 17 characters.
    for (int i = 0; i < 16; i++)
        sixteenE += utf8e;
    seventeenE = sixteenE + utf8e;
    // Worked sums for the cases: Quality of services is 50+20+20+10=100 by default, so
    // WeightPunctuality 60 gives 110, and WeightRegularity 10 brings it back to 100. In "first
    // group named", Weights becomes 20+40+20+10+20=110 and Quality of services 50+20+10+10=90;
    // only the earlier group, Weights, is named. Speed is 40+20+20+20, so 21 gives 101.
    const struct {
        const char *name;
        std::vector<std::pair<const char *, std::string>> changes;
        // A non-null badSetting means a single setting failed its own check; the percentage error
        // is then expected empty, because checks stop there.
        const char *badSetting;  // nullptr: none
        const char *percentageError;
    } cases[] = {
        {"defaults", {}, nullptr, ""},
        {"one weight off", {{"WeightPunctuality", "60"}}, nullptr,
         "Percentages in category Quality of services do not add up to 100% !"},
        {"mended by another", {{"WeightPunctuality", "60"}, {"WeightRegularity", "10"}}, nullptr, ""},
        {"first group named", {{"WeightComfort", "20"}, {"WeightSpeed", "10"}}, nullptr,
         "Percentages in category Weights do not add up to 100% !"},
        {"speed group", {{"WeightPassingSpeed", "21"}}, nullptr, "Percentages in category Speed do not add up to 100% !"},
        {"empty name allowed", {{"ReportName", ""}}, nullptr, ""},
        {"32 characters", {{"ReportName", std::string(32, 'n')}}, nullptr, ""},
        {"33 characters", {{"ReportName", std::string(33, 'n')}}, "ReportName", ""},
        {"32 bytes of 16 characters", {{"CompanyName", sixteenE}}, nullptr, ""},
        {"34 bytes of 17 characters", {{"CompanyName", seventeenE}}, "CompanyName", ""},
        {"too early 1800", {{"TooEarly", "1800"}}, nullptr, ""},
        {"too early 1801", {{"TooEarly", "1801"}}, "TooEarly", ""},
        {"not a number", {{"TooEarly", "12a"}}, "TooEarly", ""},
        {"blank", {{"TooEarly", " 12"}}, "TooEarly", ""},
        {"empty number", {{"TooLate", ""}}, "TooLate", ""},
        {"huge", {{"TooLate", "99999999999"}}, "TooLate", ""},
        {"margin 0", {{"SpreadAttainability", "0"}}, "SpreadAttainability", ""},
        {"capacity 0", {{"DefaultVehicleCapacity", "0"}}, "DefaultVehicleCapacity", ""},
        {"tolerance 0", {{"RouteTimeDistribution", "0"}}, "RouteTimeDistribution", ""},
        {"attainability 49", {{"IntendedAttainability", "49"}}, "IntendedAttainability", ""},
        {"attainability 95", {{"IntendedAttainability", "95"}}, nullptr, ""},
        {"negative weight", {{"WeightSpeed", "-10"}, {"WeightPunctuality", "70"}}, "WeightSpeed", ""},
        {"a bad setting before a bad group", {{"WeightPunctuality", "60"}, {"PeakOccupancy", "101"}}, "PeakOccupancy",
         ""},
    };
    // Each case starts from a fresh default definition, so changes never carry over from one case
    // to the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReportDefinition definition;
        for (const auto &[name, text] : c.changes)
            definition.SetText(name, text);
        ReportCheck check = CheckFields(definition);
        // ok must be true exactly when there is neither a bad setting nor a percentage message;
        // the last case shows that an out-of-range PeakOccupancy is reported in place of the
        // broken Quality of services sum.
        EXPECT_EQ(check.ok, c.badSetting == nullptr && std::string(c.percentageError).empty());
        // badSetting is an index into ReportSettings, or -1 when every setting passed its own
        // check.
        EXPECT_EQ(check.badSetting, c.badSetting ? static_cast<int>(FindFieldByName(c.badSetting)) : -1);
        EXPECT_EQ(check.percentageError, c.percentageError);
    }
}

TEST(ReportDefinition, AskingForAnUnknownOrWrongKindOfSettingIsAProgramError)
{
    // The recorder is held while the aborts happen, so that the messages they produce go to it.
    MessageRecorder recorder;
    ReportDefinition definition;
    // An unknown name, and a text setting read as a number or the reverse, each end in
    // ProgramAborted, which EXPECT_THROW catches.
    EXPECT_THROW(definition.IntSetting("NoSuchSetting"), ProgramAborted);
    EXPECT_THROW(definition.IntSetting("ReportName"), ProgramAborted);
    EXPECT_THROW(definition.TextSetting("TooLate"), ProgramAborted);
}

// The file of a new definition as the db dump tool prints it: every item in
// the order of the file format with its kind and value.
TEST(ReportFile, NewDefinitionAsTheDumpToolReadsIt)
{
    // RunTool needs the dump tool; without the variable the test is skipped rather than failed.
    if (getenv("QUELBAR_TOOLS_DIR") == nullptr)
        GTEST_SKIP() << "QUELBAR_TOOLS_DIR is not set";
    TempDir dir;
    ReportDefinition definition;
    std::string message;
    const auto file = ReportFilePath(dir.path(), "new");
    // ReportFilePath adds the .qrp extension to the bare report name.
    EXPECT_EQ(file.filename(), "new.qrp");
    ASSERT_TRUE(SaveReportDefinition(definition, file, message)) << message;
    // After a successful save only the final file is in the directory, with no temporary file left
    // behind.
    EXPECT_EQ(DirectoryNames(dir.path()), std::vector<std::string>{"new.qrp"});
    // The path is single-quoted so that it stays one word even if the temporary directory name
    // holds spaces.
    ToolRun run = RunTool(dir, "dbdump", "'" + file.string() + "'");
    ASSERT_EQ(run.status, 0) << run.err;

    // "[0 1] { Uint8 [name="minor"] [hexval=00] [value="  0"]}" -> "0 1|Uint8|minor|0".
    std::vector<std::string> items;
    // Group 1 is the index path, which is empty for the base item. Group 2 is the kind and group 3
    // the name; hexval is matched but ignored. Then either group 4 (the value, trimmed by \s* and
    // the lazy match) or group 5 (the subitem count) matches. Since only one of them is set,
    // joining them gives the one that matched.
    const std::regex line(R"re(\[([0-9 ]*)\] \{ (\S+) \[name="([^"]*)"\] \[hexval=[0-9A-F_]*\] (?:\[value="\s*([^"]*?)\s*"\]|\[subitemcount="\s*([0-9]+)"\])\})re");
    std::istringstream out(run.out);
    for (std::string text; std::getline(out, text);) {
        std::smatch m;
        // Every line of the dump must fit the pattern, so a line of any other shape fails the
        // test.
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        items.push_back(m[1].str() + "|" + m[2].str() + "|" + m[3].str() + "|" + m[4].str() + m[5].str());
    }
    // The base item has 10 subitems (indices 0 to 9). Widths vary by setting: too_early and
    // too_late are Int32, speeds are Int16 and weights Int8. weight_peak_occupancy sits at 7 2
    // under its own key.
    const std::vector<std::string> expected = {
        "|Structure|QUELBAR Report|10",
        "0|Structure|version|2",
        "0 0|Uint8|major|1",
        "0 1|Uint8|minor|0",
        "1|String32|reportname|",
        "2|String32|concession|",
        "3|String32|company_name|",
        "4|Structure|weights|5",
        "4 0|Int8|offered_and_measured|20",
        "4 1|Int8|quality_of_services|40",
        "4 2|Int8|quality_of_planning|20",
        "4 3|Int8|production|10",
        "4 4|Int8|comfort|10",
        "5|Structure|quality_of_services|18",
        "5 0|Int8|weight_punctuality|50",
        "5 1|Int8|weight_regularity|20",
        "5 2|Int8|weight_speed|20",
        "5 3|Int8|weight_delay_time|10",
        "5 4|Int32|too_early|60",
        "5 5|Int32|too_late|120",
        "5 6|Int8|linear_punctuality_up_to|0",
        "5 7|Int8|maximum_irregularity|25",
        "5 8|Int8|linear_irregularity_up_to|0",
        "5 9|Int16|minimum_operational_speed|25",
        "5 10|Int8|operational_speed_weight|40",
        "5 11|Int16|minimum_passing_speed|25",
        "5 12|Int8|passing_speed_weight|20",
        "5 13|Int16|minimum_company_speed|25",
        "5 14|Int8|company_speed_weight|20",
        "5 15|Int16|minimum_running_speed|25",
        "5 16|Int8|running_speed_weight|20",
        "5 17|Int16|maximum_relative_delay|25",
        "6|Structure|quality_of_planning|6",
        "6 0|Int8|weight_attainability|50",
        "6 1|Int8|weight_punctuality_deviation_flatness|50",
        "6 2|Int8|attainability_intended|85",
        "6 3|Int8|attainability_margin|10",
        "6 4|Int16|route_time_distribution_tolerance|60",
        "6 5|Int16|route_time_distribution_tolerance_width|60",
        "7|Structure|production|6",
        "7 0|Int8|weight_passenger_trips|50",
        "7 1|Int8|weight_average_occupancy|25",
        "7 2|Int8|weight_peak_occupancy|25",
        "7 3|Int16|minimum_passengers_moved|30",
        "7 4|Int8|minimum_average_occupancy|10",
        "7 5|Int8|minimum_peak_occupancy|20",
        "8|Structure|comfort|6",
        "8 0|Int8|weight_overcrowded|50",
        "8 1|Int8|weight_wait_at_boarding_stop|50",
        "8 2|Int16|default_vehicle_capacity|50",
        "8 3|Int16|maximum_wait_at_stop|180",
        "8 4|Int16|maximum_early_at_stop|60",
        "8 5|Int16|penalty_too_early_departure|1200",
        "9|Structure|measured|2",
        "9 0|Int8|weight_times_good|75",
        "9 1|Int8|weight_passengers_good|25",
    };
    // Comparing the whole list checks order, kinds, names and default values together.
    EXPECT_EQ(items, expected);
}

TEST(ReportFile, ChangedValuesComeBack)
{
    TempDir dir;
    ReportDefinition definition;
    definition.SetText("ReportName", "Lijn 12 \xe9t\xe9");  // Windows-1252 bytes stay as they are
    // 32 characters is exactly the largest ReportName, Concession or CompanyName allowed.
    definition.SetText("Concession", std::string(32, 'c'));
    // 1800 is the top of TooLate's allowed range of 0 .. 1800.
    definition.SetText("TooLate", "1800");
    // 60 for punctuality and 10 for regularity still give 60+10+20+10=100 for Quality of services,
    // so the save passes its checks.
    definition.SetText("WeightPunctuality", "60");
    definition.SetText("WeightRegularity", "10");
    // The version settings are saved and read back like any other setting; 255 is the largest
    // value a Uint8 item holds.
    definition.SetText("MajorVersion", "255");
    definition.SetText("MinorVersion", "7");
    std::string message;
    const auto file = dir / "changed.qrp";
    ASSERT_TRUE(SaveReportDefinition(definition, file, message)) << message;
    ReportDefinition loaded;
    // The file holds the default TooEarly of 60, so this preset 3 shows that the load overwrites
    // what was there.
    loaded.SetText("TooEarly", "3");
    ASSERT_TRUE(LoadReportDefinition(file, loaded, message)) << message;
    EXPECT_EQ(Texts(loaded), Texts(definition));
    // ReportNameOf gives the file name without the .qrp extension.
    EXPECT_EQ(ReportNameOf(file), "changed");
}

TEST(ReportFile, OldFileWithTheDuplicateKeyLoads)
{
    TempDir dir;
    const auto file = dir / "old.qrp";
    // The peak-occupancy weight was stored as a second weight_average_occupancy.
    WriteDbFile(file, REPORT_BASE_ITEM,
                {{"version/major", DB_UINT8, "1"},
                 {"version/minor", DB_UINT8, "0"},
                 {"reportname", DB_STRING(32), "Old report"},
                 {"production/weight_passenger_trips", DB_INT8, "50"},
                 {"production/weight_average_occupancy", DB_INT8, "25"},
                 {"production/weight_average_occupancy", DB_INT8, nullptr},
                 {"production/minimum_passengers_moved", DB_INT16, "31"}});
    // The second item cannot be reached by its path: set it by index.
    {
        Db_handle db = db_load(file.string().c_str());
        ASSERT_NE(db, nullptr);
        // The index path is {2, 2}: item 2 of the base is production (after version and
        // reportname), and within production item 0 is weight_passenger_trips, 1 the first
        // weight_average_occupancy and 2 the second.
        int32_t second[] = {2, 2};
        Db_value forty{};
        forty.dv_int32 = 40;
        ASSERT_EQ(db_set_data(db, 2, second, &forty, DB_INT8), 0) << db_error_message;
        ASSERT_EQ(db_save(db, nullptr), 0);
        db_close(db);
    }
    ReportDefinition definition;
    std::string message;
    ASSERT_TRUE(LoadReportDefinition(file, definition, message)) << message;
    // The first weight_average_occupancy wins. The 40 in the second one must show up nowhere, not
    // even as the peak-occupancy weight.
    EXPECT_EQ(definition.IntSetting("WeightAverageOccupancy"), 25);
    EXPECT_EQ(definition.IntSetting("WeightPeakOccupancy"), 25);  // its default
    // 31 differs from the default of 30, so this shows minimum_passengers_moved was read into
    // PassengersMoved.
    EXPECT_EQ(definition.IntSetting("PassengersMoved"), 31);
    EXPECT_EQ(definition.TextSetting("ReportName"), "Old report");
    EXPECT_EQ(definition.IntSetting("TooLate"), 120);  // missing keys keep their defaults
}

TEST(ReportFile, BadFilesAreRefusedWholeAndNamed)
{
    TempDir dir;
    const struct {
        const char *name;
        const char *base;
        std::vector<Item> items;
        const char *says;  // part of the message
    } cases[] = {
        {"too late out of range", REPORT_BASE_ITEM, {{"quality_of_services/too_late", DB_INT32, "99999"}},
         "TooLate (quality_of_services/too_late) is 99999; allowed are 0 .. 1800"},
        {"margin 0", REPORT_BASE_ITEM, {{"quality_of_planning/attainability_margin", DB_INT8, "0"}},
         "SpreadAttainability (quality_of_planning/attainability_margin) is 0; allowed are 1 .. 50"},
        {"capacity 0", REPORT_BASE_ITEM, {{"comfort/default_vehicle_capacity", DB_INT16, "0"}},
         "DefaultVehicleCapacity"},
        {"negative weight", REPORT_BASE_ITEM, {{"weights/comfort", DB_INT8, "-10"}}, "WeightComfort"},
        {"text where a number belongs", REPORT_BASE_ITEM, {{"quality_of_services/too_late", DB_STRING(8), "soon"}},
         "is \"soon\", which is not a whole number"},
        {"weights not adding up", REPORT_BASE_ITEM, {{"measured/weight_times_good", DB_INT8, "70"}},
         "Percentages in category Services measured do not add up to 100% !"},
        {"a field set", "QUELBAR Collect Field set", {{"version/major", DB_UINT8, "1"}}, "is no report definition"},
        {"a level that is a value", REPORT_BASE_ITEM, {{"quality_of_services", DB_INT8, "5"}}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / (std::string(c.name) + ".qrp");
        WriteDbFile(file, c.base, c.items);
        ReportDefinition definition;
        // TooEarly is set to 7, off its default, so a refused load can be seen to leave every
        // setting as it was.
        definition.SetText("TooEarly", "7");
        const std::string before = Texts(definition);
        std::string message;
        if (c.says == nullptr) {
            // Nothing below a value can be read: every key there keeps its default.
            EXPECT_TRUE(LoadReportDefinition(file, definition, message)) << message;
            // The file's quality_of_services is an Int8, so nothing below it can be read. The load
            // still succeeds and TooEarly returns to its default of 60, not the 7 set before: a
            // successful load starts from defaults.
            EXPECT_EQ(definition.IntSetting("TooEarly"), 60);
            continue;
        }
        // The remaining cases fail one way or another. "weights not adding up" gives 70+25=95 for
        // Services measured, and "text where a number belongs" stores too_late as a String(8).
        EXPECT_FALSE(LoadReportDefinition(file, definition, message));
        // Every refusal message must name the full path of the file as well as the reason.
        EXPECT_NE(message.find(file.string()), std::string::npos) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_EQ(Texts(definition), before);
    }
}

TEST(ReportFile, DamagedAndMissingFilesAreRefused)
{
    TempDir dir;
    ReportDefinition good;
    std::string message;
    const auto file = dir / "good.qrp";
    ASSERT_TRUE(SaveReportDefinition(good, file, message)) << message;
    const std::string bytes = ReadFileBytes(file);
    // Cuts of the file, and a byte changed at places all over it, are refused
    // or load; nothing crashes and a refusal names the file. (The db layer's
    // own tests try every byte; here the reader's checks on what loads.)
    for (std::size_t cut = 0; cut < bytes.size(); cut += 3) {
        const auto damaged = dir / "damaged.qrp";
        ASSERT_TRUE(WriteFileBytes(damaged, bytes.substr(0, cut)));
        ReportDefinition definition;
        EXPECT_FALSE(LoadReportDefinition(damaged, definition, message)) << cut;
        EXPECT_NE(message.find(damaged.string()), std::string::npos) << message;
    }
    // Every second byte has some of its bits flipped, one byte at a time. Depending on where it
    // falls, the file may still load.
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        std::string changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ 0x5a);
        const auto damaged = dir / "changed.qrp";
        ASSERT_TRUE(WriteFileBytes(damaged, changed));
        ReportDefinition definition;
        if (LoadReportDefinition(damaged, definition, message)) {
            // A changed file that loads must still pass CheckFields. So a damaged value that does
            // get through is one the checks allow.
            EXPECT_TRUE(CheckFields(definition).ok) << at;
        } else {
            EXPECT_NE(message.find(damaged.string()), std::string::npos) << message;
        }
    }
    ReportDefinition definition;
    // A file that does not exist is refused too, and the message names it.
    EXPECT_FALSE(LoadReportDefinition(dir / "missing.qrp", definition, message));
    EXPECT_NE(message.find("missing.qrp"), std::string::npos) << message;
}

TEST(ReportFile, AFailedSaveLeavesTheOldFile)
{
    TempDir dir;
    const auto file = dir / "kept.qrp";
    ReportDefinition definition;
    std::string message;
    ASSERT_TRUE(SaveReportDefinition(definition, file, message)) << message;
    const std::string before = ReadFileBytes(file);

    // The temporary file is written only half-way, as on a full disk: the
    // old file and nothing else stays, and the message says why.
    definition.SetText("TooLate", "300");
    {
        // The file-size limit is half the old file. Changing TooLate does not change the item's
        // width, so writing the new file is cut short and fails with EFBIG.
        FileSizeLimit limit(before.size() / 2);
        // set() reports whether the limit took effect; leaving the block lifts the limit before
        // the saves below.
        ASSERT_TRUE(limit.set());
        EXPECT_FALSE(SaveReportDefinition(definition, file, message));
    }
    EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(EFBIG)), std::string::npos) << message;
    EXPECT_EQ(ReadFileBytes(file), before);
    // Only kept.qrp remains, so the half-written temporary file was removed.
    EXPECT_EQ(DirectoryNames(dir.path()), std::vector<std::string>{"kept.qrp"});

    // A definition that fails its checks is not written at all.
    definition.SetText("WeightComfort", "11");
    // The checks run before anything is written, so the file keeps its earlier bytes and the
    // message names the failing group.
    EXPECT_FALSE(SaveReportDefinition(definition, file, message));
    EXPECT_NE(message.find("Percentages in category Weights"), std::string::npos) << message;
    EXPECT_EQ(ReadFileBytes(file), before);

    // A directory that does not exist.
    EXPECT_FALSE(SaveReportDefinition(ReportDefinition(), dir / "no" / "such.qrp", message));
    EXPECT_NE(message.find("such.qrp"), std::string::npos) << message;
}

} // namespace
