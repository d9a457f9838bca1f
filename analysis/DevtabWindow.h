// The punctuality-deviations window "Punctuality deviations": three graphs
// and a table of the deviations of the selected trips at every stop. The
// computation and the drawing are the Qt-free Devtab unit; this window holds
// the widgets, reads its View menu into the analysis's view options, runs the
// collection when it is shown and draws on its image when it is resized, its
// tab changes or its track bar, zoom buttons or scroll bars move.
//
// Components are public and named as in the window's layout, so that tests
// reach them directly.
#pragma once

#include "analysis/Devtab.h"
#include "graphs/Scaleinfo.h"

#include <QImage>
#include <QMainWindow>

#include <filesystem>
#include <memory>
#include <string>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QScrollBar;
class QSlider;
class QTabBar;
class QToolButton;
class TStringGrid;

// The panel that shows the window's graph image and reports its resizes.
class TImagePanel : public QWidget {
    Q_OBJECT
public:
    explicit TImagePanel(QWidget *parent = nullptr);
    QImage image; // ImageGraph: the bitmap the graph is drawn on

signals:
    void resized();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

class TFormDeviations : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormDeviations(QWidget *parent = nullptr);
    ~TFormDeviations() override;

    Devtab::Deviations &Analysis() { return *analysis_; }

    // The table as a table file, and the graph as a bitmap; false (after the
    // error message) when the file could not be written.
    bool SaveTable(const std::filesystem::path &file);
    bool SaveImage(const std::filesystem::path &file);

    // ---- Handlers ----
    void FormShow();
    void PanelImageResize();
    void TabControlChange(int index);
    void TrackBarStopChange(int position);
    void ItemRegraphClick();
    void ItemSaveClick();
    void ItemSaveAsClick();
    void ItemCopyClick();
    void ItemViewClick();
    void ItemWindowClick();
    void ItemChangeDelaysClick();
    void ItemToggleAndReGraph();
    void ItemToggleAndReDraw();
    void ZoomClick(ZoomState &state, bool in);
    void StringGridMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &point);
    void ItemFindExtremeValueClick(bool highest);
    void ItemSortByThisColumnClick();

    // ---- Components ----
    QMenu *ItemFile = nullptr, *ItemEdit = nullptr, *ItemView = nullptr, *ItemWindow = nullptr;
    QAction *ItemRegraph = nullptr, *ItemSave = nullptr, *ItemSaveAs = nullptr, *ItemClose = nullptr;
    QAction *ItemCopy = nullptr, *ItemInvisible = nullptr;
    QAction *ItemZoomVIn = nullptr, *ItemZoomVOut = nullptr, *ItemZoomHIn = nullptr, *ItemZoomHOut = nullptr;
    QAction *ItemProportionalSpacing = nullptr, *ItemIncludeDetectors = nullptr;
    QAction *ItemUseActualDelays = nullptr, *ItemRemoveAllDelays = nullptr, *ItemPredictConditionalPriority = nullptr;
    QAction *ItemUseMixedTimes = nullptr, *ItemUseDepartureTimes = nullptr, *ItemUseArrivalTimes = nullptr,
            *ItemUseArrivalAndDepartureTimes = nullptr;
    QMenu *PopupMenu = nullptr;
    QAction *ItemFindHighestValue = nullptr, *ItemFindLowestValue = nullptr, *ItemSortByThisColumn = nullptr;
    QTabBar *TabControl = nullptr;
    QWidget *PanelGraph = nullptr;
    TImagePanel *PanelImage = nullptr;
    QSlider *TrackBarStop = nullptr;
    QLabel *LabelSelectStop = nullptr;
    QScrollBar *ScrollBarHorizontal = nullptr, *ScrollBarVertical = nullptr;
    QToolButton *BitBtnZoomHIn = nullptr, *BitBtnZoomHOut = nullptr, *BitBtnZoomVIn = nullptr,
                *BitBtnZoomVOut = nullptr;
    QWidget *PanelTable = nullptr;
    TStringGrid *StringGrid = nullptr;

    // The zoom panels' states ("8 1 0" and "6 1 0" at start).
    ZoomState horizontalZoom;
    ZoomState verticalZoom;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void BuildMenus();
    void BuildLayout();
    void ReadViewOptions();
    void ShowZoomControls();

    std::unique_ptr<Devtab::Deviations> analysis_;
    bool firstResize_ = true;
    bool rememberedTimeFormat_ = false; // ShowTimesAsMMSS the grid was last painted with
    int popupColumn_ = 1;
    std::string imageFileName_; // remembered by Save and Save as
    std::string tableFileName_;
};
