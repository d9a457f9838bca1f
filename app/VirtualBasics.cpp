/*
 * Builds the "Create new virtual route" dialog: five line edits in a form layout above OK and
 * Cancel, all under the same help keyword. Each text change runs CheckVirtualBasics on Input() and
 * enables OK only when it reports no fault. Pressing OK checks again before accepting. A show
 * requested by the program resets the fields to their presets and recomputes OK. Input() turns the
 * directory into file-system bytes and the three name texts into bytes through EncodeText.
 */
#include "app/VirtualBasics.h"

#include "basics/SelectionState.h"
#include "platform/HelpTags.h"
#include "platform/TextCodec.h"

#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

constexpr const char *HELP_KEYWORD = "CNVR";

QLineEdit *NewEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    SetHelpKeyword(edit, HELP_KEYWORD);
    return edit;
}

QPushButton *NewButton(QWidget *parent, const char *name, const char *caption, const char *hint)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    SetHelpKeyword(button, HELP_KEYWORD);
    return button;
}

} // namespace

TFormVirtualBasics::TFormVirtualBasics(QWidget *parent) : QDialog(parent)
{
    setWindowTitle("Create new virtual route");
    SetHelpKeyword(this, HELP_KEYWORD);
    EditDirectory = NewEdit(this, "EditDirectory");
    EditCompanyName = NewEdit(this, "EditCompanyName");
    EditLine = NewEdit(this, "EditLine");
    EditRoute = NewEdit(this, "EditRoute");
    EditNumberOfStops = NewEdit(this, "EditNumberOfStops");
    EditDirectory->setMinimumWidth(360);
    BitBtnOK = NewButton(this, "BitBtnOK", "OK",
                         "Write the virtual route description file and open the window for adding member routes");
    // Enter in any of the edits presses this default button.
    BitBtnOK->setDefault(true);
    BitBtnCancel = NewButton(this, "BitBtnCancel", "Cancel", "Close this window and discard all editing");

    auto *form = new QFormLayout;
    form->addRow("Directory", EditDirectory);
    form->addRow("Company name:", EditCompanyName);
    form->addRow("Line:", EditLine);
    form->addRow("Route:", EditRoute);
    form->addRow("Number of stops:", EditNumberOfStops);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    for (QLineEdit *edit : {EditDirectory, EditCompanyName, EditLine, EditRoute, EditNumberOfStops})
        connect(edit, &QLineEdit::textChanged, this, &TFormVirtualBasics::EditChange);
    connect(BitBtnOK, &QPushButton::clicked, this, [this] {
        // The check runs again here instead of relying on the button's enabled state, so accept()
        // only follows input that is valid at this moment.
        if (CheckVirtualBasics(Input()) == VirtualBasicsFault::None)
            accept();
    });
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormVirtualBasics::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised dialog;
    // only a show the program asks for resets the fields, so restoring keeps what was typed.
    if (!event->spontaneous())
        FormShow();
}

void TFormVirtualBasics::FormShow()
{
    // decodeName turns the file-system bytes of the path back into text, the reverse of encodeName
    // in Input().
    EditDirectory->setText(QFile::decodeName(QByteArray::fromStdString(CompanyDirectory.string())));
    EditCompanyName->clear();
    EditLine->clear();
    EditRoute->clear();
    EditNumberOfStops->setText("10");
    // Setting a text to what it already holds emits no textChanged, so OK is recomputed explicitly
    // here.
    EditChange();
    // Focus starts on the company name because the directory is already preset.
    EditCompanyName->setFocus();
}

VirtualBasicsInput TFormVirtualBasics::Input() const
{
    VirtualBasicsInput input;
    input.directory = QFile::encodeName(EditDirectory->text()).toStdString();
    input.companyName = EncodeText(EditCompanyName->text());
    input.line = EncodeText(EditLine->text());
    input.route = EncodeText(EditRoute->text());
    // The number of stops needs no text encoding: VirtualBasicsStops reads it as a plain integer.
    input.numberOfStops = EditNumberOfStops->text().toStdString();
    return input;
}

void TFormVirtualBasics::EditChange()
{
    BitBtnOK->setEnabled(CheckVirtualBasics(Input()) == VirtualBasicsFault::None);
}
