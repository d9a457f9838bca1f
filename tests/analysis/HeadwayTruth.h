// The days of the generated sample company as the truth file tells them, for
// the irregularity analyses' exactness tests: every trip of a date with its
// times by module, in the order the program sorts a day (planned departure at
// the first module, ties in file order), without the trip database.
#pragma once

#include "tools/TruthReader.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace headwaytruth {

struct Trip {
    int fileIndex = 0;
    int first = 0, last = 0;
    int plannedDeparture = 0;
    bool recognized = false, dontUseTimes = false, dontUsePassengers = false;
    std::vector<int> mat, mlt, maa, mla; // by module, -1 missing or outside the trip

    bool Covers(int from, int until) const { return first <= from && last >= until; }
    // What the collector offers a run that refuses trips by their times' flag.
    bool Offered(int from, int until) const
    {
        return recognized && !dontUseTimes && !dontUsePassengers && Covers(from, until);
    }
};

// Every date's trips in sorted order.
inline std::map<int, std::vector<Trip>> SortedDays(const std::vector<truth::Record> &records, int modules)
{
    std::map<int, std::vector<Trip>> days;
    for (const truth::Record &r : records) {
        if (truth::Str(r, "type") != "trip")
            continue;
        Trip t;
        t.fileIndex = static_cast<int>(truth::Int(r, "trip"));
        t.first = static_cast<int>(truth::Int(r, "first_stop"));
        t.last = static_cast<int>(truth::Int(r, "last_stop"));
        t.plannedDeparture = static_cast<int>(truth::Int(r, "planned_departure"));
        const std::vector<int64_t> flags = truth::Ints(r, "flags");
        t.recognized = flags.at(0) != 0;
        t.dontUseTimes = flags.at(2) != 0;
        t.dontUsePassengers = flags.at(3) != 0;
        const auto byModule = [&](const char *key) {
            std::vector<int> values(static_cast<std::size_t>(modules), -1);
            const std::vector<int64_t> recorded = truth::Ints(r, key);
            for (std::size_t i = 0; i < recorded.size(); ++i)
                values[static_cast<std::size_t>(t.first) + i] = static_cast<int>(recorded[i]);
            return values;
        };
        t.mat = byModule("MAT");
        t.mlt = byModule("MLT");
        t.maa = byModule("MAA");
        t.mla = byModule("MLA");
        days[static_cast<int>(truth::Int(r, "date"))].push_back(std::move(t));
    }
    for (auto &[date, trips] : days) {
        std::sort(trips.begin(), trips.end(), [](const Trip &a, const Trip &b) {
            return a.plannedDeparture != b.plannedDeparture ? a.plannedDeparture < b.plannedDeparture
                                                            : a.fileIndex < b.fileIndex;
        });
    }
    return days;
}

} // namespace headwaytruth
