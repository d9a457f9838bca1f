// The main window's File menu actions: printer set-up, printing the route
// and trip grids, the route as a KML file and the trip-source script. The
// decisions and the files are made by the Qt-free FileActions unit.
#include "app/MainScreen.h"

#include "app/EditVirtualRoute.h"
#include "app/FileActions.h"
#include "app/Screen.h"
#include "basics/SaveFile.h"
#include "basics/SelectionState.h"
#include "basics/ShowError.h"
#include "graphs/Graphs.h"
#include "graphs/StringGrid.h"
#include "platform/HelpTags.h"
#include "platform/ScriptRun.h"
#include "platform/TextCodec.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QScrollBar>
#include <QTabWidget>

#include <system_error>

namespace {

// Help contexts of the File menu items, one per item, each attached through SetHelpContext in
// NewFileItem.
constexpr int HELP_PRINT_SETUP = 43, HELP_PRINT_ROUTE = 44, HELP_PRINT_TRIP = 45, HELP_CREATE_VIRTUAL = 46,
              HELP_EDIT_VIRTUAL = 47, HELP_EXPORT_KML = 48, HELP_RETRIEVE_SOURCE = 49;

// Creates an action owned by the menu and inserts it before the given action. Repeated calls with
// the same separator therefore keep call order: each new item lands between the one made before it
// and the separator.
QAction *NewFileItem(QMenu *menu, QAction *before, const char *name, const char *caption, int helpContext)
{
    auto *item = new QAction(caption, menu);
    item->setObjectName(name);
    SetHelpContext(item, helpContext);
    menu->insertAction(before, item);
    return item;
}

// A text of the day for the KML file: the day's bytes as UTF-8.
std::string Utf8Of(const char *bytes)
{
    // A null pointer from a day accessor becomes an empty text instead of being decoded; the
    // decoded QString is then written out as UTF-8 bytes.
    return DecodeText(bytes ? bytes : "").toUtf8().toStdString();
}

} // namespace

// Adds the File menu items, the virtual-route open dialog and the trip-source script path.
// ItemFile, ItemExitSeparator and the other members it reads must exist before this runs.
void TFormMain::BuildFileMenu()
{
    ItemPrintSetup = NewFileItem(ItemFile, ItemExitSeparator, "ItemPrintSetup", "Print &setup ...", HELP_PRINT_SETUP);
    ItemPrintRoute = NewFileItem(ItemFile, ItemExitSeparator, "ItemPrintRoute", "&Print route ...", HELP_PRINT_ROUTE);
    ItemPrintTrip = NewFileItem(ItemFile, ItemExitSeparator, "ItemPrintTrip", "&Print trip ...", HELP_PRINT_TRIP);
    ItemCreateVirtualRoute = NewFileItem(ItemFile, ItemExitSeparator, "ItemCreateVirtualRoute",
                                         "&Create virtual route ...", HELP_CREATE_VIRTUAL);
    ItemEditVirtualRoute = NewFileItem(ItemFile, ItemExitSeparator, "ItemEditVirtualRoute", "&Edit virtual route ...",
                                       HELP_EDIT_VIRTUAL);
    ItemExportRouteToGoogleEarth = NewFileItem(ItemFile, ItemExitSeparator, "ItemExportRouteToGoogleEarth",
                                               "Export route to Google Earth ...", HELP_EXPORT_KML);
    ItemRetrieveTripSourceData = NewFileItem(ItemFile, ItemExitSeparator, "ItemRetrieveTripSourceData",
                                             "Retrieve trip source data", HELP_RETRIEVE_SOURCE);
    // The items are worked out again each time the menu is about to open, since the open day, the
    // shown page and the script file can all change between openings.
    connect(ItemFile, &QMenu::aboutToShow, this, &TFormMain::ItemFileClick);
    connect(ItemPrintSetup, &QAction::triggered, this, &TFormMain::ItemPrintSetupClick);
    connect(ItemPrintRoute, &QAction::triggered, this, &TFormMain::ItemPrintRouteClick);
    connect(ItemPrintTrip, &QAction::triggered, this, &TFormMain::ItemPrintTripClick);
    connect(ItemCreateVirtualRoute, &QAction::triggered, this, &TFormMain::ItemCreateVirtualRouteClick);
    connect(ItemEditVirtualRoute, &QAction::triggered, this, &TFormMain::ItemEditVirtualRouteClick);
    connect(ItemExportRouteToGoogleEarth, &QAction::triggered, this, &TFormMain::ItemExportRouteToGoogleEarthClick);
    connect(ItemRetrieveTripSourceData, &QAction::triggered, this, &TFormMain::ItemRetrieveTripSourceDataClick);

    // The dialog is made once and kept for ItemEditVirtualRouteClick; it accepts only an existing
    // file.
    OpenDialogVirtual = new QFileDialog(this, "Open virtual route");
    OpenDialogVirtual->setObjectName("OpenDialogVirtual");
    OpenDialogVirtual->setNameFilter("Virtual routes (T????????????????_________.qdb)");
    OpenDialogVirtual->setDefaultSuffix("qdb");
    OpenDialogVirtual->setFileMode(QFileDialog::ExistingFile);
    OpenDialogVirtual->setAcceptMode(QFileDialog::AcceptOpen);
    // The script is looked for beside the executable; encodeName turns the Qt path into local
    // file-name bytes before it becomes a std::filesystem path.
    TripSourceScript =
        std::filesystem::path(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString()) /
        TRIP_SOURCE_SCRIPT;
    // Sets the items' first state now, so they are correct before the menu is first opened.
    ItemFileClick();
}

namespace {

// The trip shown by the trip selector (0 ..).
int ShownTrip(const QScrollBar *selector)
{
    // Counted from the scroll bar's minimum, so the first trip is 0 whatever the range starts at.
    // Example: minimum 1 and value 3 give trip 2.
    return selector->value() - selector->minimum();
}

} // namespace

// Reads the window into a FileMenuState, lets FileMenuItemsFor decide and applies its answer. The
// two virtual-route items are not part of that decision: they are enabled just when the edit form
// has been built.
void TFormMain::ItemFileClick()
{
    FileMenuState state;
    // PageControl is checked for null before either page test uses it.
    state.dayViewVisible = PageControl && !PageControl->isHidden();
    state.tripPageActive = PageControl && PageControl->currentWidget() == TabSheetTripInfo;
    state.dayOpen = CurrentBaseFile != nullptr;
    state.firstStopHasCoordinate = FirstStopHasCoordinate(CurrentBaseFile);
    // The error_code overload does not throw on a missing or unreadable path; is_regular_file then
    // returns false and the script counts as absent.
    std::error_code error;
    state.scriptExists = std::filesystem::is_regular_file(TripSourceScript, error);
    // Asked for the trip the selector shows now, so the item follows the trip on screen.
    state.tripUsableForSource = TripHasSourceData(CurrentBaseFile, ShownTrip(ScrollBarTripNo));
    const FileMenuItems items = FileMenuItemsFor(state);
    ItemPrintSetup->setVisible(items.printSetupVisible);
    ItemPrintRoute->setVisible(items.printRouteVisible);
    ItemPrintTrip->setVisible(items.printTripVisible);
    ItemCreateVirtualRoute->setEnabled(IsBuiltForm(FormEditVirtualRoute));
    ItemEditVirtualRoute->setEnabled(IsBuiltForm(FormEditVirtualRoute));
    ItemExportRouteToGoogleEarth->setEnabled(items.exportRouteEnabled);
    ItemRetrieveTripSourceData->setVisible(items.retrieveSourceVisible);
    ItemRetrieveTripSourceData->setEnabled(items.retrieveSourceEnabled);
}

void TFormMain::ItemPrintSetupClick()
{
    PrintSetup();
}

void TFormMain::ItemPrintRouteClick()
{
    // Without an open day there is no date for the title, so nothing is printed.
    if (!CurrentBaseFile)
        return;
    PrintIt(StringGridRoute, RoutePrintTitle(LineCode, RouteCode, qdb_date(CurrentBaseFile)), nullptr, {}, "00 ",
            "XXXXXXXXXXXXXXX", 1, {});
}

void TFormMain::ItemPrintTripClick()
{
    if (!CurrentBaseFile)
        return;
    const std::string title = RoutePrintTitle(LineCode, RouteCode, qdb_date(CurrentBaseFile));
    // The trip title extends the route title with the selector's raw value, not with the
    // zero-based index from ShownTrip.
    PrintIt(StringGridTrip, TripPrintTitle(title, ScrollBarTripNo->value()), nullptr, {}, "00 XXXXXXXXXXXXXXXX",
            "00:00:00 ", 1, {});
}

void TFormMain::ItemCreateVirtualRouteClick()
{
    if (!FormEditVirtualRoute)
        return;
    // One form serves both items. Clearing the file here and setting it in
    // ItemEditVirtualRouteClick is the only difference between creating and editing.
    FormEditVirtualRoute->VirtualRouteFile.clear();
    // The company is rescanned only when the modal form is accepted. DirectoryListBoxChange
    // rebuilds the line-route list.
    if (ShowModal(FormEditVirtualRoute))
        DirectoryListBoxChange(); // a new route is listed
}

void TFormMain::ItemEditVirtualRouteClick()
{
    if (!FormEditVirtualRoute)
        return;
    // The dialog opens in the company directory. decodeName turns the path bytes back into a
    // QString, the inverse of encodeName.
    OpenDialogVirtual->setDirectory(QFile::decodeName(QByteArray::fromStdString(CompanyDirectory.string())));
    // Cancel or an empty selection leaves the form unopened.
    if (OpenDialogVirtual->exec() != QDialog::Accepted || OpenDialogVirtual->selectedFiles().isEmpty())
        return;
    const std::filesystem::path file = QFile::encodeName(OpenDialogVirtual->selectedFiles().front()).toStdString();
    // Both with a trailing separator, so that "dir" and "dir/" are one directory.
    if ((file.parent_path() / "").lexically_normal() != (CompanyDirectory / "").lexically_normal())
        ShowError(PLAIN_MESSAGE, BOX_ICONEXCLAMATION, "Open virtual route",
                  "The selected file is not located  in your current Company directory; you must change company "
                  "directory to make this virtual route visible");
    // The warning does not stop the edit: a file outside the company directory is still handed to
    // the form.
    FormEditVirtualRoute->VirtualRouteFile = file.string();
    if (ShowModal(FormEditVirtualRoute))
        DirectoryListBoxChange();
}

// An open day is needed; its modules become the stops in index order.
void TFormMain::ItemExportRouteToGoogleEarthClick()
{
    Qdb_handle day = CurrentBaseFile;
    if (!day)
        return;
    KmlRoute route;
    route.line = Utf8Of(qdb_line_ID(day));
    route.route = Utf8Of(qdb_route_ID(day));
    // qdb_nmh gives the module count. A day with no modules still yields a route with no stops,
    // and that route is offered for saving.
    for (int module = 0; module < qdb_nmh(day); module++) {
        KmlStop stop;
        stop.name = Utf8Of(qdb_module_name(day, module));
        stop.shortName = Utf8Of(qdb_module_short_name(day, module));
        // The company code and the coordinates are taken as returned; only the texts go through
        // Utf8Of.
        stop.companyCode = qdb_module_company_code(day, module);
        stop.east = qdb_module_EW(day, module);
        stop.north = qdb_module_NS(day, module);
        route.stops.push_back(std::move(stop));
    }
    const std::string proposed = (CompanyDirectory / (route.line + "_" + route.route + ".kml")).string();
    const std::string file = AskSaveFileName("Keyhole Markup Language files (*.kml)", "kml", proposed);
    // An empty name from AskSaveFileName ends the export without writing anything.
    if (file.empty())
        return;
    std::string error;
    // SaveFileReplacing puts its failure text into error. The message shows it under the file
    // name.
    if (!SaveFileReplacing(file, RouteKml(route), error))
        ShowError(ENVIRONMENT_ERROR, BOX_ICONEXCLAMATION, "TFormMain::ItemExportRouteToGoogleEarthClick",
                  "Cannot create file \"%s\"\r\n\r\n%s", file.c_str(), error.c_str());
}

// Repeats the test ItemFileClick used for the item, so nothing runs if the shown trip no longer
// qualifies.
void TFormMain::ItemRetrieveTripSourceDataClick()
{
    const int trip = ShownTrip(ScrollBarTripNo);
    if (!TripHasSourceData(CurrentBaseFile, trip))
        return;
    // The day's texts reach the script as UTF-8, the base file's path as its bytes.
    const std::vector<std::string> arguments = TripSourceArguments(CurrentBaseFile, trip, Utf8Of);
    std::string error;
    // Success shows nothing. The command line is put together only for the error message.
    if (RunScript(TripSourceScript, arguments, error))
        return;
    // Example: a script at /app/s and arguments a and b are shown as "/app/s a b". Arguments are
    // joined by single spaces without quoting.
    std::string command = TripSourceScript.string();
    for (const std::string &argument : arguments)
        command += " " + argument;
    ShowError(ENVIRONMENT_ERROR, BOX_ICONEXCLAMATION, "TFormMain::ItemRetrieveTripSourceDataClick",
              "Error executing %s\r\n\r\n%s", command.c_str(), error.c_str());
}
