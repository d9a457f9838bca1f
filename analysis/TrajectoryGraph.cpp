/*
 * Builds the time-distance diagram window on the graph-window base. The constructor adds three
 * View toggles and a fixed-height toolbar panel that holds the legend, the day caption and the
 * zoom-to-trip button. DrawImage first clears Graph, and only when a day is on display does it
 * enable the detectors toggle for that day, refresh the day caption and keep the returned
 * coordinate object in Graph. The zoom button and a hidden window's redraw both rely on Graph
 * being null whenever nothing is drawn. PanelTopResize puts the button at the panel's right edge
 * and hides any label it would cover; the event filter runs it again on every resize of the panel.
 */
#include "analysis/TrajectoryGraph.h"

#include "basics/Globals.h"
#include "basics/RouteDay.h"
#include "platform/HelpTags.h"
#include "platform/WaitCursor.h"
#include "platform/Printer.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTabBar>
#include <QToolBar>

namespace {

constexpr int PANEL_TOP_HEIGHT = 47;
// The vertical scroll bar's range: finer steps than the other windows' 100.
constexpr int VERTICAL_SCROLL_MAXIMUM = 180;

} // namespace

TFormTrajectoryGraph::TFormTrajectoryGraph(QWidget *parent)
    : TGraphWindow("TFormTrajectoryGraph", {}, parent)
{
    setObjectName("FormTrajectoryGraph");
    // VerticalZoom is passed to every drawing and printed page, so its scroll range is set before
    // any of them.
    VerticalZoom.scrollMaximum = VERTICAL_SCROLL_MAXIMUM;

    ItemProportionalSpacing = AddViewItem("ItemProportionalSpacing", "&Proportional spacing", true);
    ItemProportionalSpacing->setStatusTip("Place the stops (and beacons) according to their distance on the route");
    // Nothing is collected here: their regraph is a new drawing (FormShow).
    ItemIncludeDetectors = AddViewItem("ItemIncludeDetectors", "I&nclude detectors", false);
    ItemDrawExtrapolatedTimeTable = AddViewItem("ItemDrawExtrapolatedTimeTable", "&Extrapolate timetable", false);
    SetHelpContext(ItemDrawExtrapolatedTimeTable, 119);
    ItemDrawExtrapolatedTimeTable->setStatusTip(
        "Estimate timetable times for unvisited stops for  trips that start (or end) somewhere within the route");

    // The panel on top: legend, the day, and the zoom-to-trip button.
    PanelTop = new QWidget(this);
    PanelTop->setObjectName("PanelTop");
    PanelTop->setFixedHeight(PANEL_TOP_HEIGHT);
    PanelTop->setMinimumWidth(10);
    PanelTop->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The panel's resizes reach eventFilter, which lays out the button and labels again for the
    // new width.
    PanelTop->installEventFilter(this);
    Label_Legend = new QLabel("Dashed: Scheduled.  Solid: Measured.  Colors identify vehicles.", PanelTop);
    Label_Legend->setObjectName("Label_Legend");
    Label_Legend->move(4, 4);
    Label_Date = new QLabel(PanelTop);
    Label_Date->setObjectName("Label_Date");
    Label_Date->move(4, 24);
    BitBtnZoomToTripXX = new QPushButton("Zoom to trip XX", PanelTop);
    BitBtnZoomToTripXX->setObjectName("BitBtnZoomToTripXX");
    SetHelpKeyword(BitBtnZoomToTripXX, "T_ButtonZoomToTrip");
    SetHelpContext(BitBtnZoomToTripXX, 175);
    connect(BitBtnZoomToTripXX, &QPushButton::clicked, this, &TFormTrajectoryGraph::BitBtnZoomToTripXXClick);
    QToolBar *top = addToolBar("PanelTop");
    top->setMovable(false);
    top->setFloatable(false);
    top->addWidget(PanelTop);

    // ZoomTripNo already starts at 0, but the button's caption does not match it yet; this sets
    // the caption and lays out the panel once.
    SetZoomTrip(0);
}

TFormTrajectoryGraph::~TFormTrajectoryGraph() = default;

void TFormTrajectoryGraph::SetZoomTrip(int trip)
{
    ZoomTripNo = trip;
    // The caption comes from ZoomToTripCaption, so the button's width changes with the trip
    // number, and the panel layout is redone right after to keep the button at the right edge.
    BitBtnZoomToTripXX->setText(QString::fromStdString(ZoomToTripCaption(trip)));
    PanelTopResize();
}

TrajectoryView TFormTrajectoryGraph::View() const
{
    TrajectoryView view;
    view.proportionalSpacing = ItemProportionalSpacing->isChecked();
    view.includeDetectors = ItemIncludeDetectors->isChecked();
    view.extrapolatedTimetable = ItemDrawExtrapolatedTimeTable->isChecked();
    return view;
}

void TFormTrajectoryGraph::DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                                     int bottomMargin, int height)
{
    // Cleared first, so with no day on display Graph stays null and the zoom button does nothing.
    Graph.reset();
    if (CurrentBaseFile == nullptr)
        return;
    // The detectors toggle is enabled or greyed for each day, but it keeps its checked state, and
    // View() still reads that state.
    ItemIncludeDetectors->setEnabled(TrajectoryDetectorsAllowed(CurrentBaseFile));
    Label_Date->setText(QString::fromStdString(DayCaption(CurrentBaseFile)));
    // The date caption may have changed width, so the labels' fit is checked again.
    PanelTopResize();
    WaitCursor wait; // printing comes here too, not only the window's drawing
    // The window's zoom states are passed by pointer, and the result replaces Graph.
    Graph = DrawTrajectoryDiagram(canvas, CurrentBaseFile, View(), onScreen, left, rightMargin, width, top,
                                  bottomMargin, height, &HorizontalZoom, &VerticalZoom);
}

void TFormTrajectoryGraph::RedrawTrajectoryGraph()
{
    // A hidden window draws nothing now; dropping Graph keeps the zoom button from using the
    // previous day's coordinates until FormShow draws again.
    if (!isVisible()) {
        Graph.reset();
        return;
    }
    Redraw();
}

void TFormTrajectoryGraph::BitBtnZoomToTripXXClick()
{
    if (!Graph || CurrentBaseFile == nullptr)
        return;
    // ZoomToTrip gets a callback that redraws and returns the fresh Graph, so it can get new
    // coordinates from a redraw it asks for.
    ZoomToTrip(CurrentBaseFile, ZoomTripNo, VerticalZoom, [this]() {
        Redraw();
        return Graph.get();
    });
}

void TFormTrajectoryGraph::ItemPrintClick()
{
    // Prints only when RunPrintDialog returns true.
    if (RunPrintDialog(GraphsHost()->PrintDialog, false, 1))
        PrintOn(ThePrinter());
}

void TFormTrajectoryGraph::PrintOn(QPrinter &printer)
{
    PrintZoomedPage(printer, "Trajectory Graph", "TFormTrajectoryGraph::ItemPrintClick",
                    [this](Canvas &canvas, int width, int height, ZoomState *horizontal, ZoomState *vertical) {
                        // The page takes its day text from Label_Date, so it carries the caption
                        // DrawImage set last, and it uses the same View() toggles as the screen.
                        PrintTrajectoryPage(canvas, Label_Date->text().toStdString(), CurrentBaseFile, View(), width,
                                            height, horizontal, vertical);
                    });
}

void TFormTrajectoryGraph::PanelTopResize()
{
    BitBtnZoomToTripXX->adjustSize();
    // The button is right-aligned with a 4-pixel margin and centred vertically in the panel; for
    // example, a 30-pixel-high button sits at y = (47 - 30) / 2 = 8.
    BitBtnZoomToTripXX->move(PanelTop->width() - BitBtnZoomToTripXX->width() - 4,
                             (PANEL_TOP_HEIGHT - BitBtnZoomToTripXX->height()) / 2);
    // The captions end before the button, which would cover them.
    const int room = BitBtnZoomToTripXX->x() - 4;
    for (QLabel *label : {Label_Legend, Label_Date}) {
        label->adjustSize();
        // A label is shown only when its right end does not pass room; for example, a label at x =
        // 4 that is 300 pixels wide needs the button to start at x 308 or later.
        label->setVisible(label->x() + label->width() <= room);
    }
}

bool TFormTrajectoryGraph::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PanelTop && event->type() == QEvent::Resize)
        PanelTopResize();
    // The base class still sees every event, including the panel's resize.
    return TGraphWindow::eventFilter(watched, event);
}
