// The window "Passenger counts and distance": alightings, boardings and loads
// per stop of the selected section (analysis/PassengerTab.h computes,
// tabulates and draws). Its View menu shows or hides the boarding and
// alighting marks and the proportional spacing (both only draw anew) and
// balances the counts (which collects anew).
#pragma once

#include "analysis/PassengerTab.h"
#include "graphs/GraphWindow.h"

class TFormPassengers : public TGraphWindow {
    Q_OBJECT
public:
    explicit TFormPassengers(QWidget *parent = nullptr);

    PassengerAnalysis &Analysis() { return analysis_; }

    void DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height) override;
    void FormShow() override;
    const DaysUsed *Summary() const override { return &analysis_.Summary(); }
    std::optional<CellJump> CellTarget(int col, int row) const override;

    QAction *ItemShowBoardingAndAlighting = nullptr;
    QAction *ItemBalanceCounts = nullptr;
    QAction *ItemProportionalSpacing = nullptr;

private:
    PassengerAnalysis analysis_;
};
