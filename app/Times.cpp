// The departure-time popup.
#include "app/Times.h"

#include "basics/SelectionState.h"
#include "basics/TimeText.h"
#include "platform/HelpTags.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

// Qt::Popup makes the dialog close when the user clicks outside it.
TFormTimes::TFormTimes(QWidget *parent) : QDialog(parent, Qt::Popup)
{
    setObjectName("FormTimes");
    setWindowTitle("Departure times");

    auto *group = new QGroupBox("Edit the departure time range", this);
    group->setObjectName("GroupBox");
    auto *labelEarliest = new QLabel("Earliest:", group);
    labelEarliest->setObjectName("LabelEarliest");
    auto *labelLatest = new QLabel("Latest:", group);
    labelLatest->setObjectName("LabelLatest");
    // These starting texts are replaced by the resets in showEvent on every show.
    EditEarliest_ = new QLineEdit("00:00", group);
    EditEarliest_->setObjectName("EditEarliest");
    EditLatest_ = new QLineEdit("30:00", group);
    EditLatest_->setObjectName("EditLatest");
    BitBtnResetEarliest_ = new QPushButton("Reset", group);
    BitBtnResetEarliest_->setObjectName("BitBtnResetEarliest");
    BitBtnResetLatest_ = new QPushButton("Reset", group);
    BitBtnResetLatest_->setObjectName("BitBtnResetLatest");
    BitBtnOK_ = new QPushButton("OK", this);
    BitBtnOK_->setObjectName("BitBtnOK");
    BitBtnOK_->setDefault(true);
    for (QWidget *control : std::initializer_list<QWidget *>{group, labelEarliest, labelLatest, EditEarliest_,
                                                             EditLatest_, BitBtnResetEarliest_,
                                                             BitBtnResetLatest_, BitBtnOK_})
        SetHelpKeyword(control, "DT");
    // Resets never take the focus away from the edits.
    BitBtnResetEarliest_->setAutoDefault(false);
    BitBtnResetLatest_->setAutoDefault(false);

    auto *grid = new QGridLayout(group);
    grid->addWidget(labelEarliest, 0, 0);
    grid->addWidget(EditEarliest_, 0, 1);
    grid->addWidget(BitBtnResetEarliest_, 0, 2);
    grid->addWidget(labelLatest, 1, 0);
    grid->addWidget(EditLatest_, 1, 1);
    grid->addWidget(BitBtnResetLatest_, 1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(BitBtnOK_, 0, Qt::AlignHCenter);
    // The dialog takes the layout's fixed size, so frameGeometry in showEvent already has its
    // final size for the screen-edge clamp.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(EditEarliest_, &QLineEdit::textChanged, this, &TFormTimes::EditChange);
    connect(EditLatest_, &QLineEdit::textChanged, this, &TFormTimes::EditChange);
    connect(BitBtnResetEarliest_, &QPushButton::clicked, this, &TFormTimes::BitBtnResetEarliestClick);
    connect(BitBtnResetLatest_, &QPushButton::clicked, this, &TFormTimes::BitBtnResetLatestClick);
    connect(BitBtnOK_, &QPushButton::clicked, this, &TFormTimes::BitBtnOKClick);
    // Gives OK its state from the starting texts before the first show.
    EditChange();
}

// Without an anchor the popup is not moved when shown.
void TFormTimes::SetAnchor(QWidget *earliestTimeButton)
{
    anchor_ = earliestTimeButton;
}

void TFormTimes::ResetEdit(QLineEdit *edit, std::int32_t &edited, std::int32_t bound)
{
    // The value is set first, so that EditChange, reached through textChanged or called directly,
    // sees the reset bound.
    edited = bound;
    const QString text = QString::fromStdString(IntToTime(TIME_AS_HHMM, bound));
    if (edit->text() == text)
        EditChange(); // the text stays, but the value may have changed
    else
        edit->setText(text);
}

void TFormTimes::BitBtnResetEarliestClick()
{
    ResetEdit(EditEarliest_, edit_.EditedEarliest, EarliestDeparture);
}

void TFormTimes::BitBtnResetLatestClick()
{
    ResetEdit(EditLatest_, edit_.EditedLatest, LatestDeparture);
}

void TFormTimes::EditChange()
{
    BitBtnOK_->setEnabled(false);
    // Both texts go to Change together, so a valid earliest time can still leave OK disabled when
    // the pair as a whole fails.
    BitBtnOK_->setEnabled(edit_.Change(EditEarliest_->text().toStdString(), EditLatest_->text().toStdString()));
}

void TFormTimes::BitBtnOKClick()
{
    // OK is only enabled for a valid pair; a click that slipped through
    // (a keyboard default) must not hand on one out of order.
    if (!edit_.Change(EditEarliest_->text().toStdString(), EditLatest_->text().toStdString()))
        return;
    // Emits the values edit_ holds after the check above.
    emit TimeRangeAccepted(edit_.EditedEarliest, edit_.EditedLatest);
    accept();
}

void TFormTimes::showEvent(QShowEvent *event)
{
    layout()->activate(); // the edit needs its place before the popup is placed
    if (anchor_) {
        // The earliest-time edit lies over the anchor button.
        const QPoint corner = anchor_->mapToGlobal(QPoint(0, 0));
        const QPoint edit = EditEarliest_->mapTo(this, QPoint(0, 0));
        // The popup's corner is placed so that the edit's corner meets the anchor's, one pixel
        // left and down. Example: anchor at (400, 300) and edit at (12, 30) inside the popup give
        // (387, 271).
        QPoint place(corner.x() - edit.x() - 1, corner.y() - edit.y() + 1);
        // Near the bottom or the right edge it moves up or left, whole on the screen.
        if (const QScreen *screen = anchor_->screen()) {
            const QRect area = screen->availableGeometry();
            const QSize size = frameGeometry().size();
            // right() is left + width - 1, hence the +1. Example: an area 1920 wide from 0 and a
            // popup 300 wide allow x up to 1620. If the popup is wider than the area, max wins and
            // it starts at the left edge.
            place.setX(std::max(area.left(), std::min(place.x(), area.right() + 1 - size.width())));
            place.setY(std::max(area.top(), std::min(place.y(), area.bottom() + 1 - size.height())));
        }
        move(place);
    }
    // Each show starts again from EarliestDeparture and LatestDeparture, dropping any text typed
    // earlier but not accepted.
    BitBtnResetEarliestClick();
    BitBtnResetLatestClick();
    QDialog::showEvent(event);
}
