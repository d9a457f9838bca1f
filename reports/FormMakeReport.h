// The report window "Report": the quality report of one report definition
// over the selected days (reports/MakeReport.h computes it), shown as
// tab-aligned text, saved as rich text or tab-separated text (".txt"),
// printed and copied. The main window's "Generate report" items name the
// definition and show the window modally; it computes once it is shown, and
// closes with Cancel when its definition cannot be read.
#pragma once

#include "graphs/Collector.h"
#include "reports/MakeReport.h"
#include "reports/ReportDefinition.h"

#include <QDialog>

#include <string>
#include <vector>

class QAction;
class QMenu;
class QPrinter;
class QTextEdit;

class TFormMakeReport : public QDialog {
    Q_OBJECT
public:
    explicit TFormMakeReport(QWidget *parent = nullptr);

    // The definition's name, without directory and extension; it is read
    // from the company directory.
    std::string ReportFileName;

    // Reads the definition and starts the sums afresh; the caption becomes
    // "Report <name>". False, after telling the user why, when it cannot be read.
    bool InitReport();
    // Collects over the current selection, then writes the report into the
    // text box. Returns the performance index.
    float ComputeReport();
    // The report's lines into the box; the performance index.
    float WriteReport();
    // ReportName of the definition read last.
    std::string GetReportName() const;

    const std::vector<std::string> &Lines() const { return lines_; }
    const ReportEngine &Engine() const { return engine_; }
    const DaysUsed &Summary() const { return summary_; }

    // Saves the report as file: tab-separated text for a ".txt" name, rich
    // text for any other. False after telling the user why it failed.
    bool SaveAs(const std::string &file);
    // Prints the report on printer (set up by the caller: all pages, or its
    // page range), with the definition's name as the job's title, in the
    // window's columns. The printer keeps its own margins for later jobs.
    // False, after telling the user, when the printer refuses the job.
    bool PrintOn(QPrinter &printer);
    // The number of pages the report takes on the printer's paper.
    int PageCountOn(const QPrinter &printer) const;

    QTextEdit *RichEdit = nullptr;
    QMenu *ItemFile = nullptr;
    QAction *ItemSaveAs = nullptr;
    QAction *ItemPrint = nullptr;
    QAction *ItemCopy = nullptr;
    QAction *ItemClose = nullptr;

public slots:
    void ItemSaveAsClick();
    void ItemPrintClick();
    void ItemCopyClick();
    void ItemCloseClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormPaint();

    bool mustCompute_ = false;
    ReportDefinition definition_;
    ReportEngine engine_;
    DaysUsed summary_;
    std::vector<std::string> lines_;
};
