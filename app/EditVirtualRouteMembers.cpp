// The virtual-route editor's member half: the member list, the selected
// member's fields and its mapping onto the route's stops, Add, Delete,
// Update and Cancel. Member changes live in VHandle until Save.
#include "app/EditVirtualRoute.h"

#include "basics/RouteDay.h"
#include "basics/ShowError.h"
#include "basics/TimeText.h"
#include "platform/HelpTags.h"
#include "platform/TextCodec.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Passed as the day-flag array in BitBtnAddClick; its seven entries follow the Monday-to-Sunday
// order of CheckBoxDay.
constexpr int DAY_FLAGS_ALL[7] = {1, 1, 1, 1, 1, 1, 1}; // a new member runs every day
// Used as a new member's latest time, so with earliest time 0 a new member's window runs from
// 00:00:00 to 30:00:00, past midnight.
constexpr int LAST_TIME = 108000;                     // seconds, 30:00:00
// Used as the up-downs' upper bound when a member is first shown, and as the From limit in
// ShowMemberStops while MHandle is null; From then accepts up to 10000 because its shown value is
// the stop index plus one.
constexpr int NO_LIMIT = 9999;                        // an up-down's limit before a member file is known
// Gives each day check box both its caption and its object-name suffix, e.g. CheckBoxMonday; the
// index is the day number stored in the box's Tag property.
constexpr const char *DAY_NAMES[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// Turns a possibly null C string from the database calls into a std::string, giving an empty
// string for null so callers can concatenate or use c_str() without checks.
std::string Text(const char *text)
{
    return text ? std::string(text) : std::string();
}

// Creates a line edit owned by parent, with an object name and a context-help keyword; the caller
// places it in a layout.
QLineEdit *NewEdit(QWidget *parent, const char *name, const char *keyword)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    SetHelpKeyword(edit, keyword);
    return edit;
}

// All three mapping spin boxes share one help keyword; their ranges are set later through
// SetUpDown, so Qt's default range holds until a member is selected.
QSpinBox *NewUpDown(QWidget *parent, const char *name)
{
    auto *upDown = new QSpinBox(parent);
    upDown->setObjectName(name);
    SetHelpKeyword(upDown, "EVR_UpDownMapping");
    return upDown;
}

// The buddy links the label's caption to the spin box it describes.
QLabel *NewLabel(QWidget *parent, const char *name, const char *caption, QWidget *buddy)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    SetHelpKeyword(label, "EVR_UpDownMapping");
    return label;
}

// Sets a spin box's range and position without its change signal.
void SetUpDown(QSpinBox *upDown, int minimum, int maximum, int position)
{
    // Blocking signals keeps setRange and setValue from reaching UpDownClick, which runs
    // ShowMemberStops, which calls SetUpDown again; without it each limit change would re-enter
    // the refresh.
    const QSignalBlocker blocker(upDown);
    // A maximum below the minimum is raised to it, e.g. SetUpDown(box, 2, 1, 5) gives range 2..2
    // and value 2, since setValue clamps into the range.
    upDown->setRange(minimum, std::max(minimum, maximum));
    upDown->setValue(position);
}

} // namespace

// Builds the member group: the list with Add and Delete beside it, and the hidden current-member
// panel with date and time edits, day boxes, mapping up-downs and Update/Cancel; then wires each
// control to its handler. Update and Delete start disabled.
void TFormEditVirtualRoute::BuildMemberGroup()
{
    GroupBoxMembers = new QGroupBox("Member routes:", this);
    GroupBoxMembers->setObjectName("GroupBoxMembers");
    ListBoxLineRoute = new QListWidget(GroupBoxMembers);
    ListBoxLineRoute->setObjectName("ListBoxLineRoute");
    BitBtnAdd = new QPushButton("Add member route ...", GroupBoxMembers);
    BitBtnAdd->setObjectName("BitBtnAdd");
    BitBtnDeleteMember = new QPushButton("Delete member", GroupBoxMembers);
    BitBtnDeleteMember->setObjectName("BitBtnDeleteMember");

    GroupBoxCurrentMember = new QGroupBox(GroupBoxMembers);
    GroupBoxCurrentMember->setObjectName("GroupBoxCurrentMember");
    QWidget *g = GroupBoxCurrentMember;
    EditEarliestDate = NewEdit(g, "EditEarliestDate", "EVR_EditEarliestDate");
    EditLatestDate = NewEdit(g, "EditLatestDate", "EVR_EditLatestDate");
    EditEarliestTime = NewEdit(g, "EditEarliestTime", "EVR_EditTimeRange");
    EditLatestTime = NewEdit(g, "EditLatestTime", "EVR_EditTimeRange");
    for (int day = 0; day < 7; ++day) {
        auto *box = new QCheckBox(DAY_NAMES[day], g);
        box->setObjectName(QString("CheckBox") + DAY_NAMES[day]);
        // Tag holds the day index 0 (Monday) to 6 (Sunday); the handlers read the boxes by array
        // position.
        box->setProperty("Tag", day);
        SetHelpKeyword(box, "EVR_CheckBoxDayOfWeek");
        CheckBoxDay[static_cast<std::size_t>(day)] = box;
        // toggled also fires for program changes, so ListBoxLineRouteChange blocks each box's
        // signals while loading the stored flags.
        connect(box, &QCheckBox::toggled, this, &TFormEditVirtualRoute::CheckBoxDayClick);
    }
    UpDownFrom = NewUpDown(g, "UpDownFrom");
    UpDownUntil = NewUpDown(g, "UpDownUntil");
    UpDownOffset = NewUpDown(g, "UpDownOffset");
    BitBtnUpdate = new QPushButton("Update member route", g);
    BitBtnUpdate->setObjectName("BitBtnUpdate");
    SetHelpKeyword(BitBtnUpdate, "EVR_ButtonUpdateMemberRoute");
    BitBtnCancel = new QPushButton("Cancel", g);
    BitBtnCancel->setObjectName("BitBtnCancel");
    SetHelpKeyword(BitBtnCancel, "EVR_ButtonCancel");

    auto *fields = new QGridLayout;
    // Each row is a caption label bound to its edit in column 0 and the edit in column 1.
    auto addRow = [&](int row, const char *caption, QLineEdit *edit) {
        auto *label = new QLabel(caption, g);
        label->setBuddy(edit);
        fields->addWidget(label, row, 0);
        fields->addWidget(edit, row, 1);
    };
    addRow(0, "Earliest date:", EditEarliestDate);
    addRow(1, "Latest date:", EditLatestDate);
    addRow(2, "Earliest time:", EditEarliestTime);
    addRow(3, "Latest time:", EditLatestTime);
    auto *days = new QVBoxLayout;
    for (QCheckBox *box : CheckBoxDay)
        days->addWidget(box);
    auto *mapping = new QGridLayout;
    mapping->addWidget(NewLabel(g, "LabelFromStop", "From stop", UpDownFrom), 0, 0);
    mapping->addWidget(UpDownFrom, 0, 1);
    mapping->addWidget(NewLabel(g, "LabelUntilStop", "Until stop", UpDownUntil), 1, 0);
    mapping->addWidget(UpDownUntil, 1, 1);
    mapping->addWidget(NewLabel(g, "LabelOffset", "Offset", UpDownOffset), 2, 0);
    mapping->addWidget(UpDownOffset, 2, 1);
    mapping->addWidget(BitBtnUpdate, 3, 0, 1, 2);
    mapping->addWidget(BitBtnCancel, 4, 0, 1, 2);
    // This layout is installed on the current-member group box, which takes ownership of the three
    // nested layouts.
    auto *member = new QHBoxLayout(g);
    member->addLayout(fields);
    member->addLayout(days);
    member->addLayout(mapping);

    auto *listButtons = new QVBoxLayout;
    listButtons->addWidget(BitBtnAdd);
    listButtons->addWidget(BitBtnDeleteMember);
    listButtons->addStretch(1);
    auto *layout = new QHBoxLayout(GroupBoxMembers);
    layout->addWidget(ListBoxLineRoute, 1);
    layout->addLayout(listButtons);
    layout->addWidget(GroupBoxCurrentMember, 2);
    // Stays hidden until ListBoxLineRouteChange finds a valid member.
    GroupBoxCurrentMember->setVisible(false);

    // The list itself is passed as sender, so AskSaveMember asks before a selection change drops
    // pending edits.
    connect(ListBoxLineRoute, &QListWidget::currentRowChanged, this,
            [this] { ListBoxLineRouteChange(ListBoxLineRoute); });
    connect(BitBtnAdd, &QPushButton::clicked, this, &TFormEditVirtualRoute::BitBtnAddClick);
    connect(BitBtnDeleteMember, &QPushButton::clicked, this, &TFormEditVirtualRoute::BitBtnDeleteMemberClick);
    connect(BitBtnUpdate, &QPushButton::clicked, this, &TFormEditVirtualRoute::BitBtnUpdateClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TFormEditVirtualRoute::BitBtnCancelClick);
    // Any of the four text edits re-checks the member fields through EditEarliestDateChange, which
    // enables Update only when they pass.
    for (QLineEdit *edit : {EditEarliestDate, EditLatestDate, EditEarliestTime, EditLatestTime})
        connect(edit, &QLineEdit::textChanged, this, &TFormEditVirtualRoute::EditEarliestDateChange);
    // A spin-box change refreshes the limits and the member columns through UpDownClick.
    for (QSpinBox *upDown : {UpDownFrom, UpDownUntil, UpDownOffset})
        connect(upDown, &QSpinBox::valueChanged, this, &TFormEditVirtualRoute::UpDownClick);
    BitBtnUpdate->setEnabled(false);
    BitBtnDeleteMember->setEnabled(false);
}

// Rebuilds the list from VHandle's members, one line per member from MemberListLine, and keeps the
// old selected row, clamped to the new count.
void TFormEditVirtualRoute::FillMemberList()
{
    // Blocking the list's signals keeps clear() and setCurrentRow from triggering
    // ListBoxLineRouteChange; callers that need the selection applied call it themselves.
    const QSignalBlocker blocker(ListBoxLineRoute);
    int selected = ListBoxLineRoute->currentRow();
    ListBoxLineRoute->clear();
    const int count = VHandle ? qdb_virtual_count(VHandle) : 0;
    for (int rank = 0; rank < count; ++rank)
        ListBoxLineRoute->addItem(DecodeText(MemberListLine(VHandle, rank)));
    // After a deletion the selection falls to the new last row, e.g. row 3 of 4 with 3 left
    // becomes row 2; with no members it becomes -1, no selection.
    if (selected >= count)
        selected = count - 1;
    ListBoxLineRoute->setCurrentRow(selected);
}

// From and Until show 1-based stop numbers, so subtracting one gives the member's stop indices nml
// and nmh; the offset is shown as is. Example: From 3, Until 7, Offset 2 give nml 2, nmh 6, offset
// 2.
MemberSection TFormEditVirtualRoute::SectionShown() const
{
    MemberSection section;
    section.nml = UpDownFrom->value() - 1;
    section.nmh = UpDownUntil->value() - 1;
    section.offset = UpDownOffset->value();
    return section;
}

void TFormEditVirtualRoute::ListBoxLineRouteChange(QObject *sender)
{
    // Pending edits of the previous member are offered for saving before CurrentMember changes,
    // since UpdateMember writes to whichever member CurrentMember names.
    AskSaveMember(sender);
    // A row at or past the member count, or no open route, leaves no member selected.
    CurrentMember = VHandle ? ListBoxLineRoute->currentRow() : -1;
    if (VHandle && CurrentMember >= qdb_virtual_count(VHandle))
        CurrentMember = -1;
    const bool selected = CurrentMember >= 0;
    GroupBoxCurrentMember->setVisible(selected);
    BitBtnDeleteMember->setEnabled(selected);
    // The previous member's base file is released before another is loaded, so MHandle only ever
    // holds the current member's file.
    ReleaseMember();
    EnableCopyButtons();
    if (!selected) {
        BitBtnUpdate->setEnabled(false);
        ShowMemberStops(); // empties the member's columns
        BitBtnUpdate->setEnabled(false);
        return;
    }
    const int rank = CurrentMember;
    const std::string line = Text(qdb_virtual_line_ID(VHandle, rank));
    const std::string route = Text(qdb_virtual_route_ID(VHandle, rank));
    GroupBoxCurrentMember->setTitle("Member line " + DecodeText(line) + ", route " + DecodeText(route));
    for (int day = 0; day < 7; ++day) {
        QCheckBox *box = CheckBoxDay[static_cast<std::size_t>(day)];
        const QSignalBlocker blocker(box);
        box->setChecked(qdb_virtual_timetable_day_flag(VHandle, rank, day) == 1);
    }
    auto setText = [](QLineEdit *edit, const std::string &text) {
        const QSignalBlocker blocker(edit);
        edit->setText(QString::fromStdString(text));
    };
    // A negative until date means no latest date and shows an empty field.
    const int untilDate = qdb_virtual_until_date(VHandle, rank);
    setText(EditEarliestDate, IntToDate(DATE_AS_YYYYMMDD, qdb_virtual_from_date(VHandle, rank)));
    setText(EditLatestDate, untilDate < 0 ? std::string() : IntToDate(DATE_AS_YYYYMMDD, untilDate));
    setText(EditEarliestTime, IntToTime(TIME_AS_HHMMSS, qdb_virtual_from_time(VHandle, rank)));
    setText(EditLatestTime, IntToTime(TIME_AS_HHMMSS, qdb_virtual_until_time(VHandle, rank)));

    const int nml = qdb_virtual_nml(VHandle, rank);
    const int nmh = qdb_virtual_nmh(VHandle, rank);
    // The limits start wide so the stored values show unclipped; ShowMemberStops then narrows
    // them. Until starts at 2 because a section has at least two stops.
    SetUpDown(UpDownFrom, 1, NO_LIMIT + 1, nml + 1);
    SetUpDown(UpDownUntil, 2, NO_LIMIT + 1, nmh + 1);
    SetUpDown(UpDownOffset, 0, NO_LIMIT, qdb_virtual_offset(VHandle, rank));
    // This first pass fits the limits to the route alone while MHandle is still null; the pass
    // after LoadMember applies the member's stop count and fills columns 7 to 13.
    ShowMemberStops();
    // Loading stored values is not an edit, so Update is left disabled even when they pass the
    // checks.
    BitBtnUpdate->setEnabled(false);

    LoadMember();
    ShowMemberStops();
    BitBtnUpdate->setEnabled(false);
    EnableCopyButtons();
}

// Resolves the member's base directory against the virtual route's file name and loads the first
// of the line route's base files that opens; when the directory cannot be read or no file loads,
// MHandle stays null and an error is shown.
void TFormEditVirtualRoute::LoadMember()
{
    const int rank = CurrentMember;
    const std::string line = Text(qdb_virtual_line_ID(VHandle, rank));
    const std::string route = Text(qdb_virtual_route_ID(VHandle, rank));
    const fs::path directory = ResolveMemberDirectory(Text(qdb_current_filename(VHandle)),
                                                      Text(qdb_virtual_basedir(VHandle, rank)));
    std::error_code error;
    if (!fs::is_directory(directory, error)) {
        // is_directory can return false without setting an error, when the path exists but is not
        // a directory; a generic not-a-directory message is used then.
        const std::string reason = error ? error.message() : std::make_error_code(std::errc::not_a_directory).message();
        ShowError(ENVIRONMENT_ERROR, BOX_ICONEXCLAMATION, "TFormEditVirtualRoute::ListBoxLineRouteChange",
                  "Cannot open directory \"%s\" of line %s, route %s: %s", directory.string().c_str(), line.c_str(),
                  route.c_str(), reason.c_str());
        return;
    }
    // Only this line route's files: any one of them gives the member's stops.
    for (const fs::path &file : MemberBaseFiles(directory, LineRouteCode(line, route))) {
        // The loop stops at the first file that loads; later files are not opened.
        MHandle = QDB_load_and_sort(file.string().c_str());
        if (MHandle)
            return;
    }
    ShowError(ENVIRONMENT_ERROR, BOX_ICONEXCLAMATION, "TFormEditVirtualRoute::ListBoxLineRouteChange",
              "Cannot find a single supporting base file for line %s, route %s", line.c_str(), route.c_str());
}

void TFormEditVirtualRoute::ShowMemberStops()
{
    // filling_ marks program-made grid changes so StopCellChanged can tell them from user edits;
    // its old value is restored rather than cleared because a caller may already be filling.
    const bool wasFilling = filling_;
    filling_ = true;
    // Columns 7 to 13 are emptied first, so a shorter section or no member leaves no stale texts.
    for (int row = 0; row < StringGridStops->rowCount(); ++row)
        for (int column = MEMBER_COLUMN; column < GRID_COLUMNS; ++column)
            if (QTableWidgetItem *item = StringGridStops->item(row, column))
                item->setText(QString());
    filling_ = wasFilling;
    if (!VHandle || CurrentMember < 0)
        return;

    // qdb_nmh gives the route's stop count; the offset is the virtual stop index where the section
    // begins.
    const int virtualStops = qdb_nmh(VHandle);
    // A section has at least two stops, so its first stop lies before the
    // route's last.
    SetUpDown(UpDownOffset, 0, virtualStops - 2, UpDownOffset->value());
    // With a member file of N stops, From (as an index) may go to N-2, leaving at least one later
    // stop for Until; with no file loaded the limit is NO_LIMIT.
    const int fromMaximum = MHandle ? qdb_nmh(MHandle) - 2 : NO_LIMIT;
    SetUpDown(UpDownFrom, 1, fromMaximum + 1, UpDownFrom->value());
    const MemberSection shown = SectionShown();
    // Until is bounded by the member's last stop and by the route's end: member stop nmh maps onto
    // virtual stop offset + nmh - nml, which must stay below virtualStops. Example: 10 virtual
    // stops, offset 4, nml 2 give nmh at most 10-4+2-1 = 7, shown as 8.
    const int untilMaximum = std::min(fromMaximum + 1, virtualStops - shown.offset + shown.nml - 1);
    // The shown minimum nml + 2 means nmh is at least nml + 1.
    SetUpDown(UpDownUntil, shown.nml + 2, untilMaximum + 1, UpDownUntil->value());

    BitBtnCancel->setEnabled(true);
    // Update is enabled whenever the shown fields and section pass the checks;
    // ListBoxLineRouteChange turns it off again after loading stored values.
    BitBtnUpdate->setEnabled(UpdateMember(false));

    if (!MHandle)
        return;
    const MemberSection s = SectionShown();
    const int memberStops = qdb_nmh(MHandle);
    filling_ = true;
    // Each virtual row k from offset to offset + nmh - nml shows member stop m = k + nml - offset.
    // Example: offset 4, nml 2, nmh 5 fill rows 4 to 7 with member stops 2 to 5; rows past the
    // grid and stops past the member's end are skipped.
    for (int k = s.offset; k <= s.offset + s.nmh - s.nml && k < StringGridStops->rowCount(); ++k) {
        const int m = k + s.nml - s.offset;
        if (m < 0 || m >= memberStops)
            continue;
        const StopCells cells = StopRowText(MHandle, m);
        for (int column = 0; column < STOP_COLUMNS; ++column)
            if (QTableWidgetItem *item = StringGridStops->item(k, MEMBER_COLUMN + column))
                item->setText(DecodeText(cells[static_cast<std::size_t>(column)]));
    }
    filling_ = wasFilling;
    // Columns are refitted only when member texts were written.
    FitColumns();
}

// Checks the four text fields with CheckMemberFields and the shown section with SectionFits
// against the route's and member's stop counts; only with commit does it write the fields, section
// and day flags to VHandle, keeping the member's base directory, line and route. False on any
// failed check or write.
bool TFormEditVirtualRoute::UpdateMember(bool commit)
{
    if (!VHandle || CurrentMember < 0 || CurrentMember >= qdb_virtual_count(VHandle))
        return false;
    MemberFieldsInput input;
    input.earliestDate = EditEarliestDate->text().toStdString();
    input.latestDate = EditLatestDate->text().toStdString();
    input.earliestTime = EditEarliestTime->text().toStdString();
    input.latestTime = EditLatestTime->text().toStdString();
    const std::optional<MemberFields> fields = CheckMemberFields(input);
    if (!fields)
        return false;
    const MemberSection section = SectionShown();
    // With no member file loaded, the member's stop count passed is 0.
    if (!SectionFits(section, qdb_nmh(VHandle), MHandle ? qdb_nmh(MHandle) : 0))
        return false;
    if (!commit)
        return true;
    int days[7];
    for (int day = 0; day < 7; ++day)
        days[day] = CheckBoxDay[static_cast<std::size_t>(day)]->isChecked() ? 1 : 0;
    // Copies: the member's own texts are replaced by this very call.
    const std::string basedir = Text(qdb_virtual_basedir(VHandle, CurrentMember));
    const std::string line = Text(qdb_virtual_line_ID(VHandle, CurrentMember));
    const std::string route = Text(qdb_virtual_route_ID(VHandle, CurrentMember));
    if (qdb_update_virtual_member(VHandle, CurrentMember, basedir.c_str(), line.c_str(), route.c_str(), section.nml,
                                  section.nmh, section.offset, fields->fromDate, fields->untilDate, fields->fromTime,
                                  fields->untilTime, days) != 0) {
        ShowError(ENVIRONMENT_ERROR, BOX_ICONEXCLAMATION, "TFormEditVirtualRoute::UpdateMember",
                  "Cannot update virtual route: %s", qdb_error_message);
        return false;
    }
    // FillMemberList refreshes the member's list line while keeping the selection.
    RouteModified = true;
    FillMemberList();
    return true;
}

// Update is disabled after the attempt whether or not the write succeeded, so a further edit is
// needed to enable it again.
void TFormEditVirtualRoute::BitBtnUpdateClick()
{
    UpdateMember(true);
    BitBtnUpdate->setEnabled(false);
}

// Passing the Cancel button as sender makes AskSaveMember skip its question, so reloading the
// selected member's stored values drops the pending edits.
void TFormEditVirtualRoute::BitBtnCancelClick()
{
    ListBoxLineRouteChange(BitBtnCancel);
}

// An enabled Update button is the mark of pending edits. Returns true when the caller may go on:
// no pending edits, a Cancel request, the user declining, or a successful save; false only when
// the save fails its checks or the write.
bool TFormEditVirtualRoute::AskSaveMember(QObject *sender)
{
    if (!BitBtnUpdate->isEnabled() || sender == BitBtnCancel)
        return true;
    const int answer =
        AskUser(BOX_YESNO | BOX_ICONQUESTION, "You have unsaved work", "Save changes to member route ?");
    if (answer != ANSWER_YES) {
        BitBtnUpdate->setEnabled(false); // the edits are dropped
        return true;
    }
    if (!UpdateMember(true))
        return false; // the edits stay pending
    BitBtnUpdate->setEnabled(false);
    return true;
}

// Runs for the four text edits and the day boxes; it re-checks without writing and does nothing
// when no member is selected.
void TFormEditVirtualRoute::EditEarliestDateChange()
{
    if (CurrentMember < 0)
        return;
    BitBtnCancel->setEnabled(true);
    BitBtnUpdate->setEnabled(UpdateMember(false));
}

void TFormEditVirtualRoute::CheckBoxDayClick()
{
    EditEarliestDateChange();
}

// A spin-box change can move the other spin boxes' limits, so the whole limit and column refresh
// runs each time.
void TFormEditVirtualRoute::UpDownClick()
{
    ShowMemberStops();
}

void TFormEditVirtualRoute::BitBtnAddClick()
{
    // Pending edits of the current member are settled first; a failed save stops the add.
    if (!VHandle || !AskSaveMember(BitBtnAdd))
        return;
    const std::string file = AskMemberBaseFile ? AskMemberBaseFile() : std::string();
    if (file.empty())
        return;
    // The chosen file is opened only to read its line, route and date, and is closed before the
    // member is written.
    Qdb_handle day = QDB_load_and_sort(file.c_str());
    if (!day) {
        ShowError(ENVIRONMENT_ERROR, BOX_ICONEXCLAMATION, "TFormEditVirtualRoute::BitBtnAddClick",
                  "Error loading file %s: %s", file.c_str(), qdb_error_message);
        return;
    }
    const fs::path routeDirectory = fs::path(Text(qdb_current_filename(VHandle))).parent_path();
    // The base directory is stored relative to the virtual route's directory, which LoadMember
    // resolves against the route's file name.
    const std::string basedir = MakeRelativePath(routeDirectory, fs::path(file).parent_path());
    const std::string line = Text(qdb_line_ID(day));
    const std::string route = Text(qdb_route_ID(day));
    // A rank equal to the member count appends a new member.
    const int rank = qdb_virtual_count(VHandle);
    const int date = qdb_date(day);
    qdb_close(day);
    // A new member maps member stops 0 to 1 onto virtual stop 0, starts at the file's date with no
    // latest date (-1), and runs from time 0 to LAST_TIME on every day.
    if (qdb_update_virtual_member(VHandle, rank, basedir.c_str(), line.c_str(), route.c_str(), 0, 1, 0, date, -1, 0,
                                  LAST_TIME, DAY_FLAGS_ALL) != 0) {
        ShowError(ENVIRONMENT_ERROR, BOX_ICONEXCLAMATION, "TFormEditVirtualRoute::BitBtnAddClick",
                  "Cannot update virtual route member: %s", qdb_error_message);
        return;
    }
    RouteModified = true;
    FillMemberList();
    {
        // The new last row is selected with signals blocked and ListBoxLineRouteChange is then
        // called directly; Update was settled above, so no second question is asked.
        const QSignalBlocker blocker(ListBoxLineRoute);
        ListBoxLineRoute->setCurrentRow(ListBoxLineRoute->count() - 1);
    }
    ListBoxLineRouteChange(BitBtnAdd);
}

void TFormEditVirtualRoute::BitBtnDeleteMemberClick()
{
    const int rank = ListBoxLineRoute->currentRow();
    if (!VHandle || rank < 0)
        return;
    if (qdb_delete_virtual_member(VHandle, rank) != 0) {
        ShowError(ENVIRONMENT_ERROR, BOX_ICONEXCLAMATION, "TFormEditVirtualRoute::BitBtnDeleteMemberClick",
                  "Cannot delete member route %d: %s", rank, qdb_error_message);
        return;
    }
    // Hiding the panel and clearing CurrentMember before the refill lets ListBoxLineRouteChange
    // start from no member and select whatever row FillMemberList kept.
    GroupBoxCurrentMember->setVisible(false);
    BitBtnUpdate->setEnabled(false); // the deleted member's edits go with it
    CurrentMember = -1;
    RouteModified = true;
    FillMemberList();
    ListBoxLineRouteChange(BitBtnDeleteMember);
}
