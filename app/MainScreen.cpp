// The main window's frame: layout, menus, creation, first showing and
// painting, help and hints, menu enabling, the Settings menu and the exit
// question.
#include "app/MainScreen.h"

#include "app/DayView.h"
#include "basics/Help.h"
#include "app/MainShell.h"
#include "app/Screen.h"
#include "graphs/StringGrid.h"
#include "basics/SelectionState.h"
#include "basics/Settings.h"
#include "platform/HelpTags.h"
#include "platform/Printer.h"
#include "platform/QtSettingsStore.h"
#include "reports/EditReport.h"
#include "reports/FieldSet.h"
#include "reports/FormCollect.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>
#include <string>
#include <vector>

namespace {

// Help contexts of the main window and its menus.
constexpr int HELP_MAIN_WINDOW = 1;
// Menus and items carry these through SetHelpContext. The help tester lists a menu item with a
// context of 1 or more as covered and reports one with less as NOHELP, so each item built here
// gets a nonzero context.
constexpr int HELP_FILE = 40, HELP_EXIT = 42;
constexpr int HELP_SELECT = 50;
constexpr int HELP_GRAPH = 60;
constexpr int HELP_HELP = 70, HELP_ABOUT = 72;
constexpr int HELP_COLLECT = 80, HELP_FULL_RANGE = 81, HELP_EXCLUDE_FIRST = 82, HELP_EXCLUDE_LAST = 83;
constexpr int HELP_REPORT = 30;
constexpr int HELP_SETTINGS = 130;
constexpr int HELP_TEST = 150;
constexpr int HELP_WINDOW = 141;
// The radio items inside the Settings submenus all use HELP_SETTINGS; only the five dialog items
// below the separator get contexts of their own.
constexpr int HELP_PUNCTUALITY_CLASSES = 160, HELP_FONT_SIZE = 161, HELP_WINDOW_SIZE = 162,
              HELP_ERROR_LIMITS = 163, HELP_ADJUST_TDSA = 164;

// Collect range of the three Collect items: whole section, without its
// first stop, without its last stop.
constexpr int COLLECT_FULL_RANGE = 0, COLLECT_EXCLUDE_FIRST = 1, COLLECT_EXCLUDE_LAST = -1;

// The menu and its menu action get the same name and context. The tester lists the action, as a
// menu item, through its context; it never lists the QMenu widget itself.
QMenu *NewMenu(QWidget *parent, const char *name, const char *caption, int helpContext)
{
    auto *menu = new QMenu(caption, parent);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    SetHelpContext(menu, helpContext);
    SetHelpContext(menu->menuAction(), helpContext);
    return menu;
}

// The tag is stored as the action's data, and the handlers read it back with data().toInt(). For
// example, the 75 % item carries 75, "30 seconds" carries 30, and "Exclude last" carries -1.
QAction *NewItem(QMenu *menu, const char *name, const char *caption, int helpContext, int tag = 0)
{
    QAction *item = menu->addAction(caption);
    item->setObjectName(name);
    item->setData(tag);
    SetHelpContext(item, helpContext);
    return item;
}

// A radio item of a group: checkable, exclusive within the group.
QAction *NewRadioItem(QMenu *menu, QActionGroup *group, const char *name, const char *caption, int helpContext,
                      int tag = 0)
{
    QAction *item = NewItem(menu, name, caption, helpContext, tag);
    item->setCheckable(true);
    // Joining the group makes the items exclusive: checking one unchecks the one checked before
    // within the same group.
    group->addAction(item);
    return item;
}

// A radio group. An optional group may have no item checked: its setting
// can hold a value that no item has (a stored attainability of 87 %).
QActionGroup *NewGroup(QObject *parent, bool optional = false)
{
    auto *group = new QActionGroup(parent);
    // Only the attainability and trip-step groups are built optional. The two-item groups of
    // radioPair keep the exclusive default, and the Settings menu checks one item of five of them
    // each time it opens.
    if (optional)
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    return group;
}

// Checks the item of a group whose Tag is tag, searching from the last item
// to the first; unchecks them all when none has it.
void CheckItemWithTag(QActionGroup *group, int tag)
{
    const QList<QAction *> items = group->actions();
    // The search runs from the end, so when two items share a tag the later one is checked. With a
    // tag of 80, the 80 % item is checked and the function returns before the unchecking loop.
    for (qsizetype i = items.size(); i-- > 0;) {
        if (items[i]->data().toInt() == tag) {
            items[i]->setChecked(true);
            return;
        }
    }
    // Reached only when no item carries the tag: a stored step of 25 seconds, for example, leaves
    // every step item unchecked.
    for (QAction *item : items)
        item->setChecked(false);
}

// A button that looks like the old bitmap buttons: text only.
QPushButton *NewButton(QWidget *parent, const char *name, const char *caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

template <class Widget>
Widget *Named(Widget *widget, const char *name)
{
    widget->setObjectName(name);
    return widget;
}

// The grid's heading row and column widths; fixedCols columns are headings too.
void SetUpGrid(TStringGrid *grid, const GridColumn *columns, int count, int fixedCols)
{
    // The table is reset to a single header row, and its heading columns are set to fixedCols. Row
    // 0 receives each column's header text.
    TextTable &table = grid->Table();
    table.setColCount(count);
    table.setRowCount(1);
    table.setFixedRows(1);
    table.setFixedCols(fixedCols);
    for (int c = 0; c < count; c++) {
        table.setCell(c, 0, columns[c].header);
        // A column width of GRID_DEFAULT_WIDTH stands for the grid's own DefaultColWidth.
        // FitColWidth gets the column's sample text, and its header with one space added, as the
        // texts to fit.
        const int width = columns[c].width == GRID_DEFAULT_WIDTH ? grid->DefaultColWidth() : columns[c].width;
        grid->FitColWidth(c, {columns[c].sample, std::string(columns[c].header) + " "}, width);
    }
    // Reload is called only after every header and width has been written.
    grid->Reload();
}

} // namespace

// BuildMenus runs first because FormCreate, the last call, sets the visibility of ItemTest, which
// BuildMenus creates. The event filter is installed on the whole application, so eventFilter sees
// the status tips, keys, mouse events and resizes of every window, not just this one.
TFormMain::TFormMain(const QStringList &arguments, QWidget *parent) : QMainWindow(parent)
{
    setObjectName("FormMain");
    setWindowTitle("Quelbar Main Window");
    SetHelpContext(this, HELP_MAIN_WINDOW);
    BuildMenus();
    BuildLayout();
    BuildNavigator();
    BuildDayView();
    BuildFileMenu();
    resize(1100, 720);
    // Hints of every window come here; F1 is routed from the first painting on.
    qApp->installEventFilter(this);
    FormCreate(arguments);
}

TFormMain::~TFormMain()
{
    // The application-wide filter is removed first, so events of other windows stop reaching this
    // window while it is being destroyed. The settings are then written, so whatever the Settings
    // menu changed during the run is kept.
    qApp->removeEventFilter(this);
    // FormDestroy: every setting back to the settings store; help closes.
    std::unique_ptr<QtSettingsStore> store = OpenProgramSettings();
    StoreSettings(*store);
    CurrentHelpViewer().Close();
}

// ---- Layout ----

void TFormMain::BuildMenus()
{
    // The menus added here appear on the bar in the order of these addMenu calls: File, Settings,
    // Select, Graph, Collect, Report, Window and Help. Test comes last, as a bare action.
    QMenuBar *bar = menuBar();

    ItemFile = NewMenu(this, "ItemFile", "&File", HELP_FILE);
    ItemExitSeparator = ItemFile->addSeparator();
    ItemExit = NewItem(ItemFile, "ItemExit", "E&xit", HELP_EXIT);
    connect(ItemExit, &QAction::triggered, this, &TFormMain::ItemExitClick);
    bar->addMenu(ItemFile);

    // Settings: one radio group per submenu.
    ItemSettings = NewMenu(this, "ItemSettings", "S&ettings", HELP_SETTINGS);
    // The Settings menu re-checks its radio items from the current settings each time it is about
    // to open, so they show values loaded at the first showing as well as changes made elsewhere.
    connect(ItemSettings, &QMenu::aboutToShow, this, &TFormMain::ItemSettingsClick);
    // Builds one two-item submenu of Settings with its own exclusive group. Both items call the
    // same handler with the action that was triggered. item1 and item2 are written through
    // references before the connections are made, because the handlers tell the two apart by
    // comparing the sender with those members.
    auto radioPair = [this](const char *menuName, const char *menuCaption, const char *name1,
                            const char *caption1, const char *name2, const char *caption2, QAction *&item1,
                            QAction *&item2, void (TFormMain::*handler)(QAction *), int tag1 = 0, int tag2 = 0) {
        QMenu *menu = NewMenu(ItemSettings, menuName, menuCaption, HELP_SETTINGS);
        ItemSettings->addMenu(menu);
        QActionGroup *group = NewGroup(menu);
        item1 = NewRadioItem(menu, group, name1, caption1, HELP_SETTINGS, tag1);
        item2 = NewRadioItem(menu, group, name2, caption2, HELP_SETTINGS, tag2);
        for (QAction *item : {item1, item2})
            connect(item, &QAction::triggered, this, [this, item, handler] { (this->*handler)(item); });
        return group;
    };
    radioPair("ItemPercentageComputation", "&Percentage computation", "ItemUsePercentageCalculator",
              "Use percentage c&alculator", "ItemUsePercentageCounter", "Use percentage c&ounter",
              ItemUsePercentageCalculator, ItemUsePercentageCounter, &TFormMain::ItemUsePercentageCounterClick);

    QMenu *attainability = NewMenu(ItemSettings, "ItemStandardAttainability", "&Standard attainability", HELP_SETTINGS);
    ItemSettings->addMenu(attainability);
    // The tags are whole percents. ItemSettingsClick turns the stored fraction into a percent with
    // AttainabilityPercent before looking for an item, and the handler turns a tag back into a
    // fraction with AttainabilityFraction.
    GroupAttainability = NewGroup(attainability, true);
    ItemStandardAttainability75 = NewRadioItem(attainability, GroupAttainability, "ItemStandardAttainability75", "&75 %", HELP_SETTINGS, 75);
    ItemStandardAttainability80 = NewRadioItem(attainability, GroupAttainability, "ItemStandardAttainability80", "&80 %", HELP_SETTINGS, 80);
    ItemStandardAttainability85 = NewRadioItem(attainability, GroupAttainability, "ItemStandardAttainability85", "8&5 %", HELP_SETTINGS, 85);
    ItemStandardAttainability90 = NewRadioItem(attainability, GroupAttainability, "ItemStandardAttainability90", "&90 %", HELP_SETTINGS, 90);
    // The handlers are connected only after all four items exist. The group's actions() gives them
    // in the order they were added.
    for (QAction *item : GroupAttainability->actions())
        connect(item, &QAction::triggered, this, [this, item] { ItemSetCompanyAttainabilityClick(item); });

    radioPair("ItemShowTimesInTables", "Show times in ta&bles", "ItemShowTimesInSeconds", "In &seconds",
              "ItemShowTimesAsMMSS", "As &MM:SS", ItemShowTimesInSeconds, ItemShowTimesAsMMSS,
              &TFormMain::ItemShowTimesAsClick);
    radioPair("ItemDefaultPrintOrientation", "Default print &orientation", "ItemPrinterOrientationPortrait",
              "&Portrait", "ItemPrinterOrientationLandscape", "&Landscape", ItemPrinterOrientationPortrait,
              ItemPrinterOrientationLandscape, &TFormMain::ItemPrinterOrientationClick);
    radioPair("ItemRegenerateGraphs", "&Regenerate graphs on selection change",
              "ItemAutomaticallyRegenerateAllGraphs", "&Automatically", "ItemManuallyRegenerateGraphs",
              "&Manually", ItemAutomaticallyRegenerateAllGraphs, ItemManuallyRegenerateGraphs,
              &TFormMain::ItemSetHowToRegenerateGraphsClick);
    // Only the distance pair carries tags: DISTANCE_UNIT_KM and DISTANCE_UNIT_MILE.
    // ItemSetDistanceUnitClick stores the tag in DistanceUnit. The group is kept so that FormShow
    // can find the item whose tag matches the loaded setting.
    GroupDistanceUnit = radioPair("ItemDistanceUnit", "&Distance unit", "ItemDistanceUnitKm", "&km",
                                  "ItemDistanceUnitMile", "&mile", ItemDistanceUnitKm, ItemDistanceUnitMile,
                                  &TFormMain::ItemSetDistanceUnitClick, DISTANCE_UNIT_KM, DISTANCE_UNIT_MILE);
    // The doubled ampersand shows a literal "&" in the caption; a single one would instead mark
    // the shortcut letter.
    radioPair("ItemGraphType", "&Graph type", "ItemUseBoxAndWhiskersGraphs", "&Box && Whiskers graphs",
              "ItemUseTraditionalGraphs", "&Traditional graphs", ItemUseBoxAndWhiskersGraphs,
              ItemUseTraditionalGraphs, &TFormMain::ItemSetGraphTypeClick);

    ItemTripTimeStepSize = NewMenu(ItemSettings, "ItemTripTimeStepSize", "&Trip time step size", HELP_SETTINGS);
    ItemSettings->addMenu(ItemTripTimeStepSize);
    // Unlike the other radio groups, the step group is checked from this submenu's own
    // aboutToShow, not from ItemSettingsClick.
    connect(ItemTripTimeStepSize, &QMenu::aboutToShow, this, &TFormMain::ItemTripTimeStepSizeClick);
    GroupTripTimeStep = NewGroup(ItemTripTimeStepSize, true);
    // The tags are step sizes in seconds. A click copies the tag into TripTimeStepSize.
    Item60Seconds = NewRadioItem(ItemTripTimeStepSize, GroupTripTimeStep, "Item60Seconds", "&60 seconds", HELP_SETTINGS, 60);
    Item30Seconds = NewRadioItem(ItemTripTimeStepSize, GroupTripTimeStep, "Item30Seconds", "&30 seconds", HELP_SETTINGS, 30);
    Item20seconds = NewRadioItem(ItemTripTimeStepSize, GroupTripTimeStep, "Item20seconds", "&20 seconds", HELP_SETTINGS, 20);
    Item15seconds = NewRadioItem(ItemTripTimeStepSize, GroupTripTimeStep, "Item15seconds", "15 &seconds", HELP_SETTINGS, 15);
    Item10Seconds = NewRadioItem(ItemTripTimeStepSize, GroupTripTimeStep, "Item10Seconds", "&10 seconds", HELP_SETTINGS, 10);
    Item5seconds = NewRadioItem(ItemTripTimeStepSize, GroupTripTimeStep, "Item5seconds", "&5 seconds", HELP_SETTINGS, 5);
    for (QAction *item : GroupTripTimeStep->actions())
        connect(item, &QAction::triggered, this, [this, item] { ItemNsecondsClick(item); });

    ItemSettings->addSeparator();
    // The five dialog items each open a modal window. ItemSettingsClick enables each one only
    // while its window is built.
    ItemPunctualityDeviationClasses = NewItem(ItemSettings, "ItemPunctualityDeviationClasses",
                                              "Punctuality deviation &classes ...", HELP_PUNCTUALITY_CLASSES);
    connect(ItemPunctualityDeviationClasses, &QAction::triggered, this, &TFormMain::ItemPunctualityDeviationClassesClick);
    ItemFontSizeInGraphs = NewItem(ItemSettings, "ItemFontSizeInGraphs", "&Font size in graphs ...", HELP_FONT_SIZE);
    connect(ItemFontSizeInGraphs, &QAction::triggered, this, &TFormMain::ItemFontSizeInGraphsClick);
    ItemSizeOfGraphicsWindows = NewItem(ItemSettings, "ItemSizeOfGraphicsWindows", "Size of graph &windows ...",
                                        HELP_WINDOW_SIZE);
    connect(ItemSizeOfGraphicsWindows, &QAction::triggered, this, &TFormMain::ItemSizeOfGraphicsWindowsClick);
    ItemErrorLimits = NewItem(ItemSettings, "ItemErrorLimits", "&Error limits for comparing routes ...",
                              HELP_ERROR_LIMITS);
    connect(ItemErrorLimits, &QAction::triggered, this, &TFormMain::ItemErrorLimitsClick);
    ItemAdjustRecordedStopDurationsBy = NewItem(ItemSettings, "ItemAdjustRecordedStopDurationsBy",
                                                "&Adjust recorded stop durations by ...", HELP_ADJUST_TDSA);
    connect(ItemAdjustRecordedStopDurationsBy, &QAction::triggered, this,
            &TFormMain::ItemAdjustRecordedStopDurationsByClick);
    bar->addMenu(ItemSettings);

    ItemSelect = NewMenu(this, "ItemSelect", "&Select", HELP_SELECT);
    bar->addMenu(ItemSelect);

    // Graph: every item shows its window without making it modal.
    ItemGraph = NewMenu(this, "ItemGraph", "&Graph", HELP_GRAPH);
    // Each time the Graph menu is about to open, ItemGraphClick recomputes which of its items and
    // submenus are enabled.
    connect(ItemGraph, &QMenu::aboutToShow, this, &TFormMain::ItemGraphClick);
    // Every graph item uses HELP_GRAPH and calls a handler that only shows its window.
    auto graphItem = [this](QMenu *menu, const char *name, const char *caption, void (TFormMain::*handler)()) {
        QAction *item = NewItem(menu, name, caption, HELP_GRAPH);
        connect(item, &QAction::triggered, this, handler);
        return item;
    };
    ItemAvailableData = graphItem(ItemGraph, "ItemAvailableData", "&Available data", &TFormMain::ItemAvailableDataClick);
    ItemQualityIndicators = graphItem(ItemGraph, "ItemQualityIndicators", "&Quality indicators",
                                      &TFormMain::ItemQualityIndicatorsClick);
    ItemGrossAndNet = graphItem(ItemGraph, "ItemGrossAndNet", "&Gross and net route section times",
                                &TFormMain::ItemGrossAndNetClick);
    ItemHomogeneousPeriods = graphItem(ItemGraph, "ItemHomogeneousPeriods",
                                       "&Homogeneous periods and net route section times",
                                       &TFormMain::ItemHomogeneousPeriodsClick);
    ItemAttainability = graphItem(ItemGraph, "ItemAttainability", "Attai&nability of the timetable",
                                  &TFormMain::ItemAttainabilityClick);
    ItemPassingMoments = graphItem(ItemGraph, "ItemPassingMoments", "&Passing moments",
                                   &TFormMain::ItemPassingMomentsClick);
    ItemDelays = graphItem(ItemGraph, "ItemDelays", "&Delays", &TFormMain::ItemDelaysClick);
    ItemSpeed = graphItem(ItemGraph, "ItemSpeed", "&Speed", &TFormMain::ItemSpeedClick);
    ItemPunctualityDeviations = graphItem(ItemGraph, "ItemPunctualityDeviations", "P&unctuality deviations",
                                          &TFormMain::ItemPunctualityDeviationsClick);
    // The Irregularity and Passenger counts submenus are enabled only while at least one of their
    // two items is enabled; ItemGraphClick decides this each time the Graph menu opens.
    ItemIrregularity = NewMenu(ItemGraph, "ItemIrregularity", "&Irregularity", HELP_GRAPH);
    ItemGraph->addMenu(ItemIrregularity);
    ItemIrregularityOfStops = graphItem(ItemIrregularity, "ItemIrregularityOfStops", "at &stops",
                                        &TFormMain::ItemIrregularityAtStopsClick);
    IrregularityOfTrips = graphItem(ItemIrregularity, "IrregularityOfTrips", "of &trips",
                                    &TFormMain::ItemIrregularityOfTripsClick);
    ItemPassengerCounts = NewMenu(ItemGraph, "ItemPassengerCounts", "Passenger &counts", HELP_GRAPH);
    ItemGraph->addMenu(ItemPassengerCounts);
    ItemPassengerCountsAtStops = graphItem(ItemPassengerCounts, "ItemPassengerCountsAtStops", "at stops",
                                           &TFormMain::ItemPassengerCountsAtStopsClick);
    ItemPassengercountsOfTrips = graphItem(ItemPassengerCounts, "ItemPassengercountsOfTrips", "of trips",
                                           &TFormMain::ItemPassengercountsOfTripsClick);
    ItemTrajectories = graphItem(ItemGraph, "ItemTrajectories", "&Trajectories", &TFormMain::ItemTrajectoriesClick);
    ItemMap = graphItem(ItemGraph, "ItemMap", "Map", &TFormMain::ItemMapClick);
    // SetExperimental later sets this item's visibility together with that of the
    // quality-indicators item.
    ItemMap->setVisible(false); // until the experimental mode is applied
    bar->addMenu(ItemGraph);

    ItemCollect = NewMenu(this, "ItemCollect", "&Collect", HELP_COLLECT);
    connect(ItemCollect, &QMenu::aboutToShow, this, &TFormMain::ItemCollectClick);
    // Each item's tag is its COLLECT_ constant. ItemCollectDataClick copies that tag into
    // CollectRange before it shows the collection window.
    ItemFullRange = NewItem(ItemCollect, "ItemFullRange", "&Full range", HELP_FULL_RANGE, COLLECT_FULL_RANGE);
    ItemExcludeFirst = NewItem(ItemCollect, "ItemExcludeFirst", "&Exclude first selected stop", HELP_EXCLUDE_FIRST,
                               COLLECT_EXCLUDE_FIRST);
    ItemExcludeLast = NewItem(ItemCollect, "ItemExcludeLast", "Exclude las&t selected stop", HELP_EXCLUDE_LAST,
                              COLLECT_EXCLUDE_LAST);
    for (QAction *item : {ItemFullRange, ItemExcludeFirst, ItemExcludeLast})
        connect(item, &QAction::triggered, this, [this, item] { ItemCollectDataClick(item); });
    bar->addMenu(ItemCollect);

    ItemReport = NewMenu(this, "ItemReport", "&Report", HELP_REPORT);
    bar->addMenu(ItemReport);
    // Called after Report is on the bar and before Window is added.
    BuildFileActionMenus();

    ItemWindow = NewMenu(this, "ItemWindow", "&Window", HELP_WINDOW);
    ItemInvisible = NewItem(ItemWindow, "ItemInvisible", "INVISIBLE", HELP_WINDOW);
    ItemInvisible->setVisible(false);
    // Each time the Window menu is about to open, it is handed to FillWindowMenu together with
    // this window.
    connect(ItemWindow, &QMenu::aboutToShow, this, &TFormMain::ItemWindowClick);
    bar->addMenu(ItemWindow);

    ItemHelp = NewMenu(this, "ItemHelp", "&Help", HELP_HELP);
    connect(ItemHelp, &QMenu::aboutToShow, this, &TFormMain::ItemHelpClick);
    ItemContents = NewItem(ItemHelp, "ItemContents", "&Contents", HELP_HELP);
    connect(ItemContents, &QAction::triggered, this, &TFormMain::ItemContentsClick);
    ItemAbout = NewItem(ItemHelp, "ItemAbout", "&About ...", HELP_ABOUT);
    connect(ItemAbout, &QAction::triggered, this, &TFormMain::ItemAboutClick);
    bar->addMenu(ItemHelp);

    // A bare action on the bar, not a menu, so one click opens the test window. It stays hidden
    // unless ShowTestMenuFor accepts the program's arguments. FormPaint enables it only when the
    // test window is built.
    ItemTest = bar->addAction("Test");
    ItemTest->setObjectName("ItemTest");
    SetHelpContext(ItemTest, HELP_TEST);
    ItemTest->setVisible(false);
    connect(ItemTest, &QAction::triggered, this, &TFormMain::ItemTestClick);
}

void TFormMain::BuildLayout()
{
    // The selection panel goes on the left and the day display on the right. Only the right pane
    // stretches when the window grows, and the panes start at 320 and 780 pixels.
    auto *splitter = Named(new QSplitter(Qt::Horizontal, this), "Splitter");
    setCentralWidget(splitter);

    // Left: what the analyses work on.
    PanelSelect = Named(new QWidget(splitter), "PanelSelect");
    auto *left = new QVBoxLayout(PanelSelect);
    left->setContentsMargins(4, 4, 4, 4);

    GroupBoxCompanyDirectory = Named(new QGroupBox("Company directory", PanelSelect), "GroupBoxCompanyDirectory");
    // Only the layout is created here; this function puts no widget into LayoutDirectoryList.
    LayoutDirectoryList = new QVBoxLayout(GroupBoxCompanyDirectory);
    SetHelpKeyword(GroupBoxCompanyDirectory, "Main_CompanyDirectory");
    // The stretch factors 3, 2 and 3 share the panel's spare height among the directory,
    // lines-and-routes and day boxes. The button and the stop-range grid below them take no extra
    // height.
    left->addWidget(GroupBoxCompanyDirectory, 3);

    GroupBoxLineRoute = Named(new QGroupBox("Lines and routes", PanelSelect), "GroupBoxLineRoute");
    SetHelpKeyword(GroupBoxLineRoute, "Main_LineRoutes");
    auto *lineRoute = new QVBoxLayout(GroupBoxLineRoute);
    // Both lists are filled in order by the navigator (names sorted as bytes,
    // days by date).
    LineRouteListBox = Named(new QListWidget(GroupBoxLineRoute), "LineRouteListBox");
    lineRoute->addWidget(LineRouteListBox);
    auto *codes = new QHBoxLayout;
    LabelLine = Named(new QLabel(GroupBoxLineRoute), "LabelLine");
    LabelRoute = Named(new QLabel(GroupBoxLineRoute), "LabelRoute");
    codes->addWidget(LabelLine);
    codes->addWidget(LabelRoute);
    lineRoute->addLayout(codes);
    left->addWidget(GroupBoxLineRoute, 2);

    GroupBoxAvailableTripData = Named(new QGroupBox("Available trip data", PanelSelect), "GroupBoxAvailableTripData");
    SetHelpKeyword(GroupBoxAvailableTripData, "Main_AvailableTripData");
    auto *days = new QVBoxLayout(GroupBoxAvailableTripData);
    DayDBaseFileListBox = Named(new QListWidget(GroupBoxAvailableTripData), "DayDBaseFileListBox");
    days->addWidget(DayDBaseFileListBox);
    left->addWidget(GroupBoxAvailableTripData, 3);

    // The button starts disabled, with the NO_DAYS_SELECTED caption. The Graph and Collect menus
    // decide whether days are selected by passing this caption to DaysAreSelected.
    BitBtnDaysSelected = NewButton(PanelSelect, "BitBtnDaysSelected", NO_DAYS_SELECTED);
    BitBtnDaysSelected->setEnabled(false);
    SetHelpKeyword(BitBtnDaysSelected, "Main_Select_Days_Button");
    left->addWidget(BitBtnDaysSelected);

    auto *range = new QGridLayout;
    range->addWidget(new QLabel("From stop:", PanelSelect), 0, 0);
    ComboBoxFrom = Named(new QComboBox(PanelSelect), "ComboBoxFrom");
    range->addWidget(ComboBoxFrom, 0, 1);
    range->addWidget(new QLabel("To stop:", PanelSelect), 1, 0);
    ComboBoxTo = Named(new QComboBox(PanelSelect), "ComboBoxTo");
    range->addWidget(ComboBoxTo, 1, 1);
    range->addWidget(new QLabel("Departures:", PanelSelect), 2, 0);
    auto *times = new QHBoxLayout;
    BitBtnEarliestTime = NewButton(PanelSelect, "BitBtnEarliestTime", "00:00");
    BitBtnLatestTime = NewButton(PanelSelect, "BitBtnLatestTime", "30:00");
    times->addWidget(BitBtnEarliestTime);
    times->addWidget(BitBtnLatestTime);
    range->addLayout(times, 2, 1);
    range->setColumnStretch(1, 1);
    for (QWidget *control : {static_cast<QWidget *>(ComboBoxFrom), static_cast<QWidget *>(ComboBoxTo)})
        SetHelpKeyword(control, "Main_StopRange");
    for (QWidget *control : {BitBtnEarliestTime, BitBtnLatestTime})
        SetHelpKeyword(control, "Main_DepartureTimes");
    left->addLayout(range);

    // Right: the day on display.
    GroupBoxDayDBaseFile = Named(new QGroupBox("No base-file selected", splitter), "GroupBoxDayDBaseFile");
    auto *right = new QVBoxLayout(GroupBoxDayDBaseFile);
    LabelUsableCounts = Named(new QLabel(GroupBoxDayDBaseFile), "LabelUsableCounts");
    right->addWidget(LabelUsableCounts);
    // ItemGraphClick reads the tab widget's visibility as dayViewVisible, and it is hidden further
    // down.
    PageControl = Named(new QTabWidget(GroupBoxDayDBaseFile), "PageControl");
    SetHelpKeyword(PageControl, "Main_PageControl");
    right->addWidget(PageControl, 1);

    TabSheetRouteInfo = Named(new QWidget, "TabSheetRouteInfo");
    auto *route = new QVBoxLayout(TabSheetRouteInfo);
    StringGridRoute = Named(new TStringGrid(TabSheetRouteInfo), "StringGridRoute");
    route->addWidget(StringGridRoute);
    PageControl->addTab(TabSheetRouteInfo, "Route description");

    TabSheetTripInfo = Named(new QWidget, "TabSheetTripInfo");
    auto *trip = new QVBoxLayout(TabSheetTripInfo);
    // The day's trips at a glance: the measured-trips stripe.
    PanelMeasured = Named(new QWidget(TabSheetTripInfo), "PanelMeasured");
    // The stripe panel is 16 pixels high. Its resize events reach eventFilter, which redraws the
    // stripe for the new size.
    PanelMeasured->setFixedHeight(16);
    ImageMeasured = Named(new QLabel(PanelMeasured), "ImageMeasured");
    // The Ignored policy makes the label take the panel's size, so the size of the stripe image
    // does not widen the panel.
    ImageMeasured->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto *measured = new QHBoxLayout(PanelMeasured);
    measured->setContentsMargins(0, 0, 0, 0);
    measured->addWidget(ImageMeasured);
    trip->addWidget(PanelMeasured);

    // The extreme buttons, and the trip's metadata boxes beside them.
    PanelFindExtremeButtons = Named(new QWidget(TabSheetTripInfo), "PanelFindExtremeButtons");
    auto *extremes = new QGridLayout(PanelFindExtremeButtons);
    extremes->setContentsMargins(0, 0, 0, 0);
    // These are pointers to the six button members, in the order of EXTREME_BUTTONS, so the loop
    // can store each new button into its member by its tag.
    const std::array<QPushButton **, EXTREME_COUNT> buttons = {
        &BitBtnFindEarliestA, &BitBtnFindLatestA,     &BitBtnFindEarliestD,
        &BitBtnFindLatestD,   &BitBtnFindLongestTDMA, &BitBtnFindLongestTDSA};
    for (int tag = 0; tag < EXTREME_COUNT; tag++) {
        QPushButton *button =
            NewButton(PanelFindExtremeButtons, EXTREME_BUTTONS[tag].name, EXTREME_BUTTONS[tag].layoutCaption);
        // The button's index in EXTREME_BUTTONS is kept as the dynamic property "Tag". Every
        // extreme button starts disabled.
        button->setProperty("Tag", tag);
        button->setEnabled(false);
        SetHelpKeyword(button, EXTREME_BUTTONS[tag].helpKeyword);
        *buttons[static_cast<std::size_t>(tag)] = button;
        // tag % 2 gives the row and tag / 2 gives the column. So tags 0 and 1 stack in column 0,
        // tags 2 and 3 in column 1, and tags 4 and 5 in column 2. The two combo boxes take column
        // 3, the only one that stretches.
        extremes->addWidget(button, tag % 2, tag / 2);
    }
    ComboBoxTripInfo1 = Named(new QComboBox(PanelFindExtremeButtons), "ComboBoxTripInfo1");
    ComboBoxTripInfo2 = Named(new QComboBox(PanelFindExtremeButtons), "ComboBoxTripInfo2");
    extremes->addWidget(ComboBoxTripInfo1, 0, 3);
    extremes->addWidget(ComboBoxTripInfo2, 1, 3);
    extremes->setColumnStretch(3, 1);
    trip->addWidget(PanelFindExtremeButtons);

    // The trip selector and the trip's times.
    PanelTripDetails = Named(new QWidget(TabSheetTripInfo), "PanelTripDetails");
    auto *details = new QHBoxLayout(PanelTripDetails);
    details->setContentsMargins(0, 0, 0, 0);
    details->addWidget(new QLabel("Trip:", PanelTripDetails));
    ScrollBarTripNo = Named(new QScrollBar(Qt::Horizontal, PanelTripDetails), "ScrollBarTripNo");
    // Trip numbers start at 1. The range starts as 1..1 to match the edit's "1", and a page step
    // moves 10 trips.
    ScrollBarTripNo->setRange(1, 1);
    ScrollBarTripNo->setPageStep(10);
    details->addWidget(ScrollBarTripNo, 1);
    EditTripNo = Named(new QLineEdit("1", PanelTripDetails), "EditTripNo");
    EditTripNo->setMaximumWidth(60);
    details->addWidget(EditTripNo);
    LabelTime = Named(new QLabel(PanelTripDetails), "LabelTime");
    LabelScheduledShift = Named(new QLabel(PanelTripDetails), "LabelScheduledShift");
    details->addWidget(LabelTime);
    details->addWidget(LabelScheduledShift);
    trip->addWidget(PanelTripDetails);

    // The flags that exclude the trip from the analyses, each with its comment.
    auto *flags = new QHBoxLayout;
    CheckBoxDontUseTimes = Named(new QCheckBox("Don't use times", TabSheetTripInfo), "CheckBoxDontUseTimes");
    BitBtnTimesComment = NewButton(TabSheetTripInfo, "BitBtnTimesComment", "");
    CheckBoxDontUsePassengers =
        Named(new QCheckBox("Don't use passengers", TabSheetTripInfo), "CheckBoxDontUsePassengers");
    BitBtnPassengersComment = NewButton(TabSheetTripInfo, "BitBtnPassengersComment", "");
    // Both comment buttons get a width of at least 200, left-aligned text and the same help
    // keyword.
    for (QPushButton *comment : {BitBtnTimesComment, BitBtnPassengersComment}) {
        comment->setMinimumWidth(200);
        SetHelpKeyword(comment, "Main_TripFlagCommentEditButton");
        comment->setStyleSheet("text-align: left");
    }
    flags->addWidget(CheckBoxDontUseTimes);
    flags->addWidget(BitBtnTimesComment, 1);
    flags->addWidget(CheckBoxDontUsePassengers);
    flags->addWidget(BitBtnPassengersComment, 1);
    trip->addLayout(flags);
    StringGridTrip = Named(new TStringGrid(TabSheetTripInfo), "StringGridTrip");
    trip->addWidget(StringGridTrip, 1);
    PageControl->addTab(TabSheetTripInfo, "Trip information");
    // The page control starts hidden. ItemGraphClick reads this visibility as dayViewVisible.
    PageControl->setVisible(false);
    right->addStretch(0);

    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({320, 780});

    // eventFilter watches presses on this bar and on its panel for Alt+click. ApplicationHint
    // writes hints into StatusBarPanel0, which takes the bar's full stretch.
    StatusBar = Named(new QStatusBar(this), "StatusBar");
    StatusBarPanel0 = Named(new QLabel(StatusBar), "StatusBarPanel0");
    StatusBar->addWidget(StatusBarPanel0, 1);
    setStatusBar(StatusBar);
}

void TFormMain::SetUpGrids()
{
    // Runs once, from FormPaint, and not while the layout is built. The column counts come from
    // the arrays themselves.
    SetUpGrid(StringGridRoute, ROUTE_GRID_COLUMNS, static_cast<int>(std::size(ROUTE_GRID_COLUMNS)),
              ROUTE_GRID_FIXED_COLUMNS);
    SetUpGrid(StringGridTrip, TRIP_GRID_COLUMNS, static_cast<int>(std::size(TRIP_GRID_COLUMNS)),
              TRIP_GRID_FIXED_COLUMNS);
    // Each check box carries, as its Tag property, the Qdb flag it stands for.
    CheckBoxDontUseTimes->setProperty("Tag", QDB_DONT_USE_TIMES);
    CheckBoxDontUsePassengers->setProperty("Tag", QDB_DONT_USE_PASSENGERS);
}

// ---- Creation, showing, painting, closing ----

void TFormMain::FormCreate(const QStringList &arguments)
{
    SetVersionNumbers(ProgramFileVersion());
    SetExperimental(EXPERIMENTAL_SHOWN);
    // The default punctuality and irregularity classes are the settings'
    // initial values (Settings.cpp), installed before any window exists.
    std::vector<std::string> afterName;
    // Index 0 is skipped, so only the arguments after it reach ShowTestMenuFor.
    for (qsizetype i = 1; i < arguments.size(); i++)
        afterName.push_back(arguments[i].toStdString());
    ItemTest->setVisible(ShowTestMenuFor(afterName));
    // Help files are looked for in the "help" folder beside the program.
    HelpDirectory = (QCoreApplication::applicationDirPath() + "/help").toStdString();
}

void TFormMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Only shows caused by the program run FormShow. Spontaneous show events come from the window
    // system, for example when a minimised window is restored.
    if (!event->spontaneous())
        FormShow();
}

void TFormMain::FormShow()
{
    // Settings are loaded at the first showing only; later showings return here.
    if (!firstShow_)
        return;
    std::unique_ptr<QtSettingsStore> store = OpenProgramSettings();
    LoadSettings(*store); // a value that cannot be read ends the loading silently
    // Hands the loaded orientation to the printer, as the orientation menu items do when they are
    // chosen.
    SetPrinterOrientation(PrinterOrientationLandscape);
    const QList<QAction *> units = GroupDistanceUnit->actions();
    // Looks for the distance item whose tag equals the loaded DistanceUnit and runs its handler.
    // The handler checks the item, sets DistanceUnitName, refreshes the day and regraphs. When no
    // item matches, no unit item is checked and the name is left as it was.
    for (qsizetype i = units.size(); i-- > 0;) {
        if (units[i]->data().toInt() == DistanceUnit) {
            ItemSetDistanceUnitClick(units[i]);
            break;
        }
    }
    firstShow_ = false;
}

void TFormMain::paintEvent(QPaintEvent *event)
{
    QMainWindow::paintEvent(event);
    // The set-up may show message boxes (damaged files): not inside a paint.
    if (!paintSeen_) {
        paintSeen_ = true;
        // The queued call runs FormPaint from the event loop after this paint has finished.
        // paintSeen_ ensures it is queued only once.
        QMetaObject::invokeMethod(this, &TFormMain::FormPaint, Qt::QueuedConnection);
    }
}

void TFormMain::FormPaint()
{
    if (firstPaint_)
        return;
    // Besides preventing a second set-up, this flag lets eventFilter route F1 to help.
    firstPaint_ = true; // from now on F1 in every window comes to FormHelp
    // The trip page is put in front at start.
    PageControl->setCurrentWidget(TabSheetTripInfo);
    SetUpGrids();
    // ItemTest is enabled only when the test window is built; it may still be hidden.
    ItemTest->setEnabled(IsBuiltForm(FormTest));
    ConnectSelectionDialogs();
    // Runs last, once the grids have their headers and the selection dialogs are connected.
    DirectoryListBoxChange();
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    // Exit and the window's close button both end here, since ItemExitClick calls close().
    // ConfirmExit asks in both cases, and ignoring the event keeps the window open.
    if (ConfirmExit())
        event->accept();
    else
        event->ignore();
}

bool TFormMain::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::StatusTip:
        // Status tips of every window end here. Returning true stops Qt from also handing the tip
        // to its target.
        ApplicationHint(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // ListKeyPressed only takes note of the key. Any key other than F1 still goes on to the
        // list through the base class.
        if (watched == LineRouteListBox || watched == DayDBaseFileListBox)
            ListKeyPressed(static_cast<QListWidget *>(watched));
        // F1 is routed only after the first painting, and only for widgets; otherwise the key gets
        // normal handling.
        if (key->key() != Qt::Key_F1 || !firstPaint_ || !watched->isWidgetType())
            break;
        QString keyword;
        int context = 0;
        // HelpRequestOf gives the widget's keyword or context, and a keyword takes precedence. F1
        // is consumed even when neither is found, so the widget never receives it.
        if (HelpRequestOf(static_cast<QWidget *>(watched), keyword, context)) {
            if (!keyword.isEmpty())
                FormHelp(keyword);
            else
                FormHelp(context);
        }
        return true;
    }
    case QEvent::MouseButtonPress: {
        // Alt+press anywhere on the status bar, its panel included; taken
        // here so that it does not reach the status bar a second time.
        const bool onStatusBar = watched == StatusBar ||
                                 (watched->isWidgetType() && StatusBar->isAncestorOf(static_cast<QWidget *>(watched)));
        // Alt+press on the status bar or anything inside it toggles the experimental mode and is
        // consumed. Other presses go on as usual.
        if (onStatusBar && (static_cast<QMouseEvent *>(event)->modifiers() & Qt::AltModifier)) {
            SetExperimental(EXPERIMENTAL_TOGGLE);
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        // The checks compare against the viewports, because a list's or grid's mouse events go to
        // its viewport, not to the widget itself. Move events still go on afterwards.
        if (DayDBaseFileListBox && watched == DayDBaseFileListBox->viewport())
            DayDBaseFileListBoxMouseMove(static_cast<QMouseEvent *>(event)->position().toPoint());
        if (StringGridTrip && watched == StringGridTrip->viewport())
            StringGridTripMouseMove(static_cast<QMouseEvent *>(event)->position().toPoint());
        break;
    case QEvent::Resize:
        // The stripe is drawn for the panel's size.
        if (watched == PanelMeasured)
            ShowDayStatistics();
        break;
    default:
        break;
    }
    // Events that are not consumed above go to the base class and then on to their target.
    return QMainWindow::eventFilter(watched, event);
}

// ---- Frame ----

void TFormMain::SetExperimental(int mode)
{
    // FormCreate passes EXPERIMENTAL_SHOWN, and Alt+click on the status bar passes
    // EXPERIMENTAL_TOGGLE. ExperimentalModeAfter gives the new mode, and only a result of
    // EXPERIMENTAL_SHOWN makes the two items visible.
    experimentalMode_ = ExperimentalModeAfter(experimentalMode_, mode);
    const bool shown = experimentalMode_ == EXPERIMENTAL_SHOWN;
    ItemQualityIndicators->setVisible(shown);
    ItemMap->setVisible(shown);
}

void TFormMain::ApplicationHint(const QString &hint)
{
    // The hint's status text first goes into the main status bar. When the report editor is
    // visible and has a status bar, the text is moved there and the main panel is cleared, so the
    // text shows in one place only.
    StatusBarPanel0->setText(QString::fromStdString(StatusTextOfHint(hint.toStdString())));
    if (FormEditReport && FormEditReport->isVisible()) {
        if (auto *editorBar = FormEditReport->findChild<QStatusBar *>()) {
            editorBar->showMessage(StatusBarPanel0->text());
            StatusBarPanel0->clear();
        }
    }
}

// eventFilter uses this keyword overload when HelpRequestOf gives a keyword, and the context
// overload otherwise.
void TFormMain::FormHelp(const QString &keyword)
{
    ShowHelpTopic(HelpTopicOfKeyword(keyword.toStdString()));
}

void TFormMain::FormHelp(int context)
{
    ShowHelpTopic(HelpTopicOfContext(context));
}

// ---- Graph menu ----

void TFormMain::ItemGraphClick()
{
    // Gathers, each time the Graph menu opens, the facts that GraphItemEnabled judges each item
    // by. Whether days are selected is read from the caption of the days button.
    GraphMenuState state;
    state.daysSelected = DaysAreSelected(BitBtnDaysSelected->text().toStdString());
    state.dayEntrySelected = !DayDBaseFileListBox->selectedItems().isEmpty();
    state.dayViewVisible = PageControl->isVisible();
    state.dayOnDisplay = CurrentBaseFile != nullptr;
    state.firstStopHasCoordinates = FirstStopHasCoordinates(CurrentBaseFile);
    state.reportDefinitions = ReportDefinitionCount();
    struct Entry {
        GraphItem item;
        QAction *action;
        QWidget *form; // the window the item opens
    };
    // The table pairs each graph item with its action and the window it opens. An item is enabled
    // only when GraphItemEnabled allows it and its window is built.
    const Entry entries[] = {
        {GraphItem::AvailableData, ItemAvailableData, FormAvailable},
        {GraphItem::QualityIndicators, ItemQualityIndicators, FormQuality},
        {GraphItem::GrossAndNet, ItemGrossAndNet, FormGrossNet},
        {GraphItem::HomogeneousPeriods, ItemHomogeneousPeriods, FormPart},
        {GraphItem::Attainability, ItemAttainability, FormFeas},
        {GraphItem::PassingMoments, ItemPassingMoments, FormPass},
        {GraphItem::Delays, ItemDelays, FormDelays},
        {GraphItem::Speed, ItemSpeed, FormSpeed},
        {GraphItem::PunctualityDeviations, ItemPunctualityDeviations, FormDeviations},
        {GraphItem::IrregularityAtStops, ItemIrregularityOfStops, FormRegularity},
        {GraphItem::IrregularityOfTrips, IrregularityOfTrips, FormRegDay},
        {GraphItem::PassengerCountsAtStops, ItemPassengerCountsAtStops, FormPassengers},
        {GraphItem::PassengerCountsOfTrips, ItemPassengercountsOfTrips, FormPassDay},
        {GraphItem::Trajectories, ItemTrajectories, FormTrajectoryGraph},
        {GraphItem::Map, ItemMap, FormMap},
    };
    // A window that is not built yet cannot be opened.
    for (const Entry &entry : entries)
        entry.action->setEnabled(GraphItemEnabled(entry.item, state) && IsBuiltForm(entry.form));
    // A submenu can be opened while one of its items can.
    ItemIrregularity->menuAction()->setEnabled(GraphItemEnabled(GraphItem::Irregularity, state) &&
                                               (ItemIrregularityOfStops->isEnabled() || IrregularityOfTrips->isEnabled()));
    ItemPassengerCounts->menuAction()->setEnabled(GraphItemEnabled(GraphItem::PassengerCounts, state) &&
                                                  (ItemPassengerCountsAtStops->isEnabled() ||
                                                   ItemPassengercountsOfTrips->isEnabled()));
}

void TFormMain::ItemAvailableDataClick() { ShowForm(FormAvailable); }
void TFormMain::ItemQualityIndicatorsClick() { ShowForm(FormQuality); }
void TFormMain::ItemGrossAndNetClick() { ShowForm(FormGrossNet); }
void TFormMain::ItemHomogeneousPeriodsClick() { ShowForm(FormPart); }
void TFormMain::ItemAttainabilityClick() { ShowForm(FormFeas); }
void TFormMain::ItemPassingMomentsClick() { ShowForm(FormPass); }
void TFormMain::ItemDelaysClick() { ShowForm(FormDelays); }
void TFormMain::ItemSpeedClick() { ShowForm(FormSpeed); }
void TFormMain::ItemPunctualityDeviationsClick() { ShowForm(FormDeviations); }
void TFormMain::ItemIrregularityAtStopsClick() { ShowForm(FormRegularity); }
void TFormMain::ItemIrregularityOfTripsClick() { ShowForm(FormRegDay); }
void TFormMain::ItemPassengerCountsAtStopsClick() { ShowForm(FormPassengers); }
void TFormMain::ItemPassengercountsOfTripsClick() { ShowForm(FormPassDay); }
void TFormMain::ItemTrajectoriesClick() { ShowForm(FormTrajectoryGraph); }
void TFormMain::ItemMapClick() { ShowForm(FormMap); }

// ---- Settings menu ----

void TFormMain::ItemSettingsClick()
{
    // AttainabilityPercent turns the stored fraction into the tag that CheckItemWithTag looks for.
    // For each two-item pair, exactly one item is checked from its setting.
    CheckItemWithTag(GroupAttainability, AttainabilityPercent(CompanyAttainability));
    (UsePercentageCounting ? ItemUsePercentageCounter : ItemUsePercentageCalculator)->setChecked(true);
    (ShowTimesAsMMSS ? ItemShowTimesAsMMSS : ItemShowTimesInSeconds)->setChecked(true);
    (PrinterOrientationLandscape ? ItemPrinterOrientationLandscape : ItemPrinterOrientationPortrait)->setChecked(true);
    (AutomaticallyRegenerateAllGraphs ? ItemAutomaticallyRegenerateAllGraphs : ItemManuallyRegenerateGraphs)
        ->setChecked(true);
    (UseBoxAndWhiskers ? ItemUseBoxAndWhiskersGraphs : ItemUseTraditionalGraphs)->setChecked(true);
    // The settings dialogs that are not built yet cannot be opened.
    ItemPunctualityDeviationClasses->setEnabled(IsBuiltForm(FormEditPunctualityClasses));
    // The five dialog items are enabled or disabled here on each opening of Settings, since their
    // windows may not be built yet.
    ItemFontSizeInGraphs->setEnabled(IsBuiltForm(FormSetGraphFontSize));
    ItemSizeOfGraphicsWindows->setEnabled(IsBuiltForm(FormGraphWindowSize));
    ItemErrorLimits->setEnabled(IsBuiltForm(FormErrorLimits));
    ItemAdjustRecordedStopDurationsBy->setEnabled(IsBuiltForm(FormAdjustTDSA));
}

void TFormMain::ItemTripTimeStepSizeClick()
{
    // Checks the step item whose tag equals TripTimeStepSize, or none when no tag matches.
    CheckItemWithTag(GroupTripTimeStep, TripTimeStepSize);
}

void TFormMain::ItemNsecondsClick(QAction *sender)
{
    sender->setChecked(true); // choosing the checked item again keeps it
    // The tag is the step in seconds, for example 30 for "30 seconds".
    TripTimeStepSize = sender->data().toInt();
    // Only the homogeneous-periods window uses the step.
    if (FormPart && FormPart->isVisible() && AutomaticallyRegenerateAllGraphs)
        Reshow(FormPart);
}

void TFormMain::ItemUsePercentageCounterClick(QAction *sender)
{
    // The choice is read from which action was triggered, not from its checked state.
    UsePercentageCounting = sender == ItemUsePercentageCounter;
    RegraphAll();
}

void TFormMain::ItemSetCompanyAttainabilityClick(QAction *sender)
{
    sender->setChecked(true); // choosing the checked item again keeps it
    // The tag, a whole percent, is stored as the fraction that AttainabilityFraction gives for it.
    // Every graph is then regraphed.
    CompanyAttainability = AttainabilityFraction(sender->data().toInt());
    RegraphAll();
}

void TFormMain::ItemPrinterOrientationClick(QAction *sender)
{
    // The new orientation is both kept as a setting and handed to the printer at once.
    PrinterOrientationLandscape = sender == ItemPrinterOrientationLandscape;
    SetPrinterOrientation(PrinterOrientationLandscape);
}

void TFormMain::ItemSetHowToRegenerateGraphsClick(QAction *sender)
{
    sender->setChecked(true);
    // RegraphAll then runs with the new setting in place.
    AutomaticallyRegenerateAllGraphs = sender == ItemAutomaticallyRegenerateAllGraphs;
    RegraphAll();
}

void TFormMain::ItemSetDistanceUnitClick(QAction *sender)
{
    sender->setChecked(true);
    // FormShow also calls this handler with the loaded unit, so the unit name and the day's
    // figures follow the setting from the start.
    DistanceUnit = sender->data().toInt();
    DistanceUnitName = DistanceUnitNameFor(DistanceUnit);
    DayDBaseFileListBoxClick(); // lengths and distances in the new unit
    RegraphAll();
}

void TFormMain::ItemSetGraphTypeClick(QAction *sender)
{
    sender->setChecked(true);
    UseBoxAndWhiskers = sender == ItemUseBoxAndWhiskersGraphs;
    RegraphAll();
}

void TFormMain::ItemShowTimesAsClick(QAction *sender)
{
    // Unlike the other handlers, this one does not call setChecked; the exclusive group keeps the
    // clicked item checked.
    ShowTimesAsMMSS = sender == ItemShowTimesAsMMSS;
    // Only the main window's own tables change; the analyses keep theirs.
    if (CurrentBaseFile) {
        ShowDayStatistics();
        ScrollBarTripNoChange();
    }
}

void TFormMain::ItemPunctualityDeviationClassesClick()
{
    ShowModal(FormEditPunctualityClasses);
}

void TFormMain::ItemFontSizeInGraphsClick()
{
    // Graphs are regenerated only when ShowModal returns true.
    if (ShowModal(FormSetGraphFontSize))
        RegraphAll();
}

void TFormMain::ItemSizeOfGraphicsWindowsClick()
{
    ShowModal(FormGraphWindowSize);
}

void TFormMain::ItemErrorLimitsClick()
{
    if (ShowModal(FormErrorLimits))
        RegraphAll();
}

void TFormMain::ItemAdjustRecordedStopDurationsByClick()
{
    if (ShowModal(FormAdjustTDSA))
        RegraphAll();
}

// ---- Collect, Window, Help, Test and Exit ----

void TFormMain::ItemCollectClick()
{
    // All three Collect items share one decision: days must be selected and the collection window
    // must be built.
    const bool enabled = DaysAreSelected(BitBtnDaysSelected->text().toStdString()) && IsBuiltForm(FormCollect);
    for (QAction *item : {ItemFullRange, ItemExcludeFirst, ItemExcludeLast})
        item->setEnabled(enabled);
    // The field-set menus are filled each time Collect is about to open.
    FillFieldSetMenus();
}

void TFormMain::ItemCollectDataClick(QAction *sender)
{
    // CollectRange is set before the collection window is regraphed or shown, so that both use the
    // range that was chosen.
    CollectRange = sender->data().toInt();
    // Showing a window that is open already collects nothing: the new range
    // is collected here.
    if (auto *collect = qobject_cast<TFormCollect *>(FormCollect); collect && collect->isVisible())
        collect->ItemRegraphClick();
    ShowForm(FormCollect);
}

void TFormMain::ItemWindowClick()
{
    FillWindowMenu(ItemWindow, this);
}

void TFormMain::ItemHelpClick()
{
    // About can be chosen only once its window is built.
    ItemAbout->setEnabled(IsBuiltForm(FormAbout));
}

void TFormMain::ItemContentsClick()
{
    ShowHelpTopic(HELP_CONTENTS_TOPIC);
}

void TFormMain::ItemAboutClick()
{
    ShowModal(FormAbout);
}

void TFormMain::ItemTestClick()
{
    // Checked again here, since ItemTest may have been enabled before the test window stopped
    // being built.
    if (IsBuiltForm(FormTest))
        ShowForm(FormTest);
}

void TFormMain::ItemExitClick()
{
    // The exit question is asked in closeEvent, not here.
    close();
}

// ---- Hooks, filled in by the other units of this window ----

void TFormMain::ItemLoadLoadSelectionClick(QAction *sender)
{
    // The collection window reports success or failure itself.
    if (auto *collect = qobject_cast<TFormCollect *>(FormCollect))
        collect->LoadFieldSet(FieldSetFilePath(CompanyDirectory, sender->data().toByteArray().toStdString()).string());
}
