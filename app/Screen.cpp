/*
 * Creates every window once, in the order of SCREEN_WINDOWS, and appends each to the screen list
 * through Register, which gives it its object name, caption, help keyword and revision hint. The
 * global window variables and the screen list are filled together by CreateForms and emptied
 * together by DestroyForms, and screenLink is installed before any window exists and removed
 * before any is destroyed. RegraphAll gathers the visible state of the screen into a
 * RegraphRequest, lets RegraphPlan choose, and then hides and shows the chosen windows.
 * FillWindowMenu rebuilds a Window menu from the visible windows in the order WindowMenuOrder
 * gives.
 */
#include "app/Screen.h"

#include "analysis/DevtabWindow.h"
#include "analysis/FormDelays.h"
#include "analysis/FormFeas.h"
#include "analysis/FormGrossNet.h"
#include "analysis/FormPass.h"
#include "analysis/FormPassDay.h"
#include "analysis/EnterCoordinates.h"
#include "analysis/FormAvailable.h"
#include "analysis/FormMap.h"
#include "analysis/FormPassengers.h"
#include "analysis/FormPassingMoments.h"
#include "analysis/FormRegDay.h"
#include "analysis/FormRegularity.h"
#include "analysis/FormSpeed.h"
#include "analysis/PartTab.h"
#include "analysis/TrajectoryGraph.h"
#include "app/About.h"
#include "app/Calendar.h"
#include "app/EditTripComment.h"
#include "app/EditVirtualRoute.h"
#include "app/HelpTest.h"
#include "app/MainScreen.h"
#include "app/ScreenTable.h"
#include "app/SettingsDialogs.h"
#include "app/SourceVersions.h"
#include "basics/SelectionState.h"
#include "basics/ShowError.h"
#include "basics/Settings.h"
#include "app/Times.h"
#include "app/VirtualBasics.h"
#include "graphs/Collector.h"
#include "graphs/GraphWindow.h"
#include "graphs/Graphs.h"
#include "graphs/MainWindowLink.h"
#include "graphs/Progress.h"
#include "platform/HelpTags.h"
#include "reports/EditFieldSelection.h"
#include "reports/EditReport.h"
#include "reports/FormCollect.h"
#include "reports/FormMakeReport.h"
#include "reports/FormQuality.h"

#include <QAction>
#include <QActionGroup>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include <string>
#include <vector>

// Set by CreateForms and reset to null by DestroyForms; each points at the same widget as the
// matching entry of the screen list.
TFormMain *FormMain;
QWidget *FormTrajectoryGraph;
TFormCalendar *FormCalendar;
TFormTimes *FormTimes;
QWidget *FormDeviations;
QWidget *FormDelays;
QWidget *FormPart;
QWidget *FormGrossNet;
QWidget *FormFeas;
QWidget *FormPass;
QWidget *FormSpeed;
QWidget *FormAbout;
QWidget *FormRegularity;
QWidget *FormPassengers;
QWidget *FormRegDay;
QWidget *FormCollect;
QWidget *FormAvailable;
QWidget *FormPassDay;
QWidget *FormErrorLimits;
QWidget *FormAdjustTDSA;
TFormEditVirtualRoute *FormEditVirtualRoute;
TFormVirtualBasics *FormVirtualBasics;
QWidget *FormQuality;
TFormEditReport *FormEditReport;
QWidget *FormMakeReport;
QWidget *FormSetGraphFontSize;
QWidget *FormGraphWindowSize;
TFormEditFieldSelection *FormEditFieldSelection;
QWidget *FormMap;
QWidget *FormEnterCoordinates;
QWidget *FormEditPunctualityClasses;
TFormEditTripComment *FormEditTripComment;
QWidget *FormTest;
QWidget *FormSourceDetails;

namespace {

// The windows in creation order: entry i is the window described by SCREEN_WINDOWS[i], and
// Register relies on this to choose each window's name and caption.
QList<QWidget *> screen;

// Dynamic property set to true on every placeholder by CreatePlaceholder; a widget without it
// reads as false, so it counts as built.
constexpr const char *PLACEHOLDER_PROPERTY = "QuelbarPlaceholder";

// Help context of the Window menu and its items.
constexpr int WINDOW_MENU_HELP_CONTEXT = 141;
// Object name of the action group holding the items of one Window-menu filling; the next filling
// finds the old group by this name and deletes it.
constexpr const char *WINDOW_GROUP = "WindowMenuGroup";

bool CollectionRunning()
{
    return Collecting;
}

// What the windows below the main window ask of it and of the screen.
class ScreenLink : public MainWindowLink {
public:
    // The null checks cover calls made before CreateForms has assigned FormMain and after
    // DestroyForms has cleared it.
    void SelectCell(const CellJump &jump) override
    {
        if (FormMain)
            FormMain->SelectCell(jump);
    }
    // The "::" is needed: inside the class the member names hide the free functions of this file,
    // and without it each call would recurse into itself.
    void RegraphAll() override { ::RegraphAll(); }
    void FillWindowMenu(QMenu *windowMenu, QWidget *owner) override { ::FillWindowMenu(windowMenu, owner); }
    void SetTimeRange(int from, int to) override
    {
        if (FormMain)
            FormMain->SetTimeRange(from, to);
    }
};
// The one link object; CreateForms installs it before the main window is constructed, so every
// window can reach it from its constructor on.
ScreenLink screenLink;

// The unit of each built window, whose revision strings the window carries
// in its hint (the source-details window lists them).
struct WindowUnit {
    const char *variable;
    const char *unit;
};
// Looked up by object name in SetRevisionHint; a window whose variable is not listed keeps its
// status tip unchanged.
constexpr WindowUnit WINDOW_UNITS[] = {
    {"FormMain", "app/MainScreen"},
    {"FormTrajectoryGraph", "analysis/TrajectoryGraph"},
    {"FormCalendar", "app/Calendar"},
    {"FormTimes", "app/Times"},
    {"FormDeviations", "analysis/DevtabWindow"},
    {"FormDelays", "analysis/FormDelays"},
    {"FormPart", "analysis/PartTab"},
    {"FormGrossNet", "analysis/FormGrossNet"},
    {"FormFeas", "analysis/FormFeas"},
    {"FormPass", "analysis/FormPass"},
    {"FormSpeed", "analysis/FormSpeed"},
    {"FormAbout", "app/About"},
    {"FormProgress", "graphs/Progress"},
    {"FormRegularity", "analysis/FormRegularity"},
    {"FormPassengers", "analysis/FormPassengers"},
    {"FormRegDay", "analysis/FormRegDay"},
    {"FormCollect", "reports/Collect"},
    {"FormAvailable", "analysis/FormAvailable"},
    {"FormPassDay", "analysis/FormPassDay"},
    {"FormGraphs", "graphs/Graphs"},
    {"FormErrorLimits", "app/SettingsDialogs"},
    {"FormAdjustTDSA", "app/SettingsDialogs"},
    {"FormPassingMoments", "analysis/FormPassingMoments"},
    {"FormEditVirtualRoute", "app/EditVirtualRoute"},
    {"FormVirtualBasics", "app/VirtualBasics"},
    {"FormQuality", "reports/FormQuality"},
    {"FormEditReport", "reports/EditReport"},
    {"FormMakeReport", "reports/FormMakeReport"},
    {"FormSetGraphFontSize", "app/SettingsDialogs"},
    {"FormGraphWindowSize", "app/SettingsDialogs"},
    {"FormEditFieldSelection", "reports/EditFieldSelection"},
    {"FormMap", "analysis/FormMap"},
    {"FormEnterCoordinates", "analysis/EnterCoordinates"},
    {"FormEditPunctualityClasses", "app/SettingsDialogs"},
    {"FormEditTripComment", "app/EditTripComment"},
    {"FormTest", "app/HelpTest"},
    {"FormSourceDetails", "app/About"},
};

// Must run after the object name is set, since it matches on objectName().
void SetRevisionHint(QWidget *form)
{
    for (const WindowUnit &window : WINDOW_UNITS)
        if (form->objectName() == window.variable)
            form->setStatusTip(QString::fromStdString(RevisionHint(window.unit)));
}

// Adds a created window to the screen. Only the main window ends the program
// when it closes; every other window is only hidden.
template <class Form>
Form *Register(Form *form)
{
    // The window's index is the size of the list before it is appended, so Register calls must
    // follow the order of SCREEN_WINDOWS: the third call (index 2) names its window "FormCalendar"
    // and captions it "Dates and Days". A call beyond SCREEN_WINDOW_COUNT would read past the
    // table.
    const auto index = static_cast<std::size_t>(screen.size());
    // The table's name replaces any object name the constructor set.
    form->setObjectName(SCREEN_WINDOWS[index].variable);
    form->setWindowTitle(SCREEN_WINDOWS[index].caption);
    // A placeholder gets neither a revision hint nor help tags.
    if (!IsPlaceholderForm(form)) {
        SetRevisionHint(form);
        // A window that names no topic of its own leads F1 to its page, its
        // untagged controls with it.
        if (HelpKeywordOf(form).isEmpty() && HelpContextOf(form) == 0)
            SetHelpKeyword(form, SCREEN_WINDOWS[index].helpKeyword);
        InheritHelpTags(form);
    }
    // Index 0 is the main window; with this attribute cleared on all the others, only closing the
    // main window can make Qt end the application.
    if (index > 0)
        form->setAttribute(Qt::WA_QuitOnClose, false);
    screen.append(form);
    return form;
}

} // namespace

void Reshow(QWidget *form)
{
    if (auto *graph = qobject_cast<TGraphWindow *>(form)) {
        graph->Regraph();
        return;
    }
    // A window manager places a window that reappears without a place of its
    // own anew (in the top-left corner, say): it is given its place and size
    // again before it reappears. A maximised window keeps its state instead.
    const bool placed = !(form->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    // The geometry is read before hiding, because hide() must come before show() for the show
    // handler to run again.
    const QRect geometry = form->geometry();
    // The window is really hidden and shown, so that its non-spontaneous show event triggers its
    // recomputation.
    form->hide();
    if (placed)
        form->setGeometry(geometry);
    form->show();
}

// The placeholder has no parent, so the caller owns it; it is not registered here. A name not
// found in the table (index equal to SCREEN_WINDOW_COUNT) leaves the caption empty.
QWidget *CreatePlaceholder(const char *variable)
{
    const std::size_t index = ScreenWindowIndex(variable);
    auto *form = new QDialog;
    form->setObjectName(variable);
    if (index < SCREEN_WINDOW_COUNT)
        form->setWindowTitle(SCREEN_WINDOWS[index].caption);
    form->setProperty(PLACEHOLDER_PROPERTY, true);
    auto *layout = new QVBoxLayout(form);
    layout->addWidget(new QLabel("This window is not available yet.", form));
    return form;
}

bool IsPlaceholderForm(const QWidget *form)
{
    // A null widget is not a placeholder.
    return form && form->property(PLACEHOLDER_PROPERTY).toBool();
}

bool IsBuiltForm(const QWidget *form)
{
    return form && !IsPlaceholderForm(form);
}

void CreateForms(const QStringList &arguments)
{
    // Starts from an empty list, so that the first Register call yields index 0 for the main
    // window.
    screen.clear();
    // Installed before any window is constructed, so constructors can already reach the main
    // window through the link.
    SetMainWindowLink(&screenLink);
    auto *mainForm = new TFormMain(arguments);
    FormMain = Register(mainForm);
    auto *trajectories = new TFormTrajectoryGraph;
    FormTrajectoryGraph = Register(trajectories);
    // The diagram draws the day on display and zooms to the trip shown.
    QObject::connect(mainForm, &TFormMain::DayShown, trajectories, &TFormTrajectoryGraph::RedrawTrajectoryGraph);
    QObject::connect(mainForm, &TFormMain::TripShown, trajectories, &TFormTrajectoryGraph::SetZoomTrip);
    FormCalendar = Register(new TFormCalendar);
    FormTimes = Register(new TFormTimes);
    FormDeviations = Register(new TFormDeviations);
    FormDelays = Register(new TFormDelays);
    FormPart = Register(new TFormPart);
    FormGrossNet = Register(new TFormGrossNet);
    FormFeas = Register(new TFormFeas);
    FormPass = Register(new TFormPass);
    FormSpeed = Register(new TFormSpeed);
    FormAbout = Register(new TFormAbout);
    FormProgress = Register(new TFormProgress);
    FormRegularity = Register(new TFormRegularity);
    FormPassengers = Register(new TFormPassengers);
    FormRegDay = Register(new TFormRegDay);
    FormCollect = Register(new TFormCollect);
    FormAvailable = Register(new TFormAvailable);
    FormPassDay = Register(new TFormPassDay);
    FormGraphs = Register(new TFormGraphs);
    FormErrorLimits = Register(new TFormErrorLimits);
    FormAdjustTDSA = Register(new TFormAdjustTDSA);
    FormPassingMoments = Register(new TFormPassingMoments);
    FormEditVirtualRoute = Register(new TFormEditVirtualRoute);
    FormVirtualBasics = Register(new TFormVirtualBasics);
    FormQuality = Register(new TFormQuality);
    FormEditReport = Register(new TFormEditReport);
    FormMakeReport = Register(new TFormMakeReport);
    FormSetGraphFontSize = Register(new TFormSetGraphFontSize);
    FormGraphWindowSize = Register(new TFormGraphWindowSize);
    FormEditFieldSelection = Register(new TFormEditFieldSelection);
    auto *map = new TFormMap;
    FormMap = Register(map);
    // The map draws the day on display, as the time-distance diagram does.
    QObject::connect(mainForm, &TFormMain::DayShown, map, &TFormMap::RedrawMap);
    auto *coordinates = new TFormEnterCoordinates;
    FormEnterCoordinates = Register(coordinates);
    // The coordinates window is created after the map, so the map only receives its pointer here.
    map->EnterCoordinates = coordinates;
    FormEditPunctualityClasses = Register(new TFormEditPunctualityClasses);
    FormEditTripComment = Register(new TFormEditTripComment);
    FormTest = Register(new TFormTest);
    FormSourceDetails = Register(new TFormSourceDetails);
    // Checks only the count, not that each window sits at its own table position.
    QUELBAR_ASSERT(static_cast<std::size_t>(screen.size()) == SCREEN_WINDOW_COUNT, "CreateForms");
}

void DestroyForms()
{
    // The variables and the link are emptied first, so that no window reaches
    // another through them while the windows are destroyed.
    SetMainWindowLink(nullptr);
    FormMain = nullptr;
    FormTrajectoryGraph = nullptr;
    FormCalendar = nullptr;
    FormTimes = nullptr;
    FormDeviations = FormDelays = FormPart = FormGrossNet = FormFeas = FormPass = FormSpeed = nullptr;
    FormProgress = nullptr;
    FormAbout = FormRegularity = FormPassengers = FormRegDay = FormCollect = nullptr;
    FormAvailable = FormPassDay = FormGraphs = FormErrorLimits = FormAdjustTDSA = nullptr;
    FormPassingMoments = FormQuality = nullptr;
    FormEditVirtualRoute = nullptr;
    FormVirtualBasics = nullptr;
    FormEditReport = nullptr;
    FormMakeReport = FormSetGraphFontSize = FormGraphWindowSize = FormMap = nullptr;
    FormEditFieldSelection = nullptr;
    FormEnterCoordinates = FormEditPunctualityClasses = FormTest = nullptr;
    FormEditTripComment = nullptr;
    FormSourceDetails = nullptr;
    // The list is copied and then emptied, so that ScreenForms() returns an empty list while the
    // windows are being deleted.
    const QList<QWidget *> forms = screen;
    screen.clear();
    // Deleted in reverse creation order, so the main window (index 0) is deleted last.
    for (qsizetype i = forms.size(); i-- > 0;)
        delete forms[i];
}

const QList<QWidget *> &ScreenForms()
{
    return screen;
}

// Null yields false. A widget that is not a QDialog is shown application-modal, but the call
// returns at once with false, without waiting for it to close.
bool ShowModal(QWidget *form)
{
    if (!form)
        return false;
    if (auto *dialog = qobject_cast<QDialog *>(form))
        return dialog->exec() == QDialog::Accepted;
    form->setWindowModality(Qt::ApplicationModal);
    ShowForm(form);
    return false;
}

// raise() and activateWindow() bring an already visible window to the front as well.
void ShowForm(QWidget *form)
{
    if (!form)
        return;
    form->show();
    form->raise();
    form->activateWindow();
}

void RegraphAll()
{
    // For example, not limited to the trajectory, automatic, no collection running, and the
    // windows at indices 0 and 5 visible: the plan is reshow = {5, 0}, so window 5 is shown again
    // before the main window.
    RegraphRequest request;
    request.trajectoryOnly = RegraphTrajectoryOnly;
    request.automatic = AutomaticallyRegenerateAllGraphs;
    request.collecting = CollectionRunning();
    request.trajectoryVisible = FormTrajectoryGraph && FormTrajectoryGraph->isVisible();
    for (QWidget *form : screen)
        request.visible.push_back(form->isVisible());
    const RegraphSteps steps = RegraphPlan(request);
    if (steps.reshowTrajectory)
        Reshow(FormTrajectoryGraph);
    // The list is taken first: showing a window may change what is visible.
    std::vector<QPointer<QWidget>> forms;
    for (std::size_t index : steps.reshow)
        forms.emplace_back(screen[static_cast<qsizetype>(index)]);
    // The windows collect as they are shown again, as one regeneration: a
    // damaged day is reported once, not by every window.
    static int regenerations = 0;
    CollectRegeneration = ++regenerations;
    for (const QPointer<QWidget> &form : forms)
        if (form)
            Reshow(form);
    CollectRegeneration = 0;
}

void FillWindowMenu(QMenu *windowMenu, QWidget *owner)
{
    const QList<QAction *> actions = windowMenu->actions();
    // Index 0 is the menu's fixed first item; the loop starts at 1. removeAction only detaches the
    // items, which are deleted with their group.
    for (qsizetype i = 1; i < actions.size(); i++)
        windowMenu->removeAction(actions[i]);
    // The items of the last filling belong to its group.
    for (QActionGroup *old : windowMenu->findChildren<QActionGroup *>(WINDOW_GROUP, Qt::FindDirectChildrenOnly))
        old->deleteLater();
    // visible and captions run in parallel, so each index from WindowMenuOrder picks the window
    // and its caption.
    std::vector<QWidget *> visible;
    std::vector<std::string> captions;
    for (QWidget *form : screen) {
        if (form->isVisible()) {
            visible.push_back(form);
            captions.push_back(form->windowTitle().toStdString());
        }
    }
    auto *group = new QActionGroup(windowMenu);
    group->setObjectName(WINDOW_GROUP);
    const QString ownerCaption = owner ? owner->windowTitle() : QString();
    for (std::size_t index : WindowMenuOrder(captions)) {
        QWidget *form = visible[index];
        // A caption is shown as it is: "&" is not a mnemonic here.
        auto *item = new QAction(form->windowTitle().replace("&", "&&"), group);
        item->setObjectName("ItemRaiseWindow");
        item->setCheckable(true);
        item->setChecked(form->windowTitle() == ownerCaption);
        SetHelpContext(item, WINDOW_MENU_HELP_CONTEXT);
        // The item keeps a guarded pointer, so choosing it after its window has been deleted does
        // nothing.
        QPointer<QWidget> target(form);
        QObject::connect(item, &QAction::triggered, item, [target] {
            if (target)
                ShowForm(target);
        });
        windowMenu->addAction(item);
    }
}
