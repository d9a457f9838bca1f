/*
 * Builds a statistics window in Qt: menus, a tab bar over a two-page stack (one graph page shared
 * by every graph tab, then the table page), and zoom actions, buttons and scroll bars tied to two
 * ZoomState records. Drawing goes through Redraw, which renders the derived window's DrawGraph
 * onto a fresh image inside fixed margins and then syncs every zoom control from the records.
 * Collecting goes through ItemRegraphClick: Collect, then reload the grid, then Redraw. Both do
 * nothing while the global Collecting flag is set. Save, Save as and Copy choose the table or the
 * last image by whether the current tab index lies past the graph tabs.
 */
#include "analysis/AnalysisForm.h"

#include "app/SaveFile.h"
#include "app/Screen.h"
#include "app/Settings.h"
#include "app/ShowError.h"
#include "graphs/Collector.h"
#include "graphs/StringGrid.h"
#include "graphs/TableOutput.h"
#include "platform/QtCanvas.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The margins of a graph on the window's image, pixels.
constexpr int GRAPH_MARGIN = 10;

// Lets the member initialisers start both zoom records straight from the caller's hint strings.
ZoomState ZoomFromHint(const char *hint)
{
    ZoomState state;
    state.SetHint(hint);
    return state;
}

} // namespace

// Tabs are the captions in order followed by "Table", so indices below graphTabs_ are graphs and
// index graphTabs_ is the table; e.g. two captions give tabs 0 and 1 for graphs and 2 for the
// table.
TAnalysisForm::TAnalysisForm(const std::vector<std::string> &graphTabs, const char *horizontalZoom,
                             const char *verticalZoom, QWidget *parent)
    : QMainWindow(parent), horizontal_(ZoomFromHint(horizontalZoom)), vertical_(ZoomFromHint(verticalZoom)),
      graphTabs_(static_cast<int>(graphTabs.size()))
{
    QMenu *file = menuBar()->addMenu("&File");
    regraph_ = file->addAction("&Regraph", this, &TAnalysisForm::ItemRegraphClick);
    save_ = file->addAction("&Save", this, &TAnalysisForm::ItemSaveClick);
    saveAs_ = file->addAction("Save &as ...", this, &TAnalysisForm::ItemSaveAsClick);
    file->addAction("&Close", this, &QWidget::close);
    QMenu *edit = menuBar()->addMenu("&Edit");
    // Copies the image as last drawn, including any DrawOnGraph overlay, not a fresh drawing;
    // TabControlChange enables it only on graph tabs.
    copy_ = edit->addAction("&Copy", this, [this] { QGuiApplication::clipboard()->setImage(image_); });
    viewMenu_ = menuBar()->addMenu("&View");
    // Each zoom item changes its record and redraws; Redraw then enables or disables these items
    // and their buttons from the new state.
    zoomVIn_ = viewMenu_->addAction("&Zoom in vertical", this, [this] {
        vertical_.ZoomIn();
        Redraw();
    });
    zoomVOut_ = viewMenu_->addAction("Zoom &out vertical", this, [this] {
        vertical_.ZoomOut();
        Redraw();
    });
    zoomHIn_ = viewMenu_->addAction("Zoom &in horizontal", this, [this] {
        horizontal_.ZoomIn();
        Redraw();
    });
    zoomHOut_ = viewMenu_->addAction("Zoom out &horizontal", this, [this] {
        horizontal_.ZoomOut();
        Redraw();
    });
    // AddRedrawToggle appends a window's own items after this separator; items meant to come
    // before the zoom group are inserted before FirstZoomItem.
    viewMenu_->addSeparator();
    windowMenu_ = menuBar()->addMenu("&Window");
    QAction *invisible = windowMenu_->addAction("INVISIBLE");
    invisible->setVisible(false);
    // The menu's items are filled by FillWindowMenu each time it is about to open.
    connect(windowMenu_, &QMenu::aboutToShow, this, [this] { FillWindowMenu(windowMenu_, this); });

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabBar(central);
    for (const std::string &caption : graphTabs)
        tabs_->addTab(QString::fromStdString(caption));
    tabs_->addTab("Table");
    layout->addWidget(tabs_);
    panels_ = new QStackedWidget(central);
    layout->addWidget(panels_, 1);

    auto *panelGraph = new QWidget(panels_);
    auto *graphLayout = new QGridLayout(panelGraph);
    graphLayout->setContentsMargins(0, 0, 0, 0);
    graphLayout->setSpacing(0);
    aboveGraph_ = new QVBoxLayout;
    graphLayout->addLayout(aboveGraph_, 0, 0);
    imageGraph_ = new QLabel(panelGraph);
    // Ignored lets the layout size the label freely instead of by its pixmap, so a window holding
    // a large drawn image can still be made smaller.
    imageGraph_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    imageGraph_->setMinimumSize(100, 80);
    // The filter sends the label's resizes and mouse events to eventFilter.
    imageGraph_->installEventFilter(this);
    graphLayout->addWidget(imageGraph_, 1, 0);
    auto *vertical = new QVBoxLayout;
    // The buttons only trigger the View items, so button and menu share one handler, though
    // ShowZoomControls enables them separately.
    zoomVInButton_ = ZoomButton("+", zoomVIn_);
    zoomVOutButton_ = ZoomButton("-", zoomVOut_);
    scrollVertical_ = new QScrollBar(Qt::Vertical, panelGraph);
    vertical->addWidget(zoomVInButton_);
    vertical->addWidget(zoomVOutButton_);
    vertical->addWidget(scrollVertical_, 1);
    graphLayout->addLayout(vertical, 1, 1);
    auto *horizontal = new QHBoxLayout;
    scrollHorizontal_ = new QScrollBar(Qt::Horizontal, panelGraph);
    zoomHInButton_ = ZoomButton("+", zoomHIn_);
    zoomHOutButton_ = ZoomButton("-", zoomHOut_);
    horizontal->addWidget(scrollHorizontal_, 1);
    horizontal->addWidget(zoomHInButton_);
    horizontal->addWidget(zoomHOutButton_);
    graphLayout->addLayout(horizontal, 2, 0);
    // A scroll moves the record and redraws; ShowZoomControls later writes the position back under
    // a signal blocker so this handler does not fire again.
    connect(scrollHorizontal_, &QScrollBar::valueChanged, this, [this](int value) {
        horizontal_.ScrollTo(value);
        Redraw();
    });
    connect(scrollVertical_, &QScrollBar::valueChanged, this, [this](int value) {
        vertical_.ScrollTo(value);
        Redraw();
    });
    panels_->addWidget(panelGraph);

    auto *panelTable = new QWidget(panels_);
    auto *tableLayout = new QVBoxLayout(panelTable);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    labelInfo_ = new QLabel(panelTable);
    tableLayout->addWidget(labelInfo_);
    grid_ = new TStringGrid(panelTable);
    tableLayout->addWidget(grid_, 1);
    panels_->addWidget(panelTable);
    setCentralWidget(central);

    popupMenu_ = new QMenu(this);
    // These act on popupColumn_, which PopupAtCell sets in GridMouseUp before the menu opens.
    findHighest_ =
        popupMenu_->addAction("Find &highest value", this, [this] { FindExtremeValue(grid_, popupColumn_, true); });
    findLowest_ =
        popupMenu_->addAction("Find &lowest value", this, [this] { FindExtremeValue(grid_, popupColumn_, false); });
    sort_ = popupMenu_->addAction("&Sort by values in this column", this,
                                  [this] { SortTableByColumn(grid_, popupColumn_); });
    connect(grid_, &TStringGrid::MouseUp, this, &TAnalysisForm::GridMouseUp);
    connect(tabs_, &QTabBar::currentChanged, this, &TAnalysisForm::TabControlChange);

    // The tabs were added before currentChanged was connected, so the start state (page, Copy,
    // TabChanged) is set by calling the handler for tab 0; its Redraw returns at once because the
    // window is not visible yet.
    TabControlChange(0);
}

QToolButton *TAnalysisForm::ZoomButton(const char *text, QAction *action)
{
    auto *button = new QToolButton(this);
    button->setText(text);
    // The tooltip is the item's caption without its accelerator mark, e.g. "&Zoom in vertical"
    // becomes "Zoom in vertical".
    button->setToolTip(action->text().remove('&'));
    connect(button, &QToolButton::clicked, action, &QAction::trigger);
    return button;
}

QAction *TAnalysisForm::AddRedrawToggle(const QString &caption, bool checked)
{
    QAction *item = viewMenu_->addAction(caption);
    item->setCheckable(true);
    item->setChecked(checked);
    // The new checked state is not passed on; the toggle just draws again.
    connect(item, &QAction::toggled, this, [this] { Redraw(); });
    return item;
}

void TAnalysisForm::ItemRegraphClick()
{
    // A regraph request during a collection is dropped, not queued.
    if (Collecting)
        return;
    // Order matters: Collect fills the grid's table, Reload shows it, and only then is the graph
    // drawn from the new data.
    Collect();
    grid_->Reload();
    Redraw();
}

GraphView TAnalysisForm::CurrentView(bool proportionalSpacing)
{
    GraphView view;
    const int tab = tabs_->currentIndex();
    // The table tab or no current tab (-1) falls back to tab 0, so drawing always gets a graph
    // tab; with two graph tabs and Table current (index 2), view.tab is 0.
    view.tab = tab >= 0 && tab < graphTabs_ ? tab : 0;
    view.proportionalSpacing = proportionalSpacing;
    view.boxAndWhiskers = UseBoxAndWhiskers;
    // The view points into this form's records, so it is valid only while the form lives.
    view.horizontal = &horizontal_;
    view.vertical = &vertical_;
    return view;
}

void TAnalysisForm::Redraw()
{
    // showEvent's regraph draws once the window is visible.
    if (Collecting || !isVisible())
        return;
    const QSize size = imageGraph_->size();
    // A label 20 pixels or less in either direction leaves nothing inside the 10-pixel margins,
    // e.g. 20×300 returns here and the previous image stays shown.
    if (size.width() <= 2 * GRAPH_MARGIN || size.height() <= 2 * GRAPH_MARGIN)
        return;
    // A new image of the label's exact size replaces the old one, discarding any overlay drawn on
    // it.
    image_ = QImage(size, QImage::Format_RGB32);
    image_.fill(Qt::white);
    {
        // The braces end the canvas's life before the image is copied into the pixmap.
        QtCanvas canvas(&image_);
        // Arguments are left, right margin, width, top, bottom margin, height, both margins
        // GRAPH_MARGIN.
        if (canvas.isActive())
            DrawGraph(canvas, true, GRAPH_MARGIN, GRAPH_MARGIN, size.width(), GRAPH_MARGIN, GRAPH_MARGIN,
                      size.height());
    }
    imageGraph_->setPixmap(QPixmap::fromImage(image_));
    // Run after drawing, whose view holds pointers to both zoom records.
    ShowZoomControls();
}

void TAnalysisForm::DrawOnGraph(const std::function<void(Canvas &)> &draw)
{
    // Before the first Redraw there is no image to draw over.
    if (image_.isNull())
        return;
    {
        QtCanvas canvas(&image_);
        if (canvas.isActive())
            draw(canvas);
    }
    imageGraph_->setPixmap(QPixmap::fromImage(image_));
}

void TAnalysisForm::ShowZoomControls()
{
    zoomHIn_->setEnabled(horizontal_.CanZoomIn());
    zoomHOut_->setEnabled(horizontal_.CanZoomOut());
    zoomVIn_->setEnabled(vertical_.CanZoomIn());
    zoomVOut_->setEnabled(vertical_.CanZoomOut());
    zoomHInButton_->setEnabled(horizontal_.CanZoomIn());
    zoomHOutButton_->setEnabled(horizontal_.CanZoomOut());
    zoomVInButton_->setEnabled(vertical_.CanZoomIn());
    zoomVOutButton_->setEnabled(vertical_.CanZoomOut());
    // The blocker keeps setRange and setValue from emitting valueChanged, which would call
    // ScrollTo and Redraw again from inside Redraw.
    const auto fit = [](QScrollBar *bar, const ZoomState &zoom) {
        const QSignalBlocker quiet(bar);
        bar->setRange(0, zoom.scrollMaximum);
        bar->setValue(zoom.scrollPosition);
        // A zero page step is raised to 1.
        bar->setPageStep(std::max(zoom.scrollLargeChange, 1));
        // A bar stays usable whenever the view can zoom out, even if the record does not mark it
        // enabled.
        bar->setEnabled(zoom.scrollBarEnabled || zoom.CanZoomOut());
    };
    fit(scrollHorizontal_, horizontal_);
    fit(scrollVertical_, vertical_);
}

void TAnalysisForm::TabControlChange(int index)
{
    // Same test as the Save items: an index at or past graphTabs_ is the table.
    const bool graph = index < graphTabs_;
    panels_->setCurrentIndex(graph ? 0 : 1);
    copy_->setEnabled(graph);
    if (graph)
        Redraw();
    // Runs after the page switch and drawing, for table tabs too.
    TabChanged(index);
}

void TAnalysisForm::AddAboveGraph(QWidget *widget)
{
    aboveGraph_->addWidget(widget);
}

bool TAnalysisForm::SaveTable(const std::filesystem::path &file)
{
    // The table's title is saveName_; the summary is null unless the window overrides
    // CollectionSummary.
    return SaveTableToFile(saveName_, CollectionSummary(), grid_->Table(), file);
}

bool TAnalysisForm::SaveImage(const std::filesystem::path &file)
{
    QByteArray bytes;
    // The bitmap is encoded into memory first, then written whole by SaveFileReplacing.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image_.save(&buffer, "BMP");
    std::string error;
    if (SaveFileReplacing(file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), error))
        return true;
    ShowError(ENVIRONMENT_ERROR, BOX_OK, "TAnalysisForm::SaveImage", "Cannot open file %s for writing\r\n%s",
              file.string().c_str(), error.c_str());
    return false;
}

void TAnalysisForm::ItemSaveClick()
{
    const bool table = tabs_->currentIndex() >= graphTabs_;
    // Image and table keep separate remembered names, so saving one never reuses the other's file.
    const std::string &remembered = table ? tableFileName_ : imageFileName_;
    // The first save of each kind goes through the dialog.
    if (remembered.empty())
        ItemSaveAsClick();
    else if (table)
        SaveTable(remembered);
    else
        SaveImage(remembered);
}

void TAnalysisForm::ItemSaveAsClick()
{
    const bool table = tabs_->currentIndex() >= graphTabs_;
    // The dialog starts at the save name, with a filter matching the kind to be saved.
    const QString name = QFileDialog::getSaveFileName(this, "Save as", QString::fromStdString(saveName_),
                                                      table ? "Text files (*.txt)" : "Bitmaps (*.bmp)");
    // A cancelled dialog keeps the remembered names.
    if (name.isEmpty())
        return;
    const std::string file = name.toStdString();
    // A name is remembered only after a successful save.
    if (table ? SaveTable(file) : SaveImage(file))
        (table ? tableFileName_ : imageFileName_) = file;
}

void TAnalysisForm::GridMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, const QPoint &point)
{
    if (popupOnFirstRowOnly_) {
        int col = 0, row = 0;
        // Outside a cell, below the first row, or on a fixed column nothing opens.
        if (!grid_->MouseToCell(point, col, row) || row != 0 || col < grid_->Table().fixedCols())
            return;
    }
    // PopupAtCell stores the clicked column in popupColumn_.
    PopupAtCell(grid_, point.x(), point.y(), popupMenu_, &popupColumn_);
}

void TAnalysisForm::showEvent(QShowEvent *event)
{
    // The configured size applies to the first showing of the run.
    if (!shown_) {
        shown_ = true;
        // Later showings keep whatever size the user gave the window.
        resize(GraphWinWidth, GraphWinHeight);
        if (GraphWinMaximized)
            setWindowState(windowState() | Qt::WindowMaximized);
    }
    QMainWindow::showEvent(event);
    // Only shows requested by the program (not spontaneous ones from the window system) collect
    // and draw anew.
    if (!event->spontaneous())
        ItemRegraphClick();
}

bool TAnalysisForm::event(QEvent *event)
{
    // ShowTimesAsMMSS is global and may change while this window is inactive; repainting the grid
    // on activation picks up the new time format.
    if (event->type() == QEvent::WindowActivate && timesAsMMSS_ != ShowTimesAsMMSS) {
        timesAsMMSS_ = ShowTimesAsMMSS;
        grid_->Invalidate();
    }
    return QMainWindow::event(event);
}

bool TAnalysisForm::eventFilter(QObject *watched, QEvent *event)
{
    // A resize redraws but is not consumed, so the label still handles it.
    if (watched == imageGraph_ && event->type() == QEvent::Resize)
        Redraw();
    // Mouse events are consumed only when ImageMouse returns true; during a collection they all
    // pass through.
    if (watched == imageGraph_ && !Collecting &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
         event->type() == QEvent::MouseButtonRelease) &&
        ImageMouse(static_cast<QMouseEvent *>(event)))
        return true;
    return QMainWindow::eventFilter(watched, event);
}
