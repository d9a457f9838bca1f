/*
 * Hands out the installed link, or a static do-nothing link while none is installed.
 */
#include "graphs/MainWindowLink.h"

namespace {

MainWindowLink unlinked;
MainWindowLink *installed = nullptr;

} // namespace

MainWindowLink &MainWindow()
{
    return installed ? *installed : unlinked;
}

void SetMainWindowLink(MainWindowLink *link)
{
    installed = link;
}
