// The window "Passing moments": by which moment after leaving the first stop
// a chosen share of the trips passes each stop of the section, as a table
// and a graph (analysis/PassTab.h collects, computes and draws). Its Target
// menu chooses the share, as an attainability level or as a whole-minute
// running time of the section; its View menu chooses where the section ends
// at the last stop (for every window) and whether detectors count as timing
// points.
//
// The proposed schedule (its menus and the dragging of its points on the
// graph) plugs into the hooks at the end of the class.
#pragma once

#include "analysis/PassTab.h"
#include "graphs/GraphWindow.h"

#include <functional>
#include <vector>

class QActionGroup;
class QMouseEvent;

class TFormPass : public TGraphWindow {
    Q_OBJECT
public:
    explicit TFormPass(QWidget *parent = nullptr);

    PassAnalysis &Analysis() { return analysis_; }
    const PassAnalysis &Analysis() const { return analysis_; }

    void FormShow() override;
    void DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height) override;
    const DaysUsed *Summary() const override { return &analysis_.Summary(); }
    bool IsTimeCell(int col, int row) const override;
    std::optional<CellJump> CellTarget(int col, int row) const override;

    // The passing moments anew from the sums, then whatever follows them
    // (the tab text, the proposed row, the table on screen).
    void ReCalcTimes();

    // Target menu: rebuilt on every opening (the running-time items after
    // the fixed ones); an attainability item or a running-time item chosen.
    void ItemTargetClick();
    void ItemFeasClick(QAction *item);
    void ItemRoundTimeClick(QAction *item);
    // The running-time item of minutes, or the attainability item of a
    // percentage; null when the menu holds none.
    QAction *RunningTimeItem(int minutes) const;
    QAction *AttainabilityItem(int percent) const;

    void ItemIncludeDetectorsClick();
    void ItemArrivalOrDepartureAtEndStopClick(QAction *item);
    // Shows or hides the Target item "95% Attainability".
    void PanelScrollBarHorizontalClick();

    QMenu *ItemTarget = nullptr;
    QAction *ItemArrivalTimeAtEndStop = nullptr;
    QAction *ItemDepartureTimeAtEndStop = nullptr;
    QAction *ItemProportionalSpacing = nullptr;
    QAction *ItemIncludeDetectors = nullptr;

    // ---- Hooks of the proposed schedule ----
    // Runs after every recalculation, so that the proposed row follows its
    // checked source. Empty: the row stays as it is.
    std::function<void()> ProposedRowFollows;
    // Mouse presses, moves and releases over the graph (picture
    // coordinates); true when used.
    std::function<bool(QMouseEvent *)> ImageGraphMouse;
    // "&Accept" of the proposed schedule, enabled by each showing only while
    // detectors are left out; null until that menu exists.
    QAction *ItemAccept = nullptr;

protected:
    bool ImageMouse(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What follows every recalculation: the tab text, the proposed row, the table on screen.
    void FollowRecalculation();

    PassAnalysis analysis_;
    QActionGroup *targets_ = nullptr;
    std::vector<QAction *> attainabilityItems_;
    int staticTargetItems_ = 0; // fixed items of the Target menu; 0 until its first rebuild
};
