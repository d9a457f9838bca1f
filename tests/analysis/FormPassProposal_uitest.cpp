// The proposed schedule in the passing-moments window, offscreen over a
// small line route: the menus, the timetable source, a point dragged with
// the mouse, Accept into the store window's store and the store source
// reading it back, the periods offered and one of them chosen in the whole
// program, and what detectors disable.
#include "analysis/FormPass.h"
#include "analysis/FormPassProposal.h"
#include "analysis/FormPassingMoments.h"

#include "app/MainScreen.h"
#include "app/Screen.h"
#include "basics/SelectionState.h"
#include "basics/Settings.h"
#include "graphs/CollectorTestSupport.h"
#include "graphs/StringGrid.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int DAY1 = 20080617, DAY2 = 20080618;
constexpr int STOPS = 5;

class FormPassProposalTest : public collectortest::ProgramInputFixture {
protected:
    void SetUp() override
    {
        ProgramInputFixture::SetUp();
        PlainRoute({DAY1, DAY2}, STOPS, 4);
        SelectInProgram();
        savedStore = FormPassingMoments;
        FormPassingMoments = &storeForm;
    }
    void TearDown() override
    {
        FormPassingMoments = savedStore;
        ProgramInputFixture::TearDown();
    }

    static QStringList MenuCaptions(QMainWindow &form)
    {
        QStringList captions;
        for (QAction *item : form.menuBar()->actions())
            captions << item->text();
        return captions;
    }

    static std::vector<std::string> Row(const TFormPass &form, int row)
    {
        std::vector<std::string> cells;
        const TextTable &table = form.Analysis().Table();
        for (int column = PASS_FIXED_COLS; column < table.colCount(); ++column)
            cells.push_back(table.cell(column, row));
        return cells;
    }

    QWidget *savedStore = nullptr;
    TFormPassingMoments storeForm;
};

TEST_F(FormPassProposalTest, ATimetableProposalDraggedWithTheMouseAndAccepted)
{
    TFormPass form;
    form.resize(800, 600);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto *proposal = form.findChild<TPassProposal *>();
    ASSERT_NE(proposal, nullptr);
    const QStringList captions = MenuCaptions(form);
    const qsizetype target = captions.indexOf("&Target");
    ASSERT_GE(target, 0);
    EXPECT_EQ(captions.mid(target, 4),
              (QStringList{"&Target", "&Proposed schedule", "&Select period", "S&how passing moments"}));
    EXPECT_EQ(form.ItemAccept, proposal->ItemAccept);
    EXPECT_TRUE(proposal->ItemAccept->isEnabled());

    // At start the row follows the calculated passing moments.
    EXPECT_TRUE(proposal->ItemFromCalculatedValues->isChecked());
    std::vector<std::string> calculated = Row(form, ROW_PASSING_MOMENTS);
    calculated[0] = "0";
    EXPECT_EQ(Row(form, ROW_PROPOSED), calculated);

    proposal->ItemShowPassingMomentsClick();
    EXPECT_TRUE(proposal->ItemFromCurrentTimetable->isEnabled());
    EXPECT_FALSE(proposal->ItemFromPartitioningAndPMWindow->isEnabled()); // the store holds nothing yet
    proposal->ItemFromCurrentTimetable->trigger();
    EXPECT_TRUE(proposal->ItemFromCurrentTimetable->isChecked());
    EXPECT_EQ(Row(form, ROW_PROPOSED), (std::vector<std::string>{"0", "100", "220", "340", "460"}));

    // Stop 2 dragged up to about 6:40: stop 3 moves along, stop 4 stays later.
    scaleinfo *graph = form.Analysis().Graph();
    ASSERT_NE(graph, nullptr);
    const auto x = [graph](int object) { return graph->topix(0, static_cast<float>(object)); };
    const auto y = [graph](int seconds) { return graph->topix(2, static_cast<float>(seconds)); };
    const int release = y(400);
    int dropped = 0; // the first whole second drawn at or above the release
    while (y(dropped) > release)
        ++dropped;
    ASSERT_GT(dropped, 340);
    ASSERT_LE(dropped, 400);
    QTest::mousePress(form.ImageGraph, Qt::LeftButton, Qt::NoModifier, QPoint(x(2) + 2, y(220) - 2));
    EXPECT_EQ(proposal->Drag().EditingObject(), 2);
    EXPECT_EQ(form.ImageGraph->cursor().shape(), Qt::SizeVerCursor);
    QMouseEvent move(QEvent::MouseMove, QPointF(x(2), release), form.ImageGraph->mapToGlobal(QPointF(x(2), release)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.ImageGraph, &move);
    EXPECT_TRUE(proposal->Drag().BandDrawn());
    QTest::mouseRelease(form.ImageGraph, Qt::LeftButton, Qt::NoModifier, QPoint(x(2), release));
    EXPECT_EQ(proposal->Drag().EditingObject(), -1);
    EXPECT_EQ(form.ImageGraph->cursor().shape(), Qt::ArrowCursor);
    const std::string moved = std::to_string(dropped);
    EXPECT_EQ(Row(form, ROW_PROPOSED), (std::vector<std::string>{"0", "100", moved, moved, "460"}));

    // Accept: every trip of the window gets the section times.
    PassingMomentsStore &store = storeForm.Store();
    ASSERT_TRUE(store.SelectLineAndRoute(form.Analysis().PassReference()));
    proposal->ItemAccept->trigger();
    EXPECT_TRUE(storeForm.isVisible());
    for (int trip = 0; trip < 4; ++trip) {
        SCOPED_TRACE(trip);
        EXPECT_EQ(store.ModuleTime(trip, 1), 100);
        EXPECT_EQ(store.ModuleTime(trip, 2), dropped - 100);
        EXPECT_EQ(store.ModuleTime(trip, 3), 0);
        EXPECT_EQ(store.ModuleTime(trip, 4), 460 - dropped);
    }

    // The store source gives the accepted row back and follows every recalculation.
    proposal->ItemShowPassingMomentsClick();
    ASSERT_TRUE(proposal->ItemFromPartitioningAndPMWindow->isEnabled());
    proposal->ItemFromPartitioningAndPMWindow->trigger();
    EXPECT_EQ(Row(form, ROW_PROPOSED), (std::vector<std::string>{"0", "100", moved, moved, "460"}));
    form.ReCalcTimes();
    EXPECT_EQ(Row(form, ROW_PROPOSED), (std::vector<std::string>{"0", "100", moved, moved, "460"}));

    // One period: every trip has the same times.
    proposal->ItemSelectPeriodClick();
    const QList<QAction *> periods = proposal->ItemSelectPeriod->actions();
    ASSERT_EQ(periods.size(), 2);
    EXPECT_FALSE(periods[0]->isVisible());
    EXPECT_EQ(periods[1]->text(), "06:00 - 30:00 (07:40)");
    EXPECT_EQ(periods[1]->data().toInt(), 0);
    // Chosen: without a main window only the item is checked; no running time of 7:40 is offered.
    proposal->ItemSetPeriodClick(periods[1]);
    EXPECT_TRUE(periods[1]->isChecked());

    // Clear takes the times away again.
    proposal->ItemClear->trigger();
    EXPECT_EQ(store.ModuleTime(0, 2), -1);
    proposal->ItemShowPassingMomentsClick();
    EXPECT_FALSE(proposal->ItemFromPartitioningAndPMWindow->isEnabled());
    form.close();
    storeForm.close();
}

TEST_F(FormPassProposalTest, WithDetectorsTheStopCommandsAreDisabledAndNothingIsDragged)
{
    TFormPass form;
    form.resize(800, 600);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto *proposal = form.findChild<TPassProposal *>();
    ASSERT_NE(proposal, nullptr);
    proposal->ItemFromCurrentTimetable->trigger();
    form.ItemIncludeDetectors->trigger();
    ASSERT_EQ(form.Analysis().state.PassKinds, QDB_MODULE | QDB_BEACON);
    EXPECT_FALSE(proposal->ItemAccept->isEnabled());
    proposal->ItemShowPassingMomentsClick();
    EXPECT_FALSE(proposal->ItemFromCurrentTimetable->isEnabled());
    EXPECT_FALSE(proposal->ItemFromPartitioningAndPMWindow->isEnabled());
    EXPECT_TRUE(proposal->ItemFromCalculatedValues->isEnabled());
    // The checked timetable source still runs with every recalculation: the row keeps only its start.
    const std::vector<std::string> row = Row(form, ROW_PROPOSED);
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row[0], "0");
    for (std::size_t i = 1; i < row.size(); ++i)
        EXPECT_EQ(row[i], "") << i;

    scaleinfo *graph = form.Analysis().Graph();
    ASSERT_NE(graph, nullptr);
    QTest::mousePress(form.ImageGraph, Qt::LeftButton, Qt::NoModifier,
                      QPoint(graph->topix(0, 1), graph->topix(2, 0)));
    EXPECT_EQ(proposal->Drag().EditingObject(), -1);
    QTest::mouseRelease(form.ImageGraph, Qt::LeftButton, Qt::NoModifier, QPoint(graph->topix(0, 1), 10));
    form.close();
}

// The whole program: a period of the store chosen in the window becomes the
// departure window of every window, and its running time the target.
TEST_F(FormPassProposalTest, AChosenPeriodIsTheDepartureWindowAndItsRunningTimeTheTarget)
{
    // Section times that spread: the later trips of each day arrive later.
    for (int date : {DAY1, DAY2}) {
        builder::BaseFileDescription day = collectortest::MakeDay(date, STOPS, collectortest::PlainTrips(4));
        for (std::size_t trip = 0; trip < day.trips.size(); ++trip)
            day.trips[trip].stops[STOPS - 1].maa += 60 * static_cast<int>(trip);
        WriteDay(day);
    }
    struct Forms {
        Forms() { CreateForms({"quelbar"}); }
        ~Forms() { DestroyForms(); }
    } forms;
    SelectInProgram();
    AutomaticallyRegenerateAllGraphs = true;
    RegraphTrajectoryOnly = false;
    auto *form = dynamic_cast<TFormPass *>(FormPass);
    ASSERT_NE(form, nullptr);
    form->resize(800, 600);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    auto *proposal = form->findChild<TPassProposal *>();
    ASSERT_NE(proposal, nullptr);

    // Two periods in the store: 10 minutes from 6:00, 11 minutes from 6:20.
    PassingMomentsStore &store = FormPassingMomentsStore();
    ASSERT_TRUE(store.SelectLineAndRoute(form->Analysis().PassReference()));
    FormPassingMoments->show(); // a second window, so that a new departure window regenerates both
    for (int trip = 0; trip < 4; ++trip)
        store.SetTrajectTime(trip, 0, STOPS - 1, trip < 2 ? 600 : 660);
    proposal->ItemSelectPeriodClick();
    const QList<QAction *> periods = proposal->ItemSelectPeriod->actions();
    ASSERT_EQ(periods.size(), 3);
    EXPECT_EQ(periods[1]->text(), "06:00 - 06:20 (10:00)");
    EXPECT_EQ(periods[2]->text(), "06:20 - 30:00 (11:00)");
    EXPECT_EQ(periods[2]->data().toInt(), 2);

    periods[2]->trigger();
    EXPECT_EQ(EarliestDeparture, 6 * 3600 + 1200);
    EXPECT_EQ(LatestDeparture, 30 * 3600);
    // Collected again over the period's trips, then the target set.
    EXPECT_EQ(form->Analysis().state.FirstWindowTrip, 2);
    EXPECT_EQ(form->Analysis().state.PassTripsUsed, 4);
    EXPECT_EQ(form->Analysis().state.RunningTimeMinutes, 11);
    QAction *target = form->RunningTimeItem(11);
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->isChecked());
}

} // namespace
