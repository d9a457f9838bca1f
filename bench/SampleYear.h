// A generated year of one line route for the benchmarks: the sample company
// written into a BenchDir, and the collection input of its whole route and
// day over every day with a base file.
#pragma once

#include "BenchDir.h"

#include "graphs/Collector.h"
#include "tools/SampleCompany.h"

#include <cstdint>
#include <filesystem>
#include <string>

struct SampleYear {
    BenchDir dir;
    sample::Plan plan;
    CollectInput input; // input.dates empty when the year could not be written
    std::string error;

    SampleYear()
    {
        sample::Options options;
        options.year = true;
        options.from = 20210104;
        options.out = dir.file("company");
        sample::Summary summary;
        if (!sample::MakeSampleCompany(options, &summary, &error))
            return;
        plan = sample::PlanCompany(options);
        const sample::LineRoute &route = plan.routes.front();
        input.route.lineRouteDirectory = std::filesystem::path(options.out) / route.directory;
        input.route.lineCode = route.directory.substr(0, 8);
        input.route.routeCode = route.directory.substr(8, 8);
        input.stopCount = static_cast<std::int32_t>(route.modules.size());
        input.firstStop = 0;
        input.lastStop = input.stopCount - 1;
        for (const sample::PlannedDay &day : plan.days)
            input.dates.push_back(day.date);
        if (!input.dates.empty())
            input.routeDate = input.dates.front();
    }
};
