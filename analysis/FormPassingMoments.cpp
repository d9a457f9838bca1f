/*
 * The window shows the passing-moments store as a table and a graph of scheduled trips and stops.
 * Its File menu gains Reset, Export and Import items ahead of Close; Regraph is hidden and the
 * View menu carries the spacing items DrawImage reads at each drawing. Cells take their look from
 * StoreCellLook and the current MM:SS setting. The global FormPassingMoments and the two free
 * functions at the end let other windows reach the store and show it; when FormPassingMoments
 * holds no such window, a static store stands in.
 */
#include "analysis/FormPassingMoments.h"

#include "basics/Settings.h"
#include "basics/ShowError.h"
#include "graphs/Graphs.h"
#include "graphs/StringGrid.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

constexpr int FIRST_COLUMN_WIDTH = 110;

} // namespace

// The free functions below reach the window only through a dynamic_cast of this pointer, so null
// or another widget type counts as no window.
QWidget *FormPassingMoments;

TFormPassingMoments::TFormPassingMoments(QWidget *parent)
    : TGraphWindow("TFormPassingMoments", {"Graph with scheduled trips and stops"}, parent),
      store_(&StringGrid->Table())
{
    QMenu *file = ItemFile;
    QAction *close = ItemClose;
    QAction *reset = new QAction("&Reset", this);
    file->insertAction(close, reset);
    connect(reset, &QAction::triggered, this, &TFormPassingMoments::ItemResetClick);
    QAction *exportItem = new QAction("&Export homogeneous periods and driving times", this);
    QAction *importItem = new QAction("&Import homogeneous periods and driving times", this);
    file->insertAction(close, exportItem);
    file->insertAction(close, importItem);
    connect(exportItem, &QAction::triggered, this,
            &TFormPassingMoments::ItemExportHomogeneousPeriodsAndDrivingTimesClick);
    connect(importItem, &QAction::triggered, this,
            &TFormPassingMoments::ItemImportHomegeneousPeriodsAndDrivingTimesClick);
    ItemRegraph->setVisible(false); // the store collects nothing
    // Trips proportionally spaced by default, stops not.
    proportionalTrips_ = AddViewItem("ItemProportionalSpacingOfTrips", "&Proportional spacing of trips", true);
    proportionalStops_ = AddViewItem("ItemProportionalSpacingOfStops", "Proportional &spacing of stops", false);
    // Hidden: the store's graph has no detectors to show.
    AddViewItem("ItemIncludeDetectors", "I&nclude detectors", false);
    StringGrid->SetColWidth(0, FIRST_COLUMN_WIDTH);
    // ShowTimesAsMMSS is read on every cell drawn, so a change of the setting shows at the next
    // repaint.
    StringGrid->SetOwnCellLook([](const TextTable &table, int col, int row, CellLook &look) {
        StoreCellLook(table, col, row, ShowTimesAsMMSS, look);
    });
}

bool TFormPassingMoments::IsTimeColumn(int column)
{
    // Column 0 is never a time column; the others are only when times show as MM:SS.
    return ShowTimesAsMMSS && column > 0;
}

void TFormPassingMoments::DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                                    int bottomMargin, int height)
{
    StoreView view;
    view.proportionalTrips = proportionalTrips_->isChecked();
    view.proportionalStops = proportionalStops_->isChecked();
    // Pointers rather than values, so the store reads the zoom in force when it draws.
    view.horizontalZoom = &HorizontalZoom;
    view.verticalZoom = &VerticalZoom;
    store_.DrawGraph(canvas, onScreen, left, rightMargin, width, top, bottomMargin, height, view);
}

void TFormPassingMoments::ItemResetClick()
{
    // Without a store reference there is nothing to reset; Export checks the same.
    if (!store_.StoreReference())
        return;
    store_.Reset();
    StringGrid->Reload();
    Redraw();
}

void TFormPassingMoments::ItemExportHomogeneousPeriodsAndDrivingTimesClick()
{
    if (!store_.StoreReference())
        return;
    const std::string name = AskSaveFileName("ASCII Text (*.txt)", "txt", store_.ExportFileName());
    // An empty name, as from a cancelled dialog, saves nothing.
    if (!name.empty())
        store_.SaveToFile(name);
}

void TFormPassingMoments::ItemImportHomegeneousPeriodsAndDrivingTimesClick()
{
    ShowError(ENVIRONMENT_ERROR, BOX_OK, "TFormPassingMoments::ItemImportHomegeneousPeriodsAndDrivingTimesClick",
              "Importing of homogeneous periods and passing moments is not yet implemented");
}

void TFormPassingMoments::ItemPrintClick()
{
    PrintIt(SaveObject(), Member().printTitle, nullptr,
            [this](Canvas &canvas, bool onScreen, int left, int right, int width, int top, int bottom, int height) {
                DrawImage(canvas, onScreen, left, right, width, top, bottom, height);
            },
            "XXXX ", "0000/00/00 00:00:00 ", 0, [](int col, int) { return IsTimeColumn(col); });
}

void TFormPassingMoments::ShowOrRedraw()
{
    // The table is reloaded before either branch, so a newly shown window starts from the current
    // store.
    StringGrid->Reload();
    if (isHidden())
        show();
    else
        Redraw();
}

PassingMomentsStore &FormPassingMomentsStore()
{
    if (auto *form = dynamic_cast<TFormPassingMoments *>(FormPassingMoments))
        return form->Store();
    // Without the window callers still get a store; this one lives for the rest of the program and
    // keeps what is written to it.
    static PassingMomentsStore store;
    return store;
}

void ShowOrRedrawPassingMoments()
{
    // Does nothing when the window does not exist.
    if (auto *form = dynamic_cast<TFormPassingMoments *>(FormPassingMoments))
        form->ShowOrRedraw();
}
