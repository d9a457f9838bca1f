// The irregularity-of-trips window (see FormRegDay.h).
#include "analysis/FormRegDay.h"

#include "analysis/WindowGraphView.h"
#include "basics/Settings.h"
#include "graphs/StringGrid.h"
#include "platform/HelpTags.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QTabBar>


// The analysis is given the grid's own table, so Show writes the table the grid displays and
// StringGrid->Reload only has to show it again.
TFormRegDay::TFormRegDay(QWidget *parent)
    : TGraphWindow("TFormRegDay",
                   {"Scheduled headway", "Irregularity (mean, max)", "All individual irregularity and mean"}, parent),
      analysis_(&StringGrid->Table())
{
    setObjectName("FormRegDay");
    SetHelpContext(this, 1300);
    SetHelpContext(TabControl, 1301);
    SetHelpContext(StringGrid, 1302);
    SetHelpContext(ItemView, 1321);
    // Exclusive group: exactly one regularity type stays checked, the absolute one at start; each
    // item is inserted before ItemZoomVIn, so the three appear in this order above the zoom items.
    auto *types = new QActionGroup(this);
    types->setExclusive(true);
    const auto item = [&](const char *name, const char *caption, bool checked) {
        auto *action = new QAction(caption, this);
        action->setObjectName(name);
        action->setCheckable(true);
        action->setChecked(checked);
        types->addAction(action);
        ItemView->insertAction(ItemZoomVIn, action);
        return action;
    };
    ItemPercentualAbsoluteIrregularity =
        item("ItemPercentualAbsoluteIrregularity", "Percentile absolute irregularity", true);
    ItemPercentualIrregularity = item("ItemPercentualIrregularity", "Percentile irregularity", false);
    ItemExpectedWaitingTime = item("ItemExpectedWaitingTime", "Expected waiting time", false);
    ItemView->insertSeparator(ItemZoomVIn);
    connect(types, &QActionGroup::triggered, this, &TFormRegDay::ItemSetRegularityTypeClick);
    ItemProportionalSpacing = AddViewItem("ItemProportionalSpacing", "&Proportional spacing", false);
    ItemIncludeDetectors = AddViewItem("ItemIncludeDetectors", "I&nclude detectors", false);
}

// Signed and waiting-time items are tested first; when neither is checked the absolute type is the
// fallback.
RegDayTab::RegularityType TFormRegDay::CheckedType() const
{
    if (ItemPercentualIrregularity->isChecked())
        return RegDayTab::RegularityType::SignedIrregularity;
    if (ItemExpectedWaitingTime->isChecked())
        return RegDayTab::RegularityType::ExpectedWaitingTime;
    return RegDayTab::RegularityType::AbsoluteIrregularity;
}

// Only tabs 1 and 2 depend on the type; tab 0, the scheduled headway, keeps its title.
void TFormRegDay::SetTabTexts()
{
    TabControl->setTabText(1, QString::fromUtf8(RegDayTab::MeanTabText(CheckedType())));
    TabControl->setTabText(2, QString::fromUtf8(RegDayTab::AllTabText(CheckedType())));
}

// The group has already checked the item; checking it again is harmless, then the tabs are
// retitled before the new collection.
void TFormRegDay::ItemSetRegularityTypeClick(QAction *item)
{
    item->setChecked(true);
    SetTabTexts();
    ItemRegraphClick();
}

// The type must be stored before Show, which collects with it; the grid is reloaded only after
// Show has filled the table, then the label and the graph follow.
void TFormRegDay::FormShow()
{
    analysis_.type = CheckedType();
    SetTabTexts();
    analysis_.Show(CollectInputFromProgram(), RouteToleranceFromSettings());
    StringGrid->Reload();
    SetInfoLabel(analysis_.InfoLabel());
    Redraw();
}

void TFormRegDay::DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                            int bottomMargin, int height)
{
    analysis_.DrawImage(canvas, WindowGraphView(*this, ItemProportionalSpacing->isChecked()), onScreen, left,
                        rightMargin, width, top, bottomMargin, height);
}

// Heading cells and cells outside the table give no jump.
std::optional<CellJump> TFormRegDay::CellTarget(int col, int row) const
{
    const TextTable &table = analysis_.Table();
    if (col < RegDayTab::FIXED_COLS || row < RegDayTab::FIXED_ROWS || col >= table.colCount() ||
        row >= table.rowCount())
        return std::nullopt;
    // The cell's own trip by its number on the row's date: its column's
    // heading is the departure at the section's first stop, which need not
    // be the trip's own first stop. A cell no trip of that date was placed
    // in leads to the date alone.
    CellJump jump;
    // Column 0 of the row holds the date text; the jump opens the trip at stop 0 in the
    // TRIP_GRID_MLA column.
    jump.dateText = table.cell(0, row);
    jump.trip = analysis_.CellTrip(col, row);
    jump.stop = 0;
    jump.column = TRIP_GRID_MLA;
    return jump;
}

// Only heading row 0, and only past the fixed columns, opens the column pop-up.
bool TFormRegDay::OpensColumnPopup(int col, int row) const
{
    return row == 0 && col >= StringGrid->Table().fixedCols();
}
