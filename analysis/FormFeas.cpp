#include "analysis/FormFeas.h"

#include "analysis/SlotCollection.h"
#include "app/Settings.h"
#include "graphs/StringGrid.h"

#include <QLabel>

namespace {

constexpr int FIRST_COLUMN_WIDTH = 80;

} // namespace

TFormFeas::TFormFeas(QWidget *parent)
    : TAnalysisForm({"Graph with trip time for attainability"}, "4 1 0", "3 1 0", parent),
      analysis_(&StringGrid()->Table())
{
    setWindowTitle("Attainability of the time-table");
    proportional_ = AddRedrawToggle("&Proportional spacing", true);
    StringGrid()->SetColWidth(0, FIRST_COLUMN_WIDTH);
}

void TFormFeas::Collect()
{
    analysis_.Show(CollectInputFromProgram(), SlotRunInputFromProgram());
    LabelInfo()->setText(QString::fromStdString(analysis_.InfoLabel()));
}

void TFormFeas::DrawGraph(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                          int bottomMargin, int height)
{
    const GraphView current = CurrentView(proportional_->isChecked());
    FeasView view;
    view.graphTab = current.tab == 0;
    view.proportional = current.proportionalSpacing;
    view.companyAttainability = CompanyAttainability;
    view.horizontalZoom = current.horizontal;
    view.verticalZoom = current.vertical;
    analysis_.DrawImage(canvas, onScreen, left, rightMargin, width, top, bottomMargin, height, view);
}
