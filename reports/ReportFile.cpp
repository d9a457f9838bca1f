/*
 * Turns a report's lines into file bytes and writes them: SaveReportFile picks tab-separated text
 * for a ".txt" name or rich text otherwise, then hands the bytes to SaveFileReplacing and turns
 * its error into a message naming the file.
 */
#include "reports/ReportFile.h"

#include "basics/SaveFile.h"
#include "reports/MakeReport.h"

#include <cctype>
#include <cstdio>

std::string ReportRtf(const std::vector<std::string> &lines, int fontSize, const std::vector<int> &tabStops)
{
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\n";
    std::string paragraph = "\\pard\\plain";
    for (int stop : tabStops)
        paragraph += "\\tx" + std::to_string(stop * 20); // twips
    // \fs counts half points, so size 10 gives \fs20; the blank ends the control word, so the
    // line's first letter is not read into it.
    paragraph += "\\f0\\fs" + std::to_string(fontSize * 2) + " ";
    for (const std::string &line : lines) {
        rtf += paragraph;
        for (const char c : line) {
            const unsigned char byte = static_cast<unsigned char>(c);
            if (c == '\\' || c == '{' || c == '}') {
                rtf += '\\';
                rtf += c;
            } else if (c == '\t') {
                rtf += "\\tab ";
            } else if (byte >= 0x80) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\'%02x", byte);
                rtf += hex;
            } else if (byte >= 32 && byte != 127) {
                rtf += c;
            }
        }
        rtf += "\\par\n";
    }
    rtf += "}\n";
    return rtf;
}

std::string ReportTabSeparated(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += TabSeparatedLine(line) + "\n";
    return text;
}

bool IsTabSeparatedName(const std::filesystem::path &file)
{
    std::string extension = file.extension().string();
    for (char &c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".txt";
}

bool SaveReportFile(const std::filesystem::path &file, const std::vector<std::string> &lines, std::string &message)
{
    // A name with no extension also gets rich text.
    const std::string bytes = IsTabSeparatedName(file)
                                  ? ReportTabSeparated(lines)
                                  : ReportRtf(lines, REPORT_FONT_SIZE,
                                              std::vector<int>(REPORT_TAB_STOPS.begin(), REPORT_TAB_STOPS.end()));
    std::string error;
    if (SaveFileReplacing(file, bytes, error))
        return true;
    message = "Cannot write file " + file.string() + ": " + error;
    return false;
}
