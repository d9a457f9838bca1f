// Report definitions: the settings table, the checks, and the ".qrp" file.
//
// The file: a db file whose base Structure "QUELBAR Report" holds every
// setting at its file key, defined in table order (so each structure is
// created where its first member comes): version{major, minor Uint8},
// reportname, concession, company_name (String32), weights{...},
// quality_of_services{...}, quality_of_planning{...}, production{...},
// comfort{...}, measured{...}. Older files hold two items called
// production/weight_average_occupancy and none for the peak-occupancy weight;
// the first is read and the peak-occupancy weight keeps its default.
#include "reports/ReportDefinition.h"

#include "basics/ShowError.h"
#include "dbfiles/dbfiles.h"
#include "dbfiles/dbfilesPath.h"
#include "reports/DbFile.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace fs = std::filesystem;

// Lists every setting of a report definition. The table's order is the order in which fields are
// declared in the file, and it is also the index used by texts_, Text and CheckFields. Integer
// settings carry an inclusive value range in minimum .. maximum, and string settings carry a
// byte-length range. With the defaults, each weight group adds up to 100; for example, the four
// speed weights give 40 + 20 + 20 + 20. Every default text also lies within its range, so
// CheckFields accepts a definition left at its defaults.
const std::array<ReportSetting, REPORT_SETTING_COUNT> ReportSettings = {{
    {"MajorVersion", "", "Major version", "",
     "Major version number",
     DB_UINT8, "version/major", 0, 255, "1", "", "ER", 175, -50, 100},
    {"MinorVersion", "", "Minor version", "",
     "Minor version number",
     DB_UINT8, "version/minor", 0, 255, "0", "", "ER", 175, -50, 100},
    {"ReportName", "General", "Name of this report", "",
     "Will be shown at top of page",
     DB_STRING(32), "reportname", 0, 32, "", "", "ER_PageGeneral", 175, 10, 300},
    {"Concession", "General", "Concession giver's name", "",
     "Name of concession giver",
     DB_STRING(32), "concession", 0, 32, "", "", "ER_PageGeneral", 175, 65, 300},
    {"CompanyName", "General", "Company name", "",
     "Name of the transit company",
     DB_STRING(32), "company_name", 0, 32, "", "", "ER_PageGeneral", 175, 120, 300},
    {"WeightOfferedAndMeasured", "Weights", "Services measured", "%",
     "Relative weight of \"Services measured\"",
     DB_INT8, "weights/offered_and_measured", 0, 100, "20", "Weights", "ER_PageWeights", 225, 10, 50},
    {"WeightQualityOfServices", "Weights", "Quality of services", "%",
     "",
     DB_INT8, "weights/quality_of_services", 0, 100, "40", "Weights", "ER_PageWeights", 225, 35, 50},
    {"WeightPunctuality", "Weights", "Punctuality", "%",
     "Relative weight within Quality of services",
     DB_INT8, "quality_of_services/weight_punctuality", 0, 100, "50", "Quality of services", "ER_PageWeights", 275, 60, 50},
    {"WeightRegularity", "Weights", "Regularity", "%",
     "Relative weight within Quality of services",
     DB_INT8, "quality_of_services/weight_regularity", 0, 100, "20", "Quality of services", "ER_PageWeights", 275, 85, 50},
    {"WeightSpeed", "Weights", "Speed", "%",
     "Relative weight within Quality of services",
     DB_INT8, "quality_of_services/weight_speed", 0, 100, "20", "Quality of services", "ER_PageWeights", 275, 110, 50},
    {"WeightDelayTime", "Weights", "Delay time", "%",
     "Relative weight within Quality of services",
     DB_INT8, "quality_of_services/weight_delay_time", 0, 100, "10", "Quality of services", "ER_PageWeights", 275, 135, 50},
    {"WeightQualityOfPlanning", "Weights", "Quality of planning", "%",
     "Relative weight of \"Quality of planning\"",
     DB_INT8, "weights/quality_of_planning", 0, 100, "20", "Weights", "ER_PageWeights", 225, 160, 50},
    {"WeightAttainability", "Weights", "Attainability", "%",
     "Relative weight within \"Quality of planning\"",
     DB_INT8, "quality_of_planning/weight_attainability", 0, 100, "50", "Quality of planning", "ER_PageWeights", 275, 185, 50},
    {"WeightPunctualityDeviationJumps", "Weights", "Punctuality deviation flatness", "%",
     "Relative weight within \"Quality of planning\"",
     DB_INT8, "quality_of_planning/weight_punctuality_deviation_flatness", 0, 100, "50", "Quality of planning", "ER_PageWeights", 275, 210, 50},
    {"WeightProduction", "Weights", "Production", "%",
     "Relative weight of \"Production\"",
     DB_INT8, "weights/production", 0, 100, "10", "Weights", "ER_PageWeights", 225, 235, 50},
    {"WeightPassengerTrips", "Weights", "Minimum passenger trips per trip", "%",
     "Relative weight within \"Production\"",
     DB_INT8, "production/weight_passenger_trips", 0, 100, "50", "Production", "ER_PageWeights", 275, 260, 50},
    {"WeightAverageOccupancy", "Weights", "Minimum average occupancy", "%",
     "Relative weight within \"Production\"",
     DB_INT8, "production/weight_average_occupancy", 0, 100, "25", "Production", "ER_PageWeights", 275, 285, 50},
    {"WeightPeakOccupancy", "Weights", "Minimum peak occupancy", "%",
     "Relative weight within \"Production\"",
     DB_INT8, "production/weight_peak_occupancy", 0, 100, "25", "Production", "ER_PageWeights", 275, 310, 50},
    {"WeightComfort", "Weights", "Comfort", "%",
     "Relative weight of \"Comfort\"",
     DB_INT8, "weights/comfort", 0, 100, "10", "Weights", "ER_PageWeights", 225, 335, 50},
    {"WeightOverCrowded", "Weights", "Overcrowded", "%",
     "Relative weight within \"Comfort\"",
     DB_INT8, "comfort/weight_overcrowded", 0, 100, "50", "Comfort", "ER_PageWeights", 275, 360, 50},
    {"WeightTimeAtBoardingStop", "Weights", "Waiting time at boarding stop", "%",
     "Relative weight within \"Comfort\"",
     DB_INT8, "comfort/weight_wait_at_boarding_stop", 0, 100, "50", "Comfort", "ER_PageWeights", 275, 385, 50},
    {"WeightTimeRecognized", "Services measured", "Trip times good weight", "%",
     "Contribution of time-recognized trips to quality index",
     DB_INT8, "measured/weight_times_good", 0, 100, "75", "Services measured", "ER_PageServicesMeasured", 225, 45, 50},
    {"WeightPassengersCounted", "Services measured", "Passenger counts good weight", "%",
     "Contribution of passengers-recognized trips to quality index",
     DB_INT8, "measured/weight_passengers_good", 0, 100, "25", "Services measured", "ER_PageServicesMeasured", 225, 70, 50},
    {"TooEarly", "Quality of services", "Too early is", "s",
     "It is bad to depart earlier than this at any stop",
     DB_INT32, "quality_of_services/too_early", 0, 1800, "60", "", "ER_PageQualityOfServices", 175, 27, 50},
    {"TooLate", "Quality of services", "Too late is", "s",
     "It is bad to depart later than this at any stop",
     DB_INT32, "quality_of_services/too_late", 0, 1800, "120", "", "ER_PageQualityOfServices", 175, 52, 50},
    {"LinearPunctualityWeightUntil", "Quality of services", "Weigh punctuality uniformly up to ", "% of the trip",
     "Weigh punctuality at stops up to this fraction equally; after this point gradually reduce weights to zero",
     DB_INT8, "quality_of_services/linear_punctuality_up_to", 0, 100, "0", "", "ER_PageQualityOfServices", 275, 77, 50},
    {"MaximumIrregularity", "Quality of services", "Maximum irregularity ", "%",
     "Maximum irregularity",
     DB_INT8, "quality_of_services/maximum_irregularity", 0, 100, "25", "", "ER_PageQualityOfServices", 175, 129, 50},
    {"LinearIrregularityWeightUntil", "Quality of services", "Weigh irregularity uniformly up to ", "% of the trip",
     "Weigh irregularity at stops up to this fraction equally, after this point gradually reduce weights to zero",
     DB_INT8, "quality_of_services/linear_irregularity_up_to", 0, 100, "0", "", "ER_PageQualityOfServices", 275, 156, 50},
    {"MinimumOperationalSpeed", "Quality of services", "Minimum operational speed", "km/h",
     "Speed including dwell time and delays between stops",
     DB_INT16, "quality_of_services/minimum_operational_speed", 0, 100, "25", "", "ER_PageQualityOfServices", 175, 206, 50},
    {"WeightOperationalSpeed", "Quality of services", "Relative weight within \"Speed\"", "%",
     "Weights must add up to 100%",
     DB_INT8, "quality_of_services/operational_speed_weight", 0, 100, "40", "Speed", "ER_PageQualityOfServices", 225, 231, 50},
    {"MinimumPassingSpeed", "Quality of services", "Minimum passing speed", "km/h",
     "Speed excluding dwell time but including delays between stops",
     DB_INT16, "quality_of_services/minimum_passing_speed", 0, 100, "25", "", "ER_PageQualityOfServices", 175, 256, 50},
    {"WeightPassingSpeed", "Quality of services", "Relative weight within \"Speed\"", "%",
     "Weights must add up to 100%",
     DB_INT8, "quality_of_services/passing_speed_weight", 0, 100, "20", "Speed", "ER_PageQualityOfServices", 225, 281, 50},
    {"MinimumCompanySpeed", "Quality of services", "Minimum company speed", "km/h",
     "Speed including dwell time but excluding delays between stops",
     DB_INT16, "quality_of_services/minimum_company_speed", 0, 100, "25", "", "ER_PageQualityOfServices", 175, 306, 50},
    {"WeightCompanySpeed", "Quality of services", "Relative weight within \"Speed\"", "%",
     "Weights must add up to 100%",
     DB_INT8, "quality_of_services/company_speed_weight", 0, 100, "20", "Speed", "ER_PageQualityOfServices", 225, 331, 50},
    {"MinimumRunningSpeed", "Quality of services", "Minimum running speed", "km/h",
     "Speed excluding dwell time and excluding delays between stops",
     DB_INT16, "quality_of_services/minimum_running_speed", 0, 100, "25", "", "ER_PageQualityOfServices", 175, 356, 50},
    {"WeightRunningSpeed", "Quality of services", "Relative weight within \"Speed\"", "%",
     "Weights must add up to 100%",
     DB_INT8, "quality_of_services/running_speed_weight", 0, 100, "20", "Speed", "ER_PageQualityOfServices", 225, 381, 50},
    {"MaximumRelativeDelay", "Quality of services", "Maximum relative delay", "% of scheduled trip time",
     "Maximum delay between stops as fraction of scheduled trip time",
     DB_INT16, "quality_of_services/maximum_relative_delay", 0, 100, "25", "", "ER_PageQualityOfServices", 175, 433, 50},
    {"IntendedAttainability", "Quality of planning", "Company attainability", "%",
     "Attainability used to create the timetable",
     DB_INT8, "quality_of_planning/attainability_intended", 50, 95, "85", "", "ER_Page_QualityOfPlanning", 175, 10, 50},
    {"SpreadAttainability", "Quality of planning", "Attainability margin", "%",
     "Margin below and above company attainability",
     DB_INT8, "quality_of_planning/attainability_margin", 1, 50, "10", "", "ER_Page_QualityOfPlanning", 175, 35, 50},
    {"RouteTimeDistribution", "Quality of planning", "Route time distribution tolerance", "s",
     "Normal range for route time distribution errors",
     DB_INT16, "quality_of_planning/route_time_distribution_tolerance", 1, 600, "60", "", "ER_Page_QualityOfPlanning", 175, 125, 50},
    {"RouteTimeDistributionRange", "Quality of planning", "Width of tolerance", "s",
     "Width of tolerance range",
     DB_INT16, "quality_of_planning/route_time_distribution_tolerance_width", 0, 600, "60", "", "ER_Page_QualityOfPlanning", 175, 150, 50},
    {"PassengersMoved", "Production", "Minimum passengers per trip", "passengers",
     "Fewer than this number of passengers disqualifies a trip from the score",
     DB_INT16, "production/minimum_passengers_moved", 0, 999, "30", "", "ER_PageProduction", 175, 10, 50},
    {"AverageOccupancy", "Production", "Minimum average occupancy", "%",
     "Lower than this average occupancy disqualifies a trip from the score",
     DB_INT8, "production/minimum_average_occupancy", 0, 100, "10", "", "ER_PageProduction", 175, 35, 50},
    {"PeakOccupancy", "Production", "Minimum peak occupancy", "%",
     "Lower than this peak occupancy disqualifies a trip from the score",
     DB_INT8, "production/minimum_peak_occupancy", 0, 100, "20", "", "ER_PageProduction", 175, 60, 50},
    {"DefaultVehicleCapacity", "Comfort", "Default capacity of vehicle", "persons",
     "Capacity of vehicle to assume if not specified in the base file",
     DB_INT16, "comfort/default_vehicle_capacity", 1, 9999, "50", "", "ER_PageComfort", 175, 10, 50},
    {"MaxLateAtStop", "Comfort", "Passenger waiting time limit", "s",
     "Maximum reasonable waiting time for a passenger at a stop after scheduled departure",
     DB_INT16, "comfort/maximum_wait_at_stop", 0, 1200, "180", "", "ER_PageComfort", 175, 35, 50},
    {"MaxEarlyAtStop", "Comfort", "Passengers arrive before schedule", "s",
     "Passengers arrive this early at the boarding stop",
     DB_INT16, "comfort/maximum_early_at_stop", 0, 1200, "60", "", "ER_PageComfort", 175, 60, 50},
    {"MissedVehiclePenaltyTime", "Comfort", "Penalty for early departure", "s",
     "Estimated delay for passengers in case vehicle departed earlier",
     DB_INT16, "comfort/penalty_too_early_departure", 0, 3600, "1200", "", "ER_PageComfort", 175, 85, 50},
}};

// Fixed explanatory texts; the first member of each names one of the pages in ReportPages.
const std::array<ReportLabel, 12> ReportLabels = {{
    {"General", "If blank, no report name will be shown in the report", 5, 35},
    {"General", "If blank, the concession giver field is not shown in the report", 5, 90},
    {"General", "If blank, the company name stored in the oldest used QUELBAR base file is shown in the report", 5,
     145},
    {"Services measured", "The next two fields indicate the value awarded to the fraction of scheduled trips that is",
     5, 10},
    {"Services measured", "executed AND recognized AND NOT flagged unusable.", 5, 25},
    {"Quality of services", "Departure at a stop must be punctual to contribute to the punctuality quality index", 5,
     10},
    {"Quality of services",
     "Irregularity at a stop must not exceed this value to contribute to the regularity quality index", 5, 104},
    {"Quality of services", "Speed must be at least this value to contribute to the speed quality index", 5, 189},
    {"Quality of services", "Maximum fraction of running time lost due to delays between stops", 5, 416},
    {"Quality of planning", "Observed attainability within the margin is awarded the full score", 5, 60},
    {"Quality of planning", "Observed attainability outside twice the margin is awarded no score", 5, 75},
    {"Quality of planning", "Observed attainability between once and twice the margin is awarded a proportional fraction",
     5, 90},
}};

const std::array<const char *, 7> ReportPages = {
    "General", "Weights", "Services measured", "Quality of services", "Quality of planning", "Production", "Comfort",
};

// Index 0 is the empty name and stands for no group. PercentageGroupIndex never matches it and
// CheckFields skips group 0, so settings without a group add to no sum. The order here fixes the
// badGroup numbers; for example, Speed is 7.
const std::array<const char *, PERCENTAGE_GROUP_COUNT> PercentageGroups = {
    "", "Weights", "Quality of services", "Quality of planning", "Production", "Comfort", "Services measured", "Speed",
};

// Matches exactly and case-sensitively, starting at 1. Any unknown name, including the empty one,
// yields 0, so that setting counts toward no percentage group.
int PercentageGroupIndex(std::string_view group)
{
    for (int i = 1; i < PERCENTAGE_GROUP_COUNT; i++)
        if (group == PercentageGroups[static_cast<std::size_t>(i)])
            return i;
    return 0;
}

namespace {

// Only DB_KIND of the kind is compared, so an integer of any width in the table counts. String
// settings are DB_ASCII instead, which the checks assert.
bool IsIntegerKind(int kind)
{
    return DB_KIND(kind) == DB_INT || DB_KIND(kind) == DB_UINT;
}

} // namespace

// Searches linearly by the setting's name, not by its file key, and compares exactly. An unknown
// name trips the assertion; if that returns, index 0, the major version, is used.
std::size_t FindFieldByName(std::string_view name)
{
    for (std::size_t i = 0; i < ReportSettings.size(); i++)
        if (name == ReportSettings[i].name)
            return i;
    QUELBAR_ASSERT(CannotHappen, "FindFieldByName");
    return 0;
}

ReportDefinition::ReportDefinition()
{
    // Every setting starts at its default text, so a new definition holds a value for each
    // setting.
    SetDefaults();
}

// Only the texts are restored; nothing is checked here.
void ReportDefinition::SetDefaults()
{
    for (std::size_t i = 0; i < ReportSettings.size(); i++)
        texts_[i] = ReportSettings[i].defaultText;
}

// Parses the whole text as a base-10 int32 with std::from_chars. Leading spaces, a '+' sign and
// anything after the digits are refused: "120" gives 120, while "120s", " 120" and "" all fail.
// Values outside int32 fail with result_out_of_range. On failure, *value is left untouched.
bool ReportIntegerText(std::string_view text, int32_t *value)
{
    const char *first = text.data();
    const char *last = first + text.size();
    int32_t n = 0;
    auto [end, ec] = std::from_chars(first, last, n);
    if (text.empty() || ec != std::errc() || end != last)
        return false;
    *value = n;
    return true;
}

// Is meant for callers that know the setting is an integer. The value is not range-checked here;
// that is CheckFields' job. If an assertion fails and returns, the result is 0, because a failed
// parse leaves value as it was initialised.
int32_t ReportDefinition::IntSetting(std::string_view name) const
{
    const std::size_t index = FindFieldByName(name);
    QUELBAR_ASSERT(IsIntegerKind(ReportSettings[index].fi_kind), "IntSetting");
    int32_t value = 0;
    QUELBAR_ASSERT(ReportIntegerText(texts_[index], &value), "IntSetting");
    return value;
}

// Returns a reference into the stored texts, which stays valid while the definition lives and the
// setting is not changed.
const std::string &ReportDefinition::TextSetting(std::string_view name) const
{
    const std::size_t index = FindFieldByName(name);
    QUELBAR_ASSERT(DB_KIND(ReportSettings[index].fi_kind) == DB_ASCII, "TextSetting");
    return texts_[index];
}

namespace {

// True when the setting's text passes its own check; an integer's value goes to *value.
bool SettingIsValid(const ReportSetting &setting, const std::string &text, int32_t *value)
{
    *value = 0;
    if (IsIntegerKind(setting.fi_kind))
        return ReportIntegerText(text, value) && *value >= setting.minimum && *value <= setting.maximum;
    QUELBAR_ASSERT(DB_KIND(setting.fi_kind) == DB_ASCII, "CheckFields");
    // For strings, minimum and maximum are byte counts: a 33-byte ReportName fails its 0 .. 32
    // limit. *value stays 0, so strings add nothing to the group sums.
    const auto length = static_cast<int64_t>(text.size());
    return length >= setting.minimum && length <= setting.maximum;
}

} // namespace

// Walks the table in order and stops at the first setting whose text fails, putting its index in
// badSetting. Only when every setting passes are the percentage sums checked. Callers tell the two
// kinds of failure apart by testing badSetting >= 0.
ReportCheck CheckFields(const ReportDefinition &definition)
{
    ReportCheck check;
    for (std::size_t i = 0; i < ReportSettings.size(); i++) {
        const ReportSetting &setting = ReportSettings[i];
        int32_t value = 0;
        if (!SettingIsValid(setting, definition.Text(i), &value)) {
            check.badSetting = static_cast<int>(i);
            return check;
        }
        const int group = PercentageGroupIndex(setting.group);
        // Settings outside any group have group 0 and are not summed.
        if (group != 0)
            check.groupSums[static_cast<std::size_t>(group)] += value;
    }
    // Each group from 1 on must sum to exactly 100, and the first group that does not is reported.
    // Raising the operational speed weight from 40 to 50 makes Speed 40 + 10 + 20 + 20 + 20 = 110,
    // so badGroup becomes 7.
    for (int group = 1; group < PERCENTAGE_GROUP_COUNT; group++) {
        if (check.groupSums[static_cast<std::size_t>(group)] != 100) {
            check.badGroup = group;
            check.percentageError = std::string("Percentages in category ") +
                                    PercentageGroups[static_cast<std::size_t>(group)] + " do not add up to 100% !";
            return check;
        }
    }
    // ok is set only once both passes have succeeded.
    check.ok = true;
    return check;
}

// index must be a valid table index, normally check.badSetting. The message takes one of three
// shapes. Strings give their byte length against the length limits. Unparsable integers are
// quoted. Out-of-range integers give their value and limits, such as "TooLate
// (quality_of_services/too_late) is 2000; allowed are 0 .. 1800".
std::string DescribeBadSetting(const ReportDefinition &definition, std::size_t index)
{
    const ReportSetting &setting = ReportSettings[index];
    const std::string &text = definition.Text(index);
    std::string what = std::string(setting.name) + " (" + setting.fileKey + ") ";
    const std::string limits = std::to_string(setting.minimum) + " .. " + std::to_string(setting.maximum);
    if (!IsIntegerKind(setting.fi_kind))
        return what + "is " + std::to_string(text.size()) + " bytes long; allowed are " + limits;
    int32_t value = 0;
    if (!ReportIntegerText(text, &value))
        return what + "is \"" + text + "\", which is not a whole number";
    return what + "is " + text + "; allowed are " + limits;
}

fs::path ReportFilePath(const fs::path &companyDirectory, std::string_view name)
{
    // The extension is appended rather than substituted, so a name that already holds a dot keeps
    // it.
    return companyDirectory / (std::string(name) + REPORT_EXTENSION);
}

std::string ReportNameOf(const fs::path &file)
{
    // stem drops only the last extension, which undoes ReportFilePath for the names it builds;
    // "a.b" plus the extension gives back "a.b".
    return file.stem().string();
}

// Reads into a fresh definition, so any setting for which the file gives no text keeps its
// default. The caller's definition is replaced only when the whole result passes CheckFields. On
// failure, the caller keeps what it had and message names the file and the first failing setting
// or group.
bool LoadReportDefinition(const fs::path &file, ReportDefinition &definition, std::string &message)
{
    const std::string name = file.string();
    DbFilePtr db = LoadDbFile(name, REPORT_BASE_ITEM, "report definition", message);
    if (!db)
        return false;
    ReportDefinition loaded;
    for (std::size_t i = 0; i < ReportSettings.size(); i++) {
        const char *text = db_get_deep_field_text(db.get(), ReportSettings[i].fileKey);
        if (text != nullptr)
            loaded.SetText(i, db_trim_text(text));
    }
    const ReportCheck check = CheckFields(loaded);
    if (!check.ok) {
        message = "Report definition \"" + name + "\" cannot be used: " +
                  (check.badSetting >= 0 ? DescribeBadSetting(loaded, static_cast<std::size_t>(check.badSetting))
                                         : check.percentageError);
        return false;
    }
    definition = loaded;
    return true;
}

// Checks first, so a definition that fails CheckFields is never written. After that, any step that
// fails sets message from db_error_message and returns false.
bool SaveReportDefinition(const ReportDefinition &definition, const fs::path &file, std::string &message)
{
    const std::string name = file.string();
    const ReportCheck check = CheckFields(definition);
    if (!check.ok) {
        message = "Report definition \"" + name + "\" not saved: " +
                  (check.badSetting >= 0 ? DescribeBadSetting(definition, static_cast<std::size_t>(check.badSetting))
                                         : check.percentageError);
        return false;
    }
    auto fail = [&] {
        message = "Cannot save report definition \"" + name + "\": " + db_error_message;
        return false;
    };
    DbFilePtr db = NewDbFile(name, REPORT_BASE_ITEM);
    if (!db)
        return fail();
    // Every field is declared, in table order, before any value is filled in. This order gives the
    // structure layout described at the top of the file, with each structure created where its
    // first member comes.
    for (const ReportSetting &setting : ReportSettings)
        if (db_add_deep_field(db.get(), setting.fileKey, setting.fi_kind, 0) < 0)
            return fail();
    for (std::size_t i = 0; i < ReportSettings.size(); i++)
        if (db_fill_deep_field(db.get(), ReportSettings[i].fileKey, ReportSettings[i].fi_kind,
                               definition.Text(i).c_str()) != 0)
            return fail();
    // A false save runs fail, which itself returns false, so the result is the success of
    // SaveDbFile.
    return SaveDbFile(db.get(), name) || fail();
}

namespace {

// Folds only the ASCII letters A to Z, independent of locale; every other byte is returned
// unchanged.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares bytes as unsigned, so bytes of 128 and above sort after the ASCII letters. Because case
// is ignored, "apple" sorts before "Banana".
bool LessIgnoringCase(const std::string &a, const std::string &b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(LowerAscii(x)) < static_cast<unsigned char>(LowerAscii(y));
    });
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    // Texts of different lengths are unequal without comparing any bytes.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

} // namespace

// Replaces names with the stems of the regular files in directory whose extension equals the given
// extension, ignoring ASCII case. path::extension keeps the dot, so the argument needs it too. The
// function returns false only when the directory cannot be opened, and entries denied by
// permissions are skipped. An error during iteration ends the loop, and true is still returned
// with the names found so far. The list is sorted ignoring case.
bool ListDefinitionNames(const fs::path &directory, std::string_view extension, std::vector<std::string> &names)
{
    names.clear();
    std::error_code error;
    fs::directory_iterator it(directory, fs::directory_options::skip_permission_denied, error);
    if (error)
        return false;
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::directory_entry &entry = *it;
        std::error_code ignored;
        // An entry whose status cannot be read counts as not regular and is skipped.
        if (!entry.is_regular_file(ignored))
            continue;
        const fs::path name = entry.path().filename();
        // Only the last extension is compared: "Weekly.QRP" matches ".qrp" and gives "Weekly",
        // while "a.b.qrp" gives "a.b".
        if (EqualsIgnoringCase(name.extension().string(), extension) && !name.stem().empty())
            names.push_back(name.stem().string());
    }
    std::sort(names.begin(), names.end(), LessIgnoringCase);
    return true;
}
