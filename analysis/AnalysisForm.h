// The frame of a statistics window: the menus (File with Regraph, Save, Save
// as and Close,
// Edit with Copy, View with the zoom items and the window's own items, and
// the Window menu), the tabs (graph tabs first, "Table" last), the graph
// image with its zoom buttons and scroll bars, and the table with its
// information label and its header pop-up (highest and lowest value, sort).
//
// A window derives from it, adds its View items, and gives three things: its
// collection (run by every showing), its drawing on a canvas (run by every
// resize, tab change, zoom and redraw toggle) and its cell rules. Nothing
// is drawn or recomputed while a collection runs.
#pragma once

#include "analysis/GraphView.h"
#include "graphs/Canvas.h"
#include "graphs/Scaleinfo.h"

#include "graphs/Collector.h"

#include <QImage>
#include <QMainWindow>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMouseEvent;
class QScrollBar;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;
class TStringGrid;

class TAnalysisForm : public QMainWindow {
    Q_OBJECT
public:
    // graphTabs: the captions of the graph tabs; the zoom hints "%d %d %d"
    // start the horizontal and vertical zoom records.
    TAnalysisForm(const std::vector<std::string> &graphTabs, const char *horizontalZoom, const char *verticalZoom,
                  QWidget *parent = nullptr);

    TStringGrid *StringGrid() const { return grid_; }
    QLabel *LabelInfo() const { return labelInfo_; }
    QTabBar *TabControl() const { return tabs_; }
    QMenu *ItemView() const { return viewMenu_; }
    QAction *ItemRegraph() const { return regraph_; }
    QAction *ItemCopy() const { return copy_; }
    // The header pop-up's items.
    QAction *ItemFindHighestValue() const { return findHighest_; }
    QAction *ItemFindLowestValue() const { return findLowest_; }
    QAction *ItemSort() const { return sort_; }
    QAction *ItemZoomHIn() const { return zoomHIn_; }
    QAction *ItemZoomHOut() const { return zoomHOut_; }
    QAction *ItemZoomVIn() const { return zoomVIn_; }
    QAction *ItemZoomVOut() const { return zoomVOut_; }
    // The first zoom item of the View menu: a window's own items that come
    // before the zoom items are inserted before it.
    QAction *FirstZoomItem() const { return zoomVIn_; }
    // The image the graph was last drawn on.
    const QImage &GraphImage() const { return image_; }
    ZoomState &HorizontalZoom() { return horizontal_; }
    ZoomState &VerticalZoom() { return vertical_; }

    // Collects and draws anew, as hiding and showing the window does.
    void ItemRegraphClick();
    // Draws the graph anew from the collected data (PanelImageResize).
    void Redraw();
    // The view record of the current tab and settings, for the drawing.
    GraphView CurrentView(bool proportionalSpacing);
    // Adds a checkable View item that only needs a new drawing
    // (ItemToggleAndReDraw).
    QAction *AddRedrawToggle(const QString &caption, bool checked);
    // The label that shows the graph's image.
    QLabel *ImageGraph() const { return imageGraph_; }
    // Draws over the graph's image as it stands (a line that follows the
    // mouse) and shows the result.
    void DrawOnGraph(const std::function<void(Canvas &)> &draw);

    // Save and Save as: the table as a table file on the Table tab, else the
    // graph as a bitmap. Save writes to the file last saved to (the table's
    // or the image's), Save as asks for one. SaveTable and SaveImage write
    // the given file; false (after the message naming it) when it failed.
    void ItemSaveClick();
    void ItemSaveAsClick();
    bool SaveTable(const std::filesystem::path &file);
    bool SaveImage(const std::filesystem::path &file);
    QAction *ItemSave() const { return save_; }
    QAction *ItemSaveAs() const { return saveAs_; }

protected:
    // The window's collection into the grid's table; the frame reloads the
    // grid afterwards.
    virtual void Collect() = 0;
    // The window's graph on canvas inside the margins (Part of DrawImage).
    virtual void DrawGraph(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                           int bottomMargin, int height) = 0;
    // After a header click: the column whose header was clicked last.
    int PopupColumn() const { return popupColumn_; }
    // After the tabs switched to index (graph or table).
    virtual void TabChanged(int index) {}
    // A mouse press, move or release over the graph's image (image
    // coordinates); true when the window used it.
    virtual bool ImageMouse(QMouseEvent *event) { return false; }
    // The collection summary that a saved table describes; none by default.
    virtual const DaysUsed *CollectionSummary() const { return nullptr; }
    // The title of saved tables (the window's save name).
    void SetSaveName(const std::string &name) { saveName_ = name; }
    // A widget above the graph image (a track bar, say).
    void AddAboveGraph(QWidget *widget);
    // The header pop-up only over the first row (not over statistics rows).
    void SetHeaderPopupOnFirstRowOnly(bool firstRowOnly) { popupOnFirstRowOnly_ = firstRowOnly; }

    void showEvent(QShowEvent *event) override;
    // Activation repaints the table when ShowTimesAsMMSS changed since it
    // was last painted (FormActivate).
    bool event(QEvent *event) override;
    // A resize of the graph's image draws it anew.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void TabControlChange(int index);
    void ShowZoomControls();
    void GridMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &point);
    QToolButton *ZoomButton(const char *text, QAction *action);

    QTabBar *tabs_ = nullptr;
    QStackedWidget *panels_ = nullptr;
    QLabel *imageGraph_ = nullptr;
    QLabel *labelInfo_ = nullptr;
    TStringGrid *grid_ = nullptr;
    QMenu *viewMenu_ = nullptr;
    QMenu *windowMenu_ = nullptr;
    QMenu *popupMenu_ = nullptr;
    QAction *regraph_ = nullptr;
    QAction *save_ = nullptr;
    QAction *saveAs_ = nullptr;
    QVBoxLayout *aboveGraph_ = nullptr;
    std::string saveName_;
    std::string imageFileName_; // remembered by Save and Save as
    std::string tableFileName_;
    bool popupOnFirstRowOnly_ = false;
    QAction *copy_ = nullptr;
    QAction *findHighest_ = nullptr, *findLowest_ = nullptr, *sort_ = nullptr;
    QAction *zoomHIn_ = nullptr, *zoomHOut_ = nullptr, *zoomVIn_ = nullptr, *zoomVOut_ = nullptr;
    QToolButton *zoomHInButton_ = nullptr, *zoomHOutButton_ = nullptr;
    QToolButton *zoomVInButton_ = nullptr, *zoomVOutButton_ = nullptr;
    QScrollBar *scrollHorizontal_ = nullptr;
    QScrollBar *scrollVertical_ = nullptr;
    ZoomState horizontal_;
    ZoomState vertical_;
    QImage image_;
    int graphTabs_ = 1;
    int popupColumn_ = -1;
    bool timesAsMMSS_ = false; // the ShowTimesAsMMSS the table was last painted with
    bool shown_ = false;       // the window was shown once (its size set then)
};
