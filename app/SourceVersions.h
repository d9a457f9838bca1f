// The revision of every source unit the program was built from, as
// revision-control strings "$Id: <file> <revision> <date> <time> <author> $"
// that the build writes from git (cmake/SourceIds.cmake). A window carries
// its unit's two strings in its hint; the source-details window lists them
// with those of the units that have no window.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct SourceUnitId {
    const char *path; // "app/MainScreen.cpp", relative to the source tree
    const char *id;   // its revision string
};
// Every unit of the program's folders, sorted by path (generated).
extern const SourceUnitId SOURCE_UNIT_IDS[];
extern const std::size_t SOURCE_UNIT_ID_COUNT;

// The revision string of a file ("app/MainScreen.cpp"); one with revision 0
// for a file the build did not see.
std::string SourceIdOf(std::string_view path);
// A window's hint: the strings of unit + ".cpp" and unit + ".h" joined by
// "\r\n\t" (unit as "app/MainScreen").
std::string RevisionHint(std::string_view unit);

// One half of a source-details row: the file name and the revision with its
// date and time, without author. Both empty for a string without a blank
// after "$Id: ".
struct SourceIdCells {
    std::string file, version;
};
SourceIdCells SplitSourceId(std::string_view id);

struct SourceDetailsRow {
    SourceIdCells source, header;
};
// The rows of the source-details window: the program's main unit, every unit
// that no window names in its hint (source and header in one row), then one
// row per non-empty window hint in the order given.
std::vector<SourceDetailsRow> SourceDetailsRows(const std::vector<std::string> &windowHints);
// The rows as text for the clipboard: four tab-separated fields per row, each
// row ended by "\r\n".
std::string SourceDetailsText(const std::vector<SourceDetailsRow> &rows);
