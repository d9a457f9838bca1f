// The window "Map" headless, on a small hand-built day: it draws the day on
// display at the track bar's time and colour range, prints a page, and
// aligns a street-map bitmap in two clicked points, keeping the old map
// until both points are given and keeping it after a cancel or a pair of
// points that share a coordinate. Boxes are answered through the sink.
#include "analysis/FormMap.h"

#include "analysis/EnterCoordinates.h"
#include "basics/RouteDay.h"
#include "basics/SelectionState.h"
#include "basics/Settings.h"
#include "support/HugeBitmap.h"
#include "support/MessageRecorder.h"
#include "support/PrintToPdf.h"
#include "support/TempDir.h"
#include "tools/BaseFileBuilder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>

using testing_support::MessageRecorder;
using testing_support::TempDir;

namespace {

// Stops at (0, 0), (1000, 0), (1000, 2000), (3000, 2000); vehicle 12 from
// 10:00 to 10:10, 90 s late.
builder::BaseFileDescription Day()
{
    builder::BaseFileDescription d;
    const float places[][2] = {{0, 0}, {1000, 0}, {1000, 2000}, {3000, 2000}};
    for (int m = 0; m < 4; ++m) {
        builder::ModuleDescription module;
        module.stop_id = m + 1;
        module.distance = 1000 * m;
        module.name = "Stop " + std::to_string(m);
        module.short_name = std::to_string(m);
        module.geo_x = places[m][0];
        module.geo_y = places[m][1];
        d.modules.push_back(module);
    }
    builder::TripDescription trip;
    trip.trip_id = 1;
    trip.vehicle_id = 12;
    trip.flags = {true, false, false, false};
    trip.last_stop = 3;
    trip.stops.resize(4);
    for (int m = 0; m < 4; ++m) {
        auto &stop = trip.stops[static_cast<std::size_t>(m)];
        stop.mat = stop.mlt = 36000 + 200 * m;
        stop.maa = stop.mla = stop.mat + 90;
    }
    d.trips.push_back(trip);
    return d;
}

std::string Bytes(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

constexpr const char *OLD_INI = "[MapRange]\nLeft=-500\nRight=3500\nBottom=-500\nTop=2500\n";

class MapWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ResetSettings();
        const builder::BaseFileDescription d = Day();
        file = qdb_filename(dir.path().string().c_str(), d.line.c_str(), d.route.c_str(), d.date);
        std::string error;
        ASSERT_TRUE(builder::WriteBaseFile(d, file, &error)) << error;
        CurrentBaseFile = QDB_load_and_sort(file.c_str());
        ASSERT_NE(CurrentBaseFile, nullptr);
        // The route's old map and a new street map to align.
        ASSERT_TRUE(Picture(Qt::yellow).save(QString::fromStdString((dir / "map.bmp").string()), "BMP"));
        std::ofstream(dir / "map.ini", std::ios::binary) << OLD_INI;
        ASSERT_TRUE(Picture(Qt::cyan).save(QString::fromStdString((dir / "street.bmp").string()), "BMP"));
        oldBitmap = Bytes(dir / "map.bmp");
        form.resize(900, 700);
        form.show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        form.hide();
        qdb_close(CurrentBaseFile);
        CurrentBaseFile = nullptr;
    }

    static QImage Picture(Qt::GlobalColor colour)
    {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }

    bool OldMapKept() const { return Bytes(dir / "map.bmp") == oldBitmap && Bytes(dir / "map.ini") == OLD_INI; }

    // Clicks the map at map coordinates (x, y) of the drawing as shown.
    void ClickAt(float x, float y)
    {
        ASSERT_NE(form.MapScale, nullptr);
        form.ImageGraphMouseDown(QPoint(form.MapScale->topix(1, x), form.MapScale->topix(2, y)), QPoint(10, 10));
        EXPECT_TRUE(form.PopupMenuAlign->isVisible());
        form.PopupMenuAlign->hide();
    }

    // Answers the coordinates dialog that opens next: the two texts, then OK
    // (or Cancel when ok is false).
    void AnswerCoordinates(const QString &x, const QString &y, bool ok)
    {
        // The fallback below goes once the dialog is answered, and with the
        // window, so that it can never reject a later test's dialog.
        auto *fallback = new QObject(&form);
        QTimer::singleShot(0, &form, [x, y, ok, fallback] {
            auto *dialog = qobject_cast<TFormEnterCoordinates *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            delete fallback;
            EXPECT_FALSE(dialog->BitBtnOK->isEnabled()) << "empty at first";
            dialog->LabeledEditX->setText(x);
            dialog->LabeledEditY->setText(y);
            (ok ? dialog->BitBtnOK : dialog->BitBtnCancel)->click();
        });
        QTimer::singleShot(5000, fallback, [] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
        });
    }

    QAction *StopItem(const char *name) const
    {
        for (QAction *item : form.PopupMenuAlign->actions())
            if (item->text() == QString("Copy coordinates of stop ") + name)
                return item;
        return nullptr;
    }

    MapRange SavedRange() const
    {
        MapRange range;
        std::string error;
        EXPECT_TRUE(ReadMapRange(dir / "map.ini", &range, &error)) << error;
        return range;
    }

    TempDir dir;
    std::string file;
    std::string oldBitmap;
    TFormMap form;
};

TEST_F(MapWindow, DrawsTheDayAtTheTrackBarsTimeAndColourRange)
{
    EXPECT_EQ(form.windowTitle(), "Map");
    ASSERT_NE(form.MapScale, nullptr);
    EXPECT_EQ(form.TrackBarTime->value(), 720);
    EXPECT_EQ(form.TrackBarTime->maximum(), 1800);
    EXPECT_EQ(form.View().time, 12 * 3600);
    EXPECT_EQ(form.View().colourRange, 300);
    EXPECT_TRUE(form.ItemSmallScaleRange->isChecked());
    // The old map's range replaces the stops' box.
    EXPECT_EQ(form.MapScale->scales[1].lo, -500);
    EXPECT_EQ(form.MapScale->scales[2].lo, 2500);
    const QImage noon = form.ImageGraph->Picture();

    form.TrackBarTime->setValue(605); // 10:05, vehicle 12 between stops 1 and 2
    EXPECT_EQ(form.View().time, 36300);
    const QImage underWay = form.ImageGraph->Picture();
    EXPECT_NE(underWay, noon);

    form.ItemLargeScaleRange->trigger();
    EXPECT_FALSE(form.ItemSmallScaleRange->isChecked());
    EXPECT_EQ(form.View().colourRange, 600);
    EXPECT_NE(form.ImageGraph->Picture(), underWay);
    form.ItemThreeScaleRange->trigger();
    EXPECT_EQ(form.View().colourRange, 60);

    // Hidden, it keeps no graph of a day that may be gone; without a day it draws nothing.
    form.hide();
    form.RedrawMap();
    EXPECT_EQ(form.MapScale, nullptr);
    form.show();
    QApplication::processEvents();
    EXPECT_NE(form.MapScale, nullptr);
    Qdb_handle day = CurrentBaseFile;
    CurrentBaseFile = nullptr;
    form.RedrawMap();
    EXPECT_EQ(form.MapScale, nullptr);
    CurrentBaseFile = day;
}

TEST_F(MapWindow, PrintsOnePage)
{
    QPrinter printer(QPrinter::ScreenResolution);
    const std::filesystem::path pdf = dir / "page.pdf";
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    form.PrintOn(printer);
    EXPECT_EQ(printer.docName(), "Trajectory Map");
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);

    if (!testing_support::CanReadPdf())
        GTEST_SKIP() << "pdftotext is not installed";
    const std::string printed = (dir / "printed.pdf").string();
    testing_support::AnswerPrintDialogWithPdf(printed);
    form.ItemPrint->trigger();
    const QString text = testing_support::PdfText(printed);
    EXPECT_TRUE(text.contains("2008/06/17")) << text.toStdString();
    EXPECT_TRUE(text.contains("Stop 2")) << text.toStdString();
}

TEST_F(MapWindow, AlignsTheChosenBitmapByTwoPointsAndOnlyThenWritesIt)
{
    MessageRecorder messages;
    // The bitmap is chosen in the open dialog.
    QTimer::singleShot(0, form.OpenDialogMap, [this] {
        form.OpenDialogMap->selectFile(QString::fromStdString((dir / "street.bmp").string()));
        QMetaObject::invokeMethod(form.OpenDialogMap, "accept");
    });
    QTimer::singleShot(5000, form.OpenDialogMap, &QDialog::reject);
    form.ItemAlignWithMap->trigger();
    ASSERT_EQ(form.AlignStep, 0);
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_EQ(messages.boxes()[0].caption, "Alignment step 1");
    EXPECT_EQ(form.PopupMenuAlign->actions().size(), 5) << "Enter coordinates and the four stops";
    EXPECT_TRUE(OldMapKept());
    // The new bitmap fills the unit square; no route or vehicles are drawn.
    EXPECT_EQ(form.MapScale->scales[1].lo, 0);
    EXPECT_EQ(form.MapScale->scales[1].hi, 1);
    EXPECT_EQ(form.ImageGraph->cursor().shape(), Qt::CrossCursor);

    // First point typed, second point a stop.
    ClickAt(0.25f, 0.75f);
    AnswerCoordinates("1000", "5000", true);
    form.ItemEnterCoordinates->trigger();
    ASSERT_EQ(form.AlignStep, 1);
    ASSERT_EQ(messages.boxes().size(), 2u);
    EXPECT_EQ(messages.boxes()[1].caption, "Alignment step 2");
    EXPECT_TRUE(OldMapKept()) << "nothing written before the second point";

    ClickAt(0.75f, 0.25f);
    ASSERT_NE(StopItem("Stop 3"), nullptr);
    StopItem("Stop 3")->trigger();
    EXPECT_EQ(form.AlignStep, -1);
    EXPECT_EQ(messages.boxes().size(), 2u);

    // Both points land on their true coordinates (as far as a pixel goes).
    MapRange expected;
    ASSERT_TRUE(Map::AlignedRange(Map::UNIT_SQUARE, form.AlignPoints[0], form.AlignPoints[1], &expected));
    const MapRange saved = SavedRange();
    EXPECT_DOUBLE_EQ(saved.left, expected.left);
    EXPECT_DOUBLE_EQ(saved.top, expected.top);
    // Clicked exactly, (0.25, 0.75) -> (1000, 5000) and (0.75, 0.25) -> (3000, 2000)
    // give 0 .. 4000 and 500 .. 6500; a click is a few pixels off on 6000 units.
    EXPECT_NEAR(saved.left, 0, 60);
    EXPECT_NEAR(saved.right, 4000, 60);
    EXPECT_NEAR(saved.bottom, 500, 60);
    EXPECT_NEAR(saved.top, 6500, 60);
    EXPECT_EQ(Bytes(dir / "map.bmp"), Bytes(dir / "street.bmp"));
    EXPECT_EQ(form.MapScale->scales[1].lo, static_cast<float>(std::trunc(saved.left)));
    EXPECT_EQ(form.ImageGraph->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(MapWindow, ACancelOrPointsSharingACoordinateKeepTheOldMap)
{
    MessageRecorder messages;
    // Cancelled at the first point.
    ASSERT_TRUE(form.StartAlignment(dir / "street.bmp"));
    ClickAt(0.5f, 0.5f);
    AnswerCoordinates("1", "", false);
    form.ItemEnterCoordinates->trigger();
    EXPECT_EQ(form.AlignStep, -1);
    EXPECT_TRUE(OldMapKept());
    EXPECT_EQ(form.MapScale->scales[1].lo, -500) << "the old map is drawn again";

    // Two stops of the same x.
    messages.clear();
    ASSERT_TRUE(form.StartAlignment(dir / "street.bmp"));
    ClickAt(0.25f, 0.25f);
    StopItem("Stop 1")->trigger();
    ClickAt(0.75f, 0.75f);
    StopItem("Stop 2")->trigger();
    EXPECT_EQ(form.AlignStep, -1);
    ASSERT_EQ(messages.boxes().size(), 3u);
    EXPECT_EQ(messages.boxes()[2].caption, "Environment Error in TFormMap::ItemEnterCoordinatesClick");
    EXPECT_EQ(messages.boxes()[2].text, "Caught some error trying to compute the alignment parameters for the "
                                        "map.\r\nMaybe the two points you selected were too close?");
    EXPECT_TRUE(OldMapKept());

    // A file that is no bitmap starts nothing.
    std::ofstream(dir / "not.bmp") << "no bitmap";
    messages.clear();
    EXPECT_FALSE(form.StartAlignment(dir / "not.bmp"));
    EXPECT_EQ(form.AlignStep, -1);
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_NE(messages.boxes()[0].text.find("not.bmp"), std::string::npos);
    EXPECT_TRUE(OldMapKept());

    // Showing the window again ends an alignment.
    ASSERT_TRUE(form.StartAlignment(dir / "street.bmp"));
    form.hide();
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.AlignStep, -1);
    EXPECT_TRUE(OldMapKept());
}

TEST_F(MapWindow, AnotherDayShownEndsAnAlignmentWithTheOldMapKept)
{
    MessageRecorder messages;
    ASSERT_TRUE(form.StartAlignment(dir / "street.bmp"));
    ClickAt(0.25f, 0.25f);
    StopItem("Stop 0")->trigger();
    ASSERT_EQ(form.AlignStep, 1);

    // The day shown changes to one whose stops lie elsewhere: a stop offered
    // for the old day would copy the new day's coordinates of its number.
    builder::BaseFileDescription other = Day();
    other.route = "9";
    for (builder::ModuleDescription &module : other.modules)
        module.geo_x += 100000;
    const std::filesystem::path otherDir = dir / "other";
    std::filesystem::create_directories(otherDir);
    const std::string otherFile =
        qdb_filename(otherDir.string().c_str(), other.line.c_str(), other.route.c_str(), other.date);
    std::string error;
    ASSERT_TRUE(builder::WriteBaseFile(other, otherFile, &error)) << error;
    qdb_close(CurrentBaseFile);
    CurrentBaseFile = QDB_load_and_sort(otherFile.c_str());
    ASSERT_NE(CurrentBaseFile, nullptr);
    form.RedrawMap();
    EXPECT_EQ(form.AlignStep, -1);

    // A click on the map is no second point, nor is the old day's stop item.
    ASSERT_NE(form.MapScale, nullptr);
    form.ImageGraphMouseDown(QPoint(form.MapScale->topix(1, 3000), form.MapScale->topix(2, 2000)), QPoint(10, 10));
    EXPECT_FALSE(form.PopupMenuAlign->isVisible());
    ASSERT_NE(StopItem("Stop 3"), nullptr);
    StopItem("Stop 3")->trigger();
    EXPECT_EQ(form.AlignStep, -1);
    EXPECT_TRUE(OldMapKept());
    EXPECT_EQ(messages.boxes().size(), 2u) << "only the two steps' messages";
}

TEST_F(MapWindow, RedrawingReadsTheMapBitmapOnlyWhenItIsANewFile)
{
    MessageRecorder messages;
    form.TrackBarTime->setValue(600);
    const int reads = MapBitmapReads();
    // The yellow map under the graph, in a corner the route keeps clear of.
    const auto mapShown = [this] {
        const QImage picture = form.ImageGraph->Picture();
        return picture.pixel(form.MapScale->topix(1, 3300), form.MapScale->topix(2, -300)) == QColor(Qt::yellow).rgb();
    };
    EXPECT_TRUE(mapShown());
    for (int minute : {605, 610, 615}) {
        form.TrackBarTime->setValue(minute);
        EXPECT_TRUE(mapShown()) << minute;
    }
    form.ItemLargeScaleRange->trigger();
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString((dir / "page.pdf").string()));
    form.PrintOn(printer);
    EXPECT_EQ(MapBitmapReads(), reads) << "every redrawing and the print took the bitmap as read";

    // An alignment reads the chosen bitmap once, and the new "map.bmp" once.
    ASSERT_TRUE(form.StartAlignment(dir / "street.bmp"));
    EXPECT_EQ(MapBitmapReads(), reads + 1);
    ClickAt(0.25f, 0.25f);
    StopItem("Stop 0")->trigger();
    ClickAt(0.75f, 0.75f);
    StopItem("Stop 3")->trigger();
    ASSERT_EQ(form.AlignStep, -1);
    ASSERT_EQ(Bytes(dir / "map.bmp"), Bytes(dir / "street.bmp"));
    form.TrackBarTime->setValue(620);
    EXPECT_EQ(MapBitmapReads(), reads + 2);
    EXPECT_EQ(messages.boxes().size(), 2u) << "only the two steps' messages";
}

TEST_F(MapWindow, ABitmapOfHugeDecodedSizeIsRefusedByName)
{
    MessageRecorder messages;
    std::ofstream(dir / "huge.bmp", std::ios::binary) << testing_support::HugeRleBitmap(9000, 9000);
    // Chosen to align: nothing starts.
    EXPECT_FALSE(form.StartAlignment(dir / "huge.bmp"));
    EXPECT_EQ(form.AlignStep, -1);
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_NE(messages.boxes()[0].text.find("\"" + (dir / "huge.bmp").string() + "\" is 9000 x 9000 pixels"),
              std::string::npos)
        << messages.boxes()[0].text;
    EXPECT_TRUE(OldMapKept());

    // As the route's map: said once, and the graph is drawn over the stops.
    std::ofstream(dir / "map.bmp", std::ios::binary) << testing_support::HugeRleBitmap(9000, 9000);
    form.TrackBarTime->setValue(600);
    form.TrackBarTime->setValue(605);
    ASSERT_EQ(messages.boxes().size(), 2u);
    EXPECT_NE(messages.boxes()[1].text.find("\"" + (dir / "map.bmp").string() + "\" is 9000 x 9000 pixels"),
              std::string::npos)
        << messages.boxes()[1].text;
    ASSERT_NE(form.MapScale, nullptr);
    EXPECT_EQ(form.MapScale->scales[1].lo, 0) << "the stops' box";
}

TEST(EnterCoordinates, OkOnlyWhileBothAreNumbers)
{
    TFormEnterCoordinates dialog;
    dialog.show();
    EXPECT_FALSE(dialog.BitBtnOK->isEnabled());
    struct Case {
        const char *x, *y;
        bool ok;
    };
    for (const Case c : {Case{"1250.5", "-3", true}, Case{"1e3", "0", true}, Case{"12a", "1", false},
                         Case{"1", "", false}, Case{"1,5", "2", false}, Case{"nan", "2", false}}) {
        dialog.LabeledEditX->setText(c.x);
        dialog.LabeledEditY->setText(c.y);
        EXPECT_EQ(dialog.BitBtnOK->isEnabled(), c.ok) << c.x << " " << c.y;
    }
    EXPECT_FALSE(dialog.X().has_value()) << "nan is no number";
    dialog.LabeledEditX->setText("1250.5");
    EXPECT_EQ(dialog.X(), std::optional<double>(1250.5));
    dialog.hide();
    dialog.show();
    EXPECT_TRUE(dialog.LabeledEditX->text().isEmpty()) << "each showing starts empty";
    EXPECT_FALSE(dialog.BitBtnOK->isEnabled());
}

} // namespace
