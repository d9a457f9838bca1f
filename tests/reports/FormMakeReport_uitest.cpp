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
#include "reports/ReportFile.h"
#include "support/MessageRecorder.h"
#include "support/SaveDialogAnswer.h"
#include "support/SampleWindows.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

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

TEST_F(FormMakeReportTest, PrintsToAPdfFile)
{
    if (QProcess::execute("pdftotext", {"-v"}) < 0)
        GTEST_SKIP() << "pdftotext is not installed";
    TFormMakeReport form;
    ShowAndCompute(form);
    testing_support::TempDir files;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const std::string pdf = (files.path() / "report.pdf").string();
    printer.setOutputFileName(QString::fromStdString(pdf));
    form.PrintOn(printer);
    QProcess text;
    text.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(out.contains("Report:")) << out.toStdString();
    EXPECT_TRUE(out.contains("Performance index"));
    EXPECT_TRUE(out.contains("Mean waiting time to board"));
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
