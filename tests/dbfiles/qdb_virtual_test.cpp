// Virtual routes: creating them and their members with every refusal, which
// member trips a date gathers and in which order, that every accessor of a
// gathered trip gives exactly what the member's own day gives, saving and
// loading virtual-route files (also damaged ones), member directories taken
// from the virtual-route file's directory, members whose base file is missing
// or damaged, trip flags written back to the member's file, and the sample
// company's line routes joined at their central stop.
#include "QdbTestSupport.h"

#include "dbfiles/dbfilesReplace.h"
#include "dbfiles/qdbInt.h"
#include "tools/SampleCompany.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using builder::BaseFileDescription;
using builder::MemberDescription;
using qdbtest::QdbPtr;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

// Day flags in the order qdb_update_virtual_member takes them, seven entries of 0 or 1 each.
// kWeekdays sets the first five and clears the last two. The date cases below show that kMonday
// falls on a set entry and kSunday on a cleared one.
constexpr int kAllDays[7] = {1, 1, 1, 1, 1, 1, 1};
constexpr int kWeekdays[7] = {1, 1, 1, 1, 1, 0, 0};
// Three consecutive dates written as YYYYMMDD integers. The date cases rely on their weekdays
// matching their names, and member files are written for each of them.
constexpr int32_t kSunday = 20080615;
constexpr int32_t kMonday = 20080616;
constexpr int32_t kTuesday = 20080617;

// ---- Member days made with the builder -------------------------------------

// One trip of a member day: its first and last module and its departure
// (MLT) at its first module; each module later it leaves 140 s later.
// missing_mlt: a module whose MLT is missing (-1: none).
struct TripShape {
    int first = 0;
    int last = 0;
    int32_t departure = 0;
    // -1 never equals a module index, so by default every module from first to last gets its MLT.
    int missing_mlt = -1;
};

// A day of line route line/route with nmh modules 400 m apart, one beacon,
// and the trips of shapes in that order. Every value differs from trip to
// trip and from module to module, so that a value taken from the wrong trip
// or module shows.
BaseFileDescription MemberDay(const std::string &line, const std::string &route, int32_t date, int nmh,
                              const std::vector<TripShape> &shapes)
{
    // Every member day is given the same company. Only the line, route, date, module count and
    // trip shapes change from call to call.
    BaseFileDescription d;
    d.company = "Quelbar Transport";
    d.line = line;
    d.route = route;
    d.date = date;
    d.default_days = {true, true, true, true, true, false, false};
    // Combines line and route into one number. For line "12" and route "1" it is 1210: stop IDs
    // are 12100 + m, trip IDs are 121000 + n, and the beacon gets 1210. std::stoi throws on text
    // that does not start with a number, so line and route must be numeric.
    int code = 100 * std::stoi(line) + 10 * std::stoi(route);
    for (int m = 0; m < nmh; ++m) {
        builder::ModuleDescription module;
        module.stop_id = code * 10 + m;
        module.distance = 400 * m;
        module.name = line + "/" + route + " stop " + std::to_string(m);
        module.short_name = std::to_string(m);
        d.modules.push_back(module);
    }
    // A single beacon whose first value is the line-route code, so beacons of different members
    // never share a value.
    d.beacons = {{code, 200}};
    for (size_t t = 0; t < shapes.size(); ++t) {
        const TripShape &shape = shapes[t];
        const int n = static_cast<int>(t);
        builder::TripDescription trip;
        // The trip ID is what qdb_trip_company_code reports later. For example, trip 1 of 12/1
        // gives 1210 * 100 + 1 = 121001, and the tests divide it by 1000 to get 121 back.
        trip.trip_id = code * 100 + n;
        trip.shift = 10 + n;
        trip.observed_shift = 20 + n;
        trip.driver_id = 30 + n;
        trip.vehicle_id = 40 + n;
        // Flag 0 is set on every trip, flag 1 on even trips, flag 2 on trips 2, 5, 8 and so on,
        // and flag 3 on none. A comment exists only where flag 2 is set: trip 2 gets "clock 2".
        // This gives each flag a pattern of its own.
        trip.flags = {true, n % 2 == 0, n % 3 == 2, false};
        trip.flag_comments = {"", "", n % 3 == 2 ? "clock " + std::to_string(n) : "", ""};
        trip.first_stop = shape.first;
        trip.last_stop = shape.last;
        trip.vehicle_seats = 40;
        trip.vehicle_stands = 50 + n;
        trip.vehicle_max_load = 90 + n;
        trip.trip_source_filename = line + "_" + std::to_string(n) + ".src";
        trip.begin_odometer_value = 1000 * n;
        trip.end_odometer_value = 1000 * n + 700;
        // Begin time is one minute before the departure at the first module, and end time one hour
        // after it. Both therefore follow the shape.
        trip.begin_time = shape.departure - 60;
        trip.end_time = shape.departure + 3600;
        // Even trips inherit 2 and odd trips carry MISSING16, so a trip mapped from the wrong
        // member trip shows up in the inherited value.
        trip.inherited = n % 2 == 0 ? 2 : builder::MISSING16;
        trip.bequeathed = builder::MISSING16;
        // One stop event per module of the day, including modules outside first..last. Those keep
        // the StopEventDescription defaults, so stops[m] always lines up with module m.
        for (int m = 0; m < nmh; ++m) {
            builder::StopEventDescription stop;
            if (m >= shape.first && m <= shape.last) {
                // Leaving time steps 140 s per module from the first module. With departure 25200
                // and first 0, module 3 is left at 25200 + 3 * 140 = 25620. The date tests use
                // this to work out when a trip leaves a section's first module.
                int32_t leave = shape.departure + 140 * (m - shape.first);
                // MAT is 20 s before leaving. MAA depends on n % 5 and MLA on m % 3, so
                // neighbouring trips and modules get different actual times.
                stop.mat = leave - 20;
                stop.mlt = m == shape.missing_mlt ? builder::MISSING : leave;
                stop.maa = leave - 15 + n % 5;
                stop.mla = leave + 3 + m % 3;
                stop.tsa = 10 + m;
                stop.tdsa = 20 + n;
                stop.tcsa = 30 + m + n;
                stop.tdma = 40 + m % 2;
                stop.tcma = 50 + m;
                // Nobody alights at a trip's first stop and nobody boards at its last. Elsewhere
                // the counts cycle with m and n. For m = 2 and n = 1, npaa = 3 % 4 = 3 and npba =
                // 7 % 5 + 1 = 3.
                stop.npaa = m == shape.first ? 0 : (m + n) % 4;
                stop.npba = m == shape.last ? 0 : (3 * m + n) % 5 + 1;
                stop.no_control_time_allowed = (m + n) % 2 == 1;
            }
            trip.stops.push_back(stop);
        }
        // One beacon passing, 30 s after the departure, which matches the single beacon of the
        // day.
        trip.mpma = {shape.departure + 30};
        d.trips.push_back(trip);
    }
    return d;
}

// Writes the day into dir (created when needed) and returns its file.
std::string WriteMemberDay(const fs::path &dir, const BaseFileDescription &day)
{
    // create_directories returns false without failing when the directory already exists, so
    // several days can be written into one directory.
    fs::create_directories(dir);
    return qdbtest::WriteDay(day, dir);
}

// A virtual route of nmh modules 300 m apart, line V1 route 1, in dir.
QdbPtr NewRoute(const fs::path &dir, int nmh)
{
    // EXPECT_NE is not fatal, so a refused route comes back as a null pointer. The loop below
    // stops at once in that case because of its v guard.
    QdbPtr v(qdb_new_virtual(dir.c_str(), "Quelbar Transport", "V1", "1", nmh));
    EXPECT_NE(v, nullptr) << qdb_error_message;
    // Module m gets stop ID 9000 + m, name "Virtual m", short name "Vm" and distance 300 * m.
    // RouteFile repeats these values.
    for (int m = 0; v && m < nmh; ++m)
        EXPECT_EQ(qdb_define_module(v.get(), m, 9000 + m, ("Virtual " + std::to_string(m)).c_str(),
                                    ("V" + std::to_string(m)).c_str(), 300 * m),
                  0);
    return v;
}

// Appends a member with all-day window and every day from 20080101 on.
int AddMember(Qdb_handle v, const std::string &basedir, const std::string &line, const std::string &route, int nml,
              int nmh, int offset)
{
    // Passing the current count as rank appends. from_date 20080101 with until_date -1 leaves the
    // end open, and 0 .. 108000 s is the whole 0:00 to 30:00:00 window.
    return qdb_update_virtual_member(v, qdb_virtual_count(v), basedir.c_str(), line.c_str(), route.c_str(), nml, nmh,
                                     offset, 20080101, -1, 0, 108000, kAllDays);
}

// The (member, trip) pair behind each trip of the route, by trip number.
std::vector<std::pair<int, int>> Pairs(Qdb_handle v)
{
    // dy_trip_sort maps the route's trip number to an index into dy_mtrips, and each entry there
    // names a member rank and a trip of that member's day. The result therefore follows the
    // route's current sorting.
    std::vector<std::pair<int, int>> pairs;
    for (int t = 0; t < qdb_nth(v); ++t) {
        const qdb_member_trip &pair = v->dy_mtrips[static_cast<size_t>(v->dy_trip_sort[static_cast<size_t>(t)])];
        pairs.emplace_back(pair.member, pair.trip);
    }
    return pairs;
}

// ---- Every accessor of a trip against the member trip it maps to -------------

using TripAccessor = int (*)(Qdb_handle, int);
using StopAccessor = int (*)(Qdb_handle, int, int);

// Accessors of the whole trip that must agree between a route trip and its member trip. Each is
// paired with a name so a failing comparison says which one differs.
const std::pair<const char *, TripAccessor> kTripAccessors[] = {
    {"company code", qdb_trip_company_code},
    {"shift", qdb_trip_shift},
    {"driver", qdb_trip_driver_id},
    {"vehicle", qdb_trip_vehicle_id},
    {"observed shift", qdb_trip_observed_shift},
    {"max load", qdb_trip_vehicle_max_load},
    {"begin odometer", qdb_trip_source_begin_odo},
    {"end odometer", qdb_trip_source_end_odo},
    {"begin time", qdb_trip_source_begin_time},
    {"end time", qdb_trip_source_end_time},
};

// Per-stop accessors compared module by module. The route module is translated into the member
// module before the call.
const std::pair<const char *, StopAccessor> kStopAccessors[] = {
    {"MAT", qdb_stop_mat},   {"MLT", qdb_stop_mlt},   {"MAA", qdb_stop_maa},   {"MLA", qdb_stop_mla},
    {"TSA", qdb_stop_tsa},   {"TDSA", qdb_stop_tdsa}, {"TCSA", qdb_stop_tcsa}, {"TDMA", qdb_stop_tdma},
    {"TCMA", qdb_stop_tcma},
};

// A value of an accessor, or its error number when it fails (values can be
// negative, so a failure is told by the message it leaves).
std::string Outcome(const std::function<int()> &call)
{
    // Clearing the message first is how a failure is detected: the accessor leaves a message only
    // when it fails. The returned text reads "failed N", so two failures with the same error
    // number compare equal.
    qdb_error_message[0] = '\0';
    int value = call();
    return qdb_error_message[0] == '\0' ? std::to_string(value) : "failed " + std::to_string(qdb_error_number);
}

// Trip t of the virtual route v against trip tt of the member's own day md,
// whose section nml .. nmh lies on the route from offset on.
void ExpectTripMatchesMember(Qdb_handle v, int t, Qdb_handle md, int tt, int nml, int nmh, int offset)
{
    // Every comparison below is tagged with both trip numbers, because one call checks dozens of
    // values.
    SCOPED_TRACE("virtual trip " + std::to_string(t) + ", member trip " + std::to_string(tt));
    for (const auto &[name, accessor] : kTripAccessors)
        EXPECT_EQ(accessor(v, t), accessor(md, tt)) << name;
    EXPECT_STREQ(qdb_trip_source_filename(v, t), qdb_trip_source_filename(md, tt));
    for (int f = 0; f < QDB_TRIP_FLAG_COUNT; ++f) {
        EXPECT_EQ(qdb_trip_flag(v, t, f), qdb_trip_flag(md, tt, f)) << "flag " << f;
        std::string comment = qdb_trip_flag_comment(v, t, f);
        EXPECT_EQ(comment, qdb_trip_flag_comment(md, tt, f)) << "comment " << f;
    }

    // The trip's modules moved into the route's numbering, within the section.
    int member_first = qdb_trip_nml(md, tt);
    int member_last = qdb_trip_nmh(md, tt);
    // Moves the member trip's first and last modules into route numbering and clamps them to the
    // section. For section 3..7 at offset 1 and a member trip over 0..8: 0 + 1 - 3 = -2 is clamped
    // to 1, and 8 + 1 - 3 = 6 is clamped to 1 + 4 = 5, so the route trip covers modules 1..5.
    int first = std::clamp(member_first + offset - nml, offset, offset + nmh - nml);
    int last = std::clamp(member_last + offset - nml, offset, offset + nmh - nml);
    ASSERT_EQ(qdb_trip_nml(v, t), first);
    ASSERT_EQ(qdb_trip_nmh(v, t), last);
    // Counted in modules only, nol and noh must equal nml and nmh.
    EXPECT_EQ(qdb_trip_nol(v, t, QDB_MODULE), first);
    EXPECT_EQ(qdb_trip_noh(v, t, QDB_MODULE), last);

    for (int m = first; m <= last; ++m) {
        SCOPED_TRACE("route module " + std::to_string(m));
        // The inverse mapping back into the member's numbering. Route module 1 of the example
        // above is member module 1 - 1 + 3 = 3.
        int mm = m - offset + nml;
        for (const auto &[name, accessor] : kStopAccessors)
            EXPECT_EQ(accessor(v, t, m), accessor(md, tt, mm)) << name;
        EXPECT_EQ(qdb_object_mat(v, t, m, QDB_MODULE), qdb_stop_mat(md, tt, mm));
        EXPECT_EQ(qdb_object_mlt(v, t, m, QDB_MODULE), qdb_stop_mlt(md, tt, mm));
        EXPECT_EQ(qdb_object_maa(v, t, m, QDB_MODULE), qdb_stop_maa(md, tt, mm));
        EXPECT_EQ(qdb_object_mla(v, t, m, QDB_MODULE), qdb_stop_mla(md, tt, mm));
        // Passenger counts are compared unbalanced and balanced, through Outcome, so a refusal on
        // one side must be the same refusal on the other.
        for (int balanced = 0; balanced <= 1; ++balanced) {
            EXPECT_EQ(Outcome([&] { return qdb_stop_npaa(v, t, m, balanced); }),
                      Outcome([&] { return qdb_stop_npaa(md, tt, mm, balanced); }))
                << "NPAA, balanced " << balanced;
            EXPECT_EQ(Outcome([&] { return qdb_stop_npba(v, t, m, balanced); }),
                      Outcome([&] { return qdb_stop_npba(md, tt, mm, balanced); }))
                << "NPBA, balanced " << balanced;
            EXPECT_EQ(Outcome([&] { return qdb_stop_npa(v, t, m, balanced); }),
                      Outcome([&] { return qdb_stop_npa(md, tt, mm, balanced); }))
                << "NPA, balanced " << balanced;
        }
    }
    // After the last stop, where the section ends with the trip.
    if (last - offset + nml == member_last) {
        for (int balanced = 0; balanced <= 1; ++balanced)
            EXPECT_EQ(Outcome([&] { return qdb_stop_npa(v, t, last + 1, balanced); }),
                      Outcome([&] { return qdb_stop_npa(md, tt, member_last + 1, balanced); }))
                << "NPA after the last stop, balanced " << balanced;
    }
    // Modules outside the section are refused as outside the trip.
    if (first > 0) {
        EXPECT_EQ(qdb_stop_mat(v, t, first - 1), -33);
    }
    EXPECT_EQ(qdb_stop_mlt(v, t, last + 1), -33);
}

// ---- Creating a virtual route ---------------------------------------------------

struct NewVirtualCase {
    const char *name;
    const char *company;
    const char *line;
    const char *route;
    int nmh;
    bool accepted;
};

// One character too long for a company name. The refusal case passes its c_str(), so the string
// must outlive the table, which is why it is a namespace constant.
const std::string kCompany31(31, 'c');

// The module count is accepted from 2 to 32767, and IDs of up to 8 characters pass. Anything that
// could not be part of a file name is refused: a ninth character, "..", slash, backslash, a
// control character, and ".." hidden after underscore padding.
const NewVirtualCase kNewVirtualCases[] = {
    {"two modules", "Quelbar Transport", "V1", "1", 2, true},
    {"largest module count", "Q", "V1", "1", 32767, true},
    {"IDs of 8 characters", "Q", "12345678", "ABCDEFGH", 4, true},
    {"one module", "Q", "V1", "1", 1, false},
    {"no modules", "Q", "V1", "1", 0, false},
    {"too many modules", "Q", "V1", "1", 32768, false},
    {"company of 31 characters", kCompany31.c_str(), "V1", "1", 4, false},
    {"empty company", "", "V1", "1", 4, false},
    {"null line", "Q", nullptr, "1", 4, false},
    {"line of 9 characters", "Q", "123456789", "1", 4, false},
    {"line ..", "Q", "..", "1", 4, false},
    {"route with a slash", "Q", "V1", "1/2", 4, false},
    {"route with a backslash", "Q", "V1", "a\\b", 4, false},
    {"route .. after underscores", "Q", "V1", "__..", 4, false},
    {"line with a newline", "Q", "V\n1", "1", 4, false},
};

TEST(QdbNewVirtual, AcceptsOnlyValidArguments)
{
    for (const NewVirtualCase &c : kNewVirtualCases) {
        SCOPED_TRACE(c.name);
        // The directory "dir" need not exist, because creating a route in memory does not touch
        // the disk.
        QdbPtr v(qdb_new_virtual("dir", c.company, c.line, c.route, c.nmh));
        if (!c.accepted) {
            EXPECT_EQ(v, nullptr);
            EXPECT_EQ(qdb_error_number, QDB_ERROR_BAD_ARGUMENT);
            // rfind(prefix, 0) == 0 checks that the message starts with the prefix, since the rest
            // quotes the arguments.
            EXPECT_EQ(std::string(qdb_error_message).rfind("qdb_new_virtual: bad arguments (Company_name=", 0), 0u)
                << qdb_error_message;
            continue;
        }
        ASSERT_NE(v, nullptr) << qdb_error_message;
        EXPECT_EQ(qdb_verify_virtual(v.get()), 0);
        EXPECT_EQ(v->dy_kind, DY_VIRTUAL);
        EXPECT_EQ(qdb_nmh(v.get()), c.nmh);
        // A route without a date has no trip list, so nth and date are -1 rather than 0.
        EXPECT_EQ(qdb_nth(v.get()), -1);
        EXPECT_EQ(qdb_date(v.get()), -1);
        EXPECT_EQ(qdb_virtual_count(v.get()), 0);
        EXPECT_EQ(v->dy_nbh, 0);
        EXPECT_EQ(v->dy_basedir, "dir");
        // A module that was not defined with qdb_define_module reports distance -1.
        EXPECT_EQ(qdb_module_distance(v.get(), c.nmh - 1), -1);
    }
}

TEST(QdbNewVirtual, KeepsTheIdsAsPassedAndDefaultsTheDirectory)
{
    QdbPtr v(qdb_new_virtual(nullptr, "Q", "__7", "_", 3));
    ASSERT_NE(v, nullptr) << qdb_error_message;
    EXPECT_STREQ(qdb_line_ID(v.get()), "__7");
    EXPECT_STREQ(qdb_route_ID(v.get()), "_");
    EXPECT_EQ(v->dy_basedir, ".");
    // The name is the one of line 7 route _: the padding is "_" as well.
    EXPECT_EQ(qdb_current_filename(v.get()), "./T_______7" + std::string(8 + 9, '_') + ".qdb");
    // The first argument is the directory "Q", so the company is empty and the call is refused.
    // The message quotes all four arguments. Had the call succeeded, "" would be compared against
    // the expected text and the check would fail.
    EXPECT_STREQ(qdb_new_virtual("Q", "", "", "", 3) == nullptr ? qdb_error_message : "",
                 "qdb_new_virtual: bad arguments (Company_name=\"\", Line_ID=\"\", Route_ID=\"\", Nmh=3)");
}

TEST(QdbVerifyVirtual, RefusesBadHandlesAndNormalDays)
{
    // A null handle is reported as an invalid handle, printed as "(nil)".
    EXPECT_EQ(qdb_verify_virtual(nullptr), QDB_ERROR_BAD_HANDLE);
    EXPECT_STREQ(qdb_error_message, "qdb_verify_virtual: invalid Qdb_handle: (nil)");

    QdbPtr normal(qdb_new("dir", "Q", "12", "3", kTuesday, 2, 4, 0));
    ASSERT_NE(normal, nullptr);
    char pointer[32];
    // Formats the handle with %p as the library's message does, so the whole expected message can
    // be compared as text.
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<void *>(normal.get()));
    const std::string non_virtual = std::string("qdb_verify_virtual: is a non-virtual Qdb_handle: ") + pointer;
    struct Case {
        const char *name;
        std::function<int()> call;
        int result;
    };
    // Every call fails with the same error number and message. Some functions return the failure
    // as 6 and others as -6, and the table pins each one's sign.
    const Case cases[] = {
        {"verify", [&] { return qdb_verify_virtual(normal.get()); }, 6},
        {"update",
         [&] {
             return qdb_update_virtual_member(normal.get(), 0, "", "12", "3", 0, 1, 0, 20080101, -1, 0, 108000,
                                              kAllDays);
         },
         -6},
        {"delete", [&] { return qdb_delete_virtual_member(normal.get(), 0); }, 6},
        {"set date", [&] { return qdb_virtual_set_date(normal.get(), kTuesday); }, -6},
        {"reload", [&] { return qdb_reload_virtual(normal.get()); }, 6},
        {"count", [&] { return qdb_virtual_count(normal.get()); }, -6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the message compared below comes from this call and not from an earlier
        // case.
        qdb_error_message[0] = '\0';
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(qdb_error_number, QDB_ERROR_BAD_HANDLE);
        EXPECT_EQ(qdb_error_message, non_virtual);
    }
    // The member accessors take any day: a normal one has no members.
    EXPECT_EQ(qdb_virtual_nml(normal.get(), 0), -33);
    EXPECT_STREQ(qdb_error_message, "qdb_virtual_nml: bad Rank (0) (valid range is 0..-1)");
    EXPECT_EQ(qdb_virtual_line_ID(normal.get(), 0), nullptr);
    // A null handle is still refused as invalid, with -6.
    EXPECT_EQ(qdb_virtual_from_date(nullptr, 0), -6);
    EXPECT_STREQ(qdb_error_message, "qdb_virtual_from_date: invalid Qdb_handle: (nil)");
}

// ---- Members ---------------------------------------------------------------------

struct UpdateCase {
    const char *name;
    int rank;
    const char *line;
    const char *route;
    int nml, nmh, offset, from_date, until_date, from_time, until_time;
    int flags[7];
    // Messages without a function prefix are prefixed with "qdb_update_virtual_member: " in the
    // test below.
    const char *message; // null: accepted; else the start of the message
};

// On a route of 4 modules with one member.
const UpdateCase kUpdateCases[] = {
    {"replace", 0, "12", "3", 0, 3, 0, 20080101, -1, 0, 108000, {1, 1, 1, 1, 1, 1, 1}, nullptr},
    {"append", 1, "12", "3", 1, 2, 2, 20080101, 20081231, 25200, 32400, {1, 0, 1, 0, 1, 0, 1}, nullptr},
    {"last module on the last route module", 1, "12", "3", 5, 8, 0, 0, -1, 0, 0, {0, 0, 0, 0, 0, 0, 0}, nullptr},
    {"IDs of 8 characters", 1, "12345678", "__abcdef", 0, 1, 0, 20080101, -1, 0, 108000, {1, 1, 1, 1, 1, 1, 1},
     nullptr},
    {"section past the route", 0, "12", "3", 3, 7, 0, 20080101, -1, 0, 108000, {1, 1, 1, 1, 1, 1, 1},
     "qdb_update_virtual_member: bad argument(s): Rank=0(allowed range is 0..1), Line_ID=\"12\", Route_ID=\"3\", "
     "Nml=3, Nmh=7, Offset=0 (allowed range is 0..4 + Nmh - Nml), From_date=20080101, Until_date=-1, From_time= 0, "
     "Until_time=108000"},
    {"rank past the end", 2, "12", "3", 0, 1, 0, 20080101, -1, 0, 108000, {1, 1, 1, 1, 1, 1, 1}, "bad argument(s)"},
    {"negative rank", -1, "12", "3", 0, 1, 0, 20080101, -1, 0, 108000, {1, 1, 1, 1, 1, 1, 1}, "bad argument(s)"},
    {"section of one module", 0, "12", "3", 2, 2, 0, 20080101, -1, 0, 108000, {1, 1, 1, 1, 1, 1, 1},
     "bad argument(s)"},
    {"negative nml", 0, "12", "3", -1, 1, 1, 20080101, -1, 0, 108000, {1, 1, 1, 1, 1, 1, 1}, "bad argument(s)"},
    {"negative offset", 0, "12", "3", 0, 1, -1, 20080101, -1, 0, 108000, {1, 1, 1, 1, 1, 1, 1}, "bad argument(s)"},
    {"offset past the route", 0, "12", "3", 0, 1, 3, 20080101, -1, 0, 108000, {1, 1, 1, 1, 1, 1, 1},
     "bad argument(s)"},
    {"huge offset", 0, "12", "3", 0, 1, 2147483647, 20080101, -1, 0, 108000, {1, 1, 1, 1, 1, 1, 1},
     "bad argument(s)"},
    {"nmh beyond 16 bits", 0, "12", "3", 40000, 40001, 0, 20080101, -1, 0, 108000, {1, 1, 1, 1, 1, 1, 1},
     "bad argument(s)"},
    {"no from date", 0, "12", "3", 0, 1, 0, -1, -1, 0, 108000, {1, 1, 1, 1, 1, 1, 1}, "bad argument(s)"},
    {"until date -2", 0, "12", "3", 0, 1, 0, 20080101, -2, 0, 108000, {1, 1, 1, 1, 1, 1, 1}, "bad argument(s)"},
    {"from time negative", 0, "12", "3", 0, 1, 0, 20080101, -1, -1, 108000, {1, 1, 1, 1, 1, 1, 1},
     "bad argument(s)"},
    {"until time past 30:00:00", 0, "12", "3", 0, 1, 0, 20080101, -1, 0, 108001, {1, 1, 1, 1, 1, 1, 1},
     "bad argument(s)"},
    {"empty line", 0, "", "3", 0, 1, 0, 20080101, -1, 0, 108000, {1, 1, 1, 1, 1, 1, 1}, "bad argument(s)"},
    {"null route", 0, "12", nullptr, 0, 1, 0, 20080101, -1, 0, 108000, {1, 1, 1, 1, 1, 1, 1}, "bad argument(s)"},
    {"line of 9 characters", 0, "123456789", "3", 0, 1, 0, 20080101, -1, 0, 108000, {1, 1, 1, 1, 1, 1, 1},
     "bad argument(s)"},
    {"line ..", 0, "..", "3", 0, 1, 0, 20080101, -1, 0, 108000, {1, 1, 1, 1, 1, 1, 1}, "bad argument(s)"},
    {"route ../x", 0, "12", "../x", 0, 1, 0, 20080101, -1, 0, 108000, {1, 1, 1, 1, 1, 1, 1}, "bad argument(s)"},
    {"route with a control character", 0, "12", "3\x01", 0, 1, 0, 20080101, -1, 0, 108000, {1, 1, 1, 1, 1, 1, 1},
     "bad argument(s)"},
    {"day flag 2", 0, "12", "3", 0, 1, 0, 20080101, -1, 0, 108000, {1, 1, 1, 2, 1, 1, 1},
     "qdb_update_virtual_member: Day_flags[3] has illegal value (2) (allowed values are 0 and 1)"},
    {"day flag -1", 0, "12", "3", 0, 1, 0, 20080101, -1, 0, 108000, {1, 1, 1, 1, 1, 1, -1},
     "qdb_update_virtual_member: Day_flags[6] has illegal value (-1) (allowed values are 0 and 1)"},
};

// A rank may be 0 .. count, where count appends. A section of at least two modules must fit onto
// the 4-module route from its offset. Case 3 shows that modules 5..8 at offset 0 land on route
// modules 0..3, and that from_date 0, equal times and all-zero day flags are accepted.
TEST(QdbVirtualMember, UpdateAcceptsOnlyValidMembers)
{
    for (const UpdateCase &c : kUpdateCases) {
        SCOPED_TRACE(c.name);
        QdbPtr v(qdb_new_virtual("dir", "Q", "V1", "1", 4));
        ASSERT_NE(v, nullptr);
        // Every case starts from a fresh route with exactly one member, so "replace" at rank 0 and
        // "append" at rank 1 both have something to act on.
        ASSERT_EQ(AddMember(v.get(), "L", "20", "2", 0, 1, 0), 0) << qdb_error_message;
        int result = qdb_update_virtual_member(v.get(), c.rank, "dir12", c.line, c.route, c.nml, c.nmh, c.offset,
                                               c.from_date, c.until_date, c.from_time, c.until_time, c.flags);
        if (c.message) {
            // A refused argument returns -33 and sets error number 33. The member list must stay
            // as it was, which the checks below confirm by member 0's line still being "20".
            EXPECT_EQ(result, -33);
            EXPECT_EQ(qdb_error_number, 33);
            std::string expected = c.message;
            if (expected.rfind("qdb_", 0) != 0)
                expected = "qdb_update_virtual_member: " + expected;
            EXPECT_EQ(std::string(qdb_error_message).rfind(expected, 0), 0u) << qdb_error_message;
            // The members are as they were.
            EXPECT_EQ(qdb_virtual_count(v.get()), 1);
            EXPECT_STREQ(qdb_virtual_line_ID(v.get(), 0), "20");
            continue;
        }
        ASSERT_EQ(result, 0) << qdb_error_message;
        // Replacing rank 0 keeps one member; appending at rank 1 makes two.
        EXPECT_EQ(qdb_virtual_count(v.get()), std::max(1, c.rank + 1));
        EXPECT_STREQ(qdb_virtual_basedir(v.get(), c.rank), "dir12");
        EXPECT_STREQ(qdb_virtual_line_ID(v.get(), c.rank), c.line);
        EXPECT_STREQ(qdb_virtual_route_ID(v.get(), c.rank), c.route);
        EXPECT_EQ(qdb_virtual_nml(v.get(), c.rank), c.nml);
        EXPECT_EQ(qdb_virtual_nmh(v.get(), c.rank), c.nmh);
        EXPECT_EQ(qdb_virtual_offset(v.get(), c.rank), c.offset);
        EXPECT_EQ(qdb_virtual_from_date(v.get(), c.rank), c.from_date);
        EXPECT_EQ(qdb_virtual_until_date(v.get(), c.rank), c.until_date);
        EXPECT_EQ(qdb_virtual_from_time(v.get(), c.rank), c.from_time);
        EXPECT_EQ(qdb_virtual_until_time(v.get(), c.rank), c.until_time);
        for (int day = 0; day < 7; ++day)
            EXPECT_EQ(qdb_virtual_timetable_day_flag(v.get(), c.rank, day), c.flags[day]) << "day " << day;
    }
}

TEST(QdbVirtualMember, UpdateNeedsDayFlagsAndATakeableDirectory)
{
    QdbPtr v(qdb_new_virtual("dir", "Q", "V1", "1", 4));
    ASSERT_NE(v, nullptr);
    // Null day flags are refused before anything else is checked.
    EXPECT_EQ(qdb_update_virtual_member(v.get(), 0, "", "12", "3", 0, 1, 0, 20080101, -1, 0, 108000, nullptr), -33);
    EXPECT_STREQ(qdb_error_message, "qdb_update_virtual_member: Day_flags is NULL");
    // 9968 characters is one more than the directory limit the message states.
    std::string long_dir(9968, 'd');
    EXPECT_EQ(qdb_update_virtual_member(v.get(), 0, long_dir.c_str(), "12", "3", 0, 1, 0, 20080101, -1, 0, 108000,
                                        kAllDays),
              -33);
    EXPECT_STREQ(qdb_error_message, "qdb_update_virtual_member: Basedir too long (9968 characters, at most 9967)");
    // A null directory is the route's own directory.
    ASSERT_EQ(qdb_update_virtual_member(v.get(), 0, nullptr, "12", "3", 0, 1, 0, 20080101, -1, 0, 108000, kAllDays),
              0);
    EXPECT_STREQ(qdb_virtual_basedir(v.get(), 0), "");
    EXPECT_EQ(qdb_virtual_count(v.get()), 1);
}

TEST(QdbVirtualMember, AccessorsRefuseBadRanksAndDays)
{
    QdbPtr v(qdb_new_virtual("dir", "Q", "V1", "1", 4));
    ASSERT_NE(v, nullptr);
    // Two members, so valid ranks are 0..1 in every message below.
    ASSERT_EQ(AddMember(v.get(), "a", "12", "3", 0, 1, 0), 0);
    ASSERT_EQ(AddMember(v.get(), "b", "20", "1", 1, 2, 2), 0);
    struct Case {
        const char *name;
        std::function<int()> call;
        const char *message;
    };
    // The day must be 0..6. When the rank is also bad, the message names the rank, so the rank is
    // checked first.
    const Case cases[] = {
        {"rank 2", [&] { return qdb_virtual_nmh(v.get(), 2); }, "qdb_virtual_nmh: bad Rank (2) (valid range is 0..1)"},
        {"rank -1", [&] { return qdb_virtual_offset(v.get(), -1); },
         "qdb_virtual_offset: bad Rank (-1) (valid range is 0..1)"},
        {"until time", [&] { return qdb_virtual_until_time(v.get(), 5); },
         "qdb_virtual_until_time: bad Rank (5) (valid range is 0..1)"},
        {"day 9", [&] { return qdb_virtual_timetable_day_flag(v.get(), 1, 9); },
         "qdb_virtual_timetable_day_flag: bad Day (9) (valid range is 0..6)"},
        {"day -1", [&] { return qdb_virtual_timetable_day_flag(v.get(), 0, -1); },
         "qdb_virtual_timetable_day_flag: bad Day (-1) (valid range is 0..6)"},
        {"day of a bad rank", [&] { return qdb_virtual_timetable_day_flag(v.get(), 2, 0); },
         "qdb_virtual_timetable_day_flag: bad Rank (2) (valid range is 0..1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), -33);
        EXPECT_EQ(qdb_error_number, 33);
        EXPECT_STREQ(qdb_error_message, c.message);
    }
    // Accessors that return text give a null pointer instead of -33, and they still set the
    // message.
    EXPECT_EQ(qdb_virtual_basedir(v.get(), 2), nullptr);
    EXPECT_STREQ(qdb_error_message, "qdb_virtual_basedir: bad Rank (2) (valid range is 0..1)");
    EXPECT_EQ(qdb_virtual_route_ID(v.get(), -1), nullptr);
}

TEST(QdbVirtualMember, DeleteMovesTheLaterMembersUp)
{
    QdbPtr v(qdb_new_virtual("dir", "Q", "V1", "1", 4));
    ASSERT_NE(v, nullptr);
    // Each member's line and directory carry the same digit, so the joined text names each member
    // after the deletion.
    for (const char *line : {"1", "2", "3", "4"})
        ASSERT_EQ(AddMember(v.get(), std::string("dir") + line, line, "1", 0, 1, 0), 0);
    // Deleting rank 1 removes "2dir2" and shifts ranks 2 and 3 down to 1 and 2.
    ASSERT_EQ(qdb_delete_virtual_member(v.get(), 1), 0) << qdb_error_message;
    ASSERT_EQ(qdb_virtual_count(v.get()), 3);
    std::vector<std::string> left;
    for (int rank = 0; rank < 3; ++rank)
        left.push_back(std::string(qdb_virtual_line_ID(v.get(), rank)) + qdb_virtual_basedir(v.get(), rank));
    EXPECT_EQ(left, (std::vector<std::string>{"1dir1", "3dir3", "4dir4"}));

    // A bad rank here comes back as positive 33, and the count stays 3.
    EXPECT_EQ(qdb_delete_virtual_member(v.get(), 3), 33);
    EXPECT_STREQ(qdb_error_message, "qdb_delete_virtual_member: bad Rank (3) (valid range is 0..2)");
    EXPECT_EQ(qdb_delete_virtual_member(v.get(), -1), 33);
    EXPECT_EQ(qdb_virtual_count(v.get()), 3);
    // With a null handle the message comes from qdb_verify_virtual, which delete uses to check its
    // handle.
    EXPECT_EQ(qdb_delete_virtual_member(nullptr, 0), 6);
    EXPECT_STREQ(qdb_error_message, "qdb_verify_virtual: invalid Qdb_handle: (nil)");
}

// ---- Which trips a date gathers ---------------------------------------------------

// Member 12/1 with the section 3 .. 7 from route module 1 on, departing 07:00
// to 09:00 at its module 3.
struct TripCase {
    const char *name;
    TripShape shape;
    bool belongs;
};

// The window is 25200..32400 s (07:00 to 09:00), both ends included. A trip belongs if it starts
// at or before module 3, has an MLT there inside the window, and goes on past module 3. The fourth
// case leaves module 3 at 25200 - 420 + 420 = 25200 exactly. The last two show that a trip may end
// inside the section or run past it.
const TripCase kTripCases[] = {
    {"leaves module 3 at the end of the window", {3, 8, 32400}, true},
    {"leaves module 3 a second after the window", {3, 8, 32401}, false},
    {"starts at module 5, after the section's start", {5, 8, 30000}, false},
    {"leaves module 3 at the start of the window", {0, 8, 25200 - 3 * 140}, true},
    {"leaves module 3 a second before the window", {0, 8, 25199 - 3 * 140}, false},
    {"ends at module 3", {0, 3, 26000}, false},
    {"no departure at module 3", {0, 8, 26000, 3}, false},
    {"starts at the section's last module", {7, 8, 28000}, false},
    {"leaves module 3 and ends inside the section", {1, 4, 27000}, true},
    {"runs past the section", {2, 8, 29000}, true},
};

TEST(QdbVirtualDate, TripsThatRunTheSectionWithinTheWindowBelong)
{
    TempDir dir;
    std::vector<TripShape> shapes;
    for (const TripCase &c : kTripCases)
        shapes.push_back(c.shape);
    // Nine modules hold the section 3..7 and the trips running past it. Trip t of the day is case
    // t, so a case index is also the member trip number.
    BaseFileDescription member = MemberDay("12", "1", kMonday, 9, shapes);
    WriteMemberDay(dir / "L12", member);
    // The member day is loaded on its own as the reference for every accessor comparison.
    QdbPtr member_day(qdb_load(qdb_filename((dir / "L12").c_str(), "12", "1", kMonday)));
    ASSERT_NE(member_day, nullptr) << qdb_error_message;

    // Six route modules: the five-module section 3..7 at offset 1 fills route modules 1..5.
    QdbPtr v = NewRoute(dir.path(), 6);
    // Member basedir "L12" is relative, resolved against the route's directory dir.
    ASSERT_EQ(qdb_update_virtual_member(v.get(), 0, "L12", "12", "1", 3, 7, 1, 20080101, -1, 25200, 32400, kAllDays),
              0)
        << qdb_error_message;
    EXPECT_EQ(qdb_nth(v.get()), -1); // no date: no trips

    // The trips that belong, by their departure at module 3.
    std::vector<std::pair<int32_t, int>> expected;
    for (size_t t = 0; t < std::size(kTripCases); ++t)
        if (kTripCases[t].belongs)
            expected.emplace_back(kTripCases[t].shape.departure + 140 * (3 - kTripCases[t].shape.first),
                                  static_cast<int>(t));
    std::sort(expected.begin(), expected.end());
    // qdb_virtual_set_date returns the number of trips gathered, and that becomes nth.
    ASSERT_EQ(qdb_virtual_set_date(v.get(), kMonday), static_cast<int>(expected.size())) << qdb_error_message;
    ASSERT_EQ(qdb_nth(v.get()), static_cast<int>(expected.size()));
    EXPECT_EQ(qdb_date(v.get()), kMonday);
    std::vector<std::pair<int, int>> pairs = Pairs(v.get());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(kTripCases[expected[i].second].name);
        // Every gathered trip must come from member 0 and be the case's own trip.
        EXPECT_EQ(pairs[i], std::make_pair(0, expected[i].second));
        ExpectTripMatchesMember(v.get(), static_cast<int>(i), member_day.get(), expected[i].second, 3, 7, 1);
    }
    // No beacons of the members: the route has none.
    EXPECT_EQ(qdb_beacon_mpma(v.get(), 0, 0), -33);
}

// A member on every weekday, from 20080101 on, and the dates it applies on.
struct DateCase {
    const char *name;
    int32_t from_date, until_date;
    const int *flags;
    int32_t date;
    bool applies;
};

const DateCase kDateCases[] = {
    {"Monday, weekdays only, no end", 20080101, -1, kWeekdays, kMonday, true},
    {"Sunday, weekdays only", 20080101, -1, kWeekdays, kSunday, false},
    {"Sunday, every day", 20080101, -1, kAllDays, kSunday, true},
    {"on the until date", 20080101, kMonday, kAllDays, kMonday, true},
    {"the day after the until date", 20080101, kMonday, kAllDays, kTuesday, false},
    {"on the from date", kTuesday, -1, kAllDays, kTuesday, true},
    {"the day before the from date", kTuesday, -1, kAllDays, kMonday, false},
};

TEST(QdbVirtualDate, MembersApplyByDateAndWeekday)
{
    // Member files exist for all three dates, so only the member's date range and day flags
    // decide.
    TempDir dir;
    for (int32_t date : {kSunday, kMonday, kTuesday})
        WriteMemberDay(dir / "L12", MemberDay("12", "1", date, 4, {{0, 3, 25200}, {0, 3, 27000}}));
    for (const DateCase &c : kDateCases) {
        SCOPED_TRACE(c.name);
        QdbPtr v = NewRoute(dir.path(), 4);
        ASSERT_EQ(qdb_update_virtual_member(v.get(), 0, "L12", "12", "1", 0, 3, 0, c.from_date, c.until_date, 0,
                                            108000, c.flags),
                  0)
            << qdb_error_message;
        // Both trips leave module 0 within the all-day window, so a member that applies gives 2
        // trips. A member that does not apply gives none and has no day attached.
        EXPECT_EQ(qdb_virtual_set_date(v.get(), c.date), c.applies ? 2 : 0);
        EXPECT_EQ(v->dy_mdays[0].md_day != nullptr, c.applies);
    }
}

TEST(QdbVirtualDate, TripsWithTheSameDepartureGoByLineRouteTripAndLaterMember)
{
    TempDir dir;
    // Every day has two trips that leave module 0 at 07:00 and 08:00.
    std::vector<TripShape> shapes = {{0, 3, 28800}, {0, 3, 25200}};
    WriteMemberDay(dir / "a", MemberDay("20", "1", kMonday, 4, shapes));
    WriteMemberDay(dir / "b", MemberDay("12", "2", kMonday, 4, shapes));
    WriteMemberDay(dir / "c", MemberDay("12", "1", kMonday, 4, shapes));
    QdbPtr v = NewRoute(dir.path(), 4);
    ASSERT_EQ(AddMember(v.get(), "a", "20", "1", 0, 3, 0), 0);
    ASSERT_EQ(AddMember(v.get(), "b", "12", "2", 0, 3, 0), 0);
    ASSERT_EQ(AddMember(v.get(), "c", "12", "1", 0, 3, 0), 0);
    // Section 0..2 at offset 1 puts member module 0 on route module 1. Its trips leave at the same
    // times as the others.
    ASSERT_EQ(AddMember(v.get(), "c", "12", "1", 0, 2, 1), 0); // the same line route once more
    ASSERT_EQ(qdb_virtual_set_date(v.get(), kMonday), 8) << qdb_error_message;
    // All 07:00 trips come before all 08:00 trips. Within a time, ties go by line, then route,
    // then trip number (12/1 before 12/2 before 20/1), and for the same line-route trip the later
    // member first, which gives 3, 2, 1, 0.
    const std::vector<std::pair<int, int>> expected = {{3, 1}, {2, 1}, {1, 1}, {0, 1},
                                                       {3, 0}, {2, 0}, {1, 0}, {0, 0}};
    EXPECT_EQ(Pairs(v.get()), expected);
    // Route trip 0 is member 3's trip 1 of 12/1, with code 1210 * 100 + 1 = 121001.
    EXPECT_EQ(qdb_trip_company_code(v.get(), 0), 121001);
    EXPECT_EQ(qdb_trip_nml(v.get(), 0), 1); // the later member maps module 0 onto 1
    EXPECT_EQ(qdb_trip_nmh(v.get(), 0), 3);
    // Route trip 1 is member 2, which has offset 0.
    EXPECT_EQ(qdb_trip_nml(v.get(), 1), 0);
}

// Monday's days of line routes 12/1 in a (trips leaving at 30000, 25000 and
// 40000 s) and 20/1 in b (35000 and 20000 s), not in time order; and a route
// of 4 modules with 12/1 as its member.
QdbPtr RouteWithTwoDays(const fs::path &dir)
{
    // Trip order in the files differs from time order, so any time order seen must come from
    // sorting.
    WriteMemberDay(dir / "a", MemberDay("12", "1", kMonday, 4, {{0, 3, 30000}, {0, 3, 25000}, {0, 3, 40000}}));
    WriteMemberDay(dir / "b", MemberDay("20", "1", kMonday, 4, {{0, 3, 35000}, {0, 3, 20000}}));
    QdbPtr v = NewRoute(dir, 4);
    EXPECT_EQ(AddMember(v.get(), "a", "12", "1", 0, 3, 0), 0);
    return v;
}

TEST(QdbVirtualDate, SortingChosenBeforeTheDateOrdersEveryReload)
{
    TempDir dir;
    QdbPtr v = RouteWithTwoDays(dir.path());
    ASSERT_EQ(AddMember(v.get(), "b", "20", "1", 0, 3, 0), 0);
    // Sorting is chosen before any date. The chosen module is kept on the handle and applied to
    // the trips each later reload gathers.
    ASSERT_EQ(qdb_sort_trips(v.get(), 2, 10.0), 0) << qdb_error_message;
    ASSERT_EQ(qdb_virtual_set_date(v.get(), kMonday), 5);
    EXPECT_EQ(v->dy_sort_module, 2);
    std::vector<int> departures;
    for (int t = 0; t < 5; ++t)
        departures.push_back(qdb_stop_mlt(v.get(), t, 2));
    // Each trip leaves module 2 at departure + 2 * 140, so 20000 gives 20280. The five departures
    // come out ascending across both members.
    EXPECT_EQ(departures, (std::vector<int>{20280, 25280, 30280, 35280, 40280}));
    // The last trip departs at 40000 and leaves module 3 at 40420. The member day's MAT there is
    // 20 s earlier, 40400.
    EXPECT_EQ(qdb_stop_mate(v.get(), 4, 3), 40400);
    // Back to the order of the gathering: by departure at the section's start.
    ASSERT_EQ(qdb_sort_trips(v.get(), -1, 1.0), 0);
    ASSERT_EQ(qdb_reload_virtual(v.get()), 0);
    EXPECT_EQ(Pairs(v.get()), (std::vector<std::pair<int, int>>{{1, 1}, {0, 1}, {0, 0}, {1, 0}, {0, 2}}));
}

TEST(QdbVirtualDate, ChangingTheMembersOfADatedRouteReloadsIt)
{
    TempDir dir;
    QdbPtr v = RouteWithTwoDays(dir.path());
    // With only member a, the three trips of 12/1 are gathered.
    ASSERT_EQ(qdb_virtual_set_date(v.get(), kMonday), 3);
    // Adding member b to a dated route regathers at once: 3 + 2 trips.
    ASSERT_EQ(AddMember(v.get(), "b", "20", "1", 0, 3, 0), 0);
    EXPECT_EQ(qdb_nth(v.get()), 5);
    // Replacing member 0 by a later window drops its early trips.
    ASSERT_EQ(qdb_update_virtual_member(v.get(), 0, "a", "12", "1", 0, 3, 0, 20080101, -1, 30000, 108000, kAllDays),
              0);
    EXPECT_EQ(qdb_nth(v.get()), 4);
    // After deleting a, member b is rank 0. Its trips at 20000 (trip 1) and 35000 (trip 0) remain,
    // and trip 1 has code 201001.
    ASSERT_EQ(qdb_delete_virtual_member(v.get(), 0), 0);
    EXPECT_EQ(qdb_nth(v.get()), 2);
    EXPECT_EQ(Pairs(v.get()), (std::vector<std::pair<int, int>>{{0, 1}, {0, 0}}));
    EXPECT_EQ(qdb_trip_company_code(v.get(), 0), 201001);
    ASSERT_EQ(qdb_delete_virtual_member(v.get(), 0), 0);
    // Without members the dated route has zero trips, so trip 0 is out of range [0..-1].
    EXPECT_EQ(qdb_nth(v.get()), 0);
    EXPECT_EQ(qdb_trip_nml(v.get(), 0), -33);
    EXPECT_STREQ(qdb_error_message, "qdb_get_trip: bad Trip_number (0), range is [0..-1]");
}

TEST(QdbVirtualDate, RefusesANegativeDate)
{
    QdbPtr v(qdb_new_virtual("dir", "Q", "V1", "1", 4));
    ASSERT_NE(v, nullptr);
    // A negative date is refused, and the route keeps having no date.
    EXPECT_EQ(qdb_virtual_set_date(v.get(), -1), -33);
    EXPECT_STREQ(qdb_error_message, "qdb_virtual_set_date: bad Date (-0000001)");
    EXPECT_EQ(qdb_date(v.get()), -1);
    EXPECT_EQ(qdb_virtual_set_date(nullptr, kMonday), -6);
    // Without members a date gathers nothing.
    EXPECT_EQ(qdb_virtual_set_date(v.get(), kMonday), 0);
    EXPECT_EQ(qdb_nth(v.get()), 0);
}

TEST(QdbVirtualDate, EveryBaseFileIsLoadedOnceForAllItsMembers)
{
    TempDir dir;
    // 100 members of line route 12/1 with two sections, one of 20/1, and two
    // of a line route without a file for the date.
    WriteMemberDay(dir / "a", MemberDay("12", "1", kMonday, 4, {{0, 3, 25200}, {0, 3, 28800}, {1, 3, 30000}}));
    WriteMemberDay(dir / "b", MemberDay("20", "1", kMonday, 3, {{0, 2, 26000}}));
    QdbPtr v = NewRoute(dir.path(), 4);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(AddMember(v.get(), "a", "12", "1", i % 2, 3, i % 2), 0);
    ASSERT_EQ(AddMember(v.get(), "b", "20", "1", 0, 2, 0), 0);
    ASSERT_EQ(AddMember(v.get(), "c", "30", "1", 0, 2, 0), 0);
    ASSERT_EQ(AddMember(v.get(), "c", "30", "1", 0, 2, 0), 0);

    // qdb_member_day_loads counts attempts to load a member file. The missing 30/1 file counts as
    // one attempt, even though nothing is kept for it.
    long loads = qdb_member_day_loads;
    // From module 0: trips 0 and 1 of 12/1 (trip 2 starts at module 1); from
    // module 1 all three; and the trip of 20/1.
    EXPECT_EQ(qdb_virtual_set_date(v.get(), kMonday), 50 * 2 + 50 * 3 + 1);
    EXPECT_EQ(qdb_member_day_loads - loads, 3);
    // Only the two files that loaded are kept, and members of the same line route and directory
    // point to the same loaded day.
    ASSERT_EQ(v->dy_member_days.size(), 2u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(v->dy_mdays[static_cast<size_t>(i)].md_day, v->dy_mdays[0].md_day) << i;
    EXPECT_NE(v->dy_mdays[100].md_day, v->dy_mdays[0].md_day);
    // Both 30/1 members share one failed attempt and have no day.
    EXPECT_EQ(v->dy_mdays[101].md_day, nullptr);

    // The trips of several members that are one trip of the day: a flag set
    // through one of them is the flag of all.
    const std::vector<std::pair<int, int>> pairs = Pairs(v.get());
    std::vector<int> same_trip;
    for (size_t t = 0; t < pairs.size(); ++t)
        if (pairs[t].first < 100 && pairs[t].second == 1)
            same_trip.push_back(static_cast<int>(t));
    // Trip 1 of 12/1 starts at module 0 and passes module 1, so every one of the 100 members
    // gathers it.
    ASSERT_EQ(same_trip.size(), 100u);
    const int flag = qdb_trip_flag(v.get(), same_trip[0], QDB_DONT_USE_TIMES);
    // The flag is written into the single shared day, so every route trip mapped onto that member
    // trip shows the new value.
    ASSERT_EQ(qdb_set_trip_flag(v.get(), same_trip[0], QDB_DONT_USE_TIMES, 1 - flag), 0);
    for (int t : same_trip)
        EXPECT_EQ(qdb_trip_flag(v.get(), t, QDB_DONT_USE_TIMES), 1 - flag) << t;

    // Another date, and a change of members: again each file once.
    loads = qdb_member_day_loads;
    // No member file exists for Tuesday. Still, every distinct file is tried once, giving 3
    // attempts, 0 trips and no kept days.
    EXPECT_EQ(qdb_virtual_set_date(v.get(), kTuesday), 0);
    EXPECT_EQ(qdb_member_day_loads - loads, 3);
    EXPECT_TRUE(v->dy_member_days.empty());
    ASSERT_EQ(qdb_virtual_set_date(v.get(), kMonday), 251);
    loads = qdb_member_day_loads;
    // Deleting the 20/1 member regathers the whole route. 12/1 is loaded again and 30/1 tried
    // again, 2 attempts in all, leaving 251 - 1 = 250 trips.
    ASSERT_EQ(qdb_delete_virtual_member(v.get(), 100), 0);
    EXPECT_EQ(qdb_nth(v.get()), 250);
    EXPECT_EQ(qdb_member_day_loads - loads, 2);
}

TEST(QdbVirtualDate, MoreTripsThanTripNumbersHoldGatherNoneAndLoadNoFurther)
{
    TempDir dir;
    // Line route 12/1 of 11000 trips in four directories: three members'
    // trips are more than 32767.
    std::vector<TripShape> shapes(11000, TripShape{0, 1, 25200});
    const fs::path file = WriteMemberDay(dir / "a", MemberDay("12", "1", kMonday, 2, shapes));
    for (const char *other : {"b", "c", "d"}) {
        fs::create_directories(dir / other);
        // Each copy keeps the same file name, so the four directories hold identical days of 12/1.
        fs::copy_file(file, dir / other / file.filename());
    }
    QdbPtr v = NewRoute(dir.path(), 2);
    for (const char *member : {"a", "b", "c", "d"})
        ASSERT_EQ(AddMember(v.get(), member, "12", "1", 0, 1, 0), 0);

    // The members are read last first: "a" is never loaded.
    long loads = qdb_member_day_loads;
    // After d, c and b the count reaches 33000, and gathering stops before a. The route ends with
    // zero trips and every member's day released.
    EXPECT_EQ(qdb_virtual_set_date(v.get(), kMonday), 0);
    EXPECT_EQ(qdb_member_day_loads - loads, 3);
    EXPECT_STREQ(qdb_error_message, "qdb_reload_virtual: more than 32767 trips on 20080616");
    EXPECT_EQ(qdb_nth(v.get()), 0);
    EXPECT_EQ(qdb_trip_nml(v.get(), 0), -33);
    EXPECT_TRUE(v->dy_member_days.empty());
    for (const qdb_member &member : v->dy_mdays)
        EXPECT_EQ(member.md_day, nullptr);

    // Two members less, and they fit (the reload's failure is the deletion's
    // result while they do not).
    EXPECT_EQ(qdb_delete_virtual_member(v.get(), 0), QDB_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(qdb_virtual_count(v.get()), 3);
    EXPECT_EQ(qdb_nth(v.get()), 0);
    loads = qdb_member_day_loads;
    // Deleting b leaves c and d, 2 * 11000 = 22000 trips, which needs two loads.
    ASSERT_EQ(qdb_delete_virtual_member(v.get(), 0), 0);
    EXPECT_EQ(qdb_nth(v.get()), 22000);
    EXPECT_EQ(qdb_member_day_loads - loads, 2);

    // 2000 members of one line route: its file is loaded once, and the
    // gathering stops at the limit.
    QdbPtr many = NewRoute(dir.path(), 2);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(AddMember(many.get(), "a", "12", "1", 0, 1, 0), 0);
    loads = qdb_member_day_loads;
    // All 2000 members share one directory and line route, so the file is loaded once. 2000 *
    // 11000 trips far exceeds the limit, and nothing is gathered.
    EXPECT_EQ(qdb_virtual_set_date(many.get(), kMonday), 0);
    EXPECT_EQ(qdb_member_day_loads - loads, 1);
    EXPECT_STREQ(qdb_error_message, "qdb_reload_virtual: more than 32767 trips on 20080616");
}

// ---- Members whose base file is missing or damaged ------------------------------------

struct BrokenMemberCase {
    const char *name;
    // Puts the member's file for the date in place (or not); returns the
    // start of the message expected, "%f" standing for the file.
    std::function<std::string(const std::string &file)> make;
};

// Each case writes, or does not write, the Monday file of 20/1 where member b looks for it. Member
// a's 12/1 file stays readable.
std::vector<BrokenMemberCase> BrokenMemberCases()
{
    return {
        {"missing", [](const std::string &) { return std::string("qdb_load: error loading db-file: "); }},
        {"empty",
         [](const std::string &file) {
             testing_support::WriteFileBytes(file, "");
             return std::string("qdb_load: error loading db-file: ");
         }},
        {"not a db file",
         [](const std::string &file) {
             testing_support::WriteFileBytes(file, "QUELBAR is not in here\n");
             return std::string("qdb_load: error loading db-file: ");
         }},
        {"truncated",
         [](const std::string &file) {
             std::string error;
             // Writes a good day and then drops its last seven bytes, so the header is intact but
             // the data ends early.
             builder::WriteBaseFile(MemberDay("20", "1", kMonday, 4, {{0, 3, 26000}}), file, &error);
             std::string bytes = ReadFileBytes(file);
             testing_support::WriteFileBytes(file, bytes.substr(0, bytes.size() - 7));
             return std::string("qdb_load: error loading db-file: ");
         }},
        {"wrong magic",
         [](const std::string &file) {
             BaseFileDescription day = MemberDay("20", "1", kMonday, 4, {{0, 3, 26000}});
             // Any magic number other than the builder's own will do.
             day.magic = 0x12345678;
             std::string error;
             builder::WriteBaseFile(day, file, &error);
             return std::string("qdb_load: file \"%f\" contains wrong magic number");
         }},
        {"trip beyond its modules",
         [](const std::string &file) {
             BaseFileDescription day = MemberDay("20", "1", kMonday, 4, {{0, 3, 26000}});
             // The day has four modules, so a last stop of 9 lies beyond them.
             day.trips[0].last_stop = 9;
             std::string error;
             builder::WriteBaseFile(day, file, &error);
             return std::string("qdb_load: error importing data from db-file: trip 0 of \"%f\"");
         }},
        {"a virtual-route file under the day's name",
         [](const std::string &file) {
             // A file with members and no trips is a virtual route, and it cannot serve as a
             // member's day.
             BaseFileDescription day = MemberDay("20", "1", kMonday, 4, {});
             day.members = {MemberDescription{}};
             std::string error;
             builder::WriteBaseFile(day, file, &error);
             return std::string("qdb_reload_virtual: \"%f\" holds no trips of a day");
         }},
    };
}

TEST(QdbVirtualDate, AMemberWhoseFileDoesNotLoadGivesNoTrips)
{
    for (const BrokenMemberCase &c : BrokenMemberCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteMemberDay(dir / "a", MemberDay("12", "1", kMonday, 4, {{0, 3, 25000}, {0, 3, 30000}}));
        fs::create_directories(dir / "b");
        std::string file = qdb_filename((dir / "b").c_str(), "20", "1", kMonday);
        // The trailing "*" lets the message continue past the expected start.
        std::string expected = c.make(file) + "*";
        // Taken before the route exists, so the comparison at the end shows that the failed load
        // created, removed and changed no file.
        auto before = qdbtest::Snapshot(dir.path());

        QdbPtr v = NewRoute(dir.path(), 4);
        ASSERT_EQ(AddMember(v.get(), "a", "12", "1", 0, 3, 0), 0);
        ASSERT_EQ(AddMember(v.get(), "b", "20", "1", 0, 3, 0), 0);
        qdb_error_message[0] = '\0';
        // Member b contributes nothing, but member a's two trips are still gathered, and the
        // failure is reported only through the message.
        EXPECT_EQ(qdb_virtual_set_date(v.get(), kMonday), 2);
        EXPECT_TRUE(qdbtest::MessageMatches(qdb_error_message, expected, file)) << qdb_error_message;
        EXPECT_NE(std::string(qdb_error_message).find(file), std::string::npos) << qdb_error_message;
        EXPECT_EQ(v->dy_mdays[1].md_day, nullptr);
        // Member a's trips at 25000 and 30000 are trips 0 and 1 in that order, and trip 1 reports
        // code 121001.
        EXPECT_EQ(Pairs(v.get()), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}}));
        EXPECT_EQ(qdb_trip_company_code(v.get(), 1), 121001);
        EXPECT_EQ(qdbtest::Snapshot(dir.path()), before);
    }
}

// ---- Member directories ---------------------------------------------------------------------

TEST(QdbVirtualDirectories, RelativeDirectoriesAreTakenFromTheRouteFilesDirectory)
{
    TempDir dir;
    const fs::path route_dir = dir / "company" / "virtual";
    fs::create_directories(route_dir);
    WriteMemberDay(dir / "company" / "L12", MemberDay("12", "1", kMonday, 4, {{0, 3, 25000}}));
    WriteMemberDay(dir / "company" / "L20", MemberDay("20", "1", kMonday, 4, {{0, 3, 26000}}));
    WriteMemberDay(route_dir, MemberDay("30", "1", kMonday, 4, {{0, 3, 27000}}));
    WriteMemberDay(dir / "elsewhere", MemberDay("40", "1", kMonday, 4, {{0, 3, 28000}}));
    // Kept to check that loading the route from its full name does not change the working
    // directory.
    const fs::path working_directory = fs::current_path();

    QdbPtr made = NewRoute(route_dir, 4);
    // "../L12" is taken from route_dir and ends in dir/company/L12. The empty directory is
    // route_dir itself, and the absolute path is used as it is.
    ASSERT_EQ(AddMember(made.get(), "../L12", "12", "1", 0, 3, 0), 0);
    ASSERT_EQ(AddMember(made.get(), ".\\..\\L20\\", "20", "1", 0, 3, 0), 0); // as the original system stored them
    ASSERT_EQ(AddMember(made.get(), "", "30", "1", 0, 3, 0), 0);
    ASSERT_EQ(AddMember(made.get(), (dir / "elsewhere").string(), "40", "1", 0, 3, 0), 0);
    ASSERT_EQ(qdb_save(made.get()), 0) << qdb_error_message;

    // Loaded by its full name from another working directory.
    std::string file = qdb_filename(route_dir.c_str(), "V1", "1", -1);
    QdbPtr v(qdb_load(file.c_str()));
    ASSERT_NE(v, nullptr) << qdb_error_message;
    ASSERT_EQ(qdb_virtual_set_date(v.get(), kMonday), 4) << qdb_error_message;
    std::vector<int> lines;
    for (int t = 0; t < 4; ++t)
        lines.push_back(qdb_trip_company_code(v.get(), t) / 1000);
    // Trip codes divided by 1000 give line and route: 121 is 12/1. The departures 25000, 26000,
    // 27000 and 28000 put the four members in rank order.
    EXPECT_EQ(lines, (std::vector<int>{121, 201, 301, 401}));
    EXPECT_STREQ(qdb_virtual_basedir(v.get(), 1), ".\\..\\L20\\"); // kept as given
    EXPECT_STREQ(qdb_virtual_basedir(v.get(), 2), "");
    EXPECT_EQ(fs::current_path(), working_directory);
}

// ---- Saving and loading virtual-route files ---------------------------------------------

// Every member accessor of two routes alike.
void ExpectSameMembers(Qdb_handle a, Qdb_handle b)
{
    // Compares members by every accessor, then the modules, so a file round trip that loses any
    // member or module value fails here.
    ASSERT_EQ(qdb_virtual_count(a), qdb_virtual_count(b));
    for (int rank = 0; rank < qdb_virtual_count(a); ++rank) {
        SCOPED_TRACE("member " + std::to_string(rank));
        EXPECT_STREQ(qdb_virtual_basedir(a, rank), qdb_virtual_basedir(b, rank));
        EXPECT_STREQ(qdb_virtual_line_ID(a, rank), qdb_virtual_line_ID(b, rank));
        EXPECT_STREQ(qdb_virtual_route_ID(a, rank), qdb_virtual_route_ID(b, rank));
        for (auto accessor : {qdb_virtual_nml, qdb_virtual_nmh, qdb_virtual_offset, qdb_virtual_from_date,
                              qdb_virtual_until_date, qdb_virtual_from_time, qdb_virtual_until_time})
            EXPECT_EQ(accessor(a, rank), accessor(b, rank));
        for (int day = 0; day < 7; ++day)
            EXPECT_EQ(qdb_virtual_timetable_day_flag(a, rank, day), qdb_virtual_timetable_day_flag(b, rank, day));
    }
    ASSERT_EQ(qdb_nmh(a), qdb_nmh(b));
    for (int m = 0; m < qdb_nmh(a); ++m) {
        EXPECT_EQ(qdb_module_company_code(a, m), qdb_module_company_code(b, m));
        EXPECT_EQ(qdb_module_distance(a, m), qdb_module_distance(b, m));
        EXPECT_STREQ(qdb_module_name(a, m), qdb_module_name(b, m));
        EXPECT_STREQ(qdb_module_short_name(a, m), qdb_module_short_name(b, m));
        EXPECT_EQ(qdb_module_NS(a, m), qdb_module_NS(b, m));
    }
}

// The members of a route in the builder's terms.
std::vector<MemberDescription> RouteMembers()
{
    // Member a maps 12/1 modules 2..5 onto route modules 0..3 and reads its file one directory
    // above the route's. Member b maps 20/2 modules 0..2 onto route modules 3..5 from Monday to
    // 20081231, 07:00 to 09:00, on days 0, 2 and 4.
    MemberDescription a;
    a.basedir = "../______12_______1";
    a.line = "12";
    a.route = "1";
    a.nml = 2;
    a.nmh = 5;
    a.offset = 0;
    a.from_date = 20080101;
    a.until_date = -1;
    a.from_time = 0;
    a.until_time = 108000;
    MemberDescription b = a;
    b.basedir = "";
    b.line = "20";
    b.route = "2";
    b.nml = 0;
    b.nmh = 2;
    b.offset = 3;
    b.from_date = kMonday;
    b.until_date = 20081231;
    b.from_time = 25200;
    b.until_time = 32400;
    b.days = {true, false, true, false, true, false, false};
    return {a, b};
}

BaseFileDescription RouteFile()
{
    // Six modules like NewRoute's, plus coordinates and geo values, so the saved file carries
    // locations as well.
    BaseFileDescription d;
    d.line = "V1";
    d.route = "1";
    d.timetable_name = "Summer";
    d.valid_from = 20080101;
    d.valid_until = -1;
    for (int m = 0; m < 6; ++m) {
        builder::ModuleDescription module;
        module.stop_id = 9000 + m;
        module.distance = 300 * m;
        module.name = "Virtual " + std::to_string(m);
        module.short_name = "V" + std::to_string(m);
        module.ns = 3120000 + m;
        module.ew = 261000 - m;
        module.geo_x = 1.5f;
        module.geo_y = 2.5f;
        module.geo_radius = 10.0f;
        d.modules.push_back(module);
    }
    d.members = RouteMembers();
    return d;
}

// The route of RouteFile made through the trip database.
QdbPtr MadeRoute(const fs::path &dir)
{
    // Builds through the library the route RouteFile describes, so that the saved file can be
    // compared byte for byte with the builder's file.
    BaseFileDescription d = RouteFile();
    QdbPtr v(qdb_new_virtual(dir.c_str(), d.company.c_str(), d.line.c_str(), d.route.c_str(),
                             static_cast<int>(d.modules.size())));
    if (!v)
        return v;
    // Timetable name and validity start are set directly on the handle, because no call sets them
    // here.
    qdb_copy_text(v->dy_timetable_name, sizeof v->dy_timetable_name, d.timetable_name.c_str());
    v->dy_valid_from = d.valid_from;
    for (int m = 0; m < static_cast<int>(d.modules.size()); ++m) {
        const builder::ModuleDescription &module = d.modules[static_cast<size_t>(m)];
        EXPECT_EQ(qdb_define_module(v.get(), m, module.stop_id, module.name.c_str(), module.short_name.c_str(),
                                    module.distance),
                  0);
        // NS and EW are divided by 60000 into degrees for the call. The next two lines then
        // overwrite the results.
        EXPECT_EQ(qdb_define_module_location(v.get(), m, module.ns / 60000.0, module.ew / 60000.0, module.geo_x,
                                             module.geo_y, module.geo_radius),
                  0);
        // Exactly as described, whatever the rounding of the degrees.
        v->dy_modules[static_cast<size_t>(m)].NS = module.ns;
        v->dy_modules[static_cast<size_t>(m)].EW = module.ew;
    }
    for (const MemberDescription &m : d.members) {
        // The builder's bool day flags are turned into the 0/1 ints the update call takes.
        int flags[7];
        for (int day = 0; day < 7; ++day)
            flags[day] = m.days[static_cast<size_t>(day)] ? 1 : 0;
        EXPECT_EQ(qdb_update_virtual_member(v.get(), qdb_virtual_count(v.get()), m.basedir.c_str(), m.line.c_str(),
                                            m.route.c_str(), m.nml, m.nmh, m.offset, m.from_date, m.until_date,
                                            m.from_time, m.until_time, flags),
                  0)
            << qdb_error_message;
    }
    return v;
}

// The item tree of a db file as text.
std::string TreeText(const std::string &file)
{
    // The print callback is a lambda without captures, so it can only append to a static string.
    // The string is cleared on every call, and each result must be used before the next call.
    static std::string text;
    text.clear();
    Db_handle db = db_load(file.c_str());
    EXPECT_NE(db, nullptr) << db_error_message;
    if (db) {
        // Prints from item 0 down, with index list, kind, name and value for every item.
        db_print_sub_tree(db, 0, DB_PRINT_INDEXLIST | DB_PRINT_KIND | DB_PRINT_NAME | DB_PRINT_VALUE, nullptr,
                          [](const char *piece) { text += piece; });
        db_close(db);
    }
    return text;
}

TEST(QdbVirtualFile, SavedLoadedDatedAndSavedAgainRoundTrips)
{
    TempDir dir;
    const fs::path company = dir / "company";
    fs::create_directories(company);
    // 12/1 goes where member a's "../______12_______1" leads from the company directory, and 20/2
    // goes into the company directory for member b's empty directory.
    WriteMemberDay(dir / "______12_______1", MemberDay("12", "1", kMonday, 7, {{0, 6, 25000}, {1, 5, 26000}}));
    WriteMemberDay(company, MemberDay("20", "2", kMonday, 4, {{0, 3, 27000}, {0, 3, 33000}}));

    QdbPtr made = MadeRoute(company);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(qdb_save(made.get()), 0) << qdb_error_message;
    // The dateless file name qdb_save uses for line V1 route 1.
    const std::string file = (company / "T______V1_______1_________.qdb").string();
    const std::string first_bytes = ReadFileBytes(file);
    ASSERT_FALSE(first_bytes.empty());

    QdbPtr loaded(qdb_load(file.c_str()));
    ASSERT_NE(loaded, nullptr) << qdb_error_message;
    EXPECT_EQ(loaded->dy_kind, DY_VIRTUAL);
    EXPECT_EQ(qdb_nth(loaded.get()), -1);
    EXPECT_EQ(qdb_date(loaded.get()), -1);
    ExpectSameMembers(loaded.get(), made.get());
    EXPECT_STREQ(loaded->dy_timetable_name, "Summer");
    EXPECT_EQ(loaded->dy_valid_from, 20080101);

    // Dated, it gathers its trips; saved, it keeps its dateless file as it was.
    ASSERT_EQ(qdb_virtual_set_date(loaded.get(), kMonday), 3) << qdb_error_message;
    ASSERT_EQ(qdb_save(loaded.get()), 0) << qdb_error_message;
    // Saving a dated route leaves the dateless route file untouched and writes no dated file.
    EXPECT_EQ(ReadFileBytes(file), first_bytes);
    EXPECT_FALSE(fs::exists(qdb_filename(company.c_str(), "V1", "1", kMonday)));
    // No temporary file from the save may be left beside the route file.
    for (const std::string &name : testing_support::DirectoryNames(std::filesystem::path(file).parent_path()))
        EXPECT_FALSE(db_is_temporary_name(name, std::filesystem::path(file + ".tmp").filename().string())) << name;

    QdbPtr again(qdb_load(file.c_str()));
    ASSERT_NE(again, nullptr) << qdb_error_message;
    ExpectSameMembers(again.get(), made.get());
    ASSERT_EQ(qdb_virtual_set_date(again.get(), kMonday), 3);
    // A second load and dating gathers the same member trips in the same order.
    EXPECT_EQ(Pairs(again.get()), Pairs(loaded.get()));

    // The builder writes the same file from the same description.
    BaseFileDescription described = RouteFile();
    std::string built = (dir / "built.qdb").string();
    std::string error;
    ASSERT_TRUE(builder::WriteBaseFile(described, built, &error)) << error;
    // The item trees are compared first, so a difference shows as readable items before the byte
    // comparison.
    EXPECT_EQ(TreeText(built), TreeText(file));
    EXPECT_EQ(ReadFileBytes(built), first_bytes);
}

TEST(QdbVirtualFile, FileWithoutMembersOpensAsARouteWithoutMembers)
{
    TempDir dir;
    BaseFileDescription d = RouteFile();
    d.members.clear();
    std::string file = qdbtest::WriteDay(d, dir.path());
    QdbPtr v(qdb_load(file.c_str()));
    ASSERT_NE(v, nullptr) << qdb_error_message;
    EXPECT_EQ(qdb_virtual_count(v.get()), 0);
    EXPECT_EQ(qdb_virtual_set_date(v.get(), kMonday), 0);
    // Saved again without members, and with a member added.
    ASSERT_EQ(qdb_save(v.get()), 0) << qdb_error_message;
    // Saved without members, the file has no "virtual_routes" item at all.
    EXPECT_EQ(TreeText(file).find("virtual_routes"), std::string::npos);
    ASSERT_EQ(AddMember(v.get(), "", "12", "1", 0, 1, 0), 0);
    ASSERT_EQ(qdb_save(v.get()), 0) << qdb_error_message;
    QdbPtr again(qdb_load(file.c_str()));
    ASSERT_NE(again, nullptr) << qdb_error_message;
    EXPECT_EQ(qdb_virtual_count(again.get()), 1);
    // All members in the route's directory: directories of no letters.
    EXPECT_STREQ(qdb_virtual_basedir(again.get(), 0), "");
}

TEST(QdbVirtualFile, BeaconsOfTheFileCarryNoPassings)
{
    TempDir dir;
    // 12/1 with six modules, so member a's section 2..5 fits. Its one trip runs 0..5.
    WriteMemberDay(dir.path(), MemberDay("12", "1", kMonday, 6, {{0, 5, 25000}}));
    BaseFileDescription d = RouteFile();
    d.beacons = {{77, 100}};
    // Only member a is kept, and it now reads from the route's own directory.
    d.members.resize(1);
    d.members[0].basedir = "";
    std::string file = qdbtest::WriteDay(d, dir.path());
    QdbPtr v(qdb_load(file.c_str()));
    ASSERT_NE(v, nullptr) << qdb_error_message;
    ASSERT_EQ(qdb_virtual_set_date(v.get(), kMonday), 1);
    // The member trip passed its own beacon 0; the route's beacon 0 is another.
    EXPECT_EQ(qdb_beacon_mpma(v.get(), 0, 0), -1);
    EXPECT_EQ(qdb_beacon_mpma(v.get(), 0, 1), -33);
    // The beacon's number among modules and beacons taken together. No MAA is recorded there for
    // the route's own beacon either.
    int beacon = qdb_object_number(v.get(), 0, QDB_BEACON, QDB_MODULE | QDB_BEACON);
    ASSERT_GE(beacon, 0);
    EXPECT_EQ(qdb_object_maa(v.get(), 0, beacon, QDB_MODULE | QDB_BEACON), -1);
}

struct DamagedRouteCase {
    const char *name;
    std::function<void(BaseFileDescription &)> damage;
    int number;
    std::string message; // "%f" for the file; a trailing "*" matches any rest
};

std::vector<DamagedRouteCase> DamagedRouteCases()
{
    using D = BaseFileDescription;
    // Every refusal below starts with this text.
    const std::string importing = "qdb_load: error importing data from db-file: ";
    // Error number 6 marks items of the wrong kind, wrong shape or a bad file name. 33 marks
    // members refused by the same checks as qdb_update_virtual_member, whose message is quoted
    // after "is refused: ".
    return {
        {"member line ..", [](D &d) { d.members[1].line = ".."; }, 6,
         importing + "line of member route 1 code \"..\" of \"%f\" cannot be part of a file name"},
        {"member route ../x", [](D &d) { d.members[0].route = "../x"; }, 6,
         importing + "route of member route 0 code \"../x\" of \"%f\" cannot be part of a file name"},
        {"member route with a NUL inside", [](D &d) { d.members[0].route = std::string("1\0/", 3); }, 6,
         importing + "route of member route 0 code of \"%f\" holds a NUL character"},
        {"empty member line", [](D &d) { d.members[0].line = ""; }, 6,
         importing + "line of member route 0 code of \"%f\" has 0 characters, allowed are 1 to 8"},
        {"section of one module", [](D &d) { d.members[0].nmh = d.members[0].nml; }, 33,
         importing + "member route 0 of \"%f\" is refused: qdb_update_virtual_member: bad argument(s): Rank=0(allowed "
                     "range is 0..0), Line_ID=\"12\", Route_ID=\"1\", Nml=2, Nmh=2, Offset=0*"},
        {"section past the route", [](D &d) { d.members[1].offset = 4; }, 33,
         importing + "member route 1 of \"%f\" is refused: qdb_update_virtual_member: bad argument(s): Rank=1*"},
        {"until time past 30:00:00", [](D &d) { d.members[1].until_time = 108001; }, 33,
         importing + "member route 1 of \"%f\" is refused: qdb_update_virtual_member: bad argument(s)*"},
        {"no from date", [](D &d) { d.members[0].from_date = -1; }, 33,
         importing + "member route 0 of \"%f\" is refused: qdb_update_virtual_member: bad argument(s)*"},
        {"members not an array",
         [](D &d) {
             // Removes the members array and puts an Int16 item under the same name.
             d.omit = {"virtual_routes"};
             d.extra = {{"", "virtual_routes", DB_INT16, 2, ""}};
         },
         6, importing + "item \"virtual_routes\" of \"%f\" has kind Int16, expected Array"},
        {"no nml", [](D &d) { d.omit = {"virtual_route.nml"}; }, 33,
         importing + "db_find_index: no subitem named \"nml\"*"},
        {"no valid", [](D &d) { d.omit = {"virtual_route.valid"}; }, 33,
         importing + "db_find_index: no subitem named \"valid\"*"},
        {"line as a number",
         [](D &d) {
             d.omit = {"virtual_route.line"};
             d.extra = {{"virtual_route", "line", DB_INT32, 12, ""}};
         },
         6, importing + "item \"line\" of \"%f\" has kind Int32, expected Char"},
        {"default days of 3 bits", [](D &d) { d.omit = {"Thursday", "Friday", "Saturday", "Sunday"}; }, 6,
         importing + "default_days_of_week of the member routes of \"%f\" is not a Bitvector of 7 bits"},
        {"directories longer than a directory can be",
         [](D &d) { d.members[0].basedir = std::string(9968, 'd'); }, 6,
         importing + "member directories of \"%f\" hold 9968 characters, more than 9967"},
        {"nml beyond 16 bits", [](D &d) { d.members[0].nml = 70000, d.members[0].nmh = 70001; }, 33,
         importing + "member route 0 of \"%f\" is refused: qdb_update_virtual_member: bad argument(s)*"},
    };
}

TEST(QdbVirtualFile, DamagedFilesAreRefusedAndLeftAsTheyWere)
{
    for (const DamagedRouteCase &c : DamagedRouteCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        BaseFileDescription d = RouteFile();
        c.damage(d);
        // Writes the damaged description under the route's usual file name, then checks the load's
        // error number and message.
        qdbtest::ExpectLoadOfWritten(d, (dir / "T______V1_______1_________.qdb").string(), c.number, c.message);
    }
}

// ---- Trip flags changed through a dated route ------------------------------------------

TEST(QdbVirtualFile, ChangedFlagsGoBackToTheMembersOwnFiles)
{
    TempDir dir;
    std::string a = WriteMemberDay(dir / "a", MemberDay("12", "1", kMonday, 4, {{0, 3, 25000}, {0, 3, 30000}}));
    std::string b = WriteMemberDay(dir / "b", MemberDay("20", "1", kMonday, 4, {{0, 3, 27000}}));
    QdbPtr v = NewRoute(dir.path(), 4);
    ASSERT_EQ(AddMember(v.get(), "a", "12", "1", 0, 3, 0), 0);
    ASSERT_EQ(AddMember(v.get(), "b", "20", "1", 0, 3, 0), 0);
    // Saved before any date, so the dateless route file and member b's file can be compared after
    // the dated save.
    ASSERT_EQ(qdb_save(v.get()), 0) << qdb_error_message;
    const std::string route_file = qdb_filename(dir.path().c_str(), "V1", "1", -1);
    const std::string route_bytes = ReadFileBytes(route_file);
    const std::string b_bytes = ReadFileBytes(b);

    // The trips leave at 25000 (a, trip 0), 27000 (b) and 30000 (a, trip 1).
    ASSERT_EQ(qdb_virtual_set_date(v.get(), kMonday), 3);
    // Trip 2 is the second trip of member a.
    ASSERT_EQ(qdb_set_commented_trip_flag(v.get(), 2, QDB_DONT_USE_TIMES, 1, "stuck door"), 0);
    // Saving the dated route writes the changed member day, not the route's dateless file and no
    // dated file.
    ASSERT_EQ(qdb_save(v.get()), 0) << qdb_error_message;

    QdbPtr member(qdb_load(a.c_str()));
    ASSERT_NE(member, nullptr) << qdb_error_message;
    // The flag and its comment reach member a's trip 1, and trip 0 keeps flag value 0.
    EXPECT_EQ(qdb_trip_flag(member.get(), 1, QDB_DONT_USE_TIMES), 1);
    EXPECT_STREQ(qdb_trip_flag_comment(member.get(), 1, QDB_DONT_USE_TIMES), "stuck door");
    EXPECT_EQ(qdb_trip_flag(member.get(), 0, QDB_DONT_USE_TIMES), 0);
    EXPECT_EQ(ReadFileBytes(b), b_bytes); // unchanged members are not written
    EXPECT_EQ(ReadFileBytes(route_file), route_bytes);
    EXPECT_FALSE(fs::exists(qdb_filename(dir.path().c_str(), "V1", "1", kMonday)));

    // Reloaded from the files, the route shows the flag.
    ASSERT_EQ(qdb_virtual_set_date(v.get(), kMonday), 3);
    EXPECT_EQ(qdb_trip_flag(v.get(), 2, QDB_DONT_USE_TIMES), 1);
    // The day was freshly loaded by the new date, so it has no unsaved changes.
    EXPECT_FALSE(v->dy_mdays[0].md_day->dy_trips_changed);
}

TEST(QdbVirtualFile, SavingARouteLoadedFromAnotherNameIsRefused)
{
    TempDir dir;
    // The file holds route V1/1 under a name other than the one qdb_save would use.
    std::string file = (dir / "route.qdb").string();
    std::string error;
    ASSERT_TRUE(builder::WriteBaseFile(RouteFile(), file, &error)) << error;
    QdbPtr v(qdb_load(file.c_str()));
    ASSERT_NE(v, nullptr) << qdb_error_message;
    // Saving is refused with 33, and nothing is written under the route's usual name either.
    EXPECT_EQ(qdb_save(v.get()), 33);
    EXPECT_NE(std::string(qdb_error_message).find("not saved"), std::string::npos) << qdb_error_message;
    EXPECT_FALSE(fs::exists(dir / "T______V1_______1_________.qdb"));
}

// ---- The sample company's line routes joined at the central stop ----------------------

TEST(QdbVirtualSample, EveryAccessorGivesTheValuesOfTheMemberTrips)
{
    TempDir dir;
    // The same seed is passed to MakeLineRoutes and MakeDay.
    const uint64_t seed = 11;
    std::vector<sample::LineRoute> routes = sample::MakeLineRoutes(seed, 3);
    ASSERT_EQ(routes.size(), 3u);
    // From the start of the first line route to the central stop, then on the
    // second line (a line route of another line) to its end.
    const sample::LineRoute &in = routes[0];
    const sample::LineRoute &out = routes[2];
    ASSERT_NE(in.line, out.line);
    const int out_last = static_cast<int>(out.modules.size()) - 1;
    // The central stop is shared. For example, with in.hub 5 and out's hub 3 of last module 7, the
    // route has 5 + 4 + 1 = 10 modules: in's 0..5 on 0..5, and out's 3..7 on 5..9.
    const int nmh = in.hub + (out_last - out.hub) + 1;
    const int32_t date = 20210104; // a Monday
    std::vector<BaseFileDescription> days;
    for (const sample::LineRoute *route : {&in, &out}) {
        days.push_back(sample::MakeDay(*route, date, seed));
        WriteMemberDay(dir / route->directory, days.back());
    }

    QdbPtr v(qdb_new_virtual(dir.path().c_str(), sample::COMPANY_NAME, "99", "1", nmh));
    ASSERT_NE(v, nullptr) << qdb_error_message;
    // Evening trips only on the second member.
    ASSERT_EQ(qdb_update_virtual_member(v.get(), 0, in.directory.c_str(), in.line.c_str(), in.route.c_str(), 0,
                                        in.hub, 0, 20201201, -1, 0, 108000, kAllDays),
              0);
    // Out's section starts at its central stop and goes on from route module in.hub. Its window
    // opens at 16:00, and it runs only on the kWeekdays days, which include a Monday.
    ASSERT_EQ(qdb_update_virtual_member(v.get(), 1, out.directory.c_str(), out.line.c_str(), out.route.c_str(),
                                        out.hub, out_last, in.hub, 20201201, -1, 16 * 3600, 108000, kWeekdays),
              0);

    // The trips that belong, worked out from the descriptions.
    struct Expected {
        int32_t departure;
        int member;
        int trip;
    };
    std::vector<Expected> expected;
    // Each row holds a member's first section module, last section module and window start. Both
    // windows end at 108000.
    const int sections[2][3] = {{0, in.hub, 0}, {out.hub, out_last, 16 * 3600}}; // nml, nmh, from time
    for (int member = 0; member < 2; ++member) {
        const BaseFileDescription &day = days[static_cast<size_t>(member)];
        const int nml = sections[member][0], section_end = sections[member][1];
        for (int t = 0; t < static_cast<int>(day.trips.size()); ++t) {
            const builder::TripDescription &trip = day.trips[static_cast<size_t>(t)];
            // A missing last stop means the trip runs to the day's last module.
            int last = trip.last_stop == builder::MISSING ? static_cast<int>(day.modules.size()) - 1 : trip.last_stop;
            // The gathering rules from the date tests: the trip must start at or before the
            // section's first module, start before its last one, and end after its first one.
            if (trip.first_stop > nml || trip.first_stop >= section_end || last <= nml)
                continue;
            if (static_cast<size_t>(nml) >= trip.stops.size())
                continue;
            int32_t departure = trip.stops[static_cast<size_t>(nml)].mlt;
            // The trip needs a departure at the section's first module, within the member's
            // window.
            if (departure == builder::MISSING || departure < sections[member][2] || departure > 108000)
                continue;
            expected.push_back({departure, member, t});
        }
    }
    // Different line codes: a tie goes by line, whose text order here is member order.
    const bool in_first = std::strcmp(in.line.c_str(), out.line.c_str()) < 0;
    std::sort(expected.begin(), expected.end(), [&](const Expected &a, const Expected &b) {
        if (a.departure != b.departure)
            return a.departure < b.departure;
        if (a.member != b.member)
            return (a.member == 0) == in_first;
        return a.trip < b.trip;
    });
    // Enough trips that order and mapping are really exercised.
    ASSERT_GT(expected.size(), 20u);

    ASSERT_EQ(qdb_virtual_set_date(v.get(), date), static_cast<int>(expected.size())) << qdb_error_message;
    std::vector<std::pair<int, int>> want;
    for (const Expected &e : expected)
        want.emplace_back(e.member, e.trip);
    EXPECT_EQ(Pairs(v.get()), want);

    QdbPtr member_days[2];
    for (int member = 0; member < 2; ++member) {
        const sample::LineRoute &route = member == 0 ? in : out;
        member_days[member].reset(qdb_load(
            qdb_filename((dir / route.directory).c_str(), route.line.c_str(), route.route.c_str(), date)));
        ASSERT_NE(member_days[member], nullptr) << qdb_error_message;
    }
    for (int t = 0; t < qdb_nth(v.get()); ++t) {
        const Expected &e = expected[static_cast<size_t>(t)];
        // Member 0's section starts at route module 0 and member 1's at in.hub, the offsets given
        // to the update calls above.
        ExpectTripMatchesMember(v.get(), t, member_days[e.member].get(), e.trip, sections[e.member][0],
                                sections[e.member][1], e.member == 0 ? 0 : in.hub);
        // Stops at the first trip that fails fatally, so one bad mapping does not repeat for every
        // later trip.
        if (HasFatalFailure())
            return;
    }

    // Sorted at the first stop as the program opens routes, the same trips.
    ASSERT_EQ(qdb_sort_trips(v.get(), 0, 10.0), 0) << qdb_error_message;
    std::vector<std::pair<int, int>> sorted = Pairs(v.get());
    std::sort(sorted.begin(), sorted.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(sorted, want);
    for (int t = 1; t < qdb_nth(v.get()); ++t)
        EXPECT_LE(qdb_stop_mate(v.get(), t - 1, 0), qdb_stop_mate(v.get(), t, 0)) << t;
}

} // namespace
