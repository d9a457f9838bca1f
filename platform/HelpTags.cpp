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
    keyword.clear();
    context = 0;
    QAction *active = nullptr;
    if (auto *menu = qobject_cast<QMenu *>(target)) {
        active = menu->activeAction();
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
        if (context == 0 && active && active->menu())
            context = HelpContextOf(active->menu());
        if (context != 0)
            return true;
    }
    for (QWidget *widget = target; widget; widget = widget->parentWidget()) {
        keyword = HelpKeywordOf(widget);
        if (!keyword.isEmpty())
            return true;
        context = HelpContextOf(widget);
        if (context != 0)
            return true;
    }
    return false;
}
