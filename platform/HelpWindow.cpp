/*
 * Shows help pages in one browser window, made on first use and reused for later topics. A topic
 * fails when its name is not valid or its page file is absent.
 */
#include "platform/HelpWindow.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>

QtHelpViewer::~QtHelpViewer()
{
    Close();
}

bool QtHelpViewer::DisplayTopic(const std::string &topic)
{
    if (!IsValidHelpTopic(topic))
        return false;
    const QString file = QString::fromStdString(HelpPageFile(HelpDirectory, topic).string());
    if (!QFileInfo(file).isFile())
        return false;
    if (!browser_) {
        browser_ = new QTextBrowser;
        browser_->setObjectName("HelpBrowser");
        browser_->setWindowTitle("Quelbar Help");
        // Closing the help window does not end the program, even when it is the last one open.
        browser_->setAttribute(Qt::WA_QuitOnClose, false);
        browser_->setOpenExternalLinks(true);
        browser_->resize(640, 520);
    }
    browser_->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    browser_->show();
    browser_->raise();
    browser_->activateWindow();
    return true;
}

void QtHelpViewer::Close()
{
    delete browser_.data();
}
