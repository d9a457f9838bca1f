// The window "Regularity / Irregularity and time of day": per date and per
// scheduled trip of the departure window, how irregular the trip's headway
// was over the section, or the passengers' expected waiting time (the Qt-free
// RegDayTab unit collects, tabulates and draws). Its View menu chooses the
// regularity type, which retitles two tabs and collects anew.
#pragma once

#include "analysis/RegDayTab.h"
#include "graphs/GraphWindow.h"

class QActionGroup;

class TFormRegDay : public TGraphWindow {
    Q_OBJECT
public:
    explicit TFormRegDay(QWidget *parent = nullptr);

    RegDayTab::TripRegularity &Analysis() { return analysis_; }

    // Checks the clicked type, retitles tabs 1 and 2 and collects again.
    void ItemSetRegularityTypeClick(QAction *item);

    QAction *ItemPercentualAbsoluteIrregularity = nullptr, *ItemPercentualIrregularity = nullptr,
            *ItemExpectedWaitingTime = nullptr;
    QAction *ItemProportionalSpacing = nullptr;
    QAction *ItemIncludeDetectors = nullptr; // hidden: the window works on stops only

    void FormShow() override;
    void DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height) override;
    const DaysUsed *Summary() const override { return &analysis_.Summary(); }
    std::optional<CellJump> CellTarget(int col, int row) const override;
    bool OpensColumnPopup(int col, int row) const override;

private:
    RegDayTab::RegularityType CheckedType() const;
    void SetTabTexts();

    RegDayTab::TripRegularity analysis_;
};
