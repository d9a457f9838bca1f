// The main window "Quelbar Main Window": the frame of the program. This unit
// builds the window's layout and menus, reads the version and the Test-menu
// argument at creation, loads the settings on the first showing, sets up the
// grids and routes help on the first painting, shows hints in the status bar,
// enables the Graph, Settings, Collect, Window and Help menus when they open,
// handles the Settings menu and asks before the program exits. The decisions
// are in the Qt-free MainShell unit.
//
// The other parts of the same window are built in their own units on this
// class: the selection navigator (directory list, line routes, day list,
// days, stops and departure times; the Select menu and File > Open), the day
// view and the trip view (right side), and the file actions (the File,
// Collect and Report menus). Their controls are laid out here; the methods
// marked "hook" below are theirs, with an empty body until they exist.
//
// Components are public, named as in the window's layout, so that the other
// units and the tests reach them directly. Menu items are QActions whose
// data() is their Tag; help contexts and keywords are set with HelpTags.h.
#pragma once

#include "graphs/CellJump.h"

#include <QMainWindow>
#include <QStringList>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollBar;
class QStatusBar;
class QTabWidget;
class QVBoxLayout;
class QWidget;
class TDirectoryListBox;
class TStringGrid;

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    // arguments: the program's command line, the program's name first.
    explicit TFormMain(const QStringList &arguments, QWidget *parent = nullptr);
    // Stores the settings and closes the help window (FormDestroy).
    ~TFormMain() override;

    // ---- Frame ----

    // Mode EXPERIMENTAL_TOGGLE toggles the experimental items (Quality
    // indicators, Map); then they are shown or hidden as the mode says.
    void SetExperimental(int mode);
    int ExperimentalMode() const { return experimentalMode_; }

    // A new hint of the application (a status tip): shown in panel 0 of the
    // status bar, or in the report editor's status bar while that is visible.
    void ApplicationHint(const QString &hint);

    // The help handler of every window: the topic of a keyword or of a help
    // context, shown in the help window; a missing topic gives a message.
    void FormHelp(const QString &keyword);
    void FormHelp(int context);

    // The first painting's set-up (also safe to call directly; runs once):
    // help routing, the trip page, the grids, the first directory scan.
    void FormPaint();

    // ---- Menus, handled here ----
public slots:
    void ItemGraphClick();
    void ItemAvailableDataClick();
    void ItemQualityIndicatorsClick();
    void ItemGrossAndNetClick();
    void ItemHomogeneousPeriodsClick();
    void ItemAttainabilityClick();
    void ItemPassingMomentsClick();
    void ItemDelaysClick();
    void ItemSpeedClick();
    void ItemPunctualityDeviationsClick();
    void ItemIrregularityAtStopsClick();
    void ItemIrregularityOfTripsClick();
    void ItemPassengerCountsAtStopsClick();
    void ItemPassengercountsOfTripsClick();
    void ItemTrajectoriesClick();
    void ItemMapClick();

    void ItemSettingsClick();
    void ItemTripTimeStepSizeClick();
    void ItemNsecondsClick(QAction *sender);
    void ItemUsePercentageCounterClick(QAction *sender);
    void ItemSetCompanyAttainabilityClick(QAction *sender);
    void ItemPrinterOrientationClick(QAction *sender);
    void ItemSetHowToRegenerateGraphsClick(QAction *sender);
    void ItemSetDistanceUnitClick(QAction *sender);
    void ItemSetGraphTypeClick(QAction *sender);
    void ItemShowTimesAsClick(QAction *sender);
    void ItemPunctualityDeviationClassesClick();
    void ItemFontSizeInGraphsClick();
    void ItemSizeOfGraphicsWindowsClick();
    void ItemErrorLimitsClick();
    void ItemAdjustRecordedStopDurationsByClick();

    void ItemCollectClick();
    void ItemCollectDataClick(QAction *sender);
    void ItemWindowClick();
    void ItemHelpClick();
    void ItemContentsClick();
    void ItemAboutClick();
    void ItemTestClick();
    void ItemExitClick();

    // ---- Selection navigator (MainScreenNavigator.cpp) ----
public:
    // Scans the company directory of the directory list (at the first
    // painting and on every directory change): lists its line routes and
    // resets the line route, days and day view.
    void DirectoryListBoxChange();
    // Hides every analysis window that is open (a change of company).
    void HideAnalysisWindows();
    // Chooses the selected line route: its days, stops and calendar.
    void LineRouteListBoxClick();
    // The status-bar text for the day-list entry under the mouse.
    void DayDBaseFileListBoxMouseMove(const QPoint &position);
    // File > Open: lets the user choose a base file, then OpenBaseFile.
    void ItemOpenClick();
    // Selects the company, line route and day of a base file and shows the
    // day; does nothing when it does not load or lies outside a line route's
    // directory.
    void OpenBaseFile(const std::filesystem::path &file);
    // The Select menu opens: enabling of its items.
    void ItemSelectClick();
    // Select > Dates and the days button: the calendar.
    void ItemDatesClick();
    // Select > Times and both time buttons: the departure-time popup.
    void ChangeTimesClick();
    // A stop item of the First stop or Last stop submenu was chosen.
    void StopItemClick(QAction *sender);
    // A stop was chosen in ComboBoxFrom or ComboBoxTo.
    void ComboBoxStopRangeSelect(QComboBox *sender, int index);
    // The base file of a day-list entry of the chosen line route, "" when the
    // entry does not begin with a date.
    std::string DayFileName(const QString &entry) const;
public slots:
    // Sets the window of departure times (seconds, From <= To) and
    // regenerates the analyses when it changed.
    void SetTimeRange(int From, int To);

    // ---- Day view and trip view (MainScreenDayView.cpp) ----
public:
    // Loads the selected entry of the day list into CurrentBaseFile and shows
    // it; "Bad file" when it does not load.
    void DayDBaseFileListBoxClick();
    // The stripe, extremes, their buttons, the group caption and the usable
    // counts of the day on display; nothing without one.
    void ShowDayStatistics();
    // One of the six extreme buttons: shows the trip and the cell of its extreme.
    void BitBtnFindExtremeClick(QPushButton *sender);
    // Shows the trip of the trip selector (position - 1).
    void ScrollBarTripNoChange();
    // The trip-number box changed: selects that trip when it is one.
    void EditTripNoChange();
    // The status-bar text for the trip-grid cell under the mouse (viewport coordinates).
    void StringGridTripMouseMove(const QPoint &position);
    // Either flag check box: inverts the flag, saves the day, shows it anew, regenerates.
    void CheckBoxDontUseXXXClick(QCheckBox *sender);
    // Either comment button: edits the comment in place and saves the day.
    void BitBtnTripCommentClick(QPushButton *sender);
    // The jump of an analysis table's cell: the trip page, the day of its
    // date (by year, week and weekday) in the day list, the trip departing
    // at its time (or its trip number) and the trip grid's cell of its stop
    // and column.
    void SelectCell(const CellJump &jump);

    // The extreme values of the day on display by the Tag of their buttons
    // (seconds; 99999 / -99999 where the day has none).
    std::array<std::int32_t, 6> DayExtremes{};

signals:
    // A day was loaded for display (CurrentBaseFile): the windows that draw
    // the day on display redraw when visible.
    void DayShown();
    // The trip selector shows trip (0 ..): the time-distance diagram zooms to
    // it (TFormTrajectoryGraph::SetZoomTrip).
    void TripShown(int trip);

    // ---- File actions (MainScreenFileMenu.cpp) ----
public:
    // The File menu opens: which print items show, whether the route can be
    // exported and the trip's source data fetched.
    void ItemFileClick();
    void ItemPrintSetupClick();
    void ItemPrintRouteClick();
    void ItemPrintTripClick();
    // File > Create virtual route: the virtual-route editor on a new route;
    // after OK the company directory is scanned again.
    void ItemCreateVirtualRouteClick();
    // File > Edit virtual route: the editor on a virtual-route file the user
    // chooses (with a notice when it lies outside the company directory).
    void ItemEditVirtualRouteClick();
    // Writes the route of the day on display as a KML file that the user names.
    void ItemExportRouteToGoogleEarthClick();
    // Runs the trip-source script beside the program for the trip shown.
    void ItemRetrieveTripSourceDataClick();
    // The trip-source script: beside the program's file (tests put one elsewhere).
    std::filesystem::path TripSourceScript;

    QAction *ItemPrintSetup = nullptr, *ItemPrintRoute = nullptr, *ItemPrintTrip = nullptr;
    QAction *ItemCreateVirtualRoute = nullptr, *ItemEditVirtualRoute = nullptr;
    QAction *ItemExportRouteToGoogleEarth = nullptr, *ItemRetrieveTripSourceData = nullptr;
    QFileDialog *OpenDialogVirtual = nullptr; // a virtual-route file of the company

    // ---- File actions: report definitions and field sets (MainScreenFileActions.cpp) ----
public:
    // Report definitions in the Report menu (the Graph menu's Quality
    // indicators item needs at least one).
    int ReportDefinitionCount() const;
    // The Report menu opens, and the company directory changed: the Edit and
    // Generate submenus are rebuilt from the ".qrp" files of the company
    // directory, sorted by name.
    void ItemReportClick();
    // Report > Define new report: the report editor with the defaults.
    void ItemNewReportClick();
    // An item of Report > Edit report definition: the editor on that definition.
    void ItemEditReportClick(QAction *sender);
    // The field-set half of the Collect menu: the Edit and Load submenus
    // rebuilt from the ".qcf" files of the company directory.
    void FillFieldSetMenus();
    // Collect > Define field selection: the field-set editor for a new field set.
    void ItemDefineFieldSelectionClick();
    // An item of Collect > Edit field selection: the editor on that field set.
    void EditFieldSelectionClick(QAction *sender);

    // ---- Hooks of the other units of this window ----
    // An item of Report > Generate report (its caption is the definition's
    // name): the report window's unit produces the report.
    void ItemRunReportClick(QAction *sender);
    // An item of Collect > Load field selection (its caption is the field
    // set's name, in the company directory): the collection window's unit loads it.
    void ItemLoadLoadSelectionClick(QAction *sender);

    // ---- Components ----

    // Menus (a menu's QMenu carries its help context; its menuAction() its name).
    QMenu *ItemFile = nullptr;
    QAction *ItemOpen = nullptr;
    QFileDialog *OpenDialog = nullptr; // "Open a Day-DBase file"
    QAction *ItemExitSeparator = nullptr; // the file actions go before it
    QAction *ItemExit = nullptr;

    QMenu *ItemSettings = nullptr;
    QAction *ItemUsePercentageCalculator = nullptr, *ItemUsePercentageCounter = nullptr;
    QAction *ItemStandardAttainability75 = nullptr, *ItemStandardAttainability80 = nullptr,
            *ItemStandardAttainability85 = nullptr, *ItemStandardAttainability90 = nullptr;
    QAction *ItemShowTimesInSeconds = nullptr, *ItemShowTimesAsMMSS = nullptr;
    QAction *ItemPrinterOrientationPortrait = nullptr, *ItemPrinterOrientationLandscape = nullptr;
    QAction *ItemAutomaticallyRegenerateAllGraphs = nullptr, *ItemManuallyRegenerateGraphs = nullptr;
    QAction *ItemDistanceUnitKm = nullptr, *ItemDistanceUnitMile = nullptr;
    QAction *ItemUseBoxAndWhiskersGraphs = nullptr, *ItemUseTraditionalGraphs = nullptr;
    QMenu *ItemTripTimeStepSize = nullptr;
    QAction *Item60Seconds = nullptr, *Item30Seconds = nullptr, *Item20seconds = nullptr,
            *Item15seconds = nullptr, *Item10Seconds = nullptr, *Item5seconds = nullptr;
    QActionGroup *GroupAttainability = nullptr; // the group of the attainability items
    QActionGroup *GroupTripTimeStep = nullptr;
    QActionGroup *GroupDistanceUnit = nullptr;
    QAction *ItemPunctualityDeviationClasses = nullptr;
    QAction *ItemFontSizeInGraphs = nullptr;
    QAction *ItemSizeOfGraphicsWindows = nullptr;
    QAction *ItemErrorLimits = nullptr;
    QAction *ItemAdjustRecordedStopDurationsBy = nullptr;

    QMenu *ItemSelect = nullptr;
    QAction *ItemDates = nullptr, *ItemTimes = nullptr, *ItemDriver = nullptr;
    QMenu *ItemFirstStop = nullptr, *ItemLastStop = nullptr; // one radio item per stop, Tag = stop

    QMenu *ItemGraph = nullptr;
    QAction *ItemAvailableData = nullptr, *ItemQualityIndicators = nullptr, *ItemGrossAndNet = nullptr,
            *ItemHomogeneousPeriods = nullptr, *ItemAttainability = nullptr, *ItemPassingMoments = nullptr,
            *ItemDelays = nullptr, *ItemSpeed = nullptr, *ItemPunctualityDeviations = nullptr;
    QMenu *ItemIrregularity = nullptr;
    QAction *ItemIrregularityOfStops = nullptr, *IrregularityOfTrips = nullptr;
    QMenu *ItemPassengerCounts = nullptr;
    QAction *ItemPassengerCountsAtStops = nullptr, *ItemPassengercountsOfTrips = nullptr;
    QAction *ItemTrajectories = nullptr, *ItemMap = nullptr;

    QMenu *ItemCollect = nullptr;
    QAction *ItemFullRange = nullptr, *ItemExcludeFirst = nullptr, *ItemExcludeLast = nullptr;
    QAction *ItemDefineFieldSelection = nullptr;
    QMenu *ItemEditFieldSelection = nullptr, *ItemLoadFieldSelection = nullptr; // one item per field set
    QMenu *ItemReport = nullptr;
    QAction *ItemNewReport = nullptr;
    QMenu *ItemEditReport = nullptr, *ItemRunReport = nullptr; // one item per report definition

    QMenu *ItemWindow = nullptr;
    QAction *ItemInvisible = nullptr;

    QMenu *ItemHelp = nullptr;
    QAction *ItemContents = nullptr, *ItemAbout = nullptr;

    QAction *ItemTest = nullptr;

    // Status bar: panel 0 shows hints and explanations.
    QStatusBar *StatusBar = nullptr;
    QLabel *StatusBarPanel0 = nullptr;

    // Left side, the selection navigator's controls.
    QWidget *PanelSelect = nullptr;
    QGroupBox *GroupBoxCompanyDirectory = nullptr;
    QVBoxLayout *LayoutDirectoryList = nullptr;
    TDirectoryListBox *DirectoryListBox = nullptr; // the company directory
    QGroupBox *GroupBoxLineRoute = nullptr;     // "Lines and routes"
    QListWidget *LineRouteListBox = nullptr;
    QLabel *LabelLine = nullptr, *LabelRoute = nullptr;
    QGroupBox *GroupBoxAvailableTripData = nullptr; // "Available trip data"
    QListWidget *DayDBaseFileListBox = nullptr;
    QPushButton *BitBtnDaysSelected = nullptr;
    QComboBox *ComboBoxFrom = nullptr, *ComboBoxTo = nullptr;
    QPushButton *BitBtnEarliestTime = nullptr, *BitBtnLatestTime = nullptr;

    // Right side, the day view and the trip view.
    QGroupBox *GroupBoxDayDBaseFile = nullptr;
    QLabel *LabelUsableCounts = nullptr;
    QTabWidget *PageControl = nullptr;
    QWidget *TabSheetRouteInfo = nullptr, *TabSheetTripInfo = nullptr;
    TStringGrid *StringGridRoute = nullptr; // header row, then one row per stop and beacon
    QWidget *PanelTripDetails = nullptr; // the trip selector and the trip's fields go here
    QCheckBox *CheckBoxDontUseTimes = nullptr, *CheckBoxDontUsePassengers = nullptr;
    QPushButton *BitBtnTimesComment = nullptr, *BitBtnPassengersComment = nullptr; // captions are the comments
    TStringGrid *StringGridTrip = nullptr;  // header row, then one row per stop of the trip
    // The trip selector and the trip's fields, on PanelTripDetails.
    QScrollBar *ScrollBarTripNo = nullptr; // position = trip number, 1 ..
    QLineEdit *EditTripNo = nullptr;
    QLabel *LabelTime = nullptr, *LabelScheduledShift = nullptr;
    QComboBox *ComboBoxTripInfo1 = nullptr, *ComboBoxTripInfo2 = nullptr;
    // The measured-trips stripe and the extreme buttons (Tag 0 .. 5).
    QWidget *PanelMeasured = nullptr;
    QLabel *ImageMeasured = nullptr;
    QWidget *PanelFindExtremeButtons = nullptr;
    QPushButton *BitBtnFindEarliestA = nullptr, *BitBtnFindLatestA = nullptr, *BitBtnFindEarliestD = nullptr,
                *BitBtnFindLatestD = nullptr, *BitBtnFindLongestTDMA = nullptr, *BitBtnFindLongestTDSA = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate(const QStringList &arguments);
    void FormShow();
    void BuildMenus();
    // The file actions' items of the Collect and Report menus (MainScreenFileActions.cpp).
    void BuildFileActionMenus();
    void BuildLayout();
    void SetUpGrids();
    // The navigator's menu items, directory list, file dialog and wiring.
    void BuildNavigator();
    void ConnectSelectionDialogs();
    // Empties what shows a chosen line route: labels, stop menus and combo
    // boxes, the days button; hides the day view and the windows of the day.
    void ClearRouteControls();
    void FillStopMenus(const std::vector<std::string> &stopNames);
    // The day view's and trip view's controls and wiring (MainScreenDayView.cpp).
    void BuildDayView();
    // The File menu's print, export and trip-source items (MainScreenFileMenu.cpp).
    void BuildFileMenu();
    std::array<QPushButton *, 6> FindExtremeButtons() const;
    void FillStopCombos();
    // A key moved the current entry of one of the two lists: its click
    // handler runs as for a mouse click.
    void ListKeyPressed(QListWidget *list);

    bool firstShow_ = true;      // cleared by the first showing
    bool firstPaint_ = false;    // set by the first painting's set-up
    bool paintSeen_ = false;     // the first painting was seen; its set-up is queued
    int experimentalMode_ = 1;   // EXPERIMENTAL_SHOWN or EXPERIMENTAL_HIDDEN
    bool fillingStopCombos_ = false; // their selection events are ignored while set
    bool tripNoFromEdit_ = false;    // the number box moves the scroll bar: it is not written back
    bool tripViewComplete_ = true;   // clear while the trip view is rebuilt: flag clicks are ignored
    QStringList stopNames_;       // names of the chosen line route's stops
    int reportDefinitionCount_ = 0; // report definitions found by the last ItemReportClick
};
