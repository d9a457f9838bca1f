// The file actions of the main window for report definitions and field sets:
// the Report menu's Define and Edit items and its submenus of definitions,
// and the Collect menu's Define and Edit items and its submenus of field
// sets. The submenus are rebuilt from the company directory each time their
// menu opens, so they list the files as they are then. Field sets are listed
// from, and saved into, the company directory, as report definitions are.
#include "app/MainScreen.h"

#include "app/MainShell.h"
#include "app/Screen.h"
#include "basics/SelectionState.h"
#include "platform/HelpTags.h"
#include "platform/TextCodec.h"
#include "reports/EditFieldSelection.h"
#include "reports/EditReport.h"
#include "reports/FormMakeReport.h"
#include "reports/FieldSet.h"
#include "reports/ReportDefinition.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include <string>
#include <vector>

namespace {

// The same number goes on each submenu and on every item it lists.
constexpr int HELP_NEW_REPORT = 31, HELP_RUN_REPORT = 32, HELP_EDIT_REPORT = 33;
constexpr int HELP_DEFINE_FIELD_SELECTION = 85, HELP_EDIT_FIELD_SELECTION = 86, HELP_LOAD_FIELD_SELECTION = 87;

QMenu *NewSubmenu(QMenu *menu, const char *name, const char *caption, int helpContext)
{
    // The name and help context are set on both the submenu and its menu action, so a lookup on
    // either finds them.
    QMenu *submenu = menu->addMenu(caption);
    submenu->setObjectName(name);
    submenu->menuAction()->setObjectName(name);
    SetHelpContext(submenu, helpContext);
    SetHelpContext(submenu->menuAction(), helpContext);
    return submenu;
}

// One item of a generated submenu: caption the bare name (bytes as stored).
QAction *AddNameItem(QMenu *menu, const std::string &name, const QString &hintPrefix, int helpContext)
{
    const QString caption = DecodeText(name);
    // Ampersands are doubled so Qt does not take them as mnemonics: a stored "A&B" shows as "A&B".
    QAction *item = menu->addAction(QString(caption).replace('&', "&&"));
    // The raw bytes are kept in the data, so NameOfItem gives the name as stored rather than the
    // decoded caption.
    item->setData(QByteArray::fromStdString(name));
    item->setStatusTip(hintPrefix + caption);
    SetHelpContext(item, helpContext);
    return item;
}

std::string NameOfItem(const QAction *item)
{
    return item->data().toByteArray().toStdString();
}

} // namespace

// The Collect items are built first, then the Report items. The Report submenus start disabled and
// are filled by ItemReportClick each time the Report menu is about to show.
void TFormMain::BuildFileActionMenus()
{
    ItemDefineFieldSelection = ItemCollect->addAction("&Define field selection ...");
    ItemDefineFieldSelection->setObjectName("ItemDefineFieldSelection");
    SetHelpContext(ItemDefineFieldSelection, HELP_DEFINE_FIELD_SELECTION);
    connect(ItemDefineFieldSelection, &QAction::triggered, this, &TFormMain::ItemDefineFieldSelectionClick);
    ItemEditFieldSelection =
        NewSubmenu(ItemCollect, "ItemEditFieldSelection", "Edit field &selection", HELP_EDIT_FIELD_SELECTION);
    ItemLoadFieldSelection =
        NewSubmenu(ItemCollect, "ItemLoadFieldSelection", "&Load field selection", HELP_LOAD_FIELD_SELECTION);

    ItemNewReport = ItemReport->addAction("&Define new report ...");
    ItemNewReport->setObjectName("ItemNewReport");
    SetHelpContext(ItemNewReport, HELP_NEW_REPORT);
    connect(ItemNewReport, &QAction::triggered, this, &TFormMain::ItemNewReportClick);
    ItemEditReport = NewSubmenu(ItemReport, "ItemEditReport", "&Edit report definition", HELP_EDIT_REPORT);
    ItemRunReport = NewSubmenu(ItemReport, "ItemRunReport", "&Generate report", HELP_RUN_REPORT);
    ItemEditReport->menuAction()->setEnabled(false);
    ItemRunReport->menuAction()->setEnabled(false);
    connect(ItemReport, &QMenu::aboutToShow, this, &TFormMain::ItemReportClick);
}

int TFormMain::ReportDefinitionCount() const
{
    return reportDefinitionCount_;
}

void TFormMain::ItemReportClick()
{
    ItemRunReport->menuAction()->setEnabled(false);
    ItemRunReport->clear();
    ItemEditReport->clear();
    reportDefinitionCount_ = 0;
    std::vector<std::string> names;
    if (!ListDefinitionNames(CompanyDirectory, REPORT_EXTENSION, names)) {
        // The Run submenu was already disabled at the top. This leaves both off.
        ItemEditReport->menuAction()->setEnabled(false);
        return;
    }
    // Run items exist even when no days are selected, but they are disabled. Each submenu itself
    // stays enabled.
    const bool daysSelected = DaysAreSelected(BitBtnDaysSelected->text().toStdString());
    for (const std::string &name : names) {
        QAction *edit = AddNameItem(ItemEditReport, name, "Edit report ", HELP_EDIT_REPORT);
        connect(edit, &QAction::triggered, this, [this, edit] { ItemEditReportClick(edit); });
        QAction *run = AddNameItem(ItemRunReport, name, "Produce report ", HELP_RUN_REPORT);
        run->setEnabled(daysSelected);
        connect(run, &QAction::triggered, this, [this, run] { ItemRunReportClick(run); });
    }
    // Three definitions give a count of 3 and three items in each submenu.
    reportDefinitionCount_ = static_cast<int>(names.size());
    ItemEditReport->menuAction()->setEnabled(!names.empty());
    ItemRunReport->menuAction()->setEnabled(!names.empty());
}

void TFormMain::ItemNewReportClick()
{
    if (!IsBuiltForm(FormEditReport))
        return;
    // An empty name opens the editor on a new definition.
    FormEditReport->LoadReport("");
    ShowModal(FormEditReport);
}

void TFormMain::ItemEditReportClick(QAction *sender)
{
    // The editor is shown only when the named definition loads.
    if (IsBuiltForm(FormEditReport) && FormEditReport->LoadReport(NameOfItem(sender)))
        ShowModal(FormEditReport);
}

void TFormMain::ItemRunReportClick(QAction *sender)
{
    // This returns when the form is missing or is not a TFormMakeReport.
    auto *report = qobject_cast<TFormMakeReport *>(FormMakeReport);
    if (!report)
        return;
    // The stored name is set before the dialog opens, since the dialog uses it.
    report->ReportFileName = NameOfItem(sender);
    ShowModal(report);
}

void TFormMain::FillFieldSetMenus()
{
    // The menus are cleared before the listing, so a failed listing leaves both empty.
    ItemEditFieldSelection->clear();
    ItemLoadFieldSelection->clear();
    std::vector<std::string> names;
    if (ListDefinitionNames(CompanyDirectory, FIELD_SET_EXTENSION, names)) {
        for (const std::string &name : names) {
            QAction *edit = AddNameItem(ItemEditFieldSelection, name, "Edit collect field list ",
                                        HELP_EDIT_FIELD_SELECTION);
            connect(edit, &QAction::triggered, this, [this, edit] { EditFieldSelectionClick(edit); });
            QAction *load = AddNameItem(ItemLoadFieldSelection, name, "Load collect field list ",
                                        HELP_LOAD_FIELD_SELECTION);
            connect(load, &QAction::triggered, this, [this, load] { ItemLoadLoadSelectionClick(load); });
        }
    }
    // Enabling follows whether items were added, so a failed listing or no files disables each
    // submenu.
    ItemEditFieldSelection->menuAction()->setEnabled(!ItemEditFieldSelection->isEmpty());
    ItemLoadFieldSelection->menuAction()->setEnabled(!ItemLoadFieldSelection->isEmpty());
}

void TFormMain::ItemDefineFieldSelectionClick()
{
    if (!IsBuiltForm(FormEditFieldSelection))
        return;
    // A cleared FileName opens the editor on a new field selection.
    FormEditFieldSelection->FileName.clear();
    ShowModal(FormEditFieldSelection);
}

void TFormMain::EditFieldSelectionClick(QAction *sender)
{
    if (!IsBuiltForm(FormEditFieldSelection))
        return;
    // The full path is built from the company directory and the stored name.
    FormEditFieldSelection->FileName = FieldSetFilePath(CompanyDirectory, NameOfItem(sender)).string();
    ShowModal(FormEditFieldSelection);
}
