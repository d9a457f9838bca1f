/*
 * The window shows alightings, boardings and loads per stop of the section as a table and a graph.
 * FormShow sets balancing from its View item, collects with the distance unit and the route
 * tolerances from the settings, reloads the table and draws. DrawImage reads the
 * boarding-and-alighting and spacing items at each drawing. CellTarget turns a data cell into a
 * jump to the row's date and time at the column's stop.
 */
#include "analysis/FormPassengers.h"

#include "analysis/WindowGraphView.h"
#include "basics/Settings.h"
#include "graphs/StringGrid.h"
#include "platform/HelpTags.h"

#include <QAction>
#include <QMenu>

TFormPassengers::TFormPassengers(QWidget *parent)
    : TGraphWindow("TFormPassengers",
                   {"Graph with min, mean, 85% and max passenger counts",
                    "Graph with mean, 85% and individual passenger counts"},
                   parent),
      analysis_(&StringGrid->Table())
{
    SetHelpContext(this, 1400);
    SetHelpContext(TabControl, 1401);
    SetHelpContext(StringGrid, 1402);
    SetHelpContext(ItemView, 129);
    ItemShowBoardingAndAlighting =
        AddViewItem("ItemShowBoardingAndAlighting", "&Show boarding and alighting", true);
    SetHelpContext(ItemShowBoardingAndAlighting, 1422);
    ItemBalanceCounts = AddViewItem("ItemBalanceCounts", "&Balance passenger counts", false);
    SetHelpContext(ItemBalanceCounts, 1510);
    ItemProportionalSpacing = AddViewItem("ItemProportionalSpacing", "&Proportional spacing", false);
    // Three columns per stop, shaded by stop from the first data column on;
    // wide enough for the distances in the headings.
    StringGrid->SetCellStyle(nullptr, 3, -1);
    // Default column width fitted to the sample text "00.000m".
    StringGrid->FitDefaultColWidth("00.000m");
}

void TFormPassengers::FormShow()
{
    // Set before Collect, so balancing takes effect only when the window collects.
    analysis_.SetBalanced(ItemBalanceCounts->isChecked());
    analysis_.Collect(CollectInputFromProgram(), DistanceUnit,
                      RouteTolerance{MaxRelativeDistanceTolerance, MaxAbsoluteDistanceTolerance});
    StringGrid->Reload();
    SetInfoLabel(analysis_.InfoLabel());
    Redraw();
}

void TFormPassengers::DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                                int bottomMargin, int height)
{
    analysis_.DrawImage(canvas, WindowGraphView(*this, ItemProportionalSpacing->isChecked()),
                        ItemShowBoardingAndAlighting->isChecked(), onScreen, left, rightMargin, width, top,
                        bottomMargin, height);
}

std::optional<CellJump> TFormPassengers::CellTarget(int col, int row) const
{
    if (row < PASSENGER_FIXED_ROWS || col < PASSENGER_FIXED_COLS)
        return std::nullopt;
    const std::string &label = analysis_.Table().cell(0, row);
    CellJump jump;
    jump.dateText = label;
    // Characters from index 11 of the row label become the time; a label of 11 characters or fewer
    // gives an empty time, and the date text keeps the whole label.
    jump.timeText = label.size() > 11 ? label.substr(11) : std::string();
    // The stop and the trip-table column depend on the column alone, not on the row.
    jump.stop = analysis_.CellStop(col);
    jump.column = analysis_.CellTripGridColumn(col);
    return jump;
}
