// The window "Speed": how fast the vehicles travel per stretch and over the
// selected section (analysis/SpeedTab.h computes, tabulates and draws). Its
// View menu chooses one of the five speed definitions; every choice, like
// every showing, collects anew.
#pragma once

#include "analysis/SpeedTab.h"
#include "graphs/GraphWindow.h"

class QActionGroup;

class TFormSpeed : public TGraphWindow {
    Q_OBJECT
public:
    explicit TFormSpeed(QWidget *parent = nullptr);

    SpeedAnalysis &Analysis() { return analysis_; }
    // The View item of a speed type (SPEED_*).
    QAction *SpeedItem(int type) const;
    // Checks the item and collects again.
    void ItemSetSpeedClick(QAction *item);

    void DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height) override;
    void FormShow() override;
    const DaysUsed *Summary() const override { return &analysis_.Summary(); }
    std::optional<CellJump> CellTarget(int col, int row) const override;

    QAction *ItemProportionalSpacing = nullptr;
    QAction *ItemIncludeDetectors = nullptr; // hidden: the window works on stops only

private:
    SpeedAnalysis analysis_;
    QActionGroup *speedTypes_ = nullptr;
};
