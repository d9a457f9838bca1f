// The hourglass while the program works (reading directories, collecting,
// drawing): shown for the object's lifetime over every window. Nested ones
// stack, and a message box shown meanwhile gets the ordinary arrow back
// (ArrowCursorWhileAsking), so that a question never looks busy.
#pragma once

#include <QCursor>
#include <QGuiApplication>

class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// The ordinary arrow for the object's lifetime, over an hourglass if one is shown.
class ArrowCursorWhileAsking {
public:
    ArrowCursorWhileAsking() : busy_(QGuiApplication::overrideCursor() != nullptr)
    {
        if (busy_)
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowCursorWhileAsking()
    {
        if (busy_)
            QGuiApplication::restoreOverrideCursor();
    }
    ArrowCursorWhileAsking(const ArrowCursorWhileAsking &) = delete;
    ArrowCursorWhileAsking &operator=(const ArrowCursorWhileAsking &) = delete;

private:
    bool busy_;
};
