/*
 * Turns one window component, already sorted into a help group, into the tester's text line, and
 * takes the help keyword back out of such a line. The window fills a HelpComponent, calls
 * HelpCoverageLine and lists the result; a click on a line passes it to HelpCoverageKeyword.
 */
#include "app/HelpCoverage.h"

namespace {

constexpr std::size_t MAX_LINE_LENGTH = 9998;

} // namespace

std::string HelpComponentName(const std::string &name)
{
    return name.empty() ? "<<NONAME>>" : name;
}

bool IsExemptMenuItem(const std::string &name, const std::string &caption)
{
    // The empty check comes first, so name[0] is never read on an empty name. For example, "N1"
    // and "N12" are exempt, while "N123" (four characters) and "n1" are not.
    return name.empty() || (name[0] == 'N' && name.size() <= 3) || caption == "INVISIBLE";
}

std::string HelpCoverageLine(const HelpComponent &c)
{
    std::string line;
    switch (c.group) {
    case HelpGroup::MenuItem:
        if (c.helpContext >= 1)
            line = c.path + ":MenuItem" + std::to_string(c.helpContext);
        else if (!IsExemptMenuItem(c.name, c.caption))
            line = "NOHELP " + c.path + " (type: " + c.className + ", caption \"" + c.caption + "\", name: \"" +
                   HelpComponentName(c.name) + "\", menuindex " + std::to_string(c.menuIndex) + ")";
        break;
    case HelpGroup::NeverListed:
    case HelpGroup::Window:
        break;
    case HelpGroup::MustHaveHelp:
        line = c.keyword.empty() ? "NOHELP " + c.path + " (" + c.className + ")" : c.path + ":" + c.keyword;
        break;
    case HelpGroup::MayHaveHelp:
        if (!c.keyword.empty())
            line = c.path + ":" + c.keyword;
        break;
    case HelpGroup::Other:
        line = "WHATIS " + c.path + " (" + c.className + ")\n";
        break;
    }
    // The cut is to 9998 bytes, and it also applies to the "WHATIS" line with its trailing
    // newline.
    if (line.size() > MAX_LINE_LENGTH)
        line.resize(MAX_LINE_LENGTH);
    return line;
}

std::string HelpCoverageKeyword(const std::string &line)
{
    const std::size_t colon = line.find(':');
    return colon == std::string::npos ? std::string() : line.substr(colon + 1);
}
