/*
 * Draws the day's route map for CurrentBaseFile at the track-bar time, and runs the two-point
 * alignment of a map bitmap. View gathers the slider time, the colour range and any bitmap under
 * alignment for Map::DrawImage, which returns the scale kept in MapScale. AlignStep holds the
 * alignment's state. ItemAlignWithMapClick fills the stop popup and asks for a bitmap, and
 * StartAlignment loads it and sets step 0. Each map click records map coordinates and opens the
 * popup, and each popup choice supplies true coordinates and advances the step. After the second
 * point the range is computed and saved, then EndAlignment returns to -1.
 */
#include "analysis/FormMap.h"

#include "analysis/EnterCoordinates.h"
#include "basics/Globals.h"
#include "basics/ShowError.h"
#include "graphs/Graphs.h"
#include "platform/HelpTags.h"
#include "platform/Printer.h"
#include "platform/QtCanvas.h"
#include "platform/TextCodec.h"

#include <QAction>
#include <QActionGroup>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPrinter>
#include <QSlider>

#include <cmath>
#include <string>

namespace {

constexpr const char *HELP_KEYWORD = "MAP";
// Help contexts of the colour-range items, of the alignment and of its popup.
constexpr int HELP_RANGE = 2821;
constexpr int HELP_ALIGN = 2830;
constexpr int HELP_ALIGN_POPUP = 2831;
// Tag of the typed-coordinates item. Stop items carry their module index, which is never negative,
// so -1 cannot collide with a stop.
constexpr int TAG_ENTER_COORDINATES = -1;

constexpr const char *WHERE_ENTER = "TFormMap::ItemEnterCoordinatesClick";

} // namespace

TFormMap::TFormMap(QWidget *parent) : TGraphWindow("TFormMap", {}, parent)
{
    setObjectName("FormMap");

    auto *ranges = new QActionGroup(this);
    // Each range item goes before the vertical zoom-in item, so the ranges and the alignment item
    // sit above the zoom items. The group makes the three ranges exclusive.
    const auto rangeItem = [this, ranges](const char *name, const char *caption, bool checked) {
        auto *item = new QAction(caption, this);
        item->setObjectName(name);
        item->setCheckable(true);
        item->setChecked(checked);
        SetHelpContext(item, HELP_RANGE);
        ranges->addAction(item);
        ItemView->insertAction(ItemZoomVIn, item);
        connect(item, &QAction::triggered, this, &TFormMap::ItemRangeClick);
        return item;
    };
    ItemLargeScaleRange = rangeItem("ItemLargeScaleRange", "&Large scale range", false);
    // Small scale range is the default; View also falls back to it when neither other item is
    // checked.
    ItemSmallScaleRange = rangeItem("ItemSmallScaleRange", "&Small scale range", true);
    ItemThreeScaleRange = rangeItem("ItemThreeScaleRange", "&Three scale range", false);
    ItemView->insertSeparator(ItemZoomVIn);
    ItemAlignWithMap = new QAction("&Align with map ...", this);
    ItemAlignWithMap->setObjectName("ItemAlignWithMap");
    SetHelpContext(ItemAlignWithMap, HELP_ALIGN);
    ItemView->insertAction(ItemZoomVIn, ItemAlignWithMap);
    ItemView->insertSeparator(ItemZoomVIn);
    connect(ItemAlignWithMap, &QAction::triggered, this, &TFormMap::ItemAlignWithMapClick);

    PopupMenuAlign = new QMenu(this);
    PopupMenuAlign->setObjectName("PopupMenuAlign");
    SetHelpContext(PopupMenuAlign, HELP_ALIGN_POPUP);
    ItemEnterCoordinates = PopupMenuAlign->addAction("&Enter coordinates ...");
    ItemEnterCoordinates->setObjectName("ItemEnterCoordinates");
    ItemEnterCoordinates->setData(TAG_ENTER_COORDINATES);
    SetHelpContext(ItemEnterCoordinates, HELP_ALIGN_POPUP);
    connect(PopupMenuAlign, &QMenu::triggered, this, &TFormMap::ItemEnterCoordinatesClick);

    OpenDialogMap = new QFileDialog(this, "Open a map bitmap");
    OpenDialogMap->setObjectName("OpenDialogMap");
    OpenDialogMap->setNameFilter("BitMaP files (*.bmp)");
    OpenDialogMap->setDefaultSuffix("bmp");
    OpenDialogMap->setFileMode(QFileDialog::ExistingFile);
    OpenDialogMap->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialogMap->setOption(QFileDialog::DontUseNativeDialog);

    TrackBarTime = new QSlider(Qt::Horizontal, this);
    TrackBarTime->setObjectName("TrackBarTime");
    // View multiplies the slider value by 60; e.g. a value of 480 gives a view time of 28800.
    TrackBarTime->setRange(0, Map::TIME_TRACK_MAXIMUM);
    TrackBarTime->setTickInterval(Map::TIME_TRACK_TICKS);
    TrackBarTime->setTickPosition(QSlider::TicksBelow);
    TrackBarTime->setPageStep(Map::TIME_TRACK_TICKS);
    TrackBarTime->setValue(Map::TIME_TRACK_START);
    LabelSelectTime = new QLabel("Select time of day", this);
    LabelSelectTime->setObjectName("LabelSelectTime");
    LabelSelectTime->setAlignment(Qt::AlignHCenter);
    SetHelpKeyword(TrackBarTime, HELP_KEYWORD);
    SetHelpKeyword(LabelSelectTime, HELP_KEYWORD);
    AddAboveGraph(LabelSelectTime);
    AddAboveGraph(TrackBarTime);
    // The window redraws on every value change, so dragging the slider redraws at each step.
    connect(TrackBarTime, &QSlider::valueChanged, this, &TFormMap::TrackBarTimeChange);
}

TFormMap::~TFormMap() = default;

Map::View TFormMap::View() const
{
    Map::View view;
    view.time = TrackBarTime->value() * 60;
    view.colourRange = ItemLargeScaleRange->isChecked()   ? Map::COLOUR_RANGE_LARGE
                       : ItemThreeScaleRange->isChecked() ? Map::COLOUR_RANGE_THREE
                                                          : Map::COLOUR_RANGE_SMALL;
    view.aligning = AlignStep >= 0;
    // Set only between StartAlignment and EndAlignment, so outside an alignment the view carries
    // no map.
    view.map = alignMap_ ? &*alignMap_ : nullptr;
    return view;
}

void TFormMap::DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                         int bottomMargin, int height)
{
    // The old scale goes first, so with no day loaded MapScale stays null and ImageGraphMouseDown
    // ignores clicks.
    MapScale.reset();
    if (CurrentBaseFile == nullptr)
        return;
    MapScale = Map::DrawImage(canvas, CurrentBaseFile, View(), onScreen, left, rightMargin, width, top,
                              bottomMargin, height, &HorizontalZoom, &VerticalZoom);
    // A cross cursor shows that map clicks are awaited while an alignment is under way.
    ImageGraph->setCursor(AlignStep >= 0 ? Qt::CrossCursor : Qt::ArrowCursor);
}

void TFormMap::FormShow()
{
    // Showing the window cancels any alignment in progress before drawing.
    EndAlignment();
    Redraw();
}

void TFormMap::RedrawMap()
{
    // Another day: the stops offered and the directory of an alignment under
    // way were the old day's. It ends as a cancel does; the old map stays.
    EndAlignment();
    // A hidden window only frees the stale scale; FormShow draws it when it is next shown.
    if (!isVisible()) {
        MapScale.reset();
        return;
    }
    Redraw();
}

void TFormMap::ItemRangeClick()
{
    Redraw();
}

void TFormMap::TrackBarTimeChange()
{
    Redraw();
}

void TFormMap::ItemPrintClick()
{
    if (CurrentBaseFile == nullptr)
        return;
    // Printing starts only if the shared print dialog of the graphs host is accepted.
    if (RunPrintDialog(GraphsHost()->PrintDialog, false, 1))
        PrintOn(ThePrinter());
}

void TFormMap::PrintOn(QPrinter &printer)
{
    if (CurrentBaseFile == nullptr)
        return;
    PrintZoomedPage(printer, "Trajectory Map", "TFormMap::ItemPrintClick",
                    [this](Canvas &canvas, int width, int height, ZoomState *horizontal, ZoomState *vertical) {
                        Map::PrintPage(canvas, CurrentBaseFile, View(), width, height, horizontal, vertical);
                    });
}

// ---- Alignment ----

bool TFormMap::FillPopupMenuAlign()
{
    // Removes the previous day's stop items and keeps the fixed typed-coordinates item.
    // deleteLater frees each removed action once control returns to the event loop.
    for (QAction *item : PopupMenuAlign->actions())
        if (item != ItemEnterCoordinates) {
            PopupMenuAlign->removeAction(item);
            item->deleteLater();
        }
    int stops = 0;
    for (int m = 0; m < qdb_nmh(CurrentBaseFile); ++m) {
        // A stop lacking either coordinate cannot serve as a true point, so it gets no item.
        if (std::isnan(qdb_module_X(CurrentBaseFile, m)) || std::isnan(qdb_module_Y(CurrentBaseFile, m)))
            continue;
        const char *name = qdb_module_name(CurrentBaseFile, m);
        QAction *item = PopupMenuAlign->addAction("Copy coordinates of stop " + DecodeText(name ? name : ""));
        // The module index is the item's tag, which ItemEnterCoordinatesClick reads back to fetch
        // the stop's coordinates.
        item->setData(m);
        SetHelpContext(item, HELP_ALIGN_POPUP);
        ++stops;
    }
    return stops > 0;
}

void TFormMap::ItemAlignWithMapClick()
{
    // Without a stop to place there is nothing to align with.
    if (CurrentBaseFile == nullptr || !FillPopupMenuAlign())
        return;
    const std::filesystem::path directory = MapDirectoryOf(CurrentBaseFile);
    // With no map directory for the day, no alignment starts.
    if (directory.empty())
        return;
    const std::filesystem::path bitmap = directory / MAP_BITMAP_NAME;
    OpenDialogMap->setDirectory(QString::fromStdString(directory.string()));
    std::error_code ec;
    // With the error_code overload, a failing existence check does not throw; the dialog just
    // preselects no file.
    if (std::filesystem::exists(bitmap, ec))
        OpenDialogMap->selectFile(QString::fromStdString(bitmap.string()));
    if (OpenDialogMap->exec() != QDialog::Accepted || OpenDialogMap->selectedFiles().isEmpty())
        return;
    StartAlignment(OpenDialogMap->selectedFiles().first().toStdString());
}

bool TFormMap::StartAlignment(const std::filesystem::path &bitmap)
{
    // Refills the popup itself, so a direct call with a path works without ItemAlignWithMapClick
    // first.
    if (CurrentBaseFile == nullptr || !FillPopupMenuAlign())
        return false;
    // The bitmap must load before anything changes; read as the graph reads
    // it, the drawing below takes it as it is.
    QImage probe(1, 1, QImage::Format_RGB32);
    QtCanvas canvas(&probe);
    std::string problem;
    if (!ReadMapBitmap(canvas, bitmap, &problem)) {
        ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONEXCLAMATION, "TFormMap::ItemAlignWithMapClick", "%s",
                  problem.c_str());
        return false;
    }
    // SaveAlignedMap writes into MapIni's parent directory after the second point.
    MapIni = MapDirectoryOf(CurrentBaseFile) / MAP_SETTINGS_NAME;
    // From here View passes this bitmap, drawn over the unit square.
    alignMap_ = MapSource{bitmap, Map::UNIT_SQUARE};
    AlignStep = 0;
    Redraw();
    ShowError(PLAIN_MESSAGE, BOX_OK | BOX_ICONINFORMATION, "Alignment step 1",
              "You must now enter the location of two points on the map. These points should not be too close to "
              "each other.\r\nClick OK to close this window, then click on a point on the map with known "
              "coordinates");
    return true;
}

bool TFormMap::ImageMouse(QMouseEvent *event)
{
    // Only presses during an alignment are taken; any other event is reported as not handled.
    if (event->type() != QEvent::MouseButtonPress || AlignStep < 0)
        return false;
    ImageGraphMouseDown(event->position().toPoint(), event->globalPosition().toPoint());
    return true;
}

void TFormMap::ImageGraphMouseDown(const QPoint &point, const QPoint &globalPoint)
{
    // Step 2 lasts only until EndAlignment, and without a drawn scale a pixel cannot be converted.
    if (AlignStep < 0 || AlignStep > 1 || !MapScale)
        return;
    Map::AlignPoint &clicked = AlignPoints[AlignStep];
    // Axis 1 converts the horizontal pixel and axis 2 the vertical one, using the scale of the
    // last screen drawing.
    clicked.mapX = MapScale->pixtovalue(1, point.x());
    clicked.mapY = MapScale->pixtovalue(2, point.y());
    // The popup's choice reaches ItemEnterCoordinatesClick, which fills in the true coordinates of
    // this same point.
    PopupMenuAlign->popup(globalPoint);
}

void TFormMap::ItemEnterCoordinatesClick(QAction *item)
{
    if (AlignStep < 0 || AlignStep > 1 || CurrentBaseFile == nullptr)
        return;
    const int tag = item->data().toInt();
    Map::AlignPoint &point = AlignPoints[AlignStep];
    if (tag == TAG_ENTER_COORDINATES) {
        TFormEnterCoordinates &dialog = CoordinatesDialog();
        // Cancelling, or leaving either coordinate empty, abandons the whole alignment, including
        // a first point already given.
        if (dialog.exec() != QDialog::Accepted || !dialog.X() || !dialog.Y()) {
            EndAlignment(); // the old map stays as it was
            Redraw();
            return;
        }
        point.trueX = static_cast<float>(*dialog.X());
        point.trueY = static_cast<float>(*dialog.Y());
    } else {
        point.trueX = qdb_module_X(CurrentBaseFile, tag);
        point.trueY = qdb_module_Y(CurrentBaseFile, tag);
    }
    // Going from 0 to 1 asks for the second point; going from 1 to 2 falls through to compute and
    // save.
    ++AlignStep;
    if (AlignStep == 1) {
        ShowError(PLAIN_MESSAGE, BOX_OK | BOX_ICONINFORMATION, "Alignment step 2",
                  "Click OK, then click on another point on the map with known coordinates");
        return;
    }

    MapRange range;
    // A refused pair, e.g. two points too close, saves nothing. Either way the alignment ends
    // below.
    if (!Map::AlignedRange(Map::UNIT_SQUARE, AlignPoints[0], AlignPoints[1], &range)) {
        ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONEXCLAMATION, WHERE_ENTER,
                  "Caught some error trying to compute the alignment parameters for the map.\r\nMaybe the two "
                  "points you selected were too close?");
    } else {
        std::string error;
        // A failed save only shows its message; the alignment still ends.
        if (!Map::SaveAlignedMap(MapIni.parent_path(), alignMap_->bitmap, range, &error))
            ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONEXCLAMATION, WHERE_ENTER, "%s", error.c_str());
    }
    EndAlignment();
    Redraw();
}

void TFormMap::EndAlignment()
{
    AlignStep = -1;
    alignMap_.reset();
}

TFormEnterCoordinates &TFormMap::CoordinatesDialog()
{
    // Created on first need as a child of this window, and reused by later alignments.
    if (EnterCoordinates == nullptr)
        EnterCoordinates = new TFormEnterCoordinates(this);
    return *EnterCoordinates;
}
