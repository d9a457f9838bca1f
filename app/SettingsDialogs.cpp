/*
 * Implements five settings dialogs over global settings, each following the same cycle. A
 * non-spontaneous show loads the globals into the edits through FormShow. Every text change parses
 * the edits with a Read… function and enables OK only when parsing succeeds. OK parses again,
 * writes the globals and accepts, while Cancel rejects without writing. The class dialog works on
 * a copy, edit_, from which the grid is redrawn after each change, and it writes the copy back
 * only on OK.
 */
#include "app/SettingsDialogs.h"

#include "app/MainScreen.h"
#include "app/Screen.h"
#include "basics/Settings.h"
#include "platform/HelpTags.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <initializer_list>

namespace {

// Converts the text to std::string, the form the Read… parsers take.
std::string TextOf(const QLineEdit *edit)
{
    return edit->text().toStdString();
}

// Every control gets an object name and a help keyword, so F1 on it leads to its own topic.
QPushButton *NewButton(QWidget *parent, const char *name, const char *caption, const char *keyword)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    SetHelpKeyword(button, keyword);
    return button;
}

QLineEdit *NewEdit(QWidget *parent, const char *name, const char *keyword)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    SetHelpKeyword(edit, keyword);
    return edit;
}

// OK and Cancel in a row at the bottom, OK the default button.
QHBoxLayout *ButtonRow(std::initializer_list<QPushButton *> buttons)
{
    // The leading stretch pushes the buttons to the right edge, in the order given.
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton *button : buttons)
        row->addWidget(button);
    return row;
}

// A label before an edit and a unit after it.
QHBoxLayout *EditRow(QWidget *parent, const char *caption, QLineEdit *edit, const char *unit)
{
    // The buddy ties the label to the edit for keyboard focus. The label's stretch factor of 1
    // gives it the spare width, and a null unit adds no unit label.
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(caption, parent);
    label->setBuddy(edit);
    row->addWidget(label, 1);
    row->addWidget(edit);
    if (unit)
        row->addWidget(new QLabel(unit, parent));
    return row;
}

} // namespace

// ---- Error limits ----

TFormErrorLimits::TFormErrorLimits(QWidget *parent) : QDialog(parent)
{
    setWindowTitle("Error Limits");
    EditMaxRelativeError = NewEdit(this, "EditMaxRelativeError", "EL_MaximumRelativeError");
    EditMaxAbsoluteError = NewEdit(this, "EditMaxAbsoluteError", "EL_MaximumAbsoluteError");
    BitBtnOK = NewButton(this, "BitBtnOK", "OK", "EL_OK");
    BitBtnOK->setDefault(true);
    BitBtnCancel = NewButton(this, "BitBtnCancel", "Cancel", "EL_Cancel");
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Set the tolerance for small changes in routes", this));
    layout->addLayout(EditRow(this, "Maximum relative error", EditMaxRelativeError, "%"));
    layout->addLayout(EditRow(this, "Maximum absolute error", EditMaxAbsoluteError, "m"));
    layout->addLayout(ButtonRow({BitBtnOK, BitBtnCancel}));
    // textChanged fires on every keystroke, so OK is enabled or disabled as the user types.
    connect(EditMaxRelativeError, &QLineEdit::textChanged, this, &TFormErrorLimits::EditChange);
    connect(EditMaxAbsoluteError, &QLineEdit::textChanged, this, &TFormErrorLimits::EditChange);
    connect(BitBtnOK, &QPushButton::clicked, this, &TFormErrorLimits::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormErrorLimits::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example on restoring a minimised
    // window. Skipping it keeps the values being typed instead of reloading the globals over them.
    if (!event->spontaneous())
        FormShow();
}

void TFormErrorLimits::FormShow()
{
    // setText emits textChanged only when the text actually changes, so the explicit EditChange
    // call below still sets the OK state when the text is unchanged.
    EditMaxRelativeError->setText(QString::fromStdString(RelativeErrorText(MaxRelativeDistanceTolerance)));
    EditMaxAbsoluteError->setText(QString::number(MaxAbsoluteDistanceTolerance));
    EditChange();
}

void TFormErrorLimits::EditChange()
{
    BitBtnOK->setEnabled(ReadErrorLimits(TextOf(EditMaxRelativeError), TextOf(EditMaxAbsoluteError)).has_value());
}

void TFormErrorLimits::BitBtnOKClick()
{
    // The edits are parsed again rather than trusting the enabled state of OK; when parsing fails,
    // the dialog stays open and no global changes.
    const auto limits = ReadErrorLimits(TextOf(EditMaxRelativeError), TextOf(EditMaxAbsoluteError));
    if (!limits)
        return;
    // The relative limit is stored as the parser's relativeFraction, which RelativeErrorText turns
    // back into edit text on the next show.
    MaxRelativeDistanceTolerance = limits->relativeFraction;
    MaxAbsoluteDistanceTolerance = limits->absoluteMetres;
    accept();
}

// ---- Adjustment of recorded stop durations ----

TFormAdjustTDSA::TFormAdjustTDSA(QWidget *parent) : QDialog(parent)
{
    setWindowTitle("Adjust recorded stop duration");
    EditAdjustTDSA = NewEdit(this, "EditAdjustTDSA", "ARSD");
    BitBtnOK = NewButton(this, "BitBtnOK", "OK", "ARSD");
    BitBtnOK->setDefault(true);
    BitBtnCancel = NewButton(this, "BitBtnCancel", "Cancel", "ARSD");
    BitBtnHelp = NewButton(this, "BitBtnHelp", "Help", "ARSD");
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(EditRow(this, "Adjust recorded stop duration by", EditAdjustTDSA, "s"));
    layout->addLayout(ButtonRow({BitBtnOK, BitBtnCancel, BitBtnHelp}));
    connect(EditAdjustTDSA, &QLineEdit::textChanged, this, &TFormAdjustTDSA::EditAdjustTDSAChange);
    connect(BitBtnOK, &QPushButton::clicked, this, &TFormAdjustTDSA::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtnHelp, &QPushButton::clicked, this, &TFormAdjustTDSA::BitBtnHelpClick);
}

void TFormAdjustTDSA::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFormAdjustTDSA::FormShow()
{
    EditAdjustTDSA->setText(QString::number(AdjustTDSA));
    EditAdjustTDSAChange();
}

void TFormAdjustTDSA::EditAdjustTDSAChange()
{
    BitBtnOK->setEnabled(ReadNonNegativeWholeNumber(TextOf(EditAdjustTDSA)).has_value());
}

void TFormAdjustTDSA::BitBtnOKClick()
{
    const auto seconds = ReadNonNegativeWholeNumber(TextOf(EditAdjustTDSA));
    if (!seconds)
        return;
    // Only a value accepted by ReadNonNegativeWholeNumber reaches the global.
    AdjustTDSA = *seconds;
    accept();
}

void TFormAdjustTDSA::BitBtnHelpClick()
{
    // Help goes through the main window, so it does nothing before that window exists or after it
    // is destroyed.
    if (FormMain)
        FormMain->FormHelp(QStringLiteral("ARSD"));
}

// ---- Font size in graphs ----

TFormSetGraphFontSize::TFormSetGraphFontSize(QWidget *parent) : QDialog(parent)
{
    setWindowTitle("Set font size in graphs");
    LabeledEditSize = NewEdit(this, "LabeledEditSize", "SFSIG_Edit");
    BitBtnOK = NewButton(this, "BitBtnOK", "OK", "SFSIG_OK");
    BitBtnOK->setDefault(true);
    BitBtnCancel = NewButton(this, "BitBtnCancel", "Cancel", "SFSIG_Cancel");
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(EditRow(this, "Maximum font size for graphs:", LabeledEditSize, nullptr));
    layout->addLayout(ButtonRow({BitBtnOK, BitBtnCancel}));
    connect(LabeledEditSize, &QLineEdit::textChanged, this, &TFormSetGraphFontSize::LabeledEditSizeChange);
    connect(BitBtnOK, &QPushButton::clicked, this, &TFormSetGraphFontSize::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormSetGraphFontSize::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFormSetGraphFontSize::FormShow()
{
    LabeledEditSize->setText(QString::number(GraphFontSize));
    LabeledEditSizeChange();
    // Focus is set after the text is loaded, so the user can type a new size at once.
    LabeledEditSize->setFocus();
}

void TFormSetGraphFontSize::LabeledEditSizeChange()
{
    BitBtnOK->setEnabled(ReadGraphFontSize(TextOf(LabeledEditSize)).has_value());
}

void TFormSetGraphFontSize::BitBtnOKClick()
{
    const auto size = ReadGraphFontSize(TextOf(LabeledEditSize));
    if (!size)
        return;
    GraphFontSize = *size;
    accept();
}

// ---- Size of graph windows ----

TFormGraphWindowSize::TFormGraphWindowSize(QWidget *parent) : QDialog(parent)
{
    setWindowTitle("How to open new graph windows");
    LabeledEditDefaultWidth = NewEdit(this, "LabeledEditDefaultWidth", "HTONGW_Width");
    LabeledEditDefaultHeight = NewEdit(this, "LabeledEditDefaultHeight", "HTONGW_Height");
    CheckBoxStartMaximized = new QCheckBox("Open graph windows maximized", this);
    CheckBoxStartMaximized->setObjectName("CheckBoxStartMaximized");
    SetHelpKeyword(CheckBoxStartMaximized, "HTONGW_State");
    BitBtnOK = NewButton(this, "BitBtnOK", "OK", "HTONGW_OK");
    BitBtnOK->setDefault(true);
    BitBtnCancel = NewButton(this, "BitBtnCancel", "Cancel", "HTONGW_Cancel");
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(EditRow(this, "Initial width of graph windows (pixels):", LabeledEditDefaultWidth, nullptr));
    layout->addLayout(EditRow(this, "Initial height of graph windows (pixels):", LabeledEditDefaultHeight, nullptr));
    layout->addWidget(CheckBoxStartMaximized);
    layout->addLayout(ButtonRow({BitBtnOK, BitBtnCancel}));
    connect(LabeledEditDefaultWidth, &QLineEdit::textChanged, this, &TFormGraphWindowSize::DefaultChange);
    connect(LabeledEditDefaultHeight, &QLineEdit::textChanged, this, &TFormGraphWindowSize::DefaultChange);
    connect(BitBtnOK, &QPushButton::clicked, this, &TFormGraphWindowSize::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormGraphWindowSize::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFormGraphWindowSize::FormShow()
{
    LabeledEditDefaultWidth->setText(QString::number(GraphWinWidth));
    LabeledEditDefaultHeight->setText(QString::number(GraphWinHeight));
    CheckBoxStartMaximized->setChecked(GraphWinMaximized);
    DefaultChange();
    LabeledEditDefaultWidth->setFocus();
}

void TFormGraphWindowSize::DefaultChange()
{
    BitBtnOK->setEnabled(
        ReadGraphWindowSize(TextOf(LabeledEditDefaultWidth), TextOf(LabeledEditDefaultHeight)).has_value());
}

void TFormGraphWindowSize::BitBtnOKClick()
{
    const auto size = ReadGraphWindowSize(TextOf(LabeledEditDefaultWidth), TextOf(LabeledEditDefaultHeight));
    if (!size)
        return;
    GraphWinWidth = size->width;
    GraphWinHeight = size->height;
    // The check box needs no validation and is only stored together with a valid width and height.
    GraphWinMaximized = CheckBoxStartMaximized->isChecked();
    accept();
}

// ---- Punctuality-deviation classes ----

namespace {

// Class i is shown at row i + 2; for example, bound index 0 sits at row 2.
constexpr int CLASS_HEADING_ROWS = 2; // the headings and the open class below the first bound

// Only ItemIsEnabled is set, so the cell can be neither selected nor edited.
QTableWidgetItem *FixedCell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

} // namespace

TFormEditPunctualityClasses::TFormEditPunctualityClasses(QWidget *parent) : QDialog(parent)
{
    setWindowTitle("Punctuality deviation classes");
    StringGridClasses = new QTableWidget(this);
    StringGridClasses->setObjectName("StringGridClasses");
    SetHelpKeyword(StringGridClasses, "PDC");
    StringGridClasses->setColumnCount(2);
    StringGridClasses->horizontalHeader()->hide();
    StringGridClasses->verticalHeader()->hide();
    StringGridClasses->setColumnWidth(0, 48);
    StringGridClasses->setColumnWidth(1, 120);
    // Every edit trigger is enabled, yet only the bound cells can be edited, since all other cells
    // are built by FixedCell.
    StringGridClasses->setEditTriggers(QAbstractItemView::AllEditTriggers);
    BitBtnInsertClass = NewButton(this, "BitBtnInsertClass", "Insert class", "PDC_InsertClass");
    BitBtnDeleteClass = NewButton(this, "BitBtnDeleteClass", "Delete class", "PDC_DeleteClass");
    BitBtnSortClasses = NewButton(this, "BitBtnSortClasses", "Sort class boundaries", "PDC_SortClassBoundaries");
    BitBtnOK = NewButton(this, "BitBtnOK", "OK", "PDC_OK");
    BitBtnCancel = NewButton(this, "BitBtnCancel", "Cancel", "PDC_Cancel");
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName("StatusBar");
    StatusBar->setSizeGripEnabled(false);

    auto *buttons = new QVBoxLayout;
    for (QPushButton *button : {BitBtnInsertClass, BitBtnDeleteClass, BitBtnSortClasses})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *top = new QHBoxLayout;
    top->addWidget(StringGridClasses, 1);
    top->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(StatusBar);
    resize(360, 320);

    connect(StringGridClasses, &QTableWidget::cellChanged, this,
            &TFormEditPunctualityClasses::StringGridClassesSetEditText);
    connect(BitBtnInsertClass, &QPushButton::clicked, this, &TFormEditPunctualityClasses::BitBtnInsertClassClick);
    connect(BitBtnDeleteClass, &QPushButton::clicked, this, &TFormEditPunctualityClasses::BitBtnDeleteClassClick);
    connect(BitBtnSortClasses, &QPushButton::clicked, this, &TFormEditPunctualityClasses::BitBtnSortClassesClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &TFormEditPunctualityClasses::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormEditPunctualityClasses::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFormEditPunctualityClasses::FormShow()
{
    // The dialog edits a copy, so PuncDevClasses stays unchanged until OK, and Cancel simply
    // discards the copy.
    edit_ = PunctualityClassEdit(PuncDevClasses);
    FillGrid();
    CheckClasses();
}

void TFormEditPunctualityClasses::FillGrid()
{
    // setItem emits cellChanged; without the blocker, filling the grid would call
    // StringGridClassesSetEditText and write every bound back into edit_ during the fill.
    const QSignalBlocker blocker(StringGridClasses);
    const auto &bounds = edit_.Bounds();
    // The grid always has two fixed rows, plus one row per bound.
    StringGridClasses->setRowCount(CLASS_HEADING_ROWS + static_cast<int>(bounds.size()));
    StringGridClasses->setItem(0, 0, FixedCell("Class"));
    StringGridClasses->setItem(0, 1, FixedCell("Lower bound (s)"));
    StringGridClasses->setItem(1, 0, FixedCell(""));
    StringGridClasses->setItem(1, 1, FixedCell("- Infinity"));
    for (std::size_t i = 0; i < bounds.size(); i++) {
        const int row = CLASS_HEADING_ROWS + static_cast<int>(i);
        StringGridClasses->setItem(row, 0, FixedCell(QString::number(i)));
        StringGridClasses->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(bounds[i])));
    }
}

int TFormEditPunctualityClasses::CurrentClass() const
{
    // For example, row 4 gives class 2, while a heading row, or no current row (-1), gives -1.
    const int row = StringGridClasses->currentRow();
    return row >= CLASS_HEADING_ROWS ? row - CLASS_HEADING_ROWS : -1;
}

void TFormEditPunctualityClasses::StringGridClassesSetEditText(int row, int column)
{
    // Heading rows and the class-number column are not edits of a bound.
    if (row < CLASS_HEADING_ROWS || column != 1)
        return;
    // The row minus the heading rows is the bound's index in edit_; the check runs again after
    // every edit.
    edit_.SetBound(static_cast<std::size_t>(row - CLASS_HEADING_ROWS),
                   StringGridClasses->item(row, column)->text().toStdString());
    CheckClasses();
}

void TFormEditPunctualityClasses::CheckClasses()
{
    const PunctualityClassEdit::Check check = edit_.Checked();
    BitBtnOK->setEnabled(check.okEnabled);
    BitBtnSortClasses->setEnabled(check.sortEnabled);
    BitBtnDeleteClass->setEnabled(check.deleteEnabled);
    StatusBar->showMessage(QString::fromStdString(check.status));
}

void TFormEditPunctualityClasses::BitBtnInsertClassClick()
{
    const int current = CurrentClass();
    if (current < 0)
        return;
    // Insertion shifts the rows below it, so the grid is rebuilt from edit_ rather than patched.
    edit_.Insert(static_cast<std::size_t>(current));
    FillGrid();
    CheckClasses();
}

void TFormEditPunctualityClasses::BitBtnDeleteClassClick()
{
    const int current = CurrentClass();
    if (current < 0)
        return;
    edit_.Delete(static_cast<std::size_t>(current));
    FillGrid();
    CheckClasses();
}

void TFormEditPunctualityClasses::BitBtnSortClassesClick()
{
    edit_.Sort();
    FillGrid();
    CheckClasses();
}

void TFormEditPunctualityClasses::BitBtnOKClick()
{
    // When Accepted() yields no bounds, the dialog stays open and PuncDevClasses keeps its old
    // value.
    const auto bounds = edit_.Accepted();
    if (!bounds)
        return;
    PuncDevClasses = *bounds;
    accept();
}
