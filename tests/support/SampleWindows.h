// The window tests' program: settings and selection at their start, a
// generated company of one line route over from .. to, its stops
// firstStop .. lastStop and every day selected, and every window created.
// Undone by ReleaseSampleWindows.
#pragma once

#include "app/DayTable.h"
#include "app/MainScreen.h"
#include "app/Screen.h"
#include "app/SelectionState.h"
#include "app/Settings.h"
#include "dbfiles/qdb.h"
#include "tools/SampleCompany.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Call through ASSERT_NO_FATAL_FAILURE: a company that cannot be made fails the test.
inline void OpenSampleWindows(const std::filesystem::path &company, int from, int to, int firstStop, int lastStop)
{
    ResetSettings();
    ResetSelectionState();
    ReleaseDayTable();
    sample::Options options;
    options.out = company.string();
    options.from = from;
    options.to = to;
    options.routes = 1;
    sample::Summary summary;
    std::string error;
    ASSERT_TRUE(sample::MakeSampleCompany(options, &summary, &error)) << error;
    const sample::Plan plan = sample::PlanCompany(options);
    const sample::LineRoute &route = plan.routes.front();
    CompanyDirectory = options.out;
    LineRouteDirectory = std::filesystem::path(options.out) / route.directory;
    LineCode = route.directory.substr(0, 8);
    RouteCode = route.directory.substr(8, 8);
    StopCount = static_cast<std::int32_t>(route.modules.size());
    FirstStopIndex = firstStop;
    LastStopIndex = lastStop;
    std::vector<std::int32_t> dates;
    for (const sample::PlannedDay &day : plan.days)
        dates.push_back(day.date);
    RouteDate = dates.front();
    RebuildDayTable(dates);
    for (std::int32_t date : dates) {
        int year, week, weekday;
        qdb_date_to_week(date, &year, &week, &weekday);
        SelectDay(year, week, weekday);
    }
    DaysSelectedText = std::to_string(dates.size()) + " days selected";
    CreateForms({"quelbar"});
    FormMain->BitBtnDaysSelected->setText(QString::fromStdString(DaysSelectedText));
}

} // namespace testing_support
