// The window "Speed": how fast the vehicles travel per stretch and over the
// selected section (analysis/SpeedTab.h computes, tabulates and draws). Its
// View menu chooses one of the five speed definitions; every choice, like
// every showing, collects anew.
#pragma once

#include "analysis/AnalysisForm.h"
#include "analysis/SpeedTab.h"

class QActionGroup;

class TFormSpeed : public TAnalysisForm {
    Q_OBJECT
public:
    explicit TFormSpeed(QWidget *parent = nullptr);

    SpeedAnalysis &Analysis() { return analysis_; }
    // The View item of a speed type (SPEED_*).
    QAction *SpeedItem(int type) const;
    QAction *ItemProportionalSpacing() const { return proportional_; }
    // Checks the item and collects again.
    void ItemSetSpeedClick(QAction *item);

protected:
    void Collect() override;
    void DrawGraph(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height) override;

private:
    SpeedAnalysis analysis_;
    QActionGroup *speedTypes_ = nullptr;
    QAction *proportional_ = nullptr;
};
