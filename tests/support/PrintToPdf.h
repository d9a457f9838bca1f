// Printing in UI tests as a user without a printer prints: the program's own
// print dialog is answered by choosing "Print to File (PDF)", typing the file
// name and pressing Print; the file is then read back as text. Header only:
// the helpers need Qt, which the Qt-free test programs do not link.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QTimer>

#include <string>

namespace testing_support {

// Whether pdftotext can be run (tests that read a PDF back skip without it).
inline bool CanReadPdf()
{
    return QProcess::execute("pdftotext", {"-v"}) >= 0;
}

// Answers the next print dialog that opens: the PDF entry of its printer
// list, the file name pdf, Print. A dialog that is still open after ten
// seconds is cancelled, so that a test never blocks. printerChoices, when
// given, receives the entries the printer list offered.
inline void AnswerPrintDialogWithPdf(const std::string &pdf, QStringList *printerChoices = nullptr)
{
    // The fallback goes once the dialog is answered, so that it can never
    // cancel a dialog of a later test.
    auto *fallback = new QObject(qApp);
    QTimer::singleShot(0, qApp, [pdf, printerChoices, fallback] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        delete fallback;
        if (auto *printers = dialog->findChild<QComboBox *>("printers")) {
            if (printerChoices)
                for (int i = 0; i < printers->count(); i++)
                    *printerChoices << printers->itemText(i);
            const int pdfEntry = printers->findText("PDF", Qt::MatchContains);
            if (pdfEntry >= 0)
                printers->setCurrentIndex(pdfEntry);
        }
        if (auto *file = dialog->findChild<QLineEdit *>("filename"))
            file->setText(QString::fromStdString(pdf));
        dialog->accept();
    });
    QTimer::singleShot(10000, fallback, [fallback] {
        if (auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
        fallback->deleteLater();
    });
}

// The text of a PDF file, as pdftotext lays it out; "" when it cannot be read.
inline QString PdfText(const std::string &pdf)
{
    QProcess text;
    text.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
    if (!text.waitForFinished(30000))
        return {};
    return QString::fromUtf8(text.readAllStandardOutput());
}

} // namespace testing_support
