// The window "Delays": the delay on the way into each stop of the selected
// section and the dwell time at it, per trip with the mean and the
// percentage value (analysis/Delaytab.h computes, tabulates and draws). Its
// View menu chooses the quantities; every choice, like every showing,
// collects anew.
#pragma once

#include "analysis/Delaytab.h"
#include "graphs/GraphWindow.h"

class QActionGroup;

class TFormDelays : public TGraphWindow {
    Q_OBJECT
public:
    explicit TFormDelays(QWidget *parent = nullptr);

    DelayAnalysis &Analysis() { return analysis_; }
    // Puts the check mark on the item and collects again.
    void CheckAndRegraphClick(QAction *item);

    void DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height) override;
    void FormShow() override;
    const DaysUsed *Summary() const override { return &analysis_.Summary(); }
    bool IsTimeCell(int col, int row) const override;
    std::optional<CellJump> CellTarget(int col, int row) const override;
    int PrintGroup() const override { return analysis_.ColumnsPerStop(); }

    QAction *ItemDelaysBetweenStops = nullptr;
    QAction *ItemDwellTimes = nullptr;
    QAction *ItemBothDelays = nullptr;
    QAction *ItemProportionalSpacing = nullptr;
    QAction *ItemIncludeDetectors = nullptr; // hidden

private:
    DelayAnalysis analysis_;
    QActionGroup *quantities_ = nullptr;
};
