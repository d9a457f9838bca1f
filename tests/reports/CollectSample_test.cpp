// Data collection over the generated sample company: every cell of every
// field, for every trip and stop, checked against the generator's truth file
// read without the trip database (trip order by planned departure, raw and
// balanced counts worked out from their rules), over the whole route and over
// its middle stops without their first stop.
#include "../analysis/PassengerTruth.h"
#include "../analysis/SampleRouteFixture.h"
#include "reports/Collect.h"
#include "reports/FieldSet.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using testing_support::MessageRecorder;

namespace {

// Both the fixture and the planning options below use this seed, so the recomputed plan matches
// the generated company.
constexpr int SEED = 23;

class CollectSample : public sampletest::SampleRouteTest<SEED> { };

// Prints with up to fifteen significant digits and no trailing zeros, for example 0.5 as "0.5".
std::string Real(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// A negative value on either side means unknown and gives "-1". Otherwise the result is the
// difference, for example 900 and 600 give "300".
std::string Minus(int64_t a, int64_t b)
{
    return a < 0 || b < 0 ? "-1" : std::to_string(a - b);
}

// Every byte below 0x20, such as a tab or a newline, becomes a space.
std::string Clean(std::string text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
    return text;
}

// The expected text of a field for trip r (its rank in the sorted day nta) at
// stop s.
std::string Expected(const std::string &field, const truth::Record &r, int nta, int s, const truth::Record &route,
    const sample::LineRoute &plan, int stops)
{
    using sampletest::At;
    const int first = static_cast<int>(truth::Int(r, "first_stop"));
    const int last = static_cast<int>(truth::Int(r, "last_stop"));
    const passengertruth::TripCounts counts = passengertruth::Read(r, stops);
    // Any negative value shows as -1.
    const auto n = [](int64_t v) { return std::to_string(v < 0 ? -1 : v); };
    const std::size_t m = static_cast<std::size_t>(s);
    if (field == "Date MLT0")
        return sampletest::DateLabel(truth::Int(r, "date")) + " " + sampletest::Clock(At(r, "MLT", first));
    if (field == "Date")
        return std::to_string(truth::Int(r, "date"));
    if (field == "MLT[NML]")
        return n(At(r, "MLT", first));
    if (field == "From stop")
        return std::to_string(first + 1);
    if (field == "To stop")
        return std::to_string(last + 1);
    if (field == "Stop")
        return std::to_string(s + 1);
    // The value at the previous stop, or "0" at or before the trip's first stop.
    if (field == "MLTP")
        return s > first ? n(At(r, "MLT", s - 1)) : "0";
    if (field == "MLAP")
        return s > first ? n(At(r, "MLA", s - 1)) : "0";
    // Each of these fields reads the truth key of the same name at stop s.
    for (const char *key : {"TDMA", "MAT", "MAA", "TDSA", "TSA", "MLT", "MLA"})
        if (field == key)
            return n(At(r, key, s));
    if (field == "TCA")
        return n(At(r, "TCSA", s));
    if (field == "NP")
        return n(counts.Load(false, s));
    if (field == "NPAA")
        return n(counts.Alightings(false, s));
    if (field == "NPBA")
        return n(counts.Boardings(false, s));
    if (field == "NPAAB")
        return n(counts.Alightings(true, s));
    if (field == "NPBAB")
        return n(counts.Boardings(true, s));
    // MLA at s minus MLA at the previous stop, or minus MAA at s up to the first stop. The result
    // is -1 when either value is negative.
    if (field == "TMA")
        return Minus(At(r, "MLA", s), s <= first ? At(r, "MAA", s) : At(r, "MLA", s - 1));
    if (field == "Vehicle")
        return std::to_string(truth::Int(r, "vehicle_id"));
    if (field == "Driver")
        return std::to_string(truth::Int(r, "driver_id"));
    if (field == "Shift T")
        return std::to_string(truth::Int(r, "shift"));
    if (field == "Shift A")
        return std::to_string(truth::Int(r, "observed_shift"));
    // The load past the last stop minus the boardings there. Inherited does the same with the load
    // and alightings at the first stop.
    if (field == "Bequeathed")
        return Minus(counts.Load(false, last + 1), counts.Boardings(false, last));
    if (field == "Inherited")
        return Minus(counts.Load(false, first), counts.Alightings(false, first));
    if (field == "Comment flag times")
        return Clean(truth::Strs(r, "flag_comments").at(2));
    if (field == "Comment flag passengers")
        return Clean(truth::Strs(r, "flag_comments").at(3));
    // Route fields are indexed by stop s in the single route record.
    if (field == "MLN")
        return truth::Strs(route, "name").at(m);
    if (field == "MSN")
        return truth::Strs(route, "short_name").at(m);
    if (field == "MCC")
        return std::to_string(truth::Ints(route, "stop_id").at(m));
    if (field == "Lat")
        return Real(static_cast<double>(truth::Ints(route, "ns").at(m)) / 60000.0);
    if (field == "Lon")
        return Real(static_cast<double>(truth::Ints(route, "ew").at(m)) / 60000.0);
    if (field == "X")
        return Real(plan.modules.at(m).geo_x);
    if (field == "Y")
        return Real(plan.modules.at(m).geo_y);
    if (field == "R")
        return Real(plan.modules.at(m).geo_radius);
    if (field == "DM")
        return std::to_string(truth::Ints(route, "distance").at(m));
    // NTA is the trip's rank within its day plus one.
    if (field == "NTA")
        return std::to_string(nta + 1);
    if (field == "CT")
        return std::to_string(truth::Int(r, "trip_id"));
    // A field with no branch fails the test instead of passing unnoticed.
    ADD_FAILURE() << "no expectation for " << field;
    return "";
}

TEST_F(CollectSample, EveryCellOfEveryFieldAgreesWithTheTruthFile)
{
    ASSERT_TRUE(records);
    const std::vector<std::int32_t> dates = Weekdays();
    ASSERT_GE(dates.size(), 10u);
    const int stops = StopCount();
    // Only the last record of type route is kept.
    const truth::Record *route = nullptr;
    for (const truth::Record &r : *records)
        if (truth::Str(r, "type") == "route")
            route = &r;
    ASSERT_TRUE(route);
    // The same seed, dates and single route are used, so the plan's first route supplies the X, Y
    // and R of the stops.
    sample::Options options;
    options.seed = SEED;
    options.from = sampletest::FROM;
    options.to = sampletest::TO;
    options.routes = 1;
    const sample::LineRoute plan = sample::PlanCompany(options).routes.front();

    // The day's trips in the trip database's order: by planned departure, ties in
    // file order.
    std::map<int64_t, std::vector<const truth::Record *>> sorted;
    for (const truth::Record &r : *records)
        if (truth::Str(r, "type") == "trip")
            sorted[truth::Int(r, "date")].push_back(&r);
    // stable_sort keeps file order among equal planned departures.
    for (auto &[date, trips] : sorted)
        std::stable_sort(trips.begin(), trips.end(), [](const truth::Record *a, const truth::Record *b) {
            return truth::Int(*a, "planned_departure") < truth::Int(*b, "planned_departure");
        });

    std::vector<std::string> all;
    for (const CollectField &field : CollectFields)
        all.push_back(field.name);
    std::vector<int> ids;
    std::string message;
    ASSERT_TRUE(ResolveFieldSet(all, ids, message));
    const int nF = static_cast<int>(all.size());

    struct Case {
        const char *name;
        bool middle;
        int range;
    } cases[] = {{"whole route", false, COLLECT_RANGE_FULL},
        {"middle stops, first left out", true, COLLECT_RANGE_EXCLUDE_FIRST}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CollectInput input = Input(dates, false, c.middle);
        CollectTable collect;
        collect.SetFields(ids);
        CollectOptions collectOptions;
        collectOptions.range = c.range;
        MessageRecorder messages;
        const int n = collect.Collect(input, collectOptions);
        // Leaving out the first stop starts the rows one stop later, so firstStop 2 gives rows
        // from stop 3. The last stop is kept.
        const int from = input.firstStop + (c.range == COLLECT_RANGE_EXCLUDE_FIRST ? 1 : 0);
        const int until = input.lastStop;
        // The collection takes every recognised trip that runs through the
        // range, whatever its "don't use" flags.
        std::vector<const truth::Record *> offered;
        // A trip is offered when its date is one of the weekdays and its first flag is 1. It must
        // also start at or before firstStop and end at or after lastStop.
        for (const truth::Record &r : *records)
            if (truth::Str(r, "type") == "trip" &&
                std::find(dates.begin(), dates.end(), truth::Int(r, "date")) != dates.end() &&
                truth::Ints(r, "flags").at(0) == 1 && truth::Int(r, "first_stop") <= input.firstStop &&
                truth::Int(r, "last_stop") >= input.lastStop)
                offered.push_back(&r);
        // Returns the trip's index in its day's departure order. sorted holds every trip's date,
        // so the lookup never adds an entry.
        const auto rank = [&sorted](const truth::Record *r) {
            const std::vector<const truth::Record *> &day = sorted[truth::Int(*r, "date")];
            return static_cast<int>(std::find(day.begin(), day.end(), r) - day.begin());
        };
        // Rows are ordered by date first, then by departure rank within the day.
        std::stable_sort(offered.begin(), offered.end(), [&rank](const truth::Record *a, const truth::Record *b) {
            const int64_t da = truth::Int(*a, "date"), db = truth::Int(*b, "date");
            return da != db ? da < db : rank(a) < rank(b);
        });
        ASSERT_EQ(n, static_cast<int>(offered.size()));
        const TextTable &t = collect.Table();
        // One header row plus one row per offered trip and stop. For example, 10 trips over stops
        // 3 to 27 give 1 + 10 * 25 = 251 rows.
        ASSERT_EQ(t.rowCount(), 1 + n * (until - from + 1));
        // One leading column plus one per field, with field f in column 1 + f.
        ASSERT_EQ(t.colCount(), 1 + nF);
        int row = 1;
        for (const truth::Record *r : offered) {
            const int nta = rank(r);
            for (int s = from; s <= until; ++s, ++row) {
                // The cell in column 1 maps back to a date and a trip rank, which must be those of
                // the truth record this row is expected to show.
                const std::optional<CollectCellKey> key = collect.CellTarget(1, row);
                ASSERT_TRUE(key);
                ASSERT_EQ(key->date, std::to_string(truth::Int(*r, "date")));
                ASSERT_EQ(key->trip, nta);
                for (int f = 0; f < nF; ++f)
                    EXPECT_EQ(
                        t.cell(1 + f, row), Expected(all[static_cast<std::size_t>(f)], *r, nta, s, *route, plan, stops))
                        << all[static_cast<std::size_t>(f)] << " of trip " << truth::Int(*r, "trip_id") << " on "
                        << truth::Int(*r, "date") << " at stop " << s;
            }
        }
    }
}

} // namespace
