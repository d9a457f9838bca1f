// The small borderless window "Edit trip comment" that edits the comment of
// a trip flag in place: the main window hands it the comment button that was
// clicked, it opens with its edit box exactly over that button, and OK puts
// the edited text back as the button's comment. The main window then saves
// the comment into the base file.
//
// A comment is kept in the base file as at most 32 bytes; the edit box never
// holds more than fits (platform/TextCodec.h: FitTextToBytes).
#pragma once

#include <QDialog>
#include <QPointer>

class QGroupBox;
class QLineEdit;
class QPushButton;

// A comment button's comment, and setting it as the button's caption (an "&"
// of a comment is no shortcut key).
QString CommentOfButton(const QPushButton *button);
void SetCommentOfButton(QPushButton *button, const QString &comment);

class TFormEditTripComment : public QDialog {
    Q_OBJECT
public:
    explicit TFormEditTripComment(QWidget *parent = nullptr);

    // The comment button being edited; set by the main window before showing.
    QPointer<QPushButton> Button;

    QGroupBox *GroupBox = nullptr; // "Change the trip comment"; the main window names the flag
    QLineEdit *EditComment = nullptr;
    QPushButton *BitBtnOK = nullptr;
    QPushButton *BitBtnCancel = nullptr;

public slots:
    void BitBtnOKClick();
    // Keeps the text within the comment's bytes: beeps and cuts what is beyond.
    void EditCommentChange();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Places the window over the button and copies its comment into the edit box.
    void FormShow();
};
