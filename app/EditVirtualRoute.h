// The virtual-route editor "Edit Virtual Route": makes a new virtual route
// (through the dialog TFormVirtualBasics, written at once) or opens one, and
// edits its own stops in the stop grid and its member routes below it.
//
// The stop grid's columns 0 to 6 are the virtual route's stops; columns 7 to
// 13 show, read-only, the member stop that the selected member maps onto each
// of them. The member half (EditVirtualRouteMembers.cpp) keeps one base file
// of the selected member open (MHandle) for its stop list.
//
// Every rule without widgets is in VirtualRouteEdit.h. The main window sets
// VirtualRouteFile (empty for a new route) and shows the editor modally; it
// ends with OK (Close, or the answers that let it close) or Cancel (no route
// could be opened or made).
#pragma once

#include "app/VirtualRouteEdit.h"
#include "dbfiles/qdb.h"

#include <QDialog>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;

class TFormEditVirtualRoute : public QDialog {
    Q_OBJECT
public:
    explicit TFormEditVirtualRoute(QWidget *parent = nullptr);
    ~TFormEditVirtualRoute() override;

    // ---- Editor state ----
    // The file to open; empty means create a new route; after a creation it
    // holds the new file's name.
    std::string VirtualRouteFile;
    Qdb_handle VHandle = nullptr; // the virtual route being edited
    Qdb_handle MHandle = nullptr; // one base file of the selected member
    int CurrentMember = -1;       // selected member, -1 when none
    bool RouteModified = false;   // there is unsaved work

    // Asks for a member's base file; "" when cancelled. Runs the open
    // dialog; tests replace it.
    std::function<std::string()> AskMemberBaseFile;

    // ---- Stops (EditVirtualRoute.cpp) ----
    // Makes or opens the route and fills the window (on every show).
    void FormShow();
    // Reads every stop row, applies them and writes the file. True when written.
    bool ItemSaveClick();
    void ItemCloseClick();
    void BitBtnCopyStopNamesClick();
    void BitBtnCopyStopDistancesClick();
    void BitBtnCopyStopLocationsClick();
    // The rows of the stop grid as edited, for the Qt-free rules.
    std::vector<StopRowInput> GridRows() const;

    // ---- Members (EditVirtualRouteMembers.cpp) ----
    void FillMemberList();
    // Selects the member under the list's selection; sender is the control
    // that asked (the Cancel button shows the stored values without a question).
    void ListBoxLineRouteChange(QObject *sender);
    // Checks the member fields; with commit, writes them to the member.
    bool UpdateMember(bool commit);
    // Limits the three up-downs and refills columns 7 to 13.
    void ShowMemberStops();
    // Asks before pending member edits are lost; true when the caller may go on.
    bool AskSaveMember(QObject *sender);
    void BitBtnAddClick();
    void BitBtnDeleteMemberClick();
    void BitBtnUpdateClick();
    void BitBtnCancelClick();
    void EditEarliestDateChange();
    void CheckBoxDayClick();
    void UpDownClick();
    // The member's section as the up-downs show it.
    MemberSection SectionShown() const;

    // ---- Components ----
    QMenuBar *MainMenu = nullptr;
    QMenu *ItemFile = nullptr;
    QAction *ItemSave = nullptr, *ItemClose = nullptr;
    QTableWidget *StringGridStops = nullptr;
    QPushButton *BitBtnSaveChanges = nullptr;
    QPushButton *BitBtnCopyStopNames = nullptr, *BitBtnCopyStopDistances = nullptr,
                *BitBtnCopyStopLocations = nullptr;
    QGroupBox *GroupBoxMembers = nullptr; // "Member routes of virtual line ..."
    QListWidget *ListBoxLineRoute = nullptr;
    QPushButton *BitBtnAdd = nullptr, *BitBtnDeleteMember = nullptr;
    QGroupBox *GroupBoxCurrentMember = nullptr;
    QLineEdit *EditEarliestDate = nullptr, *EditLatestDate = nullptr;
    QLineEdit *EditEarliestTime = nullptr, *EditLatestTime = nullptr;
    std::array<QCheckBox *, 7> CheckBoxDay{}; // Monday .. Sunday
    // The up-downs show stop numbers from 1 (From, Until) and the offset.
    QSpinBox *UpDownFrom = nullptr, *UpDownUntil = nullptr, *UpDownOffset = nullptr;
    QPushButton *BitBtnUpdate = nullptr, *BitBtnCancel = nullptr;

    // Grid columns.
    static constexpr int MEMBER_COLUMN = STOP_COLUMNS; // first of the member's columns
    static constexpr int GRID_COLUMNS = 2 * STOP_COLUMNS;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ReleaseHandles();
    void ReleaseMember();
    // Columns 0 to 6 of every row from VHandle; nothing counts as edited,
    // unless newRoute: then every shown value (the defaults) is to be saved.
    void FillStops(bool newRoute = false);
    // Widens the columns to their headings and texts.
    void FitColumns();
    // Puts rows (after a copy) back into the grid and keeps their edit marks.
    void SetGridRows(const std::vector<StopRowInput> &rows);
    void StopCellChanged(QTableWidgetItem *item);
    void EnableCopyButtons();
    // Loads one base file of the current member into MHandle, with a message
    // when its directory cannot be read or none of its files loads.
    void LoadMember();
    void BuildMemberGroup();

    // Edits of each stop row (the cells hold the text).
    struct RowEdit {
        std::optional<StopCells> shown; // the texts filled in (none: a new route's defaults)
        bool geoEdited = false, xyrEdited = false;
        std::optional<std::array<double, 2>> geoCopied;
        std::optional<std::array<float, 3>> xyrCopied;
    };
    std::vector<RowEdit> rowEdits_;
    bool filling_ = false; // the grid is being filled by the program
};
