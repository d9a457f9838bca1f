// The program's help viewer: a window with a text browser that shows
// "<topic>.html" from HelpDirectory (the help folder beside the program).
// Links between pages stay inside the window. A topic without a page, or a
// topic name that is not a plain name, is reported as missing.
#pragma once

#include "basics/Help.h"

#include <QPointer>
#include <QTextBrowser>

class QtHelpViewer : public HelpViewer {
public:
    ~QtHelpViewer() override;

    bool DisplayTopic(const std::string &topic) override;
    void Close() override;

    // The browser of the help window; null until a topic was shown.
    QTextBrowser *Browser() const { return browser_.data(); }

private:
    QPointer<QTextBrowser> browser_;
};
