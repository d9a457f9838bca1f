// The lines of the help-keyword tester, without widgets: one line per
// component of a window, saying which help topic it leads to or that it has
// none. The window (HelpTest) walks the components and sorts each into one
// of the groups below by what kind of control it is.
#pragma once

#include <string>

enum class HelpGroup {
    MenuItem,      // a menu item: needs a help context
    NeverListed,   // menu bars, menus, dialogs of the platform, radio buttons of a group
    MustHaveHelp,  // buttons, edits, lists, boxes, scroll and track bars, tabs, tables
    MayHaveHelp,   // labels, panels, frames, group boxes, status bars, images
    Window,        // a window itself: its components are listed, not it
    Other,         // anything else, reported as unknown
};

struct HelpComponent {
    std::string path;      // "Quelbar/FormX/ButtonA"
    std::string className; // the component's class, as the platform names it
    HelpGroup group = HelpGroup::Other;
    std::string name;      // "" counts as "<<NONAME>>"
    std::string caption;   // of a menu item
    int helpContext = 0;   // of a menu item
    std::string keyword;   // of a control
    int menuIndex = -1;    // of a menu item: its place in its menu, -1 without one
};

// The component's name in paths and checks: "<<NONAME>>" for an empty one.
std::string HelpComponentName(const std::string &name);

// A menu item that needs no help: a separator-like name ("N" and at most two
// more characters), the caption "INVISIBLE", or no name.
bool IsExemptMenuItem(const std::string &name, const std::string &caption);

// The tester's line for a component, "" when it gives none:
//   "path:MenuItem<context>", "path:<keyword>", "NOHELP path (class)",
//   "NOHELP path (type: class, caption "c", name: "n", menuindex i)",
//   "WHATIS path (class)\n". Cut to 9998 characters.
std::string HelpCoverageLine(const HelpComponent &component);

// The keyword that a line asks help for: the text after its first ":"; ""
// when it has none.
std::string HelpCoverageKeyword(const std::string &line);
