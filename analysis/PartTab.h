// The window "Partition in homogeneous periods": the section times of every
// scheduled trip over the selected days and the periods proposed from them
// (analysis/Part.h computes, tabulates and draws). The first graph tab shows
// the attainability-based periods, the second the tolerance-based ones; the
// menus set the bounds, the tolerance, the algorithms and the attainability,
// and recompute the periods from the collected data without collecting. The
// accepted partitioning is initialised in the passing-moments store from the
// menu "&Initialize partitioning" and edited with the mouse on the graph.
#pragma once

#include "analysis/Part.h"
#include "graphs/GraphWindow.h"

#include <QList>

class QActionGroup;
class QMenu;

class TFormPart : public TGraphWindow {
    Q_OBJECT
public:
    explicit TFormPart(QWidget *parent = nullptr);

    PartAnalysis &Analysis() { return analysis_; }

    // The items of the window's own menus (their Tags in the item's data).
    QMenu *ItemMinimumFeasibility() const { return minimumMenu_; }
    QMenu *ItemMaximumFeasibility() const { return maximumMenu_; }
    QMenu *ItemTolerance() const { return toleranceMenu_; }
    QMenu *ItemAlgorithms() const { return algorithmsMenu_; }
    QMenu *ItemFeasibility() const { return feasibilityMenu_; }
    QMenu *ItemInitializePartitioning() const { return initializeMenu_; }
    QAction *ItemProportional() const { return proportional_; }
    QAction *ItemUseGrossTime() const { return useGrossTime_; }
    QAction *ItemArrivalTimeAtEndStop() const { return arrival_; }
    QAction *ItemDepartureTimeAtEndStop() const { return departure_; }
    QAction *ItemAbsorb() const { return absorb_; }
    QAction *ItemMerge() const { return merge_; }
    QAction *ItemDissolve() const { return dissolve_; }
    QAction *ItemCalculatedPeriods() const { return calculatedPeriods_; }
    QAction *ItemFromCurrentTimetable() const { return currentTimetable_; }
    QAction *ItemInsertboundary() const { return insertBoundary_; }
    // The item of a menu whose Tag is tag; null when there is none.
    static QAction *ItemWithTag(QMenu *menu, int tag);

    // The menu handlers: each takes the item clicked.
    void SetToleranceClick(QAction *item);
    void ItemAbsorbClick(QAction *item);
    void ItemMergeClick(QAction *item);
    void ItemDissolveClick(QAction *item);
    void ItemSetFeasibilityClick(QAction *item);
    void ItemSetMinimumClick(QAction *item);
    void ItemSetMaximumClick(QAction *item);
    // The bound submenus open: only bounds that keep minimum <= maximum.
    void ItemMinimumFeasibilityClick();
    void ItemMaximumFeasibilityClick();
    void ItemCopyPeriodsClick(QAction *item);
    void ItemInsertboundaryClick();
    void ArrivalOrDepartureAtEndStopClick(QAction *item);

    // Whether a table cell holds seconds shown as m:ss (ShowTimesAsMMSS).
    bool IsTimeCell(int col, int row) const override;
    std::optional<CellJump> CellTarget(int col, int row) const override;

    void FormShow() override;
    void TabControlChange(int index) override;
    void DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height) override;

protected:
    bool ImageMouse(QMouseEvent *event) override;

private:
    QMenu *AddTagMenu(const char *caption, const QList<QPair<const char *, int>> &items, int checkedTag,
                      QActionGroup **group);
    // The periods again from the collected data, drawn and tabulated.
    void Repartition();
    void SynchroniseMenus();
    // The menus that apply to the graph tab shown.
    void TabChanged(int index);

    PartAnalysis analysis_;
    QMenu *minimumMenu_ = nullptr;
    QMenu *maximumMenu_ = nullptr;
    QMenu *toleranceMenu_ = nullptr;
    QMenu *algorithmsMenu_ = nullptr;
    QMenu *feasibilityMenu_ = nullptr;
    QMenu *initializeMenu_ = nullptr;
    QActionGroup *minimumGroup_ = nullptr;
    QActionGroup *maximumGroup_ = nullptr;
    QActionGroup *toleranceGroup_ = nullptr;
    QActionGroup *feasibilityGroup_ = nullptr;
    QAction *proportional_ = nullptr;
    QAction *useGrossTime_ = nullptr;
    QAction *arrival_ = nullptr;
    QAction *departure_ = nullptr;
    QAction *absorb_ = nullptr;
    QAction *merge_ = nullptr;
    QAction *dissolve_ = nullptr;
    QAction *calculatedPeriods_ = nullptr;
    QAction *currentTimetable_ = nullptr;
    QMenu *imagePopup_ = nullptr;
    QAction *insertBoundary_ = nullptr;
};
