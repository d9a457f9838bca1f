// The window "Accepted partitioning and passing moments": the program's
// passing-moments store (analysis/PassingMoments.h) shown as a graph of
// every scheduled trip's accepted sections and as the table that holds
// them, with the File items to reset it and to export it as text. It
// collects nothing; the partition and passing-moments windows write into it.
#pragma once

#include "analysis/PassingMoments.h"
#include "graphs/GraphWindow.h"

class TFormPassingMoments : public TGraphWindow {
    Q_OBJECT
public:
    explicit TFormPassingMoments(QWidget *parent = nullptr);

    PassingMomentsStore &Store() { return store_; }
    QAction *ItemProportionalSpacingOfTrips() const { return proportionalTrips_; }
    QAction *ItemProportionalSpacingOfStops() const { return proportionalStops_; }

    // File menu: "&Reset" discards what was accepted; the export asks for a
    // file name (proposed from line and route) and writes the text export;
    // the import only says that it is not there.
    void ItemResetClick();
    void ItemExportHomogeneousPeriodsAndDrivingTimesClick();
    void ItemImportHomegeneousPeriodsAndDrivingTimesClick();
    // Shows the window when it is hidden, else draws it anew.
    void ShowOrRedraw();
    // Prints the table or the graph, without a collection summary (the store
    // collects nothing).
    void ItemPrintClick() override;

    // Whether a table column holds times (every column after the departures).
    static bool IsTimeColumn(int column);

    // Nothing to collect: showing and Regraph only draw anew.
    void FormShow() override { Redraw(); }
    bool IsTimeCell(int col, int) const override { return IsTimeColumn(col); }
    void DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top, int bottomMargin,
                   int height) override;

private:
    PassingMomentsStore store_;
    QAction *proportionalTrips_ = nullptr;
    QAction *proportionalStops_ = nullptr;
};

// The program's window (app/Screen.h lists it with the others); null until
// the program made its windows.
extern QWidget *FormPassingMoments;

// The program's store: the window's when it exists, else one of its own.
PassingMomentsStore &FormPassingMomentsStore();
// ShowOrRedraw of the window, when it exists.
void ShowOrRedrawPassingMoments();
