// The current selection of the main window, which every analysis, the
// collector and the report and collect windows work on. Plain program-wide
// variables: the main window, the calendar and the Times dialog assign them,
// everyone else reads them. None of them is stored; each run starts from the
// initial values given here.
#pragma once

#include "dbfiles/qdb.h"

#include <cstdint>
#include <filesystem>
#include <string>

extern std::filesystem::path CompanyDirectory;   // directory shown by the directory list; "" at start
extern std::filesystem::path LineRouteDirectory; // CompanyDirectory / 16-character line-route code; "" after a directory change
extern std::string LineCode;          // line part of the line-route code, padded with "_"; "" after a directory change
extern std::string RouteCode;         // route part of the line-route code
extern std::int32_t StopCount;        // stops (modules) of the chosen line route, from its first loadable day
extern std::int32_t RouteDate;        // yyyymmdd of that first loadable day; 0 at start
extern std::int32_t FirstStopIndex;   // first stop of the analysed section
extern std::int32_t LastStopIndex;    // last stop of the section (StopCount - 1 after a line-route choice)
extern std::int32_t EarliestDeparture; // seconds; earliest scheduled departure at the first stop to include
extern std::int32_t LatestDeparture;  // seconds; latest such departure, 108000 (30:00:00) at start
extern std::string DaysSelectedText;  // calendar summary "%d day%s selected"...; a first "0" means no day
extern std::int32_t CollectRange;     // range mode of the collect window
extern bool RegraphTrajectoryOnly;    // while set, regeneration only re-shows a visible time-distance window
extern Qdb_handle CurrentBaseFile;    // the day on display; null when none
extern bool DataViewed;               // a day was shown or the calendar opened: arms the exit question

// Puts every variable back to its initial value. CurrentBaseFile becomes
// null without being closed: close it first.
void ResetSelectionState();
// Sets the line-route part (directory, codes, stop count, route date, stop
// range) back to its initial values; CurrentBaseFile is left to the caller.
void ResetLineRouteState();
