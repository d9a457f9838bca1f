// The report editor: pages, labeled edits and labels built from the settings
// table; the checks, loading and saving are the Qt-free ReportDefinition's.
#include "reports/EditReport.h"

#include "basics/SelectionState.h"
#include "basics/ShowError.h"
#include "platform/HelpTags.h"
#include "platform/TextCodec.h"

#include <QAction>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Room for the lowest edit of the tallest page.
constexpr int PAGE_WIDTH = 700, PAGE_HEIGHT = 470;
// Gap between a labeled edit's label and the edit.
constexpr int LABEL_SPACING = 3;

} // namespace

// The dialog starts in CompanyDirectory with proposed preselected, if given. Qt adds suffix when
// the typed name has none. The first chosen path comes back in the local 8-bit file-name encoding.
// Cancel gives an empty string.
std::string AskDefinitionFileName(QWidget *parent, const char *title, const char *filter, const char *suffix,
                                  const std::string &proposed)
{
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(suffix);
    dialog.setDirectory(QFile::decodeName(CompanyDirectory.string().c_str()));
    if (!proposed.empty())
        dialog.selectFile(QFile::decodeName(proposed.c_str()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::string();
    return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

// The menu, pages and buttons are built first. Then one labeled edit is created for each row of
// ReportSettings and one label for each row of ReportLabels.
TFormEditReport::TFormEditReport(QWidget *parent)
    : QDialog(parent)
{
    setObjectName("FormEditReport");
    setWindowTitle("Edit Report");
    SetHelpKeyword(this, "ER");

    MainMenu = new QMenuBar(this);
    ItemFile = MainMenu->addMenu("&File");
    ItemFile->setObjectName("ItemFile");
    SetHelpContext(ItemFile, 31); // the page of defining a report
    ItemSave = ItemFile->addAction("&Save");
    ItemSave->setObjectName("ItemSave");
    ItemSaveAs = ItemFile->addAction("Save &as ...");
    ItemSaveAs->setObjectName("ItemSaveAs");
    ItemFile->addSeparator();
    ItemClose = ItemFile->addAction("&Close");
    ItemClose->setObjectName("ItemClose");
    // Save and Save as are re-enabled each time the File menu opens, after a fresh check of the
    // fields.
    connect(ItemFile, &QMenu::aboutToShow, this, &TFormEditReport::ItemFileClick);
    connect(ItemSave, &QAction::triggered, this, &TFormEditReport::ItemSaveClick);
    connect(ItemSaveAs, &QAction::triggered, this, &TFormEditReport::ItemSaveAsClick);
    connect(ItemClose, &QAction::triggered, this, &QDialog::reject);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    // The label stays hidden until CheckFields reports a percentage error, which it shows in red.
    LabelPercentageError = new QLabel(this);
    LabelPercentageError->setObjectName("LabelPercentageError");
    LabelPercentageError->setStyleSheet("color: red");
    LabelPercentageError->setVisible(false);
    BitBtnOK = new QPushButton("OK", this);
    BitBtnOK->setObjectName("BitBtnOK");
    BitBtnOK->setDefault(true);
    BitBtnCancel = new QPushButton("Cancel", this);
    BitBtnCancel->setObjectName("BitBtnCancel");
    connect(BitBtnOK, &QPushButton::clicked, this, &TFormEditReport::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName("StatusBar");
    StatusBar->setSizeGripEnabled(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(LabelPercentageError, 1);
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu);
    layout->addWidget(PageControl, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar);

    // The table's order is the creation order; each label comes with the
    // page it explains.
    for (const ReportSetting &setting : ReportSettings)
        AddLabeledEdit(setting);
    for (const ReportLabel &label : ReportLabels)
        AddLabel(label);
    // The dialog is not visible yet, so SetTexts fills the defaults without checking. The check
    // runs in FormShow.
    SetDefaults();

    AskSaveFileName = [this](const std::string &proposed) {
        return AskDefinitionFileName(this, "Save a Quelbar report file", "Quelbar Reports (*.qrp)", "qrp", proposed);
    };
}

// A null or empty caption gives no page, so the widget goes on the dialog itself. Otherwise an
// existing tab with that caption is reused, or a new one is made. "Page One" gets the object name
// "TabSheetPageOne".
QWidget *TFormEditReport::GetPage(const char *caption)
{
    if (caption == nullptr || *caption == '\0')
        return nullptr;
    for (int i = PageControl->count(); i-- > 0;)
        if (PageControl->tabText(i) == caption)
            return PageControl->widget(i);
    auto *page = new QWidget;
    page->setObjectName(QString("TabSheet") + QString(caption).remove(' '));
    page->setMinimumSize(PAGE_WIDTH, PAGE_HEIGHT);
    SetHelpKeyword(page, "ER");
    PageControl->addTab(page, caption);
    return page;
}

// Placement is absolute. The label is right-aligned against the edit with a LABEL_SPACING gap and
// centred on the edit's height. With an edit height of 24 and a label height of 16, the label's
// top is top+4. A negative top hides the edit, its label and its unit.
void TFormEditReport::AddLabeledEdit(const ReportSetting &setting)
{
    QWidget *page = GetPage(setting.page);
    QWidget *parent = page ? page : this;
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(setting.name);
    edit->setToolTip(setting.hint);
    edit->setStatusTip(setting.hint);
    SetHelpKeyword(edit, setting.helpKeyword);
    edit->setFixedWidth(setting.width);
    edit->move(setting.left, setting.top);
    edit->setVisible(setting.top >= 0);
    auto *label = new QLabel(setting.label, parent);
    label->setObjectName(QString(setting.name) + "Label");
    label->setBuddy(edit);
    label->adjustSize();
    const int height = edit->sizeHint().height();
    edit->resize(setting.width, height);
    label->move(setting.left - LABEL_SPACING - label->width(), setting.top + (height - label->height()) / 2);
    label->setVisible(setting.top >= 0);
    if (*setting.unit != '\0') {
        auto *unit = new QLabel(setting.unit, parent);
        unit->setObjectName(QString(setting.name) + "Unit");
        unit->adjustSize();
        unit->move(setting.left + setting.width + 2, setting.top + (height - unit->height()) / 2);
        unit->setVisible(setting.top >= 0);
    }
    connect(edit, &QLineEdit::textChanged, this, &TFormEditReport::LabeledEditChange);
    // Hidden edits are pushed too, so index i of edits_ is always row i of ReportSettings.
    // Definition, SetTexts and Edit rely on this.
    edits_.push_back(edit);
}

void TFormEditReport::AddLabel(const ReportLabel &text)
{
    QWidget *page = GetPage(text.page);
    auto *label = new QLabel(text.text, page ? page : this);
    label->adjustSize();
    label->move(text.left, text.top);
}

QLineEdit *TFormEditReport::Edit(const char *name) const
{
    // The index comes from FindFieldByName. That works only because edits_ follows the order of
    // ReportSettings.
    return edits_[FindFieldByName(name)];
}

void TFormEditReport::SetTexts(const ReportDefinition &definition)
{
    for (std::size_t i = 0; i < edits_.size(); i++) {
        // Signals are blocked so that each setText does not rerun CheckFields. A single check runs
        // after all the texts are set.
        QSignalBlocker quiet(edits_[i]);
        edits_[i]->setText(DecodeText(definition.Text(i)));
    }
    if (isVisible())
        CheckFields();
}

void TFormEditReport::SetDefaults()
{
    SetTexts(ReportDefinition());
}

ReportDefinition TFormEditReport::Definition() const
{
    ReportDefinition definition;
    for (std::size_t i = 0; i < edits_.size(); i++)
        definition.SetText(i, EncodeText(edits_[i]->text()));
    return definition;
}

// An empty name leaves the report unnamed and with no path, so Save falls through to Save as.
void TFormEditReport::SetCaption(const std::string &name)
{
    setWindowTitle(name.empty() ? QString("Edit Report") : "Edit Report: " + DecodeText(name));
    named_ = !name.empty();
    fileName_ = named_ ? ReportFilePath(CompanyDirectory, name) : std::filesystem::path();
}

bool TFormEditReport::LoadReport(const std::string &name)
{
    // Defaults come first, so a failed load leaves the default texts and not the previous
    // report's.
    SetDefaults();
    SetCaption(name);
    if (name.empty())
        return true;
    ReportDefinition definition;
    std::string message;
    if (!LoadReportDefinition(fileName_, definition, message)) {
        ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONERROR, "TFormEditReport::LoadReport", "%s", message.c_str());
        return false;
    }
    SetTexts(definition);
    return true;
}

void TFormEditReport::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFormEditReport::FormShow()
{
    StatusBar->clearMessage();
    CheckFields();
    PageControl->setCurrentIndex(0);
    for (QLineEdit *edit : edits_)
        if (edit->isVisibleTo(this)) {
            edit->setFocus();
            break;
        }
}

bool TFormEditReport::event(QEvent *event)
{
    // Status tips from the edits are shown in the dialog's own status bar and consumed there.
    if (event->type() == QEvent::StatusTip) {
        StatusBar->showMessage(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

void TFormEditReport::CheckFields()
{
    // The qualified name calls the free check on the current texts. OK is enabled only when that
    // check passes.
    const ReportCheck check = ::CheckFields(Definition());
    BitBtnOK->setEnabled(check.ok);
    LabelPercentageError->setText(QString::fromStdString(check.percentageError));
    LabelPercentageError->setVisible(!check.percentageError.empty());
}

void TFormEditReport::LabeledEditChange()
{
    if (isVisible())
        CheckFields();
}

void TFormEditReport::BitBtnOKClick()
{
    ItemSaveClick();
}

void TFormEditReport::ItemFileClick()
{
    CheckFields();
    // Save also needs a file name. Save as needs only a definition that passes the check.
    ItemSave->setEnabled(BitBtnOK->isEnabled() && named_);
    ItemSaveAs->setEnabled(BitBtnOK->isEnabled());
}

void TFormEditReport::ItemSaveClick()
{
    // An unnamed report is sent to Save as first. A successful save closes the dialog as accepted.
    if (!named_) {
        ItemSaveAsClick();
        return;
    }
    std::string message;
    if (!SaveReportDefinition(Definition(), fileName_, message)) {
        ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONERROR, "TFormEditReport::ItemSaveClick", "%s",
                  message.c_str());
        return;
    }
    accept();
}

void TFormEditReport::ItemSaveAsClick()
{
    const std::string chosen = AskSaveFileName(fileName_.string());
    if (chosen.empty())
        return;
    // The chosen file is taken before saving, so if the save fails, later Saves still go to it.
    fileName_ = chosen;
    named_ = true;
    ItemSaveClick();
}
