// The virtual-route editor's rules without widgets (see the header).
#include "app/VirtualRouteEdit.h"

#include "basics/TextScan.h"
#include "basics/TimeText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// VirtualBasicsStops refuses counts above this, and counts below 2.
constexpr int MAX_STOPS = 32767;
// ReadStopRows and its messages use this as the upper distance bound.
constexpr int MAX_DISTANCE = 8388607; // metres, what a module position holds
// 35791 × 60000 = 2,147,460,000, just below 2^31 − 1 = 2,147,483,647; ReadStopRows refuses typed
// degrees beyond this in either sign.
constexpr double MAX_DEGREES = 35791; // degrees x 60000 must fit 32 bits

// Only these four blanks count; any other character, form feed included, stays part of the text.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A whole cell as an integer, white space around it allowed.
bool WholeInt(std::string_view text, std::int32_t &value)
{
    text = Trimmed(text);
    std::size_t offset = 0;
    // An empty cell is refused, and so is one where the scan stops before the end, such as "12m".
    return !text.empty() && ScanInt(text, offset, value) == ScanResult::Ok && offset == text.size();
}

// Reads a real number at offset after white space and an optional "+", in the
// C locale; moves offset past it.
bool ScanReal(std::string_view text, std::size_t &offset, double &value)
{
    std::size_t at = offset;
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    // std::from_chars takes neither blanks nor a leading '+', so both are skipped here; a minus
    // sign is left for from_chars to read.
    if (at < text.size() && text[at] == '+')
        ++at;
    // A second sign, as in "++1", is refused.
    if (at < text.size() && text[at] == '+')
        return false;
    // from_chars always reads in the C locale, so "1,5" is read as 1 followed by a comma, never as
    // 1.5.
    auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (ec != std::errc())
        return false;
    offset = static_cast<std::size_t>(end - text.data());
    return true;
}

// A cell of count real numbers separated by commas, as the grid writes them.
// Empty: nothing. Anything else that does not read whole: false.
bool ReadReals(std::string_view text, int count, std::vector<double> &values)
{
    // Cleared first; after a failed read it may still hold the numbers read before the bad one.
    values.clear();
    text = Trimmed(text);
    // An empty cell succeeds with no values, which ReadStopRows passes on as an undefined
    // location.
    if (text.empty())
        return true;
    std::size_t offset = 0;
    // With count 2, "1.5, 2" reads 1.5, skips the blank, finds the comma, reads 2 and ends at the
    // text's end; "1.5" alone fails for want of a comma, and "1,2,3" fails because the text goes
    // on after 2.
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            while (offset < text.size() && IsBlank(text[offset]))
                ++offset;
            if (offset >= text.size() || text[offset] != ',')
                return false;
            ++offset;
        }
        double v = 0;
        // from_chars also reads "inf" and "nan", which are refused here.
        if (!ScanReal(text, offset, v) || !std::isfinite(v))
            return false;
        values.push_back(v);
    }
    return offset == text.size();
}

// Degrees that the library's truncation to degrees x 60000 gives back as the
// stored unit exactly (the plain quotient may lie just below it).
double StoredDegrees(double degrees)
{
    // 1.5 degrees gives 90000 units and returns 90000.25 / 60000, which truncates back to 90000;
    // for negative degrees the quarter unit is taken away, since truncation goes toward zero.
    const double units = std::round(degrees * 60000.0);
    return (units + (units < 0 ? -0.25 : 0.25)) / 60000.0;
}

// Rows count from 0, the names in messages from 1: row 0 is "stop 1".
std::string StopName(int row) { return "stop " + std::to_string(row + 1); }

} // namespace

// ---- Creation dialog ----------------------------------------------------------------

int VirtualBasicsStops(const std::string &text)
{
    std::int32_t n = 0;
    // "1", "40000" and "10 stops" all give -1; " 10 " gives 10.
    if (!WholeInt(text, n) || n < 2 || n > MAX_STOPS)
        return -1;
    return n;
}

VirtualBasicsFault CheckVirtualBasics(const VirtualBasicsInput &input)
{
    std::error_code ec;
    // The error_code overload does not throw; a path whose state cannot be read counts as no
    // directory.
    if (input.directory.empty() || !fs::is_directory(input.directory, ec))
        return VirtualBasicsFault::Directory;
    // size() counts the bytes of the encoded text, so the limit is 30 bytes.
    if (input.companyName.empty() || input.companyName.size() > 30)
        return VirtualBasicsFault::CompanyName;
    // A code must also be able to stand in the route's file name ("/", ".."
    // and the like cannot): the library would refuse it after OK.
    if (input.line.empty() || input.line.size() > 8 || LineRouteCode(input.line, "1").empty())
        return VirtualBasicsFault::Line;
    // The line has passed its own check already, so a failure here belongs to the route.
    if (input.route.empty() || input.route.size() > 8 || LineRouteCode(input.line, input.route).empty())
        return VirtualBasicsFault::Route;
    if (VirtualBasicsStops(input.numberOfStops) < 0)
        return VirtualBasicsFault::NumberOfStops;
    return VirtualBasicsFault::None;
}

NewVirtualRoute CreateVirtualRoute(const VirtualBasicsInput &input)
{
    NewVirtualRoute made;
    // Checked again so that input from any caller, not only the dialog, must pass the same rules.
    if (CheckVirtualBasics(input) != VirtualBasicsFault::None) {
        made.message = "the directory, company name, line, route or number of stops is not valid";
        return made;
    }
    Qdb_handle route = qdb_new_virtual(input.directory.c_str(), input.companyName.c_str(), input.line.c_str(),
                                       input.route.c_str(), VirtualBasicsStops(input.numberOfStops));
    if (!route) {
        made.message = qdb_error_message;
        return made;
    }
    const char *file = qdb_current_filename(route);
    std::error_code ec;
    // A null file name reports the library's message; a file that exists, or whose existence
    // cannot be found out, is refused with the "exists already" message, and the handle is closed
    // on each of these paths.
    if (!file || fs::exists(file, ec) || ec) {
        made.message = file ? "the virtual route \"" + std::string(file) + "\" exists already" : qdb_error_message;
        qdb_close(route);
        return made;
    }
    // The handle is set before saving, so a failed save still returns the open route together with
    // the library's message.
    made.route = route;
    made.saved = qdb_save(route) == 0;
    if (!made.saved)
        made.message = qdb_error_message;
    return made;
}

// ---- Stop grid ------------------------------------------------------------------------

std::string GeoCoordsText(double ew, double ns)
{
    char buffer[128];
    // Each number takes at least 10 characters with 5 decimals: 8.54 prints as "   8.54000".
    std::snprintf(buffer, sizeof buffer, "%10.5f, %10.5f", ew, ns);
    return buffer;
}

std::string GeoXYRText(float x, float y, float radius)
{
    char buffer[192];
    std::snprintf(buffer, sizeof buffer, "%10f, %10f, %6f", static_cast<double>(x), static_cast<double>(y),
                  static_cast<double>(radius));
    return buffer;
}

StopCells StopRowText(Qdb_handle handle, int k)
{
    StopCells cells;
    // Column 0 holds the stop's number counted from 1.
    cells[0] = std::to_string(k + 1);
    const char *name = qdb_module_name(handle, k);
    const char *shortName = qdb_module_short_name(handle, k);
    const int distance = qdb_module_distance(handle, k);
    cells[2] = shortName ? shortName : "";
    cells[4] = std::to_string(distance);
    // For k = 3 with nothing stored this shows "Stop 4", abbreviation "4" and distance 1500; a
    // stored abbreviation or a distance of at least 0 is shown instead of its default.
    if (!name || !*name) {
        // The defaults only stand in for what is not stored.
        cells[1] = "Stop " + std::to_string(k + 1);
        if (cells[2].empty())
            cells[2] = std::to_string(k + 1);
        if (distance < 0)
            cells[4] = std::to_string(static_cast<long long>(k) * 500);
    } else {
        cells[1] = name;
    }
    cells[3] = std::to_string(qdb_module_company_code(handle, k));
    const double ew = qdb_module_EW(handle, k), ns = qdb_module_NS(handle, k);
    // Degrees 0, 0 mean no location and leave the cell empty.
    if (ew != 0 || ns != 0)
        cells[5] = GeoCoordsText(ew, ns);
    const float x = qdb_module_X(handle, k), y = qdb_module_Y(handle, k);
    // The cell stays empty only when X and Y are both NaN; if just one of them is NaN, printf
    // writes it as nan.
    if (!std::isnan(x) || !std::isnan(y))
        cells[6] = GeoXYRText(x, y, qdb_module_radius(handle, k));
    return cells;
}

StopRowInput ShownStopRow(Qdb_handle handle, int k)
{
    StopRowInput row;
    row.cells = StopRowText(handle, k);
    // With shown equal to the cells, no column counts as given until the user changes its text.
    row.shown = row.cells;
    return row;
}

StopRowsRead ReadStopRows(const std::vector<StopRowInput> &rows)
{
    StopRowsRead read;
    read.rows.reserve(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const StopRowInput &in = rows[k];
        const int row = static_cast<int>(k);
        StopRowValues v;
        const auto given = [&in](int column) {
            const auto c = static_cast<std::size_t>(column);
            // Without shown every column counts as given; otherwise only a column whose text
            // differs from what the grid showed, so a default name "Stop 4" left as it was writes
            // nothing.
            return !in.shown || in.cells[c] != (*in.shown)[c];
        };
        if (given(1))
            v.name = in.cells[1];
        if (given(2))
            v.shortName = in.cells[2];
        if (given(3)) {
            std::size_t offset = 0;
            std::int32_t code = -1;
            // ScanInt only has to succeed at the start of the cell, so "12a" gives 12 and "x"
            // gives -1.
            v.companyCode = ScanInt(in.cells[3], offset, code) == ScanResult::Ok ? code : -1;
        }
        // These are optionals tested for presence, so a company code of -1 still makes the stop
        // defined.
        v.defined = v.name || v.shortName || v.companyCode || given(4);
        if (v.defined) {
            std::int32_t distance = 0;
            // The distance of a defined stop is always read from its cell, even when only its name
            // changed; that cell then holds the stored distance or its k × 500 default.
            if (!WholeInt(in.cells[4], distance)) {
                read.message =
                    "'" + in.cells[4] + "' is not a valid integer value (distance of " + StopName(row) + ")";
                return read;
            }
            if (distance < 0 || distance > MAX_DISTANCE) {
                read.message = "Distance " + std::to_string(distance) + " m of " + StopName(row) +
                               " is outside 0 .. " + std::to_string(MAX_DISTANCE) + " m";
                return read;
            }
            v.distance = distance;
        }

        v.geoEdited = in.geoEdited;
        if (in.geoEdited) {
            if (in.geoCopied) {
                // Copied degrees go through StoredDegrees so that the library's truncation stores
                // exactly the member's units; typed degrees are passed on as read.
                v.geo = std::array<double, 2>{StoredDegrees((*in.geoCopied)[0]), StoredDegrees((*in.geoCopied)[1])};
            } else {
                std::vector<double> reals;
                if (!ReadReals(in.cells[5], 2, reals)) {
                    read.message = "Geo coords \"" + in.cells[5] + "\" of " + StopName(row) +
                                   " are not two numbers \"east-west, north-south\"";
                    return read;
                }
                // An edited cell left empty leaves geo unset, which ApplyStopRows stores as 0, 0.
                if (!reals.empty()) {
                    if (std::fabs(reals[0]) > MAX_DEGREES || std::fabs(reals[1]) > MAX_DEGREES) {
                        read.message = "Geo coords \"" + in.cells[5] + "\" of " + StopName(row) + " are out of range";
                        return read;
                    }
                    v.geo = std::array<double, 2>{reals[0], reals[1]};
                }
            }
        }
        v.xyrEdited = in.xyrEdited;
        if (in.xyrEdited) {
            if (in.xyrCopied) {
                // Copied floats are passed on unchanged, so the member's X, Y and radius are kept
                // to the bit.
                v.xyr = in.xyrCopied;
            } else {
                std::vector<double> reals;
                if (!ReadReals(in.cells[6], 3, reals)) {
                    read.message = "Geo X Y R \"" + in.cells[6] + "\" of " + StopName(row) + " are not three numbers";
                    return read;
                }
                if (!reals.empty()) {
                    // A number beyond a float would be stored as infinity.
                    for (double real : reals)
                        if (std::fabs(real) > std::numeric_limits<float>::max()) {
                            read.message = "Geo X Y R \"" + in.cells[6] + "\" of " + StopName(row) + " are out of range";
                            return read;
                        }
                    // Each double is rounded to the nearest float, which the check above keeps
                    // finite.
                    v.xyr = std::array<float, 3>{static_cast<float>(reals[0]), static_cast<float>(reals[1]),
                                                 static_cast<float>(reals[2])};
                }
            }
        }
        // On any early return the result keeps ok false and only the rows read before the bad one.
        read.rows.push_back(std::move(v));
    }
    // ok is set only once every row has read well, which is what lets the caller apply nothing
    // otherwise.
    read.ok = true;
    return read;
}

int ApplyStopRows(Qdb_handle handle, const std::vector<StopRowValues> &rows)
{
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const StopRowValues &v = rows[k];
        const int m = static_cast<int>(k);
        if (v.defined) {
            // Copied first: the library writes them into the same module.
            const char *storedName = qdb_module_name(handle, m);
            const char *storedShort = qdb_module_short_name(handle, m);
            const std::string name = v.name ? *v.name : std::string(storedName ? storedName : "");
            const std::string shortName = v.shortName ? *v.shortName : std::string(storedShort ? storedShort : "");
            // A company code of -1 from an unreadable cell is written as -1.
            const int code = v.companyCode ? *v.companyCode : qdb_module_company_code(handle, m);
            // The first failing module stops the loop; the modules before it keep what was already
            // written.
            if (int rc = qdb_define_module(handle, m, code, name.c_str(), shortName.c_str(), v.distance))
                return rc;
        }
        if (!v.geoEdited && !v.xyrEdited)
            continue; // the stored coordinates stay exactly as they are
        // Stored degrees are brought back to an exact unit so that rewriting them, when only X, Y
        // and radius changed, stores the same units again.
        double ew = StoredDegrees(qdb_module_EW(handle, m));
        double ns = StoredDegrees(qdb_module_NS(handle, m));
        if (v.geoEdited) {
            // An edited column 5 left empty stores 0, 0, the undefined location.
            ew = v.geo ? (*v.geo)[0] : 0.0;
            ns = v.geo ? (*v.geo)[1] : 0.0;
        }
        float x = qdb_module_X(handle, m);
        float y = qdb_module_Y(handle, m);
        float radius = qdb_module_radius(handle, m);
        if (v.xyrEdited) {
            if (v.xyr) {
                x = (*v.xyr)[0];
                y = (*v.xyr)[1];
                radius = (*v.xyr)[2];
            } else {
                x = y = std::numeric_limits<float>::quiet_NaN();
                radius = -1;
            }
        }
        // The library takes north-south before east-west, the reverse of the grid's order.
        if (int rc = qdb_define_module_location(handle, m, ns, ew, x, y, radius))
            return rc;
    }
    return 0;
}

// ---- Member fields ----------------------------------------------------------------------

std::optional<MemberFields> CheckMemberFields(const MemberFieldsInput &input)
{
    MemberFields f;
    f.fromDate = DateToInt(DATE_AS_YYYYMMDD, input.earliestDate, false);
    // A negative result from DateToInt counts as an invalid date.
    if (f.fromDate < 0)
        return std::nullopt;
    // An empty latest date leaves untilDate at -1, meaning no end.
    if (!input.latestDate.empty()) {
        f.untilDate = DateToInt(DATE_AS_YYYYMMDD, input.latestDate, false);
        // A latest date equal to the earliest one is accepted.
        if (f.untilDate < 0 || f.untilDate < f.fromDate)
            return std::nullopt;
    }
    f.fromTime = TimeToInt(TIME_AS_HHMMSS, input.earliestTime, false);
    f.untilTime = TimeToInt(TIME_AS_HHMMSS, input.latestTime, false);
    // The two times are only checked for validity; the latest time may lie before the earliest.
    if (f.fromTime < 0 || f.untilTime < 0)
        return std::nullopt;
    return f;
}

std::string MemberListLine(Qdb_handle handle, int rank)
{
    const char *line = qdb_virtual_line_ID(handle, rank);
    const char *route = qdb_virtual_route_ID(handle, rank);
    // The stop bounds count from 0 in the library and from 1 here: nml 0 and nmh 4 show as "stops
    // 1-5".
    return "line " + std::string(line ? line : "") + ", route " + std::string(route ? route : "") + " stops " +
           std::to_string(qdb_virtual_nml(handle, rank) + 1) + "-" + std::to_string(qdb_virtual_nmh(handle, rank) + 1) +
           " offset " + std::to_string(qdb_virtual_offset(handle, rank));
}

// ---- Member directories -------------------------------------------------------------------

namespace {

// An absolute, normal directory without a trailing separator.
fs::path CleanDirectory(const fs::path &directory)
{
    std::error_code ec;
    // A relative path is made absolute against the current working directory.
    fs::path p = directory.is_absolute() ? directory : fs::absolute(directory, ec);
    p = p.lexically_normal();
    // "/data/V/" has an empty file name after normalising and becomes "/data/V"; a bare root such
    // as "/" has no relative path and is kept.
    if (p.has_relative_path() && p.filename().empty())
        p = p.parent_path();
    return p;
}

std::string WithSlash(std::string text)
{
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

} // namespace

std::string MakeRelativePath(const fs::path &from, const fs::path &to)
{
    const fs::path f = CleanDirectory(from);
    const fs::path t = CleanDirectory(to);
    // Paths on different drives or roots cannot be related, so the target is stored as an absolute
    // path.
    if (f.root_name() != t.root_name() || f.root_directory() != t.root_directory())
        return WithSlash(t.generic_string());
    const fs::path relative = t.lexically_relative(f);
    // lexically_relative gives an empty path when it cannot form a relative path between the two.
    if (relative.empty())
        return WithSlash(t.generic_string());
    if (relative == ".")
        return "./";
    // From "/data/V" to "/data/L1R1" the relative path is "../L1R1", stored as "./../L1R1/".
    return WithSlash("./" + relative.generic_string());
}

fs::path ResolveMemberDirectory(const fs::path &virtualRouteFile, const std::string &basedir)
{
    // The same directory as the library reads the member's trips from: a
    // path that is not absolute here (a drive letter on POSIX too) lies below
    // the route's directory, never below the working directory.
    std::string dir = basedir;
#ifndef _WIN32
    std::replace(dir.begin(), dir.end(), '\\', '/'); // files made on Windows
#endif
    const fs::path path(dir);
    if (path.is_absolute())
        return path.lexically_normal();
    // With the route file "/data/V/r" and basedir "./../L1R1/" this gives "/data/L1R1/".
    return (virtualRouteFile.parent_path() / path).lexically_normal();
}

std::string LineRouteCode(const std::string &line, const std::string &route)
{
    const char *name = qdb_filename("", line.c_str(), route.c_str(), -1);
    Qdb_filename_parts parts{};
    // The name is built from the line and route alone and parsed back; only a name that parses as
    // a virtual route yields its code.
    if (!name || qdb_parse_filename(name, &parts) != 0 || !parts.is_virtual)
        return "";
    return parts.code;
}

std::vector<fs::path> MemberBaseFiles(const fs::path &directory, const std::string &code)
{
    std::vector<fs::path> files;
    std::error_code ec;
    fs::directory_iterator it(directory, ec);
    // A directory that cannot be opened gives an empty list.
    if (ec)
        return files;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // An error while advancing ends the scan but keeps the files already found.
        if (ec)
            break;
        const std::string name = it->path().filename().string();
        Qdb_filename_parts parts{};
        // Only names that parse, carry a day pattern and are not virtual routes count as base
        // files.
        if (qdb_parse_filename(name.c_str(), &parts) != 0 || !parts.day_pattern || parts.is_virtual)
            continue;
        if (code != parts.code)
            continue;
        std::error_code fileEc;
        if (it->is_regular_file(fileEc))
            files.push_back(it->path());
    }
    // Within one directory, sorting the paths sorts by file name.
    std::sort(files.begin(), files.end());
    return files;
}

// ---- Copying from a member ---------------------------------------------------------------

namespace {

// The rows of the section that exist on both sides: member stop m maps onto
// row offset + m - nml.
template <class F> void ForSection(std::vector<StopRowInput> &rows, Qdb_handle member, const MemberSection &s, F f)
{
    const int memberStops = qdb_nmh(member);
    // Member stops are visited from nmh down to nml: nml 2, nmh 5 and offset 10 map member stops 5
    // .. 2 onto rows 13 .. 10.
    for (int m = s.nmh; m >= s.nml; --m) {
        const int k = s.offset + m - s.nml;
        // Stops outside the member or rows outside the grid are skipped, so a section that does
        // not fit copies only the part that does.
        if (m < 0 || m >= memberStops || k < 0 || k >= static_cast<int>(rows.size()))
            continue;
        f(rows[static_cast<std::size_t>(k)], m);
    }
}

} // namespace

bool SectionFits(const MemberSection &section, int virtualStops, int memberStops)
{
    // nml < nmh ensures a section of at least two stops.
    if (section.nml < 0 || section.nml >= section.nmh || section.offset < 0)
        return false;
    // A member stop count of 0 or less skips this bound.
    if (memberStops > 0 && section.nmh >= memberStops)
        return false;
    // Computed in long long so that a large offset cannot overflow: offset 8, nml 0, nmh 4 and 12
    // virtual stops give 12, which is not below 12, so the section is refused.
    return static_cast<long long>(section.offset) + section.nmh - section.nml < virtualStops;
}

void CopyStopNames(std::vector<StopRowInput> &rows, Qdb_handle member, const MemberSection &section)
{
    ForSection(rows, member, section, [&](StopRowInput &row, int m) {
        const char *name = qdb_module_name(member, m);
        const char *shortName = qdb_module_short_name(member, m);
        // Missing texts become empty cells, and the company code is written as text; each differs
        // from what the grid showed and so counts as given.
        row.cells[1] = name ? name : "";
        row.cells[2] = shortName ? shortName : "";
        row.cells[3] = std::to_string(qdb_module_company_code(member, m));
    });
}

bool CopyStopDistances(std::vector<StopRowInput> &rows, Qdb_handle member, const MemberSection &section,
                       std::string &message)
{
    // An offset outside the grid has nothing to shift and succeeds.
    if (section.offset < 0 || section.offset >= static_cast<int>(rows.size()))
        return true;
    std::int32_t first = 0;
    // The distance of the virtual row at offset stays as it is and anchors the shift.
    const std::string &cell = rows[static_cast<std::size_t>(section.offset)].cells[4];
    if (!WholeInt(cell, first)) {
        message = "'" + cell + "' is not a valid integer value (distance of " + StopName(section.offset) + ")";
        return false;
    }
    // A member stop without a distance (-1) gives no spacing: it neither
    // sets the shift nor a distance of its own.
    if (section.nml < 0 || section.nml >= qdb_nmh(member))
        return true; // no mapped stop to start from
    // Member stop nml is the one mapped onto the virtual row at offset.
    const int memberFirst = qdb_module_distance(member, section.nml);
    if (memberFirst < 0) {
        message = "Stop " + std::to_string(section.nml + 1) + " of the member route has no distance";
        return false;
    }
    // A virtual row at 2000 m and a first member stop at 500 m give a shift of 1500, so a member
    // stop at 1300 m becomes 2800 m.
    const long long shift = static_cast<long long>(first) - memberFirst;
    ForSection(rows, member, section, [&](StopRowInput &row, int m) {
        const int distance = qdb_module_distance(member, m);
        // The first mapped stop keeps its own cell, and so does any stop without a distance.
        if (m > section.nml && distance >= 0)
            row.cells[4] = std::to_string(distance + shift);
    });
    return true;
}

void CopyStopLocations(std::vector<StopRowInput> &rows, Qdb_handle member, const MemberSection &section)
{
    ForSection(rows, member, section, [&](StopRowInput &row, int m) {
        const double ew = qdb_module_EW(member, m);
        const double ns = qdb_module_NS(member, m);
        const float x = qdb_module_X(member, m), y = qdb_module_Y(member, m), r = qdb_module_radius(member, m);
        // The texts are written even for an undefined member location, so degrees 0, 0 show as
        // numbers here instead of an empty cell.
        row.cells[5] = GeoCoordsText(ew, ns);
        row.cells[6] = GeoXYRText(x, y, r);
        row.geoEdited = row.xyrEdited = true;
        // The exact member values go with the texts, so ReadStopRows uses them instead of reading
        // the rounded cell text.
        row.geoCopied = std::array<double, 2>{ew, ns};
        row.xyrCopied = std::array<float, 3>{x, y, r};
    });
}
