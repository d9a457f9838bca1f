// The virtual-route editor on the offscreen platform: a new route made and
// written, the question before unsaved work is lost, the member fields and
// their Update button, deleting and adding members, and a route made in the
// editor that an analysis sees as the sample company's hand-made one.
#include "analysis/Devtab.h"
#include "app/EditVirtualRoute.h"
#include "app/MainScreen.h"
#include "app/NavigatorTestSupport.h"
#include "app/Screen.h"
#include "app/VirtualBasics.h"
#include "basics/SelectionState.h"
#include "basics/Settings.h"
#include "basics/TimeText.h"
#include "graphs/CollectorTestSupport.h"
#include "platform/HelpTags.h"
#include "support/MessageRecorder.h"
#include "support/TempDir.h"
#include "tools/SampleCompany.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using testing_support::MessageRecorder;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// Fixture for the editor dialog: SetUp builds the application's forms on fresh settings and
// selection, and each test drives the global FormEditVirtualRoute through editor.
class VirtualRouteEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSettings();
        ResetSelectionState();
        CreateForms({"quelbar"});
        editor = FormEditVirtualRoute;
    }
    void TearDown() override
    {
        // RouteModified is cleared first so an editor a test left open is closed by done(Rejected)
        // without unsaved work pending.
        if (editor->isVisible()) {
            editor->RouteModified = false;
            editor->done(QDialog::Rejected);
        }
        DestroyForms();
        ResetSelectionState();
        ResetSettings();
    }

    // Shows the editor on a new route: the creation dialog is filled with
    // the fields that fill leaves in it and answered with OK.
    void CreateRoute(const std::function<void(TFormVirtualBasics *)> &fill)
    {
        // The creation dialog runs modally inside show(); this zero-delay timer, tied to the
        // dialog, runs in that modal loop, fills the fields and answers OK when it is enabled,
        // otherwise Cancel.
        QTimer::singleShot(0, FormVirtualBasics, [fill] {
            fill(FormVirtualBasics);
            if (FormVirtualBasics->BitBtnOK->isEnabled())
                FormVirtualBasics->BitBtnOK->click();
            else
                FormVirtualBasics->reject();
        });
        QTimer::singleShot(5000, FormVirtualBasics, &QDialog::reject); // never wait on it
        // An empty VirtualRouteFile makes show() ask for a new route through FormVirtualBasics;
        // Open sets a file instead.
        editor->VirtualRouteFile.clear();
        editor->show();
    }

    void Open(const fs::path &file)
    {
        editor->VirtualRouteFile = file.string();
        editor->show();
    }

    // Returns "(none)" for a missing item so a comparison fails with readable text instead of
    // dereferencing null.
    QString Cell(int row, int column) const
    {
        const QTableWidgetItem *item = editor->StringGridStops->item(row, column);
        return item ? item->text() : QString("(none)");
    }
    void SetCell(int row, int column, const QString &text)
    {
        // Assumes the cell has an item.
        editor->StringGridStops->item(row, column)->setText(text);
    }

    TFormEditVirtualRoute *editor = nullptr;
};

TEST_F(VirtualRouteEditor, NewRouteOfTenStopsIsWrittenAtOnceAndSavedWithTheDefaults)
{
    TempDir dir;
    // The dialog presets its directory from CompanyDirectory, as presetDirectory checks below.
    CompanyDirectory = dir.path();
    // The dialog's presets and refusals: OK follows every field.
    struct Case {
        const char *name;
        const char *company, *line, *route, *stops;
        bool ok;
    };
    // A 31-character company name, a 9-character line or a single stop each keep OK disabled; the
    // last case, all valid, enables it.
    const Case cases[] = {
        {"31-character company", "0123456789012345678901234567890", "V1", "2", "10", false},
        {"9-character line", "Quelbar", "123456789", "2", "10", false},
        {"one stop", "Quelbar", "V1", "2", "1", false},
        {"valid", "Quelbar", "V1", "2", "10", true},
    };
    std::vector<std::string> failures;
    std::string presetDirectory, presetStops;
    // The callback records the dialog's presets and each OK state that differs from the
    // expectation; the checks follow once show() has returned.
    CreateRoute([&](TFormVirtualBasics *basics) {
        presetDirectory = basics->EditDirectory->text().toStdString();
        presetStops = basics->EditNumberOfStops->text().toStdString();
        if (basics->BitBtnOK->isEnabled())
            failures.push_back("OK enabled before a name is given");
        // A directory that does not exist keeps OK disabled even with all names given.
        basics->EditDirectory->setText(QString::fromStdString((dir / "nowhere").string()));
        basics->EditCompanyName->setText("Quelbar");
        basics->EditLine->setText("V1");
        basics->EditRoute->setText("2");
        if (basics->BitBtnOK->isEnabled())
            failures.push_back("OK enabled for a missing directory");
        basics->EditDirectory->setText(QString::fromStdString(dir.path().string()));
        for (const Case &c : cases) {
            basics->EditCompanyName->setText(c.company);
            basics->EditLine->setText(c.line);
            basics->EditRoute->setText(c.route);
            basics->EditNumberOfStops->setText(c.stops);
            if (basics->BitBtnOK->isEnabled() != c.ok)
                failures.push_back(c.name);
        }
    });
    // gtest streams the message only when the expectation fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_EQ(presetDirectory, dir.path().string());
    EXPECT_EQ(presetStops, "10");

    // Written at once, before any Save.
    const fs::path file = dir / "T______V1_______2_________.qdb";
    ASSERT_EQ(editor->VirtualRouteFile, file.string());
    ASSERT_TRUE(fs::exists(file));
    // The file exists already, yet the route counts as modified, so closing asks below.
    EXPECT_TRUE(editor->RouteModified);
    EXPECT_EQ(editor->windowTitle(), "Edit Virtual Route");
    EXPECT_EQ(editor->GroupBoxMembers->title(), "Member routes of virtual line \"V1\" route \"2\"");
    // Ten rows, one per stop; new stops default to name "Stop k", short name k and 500 m per step,
    // so stop 10 (row 9) has 9 * 500 = 4500.
    ASSERT_EQ(editor->StringGridStops->rowCount(), 10);
    EXPECT_EQ(editor->StringGridStops->columnCount(), 14);
    EXPECT_EQ(editor->StringGridStops->horizontalHeaderItem(11)->text(), "Distance");
    EXPECT_EQ(Cell(0, 1), "Stop 1");
    EXPECT_EQ(Cell(9, 1), "Stop 10");
    EXPECT_EQ(Cell(9, 2), "10");
    EXPECT_EQ(Cell(9, 4), "4500");
    // Without members the member group is hidden and stop names cannot be copied.
    EXPECT_FALSE(editor->GroupBoxCurrentMember->isVisibleTo(editor));
    EXPECT_FALSE(editor->BitBtnCopyStopNames->isEnabled());

    // A distance that is no number: reported, nothing written.
    const std::string before = ReadFileBytes(file);
    // Column 4 holds the distance; text that is no number makes the save fail and the message
    // quote it.
    SetCell(3, 4, "12a");
    {
        MessageRecorder messages;
        EXPECT_FALSE(editor->ItemSaveClick());
        ASSERT_EQ(messages.boxes().size(), 1u);
        EXPECT_NE(messages.boxes()[0].text.find("12a"), std::string::npos) << messages.boxes()[0].text;
    }
    EXPECT_EQ(ReadFileBytes(file), before);
    {
        // Yes to the closing question with a save that fails: the editor stays open.
        MessageRecorder messages;
        // Script answers the next boxes in order: Yes to the closing question, then OK to the
        // error box of the failed save.
        messages.Script({ANSWER_YES, ANSWER_OK});
        editor->ItemCloseClick();
        EXPECT_TRUE(editor->isVisible());
        ASSERT_EQ(messages.boxes().size(), 2u);
        EXPECT_NE(messages.boxes()[1].text.find("12a"), std::string::npos);
    }
    EXPECT_EQ(ReadFileBytes(file), before);
    // 1500 = 3 * 500 is the default distance again, so the saved distances below run 500 * k.
    SetCell(3, 4, "1500");

    // Closing asks; Cancel keeps the editor open, Yes saves and closes.
    {
        MessageRecorder messages;
        messages.Script({ANSWER_CANCEL});
        editor->ItemCloseClick();
        EXPECT_TRUE(editor->isVisible());
        // Yes saves and closes the dialog with Accepted.
        messages.Script({ANSWER_YES});
        editor->ItemCloseClick();
        EXPECT_FALSE(editor->isVisible());
        EXPECT_EQ(editor->result(), QDialog::Accepted);
        ASSERT_EQ(messages.boxes().size(), 2u);
        for (const MessageBoxRequest &box : messages.boxes()) {
            EXPECT_EQ(box.caption, "You have unsaved work");
            EXPECT_EQ(box.text, "Do you want to save your changes?");
            // BOX_BUTTONMASK keeps only the button part of the flags.
            EXPECT_EQ(box.flags & BOX_BUTTONMASK, BOX_YESNOCANCEL);
        }
    }
    // Closing releases the editor's route handle.
    EXPECT_EQ(editor->VHandle, nullptr);
    Qdb_handle back = qdb_load(file.c_str());
    ASSERT_NE(back, nullptr) << qdb_error_message;
    EXPECT_EQ(qdb_nmh(back), 10);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(std::string(qdb_module_name(back, k)), "Stop " + std::to_string(k + 1));
        EXPECT_EQ(std::string(qdb_module_short_name(back, k)), std::to_string(k + 1));
        // Each stop is saved with its defaults: name "Stop k+1", short name k+1, distance 500 * k.
        EXPECT_EQ(qdb_module_distance(back, k), 500 * k);
    }
    qdb_close(back);

    // The same route once more is refused: the editor closes with Cancel and
    // the file stays as it was.
    const std::string saved = ReadFileBytes(file);
    {
        MessageRecorder messages;
        CreateRoute([&](TFormVirtualBasics *basics) {
            basics->EditCompanyName->setText("Other");
            basics->EditLine->setText("V1");
            basics->EditRoute->setText("2");
        });
        ASSERT_EQ(messages.boxes().size(), 1u);
        EXPECT_NE(messages.boxes()[0].text.find("Error creating virtual route: "), std::string::npos);
        EXPECT_NE(messages.boxes()[0].text.find("exists already"), std::string::npos);
    }
    EXPECT_EQ(editor->VHandle, nullptr);
    EXPECT_EQ(ReadFileBytes(file), saved);
}

TEST_F(VirtualRouteEditor, UnchangedSaveKeepsStopsWithoutNamesByteForByte)
{
    // Stops without names, with and without a stored abbreviation, from
    // stop 100 on, and one with nothing stored at all.
    TempDir dir;
    // A route of 120 stops: stop 0 fully named, stop 1 with only the short name CG, stops 2 to 118
    // with just code k+1 and distance 400k, and stop 119 left undefined.
    Qdb_handle made = qdb_new_virtual(dir.path().c_str(), "C", "V6", "1", 120);
    ASSERT_NE(made, nullptr) << qdb_error_message;
    ASSERT_EQ(qdb_define_module(made, 0, 1, "First", "F1", 0), 0);
    ASSERT_EQ(qdb_define_module(made, 1, 2, "", "CG", 1234), 0);
    for (int k = 2; k < 119; ++k)
        ASSERT_EQ(qdb_define_module(made, k, k + 1, "", "", 400 * k), 0);
    ASSERT_EQ(qdb_save(made), 0) << qdb_error_message;
    const fs::path file = qdb_current_filename(made);
    qdb_close(made);
    const std::string before = ReadFileBytes(file);

    Open(file);
    ASSERT_NE(editor->VHandle, nullptr);
    struct Shown {
        int row;
        const char *name, *shortName, *distance;
    };
    // Empty names and short names are shown as the defaults "Stop n" and n; stored distances are
    // shown as stored (row 2: 400 * 2 = 800), while the undefined stop 119 gets the default 500 *
    // 119 = 59500.
    const Shown shown[] = {
        {1, "Stop 2", "CG", "1234"},
        {2, "Stop 3", "3", "800"},
        {100, "Stop 101", "101", "40000"},
        {119, "Stop 120", "120", "59500"}, // nothing stored: the defaults
    };
    for (const Shown &s : shown) {
        EXPECT_EQ(Cell(s.row, 1), s.name) << s.row;
        EXPECT_EQ(Cell(s.row, 2), s.shortName) << s.row;
        EXPECT_EQ(Cell(s.row, 4), s.distance) << s.row;
    }
    // Saving untouched defaults writes the file back byte for byte.
    ASSERT_TRUE(editor->ItemSaveClick());
    EXPECT_EQ(ReadFileBytes(file), before) << "an unchanged save changes no byte";
    EXPECT_TRUE(editor->BitBtnSaveChanges->isEnabled());
    editor->BitBtnSaveChanges->click();
    EXPECT_EQ(ReadFileBytes(file), before);

    // Edited cells alone are written: the stops keep their stored names and
    // abbreviations though defaults are shown for them.
    SetCell(1, 4, "1300");
    SetCell(100, 3, "555");
    EXPECT_TRUE(editor->RouteModified);
    ASSERT_TRUE(editor->ItemSaveClick());
    Qdb_handle back = qdb_load(file.c_str());
    ASSERT_NE(back, nullptr) << qdb_error_message;
    // Only edited fields change: stop 1 keeps its empty name and CG, stop 100 keeps its empty
    // short name though 101 was shown, and stop 119 keeps -1 for its distance rather than the
    // shown 59500.
    EXPECT_EQ(qdb_module_distance(back, 1), 1300);
    EXPECT_EQ(std::string(qdb_module_name(back, 1)), "");
    EXPECT_EQ(std::string(qdb_module_short_name(back, 1)), "CG");
    EXPECT_EQ(qdb_module_company_code(back, 100), 555);
    EXPECT_EQ(std::string(qdb_module_short_name(back, 100)), "");
    EXPECT_EQ(qdb_module_distance(back, 100), 40000);
    EXPECT_EQ(qdb_module_distance(back, 119), -1);
    qdb_close(back);
    // The grid still shows the defaults after saving.
    EXPECT_EQ(Cell(1, 2), "CG");
    EXPECT_EQ(Cell(100, 2), "101");
}

// Two line routes of six stops and a virtual route of eight over both.
class VirtualRouteMembers : public VirtualRouteEditor {
protected:
    void SetUp() override
    {
        VirtualRouteEditor::SetUp();
        company = dir / "company";
        first = navigatortest::WriteDay(company, navigatortest::RouteDay("L1", "R1", DATE, navigatortest::ShortNames(6)));
        second = navigatortest::WriteDay(company, navigatortest::RouteDay("L2", "R1", DATE, navigatortest::ShortNames(6)));
        // Member L1/R1 maps four stops and L2/R1 three, both from DATE and with -1 for no latest
        // date.
        file = navigatortest::WriteVirtualRoute(company, "V1", "2", navigatortest::ShortNames(8),
                                                {{"L1", "R1", 4, DATE, -1}, {"L2", "R1", 3, DATE, -1}});
        ASSERT_FALSE(file.empty());
        CompanyDirectory = company;
    }

    // The editor's route in memory, read to see what Update and delete did before any save.
    Qdb_handle Stored() { return editor->VHandle; }

    static constexpr int DATE = 20240304;
    TempDir dir;
    fs::path company, first, second, file;
};

TEST_F(VirtualRouteMembers, MemberFieldsKeepUpdateDisabledUntilValid)
{
    Open(file);
    ASSERT_NE(editor->VHandle, nullptr);
    ASSERT_EQ(editor->ListBoxLineRoute->count(), 2);
    // A list entry shows the member's section counted from 1 and its offset on the virtual route.
    EXPECT_EQ(editor->ListBoxLineRoute->item(0)->text(), "line L1, route R1 stops 1-4 offset 0");
    EXPECT_EQ(editor->CurrentMember, 0);
    EXPECT_TRUE(editor->GroupBoxCurrentMember->isVisibleTo(editor));
    EXPECT_EQ(editor->GroupBoxCurrentMember->title(), "Member line L1, route R1");
    EXPECT_NE(editor->MHandle, nullptr);
    EXPECT_TRUE(editor->BitBtnCopyStopNames->isEnabled());
    EXPECT_FALSE(editor->BitBtnUpdate->isEnabled());
    // DATE in yyyy/mm/dd form; the -1 latest date is shown empty, and the default latest time
    // 30:00:00 is 108000 s.
    EXPECT_EQ(editor->EditEarliestDate->text(), "2024/03/04");
    EXPECT_EQ(editor->EditLatestDate->text(), "");
    EXPECT_EQ(editor->EditLatestTime->text(), "30:00:00");
    // The member's stops beside the virtual stops they map onto.
    EXPECT_EQ(Cell(0, 7), "1");
    EXPECT_EQ(Cell(3, 8), "L1 stop 3");
    EXPECT_EQ(Cell(4, 8), "");

    struct Case {
        const char *name;
        QLineEdit *edit;
        const char *text;
        bool update;
    };
    // Once a field is edited, Update follows the validity of all fields and stays enabled even
    // when the latest date returns to its stored empty text; minute 61 or an empty earliest date
    // disable it.
    const Case cases[] = {
        {"latest date", editor->EditLatestDate, "2024/03/31", true},
        {"latest date before the earliest", editor->EditLatestDate, "2024/03/03", false},
        {"latest date empty again", editor->EditLatestDate, "", true},
        {"minutes 61", editor->EditEarliestTime, "25:61:00", false},
        {"a valid time", editor->EditEarliestTime, "05:30:00", true},
        {"no earliest date", editor->EditEarliestDate, "", false},
    };
    for (const Case &c : cases) {
        c.edit->setText(c.text);
        EXPECT_EQ(editor->BitBtnUpdate->isEnabled(), c.update) << c.name;
    }
    // Cancel shows the stored values again, without a question.
    editor->BitBtnCancel->click();
    EXPECT_EQ(editor->EditEarliestDate->text(), "2024/03/04");
    EXPECT_EQ(editor->EditEarliestTime->text(), "00:00:00");
    EXPECT_FALSE(editor->BitBtnUpdate->isEnabled());
    // A day alone is a pending edit too.
    editor->CheckBoxDay[2]->setChecked(false);
    EXPECT_TRUE(editor->BitBtnUpdate->isEnabled());
    editor->BitBtnCancel->click();
    EXPECT_TRUE(editor->CheckBoxDay[2]->isChecked());
    EXPECT_FALSE(editor->BitBtnUpdate->isEnabled());

    // The mapping: a section past the virtual route's last stop cannot be
    // chosen; a valid one is written by Update.
    editor->UpDownOffset->setValue(6);
    EXPECT_EQ(editor->UpDownOffset->value(), 6);
    EXPECT_EQ(editor->UpDownUntil->value(), 2) << "the section now ends on the last virtual stop";
    EXPECT_EQ(editor->UpDownOffset->maximum(), 6);
    EXPECT_EQ(editor->UpDownFrom->maximum(), 5) << "the member's stops bound From";
    EXPECT_EQ(Cell(6, 8), "L1 stop 0");
    EXPECT_EQ(Cell(7, 8), "L1 stop 1");
    EXPECT_EQ(Cell(0, 8), "");
    EXPECT_TRUE(editor->BitBtnUpdate->isEnabled());
    // Day 6 is cleared before Update; flags are stored per day index, so day 5 stays set.
    editor->CheckBoxDay[6]->setChecked(false);
    editor->BitBtnUpdate->click();
    EXPECT_FALSE(editor->BitBtnUpdate->isEnabled());
    EXPECT_TRUE(editor->RouteModified);
    // Until 2 is stored as nmh 1: the spin boxes count from 1, the stored section from 0.
    EXPECT_EQ(qdb_virtual_offset(Stored(), 0), 6);
    EXPECT_EQ(qdb_virtual_nmh(Stored(), 0), 1);
    EXPECT_EQ(qdb_virtual_timetable_day_flag(Stored(), 0, 6), 0);
    EXPECT_EQ(qdb_virtual_timetable_day_flag(Stored(), 0, 5), 1);
    EXPECT_EQ(editor->ListBoxLineRoute->item(0)->text(), "line L1, route R1 stops 1-2 offset 6");
    EXPECT_EQ(qdb_virtual_basedir(Stored(), 0), navigatortest::Code("L1", "R1")) << "kept as stored";
}

TEST_F(VirtualRouteMembers, SwitchingWithPendingEditsAsksFirst)
{
    Open(file);
    ASSERT_EQ(editor->CurrentMember, 0);
    MessageRecorder messages;

    // No: the edits are dropped.
    editor->EditLatestDate->setText("2024/04/30");
    ASSERT_TRUE(editor->BitBtnUpdate->isEnabled());
    // Saving writes the route's stops; the member edit stays pending in its fields.
    ASSERT_TRUE(editor->ItemSaveClick());
    EXPECT_TRUE(editor->BitBtnUpdate->isEnabled()) << "saving the stops keeps the member's edits pending";
    // No drops the member edit: member 1 is shown, member 0 keeps until date -1, and the route is
    // no longer modified after the save above.
    messages.Script({ANSWER_NO});
    editor->ListBoxLineRoute->setCurrentRow(1);
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].caption, "You have unsaved work");
    EXPECT_EQ(messages.boxes()[0].text, "Save changes to member route ?");
    EXPECT_EQ(messages.boxes()[0].flags & BOX_BUTTONMASK, BOX_YESNO);
    EXPECT_EQ(editor->CurrentMember, 1);
    EXPECT_EQ(qdb_virtual_until_date(Stored(), 0), -1);
    EXPECT_FALSE(editor->RouteModified);

    // Yes: the member is written before the other is shown.
    editor->EditLatestDate->setText("2024/05/31");
    // Yes runs Update for member 1 before member 0 is shown, which marks the route modified again.
    messages.Script({ANSWER_YES});
    editor->ListBoxLineRoute->setCurrentRow(0);
    EXPECT_EQ(messages.boxes().size(), 2u);
    EXPECT_EQ(editor->CurrentMember, 0);
    EXPECT_EQ(qdb_virtual_until_date(Stored(), 1), 20240531);
    EXPECT_EQ(editor->EditLatestDate->text(), "") << "member 0 as stored";
    EXPECT_TRUE(editor->RouteModified);

    // Without pending edits nothing is asked.
    editor->ListBoxLineRoute->setCurrentRow(1);
    EXPECT_EQ(messages.boxes().size(), 2u);
    EXPECT_EQ(editor->EditLatestDate->text(), "2024/05/31");

    // Closing without saving: No leaves the file as it was.
    const std::string before = ReadFileBytes(file);
    messages.Script({ANSWER_NO});
    editor->ItemCloseClick();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(ReadFileBytes(file), before);
}

TEST_F(VirtualRouteMembers, DeletingTheOnlyMemberLeavesNoneSelectedAndAddingStoresItRelative)
{
    Open(file);
    MessageRecorder messages;
    // Deleting selects the member that moves into the deleted place; no question is asked.
    editor->BitBtnDeleteMember->click();
    ASSERT_EQ(editor->ListBoxLineRoute->count(), 1);
    EXPECT_EQ(editor->CurrentMember, 0);
    EXPECT_EQ(editor->GroupBoxCurrentMember->title(), "Member line L2, route R1");
    editor->BitBtnDeleteMember->click();
    EXPECT_EQ(editor->ListBoxLineRoute->count(), 0);
    // With no members CurrentMember is -1 and the member widgets are hidden or disabled.
    EXPECT_EQ(editor->CurrentMember, -1);
    EXPECT_FALSE(editor->GroupBoxCurrentMember->isVisibleTo(editor));
    EXPECT_FALSE(editor->BitBtnDeleteMember->isEnabled());
    EXPECT_FALSE(editor->BitBtnCopyStopNames->isEnabled());
    EXPECT_EQ(editor->MHandle, nullptr);
    EXPECT_EQ(Cell(0, 7), "");
    EXPECT_EQ(qdb_virtual_count(Stored()), 0);
    EXPECT_TRUE(messages.boxes().empty()) << "no confirmation is asked";

    // Adding: the chosen file's line route, its directory relative to the route's file.
    editor->AskMemberBaseFile = [this] { return second.string(); };
    editor->BitBtnAdd->click();
    ASSERT_EQ(qdb_virtual_count(Stored()), 1);
    // The member directory is stored relative to the route's file; a new member maps member stops
    // 0 and 1 at offset 0, starts on the chosen file's date, has no end date, runs from 0 to
    // 108000 s and on all seven days.
    EXPECT_EQ(std::string(qdb_virtual_basedir(Stored(), 0)), "./" + navigatortest::Code("L2", "R1") + "/");
    EXPECT_EQ(std::string(qdb_virtual_line_ID(Stored(), 0)), "L2");
    EXPECT_EQ(qdb_virtual_nml(Stored(), 0), 0);
    EXPECT_EQ(qdb_virtual_nmh(Stored(), 0), 1);
    EXPECT_EQ(qdb_virtual_offset(Stored(), 0), 0);
    EXPECT_EQ(qdb_virtual_from_date(Stored(), 0), DATE);
    EXPECT_EQ(qdb_virtual_until_date(Stored(), 0), -1);
    EXPECT_EQ(qdb_virtual_from_time(Stored(), 0), 0);
    EXPECT_EQ(qdb_virtual_until_time(Stored(), 0), 108000);
    for (int day = 0; day < 7; ++day)
        EXPECT_EQ(qdb_virtual_timetable_day_flag(Stored(), 0, day), 1);
    EXPECT_EQ(editor->CurrentMember, 0);
    EXPECT_TRUE(editor->GroupBoxCurrentMember->isVisibleTo(editor));
    EXPECT_EQ(editor->EditLatestTime->text(), "30:00:00");
    EXPECT_NE(editor->MHandle, nullptr);
    EXPECT_EQ(Cell(1, 8), "L2 stop 1");

    // A file that is not a base file is reported by name.
    const fs::path bad = company / "T______L2_______R1_2024_101.qdb";
    testing_support::WriteFileBytes(bad, "not a base file");
    editor->AskMemberBaseFile = [bad] { return bad.string(); };
    editor->BitBtnAdd->click();
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_NE(messages.boxes()[0].text.find("Error loading file " + bad.string()), std::string::npos);
    EXPECT_EQ(qdb_virtual_count(Stored()), 1);

    // Saved and opened again: the member is found beside the route.
    ASSERT_TRUE(editor->ItemSaveClick());
    editor->ItemCloseClick();
    Open(file);
    ASSERT_EQ(editor->ListBoxLineRoute->count(), 1);
    EXPECT_NE(editor->MHandle, nullptr);
    EXPECT_EQ(messages.boxes().size(), 1u);
}

TEST_F(VirtualRouteMembers, DeletingTheLastMemberSelectsTheOneBeforeAndIsUnsavedWork)
{
    Open(file);
    ASSERT_FALSE(editor->RouteModified);
    // Selecting the last member and deleting it moves the selection to the one before and marks
    // the route modified.
    editor->ListBoxLineRoute->setCurrentRow(1);
    ASSERT_EQ(editor->CurrentMember, 1);
    editor->BitBtnDeleteMember->click();
    ASSERT_EQ(editor->ListBoxLineRoute->count(), 1);
    EXPECT_EQ(editor->ListBoxLineRoute->currentRow(), 0);
    EXPECT_EQ(editor->CurrentMember, 0);
    EXPECT_TRUE(editor->GroupBoxCurrentMember->isVisibleTo(editor));
    EXPECT_EQ(editor->GroupBoxCurrentMember->title(), "Member line L1, route R1");
    EXPECT_TRUE(editor->RouteModified);

    // Closing asks, and Yes writes the route without the member.
    MessageRecorder messages;
    // Yes writes the route with one member left.
    messages.Script({ANSWER_YES});
    editor->ItemCloseClick();
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].text, "Do you want to save your changes?");
    Qdb_handle back = qdb_load(file.c_str());
    ASSERT_NE(back, nullptr) << qdb_error_message;
    EXPECT_EQ(qdb_virtual_count(back), 1);
    qdb_close(back);
}

TEST_F(VirtualRouteMembers, FileMenuOpensTheEditorOnTheChosenRoute)
{
    FormMain->ItemFileClick();
    EXPECT_TRUE(FormMain->ItemCreateVirtualRoute->isEnabled());
    EXPECT_TRUE(FormMain->ItemEditVirtualRoute->isEnabled());
    EXPECT_EQ(FormMain->ItemCreateVirtualRoute->text(), "&Create virtual route ...");
    EXPECT_EQ(FormMain->ItemEditVirtualRoute->text(), "&Edit virtual route ...");
    EXPECT_EQ(HelpContextOf(FormMain->ItemCreateVirtualRoute), 46);
    EXPECT_EQ(HelpContextOf(FormMain->ItemEditVirtualRoute), 47);

    // A route outside the company directory: a notice, and the editor opens.
    CompanyDirectory = dir.path();
    const fs::path chosen = file;
    int membersShown = -1;
    // The open dialog is modal: a zero-delay timer selects the route's file and accepts; 50 ms
    // later, inside the editor's own modal loop, the member count is recorded and the editor
    // closed.
    QTimer::singleShot(0, FormMain->OpenDialogVirtual, [chosen, &membersShown] {
        FormMain->OpenDialogVirtual->selectFile(QString::fromStdString(chosen.string()));
        static_cast<QDialog *>(FormMain->OpenDialogVirtual)->accept();
        QTimer::singleShot(50, FormEditVirtualRoute, [&membersShown] {
            membersShown = FormEditVirtualRoute->ListBoxLineRoute->count();
            FormEditVirtualRoute->ItemCloseClick();
        });
    });
    // Both dialogs are rejected after 5 s should a step leave one open.
    QTimer::singleShot(5000, FormMain->OpenDialogVirtual, &QDialog::reject);
    QTimer::singleShot(5000, FormEditVirtualRoute, &QDialog::reject);
    MessageRecorder messages;
    // Returns only after the open dialog and the editor have closed.
    FormMain->ItemEditVirtualRouteClick();
    EXPECT_EQ(editor->VirtualRouteFile, file.string());
    EXPECT_EQ(membersShown, 2);
    ASSERT_EQ(messages.boxes().size(), 1u);
    // The notice is a plain message, and the editor opens anyway, as membersShown shows.
    EXPECT_EQ(messages.boxes()[0].level, PLAIN_MESSAGE);
    EXPECT_EQ(messages.boxes()[0].caption, "Open virtual route");
    EXPECT_EQ(messages.boxes()[0].text,
              "The selected file is not located  in your current Company directory; you must change company "
              "directory to make this virtual route visible");
}

TEST_F(VirtualRouteMembers, FilesThatCannotBeOpenedAreReportedByName)
{
    // A damaged route file, a day's base file and a missing file: one message
    // each naming the file, the editor ends with Cancel, nothing is written.
    const fs::path damaged = company / "T______V9_______9_________.qdb";
    testing_support::WriteFileBytes(damaged, "QUELBAR but not a db file");
    const fs::path missing = company / "T______V8_______8_________.qdb";
    // A damaged file, a line route's day file and a missing file each end the editor with
    // Rejected, no handle and one message starting with the quoted file name; none is changed or
    // created.
    for (const fs::path &chosen : {damaged, first, missing}) {
        const std::string before = fs::exists(chosen) ? ReadFileBytes(chosen) : std::string();
        MessageRecorder messages;
        Open(chosen);
        // Lets queued events run, so the failed open has closed the editor before the checks.
        QCoreApplication::processEvents();
        EXPECT_FALSE(editor->isVisible()) << chosen;
        EXPECT_EQ(editor->result(), QDialog::Rejected) << chosen;
        EXPECT_EQ(editor->VHandle, nullptr) << chosen;
        ASSERT_EQ(messages.boxes().size(), 1u) << chosen;
        EXPECT_EQ(messages.boxes()[0].text.rfind("Error opening file \"" + chosen.string() + "\": ", 0), 0u)
            << messages.boxes()[0].text;
        EXPECT_EQ(fs::exists(chosen) ? ReadFileBytes(chosen) : std::string(), before) << chosen;
        EXPECT_FALSE(fs::exists(missing)) << chosen;
    }

    // A member whose directory is gone: named with its line route, and the
    // member stays editable.
    fs::rename(company / navigatortest::Code("L1", "R1"), dir / "gone");
    MessageRecorder messages;
    Open(file);
    ASSERT_EQ(editor->CurrentMember, 0);
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].text.rfind("Cannot open directory \"", 0), 0u) << messages.boxes()[0].text;
    EXPECT_NE(messages.boxes()[0].text.find(navigatortest::Code("L1", "R1") + "\" of line L1, route R1: "),
              std::string::npos)
        << messages.boxes()[0].text;
    EXPECT_EQ(editor->MHandle, nullptr);
    editor->EditLatestDate->setText("2024/12/31");
    EXPECT_TRUE(editor->BitBtnUpdate->isEnabled());
}

TEST_F(VirtualRouteMembers, MemberWithoutBaseFilesCanBeEditedWithoutItsStops)
{
    // Removing L1's only base file leaves the member with no stops to show; the message names its
    // line route and copying names is disabled.
    fs::remove(first);
    MessageRecorder messages;
    Open(file);
    ASSERT_EQ(editor->CurrentMember, 0);
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_NE(messages.boxes()[0].text.find("Cannot find a single supporting base file for line L1, route R1"),
              std::string::npos)
        << messages.boxes()[0].text;
    EXPECT_EQ(editor->MHandle, nullptr);
    EXPECT_FALSE(editor->BitBtnCopyStopNames->isEnabled());
    EXPECT_EQ(Cell(0, 7), "");
    editor->EditLatestDate->setText("2024/12/31");
    EXPECT_TRUE(editor->BitBtnUpdate->isEnabled());
}

TEST_F(VirtualRouteMembers, CopiedStopsAreSavedAndUneditedCoordinatesKeptExactly)
{
    Open(file);
    const std::string before = ReadFileBytes(file);
    ASSERT_TRUE(editor->ItemSaveClick());
    EXPECT_EQ(ReadFileBytes(file), before) << "saving unchanged stops changes no byte";

    // Copying takes names from the member's section, virtual stops 0 to 3; stop 4 keeps its own
    // name.
    editor->BitBtnCopyStopNames->click();
    EXPECT_EQ(Cell(2, 1), "L1 stop 2");
    EXPECT_EQ(Cell(4, 1), "V stop 4") << "outside the section";
    EXPECT_TRUE(editor->RouteModified);
    // The edited 700 is overwritten by the copy, which takes the member's distances 0, 500, ...,
    // 1500.
    SetCell(1, 4, "700");
    editor->BitBtnCopyStopDistances->click();
    EXPECT_EQ(Cell(0, 4), "0");
    EXPECT_EQ(Cell(1, 4), "500");
    EXPECT_EQ(Cell(3, 4), "1500");
    ASSERT_TRUE(editor->ItemSaveClick());
    // A successful save clears RouteModified.
    EXPECT_FALSE(editor->RouteModified);
    Qdb_handle back = qdb_load(file.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(qdb_module_name(back, 3)), "L1 stop 3");
    EXPECT_EQ(qdb_module_distance(back, 3), 1500);
    EXPECT_EQ(qdb_virtual_count(back), 2);
    qdb_close(back);
}

// Member stops at units (degrees x 60000) whose quotient times 60000 falls
// just short of the unit: truncated as stored, they would move by one unit
// (1 to 2 m) at every copy.
constexpr int SNAPPED_UNITS[4][2] = {{240009, -262135}, {-262143, 240001}, {60034, 3120000}, {0, 0}}; // NS, EW

// Writes L1's base file with its first four stops at SNAPPED_UNITS and fixed map coordinates; stop
// 3 sits at 0, 0.
void WriteMemberWithLocations(const fs::path &file, int date)
{
    builder::BaseFileDescription day = navigatortest::RouteDay("L1", "R1", date, navigatortest::ShortNames(6));
    for (int m = 0; m < 4; ++m) {
        day.modules[static_cast<std::size_t>(m)].ns = SNAPPED_UNITS[m][0];
        day.modules[static_cast<std::size_t>(m)].ew = SNAPPED_UNITS[m][1];
        // Each value is exact in a float (123456.5 needs 18 significant bits, -654321.25 needs
        // 22), so the checks below can compare with ==.
        day.modules[static_cast<std::size_t>(m)].geo_x = 123456.5f + static_cast<float>(m);
        day.modules[static_cast<std::size_t>(m)].geo_y = -654321.25f;
        day.modules[static_cast<std::size_t>(m)].geo_radius = 12.5f;
    }
    navigatortest::WriteDayTo(day, file);
}

TEST_F(VirtualRouteMembers, CopiedLocationsKeepTheMembersStoredUnitsExactly)
{
    WriteMemberWithLocations(first, DATE);
    Open(file);
    ASSERT_NE(editor->MHandle, nullptr);
    ASSERT_TRUE(editor->BitBtnCopyStopLocations->isEnabled());
    // Copied twice with a save between: no unit moves at either copy.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        editor->BitBtnCopyStopLocations->click();
        EXPECT_TRUE(editor->RouteModified);
        ASSERT_TRUE(editor->ItemSaveClick());
        Qdb_handle back = qdb_load(file.c_str());
        ASSERT_NE(back, nullptr) << qdb_error_message;
        for (int m = 0; m < 4; ++m) {
            SCOPED_TRACE(m);
            // The stored units, read back as whole units (never rounded to them).
            EXPECT_EQ(qdb_module_NS(back, m), SNAPPED_UNITS[m][0] / 60000.0);
            EXPECT_EQ(qdb_module_EW(back, m), SNAPPED_UNITS[m][1] / 60000.0);
            EXPECT_EQ(qdb_module_X(back, m), 123456.5f + static_cast<float>(m));
            EXPECT_EQ(qdb_module_Y(back, m), -654321.25f);
            EXPECT_EQ(qdb_module_radius(back, m), 12.5f);
        }
        // Stop 4 lies outside the member's section, so its EW stays 0 and its X NaN.
        EXPECT_EQ(qdb_module_EW(back, 4), 0.0) << "outside the section";
        EXPECT_TRUE(std::isnan(qdb_module_X(back, 4)));
        qdb_close(back);
    }
}

TEST_F(VirtualRouteMembers, ColumnsFitTheirTextsAndStopsWithoutCoordinatesShowEmptyCells)
{
    WriteMemberWithLocations(first, DATE);
    Open(file);
    ASSERT_NE(editor->MHandle, nullptr);
    // The route's own stops have no coordinates; the member's first four have.
    for (int row = 0; row < editor->StringGridStops->rowCount(); ++row) {
        EXPECT_EQ(Cell(row, 5), "") << row;
        EXPECT_EQ(Cell(row, 6), "") << row;
    }
    // Column 12 shows the member stop as EW, NS: -262135 / 60000 = -4.36892 and 240009 / 60000 =
    // 4.00015.
    EXPECT_EQ(Cell(0, 12), "  -4.36892,    4.00015");
    EXPECT_EQ(Cell(3, 12), "") << "a member stop at 0, 0 has none";
    // Column 13 is x, y and radius: stop 3's x is 123456.5 + 3.
    EXPECT_EQ(Cell(3, 13), "123459.500000, -654321.250000, 12.500000");

    // Each column must fit its heading plus the header margin on both sides, and each cell's text
    // plus 2 pixels.
    const auto expectColumnsFit = [this](const char *when) {
        SCOPED_TRACE(when);
        QTableWidget *grid = editor->StringGridStops;
        const QFontMetrics cells = grid->fontMetrics();
        const QFontMetrics headings = grid->horizontalHeader()->fontMetrics();
        const int headingMargin = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, grid);
        for (int column = 0; column < grid->columnCount(); ++column) {
            const QString heading = grid->horizontalHeaderItem(column)->text();
            EXPECT_GE(grid->columnWidth(column), headings.horizontalAdvance(heading) + headingMargin)
                << heading.toStdString();
            for (int row = 0; row < grid->rowCount(); ++row)
                EXPECT_GE(grid->columnWidth(column), cells.horizontalAdvance(Cell(row, column)) + 2)
                    << Cell(row, column).toStdString() << " in column " << column;
        }
    };
    expectColumnsFit("opened");
    editor->BitBtnCopyStopLocations->click();
    // After copying, the route's own location column shows the member's text.
    EXPECT_EQ(Cell(0, 5), Cell(0, 12));
    expectColumnsFit("after copying the locations");
    // A thirty-letter name in column 1 must still fit after the save.
    SetCell(5, 1, "A stop name of thirty letters.");
    ASSERT_TRUE(editor->ItemSaveClick());
    expectColumnsFit("after saving");
}

// ---- The editor's route in an analysis ----

constexpr int FROM = 20201230, TO = 20210104;

// Flattens a table into tab-separated rows so two tables compare in one expectation.
std::string TableText(const TextTable &table)
{
    std::string text;
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int column = 0; column < table.colCount(); ++column)
            text += table.cell(column, row) + "\t";
        text += "\n";
    }
    return text;
}

// Input for an analysis over every stop of the route and each date from FROM to TO; AddDays steps
// across the year end, giving 6 dates and "6 days selected".
CollectInput RouteInput(const fs::path &company, const fs::path &file, const std::string &line,
                        const std::string &route, int stops)
{
    CollectInput input;
    input.route = RouteSource{company / (line + route), line, route, true, file.string()};
    input.stopCount = stops;
    input.routeDate = FROM;
    input.firstStop = 0;
    input.lastStop = stops - 1;
    for (int date = FROM; date <= TO; date = collectortest::AddDays(date, 1))
        input.dates.push_back(date);
    input.daysSelectedText = std::to_string(input.dates.size()) + " days selected";
    return input;
}

TEST_F(VirtualRouteEditor, RouteMadeInTheEditorGivesTheTripsOfTheHandMadeOne)
{
    TempDir dir;
    sample::Options options;
    options.seed = 7;
    options.out = (dir / "company").string();
    options.from = FROM;
    options.to = TO;
    // Three routes give a hand-made virtual route of two members, as the asserts below check.
    options.routes = 3;
    sample::Summary summary;
    std::string error;
    ASSERT_TRUE(sample::MakeSampleCompany(options, &summary, &error)) << error;
    ASSERT_FALSE(summary.virtual_route.empty());
    const fs::path company = options.out;
    CompanyDirectory = company;
    Qdb_handle hand = qdb_load(summary.virtual_route.c_str());
    ASSERT_NE(hand, nullptr) << qdb_error_message;
    const int stops = qdb_nmh(hand);
    ASSERT_EQ(qdb_virtual_count(hand), 2);
    // Member 1's offset on the virtual route.
    const int hub = qdb_virtual_offset(hand, 1); // the central stop

    CreateRoute([&](TFormVirtualBasics *basics) {
        basics->EditCompanyName->setText(sample::COMPANY_NAME);
        basics->EditLine->setText("98");
        basics->EditRoute->setText(sample::VIRTUAL_ROUTE);
        basics->EditNumberOfStops->setText(QString::number(stops));
    });
    ASSERT_NE(editor->VHandle, nullptr);
    for (int rank = 0; rank < 2; ++rank) {
        SCOPED_TRACE(rank);
        // Any base file of the member's line route.
        const fs::path directory = company / qdb_virtual_basedir(hand, rank);
        // MemberBaseFiles lists the member line route's base files in its directory; the last one
        // is added.
        const std::vector<fs::path> files = MemberBaseFiles(
            directory, LineRouteCode(qdb_virtual_line_ID(hand, rank), qdb_virtual_route_ID(hand, rank)));
        ASSERT_FALSE(files.empty());
        editor->AskMemberBaseFile = [&files] { return files.back().string(); };
        editor->BitBtnAdd->click();
        ASSERT_EQ(editor->CurrentMember, rank);
        // The widest limits first, then the hand-made mapping.
        editor->UpDownOffset->setValue(0);
        editor->UpDownFrom->setValue(qdb_virtual_nml(hand, rank) + 1);
        editor->UpDownOffset->setValue(qdb_virtual_offset(hand, rank));
        editor->UpDownUntil->setValue(qdb_virtual_nmh(hand, rank) + 1);
        const MemberSection shown = editor->SectionShown();
        EXPECT_EQ(shown.nml, qdb_virtual_nml(hand, rank));
        EXPECT_EQ(shown.nmh, qdb_virtual_nmh(hand, rank));
        EXPECT_EQ(shown.offset, qdb_virtual_offset(hand, rank));
        // The hand-made member's dates, as yyyy/mm/dd text.
        editor->EditEarliestDate->setText(QString::fromStdString(IntToDate(DATE_AS_YYYYMMDD, qdb_virtual_from_date(hand, rank))));
        editor->EditLatestDate->setText(QString::fromStdString(IntToDate(DATE_AS_YYYYMMDD, qdb_virtual_until_date(hand, rank))));
        ASSERT_TRUE(editor->BitBtnUpdate->isEnabled());
        editor->BitBtnUpdate->click();
        // Names, distances and locations of the section are copied from the member into the route.
        editor->BitBtnCopyStopNames->click();
        editor->BitBtnCopyStopDistances->click();
        editor->BitBtnCopyStopLocations->click();
    }
    ASSERT_TRUE(editor->ItemSaveClick());
    const fs::path made = editor->VirtualRouteFile;
    editor->ItemCloseClick();
    // The new route is written directly into the company directory.
    EXPECT_EQ(made.parent_path(), company);

    // The stops as the hand-made route has them.
    Qdb_handle ours = qdb_load(made.c_str());
    ASSERT_NE(ours, nullptr) << qdb_error_message;
    for (int m = 0; m < stops; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(std::string(qdb_module_name(ours, m)), qdb_module_name(hand, m));
        EXPECT_EQ(qdb_module_company_code(ours, m), qdb_module_company_code(hand, m));
        EXPECT_EQ(qdb_module_distance(ours, m), qdb_module_distance(hand, m));
    }
    qdb_close(ours);
    qdb_close(hand);

    // The deviations over every day, into the central stop and out of it:
    // the same trips give the same table.
    MessageRecorder messages; // whatever the runs have to say
    collectortest::RecordingProgress progress;
    // Two stop pairs: the first two stops, and the hub with the stop after it.
    for (int first : {0, hub}) {
        SCOPED_TRACE(first);
        CollectInput handInput = RouteInput(company, summary.virtual_route, "______99", "_______1", stops);
        CollectInput editorInput = RouteInput(company, made, "______98", "_______1", stops);
        handInput.firstStop = editorInput.firstStop = first;
        handInput.lastStop = editorInput.lastStop = first + 1;
        Devtab::Deviations handMade, editorMade;
        // Show returns the number of trips in the table; both routes must give the same positive
        // count and the same table text.
        const int handTrips = handMade.Show(handInput, RouteTolerance{}, &progress);
        const int editorTrips = editorMade.Show(editorInput, RouteTolerance{}, &progress);
        EXPECT_GT(handTrips, 0);
        EXPECT_EQ(editorTrips, handTrips);
        EXPECT_EQ(TableText(editorMade.Table()), TableText(handMade.Table()));
    }
}

} // namespace
