// What the graph windows and the analyses ask of the main window and of the
// program's list of windows, which are built on top of them: the jump from a
// table cell to its day and trip, the regeneration of every open window, the
// Window menu and the window of departure times. The program fills it in
// when it creates its windows (app/Screen.cpp); until then, and in tests
// that build a window on its own, every request does nothing.
#pragma once

#include "graphs/CellJump.h"

class QMenu;
class QWidget;

class MainWindowLink {
public:
    virtual ~MainWindowLink() = default;

    // Moves the main window to the day, trip and trip-grid cell of jump.
    virtual void SelectCell(const CellJump &jump) {}
    // Regenerates the open windows after a change of settings (RegraphAll).
    virtual void RegraphAll() {}
    // Rebuilds a window's Window menu from the windows on the screen.
    virtual void FillWindowMenu(QMenu *windowMenu, QWidget *owner) {}
    // Sets the window of departure times (seconds, from <= to) and
    // regenerates the analyses when it changed.
    virtual void SetTimeRange(int from, int to) {}
};

// The link the program installed, or one that does nothing.
MainWindowLink &MainWindow();
// Installs link (not owned; null for none) for every later request.
void SetMainWindowLink(MainWindowLink *link);
