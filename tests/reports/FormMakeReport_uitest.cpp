// The report window driven offscreen over a small line route: once shown it
// reads its definition from the company directory and computes the report of
// the selection; its File menu saves rich text or tab-separated text through
// the save dialog and prints; Copy copies the whole text without a
// selection; a definition that cannot be read closes it with Cancel. In the
// program, the File menu's report item shows it and it saves its report.
#include "reports/FormMakeReport.h"

#include "analysis/StopTimesRoute.h"
#include "graphs/CollectorTestSupport.h"
#include "graphs/Graphs.h"
#include "platform/Printer.h"
#include "reports/ReportFile.h"
#include "support/MessageRecorder.h"
#include "support/PrintToPdf.h"
#include "support/SaveDialogAnswer.h"
#include "support/SampleWindows.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMenu>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QProcess>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int DAY1 = 20080617;
constexpr int DAY2 = 20080618;
constexpr int T0600 = 6 * 3600;

class FormMakeReportTest : public collectortest::ProgramInputFixture {
protected:
    void SetUp() override
    {
        ProgramInputFixture::SetUp();
        for (int date : {DAY1, DAY2})
            WriteDay(stoptimes::MakeDay(date, {{stoptimes::RegularTrip(T0600)},
                                               {stoptimes::RegularTrip(T0600 + 600, 90, 30, 10)},
                                               {stoptimes::RegularTrip(T0600 + 1200)}}));
        ChooseRoute(stoptimes::StopCount(), DAY1);
        SelectDays({DAY1, DAY2});
        SelectInProgram();
        definition.SetText("ReportName", "Weekly");
        definition.SetText("TooLate", "60");
        std::string message;
        ASSERT_TRUE(SaveReportDefinition(definition, ReportFilePath(CompanyDirectory, "weekly"), message))
            << message;
    }

    // Shows the window as the main window does and lets it compute.
    void ShowAndCompute(TFormMakeReport &form)
    {
        form.ReportFileName = "weekly";
        form.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QCoreApplication::processEvents();
    }

    ReportDefinition definition;
};

TEST_F(FormMakeReportTest, ShowingComputesTheReportOfTheSelection)
{
    TFormMakeReport form;
    ShowAndCompute(form);
    EXPECT_EQ(form.windowTitle(), "Report weekly");
    EXPECT_EQ(form.GetReportName(), "Weekly");

    // The same report from the Qt-free unit over the same input.
    ReportEngine engine;
    InitReport(engine, ReportParametersFrom(definition));
    DaysUsed summary;
    CollectReport(input, engine, summary);
    EXPECT_EQ(engine.accumulators, form.Engine().accumulators);
    EXPECT_EQ(form.Engine().accumulators.scheduledTrips, 6);
    const ReportText text = WriteReport(engine, summary, ReportHeading{LineCode, RouteCode, 0, 108000});
    EXPECT_EQ(form.Lines(), text.lines);
    EXPECT_EQ(form.Lines().front(), "Report:\tWeekly");
    QStringList shown;
    for (const std::string &line : text.lines)
        shown << QString::fromStdString(line);
    EXPECT_EQ(form.RichEdit->toPlainText(), shown.join("\n"));

    form.ItemClose->trigger();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(FormMakeReportTest, SaveAsWritesTabSeparatedTextOrRichTextByTheName)
{
    TFormMakeReport form;
    ShowAndCompute(form);
    testing_support::TempDir files;
    // From the menu through the save dialog.
    const std::string text = (files.path() / "report.TXT").string();
    QFileDialog *dialog = GraphsHost()->SaveDialog;
    testing_support::AnswerSaveDialog(dialog, text);
    form.ItemSaveAs->trigger();
    const std::string bytes = testing_support::ReadFileBytes(text);
    EXPECT_EQ(bytes, ReportTabSeparated(form.Lines()));
    EXPECT_NE(bytes.find("\tPunctuality\t\t#/day"), std::string::npos);

    const std::string rich = (files.path() / "report.rtf").string();
    EXPECT_TRUE(form.SaveAs(rich));
    const std::string rtf = testing_support::ReadFileBytes(rich);
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(rtf.find("Performance index"), std::string::npos);

    testing_support::MessageRecorder messages;
    EXPECT_FALSE(form.SaveAs((files.path() / "missing" / "report.rtf").string()));
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_NE(messages.boxes()[0].text.find("missing/report.rtf"), std::string::npos);
}

// The shared save dialog keeps what the last save left in it (directory,
// filter, name); a second save must still write the name chosen in it.
TEST_F(FormMakeReportTest, ASecondSaveAsWritesTheNameChosenNotTheOneProposed)
{
    TFormMakeReport form;
    ShowAndCompute(form);
    testing_support::TempDir files;
    QFileDialog *dialog = GraphsHost()->SaveDialog;
    const auto saveAs = [&form, dialog](const std::string &chosen) {
        testing_support::AnswerSaveDialog(dialog, chosen);
        form.ItemSaveAs->trigger();
    };
    const std::filesystem::path text = files.path() / "first.txt";
    const std::filesystem::path rich = files.path() / "second.rtf";
    saveAs(text.string());
    saveAs(rich.string());
    EXPECT_EQ(testing_support::ReadFileBytes(text.string()), ReportTabSeparated(form.Lines()));
    EXPECT_EQ(testing_support::ReadFileBytes(rich.string()).rfind("{\\rtf1", 0), 0u);
    const std::filesystem::path proposed = CompanyDirectory / ("weekly" + LineCode + RouteCode + ".rtf");
    EXPECT_FALSE(std::filesystem::exists(proposed));
    EXPECT_FALSE(std::filesystem::exists(files.path() / "second.txt"));
}

// The words of a printed PDF with their places (points from the top-left
// corner of their page), as pdftotext -bbox reads them back.
struct PrintedWord {
    int page = 0;
    double x = 0; // left edge
    double y = 0; // top edge
    std::string text;
};

std::vector<PrintedWord> PrintedWords(const std::string &pdf)
{
    QProcess reader;
    reader.start("pdftotext", {"-bbox", QString::fromStdString(pdf), "-"});
    if (!reader.waitForFinished(30000))
        return {};
    const QString html = QString::fromUtf8(reader.readAllStandardOutput());
    std::vector<PrintedWord> words;
    int page = 0;
    static const QRegularExpression tag(
        R"re(<page |<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="[0-9.]+">([^<]*)</word>)re");
    for (auto match = tag.globalMatch(html); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        if (m.captured(0).startsWith("<page")) {
            ++page;
            continue;
        }
        QString text = m.captured(3);
        text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&apos;", "'");
        text.replace("&amp;", "&");
        words.push_back({page, m.captured(1).toDouble(), m.captured(2).toDouble(), text.toStdString()});
    }
    return words;
}

// The printed lines, each as its words from left to right.
std::vector<std::vector<PrintedWord>> PrintedLines(std::vector<PrintedWord> words)
{
    std::sort(words.begin(), words.end(), [](const PrintedWord &a, const PrintedWord &b) {
        return std::tie(a.page, a.y, a.x) < std::tie(b.page, b.y, b.x);
    });
    std::vector<std::vector<PrintedWord>> lines;
    for (const PrintedWord &word : words) {
        if (lines.empty() || lines.back().front().page != word.page || std::abs(lines.back().front().y - word.y) > 1)
            lines.emplace_back();
        lines.back().push_back(word);
    }
    for (auto &line : lines)
        std::sort(line.begin(), line.end(), [](const PrintedWord &a, const PrintedWord &b) { return a.x < b.x; });
    return lines;
}

std::string Joined(const std::vector<PrintedWord> &line)
{
    std::string text;
    for (const PrintedWord &word : line)
        text += (text.empty() ? "" : " ") + word.text;
    return text;
}

// A report's line as its words, blanks and tabs alike separating them.
std::string WordsOf(const std::string &line)
{
    return QString::fromStdString(line).simplified().toStdString();
}

// File > Print prints the report as the window shows it: every line of the
// report one printed line, its text starting at the tab stop its leading
// tabs reach (110, 130 points), the page starting a twelfth of the paper's
// width and height in from its top-left corner. The shared printer keeps
// the margins it had for the windows that print after the report.
TEST_F(FormMakeReportTest, PrintsTheWindowsColumnsAndLeavesTheSharedPrinterAsItWas)
{
    if (!testing_support::CanReadPdf())
        GTEST_SKIP() << "pdftotext is not installed";
    TFormMakeReport form;
    ShowAndCompute(form);
    testing_support::TempDir files;
    const std::string pdf = (files.path() / "report.pdf").string();
    QPrinter &printer = ThePrinter();
    const QPageLayout before = printer.pageLayout();
    testing_support::AnswerPrintDialogWithPdf(pdf);
    form.ItemPrint->trigger();
    const QPageLayout after = printer.pageLayout();
    EXPECT_EQ(after.margins(QPageLayout::Point), before.margins(QPageLayout::Point));
    EXPECT_TRUE(after.isEquivalentTo(before));

    const std::vector<std::vector<PrintedWord>> printed = PrintedLines(PrintedWords(pdf));
    ASSERT_FALSE(printed.empty());
    std::vector<std::string> expected;
    for (const std::string &line : form.Lines())
        if (!WordsOf(line).empty())
            expected.push_back(WordsOf(line));
    std::vector<std::string> read;
    for (const auto &line : printed)
        read.push_back(Joined(line));
    EXPECT_EQ(read, expected);
    EXPECT_LE(printed.back().front().page, 2); // about 60 lines

    const QSizeF paper = before.fullRectPoints().size();
    const double left = paper.width() / 12;
    const double top = paper.height() / 12;
    EXPECT_NEAR(printed.front().front().y, top, 3) << Joined(printed.front());
    std::size_t next = 0;
    for (const std::string &line : form.Lines()) {
        if (WordsOf(line).empty())
            continue;
        ASSERT_LT(next, printed.size());
        const std::vector<PrintedWord> &words = printed[next++];
        const std::size_t tabs = line.find_first_not_of('\t');
        if (line[tabs] == ' ')
            continue; // a number's blanks stand before it
        const double stop = tabs == 0 ? 0 : REPORT_TAB_STOPS[tabs - 1];
        EXPECT_NEAR(words.front().x, left + stop, 1) << line;
    }

    // The next job on the shared printer draws where it means to: an inch
    // in from the corner of its margins.
    const std::string later = (files.path() / "later.pdf").string();
    printer.setOutputFileName(QString::fromStdString(later));
    {
        QPainter painter;
        ASSERT_TRUE(BeginPrinting(painter, printer, "PrintsTheWindowsColumns"));
        painter.setFont(QFont("Arial", 12));
        painter.drawText(QPointF(printer.logicalDpiX(), printer.logicalDpiY()), "Later");
    }
    const std::vector<PrintedWord> laterWords = PrintedWords(later);
    ASSERT_EQ(laterWords.size(), 1u);
    EXPECT_NEAR(laterWords[0].x, before.margins(QPageLayout::Point).left() + 72, 1);
}

TEST_F(FormMakeReportTest, CopyWithoutSelectionCopiesEverythingAndKeepsTheCaret)
{
    TFormMakeReport form;
    ShowAndCompute(form);
    QTextCursor cursor = form.RichEdit->textCursor();
    cursor.setPosition(5);
    form.RichEdit->setTextCursor(cursor);
    form.ItemCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), form.RichEdit->toPlainText());
    EXPECT_FALSE(form.RichEdit->textCursor().hasSelection());
    EXPECT_EQ(form.RichEdit->textCursor().position(), 5);

    cursor.setPosition(0);
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    form.RichEdit->setTextCursor(cursor);
    form.ItemCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "Report");
}

TEST_F(FormMakeReportTest, ADefinitionThatCannotBeReadClosesTheWindowWithCancel)
{
    testing_support::MessageRecorder messages;
    TFormMakeReport form;
    form.ReportFileName = "missing";
    form.open();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_NE(messages.boxes()[0].text.find("missing.qrp"), std::string::npos) << messages.boxes()[0].text;
    EXPECT_TRUE(form.Lines().empty());
}

// In the program over a generated week: File > Generate report > Produce
// report shows the window modally; it computes the report of the selected
// days, and its File > Save as writes it.
class FormMakeReportInProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(testing_support::OpenSampleWindows(dir.path() / "company", 20210104, 20210110, 1, 8));
        ReportDefinition definition;
        definition.SetText("ReportName", "Weekly");
        std::string message;
        ASSERT_TRUE(SaveReportDefinition(definition, ReportFilePath(CompanyDirectory, "weekly"), message)) << message;
    }

    void TearDown() override { testing_support::ReleaseSampleWindows(); }

    testing_support::TempDir dir;
};

TEST_F(FormMakeReportInProgramTest, FromTheReportMenuToASavedReport)
{
    FormMain->ItemReportClick();
    ASSERT_EQ(FormMain->ItemRunReport->actions().size(), 1);
    QAction *run = FormMain->ItemRunReport->actions().front();
    ASSERT_TRUE(run->isEnabled());
    auto *report = qobject_cast<TFormMakeReport *>(FormMakeReport);
    ASSERT_NE(report, nullptr);
    const std::string saved = (dir.path() / "weekly.txt").string();
    bool computed = false;
    QTimer::singleShot(0, report, [report, saved, &computed] {
        if (!QTest::qWaitForWindowExposed(report))
            return;
        QCoreApplication::processEvents();
        computed = !report->Lines().empty();
        testing_support::AnswerSaveDialog(GraphsHost()->SaveDialog, saved);
        report->ItemSaveAs->trigger();
        report->ItemClose->trigger();
    });
    QTimer::singleShot(10000, report, &QDialog::reject); // never left waiting
    run->trigger();
    EXPECT_FALSE(report->isVisible());
    ASSERT_TRUE(computed);
    EXPECT_EQ(report->Lines().front(), "Report:\tWeekly");
    EXPECT_GT(report->Engine().accumulators.scheduledTrips, 0);
    EXPECT_EQ(testing_support::ReadFileBytes(saved), ReportTabSeparated(report->Lines()));
}

} // namespace
