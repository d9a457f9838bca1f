// The proposed schedule in the passing-moments window: its three menus
// ("&Proposed schedule", "&Select period", "S&how passing moments") and the
// dragging of the proposed points on the graph. It plugs into the window's
// hooks: the proposed row follows its checked source after every
// recalculation, and the picture's mouse events come here. The rules are in
// analysis/ProposedSchedule.h; this unit only reads the window's state,
// calls them and shows the result.
#pragma once

#include "analysis/ProposedSchedule.h"

#include <QObject>

class QAction;
class QActionGroup;
class QMenu;
class QMouseEvent;
class TFormPass;

class TPassProposal : public QObject {
    Q_OBJECT
public:
    // Adds the menus to form's menu bar and takes its hooks; form owns it.
    explicit TPassProposal(TFormPass *form);

    // The section and trips of the window's last collection.
    ProposalSection Section() const;
    // The window's "Proposed time" row, and the passing moments it may copy.
    ProposedRow ProposedRowOfTable() const;

    // "S&how passing moments": the copying sources and the store source.
    // Each checks its item, fills the proposed row and draws anew.
    void ItemCopyValuesClick(QAction *item);
    void ItemFromPartitioningAndPMWindowClick();
    // On opening: which sources are offered.
    void ItemShowPassingMomentsClick();
    // The checked source fills the proposed row (after every recalculation).
    void FillFromCheckedSource();

    // "&Accept" or "&Clear" (sender tells which) for every trip of the
    // departure window; the store window shows the result.
    void ItemSetDrivingTimesClick(QAction *sender);

    // "&Select period": on opening, one item per period of the store.
    void ItemSelectPeriodClick();
    QAction *AddPeriodItem(QMenu *parent, int firstTrip, int traject, int end, int start);
    // A period chosen: its departure window for every window, then its
    // running time as this window's target when the Target menu offers it.
    void ItemSetPeriodClick(QAction *item);

    // The picture's mouse events; true when used.
    bool ImageGraphMouse(QMouseEvent *event);
    void ImageGraphMouseDown(int x, int y);
    void ImageGraphMouseMove(int y);
    void ImageGraphMouseUp(int y);
    const ProposalDrag &Drag() const { return drag_; }

    QMenu *ItemProposedSchedule = nullptr;
    QAction *ItemAccept = nullptr;
    QAction *ItemClear = nullptr;
    QMenu *ItemSelectPeriod = nullptr;
    QAction *ItemInvisiblePeriod = nullptr; // the hidden first item
    QMenu *ItemShowPassingMoments = nullptr;
    QAction *ItemFromCalculatedValues = nullptr;
    QAction *ItemFromCurrentTimetable = nullptr;
    QAction *ItemFromPartitioningAndPMWindow = nullptr;

private:
    ProposalSource CheckedSource() const;
    void WriteRow(const ProposedRow &row);
    // The number of object columns the table holds of the section.
    int ObjectColumns() const;

    TFormPass *form_;
    QActionGroup *periods_ = nullptr;
    ProposalDrag drag_;
};
