/*
 * The window compares the trips of the departure window across the selected days by one passenger
 * quantity at a time. The constructor adds to the View menu the balancing and spacing items and an
 * exclusive group of six quantity items, each carrying its TripQuantity as data. FormShow reads
 * the balancing item, collects anew, reloads the table and draws; DrawImage reads the spacing item
 * and Quantity() on every drawing, so changing either only needs Redraw. CellTarget turns a data
 * cell of the table into a jump to that trip, stop and date.
 */
#include "analysis/FormPassDay.h"

#include "analysis/WindowGraphView.h"
#include "basics/Settings.h"
#include "graphs/StringGrid.h"
#include "platform/HelpTags.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

TFormPassDay::TFormPassDay(QWidget *parent)
    : TGraphWindow("TFormPassDay", {"Graph with trip quantities", "Graph with individual trip quantities"}, parent),
      analysis_(&StringGrid->Table())
{
    SetHelpContext(ItemView, 129);
    ItemBalanceCounts = AddViewItem("ItemBalanceCounts", "&Balance passenger counts", true);
    SetHelpContext(ItemBalanceCounts, 1510);
    ItemProportionalSpacing = AddViewItem("ItemProportionalSpacing", "&Proportional spacing", true);
    SetHelpContext(ItemProportionalSpacing, 124);
    ItemView->addSeparator();
    quantities_ = new QActionGroup(this);
    quantities_->setExclusive(true);
    // Each quantity item stores its TripQuantity as an int in its data, which Quantity() casts
    // back; joining the exclusive group keeps at most one of the six checked.
    const auto item = [this](const char *name, const char *caption, TripQuantity quantity) {
        QAction *action = ItemView->addAction(caption);
        action->setObjectName(name);
        action->setCheckable(true);
        action->setData(static_cast<int>(quantity));
        SetHelpContext(action, 1511);
        quantities_->addAction(action);
        return action;
    };
    ItemUnlinkedTrips = item("ItemUnlinkedTrips", "Show &unlinked trips", TripQuantity::UnlinkedTrips);
    ItemShowPassengerKm = item("ItemShowPassengerKm", "Show passenger &km", TripQuantity::PassengerDistance);
    ItemShowPassengerBoardings =
        item("ItemShowPassengerBoardings", "Show passenger boa&rdings", TripQuantity::MaximumBoardings);
    ItemShowPassengerAlightings =
        item("ItemShowPassengerAlightings", "Show passenger &alightings", TripQuantity::MaximumAlightings);
    ItemMaximumLoad = item("ItemMaximumLoad", "Show &maximum load", TripQuantity::MaximumLoad);
    ItemAverageOccupancy = item("ItemAverageOccupancy", "Show average o&ccupancy", TripQuantity::AverageOccupancy);
    // Unlinked trips start checked, the same quantity Quantity() falls back to when nothing is
    // checked.
    ItemUnlinkedTrips->setChecked(true);
    connect(quantities_, &QActionGroup::triggered, this, &TFormPassDay::ItemCheckAndRegenerateClick);
    // Runs before the shell's own handler, which follows the zoom buttons.
    connect(ItemView, &QMenu::aboutToShow, this, &TFormPassDay::NameDistanceUnit);
    // One fixed column of dates, eight columns per trip shaded by group.
    StringGrid->SetCellStyle(nullptr, PASSDAY_GROUP);
}

TripQuantity TFormPassDay::Quantity() const
{
    const QAction *checked = quantities_->checkedAction();
    return checked ? static_cast<TripQuantity>(checked->data().toInt()) : TripQuantity::UnlinkedTrips;
}

void TFormPassDay::ItemCheckAndRegenerateClick(QAction *item)
{
    // Only draws anew: the quantity is read while drawing, so no collection is needed.
    item->setChecked(true);
    Redraw();
}

void TFormPassDay::NameDistanceUnit()
{
    // Appends "s" unless the unit is "km": a unit named "mile" gives the caption "Show passenger
    // &miles", while "km" stays "Show passenger &km".
    const std::string unit = DistanceUnitName + (DistanceUnitName == "km" ? "" : "s");
    ItemShowPassengerKm->setText(QString::fromStdString("Show passenger &" + unit));
}

void TFormPassDay::ItemLocalViewClick()
{
    // The caption is renamed before the shell's own View handling runs, so the opened menu already
    // shows the current unit.
    NameDistanceUnit();
    ItemViewClick();
}

void TFormPassDay::FormShow()
{
    // The flag is set before Collect so that the counts gathered by this collection are balanced
    // or not as the item says.
    analysis_.SetBalanced(ItemBalanceCounts->isChecked());
    analysis_.Collect(CollectInputFromProgram(), DistanceUnit, DistanceUnitName);
    StringGrid->Reload();
    SetInfoLabel(analysis_.InfoLabel());
    Redraw();
}

void TFormPassDay::DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                             int bottomMargin, int height)
{
    analysis_.DrawImage(canvas, WindowGraphView(*this, ItemProportionalSpacing->isChecked()), Quantity(), onScreen,
                        left, rightMargin, width, top, bottomMargin, height);
}

std::optional<CellJump> TFormPassDay::CellTarget(int col, int row) const
{
    // Headings and the fixed date column lead nowhere.
    if (row < PASSDAY_FIXED_ROWS || col < PASSDAY_FIXED_COLS)
        return std::nullopt;
    // The cell's own trip by its number on the row's date, whatever its
    // departure's seconds; a trip that did not run that day at its group's
    // departure, and the day group, lead to the date alone.
    CellJump jump;
    // Column 0 of the row holds its date text, which the jump uses as its date.
    jump.dateText = analysis_.Table().cell(0, row);
    jump.trip = analysis_.CellTrip(col, row);
    jump.stop = analysis_.CellStop(col, row);
    jump.column = TRIP_GRID_NPBA;
    return jump;
}
