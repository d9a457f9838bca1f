// Quelbar: the program's entry. Creates the application object and every
// window, shows the main window and runs the event loop until it closes.
#include "app/MainScreen.h"
#include "app/MainShell.h"
#include "app/Screen.h"
#include "basics/ShowError.h"
#include "platform/Application.h"
#include "platform/HelpWindow.h"
#include "platform/QtMessageSink.h"

#include <clocale>
#include <exception>

int main(int argc, char **argv)
{
    QuelbarApplication application(argc, argv);
    // Numbers in files are read and written in the C locale, whatever the user's.
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setApplicationName("Quelbar");

    QtMessageSink messageSink;
    SetMessageSink(&messageSink);
    QtHelpViewer helpViewer;
    SetHelpViewer(&helpViewer);

    try {
        CreateForms(QCoreApplication::arguments());
        FormMain->show();
        QApplication::exec();
    } catch (const std::exception &error) {
        ReportEscapedException(error.what());
    }
    // The main window stores the settings when it is destroyed.
    DestroyForms();
    SetHelpViewer(nullptr);
    SetMessageSink(nullptr);
    return 0;
}
