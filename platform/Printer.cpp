#include "platform/Printer.h"

#include <QPageLayout>
#include <QPrinter>

QPrinter &ThePrinter()
{
    // Lives until the process ends: windows may print until the very end.
    static QPrinter *printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}

void SetPrinterOrientation(bool landscape)
{
    // A printer that refuses the orientation keeps its own: nothing to report.
    ThePrinter().setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}
