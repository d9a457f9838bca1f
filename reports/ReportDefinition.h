// Report definitions: the 48 report settings (weights, limits and texts) of
// a quality report, held as the texts the report editor shows, checked as
// the editor checks them, and stored as a ".qrp" db file in the company
// directory. The editor window edits one; report production and the quality
// indicators read a loaded one through IntSetting and TextSetting.
//
// A definition that LoadReportDefinition accepted has passed every check of
// CheckFields: every integer converts and lies within its limits, every text
// fits, and every percentage group adds up to 100. So a limit that is divided
// by (a margin, a capacity) is never 0 where its minimum is 1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// One report setting: its name, where and how the editor shows it, its kind
// and key in the file, its limits, default and percentage group.
struct ReportSetting {
    const char *name;      // "TooLate"; also the name of its edit in the editor
    const char *page;      // caption of its editor page; "" for none (a hidden edit)
    const char *label;     // the edit's label
    const char *unit;      // caption right of the edit; "" for none
    const char *hint;
    int fi_kind;           // db kind in the file: DB_INT8, DB_INT16, DB_INT32, DB_UINT8 or DB_STRING(32)
    const char *fileKey;   // slash path of the value in the file
    int32_t minimum;       // smallest value; for a text the smallest length in bytes
    int32_t maximum;       // largest value; for a text the largest length in bytes
    const char *defaultText;
    const char *group;     // percentage group; "" for none
    const char *helpKeyword;
    int left, top, width;  // pixels on its page; a negative top hides the edit
};

constexpr std::size_t REPORT_SETTING_COUNT = 48;
// The settings in creation order: the order of the editor, of the checks and of the file.
extern const std::array<ReportSetting, REPORT_SETTING_COUNT> ReportSettings;

// The explanatory labels of the editor's pages.
struct ReportLabel {
    const char *page;
    const char *text;
    int left, top;
};
extern const std::array<ReportLabel, 12> ReportLabels;

// The editor's pages in the order they are created.
extern const std::array<const char *, 7> ReportPages;

// Percentage groups: index 0 is the empty name (settings without a group),
// then the groups in order of first use: "Weights" 1, "Quality of services" 2,
// "Quality of planning" 3, "Production" 4, "Comfort" 5, "Services measured" 6,
// "Speed" 7. Indexes stay below MAX_PERCENTAGEGROUP.
constexpr int MAX_PERCENTAGEGROUP = 13;
constexpr int PERCENTAGE_GROUP_COUNT = 8;  // the empty name included
extern const std::array<const char *, PERCENTAGE_GROUP_COUNT> PercentageGroups;
// The group's index, 0 for "" (and for a name that is no group).
int PercentageGroupIndex(std::string_view group);

// The base item of a report definition file, and its extension.
constexpr const char *REPORT_BASE_ITEM = "QUELBAR Report";
constexpr const char *REPORT_EXTENSION = ".qrp";

// Index of the first setting called name; a name that is not a setting is a
// program error (CannotHappen).
std::size_t FindFieldByName(std::string_view name);

// The values of one definition as the editor's texts (bytes as stored in the
// file; a text's length is counted in bytes).
class ReportDefinition {
public:
    ReportDefinition();  // the defaults
    void SetDefaults();

    const std::string &Text(std::size_t index) const { return texts_[index]; }
    void SetText(std::size_t index, std::string text) { texts_[index] = std::move(text); }
    const std::string &Text(std::string_view name) const { return texts_[FindFieldByName(name)]; }
    void SetText(std::string_view name, std::string text) { texts_[FindFieldByName(name)] = std::move(text); }

    // The value of an integer setting ("TooLate"). The setting must be an
    // integer and its text a whole number (true of every checked definition);
    // otherwise a program error.
    int32_t IntSetting(std::string_view name) const;
    // The text of a text setting ("ReportName"); a program error for an integer setting.
    const std::string &TextSetting(std::string_view name) const;

private:
    std::array<std::string, REPORT_SETTING_COUNT> texts_;
};

// The whole number in text ("-12"; no blanks, no other characters), within int32.
bool ReportIntegerText(std::string_view text, int32_t *value);

// What CheckFields found. The checks stop at the first failure: a setting
// out of its limits first (nothing is said about it), else the first group
// that does not add up to 100.
struct ReportCheck {
    bool ok = false;
    int badSetting = -1;  // index of the first setting that fails, -1 for none
    int badGroup = 0;     // index of the first group whose sum is not 100, 0 for none
    std::array<int32_t, MAX_PERCENTAGEGROUP> groupSums{};  // as far as the check came
    // "Percentages in category <group> do not add up to 100% !", or "".
    std::string percentageError;
};
ReportCheck CheckFields(const ReportDefinition &definition);

// The text that says why a setting fails its check, for messages:
// "TooEarly (quality_of_services/too_early) is 1801; allowed are 0 .. 1800".
std::string DescribeBadSetting(const ReportDefinition &definition, std::size_t index);

// The file of the definition called name in the company directory: name + ".qrp".
std::filesystem::path ReportFilePath(const std::filesystem::path &companyDirectory, std::string_view name);
// The definition's name: the file name without its extension.
std::string ReportNameOf(const std::filesystem::path &file);

// Reads a definition file into definition: the defaults first, then every
// key the file holds; a key the file lacks keeps its default. The result must
// pass CheckFields. False, with definition unchanged and message naming the
// file and what is wrong, when the file cannot be loaded, is no report
// definition, or holds a value that fails a check.
bool LoadReportDefinition(const std::filesystem::path &file, ReportDefinition &definition, std::string &message);

// Writes the definition to file through a temporary file beside it and a
// rename, so that a failure leaves an existing file as it was. Refuses a
// definition that fails CheckFields. False with message naming the file.
bool SaveReportDefinition(const ReportDefinition &definition, const std::filesystem::path &file,
                          std::string &message);

// The names (without extension) of the files in directory whose extension is
// extension (".qrp"; letter case ignored), sorted ascending with letter case
// ignored. False, with names empty, when the directory cannot be listed.
bool ListDefinitionNames(const std::filesystem::path &directory, std::string_view extension,
                         std::vector<std::string> &names);
