/*
 * Turns control keywords and menu context numbers into help topic names and sends each request to
 * one program-wide viewer. A built-in viewer that finds nothing serves until SetHelpViewer
 * installs another, and ShowHelpTopic reports any topic the viewer lacks.
 */
#include "basics/Help.h"

#include "basics/ShowError.h"

std::filesystem::path HelpDirectory;

namespace {

class NoHelpViewer : public HelpViewer {
public:
    bool DisplayTopic(const std::string &) override { return false; }
};

NoHelpViewer noHelpViewer;
// Never null, since SetHelpViewer maps nullptr to the built-in viewer.
HelpViewer *currentViewer = &noHelpViewer;

} // namespace

std::string HelpTopicOfKeyword(std::string_view keyword)
{
    return std::string(keyword);
}

std::string HelpTopicOfContext(int context)
{
    return "MenuItem" + std::to_string(context);
}

bool IsValidHelpTopic(std::string_view topic)
{
    if (topic.empty())
        return false;
    for (char c : topic) {
        // Plain ASCII ranges, so any non-ASCII byte fails.
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '_' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

std::filesystem::path HelpPageFile(const std::filesystem::path &helpDirectory, std::string_view topic)
{
    return helpDirectory / (std::string(topic) + ".html");
}

HelpViewer *SetHelpViewer(HelpViewer *viewer)
{
    // The built-in viewer comes back as nullptr, so passing the result to SetHelpViewer restores
    // the earlier state.
    HelpViewer *previous = currentViewer == &noHelpViewer ? nullptr : currentViewer;
    currentViewer = viewer ? viewer : &noHelpViewer;
    return previous;
}

HelpViewer &CurrentHelpViewer()
{
    return *currentViewer;
}

bool ShowHelpTopic(const std::string &topic)
{
    if (currentViewer->DisplayTopic(topic))
        return true;
    ShowError(ENVIRONMENT_ERROR, BOX_OK | BOX_ICONEXCLAMATION, "TFormMain::FormHelp",
              "Cannot find help for topic \"%s\"", topic.c_str());
    return false;
}
