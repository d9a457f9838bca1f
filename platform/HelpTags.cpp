/*
 * Keeps help tags as dynamic properties on Qt objects, where an empty keyword or a context of 0
 * means none. HelpRequestOf resolves F1 from a menu's highlighted item, or up a widget's parents.
 * InheritHelpTags fills in the untagged pieces of a built window, so that this lookup finds
 * something.
 */
#include "platform/HelpTags.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QVariant>
#include <QWidget>

void SetHelpKeyword(QObject *control, const char *keyword)
{
    control->setProperty("HelpKeyword", QString::fromLatin1(keyword));
}

void SetHelpContext(QObject *item, int context)
{
    item->setProperty("HelpContext", context);
}

QString HelpKeywordOf(const QObject *control)
{
    return control ? control->property("HelpKeyword").toString() : QString();
}

int HelpContextOf(const QObject *item)
{
    return item ? item->property("HelpContext").toInt() : 0;
}

bool HelpRequestOf(QWidget *target, QString &keyword, int &context)
{
    // Both outputs are cleared first, so a false return leaves them empty and 0.
    keyword.clear();
    context = 0;
    QAction *active = nullptr;
    if (auto *menu = qobject_cast<QMenu *>(target)) {
        active = menu->activeAction();
        // For a menu the order is highlighted item, the menu, then the action that opens it; a
        // menu never falls through to the parent walk.
        context = HelpContextOf(active);
        if (context == 0)
            context = HelpContextOf(menu);
        if (context == 0)
            context = HelpContextOf(menu->menuAction());
        return context != 0;
    }
    if (auto *bar = qobject_cast<QMenuBar *>(target)) {
        active = bar->activeAction();
        context = HelpContextOf(active);
        // On a bar the highlighted entry's own menu is tried next; failing that, the parent walk
        // below still starts at the bar.
        if (context == 0 && active && active->menu())
            context = HelpContextOf(active->menu());
        if (context != 0)
            return true;
    }
    for (QWidget *widget = target; widget; widget = widget->parentWidget()) {
        // At each level a keyword wins over a context, and the nearest tagged widget wins over its
        // parents.
        keyword = HelpKeywordOf(widget);
        if (!keyword.isEmpty())
            return true;
        context = HelpContextOf(widget);
        if (context != 0)
            return true;
    }
    return false;
}

namespace {

int MenuContext(const QMenu *menu)
{
    const int own = HelpContextOf(menu);
    return own != 0 ? own : HelpContextOf(menu->menuAction());
}

} // namespace

void InheritHelpTags(QWidget *window)
{
    // Menus: a menu without a context takes the window's; its items, and
    // submenus in turn, take the menu's. Repeated until nothing changes,
    // since a submenu may be met before the menu that holds it.
    const QList<QMenu *> menus = window->findChildren<QMenu *>();
    // Each pass only sets contexts that were 0 to nonzero values, so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        for (QMenu *menu : menus) {
            int context = MenuContext(menu);
            if (context == 0) {
                context = HelpContextOf(window);
                if (context == 0)
                    continue;
                SetHelpContext(menu, context);
                changed = true;
            }
            // The opening action is tagged too, which the menu-bar path of HelpRequestOf reads.
            if (HelpContextOf(menu->menuAction()) == 0) {
                SetHelpContext(menu->menuAction(), context);
                changed = true;
            }
            for (QAction *item : menu->actions()) {
                if (HelpContextOf(item) == 0 && !item->isSeparator()) {
                    SetHelpContext(item, context);
                    changed = true;
                }
            }
        }
    }
    // Controls: the keyword of the nearest parent that has one, as F1 finds it.
    for (QWidget *control : window->findChildren<QWidget *>()) {
        // Controls that already have a tag keep it, and separate windows are skipped.
        if (!HelpKeywordOf(control).isEmpty() || HelpContextOf(control) != 0 || control->isWindow())
            continue;
        // The walk ends at a window, the target included, so no keyword from above the window is
        // taken.
        for (QWidget *parent = control->parentWidget(); parent && parent != window->parentWidget();
             parent = parent->parentWidget()) {
            const QString keyword = HelpKeywordOf(parent);
            if (!keyword.isEmpty()) {
                control->setProperty("HelpKeyword", keyword);
                break;
            }
            if (parent->isWindow())
                break;
        }
    }
}
