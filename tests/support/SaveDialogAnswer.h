// Answering a save dialog in UI tests as a user does: typing the name into
// the dialog's name field and pressing Save. Header only (needs Qt).
//
// QFileDialog::selectFile is not the same: while the dialog is shown and its
// name field has the keyboard focus (from its second showing on, it has it
// at once), selectFile moves only to the file's directory and leaves the name
// field as it was, so the dialog answers with the name it proposed.
#pragma once

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <string>

namespace testing_support {

// Answers the next showing of dialog with file; a dialog still open after
// five seconds is cancelled, so that a test never blocks.
inline void AnswerSaveDialog(QFileDialog *dialog, const std::string &file)
{
    QTimer::singleShot(0, dialog, [dialog, file] {
        const QString name = QString::fromStdString(file);
        if (auto *field = dialog->findChild<QLineEdit *>("fileNameEdit"))
            field->setText(name);
        else
            dialog->selectFile(name);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTimer::singleShot(5000, dialog, &QDialog::reject);
}

} // namespace testing_support
