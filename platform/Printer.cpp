#include "platform/Printer.h"

#include "basics/ShowError.h"

#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTransform>

#include <algorithm>

QPrinter &ThePrinter()
{
    // Lives until the process ends: windows may print until the very end.
    static QPrinter *printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}

void SetPrinterOrientation(bool landscape)
{
    // A printer that refuses the orientation keeps its own: nothing to report.
    ThePrinter().setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

bool RunPrintDialog(QPrintDialog *dialog, bool pageRange, int lastPage)
{
    // Without PrintToFile the dialog lists only installed printers: none at
    // all on many machines, and then Print would do nothing.
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintToFile;
    if (pageRange)
        options |= QAbstractPrintDialog::PrintPageRange;
    dialog->setOptions(options);
    lastPage = std::max(lastPage, 1);
    QPrinter *printer = dialog->printer();
    printer->setPrintRange(QPrinter::AllPages);
    dialog->setMinMax(1, lastPage);
    printer->setFromTo(1, lastPage);
    return dialog->exec() == QDialog::Accepted;
}

bool BeginPrinting(QPainter &painter, QPrinter &printer, const char *where)
{
    if (painter.begin(&printer)) {
        // The printer's engine keeps the transformation the last job on it
        // ended with and applies it to the next job's first drawings, until
        // the painter sets one: a job after a scaled one drew its title off
        // the page. Set it, so that every job starts at its page's corner.
        painter.setWorldTransform(QTransform());
        return true;
    }
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
    const QByteArray target = toFile ? QFile::encodeName(printer.outputFileName()) : printer.printerName().toUtf8();
    if (toFile)
        ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONEXCLAMATION, where, "Cannot print to file \"%s\"",
                  target.constData());
    else
        ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONEXCLAMATION, where,
                  "Cannot print on printer \"%s\"\r\nChoose another printer, or print to a file", target.constData());
    return false;
}
