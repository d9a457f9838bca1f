// The passing-moments analysis on small hand-made days: each trip row's net
// times from the departure, with the excess stop times left out where they
// belong and detectors that were passed unseen; the trips that cannot enter
// the sums; the passing-moment row in both percentile modes; the target as
// a running time with its fall-back; the questions asked once per run; and
// what the graph draws.
#include "analysis/PassTab.h"
#include "basics/Settings.h"

#include "graphs/RecordingCanvas.h"
#include "graphs/Statistics.h"
#include "StopTimesRoute.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

using testing_support::MessageRecorder;

namespace {

constexpr int M = builder::MISSING;
constexpr int M16 = builder::MISSING16;
constexpr int DAY1 = 20080617, DAY2 = 20080618;
constexpr int ADJUST = 20;

// Four stops A (0 m), B (600 m), C (1500 m), D (2100 m) and a detector at
// 1000 m between B and C.
struct StopEvent {
    int maa = M, mla = M, tcsa = M16; // seconds after the trip's departure (tcsa: a duration)
};
struct TripPlan {
    int departure = 0;                // seconds: MLA at A, also its timetable departure
    std::vector<StopEvent> stops;     // A .. D
    int detector = M;                 // passing time after the departure
    int lateAtEnd = 0;                // seconds MAA at D lies after its timetable arrival
};

// The regular trip: A leaves at 0; B 100..130 (30 s stop); the detector at
// 200; C 300..360 (60 s); D 500..540 (40 s).
TripPlan Regular(int departure)
{
    return TripPlan{departure, {{-10, 0, M16}, {100, 130, 30}, {300, 360, 60}, {500, 540, 40}}, 200, 0};
}

// The same trip stretched by factor (every offset and stop time).
TripPlan Stretched(int departure, double factor)
{
    TripPlan plan = Regular(departure);
    for (StopEvent &s : plan.stops) {
        s.maa = static_cast<int>(std::lround(s.maa * factor));
        s.mla = static_cast<int>(std::lround(s.mla * factor));
        if (s.tcsa != M16)
            s.tcsa = static_cast<int>(std::lround(s.tcsa * factor));
    }
    plan.detector = static_cast<int>(std::lround(plan.detector * factor));
    return plan;
}

// The regular trip arriving at D so that its net section time is seconds
// (its stop times beyond the allowance at B and C take 50 s).
TripPlan WithSection(int departure, int seconds)
{
    TripPlan plan = Regular(departure);
    plan.stops[3].maa = seconds + 50;
    plan.stops[3].mla = seconds + 90;
    return plan;
}

builder::BaseFileDescription Day(int date, const std::vector<TripPlan> &trips)
{
    builder::BaseFileDescription d;
    d.date = date;
    const int distances[] = {0, 600, 1500, 2100};
    for (int s = 0; s < 4; ++s) {
        builder::ModuleDescription module;
        module.stop_id = 100 + s;
        module.distance = distances[s];
        module.name = std::string("Stop ") + static_cast<char>('A' + s);
        module.short_name = std::string(1, static_cast<char>('A' + s));
        d.modules.push_back(module);
    }
    d.beacons.push_back(builder::BeaconDescription{7, 1000});
    int id = 1;
    for (const TripPlan &plan : trips) {
        builder::TripDescription trip;
        trip.trip_id = id++;
        trip.flags = {true, false, false, false};
        for (std::size_t s = 0; s < plan.stops.size(); ++s) {
            const StopEvent &e = plan.stops[s];
            const int base = plan.departure;
            builder::StopEventDescription stop;
            stop.maa = e.maa == M ? M : base + e.maa;
            stop.mla = e.mla == M ? M : base + e.mla;
            // The timetable runs as the regular trip, departing at the same time.
            const TripPlan regular = Regular(base);
            stop.mat = base + regular.stops[s].maa;
            stop.mlt = base + regular.stops[s].mla;
            if (s == plan.stops.size() - 1 && e.maa != M)
                stop.mat = stop.maa - plan.lateAtEnd;
            stop.tcsa = e.tcsa;
            trip.stops.push_back(stop);
        }
        trip.mpma = {plan.detector == M ? M : plan.departure + plan.detector};
        d.trips.push_back(trip);
    }
    return d;
}

struct PassRoute : stoptimes::Route {
    // Every written day, the whole route.
    CollectInput All(bool counting = false) const
    {
        CollectInput input = Input(0, 3);
        input.stopCount = 4;
        input.usePercentageCounting = counting;
        return input;
    }
};

PassRunInput RunInput(bool departureAtEnd, bool detectors)
{
    PassRunInput run;
    run.departureAtEndStop = departureAtEnd;
    run.includeDetectors = detectors;
    run.adjustTDSA = ADJUST;
    return run;
}

// The data cells of a trip row.
std::vector<std::string> Row(const PassAnalysis &analysis, int row)
{
    std::vector<std::string> cells;
    const TextTable &table = analysis.Table();
    for (int col = PASS_FIXED_COLS; col < table.colCount(); ++col)
        cells.push_back(table.cell(col, row));
    return cells;
}

using Cells = std::vector<std::string>;

struct RowCase {
    const char *name;
    TripPlan trip;
    bool departureAtEnd;
    bool detectors;
    Cells expected; // the trip's row: A, B, (detector,) C, D
};

// Excess stop times (beyond 20 s): B 10, C 40, D 20. Each counts for the
// objects before its stop; D's only when the section ends at its departure.
TEST(PassTab, TripRowsHoldNetTimesFromTheDeparture)
{
    TripPlan noDetector = Regular(8 * 3600);
    noDetector.detector = M;
    TripPlan shortStops = Regular(8 * 3600);
    shortStops.stops[1].tcsa = 20; // not above the allowance
    shortStops.stops[2].tcsa = M16;
    TripPlan noDepartureAtB = Regular(8 * 3600);
    noDepartureAtB.stops[1].mla = M;
    const RowCase cases[] = {
        {"arrival at the end", Regular(8 * 3600), false, false, {"0", "120", "310", "450"}},
        {"departure at the end", Regular(8 * 3600), true, false, {"0", "120", "310", "470"}},
        {"with the detector", Regular(8 * 3600), false, true, {"0", "120", "190", "310", "450"}},
        {"detector passed unseen", noDetector, false, true, {"0", "120", "", "310", "450"}},
        {"stop times not above the allowance or missing", shortStops, false, false, {"0", "130", "360", "500"}},
        {"no departure at an inner stop", noDepartureAtB, false, false, {"0", "", "310", "450"}},
    };
    for (const RowCase &c : cases) {
        for (int workers : {0, 2}) {
            for (bool oneAtATime : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(workers) + " workers" +
                             (oneAtATime ? ", one object at a time" : ""));
                PassRoute route;
                route.Write(Day(DAY1, {c.trip}));
                PassAnalysis analysis;
                analysis.workers = workers; // with workers the trip is worked out where its day is loaded
                analysis.withoutAvx2 = oneAtATime;
                ASSERT_EQ(analysis.Collect(route.All(), RunInput(c.departureAtEnd, c.detectors)), 1);
                EXPECT_EQ(Row(analysis, PASS_FIXED_ROWS), c.expected);
                EXPECT_EQ(analysis.Table().cell(0, PASS_FIXED_ROWS), "2008/06/17 08:00:00");
                EXPECT_EQ(analysis.state.PassKinds, c.detectors ? QDB_MODULE | QDB_BEACON : QDB_MODULE);
                // Only the timing points with a time count, and nothing beyond the section.
                for (std::size_t i = 0; i < c.expected.size(); ++i)
                    EXPECT_EQ(analysis.state.PassCount[i], c.expected[i].empty() ? 0 : 1) << i;
                for (std::size_t i = c.expected.size(); i < analysis.state.PassCount.size(); ++i) {
                    EXPECT_EQ(analysis.state.PassCount[i], 0) << i;
                    EXPECT_EQ(analysis.state.PassSum[i], 0.0) << i;
                }
            }
        }
    }
}

// A section of three stops (fewer than the four objects added side by side):
// its times alone, the later stop's not read, whichever way they are added.
TEST(PassTab, ASectionOfThreeStopsHoldsItsOwnTimesAlone)
{
    PassRoute route;
    route.Write(Day(DAY1, {Regular(8 * 3600)}));
    CollectInput input = route.All();
    input.lastStop = 2;
    for (int workers : {0, 2}) {
        for (bool oneAtATime : {false, true}) {
            SCOPED_TRACE(std::to_string(workers) + " workers" + (oneAtATime ? ", one object at a time" : ""));
            PassAnalysis analysis;
            analysis.workers = workers;
            analysis.withoutAvx2 = oneAtATime;
            ASSERT_EQ(analysis.Collect(input, RunInput(false, false)), 1);
            // A: 300 - 10 (B's excess), B: 300 - 130, C: the end.
            EXPECT_EQ(Row(analysis, PASS_FIXED_ROWS), (Cells{"0", "120", "290"}));
            const double sums[] = {290, 170, 0};
            for (std::size_t i = 0; i < analysis.state.PassCount.size(); ++i) {
                EXPECT_EQ(analysis.state.PassCount[i], i < 3 ? 1 : 0) << i;
                EXPECT_EQ(analysis.state.PassSum[i], i < 3 ? sums[i] : 0.0) << i;
            }
        }
    }
}

// A longer route of 21 stops whose trips stay at their stops for times on
// either side of the allowance, some without one, some without a departure:
// every section from three starting stops, ending at the arrival and at the
// departure, gives each trip's net times as worked out here stop by stop,
// whether the times of a row of stops are worked out eight at a time or one
// at a time (sections of every length, so every share of a last block of eight).
TEST(PassTab, LongSectionsOfEveryLengthHoldTheNetTimesOfEachStop)
{
    constexpr int STOPS = 21, TRIPS = 6;
    struct Times {
        int maa, mla, tcsa;
    };
    std::vector<std::vector<Times>> plans;
    builder::BaseFileDescription d;
    d.date = DAY1;
    for (int s = 0; s < STOPS; ++s) {
        builder::ModuleDescription module;
        module.stop_id = 100 + s;
        module.distance = 400 * s;
        module.name = "Stop " + std::to_string(s);
        module.short_name = std::to_string(s);
        d.modules.push_back(module);
    }
    for (int t = 0; t < TRIPS; ++t) {
        const int departure = 7 * 3600 + 900 * t;
        std::vector<Times> plan;
        builder::TripDescription trip;
        trip.trip_id = t + 1;
        trip.flags = {true, false, false, false};
        for (int s = 0; s < STOPS; ++s) {
            // Stop times missing, at the allowance, below and above it by a few seconds to minutes.
            const int kind = (5 * t + 11 * s) % 7;
            const int tcsa = kind == 0 ? M16 : kind == 1 ? ADJUST : kind == 2 ? 5 : ADJUST + 13 * kind * (1 + s % 3);
            const int maa = departure + 100 * s + 7 * t;
            // A departure missing now and then, never at the route's first stop.
            const int mla = s > 0 && (t + 2 * s) % 9 == 4 ? M : maa + 25 + (s * t) % 40;
            plan.push_back({maa, mla, tcsa});
            builder::StopEventDescription stop;
            stop.mat = departure + 100 * s;
            stop.mlt = stop.mat + 20;
            stop.maa = maa;
            stop.mla = mla;
            stop.tcsa = tcsa;
            trip.stops.push_back(stop);
        }
        plans.push_back(plan);
        d.trips.push_back(trip);
    }
    PassRoute route;
    route.Write(d);

    for (int first : {0, 1, 5}) {
        for (int last = first + 1; last < STOPS; ++last) {
            for (bool departureAtEnd : {false, true}) {
                // Each used trip's row, as the stops give it.
                std::vector<Cells> expected;
                for (const std::vector<Times> &plan : plans) {
                    const int end = departureAtEnd ? plan[last].mla : plan[last].maa;
                    if (end == M || plan[first].mla == M)
                        continue;
                    std::vector<std::optional<int>> remaining(static_cast<std::size_t>(last - first + 1));
                    int excess = 0;
                    for (int s = last; s >= first; --s) {
                        if (s == last)
                            remaining.back() = 0;
                        else if (plan[s].mla != M)
                            remaining[static_cast<std::size_t>(s - first)] = end - plan[s].mla - excess;
                        if ((s != last || departureAtEnd) && plan[s].tcsa != M16 && plan[s].tcsa > ADJUST)
                            excess += plan[s].tcsa - ADJUST;
                    }
                    Cells row;
                    for (const std::optional<int> &left : remaining)
                        row.push_back(left ? std::to_string(*remaining.front() - *left) : std::string());
                    expected.push_back(row);
                }
                ASSERT_GT(expected.size(), 2u);
                for (bool oneAtATime : {false, true}) {
                    SCOPED_TRACE(std::to_string(first) + ".." + std::to_string(last) +
                                 (departureAtEnd ? ", to the departure" : ", to the arrival") +
                                 (oneAtATime ? ", one object at a time" : ""));
                    CollectInput input = route.Input(first, last);
                    input.stopCount = STOPS;
                    PassAnalysis analysis;
                    analysis.workers = 0;
                    analysis.withoutAvx2 = oneAtATime;
                    ASSERT_EQ(analysis.Collect(input, RunInput(departureAtEnd, false)),
                              static_cast<int>(expected.size()));
                    for (std::size_t row = 0; row < expected.size(); ++row)
                        EXPECT_EQ(Row(analysis, PASS_FIXED_ROWS + static_cast<int>(row)), expected[row]) << row;
                }
            }
        }
    }
}

// A trip without its arrival at the last stop has no deviation there: the
// impossible-deviation question, whichever time ends the section (Yes skips
// it). A trip without its departure from the first stop, or without the
// departure that ends the section, is left out without a question.
TEST(PassTab, TripsWithoutDepartureOrEndTimeStayOutOfTheSums)
{
    TripPlan noEnd = Regular(9 * 3600);
    noEnd.stops[3].maa = M;
    TripPlan noStart = Regular(10 * 3600);
    noStart.stops[0].mla = M;
    TripPlan noLastDeparture = Regular(11 * 3600);
    noLastDeparture.stops[3].mla = M;
    PassRoute route;
    route.Write(Day(DAY1, {Regular(8 * 3600), noEnd, noStart, noLastDeparture}));
    for (bool departureAtEnd : {false, true}) {
        for (int workers : {0, 2}) {
            SCOPED_TRACE(std::string(departureAtEnd ? "ending at the departure, " : "ending at the arrival, ") +
                         std::to_string(workers) + " workers");
            MessageRecorder messages;
            messages.Script({ANSWER_YES});
            PassAnalysis analysis;
            analysis.workers = workers;
            EXPECT_EQ(analysis.Collect(route.All(), RunInput(departureAtEnd, false)), departureAtEnd ? 1 : 2);
            ASSERT_EQ(messages.boxes().size(), 1u);
            EXPECT_NE(messages.boxes()[0].text.find("Trip  2008/06/17 09:00:00\nDeviation unknown: no recorded arrival"),
                      std::string::npos);
            EXPECT_EQ(analysis.state.PassCount[0], departureAtEnd ? 1 : 2);
            EXPECT_EQ(analysis.state.PassSum[0], departureAtEnd ? 470.0 : 900.0);
        }
    }
}

TEST(PassTab, HeadingRowsAndTripWindow)
{
    PassRoute route;
    route.Write(Day(DAY1, {Regular(7 * 3600), Regular(8 * 3600), Regular(9 * 3600)}));
    CollectInput input = route.All();
    input.earliestDeparture = 7 * 3600 + 1;
    input.latestDeparture = 9 * 3600 + 1; // the collector keeps departures before it
    PassAnalysis analysis;
    ASSERT_EQ(analysis.Collect(input, RunInput(false, true)), 2);
    const TextTable &table = analysis.Table();
    EXPECT_EQ(table.colCount(), PASS_FIXED_COLS + 5);
    EXPECT_EQ(Row(analysis, ROW_SHORT_NAMES), (Cells{"A", "B", "0", "C", "D"}));
    EXPECT_EQ(Row(analysis, ROW_DISTANCE_TO_END), (Cells{"2100", "1500", "1100", "600", "0"}));
    EXPECT_EQ(table.cell(0, ROW_SHORT_NAMES), "Date and MLT");
    EXPECT_EQ(table.cell(0, ROW_DISTANCE_TO_END), "distance to end [m]");
    EXPECT_EQ(table.cell(0, ROW_PASSING_MOMENTS), "85.0% time");
    EXPECT_EQ(table.cell(0, ROW_PROPOSED), "Proposed time");
    EXPECT_EQ(analysis.state.FirstWindowTrip, 1);
    EXPECT_EQ(analysis.state.LastWindowTrip, 2);
    EXPECT_EQ(analysis.state.Lowestobject, 0);
    EXPECT_EQ(analysis.state.Highestobject, 4);
    EXPECT_EQ(analysis.InfoLabel(), "Data about 2 trips collected.");
    EXPECT_EQ(analysis.FirstTabText(), "Graph with 85.0% passing moments");
    // A data cell of the detector leads to the stop after it.
    EXPECT_EQ(analysis.CellStop(analysis.ColumnOf(2)), 2);
    EXPECT_EQ(analysis.CellStop(analysis.ColumnOf(1)), 1);
}

// Trips stretched by these factors have section times of 450 x factor.
const double FACTORS[] = {0.9, 1.0, 1.1, 1.3};

TEST(PassTab, CalculatedPassingMoments)
{
    PassRoute route;
    std::vector<TripPlan> trips;
    for (std::size_t i = 0; i < std::size(FACTORS); ++i)
        trips.push_back(Stretched(7 * 3600 + static_cast<int>(i) * 600, FACTORS[i]));
    route.Write(Day(DAY1, trips));
    PassAnalysis analysis;
    ASSERT_EQ(analysis.Collect(route.All(), RunInput(false, false)), 4);

    // The passing moment at p: the section time made by p of the trips less
    // the remaining time made by p of them, from the trip rows.
    auto expected = [&](double p, int column) {
        const double z = p == 0.5 ? 0.0 : -InverseNormalDistribution(p);
        auto moments = [&](auto value) {
            double sum = 0, squares = 0;
            for (int row = PASS_FIXED_ROWS; row < PASS_FIXED_ROWS + 4; ++row) {
                const double v = value(row);
                sum += v;
                squares += v * v;
            }
            return sum / 4 + z * SDev(4, sum, squares);
        };
        const TextTable &t = analysis.Table();
        const double total = moments([&](int row) { return *CellToDouble(t.cell(4, row)); });
        const double rest =
            moments([&](int row) { return *CellToDouble(t.cell(4, row)) - *CellToDouble(t.cell(column, row)); });
        return std::to_string(static_cast<long long>(std::trunc(total - rest)));
    };
    for (const int percent : {50, 85, 95}) {
        SCOPED_TRACE(percent);
        analysis.SetAttainabilityTarget(percent);
        for (int column = 1; column <= 4; ++column)
            EXPECT_EQ(analysis.Table().cell(column, ROW_PASSING_MOMENTS), expected(percent / 100.0, column)) << column;
        EXPECT_EQ(analysis.Table().cell(1, ROW_PASSING_MOMENTS), "0");
    }
    // At 50 % the last stop's moment is the mean section time.
    analysis.SetAttainabilityTarget(50);
    double mean = 0;
    for (int row = PASS_FIXED_ROWS; row < PASS_FIXED_ROWS + 4; ++row)
        mean += *CellToDouble(analysis.Table().cell(4, row)) / 4;
    EXPECT_EQ(analysis.Table().cell(4, ROW_PASSING_MOMENTS), std::to_string(static_cast<int>(mean)));
    // The graph titles: the attainability and the attainable net time; printed
    // from the table, the proposed passing moments.
    char title[80];
    std::snprintf(title, sizeof title, "Passing moments (Attainability = 50.0%%, net time = %02d:%02d)",
                  static_cast<int>(mean) / 60, static_cast<int>(mean) % 60);
    EXPECT_EQ(analysis.Title(0), title);
    EXPECT_EQ(analysis.Title(1), title);
    EXPECT_EQ(analysis.Title(2), "Proposed passing moments");
    EXPECT_EQ(analysis.state.DefaultRunningTime, static_cast<int>(std::ceil(mean / 60)));
}

// The trips in the order of their section times, in an order whose times
// move down and up again (the counts grow on either side), and in one whose
// second trip is far shorter, so that the later times fall inside counts
// that grew below their first value.
TEST(PassTab, CountedPassingMoments)
{
    const std::vector<double> orders[] = {
        {std::begin(FACTORS), std::end(FACTORS)}, {1.1, 0.9, 1.3, 1.0}, {1.3, 0.2, 1.2, 1.0}};
    for (const std::vector<double> &factors : orders) {
        SCOPED_TRACE(factors.front());
        PassRoute route;
        std::vector<TripPlan> trips;
        for (std::size_t i = 0; i < factors.size(); ++i)
            trips.push_back(Stretched(7 * 3600 + static_cast<int>(i) * 600, factors[i]));
        TripPlan unseen = Stretched(9 * 3600, 1.2);
        unseen.detector = M;
        trips.push_back(unseen);
        route.Write(Day(DAY1, trips));
        PassAnalysis analysis;
        ASSERT_EQ(analysis.Collect(route.All(true), RunInput(false, true)), 5);
        analysis.SetAttainabilityTarget(80);
        const TextTable &t = analysis.Table();
        std::vector<double> sections;
        for (int row = PASS_FIXED_ROWS; row < t.rowCount(); ++row)
            sections.push_back(*CellToDouble(t.cell(5, row)));
        std::sort(sections.begin(), sections.end());
        const double total = Percentile(sections.data(), 5, 0.8);
        for (int column = 1; column <= 5; ++column) {
            std::vector<double> rest;
            for (int row = PASS_FIXED_ROWS; row < t.rowCount(); ++row)
                if (const std::optional<double> here = CellToDouble(t.cell(column, row)))
                    rest.push_back(*CellToDouble(t.cell(5, row)) - *here);
            std::sort(rest.begin(), rest.end());
            const double moment = total - std::trunc(Percentile(rest.data(), static_cast<int>(rest.size()), 0.8));
            EXPECT_EQ(t.cell(column, ROW_PASSING_MOMENTS), std::to_string(static_cast<long long>(std::trunc(moment))))
                << column;
        }
        EXPECT_EQ(analysis.state.PassCount[2], 4); // the detector: one trip passed it unseen
        EXPECT_EQ(analysis.state.DefaultRunningTime,
                  static_cast<int>(std::ceil(Percentile(sections.data(), 5, 0.5) / 60)));
    }
}

// Counted percentiles of times too far apart to be counted second by second
// (a section of 40 hours beside ones of minutes) come out as they do from
// the sorted times, for the passing moments and a running time's rank.
TEST(PassTab, CountedPassingMomentsOfTimesFarApart)
{
    PassRoute route;
    std::vector<TripPlan> trips;
    for (std::size_t i = 0; i < std::size(FACTORS); ++i)
        trips.push_back(Stretched(7 * 3600 + static_cast<int>(i) * 600, FACTORS[i]));
    trips.push_back(WithSection(10 * 3600, 40 * 3600));
    route.Write(Day(DAY1, trips));
    PassAnalysis analysis;
    ASSERT_EQ(analysis.Collect(route.All(true), RunInput(false, false)), 5);
    const TextTable &t = analysis.Table();
    std::vector<double> sections;
    for (int row = PASS_FIXED_ROWS; row < t.rowCount(); ++row)
        sections.push_back(*CellToDouble(t.cell(4, row)));
    std::sort(sections.begin(), sections.end());
    ASSERT_EQ(sections.back(), 40 * 3600);
    for (const int percent : {50, 80}) {
        SCOPED_TRACE(percent);
        analysis.SetAttainabilityTarget(percent);
        const double p = percent / 100.0;
        const double total = Percentile(sections.data(), 5, p);
        for (int column = 1; column <= 4; ++column) {
            std::vector<double> rest;
            for (int row = PASS_FIXED_ROWS; row < t.rowCount(); ++row)
                rest.push_back(*CellToDouble(t.cell(4, row)) - *CellToDouble(t.cell(column, row)));
            std::sort(rest.begin(), rest.end());
            const double moment = total - std::trunc(Percentile(rest.data(), 5, p));
            EXPECT_EQ(t.cell(column, ROW_PASSING_MOMENTS), std::to_string(static_cast<long long>(moment))) << column;
        }
    }
    EXPECT_EQ(analysis.state.DefaultRunningTime, static_cast<int>(std::ceil(Percentile(sections.data(), 5, 0.5) / 60)));
    ASSERT_TRUE(analysis.SetRunningTimeTarget(11, 0.85));
    EXPECT_DOUBLE_EQ(analysis.state.PassAttainability, PercentRank(sections.data(), 5, 11 * 60.0));
}

TEST(PassTab, FewTripsLeaveTheRowEmpty)
{
    PassRoute route;
    route.Write(Day(DAY1, {Regular(7 * 3600)}));
    for (const bool counting : {false, true}) {
        SCOPED_TRACE(counting);
        PassAnalysis analysis;
        ASSERT_EQ(analysis.Collect(route.All(counting), RunInput(false, false)), 1);
        // One trip: calculated moments need two, counted ones take it.
        EXPECT_EQ(Row(analysis, ROW_PASSING_MOMENTS),
                  counting ? (Cells{"0", "120", "310", "450"}) : (Cells{"", "", "", ""}));
        EXPECT_TRUE(analysis.RunningTimeItems().empty());
    }
    // No trip at all: only the fixed rows, no target items.
    CollectInput none = route.All();
    none.earliestDeparture = 8 * 3600;
    MessageRecorder messages; // the collector's notice of no trips
    PassAnalysis analysis;
    EXPECT_EQ(analysis.Collect(none, RunInput(false, false)), 0);
    EXPECT_EQ(analysis.Table().rowCount(), PASS_FIXED_ROWS);
    EXPECT_EQ(analysis.InfoLabel(), "Data about 0 trips collected.");
}

TEST(PassTab, RunningTimeTargets)
{
    // Section times 600 and 601 s: mean 600.5 s.
    PassRoute route;
    route.Write(Day(DAY1, {WithSection(7 * 3600, 600), WithSection(8 * 3600, 601)}));
    PassAnalysis analysis;
    ASSERT_EQ(analysis.Collect(route.All(), RunInput(false, false)), 2);
    ASSERT_EQ(Row(analysis, PASS_FIXED_ROWS).back(), "600");
    ASSERT_EQ(Row(analysis, PASS_FIXED_ROWS + 1).back(), "601");
    EXPECT_EQ(analysis.state.DefaultRunningTime, 11);
    // From the rounded-up mean to below (mean + 2 sd) / 60 + 0.5 minutes.
    EXPECT_EQ(analysis.RunningTimeItems(), (std::vector<int>{}));

    // Ten minutes plus half a second is the mean: attainability 0.5.
    EXPECT_TRUE(analysis.SetRunningTimeTarget(10, 0.85));
    EXPECT_NEAR(analysis.state.PassAttainability, 0.5, 1e-3);
    EXPECT_EQ(analysis.state.RunningTimeMinutes, 10);
    // Below one half it falls back to the company's attainability.
    EXPECT_FALSE(analysis.SetRunningTimeTarget(9, 0.85));
    EXPECT_NEAR(analysis.state.PassAttainability, 0.85, 1e-9);
    EXPECT_EQ(analysis.state.RunningTimeMinutes, -1);
    EXPECT_EQ(analysis.Table().cell(0, ROW_PASSING_MOMENTS), "85.0% time");

    // Counted: the percent rank of the running time among the section times.
    PassAnalysis counted;
    ASSERT_EQ(counted.Collect(route.All(true), RunInput(false, false)), 2);
    EXPECT_TRUE(counted.SetRunningTimeTarget(11, 0.85));
    EXPECT_NEAR(counted.state.PassAttainability, 1.0, 1e-9);
    EXPECT_FALSE(counted.SetRunningTimeTarget(5, 0.85));
}

// The running times offered run from the mean rounded up to the minute
// while below (mean + 2 sd) / 60 + 0.5 minutes. Sections of 600 -/+ d s
// (mean 600, sd d): d 75 makes the limit exactly 13, which is not offered;
// d 78 makes it 13.1, and the half minute brings 13 in.
TEST(PassTab, RunningTimeItemsReachHalfAMinutePastTwoDeviations)
{
    struct Case {
        int d;
        std::vector<int> items;
    };
    for (const Case &c : {Case{75, {10, 11, 12}}, Case{78, {10, 11, 12, 13}}}) {
        SCOPED_TRACE(c.d);
        PassRoute route;
        route.Write(Day(DAY1, {WithSection(7 * 3600, 600 - c.d), WithSection(8 * 3600, 600),
                               WithSection(9 * 3600, 600 + c.d)}));
        PassAnalysis analysis;
        ASSERT_EQ(analysis.Collect(route.All(), RunInput(false, false)), 3);
        EXPECT_EQ(analysis.state.DefaultRunningTime, 10);
        EXPECT_EQ(analysis.RunningTimeItems(), c.items);
    }
}

TEST(PassTab, RunningTimeItemsAndTheTargetAfterANewCollection)
{
    PassRoute route;
    std::vector<TripPlan> trips;
    for (int i = 0; i < 6; ++i)
        trips.push_back(WithSection(7 * 3600 + i * 600, 450 + 180 * i));
    route.Write(Day(DAY1, trips));
    PassAnalysis analysis;
    ASSERT_EQ(analysis.Collect(route.All(), RunInput(false, false)), 6);
    double mean = 0, sd = 0;
    ASSERT_TRUE(analysis.SectionTimeMoments(mean, sd));
    EXPECT_DOUBLE_EQ(mean, 900);
    std::vector<int> items;
    for (int m = static_cast<int>(std::ceil(mean / 60)); m < (mean + 2 * sd) / 60 + 0.5; ++m)
        items.push_back(m);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(analysis.RunningTimeItems(), items);

    // An attainability target needs only a new drawing.
    EXPECT_FALSE(analysis.TargetAfterCollection(0.85).apply);
    // A running time still offered stays the target.
    ASSERT_TRUE(analysis.SetRunningTimeTarget(items.back(), 0.85));
    PassTargetChoice choice = analysis.TargetAfterCollection(0.85);
    EXPECT_TRUE(choice.apply && choice.runningTime);
    EXPECT_EQ(choice.value, items.back());
    // New data that no longer offer it: the company's attainability item.
    PassRoute fewer;
    fewer.Write(Day(DAY1, {Regular(7 * 3600), Regular(8 * 3600)}));
    ASSERT_EQ(analysis.Collect(fewer.All(), RunInput(false, false)), 2);
    choice = analysis.TargetAfterCollection(0.8);
    EXPECT_TRUE(choice.apply);
    EXPECT_FALSE(choice.runningTime);
    EXPECT_EQ(choice.value, 80);
}

TEST(PassTab, QuestionsAreAskedOncePerRun)
{
    TripPlan late1 = Regular(7 * 3600);
    late1.lateAtEnd = 10001;
    TripPlan late2 = Regular(8 * 3600);
    late2.lateAtEnd = -10001;
    TripPlan onTheEdge = Regular(9 * 3600);
    onTheEdge.lateAtEnd = 10000;
    PassRoute route;
    route.Write(Day(DAY1, {late1, late2, onTheEdge}));
    MessageRecorder messages;
    messages.Script({ANSWER_YES});
    PassAnalysis analysis;
    EXPECT_EQ(analysis.Collect(route.All(), RunInput(false, false)), 1);
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_NE(messages.boxes()[0].text.find("Impossible punctuality deviation at stop"), std::string::npos);
    EXPECT_NE(messages.boxes()[0].text.find("ignoring trips with this problem"), std::string::npos);
    // The next run asks again; No ends it.
    messages.clear();
    messages.Script({ANSWER_NO});
    EXPECT_EQ(analysis.Collect(route.All(), RunInput(false, false)), 0);
    EXPECT_EQ(messages.boxes().size(), 1u);
}

TEST(PassTab, RouteVariationIsAsked)
{
    PassRoute route;
    route.Write(Day(DAY1, {Regular(7 * 3600)}));
    builder::BaseFileDescription moved = Day(DAY2, {Regular(7 * 3600), Regular(8 * 3600)});
    moved.modules[2].distance = 1900; // B..C 400 m longer
    route.Write(moved);
    MessageRecorder messages;
    messages.Script({ANSWER_YES});
    PassAnalysis analysis;
    EXPECT_EQ(analysis.Collect(route.All(), RunInput(false, false)), 1);
    ASSERT_EQ(messages.boxes().size(), 1u);
    EXPECT_NE(messages.boxes()[0].text.find("Selected route segment varies"), std::string::npos);
}

// Lines drawn in a pen, on a canvas.
std::size_t LinesIn(const RecordingCanvas &canvas, Colour colour, PenStyle style)
{
    std::size_t n = 0;
    for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Line))
        n += r.pen.colour == colour && r.pen.style == style ? 1 : 0;
    return n;
}

std::size_t ThickBlackLines(const RecordingCanvas &canvas)
{
    std::size_t n = 0;
    for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Line))
        n += r.pen.colour == clBlack && r.pen.width > 1 ? 1 : 0;
    return n;
}

TEST(PassTab, Graph)
{
    PassAnalysis analysis;
    {
        RecordingCanvas canvas;
        analysis.DrawImage(canvas, GraphView{}, false, 10, 10, 1000, 10, 10, 800);
        EXPECT_TRUE(canvas.records.empty()); // nothing collected
    }
    TripPlan unseen = Regular(8 * 3600);
    unseen.detector = M;
    PassRoute route;
    route.Write(Day(DAY1, {Regular(7 * 3600), unseen, Stretched(9 * 3600, 1.2)}));
    ASSERT_EQ(analysis.Collect(route.All(), RunInput(false, true)), 3);
    analysis.SetProposed({0, 130, std::nullopt, 320, 480});
    EXPECT_EQ(Row(analysis, ROW_PROPOSED), (Cells{"0", "130", "", "320", "480"}));

    GraphView view;
    view.tab = 1;
    RecordingCanvas canvas;
    analysis.DrawImage(canvas, view, false, 10, 10, 1000, 10, 10, 800);
    ASSERT_NE(analysis.Graph(), nullptr);
    // Every trip as a green line; the one that passed the detector unseen
    // bridges it with a dotted segment.
    EXPECT_EQ(LinesIn(canvas, clGreen, PenStyle::Solid), 2u * 4 + 2);
    EXPECT_EQ(LinesIn(canvas, clGreen, PenStyle::Dot), 1u);
    // The proposed labels above the plot (none for the empty cell), below
    // the header block (which ends more than six lines above the axis).
    std::vector<std::string> labels;
    const int axis = analysis.Graph()->axispos(0);
    const int lineHeight = 2 * GraphFontSize; // the recording canvas's at 96 pixels per inch
    std::vector<CanvasRect> times, others;
    for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Text)) {
        const bool label = r.text.size() == 5 && r.text[2] == ':' && r.from.y < axis && r.from.y > axis - 6 * lineHeight;
        if (label)
            labels.push_back(r.text);
        (label ? times : others).push_back(canvas.textRect(r));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"00:00", "02:10", "05:20", "08:00"}));
    // They stand above the top axis, clear of its stop names and title and of
    // every other text.
    for (const CanvasRect &time : times) {
        EXPECT_LE(time.bottom, axis);
        for (const CanvasRect &other : others)
            EXPECT_FALSE(time.intersects(other)) << time.left << "," << time.top << " " << other.left << "," << other.top;
    }
    // With detectors the proposed line is not drawn.
    EXPECT_EQ(ThickBlackLines(canvas), 0u);

    ASSERT_EQ(analysis.Collect(route.All(), RunInput(false, false)), 3);
    analysis.SetProposed({0, 130, 320, 480});
    RecordingCanvas stops;
    analysis.DrawImage(stops, view, false, 10, 10, 1000, 10, 10, 800);
    EXPECT_EQ(ThickBlackLines(stops), 3u);
}

// Stops at one place lie at one pixel with proportional spacing: their
// proposed labels have no room at all and must come out at the smallest
// size, not at the full one.
// The time axis reaches the longest trip's section time wherever that
// trip's row lies among the others: first, between them or last.
TEST(PassTab, TheTimeAxisReachesTheLongestSectionOfAnyRow)
{
    std::vector<float> highs;
    for (int longest = 0; longest < 3; ++longest) {
        SCOPED_TRACE("the longest trip's row " + std::to_string(longest));
        std::vector<TripPlan> trips;
        for (int t = 0; t < 3; ++t)
            trips.push_back(Stretched((7 + t) * 3600, t == longest ? 1.6 : 1.0));
        PassRoute route;
        route.Write(Day(DAY1, trips));
        PassAnalysis analysis;
        ASSERT_EQ(analysis.Collect(route.All(), RunInput(false, false)), 3);
        RecordingCanvas canvas;
        analysis.DrawImage(canvas, GraphView{}, false, 10, 10, 1000, 10, 10, 800);
        ASSERT_NE(analysis.Graph(), nullptr);
        const float high = analysis.Graph()->scales[2].fullhi;
        EXPECT_GE(high, 720.0f); // the stretched trip's section time: 450 s x 1.6
        highs.push_back(high);
    }
    EXPECT_EQ(highs[0], highs[2]);
    EXPECT_EQ(highs[1], highs[2]);
}

TEST(PassTab, ProposedLabelsWithoutRoomAreDrawnAtTheSmallestSize)
{
    builder::BaseFileDescription day = Day(DAY1, {Regular(7 * 3600), Stretched(8 * 3600, 1.2)});
    day.modules[2].distance = day.modules[1].distance; // B and C at one place
    PassRoute route;
    route.Write(day);
    PassAnalysis analysis;
    ASSERT_EQ(analysis.Collect(route.All(), RunInput(false, false)), 2);
    analysis.SetProposed({0, 130, 320, 480});
    GraphView view;
    view.proportionalSpacing = true;
    RecordingCanvas canvas;
    analysis.DrawImage(canvas, view, false, 10, 10, 1000, 10, 10, 800);
    ASSERT_NE(analysis.Graph(), nullptr);
    ASSERT_EQ(analysis.Graph()->topix(0, 1), analysis.Graph()->topix(0, 2));
    std::map<std::string, int> sizes;
    for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Text))
        if (r.text == "02:10" || r.text == "05:20" || r.text == "08:00")
            sizes[r.text] = r.font.size;
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(sizes["02:10"], 1);
    EXPECT_EQ(sizes["05:20"], 1);
    EXPECT_GT(sizes["08:00"], 1); // D has room
}

} // namespace
