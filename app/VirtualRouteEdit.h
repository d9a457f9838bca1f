// The virtual-route editor's rules without widgets: the creation dialog's
// checks, the stop grid's texts and how a grid is read back and applied, the
// member fields' checks, the copy operations from a member route, and the
// member directory stored relative to the virtual-route file.
//
// Saving reads every stop row first and applies nothing until all of them
// read well, so that a bad cell never leaves the route half changed.
#pragma once

#include "dbfiles/qdb.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// ---- Creation dialog -----------------------------------------------------------

struct VirtualBasicsInput {
    std::string directory;
    std::string companyName;   // 1 to 30 characters
    std::string line;          // 1 to 8 characters
    std::string route;         // 1 to 8 characters
    std::string numberOfStops; // an integer of at least 2
};

// The checks of the creation dialog in their order; the first that fails.
enum class VirtualBasicsFault { None, Directory, CompanyName, Line, Route, NumberOfStops };
VirtualBasicsFault CheckVirtualBasics(const VirtualBasicsInput &input);
// The number of stops of valid input (2 .. 32767), else -1.
int VirtualBasicsStops(const std::string &text);

// A new virtual route made from the creation dialog's input and written at
// once (through the library's temporary file and rename).
struct NewVirtualRoute {
    Qdb_handle route = nullptr; // null when it could not be made
    bool saved = false;         // its file was written
    std::string message;        // why not (the library's message)
};
// Refuses input that CheckVirtualBasics refuses, and a route whose file
// exists already: a new route never replaces an existing one.
NewVirtualRoute CreateVirtualRoute(const VirtualBasicsInput &input);

// ---- Stop grid -------------------------------------------------------------------

constexpr int STOP_COLUMNS = 7; // Stop, Name, Abbr, Co. code, Distance, Geo coords, Geo X Y R
using StopCells = std::array<std::string, STOP_COLUMNS>;

// The cells of stop module k of handle as the grid shows them: the stored
// values, and a stop without a name shown as "Stop k+1" with its stored
// abbreviation and distance, or the defaults k+1 and k x 500 m where nothing
// is stored. Coordinates that are not defined (degrees 0, 0; X and Y NaN)
// show as empty cells.
StopCells StopRowText(Qdb_handle handle, int k);
// "%10.5f, %10.5f" of east-west and north-south degrees.
std::string GeoCoordsText(double ew, double ns);
// "%10f, %10f, %6f" of X, Y and radius.
std::string GeoXYRText(float x, float y, float radius);

// One grid row as edited: its cells and which of columns 5 and 6 the user
// changed (typed or copied); an unchanged location keeps its stored values.
struct StopRowInput {
    StopCells cells;
    // The texts the grid showed for the stored stop. A cell of columns 1 to
    // 3 that still holds its text was not edited and the stop keeps its
    // stored value there (a default shown where nothing is stored writes
    // nothing); a stop none of whose columns 1 to 4 changed is not written
    // at all. None: every cell counts as given (a new route, whose defaults
    // are its content).
    std::optional<StopCells> shown;
    bool geoEdited = false; // column 5
    bool xyrEdited = false; // column 6
    // Values copied from a member stop, used instead of the cell's text so
    // that a copy is exact; the window drops them when the cell is typed in.
    std::optional<std::array<double, 2>> geoCopied; // east-west, north-south degrees
    std::optional<std::array<float, 3>> xyrCopied;  // X, Y, radius
};
// The row of stop module k as the grid shows it, nothing edited yet.
StopRowInput ShownStopRow(Qdb_handle handle, int k);

// One stop row read and ready to apply.
struct StopRowValues {
    // The stop is defined anew: one of its columns 1 to 4 was given. Its
    // distance is then the one in the grid; the values below that are none
    // stay as stored.
    bool defined = false;
    std::optional<int> companyCode; // -1 when the cell does not start with an integer
    std::optional<std::string> name;
    std::optional<std::string> shortName;
    int distance = 0; // metres
    std::optional<std::array<double, 2>> geo; // east-west, north-south degrees, when edited and given
    bool geoEdited = false;
    std::optional<std::array<float, 3>> xyr; // X, Y, radius, when edited and given
    bool xyrEdited = false;
};

struct StopRowsRead {
    bool ok = false;
    std::string message; // why not, naming the stop and the cell
    std::vector<StopRowValues> rows;
};

// Reads every row; refuses the whole grid at the first distance of a stop to
// define that is not an integer or lies outside 0 .. 8388607 m, or a
// coordinate cell that was edited into something unreadable.
StopRowsRead ReadStopRows(const std::vector<StopRowInput> &rows);
// Applies rows read by ReadStopRows to modules 0 .. rows-1: a stop not to
// define keeps its stored values byte for byte. A stop whose location was not
// edited keeps its stored coordinates exactly; an edited column 5 left empty
// stores the degrees undefined (0, 0, as a stop that was never located has
// them: the library keeps no NaN degrees), an edited column 6 left empty
// stores X and Y undefined and the radius -1. 0 or the library's error number.
int ApplyStopRows(Qdb_handle handle, const std::vector<StopRowValues> &rows);

// ---- Member fields ---------------------------------------------------------------

struct MemberFieldsInput {
    std::string earliestDate; // yyyy/mm/dd
    std::string latestDate;   // yyyy/mm/dd, empty for no end
    std::string earliestTime; // hh:mm:ss
    std::string latestTime;
};
struct MemberFields {
    int fromDate = -1;  // yyyymmdd
    int untilDate = -1; // yyyymmdd, -1 no end
    int fromTime = -1;  // seconds
    int untilTime = -1;
};
// The member's dates and departure times, or nothing when one is invalid or
// the latest date lies before the earliest.
std::optional<MemberFields> CheckMemberFields(const MemberFieldsInput &input);

// "line L, route R stops a-b offset o" of member rank.
std::string MemberListLine(Qdb_handle handle, int rank);

// ---- Member directories -------------------------------------------------------------

// The directory to store for a member in directory to, seen from the
// virtual-route file's directory from: relative with "/" separators
// ("./../L1R1/"), or to itself, absolute, when the two share no root.
std::string MakeRelativePath(const std::filesystem::path &from, const std::filesystem::path &to);
// A member's stored directory made usable: an absolute one as it is, a
// relative one taken from the directory of the virtual-route file.
std::filesystem::path ResolveMemberDirectory(const std::filesystem::path &virtualRouteFile,
                                             const std::string &basedir);
// The 16-character line-route code of line and route as file names carry it
// ("______12_______3"); "" when the codes cannot be part of a name.
std::string LineRouteCode(const std::string &line, const std::string &route);
// The base files in directory whose names belong to line route code (16
// characters), sorted by name; nothing when the directory cannot be read.
std::vector<std::filesystem::path> MemberBaseFiles(const std::filesystem::path &directory, const std::string &code);

// ---- Copying from a member ----------------------------------------------------------

// The section of member stops nml .. nmh mapped from virtual stop offset on.
struct MemberSection {
    int nml = 0;
    int nmh = 1;
    int offset = 0;
};
// The section lies within both routes and has at least two stops:
// 0 <= nml < nmh, nmh below memberStops (when known, > 0), offset >= 0 and
// offset + nmh - nml below virtualStops.
bool SectionFits(const MemberSection &section, int virtualStops, int memberStops);
// Copies names, abbreviations and company codes of the member's section into
// the grid rows (cells of the virtual route, row k = virtual stop k).
void CopyStopNames(std::vector<StopRowInput> &rows, Qdb_handle member, const MemberSection &section);
// Gives the section the member's stop spacing, the first mapped stop keeping
// its distance; a member stop without a distance leaves its virtual stop's as
// it is. False with a message when that distance cell is not an integer or
// the member's first stop of the section has no distance.
bool CopyStopDistances(std::vector<StopRowInput> &rows, Qdb_handle member, const MemberSection &section,
                       std::string &message);
// Copies the member's coordinate texts into columns 5 and 6 and marks them edited.
void CopyStopLocations(std::vector<StopRowInput> &rows, Qdb_handle member, const MemberSection &section);
