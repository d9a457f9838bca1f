// The window "Gross and net traject times": per scheduled trip the section
// time as driven and without the stop time beyond the allowance, with the
// 50 % value, the value at the attainability and the largest value
// (analysis/GrossNetTab.h collects, tabulates and draws). Its View menu
// chooses where the section ends at the last stop; that choice holds for
// every window, which all collect again.
#pragma once

#include "analysis/GrossNetTab.h"
#include "graphs/GraphWindow.h"

class TFormGrossNet : public TGraphWindow {
    Q_OBJECT
public:
    explicit TFormGrossNet(QWidget *parent = nullptr);

    GrossNetAnalysis &Analysis() { return analysis_; }
    QAction *ItemProportional() const { return proportional_; }
    QAction *ItemArrivalTimeAtEndStop() const { return arrival_; }
    QAction *ItemDepartureTimeAtEndStop() const { return departure_; }
    void ItemArrivalOrDepartureAtEndStopClick(QAction *item);

    bool IsTimeCell(int col, int row) const override;
    std::optional<CellJump> CellTarget(int col, int row) const override;
    void FormShow() override;
    void DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height) override;

private:
    GrossNetAnalysis analysis_;
    QAction *proportional_ = nullptr;
    QAction *arrival_ = nullptr;
    QAction *departure_ = nullptr;
};
