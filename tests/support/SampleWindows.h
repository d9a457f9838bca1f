// The window tests' program: settings and selection at their start, a
// generated company of one line route over from .. to, its stops
// firstStop .. lastStop and every day selected, and every window created.
// Undone by ReleaseSampleWindows. SampleWindowsTest does both around each
// test and carries what the analysis windows' tests do with a window: open it
// from its menu item, save its table, print it.
#pragma once

#include "app/MainScreen.h"
#include "app/Screen.h"
#include "basics/DayTable.h"
#include "basics/SelectionState.h"
#include "basics/Settings.h"
#include "dbfiles/qdb.h"
#include "graphs/GraphWindow.h"
#include "graphs/Graphs.h"
#include "graphs/StringGrid.h"
#include "support/PrintToPdf.h"
#include "support/TempDir.h"
#include "tools/SampleCompany.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace testing_support {

// Call through ASSERT_NO_FATAL_FAILURE: a company that cannot be made fails the test.
inline void OpenSampleWindows(const std::filesystem::path &company, int from, int to, int firstStop, int lastStop)
{
    ResetSettings();
    ResetSelectionState();
    ReleaseDayTable();
    sample::Options options;
    options.out = company.string();
    options.from = from;
    options.to = to;
    options.routes = 1;
    sample::Summary summary;
    std::string error;
    ASSERT_TRUE(sample::MakeSampleCompany(options, &summary, &error)) << error;
    const sample::Plan plan = sample::PlanCompany(options);
    const sample::LineRoute &route = plan.routes.front();
    CompanyDirectory = options.out;
    LineRouteDirectory = std::filesystem::path(options.out) / route.directory;
    LineCode = route.directory.substr(0, 8);
    RouteCode = route.directory.substr(8, 8);
    StopCount = static_cast<std::int32_t>(route.modules.size());
    FirstStopIndex = firstStop;
    LastStopIndex = lastStop;
    std::vector<std::int32_t> dates;
    for (const sample::PlannedDay &day : plan.days)
        dates.push_back(day.date);
    RouteDate = dates.front();
    RebuildDayTable(dates);
    for (std::int32_t date : dates) {
        int year, week, weekday;
        qdb_date_to_week(date, &year, &week, &weekday);
        SelectDay(year, week, weekday);
    }
    DaysSelectedText = std::to_string(dates.size()) + " days selected";
    CreateForms({"quelbar"});
    FormMain->BitBtnDaysSelected->setText(QString::fromStdString(DaysSelectedText));
}

// Every window destroyed, the day table released, selection and settings
// back at their start.
inline void ReleaseSampleWindows()
{
    DestroyForms();
    ReleaseDayTable();
    ResetSelectionState();
    ResetSettings();
}

inline std::vector<std::string> FileLines(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A table's row as a table file holds it: the cells separated by tabs.
inline std::string TableRow(const TextTable &table, int row)
{
    std::string line = table.cell(0, row);
    for (int column = 1; column < table.colCount(); ++column)
        line += "\t" + table.cell(column, row);
    return line;
}

// The sample company's windows around each test; a derived fixture names
// other dates or stops through the constructor.
class SampleWindowsTest : public ::testing::Test {
protected:
    explicit SampleWindowsTest(int from = 20210104, int to = 20210110, int firstStop = 1, int lastStop = 8)
        : from_(from), to_(to), firstStop_(firstStop), lastStop_(lastStop)
    {
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenSampleWindows(dir.path() / "company", from_, to_, firstStop_, lastStop_));
    }

    void TearDown() override { ReleaseSampleWindows(); }

    // Opens a window through its menu item, as the user does after opening
    // the Graph menu, and lets its first resizes happen.
    template <typename Form = TGraphWindow>
    Form &Open(QAction *item, QWidget *form)
    {
        FormMain->ItemGraphClick();
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        Form &window = *static_cast<Form *>(form);
        QApplication::processEvents();
        window.resize(900, 700);
        QApplication::processEvents();
        window.Redraw();
        return window;
    }

    // The table tab saved as the table file name.txt: the summary's two
    // lines, the second starting with the window's save name, then every row
    // of the table (the first two and the last compared).
    void ExpectSavedTable(TGraphWindow &window, const std::string &name)
    {
        window.TabControl->setCurrentIndex(window.Member().tableTab);
        EXPECT_FALSE(window.ItemCopy->isEnabled());
        const TextTable &table = window.StringGrid->Table();
        const std::filesystem::path file = dir.path() / (name + ".txt");
        window.TableFileName = file.string();
        ASSERT_TRUE(Save(window.SaveObject(), window.Member().saveName, window.Summary(), window.ImageFileName,
                         window.TableFileName));
        const std::vector<std::string> lines = FileLines(file);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(2 + table.rowCount()));
        const std::string saveName = window.Member().saveName;
        EXPECT_EQ(lines[1].substr(0, saveName.size() + 1), saveName + "\t");
        for (int row : {0, 1, table.rowCount() - 1}) {
            if (row < table.rowCount()) {
                EXPECT_EQ(lines[static_cast<std::size_t>(2 + row)], TableRow(table, row)) << "row " << row;
            }
        }
    }

    // The table tab printed to the PDF file name.pdf; its text, or "" without
    // pdftotext.
    std::string PrintedTable(TGraphWindow &window, const std::string &name)
    {
        window.TabControl->setCurrentIndex(window.Member().tableTab);
        const std::string pdf = (dir.path() / (name + ".pdf")).string();
        AnswerPrintDialogWithPdf(pdf);
        window.ItemPrintClick();
        EXPECT_TRUE(std::filesystem::exists(pdf));
        return PdfText(pdf).toStdString();
    }

    TempDir dir;

private:
    int from_, to_, firstStop_, lastStop_;
};

} // namespace testing_support
