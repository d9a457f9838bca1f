// The window "Attainability of the time-table": per scheduled trip the trip
// time that 50 % to 90 % of the observed trips make, beside the current
// timetable (analysis/FeasTab.h collects, tabulates and draws).
#pragma once

#include "analysis/FeasTab.h"
#include "graphs/GraphWindow.h"

class TFormFeas : public TGraphWindow {
    Q_OBJECT
public:
    explicit TFormFeas(QWidget *parent = nullptr);

    FeasAnalysis &Analysis() { return analysis_; }
    QAction *ItemProportionalSpacing() const { return proportional_; }

    bool IsTimeCell(int col, int row) const override;
    std::optional<CellJump> CellTarget(int col, int row) const override;
    void FormShow() override;
    void DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height) override;

private:
    FeasAnalysis analysis_;
    QAction *proportional_ = nullptr;
};
