/*
 * Builds a small dialog for entering two coordinates: two labelled edits above a right-aligned
 * OK/Cancel row, with every control sharing one help keyword. Each text change in either edit runs
 * EditChange, which parses both edits through NumberOf and enables OK only when both give a
 * number. X() and Y() parse the current text on each call. showEvent empties the edits before each
 * showing.
 */
#include "analysis/EnterCoordinates.h"

#include "graphs/Statistics.h"
#include "platform/HelpTags.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr const char *HELP_KEYWORD = "EC";

// CellToDouble gives no value for text it cannot read as a number; that is what keeps OK disabled.
std::optional<double> NumberOf(const QLineEdit *edit)
{
    // Numbers in the C locale, as "map.ini" keeps them.
    return CellToDouble(edit->text().toStdString());
}

} // namespace

TFormEnterCoordinates::TFormEnterCoordinates(QWidget *parent) : QDialog(parent)
{
    setObjectName("FormEnterCoordinates");
    setWindowTitle("Enter coordinates");
    SetHelpKeyword(this, HELP_KEYWORD);
    auto *grid = new QGridLayout(this);
    LabelX = new QLabel("X: ", this);
    LabelX->setObjectName("LabelX");
    LabeledEditX = new QLineEdit(this);
    LabeledEditX->setObjectName("LabeledEditX");
    LabelY = new QLabel("Y: ", this);
    LabelY->setObjectName("LabelY");
    LabeledEditY = new QLineEdit(this);
    LabeledEditY->setObjectName("LabeledEditY");
    LabelX->setBuddy(LabeledEditX);
    LabelY->setBuddy(LabeledEditY);
    grid->addWidget(LabelX, 0, 0);
    grid->addWidget(LabeledEditX, 0, 1);
    grid->addWidget(LabelY, 1, 0);
    grid->addWidget(LabeledEditY, 1, 1);
    auto *buttons = new QHBoxLayout;
    BitBtnOK = new QPushButton("OK", this);
    BitBtnOK->setObjectName("BitBtnOK");
    // As the default button, OK is the one Enter presses.
    BitBtnOK->setDefault(true);
    BitBtnCancel = new QPushButton("Cancel", this);
    BitBtnCancel->setObjectName("BitBtnCancel");
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    for (QWidget *control : {static_cast<QWidget *>(LabelX), static_cast<QWidget *>(LabelY),
                             static_cast<QWidget *>(LabeledEditX), static_cast<QWidget *>(LabeledEditY),
                             static_cast<QWidget *>(BitBtnOK), static_cast<QWidget *>(BitBtnCancel)})
        SetHelpKeyword(control, HELP_KEYWORD);
    connect(LabeledEditX, &QLineEdit::textChanged, this, &TFormEnterCoordinates::EditChange);
    connect(LabeledEditY, &QLineEdit::textChanged, this, &TFormEnterCoordinates::EditChange);
    connect(BitBtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Sets OK's state to match the edits as they are at construction.
    EditChange();
}

std::optional<double> TFormEnterCoordinates::X() const
{
    return NumberOf(LabeledEditX);
}

std::optional<double> TFormEnterCoordinates::Y() const
{
    return NumberOf(LabeledEditY);
}

void TFormEnterCoordinates::EditChange()
{
    BitBtnOK->setEnabled(X().has_value() && Y().has_value());
}

void TFormEnterCoordinates::showEvent(QShowEvent *event)
{
    // Clearing an edit that is already empty emits no textChanged, so EditChange is called
    // explicitly after both are cleared. Focus then goes to X so typing can start at once.
    LabeledEditX->clear();
    LabeledEditY->clear();
    EditChange();
    LabeledEditX->setFocus();
    QDialog::showEvent(event);
}
