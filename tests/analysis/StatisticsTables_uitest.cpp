// The tables of the statistics windows as a user meets them, one row per
// window: which cells show their seconds as minutes and seconds when the
// setting asks for it, how the headings are shaded in groups, and where a
// click in a day's cell of a slot window (partitioning, attainability, gross
// and net) leads the main window.
#include "analysis/DevtabWindow.h"
#include "analysis/FormDelays.h"
#include "analysis/FormFeas.h"
#include "analysis/FormGrossNet.h"
#include "analysis/FormPass.h"
#include "analysis/FormPassingMoments.h"
#include "analysis/FormSpeed.h"
#include "analysis/PartTab.h"

#include "app/Screen.h"
#include "basics/Settings.h"
#include "graphs/CollectorTestSupport.h"
#include "graphs/StringGrid.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int DAY1 = 20080617, DAY2 = 20080618;

// A route of 5 stops, 4 trips a day from 06:00 every 10 minutes, two days.
class StatisticsTablesTest : public collectortest::ProgramInputFixture {
protected:
    void SetUp() override
    {
        ProgramInputFixture::SetUp();
        PlainRoute({DAY1, DAY2}, 5, 4);
        SelectInProgram(); // the fixture resets the settings before and after each test
        savedStore = FormPassingMoments;
        FormPassingMoments = &storeForm;
    }
    void TearDown() override
    {
        FormPassingMoments = savedStore;
        ProgramInputFixture::TearDown();
    }

    QWidget *savedStore = nullptr;
    TFormPassingMoments storeForm;
};

struct Cell {
    int col;
    int row;
};

struct WindowRow {
    const char *name;
    std::function<std::unique_ptr<TGraphWindow>()> make;
    int groupSize;
    std::vector<Cell> timeCells;  // shown as m:ss
    std::vector<Cell> plainCells; // shown as they are
};

template <class Window>
std::function<std::unique_ptr<TGraphWindow>()> Make()
{
    return [] { return std::make_unique<Window>(); };
}

// Cells name the window's own layout after a collection over the fixture's
// route: the deviations, delays, passing moments and speed tables have one
// label column, the slot tables one column per slot (two in gross and net).
const WindowRow WINDOWS[] = {
    {"deviations", Make<TFormDeviations>(), 1, {{1, 1}, {3, 4}, {1, 3}}, {{0, 4}, {1, 0}}},
    {"delays (arrivals and departures)", Make<TFormDelays>(), 2, {{1, 2}, {2, 5}}, {{1, 1}, {0, 5}}},
    {"partitioning", Make<TFormPart>(), 1, {{1, 1}, {2, 3}, {1, 4}, {1, 5}, {4, 8}}, {{1, 6}, {0, 7}, {1, 0}}},
    {"gross and net", Make<TFormGrossNet>(), 2, {{2, 0}, {4, 0}, {1, 2}, {2, 3}, {3, 5}}, {{1, 0}, {3, 0}, {1, 1},
                                                                                        {0, 4}}},
    {"attainability", Make<TFormFeas>(), 1, {{1, 1}, {1, 2}, {4, 7}, {2, 9}}, {{0, 8}}},
    {"passing moments", Make<TFormPass>(), 1, {{1, 2}, {2, 4}}, {{1, 1}, {0, 4}}},
    {"speed", Make<TFormSpeed>(), 1, {}, {{1, 2}, {2, 5}}},
};

TEST_F(StatisticsTablesTest, TimeCellsAndHeadingGroupsOfEveryWindow)
{
    for (const WindowRow &w : WINDOWS) {
        SCOPED_TRACE(w.name);
        ShowTimesAsMMSS = false;
        std::unique_ptr<TGraphWindow> window = w.make();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_EQ(window->StringGrid->GroupSize(), w.groupSize);
        for (const Cell &c : w.timeCells)
            EXPECT_FALSE(window->IsTimeCell(c.col, c.row)) << c.col << ", " << c.row << " in seconds";
        ShowTimesAsMMSS = true;
        for (const Cell &c : w.timeCells)
            EXPECT_TRUE(window->IsTimeCell(c.col, c.row)) << c.col << ", " << c.row;
        for (const Cell &c : w.plainCells)
            EXPECT_FALSE(window->IsTimeCell(c.col, c.row)) << c.col << ", " << c.row;
        window->close();
    }
}

// A day's cell leads to that day, the trip leaving at the slot's departure
// and the trip grid's TDMA column; gross and net lead from both columns of a
// slot to its departure. Fixed rows lead nowhere.
TEST_F(StatisticsTablesTest, ACellOfASlotTableLeadsToItsDayAndDeparture)
{
    struct Case {
        const char *name;
        std::function<std::unique_ptr<TGraphWindow>()> make;
        Cell cell;
        const char *date; // nullptr: no jump
        const char *time;
    };
    const Case cases[] = {
        {"partitioning, second slot, second day", Make<TFormPart>(), {2, 8}, "2008/06/18", "06:10:00"},
        {"partitioning, last slot, first day", Make<TFormPart>(), {4, 7}, "2008/06/17", "06:30:00"},
        {"partitioning, counts row", Make<TFormPart>(), {2, 6}, nullptr, nullptr},
        {"attainability, second slot, second day", Make<TFormFeas>(), {2, 9}, "2008/06/18", "06:10:00"},
        {"attainability, 90 % row", Make<TFormFeas>(), {2, 7}, nullptr, nullptr},
        {"gross and net, gross column", Make<TFormGrossNet>(), {3, 4}, "2008/06/17", "06:10:00"},
        {"gross and net, net column", Make<TFormGrossNet>(), {4, 5}, "2008/06/18", "06:10:00"},
        {"gross and net, last net column", Make<TFormGrossNet>(), {8, 4}, "2008/06/17", "06:30:00"},
        {"gross and net, 50 % row", Make<TFormGrossNet>(), {4, 2}, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TGraphWindow> window = c.make();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const std::optional<CellJump> jump = window->CellTarget(c.cell.col, c.cell.row);
        if (!c.date) {
            EXPECT_FALSE(jump.has_value());
            continue;
        }
        ASSERT_TRUE(jump.has_value());
        EXPECT_EQ(jump->dateText, c.date);
        EXPECT_EQ(jump->timeText, c.time);
        EXPECT_EQ(jump->stop, -1);
        EXPECT_EQ(jump->trip, -1);
        EXPECT_EQ(jump->column, TRIP_GRID_TDMA);
        window->close();
    }
}

} // namespace
