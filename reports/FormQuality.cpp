/*
 * Builds the "Quality indicators" window on top of the graph window: a row of radio buttons picks
 * the grouping of days, and the View menu gets "Select all", "Clear all" and one checkable item
 * per report definition. Each showing lists the company directory's definitions, rebuilds the
 * report items only when the names changed, loads every definition and collects its performance
 * index per group in one pass. It then fills the grid, widens columns to their texts and redraws.
 * Drawing hands the items' checked states, in column order, to the graph, and only a day's row
 * leads the main window to a date.
 */
#include "reports/FormQuality.h"

#include "basics/SelectionState.h"
#include "basics/ShowError.h"
#include "graphs/StringGrid.h"
#include "platform/HelpTags.h"
#include "platform/TextCodec.h"
#include "reports/ReportDefinition.h"

#include <QAction>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QRadioButton>

#include <utility>
#include <vector>

TFormQuality::TFormQuality(QWidget *parent) : TGraphWindow("TFormQuality", {"Graph with quality indicators"}, parent)
{
    RadioGroupTrendCluster = new QGroupBox("Group data per", this);
    RadioGroupTrendCluster->setObjectName("RadioGroupTrendCluster");
    auto *row = new QHBoxLayout(RadioGroupTrendCluster);
    trendClusters_ = new QButtonGroup(this);
    for (int i = 0; i < TREND_CLUSTER_COUNT; ++i) {
        auto *button = new QRadioButton(TrendClusterNames[static_cast<std::size_t>(i)], RadioGroupTrendCluster);
        trendClusters_->addButton(button, i);
        row->addWidget(button);
    }
    // Grouping per day is checked from the start, so TrendCluster has a real id before the first
    // showing.
    trendClusters_->button(TREND_DAY)->setChecked(true);
    // Any click on a grouping button goes through ItemRegraphClick, which is expected to show the
    // window's data afresh with the new grouping.
    connect(trendClusters_, &QButtonGroup::idClicked, this, [this] { ItemRegraphClick(); });
    AddAboveGraph(RadioGroupTrendCluster);

    ItemView->addSeparator();
    ItemSelectAll = ItemView->addAction("Select &all", this, [this] { SetOrClearAllClick(true); });
    ItemSelectAll->setObjectName("ItemSelectAll");
    ItemClearAll = ItemView->addAction("&Clear all", this, [this] { SetOrClearAllClick(false); });
    ItemClearAll->setObjectName("ItemClearAll");
    // Both new items share the help topic of the View menu they sit in.
    SetHelpContext(ItemSelectAll, HelpContextOf(ItemView));
    SetHelpContext(ItemClearAll, HelpContextOf(ItemView));
    ItemView->addSeparator();
}

void TFormQuality::SetTrendCluster(int trendCluster)
{
    // An id without a button changes nothing; the grouping checked before stays.
    if (QAbstractButton *button = trendClusters_->button(trendCluster))
        button->setChecked(true);
}

int TFormQuality::TrendCluster() const
{
    // checkedId gives -1 when no button is checked, which falls back to grouping per day.
    const int id = trendClusters_->checkedId();
    return id >= 0 ? id : TREND_DAY;
}

void TFormQuality::SetOrClearAllClick(bool check)
{
    // Only the report items change; the collected indicators stay, so a redraw is enough and
    // nothing is recollected.
    for (QAction *item : reportItems_)
        item->setChecked(check);
    Redraw();
}

namespace {

// A report's name as the caption of its item, as the main window's report
// lists show it: an "&" in the name is shown, not taken for an access key.
QString ReportItemCaption(const std::string &name)
{
    // Doubling each "&" makes the menu show it as a character; a name "A&B" becomes the caption
    // "A&&B".
    return DecodeText(name).replace('&', "&&");
}

} // namespace

void TFormQuality::RebuildReportItems(const std::vector<std::string> &names)
{
    // When the names match the captions one for one, the items and the user's checks stay as they
    // were; any change in count, order or text rebuilds every item, all checked again.
    bool same = names.size() == reportItems_.size();
    for (std::size_t i = 0; same && i < names.size(); ++i)
        same = reportItems_[i]->text() == ReportItemCaption(names[i]);
    if (same)
        return;
    for (QAction *item : reportItems_) {
        ItemView->removeAction(item);
        // deleteLater rather than delete, since this can run while Qt is still handling an event
        // for one of these actions.
        item->deleteLater();
    }
    reportItems_.clear();
    for (std::size_t i = 0; i < names.size(); ++i) {
        QAction *item = ItemView->addAction(ReportItemCaption(names[i]));
        item->setCheckable(true);
        item->setChecked(true);
        // The item's data is its index, which is also the report's column in the table and its
        // slot in the vector passed to the graph.
        item->setData(static_cast<int>(i));
        SetHelpContext(item, HelpContextOf(ItemClearAll));
        connect(item, &QAction::triggered, this, &TFormQuality::Redraw);
        reportItems_.push_back(item);
    }
}

void TFormQuality::FormShow()
{
    std::vector<std::string> names;
    ListDefinitionNames(CompanyDirectory, REPORT_EXTENSION, names);
    RebuildReportItems(names);

    // Each definition read once for all its groups.
    std::vector<QualityReport> reports(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        ReportDefinition definition;
        std::string message;
        if (!LoadReportDefinition(ReportFilePath(CompanyDirectory, names[i]), definition, message)) {
            ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONERROR, "TFormQuality::FormShow", "%s", message.c_str());
            // An unreadable definition keeps loaded false; the others are still read and
            // collected.
            continue;
        }
        reports[i].loaded = true;
        reports[i].parameters = ReportParametersFrom(definition);
        reports[i].heading = reports[i].parameters.reportName;
    }
    // Collects once over the current selection, every loaded report together, grouped as the
    // checked radio button says.
    indicators_ = CollectQuality(CollectInputFromProgram(), reports, TrendCluster());
    indicators_.summary.da_PercentageCounting = -1; // not shown in the graph's header
    FillQualityTable(indicators_, StringGrid->Table());
    StringGrid->Reload();
    // Columns are fitted after Reload, so the widths measure the texts now in the table.
    FitColWidths();
    Redraw();
}

void TFormQuality::FitColWidths()
{
    // Every heading and index whole: a column too narrow for a text becomes
    // as wide as the text and two blanks.
    const TextTable &table = StringGrid->Table();
    // Columns are filled from last to first; every width starts at its minimum and only grows.
    std::vector<int> widths(static_cast<std::size_t>(table.colCount()));
    for (int col = table.colCount() - 1; col >= 0; --col) {
        int &width = widths[static_cast<std::size_t>(col)];
        width = col == 0 ? 10 : StringGrid->DefaultColWidth();
        for (int row = table.rowCount() - 1; row >= 0; --row)
            if (StringGrid->TextWidth(table.cell(col, row)) > width)
                width = StringGrid->TextWidth(table.cell(col, row) + "  ");
    }
    StringGrid->SetColWidths(std::move(widths));
}

void TFormQuality::DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                             int bottomMargin, int height)
{
    std::vector<bool> shown;
    // Entries are in the order of reportItems_, which is the column order, so entry i says whether
    // report i's step line is drawn.
    for (QAction *item : reportItems_)
        shown.push_back(item->isChecked());
    DrawQualityGraph(canvas, indicators_, shown, &HorizontalZoom, &VerticalZoom, onScreen, left, rightMargin, width,
                     top, bottomMargin, height);
}

std::optional<CellJump> TFormQuality::CellTarget(int col, int row) const
{
    // Only a day leads the main window somewhere.
    if (indicators_.trendCluster != TREND_DAY || col < 1 || row < 1)
        return std::nullopt;
    CellJump jump;
    // Under day grouping the first column of the row holds the day's date text, which the main
    // window takes as its jump target.
    jump.dateText = StringGrid->Table().cell(0, row);
    return jump;
}
