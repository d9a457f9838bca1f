// The punctuality-deviations window "Punctuality deviations": three graphs
// and a table of the deviations of the selected trips at every stop (the
// Qt-free Devtab unit collects, tabulates and draws). Beyond the statistics
// window frame it has the track bar that chooses the stop of the
// distribution graph, and the View items: proportional spacing (a new
// drawing), detectors, the delay mode and the times used (a new collection).
#pragma once

#include "analysis/Devtab.h"
#include "graphs/GraphWindow.h"

class QActionGroup;
class QLabel;
class QSlider;

class TFormDeviations : public TGraphWindow {
    Q_OBJECT
public:
    explicit TFormDeviations(QWidget *parent = nullptr);

    Devtab::Deviations &Analysis() { return analysis_; }

    // Puts the check mark on item (the radio groups clear the others) and
    // collects again.
    void ItemChangeDelaysClick(QAction *item);
    void TrackBarStopChange(int position);

    QAction *ItemProportionalSpacing = nullptr;
    QAction *ItemIncludeDetectors = nullptr;
    QAction *ItemUseActualDelays = nullptr, *ItemRemoveAllDelays = nullptr, *ItemPredictConditionalPriority = nullptr;
    QAction *ItemUseMixedTimes = nullptr, *ItemUseDepartureTimes = nullptr, *ItemUseArrivalTimes = nullptr,
            *ItemUseArrivalAndDepartureTimes = nullptr;
    QSlider *TrackBarStop = nullptr;
    QLabel *LabelSelectStop = nullptr;

    void FormShow() override;
    void DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height) override;
    const DaysUsed *Summary() const override { return &analysis_.Summary(); }
    bool IsTimeCell(int col, int row) const override;
    // A data cell leads the main window to its trip's day and departure, the
    // cell's stop (a beacon's: the next stop) and its deviation column.
    std::optional<CellJump> CellTarget(int col, int row) const override;
    // The header pop-up only over the first row (not over statistics rows).
    bool OpensColumnPopup(int col, int row) const override;
    void TabControlChange(int index) override;

private:
    void ReadViewOptions();
    // The track bar only on the distribution tab.
    void TabChanged(int index);

    Devtab::Deviations analysis_;
};
