/*
 * Connects the available-data window to its AvailableAnalysis. FormShow collects for the program's
 * selection, reloads the grid from the table the analysis fills, and redraws. DrawImage passes
 * both View check items to the analysis. The items start checked and disabled. Each drawing
 * enables an item only on the percentage tab and only while the other item is checked, so once one
 * is unchecked, the next drawing locks the other. CellTarget maps a data cell to its row's date
 * and its trip.
 */
#include "analysis/FormAvailable.h"

#include "analysis/WindowGraphView.h"
#include "graphs/StringGrid.h"
#include "platform/HelpTags.h"

#include <QAction>
#include <QTabBar>

TFormAvailable::TFormAvailable(QWidget *parent)
    : TGraphWindow("TFormAvailable", {"Graph with available data", "Graph percentage of available data"}, parent),
      analysis_(&StringGrid->Table())
{
    ItemGraphTimesAvailability = AddViewItem("ItemGraphTimesAvailability", "Graph &times availability", true);
    SetHelpContext(ItemGraphTimesAvailability, 1111);
    ItemGraphPassengersAvailability =
        AddViewItem("ItemGraphPassengersAvailability", "Graph &passengers availability", true);
    SetHelpContext(ItemGraphPassengersAvailability, 1112);
    ItemGraphTimesAvailability->setEnabled(false);
    ItemGraphPassengersAvailability->setEnabled(false);
}

void TFormAvailable::FormShow()
{
    analysis_.Collect(CollectInputFromProgram());
    StringGrid->Reload();
    Redraw();
}

void TFormAvailable::DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                               int bottomMargin, int height)
{
    // On the percentage tab each share may be hidden while the other one is shown.
    const int tab = TabControl->currentIndex();
    const bool percentages = tab == AVAILABLE_TAB_PERCENTAGES;
    ItemGraphTimesAvailability->setEnabled(percentages && ItemGraphPassengersAvailability->isChecked());
    ItemGraphPassengersAvailability->setEnabled(percentages && ItemGraphTimesAvailability->isChecked());
    analysis_.DrawImage(canvas, WindowGraphView(*this, false), ItemGraphTimesAvailability->isChecked(),
                        ItemGraphPassengersAvailability->isChecked(), onScreen, left, rightMargin, width, top,
                        bottomMargin, height);
}

std::optional<CellJump> TFormAvailable::CellTarget(int col, int row) const
{
    // Fixed rows and columns, and an empty trip range, lead nowhere.
    if (row < AVAILABLE_FIXED_ROWS || col < AVAILABLE_FIXED_COLS || analysis_.LastTrip() < analysis_.FirstTrip())
        return std::nullopt;
    CellJump jump;
    jump.dateText = analysis_.Table().cell(0, row);
    // Columns count trips from FirstTrip. For example, with FirstTrip 5, the third data column
    // (AVAILABLE_FIXED_COLS + 2) gives trip 7.
    jump.trip = col - AVAILABLE_FIXED_COLS + analysis_.FirstTrip();
    return jump;
}
