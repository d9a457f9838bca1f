/*
 * Holds the window table and two decisions made over plain lists, without widgets.
 * ScreenWindowIndex finds a window's position by its variable name. WindowMenuOrder sorts visible
 * captions by insertion. RegraphPlan turns a RegraphRequest into the windows to show again.
 */
#include "app/ScreenTable.h"

// The declared array size fixes the entry count at SCREEN_WINDOW_COUNT. The entries must follow
// the order of the Register calls in CreateForms, because Register takes each window's object
// name, caption and help keyword from the entry at its creation index.
const ScreenWindow SCREEN_WINDOWS[SCREEN_WINDOW_COUNT] = {
    {"TFormMain", "MainScreen", "FormMain", "Quelbar Main Window", "MenuItem1"},
    {"TFormTrajectoryGraph", "TrajectoryGraph", "FormTrajectoryGraph", "Time-distance diagram", "TDD"},
    {"TFormCalendar", "Calendar", "FormCalendar", "Dates and Days", "C_SelectingDates"},
    {"TFormTimes", "Times", "FormTimes", "Departure times", "DT"},
    {"TFormDeviations", "Devtab", "FormDeviations", "Punctuality deviations", "PD"},
    {"TFormDelays", "Delaytab", "FormDelays", "Delays", "D"},
    {"TFormPart", "PartTab", "FormPart", "Partition in homogeneous periods", "PIHG"},
    {"TFormGrossNet", "GrossNetTab", "FormGrossNet", "Gross and net traject times", "GN"},
    {"TFormFeas", "FeasTab", "FormFeas", "Attainability of the time-table", "AOTT"},
    {"TFormPass", "PassTab", "FormPass", "Passing moments", "PM"},
    {"TFormSpeed", "SpeedTab", "FormSpeed", "Speed", "S"},
    {"TFormAbout", "About", "FormAbout", "About Quelbar", "About"},
    {"TFormProgress", "Progress", "FormProgress", "Busy...", "MenuItem60"},
    {"TFormRegularity", "RegTab", "FormRegularity", "Irregularity and distance", "IAD"},
    {"TFormPassengers", "PassengerTab", "FormPassengers", "Passenger counts and distance", "PCAD"},
    {"TFormRegDay", "RegDayTab", "FormRegDay", "Regularity / Irregularity and time of day", "IATOD"},
    {"TFormCollect", "Collect", "FormCollect", "Collect", "CO"},
    {"TFormAvailable", "Available", "FormAvailable", "Available Data", "AD"},
    {"TFormPassDay", "PassDayTab", "FormPassDay", "Passenger counts and time of day", "PCAT"},
    {"TFormGraphs", "Graphs", "FormGraphs", "Graphs", "GraphWindow"},
    {"TFormErrorLimits", "ErrorLimits", "FormErrorLimits", "Error Limits", "EL"},
    {"TFormAdjustTDSA", "AdjustTDSA", "FormAdjustTDSA", "Adjust recorded stop duration", "ARSD"},
    {"TFormPassingMoments", "PassingMoments", "FormPassingMoments", "Accepted partitioning and passing moments", "APPM"},
    {"TFormEditVirtualRoute", "EditVirtualRoute", "FormEditVirtualRoute", "Edit Virtual Route", "EVR"},
    {"TFormVirtualBasics", "VirtualBasics", "FormVirtualBasics", "Create new virtual route", "CNVR"},
    {"TFormQuality", "QualityTab", "FormQuality", "Quality indicators", "QI"},
    {"TFormEditReport", "EditReport", "FormEditReport", "Edit Report", "ER"},
    {"TFormMakeReport", "MakeReport", "FormMakeReport", "Report", "R"},
    {"TFormSetGraphFontSize", "SetGraphFontSize", "FormSetGraphFontSize", "Set font size in graphs", "SFSIG"},
    {"TFormGraphWindowSize", "GraphWindowSize", "FormGraphWindowSize", "How to open new graph windows", "HTONGW"},
    {"TFormEditFieldSelection", "EditFieldSelection", "FormEditFieldSelection", "Select fields", "EditFieldSelection"},
    {"TFormMap", "Map", "FormMap", "Map", "MAP"},
    {"TFormEnterCoordinates", "EnterCoordinates", "FormEnterCoordinates", "Enter coordinates", "EC"},
    {"TFormEditPunctualityClasses", "EditPunctualityClasses", "FormEditPunctualityClasses",
     "Punctuality deviation classes", "PDC"},
    {"TFormEditTripComment", "EditTripComment", "FormEditTripComment", "Edit trip comment", "Main_TripFlagCommentEditButton"},
    {"TFormTest", "Test", "FormTest", "Test", "Test"},
    {"TFormSourceDetails", "SourceDetails", "FormSourceDetails", "This version of Quelbar was built from", "About"},
};

// Linear search; the first entry with that name wins. A name that is not in the table, such as an
// empty string, yields SCREEN_WINDOW_COUNT (37), which callers compare against before indexing.
std::size_t ScreenWindowIndex(const std::string &variable)
{
    for (std::size_t i = 0; i < SCREEN_WINDOW_COUNT; i++)
        if (variable == SCREEN_WINDOWS[i].variable)
            return i;
    return SCREEN_WINDOW_COUNT;
}

std::vector<std::size_t> WindowMenuOrder(const std::vector<std::string> &visibleCaptions)
{
    std::vector<std::size_t> order;
    // Example with captions {"Map", "Delays", "Map"}: i=2 gives {2}; i=1 stops before "Map",
    // giving {1, 2}; i=0 passes "Delays" and the equal "Map", giving {1, 2, 0}. Windows with equal
    // captions thus end up with the later window first.
    for (std::size_t i = visibleCaptions.size(); i-- > 0;) {
        auto position = order.begin();
        while (position != order.end() && visibleCaptions[*position] <= visibleCaptions[i])
            ++position;
        order.insert(position, i);
    }
    return order;
}

RegraphSteps RegraphPlan(const RegraphRequest &request)
{
    RegraphSteps steps;
    // The trajectory-only case ignores both a running collection and the visibility of the other
    // windows.
    if (request.trajectoryOnly) {
        steps.reshowTrajectory = request.automatic && request.trajectoryVisible;
        return steps;
    }
    if (!request.automatic || request.collecting)
        return steps;
    // Walking backwards puts the last created window first and the main window, if it is visible,
    // last.
    for (std::size_t i = request.visible.size(); i-- > 0;)
        if (request.visible[i])
            steps.reshow.push_back(i);
    // Fewer than two visible windows gives no reshow at all. For example, only the main window
    // visible gives {0}, which is cleared; a single visible other window is likewise left alone.
    if (steps.reshow.size() < 2)
        steps.reshow.clear();
    return steps;
}
