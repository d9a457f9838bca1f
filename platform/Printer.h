// The program's one printer, shared by every window that prints.
#pragma once

class QPrinter;

QPrinter &ThePrinter();

// Gives the printer the orientation of the setting at once.
void SetPrinterOrientation(bool landscape);
