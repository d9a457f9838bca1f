// Every help context that a window, menu, menu item or control of the
// program carries has its page in the help folder, so that F1 never ends in
// the message that a topic is missing.
#include "app/Screen.h"
#include "basics/Help.h"
#include "basics/SelectionState.h"
#include "basics/Settings.h"
#include "platform/HelpTags.h"

#include <QAction>
#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

// The help folder of the sources, which the build copies beside the program.
std::filesystem::path SourceHelpDirectory()
{
    return std::filesystem::path(QT_TESTCASE_SOURCEDIR).parent_path() / "help";
}

class HelpPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSettings();
        ResetSelectionState();
        CreateForms({"quelbar"});
    }
    void TearDown() override
    {
        DestroyForms();
        ResetSelectionState();
        ResetSettings();
    }
};

TEST_F(HelpPagesTest, EveryHelpContextHasAPage)
{
    std::set<int> contexts;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (const int context = HelpContextOf(window))
            contexts.insert(context);
        for (QObject *child : window->findChildren<QObject *>())
            if (const int context = HelpContextOf(child))
                contexts.insert(context);
    }
    // The graph windows' File menu and the passing-moments, deviations and
    // partitioning windows' menus are among them.
    for (int context : {110, 720, 740, 745, 900, 920, 530, 540, 560, 580})
        EXPECT_TRUE(contexts.count(context)) << context;
    for (int context : contexts) {
        const std::filesystem::path page = HelpPageFile(SourceHelpDirectory(), HelpTopicOfContext(context));
        std::ifstream in(page);
        if (!in) {
            ADD_FAILURE() << "no page " << page;
            continue;
        }
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("<h1>"), std::string::npos) << page;
    }
}

// The analysis windows whose tabs and table have a topic of their own carry
// its number, as their menus do.
TEST_F(HelpPagesTest, TabsAndTablesCarryTheirWindowsHelpContexts)
{
    struct Case {
        QWidget *window;
        int windowContext;
        int tabs;
        int table;
    };
    for (const Case &c : {Case{FormRegularity, 1200, 1201, 1202}, Case{FormRegDay, 1300, 1301, 1302},
                          Case{FormPassengers, 1400, 1401, 1402}}) {
        ASSERT_NE(c.window, nullptr);
        SCOPED_TRACE(c.window->objectName().toStdString());
        EXPECT_EQ(HelpContextOf(c.window), c.windowContext);
        EXPECT_EQ(HelpContextOf(c.window->findChild<QObject *>("TabControl")), c.tabs);
        EXPECT_EQ(HelpContextOf(c.window->findChild<QObject *>("StringGrid")), c.table);
    }
}

// F1 in any window, over a control that carries no help of its own, finds
// the window's page, whether the window names it by a keyword or only by a
// help context number; and Help > Contents links every such page.
TEST_F(HelpPagesTest, EveryWindowLeadsF1ToAPageThatTheContentsList)
{
    std::ifstream in(HelpPageFile(SourceHelpDirectory(), HELP_CONTENTS_TOPIC));
    ASSERT_TRUE(in);
    const std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int windows = 0;
    for (QWidget *window : ScreenForms()) {
        if (!IsBuiltForm(window))
            continue;
        ++windows;
        SCOPED_TRACE(window->objectName().toStdString() + " " + window->metaObject()->className());
        QString keyword;
        int context = 0;
        if (!HelpRequestOf(window, keyword, context)) {
            ADD_FAILURE() << "no topic at all";
            continue;
        }
        const std::string topic =
            keyword.isEmpty() ? HelpTopicOfContext(context) : HelpTopicOfKeyword(keyword.toStdString());
        EXPECT_TRUE(std::filesystem::exists(HelpPageFile(SourceHelpDirectory(), topic))) << topic;
        EXPECT_NE(contents.find("href=\"" + topic + ".html\""), std::string::npos) << topic;
    }
    EXPECT_GT(windows, 30);
}

} // namespace
