/*
 * Holds the current selection as globals, each starting at its initial value. ResetSelectionState
 * writes the same values back, so changing an initializer here requires the same change in the
 * reset, or a reset will differ from a fresh start.
 */
#include "app/SelectionState.h"

std::filesystem::path CompanyDirectory;
std::filesystem::path LineRouteDirectory;
std::string LineCode;
std::string RouteCode;
std::int32_t StopCount = 0;
std::int32_t RouteDate = 0;
std::int32_t FirstStopIndex = 0;
std::int32_t LastStopIndex = 0;
std::int32_t EarliestDeparture = 0;
std::int32_t LatestDeparture = 108000;
std::string DaysSelectedText;
std::int32_t CollectRange = 0;
bool RegraphTrajectoryOnly = false;
Qdb_handle CurrentBaseFile = nullptr;
bool DataViewed = false;

void ResetSelectionState()
{
    CompanyDirectory.clear();
    LineRouteDirectory.clear();
    LineCode.clear();
    RouteCode.clear();
    StopCount = 0;
    RouteDate = 0;
    FirstStopIndex = 0;
    LastStopIndex = 0;
    EarliestDeparture = 0;
    LatestDeparture = 108000;
    DaysSelectedText.clear();
    CollectRange = 0;
    RegraphTrajectoryOnly = false;
    CurrentBaseFile = nullptr;
    DataViewed = false;
}
