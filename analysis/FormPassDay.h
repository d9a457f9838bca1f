// The window "Passenger counts and time of day": the trips of the departure
// window compared across the selected days by their passenger quantities
// (analysis/PassDayTab.h computes, tabulates and draws). Its View menu
// balances the counts (collects anew), spaces the trips by their departure
// and chooses the quantity of the graph (both only draw anew).
#pragma once

#include "analysis/PassDayTab.h"
#include "graphs/GraphWindow.h"

class QActionGroup;

class TFormPassDay : public TGraphWindow {
    Q_OBJECT
public:
    explicit TFormPassDay(QWidget *parent = nullptr);

    PassDayAnalysis &Analysis() { return analysis_; }
    // The quantity the checked radio item of the View menu selects.
    TripQuantity Quantity() const;

    void DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height) override;
    void FormShow() override;
    const DaysUsed *Summary() const override { return &analysis_.Summary(); }
    std::optional<CellJump> CellTarget(int col, int row) const override;

    // Checks the item (the group clears the others) and draws anew.
    void ItemCheckAndRegenerateClick(QAction *item);
    // The View menu opening: the passenger-distance item names the distance unit.
    void ItemLocalViewClick();

    QAction *ItemBalanceCounts = nullptr;
    QAction *ItemProportionalSpacing = nullptr;
    QAction *ItemUnlinkedTrips = nullptr;
    QAction *ItemShowPassengerKm = nullptr;
    QAction *ItemShowPassengerBoardings = nullptr;
    QAction *ItemShowPassengerAlightings = nullptr;
    QAction *ItemMaximumLoad = nullptr;
    QAction *ItemAverageOccupancy = nullptr;

private:
    // The passenger-distance item's caption names the distance unit.
    void NameDistanceUnit();

    PassDayAnalysis analysis_;
    QActionGroup *quantities_ = nullptr;
};
