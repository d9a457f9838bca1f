// The virtual-route editor: the window, its stop grid, Save and closing. The
// member half is in EditVirtualRouteMembers.cpp.
#include "app/EditVirtualRoute.h"

#include "app/Screen.h"
#include "app/VirtualBasics.h"
#include "basics/RouteDay.h"
#include "basics/SelectionState.h"
#include "basics/ShowError.h"
#include "platform/HelpTags.h"
#include "platform/TextCodec.h"

#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Help keyword of the editor window.
constexpr const char *WINDOW_KEYWORD = "EVR";
constexpr int HELP_EDIT_VIRTUAL_ROUTE = 47; // the page of the File menu's item

// The grid has GRID_COLUMNS columns, and every column takes its heading and usual width from these
// tables modulo STOP_COLUMNS. The columns from MEMBER_COLUMN on therefore repeat the stop headings
// for the member's side.
constexpr const char *STOP_HEADINGS[STOP_COLUMNS] = {"Stop",     "Name",       "Abbr",     "Co. code",
                                                     "Distance", "Geo coords", "Geo X Y R"};
constexpr int STOP_WIDTHS[STOP_COLUMNS] = {30, 150, 30, 56, 56, 56, 56};
// Byte limits that GridRows applies before a typed name or short name is encoded.
constexpr int NAME_BYTES = 30, SHORT_NAME_BYTES = 2; // what a module keeps
// The coordinate columns, whose edits each row records separately (geoEdited, xyrEdited).
constexpr int GEO_COLUMN = 5, XYR_COLUMN = 6;

QPushButton *NewButton(QWidget *parent, const char *name, const char *caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

// Base-file bytes become display text. GridRows compares a cell's text with this to tell whether
// the user changed the cell.
QString Shown(const std::string &bytes)
{
    return DecodeText(bytes);
}

} // namespace

// Only builds the widgets. The route is opened or created each time the window is shown, in
// FormShow.
TFormEditVirtualRoute::TFormEditVirtualRoute(QWidget *parent) : QDialog(parent)
{
    setWindowTitle("Edit Virtual Route");
    SetHelpKeyword(this, WINDOW_KEYWORD);

    MainMenu = new QMenuBar(this);
    ItemFile = MainMenu->addMenu("&File");
    ItemFile->setObjectName("ItemFile");
    SetHelpContext(ItemFile, HELP_EDIT_VIRTUAL_ROUTE);
    ItemSave = ItemFile->addAction("&Save");
    ItemSave->setObjectName("ItemSave");
    ItemFile->addSeparator();
    ItemClose = ItemFile->addAction("&Close");
    ItemClose->setObjectName("ItemClose");
    // Through a lambda, which drops ItemSaveClick's success result.
    connect(ItemSave, &QAction::triggered, this, [this] { ItemSaveClick(); });
    connect(ItemClose, &QAction::triggered, this, &TFormEditVirtualRoute::ItemCloseClick);

    StringGridStops = new QTableWidget(0, GRID_COLUMNS, this);
    StringGridStops->setObjectName("StringGridStops");
    StringGridStops->verticalHeader()->hide();
    StringGridStops->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any key starts editing the current cell, as well as a double click and the edit key.
    StringGridStops->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::AnyKeyPressed);
    QStringList headings;
    for (int column = 0; column < GRID_COLUMNS; ++column) {
        headings << STOP_HEADINGS[column % STOP_COLUMNS];
        StringGridStops->setColumnWidth(column, STOP_WIDTHS[column % STOP_COLUMNS]);
    }
    StringGridStops->setHorizontalHeaderLabels(headings);
    // itemChanged also fires when the code itself sets a cell, and StopCellChanged filters those
    // out with filling_.
    connect(StringGridStops, &QTableWidget::itemChanged, this, &TFormEditVirtualRoute::StopCellChanged);

    BitBtnSaveChanges = NewButton(this, "BitBtnSaveChanges", "Save changes");
    BitBtnCopyStopNames = NewButton(this, "BitBtnCopyStopNames", "Copy stop names");
    BitBtnCopyStopDistances = NewButton(this, "BitBtnCopyStopDistances", "Copy stop distances");
    BitBtnCopyStopLocations = NewButton(this, "BitBtnCopyStopLocations", "Copy stop locations");
    connect(BitBtnSaveChanges, &QPushButton::clicked, this, [this] { ItemSaveClick(); });
    connect(BitBtnCopyStopNames, &QPushButton::clicked, this, &TFormEditVirtualRoute::BitBtnCopyStopNamesClick);
    connect(BitBtnCopyStopDistances, &QPushButton::clicked, this,
            &TFormEditVirtualRoute::BitBtnCopyStopDistancesClick);
    connect(BitBtnCopyStopLocations, &QPushButton::clicked, this,
            &TFormEditVirtualRoute::BitBtnCopyStopLocationsClick);

    auto *stopButtons = new QHBoxLayout;
    stopButtons->addWidget(BitBtnCopyStopNames);
    stopButtons->addWidget(BitBtnCopyStopDistances);
    stopButtons->addWidget(BitBtnCopyStopLocations);
    stopButtons->addStretch(1);
    stopButtons->addWidget(BitBtnSaveChanges);

    BuildMemberGroup();

    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu);
    layout->addWidget(StringGridStops, 3);
    layout->addLayout(stopButtons);
    layout->addWidget(GroupBoxMembers, 2);
    resize(1000, 700);

    // Asks for a member base file and returns its path as local 8-bit bytes, or "" when cancelled.
    // The dialog starts in the virtual route's directory when the route has a file.
    AskMemberBaseFile = [this]() -> std::string {
        QFileDialog dialog(this, "Select member base file");
        dialog.setObjectName("OpenDialog");
        dialog.setNameFilter("Base files (T????????????????_????_???.qdb)");
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (VHandle)
            if (const char *file = qdb_current_filename(VHandle))
                dialog.setDirectory(QFile::decodeName(std::filesystem::path(file).parent_path().string().c_str()));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return "";
        return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
    };
}

TFormEditVirtualRoute::~TFormEditVirtualRoute()
{
    ReleaseHandles();
}

// The handle is cleared after closing, so a second call closes nothing.
void TFormEditVirtualRoute::ReleaseMember()
{
    if (MHandle)
        qdb_close(MHandle);
    MHandle = nullptr;
}

void TFormEditVirtualRoute::ReleaseHandles()
{
    // The member is closed before the route.
    ReleaseMember();
    if (VHandle)
        qdb_close(VHandle);
    VHandle = nullptr;
}

void TFormEditVirtualRoute::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show asked for by the program loads the route; restoring the window keeps edits that
    // are not yet saved.
    if (!event->spontaneous())
        FormShow();
}

// Runs on each show and starts from nothing: handles are released and the flags are reset. With no
// VirtualRouteFile it first asks for the new route's basics and creates the route. It then opens
// the route (created or from VirtualRouteFile), fills the stop grid and the member list, and
// selects the first member.
void TFormEditVirtualRoute::FormShow()
{
    RouteModified = false;
    ReleaseHandles();
    CurrentMember = -1;
    BitBtnUpdate->setEnabled(false);
    setWindowTitle("Edit Virtual Route");

    bool created = false;
    if (VirtualRouteFile.empty()) {
        TFormVirtualBasics own;
        // The shared basics dialog when there is one, else a local dialog that lives only for this
        // call.
        TFormVirtualBasics *basics = FormVirtualBasics ? FormVirtualBasics : &own;
        if (ShowModal(basics)) {
            {
                // Blocked so that clearing the grid does not count as an edit of the route.
                const QSignalBlocker blocker(StringGridStops);
                StringGridStops->clearContents();
            }
            const NewVirtualRoute made = CreateVirtualRoute(basics->Input());
            if (!made.route) {
                ShowError(ENVIRONMENT_ERROR, BOX_ICONEXCLAMATION, "TFormEditVirtualRoute::FormShow",
                          "Error creating virtual route: %s", made.message.c_str());
            } else {
                VHandle = made.route;
                created = true;
                // Unsaved or not, the new route is work to keep.
                RouteModified = true;
                // When the save failed, VirtualRouteFile stays empty and the new route exists only
                // in memory until Save succeeds.
                if (made.saved)
                    VirtualRouteFile = qdb_current_filename(VHandle);
                else
                    ShowError(ENVIRONMENT_ERROR, BOX_ICONEXCLAMATION, "TFormEditVirtualRoute::FormShow",
                              "Cannot save virtual route\r\n\r\n%s", made.message.c_str());
            }
        }
    }
    // Reached only when nothing was just created and a file is named. A loaded file that
    // qdb_verify_virtual rejects (non-zero) is closed again.
    if (!VHandle && !VirtualRouteFile.empty()) {
        VHandle = QDB_load_and_sort(VirtualRouteFile.c_str());
        if (VHandle && qdb_verify_virtual(VHandle) != 0) {
            qdb_close(VHandle);
            VHandle = nullptr;
            ShowError(ENVIRONMENT_ERROR, BOX_ICONEXCLAMATION, "TFormEditVirtualRoute::FormShow",
                      "Error opening file \"%s\": %s", VirtualRouteFile.c_str(), "it is not a virtual route");
        } else if (!VHandle) {
            ShowError(ENVIRONMENT_ERROR, BOX_ICONEXCLAMATION, "TFormEditVirtualRoute::FormShow",
                      "Error opening file \"%s\": %s", VirtualRouteFile.c_str(), qdb_error_message);
        }
    }
    if (!VHandle) {
        // Nothing to edit: the editor ends with Cancel once its loop runs.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    const char *line = qdb_line_ID(VHandle);
    const char *route = qdb_route_ID(VHandle);
    // A missing line or route ID shows as an empty string.
    GroupBoxMembers->setTitle("Member routes of virtual line \"" + Shown(line ? line : "") + "\" route \"" +
                              Shown(route ? route : "") + "\"");
    // For a route just created, FillStops keeps no shown texts, so every cell counts as edited on
    // the first Save.
    FillStops(created);
    {
        const QSignalBlocker blocker(ListBoxLineRoute);
        ListBoxLineRoute->clear();
    }
    FillMemberList();
    // The first member is selected without firing the change signal, and ListBoxLineRouteChange is
    // then called exactly once by hand, whether or not a row was selected.
    if (ListBoxLineRoute->count() > 0 && ListBoxLineRoute->currentRow() < 0) {
        const QSignalBlocker blocker(ListBoxLineRoute);
        ListBoxLineRoute->setCurrentRow(0);
    }
    ListBoxLineRouteChange(nullptr);
}

void TFormEditVirtualRoute::FillStops(bool newRoute)
{
    // filling_ is restored, not cleared, so a call nested inside another fill does not end the
    // outer fill early.
    const bool wasFilling = filling_;
    filling_ = true;
    // A negative stop count is treated as no stops.
    const int stops = VHandle ? qdb_nmh(VHandle) : 0;
    StringGridStops->setRowCount(std::max(stops, 0));
    // Every row's edit record is reset with the grid, so rowEdits_ lines up with the grid rows.
    rowEdits_.assign(static_cast<std::size_t>(std::max(stops, 0)), RowEdit{});
    for (int k = 0; k < stops; ++k) {
        const StopCells cells = StopRowText(VHandle, k);
        // shown holds the cell bytes as loaded; for a new route it stays empty.
        if (!newRoute)
            rowEdits_[static_cast<std::size_t>(k)].shown = cells;
        for (int column = 0; column < GRID_COLUMNS; ++column) {
            // Member columns start empty and are filled elsewhere.
            auto *item = new QTableWidgetItem(column < STOP_COLUMNS ? Shown(cells[column]) : QString());
            // The stop number and the member's columns are not the user's to edit.
            if (column == 0)
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            else if (column >= MEMBER_COLUMN)
                item->setFlags(Qt::ItemIsEnabled);
            StringGridStops->setItem(k, column, item);
        }
    }
    filling_ = wasFilling;
    FitColumns();
}

void TFormEditVirtualRoute::FitColumns()
{
    // Never narrower than the usual widths, so that a column does not jump
    // about while its texts are short.
    StringGridStops->resizeColumnsToContents();
    for (int column = 0; column < GRID_COLUMNS; ++column)
        StringGridStops->setColumnWidth(
            column, std::max(StringGridStops->columnWidth(column), STOP_WIDTHS[column % STOP_COLUMNS]));
}

void TFormEditVirtualRoute::StopCellChanged(QTableWidgetItem *item)
{
    // Cells set by the code, and the member's columns, are not user edits.
    if (filling_ || !item || item->column() >= MEMBER_COLUMN)
        return;
    const auto row = static_cast<std::size_t>(item->row());
    if (row < rowEdits_.size()) {
        if (item->column() == GEO_COLUMN) {
            rowEdits_[row].geoEdited = true;
            // A value copied from a member is dropped once the user types in the cell.
            rowEdits_[row].geoCopied.reset(); // typed: the text counts
        } else if (item->column() == XYR_COLUMN) {
            rowEdits_[row].xyrEdited = true;
            rowEdits_[row].xyrCopied.reset();
        }
    }
    RouteModified = true;
}

std::vector<StopRowInput> TFormEditVirtualRoute::GridRows() const
{
    std::vector<StopRowInput> rows;
    // FillStops gives every row of the grid its edits.
    const int count = std::min(StringGridStops->rowCount(), static_cast<int>(rowEdits_.size()));
    for (int k = 0; k < count; ++k) {
        const RowEdit &edit = rowEdits_[static_cast<std::size_t>(k)];
        StopRowInput row;
        row.shown = edit.shown;
        for (int column = 0; column < STOP_COLUMNS; ++column) {
            const QTableWidgetItem *item = StringGridStops->item(k, column);
            QString text = item ? item->text() : QString();
            const auto c = static_cast<std::size_t>(column);
            // An unchanged cell passes on its original bytes, since decoding and encoding again
            // might change bytes that do not decode cleanly.
            if (edit.shown && text == Shown((*edit.shown)[c])) {
                // Untouched: the bytes as filled in, so that it counts as not edited.
                row.cells[c] = (*edit.shown)[c];
                continue;
            }
            // The typed name is cut to what a module keeps: a 40-byte name keeps at most its first
            // 30 bytes.
            if (column == 1)
                text = FitTextToBytes(text, NAME_BYTES);
            else if (column == 2)
                text = FitTextToBytes(text, SHORT_NAME_BYTES);
            row.cells[c] = EncodeText(text);
        }
        row.geoEdited = edit.geoEdited;
        row.xyrEdited = edit.xyrEdited;
        row.geoCopied = edit.geoCopied;
        row.xyrCopied = edit.xyrCopied;
        rows.push_back(std::move(row));
    }
    return rows;
}

void TFormEditVirtualRoute::SetGridRows(const std::vector<StopRowInput> &rows)
{
    const bool wasFilling = filling_;
    filling_ = true;
    // Rows beyond either the input or the grid are ignored.
    for (std::size_t k = 0; k < rows.size() && static_cast<int>(k) < StringGridStops->rowCount(); ++k) {
        const int row = static_cast<int>(k);
        // Column 0, the stop number, is never rewritten.
        for (int column = 1; column < STOP_COLUMNS; ++column) {
            QTableWidgetItem *item = StringGridStops->item(row, column);
            const QString text = Shown(rows[k].cells[static_cast<std::size_t>(column)]);
            // Only changed cells are set; filling_ keeps these changes from counting as user
            // edits.
            if (item && item->text() != text)
                item->setText(text);
        }
        // The copy functions may change the edit and copied values, so these are written back with
        // the texts.
        if (k < rowEdits_.size()) {
            rowEdits_[k].geoEdited = rows[k].geoEdited;
            rowEdits_[k].xyrEdited = rows[k].xyrEdited;
            rowEdits_[k].geoCopied = rows[k].geoCopied;
            rowEdits_[k].xyrCopied = rows[k].xyrCopied;
        }
    }
    filling_ = wasFilling;
    FitColumns();
}

bool TFormEditVirtualRoute::ItemSaveClick()
{
    if (!VHandle)
        return false;
    // Every row is read and checked before any is applied, so one bad cell changes nothing.
    const StopRowsRead read = ReadStopRows(GridRows());
    if (!read.ok) {
        // Nothing is applied: the route in memory and its file stay as they were.
        ShowError(ENVIRONMENT_ERROR, BOX_ICONEXCLAMATION, "TFormEditVirtualRoute::ItemSaveClick", "%s",
                  read.message.c_str());
        return false;
    }
    // The route is saved only when all rows were applied; either failure reports the trip
    // database's message.
    if (ApplyStopRows(VHandle, read.rows) != 0 || qdb_save(VHandle) != 0) {
        ShowError(ENVIRONMENT_ERROR, BOX_ICONEXCLAMATION, "TFormEditVirtualRoute::ItemSaveClick",
                  "Error saving virtual route: %s", qdb_error_message);
        return false;
    }
    RouteModified = false;
    if (const char *file = qdb_current_filename(VHandle))
        VirtualRouteFile = file;
    // The grid shows what is stored now (names cut to their length); the
    // member's pending edits stay pending.
    const bool memberPending = BitBtnUpdate->isEnabled();
    FillStops();
    ShowMemberStops();
    BitBtnUpdate->setEnabled(memberPending && UpdateMember(false));
    return true;
}

void TFormEditVirtualRoute::ItemCloseClick()
{
    // Close goes through done, so it asks about unsaved work as any other closing does.
    done(QDialog::Accepted);
}

void TFormEditVirtualRoute::done(int result)
{
    // The question is asked only for a visible window with a route that has unsaved work. Cancel
    // keeps the window open, and so does Yes when the save fails; No closes without saving.
    if (isVisible() && VHandle && RouteModified) {
        const int answer = AskUser(BOX_YESNOCANCEL | BOX_ICONQUESTION, "You have unsaved work",
                                   "Do you want to save your changes?");
        if (answer == ANSWER_CANCEL)
            return;
        if (answer == ANSWER_YES && !ItemSaveClick())
            return;
    }
    QDialog::done(result);
    // The handles are released on every close, so the next show starts from the file.
    ReleaseHandles();
    CurrentMember = -1;
}

void TFormEditVirtualRoute::BitBtnCopyStopNamesClick()
{
    if (!MHandle || CurrentMember < 0)
        return;
    // The same steps as the other copy buttons: read the grid into rows, copy from the member for
    // the section shown, write the rows back, and mark the route as modified.
    std::vector<StopRowInput> rows = GridRows();
    CopyStopNames(rows, MHandle, SectionShown());
    SetGridRows(rows);
    RouteModified = true;
}

void TFormEditVirtualRoute::BitBtnCopyStopDistancesClick()
{
    if (!MHandle || CurrentMember < 0)
        return;
    std::vector<StopRowInput> rows = GridRows();
    std::string message;
    // On failure the message is shown and the grid is left as it was.
    if (!CopyStopDistances(rows, MHandle, SectionShown(), message)) {
        ShowError(ENVIRONMENT_ERROR, BOX_ICONEXCLAMATION, "TFormEditVirtualRoute::BitBtnCopyStopDistancesClick",
                  "%s", message.c_str());
        return;
    }
    SetGridRows(rows);
    RouteModified = true;
}

void TFormEditVirtualRoute::BitBtnCopyStopLocationsClick()
{
    if (!MHandle || CurrentMember < 0)
        return;
    std::vector<StopRowInput> rows = GridRows();
    CopyStopLocations(rows, MHandle, SectionShown());
    SetGridRows(rows);
    RouteModified = true;
}

void TFormEditVirtualRoute::EnableCopyButtons()
{
    // The copy buttons need both a selected member and its open base file.
    const bool enabled = CurrentMember >= 0 && MHandle;
    BitBtnCopyStopNames->setEnabled(enabled);
    BitBtnCopyStopDistances->setEnabled(enabled);
    BitBtnCopyStopLocations->setEnabled(enabled);
}
