// The punctuality-deviations window "Punctuality deviations": three graphs
// and a table of the deviations of the selected trips at every stop (the
// Qt-free Devtab unit collects, tabulates and draws). Beyond the statistics
// window frame it has the track bar that chooses the stop of the
// distribution graph, and the View items: proportional spacing (a new
// drawing), detectors, the delay mode and the times used (a new collection).
#pragma once

#include "analysis/AnalysisForm.h"
#include "analysis/Devtab.h"

class QActionGroup;
class QLabel;
class QSlider;

class TFormDeviations : public TAnalysisForm {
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

protected:
    void Collect() override;
    void DrawGraph(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height) override;
    const DaysUsed *CollectionSummary() const override { return &analysis_.Summary(); }
    void TabChanged(int index) override;

private:
    void ReadViewOptions();

    Devtab::Deviations analysis_;
};
