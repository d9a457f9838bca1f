// The window "Quality indicators": the performance index of every report
// definition of the company directory per group of the selected days, as a
// table (a column per report) and a graph (a step line per report shown).
// "Group data per" chooses the groups; the View menu's report items choose
// the lines drawn. reports/Quality.h computes and draws.
#pragma once

#include "graphs/GraphWindow.h"
#include "reports/Quality.h"

#include <string>
#include <vector>

class QButtonGroup;
class QGroupBox;

class TFormQuality : public TGraphWindow {
    Q_OBJECT
public:
    explicit TFormQuality(QWidget *parent = nullptr);

    void DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height) override;
    void FormShow() override;
    const DaysUsed *Summary() const override { return &indicators_.summary; }
    std::optional<CellJump> CellTarget(int col, int row) const override;

    // The grouping (TREND_*) of the next showing; checks its button.
    void SetTrendCluster(int trendCluster);
    int TrendCluster() const;
    const QualityIndicators &Indicators() const { return indicators_; }
    // The View items of the reports, in column order.
    const std::vector<QAction *> &ReportItems() const { return reportItems_; }
    // Checks (ItemSelectAll) or unchecks (ItemClearAll) every report item and redraws.
    void SetOrClearAllClick(bool check);

    QGroupBox *RadioGroupTrendCluster = nullptr;
    QAction *ItemSelectAll = nullptr;
    QAction *ItemClearAll = nullptr;

private:
    void RebuildReportItems(const std::vector<std::string> &names);
    void FitColWidths();

    QButtonGroup *trendClusters_ = nullptr;
    QualityIndicators indicators_;
    std::vector<QAction *> reportItems_;
};
