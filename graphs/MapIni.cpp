/*
 * Reads and writes the map range file. ReadMapRange checks the file's size, loads it whole, then
 * walks it line by line, tracking whether the current section is the range section and parsing the
 * four edge keys with ParseNumber. WriteMapRange formats the four values with to_chars and passes
 * the text to SaveFileReplacing. IsMapFileName recognises the two map files and what a save leaves
 * beside them. Trim and SameName serve the line parsing, and Quoted serves the error messages.
 */
#include "graphs/MapIni.h"

#include "basics/SaveFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace {

// Map coordinates are truncated to integers by the graph, so a value must
// stay well inside the int range.
constexpr double MAP_VALUE_LIMIT = 2e9;

std::string_view Trim(std::string_view s)
{
    // The cast to unsigned char keeps isspace defined for bytes above 127, such as UTF-8 text;
    // carriage returns of CRLF lines are stripped here as well.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b)
{
    // Compares byte by byte, ignoring case; the sizes are compared first, so std::equal never
    // reads past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A whole text as one finite number in the C locale; a single decimal comma
// counts as a point when there is no point.
bool ParseNumber(std::string_view text, double *value)
{
    // Works on a copy so the comma can be replaced: "1,5" becomes "1.5", while "1,234.5" (it has a
    // point) and "1,2,3" (two commas) are left as they are and then fail to parse.
    std::string s(text);
    if (s.find('.') == std::string::npos && std::count(s.begin(), s.end(), ',') == 1)
        std::replace(s.begin(), s.end(), ',', '.');
    const char *first = s.data();
    const char *last = s.data() + s.size();
    // from_chars takes no leading plus, so one is skipped: "+3" reads as 3, but "++3" fails.
    if (first != last && *first == '+')
        ++first;
    double parsed = 0;
    const auto [end, ec] = std::from_chars(first, last, parsed);
    // The whole text must be consumed, so "12abc", which stops at 'a', is refused; an empty text
    // also fails, and isfinite refuses inf and nan.
    if (ec != std::errc() || end != last || s.empty() || !std::isfinite(parsed))
        return false;
    *value = parsed;
    return true;
}

std::string Quoted(const std::filesystem::path &file) { return "\"" + file.string() + "\""; }

} // namespace

bool IsMapFileName(std::string_view name)
{
    const std::string bitmap = MAP_BITMAP_NAME, settings = MAP_SETTINGS_NAME;
    // Each name must match exactly, case included, one of the five names built from the constants.
    for (const std::string &file : {bitmap, settings, settings + MAP_TEMPORARY_SUFFIX, bitmap + MAP_NEW_BITMAP_SUFFIX,
                                    settings + MAP_OLD_SETTINGS_SUFFIX})
        if (name == file)
            return true;
    return false;
}

bool ReadMapRange(const std::filesystem::path &file, MapRange *range, std::string *error)
{
    std::error_code ec;
    // The size is checked before opening, so an oversized file is refused without being read; a
    // missing file fails here with the system's message.
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) {
        *error = "The map settings file " + Quoted(file) + " cannot be read: " + ec.message();
        return false;
    }
    if (size > MAP_INI_MAX_BYTES) {
        *error = "The map settings file " + Quoted(file) + " is too large (" + std::to_string(size) +
                 " bytes) to be a map range";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        *error = "The map settings file " + Quoted(file) + " cannot be opened";
        return false;
    }
    std::ostringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();

    MapRange read;
    bool inSection = false;
    bool sectionFound = false;
    int lineNumber = 0;
    std::size_t start = 0;
    // Using <= means the text after the last newline, or a file with no newline at all, is still
    // read as a line; a trailing newline yields a final empty line, which is skipped.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line = Trim(std::string_view(text).substr(start, end - start));
        // After the last line, start becomes size + 1, which ends the loop.
        start = end + 1;
        ++lineNumber;
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // Any new header ends the previous section, and a header without ']' counts as another
            // section. Each "[MapRange]" header sets sectionFound, so a section with none of the
            // four keys still succeeds with zeros.
            inSection = close != std::string_view::npos && SameName(Trim(line.substr(1, close - 1)), MAP_RANGE_SECTION);
            sectionFound = sectionFound || inSection;
            continue;
        }
        const std::size_t equals = line.find('=');
        // Lines outside the section and lines without '=' are ignored, as are unknown keys below;
        // when a key repeats, its last value wins.
        if (!inSection || equals == std::string_view::npos)
            continue;
        const std::string_view key = Trim(line.substr(0, equals));
        double *target = SameName(key, "Left")     ? &read.left
                         : SameName(key, "Right")  ? &read.right
                         : SameName(key, "Bottom") ? &read.bottom
                         : SameName(key, "Top")    ? &read.top
                                                   : nullptr;
        if (target == nullptr)
            continue;
        const std::string_view value = Trim(line.substr(equals + 1));
        double number = 0;
        // The first bad value ends the whole read; only the first 40 characters of that value are
        // quoted in the message.
        if (!ParseNumber(value, &number) || std::fabs(number) > MAP_VALUE_LIMIT) {
            *error = "The map settings file " + Quoted(file) + " has a bad value for " + std::string(key) +
                     " in line " + std::to_string(lineNumber) + ": \"" + std::string(value.substr(0, 40)) +
                     "\" is not a number within -2e9 .. 2e9";
            return false;
        }
        *target = number;
    }
    if (!sectionFound) {
        *error = "The map settings file " + Quoted(file) + " has no section [" + MAP_RANGE_SECTION + "]";
        return false;
    }
    *range = read;
    return true;
}

bool WriteMapRange(const std::filesystem::path &file, const MapRange &range, std::string *error)
{
    // Only this header and the four keys are written, so any other sections of an existing file
    // are not carried over.
    std::string text = std::string("[") + MAP_RANGE_SECTION + "]\n";
    const std::pair<const char *, double> values[] = {
        {"Left", range.left}, {"Right", range.right}, {"Bottom", range.bottom}, {"Top", range.top}};
    for (const auto &[key, value] : values) {
        char number[64];
        // to_chars without a format gives the shortest C-locale text that reads back to the same
        // double, e.g. 12.5 gives "12.5".
        const auto [end, ec] = std::to_chars(number, number + sizeof number, value);
        // An infinite or NaN value would produce text the reader refuses, so the save fails before
        // any file is touched.
        if (ec != std::errc() || !std::isfinite(value)) {
            *error = "The map settings file " + Quoted(file) + " was not saved: " + key + " is not a number";
            return false;
        }
        text += std::string(key) + "=" + std::string(number, end) + "\n";
    }

    std::string why;
    // This is the first step that touches the disk; on failure, why holds the reason.
    if (!SaveFileReplacing(file, text, why)) {
        *error = "The map settings file " + Quoted(file) + " was not saved: " + why;
        return false;
    }
    return true;
}
