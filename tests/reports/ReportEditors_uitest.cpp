// The report editor, the field-set editor and the main window's Report and
// Collect items that open them, on the offscreen platform.
#include "app/MainScreen.h"
#include "app/Screen.h"
#include "basics/SelectionState.h"
#include "basics/Settings.h"
#include "dbfiles/dbfiles.h"
#include "dbfiles/dbfilesPath.h"
#include "reports/EditFieldSelection.h"
#include "reports/EditReport.h"
#include "reports/FormMakeReport.h"
#include "reports/FieldSet.h"
#include "reports/ReportDefinition.h"
#include "support/FileSizeLimit.h"
#include "support/MessageRecorder.h"
#include "support/TempDir.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using testing_support::MessageRecorder;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// The texts of a menu's actions, in menu order.
QStringList Captions(const QMenu *menu)
{
    QStringList captions;
    for (const QAction *item : menu->actions())
        captions << item->text();
    return captions;
}

// The texts of every row of a list widget, top to bottom.
QStringList Texts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); i++)
        texts << list->item(i)->text();
    return texts;
}

// An editor test: the company directory is a fresh temporary directory.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Selection state is reset before and after each test, so that no test sees what another
        // one left behind.
        ResetSelectionState();
        // The editors and the main window's menus read and write files in CompanyDirectory, so
        // each test starts in an empty directory of its own.
        CompanyDirectory = dir.path();
    }
    void TearDown() override { ResetSelectionState(); }
    // The temporary directory lives as long as the fixture and is removed after the test.
    TempDir dir;
};

TEST_F(EditorTest, NewReportShowsTheDefaultsAndOkAsksForAFile)
{
    TFormEditReport editor;
    // An empty report name means a new definition with default values and no file.
    ASSERT_TRUE(editor.LoadReport(""));
    editor.show();
    EXPECT_EQ(editor.windowTitle(), "Edit Report");
    QStringList pages;
    for (int i = 0; i < editor.PageControl->count(); i++)
        pages << editor.PageControl->tabText(i);
    EXPECT_EQ(pages, QStringList({"General", "Weights", "Services measured", "Quality of services",
                                  "Quality of planning", "Production", "Comfort"}));
    EXPECT_EQ(editor.PageControl->currentIndex(), 0);
    // MajorVersion has an edit but it is hidden; the version is not edited by hand.
    EXPECT_FALSE(editor.Edit("MajorVersion")->isVisible());
    EXPECT_TRUE(editor.Edit("ReportName")->isVisible());
    EXPECT_EQ(editor.Edit("TooLate")->text(), "120");
    EXPECT_TRUE(editor.BitBtnOK->isEnabled());
    EXPECT_FALSE(editor.LabelPercentageError->isVisible());

    // ItemFileClick sets the File menu items' enabled state, as when the menu opens; Save needs a
    // file, while Save as needs only passing checks.
    editor.ItemFileClick();
    EXPECT_FALSE(editor.ItemSave->isEnabled()) << "a new definition has no file yet";
    EXPECT_TRUE(editor.ItemSaveAs->isEnabled());

    std::vector<std::string> asked;
    const std::string file = (dir / "Fresh.qrp").string();
    // AskSaveFileName stands in for the save dialog; an empty result means the dialog was
    // cancelled.
    editor.AskSaveFileName = [&](const std::string &proposed) {
        asked.push_back(proposed);
        return asked.size() == 1 ? std::string() : file;  // cancelled first, then chosen
    };
    // OK on a definition with no file goes through Save as; the first answer cancels, so nothing
    // is written and the editor stays open.
    editor.BitBtnOK->click();
    EXPECT_TRUE(editor.isVisible()) << "Save as cancelled: the editor stays";
    EXPECT_FALSE(std::filesystem::exists(file));
    editor.BitBtnOK->click();
    // Both times the proposed name is empty, since a new definition has no file name yet.
    EXPECT_EQ(asked, std::vector<std::string>({"", ""}));
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    ReportDefinition loaded;
    // The preset value 1 shows that the load took 120 from the saved file.
    loaded.SetText("TooLate", "1");
    std::string message;
    ASSERT_TRUE(LoadReportDefinition(file, loaded, message)) << message;
    EXPECT_EQ(loaded.IntSetting("TooLate"), 120);
}

TEST_F(EditorTest, ChecksDisableOkAndNameTheGroupWithoutABox)
{
    TFormEditReport editor;
    editor.LoadReport("");
    editor.show();
    // The steps run on one editor, so each starts from the state the earlier ones left. The first
    // breaks Quality of services (60+20+20+10=110), and the second mends it (60+10+20+10=100).
    const struct {
        const char *setting;
        QString text;
        bool ok;
        QString percentageError;
    } steps[] = {
        {"WeightPunctuality", "60", false, "Percentages in category Quality of services do not add up to 100% !"},
        {"WeightRegularity", "10", true, ""},
        {"ReportName", QString(33, 'n'), false, ""},
        {"ReportName", QString(32, QChar(0xe9)), true, ""},  // 32 bytes as stored
        {"ReportName", QString(11, QChar(0x4e2d)), false, ""},  // 33 bytes as stored
        {"ReportName", QString(10, QChar(0x4e2d)), true, ""},
        {"TooEarly", "1801", false, ""},
        {"TooEarly", "12a", false, ""},
        {"TooEarly", "60", true, ""},
        {"SpreadAttainability", "0", false, ""},
        {"SpreadAttainability", "10", true, ""},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.setting + (" = " + step.text.toStdString()));
        editor.Edit(step.setting)->setText(step.text);
        EXPECT_EQ(editor.BitBtnOK->isEnabled(), step.ok);
        // The percentage label shows only for a group sum error; a bad single setting disables OK
        // without it.
        EXPECT_EQ(editor.LabelPercentageError->isVisible(), !step.percentageError.isEmpty());
        if (!step.percentageError.isEmpty()) {
            EXPECT_EQ(editor.LabelPercentageError->text(), step.percentageError);
        }
        // Save as follows the same checks as OK.
        editor.ItemFileClick();
        EXPECT_EQ(editor.ItemSaveAs->isEnabled(), step.ok);
    }
}

TEST_F(EditorTest, AnExistingDefinitionIsEditedAndSavedInPlace)
{
    ReportDefinition stored;
    stored.SetText("ReportName", "Lijn 12 \xe9t\xe9");  // Windows-1252 bytes
    stored.SetText("TooLate", "300");
    std::string message;
    // The editor is given "Lijn12" without an extension; ReportFilePath builds the matching file
    // in the company directory.
    const auto file = ReportFilePath(dir.path(), "Lijn12");
    ASSERT_TRUE(SaveReportDefinition(stored, file, message)) << message;

    TFormEditReport editor;
    // A definition that already has a file is saved in place, so the dialog must not be asked for.
    editor.AskSaveFileName = [](const std::string &) {
        ADD_FAILURE() << "no dialog for a named definition";
        return std::string();
    };
    ASSERT_TRUE(editor.LoadReport("Lijn12"));
    editor.show();
    EXPECT_EQ(editor.windowTitle(), "Edit Report: Lijn12");
    // The stored bytes 0xE9 appear in the edit as the character U+00E9; the load at the end shows
    // they are written back unchanged.
    EXPECT_EQ(editor.Edit("ReportName")->text(), QString("Lijn 12 %1t%1").arg(QChar(0xe9)));
    EXPECT_EQ(editor.Edit("TooLate")->text(), "300");
    editor.ItemFileClick();
    EXPECT_TRUE(editor.ItemSave->isEnabled());
    editor.Edit("TooLate")->setText("240");
    editor.BitBtnOK->click();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    ReportDefinition loaded;
    ASSERT_TRUE(LoadReportDefinition(file, loaded, message)) << message;
    EXPECT_EQ(loaded.IntSetting("TooLate"), 240);
    EXPECT_EQ(loaded.TextSetting("ReportName"), "Lijn 12 \xe9t\xe9");
}

TEST_F(EditorTest, FailuresAreShownOnceAndKeepEverything)
{
    // One editor serves both halves: the failed load leaves it with defaults, and the later load
    // of Kept works on the same editor.
    TFormEditReport editor;
    {
        // A damaged file: one box naming it; the editor holds the defaults.
        ASSERT_TRUE(WriteFileBytes(dir / "Broken.qrp", "not a db file"));
        // The recorder collects message boxes, so the test can count them and read their text.
        MessageRecorder recorder;
        EXPECT_FALSE(editor.LoadReport("Broken"));
        ASSERT_EQ(recorder.boxes().size(), 1u);
        EXPECT_NE(recorder.boxes()[0].text.find((dir / "Broken.qrp").string()), std::string::npos);
        EXPECT_EQ(editor.Edit("TooLate")->text(), "120");
    }
    ReportDefinition stored;
    std::string message;
    const auto file = ReportFilePath(dir.path(), "Kept");
    ASSERT_TRUE(SaveReportDefinition(stored, file, message)) << message;
    const std::string before = ReadFileBytes(file);
    ASSERT_TRUE(editor.LoadReport("Kept"));
    editor.show();
    editor.Edit("TooLate")->setText("600");
    MessageRecorder recorder;
    {
        // The save is cut short half-way, as on a full disk.
        testing_support::FileSizeLimit limit(before.size() / 2);
        ASSERT_TRUE(limit.set());
        editor.BitBtnOK->click();
    }
    // Exactly one box appears, naming the file.
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_NE(recorder.boxes()[0].text.find(file.string()), std::string::npos) << recorder.boxes()[0].text;
    // The editor stays open with the user's 600 still in its edit, and the file keeps its earlier
    // bytes.
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.Edit("TooLate")->text(), "600");
    EXPECT_EQ(ReadFileBytes(file), before);
}

TEST_F(EditorTest, ANewFieldSetStartsWithTheDefaults)
{
    TFormEditFieldSelection editor;
    editor.show();
    // The available list holds every collect field, and the selected list holds the default
    // selection in order.
    EXPECT_EQ(editor.ListBoxAvailable->count(), static_cast<int>(COLLECT_FIELD_COUNT));
    QStringList defaults;
    for (const std::string &name : DefaultFieldSelection())
        defaults << QString::fromStdString(name);
    EXPECT_EQ(Texts(editor.ListBoxSelected), defaults);
    EXPECT_TRUE(editor.BitBtnOK->isEnabled());
    // Add, Remove and the move buttons stay disabled until a row is current.
    for (QPushButton *button : {editor.BitBtnAdd, editor.BitBtnRemove, editor.BitBtnMoveUp, editor.BitBtnMoveDown})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_EQ(editor.StatusBar->currentMessage(), "");
}

TEST_F(EditorTest, FieldsAreAddedTwiceMovedRemovedAndSaved)
{
    TFormEditFieldSelection editor;
    editor.show();
    editor.ListBoxAvailable->setCurrentRow(1);  // "Date"
    // ListBoxClick shows the field's name and description in the status bar and sets the buttons
    // for the current row.
    editor.ListBoxClick(editor.ListBoxAvailable);
    EXPECT_EQ(editor.StatusBar->currentMessage(), "Date: Schedule date of trip");
    ASSERT_TRUE(editor.BitBtnAdd->isEnabled());
    // Adding the same field twice is allowed; both copies go to the end of the selection.
    editor.BitBtnAdd->click();
    editor.BitBtnAdd->click();
    const int last = editor.ListBoxSelected->count() - 1;
    // The 22 default fields plus the two added copies give 24 rows, so the last index is 23.
    EXPECT_EQ(last, 23);
    EXPECT_EQ(editor.ListBoxSelected->item(last)->text(), "Date");
    EXPECT_EQ(editor.ListBoxSelected->item(last - 1)->text(), "Date");

    editor.ListBoxSelected->setCurrentRow(0);
    editor.ListBoxClick(editor.ListBoxSelected);
    EXPECT_FALSE(editor.BitBtnMoveUp->isEnabled());
    EXPECT_TRUE(editor.BitBtnMoveDown->isEnabled());
    // Moving row 0 down swaps it with row 1, and the current row follows the moved item.
    editor.BitBtnMoveDown->click();  // "Date MLT0" below "From stop"
    EXPECT_EQ(editor.ListBoxSelected->currentRow(), 1);
    EXPECT_EQ(editor.ListBoxSelected->item(1)->text(), "Date MLT0");
    EXPECT_EQ(editor.ListBoxSelected->item(0)->text(), "From stop");
    editor.BitBtnMoveUp->click();
    EXPECT_EQ(editor.ListBoxSelected->item(0)->text(), "Date MLT0");
    // The buttons are set by setCurrentRow alone here, without ListBoxClick; in the last row
    // MoveDown is disabled.
    editor.ListBoxSelected->setCurrentRow(last);
    EXPECT_FALSE(editor.BitBtnMoveDown->isEnabled());
    EXPECT_TRUE(editor.BitBtnMoveUp->isEnabled());
    editor.ListBoxSelected->setCurrentRow(2);  // "To stop"
    // After the moves, row 2 holds "To stop". Removing it makes the row below, "Stop", current.
    editor.BitBtnRemove->click();
    EXPECT_EQ(editor.ListBoxSelected->currentItem()->text(), "Stop") << "the next item becomes current";

    std::vector<std::string> expected = editor.SelectedFields();
    // 24 rows minus the one removed leave 23.
    ASSERT_EQ(expected.size(), 23u);
    const std::string file = (dir / "Mine.qcf").string();
    // A new field set has no file yet, so the proposed name is empty.
    editor.AskSaveFileName = [&](const std::string &proposed) {
        EXPECT_EQ(proposed, "");
        return file;
    };
    editor.BitBtnOK->click();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    std::vector<std::string> read;
    std::string message;
    ASSERT_TRUE(ReadFieldSet(file, read, message)) << message;
    EXPECT_EQ(read, expected);

    // Opened again: the saved selection, in order.
    TFormEditFieldSelection again;
    // FileName is set before show, and the selection is read from that file when the window is
    // shown.
    again.FileName = file;
    again.show();
    EXPECT_EQ(again.SelectedFields(), expected);
}

TEST_F(EditorTest, AFieldSetOfAnotherVersionIsRefusedOnce)
{
    {
        // A field set written as it is, then its minor version changed to 1.
        std::string message;
        ASSERT_TRUE(WriteFieldSet(dir / "Old.qcf", {"Date"}, message)) << message;
        Db_handle db = db_load((dir / "Old.qcf").string().c_str());
        ASSERT_NE(db, nullptr);
        // The minor version is changed through the db layer, so the file stays readable and only
        // its version differs.
        ASSERT_EQ(db_fill_deep_field(db, "version/minor", DB_UINT8, "1"), 0);
        ASSERT_EQ(db_save(db, nullptr), 0);
        db_close(db);
    }
    TFormEditFieldSelection editor;
    editor.FileName = (dir / "Old.qcf").string();
    MessageRecorder recorder;
    editor.show();
    // Showing the window reads the file and raises exactly one box at ENVIRONMENT_ERROR level.
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].level, ENVIRONMENT_ERROR);
    // The text is compared exactly, including the \r\n line break and the unmatched closing
    // parenthesis it holds.
    EXPECT_EQ(recorder.boxes()[0].text,
              "File " + (dir / "Old.qcf").string() + " has bad version (1,1)\r\nRequired version is 1,0)");
    // Nothing from the refused file is shown, and OK stays disabled.
    EXPECT_EQ(editor.ListBoxSelected->count(), 0);
    EXPECT_FALSE(editor.BitBtnOK->isEnabled());
}

TEST_F(EditorTest, MoreThan255FieldsAreRefusedWithAMessage)
{
    TFormEditFieldSelection editor;
    editor.show();
    editor.ListBoxAvailable->setCurrentRow(0);
    editor.ListBoxClick(editor.ListBoxAvailable);
    // The first available field is added until there are 256 rows, one more than a field set may
    // hold.
    while (editor.ListBoxSelected->count() < 256)
        editor.BitBtnAdd->click();
    const auto file = dir / "Big.qcf";
    editor.AskSaveFileName = [&](const std::string &) { return file.string(); };
    MessageRecorder recorder;
    // The save is refused with one box, no file is written and the editor stays open.
    editor.BitBtnOK->click();
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_NE(recorder.boxes()[0].text.find("at most 255"), std::string::npos) << recorder.boxes()[0].text;
    EXPECT_TRUE(editor.isVisible());
    EXPECT_FALSE(std::filesystem::exists(file));
}

// The main window's items, with the windows of the program.
class FileActionsTest : public EditorTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so selection state is reset before the program's windows are
        // created.
        EditorTest::SetUp();
        ResetSettings();
        CreateForms({"quelbar"});
        // CompanyDirectory is set again after ResetSettings and CreateForms, so it points at the
        // temporary directory whatever they set.
        CompanyDirectory = dir.path();
    }
    void TearDown() override
    {
        // The windows are destroyed before settings and selection state are reset, the reverse of
        // SetUp.
        DestroyForms();
        ResetSettings();
        EditorTest::TearDown();
    }

    // Triggers item; while the modal window it opens runs, check runs and
    // the window is cancelled. False when no window opened.
    bool TriggerModal(QAction *item, QDialog *window, const std::function<void()> &check)
    {
        // The zero-delay timer is queued before the item is triggered. If the item opens the modal
        // window, the timer fires inside that window's own event loop while it is visible; check
        // runs, and reject ends the loop so trigger returns. Because the timer takes window as its
        // context, it does not run once that window is gone.
        bool opened = false;
        QTimer::singleShot(0, window, [&] {
            opened = window->isVisible();
            if (opened)
                check();
            window->reject();
        });
        item->trigger();
        // When no window opened, trigger returns without an event loop, and processEvents runs the
        // timer here. It sees the window hidden, skips check, and opened stays false. The captured
        // locals are still alive at this point.
        if (!opened)
            QCoreApplication::processEvents();  // the timer runs here instead
        return opened;
    }
};

TEST_F(FileActionsTest, ReportMenuListsTheDefinitionsSortedAndEnablesGenerateWithDays)
{
    std::string message;
    // Mixed-case names are saved so that the menu order can be checked.
    for (const char *name : {"b", "A", "c"})
        ASSERT_TRUE(SaveReportDefinition(ReportDefinition(), ReportFilePath(dir.path(), name), message));
    // A .QRP extension still counts as a definition, so the extension is matched regardless of
    // case.
    std::filesystem::rename(dir / "c.qrp", dir / "c.QRP");
    // A text file, a field set and a directory named dir.qrp are all left out of the report menus.
    ASSERT_TRUE(WriteFileBytes(dir / "notes.txt", "x"));
    ASSERT_TRUE(WriteFileBytes(dir / "Set.qcf", "x"));
    std::filesystem::create_directory(dir / "dir.qrp");

    FormMain->ItemReportClick();
    // The order A, b, c shows the names are sorted without regard to case.
    EXPECT_EQ(Captions(FormMain->ItemEditReport), QStringList({"A", "b", "c"}));
    EXPECT_EQ(Captions(FormMain->ItemRunReport), QStringList({"A", "b", "c"}));
    EXPECT_EQ(FormMain->ReportDefinitionCount(), 3);
    EXPECT_EQ(FormMain->ItemEditReport->actions()[1]->statusTip(), "Edit report b");
    EXPECT_EQ(FormMain->ItemRunReport->actions()[1]->statusTip(), "Produce report b");
    // The generate items are disabled while the days button says no days are selected.
    for (QAction *run : FormMain->ItemRunReport->actions())
        EXPECT_FALSE(run->isEnabled()) << "no days selected";
    for (QAction *edit : FormMain->ItemEditReport->actions())
        EXPECT_TRUE(edit->isEnabled());

    // A days text is set and b.qrp removed; the next ItemReportClick rebuilds both menus and
    // enables the generate items.
    FormMain->BitBtnDaysSelected->setText("2 days selected");
    std::filesystem::remove(dir / "b.qrp");
    FormMain->ItemReportClick();  // rebuilt from the directory as it is now
    EXPECT_EQ(Captions(FormMain->ItemEditReport), QStringList({"A", "c"}));
    for (QAction *run : FormMain->ItemRunReport->actions())
        EXPECT_TRUE(run->isEnabled());

    // With a company directory that does not exist, the menus are empty, the generate submenu is
    // disabled and the count is 0.
    CompanyDirectory = dir / "missing";
    FormMain->ItemReportClick();
    EXPECT_TRUE(FormMain->ItemEditReport->isEmpty());
    EXPECT_FALSE(FormMain->ItemRunReport->menuAction()->isEnabled());
    EXPECT_EQ(FormMain->ReportDefinitionCount(), 0);
}

TEST_F(FileActionsTest, ReportItemsOpenTheEditor)
{
    ReportDefinition stored;
    stored.SetText("TooLate", "333");
    std::string message;
    ASSERT_TRUE(SaveReportDefinition(stored, ReportFilePath(dir.path(), "Mine"), message));
    // Bad.qrp sorts before Mine, so in the menu it is action 0 and Mine is action 1.
    ASSERT_TRUE(WriteFileBytes(dir / "Bad.qrp", "damaged"));
    FormMain->ItemReportClick();
    ASSERT_EQ(Captions(FormMain->ItemEditReport), QStringList({"Bad", "Mine"}));

    // The editor opens with Mine's stored TooLate of 333 and its name in the title.
    EXPECT_TRUE(TriggerModal(FormMain->ItemEditReport->actions()[1], FormEditReport, [] {
        EXPECT_EQ(FormEditReport->windowTitle(), "Edit Report: Mine");
        EXPECT_EQ(FormEditReport->Edit("TooLate")->text(), "333");
    }));
    // The New report item opens the editor with defaults and the plain title.
    EXPECT_TRUE(TriggerModal(FormMain->ItemNewReport, FormEditReport, [] {
        EXPECT_EQ(FormEditReport->windowTitle(), "Edit Report");
        EXPECT_EQ(FormEditReport->Edit("TooLate")->text(), "120");
    }));
    MessageRecorder recorder;
    // The damaged file is not loaded, so no window opens and TriggerModal returns false; one box
    // names the file.
    EXPECT_FALSE(TriggerModal(FormMain->ItemEditReport->actions()[0], FormEditReport, [] {}));
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_NE(recorder.boxes()[0].text.find("Bad.qrp"), std::string::npos);
}

TEST_F(FileActionsTest, GenerateReportItemsShowTheReportWindowForTheirDefinition)
{
    std::string message;
    ASSERT_TRUE(SaveReportDefinition(ReportDefinition(), ReportFilePath(dir.path(), "Mine"), message));
    // Without a days text the generate items would be disabled and could not be triggered.
    FormMain->BitBtnDaysSelected->setText("1 day selected"); // the items are enabled with days selected
    FormMain->ItemReportClick();
    ASSERT_EQ(Captions(FormMain->ItemRunReport), QStringList({"Mine"}));
    // FormMakeReport must be a TFormMakeReport, which TriggerModal can treat as a dialog.
    auto *report = qobject_cast<TFormMakeReport *>(FormMakeReport);
    ASSERT_TRUE(report);
    // The report window receives the definition's bare name, without the .qrp extension.
    EXPECT_TRUE(TriggerModal(FormMain->ItemRunReport->actions()[0], report,
                             [report] { EXPECT_EQ(report->ReportFileName, "Mine"); }));
}

TEST_F(FileActionsTest, CollectMenuListsFieldSetsOfTheCompanyDirectory)
{
    std::string message;
    // FieldSetFilePath builds the .qcf file in the company directory; the fields are listed on
    // purpose in non-sorted order.
    ASSERT_TRUE(WriteFieldSet(FieldSetFilePath(dir.path(), "Times"), {"MAT", "MAA"}, message)) << message;
    ASSERT_TRUE(WriteFieldSet(FieldSetFilePath(dir.path(), "Counts"), {"NPBA"}, message)) << message;
    FormMain->ItemCollectClick();
    // Both field-set menus list the names sorted: Counts before Times.
    EXPECT_EQ(Captions(FormMain->ItemEditFieldSelection), QStringList({"Counts", "Times"}));
    EXPECT_EQ(Captions(FormMain->ItemLoadFieldSelection), QStringList({"Counts", "Times"}));
    EXPECT_EQ(FormMain->ItemEditFieldSelection->actions()[1]->statusTip(), "Edit collect field list Times");
    EXPECT_EQ(FormMain->ItemLoadFieldSelection->actions()[1]->statusTip(), "Load collect field list Times");
    EXPECT_TRUE(FormMain->ItemEditFieldSelection->menuAction()->isEnabled());

    EXPECT_TRUE(TriggerModal(FormMain->ItemEditFieldSelection->actions()[1], FormEditFieldSelection, [] {
        // The editor shows the saved fields in their saved order.
        EXPECT_EQ(FormEditFieldSelection->SelectedFields(), std::vector<std::string>({"MAT", "MAA"}));
    }));
    // After the window closes, FileName still holds the full .qcf path it was opened with.
    EXPECT_EQ(FormEditFieldSelection->FileName, (dir / "Times.qcf").string());
    // The Define item opens a new field set holding the default selection.
    EXPECT_TRUE(TriggerModal(FormMain->ItemDefineFieldSelection, FormEditFieldSelection, [] {
        EXPECT_EQ(FormEditFieldSelection->SelectedFields(), DefaultFieldSelection());
    }));

    std::filesystem::remove(dir / "Times.qcf");
    std::filesystem::remove(dir / "Counts.qcf");
    // With no field sets left, the edit menu is empty and both field-set submenus are disabled.
    FormMain->ItemCollectClick();
    EXPECT_TRUE(FormMain->ItemEditFieldSelection->isEmpty());
    EXPECT_FALSE(FormMain->ItemEditFieldSelection->menuAction()->isEnabled());
    EXPECT_FALSE(FormMain->ItemLoadFieldSelection->menuAction()->isEnabled());
}

} // namespace
