// The window "Time-distance diagram": every trip of the day on display in the
// main window (CurrentBaseFile) as a trajectory, drawn by the Qt-free
// TrajectoryDiagram unit on the graph-window base's image. It collects
// nothing and has no table (its one tab is hidden); it draws when shown,
// resized, zoomed or toggled, and when the main window shows another day,
// and it zooms its time axis to the trip the main window's trip selector
// shows.
#pragma once

#include "analysis/TrajectoryDiagram.h"
#include "graphs/GraphWindow.h"

#include <memory>

class QAction;
class QLabel;
class QPrinter;
class QPushButton;
class QWidget;

class TFormTrajectoryGraph : public TGraphWindow {
    Q_OBJECT
public:
    explicit TFormTrajectoryGraph(QWidget *parent = nullptr);
    ~TFormTrajectoryGraph() override;

    // The trip (0-based) the zoom button shows: its caption names it 1-based.
    void SetZoomTrip(int trip);
    int ZoomTripNo = 0;

    // Draws the diagram anew (PanelImageResize); the main window calls it
    // when the day on display changes. A hidden window only lets go of the
    // old day's diagram, and draws when it is shown.
    void RedrawTrajectoryGraph();
    // Zooms the time axis to trip ZoomTripNo; nothing without a diagram or
    // when the trip cannot be shown.
    void BitBtnZoomToTripXXClick();
    // Asks for the printer and prints the diagram on one page.
    void ItemPrintClick() override;
    // The page itself, on a printer that the caller set up.
    void PrintOn(QPrinter &printer);
    // Shows each label of PanelTop only while it fits.
    void PanelTopResize();

    // The View items as the drawing reads them.
    TrajectoryView View() const;

    // The coordinate object of the last drawing (null before one and without a day).
    std::unique_ptr<scaleinfo> Graph;

    QWidget *PanelTop = nullptr;
    QLabel *Label_Legend = nullptr;
    QLabel *Label_Date = nullptr;
    QPushButton *BitBtnZoomToTripXX = nullptr;
    QAction *ItemProportionalSpacing = nullptr;
    QAction *ItemIncludeDetectors = nullptr;
    QAction *ItemDrawExtrapolatedTimeTable = nullptr;

    // Nothing to collect: showing and the regraph items only draw anew.
    void FormShow() override { Redraw(); }
    void DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
