/*
 * Shows a report generated from a report definition and lets the user save, print or copy it. Each
 * showing queues FormPaint once. It loads the definition named by ReportFileName from
 * CompanyDirectory, initialises the engine from its parameters, collects the program's data and
 * writes the report's lines into the read-only text edit. lines_ keeps the text as written: Save
 * as passes it to SaveReportFile, and printing lays it out again at the window's resolution and
 * scales it to the printer. Copy copies the selection, or the whole text when nothing is selected.
 */
#include "reports/FormMakeReport.h"

#include "basics/SelectionState.h"
#include "basics/ShowError.h"
#include "graphs/Graphs.h"
#include "platform/HelpTags.h"
#include "platform/Printer.h"
#include "platform/TextCodec.h"
#include "reports/ReportFile.h"

#include <QApplication>
#include <QClipboard>
#include <QMenuBar>
#include <QPainter>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The report's lines as a document: the report's font size and, in every
// paragraph, its tab stops (points at the resolution of the device the
// document is laid out for).
void FillDocument(QTextDocument &document, const std::vector<std::string> &lines, double dotsPerInch)
{
    // The window's document is refilled on every write, so its old text is removed first.
    document.clear();
    QFont font("Arial");
    font.setPointSize(REPORT_FONT_SIZE);
    document.setDefaultFont(font);
    QTextBlockFormat block;
    QList<QTextOption::Tab> tabs;
    // Tab stops are given in points and turned into pixels of the device: a stop at 72 points is
    // 96 pixels at 96 dpi.
    for (int stop : REPORT_TAB_STOPS)
        tabs.append(QTextOption::Tab(stop * dotsPerInch / 72.0, QTextOption::LeftTab));
    block.setTabPositions(tabs);
    QTextCursor cursor(&document);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The first line goes into the document's existing first block, so the report does not
        // begin with an empty paragraph.
        if (i == 0)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block);
        // DecodeText turns the report's stored bytes into the QString shown.
        cursor.insertText(DecodeText(lines[i]));
    }
}

// The report laid out for pages of the given printable size (points) as
// it stands in the window: the window's tab stops and font, paragraph by
// paragraph, without margins of its own. Its sizes are pixels at dotsPerInch.
struct PrintedReport {
    QTextDocument document;
    double dotsPerInch;
    QSizeF page; // the printable part of a page

    // Example: A4 is 595 by 842 points. Without the twelfth margins at the left and top that
    // leaves about 545.4 by 771.8 points, which is about 727 by 1029 pixels at 96 dpi.
    PrintedReport(const std::vector<std::string> &lines, QSizeF pagePoints, double dpi)
        : dotsPerInch(dpi), page(pagePoints * (dpi / 72.0))
    {
        FillDocument(document, lines, dpi);
        // With no document margin the whole page size holds text, and setPageSize makes
        // pageCount() paginate by that height.
        document.setDocumentMargin(0);
        document.setPageSize(page);
    }
};

// The report's page runs from a twelfth of the paper's width and height to
// its right and bottom edges.
QMarginsF ReportMargins(const QPageLayout &paper)
{
    // On A4 this gives a left margin of about 49.6 points and a top margin of about 70.2 points,
    // with no right or bottom margin.
    const QSizeF full = paper.fullRectPoints().size();
    return QMarginsF(full.width() / 12, full.height() / 12, 0, 0);
}

} // namespace

TFormMakeReport::TFormMakeReport(QWidget *parent) : QDialog(parent)
{
    setObjectName("FormMakeReport");
    setWindowTitle("Report");
    SetHelpKeyword(this, "R");
    resize(760, 640);
    auto *layout = new QVBoxLayout(this);
    auto *menus = new QMenuBar(this);
    layout->setMenuBar(menus);
    ItemFile = menus->addMenu("&File");
    ItemFile->setObjectName("ItemFile");
    ItemSaveAs = ItemFile->addAction("Save &as ...", this, &TFormMakeReport::ItemSaveAsClick);
    ItemSaveAs->setObjectName("ItemSaveAs");
    ItemPrint = ItemFile->addAction("&Print ...", this, &TFormMakeReport::ItemPrintClick);
    ItemPrint->setObjectName("ItemPrint");
    ItemFile->addSeparator();
    ItemClose = ItemFile->addAction("&Close", this, &TFormMakeReport::ItemCloseClick);
    ItemClose->setObjectName("ItemClose");
    QMenu *edit = menus->addMenu("&Edit");
    edit->setObjectName("ItemEdit");
    ItemCopy = edit->addAction("&Copy", this, &TFormMakeReport::ItemCopyClick);
    ItemCopy->setObjectName("ItemCopy");
    ItemCopy->setShortcut(QKeySequence::Copy);

    for (QObject *item : {static_cast<QObject *>(ItemSaveAs), static_cast<QObject *>(ItemPrint),
                          static_cast<QObject *>(ItemClose), static_cast<QObject *>(ItemCopy)})
        SetHelpContext(item, 32); // the page of generating a report

    RichEdit = new QTextEdit(this);
    RichEdit->setObjectName("RichEdit");
    RichEdit->setReadOnly(true);
    RichEdit->setLineWrapMode(QTextEdit::NoWrap);
    RichEdit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(RichEdit);
}

bool TFormMakeReport::InitReport()
{
    // The window is emptied before loading, so a definition that fails leaves no text of an
    // earlier report behind.
    RichEdit->clear();
    lines_.clear();
    setWindowTitle(QString("Report ") + DecodeText(ReportFileName));
    std::string message;
    ReportDefinition loaded;
    if (!LoadReportDefinition(ReportFilePath(CompanyDirectory, ReportFileName), loaded, message)) {
        ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONERROR, "TFormMakeReport::InitReport", "%s", message.c_str());
        setResult(QDialog::Rejected);
        return false;
    }
    // definition_ is replaced only after a successful load.
    definition_ = loaded;
    ::InitReport(engine_, ReportParametersFrom(definition_));
    return true;
}

float TFormMakeReport::ComputeReport()
{
    // Collects into summary_ with the engine set up by InitReport, so InitReport must have
    // succeeded first.
    CollectReport(CollectInputFromProgram(), engine_, summary_);
    return WriteReport();
}

float TFormMakeReport::WriteReport()
{
    // The heading comes from the main window's current line, route and departure range. lines_ is
    // kept for saving and printing.
    const ReportText text =
        ::WriteReport(engine_, summary_, ReportHeading{LineCode, RouteCode, EarliestDeparture, LatestDeparture});
    lines_ = text.lines;
    FillDocument(*RichEdit->document(), lines_, RichEdit->logicalDpiX());
    return text.index;
}

std::string TFormMakeReport::GetReportName() const
{
    return definition_.TextSetting("ReportName");
}

void TFormMakeReport::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Set on each showing and cleared by FormPaint, so that two queued timers compute the report
    // only once.
    mustCompute_ = true;
    // Computed once the window is on the screen, as in its first painting.
    QTimer::singleShot(0, this, &TFormMakeReport::FormPaint);
}

void TFormMakeReport::FormPaint()
{
    if (!mustCompute_ || !isVisible())
        return;
    mustCompute_ = false;
    if (!InitReport()) {
        reject();
        return;
    }
    ComputeReport();
}

void TFormMakeReport::ItemSaveAsClick()
{
    // For example, ReportFileName "Peak" with line "12" and route "A" proposes Peak12A.rtf in the
    // company directory.
    const std::string proposed = ReportFileName + LineCode + RouteCode + ".rtf";
    const std::string file = AskSaveFileName(
        "Rich Text Files (*.rtf);;Tab-separated text file (*.txt);;All files (*)", "rtf",
        (CompanyDirectory / proposed).string());
    if (!file.empty())
        SaveAs(file);
}

bool TFormMakeReport::SaveAs(const std::string &file)
{
    std::string message;
    if (SaveReportFile(file, lines_, message))
        return true;
    ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONERROR, "TFormMakeReport::ItemSaveAsClick", "%s", message.c_str());
    return false;
}

bool TFormMakeReport::PrintOn(QPrinter &printer)
{
    // Every window prints on the same printer: what the report changes for
    // its pages is given back when it is done.
    const QPageLayout paper = printer.pageLayout();
    const QString docName = printer.docName();
    // Run on both ways out, so the shared printer always gets back its own page layout and
    // document name.
    const auto restore = [&] {
        printer.setPageLayout(paper);
        printer.setDocName(docName);
    };
    printer.setPageMargins(ReportMargins(paper), QPageLayout::Point);
    printer.setDocName(DecodeText(ReportFileName));

    // Laid out at the window's resolution, so that the text keeps its
    // columns, then scaled to the printer's.
    PrintedReport report(lines_, printer.pageLayout().paintRect(QPageLayout::Point).size(),
                               RichEdit->logicalDpiX());
    int first = 1;
    int last = report.document.pageCount();
    // Pages 1 to pageCount by default. A chosen range is clamped: from 2 to 9 on a five-page
    // report prints 2 to 5, and a "to" page of 0 means the last page.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage();
        last = std::min(last, printer.toPage() > 0 ? printer.toPage() : last);
    }
    QPainter painter;
    if (!BeginPrinting(painter, printer, "TFormMakeReport::ItemPrintClick")) {
        restore();
        return false;
    }
    // Example: a 600 dpi printer with a 96 dpi window gives a scale of 6.25.
    const double scale = printer.logicalDpiX() / report.dotsPerInch;
    painter.scale(scale, scale);
    for (int page = first; page <= last; ++page) {
        if (page > first)
            printer.newPage();
        // Each page is a slice of one long document. Page 3 with pages 1029 pixels high starts at
        // 2058, and the translate moves that slice to the top of the sheet.
        const QRectF shown(0, (page - 1) * report.page.height(), report.page.width(), report.page.height());
        painter.save();
        painter.translate(0, -shown.top());
        report.document.drawContents(&painter, shown);
        painter.restore();
    }
    painter.end();
    restore();
    return true;
}

int TFormMakeReport::PageCountOn(const QPrinter &printer) const
{
    // The same printable size as PrintOn works out, but taken from the layout without changing the
    // printer. It gives the print dialog its page count.
    const QSizeF paper = printer.pageLayout().fullRectPoints().size();
    const QMarginsF margins = ReportMargins(printer.pageLayout());
    const QSizeF page(paper.width() - margins.left() - margins.right(), paper.height() - margins.top() - margins.bottom());
    return PrintedReport(lines_, page, RichEdit->logicalDpiX()).document.pageCount();
}

void TFormMakeReport::ItemPrintClick()
{
    QPrinter &printer = ThePrinter();
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName("PrintDialog");
    // Printing is dropped when the dialog is cancelled.
    if (!RunPrintDialog(&dialog, true, PageCountOn(printer)))
        return;
    PrintOn(printer);
}

void TFormMakeReport::ItemCopyClick()
{
    QTextCursor cursor = RichEdit->textCursor();
    if (cursor.hasSelection()) {
        RichEdit->copy();
        return;
    }
    // With nothing selected, the whole text is copied and the caret is put back, so the view does
    // not stay fully selected.
    const int caret = cursor.position();
    RichEdit->selectAll();
    RichEdit->copy();
    cursor.setPosition(caret);
    RichEdit->setTextCursor(cursor);
}

void TFormMakeReport::ItemCloseClick()
{
    // Closing counts as accepting the dialog.
    accept();
}
