// The services every graph and table window shares, beside the hidden
// window TFormGraphs (FormGraphs) that owns their dialogs: saving a graph as
// a bitmap or a table as a text file, printer setup, printing a graph on one
// page or a table over pages, and moving the main window to the day, trip and
// stop of a table cell (through graphs/MainWindowLink.h). The table file and
// the page arithmetic are in graphs/TableOutput.h.
#pragma once

#include "graphs/Canvas.h"
#include "graphs/Collector.h"
#include "graphs/TableGrid.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <string>

class QFileDialog;
class QPageSetupDialog;
class QPrintDialog;
class QPrinter;
class TStringGrid;

// The picture a graph window draws on (its ImageGraph): a bitmap shown at its
// own size.
class TGraphImage : public QWidget {
    Q_OBJECT
public:
    explicit TGraphImage(QWidget *parent = nullptr);
    QImage &Picture() { return picture_; }
    const QImage &Picture() const { return picture_; }
    // A new bitmap of the given size, white.
    void SetPictureSize(int width, int height);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage picture_;
};

// A window's drawing function (its DrawImage): draws the whole graph from
// (left, top) to (width - rightMargin, height - bottomMargin).
using DrawFunction = std::function<void(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                                        int bottomMargin, int height)>;

class TFormGraphs : public QWidget {
    Q_OBJECT
public:
    explicit TFormGraphs(QWidget *parent = nullptr);

    QFileDialog *SaveDialog = nullptr;
    QPrintDialog *PrintDialog = nullptr;
    QPageSetupDialog *PrintSetupDialog = nullptr;
};

// The program's TFormGraphs (app/Screen.h lists it with the others); null
// until the program made its windows.
extern QWidget *FormGraphs;

// The hidden host of the dialogs, made on first use when the program did not
// make FormGraphs (tests).
TFormGraphs *GraphsHost();

// Saves object (a TGraphImage under graphFileName as a bitmap, a TStringGrid
// under tableFileName as a table file); an empty name asks for one (SaveAs).
// Another object is a program error. True when a file was written.
bool Save(QWidget *object, const std::string &title, const DaysUsed *summary, std::string &graphFileName,
          std::string &tableFileName);
// Asks for the file name (".bmp" for a graph, ".txt" for a table), proposing
// the window's own (its title before its first save), keeps it as the
// window's name and saves.
bool SaveAs(QWidget *object, const std::string &title, const DaysUsed *summary, std::string &graphFileName,
            std::string &tableFileName);
// Asks for the name of a file to save with the shared save dialog: filter
// ("ASCII Text (*.txt)"), the suffix added to a name without one ("txt") and
// the name proposed ("" for none, never the dialog's last, which may be
// another window's). Empty when the user cancels.
std::string AskSaveFileName(const char *filter, const char *suffix, const std::string &proposed);
// Writes a bitmap through a temporary file and a rename; a failure names the
// file and leaves an existing one as it was.
bool SaveBitmap(const QImage &picture, const std::string &fileName);

void PrintSetup();

// Prints object after the print dialog: a TGraphImage through draw on one
// page, a TStringGrid over the pages the user chose (PrintPages). Another
// object is a program error.
void PrintIt(QWidget *object, const std::string &title, const DaysUsed *summary, const DrawFunction &draw,
             const std::string &firstColumnTemplate, const std::string &columnTemplate, int columnGroup,
             const TimeCellFunction &timeCell);
// Prints pages firstPage .. lastPage (limited to the pages there are) of
// grid's table on printer.
void PrintPages(QPrinter &printer, const std::string &pageTitle, const TStringGrid *grid, const DaysUsed *summary,
                const std::string &firstColumnTemplate, const std::string &columnTemplate, int columnGroup,
                const TimeCellFunction &timeCell, int firstPage, int lastPage);

// Moves the main window to the day of dateText ("yyyy/mm/dd..."), the trip
// departing at timeText ("hh:mm:ss", or "" to take trip, a trip number),
// and in its trip grid to column and the row of stop (-1: not given).
// Nothing while a collection runs, nor without a main window.
void SelectCell(const std::string &dateText, const std::string &timeText, int stop, int column, int trip);
