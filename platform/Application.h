// The application object of the program: a QApplication that shows an
// exception escaping an event handler through the message sink and goes on,
// as the program's windows expect of their class library.
#pragma once

#include <QApplication>

#include <functional>

class QuelbarApplication : public QApplication {
    Q_OBJECT
public:
    QuelbarApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

// Runs the delivery of one event; an exception that escapes it is shown
// (ReportEscapedException) and the event counts as not handled.
bool DeliverGuarded(const std::function<bool()> &deliver);
