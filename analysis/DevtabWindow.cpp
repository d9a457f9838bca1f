// The punctuality-deviations window (see DevtabWindow.h).
#include "analysis/DevtabWindow.h"

#include "analysis/WindowGraphView.h"
#include "basics/Settings.h"
#include "graphs/StringGrid.h"
#include "platform/HelpTags.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QSlider>

namespace {

// A checkable item of the View menu, placed before the zoom items; the
// delay and time choices share one help topic.
QAction *ViewItem(TGraphWindow *form, const char *name, const char *caption, bool checked, QActionGroup *group)
{
    // Each item is owned by the form. Only grouped items get the shared help context, so the
    // detectors item has none.
    auto *item = new QAction(caption, form);
    item->setObjectName(name);
    if (group)
        SetHelpContext(item, 920);
    item->setCheckable(true);
    item->setChecked(checked);
    if (group)
        group->addAction(item);
    // Inserting before the zoom-in item makes items added one after another appear in call order
    // above the zoom items. Separators inserted the same way fall between the groups.
    form->ItemView->insertAction(form->ItemZoomVIn, item);
    return item;
}

} // namespace

// StringGrid can be read in the initializer list because the base TGraphWindow is fully built
// first. The analysis then fills the same table that the grid reloads.
TFormDeviations::TFormDeviations(QWidget *parent)
    : TGraphWindow("TFormDeviations",
                   {"Graph with min, 15%, mean, 85% and max", "Graph with all deviations, 15%, mean and 85%",
                    "Punctuality distribution at stops"},
                   parent),
      analysis_(&StringGrid->Table())
{
    setObjectName("FormDeviations");
    SetHelpContext(this, 900);

    // Detectors is not in a group, so toggling it regraphs directly rather than going through
    // ItemChangeDelaysClick.
    ItemIncludeDetectors = ViewItem(this, "ItemIncludeDetectors", "I&nclude detectors", false, nullptr);
    connect(ItemIncludeDetectors, &QAction::triggered, this, &TGraphWindow::ItemRegraphClick);
    ItemView->insertSeparator(ItemZoomVIn);
    // A QActionGroup is exclusive by default, so the three delay modes act as radio items. The
    // same holds for the four time choices below.
    auto *delays = new QActionGroup(this);
    ItemUseActualDelays = ViewItem(this, "ItemUseActualDelays", "&Use observed times", true, delays);
    ItemRemoveAllDelays = ViewItem(this, "ItemRemoveAllDelays", "&Remove all delays between stops", false, delays);
    ItemPredictConditionalPriority = ViewItem(this, "ItemPredictConditionalPriority",
                                              "Predict effect of &conditional priority", false, delays);
    ItemView->insertSeparator(ItemZoomVIn);
    auto *times = new QActionGroup(this);
    ItemUseMixedTimes = ViewItem(this, "ItemUseMixedTimes", "Use &mixed times", true, times);
    ItemUseDepartureTimes = ViewItem(this, "ItemUseDepartureTimes", "Use &departure times", false, times);
    ItemUseArrivalTimes = ViewItem(this, "ItemUseArrivalTimes", "Use &arrival times", false, times);
    ItemUseArrivalAndDepartureTimes =
        ViewItem(this, "ItemUseArrivalAndDepartureTimes", "Use arrival and departure times", false, times);
    ItemView->insertSeparator(ItemZoomVIn);
    // Both groups route to one slot, because either choice changes what is collected, not only how
    // it is drawn.
    connect(delays, &QActionGroup::triggered, this, &TFormDeviations::ItemChangeDelaysClick);
    connect(times, &QActionGroup::triggered, this, &TFormDeviations::ItemChangeDelaysClick);
    ItemProportionalSpacing = AddViewItem("ItemProportionalSpacing", "&Proportional spacing", false);
    ItemSortByValuesInThisColumn->setText("&Sort by values in this column");

    // Ticks fall on every step. The range is only known after a collection, so FormShow sets it.
    TrackBarStop = new QSlider(Qt::Horizontal, this);
    TrackBarStop->setObjectName("TrackBarStop");
    SetHelpKeyword(TrackBarStop, "PD_TabPunctualityDistributionAtStops");
    TrackBarStop->setTickPosition(QSlider::TicksBelow);
    TrackBarStop->setTickInterval(1);
    LabelSelectStop = new QLabel("Select stop", this);
    LabelSelectStop->setObjectName("LabelSelectStop");
    LabelSelectStop->setAlignment(Qt::AlignHCenter);
    AddAboveGraph(TrackBarStop);
    AddAboveGraph(LabelSelectStop);
    connect(TrackBarStop, &QSlider::valueChanged, this, &TFormDeviations::TrackBarStopChange);
    // Applies the current tab's visibility once, so the track bar and its label start out matching
    // the tab already shown.
    TabChanged(TabControl->currentIndex());
}

bool TFormDeviations::IsTimeCell(int col, int row) const
{
    return analysis_.IsTimeCell(col, row, ShowTimesAsMMSS);
}

std::optional<CellJump> TFormDeviations::CellTarget(int col, int row) const
{
    // Devtab works out which cells lead somewhere. A cell without a target, such as a header or
    // statistics cell, yields no jump.
    const std::optional<Devtab::CellTarget> target = analysis_.CellSelection(col, row);
    if (!target)
        return std::nullopt;
    return CellJump{target->dateText, target->timeText, target->stop, target->gridColumn, target->trip};
}

bool TFormDeviations::OpensColumnPopup(int col, int row) const
{
    // Only the header row opens the pop-up, and only to the right of the fixed columns. A row-0
    // cell in a fixed column gives false.
    return row == 0 && col >= StringGrid->Table().fixedCols();
}

void TFormDeviations::ReadViewOptions()
{
    // Writes straight into the analysis's view, so this must run before Show collects. Remove-all
    // is tested before conditional priority, and observed delays are the fallback when neither is
    // checked.
    Devtab::ViewOptions &view = analysis_.view;
    view.includeDetectors = ItemIncludeDetectors->isChecked();
    view.delayMode = ItemRemoveAllDelays->isChecked()              ? Devtab::DELAY_REMOVE_ALL
                     : ItemPredictConditionalPriority->isChecked() ? Devtab::DELAY_CONDITIONAL_PRIORITY
                                                                   : Devtab::DELAY_OBSERVED;
    // Mixed is the fallback, used when none of the other three time items is checked.
    view.times = ItemUseArrivalTimes->isChecked()               ? Devtab::TimesUsed::Arrival
                 : ItemUseDepartureTimes->isChecked()           ? Devtab::TimesUsed::Departure
                 : ItemUseArrivalAndDepartureTimes->isChecked() ? Devtab::TimesUsed::ArrivalAndDeparture
                                                                : Devtab::TimesUsed::Mixed;
}

void TFormDeviations::FormShow()
{
    // Reading the menu first makes this collection use the choices as they stand now.
    ReadViewOptions();
    analysis_.Show(CollectInputFromProgram(), RouteToleranceFromSettings());
    // Blocks valueChanged while the range and position are set. Otherwise setRange's clamping or
    // setValue would call TrackBarStopChange, which writes the position back and redraws before
    // the grid is reloaded.
    const QSignalBlocker quiet(TrackBarStop);
    // The floor of 0 keeps the range from inverting. For example, a maximum of -1 from an empty
    // result becomes the range 0..0.
    TrackBarStop->setRange(0, std::max(analysis_.TrackBarMaximum(), 0));
    TrackBarStop->setValue(analysis_.TrackBarPosition());
    StringGrid->Reload();
    Redraw();
}

void TFormDeviations::DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                                int bottomMargin, int height)
{
    // Proportional spacing is read at each drawing, so toggling it needs a redraw but not a new
    // collection.
    analysis_.DrawImage(canvas, WindowGraphView(*this, ItemProportionalSpacing->isChecked()), PuncDevClasses, onScreen, left,
                        rightMargin, width, top, bottomMargin, height);
}

void TFormDeviations::TabControlChange(int index)
{
    // The base handles the tab switch first; then the stop controls follow the new tab.
    TGraphWindow::TabControlChange(index);
    TabChanged(index);
}

void TFormDeviations::TabChanged(int index)
{
    const bool distribution = index == Devtab::TAB_DISTRIBUTION;
    TrackBarStop->setVisible(distribution);
    LabelSelectStop->setVisible(distribution);
}

void TFormDeviations::TrackBarStopChange(int position)
{
    // Moving the slider only changes which stop is drawn, so it redraws without collecting again.
    analysis_.SetTrackBarPosition(position);
    Redraw();
}

void TFormDeviations::ItemChangeDelaysClick(QAction *item)
{
    item->setChecked(true);
    ItemRegraphClick();
}
