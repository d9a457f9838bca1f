#include "analysis/FormGrossNet.h"

#include "analysis/SlotCollection.h"
#include "app/Screen.h"
#include "app/Settings.h"
#include "graphs/StringGrid.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>

namespace {

constexpr int FIRST_COLUMN_WIDTH = 85;

} // namespace

TFormGrossNet::TFormGrossNet(QWidget *parent)
    : TAnalysisForm({"Graph with gross and net route section times", "Graph with all route section times"}, "4 1 0",
                    "3 1 0", parent),
      analysis_(&StringGrid()->Table())
{
    setWindowTitle("Gross and net traject times");
    proportional_ = AddRedrawToggle("&Proportional spacing", true);
    ItemView()->addSeparator();
    auto *endStop = new QActionGroup(this);
    arrival_ = ItemView()->addAction("&Arrival time at end stop");
    departure_ = ItemView()->addAction("Departure time at end stop");
    for (QAction *item : {arrival_, departure_}) {
        item->setCheckable(true);
        endStop->addAction(item);
    }
    arrival_->setChecked(true);
    connect(endStop, &QActionGroup::triggered, this, &TFormGrossNet::ItemArrivalOrDepartureAtEndStopClick);
    // The View menu shows which end the program uses now.
    connect(ItemView(), &QMenu::aboutToShow, this, [this] {
        arrival_->setChecked(!DepartureTimeAtEndStop);
        departure_->setChecked(DepartureTimeAtEndStop);
    });
    StringGrid()->SetColWidth(0, FIRST_COLUMN_WIDTH);
}

void TFormGrossNet::ItemArrivalOrDepartureAtEndStopClick(QAction *item)
{
    item->setChecked(true);
    DepartureTimeAtEndStop = departure_->isChecked();
    RegraphAll();
}

void TFormGrossNet::Collect()
{
    analysis_.Show(CollectInputFromProgram(), SlotRunInputFromProgram());
    LabelInfo()->setText(QString::fromStdString(analysis_.InfoLabel()));
}

void TFormGrossNet::DrawGraph(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                              int bottomMargin, int height)
{
    const GraphView current = CurrentView(proportional_->isChecked());
    GrossNetView view;
    view.tab = current.tab;
    view.proportional = current.proportionalSpacing;
    view.horizontalZoom = current.horizontal;
    view.verticalZoom = current.vertical;
    analysis_.DrawImage(canvas, onScreen, left, rightMargin, width, top, bottomMargin, height, view);
}
