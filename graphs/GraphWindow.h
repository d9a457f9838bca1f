// The base of every graph window (time-distance diagram, the statistics
// windows, accepted passing moments, quality indicators, map): the menus
// File, Edit, View and Window with the shared handlers (regraph, save, save
// as, print, print setup, close, copy, the four zoom items, the View toggles),
// the graph panel with its picture and zoom controls, and for the windows
// with a table the Table tab with its grid, the column popup (extreme
// values, sort), the jump from a cell to the main window and the
// information label. What differs per window comes from its row of
// GRAPH_WINDOWS (graphs/GraphWindowTable.h) and from the virtual functions a
// window class overrides: its drawing, its show handler (collect and draw)
// and, with a table, its time-cell rule and where a cell leads.
//
// A window is made once and lives for the whole run; closing hides it.
// Showing it, its Regraph item and RegraphAll collect and draw anew.
#pragma once

#include "graphs/CellJump.h"
#include "graphs/Graphs.h"
#include "graphs/GraphWindowTable.h"
#include "graphs/Scaleinfo.h"

#include <QMainWindow>

#include <functional>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QMouseEvent;
class QPrinter;
class QScrollBar;
class QTabBar;
class QVBoxLayout;
class QToolButton;
class TStringGrid;

class TGraphWindow : public QMainWindow {
    Q_OBJECT
public:
    // className: the window's row of GRAPH_WINDOWS (a missing row is a
    // program error); graphTabs: the captions of its graph tabs.
    TGraphWindow(const char *className, const QStringList &graphTabs, QWidget *parent = nullptr);

    const GraphWindowMember &Member() const { return *member_; }

    // ---- What a window class provides ----

    // Draws the whole graph inside the margins (the window's DrawImage).
    virtual void DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                           int bottomMargin, int height) = 0;
    // The show handler: collects and draws anew. Runs after every showing,
    // Regraph and RegraphAll.
    virtual void FormShow() {}
    // The collection summary of the last run, for saving and printing.
    virtual const DaysUsed *Summary() const { return &summary_; }
    // Tables: the cells that hold seconds shown as m:ss (the setting included).
    virtual bool IsTimeCell(int col, int row) const { return false; }
    // Tables: where a selected data cell leads; none to do nothing.
    virtual std::optional<CellJump> CellTarget(int col, int row) const { return std::nullopt; }
    // Tables: whether a click on (col, row) opens the column popup.
    virtual bool OpensColumnPopup(int col, int row) const;
    // The column group of the printed table (the row's, unless it depends on the run).
    virtual int PrintGroup() const { return member_->printGroup; }

    // ---- The shared handlers ----

    void ItemWindowClick();
    void PanelImageResize();
    void ItemSaveClick();
    void ItemSaveAsClick();
    // Windows whose printout is not the shared one override it.
    virtual void ItemPrintClick();
    void ItemPrintSetupClick();
    void ItemCloseClick();
    void ItemRegraphClick();
    void ItemCopyClick();
    void ItemViewClick();
    void ItemZoomVInClick();
    void ItemZoomVOutClick();
    void ItemZoomHInClick();
    void ItemZoomHOutClick();
    // Invert sender's check mark, then collect anew / draw anew.
    void ItemToggleAndReGraph(QAction *sender);
    void ItemToggleAndReDraw(QAction *sender);
    // Shows the graph or the table; windows with extras on some tabs extend it.
    virtual void TabControlChange(int index);
    void StringGridMouseUp(Qt::MouseButton button, const QPoint &point);
    void StringGridSelectCell(int col, int row);
    void ItemFindExtremeValueClick(bool highest);
    void ItemSortByValuesInThisColumnClick();
    void FormActivate();

    // Collects and draws anew as hiding and showing would, without hiding.
    void Regraph();
    // Draws anew from the data already collected.
    void Redraw() { PanelImageResize(); }
    // What Save, Save as and Print write: the grid while the Table tab is
    // shown, else the picture.
    QWidget *SaveObject() const;
    // The drawing of a window printed whole on one page: the page's size in
    // pixels and the zoom states to draw with.
    using ZoomedPage = std::function<void(Canvas &canvas, int pageWidth, int pageHeight, ZoomState *horizontal,
                                          ZoomState *vertical)>;
    // Prints one page named docName through page, with copies of the zoom
    // states: a page has no scroll bars to fit. where names the caller when
    // the printer or file cannot be opened.
    void PrintZoomedPage(QPrinter &printer, const char *docName, const char *where, const ZoomedPage &page);
    // The statistics windows' information label: "Data about %d trip%s collected."
    void SetInfoLabel(const std::string &text);

    // A View item of the window, bound to the toggle handler its row names
    // (redraw or regraph), hidden when its row says so.
    QAction *AddViewItem(const char *name, const QString &caption, bool checked);

    // ---- Components ----
    QMenu *ItemFile = nullptr, *ItemEdit = nullptr, *ItemView = nullptr, *ItemWindow = nullptr;
    QAction *ItemRegraph = nullptr, *ItemSave = nullptr, *ItemSaveAs = nullptr, *ItemPrint = nullptr,
            *ItemPrintSetup = nullptr, *ItemClose = nullptr, *ItemCopy = nullptr;
    QAction *ItemZoomVIn = nullptr, *ItemZoomVOut = nullptr, *ItemZoomHIn = nullptr, *ItemZoomHOut = nullptr;
    QAction *ItemInvisible = nullptr;
    QTabBar *TabControl = nullptr;
    QWidget *PanelGraph = nullptr, *PanelImage = nullptr;
    TGraphImage *ImageGraph = nullptr;
    QWidget *PanelScrollBarHorizontal = nullptr, *PanelScrollBarVertical = nullptr;
    QScrollBar *ScrollBarHorizontal = nullptr, *ScrollBarVertical = nullptr;
    QToolButton *BitBtnZoomHIn = nullptr, *BitBtnZoomHOut = nullptr, *BitBtnZoomVIn = nullptr,
                *BitBtnZoomVOut = nullptr;
    QWidget *PanelTable = nullptr;
    TStringGrid *StringGrid = nullptr;
    QLabel *LabelInfo = nullptr;
    QMenu *PopupMenu = nullptr;
    QAction *ItemFindHighestValue = nullptr, *ItemFindLowestValue = nullptr, *ItemSortByValuesInThisColumn = nullptr;

    // A widget above the picture, on the graph tabs (a track bar, say).
    void AddAboveGraph(QWidget *widget);
    // Draws over the picture as it stands (a line that follows the mouse) and shows it.
    void DrawOnGraph(const std::function<void(Canvas &)> &draw);

    // The zoom states the graph's coordinate object reads and writes.
    ZoomState HorizontalZoom;
    ZoomState VerticalZoom;

    // Remembered file names of Save and Save as.
    std::string ImageFileName;
    std::string TableFileName;
    int PopupColumn = -1;   // the column whose heading was clicked last
    bool FirstResizeDone() const { return firstResize_; }

protected:
    // A mouse press, move or release over the picture (picture coordinates);
    // true when the window used it.
    virtual bool ImageMouse(QMouseEvent *event) { return false; }
    void showEvent(QShowEvent *event) override;
public:
    void setVisible(bool visible) override;
protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    DaysUsed summary_;

private:
    // The show handler under the hourglass.
    void CollectAndDraw();
    void BuildMenus();
    void BuildPanels(const QStringList &graphTabs);
    QWidget *BuildZoomPanel(bool horizontal);
    // The zoom buttons and scroll bars show the zoom states after a drawing.
    void ShowZoomState();
    // A scroll bar along its axis as the last drawing placed it (the zoom
    // state's start and length), else along its whole track.
    void PlaceScrollBar(const ZoomState &zoom, QScrollBar *bar, bool horizontal);
    void ZoomClick(ZoomState &zoom, bool in);

    const GraphWindowMember *member_;
    QVBoxLayout *aboveGraph_ = nullptr;
    bool firstResize_ = false;
    bool rememberedTimeFormat_ = false;
    bool showPending_ = false;
};
