// The progress window "Busy..." running real collections headless: its
// layout, the walk inside it, Cancel heard between days, and that nothing
// else closes it.
#include "CollectorTestSupport.h"

#include "graphs/Progress.h"
#include "platform/HelpTags.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace collectortest;

namespace {

// With this route the callback is called 8 times over the four days, twice per day, as the closing
// test counts.
class ProgressWindow : public CollectorFixture {
protected:
    void SetUp() override
    {
        CollectorFixture::SetUp();
        PlainRoute(days, 3, 2);
    }

    // Days are yyyymmdd numbers, compared against qdb_date of each day handle.
    const std::vector<int> days = {20080616, 20080617, 20080618, 20080619};
};

TEST_F(ProgressWindow, LooksAsDesigned)
{
    // Constructing the form makes it the current collect progress, so CollectTrips reports into
    // it. Destroying it puts the previous progress back.
    TFormProgress form;
    EXPECT_EQ(form.windowTitle(), "Busy...");
    EXPECT_EQ(form.size(), QSize(265, 89));
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(form.ProgressBar()->geometry(), QRect(8, 8, 249, 13));
    EXPECT_EQ(form.ProgressBar()->minimum(), 0);
    EXPECT_EQ(form.ProgressBar()->maximum(), 100);
    EXPECT_EQ(form.LabelProgressText()->y(), 32);
    EXPECT_EQ(form.BitBtnCancel()->text(), "Cancel");
    EXPECT_EQ(HelpKeywordOf(form.BitBtnCancel()), "MenuItem60");
    EXPECT_EQ(CurrentCollectProgress(), &form);

    form.SetText("2008/06/17, data about 12 trips collected");
    QLabel *label = form.LabelProgressText();
    EXPECT_EQ(label->text(), "2008/06/17, data about 12 trips collected");
    // The label is centred horizontally: a 200-wide label in the 265-wide window stands at (265 -
    // 200) / 2 = 32.
    EXPECT_EQ(label->x(), (form.width() - label->width()) / 2);
    EXPECT_EQ(label->y(), 32);
}

TEST_F(ProgressWindow, RunsTheCollectionOnceShownAndClosesDone)
{
    TFormProgress form;
    std::vector<int> visited;
    bool shownDuringWalk = true;
    QString caption;
    DaysUsed summary;
    const int used = CollectTrips(input,
        [&](int, Qdb_handle day, int, int, int) {
            // The callback is called more than once per day, so only a change of date adds an
            // entry, leaving one entry per day.
            if (visited.empty() || visited.back() != qdb_date(day))
                visited.push_back(qdb_date(day));
            // Every call must find the window shown and started; one failing call leaves the flag
            // false.
            shownDuringWalk = shownDuringWalk && form.isVisible() && form.Started();
            caption = form.windowTitle();
            return COLLECT_COUNT;
        },
        summary, CollectRun{2});
    EXPECT_EQ(used, 8);
    EXPECT_EQ(visited, days);
    EXPECT_TRUE(shownDuringWalk);
    EXPECT_EQ(caption, "Collecting data...");
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), COLLECT_DONE);
    EXPECT_FALSE(CollectCancelled);
    EXPECT_FALSE(Collecting);
    // Over the four days, the bar ends with both its maximum and its value at 3.
    EXPECT_EQ(form.ProgressBar()->maximum(), 3);
    EXPECT_EQ(form.ProgressBar()->value(), 3);
    EXPECT_EQ(form.LabelProgressText()->text(), "2008/06/19, data about 6 trips collected");
}

TEST_F(ProgressWindow, CancelIsHeardBeforeTheNextDay)
{
    TFormProgress form;
    std::vector<int> visited;
    DaysUsed summary;
    const int used = CollectTrips(input,
        [&](int, Qdb_handle day, int, int, int) {
            if (visited.empty() || visited.back() != qdb_date(day)) {
                visited.push_back(qdb_date(day));
                // The user presses Cancel while the second day is read; the
                // press waits in the event queue until the day is done.
                if (visited.size() == 2)
                    QMetaObject::invokeMethod(form.BitBtnCancel(), "click", Qt::QueuedConnection);
            }
            return COLLECT_COUNT;
        },
        summary, CollectRun{2});
    EXPECT_EQ(visited, std::vector<int>(days.begin(), days.begin() + 2));
    // Two days of two calls each give 4.
    EXPECT_EQ(used, 4);
    EXPECT_EQ(summary.da_DayCount, 2);
    EXPECT_EQ(form.result(), COLLECT_CANCELLED);
    EXPECT_TRUE(CollectCancelled);
    EXPECT_FALSE(Collecting);

    // The next run starts afresh.
    visited.clear();
    // A new run clears CollectCancelled, and the same form ends with COLLECT_DONE.
    EXPECT_EQ(CollectTrips(input,
                  [&](int, Qdb_handle, int, int, int) { return COLLECT_COUNT; }, summary, CollectRun{2}),
              8);
    EXPECT_FALSE(CollectCancelled);
    EXPECT_EQ(form.result(), COLLECT_DONE);
}

TEST_F(ProgressWindow, NeitherEscapeNorClosingEndsTheRun)
{
    TFormProgress form;
    int calls = 0;
    bool alwaysVisible = true;
    DaysUsed summary;
    const int used = CollectTrips(input,
        [&](int, Qdb_handle, int, int, int) {
            ++calls;
            alwaysVisible = alwaysVisible && form.isVisible();
            if (calls == 1) {
                // Three ways of closing are tried on the first call: close(), a posted Escape key
                // and reject(). The run still makes all 8 calls with the window visible.
                form.close();
                QCoreApplication::postEvent(&form, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                form.reject();
            }
            return COLLECT_COUNT;
        },
        summary, CollectRun{2});
    EXPECT_EQ(calls, 8);
    EXPECT_EQ(used, 8);
    EXPECT_TRUE(alwaysVisible);
    EXPECT_EQ(form.result(), COLLECT_DONE);
}

TEST_F(ProgressWindow, AbortByTheCallbackClosesCancelled)
{
    TFormProgress form;
    DaysUsed summary;
    // The callback aborts when collected reaches 3, and CollectTrips then returns 3.
    EXPECT_EQ(CollectTrips(input, [](int collected, Qdb_handle, int, int, int) {
                  return collected == 3 ? COLLECT_ABORT : COLLECT_COUNT;
              },
                          summary, CollectRun{2}),
              3);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), COLLECT_CANCELLED);
    EXPECT_TRUE(CollectCancelled);
}

TEST_F(ProgressWindow, ShownWithoutWorkClosesAtOnce)
{
    TFormProgress form;
    // Shown with no collection running, the window ends at once as cancelled.
    EXPECT_EQ(form.exec(), COLLECT_CANCELLED);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(ProgressWindow, DestroyingTheWindowPutsBackThePreviousProgress)
{
    CollectProgress *before = CurrentCollectProgress();
    {
        TFormProgress form;
        EXPECT_EQ(CurrentCollectProgress(), &form);
    }
    EXPECT_EQ(CurrentCollectProgress(), before);
}

} // namespace
