// Help requests of every window. Controls carry a help keyword, menu items a
// help context number; both become a topic name, and the installed help
// viewer shows the page of that topic. The program's viewer is a window that
// shows "<topic>.html" from the help folder beside the program
// (platform/HelpWindow.h); tests install a recording viewer.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The topic of a control's help keyword: the keyword itself
// ("Main_Select_Days_Button").
std::string HelpTopicOfKeyword(std::string_view keyword);
// The topic of a menu item's help context: "MenuItem" and the number
// ("MenuItem60").
std::string HelpTopicOfContext(int context);

// The table of contents, shown by Help > Contents.
constexpr const char *HELP_CONTENTS_TOPIC = "QUELBARTableofContents";

// A topic name that can safely become a file name: letters, digits, "_" and
// "-" only, not empty. Keywords come from our own windows, but a topic
// reaches the file system, so it is checked all the same.
bool IsValidHelpTopic(std::string_view topic);

// The page file of a topic in the help folder.
std::filesystem::path HelpPageFile(const std::filesystem::path &helpDirectory, std::string_view topic);

// Where the help pages are: set by the main window at start ("help" beside
// the program); "" until then.
extern std::filesystem::path HelpDirectory;

// Shows help topics. DisplayTopic returns false when the topic has no page
// (or is not a valid topic); it shows no message itself.
class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    virtual bool DisplayTopic(const std::string &topic) = 0;
    // Program end: closes whatever the viewer has open.
    virtual void Close() {}
};

// Installs the viewer for every later request and returns the one it
// replaces. nullptr restores the built-in viewer, which finds no topic.
HelpViewer *SetHelpViewer(HelpViewer *viewer);
HelpViewer &CurrentHelpViewer();

// Asks the viewer for the topic; when it has none, the environment error
// "Cannot find help for topic "<topic>"" (where "TFormMain::FormHelp") and
// false. The program goes on either way.
bool ShowHelpTopic(const std::string &topic);
