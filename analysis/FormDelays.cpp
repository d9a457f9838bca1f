/*
 * Connects the delays window to its delay analysis. The three quantity items form an exclusive
 * group above the zoom items, and choosing one checks it and regraphs. FormShow turns the choice
 * into DelayQuantities before collecting, then sets the grid's time-cell style, reloads the grid,
 * renames the graph tab from the company attainability and sets the info label. DrawImage reads
 * proportional spacing at drawing time. CellTarget turns a day-row cell into its date, time, stop
 * and trip grid column.
 */
#include "analysis/FormDelays.h"

#include "analysis/WindowGraphView.h"
#include "basics/Settings.h"
#include "graphs/StringGrid.h"
#include "platform/HelpTags.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QTabBar>

TFormDelays::TFormDelays(QWidget *parent)
    : TGraphWindow("TFormDelays", {"Graph with mean, 85% and max delays", "Graph with all delays"}, parent),
      analysis_(&StringGrid->Table())
{
    quantities_ = new QActionGroup(this);
    quantities_->setExclusive(true);
    // Each item shares one help context and joins the exclusive group. It is inserted before the
    // zoom-in item, so the three stack in call order.
    const auto item = [this](const char *name, const char *caption, bool checked) {
        QAction *action = new QAction(caption, this);
        action->setObjectName(name);
        SetHelpContext(action, 811);
        action->setCheckable(true);
        action->setChecked(checked);
        quantities_->addAction(action);
        ItemView->insertAction(ItemZoomVIn, action);
        return action;
    };
    ItemDelaysBetweenStops = item("ItemDelaysBetweenStops", "&Delay between stops", false);
    ItemDwellTimes = item("ItemDwellTimes", "D&well time at stops", false);
    ItemBothDelays = item("ItemBothDelays", "&Both (delay between stops and dwell time at stops)", true);
    ItemView->insertSeparator(ItemZoomVIn);
    connect(quantities_, &QActionGroup::triggered, this, &TFormDelays::CheckAndRegraphClick);
    ItemProportionalSpacing = AddViewItem("ItemProportionalSpacing", "&Proportional spacing", false);
    ItemIncludeDetectors = AddViewItem("ItemIncludeDetectors", "I&nclude detectors", false);
    // The delays window finds only the highest value.
    ItemFindLowestValue->setVisible(false);
    ItemFindHighestValue->setText("&Find highest value");
}

void TFormDelays::CheckAndRegraphClick(QAction *item)
{
    item->setChecked(true);
    ItemRegraphClick();
}

void TFormDelays::FormShow()
{
    // Both is the fallback when neither single quantity is checked.
    DelayQuantities quantities = DelayQuantities::Both;
    if (ItemDelaysBetweenStops->isChecked())
        quantities = DelayQuantities::DelaysBetweenStops;
    else if (ItemDwellTimes->isChecked())
        quantities = DelayQuantities::DwellTimes;
    analysis_.SetQuantities(quantities);
    analysis_.Collect(CollectInputFromProgram());
    // The grid asks this callback for each cell, so the m:ss style follows ShowTimesAsMMSS and the
    // analysis's column layout.
    StringGrid->SetCellStyle([this](int col, int row) { return IsTimeCell(col, row); }, analysis_.ColumnsPerStop(),
                             0);
    StringGrid->Reload();
    // Rebuilt on every showing, so a changed CompanyAttainability appears in the tab caption.
    TabControl->setTabText(0, QString::fromStdString(DelayGraphTabCaption(CompanyAttainability)));
    SetInfoLabel(analysis_.InfoLabel());
    Redraw();
}

void TFormDelays::DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                            int bottomMargin, int height)
{
    analysis_.DrawImage(canvas, WindowGraphView(*this, ItemProportionalSpacing->isChecked()), onScreen, left,
                        rightMargin, width, top, bottomMargin, height);
}

bool TFormDelays::IsTimeCell(int col, int row) const
{
    return analysis_.IsTimeCell(col, row, ShowTimesAsMMSS);
}

std::optional<CellJump> TFormDelays::CellTarget(int col, int row) const
{
    // Fixed rows have no day, so they lead nowhere.
    if (row < DELAY_FIXED_ROWS)
        return std::nullopt;
    const std::string &label = analysis_.Table().cell(0, row);
    const DelayCellTarget target = analysis_.CellTarget(col);
    CellJump jump;
    jump.dateText = label;
    // The row label holds the time from its twelfth character on. A label of 11 characters or
    // fewer gives an empty time.
    jump.timeText = label.size() > 11 ? label.substr(11) : std::string();
    jump.stop = target.stop;
    jump.column = target.tripGridColumn;
    return jump;
}
