// A generated sample company of one line route for the analyses' exactness
// tests: made once per test suite with the suite's seed, together with the
// generator's truth file, which the tests read without the trip database.
// The collection input selects the route's weekdays (one timetable for all
// of them) over the whole route or over its middle stops, where short turns
// pass through.
#pragma once

#include "graphs/Collector.h"
#include "support/TempDir.h"
#include "tools/SampleCompany.h"
#include "tools/TruthReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace sampletest {

constexpr int FROM = 20210301;
constexpr int TO = 20210321;

template <int Seed>
class SampleRouteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        company = new testing_support::TempDir;
        sample::Options options;
        options.seed = Seed;
        options.out = (company->path() / "company").string();
        options.from = FROM;
        options.to = TO;
        options.routes = 1;
        options.truth = (company->path() / "truth.jsonl").string();
        sample::Summary summary;
        std::string error;
        ASSERT_TRUE(sample::MakeSampleCompany(options, &summary, &error)) << error;
        records = new std::vector<truth::Record>;
        int badLine = 0;
        ASSERT_TRUE(truth::ReadFile(options.truth, records, &badLine)) << badLine;
        directory = (company->path() / "company" / sample::PlanCompany(options).routes.front().directory).string();
    }

    static void TearDownTestSuite()
    {
        delete records;
        delete company;
        records = nullptr;
        company = nullptr;
    }

    // The weekdays with a base file.
    static std::vector<std::int32_t> Weekdays()
    {
        std::vector<std::int32_t> dates;
        for (const truth::Record &r : *records)
            if (truth::Str(r, "type") == "day" && truth::Str(r, "day_type") == "weekday")
                dates.push_back(static_cast<std::int32_t>(truth::Int(r, "date")));
        std::sort(dates.begin(), dates.end());
        return dates;
    }

    static int StopCount()
    {
        for (const truth::Record &r : *records)
            if (truth::Str(r, "type") == "route")
                return static_cast<int>(truth::Ints(r, "stop_id").size());
        return 0;
    }

    // The dates over stops 0 .. n-1, or 2 .. n-3 with middleRange.
    static CollectInput Input(const std::vector<std::int32_t> &dates, bool counting, bool middleRange)
    {
        CollectInput input;
        input.route.lineRouteDirectory = directory;
        const std::string code = std::filesystem::path(directory).filename().string();
        input.route.lineCode = code.substr(0, 8);
        input.route.routeCode = code.substr(8, 8);
        const int stops = StopCount();
        input.stopCount = stops;
        input.routeDate = dates.front();
        input.firstStop = middleRange ? 2 : 0;
        input.lastStop = middleRange ? stops - 3 : stops - 1;
        input.dates = dates;
        input.usePercentageCounting = counting;
        return input;
    }

    static inline testing_support::TempDir *company = nullptr;
    static inline std::vector<truth::Record> *records = nullptr;
    static inline std::string directory;
};

// "hh:mm:ss" and "yyyy/mm/dd", independently of the program's texts.
inline std::string Clock(int64_t seconds)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

inline std::string DateLabel(int64_t date)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", static_cast<int>(date / 10000),
                  static_cast<int>(date / 100 % 100), static_cast<int>(date % 100));
    return text;
}

// The trip records of the truth file that a collection over dates and stops
// first .. last offers its callback: recognised, not refused by either "don't
// use" flag (as the collector reads them), running through the stops.
inline std::vector<const truth::Record *> OfferedTrips(const std::vector<truth::Record> &records,
                                                       const std::vector<std::int32_t> &dates, int first, int last)
{
    std::vector<const truth::Record *> trips;
    for (const truth::Record &r : records) {
        if (truth::Str(r, "type") != "trip")
            continue;
        if (std::find(dates.begin(), dates.end(), truth::Int(r, "date")) == dates.end())
            continue;
        const std::vector<int64_t> flags = truth::Ints(r, "flags");
        if (flags.at(0) != 1 || flags.at(2) == 1 || flags.at(3) == 1)
            continue;
        if (truth::Int(r, "first_stop") > first || truth::Int(r, "last_stop") < last)
            continue;
        trips.push_back(&r);
    }
    return trips;
}

// A trip's value of key at a stop of the route (its arrays run from its first stop).
inline int64_t At(const truth::Record &trip, const char *key, int stop)
{
    return truth::Ints(trip, key).at(static_cast<std::size_t>(stop - truth::Int(trip, "first_stop")));
}

} // namespace sampletest
