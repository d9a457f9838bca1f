#include "basics/SelectionState.h"

// Initial values are set by ResetSelectionState, the one place that holds them.
std::filesystem::path CompanyDirectory;
std::filesystem::path LineRouteDirectory;
std::string LineCode;
std::string RouteCode;
std::int32_t StopCount;
std::int32_t RouteDate;
std::int32_t FirstStopIndex;
std::int32_t LastStopIndex;
std::int32_t EarliestDeparture;
std::int32_t LatestDeparture;
std::string DaysSelectedText;
std::int32_t CollectRange;
bool RegraphTrajectoryOnly;
Qdb_handle CurrentBaseFile;
bool DataViewed;

void ResetLineRouteState()
{
    LineRouteDirectory.clear();
    LineCode.clear();
    RouteCode.clear();
    StopCount = 0;
    RouteDate = 0;
    FirstStopIndex = 0;
    LastStopIndex = 0;
}

void ResetSelectionState()
{
    CompanyDirectory.clear();
    ResetLineRouteState();
    EarliestDeparture = 0;
    LatestDeparture = 108000;
    DaysSelectedText.clear();
    CollectRange = 0;
    RegraphTrajectoryOnly = false;
    CurrentBaseFile = nullptr;
    DataViewed = false;
}

namespace {

// Before main, after the variables above are constructed.
const bool selectionInitialised = (ResetSelectionState(), true);

} // namespace
