// The main window's file actions, the settings dialogs, the about box with
// the source details and the help-keyword tester, on the offscreen platform.
#include "NavigatorTestSupport.h"

#include "app/About.h"
#include "app/DirectoryListBox.h"
#include "app/FileActions.h"
#include "app/HelpTest.h"
#include "app/MainScreen.h"
#include "app/Navigator.h"
#include "app/Screen.h"
#include "app/SettingsDialogs.h"
#include "basics/RouteDay.h"
#include "basics/SelectionState.h"
#include "basics/Settings.h"
#include "graphs/Graphs.h"
#include "platform/HelpTags.h"
#include "platform/HelpWindow.h"
#include "platform/QtSettingsStore.h"
#include "platform/ScriptRun.h"
#include "support/MessageRecorder.h"
#include "support/SaveDialogAnswer.h"
#include "support/TempDir.h"
#include "tools/BaseFileBuilder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using testing_support::MessageRecorder;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// A help viewer that records each requested topic instead of showing it, so tests can read which
// topic a button asked for. Returning true reports the topic as shown.
class RecordingViewer : public HelpViewer {
public:
    bool DisplayTopic(const std::string &topic) override
    {
        topics.push_back(topic);
        return true;
    }
    std::vector<std::string> topics;
};

// Each test starts from default settings, an empty selection state, an empty settings store and
// freshly built global forms, with the recording viewer installed. TearDown undoes the same and
// puts the previous viewer back.
class ProgramWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSettings();
        ResetSelectionState();
        OpenProgramSettings()->settings().clear();
        previousViewer = SetHelpViewer(&viewer);
        // The forms are rebuilt for every test, so text left in a dialog by one test cannot carry
        // into the next.
        CreateForms({"quelbar"});
    }
    void TearDown() override
    {
        // CurrentBaseFile is cleared before day is released, so the global never points at a
        // closed day while the forms are destroyed.
        CurrentBaseFile = nullptr;
        day.reset();
        DestroyForms();
        SetHelpViewer(previousViewer);
        ResetSettings();
        ResetSelectionState();
        OpenProgramSettings()->settings().clear();
    }

    // Answers the shared save dialog with file, or cancels it after a while
    // so that no test waits on it.
    static void AnswerSaveDialog(const std::string &file)
    {
        // This goes through GraphsHost's SaveDialog because the export asks that shared dialog for
        // its file.
        testing_support::AnswerSaveDialog(GraphsHost()->SaveDialog, file);
    }

    // A day of three stops on display, the first named with markup characters.
    void ShowDay(const TempDir &dir)
    {
        // No trips are added, since the KML export reads only the stops.
        builder::BaseFileDescription d;
        d.date = 20050301;
        // The second name holds a Latin-1 byte and double quotes, and the first holds markup. The
        // export test checks that both arrive escaped and that the byte is read back as UTF-8.
        const char *names[] = {"A & B <C>", "Caf\xe9 \"Zuid\"", "End"};
        for (int m = 0; m < 3; m++) {
            builder::ModuleDescription module;
            module.stop_id = 10 + m;
            module.distance = 400 * m;
            module.name = names[m];
            module.short_name = "S" + std::to_string(m);
            // Coordinates are degrees times 60000: 270000 is 4.5 degrees and each 600 adds 0.01,
            // giving 4.50, 4.51 and 4.52 east.
            module.ew = 270000 + 600 * m; // 4.5 degrees east and a little
            module.ns = 3135000;          // 52.25 degrees north
            d.modules.push_back(module);
        }
        const std::string file = (dir / "day.qdb").string();
        std::string error;
        ASSERT_TRUE(builder::WriteBaseFile(d, file, &error)) << error;
        day.reset(qdb_load(file.c_str()));
        ASSERT_TRUE(day);
        // The global gets the raw pointer while day keeps ownership, which is why TearDown clears
        // the global first.
        CurrentBaseFile = day.get();
        LineCode = "12";
        RouteCode = "3";
        // LineCode and RouteCode make up the KML document name "12 3".
        CompanyDirectory = dir.path();
    }

    RecordingViewer viewer;
    HelpViewer *previousViewer = nullptr;
    RouteDayPtr day;
};

TEST_F(ProgramWindows, ErrorLimitsDialogStoresOnlyValidLimits)
{
    auto *dialog = static_cast<TFormErrorLimits *>(FormErrorLimits);
    MaxRelativeDistanceTolerance = 0.05f;
    MaxAbsoluteDistanceTolerance = 30;
    dialog->show();
    // The relative tolerance is shown as a percentage with one decimal, so 0.05 appears as "5.0".
    EXPECT_EQ(dialog->EditMaxRelativeError->text(), "5.0");
    EXPECT_EQ(dialog->EditMaxAbsoluteError->text(), "30");
    EXPECT_TRUE(dialog->BitBtnOK->isEnabled());
    // A decimal comma, a percent sign, a negative value and an empty field each disable OK as soon
    // as they are typed, before any click.
    for (const char *bad : {"2,5", "2.5%", "-1", ""}) {
        dialog->EditMaxRelativeError->setText(bad);
        EXPECT_FALSE(dialog->BitBtnOK->isEnabled()) << bad;
    }
    // A trailing space is accepted, and 2.5 percent is stored as the fraction 0.025.
    dialog->EditMaxRelativeError->setText("2.5 ");
    dialog->EditMaxAbsoluteError->setText("12");
    ASSERT_TRUE(dialog->BitBtnOK->isEnabled());
    dialog->BitBtnOK->click();
    EXPECT_FLOAT_EQ(MaxRelativeDistanceTolerance, 0.025f);
    EXPECT_EQ(MaxAbsoluteDistanceTolerance, 12);
    // OK stores the values and closes the dialog.
    EXPECT_FALSE(dialog->isVisible());

    // Cancel changes nothing; the next showing reads the settings again.
    dialog->show();
    // The field shows "2.5" without the typed trailing space, so each showing refills the fields
    // from the stored settings.
    EXPECT_EQ(dialog->EditMaxRelativeError->text(), "2.5");
    dialog->EditMaxAbsoluteError->setText("99");
    dialog->BitBtnCancel->click();
    EXPECT_EQ(MaxAbsoluteDistanceTolerance, 12);
}

TEST_F(ProgramWindows, NumberDialogsEnableOkOnlyInsideTheirBounds)
{
    auto *adjust = static_cast<TFormAdjustTDSA *>(FormAdjustTDSA);
    adjust->show();
    // A unit suffix makes the number invalid.
    adjust->EditAdjustTDSA->setText("30s");
    EXPECT_FALSE(adjust->BitBtnOK->isEnabled());
    adjust->EditAdjustTDSA->setText("7");
    adjust->BitBtnOK->click();
    EXPECT_EQ(AdjustTDSA, 7);
    adjust->show();
    adjust->BitBtnHelp->click();
    // The help button asks the viewer for this dialog's topic.
    EXPECT_EQ(viewer.topics.back(), "ARSD");
    adjust->BitBtnCancel->click();

    auto *font = static_cast<TFormSetGraphFontSize *>(FormSetGraphFontSize);
    font->show();
    // 21 is refused and 20 accepted, so 20 is the largest allowed font size.
    font->LabeledEditSize->setText("21");
    EXPECT_FALSE(font->BitBtnOK->isEnabled());
    font->LabeledEditSize->setText("20");
    font->BitBtnOK->click();
    EXPECT_EQ(GraphFontSize, 20);

    auto *size = static_cast<TFormGraphWindowSize *>(FormGraphWindowSize);
    size->show();
    // A width of 499 is refused while 640 passes.
    size->LabeledEditDefaultWidth->setText("499");
    EXPECT_FALSE(size->BitBtnOK->isEnabled());
    size->LabeledEditDefaultWidth->setText("640");
    size->LabeledEditDefaultHeight->setText("480");
    size->CheckBoxStartMaximized->setChecked(true);
    size->BitBtnOK->click();
    EXPECT_EQ(GraphWinWidth, 640);
    EXPECT_EQ(GraphWinHeight, 480);
    EXPECT_TRUE(GraphWinMaximized);
}

TEST_F(ProgramWindows, ClassEditorReportsSortsAndStores)
{
    auto *editor = static_cast<TFormEditPunctualityClasses *>(FormEditPunctualityClasses);
    editor->show();
    QTableWidget *grid = editor->StringGridClasses;
    // Two heading rows come before the seven default classes, so class n sits in grid row n + 2.
    ASSERT_EQ(grid->rowCount(), 2 + 7);
    // Row 1 shows the open lower bound as text.
    EXPECT_EQ(grid->item(1, 1)->text(), "- Infinity");
    EXPECT_EQ(grid->item(4, 0)->text(), "2");
    EXPECT_TRUE(editor->BitBtnOK->isEnabled());

    // Class 2 defaults to -120. Setting it to 100 puts it above class 3's 0, so class 3 is
    // reported as out of order and OK turns off.
    grid->item(4, 1)->setText("100"); // class 2
    EXPECT_EQ(editor->StatusBar->currentMessage(), "Bad sorting order at class 3");
    EXPECT_FALSE(editor->BitBtnOK->isEnabled());
    ASSERT_TRUE(editor->BitBtnSortClasses->isEnabled());
    // Sorting gives -360 -240 0 100 120 240 360 and turns OK back on.
    editor->BitBtnSortClasses->click();
    EXPECT_TRUE(editor->BitBtnOK->isEnabled());

    grid->setCurrentCell(2, 1); // class 0
    // The class is inserted at the current row, and its empty value is reported as bad until a
    // number is typed.
    editor->BitBtnInsertClass->click();
    EXPECT_EQ(grid->rowCount(), 2 + 8);
    EXPECT_EQ(editor->StatusBar->currentMessage(), "Bad value for class 0");
    grid->item(2, 1)->setText("-400");
    editor->BitBtnOK->click();
    // -400 at class 0 followed by the sorted seven values gives eight bounds.
    EXPECT_EQ(PuncDevClasses, (std::vector<std::int32_t>{-400, -360, -240, 0, 100, 120, 240, 360}));
}

TEST_F(ProgramWindows, SettingsMenuOpensTheDialogs)
{
    // The menu item opens the dialog modally, so its edits are queued on a zero timer that runs
    // inside the dialog's own event loop.
    QTimer::singleShot(0, FormErrorLimits, [] {
        auto *dialog = static_cast<TFormErrorLimits *>(FormErrorLimits);
        dialog->EditMaxAbsoluteError->setText("45");
        dialog->BitBtnOK->click();
    });
    // A second timer rejects the dialog after five seconds, so a missed accept cannot hang the
    // test. Its context object ties the timer to the dialog.
    QTimer::singleShot(5000, FormErrorLimits, [] { static_cast<QDialog *>(FormErrorLimits)->reject(); });
    // The Settings menu click updates the items before one is triggered, as the program does when
    // the menu opens.
    FormMain->ItemSettingsClick();
    ASSERT_TRUE(FormMain->ItemErrorLimits->isEnabled());
    FormMain->ItemErrorLimits->trigger();
    EXPECT_EQ(MaxAbsoluteDistanceTolerance, 45);
}

TEST_F(ProgramWindows, RouteIsExportedAsKmlThatAnXmlReaderReadsBack)
{
    TempDir dir;
    ShowDay(dir);
    // The export item needs the day view shown, so the page control is made visible on the
    // offscreen platform.
    FormMain->PageControl->show();
    FormMain->ItemFileClick();
    EXPECT_TRUE(FormMain->ItemExportRouteToGoogleEarth->isEnabled());

    const std::string file = (dir / "route").string();
    // The answer has no extension; the export adds .kml, which is why the file read back is file +
    // ".kml".
    AnswerSaveDialog(file);
    FormMain->ItemExportRouteToGoogleEarthClick();
    const std::string kml = ReadFileBytes(file + ".kml");
    ASSERT_FALSE(kml.empty());

    // A strict XML reader checks the escaping: a raw & or < in any name would stop it with an
    // error.
    QXmlStreamReader reader(QByteArray::fromStdString(kml));
    QStringList names, coordinates;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("name"))
            names << reader.readElementText();
        else if (reader.name() == QLatin1String("coordinates"))
            coordinates << reader.readElementText().trimmed();
    }
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // The first name is the document's, line and route joined by a space; the Latin-1 stop name
    // comes back as UTF-8 text.
    EXPECT_EQ(names, (QStringList{"12 3", "A & B <C>", QString::fromUtf8("Café \"Zuid\""), "End"}));
    // There are four coordinate elements: first the route's list of all stops, then one per
    // placemark. So index 1 is the first stop and index 3 the last, at 4.52.
    ASSERT_EQ(coordinates.size(), 4);
    EXPECT_EQ(coordinates[1], "4.500000,52.250000,0");
    EXPECT_EQ(coordinates[3], "4.520000,52.250000,0");

    // Where GDAL is installed, its KML driver reads the file too.
    if (!QStandardPaths::findExecutable("ogrinfo").isEmpty()) {
        // This check runs only where ogrinfo is on the PATH; a nonzero exit prints its error
        // output.
        QProcess ogr;
        ogr.start("ogrinfo", {"-ro", "-al", "-so", QString::fromStdString(file + ".kml")});
        ASSERT_TRUE(ogr.waitForFinished(30000));
        EXPECT_EQ(ogr.exitCode(), 0) << ogr.readAllStandardError().toStdString();
    }
}

TEST_F(ProgramWindows, KmlThatCannotBeWrittenIsReportedWithItsName)
{
    TempDir dir;
    ShowDay(dir);
    MessageRecorder messages;
    // The "missing" subdirectory does not exist, so the file cannot be created.
    const std::string file = (dir / "missing" / "route.kml").string();
    AnswerSaveDialog(file);
    FormMain->ItemExportRouteToGoogleEarthClick();
    ASSERT_EQ(messages.boxes().size(), 1u);
    // The message quotes the whole path as chosen in the dialog.
    EXPECT_NE(messages.boxes()[0].text.find("Cannot create file \"" + file + "\""), std::string::npos);
    // No partial file is left behind after the failure.
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ProgramWindows, FileMenuShowsThePrintItemOfThePageInFront)
{
    TempDir dir;
    ShowDay(dir);
    FormMain->PageControl->show();
    // With the route page in front, the route print item shows and the trip print item hides.
    FormMain->PageControl->setCurrentWidget(FormMain->TabSheetRouteInfo);
    FormMain->ItemFileClick();
    EXPECT_TRUE(FormMain->ItemPrintRoute->isVisible());
    EXPECT_TRUE(FormMain->ItemPrintSetup->isVisible());
    EXPECT_FALSE(FormMain->ItemPrintTrip->isVisible());
    // Hiding the page control hides both print items and disables the export.
    FormMain->PageControl->hide();
    FormMain->ItemFileClick();
    EXPECT_FALSE(FormMain->ItemPrintRoute->isVisible());
    EXPECT_FALSE(FormMain->ItemPrintSetup->isVisible());
    EXPECT_FALSE(FormMain->ItemExportRouteToGoogleEarth->isEnabled());
}

TEST_F(ProgramWindows, ScriptGetsEveryArgumentWholeAndAFailureIsReported)
{
    TempDir dir;
    const auto script = dir / "LoadTripSource.sh";
    const auto out = dir / "arguments.txt";
    // The script writes each argument on its own line into out and exits with FAIL's value, or 0.
    // Comparing out byte for byte therefore shows exactly how each argument arrived.
    ASSERT_TRUE(WriteFileBytes(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                           out.string() + "\"\nexit ${FAIL:-0}\n"));
    // owner_all gives the owner execute permission, which starting the script directly needs.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // The arguments hold a semicolon, a command substitution, a double quote and bytes that are
    // not UTF-8. All of them must reach the script unchanged and unsplit.
    const std::vector<std::string> arguments = {"run 12; rm -rf x", "$(id)", "a\"b", "20050301", "0..100",
                                                "Caf\xe9 \xff"};
    std::string error;
    ASSERT_TRUE(RunScript(script, arguments, error)) << error;
    EXPECT_EQ(ReadFileBytes(out), "run 12; rm -rf x\n$(id)\na\"b\n20050301\n0..100\nCaf\xe9 \xff\n");

    ASSERT_TRUE(WriteFileBytes(script, "#!/bin/sh\nexit 3\n"));
    EXPECT_FALSE(RunScript(script, arguments, error));
    // A nonzero exit fails the run, and the error text names the status.
    EXPECT_EQ(error, "ended with exit status 3");
    EXPECT_FALSE(RunScript(dir / "absent.sh", arguments, error));
    // A script that does not exist fails with an error that begins with "cannot be started".
    EXPECT_EQ(error.rfind("cannot be started", 0), 0u);
}

TEST_F(ProgramWindows, TripSourceItemHandsTheShownTripToTheScript)
{
    TempDir dir;
    // A company in a directory whose name is not UTF-8 ("Café" in Latin-1),
    // as a disk written by another system holds it; a day of three trips,
    // each with its own source data.
    const std::filesystem::path company = dir / "Caf\xe9 company";
    builder::BaseFileDescription description =
        navigatortest::RouteDay("12", "3", 20050301, navigatortest::ShortNames(3));
    // The first generated trip serves as the template, and its stop times are shifted below.
    const builder::TripDescription pattern = description.trips.front();
    const char *sources[] = {"first.dat", "Caf\xe9 2; rm -rf x", "third.dat"};
    description.trips.clear();
    for (int t = 0; t < 3; t++) {
        builder::TripDescription trip = pattern;
        trip.trip_id = 1 + t;
        trip.vehicle_id = 4700 + t;
        trip.trip_source_filename = sources[t];
        trip.begin_odometer_value = 1000 * t;
        trip.end_odometer_value = 1000 * t + 900;
        // Each trip starts 3600 after the one before, and its stop times move with it, so the
        // three trips stay in time order.
        trip.begin_time = 21000 + 3600 * t;
        trip.end_time = 22000 + 3600 * t;
        for (builder::StopEventDescription &stop : trip.stops) {
            stop.mlt += 3600 * t;
            // MISSING marks an absent arrival, which is left alone so that it stays missing.
            if (stop.mat != builder::MISSING)
                stop.mat += 3600 * t;
        }
        description.trips.push_back(trip);
    }
    const std::filesystem::path file = navigatortest::WriteDay(company, description);

    // The script writes its arguments one a line beside itself.
    const auto script = dir / "LoadTripSource.sh";
    const auto out = dir / "arguments.txt";
    ASSERT_TRUE(WriteFileBytes(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                           out.string() + "\"\n"));
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // Retrieving trip source data runs the script set here.
    FormMain->TripSourceScript = script;

    // The day shown as the user shows it, its second trip on the trip page.
    FormMain->show();
    FormMain->FormPaint();
    FormMain->DirectoryListBox->SetDirectory(company);
    ASSERT_EQ(FormMain->LineRouteListBox->count(), 1);
    FormMain->LineRouteListBox->setCurrentRow(0);
    FormMain->LineRouteListBoxClick();
    ASSERT_EQ(FormMain->DayDBaseFileListBox->count(), 1);
    FormMain->DayDBaseFileListBox->setCurrentRow(0);
    // Emitting itemClicked runs what a mouse click on the day entry runs, which loads the day and
    // shows it.
    emit FormMain->DayDBaseFileListBox->itemClicked(FormMain->DayDBaseFileListBox->currentItem());
    ASSERT_NE(CurrentBaseFile, nullptr);
    FormMain->PageControl->setCurrentWidget(FormMain->TabSheetTripInfo);
    // The trip scroll bar counts from 1, so 2 selects the second trip, index 1.
    FormMain->ScrollBarTripNo->setValue(2);

    FormMain->ItemFileClick();
    ASSERT_TRUE(FormMain->ItemRetrieveTripSourceData->isVisible());
    ASSERT_TRUE(FormMain->ItemRetrieveTripSourceData->isEnabled());
    MessageRecorder messages;
    FormMain->ItemRetrieveTripSourceData->trigger();
    // No message box means the script started and ended with status 0.
    EXPECT_TRUE(messages.boxes().empty());

    // The second trip (index 1); its source name, a text of the base file,
    // as UTF-8; the base file's path byte for byte as the file system has it.
    const std::string expected = std::string("Caf\xc3\xa9 2; rm -rf x\n") + file.native() + "\n" +
                                 "20050301\n12\n3\n1\n1000..1900\n24600..25600\n4701\n";
    // For t = 1 the trip has index 1, odometer 1000..1900, times 21000 + 3600 = 24600 to 25600 and
    // vehicle 4701.
    EXPECT_EQ(ReadFileBytes(out), expected);
    // The window opened this day itself, so it is closed here; TearDown only clears the global.
    CloseCurrentBaseFile();
}

TEST_F(ProgramWindows, ClassEditorCancelLeavesTheClassesAndOkStoresThem)
{
    auto *editor = static_cast<TFormEditPunctualityClasses *>(FormEditPunctualityClasses);
    // Defaults are asserted first, so the cancel check below compares against known values.
    const std::vector<std::int32_t> defaults = {-360, -240, -120, 0, 120, 240, 360};
    ASSERT_EQ(PuncDevClasses, defaults);
    // The editor opened from the Settings menu; what runs while it is shown.
    const auto openEditor = [editor](const std::function<void()> &there) {
        // The action is queued inside the modal loop together with a five-second reject. The
        // editor is then opened through the Settings menu and must be hidden once the trigger
        // returns.
        QTimer::singleShot(0, editor, there);
        QTimer::singleShot(5000, editor, [editor] { editor->reject(); });
        FormMain->ItemSettingsClick();
        FormMain->ItemPunctualityDeviationClasses->trigger();
        EXPECT_FALSE(editor->isVisible());
    };

    // Valid edits (a bound changed, a class inserted), then Cancel.
    bool okEnabled = false;
    openEditor([editor, &okEnabled] {
        // -100 still lies between -240 and 0, and -600 in the inserted class 0 is below -360, so
        // both edits keep the order valid.
        editor->StringGridClasses->item(4, 1)->setText("-100"); // class 2
        editor->StringGridClasses->setCurrentCell(2, 1);
        editor->BitBtnInsertClass->click();
        editor->StringGridClasses->item(2, 1)->setText("-600");
        okEnabled = editor->BitBtnOK->isEnabled();
        editor->BitBtnCancel->click();
    });
    // OK being enabled shows that Cancel was chosen over a valid edit, not forced by an invalid
    // one.
    EXPECT_TRUE(okEnabled) << "the edits were valid";
    EXPECT_EQ(PuncDevClasses, defaults);

    // The next showing shows the classes as they are; OK stores an edit.
    QStringList shown;
    openEditor([editor, &shown] {
        // Rows from 2 on hold the class bounds.
        for (int row = 2; row < editor->StringGridClasses->rowCount(); row++)
            shown << editor->StringGridClasses->item(row, 1)->text();
        editor->StringGridClasses->item(4, 1)->setText("-100");
        editor->BitBtnOK->click();
    });
    // The shown values equal the defaults, so the cancelled edits were dropped from the grid as
    // well as from the settings.
    EXPECT_EQ(shown.join(" ").toStdString(), "-360 -240 -120 0 120 240 360");
    EXPECT_EQ(PuncDevClasses, (std::vector<std::int32_t>{-360, -240, -100, 0, 120, 240, 360}));
}

TEST_F(ProgramWindows, AboutBoxAndSourceDetails)
{
    auto *about = static_cast<TFormAbout *>(FormAbout);
    VersionBuild = 0;
    about->show();
    // The label joins the major and minor version numbers and the build number, here set to 0.
    EXPECT_EQ(about->LabelVersion->text(), QString("Version: %1.%2 Build 0").arg(VersionMajor).arg(VersionMinor));
    EXPECT_FALSE(about->LabelDate->text().isEmpty());
    about->hide();

    // Every built window carries its unit's revision strings in its hint.
    EXPECT_TRUE(FormMain->statusTip().startsWith("$Id: MainScreen.cpp "));
    // The hint holds one revision string per source unit, separated by CR LF and a tab.
    EXPECT_TRUE(FormMain->statusTip().contains("\r\n\t$Id: MainScreen.h "));

    auto *details = static_cast<TFormSourceDetails *>(FormSourceDetails);
    details->show();
    QTableWidget *grid = details->StringGridSourceDetails;
    ASSERT_GT(grid->rowCount(), 10);
    // main.cpp is listed first.
    EXPECT_EQ(grid->item(0, 0)->text(), "main.cpp");
    bool mainScreenListed = false;
    for (int row = 0; row < grid->rowCount(); row++)
        mainScreenListed = mainScreenListed || grid->item(row, 0)->text() == "MainScreen.cpp";
    EXPECT_TRUE(mainScreenListed);

    details->BitBtnCopy->click();
    const QStringList lines = QApplication::clipboard()->text().split("\r\n");
    // Splitting on CR LF leaves one empty piece after the final line end, hence one more piece
    // than rows.
    EXPECT_EQ(lines.size(), grid->rowCount() + 1); // the text ends with a line end
    // Three tabs per line means four tab-separated columns for each row.
    for (int i = 0; i + 1 < lines.size(); i++)
        EXPECT_EQ(lines[i].count('\t'), 3) << lines[i].toStdString();
}

TEST_F(ProgramWindows, HelpTesterListsKeywordsAndMissingHelp)
{
    auto *tester = static_cast<TFormTest *>(FormTest);
    QWidget window;
    window.setObjectName("FormX");
    // The button gets no help, so it is listed as NOHELP together with its class name.
    auto *button = new QPushButton("A", &window);
    button->setObjectName("ButtonA");
    auto *label = new QLabel("L", &window);
    label->setObjectName("Label1");
    SetHelpKeyword(label, "K");
    (void)new QLabel("no keyword", &window);
    QMenu menu(&window);
    menu.setObjectName("ItemMenu");
    // N12 carries neither a keyword nor a context, and it appears in no expected line, while N1's
    // context 5 is listed as MenuItem5.
    QAction *n12 = menu.addAction("x");
    n12->setObjectName("N12");
    QAction *n1 = menu.addAction("y");
    n1->setObjectName("N1");
    SetHelpContext(n1, 5);
    menu.addSeparator();

    tester->ListBoxHelpData->clear();
    tester->ListHelpData(&window, "Quelbar");
    QStringList lines;
    for (int i = 0; i < tester->ListBoxHelpData->count(); i++)
        lines << tester->ListBoxHelpData->item(i)->text();
    // Each line is the prefix, window and object path, followed by ":keyword" or ":MenuItem<n>"
    // when help exists. The unnamed label without a keyword and the separator appear in no line.
    EXPECT_EQ(lines, (QStringList{"NOHELP Quelbar/FormX/ButtonA (QPushButton)", "Quelbar/FormX/Label1:K",
                                  "Quelbar/FormX/ItemMenu/N1:MenuItem5"}));

    // Next with the last line selected goes to the first and asks for its topic.
    tester->ListBoxHelpData->setCurrentRow(2);
    // Next wraps from the last line to the first.
    tester->BitBtnNextClick();
    EXPECT_EQ(tester->ListBoxHelpData->currentRow(), 0);
    // The second Next requests a topic from the viewer, and the last one recorded is K, the
    // label's keyword.
    tester->BitBtnNextClick();
    EXPECT_EQ(viewer.topics.back(), "K");

    // The whole program: the tester's list names no control without help.
    tester->FormShow();
    QStringList missing;
    for (int i = 0; i < tester->ListBoxHelpData->count(); i++) {
        const QString line = tester->ListBoxHelpData->item(i)->text();
        if (line.startsWith("NOHELP") || line.startsWith("WHATIS"))
            missing << line;
    }
    // FormShow lists every form of the program; more than 100 lines are expected, none of them
    // NOHELP or WHATIS.
    EXPECT_GT(tester->ListBoxHelpData->count(), 100);
    EXPECT_TRUE(missing.isEmpty()) << missing.join("\n").toStdString();
}

} // namespace
