// How windows tie their controls to help topics: a control carries a help
// keyword (property "HelpKeyword"), a menu item, menu or window a help
// context number (property "HelpContext"). F1 asks for the topic of the
// focused control or of the highlighted menu item (TFormMain::FormHelp).
#pragma once

#include <QString>

class QObject;
class QWidget;

void SetHelpKeyword(QObject *control, const char *keyword);
void SetHelpContext(QObject *item, int context);
QString HelpKeywordOf(const QObject *control); // "" when none
int HelpContextOf(const QObject *item);        // 0 when none

// The help request of a target of F1: for a menu (or menu bar) its
// highlighted item, else the menu itself; for a control the first of it and
// its parents that carries a keyword or a context. False when none does.
bool HelpRequestOf(QWidget *target, QString &keyword, int &context);

// Completes a built window's help: a menu without a context takes the
// window's, a menu item without one its menu's, and a control without a
// keyword the keyword of its nearest parent that has one. F1 leads them to
// the topic of their surroundings, which is where it would look anyway, and
// the help tester sees that they lead somewhere.
void InheritHelpTags(QWidget *window);
