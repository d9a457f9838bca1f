// Every menu of every window, the menu bars and the pop-up menus included,
// gives each of its items an access key of its own: two items that share one
// within a menu make Alt and the letter choose neither (Qt only moves between
// them), so a planner who types the underlined letter gets nothing done.
// Menus are filled as when they open, so that their generated items are
// among them; hidden items (never shown, or shown in another state in place
// of an item that is shown now) take no key from the others.
#include "app/Screen.h"
#include "basics/SelectionState.h"
#include "basics/Settings.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The access key of a caption as Qt reads it: the character behind the
// first "&" that is not "&&"; none when there is no such "&".
QChar AccessKeyOf(const QString &caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&')
            continue;
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        return caption[i + 1].toLower();
    }
    return {};
}

TEST(MenuAccessKeys, TheCaptionsKeyIsTheLetterBehindASingleAmpersand)
{
    EXPECT_EQ(AccessKeyOf("&File"), QChar('f'));
    EXPECT_EQ(AccessKeyOf("Edit field &selection"), QChar('s'));
    EXPECT_EQ(AccessKeyOf("P&assing speed"), QChar('a'));
    EXPECT_EQ(AccessKeyOf("Save && &close"), QChar('c'));
    EXPECT_TRUE(AccessKeyOf("Plain").isNull());
    EXPECT_TRUE(AccessKeyOf("Ends in &").isNull());
}

class MenuAccessKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSettings();
        ResetSelectionState();
        CreateForms({"quelbar", "ShowTestMenu"});
    }
    void TearDown() override
    {
        DestroyForms();
        ResetSelectionState();
        ResetSettings();
    }
};

// The items of one menu (or menu bar) that share an access key, as a text
// naming them; "" when every key is its own.
std::string SharedKeys(const QString &where, const QList<QAction *> &items)
{
    std::map<QChar, QString> first;
    std::string shared;
    for (const QAction *item : items) {
        if (item->isSeparator() || !item->isVisible())
            continue;
        const QChar key = AccessKeyOf(item->text());
        if (key.isNull())
            continue;
        const auto [at, added] = first.emplace(key, item->text());
        if (!added)
            shared += (where + ": \"" + at->second + "\" and \"" + item->text() + "\" share '" + key + "'\n")
                          .toStdString();
    }
    return shared;
}

TEST_F(MenuAccessKeysTest, NoTwoItemsOfAMenuShareAnAccessKey)
{
    int menus = 0;
    std::string shared;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const QString name = window->objectName().isEmpty() ? window->metaObject()->className() : window->objectName();
        for (QMenuBar *bar : window->findChildren<QMenuBar *>())
            shared += SharedKeys(name + " menu bar", bar->actions());
        for (QMenu *menu : window->findChildren<QMenu *>()) {
            emit menu->aboutToShow(); // as when it opens: generated items and captions
            ++menus;
            const QString title = menu->title().isEmpty() ? menu->objectName() : menu->title();
            shared += SharedKeys(name + " > " + title, menu->actions());
        }
    }
    EXPECT_GT(menus, 50);
    EXPECT_EQ(shared, "");
}

} // namespace
