/*
 * Turns a MessageBoxRequest into a modal QMessageBox and maps the button pressed back to an
 * ANSWER_* value. BuildMessageBox takes the buttons and icon from the request's flags through
 * ButtonsOf and IconOf, and marks as default the button whose AnswerOfButton equals DefaultAnswer.
 * QtMessageSink::Show builds the box, runs it under an arrow cursor, and maps the clicked button
 * back. When no standard button gave an answer, it returns the answer of the button set's escape
 * button.
 */
#include "platform/QtMessageSink.h"

#include "platform/TextCodec.h"
#include "platform/WaitCursor.h"

#include <vector>

namespace {

std::vector<QMessageBox::StandardButton> ButtonsOf(int flags)
{
    // Only the button bits count; any value not listed here gets the single Ok button.
    switch (flags & BOX_BUTTONMASK) {
    case BOX_OKCANCEL:
        return {QMessageBox::Ok, QMessageBox::Cancel};
    case BOX_YESNOCANCEL:
        return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    case BOX_YESNO:
        return {QMessageBox::Yes, QMessageBox::No};
    default:
        return {QMessageBox::Ok};
    }
}

QMessageBox::Icon IconOf(int flags)
{
    // Only the icon bits count; a value not listed gives a box without an icon.
    switch (flags & BOX_ICONMASK) {
    case BOX_ICONERROR:
        return QMessageBox::Critical;
    case BOX_ICONQUESTION:
        return QMessageBox::Question;
    case BOX_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case BOX_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

int AnswerOfButton(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok:
        return ANSWER_OK;
    case QMessageBox::Cancel:
        return ANSWER_CANCEL;
    case QMessageBox::Yes:
        return ANSWER_YES;
    case QMessageBox::No:
        return ANSWER_NO;
    default:
        // 0 means no answer: Show treats it as the box closed without a button.
        return 0;
    }
}

std::unique_ptr<QMessageBox> BuildMessageBox(const MessageBoxRequest &box)
{
    auto messageBox = std::make_unique<QMessageBox>();
    messageBox->setWindowTitle(DecodeText(box.caption));
    // Messages carry names and paths from files: never interpret them as markup.
    messageBox->setTextFormat(Qt::PlainText);
    messageBox->setText(DecodeText(box.text));
    messageBox->setIcon(IconOf(box.flags));
    const std::vector<QMessageBox::StandardButton> buttons = ButtonsOf(box.flags);
    // The buttons are joined into one flags value, because setStandardButtons takes them all in
    // one call.
    QMessageBox::StandardButtons set;
    for (QMessageBox::StandardButton button : buttons)
        set |= button;
    messageBox->setStandardButtons(set);
    // When no listed button maps to DefaultAnswer's value, no default button is set here.
    for (QMessageBox::StandardButton button : buttons) {
        if (AnswerOfButton(button) == DefaultAnswer(box.flags))
            messageBox->setDefaultButton(button);
    }
    return messageBox;
}

int QtMessageSink::Show(const MessageBoxRequest &box)
{
    std::unique_ptr<QMessageBox> messageBox = BuildMessageBox(box);
    // Held through exec, so that a wait cursor shown by a caller does not hang over the question;
    // it is restored when the box closes.
    ArrowCursorWhileAsking arrow;
    messageBox->exec();
    QAbstractButton *clicked = messageBox->clickedButton();
    // clickedButton is null when no button was clicked, and a button outside the standard set maps
    // to 0.
    int answer = clicked ? AnswerOfButton(messageBox->standardButton(clicked)) : 0;
    if (answer != 0)
        return answer;
    // Closed without a button: the answer of its escape button.
    const int buttons = box.flags & BOX_BUTTONMASK;
    // Example: a YES/NO/CANCEL box answers ANSWER_CANCEL here, a YES/NO box ANSWER_NO, and any
    // other ANSWER_OK.
    if (buttons == BOX_OKCANCEL || buttons == BOX_YESNOCANCEL)
        return ANSWER_CANCEL;
    return buttons == BOX_YESNO ? ANSWER_NO : ANSWER_OK;
}
