// The program's windows: one instance of each of the 37 window classes,
// created at start in the order of SCREEN_WINDOWS (ScreenTable.h) with the
// main window first, and kept until the program ends; closing a window hides
// it. The list of windows in creation order ("the screen") serves the Window
// menu, the regeneration of the analyses, the about box and the help tester.
//
// A window whose class is not built yet is a placeholder: an empty dialog with
// the window's object name and caption. The menu items that would open it are
// disabled (IsPlaceholderForm). Building a window class means: declare its
// variable below with its class, and create it in CreateForms instead of the
// placeholder.
#pragma once

#include <QList>
#include <QStringList>

class QMenu;
class QWidget;
class TFormCalendar;
class TFormEditFieldSelection;
class TFormEditReport;
class TFormEditTripComment;
class TFormEditVirtualRoute;
class TFormMain;
class TFormProgress;
class TFormTimes;
class TFormVirtualBasics;

// The windows, in creation order. FormProgress, FormGraphs and
// FormPassingMoments are defined with their windows, whose units reach them.
extern TFormMain *FormMain;
extern QWidget *FormTrajectoryGraph;
extern TFormCalendar *FormCalendar;
extern TFormTimes *FormTimes;
extern QWidget *FormDeviations;
extern QWidget *FormDelays;
extern QWidget *FormPart;
extern QWidget *FormGrossNet;
extern QWidget *FormFeas;
extern QWidget *FormPass;
extern QWidget *FormSpeed;
extern QWidget *FormAbout;
extern TFormProgress *FormProgress;
extern QWidget *FormRegularity;
extern QWidget *FormPassengers;
extern QWidget *FormRegDay;
extern QWidget *FormCollect;
extern QWidget *FormAvailable;
extern QWidget *FormPassDay;
extern QWidget *FormGraphs;
extern QWidget *FormErrorLimits;
extern QWidget *FormAdjustTDSA;
extern QWidget *FormPassingMoments;
extern TFormEditVirtualRoute *FormEditVirtualRoute;
extern TFormVirtualBasics *FormVirtualBasics;
extern QWidget *FormQuality;
extern TFormEditReport *FormEditReport;
extern QWidget *FormMakeReport;
extern QWidget *FormSetGraphFontSize;
extern QWidget *FormGraphWindowSize;
extern TFormEditFieldSelection *FormEditFieldSelection;
extern QWidget *FormMap;
extern QWidget *FormEnterCoordinates;
extern QWidget *FormEditPunctualityClasses;
extern TFormEditTripComment *FormEditTripComment;
extern QWidget *FormTest;
extern QWidget *FormSourceDetails;

// Creates the 37 windows in order; none is shown. arguments are the program's
// command line (the main window looks at the first argument after the name).
void CreateForms(const QStringList &arguments);
// Destroys them all, the last created first, and empties the variables. The
// main window stores the settings when it is destroyed.
void DestroyForms();

// Every window in creation order; empty before CreateForms.
const QList<QWidget *> &ScreenForms();

// An empty window with a window's object name and caption, for a class not
// built yet.
QWidget *CreatePlaceholder(const char *variable);
bool IsPlaceholderForm(const QWidget *form);
// A window that exists and is not a placeholder.
bool IsBuiltForm(const QWidget *form);

// Shows a window modally (a dialog runs its own loop); true when it ended
// with OK (accepted).
bool ShowModal(QWidget *form);
// Shows a window without making it modal and brings it to the front.
void ShowForm(QWidget *form);

// Shows a visible window again so that it computes anew in its show handler,
// in its place and at its size: a graph window computes anew without the
// flicker of really hiding it; any other window is hidden and shown.
void Reshow(QWidget *form);

// Regeneration after a change of selection or settings: hides and shows again
// the windows that RegraphPlan chooses, so that each computes anew in its
// show handler.
void RegraphAll();

// Rebuilds a Window menu: its first item stays, then one radio item per
// visible window, sorted by caption, the owner's window checked; choosing one
// shows that window in front.
void FillWindowMenu(QMenu *windowMenu, QWidget *owner);
