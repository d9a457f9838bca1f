// Settings through a real QSettings file in a temporary directory.
#include "basics/Settings.h"
#include "platform/QtSettingsStore.h"
#include "support/MessageRecorder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <string>

using testing_support::MessageRecorder;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

QString PathOf(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

// Each test starts and ends with ResetSettings, so settings globals changed by one test never
// reach the next; dir gives each fixture instance its own temporary directory for the settings
// file.
class QtSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSettings(); }
    void TearDown() override { ResetSettings(); }
    TempDir dir;
};

TEST_F(QtSettingsTest, RoundTripThroughAnIniFile)
{
    // Assigns many settings so the file written below carries them; settings left unassigned, such
    // as ShowTimesAsMMSS, are checked later at their reset values.
    UsePercentageCounting = true;
    CompanyAttainability = 0.8f;
    AutomaticallyRegenerateAllGraphs = false;
    DistanceUnit = 1609;
    MaxRelativeDistanceTolerance = 0.025f;
    MaxAbsoluteDistanceTolerance = 40;
    AdjustTDSA = 7;
    GraphFontSize = 12;
    GraphWinWidth = 1024;
    GraphWinHeight = 768;
    GraphWinMaximized = true;
    TripTimeStepSize = 20;
    // PuncDevClasses is a list, and the check of the file below expects it written as one text
    // joined by '|'.
    PuncDevClasses = {-300, -60, 0, 60, 300};
    {
        // The store is scoped to this block so it is destroyed before the file's bytes are read
        // below.
        QtSettingsStore store(PathOf(dir / "settings.ini"));
        // The recorder catches any message box StoreSettings raises; a successful store must raise
        // none.
        MessageRecorder recorder;
        ASSERT_TRUE(StoreSettings(store));
        EXPECT_TRUE(recorder.boxes().empty());
    }
    // Reads the raw file to check the stored forms: booleans as 1 and 0, CompanyAttainability 0.8
    // as the percentage 80, and the punctuality classes as one '|'-joined text under the key
    // PunctualityClasses rather than the variable's name.
    const std::string file = ReadFileBytes(dir / "settings.ini");
    for (const char *line : {"UsePercentageCounting=1", "ShowTimesAsMMSS=0", "CompanyAttainability=80",
                             "DistanceUnit=1609", "MaxRelativeDistanceTolerance=0.025",
                             "PunctualityClasses=-300|-60|0|60|300", "TripTimeStepSize=20"}) {
        SCOPED_TRACE(line);
        // Appending "\n" makes each match a whole value, so "TripTimeStepSize=20" cannot match a
        // longer number such as 200.
        EXPECT_NE(file.find(std::string(line) + "\n"), std::string::npos) << file;
    }

    // Clears the in-memory values first, so the load has to restore them from the file.
    ResetSettings();
    QtSettingsStore store(PathOf(dir / "settings.ini"));
    SettingsLoadResult result = LoadSettings(store);
    // valuesLoaded equal to SETTINGS_COUNT means every setting was read; on a shortfall the
    // message names the first failing key and the reason.
    EXPECT_EQ(result.valuesLoaded, SETTINGS_COUNT) << result.failedName << ": " << result.reason;
    EXPECT_TRUE(UsePercentageCounting);
    EXPECT_FALSE(ShowTimesAsMMSS);
    EXPECT_EQ(CompanyAttainability, 0.8f);
    EXPECT_FALSE(PrinterOrientationLandscape);
    EXPECT_FALSE(AutomaticallyRegenerateAllGraphs);
    EXPECT_EQ(DistanceUnit, 1609);
    // DistanceUnitName is never assigned in this test; loading DistanceUnit 1609 is expected to
    // set it to "mile".
    EXPECT_EQ(DistanceUnitName, "mile");
    EXPECT_EQ(MaxRelativeDistanceTolerance, 0.025f);
    EXPECT_EQ(MaxAbsoluteDistanceTolerance, 40);
    EXPECT_EQ(AdjustTDSA, 7);
    EXPECT_FALSE(UseBoxAndWhiskers);
    EXPECT_EQ(GraphFontSize, 12);
    EXPECT_EQ(GraphWinWidth, 1024);
    EXPECT_EQ(GraphWinHeight, 768);
    EXPECT_TRUE(GraphWinMaximized);
    EXPECT_EQ(TripTimeStepSize, 20);
    EXPECT_EQ(PuncDevClasses, (std::vector<std::int32_t>{-300, -60, 0, 60, 300}));
}

// Loading stops at the first missing key: the file holds the first five settings, then lacks
// DistanceUnit, so the load reports 5 values, names DistanceUnit with reason "missing", and leaves
// later keys in the file unread.
TEST_F(QtSettingsTest, LoadingAFileWithTheFirstFiveValuesKeepsTheRest)
{
    ASSERT_TRUE(WriteFileBytes(dir / "settings.ini", "[General]\n"
                                                    "UsePercentageCounting=1\n"
                                                    "ShowTimesAsMMSS=1\n"
                                                    "CompanyAttainability=90\n"
                                                    "PrinterOrientationLandscape=1\n"
                                                    "AutomaticallyRegenerateAllGraphs=0\n"
                                                    "MaxRelativeDistanceTolerance=0.5\n"
                                                    "GraphFontSize=14\n"));
    QtSettingsStore store(PathOf(dir / "settings.ini"));
    SettingsLoadResult result = LoadSettings(store);
    EXPECT_EQ(result.valuesLoaded, 5);
    EXPECT_EQ(result.failedName, "DistanceUnit");
    EXPECT_EQ(result.reason, "missing");
    EXPECT_TRUE(UsePercentageCounting);
    EXPECT_TRUE(ShowTimesAsMMSS);
    EXPECT_EQ(CompanyAttainability, 0.9f);
    EXPECT_TRUE(PrinterOrientationLandscape);
    EXPECT_FALSE(AutomaticallyRegenerateAllGraphs);
    // Both keys are in the file but come after the missing one, so they keep their reset values 0
    // and 10 instead of 0.5 and 14.
    EXPECT_EQ(MaxRelativeDistanceTolerance, 0.0f);
    EXPECT_EQ(GraphFontSize, 10);
}

// A value that does not parse as the expected type also ends the load: six settings load, "five"
// fails with "wrong type", and MaxAbsoluteDistanceTolerance=30 after it stays at 0.
TEST_F(QtSettingsTest, ATextThatIsNotANumberEndsTheLoadingThere)
{
    ASSERT_TRUE(WriteFileBytes(dir / "settings.ini", "[General]\n"
                                                    "UsePercentageCounting=1\n"
                                                    "ShowTimesAsMMSS=1\n"
                                                    "CompanyAttainability=90\n"
                                                    "PrinterOrientationLandscape=1\n"
                                                    "AutomaticallyRegenerateAllGraphs=0\n"
                                                    "DistanceUnit=1609\n"
                                                    "MaxRelativeDistanceTolerance=five\n"
                                                    "MaxAbsoluteDistanceTolerance=30\n"));
    QtSettingsStore store(PathOf(dir / "settings.ini"));
    SettingsLoadResult result = LoadSettings(store);
    EXPECT_EQ(result.valuesLoaded, 6);
    EXPECT_EQ(result.failedName, "MaxRelativeDistanceTolerance");
    EXPECT_EQ(result.reason, "wrong type");
    EXPECT_EQ(DistanceUnit, 1609);
    EXPECT_EQ(MaxAbsoluteDistanceTolerance, 0);
}

// Each typed read returns Present, Missing or WrongType and writes its output only on Present;
// every case starts the output at -1 so an untouched output is visible.
TEST_F(QtSettingsTest, TypedReadsTellMissingFromUnreadable)
{
    ASSERT_TRUE(WriteFileBytes(dir / "values.ini", "[General]\n"
                                                  "Int=85\n"
                                                  "Negative=-5\n"
                                                  "Largest=2147483647\n"
                                                  "TooLarge=2147483648\n"
                                                  "Trailing=85x\n"
                                                  "Word=true\n"
                                                  "Empty=\n"
                                                  "Double=0.025\n"
                                                  "Exponent=1e-3\n"
                                                  "Comma=\"0,5\"\n"
                                                  "List=1,2\n"
                                                  "Text=-360|0|360\n"));
    QtSettingsStore store(PathOf(dir / "values.ini"));
    struct IntCase {
        const char *name;
        StoredValue result;
        std::int32_t value;
    };
    // Int reads accept only a whole decimal number in the 32-bit range: 2147483647 loads,
    // 2147483648 is WrongType, and trailing text, words, empty text, decimals and the comma list
    // are all WrongType.
    for (const IntCase &c : {IntCase{"Int", StoredValue::Present, 85}, IntCase{"Negative", StoredValue::Present, -5},
                             IntCase{"Largest", StoredValue::Present, 2147483647},
                             IntCase{"TooLarge", StoredValue::WrongType, -1},
                             IntCase{"Trailing", StoredValue::WrongType, -1},
                             IntCase{"Word", StoredValue::WrongType, -1}, IntCase{"Empty", StoredValue::WrongType, -1},
                             IntCase{"Double", StoredValue::WrongType, -1}, IntCase{"List", StoredValue::WrongType, -1},
                             IntCase{"Absent", StoredValue::Missing, -1}}) {
        SCOPED_TRACE(c.name);
        std::int32_t value = -1;
        EXPECT_EQ(store.ReadInt(c.name, value), c.result);
        EXPECT_EQ(value, c.value);
    }
    struct DoubleCase {
        const char *name;
        StoredValue result;
        double value;
    };
    // Double reads accept decimals, exponent form and plain integers (85 gives 85.0); "0,5" is
    // quoted so QSettings keeps it as one string, yet the decimal comma is still WrongType.
    for (const DoubleCase &c :
         {DoubleCase{"Double", StoredValue::Present, 0.025}, DoubleCase{"Exponent", StoredValue::Present, 0.001},
          DoubleCase{"Int", StoredValue::Present, 85.0}, DoubleCase{"Comma", StoredValue::WrongType, -1.0},
          DoubleCase{"Word", StoredValue::WrongType, -1.0}, DoubleCase{"Empty", StoredValue::WrongType, -1.0},
          DoubleCase{"Absent", StoredValue::Missing, -1.0}}) {
        SCOPED_TRACE(c.name);
        double value = -1.0;
        EXPECT_EQ(store.ReadDouble(c.name, value), c.result);
        EXPECT_EQ(value, c.value);
    }
    std::string text = "unchanged";
    // ReadString returns the text as stored, so a '|' list passes through unsplit and an empty
    // value is Present with empty text, unlike the Int and Double reads.
    EXPECT_EQ(store.ReadString("Text", text), StoredValue::Present);
    EXPECT_EQ(text, "-360|0|360");
    EXPECT_EQ(store.ReadString("Empty", text), StoredValue::Present);
    EXPECT_EQ(text, "");
    text = "unchanged";
    // List is WrongType even as a string because its unquoted comma makes QSettings read it as a
    // list; neither this failure nor the Missing read overwrites text.
    EXPECT_EQ(store.ReadString("List", text), StoredValue::WrongType);
    EXPECT_EQ(store.ReadString("Absent", text), StoredValue::Missing);
    EXPECT_EQ(text, "unchanged");
}

TEST_F(QtSettingsTest, AFileThatCannotBeWrittenGivesTheSavingMessage)
{
    // A settings file below a plain file cannot be created, even by root.
    ASSERT_TRUE(WriteFileBytes(dir / "plain", "x"));
    QtSettingsStore store(PathOf(dir / "plain" / "settings.ini"));
    MessageRecorder recorder;
    // Failure is reported both by the false return and by exactly one plain message box, whose
    // text names the Windows Registry although the store here is a file.
    EXPECT_FALSE(StoreSettings(store));
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].level, PLAIN_MESSAGE);
    EXPECT_EQ(recorder.boxes()[0].text, "Error: Problem saving settings in Windows Registry");
}

TEST_F(QtSettingsTest, ProgramSettingsAreNamedAfterProgramAndVersion)
{
    // OpenProgramSettings names the store with a fixed organisation and the executable's file name
    // plus "_major.minor", so each program version keeps separate settings.
    std::unique_ptr<QtSettingsStore> store = OpenProgramSettings();
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_EQ(store->settings().organizationName(), "Orbesta");
    EXPECT_EQ(store->settings().applicationName(),
              program + "_" + QString::number(VersionMajor) + "." + QString::number(VersionMinor));
    // The test program keeps its settings in a temporary directory, not the user's.
    const QString file = store->settings().fileName();
    EXPECT_FALSE(file.startsWith(QDir::homePath() + "/.config")) << file.toStdString();
    EXPECT_TRUE(file.contains("/Orbesta/" + store->settings().applicationName())) << file.toStdString();

    // A first start: nothing stored yet, so nothing loads; storing writes all.
    store->settings().clear();
    // With the store cleared no key is present, so loading stops at the first setting with zero
    // values.
    SettingsLoadResult first = LoadSettings(*store);
    EXPECT_EQ(first.valuesLoaded, 0);
    MessageRecorder recorder;
    ASSERT_TRUE(StoreSettings(*store));
    // Storing writes exactly one key per setting, SETTINGS_COUNT in all.
    EXPECT_EQ(store->settings().allKeys().size(), SETTINGS_COUNT);
    SettingsLoadResult second = LoadSettings(*store);
    EXPECT_EQ(second.valuesLoaded, SETTINGS_COUNT);
    // Clearing and syncing at the end leaves the program settings file empty for the next run.
    store->settings().clear();
    store->settings().sync();
}

} // namespace
