/*
 * Shows gross and net section times per trip. FormShow has GrossNetAnalysis collect into the
 * grid's table, reloads the grid, sets the info label and redraws; DrawImage passes the current
 * tab, spacing and zoom on as a GrossNetView. The constructor adds an exclusive Arrival/Departure
 * pair to the View menu. Choosing one writes the global DepartureTimeAtEndStop and asks the main
 * window to regraph every window.
 */
#include "analysis/FormGrossNet.h"

#include "analysis/SlotCollection.h"
#include "analysis/WindowGraphView.h"
#include "basics/Settings.h"
#include "graphs/MainWindowLink.h"
#include "graphs/StringGrid.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>

TFormGrossNet::TFormGrossNet(QWidget *parent)
    : TGraphWindow("TFormGrossNet",
                   {"Graph with gross and net route section times", "Graph with all route section times"}, parent),
      analysis_(&StringGrid->Table())
{
    proportional_ = AddViewItem("ItemProportional", "&Proportional spacing", true);
    // The headings of a slot's gross and net columns are shaded together.
    StringGrid->SetCellStyle([this](int col, int row) { return IsTimeCell(col, row); }, 2);
    ItemView->addSeparator();
    auto *endStop = new QActionGroup(this);
    // Named so that the View menu shows, as it opens, which end the program uses now.
    arrival_ = ItemView->addAction("Arrival time at end stop");
    arrival_->setObjectName("ItemArrivalTimeAtEndStop");
    departure_ = ItemView->addAction("Departure time at end stop");
    departure_->setObjectName("ItemDepartureTimeAtEndStop");
    // Both items sit in one QActionGroup, which is exclusive by default, so checking one unchecks
    // the other.
    for (QAction *item : {arrival_, departure_}) {
        item->setCheckable(true);
        endStop->addAction(item);
    }
    arrival_->setChecked(true);
    connect(endStop, &QActionGroup::triggered, this, &TFormGrossNet::ItemArrivalOrDepartureAtEndStopClick);
    ItemFindHighestValue->setText("Find &highest value");
}

void TFormGrossNet::ItemArrivalOrDepartureAtEndStopClick(QAction *item)
{
    item->setChecked(true);
    // The setting follows whichever item of the group is now checked, so picking Arrival stores
    // false.
    DepartureTimeAtEndStop = departure_->isChecked();
    // The setting is global, so every window collects again, not only this one.
    MainWindow().RegraphAll();
}

bool TFormGrossNet::IsTimeCell(int col, int row) const
{
    return GrossNetAnalysis::IsTimeCell(col, row, ShowTimesAsMMSS);
}

std::optional<CellJump> TFormGrossNet::CellTarget(int col, int row) const
{
    return SlotCellJump(analysis_.collection, col, row);
}

void TFormGrossNet::FormShow()
{
    analysis_.Show(CollectInputFromProgram(), SlotRunInputFromProgram());
    StringGrid->Reload();
    SetInfoLabel(analysis_.InfoLabel());
    Redraw();
}

void TFormGrossNet::DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                              int bottomMargin, int height)
{
    const GraphView current = WindowGraphView(*this, proportional_->isChecked());
    GrossNetView view;
    // The whole tab index is passed, because this window has two graph tabs.
    view.tab = current.tab;
    view.proportional = current.proportionalSpacing;
    view.horizontalZoom = current.horizontal;
    view.verticalZoom = current.vertical;
    analysis_.DrawImage(canvas, onScreen, left, rightMargin, width, top, bottomMargin, height, view);
}
