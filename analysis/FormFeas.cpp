/*
 * Shows attainability per scheduled trip. FormShow has FeasAnalysis collect from the program's
 * input into the grid's own table, then reloads the grid, sets the info label and redraws.
 * DrawImage turns the window's current tab, spacing and zoom into a FeasView for the analysis to
 * draw.
 */
#include "analysis/FormFeas.h"

#include "analysis/SlotCollection.h"
#include "analysis/WindowGraphView.h"
#include "basics/Settings.h"
#include "graphs/StringGrid.h"

#include <QLabel>

TFormFeas::TFormFeas(QWidget *parent)
    : TGraphWindow("TFormFeas", {"Graph with trip time for attainability"}, parent),
      analysis_(&StringGrid->Table())
{
    proportional_ = AddViewItem("ItemProportionalSpacing", "&Proportional spacing", true);
}

bool TFormFeas::IsTimeCell(int col, int row) const
{
    return FeasAnalysis::IsTimeCell(col, row, ShowTimesAsMMSS);
}

std::optional<CellJump> TFormFeas::CellTarget(int col, int row) const
{
    return SlotCellJump(analysis_.collection, col, row);
}

void TFormFeas::FormShow()
{
    analysis_.Show(CollectInputFromProgram(), SlotRunInputFromProgram());
    // The analysis wrote straight into the grid's table, so this reload is what makes the new rows
    // appear.
    StringGrid->Reload();
    SetInfoLabel(analysis_.InfoLabel());
    Redraw();
}

void TFormFeas::DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                          int bottomMargin, int height)
{
    const GraphView current = WindowGraphView(*this, proportional_->isChecked());
    FeasView view;
    // Only tab 0 counts as the graph; any other tab index gives graphTab false.
    view.graphTab = current.tab == 0;
    view.proportional = current.proportionalSpacing;
    view.companyAttainability = CompanyAttainability;
    view.horizontalZoom = current.horizontal;
    view.verticalZoom = current.vertical;
    analysis_.DrawImage(canvas, onScreen, left, rightMargin, width, top, bottomMargin, height, view);
}
