// The program's message boxes: what they show and the answer of the button pressed.
#include "platform/QtMessageSink.h"
#include "platform/TextCodec.h"
#include "platform/WaitCursor.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QTimer>

#include <functional>
#include <optional>

namespace {

// Presses a button of the next message box once it is shown.
void PressWhenShown(QMessageBox::StandardButton button)
{
    // A zero-delay timer fires once the event loop turns, which happens inside the box's modal
    // loop, so the box is up by then.
    QTimer::singleShot(0, [button] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box && box->isVisible()) {
                // For NoButton, or a button the box lacks, the box is rejected as if closed by its
                // window's close button.
                if (QAbstractButton *pressed = box->button(button))
                    pressed->click();
                else
                    box->reject();
                // Only the first visible box is answered.
                return;
            }
        }
        // Records a failure when the timer finds no visible message box.
        ADD_FAILURE() << "no message box shown";
    });
}

// Fills the four fields these tests set; everything else keeps its default.
MessageBoxRequest Request(int level, int flags, const char *caption, const char *text)
{
    MessageBoxRequest box;
    box.level = level;
    box.flags = flags;
    box.caption = caption;
    box.text = text;
    return box;
}

// Each flag combination must give the matching Qt icon, standard buttons and default button.
// BOX_DEFBUTTON2 moves the default to the second button, which is No on a yes/no box.
TEST(QtMessageSink, BoxShowsCaptionTextIconAndButtons)
{
    struct Case {
        const char *name;
        int flags;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
    };
    const Case cases[] = {
        {"exclamation ok", BOX_ICONEXCLAMATION | BOX_OK, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},
        {"ok cancel", BOX_ICONEXCLAMATION | BOX_OKCANCEL, QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel,
         QMessageBox::Ok},
        {"question yes no cancel", BOX_ICONQUESTION | BOX_YESNOCANCEL, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes},
        {"yes no, no by default", BOX_ICONQUESTION | BOX_YESNO | BOX_DEFBUTTON2, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
        {"information", BOX_ICONINFORMATION | BOX_OK, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok},
        {"error", BOX_ICONERROR | BOX_OK, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok},
        {"no icon", BOX_OK, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto box = BuildMessageBox(Request(PROCESSING_ERROR, c.flags, "Processing Error in qdb_load",
                                           "<b>not markup</b> in file a.qdb"));
        EXPECT_EQ(box->windowTitle(), "Processing Error in qdb_load");
        EXPECT_EQ(box->text(), "<b>not markup</b> in file a.qdb");
        // Plain text, so markup in messages or file names is shown as typed.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->icon(), c.icon);
        EXPECT_EQ(box->standardButtons(), c.buttons);
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->standardButton(box->defaultButton()), c.defaultButton);
        // The box is built without a parent window.
        EXPECT_EQ(box->parent(), nullptr);
    }
}

// Each button maps to its ANSWER_ value. A box closed without any button answers ANSWER_CANCEL,
// even when it has Yes and No.
TEST(QtMessageSink, ReturnsTheButtonPressed)
{
    struct Case {
        const char *name;
        int flags;
        QMessageBox::StandardButton press;
        int answer;
    };
    const Case cases[] = {
        {"ok", BOX_OK, QMessageBox::Ok, ANSWER_OK},
        {"cancel", BOX_OKCANCEL, QMessageBox::Cancel, ANSWER_CANCEL},
        {"yes", BOX_YESNOCANCEL, QMessageBox::Yes, ANSWER_YES},
        {"no", BOX_YESNO, QMessageBox::No, ANSWER_NO},
        {"closed without a button", BOX_YESNOCANCEL, QMessageBox::NoButton, ANSWER_CANCEL},
    };
    QtMessageSink sink;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The press is queued before Show because Show does not return until the box is answered.
        PressWhenShown(c.press);
        EXPECT_EQ(sink.Show(Request(PLAIN_MESSAGE, c.flags, "Are you sure", "Exit Quelbar?")), c.answer);
    }
}

// AskUser and ShowError format their text printf-style and go through the installed sink, whose
// answer they return. The sink installed before is put back at the end.
TEST(QtMessageSink, ShowErrorAndAskUserReachTheInstalledSink)
{
    QtMessageSink sink;
    MessageSink *previous = SetMessageSink(&sink);
    PressWhenShown(QMessageBox::No);
    EXPECT_EQ(AskUser(BOX_ICONQUESTION | BOX_YESNO, "Are you sure", "Exit %s?", "Quelbar"), ANSWER_NO);
    PressWhenShown(QMessageBox::Ok);
    EXPECT_EQ(ShowError(PROCESSING_ERROR, BOX_ICONEXCLAMATION | BOX_OK, "where", "%s", "text"), ANSWER_OK);
    SetMessageSink(previous);
}

TEST(QtMessageSink, AQuestionAskedUnderTheHourglassShowsTheArrow)
{
    QtMessageSink sink;
    std::optional<Qt::CursorShape> whileShown;
    {
        WaitCursor wait;
        // Samples the override cursor from inside the box's event loop, while the box is still
        // open.
        QTimer::singleShot(0, [&whileShown] {
            if (const QCursor *cursor = QGuiApplication::overrideCursor())
                whileShown = cursor->shape();
        });
        PressWhenShown(QMessageBox::Yes);
        EXPECT_EQ(sink.Show(Request(PLAIN_MESSAGE, BOX_YESNO, "Question", "Skip this trip?")), ANSWER_YES);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        // After the answer, the wait cursor is back for the rest of the WaitCursor's scope.
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor); // back after the answer
    }
    // The arrow was shown while the box was open, and once the WaitCursor is gone, no override
    // cursor remains.
    EXPECT_EQ(whileShown, Qt::ArrowCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Valid UTF-8 is decoded as UTF-8, and anything else is read as Windows-1252. A byte that
// Windows-1252 leaves unassigned becomes the character with the same number.
TEST(DecodeText, Utf8OrWindows1252)
{
    struct Case {
        const char *name;
        std::string bytes;
        QString text;
    };
    const Case cases[] = {
        {"ascii", "Centraal Station", "Centraal Station"},
        {"utf-8", "Station Z\xC3\xBCrich", QString::fromUtf8("Station Z\xC3\xBCrich")},
        {"windows-1252 letter", "Station Z\xFCrich", QString::fromUtf8("Station Z\xC3\xBCrich")},
        {"windows-1252 euro and quotes", "\x80 \x93x\x94", QString::fromUtf8("\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D")},
        {"unassigned byte kept", std::string("\x81", 1), QString(QChar(0x81))},
        {"empty", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeText(c.bytes), c.text);
    }
}

} // namespace
