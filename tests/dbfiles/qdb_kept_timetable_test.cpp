// A day loaded to be sorted is compared, while its trips are read, with the
// timetable sorted last of its numbers of trips and modules. Trips of every
// stretch, the shortest ones too, are compared at every module of their
// stretch and nowhere else.
#include "QdbTestSupport.h"

#include "dbfiles/qdbInt.h"
#include "support/BusyDay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using qdbtest::QdbPtr;
using testing_support::TempDir;

TEST(QdbKeptTimetable, TripsOfEveryStretchAreComparedAtTheirModulesOnly)
{
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "trips are compared while read with AVX2 only";
    TempDir dir;
    constexpr int kModules = 7;
    testing_support::BusyDayShape shape;
    shape.modules = kModules;
    shape.trips = kModules * (kModules + 1) / 2;
    builder::BaseFileDescription kept = testing_support::BusyDay(shape);
    size_t t = 0;
    for (int first = 0; first < kModules; ++first)
        for (int last = first; last < kModules; ++last, ++t) {
            builder::TripDescription &trip = kept.trips[t];
            trip.first_stop = first;
            trip.last_stop = last;
            for (int m = 0; m < kModules; ++m) {
                trip.stops[static_cast<size_t>(m)].mat = 30000 + 100 * static_cast<int>(t) + 10 * m;
                trip.stops[static_cast<size_t>(m)].mlt = 30005 + 100 * static_cast<int>(t) + 10 * m;
            }
        }
    auto write = [&dir](const builder::BaseFileDescription &day, const std::string &name) {
        std::filesystem::create_directories(dir.path() / name);
        return qdbtest::WriteDay(day, dir.path() / name);
    };
    const std::string kept_file = write(kept, "kept");
    // Whether the day changed by change(trip, module, departure) is the kept timetable.
    int written = 0;
    auto same = [&](size_t trip, int module, bool departure) {
        builder::BaseFileDescription changed = kept;
        builder::StopEventDescription &stop = changed.trips[trip].stops[static_cast<size_t>(module)];
        (departure ? stop.mlt : stop.mat) += 1;
        const std::string file = write(changed, "case" + std::to_string(written++));
        int sorted = -1;
        QdbPtr first(qdb_load_sorted(kept_file.c_str(), 0, 10.0, &sorted));
        EXPECT_NE(first, nullptr) << qdb_error_message;
        qdb_timetable_probe probe;
        QdbPtr probed(qdb_load_probed(file.c_str(), &probe));
        EXPECT_NE(probed, nullptr) << qdb_error_message;
        EXPECT_NE(probe.times, nullptr);
        return probe.same;
    };
    for (t = 0; t < kept.trips.size(); ++t) {
        const int first = kept.trips[t].first_stop, last = kept.trips[t].last_stop;
        for (int module = 0; module < kModules; ++module)
            for (bool departure : {false, true}) {
                SCOPED_TRACE("trip " + std::to_string(t) + " of modules " + std::to_string(first) + " to " +
                             std::to_string(last) + ", the " + (departure ? "departure" : "arrival") +
                             " at module " + std::to_string(module));
                EXPECT_EQ(same(t, module, departure), module < first || module > last);
            }
    }
}

} // namespace
