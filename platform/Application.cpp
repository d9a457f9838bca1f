/*
 * Routes every event through DeliverGuarded, so an exception escaping a handler is reported and
 * the event counts as unhandled.
 */
#include "platform/Application.h"

#include "basics/ShowError.h"

#include <exception>

QuelbarApplication::QuelbarApplication(int &argc, char **argv) : QApplication(argc, argv)
{
}

bool QuelbarApplication::notify(QObject *receiver, QEvent *event)
{
    return DeliverGuarded([&] { return QApplication::notify(receiver, event); });
}

bool DeliverGuarded(const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (const std::exception &error) {
        ReportEscapedException(error.what());
    } catch (...) {
        ReportEscapedException(nullptr);
    }
    // Reached only after an exception was caught and reported.
    return false;
}
