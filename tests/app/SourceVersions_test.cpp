/*
 * Tests two reporting helpers: build-revision strings and help-coverage lines. SplitSourceId
 * breaks a "$Id: ...$" string into file and version cells. SourceIdOf looks up a unit's string by
 * its path and falls back to a fixed placeholder for unknown units. RevisionHint joins a unit's
 * .cpp and .h strings, and SourceDetailsRows and SourceDetailsText turn such hints into ordered
 * rows and tab-separated text. HelpCoverageLine renders one report line per component, depending
 * on its group, and HelpCoverageKeyword takes the keyword part back out of such a line.
 */
#include "app/HelpCoverage.h"
#include "app/SourceVersions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The file cell holds the file name only, and the version cell holds what follows it without the
// trailing author word and "$". When neither follows, as in "$Id: x.cpp 3", the rest is the
// version as it stands. An id with no blank after the file name gives two empty cells, as an empty
// id does.
TEST(SourceVersions, AnIdSplitsIntoFileAndVersionWithoutAuthor)
{
    struct Case {
        const char *id, *file, *version;
    } cases[] = {
        {"$Id: MainScreen.cpp 12 2012/06/20 10:00:00 someone $", "MainScreen.cpp", "12 2012/06/20 10:00:00"},
        {"$Id: a.h 1 2026/12/14 14:28:55 Seed98a65f6amaintainers $", "a.h", "1 2026/12/14 14:28:55"},
        {"$Id: NoBlankAtAll", "", ""},
        {"$Id: x.cpp 3", "x.cpp", "3"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        const SourceIdCells cells = SplitSourceId(c.id);
        // Streaming the id into the failure message names the case that failed, since the cases
        // run in one loop.
        EXPECT_EQ(cells.file, c.file) << c.id;
        EXPECT_EQ(cells.version, c.version) << c.id;
    }
}

TEST(SourceVersions, EveryUnitOfTheBuildHasItsRevisionString)
{
    // A positive count shows the build's unit table has entries, so the lookups below test real
    // strings and not only the fallback.
    ASSERT_GT(SOURCE_UNIT_ID_COUNT, 0u);
    // The key is the unit's path with its directory, while the id holds the bare file name.
    const std::string id = SourceIdOf("app/SourceVersions.cpp");
    // rfind with position 0 returning 0 is a starts-with check.
    EXPECT_EQ(id.rfind("$Id: SourceVersions.cpp ", 0), 0u) << id;
    EXPECT_EQ(id.substr(id.size() - 2), " $");
    // An unknown unit still gets a complete id: its bare file name, version 0, an all-zero time
    // and the author "unknown".
    EXPECT_EQ(SourceIdOf("app/NoSuchUnit.cpp"), "$Id: NoSuchUnit.cpp 0 0000/00/00 00:00:00 unknown $");
    // RevisionHint takes the path without an extension and joins the .cpp id, then the .h id, with
    // CR LF and a tab.
    EXPECT_EQ(RevisionHint("app/SourceVersions"),
              SourceIdOf("app/SourceVersions.cpp") + "\r\n\t" + SourceIdOf("app/SourceVersions.h"));
}

TEST(SourceVersions, DetailsListTheMainUnitThenUnitsWithoutWindowThenWindows)
{
    const std::string windowHint = RevisionHint("app/MainScreen");
    // Three hints: an empty one, which yields no row, a window's two-id hint, and a hint holding a
    // single id.
    const std::vector<SourceDetailsRow> rows = SourceDetailsRows({"", windowHint, "$Id: Single.cpp 2 d t a $"});
    ASSERT_GE(rows.size(), 3u);
    // The main unit comes first, with an empty header cell.
    EXPECT_EQ(rows.front().source.file, "main.cpp");
    EXPECT_EQ(rows.front().header.file, "");
    // The window hints follow the units without a window, in the order given, one row per hint.
    // The two-id hint fills both the source and the header cell.
    EXPECT_EQ(rows[rows.size() - 2].source.file, "MainScreen.cpp");
    EXPECT_EQ(rows[rows.size() - 2].header.file, "MainScreen.h");
    // A hint with one id fills only the source cell.
    EXPECT_EQ(rows.back().source.file, "Single.cpp");
    EXPECT_EQ(rows.back().header.file, "");
    // A window's unit is not listed again among the units without a window;
    // a unit without one has its source and header in one row.
    int mainScreenRows = 0;
    // qdb is a unit without a window, so its .cpp and .h must meet in a single row.
    bool qdbInOneRow = false;
    for (const SourceDetailsRow &row : rows) {
        // The bool adds 0 or 1 to the count.
        mainScreenRows += row.source.file == "MainScreen.cpp";
        qdbInOneRow = qdbInOneRow || (row.source.file == "qdb.cpp" && row.header.file == "qdb.h");
    }
    EXPECT_EQ(mainScreenRows, 1);
    EXPECT_TRUE(qdbInOneRow);

    // Each row becomes source file, version, header file and version, joined by tabs and ended by
    // CR LF. An empty header leaves two empty fields, hence "\t\t\r\n" after b.cpp.
    const std::string text = SourceDetailsText({{{"a.cpp", "1 d t"}, {"a.h", "2 d t"}}, {{"b.cpp", "3 d t"}, {}}});
    EXPECT_EQ(text, "a.cpp\t1 d t\ta.h\t2 d t\r\nb.cpp\t3 d t\t\t\r\n");
}

// Builds a component under the fixed path "Quelbar/FormX/". Menu items get class QAction and all
// others QPushButton, and menuIndex is always 2. The path uses HelpComponentName, which turns an
// empty name into "<<NONAME>>", as the last case below shows.
HelpComponent Component(HelpGroup group, const std::string &name, const std::string &keyword = "",
                        int context = 0, const std::string &caption = "")
{
    HelpComponent c;
    c.path = "Quelbar/FormX/" + HelpComponentName(name);
    c.className = group == HelpGroup::MenuItem ? "QAction" : "QPushButton";
    c.group = group;
    c.name = name;
    c.keyword = keyword;
    c.helpContext = context;
    c.caption = caption;
    c.menuIndex = 2;
    return c;
}

// Must-have components without a keyword give a NOHELP line with their class. Any component with a
// keyword gives "path:keyword". Labels without one, hidden or unnamed menu items, never-listed
// components and windows give no line. A menu item with a help context of 5 gets the keyword
// "MenuItem5". An unknown kind gives a WHATIS line ending in a newline.
TEST(HelpCoverage, LinesByKindOfComponent)
{
    struct Case {
        const char *what;
        HelpComponent component;
        const char *line;
    } cases[] = {
        {"button without keyword", Component(HelpGroup::MustHaveHelp, "ButtonA"),
         "NOHELP Quelbar/FormX/ButtonA (QPushButton)"},
        {"button with keyword", Component(HelpGroup::MustHaveHelp, "ButtonA", "K"), "Quelbar/FormX/ButtonA:K"},
        {"label without keyword", Component(HelpGroup::MayHaveHelp, "Label1"), ""},
        {"label with keyword", Component(HelpGroup::MayHaveHelp, "Label1", "K"), "Quelbar/FormX/Label1:K"},
        {"menu item N12", Component(HelpGroup::MenuItem, "N12"), ""},
        {"menu item N123", Component(HelpGroup::MenuItem, "N123", "", 0, "&Go"),
         "NOHELP Quelbar/FormX/N123 (type: QAction, caption \"&Go\", name: \"N123\", menuindex 2)"},
        {"INVISIBLE item", Component(HelpGroup::MenuItem, "ItemHidden", "", 0, "INVISIBLE"), ""},
        {"item without name", Component(HelpGroup::MenuItem, ""), ""},
        {"N1 with context", Component(HelpGroup::MenuItem, "N1", "", 5), "Quelbar/FormX/N1:MenuItem5"},
        {"never listed", Component(HelpGroup::NeverListed, "SaveDialog"), ""},
        {"window", Component(HelpGroup::Window, "FormY"), ""},
        {"unknown kind", Component(HelpGroup::Other, ""), "WHATIS Quelbar/FormX/<<NONAME>> (QPushButton)\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HelpCoverageLine(c.component), c.line) << c.what;

    // The keyword is the text after the colon. A line with no colon, such as a WHATIS line, gives
    // an empty keyword.
    EXPECT_EQ(HelpCoverageKeyword("Quelbar/FormX/N1:MenuItem5"), "MenuItem5");
    EXPECT_EQ(HelpCoverageKeyword("NOHELP Quelbar/FormX/N123 (type: QAction, caption \"\")"),
              " QAction, caption \"\")");
    EXPECT_EQ(HelpCoverageKeyword("WHATIS x (y)\n"), "");

    // A 20000-character name makes the line longer than the report allows, and HelpCoverageLine
    // cuts it to 9998 characters.
    HelpComponent huge = Component(HelpGroup::MustHaveHelp, std::string(20000, 'n'));
    EXPECT_EQ(HelpCoverageLine(huge).size(), 9998u);
}

} // namespace
