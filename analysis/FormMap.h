// The window "Map": the line route of the day on display in the main window
// (CurrentBaseFile) with its stops and every vehicle under way at the time
// chosen on the track bar, over the route's street-map bitmap (analysis/Map.h
// draws it). It collects nothing; it draws when shown, resized, zoomed, when
// the time or the colour range changes and when the main window shows
// another day.
//
// Aligning the bitmap: "Align with map ..." asks for a bitmap and shows it
// over the unit square; the user clicks two points and gives each one's true
// coordinates (typed, or those of a stop). Only then are "map.bmp" and
// "map.ini" replaced; a cancel or a refused pair of points keeps the old map.
#pragma once

#include "analysis/Map.h"
#include "graphs/GraphWindow.h"

#include <filesystem>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QFileDialog;
class QLabel;
class QMenu;
class QPrinter;
class QSlider;
class TFormEnterCoordinates;

class TFormMap : public TGraphWindow {
    Q_OBJECT
public:
    explicit TFormMap(QWidget *parent = nullptr);
    ~TFormMap() override;

    // The drawing's time and colour range from the controls.
    Map::View View() const;

    // Draws anew when shown; the main window calls it when the day on
    // display changes. A hidden window only lets go of the old day's graph.
    // An alignment under way ends, the old map kept.
    void RedrawMap();
    void ItemRangeClick();
    void TrackBarTimeChange();
    void ItemPrintClick() override;
    void PrintOn(QPrinter &printer);

    // The alignment's first part: the stops offered in the popup, the
    // bitmap asked for (StartAlignment takes it from there).
    void ItemAlignWithMapClick();
    // Shows bitmap over the unit square and waits for the first point;
    // false, with a message naming the file, when it is no bitmap.
    bool StartAlignment(const std::filesystem::path &bitmap);
    // A click on the map at picture point while a point is awaited: keeps
    // its map coordinates and opens the popup at globalPoint.
    void ImageGraphMouseDown(const QPoint &point, const QPoint &globalPoint);
    // A popup item: the true coordinates of the clicked point, typed (Tag
    // -1) or those of a stop (Tag = its module).
    void ItemEnterCoordinatesClick(QAction *item);

    void FormShow() override;
    void DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height) override;

    // The coordinate object of the last drawing on screen (null without a day).
    std::unique_ptr<scaleinfo> MapScale;
    // -1 no alignment; 0 waiting for the first point; 1 for the second.
    int AlignStep = -1;
    Map::AlignPoint AlignPoints[2];
    std::filesystem::path MapIni; // of the alignment under way

    QSlider *TrackBarTime = nullptr;
    QLabel *LabelSelectTime = nullptr;
    QAction *ItemLargeScaleRange = nullptr;
    QAction *ItemSmallScaleRange = nullptr;
    QAction *ItemThreeScaleRange = nullptr;
    QAction *ItemAlignWithMap = nullptr;
    QMenu *PopupMenuAlign = nullptr;
    QAction *ItemEnterCoordinates = nullptr;
    QFileDialog *OpenDialogMap = nullptr;
    // The coordinates dialog; the window makes its own when none is given.
    TFormEnterCoordinates *EnterCoordinates = nullptr;

protected:
    bool ImageMouse(QMouseEvent *event) override;

private:
    // "Enter coordinates ..." and an item per stop with coordinates; false without such stops.
    bool FillPopupMenuAlign();
    void EndAlignment();
    TFormEnterCoordinates &CoordinatesDialog();

    // The bitmap being aligned, over the unit square.
    std::optional<MapSource> alignMap_;
};
