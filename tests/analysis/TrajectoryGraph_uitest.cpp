// The window "Time-distance diagram" headless: it draws the day on display,
// names the trip of its zoom button, zooms to it, zooms with its buttons,
// prints a page and hides the labels that do not fit.
#include "analysis/TrajectoryGraph.h"

#include "basics/RouteDay.h"
#include "basics/SelectionState.h"
#include "support/PrintToPdf.h"
#include "support/TempDir.h"
#include "tools/BaseFileBuilder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>

#include <filesystem>

using testing_support::TempDir;

namespace {

// Three trips of four stops; the second from 07:00:10 to 07:41:50.
Qdb_handle LoadDay(const TempDir &dir)
{
    // Drives TFormTrajectoryGraph through its slots, buttons and menu items, with the global
    // CurrentBaseFile set to a small builder day before each test and closed after it. LoadDay
    // writes three trips over four stops a kilometre apart, with measured arrivals 40 s and
    // departures 60 s after the timetable. It loads them sorted, so trip index 1 is the one from
    // 07:00:10. Drawing is checked by counting non-white pixels of the form's image, zooming
    // through the form's ZoomState fields and TrajectoryEdgeTimes, and printing through QPrinter
    // to a PDF file.
    builder::BaseFileDescription d;
    for (int m = 0; m < 4; ++m) {
        builder::ModuleDescription module;
        module.stop_id = m + 1;
        module.distance = 1000 * m;
        module.name = "Stop " + std::to_string(m);
        module.short_name = std::to_string(m);
        d.modules.push_back(module);
    }
    const std::pair<int, int> spans[] = {{5 * 3600, 5 * 3600 + 900}, {25210, 27710}, {22 * 3600, 22 * 3600 + 900}};
    int id = 1;
    for (const auto &[start, end] : spans) {
        builder::TripDescription trip;
        trip.trip_id = id;
        // Vehicles 11, 12 and 13, so every trip has one.
        trip.vehicle_id = 10 + id++;
        trip.last_stop = 3;
        trip.stops.resize(4);
        for (int m = 0; m < 4; ++m) {
            auto &stop = trip.stops[static_cast<std::size_t>(m)];
            // On the second trip's last stop, mlt and mat are both 27710, so mla is 27770, that is
            // 07:42:50.
            stop.mlt = stop.mat = start + (end - start) * m / 3;
            stop.maa = stop.mat + 40;
            stop.mla = stop.mlt + 60;
        }
        d.trips.push_back(trip);
    }
    // Named the way a day of this line and route must be named to be opened.
    const std::string file = qdb_filename(dir.path().string().c_str(), "12", "3", d.date);
    std::string error;
    EXPECT_TRUE(builder::WriteBaseFile(d, file, &error)) << error;
    return QDB_load_and_sort(file.c_str());
}

class TrajectoryWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // The form draws whatever CurrentBaseFile holds, so it is set before the form is shown.
        CurrentBaseFile = LoadDay(dir);
        ASSERT_NE(CurrentBaseFile, nullptr);
        form.resize(900, 700);
        form.show();
        // Lets the show take effect, which draws the diagram.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        form.hide();
        // Every test leaves a loaded day here, and it must be closed exactly once.
        qdb_close(CurrentBaseFile);
        CurrentBaseFile = nullptr;
    }

    // Samples every other pixel in both directions and counts those not pure white, a rough
    // measure of how much was drawn.
    static int Ink(const QImage &image)
    {
        int ink = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                ink += image.pixel(x, y) != qRgb(255, 255, 255);
        return ink;
    }

    TempDir dir;
    TFormTrajectoryGraph form;
};

TEST_F(TrajectoryWindow, DrawsTheDayOnDisplayWhenShown)
{
    EXPECT_EQ(form.windowTitle(), "Time-distance diagram");
    ASSERT_NE(form.Graph, nullptr);
    EXPECT_GT(Ink(form.ImageGraph->Picture()), 200);
    EXPECT_FALSE(form.TabControl->isVisible()) << "its one tab is hidden";
    EXPECT_TRUE(form.Label_Date->text().startsWith("Base-file of 2008/06/17")) << form.Label_Date->text().toStdString();
    EXPECT_TRUE(form.ItemIncludeDetectors->isEnabled());
    EXPECT_TRUE(form.ItemProportionalSpacing->isChecked());

    // Without a day on display nothing is drawn.
    qdb_close(CurrentBaseFile);
    CurrentBaseFile = nullptr;
    form.RedrawTrajectoryGraph();
    EXPECT_EQ(form.Graph, nullptr);
    EXPECT_EQ(Ink(form.ImageGraph->Picture()), 0);
    // Reloaded so that TearDown has a day to close.
    CurrentBaseFile = LoadDay(dir);

    // Hidden, it keeps no diagram of a day that may be gone, and draws again when shown.
    form.RedrawTrajectoryGraph();
    ASSERT_NE(form.Graph, nullptr);
    form.hide();
    // While the form is hidden, a redraw drops the diagram.
    form.RedrawTrajectoryGraph();
    EXPECT_EQ(form.Graph, nullptr);
    form.show();
    QApplication::processEvents();
    EXPECT_NE(form.Graph, nullptr);
}

TEST_F(TrajectoryWindow, ZoomButtonNamesTheTripAndShowsItsWholeSpan)
{
    form.SetZoomTrip(0);
    EXPECT_EQ(form.BitBtnZoomToTripXX->text(), "Zoom to trip 1");
    form.SetZoomTrip(1);
    EXPECT_EQ(form.BitBtnZoomToTripXX->text(), "Zoom to trip 2");
    form.BitBtnZoomToTripXX->click();
    ASSERT_NE(form.Graph, nullptr);
    EXPECT_GT(form.VerticalZoom.index, 0);
    int topTime = 0, bottomTime = 0;
    TrajectoryEdgeTimes(*form.Graph, &topTime, &bottomTime);
    EXPECT_LE(topTime, 7 * 3600);
    EXPECT_GE(bottomTime, 7 * 3600 + 42 * 60 + 60) << "its measured end 07:42:50 too";

    form.SetZoomTrip(7); // no such trip: nothing happens
    const ZoomState before = form.VerticalZoom;
    form.BitBtnZoomToTripXX->click();
    EXPECT_EQ(form.VerticalZoom.index, before.index);
}

TEST_F(TrajectoryWindow, ZoomItemsStepThroughTheTableAndStopAtItsEnds)
{
    EXPECT_EQ(form.VerticalZoom.Hint(), "10 2 0");
    EXPECT_EQ(form.VerticalZoom.scrollMaximum, 180);
    // The items take their state from the zoom buttons as the View menu opens.
    form.ItemViewClick();
    // The form starts fully zoomed out, so zoom out is disabled.
    EXPECT_FALSE(form.ItemZoomVOut->isEnabled());
    EXPECT_TRUE(form.ItemZoomVIn->isEnabled());
    // Five presses reach index 10, where zoom in is disabled; one step out then lands on 8.
    for (int press = 0; press < 5; ++press)
        form.ItemZoomVIn->trigger();
    EXPECT_EQ(form.VerticalZoom.index, 10);
    form.ItemViewClick();
    EXPECT_FALSE(form.ItemZoomVIn->isEnabled());
    form.ItemZoomVOut->trigger();
    EXPECT_EQ(form.VerticalZoom.index, 8);
    form.ItemZoomHIn->trigger();
    EXPECT_EQ(form.HorizontalZoom.Hint(), "4 1 1");
}

TEST_F(TrajectoryWindow, PrintsOnePageWithTheDayCaption)
{
    // Output goes to a PDF file, so no device is needed; more than 1000 bytes shows that something
    // was drawn.
    QPrinter printer(QPrinter::ScreenResolution);
    const std::filesystem::path pdf = dir / "page.pdf";
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    form.PrintOn(printer);
    EXPECT_EQ(printer.docName(), "Trajectory Graph");
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
}

TEST_F(TrajectoryWindow, LabelsOfThePanelOnTopShowOnlyWhileTheyFit)
{
    EXPECT_TRUE(form.Label_Legend->isVisible());
    // At 200 px the legend no longer fits; PanelTopResize is called directly so the labels are
    // laid out again.
    form.resize(200, 700);
    QApplication::processEvents();
    form.PanelTopResize();
    EXPECT_FALSE(form.Label_Legend->isVisible());
    form.resize(900, 700);
    QApplication::processEvents();
    form.PanelTopResize();
    EXPECT_TRUE(form.Label_Legend->isVisible());
}

TEST_F(TrajectoryWindow, TheZoomButtonNeverCoversTheCaptions)
{
    // Steps the width by 20 px from 300 to 1000 and checks each visible caption against the
    // button's left edge.
    for (int width = 300; width <= 1000; width += 20) {
        form.resize(width, 700);
        QApplication::processEvents();
        form.PanelTopResize();
        for (QLabel *label : {form.Label_Legend, form.Label_Date}) {
            if (label->isVisible()) {
                EXPECT_LT(label->geometry().right(), form.BitBtnZoomToTripXX->x())
                    << label->objectName().toStdString() << " at width " << width;
            }
        }
    }
}

TEST_F(TrajectoryWindow, PrintItemPrintsThroughThePrintDialogToAPdfFile)
{
    if (!testing_support::CanReadPdf())
        GTEST_SKIP() << "pdftotext is not installed";
    const std::string pdf = (dir / "printed.pdf").string();
    // The print dialog is answered with this PDF path before the item opens it.
    testing_support::AnswerPrintDialogWithPdf(pdf);
    form.ItemPrint->trigger();
    const QString text = testing_support::PdfText(pdf);
    // The printed caption carries the day's date.
    EXPECT_TRUE(text.contains("2008/06/17")) << text.toStdString();
}

} // namespace
