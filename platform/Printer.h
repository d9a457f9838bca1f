// The program's one printer, shared by every window that prints, and the
// two steps every printout takes with it: the print dialog and the start of
// the print job.
#pragma once

class QPainter;
class QPrintDialog;
class QPrinter;

QPrinter &ThePrinter();

// Gives the printer the orientation of the setting at once.
void SetPrinterOrientation(bool landscape);

// Runs a print dialog over pages 1 .. lastPage, with a page range to choose
// when pageRange is set; true when the user chose to print. Printing
// to a PDF file is always offered, so that a machine without a printer can
// print as well.
bool RunPrintDialog(QPrintDialog *dialog, bool pageRange, int lastPage);

// Starts the print job on painter; when the printer refuses, a message
// names the printer or the file and the caller prints nothing.
bool BeginPrinting(QPainter &painter, QPrinter &printer, const char *where);
