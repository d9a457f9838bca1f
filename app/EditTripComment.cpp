// The trip-comment editor.
#include "app/EditTripComment.h"

#include "app/DayView.h"
#include "platform/HelpTags.h"
#include "platform/TextCodec.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Name of the dynamic property on a comment button that holds the comment itself. The caption
// cannot serve as the comment, because its "&" characters are doubled.
constexpr const char *COMMENT_PROPERTY = "Comment";

} // namespace

QString CommentOfButton(const QPushButton *button)
{
    // A null button gives an empty comment.
    return button ? button->property(COMMENT_PROPERTY).toString() : QString();
}

void SetCommentOfButton(QPushButton *button, const QString &comment)
{
    if (!button)
        return;
    button->setProperty(COMMENT_PROPERTY, comment);
    QString caption = comment;
    // Only the caption is escaped. The comment "A&B" is stored as "A&B" and captioned "A&&B",
    // which Qt draws as "A&B" with no underlined shortcut.
    button->setText(caption.replace('&', "&&"));
}

TFormEditTripComment::TFormEditTripComment(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName("FormEditTripComment");
    setWindowTitle("Edit trip comment");
    GroupBox = new QGroupBox("Change the trip comment", this);
    GroupBox->setObjectName("GroupBox");
    EditComment = new QLineEdit(GroupBox);
    EditComment->setObjectName("EditComment");
    EditComment->setMinimumWidth(240);
    BitBtnOK = new QPushButton("OK", GroupBox);
    BitBtnOK->setObjectName("BitBtnOK");
    BitBtnOK->setDefault(true);
    BitBtnCancel = new QPushButton("Cancel", GroupBox);
    BitBtnCancel->setObjectName("BitBtnCancel");
    for (QWidget *control : std::initializer_list<QWidget *>{this, GroupBox, EditComment, BitBtnOK, BitBtnCancel})
        SetHelpKeyword(control, "Main_TripFlagCommentEditButton");

    auto *row = new QHBoxLayout(GroupBox);
    row->addWidget(EditComment, 1);
    row->addWidget(BitBtnOK);
    row->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(GroupBox);
    // With a fixed size the window takes its layout's size hint, so adjustSize in FormShow gives
    // the final size before the window is placed.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(EditComment, &QLineEdit::textChanged, this, &TFormEditTripComment::EditCommentChange);
    connect(BitBtnOK, &QPushButton::clicked, this, &TFormEditTripComment::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormEditTripComment::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system (for example, restoring a minimised window).
    // Only a show asked for by the program places the window and reloads the comment, so edits in
    // progress are kept.
    if (!event->spontaneous())
        FormShow();
}

void TFormEditTripComment::FormShow()
{
    // Without a button (none set, or destroyed, which clears the QPointer) the window opens where
    // it is, with the previous text.
    if (!Button)
        return;
    // The edit box lies exactly over the button.
    adjustSize();
    const QPoint buttonTopLeft = Button->mapToGlobal(QPoint(0, 0));
    const QPoint editTopLeft = EditComment->mapTo(this, QPoint(0, 0));
    // The edit box's offset inside the window is subtracted, so that the box, not the window's
    // corner, lands on the button's top-left corner, shifted by one pixel in each direction.
    move(buttonTopLeft.x() - editTopLeft.x() - 1, buttonTopLeft.y() - editTopLeft.y() + 1);
    // Setting the text runs EditCommentChange, so a stored comment that is too long is cut here
    // too.
    EditComment->setText(CommentOfButton(Button));
    EditComment->selectAll();
    EditComment->setFocus();
}

void TFormEditTripComment::BitBtnOKClick()
{
    // A null button leaves the comment unchanged, yet the dialog is still accepted.
    SetCommentOfButton(Button, EditComment->text());
    accept();
}

void TFormEditTripComment::EditCommentChange()
{
    const QString text = EditComment->text();
    const QString fitted = FitTextToBytes(text, TRIP_COMMENT_BYTES);
    // Equal length means nothing was cut.
    if (fitted.size() == text.size())
        return;
    QApplication::beep();
    const qsizetype limit = fitted.size();
    // The cursor or the selection start is kept, clamped to the cut text. With 30 characters left,
    // a cursor at 33 moves to 30. A 5-character selection starting at 28 keeps 2 characters,
    // because its length is clamped to limit - start.
    const qsizetype start = std::min<qsizetype>(EditComment->selectionStart() < 0 ? EditComment->cursorPosition()
                                                                                 : EditComment->selectionStart(),
                                                limit);
    const qsizetype length = std::min<qsizetype>(EditComment->selectedText().size(), limit - start);
    // Blocking the signal stops setText from running this slot again.
    const QSignalBlocker block(EditComment);
    EditComment->setText(fitted);
    if (length > 0)
        EditComment->setSelection(static_cast<int>(start), static_cast<int>(length));
    else
        EditComment->setCursorPosition(static_cast<int>(start));
}
