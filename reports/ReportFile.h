// A report's lines as files: rich text that word processors open (a small
// writer of our own: escaped text, the report's font size and tab stops, one
// paragraph per line), or tab-separated text for a ".txt" name. Saving goes
// through a temporary file and a rename, so a failure leaves an existing
// file as it was.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The lines as an RTF document: font "Arial" at fontSize points, tab stops
// at tabStops (points), one paragraph per line. Text is bytes
// (Windows-1252, as in the base files): "\", "{" and "}" are escaped, a tab
// becomes \tab, bytes from 0x80 on \'hh; other control characters are left out.
std::string ReportRtf(const std::vector<std::string> &lines, int fontSize, const std::vector<int> &tabStops);

// The lines as a tab-separated text file: each through TabSeparatedLine,
// ended by a line feed.
std::string ReportTabSeparated(const std::vector<std::string> &lines);

// True when file's extension is ".txt", letter case ignored.
bool IsTabSeparatedName(const std::filesystem::path &file);

// Writes the report's lines to file: tab-separated text for a ".txt" name,
// rich text for any other. False with message naming the file and the reason.
bool SaveReportFile(const std::filesystem::path &file, const std::vector<std::string> &lines, std::string &message);
