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

// A member of a virtual route: the whole of line route line/route (stops
// 0 .. stops - 1), every weekday, every departure.
struct Member {
    std::string line, route;
    int stops = 2;
    int from = 0, until = -1; // yyyymmdd; until -1: no end
};

// Writes the virtual route line/route into company: its own stops with the
// given short names (named "V stop <m>"), the members mapped onto them from
// stop 0; members' directories relative to the company. Returns the file.
inline std::filesystem::path WriteVirtualRoute(const std::filesystem::path &company, const std::string &line,
                                               const std::string &route, const std::vector<std::string> &shortNames,
                                               const std::vector<Member> &members)
{
    Qdb_handle virtualRoute = qdb_new_virtual(company.c_str(), "Quelbar Transport", line.c_str(), route.c_str(),
                                              static_cast<int>(shortNames.size()));
    EXPECT_NE(virtualRoute, nullptr) << qdb_error_message;
    if (!virtualRoute)
        return {};
    for (std::size_t m = 0; m < shortNames.size(); m++)
        EXPECT_EQ(qdb_define_module(virtualRoute, static_cast<int>(m), 900 + static_cast<int>(m),
                                    ("V stop " + std::to_string(m)).c_str(), shortNames[m].c_str(),
                                    400 * static_cast<int>(m)),
                  0)
            << qdb_error_message;
    const int everyDay[7] = {1, 1, 1, 1, 1, 1, 1};
    for (std::size_t rank = 0; rank < members.size(); rank++) {
        const Member &member = members[rank];
        EXPECT_EQ(qdb_update_virtual_member(virtualRoute, static_cast<int>(rank),
                                            Code(member.line, member.route).c_str(), member.line.c_str(),
                                            member.route.c_str(), 0, member.stops - 1, 0, member.from, member.until,
                                            0, 108000, everyDay),
                  0)
            << qdb_error_message;
    }
    EXPECT_EQ(qdb_save(virtualRoute), 0) << qdb_error_message;
    const std::filesystem::path file = qdb_filename(company.c_str(), line.c_str(), route.c_str(), -1);
    qdb_close(virtualRoute);
    return file;
}

} // namespace navigatortest
