// The data collection window "Collect": the fields of the current field set
// for every selected trip and stop (reports/Collect.h) in a table, in the
// layout of its Layout menu, the trips chosen by the reliability items of its
// View menu and the stop range by the main window's Collect items
// (CollectRange). A value cell leads the main window to its day and trip; the
// table is saved as tab-separated text and printed.
//
// The current field set is the window's: the built-in default until a field
// set file is loaded (Collect > Load field selection). A load that fails
// keeps the field set there was.
#pragma once

#include "graphs/Collector.h"
#include "graphs/GraphWindow.h"
#include "reports/Collect.h"

#include <QMainWindow>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class TStringGrid;

class TFormCollect : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormCollect(QWidget *parent = nullptr);

    // Takes the field set of file as the current one, or the default
    // selection with an empty file name, and says so ("Success"). A file that
    // cannot be read, has another version or names a field that does not
    // exist is reported, and the current field set stays. True when taken.
    bool LoadFieldSet(const std::string &file);
    // The names of the current field set; none before the first load.
    const std::optional<std::vector<std::string>> &FieldSetList() const { return fieldSetList_; }

    CollectOptions Options() const;
    const CollectTable &Collection() const { return *collect_; }

    // The show handler: collects anew (takes the default field set first when
    // there is none).
    void FormShow();
    // Where a value cell leads the main window (SelectCell's arguments): its
    // day as "yyyy/mm/dd", its trip, stop 0 and trip-grid column 3.
    std::optional<CellJump> CellTarget(int col, int row) const;
    void StringGridDataSelectCell(int col, int row);
    void ItemRegraphClick();
    void ItemSaveClick();
    void ItemSaveAsClick();
    // Prints the table over pages after the shared print dialog, which also
    // offers printing to a PDF file.
    void ItemPrintClick();
    void ItemCheckAndReCollectClick(QAction *sender);
    void ItemSetLayoutClick(QAction *sender);
    void ItemCloseClick();

    // ---- Components ----
    QMenu *ItemFile = nullptr, *ItemView = nullptr, *ItemLayout = nullptr;
    QAction *ItemRegraph = nullptr, *ItemSave = nullptr, *ItemSaveAs = nullptr, *ItemPrint = nullptr,
            *ItemClose = nullptr;
    QAction *ItemSelectTripsRegardlessOfTimeReliabilityStatus = nullptr, *ItemSelectTripsWithReliableTimes = nullptr,
            *ItemSelectTripsWithUnreliableTimes = nullptr;
    QAction *ItemSelectTripsRegardlessOfPassengerCountStatus = nullptr,
            *ItemSelectTripsWithoutPassengerCounts = nullptr,
            *ItemSelectTripsWithPassengerCountsRegardlessOfReliability = nullptr,
            *ItemSelectTripsWithReliablePassengerCounts = nullptr,
            *ItemSelectTripsWithUnreliablePassengerCounts = nullptr;
    QAction *ItemOneRowPerStop = nullptr, *ItemOneRowPerTrip = nullptr, *ItemOneColumnPerStop = nullptr,
            *ItemOneColumnPerTrip = nullptr;
    TStringGrid *StringGridData = nullptr;
    QLabel *LabelInfo = nullptr;

    // The remembered file name of Save and Save as (empty at first).
    std::string TableFileName;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Every column as wide as its widest text (the collection's samples).
    void FitColWidths();
    QAction *RadioItem(QMenu *menu, QActionGroup *group, const char *name, const char *caption, bool checked);

    std::optional<std::vector<std::string>> fieldSetList_;
    std::unique_ptr<CollectTable> collect_; // fills StringGridData's table
    // The printout's column widths: the widest text of the label column and
    // of the data columns, each followed by two blanks.
    std::string firstColumnTemplate_ = "00  ", columnTemplate_ = "00  ";
    bool showPending_ = false;
};
