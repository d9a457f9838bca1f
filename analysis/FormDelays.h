// The window "Delays": the delay on the way into each stop of the selected
// section and the dwell time at it, per trip with the mean and the
// percentage value (analysis/Delaytab.h computes, tabulates and draws). Its
// View menu chooses the quantities; every choice, like every showing,
// collects anew.
#pragma once

#include "analysis/AnalysisForm.h"
#include "analysis/Delaytab.h"

class QActionGroup;

class TFormDelays : public TAnalysisForm {
    Q_OBJECT
public:
    explicit TFormDelays(QWidget *parent = nullptr);

    DelayAnalysis &Analysis() { return analysis_; }
    QAction *ItemDelaysBetweenStops() const { return delays_; }
    QAction *ItemDwellTimes() const { return dwell_; }
    QAction *ItemBothDelays() const { return both_; }
    QAction *ItemProportionalSpacing() const { return proportional_; }
    // Puts the check mark on the item and collects again.
    void CheckAndRegraphClick(QAction *item);

protected:
    void Collect() override;
    void DrawGraph(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height) override;

private:
    DelayAnalysis analysis_;
    QActionGroup *quantities_ = nullptr;
    QAction *delays_ = nullptr;
    QAction *dwell_ = nullptr;
    QAction *both_ = nullptr;
    QAction *proportional_ = nullptr;
};
