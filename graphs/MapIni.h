// "map.ini" beside a line route's "map.bmp": the map coordinates of the
// bitmap's edges, in a text file of Windows INI form:
//
//   [MapRange]
//   Left=<x of the left edge>
//   Right=<x of the right edge>
//   Bottom=<y of the bottom edge>
//   Top=<y of the top edge>
//
// Numbers are written in the C locale. Reading takes keys and section
// names in any case, skips other sections, blank lines and ";" comments, and
// also takes a decimal comma (files written under a locale that uses one).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

struct MapRange {
    double left = 0;   // a missing key stays 0
    double right = 0;
    double bottom = 0;
    double top = 0;
};

// Where the map of a line route lies in its directory.
constexpr const char *MAP_BITMAP_NAME = "map.bmp";
constexpr const char *MAP_SETTINGS_NAME = "map.ini";

// Saving the map leaves these beside the two files until it is done (and for
// good when the program dies mid-save): "map.ini" is written to a temporary
// file named after "map.ini" plus MAP_TEMPORARY_SUFFIX ("map.ini.<unique
// number>.tmp", see basics/SaveFile.h), a new bitmap is copied to "map.bmp" plus
// MAP_NEW_BITMAP_SUFFIX, and the old "map.ini" kept as "map.ini" plus
// MAP_OLD_SETTINGS_SUFFIX.
constexpr const char *MAP_TEMPORARY_SUFFIX = ".tmp";
constexpr const char *MAP_NEW_BITMAP_SUFFIX = ".new";
constexpr const char *MAP_OLD_SETTINGS_SUFFIX = ".old";

// True for the names of the map's two files and of what saving them leaves.
bool IsMapFileName(std::string_view name);

// The section name and the largest file the reader takes.
constexpr const char *MAP_RANGE_SECTION = "MapRange";
constexpr std::uintmax_t MAP_INI_MAX_BYTES = 65536;

// Reads section "MapRange" of file into range. False, with a message naming
// the file and what is wrong in error, when the file cannot be read, is too
// large, has no such section, or a key of it has a value that is not a
// finite number within +-2e9.
bool ReadMapRange(const std::filesystem::path &file, MapRange *range, std::string *error);

// Writes the section (and nothing else) through a temporary file in the same
// directory and a rename (SaveFileReplacing); a failed save leaves the old
// file as it was. False, with a message naming the file and the reason, on
// failure.
bool WriteMapRange(const std::filesystem::path &file, const MapRange &range, std::string *error);
