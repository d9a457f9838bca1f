// The window "Irregularity and distance": how evenly the vehicles follow each
// other at every stop of the section (the Qt-free RegTab unit collects,
// tabulates and draws). Beyond the statistics window frame it has the track
// bar that chooses the column of the distribution graph, and the View items:
// proportional spacing (a new drawing), detectors and the times used (a new
// collection).
#pragma once

#include "analysis/RegTab.h"
#include "graphs/GraphWindow.h"

class QLabel;
class QSlider;

class TFormRegularity : public TGraphWindow {
    Q_OBJECT
public:
    explicit TFormRegularity(QWidget *parent = nullptr);

    RegTab::Regularity &Analysis() { return analysis_; }

    // Checks the clicked time choice and collects again.
    void ItemChangeTimesClick(QAction *item);
    void TrackBarStopChange(int position);

    QAction *ItemProportionalSpacing = nullptr;
    QAction *ItemIncludeDetectors = nullptr;
    QAction *ItemUseMixedTimes = nullptr, *ItemUseDepartureTimes = nullptr, *ItemUseArrivalTimes = nullptr,
            *ItemUseArrivalAndDepartureTimes = nullptr;
    QSlider *TrackBarStop = nullptr;
    QLabel *LabelSelectStop = nullptr;

    void FormShow() override;
    void DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height) override;
    const DaysUsed *Summary() const override { return &analysis_.Summary(); }
    std::optional<CellJump> CellTarget(int col, int row) const override;
    // The heading pop-up only over the first row.
    bool OpensColumnPopup(int col, int row) const override;
    void TabControlChange(int index) override;

private:
    void TabChanged(int index);

    RegTab::Regularity analysis_;
};
