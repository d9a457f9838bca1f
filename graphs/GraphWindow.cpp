/*
 * Implements the shared graph window: the constructor looks up the window's row of settings, which
 * every later step reads, then builds the menus and the panels. The first showing sizes the window
 * once, and each showing defers the virtual show handler FormShow to a zero-length timer, under a
 * wait cursor. Each resize of the picture's panel, and each Redraw, redraws the picture through
 * the virtual DrawImage and then copies the HorizontalZoom and VerticalZoom states into the zoom
 * buttons and scroll bars. The Table tab's grid opens a column popup whose handlers read
 * PopupColumn, and a selected cell leads through CellTarget to SelectCell.
 */
#include "graphs/GraphWindow.h"

#include "basics/Settings.h"
#include "basics/ShowError.h"
#include "graphs/Collector.h"
#include "graphs/MainWindowLink.h"
#include "graphs/StringGrid.h"
#include "platform/HelpTags.h"
#include "platform/Printer.h"
#include "platform/QtCanvas.h"
#include "platform/WaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>
#include <sstream>

namespace {

// Whether name is one of the blank-separated names of list.
bool Listed(const char *list, const char *name)
{
    // A null list counts as empty. Words are split on whitespace and compared whole: with list
    // "ItemA ItemB", "ItemB" is found but "Item" is not.
    std::istringstream words(list ? list : "");
    std::string word;
    while (words >> word)
        if (word == name)
            return true;
    return false;
}

// Adds an action with its caption, object name and help context, and returns it so the caller can
// connect it.
QAction *MenuItem(QMenu *menu, const char *name, const QString &caption, int helpContext)
{
    QAction *item = menu->addAction(caption);
    item->setObjectName(name);
    SetHelpContext(item, helpContext);
    return item;
}

} // namespace

// member_ is asserted before any other use because every following step dereferences it. The zoom
// hints are set before BuildPanels, whose last step, ShowZoomState, shows them.
// rememberedTimeFormat_ starts at the current setting, so the first activation does not repaint
// the grid.
TGraphWindow::TGraphWindow(const char *className, const QStringList &graphTabs, QWidget *parent)
    : QMainWindow(parent), member_(GraphWindowMemberOf(className))
{
    QUELBAR_ASSERT(member_ != nullptr, "TGraphWindow::TGraphWindow");
    setWindowTitle(member_->caption);
    HorizontalZoom.SetHint(member_->zoomX);
    VerticalZoom.SetHint(member_->zoomY);
    rememberedTimeFormat_ = ShowTimesAsMMSS;
    BuildMenus();
    BuildPanels(graphTabs);
}

namespace {

// The View menu of a graph window that has no topic of its own.
constexpr int HELP_GRAPH_VIEW_MENU = 190;

} // namespace

void TGraphWindow::BuildMenus()
{
    ItemFile = menuBar()->addMenu("&File");
    ItemFile->menuAction()->setObjectName("ItemFile");
    SetHelpContext(ItemFile, 110);
    ItemRegraph = MenuItem(ItemFile, "ItemRegraph", "&Regraph", 116);
    ItemSave = MenuItem(ItemFile, "ItemSave", "&Save", 111);
    ItemSaveAs = MenuItem(ItemFile, "ItemSaveAs", "Save &as ...", 112);
    ItemPrint = MenuItem(ItemFile, "ItemPrint", "&Print ...", 113);
    ItemPrintSetup = MenuItem(ItemFile, "ItemPrintSetup", "Print set&up ...", 114);
    ItemClose = MenuItem(ItemFile, "ItemClose", "&Close", 115);
    connect(ItemRegraph, &QAction::triggered, this, &TGraphWindow::ItemRegraphClick);
    connect(ItemSave, &QAction::triggered, this, &TGraphWindow::ItemSaveClick);
    connect(ItemSaveAs, &QAction::triggered, this, &TGraphWindow::ItemSaveAsClick);
    connect(ItemPrint, &QAction::triggered, this, &TGraphWindow::ItemPrintClick);
    connect(ItemPrintSetup, &QAction::triggered, this, &TGraphWindow::ItemPrintSetupClick);
    connect(ItemClose, &QAction::triggered, this, &TGraphWindow::ItemCloseClick);
    // The windows without a table draw only the day on display: nothing to collect.
    ItemRegraph->setVisible(member_->tableTab >= 0);

    ItemEdit = menuBar()->addMenu("&Edit");
    ItemEdit->menuAction()->setObjectName("ItemEdit");
    SetHelpContext(ItemEdit, 120);
    ItemCopy = MenuItem(ItemEdit, "ItemCopy", "&Copy", 121);
    connect(ItemCopy, &QAction::triggered, this, &TGraphWindow::ItemCopyClick);

    ItemView = menuBar()->addMenu("&View");
    ItemView->menuAction()->setObjectName("ItemView");
    SetHelpContext(ItemView, HELP_GRAPH_VIEW_MENU); // a window with a topic of its own sets it later
    ItemZoomVIn = MenuItem(ItemView, "ItemZoomVIn", "&Zoom in vertical", 191);
    ItemZoomVOut = MenuItem(ItemView, "ItemZoomVOut", "Zoom &out vertical", 192);
    ItemZoomHIn = MenuItem(ItemView, "ItemZoomHIn", "Zoom &in horizontal", 195);
    ItemZoomHOut = MenuItem(ItemView, "ItemZoomHOut", "Zoom out &horizontal", 196);
    connect(ItemZoomVIn, &QAction::triggered, this, &TGraphWindow::ItemZoomVInClick);
    connect(ItemZoomVOut, &QAction::triggered, this, &TGraphWindow::ItemZoomVOutClick);
    connect(ItemZoomHIn, &QAction::triggered, this, &TGraphWindow::ItemZoomHInClick);
    connect(ItemZoomHOut, &QAction::triggered, this, &TGraphWindow::ItemZoomHOutClick);
    connect(ItemView, &QMenu::aboutToShow, this, &TGraphWindow::ItemViewClick);

    ItemWindow = menuBar()->addMenu("&Window");
    ItemWindow->menuAction()->setObjectName("ItemWindow");
    SetHelpContext(ItemWindow, 141);
    // A hidden placeholder. The menu's items are filled by FillWindowMenu each time the menu is
    // about to open.
    ItemInvisible = ItemWindow->addAction("INVISIBLE");
    ItemInvisible->setObjectName("ItemInvisible");
    ItemInvisible->setVisible(false);
    connect(ItemWindow, &QMenu::aboutToShow, this, &TGraphWindow::ItemWindowClick);

    // The popup of the table's column headings. StringGridMouseUp sets PopupColumn just before
    // opening it, and the popup's handlers act on that column.
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");
    ItemFindHighestValue = MenuItem(PopupMenu, "ItemFindHighestValue", "Find &highest value", 181);
    ItemFindLowestValue = MenuItem(PopupMenu, "ItemFindLowestValue", "Find &lowest value", 182);
    ItemSortByValuesInThisColumn =
        MenuItem(PopupMenu, "ItemSortByValuesInThisColumn", "&Sort by values in this column", 183);
    connect(ItemFindHighestValue, &QAction::triggered, this, [this] { ItemFindExtremeValueClick(true); });
    connect(ItemFindLowestValue, &QAction::triggered, this, [this] { ItemFindExtremeValueClick(false); });
    connect(ItemSortByValuesInThisColumn, &QAction::triggered, this,
            &TGraphWindow::ItemSortByValuesInThisColumnClick);
}

// Builds one zoom panel, with the + and - buttons around a track that holds the scroll bar, and
// stores the widgets in this window's members.
QWidget *TGraphWindow::BuildZoomPanel(bool horizontal)
{
    auto *panel = new QWidget;
    panel->setObjectName(horizontal ? "PanelScrollBarHorizontal" : "PanelScrollBarVertical");
    auto *bar = new QScrollBar(horizontal ? Qt::Horizontal : Qt::Vertical, panel);
    bar->setObjectName(horizontal ? "ScrollBarHorizontal" : "ScrollBarVertical");
    auto *in = new QToolButton(panel);
    auto *out = new QToolButton(panel);
    in->setText("+");
    out->setText("-");
    in->setObjectName(horizontal ? "BitBtnZoomHIn" : "BitBtnZoomVIn");
    out->setObjectName(horizontal ? "BitBtnZoomHOut" : "BitBtnZoomVOut");
    QBoxLayout *layout = horizontal ? static_cast<QBoxLayout *>(new QHBoxLayout(panel))
                                    : static_cast<QBoxLayout *>(new QVBoxLayout(panel));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The bar runs in a track between the buttons; each drawing places it
    // along the graph's axis (PlaceScrollBar).
    auto *track = new QWidget(panel);
    track->setObjectName(horizontal ? "TrackHorizontal" : "TrackVertical");
    // The bar lies in the track outside any layout, so its geometry is set only by PlaceScrollBar.
    bar->setParent(track);
    // The track is kept at least as thick as the bar wants to be, because its layout does not size
    // it around the bar.
    if (horizontal)
        track->setMinimumHeight(bar->sizeHint().height());
    else
        track->setMinimumWidth(bar->sizeHint().width());
    // A resize of the track reaches eventFilter, which places the bar anew.
    track->installEventFilter(this);
    // Zooming in is at the far end of the bar: right, or top for the vertical one.
    if (horizontal) {
        layout->addWidget(out);
        layout->addWidget(track, 1);
        layout->addWidget(in);
    } else {
        layout->addWidget(in);
        layout->addWidget(track, 1);
        layout->addWidget(out);
    }
    ZoomState &zoom = horizontal ? HorizontalZoom : VerticalZoom;
    // zoom refers to a member of this window, so the reference held by these lambdas lasts as long
    // as their connections.
    connect(in, &QToolButton::clicked, this, [this, &zoom] { ZoomClick(zoom, true); });
    connect(out, &QToolButton::clicked, this, [this, &zoom] { ZoomClick(zoom, false); });
    // ShowZoomState sets the range and value with signals blocked, so only moves made by the user
    // get here: the zoom state scrolls, and the graph is drawn again.
    connect(bar, &QScrollBar::valueChanged, this, [this, &zoom](int position) {
        zoom.ScrollTo(position);
        Redraw();
    });
    if (horizontal) {
        ScrollBarHorizontal = bar;
        BitBtnZoomHIn = in;
        BitBtnZoomHOut = out;
    } else {
        ScrollBarVertical = bar;
        BitBtnZoomVIn = in;
        BitBtnZoomVOut = out;
    }
    return panel;
}

void TGraphWindow::BuildPanels(const QStringList &graphTabs)
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TabControl = new QTabBar(central);
    TabControl->setObjectName("TabControl");
    // Example: with no captions given and graphTabs 2, the tabs are "Graph 1", "Graph 2" and
    // "Table", the Table tab at index 2.
    if (member_->tableTab >= 0) {
        for (const QString &tab : graphTabs)
            TabControl->addTab(tab);
        while (TabControl->count() < member_->graphTabs)
            TabControl->addTab(QString("Graph %1").arg(TabControl->count() + 1));
        TabControl->addTab("Table");
    } else {
        // A window without a table gets a single tab and keeps it hidden.
        TabControl->addTab("DONT MAKE ME VISIBLE");
        TabControl->setVisible(false);
    }
    layout->addWidget(TabControl);

    PanelGraph = new QWidget(central);
    PanelGraph->setObjectName("PanelGraph");
    auto *graphLayout = new QGridLayout(PanelGraph);
    graphLayout->setContentsMargins(0, 0, 0, 0);
    graphLayout->setSpacing(0);
    PanelImage = new QWidget(PanelGraph);
    PanelImage->setObjectName("PanelImage");
    PanelImage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    PanelImage->installEventFilter(this);
    // The picture is a child of PanelImage, not in a layout. PanelImageResize makes it fill the
    // panel. Its mouse events go through eventFilter to ImageMouse.
    ImageGraph = new TGraphImage(PanelImage);
    ImageGraph->setObjectName("ImageGraph");
    ImageGraph->installEventFilter(this);
    PanelScrollBarHorizontal = BuildZoomPanel(true);
    PanelScrollBarVertical = BuildZoomPanel(false);
    // Grid: the widgets above the graph span row 0; the picture is at (1, 0) with the vertical
    // zoom panel to its right; the horizontal zoom panel sits under the picture only.
    aboveGraph_ = new QVBoxLayout;
    aboveGraph_->setContentsMargins(0, 0, 0, 0);
    graphLayout->addLayout(aboveGraph_, 0, 0, 1, 2);
    graphLayout->addWidget(PanelImage, 1, 0);
    graphLayout->addWidget(PanelScrollBarVertical, 1, 1);
    graphLayout->addWidget(PanelScrollBarHorizontal, 2, 0);
    layout->addWidget(PanelGraph, 1);

    PanelTable = new QWidget(central);
    PanelTable->setObjectName("PanelTable");
    auto *tableLayout = new QVBoxLayout(PanelTable);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    StringGrid = new TStringGrid(PanelTable);
    StringGrid->setObjectName("StringGrid");
    // As wide as the window's layout says, and wide enough for the sample
    // texts of its printout in the grid's font.
    if (member_->firstColumnTemplate)
        StringGrid->FitColWidth(0, {member_->firstColumnTemplate}, member_->firstColumnWidth);
    else if (member_->firstColumnWidth > 0)
        StringGrid->SetColWidth(0, member_->firstColumnWidth);
    if (member_->columnTemplate)
        StringGrid->FitDefaultColWidth(member_->columnTemplate, member_->defaultColWidth);
    else
        StringGrid->SetDefaultColWidth(member_->defaultColWidth);
    // The grid asks IsTimeCell for each cell it styles, so overrides of IsTimeCell take effect
    // here.
    StringGrid->SetCellStyle([this](int col, int row) { return IsTimeCell(col, row); });
    tableLayout->addWidget(StringGrid);
    layout->addWidget(PanelTable, 1);
    // The table is hidden until the Table tab is chosen (TabControlChange).
    PanelTable->setVisible(false);
    connect(StringGrid, &TStringGrid::MouseUp, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint &point) {
                StringGridMouseUp(button, point);
            });
    connect(StringGrid, &TStringGrid::CellSelected, this, &TGraphWindow::StringGridSelectCell);

    LabelInfo = new QLabel(central);
    LabelInfo->setObjectName("LabelInfo");
    // The label is visible only in windows with a first-column template, the same test that
    // ItemPrintClick uses to print a table.
    LabelInfo->setVisible(member_->firstColumnTemplate != nullptr);
    layout->addWidget(LabelInfo);
    connect(TabControl, &QTabBar::currentChanged, this, &TGraphWindow::TabControlChange);
    // The pages lie inside the tab control on the screen: F1 over them asks
    // for the window's topic, over the grid for the table's.
    // A window without a topic of its own leads to the page of all graph windows.
    const char *keyword = member_->helpKeyword ? member_->helpKeyword : "GraphWindow";
    for (QWidget *control : {static_cast<QWidget *>(TabControl), PanelGraph, PanelTable})
        SetHelpKeyword(control, keyword);
    SetHelpKeyword(StringGrid, member_->tableHelpKeyword ? member_->tableHelpKeyword : keyword);
    setCentralWidget(central);
    // The zoom widgets exist only from here on, so the zoom states are first shown at this point.
    ShowZoomState();
}

// The item is still created, checked and connected when its row hides it. A name listed for both
// regraph and redraw gets only regraph. A name listed for neither gets no handler, and only its
// check mark changes.
QAction *TGraphWindow::AddViewItem(const char *name, const QString &caption, bool checked)
{
    QAction *item = ItemView->addAction(caption);
    item->setObjectName(name);
    item->setCheckable(true);
    item->setChecked(checked);
    if (Listed(member_->hiddenItems, name)) {
        item->setText("INVISIBLE");
        item->setVisible(false);
    }
    // A menu click has toggled the check mark already when triggered arrives.
    if (Listed(member_->regraphItems, name))
        connect(item, &QAction::triggered, this, &TGraphWindow::ItemRegraphClick);
    else if (Listed(member_->redrawItems, name))
        connect(item, &QAction::triggered, this, &TGraphWindow::Redraw);
    return item;
}

// Handles three kinds of watched object. A resize of PanelImage redraws the picture. A resize of a
// track places its bar, but only once both bars are assigned: the horizontal track is filtered
// before the vertical bar exists. Mouse events on the picture go to ImageMouse, which may consume
// them. Everything else goes to the base class.
bool TGraphWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PanelImage && event->type() == QEvent::Resize)
        PanelImageResize();
    if (event->type() == QEvent::Resize && ScrollBarHorizontal && ScrollBarVertical) {
        if (watched == ScrollBarHorizontal->parentWidget())
            PlaceScrollBar(HorizontalZoom, ScrollBarHorizontal, true);
        else if (watched == ScrollBarVertical->parentWidget())
            PlaceScrollBar(VerticalZoom, ScrollBarVertical, false);
    }
    if (watched == ImageGraph &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
         event->type() == QEvent::MouseButtonRelease) &&
        ImageMouse(static_cast<QMouseEvent *>(event)))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

void TGraphWindow::setVisible(bool visible)
{
    // The configured size applies once per run, given before the window
    // first appears, so that it appears at that size (a window manager
    // keeps the size a window is mapped with).
    if (visible && !firstResize_) {
        // PanelImageResize draws nothing until this flag is set.
        firstResize_ = true;
        resize(GraphWinWidth, GraphWinHeight);
        if (GraphWinMaximized)
            setWindowState(windowState() | Qt::WindowMaximized);
    }
    QMainWindow::setVisible(visible);
}

void TGraphWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The collection runs under a modal progress window: after the showing,
    // not inside it.
    if (showPending_)
        return;
    // Show events that arrive before the timer fires merge into one collection. The visibility
    // check skips the collection when the window was hidden again in the meantime.
    showPending_ = true;
    QTimer::singleShot(0, this, [this] {
        showPending_ = false;
        if (isVisible())
            CollectAndDraw();
    });
}

void TGraphWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Runs on each activation of this window, not on deactivation.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TGraphWindow::ItemWindowClick()
{
    MainWindow().FillWindowMenu(ItemWindow, this);
}

// Skipped while Collecting is set and before the first showing. Otherwise it sizes the picture to
// the panel and draws with margins of 10 on every side: a panel of 800 by 600 gives
// DrawImage(canvas, true, 10, 10, 800, 10, 10, 600). The zoom widgets are updated after drawing
// because the drawing can change the zoom states.
void TGraphWindow::PanelImageResize()
{
    if (Collecting)
        return;
    if (!firstResize_) // not shown yet: nothing to see
        return;
    const int width = PanelImage->width();
    const int height = PanelImage->height();
    ImageGraph->setGeometry(0, 0, width, height);
    ImageGraph->SetPictureSize(width, height);
    {
        WaitCursor wait;
        // The inner block ends the canvas before the picture is shown.
        QtCanvas canvas(&ImageGraph->Picture());
        DrawImage(canvas, true, 10, 10, width, 10, 10, height);
    }
    ImageGraph->update();
    ShowZoomState();
}

void TGraphWindow::AddAboveGraph(QWidget *widget)
{
    aboveGraph_->addWidget(widget);
}

void TGraphWindow::DrawOnGraph(const std::function<void(Canvas &)> &draw)
{
    // A null picture has never been sized, so there is nothing to draw on.
    if (ImageGraph->Picture().isNull())
        return;
    {
        QtCanvas canvas(&ImageGraph->Picture());
        draw(canvas);
    }
    ImageGraph->update();
}

void TGraphWindow::ShowZoomState()
{
    auto show = [](const ZoomState &zoom, QWidget *panel, QScrollBar *bar, QToolButton *in, QToolButton *out) {
        panel->setProperty("Hint", QString::fromStdString(zoom.Hint()));
        in->setEnabled(zoom.CanZoomIn());
        out->setEnabled(zoom.CanZoomOut());
        // Without the blocker, setRange and setValue could emit valueChanged, which scrolls the
        // zoom state and draws again.
        const QSignalBlocker block(bar);
        bar->setRange(0, zoom.scrollMaximum);
        bar->setValue(zoom.scrollPosition);
        // A fitted bar gets a page step of at least 1 and its own enabled state. Otherwise the bar
        // is enabled only when zooming out is possible.
        if (zoom.scrollBarFitted) {
            bar->setPageStep(std::max(zoom.scrollLargeChange, 1));
            bar->setEnabled(zoom.scrollBarEnabled);
        } else {
            bar->setEnabled(zoom.CanZoomOut());
        }
    };
    show(HorizontalZoom, PanelScrollBarHorizontal, ScrollBarHorizontal, BitBtnZoomHIn, BitBtnZoomHOut);
    show(VerticalZoom, PanelScrollBarVertical, ScrollBarVertical, BitBtnZoomVIn, BitBtnZoomVOut);
    // The bars are placed after their ranges are set, because the last drawing may have moved the
    // start and length they are placed by.
    PlaceScrollBar(HorizontalZoom, ScrollBarHorizontal, true);
    PlaceScrollBar(VerticalZoom, ScrollBarVertical, false);
}

// Maps the picture's origin into track coordinates and offsets it by scrollBarStart along the
// axis. Example: the track starts 20 pixels right of the picture, with scrollBarStart 50 and
// length 300; origin.x is -20, so the bar spans x 30 to 330, clipped to the track. An empty clip
// falls back to the whole track.
void TGraphWindow::PlaceScrollBar(const ZoomState &zoom, QScrollBar *bar, bool horizontal)
{
    QWidget *track = bar->parentWidget();
    QRect place = track->rect();
    if (zoom.scrollBarFitted && zoom.scrollBarLength > 0) {
        // The drawing's pixels are the picture's, which fills PanelImage.
        const QPoint origin = track->mapFrom(this, PanelImage->mapTo(this, QPoint(0, 0)));
        const QRect along = horizontal
                                ? QRect(origin.x() + zoom.scrollBarStart, 0, zoom.scrollBarLength, track->height())
                                : QRect(0, origin.y() + zoom.scrollBarStart, track->width(), zoom.scrollBarLength);
        const QRect inside = along.intersected(track->rect());
        if (!inside.isEmpty())
            place = inside;
    }
    bar->setGeometry(place);
}

void TGraphWindow::ZoomClick(ZoomState &zoom, bool in)
{
    if (in)
        zoom.ZoomIn();
    else
        zoom.ZoomOut();
    // Redraw updates the zoom widgets itself only when it draws, so the call below also covers a
    // skipped drawing, such as while Collecting is set.
    Redraw();
    ShowZoomState();
}

void TGraphWindow::ItemSaveClick()
{
    Save(SaveObject(), member_->saveName, Summary(), ImageFileName, TableFileName);
}

void TGraphWindow::ItemSaveAsClick()
{
    SaveAs(SaveObject(), member_->saveName, Summary(), ImageFileName, TableFileName);
}

void TGraphWindow::PrintZoomedPage(QPrinter &printer, const char *docName, const char *where, const ZoomedPage &page)
{
    printer.setDocName(docName);
    QPainter painter;
    // When printing cannot begin, nothing is drawn and the painter is not ended.
    if (!BeginPrinting(painter, printer, where))
        return;
    QtCanvas canvas(&painter);
    // Copies, so that drawing the page leaves the window's on-screen zoom states unchanged.
    ZoomState horizontal = HorizontalZoom;
    ZoomState vertical = VerticalZoom;
    page(canvas, printer.width(), printer.height(), &horizontal, &vertical);
    painter.end();
}

void TGraphWindow::ItemPrintClick()
{
    // Windows without a first-column template pass empty column templates.
    const bool table = member_->firstColumnTemplate != nullptr;
    PrintIt(SaveObject(), member_->printTitle, Summary(),
            [this](Canvas &canvas, bool onScreen, int left, int right, int width, int top, int bottom, int height) {
                DrawImage(canvas, onScreen, left, right, width, top, bottom, height);
            },
            table ? member_->firstColumnTemplate : "", table ? member_->columnTemplate : "", PrintGroup(),
            [this](int col, int row) { return IsTimeCell(col, row); });
}

void TGraphWindow::ItemPrintSetupClick()
{
    PrintSetup();
}

void TGraphWindow::ItemCloseClick()
{
    close();
}

void TGraphWindow::ItemRegraphClick()
{
    Regraph();
}

// Ignored while Collecting is set. A hidden window is shown instead, and its showEvent schedules
// the collection.
void TGraphWindow::Regraph()
{
    if (Collecting)
        return;
    if (isVisible())
        CollectAndDraw();
    else
        show();
}

void TGraphWindow::CollectAndDraw()
{
    WaitCursor wait;
    FormShow();
}

void TGraphWindow::ItemCopyClick()
{
    // Copies the picture. TabControlChange disables this item while the graph panel is hidden.
    QApplication::clipboard()->setImage(ImageGraph->Picture());
}

void TGraphWindow::ItemViewClick()
{
    // The zoom items mirror the buttons' enabled state. Their handlers click those buttons, so
    // menu and buttons share ZoomClick.
    ItemZoomVIn->setEnabled(BitBtnZoomVIn->isEnabled());
    ItemZoomVOut->setEnabled(BitBtnZoomVOut->isEnabled());
    ItemZoomHIn->setEnabled(BitBtnZoomHIn->isEnabled());
    ItemZoomHOut->setEnabled(BitBtnZoomHOut->isEnabled());
    const QList<QAction *> items = ItemView->actions();
    for (qsizetype i = items.size(); i-- > 0;) {
        // The two end-stop items act as a pair: exactly one is checked, following
        // DepartureTimeAtEndStop.
        if (items[i]->objectName() == "ItemArrivalTimeAtEndStop")
            items[i]->setChecked(!DepartureTimeAtEndStop);
        else if (items[i]->objectName() == "ItemDepartureTimeAtEndStop")
            items[i]->setChecked(DepartureTimeAtEndStop);
    }
}

void TGraphWindow::ItemZoomVInClick()
{
    if (BitBtnZoomVIn->isEnabled())
        BitBtnZoomVIn->click();
}

void TGraphWindow::ItemZoomVOutClick()
{
    if (BitBtnZoomVOut->isEnabled())
        BitBtnZoomVOut->click();
}

void TGraphWindow::ItemZoomHInClick()
{
    if (BitBtnZoomHIn->isEnabled())
        BitBtnZoomHIn->click();
}

void TGraphWindow::ItemZoomHOutClick()
{
    if (BitBtnZoomHOut->isEnabled())
        BitBtnZoomHOut->click();
}

void TGraphWindow::ItemToggleAndReGraph(QAction *sender)
{
    // Inverts the check mark, then collects anew. The ReDraw twin below draws from the collected
    // data instead.
    sender->setChecked(!sender->isChecked());
    ItemRegraphClick();
}

void TGraphWindow::ItemToggleAndReDraw(QAction *sender)
{
    sender->setChecked(!sender->isChecked());
    PanelImageResize();
}

QWidget *TGraphWindow::SaveObject() const
{
    // The grid is chosen only in windows with a table, and only while the Table tab is current.
    if (member_->tableTab >= 0 && TabControl->currentIndex() == member_->tableTab)
        return StringGrid;
    return ImageGraph;
}

void TGraphWindow::TabControlChange(int index)
{
    // Both pages are hidden first, so an index that is neither a graph tab nor tableTab shows no
    // page.
    PanelGraph->setVisible(false);
    PanelTable->setVisible(false);
    if (index < member_->graphTabs) {
        PanelGraph->setVisible(true);
        Redraw();
    } else if (index == member_->tableTab) {
        PanelTable->setVisible(true);
    }
    // isVisibleTo measures against this window, so the result holds even while the window itself
    // is hidden.
    ItemCopy->setEnabled(PanelGraph->isVisibleTo(this));
}

bool TGraphWindow::OpensColumnPopup(int col, int row) const
{
    return IsColumnHeaderCell(StringGrid->Table(), col, row);
}

void TGraphWindow::StringGridMouseUp(Qt::MouseButton, const QPoint &point)
{
    int col = 0;
    int row = 0;
    // A click outside the cells, or on a cell that OpensColumnPopup rejects, opens no popup.
    if (!StringGrid->MouseToCell(point, col, row) || !OpensColumnPopup(col, row))
        return;
    PopupColumn = col;
    PopupMenu->popup(StringGrid->viewport()->mapToGlobal(point));
}

void TGraphWindow::StringGridSelectCell(int col, int row)
{
    // Ignored while collecting and on the fixed heading cells. Repaints the grid, then jumps only
    // when CellTarget names a target.
    if (Collecting)
        return;
    const TextTable &table = StringGrid->Table();
    if (col < table.fixedCols() || row < table.fixedRows())
        return;
    StringGrid->Invalidate();
    if (const std::optional<CellJump> jump = CellTarget(col, row))
        SelectCell(jump->dateText, jump->timeText, jump->stop, jump->column, jump->trip);
}

void TGraphWindow::ItemFindExtremeValueClick(bool highest)
{
    FindExtremeValue(StringGrid, PopupColumn, highest);
}

void TGraphWindow::ItemSortByValuesInThisColumnClick()
{
    SortTableByColumn(StringGrid, PopupColumn);
}

void TGraphWindow::FormActivate()
{
    // Repaints the grid when the m:ss setting has changed since the last activation, because
    // IsTimeCell depends on it.
    if (rememberedTimeFormat_ != ShowTimesAsMMSS) {
        rememberedTimeFormat_ = ShowTimesAsMMSS;
        StringGrid->Invalidate();
    }
}

void TGraphWindow::SetInfoLabel(const std::string &text)
{
    LabelInfo->setText(QString::fromStdString(text));
}
