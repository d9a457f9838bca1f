// Helpers for the analyses' tests: days written with the base-file builder
// into a temporary directory and opened from there, and a collection that
// offers every trip of a list of days to a callback as the collector does
// (without its filters), so that a test says exactly which trips a run sees.
#pragma once

#include "analysis/StatisticsRun.h"
#include "basics/RouteDay.h"
#include "dbfiles/qdb.h"
#include "graphs/Collector.h"
#include "support/TempDir.h"
#include "tools/BaseFileBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace analysistest {

using DayPtr = RouteDayPtr;

// count modules every spacing metres, named "Stop <m>", short names "<m>".
inline void AddModules(builder::BaseFileDescription &day, int count, int spacing = 600)
{
    for (int m = 0; m < count; ++m) {
        builder::ModuleDescription module;
        module.stop_id = 100 + m;
        module.distance = spacing * m;
        module.name = "Stop " + std::to_string(m);
        module.short_name = std::to_string(m % 100);
        day.modules.push_back(module);
    }
}

// Days of one line route kept as files in a temporary directory.
class DayFiles {
public:
    std::string FileOf(int date) const { return (dir_ / ("day" + std::to_string(date) + ".qdb")).string(); }

    // Writes the day and opens it, trips sorted.
    DayPtr Write(const builder::BaseFileDescription &description)
    {
        std::string error;
        EXPECT_TRUE(builder::WriteBaseFile(description, FileOf(description.date), &error)) << error;
        DayPtr day(qdb_load(FileOf(description.date).c_str()));
        if (day)
            qdb_sort_trips(day.get(), 0, 10.0);
        return day;
    }

    // Opens the reference day of a run from the files written here.
    ReferenceDayOpener Opener() const
    {
        return [this](Qdb_handle, int date) {
            Qdb_handle day = qdb_load(FileOf(date).c_str());
            if (day)
                qdb_sort_trips(day, 0, 10.0);
            return day;
        };
    }

private:
    testing_support::TempDir dir_;
};

// Offers every trip of days, in order, to callback with the collector's
// protocol (trips counted so far; -1 ends the run) and the stop range
// from .. until; fills the summary's trip count and percentile source.
inline int OfferTrips(const std::vector<Qdb_handle> &days, int from, int until, bool percentageCounting,
                      const CollectFunction &callback, DaysUsed &summary)
{
    summary = DaysUsed{};
    summary.da_PercentageCounting = percentageCounting ? 1 : 0;
    int used = 0;
    for (Qdb_handle day : days) {
        for (int trip = 0; trip < qdb_nth(day); ++trip) {
            const int result = callback(used, day, trip, from, until);
            if (result == COLLECT_ABORT) {
                summary.da_TripsUsed = used;
                return used;
            }
            if (result == COLLECT_COUNT || result == COLLECT_COUNT_DAY)
                ++used;
        }
    }
    summary.da_TripsUsed = used;
    return used;
}

} // namespace analysistest
