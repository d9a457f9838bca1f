// Company directories for the navigator's tests: small line routes made with
// the base-file builder, and the generated sample company.
#pragma once

#include "dbfiles/qdb.h"
#include "tools/BaseFileBuilder.h"
#include "tools/SampleCompany.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace navigatortest {

// A day of line route line/route with one stop per short name, named
// "<line> stop <m>", and one trip over the whole route.
inline builder::BaseFileDescription RouteDay(const std::string &line, const std::string &route, int date,
                                             const std::vector<std::string> &shortNames)
{
    builder::BaseFileDescription day;
    day.company = "Quelbar Transport";
    day.line = line;
    day.route = route;
    day.date = date;
    for (std::size_t m = 0; m < shortNames.size(); m++) {
        builder::ModuleDescription module;
        module.stop_id = 100 + static_cast<int>(m);
        module.distance = 500 * static_cast<int>(m);
        module.name = line + " stop " + std::to_string(m);
        module.short_name = shortNames[m];
        day.modules.push_back(module);
    }
    builder::TripDescription trip;
    trip.trip_id = 1;
    trip.flags = {true, false, false, false};
    trip.stops.resize(shortNames.size());
    for (std::size_t m = 0; m < shortNames.size(); m++) {
        trip.stops[m].mat = m == 0 ? builder::MISSING : 6 * 3600 + 120 * static_cast<int>(m) - 20;
        trip.stops[m].mlt = 6 * 3600 + 120 * static_cast<int>(m);
    }
    day.trips.push_back(trip);
    return day;
}

// n stops with the short names "S0", "S1", ...
inline std::vector<std::string> ShortNames(int n)
{
    std::vector<std::string> names;
    for (int m = 0; m < n; m++)
        names.push_back("S" + std::to_string(m));
    return names;
}

// The 16-character code of a line route as its directory is named.
inline std::string Code(const std::string &line, const std::string &route)
{
    return std::string(8 - line.size(), '_') + line + std::string(8 - route.size(), '_') + route;
}

// The base file a day has in its line route's directory of company.
inline std::filesystem::path DayFile(const std::filesystem::path &company, const builder::BaseFileDescription &day)
{
    const std::filesystem::path directory = company / Code(day.line, day.route);
    return qdb_filename(directory.c_str(), day.line.c_str(), day.route.c_str(), day.date);
}

// Writes a day to file, creating its directory.
inline void WriteDayTo(const builder::BaseFileDescription &day, const std::filesystem::path &file)
{
    std::filesystem::create_directories(file.parent_path());
    std::string error;
    ASSERT_TRUE(builder::WriteBaseFile(day, file.string(), &error)) << error;
}

// Writes a day into its line route's directory of company; returns the file.
inline std::filesystem::path WriteDay(const std::filesystem::path &company, const builder::BaseFileDescription &day)
{
    const std::filesystem::path file = DayFile(company, day);
    WriteDayTo(day, file);
    return file;
}

// The generated sample company in directory out: two line routes (the two
// directions of one line), a week of days from 2020/12/01, with damaged files
// before it when asked.
inline sample::Options SampleOptions(const std::filesystem::path &out, bool damaged = false)
{
    sample::Options options;
    options.out = out.string();
    options.from = 20201201;
    options.to = 20201207;
    options.routes = 2;
    options.damaged = damaged;
    return options;
}

inline sample::Summary MakeSample(const sample::Options &options)
{
    sample::Summary summary;
    std::string error;
    EXPECT_TRUE(sample::MakeSampleCompany(options, &summary, &error)) << error;
    return summary;
}

} // namespace navigatortest
