#include "app/ScreenTable.h"

const ScreenWindow SCREEN_WINDOWS[SCREEN_WINDOW_COUNT] = {
    {"TFormMain", "MainScreen", "FormMain", "Quelbar Main Window"},
    {"TFormTrajectoryGraph", "TrajectoryGraph", "FormTrajectoryGraph", "Time-distance diagram"},
    {"TFormCalendar", "Calendar", "FormCalendar", "Dates and Days"},
    {"TFormTimes", "Times", "FormTimes", "Departure times"},
    {"TFormDeviations", "Devtab", "FormDeviations", "Punctuality deviations"},
    {"TFormDelays", "Delaytab", "FormDelays", "Delays"},
    {"TFormPart", "PartTab", "FormPart", "Partition in homogeneous periods"},
    {"TFormGrossNet", "GrossNetTab", "FormGrossNet", "Gross and net traject times"},
    {"TFormFeas", "FeasTab", "FormFeas", "Attainability of the time-table"},
    {"TFormPass", "PassTab", "FormPass", "Passing moments"},
    {"TFormSpeed", "SpeedTab", "FormSpeed", "Speed"},
    {"TFormAbout", "About", "FormAbout", "About Quelbar"},
    {"TFormProgress", "Progress", "FormProgress", "Busy..."},
    {"TFormRegularity", "RegTab", "FormRegularity", "Irregularity and distance"},
    {"TFormPassengers", "PassengerTab", "FormPassengers", "Passenger counts and distance"},
    {"TFormRegDay", "RegDayTab", "FormRegDay", "Regularity / Irregularity and time of day"},
    {"TFormCollect", "Collect", "FormCollect", "Collect"},
    {"TFormAvailable", "Available", "FormAvailable", "Available Data"},
    {"TFormPassDay", "PassDayTab", "FormPassDay", "Passenger counts and time of day"},
    {"TFormGraphs", "Graphs", "FormGraphs", "Graphs"},
    {"TFormErrorLimits", "ErrorLimits", "FormErrorLimits", "Error Limits"},
    {"TFormAdjustTDSA", "AdjustTDSA", "FormAdjustTDSA", "Adjust recorded stop duration"},
    {"TFormPassingMoments", "PassingMoments", "FormPassingMoments", "Accepted partitioning and passing moments"},
    {"TFormEditVirtualRoute", "EditVirtualRoute", "FormEditVirtualRoute", "Edit Virtual Route"},
    {"TFormVirtualBasics", "VirtualBasics", "FormVirtualBasics", "Create new virtual route"},
    {"TFormQuality", "QualityTab", "FormQuality", "Quality indicators"},
    {"TFormEditReport", "EditReport", "FormEditReport", "Edit Report"},
    {"TFormMakeReport", "MakeReport", "FormMakeReport", "Report"},
    {"TFormSetGraphFontSize", "SetGraphFontSize", "FormSetGraphFontSize", "Set font size in graphs"},
    {"TFormGraphWindowSize", "GraphWindowSize", "FormGraphWindowSize", "How to open new graph windows"},
    {"TFormEditFieldSelection", "EditFieldSelection", "FormEditFieldSelection", "Select fields"},
    {"TFormMap", "Map", "FormMap", "Map"},
    {"TFormEnterCoordinates", "EnterCoordinates", "FormEnterCoordinates", "Enter coordinates"},
    {"TFormEditPunctualityClasses", "EditPunctualityClasses", "FormEditPunctualityClasses",
     "Punctiality deviation classes"},
    {"TFormEditTripComment", "EditTripComment", "FormEditTripComment", "Edit trip comment"},
    {"TFormTest", "Test", "FormTest", "Test"},
    {"TFormSourceDetails", "SourceDetails", "FormSourceDetails", "This version of Quelbar was built from"},
};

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
    if (request.trajectoryOnly) {
        steps.reshowTrajectory = request.automatic && request.trajectoryVisible;
        return steps;
    }
    if (!request.automatic || request.collecting)
        return steps;
    for (std::size_t i = request.visible.size(); i-- > 0;)
        if (request.visible[i])
            steps.reshow.push_back(i);
    if (steps.reshow.size() < 2)
        steps.reshow.clear();
    return steps;
}
