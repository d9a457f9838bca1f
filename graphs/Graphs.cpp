/*
 * Gives the graph and table windows their shared save and print actions. One hidden TFormGraphs
 * owns the save, print and page setup dialogs, and GraphsHost supplies it even when the program
 * made none. Save and SaveAs pick the graph or table file name by the widget's type. SaveAs asks
 * once, stores the chosen name in the caller's string, and hands back to Save to write. PrintIt
 * measures a table's pages on the printer before the print dialog, so the dialog can offer a page
 * count; PrintPages measures again and draws each page.
 */
#include "graphs/Graphs.h"

#include "basics/SaveFile.h"
#include "basics/ShowError.h"
#include "dbfiles/qdb.h"
#include "graphs/MainWindowLink.h"
#include "graphs/Progress.h"
#include "graphs/StringGrid.h"
#include "graphs/TableOutput.h"
#include "platform/Printer.h"
#include "platform/QtCanvas.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <cstring>

TGraphImage::TGraphImage(QWidget *parent) : QWidget(parent)
{
}

void TGraphImage::SetPictureSize(int width, int height)
{
    // A zero or negative size becomes 1 pixel, so the picture is never a null image. For example,
    // SetPictureSize(0, 300) gives a 1 × 300 bitmap.
    picture_ = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    picture_.fill(Qt::white);
    // Only schedules a repaint; the new white bitmap appears on the next paint event.
    update();
}

void TGraphImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // When the widget is larger than its bitmap, the area beyond the picture shows the window
    // colour rather than what was painted there before.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    if (!picture_.isNull())
        painter.drawImage(0, 0, picture_);
}

QWidget *FormGraphs;

TFormGraphs::TFormGraphs(QWidget *parent) : QWidget(parent)
{
    setObjectName("FormGraphs");
    SaveDialog = new QFileDialog(this);
    SaveDialog->setObjectName("SaveDialog");
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setOption(QFileDialog::DontUseNativeDialog);
    // The print and page setup dialogs both work on ThePrinter(), so paper and orientation chosen
    // in PrintSetup carry into the next PrintIt.
    PrintDialog = new QPrintDialog(&ThePrinter(), this);
    PrintDialog->setObjectName("PrintDialog");
    PrintSetupDialog = new QPageSetupDialog(&ThePrinter(), this);
    PrintSetupDialog->setObjectName("PrintSetupDialog");
}

TFormGraphs *GraphsHost()
{
    // qobject_cast returns null both when FormGraphs is unset and when it is another kind of
    // widget. In either case a host is made on the first call, kept in a function-local static and
    // reused, never parented.
    if (auto *host = qobject_cast<TFormGraphs *>(FormGraphs))
        return host;
    static TFormGraphs *own = nullptr;
    if (!own)
        own = new TFormGraphs;
    return own;
}

bool SaveBitmap(const QImage &picture, const std::string &fileName)
{
    // The bitmap is encoded in memory first, so the file is written in one SaveFileReplacing call.
    // If encoding fails, the && stops before the file is touched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Starts as the message for a failed encoding and is passed by reference to SaveFileReplacing;
    // the error box shows whatever text it holds afterwards.
    std::string error = "the picture cannot be written as a bitmap";
    if (picture.save(&buffer, "BMP") &&
        SaveFileReplacing(fileName, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), error))
        return true;
    ShowError(ENVIRONMENT_ERROR, BOX_ICONEXCLAMATION, "Save", "Cannot open file %s for writing\r\n%s",
              fileName.c_str(), error.c_str());
    return false;
}

bool Save(QWidget *object, const std::string &title, const DaysUsed *summary, std::string &graphFileName,
          std::string &tableFileName)
{
    // An empty name goes through SaveAs, which stores a non-empty name before it calls Save again.
    // The second call therefore writes and does not recurse.
    if (auto *image = qobject_cast<TGraphImage *>(object)) {
        if (graphFileName.empty())
            return SaveAs(object, title, summary, graphFileName, tableFileName);
        return SaveBitmap(image->Picture(), graphFileName);
    }
    if (auto *grid = qobject_cast<TStringGrid *>(object)) {
        if (tableFileName.empty())
            return SaveAs(object, title, summary, graphFileName, tableFileName);
        return SaveTableToFile(title, summary, grid->Table(), tableFileName);
    }
    ShowError(PROGRAM_ERROR, 0, "Save", "Cannot save object of type %s.\r\nPlease report this error",
              object ? object->metaObject()->className() : "(none)");
    return false;
}

bool SaveAs(QWidget *object, const std::string &title, const DaysUsed *summary, std::string &graphFileName,
            std::string &tableFileName)
{
    // Any object that is not a TGraphImage uses the table name, so an unknown widget is still
    // asked for a .txt name before Save reports it.
    const bool graph = qobject_cast<TGraphImage *>(object) != nullptr;
    std::string &name = graph ? graphFileName : tableFileName;
    // The window's own name; before its first save, one made of its title
    // (the dialog is shared: its last name belongs to another window).
    const std::string proposed = name.empty() ? title + (graph ? ".bmp" : ".txt") : name;
    const std::string chosen = graph ? AskSaveFileName("Bit Map (*.bmp)", "bmp", proposed)
                                     : AskSaveFileName("ASCII Text (*.txt)", "txt", proposed);
    // On cancel the stored name stays as it was and nothing is written.
    if (chosen.empty())
        return false;
    name = chosen;
    return Save(object, title, summary, graphFileName, tableFileName);
}

std::string AskSaveFileName(const char *filter, const char *suffix, const std::string &proposed)
{
    // Filter, suffix and selection are set again on every call because the one dialog serves every
    // window.
    QFileDialog *dialog = GraphsHost()->SaveDialog;
    dialog->setNameFilter(filter);
    dialog->setDefaultSuffix(suffix);
    dialog->selectFile(QFile::decodeName(proposed.c_str()));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::string();
    // Only the first selected file is used, converted back to the local 8-bit file name encoding
    // that decodeName read.
    return QFile::encodeName(dialog->selectedFiles().front()).toStdString();
}

void PrintSetup()
{
    // The dialog's result is not checked; any accepted change lives in ThePrinter() itself.
    GraphsHost()->PrintSetupDialog->exec();
}

namespace {

// The page layout of a table on printer, measured at the printer's resolution
// without starting a print job.
TablePageLayout MeasureOnPrinter(QPrinter &printer, const TStringGrid *grid, const DaysUsed *summary,
                                 const std::string &firstColumnTemplate, const std::string &columnTemplate)
{
    // A 1 × 1 image serves as the measuring device. Giving it the printer's resolution makes text
    // metrics match the printed page. At 600 dpi, 600 / 0.0254 = 23622.05, which rounds to 23622
    // dots per metre.
    QImage measure(1, 1, QImage::Format_RGB32);
    const int dotsPerMeter = static_cast<int>(printer.resolution() / 0.0254 + 0.5);
    measure.setDotsPerMeterX(dotsPerMeter);
    measure.setDotsPerMeterY(dotsPerMeter);
    QtCanvas canvas(&measure);
    return MeasureTablePages(canvas, printer.width(), printer.height(), firstColumnTemplate, columnTemplate,
                             grid->Table(), summary != nullptr);
}

} // namespace

void PrintIt(QWidget *object, const std::string &title, const DaysUsed *summary, const DrawFunction &draw,
             const std::string &firstColumnTemplate, const std::string &columnTemplate, int columnGroup,
             const TimeCellFunction &timeCell)
{
    auto *grid = qobject_cast<TStringGrid *>(object);
    auto *image = qobject_cast<TGraphImage *>(object);
    if (!grid && !image) {
        ShowError(PROGRAM_ERROR, 0, "PrintIt", "Cannot print object of type %s\r\nPlease report this error",
                  object ? object->metaObject()->className() : "(none)");
        return;
    }
    QPrinter &printer = ThePrinter();
    const int pages =
        grid ? MeasureOnPrinter(printer, grid, summary, firstColumnTemplate, columnTemplate).pageCount() : 1;
    if (!RunPrintDialog(GraphsHost()->PrintDialog, grid != nullptr, pages))
        return;
    if (grid) {
        int from = 1;
        int to = pages;
        // A range is used only when the user chose one with a start page. A missing end (toPage 0)
        // runs to the last page: with 7 pages, a range from 3 to 0 prints 3 to 7.
        if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
            from = printer.fromPage();
            to = printer.toPage() > 0 ? printer.toPage() : pages;
        }
        PrintPages(printer, title + " Table", grid, summary, firstColumnTemplate, columnTemplate, columnGroup, timeCell,
                   from, to);
        return;
    }
    printer.setDocName(QString::fromStdString(title + " Graph"));
    QPainter painter;
    if (!BeginPrinting(painter, printer, "PrintIt"))
        return;
    QtCanvas canvas(&painter);
    // Half-inch margins at the printer's resolution: at 600 pixels per inch, m is 300, passed as
    // left, right, top and bottom margins. An empty draw still opens and closes a blank page.
    const int m = canvas.pixelsPerInch() / 2;
    if (draw)
        draw(canvas, false, m, m, printer.width(), m, m, printer.height());
    painter.end();
}

void PrintPages(QPrinter &printer, const std::string &pageTitle, const TStringGrid *grid, const DaysUsed *summary,
                const std::string &firstColumnTemplate, const std::string &columnTemplate, int columnGroup,
                const TimeCellFunction &timeCell, int firstPage, int lastPage)
{
    // Measured again here, with the printer as the dialog left it, and because PrintPages can also
    // be called without PrintIt.
    const TablePageLayout layout = MeasureOnPrinter(printer, grid, summary, firstColumnTemplate, columnTemplate);
    firstPage = std::max(firstPage, 1);
    lastPage = std::min(lastPage, layout.pageCount());
    // Example: with 5 pages, a request for 4 to 9 prints 4 and 5, while 0 to 0 becomes 1 to 0. In
    // that case the function returns before a print job is started.
    if (firstPage > lastPage)
        return;
    printer.setDocName(QString::fromStdString(pageTitle));
    QPainter painter;
    if (!BeginPrinting(painter, printer, "PrintPages"))
        return;
    // The progress window shows that pages are being made; it is not modal
    // and closes when the printing is done.
    TFormProgress *progress = FormProgress;
    if (progress) {
        progress->SetCaption("Printing...");
        progress->SetBar(firstPage, lastPage, firstPage);
        progress->show();
    }
    QtCanvas canvas(&painter);
    for (int page = firstPage; page <= lastPage; page++) {
        // Beginning the painter already opened the first page, so newPage comes only before each
        // later one.
        if (page > firstPage)
            printer.newPage();
        DrawTablePage(canvas, layout, page, pageTitle, grid->Table(), summary, columnGroup, timeCell);
    }
    painter.end();
    if (progress)
        progress->hide();
}

void SelectCell(const std::string &dateText, const std::string &timeText, int stop, int column, int trip)
{
    // While a collection is running, a cell click moves nothing.
    if (Collecting)
        return;
    MainWindow().SelectCell(CellJump{dateText, timeText, stop, column, trip});
}
