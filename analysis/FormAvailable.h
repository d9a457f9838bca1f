// The window "Available Data": per selected day and trip whether the trip was
// recognised and whether its times and passenger counts may be used
// (analysis/AvailableTab.h collects, tabulates and draws).
#pragma once

#include "analysis/AvailableTab.h"
#include "graphs/GraphWindow.h"

class TFormAvailable : public TGraphWindow {
    Q_OBJECT
public:
    explicit TFormAvailable(QWidget *parent = nullptr);

    AvailableAnalysis &Analysis() { return analysis_; }

    void DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height) override;
    void FormShow() override;
    const DaysUsed *Summary() const override { return &analysis_.Summary(); }
    std::optional<CellJump> CellTarget(int col, int row) const override;

    QAction *ItemGraphTimesAvailability = nullptr;
    QAction *ItemGraphPassengersAvailability = nullptr;

private:
    AvailableAnalysis analysis_;
};
