// A report's files: the rich text read back as RTF groups and control words
// gives the lines, the font size and the tab stops again; a ".txt" name in
// any letter case gives tab-separated text; a failed save says so and keeps
// the old file.
#include "reports/MakeReport.h"
#include "reports/ReportFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What a reader of RTF makes of a document: its paragraphs' text (with \tab
// as a tab and \'hh as its byte), the control words met, and whether the
// groups are balanced inside one outer group.
struct RtfRead {
    // Text met at depth 1 outside the font table is gathered and pushed at each \par; text after
    // the last \par is not kept.
    std::vector<std::string> paragraphs;
    std::vector<std::string> words; // "tx2200", "fs22", ...
    bool balanced = false;
    bool startsWithRtf1 = false;
};

// Walks the string one character at a time and tracks group depth. It returns early, with balanced
// still false, when a '{' comes after the outer group has closed or a '}' closes more groups than
// were opened.
RtfRead ReadRtf(const std::string &rtf)
{
    RtfRead read;
    int depth = 0;
    // The depth of the group in which \fonttbl appeared, or -1 outside it; font names written
    // there must not be read as paragraph text.
    int fontTableDepth = -1;
    bool closedOuter = false;
    std::string text;
    std::size_t i = 0;
    const auto word = [&](std::string w) {
        // Only the first control word decides startsWithRtf1, so "\rtf1" must come before any
        // other word.
        if (read.words.empty())
            read.startsWithRtf1 = w == "rtf1";
        if (w == "fonttbl")
            fontTableDepth = depth;
        else if (w == "par")
            read.paragraphs.push_back(text), text.clear();
        else if (w == "tab")
            text += '\t';
        read.words.push_back(std::move(w));
    };
    while (i < rtf.size()) {
        const char c = rtf[i];
        if (c == '{') {
            if (closedOuter)
                return read;
            ++depth, ++i;
        } else if (c == '}') {
            // Closing the font table's group ends the skipping of text.
            if (depth == fontTableDepth)
                fontTableDepth = -1;
            if (--depth < 0)
                return read;
            // Once depth returns to 0 the outer group is done; a later '{' makes the read stop
            // unbalanced.
            closedOuter = depth == 0;
            ++i;
        } else if (c == '\\') {
            // at() throws std::out_of_range if a backslash is the last character, which fails the
            // test instead of reading past the end.
            const char n = rtf.at(i + 1);
            if (std::isalpha(static_cast<unsigned char>(n))) {
                std::size_t j = i + 1;
                // The letters and the numeric parameter form one word: "\tx2200" gives "tx2200"
                // and "\fs-2" gives "fs-2".
                while (j < rtf.size() && (std::isalpha(static_cast<unsigned char>(rtf[j])) || std::isdigit(static_cast<unsigned char>(rtf[j])) || rtf[j] == '-'))
                    ++j;
                word(rtf.substr(i + 1, j - i - 1));
                // One space after a control word only delimits it, so it is skipped and never
                // becomes text.
                i = j < rtf.size() && rtf[j] == ' ' ? j + 1 : j;
            } else if (n == '\'') {
                // \'hh is two hex digits giving one byte, e.g. \'e9 gives 0xE9.
                text += static_cast<char>(std::stoi(rtf.substr(i + 2, 2), nullptr, 16));
                i += 4;
            } else {
                text += n;
                i += 2;
            }
        } else {
            // Line breaks in the RTF source only format it; only characters at depth 1 count as
            // text.
            if (c != '\n' && c != '\r' && fontTableDepth < 0 && depth == 1)
                text += c;
            ++i;
        }
    }
    read.balanced = depth == 0 && closedOuter;
    return read;
}

// Eleven points is expected as fs22 in half-points, and the stops 110, 130 and 310 as tx2200,
// tx2600 and tx6200, which is 20 per unit (110 × 20 = 2200). The lines carry braces, a backslash,
// tabs, the byte 0xE9 and the control byte 0x01; the expected paragraphs keep all of these except
// 0x01.
TEST(ReportFile, RichTextReadsBackAsTheLinesWithFontSizeAndTabStops)
{
    const std::vector<std::string> lines = {
        "Report:\tWeekly {A} \\ B",
        "",
        "\t\tMean load\t  12.0",
        "Caf\xe9 \x01line",
    };
    const RtfRead read = ReadRtf(ReportRtf(lines, 11, {110, 130, 310}));
    EXPECT_TRUE(read.balanced);
    EXPECT_TRUE(read.startsWithRtf1);
    EXPECT_EQ(read.paragraphs, (std::vector<std::string>{"Report:\tWeekly {A} \\ B", "", "\t\tMean load\t  12.0",
                                                         "Caf\xe9 line"}));
    for (const char *w : {"ansi", "ansicpg1252", "fs22", "tx2200", "tx2600", "tx6200", "pard"})
        EXPECT_NE(std::find(read.words.begin(), read.words.end(), w), read.words.end()) << w;
}

// Binary mode keeps line endings as written, so the expected bytes compare exactly.
std::string ReadFile(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ReportFile, TheNameChoosesTabSeparatedTextOrRichText)
{
    testing_support::TempDir dir;
    const std::vector<std::string> lines = {"Quality of services", "\tPunctuality\t#/day\t    %"};
    struct Case {
        const char *name;
        bool tabSeparated;
    };
    // Only an extension spelled ".txt", in any letter case, gives tab-separated text; "r.text" and
    // a bare "txt" with no extension give RTF.
    for (const Case c : {Case{"r.txt", true}, Case{"R.TXT", true}, Case{"r.Txt", true}, Case{"r.rtf", false},
                         Case{"r.text", false}, Case{"txt", false}}) {
        SCOPED_TRACE(c.name);
        std::string message;
        ASSERT_TRUE(SaveReportFile(dir.path() / c.name, lines, message)) << message;
        const std::string bytes = ReadFile(dir.path() / c.name);
        if (c.tabSeparated)
            EXPECT_EQ(bytes, "Quality of services\n\tPunctuality\t\t#/day\t    %\n");
        else
            EXPECT_EQ(bytes.rfind("{\\rtf1", 0), 0u);
    }
}

TEST(ReportFile, AFailedSaveNamesTheFileAndKeepsTheOldOne)
{
    testing_support::TempDir dir;
    std::string message;
    // The parent directory does not exist, so the save fails, and the message must contain the
    // path as it was given.
    EXPECT_FALSE(SaveReportFile(dir.path() / "missing" / "r.rtf", {"x"}, message));
    EXPECT_NE(message.find("missing/r.rtf"), std::string::npos) << message;

    const std::filesystem::path file = dir.path() / "r.txt";
    {
        std::ofstream(file) << "old";
    }
    // Without write permission on the directory, no new file can be created in it.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const bool saved = SaveReportFile(file, {"new"}, message);
    // Permissions are restored straight after the save and before any check, so the temporary
    // directory can still be removed.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    if (!saved) { // as root the directory stays writable
        // A failed save must leave the earlier content byte for byte.
        EXPECT_EQ(ReadFile(file), "old");
    }
}

} // namespace
