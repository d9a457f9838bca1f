// The irregularity-at-stops window (see FormRegularity.h).
#include "analysis/FormRegularity.h"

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

// The grid's table is handed to the analysis, which fills it on Show; the track bar and its label
// are built here and shown only on the distribution tab.
TFormRegularity::TFormRegularity(QWidget *parent)
    : TGraphWindow("TFormRegularity",
                   {"Irregularity (mean, max)", "All individual irregularity and mean",
                    "Irregularity distribution at stops"},
                   parent),
      analysis_(&StringGrid->Table())
{
    setObjectName("FormRegularity");
    SetHelpContext(this, 1200);
    SetHelpContext(TabControl, 1201);
    SetHelpContext(StringGrid, 1202);
    SetHelpContext(ItemView, 1220);

    // Unlike the regularity types of the day window, these items are appended to the end of the
    // View menu, after a separator.
    ItemProportionalSpacing = AddViewItem("ItemProportionalSpacing", "&Proportional spacing", false);
    ItemIncludeDetectors = AddViewItem("ItemIncludeDetectors", "I&nclude detectors", false);
    ItemView->addSeparator();
    // Exclusive group of four time choices; mixed times (arrival at the final stop, departure
    // elsewhere) is checked at start.
    auto *times = new QActionGroup(this);
    times->setExclusive(true);
    const auto item = [&](const char *name, const char *caption, bool checked) {
        auto *action = new QAction(caption, this);
        action->setObjectName(name);
        action->setCheckable(true);
        action->setChecked(checked);
        times->addAction(action);
        ItemView->addAction(action);
        return action;
    };
    ItemUseMixedTimes =
        item("ItemUseMixedTimes", "Use arrival times at final stop, departure times at all others", true);
    ItemUseDepartureTimes = item("ItemUseDepartureTimes", "Use departure times", false);
    ItemUseArrivalTimes = item("ItemUseArrivalTimes", "Use arrival times", false);
    ItemUseArrivalAndDepartureTimes =
        item("ItemUseArrivalAndDepartureTimes", "Use arrival and departure times", false);
    connect(times, &QActionGroup::triggered, this, &TFormRegularity::ItemChangeTimesClick);

    // One tick per step, so each position is one column of the distribution graph.
    TrackBarStop = new QSlider(Qt::Horizontal, this);
    TrackBarStop->setObjectName("TrackBarStop");
    SetHelpKeyword(TrackBarStop, "IAD_GraphIrregularityDistributionAtStops");
    SetHelpContext(TrackBarStop, 910);
    TrackBarStop->setTickPosition(QSlider::TicksBelow);
    TrackBarStop->setTickInterval(1);
    LabelSelectStop = new QLabel("Select stop", this);
    LabelSelectStop->setObjectName("LabelSelectStop");
    LabelSelectStop->setAlignment(Qt::AlignHCenter);
    AddAboveGraph(TrackBarStop);
    AddAboveGraph(LabelSelectStop);
    connect(TrackBarStop, &QSlider::valueChanged, this, &TFormRegularity::TrackBarStopChange);
    // Called once so the slider's and label's visibility match the tab current at construction,
    // before any tab change arrives.
    TabChanged(TabControl->currentIndex());
}

// Like the speed and day windows, the checked item is re-asserted and ItemRegraphClick collects
// again with the new times.
void TFormRegularity::ItemChangeTimesClick(QAction *item)
{
    item->setChecked(true);
    ItemRegraphClick();
}

// The options are read into analysis_.view before Show, since the collection uses them.
void TFormRegularity::FormShow()
{
    RegTab::ViewOptions &view = analysis_.view;
    view.includeDetectors = ItemIncludeDetectors->isChecked();
    // Checked in this order; when none of the three is checked, mixed times are used.
    view.times = ItemUseArrivalTimes->isChecked()               ? RegTab::TimesUsed::Arrival
                 : ItemUseDepartureTimes->isChecked()           ? RegTab::TimesUsed::Departure
                 : ItemUseArrivalAndDepartureTimes->isChecked() ? RegTab::TimesUsed::ArrivalAndDeparture
                                                                : RegTab::TimesUsed::Mixed;
    analysis_.Show(CollectInputFromProgram(), RouteToleranceFromSettings());
    {
        // Blocks valueChanged while range and value are reset, so TrackBarStopChange does not
        // store a position and redraw before the grid is reloaded.
        const QSignalBlocker quiet(TrackBarStop);
        // A negative maximum is clamped to 0, e.g. TrackBarMaximum() of -1 gives the range 0 to 0,
        // never an inverted range.
        TrackBarStop->setRange(0, std::max(analysis_.TrackBarMaximum(), 0));
        TrackBarStop->setValue(analysis_.TrackBarPosition());
    }
    StringGrid->Reload();
    SetInfoLabel(analysis_.InfoLabel());
    Redraw();
}

void TFormRegularity::DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                                int bottomMargin, int height)
{
    analysis_.DrawImage(canvas, WindowGraphView(*this, ItemProportionalSpacing->isChecked()), IrregularityClasses,
                        onScreen, left, rightMargin, width, top, bottomMargin, height);
}

std::optional<CellJump> TFormRegularity::CellTarget(int col, int row) const
{
    // Heading rows give no jump; other cells go to the analysis, which may also give none.
    if (row < RegTab::FIXED_ROWS)
        return std::nullopt;
    const std::optional<RegTab::CellTarget> target = analysis_.CellSelection(col, row);
    if (!target)
        return std::nullopt;
    CellJump jump;
    jump.dateText = target->dateText;
    jump.timeText = target->timeText;
    jump.stop = target->stop;
    jump.column = target->gridColumn;
    return jump;
}

bool TFormRegularity::OpensColumnPopup(int col, int row) const
{
    return row == 0 && col >= StringGrid->Table().fixedCols();
}

// The base class handles the switch first; then the slider and label are shown or hidden for the
// new tab.
void TFormRegularity::TabControlChange(int index)
{
    TGraphWindow::TabControlChange(index);
    TabChanged(index);
}

void TFormRegularity::TabChanged(int index)
{
    const bool distribution = index == RegTab::TAB_DISTRIBUTION;
    TrackBarStop->setVisible(distribution);
    LabelSelectStop->setVisible(distribution);
}

// Moving the slider only stores the position and redraws; nothing is collected again.
void TFormRegularity::TrackBarStopChange(int position)
{
    analysis_.SetTrackBarPosition(position);
    Redraw();
}
