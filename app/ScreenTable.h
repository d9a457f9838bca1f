// The program's windows as data: the 37 windows in the order they are
// created at start, with their class, unit, variable and caption; and the
// two decisions made over the list of windows, without widgets: the order of
// the Window menu and which windows a regeneration hides and shows again.
// The windows themselves are in Screen.h.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct ScreenWindow {
    const char *className; // "TFormMain"
    const char *unit;      // "MainScreen"
    const char *variable;  // "FormMain", also the window's object name
    const char *caption;   // "Quelbar Main Window"
    // The help keyword of the window's own page: F1 anywhere in a window
    // that names no topic of its own (no keyword, no help context) leads
    // there, and Help > Contents lists it.
    const char *helpKeyword;
};

constexpr std::size_t SCREEN_WINDOW_COUNT = 37;
// In creation order; the main window first.
extern const ScreenWindow SCREEN_WINDOWS[SCREEN_WINDOW_COUNT];

// Position of a window variable in SCREEN_WINDOWS; SCREEN_WINDOW_COUNT when
// there is none of that name.
std::size_t ScreenWindowIndex(const std::string &variable);

// The Window menu: the captions of the visible windows in screen order; the
// result lists their indices in menu order. The windows are taken from the
// last to the first and each is inserted after the entries whose caption is
// not greater (byte order), so the menu is sorted by caption.
std::vector<std::size_t> WindowMenuOrder(const std::vector<std::string> &visibleCaptions);

// What a regeneration does (RegraphAll).
struct RegraphRequest {
    bool trajectoryOnly = false;    // RegraphTrajectoryOnly
    bool automatic = true;          // AutomaticallyRegenerateAllGraphs
    bool collecting = false;        // a collection runs
    bool trajectoryVisible = false; // the time-distance window is visible
    std::vector<bool> visible;      // every window in screen order
};

struct RegraphSteps {
    bool reshowTrajectory = false;  // hide and show the time-distance window
    std::vector<std::size_t> reshow; // then hide and show these, in this order
};

// Limited to the trajectory: only a visible time-distance window is shown
// again (when regeneration is automatic). Otherwise, when regeneration is
// automatic and no collection runs, every visible window from the last to
// the first, provided that at least two are visible (the main window alone
// is left alone).
RegraphSteps RegraphPlan(const RegraphRequest &request);
