/*
 * Looks up the generated table of revision strings by exact path and builds the rows and clipboard
 * text of the source-details window. SourceIdOf falls back to a revision-0 string for paths
 * missing from the table. RevisionHint joins a unit's source and header strings with
 * HINT_SEPARATOR, and SourceDetailsRows splits hints at that separator again. SplitSourceId cuts
 * each string into the file and version cells that the rows and SourceDetailsText show.
 */
#include "app/SourceVersions.h"

#include <algorithm>
#include <set>

namespace {

// Always the first row, whatever the hints name.
constexpr std::string_view MAIN_UNIT = "app/main.cpp";
constexpr std::string_view HINT_SEPARATOR = "\r\n\t";

// Everything after the last '/', or the whole path when it has none.
std::string_view FileNameOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The unit of a path: without its ".cpp" or ".h".
std::string_view UnitOf(std::string_view path)
{
    // Example "app/MainScreen.cpp" gives "app/MainScreen".
    const std::size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? path : path.substr(0, dot);
}

const SourceUnitId *Find(std::string_view path)
{
    // A linear scan with exact path match; nullptr when the path is not in the table.
    for (std::size_t i = 0; i < SOURCE_UNIT_ID_COUNT; i++)
        if (path == SOURCE_UNIT_IDS[i].path)
            return &SOURCE_UNIT_IDS[i];
    return nullptr;
}

} // namespace

std::string SourceIdOf(std::string_view path)
{
    if (const SourceUnitId *unit = Find(path))
        return unit->id;
    // Example "app/X.cpp" gives "$Id: X.cpp 0 0000/00/00 00:00:00 unknown $", which splits into
    // file "X.cpp" and version "0 0000/00/00 00:00:00".
    return "$Id: " + std::string(FileNameOf(path)) + " 0 0000/00/00 00:00:00 unknown $";
}

std::string RevisionHint(std::string_view unit)
{
    const std::string base(unit);
    // A unit without a header still gets a header half, with revision 0.
    return SourceIdOf(base + ".cpp") + std::string(HINT_SEPARATOR) + SourceIdOf(base + ".h");
}

SourceIdCells SplitSourceId(std::string_view id)
{
    SourceIdCells cells;
    // The first five characters are skipped without checking that they are "$Id: ".
    if (id.size() < 5)
        return cells;
    std::string_view rest = id.substr(5); // after "$Id: "
    const std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos)
        return cells;
    cells.file = rest.substr(0, blank);
    rest = rest.substr(blank + 1);
    // The author and the closing " $" go: cut at the last blank before them.
    if (rest.size() >= 3) {
        // The search starts three from the end, past the closing " $", so it finds the blank
        // before the author. In "0 0000/00/00 00:00:00 unknown $" it cuts before "unknown". A
        // blank at index 0 would leave an empty version, so it is not cut there.
        const std::size_t last = rest.rfind(' ', rest.size() - 3);
        if (last != std::string_view::npos && last > 0)
            rest = rest.substr(0, last);
    }
    cells.version = rest;
    return cells;
}

std::vector<SourceDetailsRow> SourceDetailsRows(const std::vector<std::string> &windowHints)
{
    // The files that windows name in their hints are listed with the window.
    std::set<std::string, std::less<>> named;
    for (const std::string &hint : windowHints) {
        std::string_view rest = hint;
        for (;;) {
            // SplitSourceId reads only up to the first blank for the file, so passing the whole
            // remaining hint is enough.
            const SourceIdCells cells = SplitSourceId(rest);
            if (!cells.file.empty())
                named.insert(cells.file);
            const std::size_t separator = rest.find(HINT_SEPARATOR);
            if (separator == std::string_view::npos)
                break;
            rest = rest.substr(separator + HINT_SEPARATOR.size());
        }
    }

    std::vector<SourceDetailsRow> rows;
    rows.push_back({SplitSourceId(SourceIdOf(MAIN_UNIT)), {}});
    std::set<std::string_view> listedUnits;
    for (std::size_t i = 0; i < SOURCE_UNIT_ID_COUNT; i++) {
        const std::string_view path = SOURCE_UNIT_IDS[i].path;
        const std::string_view unit = UnitOf(path);
        // Skipped: the main unit, any file a window names, and a unit already listed, since the
        // table holds both its ".cpp" and ".h" paths.
        if (path == MAIN_UNIT || named.count(FileNameOf(path)) || !listedUnits.insert(unit).second)
            continue;
        const std::string cpp = std::string(unit) + ".cpp";
        const std::string h = std::string(unit) + ".h";
        SourceDetailsRow row;
        // A half stays empty when its file is not in the table or a window names it.
        if (Find(cpp) && !named.count(FileNameOf(cpp)))
            row.source = SplitSourceId(SourceIdOf(cpp));
        if (Find(h) && !named.count(FileNameOf(h)))
            row.header = SplitSourceId(SourceIdOf(h));
        rows.push_back(std::move(row));
    }
    for (const std::string &hint : windowHints) {
        if (hint.empty())
            continue;
        SourceDetailsRow row;
        const std::size_t separator = hint.find(HINT_SEPARATOR);
        if (separator == std::string::npos) {
            // A hint without the separator fills only the source half.
            row.source = SplitSourceId(hint);
        } else {
            row.source = SplitSourceId(std::string_view(hint).substr(0, separator));
            row.header = SplitSourceId(std::string_view(hint).substr(separator + HINT_SEPARATOR.size()));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string SourceDetailsText(const std::vector<SourceDetailsRow> &rows)
{
    std::string text;
    // Empty halves give empty fields, so every row has exactly three tabs.
    for (const SourceDetailsRow &row : rows)
        text += row.source.file + '\t' + row.source.version + '\t' + row.header.file + '\t' + row.header.version +
                "\r\n";
    return text;
}
