// The field-set editor; the vocabulary and the file are the Qt-free FieldSet's.
#include "reports/EditFieldSelection.h"

#include "basics/ShowError.h"
#include "platform/HelpTags.h"
#include "platform/TextCodec.h"
#include "reports/EditReport.h"
#include "reports/FieldSet.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QVBoxLayout>

// Every widget and layout is parented to the dialog, directly or through a layout, so Qt deletes
// them with it. The pointers are public so that callers and tests can reach the controls by
// member.
TFormEditFieldSelection::TFormEditFieldSelection(QWidget *parent)
    : QDialog(parent)
{
    setObjectName("FormEditFieldSelection");
    setWindowTitle("Select fields");
    SetHelpKeyword(this, "EditFieldSelection");

    ListBoxAvailable = new QListWidget(this);
    ListBoxAvailable->setObjectName("ListBoxAvailable");
    ListBoxSelected = new QListWidget(this);
    ListBoxSelected->setObjectName("ListBoxSelected");
    // Each button gets an object name as well as a caption, so it can be found by name with
    // findChild.
    auto button = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        return b;
    };
    BitBtnAdd = button("BitBtnAdd", "&Add >>");
    BitBtnRemove = button("BitBtnRemove", "<< &Remove");
    BitBtnMoveUp = button("BitBtnMoveUp", "Move &up");
    BitBtnMoveDown = button("BitBtnMoveDown", "Move &down");
    BitBtnOK = button("BitBtnOK", "OK");
    BitBtnOK->setDefault(true);
    BitBtnCancel = button("BitBtnCancel", "Cancel");
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName("StatusBar");
    StatusBar->setSizeGripEnabled(false);

    // The stretches above and below keep the four buttons centred vertically between the two
    // lists.
    auto *middle = new QVBoxLayout;
    middle->addStretch(1);
    for (QPushButton *b : {BitBtnAdd, BitBtnRemove, BitBtnMoveUp, BitBtnMoveDown})
        middle->addWidget(b);
    middle->addStretch(1);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel("Available fields", this), 0, 0);
    grid->addWidget(new QLabel("Selected fields", this), 0, 2);
    grid->addWidget(ListBoxAvailable, 1, 0);
    grid->addLayout(middle, 1, 1);
    grid->addWidget(ListBoxSelected, 1, 2);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(BitBtnOK);
    bottom->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(bottom);
    layout->addWidget(StatusBar);
    resize(520, 460);

    // Both signals are needed. A click on the item that is already current changes no row but must
    // still mark its list as the last clicked. Arrow keys change the row without any click.
    connect(ListBoxAvailable, &QListWidget::currentRowChanged, this, [this] { ListBoxClick(ListBoxAvailable); });
    connect(ListBoxAvailable, &QListWidget::itemClicked, this, [this] { ListBoxClick(ListBoxAvailable); });
    connect(ListBoxSelected, &QListWidget::currentRowChanged, this, [this] { ListBoxClick(ListBoxSelected); });
    connect(ListBoxSelected, &QListWidget::itemClicked, this, [this] { ListBoxClick(ListBoxSelected); });
    connect(BitBtnAdd, &QPushButton::clicked, this, &TFormEditFieldSelection::BitBtnAddClick);
    connect(BitBtnRemove, &QPushButton::clicked, this, &TFormEditFieldSelection::BitBtnRemoveClick);
    connect(BitBtnMoveUp, &QPushButton::clicked, this, &TFormEditFieldSelection::BitBtnMoveUpClick);
    connect(BitBtnMoveDown, &QPushButton::clicked, this, &TFormEditFieldSelection::BitBtnMoveDownClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &TFormEditFieldSelection::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The default asks with the save dialog, which is filtered to .qcf field sets and starts in
    // the company directory.
    AskSaveFileName = [this](const std::string &proposed) {
        return AskDefinitionFileName(this, "Save field set", "Quelbar Collect Field sets (*.qcf)", "qcf", proposed);
    };
}

// Each list text is converted back with EncodeText, which undoes the DecodeText used when the list
// was filled.
std::vector<std::string> TFormEditFieldSelection::SelectedFields() const
{
    std::vector<std::string> fields;
    for (int i = 0; i < ListBoxSelected->count(); i++)
        fields.push_back(EncodeText(ListBoxSelected->item(i)->text()));
    return fields;
}

// Spontaneous shows come from the window system, for example when the window is restored. They
// skip FormShow, so the lists are not reloaded and unsaved moves are kept.
void TFormEditFieldSelection::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFormEditFieldSelection::FormShow()
{
    // This is cleared so that Add, Remove and Move stay disabled until the user picks a list in
    // this showing.
    lastClicked_ = nullptr;
    {
        // Signals are blocked while refilling, so currentRowChanged cannot call ListBoxClick and
        // set lastClicked_ midway.
        QSignalBlocker quietAvailable(ListBoxAvailable), quietSelected(ListBoxSelected);
        ListBoxAvailable->clear();
        for (const CollectField &field : CollectFields)
            ListBoxAvailable->addItem(field.name);
        ListBoxSelected->clear();
    }
    std::vector<std::string> fields;
    // An empty FileName gets the default selection. After a failed read, the selected list shows
    // whatever ReadFieldSet left in fields.
    if (FileName.empty()) {
        fields = DefaultFieldSelection();
    } else {
        std::string message;
        if (!ReadFieldSet(FileName, fields, message))
            ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONEXCLAMATION, "TFormEditFieldSelection::FormShow", "%s",
                      message.c_str());
    }
    {
        QSignalBlocker quietSelected(ListBoxSelected);
        for (const std::string &field : fields)
            ListBoxSelected->addItem(DecodeText(field));
    }
    UpdateButtons();
}

void TFormEditFieldSelection::ListBoxClick(QListWidget *list)
{
    lastClicked_ = list;
    UpdateButtons();
}

void TFormEditFieldSelection::UpdateButtons()
{
    // Add needs a current row in the available list, and that list must be the last one clicked.
    // The other buttons follow the selected list's current row. With 3 selected fields, row 0
    // enables Remove and Down but not Up; row 2 enables Remove and Up but not Down.
    const bool available = lastClicked_ == ListBoxAvailable && ListBoxAvailable->currentRow() >= 0;
    const int row = lastClicked_ == ListBoxSelected ? ListBoxSelected->currentRow() : -1;
    BitBtnAdd->setEnabled(available);
    BitBtnRemove->setEnabled(row >= 0);
    BitBtnMoveUp->setEnabled(row > 0);
    BitBtnMoveDown->setEnabled(row >= 0 && row < ListBoxSelected->count() - 1);
    // OK stays disabled while the selection is empty, so no empty field set is ever written.
    BitBtnOK->setEnabled(ListBoxSelected->count() > 0);
    const QListWidgetItem *current = lastClicked_ ? lastClicked_->currentItem() : nullptr;
    if (current == nullptr) {
        StatusBar->clearMessage();
        return;
    }
    // A loaded name outside the vocabulary has no description: its name alone.
    const char *description = FieldDescription(EncodeText(current->text()));
    StatusBar->showMessage(description ? current->text() + ": " + description : current->text());
}

void TFormEditFieldSelection::BitBtnAddClick()
{
    const QListWidgetItem *current = ListBoxAvailable->currentItem();
    if (current == nullptr)
        return;
    // The available list keeps every field, so one field can be added more than once.
    ListBoxSelected->addItem(current->text());
    UpdateButtons();
}

void TFormEditFieldSelection::BitBtnRemoveClick()
{
    const int row = ListBoxSelected->currentRow();
    if (row < 0)
        return;
    {
        // After the removal the same index becomes current, which is the next field. With 3
        // fields, removing row 2 leaves 2, so 2 < 2 fails and nothing is current.
        QSignalBlocker quiet(ListBoxSelected);
        delete ListBoxSelected->takeItem(row);
        ListBoxSelected->setCurrentRow(row < ListBoxSelected->count() ? row : -1);
    }
    UpdateButtons();
}

// A move is a take and a reinsert at row+by. It is refused when nothing is current or the target
// falls outside the list, so Up on row 0 does nothing.
void TFormEditFieldSelection::MoveCurrent(int by)
{
    const int row = ListBoxSelected->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= ListBoxSelected->count())
        return;
    {
        QSignalBlocker quiet(ListBoxSelected);
        QListWidgetItem *item = ListBoxSelected->takeItem(row);
        ListBoxSelected->insertItem(to, item);
        ListBoxSelected->setCurrentRow(to);
    }
    UpdateButtons();
}

void TFormEditFieldSelection::BitBtnMoveUpClick()
{
    MoveCurrent(-1);
}

void TFormEditFieldSelection::BitBtnMoveDownClick()
{
    MoveCurrent(1);
}

void TFormEditFieldSelection::BitBtnOKClick()
{
    // An empty answer means cancel: the dialog stays open and FileName keeps its old value.
    const std::string chosen = AskSaveFileName(FileName);
    if (chosen.empty())
        return;
    std::string message;
    if (!WriteFieldSet(chosen, SelectedFields(), message)) {
        ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONERROR, "TFormEditFieldSelection::BitBtnOKClick", "%s",
                  message.c_str());
        return;
    }
    // FileName changes only after a successful write, so after accept the caller reads the name of
    // the file just saved.
    FileName = chosen;
    accept();
}
