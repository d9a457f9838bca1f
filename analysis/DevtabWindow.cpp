// The punctuality-deviations window (see DevtabWindow.h).
#include "analysis/DevtabWindow.h"

#include "app/SaveFile.h"
#include "app/Screen.h"
#include "app/Settings.h"
#include "app/ShowError.h"
#include "graphs/StringGrid.h"
#include "graphs/TableOutput.h"
#include "platform/QtCanvas.h"

#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr const char *SAVE_NAME = "Punctuality Deviations"; // title of saved tables and images
constexpr int FIRST_COLUMN_WIDTH = 112;
constexpr int COLUMN_WIDTH = 32;

QAction *NewItem(QMenu *menu, const char *name, const char *caption)
{
    QAction *item = menu->addAction(QString::fromUtf8(caption));
    item->setObjectName(name);
    return item;
}

QAction *NewCheckItem(QMenu *menu, const char *name, const char *caption, bool checked, QActionGroup *group)
{
    QAction *item = NewItem(menu, name, caption);
    item->setCheckable(true);
    item->setChecked(checked);
    if (group)
        group->addAction(item);
    return item;
}

QToolButton *NewZoomButton(QWidget *parent, const char *name, const char *text)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    return button;
}

} // namespace

// ---- The image panel ----

TImagePanel::TImagePanel(QWidget *parent) : QWidget(parent)
{
    setObjectName("PanelImage");
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImagePanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!image.isNull())
        painter.drawImage(0, 0, image);
}

void TImagePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    emit resized();
}

// ---- The window ----

TFormDeviations::TFormDeviations(QWidget *parent)
    : QMainWindow(parent), horizontalZoom(ZoomState::FromNumbers(8, 1, 0)),
      verticalZoom(ZoomState::FromNumbers(6, 1, 0))
{
    setObjectName("FormDeviations");
    setWindowTitle("Punctuality deviations");
    BuildLayout();
    BuildMenus();
    analysis_ = std::make_unique<Devtab::Deviations>(&StringGrid->Table());
    StringGrid->SetCellStyle(
        [this](int col, int row) { return analysis_->IsTimeCell(col, row, ShowTimesAsMMSS); }, 1,
        GROUP_START_FIXED_COLS);
    rememberedTimeFormat_ = ShowTimesAsMMSS;
    TabControlChange(0);
}

TFormDeviations::~TFormDeviations() = default;

void TFormDeviations::BuildLayout()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    TabControl = new QTabBar(central);
    TabControl->setObjectName("TabControl");
    TabControl->addTab("Graph with min, 15%, mean, 85% and max");
    TabControl->addTab("Graph with all deviations, 15%, mean and 85%");
    TabControl->addTab("Punctuality distribution at stops");
    TabControl->addTab("Table");
    layout->addWidget(TabControl);

    PanelGraph = new QWidget(central);
    PanelGraph->setObjectName("PanelGraph");
    auto *graph = new QGridLayout(PanelGraph);
    graph->setContentsMargins(0, 0, 0, 0);
    graph->setSpacing(0);
    auto *trackRow = new QVBoxLayout;
    LabelSelectStop = new QLabel("Select stop", PanelGraph);
    LabelSelectStop->setObjectName("LabelSelectStop");
    LabelSelectStop->setAlignment(Qt::AlignHCenter);
    TrackBarStop = new QSlider(Qt::Horizontal, PanelGraph);
    TrackBarStop->setObjectName("TrackBarStop");
    TrackBarStop->setTickInterval(1);
    TrackBarStop->setTickPosition(QSlider::TicksBelow);
    trackRow->addWidget(TrackBarStop);
    trackRow->addWidget(LabelSelectStop);
    graph->addLayout(trackRow, 0, 0, 1, 2);
    PanelImage = new TImagePanel(PanelGraph);
    PanelImage->setMinimumSize(100, 100);
    graph->addWidget(PanelImage, 1, 0);

    auto *vertical = new QWidget(PanelGraph);
    vertical->setObjectName("PanelScrollBarVertical");
    auto *verticalLayout = new QVBoxLayout(vertical);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    BitBtnZoomVIn = NewZoomButton(vertical, "BitBtnZoomVIn", "+");
    BitBtnZoomVOut = NewZoomButton(vertical, "BitBtnZoomVOut", "-");
    ScrollBarVertical = new QScrollBar(Qt::Vertical, vertical);
    ScrollBarVertical->setObjectName("ScrollBarVertical");
    verticalLayout->addWidget(BitBtnZoomVIn);
    verticalLayout->addWidget(BitBtnZoomVOut);
    verticalLayout->addWidget(ScrollBarVertical, 1);
    graph->addWidget(vertical, 1, 1);

    auto *horizontal = new QWidget(PanelGraph);
    horizontal->setObjectName("PanelScrollBarHorizontal");
    auto *horizontalLayout = new QHBoxLayout(horizontal);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    BitBtnZoomHIn = NewZoomButton(horizontal, "BitBtnZoomHIn", "+");
    BitBtnZoomHOut = NewZoomButton(horizontal, "BitBtnZoomHOut", "-");
    ScrollBarHorizontal = new QScrollBar(Qt::Horizontal, horizontal);
    ScrollBarHorizontal->setObjectName("ScrollBarHorizontal");
    horizontalLayout->addWidget(ScrollBarHorizontal, 1);
    horizontalLayout->addWidget(BitBtnZoomHIn);
    horizontalLayout->addWidget(BitBtnZoomHOut);
    graph->addWidget(horizontal, 2, 0);
    layout->addWidget(PanelGraph, 1);

    PanelTable = new QWidget(central);
    PanelTable->setObjectName("PanelTable");
    auto *table = new QVBoxLayout(PanelTable);
    table->setContentsMargins(0, 0, 0, 0);
    StringGrid = new TStringGrid(PanelTable);
    StringGrid->setObjectName("StringGrid");
    StringGrid->SetColWidth(0, FIRST_COLUMN_WIDTH);
    table->addWidget(StringGrid);
    layout->addWidget(PanelTable, 1);
    setCentralWidget(central);

    connect(TabControl, &QTabBar::currentChanged, this, &TFormDeviations::TabControlChange);
    connect(PanelImage, &TImagePanel::resized, this, &TFormDeviations::PanelImageResize);
    connect(TrackBarStop, &QSlider::valueChanged, this, &TFormDeviations::TrackBarStopChange);
    connect(BitBtnZoomHIn, &QToolButton::clicked, this, [this] { ZoomClick(horizontalZoom, true); });
    connect(BitBtnZoomHOut, &QToolButton::clicked, this, [this] { ZoomClick(horizontalZoom, false); });
    connect(BitBtnZoomVIn, &QToolButton::clicked, this, [this] { ZoomClick(verticalZoom, true); });
    connect(BitBtnZoomVOut, &QToolButton::clicked, this, [this] { ZoomClick(verticalZoom, false); });
    connect(ScrollBarHorizontal, &QScrollBar::valueChanged, this, [this](int position) {
        horizontalZoom.ScrollTo(position);
        PanelImageResize();
    });
    connect(ScrollBarVertical, &QScrollBar::valueChanged, this, [this](int position) {
        verticalZoom.ScrollTo(position);
        PanelImageResize();
    });
    connect(StringGrid, &TStringGrid::MouseUp, this, &TFormDeviations::StringGridMouseUp);
}

void TFormDeviations::BuildMenus()
{
    ItemFile = menuBar()->addMenu("&File");
    ItemFile->setObjectName("ItemFile");
    ItemRegraph = NewItem(ItemFile, "ItemRegraph", "&Regraph");
    ItemSave = NewItem(ItemFile, "ItemSave", "&Save");
    ItemSaveAs = NewItem(ItemFile, "ItemSaveAs", "Save &as ...");
    ItemClose = NewItem(ItemFile, "ItemClose", "&Close");
    connect(ItemRegraph, &QAction::triggered, this, &TFormDeviations::ItemRegraphClick);
    connect(ItemSave, &QAction::triggered, this, &TFormDeviations::ItemSaveClick);
    connect(ItemSaveAs, &QAction::triggered, this, &TFormDeviations::ItemSaveAsClick);
    connect(ItemClose, &QAction::triggered, this, &QWidget::hide);

    ItemEdit = menuBar()->addMenu("&Edit");
    ItemEdit->setObjectName("ItemEdit");
    ItemCopy = NewItem(ItemEdit, "ItemCopy", "&Copy");
    connect(ItemCopy, &QAction::triggered, this, &TFormDeviations::ItemCopyClick);

    ItemView = menuBar()->addMenu("&View");
    ItemView->setObjectName("ItemView");
    connect(ItemView, &QMenu::aboutToShow, this, &TFormDeviations::ItemViewClick);
    ItemZoomVIn = NewItem(ItemView, "ItemZoomVIn", "&Zoom in vertical");
    ItemZoomVOut = NewItem(ItemView, "ItemZoomVOut", "Zoom &out vertical");
    ItemZoomHIn = NewItem(ItemView, "ItemZoomHIn", "Zoom &in horizontal");
    ItemZoomHOut = NewItem(ItemView, "ItemZoomHOut", "Zoom out &horizontal");
    connect(ItemZoomVIn, &QAction::triggered, BitBtnZoomVIn, &QToolButton::click);
    connect(ItemZoomVOut, &QAction::triggered, BitBtnZoomVOut, &QToolButton::click);
    connect(ItemZoomHIn, &QAction::triggered, BitBtnZoomHIn, &QToolButton::click);
    connect(ItemZoomHOut, &QAction::triggered, BitBtnZoomHOut, &QToolButton::click);
    ItemView->addSeparator();
    ItemProportionalSpacing = NewCheckItem(ItemView, "ItemProportionalSpacing", "&Proportional spacing", false, nullptr);
    ItemIncludeDetectors = NewCheckItem(ItemView, "ItemIncludeDetectors", "&Include detectors", false, nullptr);
    connect(ItemProportionalSpacing, &QAction::triggered, this, &TFormDeviations::ItemToggleAndReDraw);
    connect(ItemIncludeDetectors, &QAction::triggered, this, &TFormDeviations::ItemToggleAndReGraph);
    ItemView->addSeparator();
    auto *delays = new QActionGroup(this);
    ItemUseActualDelays = NewCheckItem(ItemView, "ItemUseActualDelays", "&Use observed times", true, delays);
    ItemRemoveAllDelays =
        NewCheckItem(ItemView, "ItemRemoveAllDelays", "&Remove all delays between stops", false, delays);
    ItemPredictConditionalPriority = NewCheckItem(ItemView, "ItemPredictConditionalPriority",
                                                  "Predict effect of &conditional priority", false, delays);
    ItemView->addSeparator();
    auto *times = new QActionGroup(this);
    ItemUseMixedTimes = NewCheckItem(ItemView, "ItemUseMixedTimes", "Use &mixed times", true, times);
    ItemUseDepartureTimes = NewCheckItem(ItemView, "ItemUseDepartureTimes", "Use &departure times", false, times);
    ItemUseArrivalTimes = NewCheckItem(ItemView, "ItemUseArrivalTimes", "Use &arrival times", false, times);
    ItemUseArrivalAndDepartureTimes = NewCheckItem(ItemView, "ItemUseArrivalAndDepartureTimes",
                                                   "Use arrival and departure times", false, times);
    for (QAction *item : {ItemUseActualDelays, ItemRemoveAllDelays, ItemPredictConditionalPriority, ItemUseMixedTimes,
                          ItemUseDepartureTimes, ItemUseArrivalTimes, ItemUseArrivalAndDepartureTimes})
        connect(item, &QAction::triggered, this, &TFormDeviations::ItemChangeDelaysClick);

    ItemWindow = menuBar()->addMenu("&Window");
    ItemWindow->setObjectName("ItemWindow");
    ItemInvisible = NewItem(ItemWindow, "ItemInvisible", "INVISIBLE");
    ItemInvisible->setVisible(false);
    connect(ItemWindow, &QMenu::aboutToShow, this, &TFormDeviations::ItemWindowClick);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName("PopupMenu");
    ItemFindHighestValue = NewItem(PopupMenu, "ItemFindHighestValue", "Find &highest value");
    ItemFindLowestValue = NewItem(PopupMenu, "ItemFindLowestValue", "Find &lowest value");
    ItemSortByThisColumn = NewItem(PopupMenu, "ItemSortByThisColumn", "&Sort by values in this colum");
    connect(ItemFindHighestValue, &QAction::triggered, this, [this] { ItemFindExtremeValueClick(true); });
    connect(ItemFindLowestValue, &QAction::triggered, this, [this] { ItemFindExtremeValueClick(false); });
    connect(ItemSortByThisColumn, &QAction::triggered, this, &TFormDeviations::ItemSortByThisColumnClick);
}

void TFormDeviations::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFormDeviations::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // FormActivate: a changed time format repaints the table.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && rememberedTimeFormat_ != ShowTimesAsMMSS) {
        rememberedTimeFormat_ = ShowTimesAsMMSS;
        StringGrid->Invalidate();
    }
}

void TFormDeviations::ReadViewOptions()
{
    Devtab::ViewOptions &view = analysis_->view;
    view.includeDetectors = ItemIncludeDetectors->isChecked();
    view.proportionalSpacing = ItemProportionalSpacing->isChecked();
    view.delayMode = ItemRemoveAllDelays->isChecked()              ? Devtab::DELAY_REMOVE_ALL
                     : ItemPredictConditionalPriority->isChecked() ? Devtab::DELAY_CONDITIONAL_PRIORITY
                                                                   : Devtab::DELAY_OBSERVED;
    view.times = ItemUseArrivalTimes->isChecked()               ? Devtab::TimesUsed::Arrival
                 : ItemUseDepartureTimes->isChecked()           ? Devtab::TimesUsed::Departure
                 : ItemUseArrivalAndDepartureTimes->isChecked() ? Devtab::TimesUsed::ArrivalAndDeparture
                                                                : Devtab::TimesUsed::Mixed;
}

void TFormDeviations::FormShow()
{
    if (Collecting)
        return;
    ReadViewOptions();
    analysis_->Show(CollectInputFromProgram(), RouteToleranceFromSettings());
    StringGrid->Reload();
    for (int column = 1; column < StringGrid->Table().colCount(); ++column)
        StringGrid->SetColWidth(column, COLUMN_WIDTH);
    const QSignalBlocker blocker(TrackBarStop);
    TrackBarStop->setRange(0, std::max(analysis_->TrackBarMaximum(), 0));
    TrackBarStop->setValue(analysis_->TrackBarPosition());
    PanelImageResize();
}

void TFormDeviations::PanelImageResize()
{
    if (Collecting)
        return;
    if (firstResize_) {
        // The configured size applies once per run, at the first resize.
        firstResize_ = false;
        resize(GraphWinWidth, GraphWinHeight);
        if (GraphWinMaximized)
            setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    const QSize size = PanelImage->size();
    PanelImage->image = QImage(size, QImage::Format_RGB32);
    PanelImage->image.fill(Qt::white);
    {
        QtCanvas canvas(&PanelImage->image);
        Devtab::GraphArea area;
        area.tab = TabControl->currentIndex();
        area.onScreen = true;
        area.width = size.width();
        area.height = size.height();
        area.horizontalZoom = &horizontalZoom;
        area.verticalZoom = &verticalZoom;
        if (area.tab < Devtab::TAB_TABLE)
            analysis_->DrawImage(canvas, area, Devtab::GraphSettingsFromProgram());
    }
    ShowZoomControls();
    PanelImage->update();
}

void TFormDeviations::ShowZoomControls()
{
    BitBtnZoomHIn->setEnabled(horizontalZoom.CanZoomIn());
    BitBtnZoomHOut->setEnabled(horizontalZoom.CanZoomOut());
    BitBtnZoomVIn->setEnabled(verticalZoom.CanZoomIn());
    BitBtnZoomVOut->setEnabled(verticalZoom.CanZoomOut());
    for (auto [bar, state] : {std::pair{ScrollBarHorizontal, &horizontalZoom}, {ScrollBarVertical, &verticalZoom}}) {
        const QSignalBlocker blocker(bar);
        bar->setRange(0, state->scrollMaximum);
        bar->setValue(state->scrollPosition);
        bar->setEnabled(state->CanZoomOut());
        if (state->scrollBarFitted && state->scrollLargeChange > 0)
            bar->setPageStep(state->scrollLargeChange);
    }
}

void TFormDeviations::TabControlChange(int index)
{
    PanelGraph->hide();
    PanelTable->hide();
    const bool distribution = index == Devtab::TAB_DISTRIBUTION;
    TrackBarStop->setVisible(distribution);
    LabelSelectStop->setVisible(distribution);
    if (index < Devtab::TAB_TABLE) {
        PanelGraph->show();
        PanelImageResize();
    } else {
        PanelTable->show();
    }
    ItemCopy->setEnabled(index < Devtab::TAB_TABLE); // the graph panel is the one shown
}

void TFormDeviations::TrackBarStopChange(int position)
{
    analysis_->SetTrackBarPosition(position);
    PanelImageResize();
}

void TFormDeviations::ItemRegraphClick()
{
    hide();
    show();
}

void TFormDeviations::ItemToggleAndReGraph()
{
    ItemRegraphClick(); // the item's check mark was inverted by its trigger
}

void TFormDeviations::ItemToggleAndReDraw()
{
    ReadViewOptions();
    PanelImageResize();
}

void TFormDeviations::ItemChangeDelaysClick()
{
    ItemRegraphClick(); // the radio group moved the check mark
}

void TFormDeviations::ZoomClick(ZoomState &state, bool in)
{
    if (in)
        state.ZoomIn();
    else
        state.ZoomOut();
    PanelImageResize();
}

void TFormDeviations::ItemViewClick()
{
    ItemZoomVIn->setEnabled(BitBtnZoomVIn->isEnabled());
    ItemZoomVOut->setEnabled(BitBtnZoomVOut->isEnabled());
    ItemZoomHIn->setEnabled(BitBtnZoomHIn->isEnabled());
    ItemZoomHOut->setEnabled(BitBtnZoomHOut->isEnabled());
}

void TFormDeviations::ItemWindowClick()
{
    FillWindowMenu(ItemWindow, this);
}

void TFormDeviations::ItemCopyClick()
{
    QApplication::clipboard()->setImage(PanelImage->image);
}

bool TFormDeviations::SaveTable(const std::filesystem::path &file)
{
    return SaveTableToFile(SAVE_NAME, &analysis_->Summary(), StringGrid->Table(), file);
}

bool TFormDeviations::SaveImage(const std::filesystem::path &file)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    PanelImage->image.save(&buffer, "BMP");
    std::string error;
    if (SaveFileReplacing(file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), error))
        return true;
    ShowError(ENVIRONMENT_ERROR, BOX_OK, "TFormDeviations::SaveImage", "Cannot open file %s for writing\r\n%s",
              file.string().c_str(), error.c_str());
    return false;
}

void TFormDeviations::ItemSaveClick()
{
    const bool table = TabControl->currentIndex() == Devtab::TAB_TABLE;
    const std::string &remembered = table ? tableFileName_ : imageFileName_;
    if (remembered.empty()) {
        ItemSaveAsClick();
        return;
    }
    if (table)
        SaveTable(remembered);
    else
        SaveImage(remembered);
}

void TFormDeviations::ItemSaveAsClick()
{
    const bool table = TabControl->currentIndex() == Devtab::TAB_TABLE;
    const QString name = QFileDialog::getSaveFileName(this, "Save as", QString::fromStdString(SAVE_NAME),
                                                      table ? "Text files (*.txt)" : "Bitmaps (*.bmp)");
    if (name.isEmpty())
        return;
    const std::string file = name.toStdString();
    if (table ? SaveTable(file) : SaveImage(file))
        (table ? tableFileName_ : imageFileName_) = file;
}

void TFormDeviations::StringGridMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, const QPoint &point)
{
    // Only the column headings act here, not the statistics rows below them.
    int col = 0, row = 0;
    if (!StringGrid->MouseToCell(point, col, row) || row != 0 || col < 1)
        return;
    popupColumn_ = col;
    PopupMenu->popup(StringGrid->viewport()->mapToGlobal(point));
}

void TFormDeviations::ItemFindExtremeValueClick(bool highest)
{
    FindExtremeValue(StringGrid, popupColumn_, highest);
}

void TFormDeviations::ItemSortByThisColumnClick()
{
    SortTableByColumn(StringGrid, popupColumn_);
}
