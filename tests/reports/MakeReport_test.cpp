// The report engine's rules on small days written by the test: the classes
// and weights of punctuality, the skew's score, headways, what a missing
// value leaves out, capacity and overcrowding; the scores' rules on chosen
// sums; the report's number texts and its tab-separated lines.
#include "analysis/AnalysisTestSupport.h"
#include "reports/MakeReport.h"
#include "reports/TripQualityReader.h"
#include "support/BusyDay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int M = builder::MISSING;
constexpr int M16 = builder::MISSING16;
constexpr int STOPS = 4;

// A trip over the four stops 1000 m apart, scheduled to leave stop s at
// departure + 300 s, arriving 30 s before; it leaves and arrives dev[s]
// seconds off the timetable (M: the recorded times are missing there).
struct TripPlan {
    int departure = 7 * 3600;
    std::vector<int> dev = {0, 0, 0, 0};
    bool recognised = true;
    bool counted = false;
    int maxLoad = M16;
    std::vector<int> boardings = {M16, M16, M16, M16};
    std::vector<int> alightings = {M16, M16, M16, M16};
    bool missingDepartureOnly = false; // with M in dev: only the departure is missing
    // The delay recorded on the way into each stop, and the control times.
    std::vector<int> tdma = {0, 0, 0, 0};
    std::vector<int> tcsa = {0, 0, 0, 0};
    std::vector<int> tcma = {0, 0, 0, 0};
};

builder::BaseFileDescription Day(const std::vector<TripPlan> &plans, int date = 20210301)
{
    builder::BaseFileDescription d;
    d.company = "Quelbar Transport";
    d.line = "12";
    d.route = "3";
    d.date = date;
    analysistest::AddModules(d, STOPS, 1000);
    int id = 1;
    for (const TripPlan &plan : plans) {
        builder::TripDescription trip;
        trip.trip_id = id++;
        trip.flags = {plan.recognised, plan.counted, false, false};
        trip.vehicle_max_load = plan.maxLoad;
        for (int s = 0; s < STOPS; ++s) {
            builder::StopEventDescription stop;
            stop.mlt = plan.departure + 300 * s;
            stop.mat = stop.mlt - 30;
            const int dev = plan.dev[static_cast<std::size_t>(s)];
            if (dev != M) {
                stop.mla = stop.mlt + dev;
                stop.maa = stop.mat + dev;
            } else if (plan.missingDepartureOnly) {
                stop.maa = stop.mat;
            }
            stop.tdma = plan.tdma[static_cast<std::size_t>(s)];
            stop.tcsa = plan.tcsa[static_cast<std::size_t>(s)];
            stop.tcma = plan.tcma[static_cast<std::size_t>(s)];
            stop.npba = plan.boardings[static_cast<std::size_t>(s)];
            stop.npaa = plan.alightings[static_cast<std::size_t>(s)];
            trip.stops.push_back(stop);
        }
        d.trips.push_back(trip);
    }
    return d;
}

// The sums of a report over the trips of one day, departures examined at
// stops from .. until - 1.
ReportAccumulators Sums(const std::vector<TripPlan> &plans, const ReportParameters &parameters = {}, int from = 0,
                        int until = STOPS - 1)
{
    analysistest::DayFiles files;
    analysistest::DayPtr day = files.Write(Day(plans));
    EXPECT_TRUE(day);
    ReportEngine engine;
    InitReport(engine, parameters);
    TripQualityReader reader;
    DaysUsed summary;
    analysistest::OfferTrips({day.get()}, from, until, false,
                             [&engine, &reader](int, Qdb_handle d, int trip, int first, int last) {
                                 return AccumulateTripQuality(engine, reader, d, trip, first, last);
                             },
                             summary);
    return engine.accumulators;
}

TEST(ReportAccumulation, AnUnrecognisedTripGrowsOnlyTheScheduledTrips)
{
    TripPlan trip;
    trip.recognised = false;
    trip.counted = true;
    trip.boardings = {5, 0, 0, 0};
    trip.alightings = {0, 0, 0, 5};
    ReportAccumulators expected;
    expected.scheduledTrips = 1;
    EXPECT_EQ(Sums({trip}), expected);
}

TEST(ReportAccumulation, FirstStopClassAndPunctualityAtTheLimits)
{
    struct Case {
        int deviation;
        int onTime, early, late;
        double punctual;
    };
    // Too early is 60 s and too late 120 s: exactly too early is on time
    // but not punctual; exactly too late is both.
    const Case cases[] = {
        {-61, 0, 1, 0, 0}, {-60, 1, 0, 0, 0}, {-59, 1, 0, 0, 1}, {0, 1, 0, 0, 1}, {120, 1, 0, 0, 1}, {121, 0, 0, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.deviation);
        TripPlan trip;
        trip.dev = {c.deviation, 0, 0, 0};
        const ReportAccumulators a = Sums({trip}, {}, 0, 1);
        EXPECT_EQ(a.onTimeDepartures, c.onTime);
        EXPECT_EQ(a.earlyDepartures, c.early);
        EXPECT_EQ(a.lateDepartures, c.late);
        EXPECT_DOUBLE_EQ(a.punctualWeight, c.punctual);
        EXPECT_DOUBLE_EQ(a.punctualityWeightTotal, 1);
    }
}

TEST(ReportAccumulation, PunctualityWeightFallsLinearlyAfterTheUniformPart)
{
    struct Case {
        double uniform;
        double total; // stops 0, 1, 2 of a trip over 0 .. 3
    };
    // Weights (4 - s) / 4, at most 1 - uniform; a uniform part of 1 weighs every stop 1.
    const Case cases[] = {{0, 1 + 0.75 + 0.5}, {1, 3}, {0.5, 1.5}, {0.3, 0.7 + 0.7 + 0.5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uniform);
        ReportParameters p;
        p.punctualityUniform = c.uniform;
        const ReportAccumulators a = Sums({TripPlan{}}, p);
        EXPECT_DOUBLE_EQ(a.punctualityWeightTotal, c.total);
        EXPECT_DOUBLE_EQ(a.punctualWeight, c.total);
    }
}

TEST(ReportAccumulation, SkewScoresOneAtTheToleranceAndNothingFromItsEnd)
{
    struct Case {
        int skew;
        double score;
    };
    // Tolerance 60 s, width 60 s.
    const Case cases[] = {{0, 1}, {60, 1}, {90, 0.5}, {120, 0}, {300, 0}, {-90, 0.5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.skew);
        TripPlan trip;
        trip.dev = {0, c.skew, 0, 0}; // the straight course is 0 from end to end
        const ReportAccumulators a = Sums({trip});
        EXPECT_EQ(a.skewStops, 3);
        EXPECT_DOUBLE_EQ(a.distributionScoreSum, 2 + c.score);
        EXPECT_DOUBLE_EQ(a.absoluteSkewedDeviationSum, std::abs(c.skew));
    }
}

TEST(ReportAccumulation, SkewAgainstTheStraightCourseTruncatedTowardsZero)
{
    TripPlan trip;
    trip.dev = {0, 0, 0, 100}; // the course is 0, 33, 66, 100 (33.3 and 66.7 truncated)
    const ReportAccumulators a = Sums({trip});
    EXPECT_DOUBLE_EQ(a.absoluteSkewedDeviationSum, 0 + 33 + 66);
    EXPECT_EQ(a.steps, 3);
    EXPECT_EQ(a.flatSteps, 2); // the last step jumps 100 s into the arrival at the range's end
}

TEST(ReportAccumulation, ZeroToleranceWidthScoresByTheToleranceAlone)
{
    ReportParameters p;
    p.toleranceEnd = p.tolerance;
    for (const int skew : {60, 61}) {
        TripPlan trip;
        trip.dev = {0, skew, 0, 0};
        EXPECT_DOUBLE_EQ(Sums({trip}, p).distributionScoreSum, 2 + (skew <= 60 ? 1 : 0)) << skew;
    }
}

TEST(ReportAccumulation, HeadwayRegularWithinTheMaximumIrregularity)
{
    struct Case {
        const char *name;
        int secondDeparture; // scheduled, s after the first trip
        int lateness;        // of the second trip at every stop
        double regular, total;
    };
    // 25 % of a 600 s headway is 150 s.
    const Case cases[] = {
        {"on time", 600, 0, 3, 3},
        {"at the maximum", 600, 150, 3, 3},
        {"beyond it", 600, 151, 0, 3},
        {"early at the maximum", 600, -150, 3, 3},
        {"scheduled together: no headway", 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReportParameters p;
        p.irregularityUniform = 1;
        TripPlan first, second;
        second.departure = first.departure + c.secondDeparture;
        second.dev = {c.lateness, c.lateness, c.lateness, c.lateness};
        const ReportAccumulators a = Sums({first, second}, p);
        EXPECT_DOUBLE_EQ(a.regularWeight, c.regular);
        EXPECT_DOUBLE_EQ(a.regularityWeightTotal, c.total);
    }
}

TEST(ReportAccumulation, AMissingDepartureEntersNoAccumulator)
{
    TripPlan trip;
    trip.dev = {M, 10, 20, 0};
    trip.missingDepartureOnly = true;
    trip.counted = true;
    trip.boardings = {5, 2, 0, 0};
    trip.alightings = {0, 0, 3, 4};
    const ReportAccumulators a = Sums({trip});
    // Not early, and its boarders were not left behind.
    EXPECT_EQ(a.onTimeDepartures + a.earlyDepartures + a.lateDepartures, 0);
    EXPECT_EQ(a.waitingBoardings, 2);
    EXPECT_EQ(a.boardingsTotal, 7);
    EXPECT_DOUBLE_EQ(a.waitingTimeSum, 2 * 10);
    EXPECT_EQ(a.deviationStops, 2);
    EXPECT_DOUBLE_EQ(a.absoluteDeviationSum, 30);
    EXPECT_DOUBLE_EQ(a.punctualityWeightTotal, 0.75 + 0.5);
    EXPECT_EQ(a.steps, 2);
    EXPECT_EQ(a.skewStops, 0); // without the first departure there is no course
    EXPECT_EQ(a.operationalSpeedTrips + a.passingSpeedTrips + a.companySpeedTrips + a.runningSpeedTrips, 0);
    EXPECT_EQ(a.delayTrips, 0);
    EXPECT_EQ(a.attainabilityTrips, 0);
    EXPECT_EQ(a.timeValidTrips, 1);
}

// The trip of TripPlan with no deviation: 3000 m; operational time
// MAA(3) - MLA(0) = 870 s, passing time 3 x 270 = 810 s, less the delays into
// stops 1 .. 3 for company and running; scheduled time MAT(3) - MLT(0) = 870 s.
TEST(ReportAccumulation, OneMissingValueLeavesOutOnlyTheMeasuresThatNeedIt)
{
    struct Case {
        const char *name;
        std::vector<int> tdma, tcsa, tcma;
        int lateAtEnd; // seconds, the arrival at the last stop
        int operational, passing, company, running, delays, attainable;
    };
    const Case cases[] = {
        {"everything recorded", {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 10}, 0, 1, 1, 1, 1, 1, 1},
        // 870 - 10 s of control time at the end is below 870.
        {"a delay missing", {0, 0, M16, 0}, {0, 0, 0, 0}, {0, 0, 0, 10}, 0, 1, 1, 0, 0, 0, 1},
        {"no delay recorded", {M16, M16, M16, M16}, {0, 0, 0, 0}, {0, 0, 0, 10}, 0, 1, 1, 0, 0, 0, 1},
        // The delay of the first stop lies before the trip.
        {"the first stop's delay missing", {M16, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 10}, 0, 1, 1, 1, 1, 1, 1},
        // 20 s of control time at stop 1 are left: 870 - 20 < 870.
        {"the end's control time missing", {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 20, 0, M16}, 0, 1, 1, 1, 1, 1, 1},
        {"a control time on the way missing", {0, 0, 0, 0}, {0, M16, 0, 0}, {0, 0, 0, 10}, 0, 1, 1, 1, 1, 1, 1},
        // Without a control time the actual 875 s are not below 870.
        {"no control time, 5 s late", {0, 0, 0, 0}, {M16, M16, M16, M16}, {M16, M16, M16, M16}, 5, 1, 1, 1, 1, 1,
         0},
        {"no control time, 5 s early", {0, 0, 0, 0}, {M16, M16, M16, M16}, {M16, M16, M16, M16}, -5, 1, 1, 1, 1, 1,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TripPlan trip;
        trip.tdma = c.tdma;
        trip.tcsa = c.tcsa;
        trip.tcma = c.tcma;
        trip.dev = {0, 0, 0, c.lateAtEnd};
        const ReportAccumulators a = Sums({trip});
        EXPECT_EQ(a.operationalSpeedTrips, c.operational);
        EXPECT_EQ(a.passingSpeedTrips, c.passing);
        EXPECT_EQ(a.companySpeedTrips, c.company);
        EXPECT_EQ(a.runningSpeedTrips, c.running);
        EXPECT_DOUBLE_EQ(a.operationalSpeedSum, 3000.0 / (870 + c.lateAtEnd));
        EXPECT_DOUBLE_EQ(a.passingSpeedSum, 3000.0 / (810 + c.lateAtEnd));
        EXPECT_EQ(a.delayTrips, c.delays);
        EXPECT_EQ(a.relativeDelayJudged, c.delays);
        EXPECT_DOUBLE_EQ(a.delaySum, c.delays * 60.0); // the dwells at stops 1 and 2
        EXPECT_EQ(a.attainabilityTrips, 1);
        EXPECT_EQ(a.attainableTrips, c.attainable);
        EXPECT_EQ(a.timeValidTrips, 1);
    }
}

// Limits exactly reached, each next to the value beyond it. The trip of the
// test above; delays into stops 1 .. 3 make its company time 870 s less
// their sum, its running time 810 s less it and its delay 60 s more.
TEST(ReportAccumulation, ValuesExactlyAtTheLimitsOfSpeedAndRelativeDelay)
{
    struct Case {
        const char *name;
        std::vector<int> tdma;
        int minimumCompanySpeed;
        int maximumRelativeDelay;
        int atMinimum, withinDelay;
    };
    const Case cases[] = {
        // 3000 m in 870 - 150 = 720 s: 15 km/h exactly; the delay 210 s.
        {"at the minimum speed", {0, 50, 50, 50}, 15, 25, 1, 1},
        {"below it", {0, 50, 50, 50}, 16, 25, 0, 1},
        // 20 % of 870 s is 174 s: a delay of 60 + 114 s is not below it.
        {"a delay at the maximum", {0, 38, 38, 38}, 0, 20, 1, 0},
        {"a second below", {0, 38, 38, 37}, 0, 20, 1, 1},
        // 10 % of 870 s is 87 s.
        {"at 10 %", {0, 9, 9, 9}, 0, 10, 1, 0},
        {"below 10 %", {0, 9, 9, 8}, 0, 10, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TripPlan trip;
        trip.tdma = c.tdma;
        ReportParameters p;
        p.minimumCompanySpeed = c.minimumCompanySpeed;
        p.maximumRelativeDelay = c.maximumRelativeDelay;
        const ReportAccumulators a = Sums({trip}, p);
        EXPECT_EQ(a.companySpeedTrips, 1);
        EXPECT_EQ(a.companyMinimumTrips, c.atMinimum);
        EXPECT_EQ(a.relativeDelayJudged, 1);
        EXPECT_EQ(a.relativeDelayTrips, c.withinDelay);
    }
}

TEST(ReportAccumulation, OccupancyExactlyAtItsMinimum)
{
    struct Case {
        int capacity;
        int load; // at stops 1, 2 and 3
        int minimumAverage, minimumPeak;
        int enoughAverage, enoughPeak;
    };
    // 3 of 10 places taken is 30 %, 14 of 40 is 35 %: at the minimum is enough.
    const Case cases[] = {
        {10, 3, 30, 30, 1, 1}, {10, 3, 31, 31, 0, 0}, {40, 14, 35, 35, 1, 1}, {40, 14, 36, 36, 0, 0},
        {50, 5, 10, 10, 1, 1}, {50, 5, 11, 11, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.load << " of " << c.capacity << ", minimum " << c.minimumAverage);
        TripPlan trip;
        trip.counted = true;
        trip.maxLoad = c.capacity;
        trip.boardings = {c.load, 0, 0, 0};
        trip.alightings = {0, 0, 0, c.load};
        ReportParameters p;
        p.minimumAverageOccupancy = c.minimumAverage;
        p.minimumPeakOccupancy = c.minimumPeak;
        const ReportAccumulators a = Sums({trip}, p);
        EXPECT_EQ(a.loadSamples, 3);
        EXPECT_EQ(a.enoughAverageOccupancyTrips, c.enoughAverage);
        EXPECT_EQ(a.enoughPeakOccupancyTrips, c.enoughPeak);
    }
}

TEST(ReportAccumulation, WaitingWindowAndMissedVehiclePenalty)
{
    struct Case {
        int deviation; // at the boarding stop
        int inWindow;
        double waiting;
    };
    // Limits: 60 s early, 180 s late, penalty 1200 s; 4 boarders.
    const Case cases[] = {
        {-61, 0, 4 * 1200}, {-60, 4, 0}, {0, 4, 0}, {180, 4, 4 * 180}, {181, 0, 4 * 181},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.deviation);
        TripPlan trip;
        trip.dev = {c.deviation, 0, 0, 0};
        trip.counted = true;
        trip.boardings = {4, 0, 0, 0};
        trip.alightings = {0, 0, 0, 4};
        const ReportAccumulators a = Sums({trip});
        EXPECT_EQ(a.boardingsInWaitingWindow, c.inWindow);
        EXPECT_DOUBLE_EQ(a.waitingTimeSum, c.waiting);
    }
}

TEST(ReportAccumulation, CapacityAndOvercrowding)
{
    struct Case {
        const char *name;
        int maxLoad;
        int load;
        bool overcrowded;
    };
    // The default capacity is 50.
    const Case cases[] = {
        {"at the vehicle's capacity", 60, 60, false},
        {"beyond it", 60, 61, true},
        {"no maximum load: the default", M16, 50, false},
        {"no maximum load, beyond the default", M16, 51, true},
        {"maximum load 0: the default", 0, 51, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TripPlan trip;
        trip.counted = true;
        trip.maxLoad = c.maxLoad;
        trip.boardings = {c.load, 0, 0, 0};
        trip.alightings = {0, 0, 0, c.load};
        const ReportAccumulators a = Sums({trip});
        const double capacity = c.maxLoad > 0 && c.maxLoad != M16 ? c.maxLoad : 50;
        EXPECT_EQ(a.passengerValidTrips, 1);
        EXPECT_EQ(a.overcrowdedTrips, c.overcrowded ? 1 : 0);
        EXPECT_EQ(a.loadSamples, 3);
        EXPECT_DOUBLE_EQ(a.peakRatioSum, c.load / capacity);
        EXPECT_DOUBLE_EQ(a.loadRatioSum, 3 * c.load / capacity);
        EXPECT_DOUBLE_EQ(a.peakLoadSum, c.load);
    }
}

// ---- Reading -----------------------------------------------------------------------

// Every trip of day over each stop range read from its records, one reader
// for all of them as a collection keeps it, and through the accessors.
void ExpectReadAsTheAccessorsGive(Qdb_handle day, const std::vector<std::pair<int, int>> &ranges)
{
    TripQualityReader reader;
    int headways = 0;
    for (const auto &[from, until] : ranges) {
        SCOPED_TRACE(testing::Message() << "stops " << from << " .. " << until);
        for (int trip = 0; trip < qdb_nth(day); ++trip) {
            TripQuality fast, accessors;
            reader.Read(day, trip, from, until, fast);
            ReadTripQuality(day, trip, from, until, accessors);
            EXPECT_EQ(fast, accessors) << "trip " << trip;
            for (const TripQuality::StopTimes &stop : accessors.stops)
                headways += stop.headway != NO_TRIP_VALUE;
        }
    }
    EXPECT_GT(headways, 0);
}

TEST(ReportReading, ABusyDaysTripsReadFromTheirRecordsAsTheAccessorsGiveThem)
{
    analysistest::DayFiles files;
    const analysistest::DayPtr day = files.Write(testing_support::BusyDay());
    ASSERT_TRUE(day);
    ExpectReadAsTheAccessorsGive(day.get(), {{0, 29}, {6, 23}, {12, 13}, {0, 1}});
}

// Three stops at one position: a trip ending at the first of them serves
// the others as well for the headways (the objects of its ends are those
// of the last stop of them), where it has no record.
TEST(ReportReading, StopsSharingAPositionReadAsTheAccessorsGiveThem)
{
    builder::BaseFileDescription d = Day({});
    d.modules[2].distance = d.modules[3].distance = d.modules[1].distance;
    std::vector<TripPlan> plans(6);
    for (std::size_t i = 0; i < plans.size(); ++i) {
        plans[i].departure = 7 * 3600 + 300 * static_cast<int>(i);
        plans[i].dev = {0, static_cast<int>(i) * 20, static_cast<int>(i) * 40, 0};
        plans[i].counted = i % 2 == 0;
        plans[i].boardings = {4, 2, 1, 0};
        plans[i].alightings = {0, 1, 2, 4};
    }
    builder::BaseFileDescription shared = Day(plans);
    shared.modules = d.modules;
    // Trips 1 and 4 end at stop 1, trip 3 starts at stop 2.
    for (const std::size_t i : {std::size_t{1}, std::size_t{4}})
        shared.trips[i].last_stop = 1;
    shared.trips[3].first_stop = 2;
    analysistest::DayFiles files;
    const analysistest::DayPtr day = files.Write(shared);
    ASSERT_TRUE(day);
    ExpectReadAsTheAccessorsGive(day.get(), {{0, 3}, {1, 2}, {0, 2}, {2, 3}});
}

// ---- Scores ---------------------------------------------------------------------

TEST(ReportScoring, AttainabilityScoresFullyWithinTheMarginAndNothingBeyondTwice)
{
    struct Case {
        int attainable; // of 100 judged trips; intended 85 %, margin 10 %
        double fraction;
    };
    const Case cases[] = {{85, 1}, {75, 1}, {95, 1}, {100, 0.5}, {70, 0.5}, {65, 0}, {40, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attainable);
        ReportEngine engine;
        engine.accumulators.attainabilityTrips = 100;
        engine.accumulators.attainableTrips = c.attainable;
        const ReportScores s = ScoreReport(engine);
        EXPECT_NEAR(s.attainability.contribution, 20 * 50 * 0.01 * c.fraction, 1e-5);
        EXPECT_FLOAT_EQ(s.attainability.limit, 10);
    }
}

// Sums of ten time-valid trips, none of them counted: the company records
// no delays between stops, so that company and running speed and the delay
// item cannot be judged.
ReportEngine WithoutDelays()
{
    ReportEngine engine;
    ReportAccumulators &a = engine.accumulators;
    a.scheduledTrips = a.recognisedTrips = a.timeValidTrips = 10;
    a.punctualWeight = 5;
    a.punctualityWeightTotal = 10;
    a.regularWeight = 8;
    a.regularityWeightTotal = 10;
    a.operationalSpeedTrips = a.passingSpeedTrips = 10;
    a.operationalSpeedSum = a.passingSpeedSum = 10 * 5.0; // 18 km/h
    a.operationalMinimumTrips = 10;
    a.passingMinimumTrips = 5;
    a.attainabilityTrips = 10;
    a.attainableTrips = 9;
    a.skewStops = 10;
    a.distributionScoreSum = 6;
    return engine;
}

const std::string *LineStarting(const ReportText &text, const std::string &start)
{
    for (const std::string &line : text.lines)
        if (line.compare(0, start.size(), start) == 0)
            return &line;
    return nullptr;
}

// With the default weights, worked out by hand. Quality of services: the
// delay item (10) not judged, the others carry 100 / 90 of their weights;
// within speed, operational (40, all trips fast enough) and passing (20,
// half) carry 100 / 60 of theirs: speed 50 / 60. The category is (50 x 0.5
// + 20 x 0.8 + 20 x 50 / 60) / 90 = 64.07 % of its 40.
TEST(ReportScoring, AnItemNoTripCouldBeJudgedForGivesItsWeightToTheOthers)
{
    const ReportEngine engine = WithoutDelays();
    const ReportScores s = ScoreReport(engine);
    EXPECT_FALSE(s.companySpeed.judged);
    EXPECT_FALSE(s.runningSpeed.judged);
    EXPECT_FALSE(s.delayTime.judged);
    EXPECT_EQ(s.companySpeed.contribution + s.runningSpeed.contribution + s.delayTime.contribution, 0);
    EXPECT_NEAR(s.punctuality.contribution, 10 * 10 / 9.0, 1e-4);
    EXPECT_NEAR(s.punctuality.limit, 20 * 10 / 9.0, 1e-4);
    EXPECT_NEAR(s.regularity.contribution, 6.4 * 10 / 9.0, 1e-4);
    EXPECT_NEAR(s.operationalSpeed.contribution, 3.2 * 10 / 9.0 * 10 / 6.0, 1e-4);
    EXPECT_NEAR(s.operationalSpeed.limit, 3.2 * 10 / 9.0 * 10 / 6.0, 1e-4);
    EXPECT_NEAR(s.passingSpeed.contribution, 0.8 * 10 / 9.0 * 10 / 6.0, 1e-4);
    EXPECT_NEAR(s.passingSpeed.limit, 1.6 * 10 / 9.0 * 10 / 6.0, 1e-4);
    EXPECT_NEAR(s.category[CATEGORY_QUALITY_OF_SERVICES], (25 + 16 + 20 * 50 / 60.0) / 90 * 100, 1e-3);
    // Planning: attainability 90 % within 85 +- 10, flatness 0.6: 80 %.
    EXPECT_NEAR(s.category[CATEGORY_QUALITY_OF_PLANNING], 80, 1e-4);
    // Services measured 15 of 20; no counted trip: Quantity and Comfort 0.
    const double services = 40 * (25 + 16 + 20 * 50 / 60.0) / 90;
    EXPECT_NEAR(s.index, 15 + services + 16, 1e-3);
    const float limits = s.tripTimes.limit + s.passengerCounts.limit + s.punctuality.limit + s.regularity.limit +
                         s.operationalSpeed.limit + s.passingSpeed.limit + s.attainability.limit + s.flatness.limit +
                         s.passengers.limit + s.averageOccupancy.limit + s.peakOccupancy.limit +
                         s.overcrowding.limit + s.waiting.limit;
    EXPECT_NEAR(limits, 100, 1e-4);

    DaysUsed days;
    days.da_DayCount = 2;
    const ReportText text = WriteReport(engine, days, {});
    const std::string dash = "        -";
    const auto line = [&](const std::string &start) {
        const std::string *found = LineStarting(text, start);
        return found ? *found : std::string("(no line)");
    };
    EXPECT_EQ(line("\t\tCompany speed:"), "\t\tCompany speed:\t" + dash + "\t" + dash + "\t" + dash + "\t" + dash);
    EXPECT_EQ(line("\t\tRunning speed:"), "\t\tRunning speed:\t" + dash + "\t" + dash + "\t" + dash + "\t" + dash);
    EXPECT_EQ(line("\t\tOperational speed:"), "\t\tOperational speed:\t  18.0\t100.0\t" +
                                                  FmtFloat(s.operationalSpeed.contribution, 5, 1) + "\t" +
                                                  FmtFloat(s.operationalSpeed.limit, 5, 1));
    EXPECT_EQ(line("\t\tMean delay per trip:"), "\t\tMean delay per trip:\t" + dash + "\t -");
    EXPECT_EQ(line("\t\tRelative delay <= "),
              "\t\tRelative delay <=   25%\t\t" + dash + "\t" + dash + "\t" + dash);
    EXPECT_EQ(line("  64.1%\tPunctuality"), "  64.1%\tPunctuality\t#/day\t    %\t score\t limit");
}

// A category with no item judged gives its weight to the other categories.
TEST(ReportScoring, ACategoryNoTripCouldBeJudgedForGivesItsWeightToTheOthers)
{
    ReportEngine engine = WithoutDelays();
    engine.accumulators.attainabilityTrips = engine.accumulators.attainableTrips = 0;
    engine.accumulators.skewStops = 0;
    engine.accumulators.distributionScoreSum = 0;
    const ReportScores s = ScoreReport(engine);
    EXPECT_FALSE(s.categoryJudged[CATEGORY_QUALITY_OF_PLANNING]);
    EXPECT_TRUE(s.categoryJudged[CATEGORY_QUALITY_OF_SERVICES]);
    // The other four carry 100 / 80 of their weights.
    const double services = 40 * (25 + 16 + 20 * 50 / 60.0) / 90;
    EXPECT_NEAR(s.index, (15 + services) * 100 / 80, 1e-3);
    EXPECT_NEAR(s.category[CATEGORY_SERVICES_MEASURED], 75, 1e-4);
    EXPECT_NEAR(s.tripTimes.limit, 15 * 100 / 80.0, 1e-4);

    const ReportText text = WriteReport(engine, DaysUsed{}, {});
    const auto at = std::find(text.lines.begin(), text.lines.end(), "Quality of planning");
    ASSERT_NE(at, text.lines.end());
    ASSERT_NE(at + 1, text.lines.end());
    EXPECT_EQ(*(at + 1), "        -\tAttainability\t#/day\t    %\t score\t limit");
}

// Trips whose flags let no times be used leave the time items scored 0, as
// the counts do for a company that counts no passengers.
TEST(ReportScoring, NoTimeValidTripScoresTheTimeItemsZero)
{
    ReportEngine engine;
    engine.accumulators.scheduledTrips = engine.accumulators.recognisedTrips = 10;
    const ReportScores s = ScoreReport(engine);
    for (const ReportItem *item : {&s.punctuality, &s.regularity, &s.operationalSpeed, &s.passingSpeed,
                                   &s.companySpeed, &s.runningSpeed, &s.delayTime, &s.attainability, &s.flatness}) {
        EXPECT_TRUE(item->judged);
        EXPECT_EQ(item->contribution, 0);
    }
    EXPECT_FLOAT_EQ(s.index, 15);
}

TEST(ReportScoring, NoPassengerValidTripGivesNoQuantityNorComfort)
{
    ReportEngine engine;
    engine.accumulators.scheduledTrips = 10;
    engine.accumulators.recognisedTrips = 8; // their times not to be used either: the time items score 0
    const ReportScores s = ScoreReport(engine);
    EXPECT_EQ(s.overcrowding.contribution, 0);
    EXPECT_EQ(s.category[CATEGORY_QUANTITY], 0);
    EXPECT_EQ(s.category[CATEGORY_COMFORT], 0);
    // Services measured: 75 % of its 20 for 8 of 10 trips recognised.
    EXPECT_FLOAT_EQ(s.tripTimes.contribution, 20 * 75 * 0.01f * 0.8f);
    EXPECT_FLOAT_EQ(s.category[CATEGORY_SERVICES_MEASURED], 100.0f / 20 * s.tripTimes.contribution);

    DaysUsed days;
    days.da_DayCount = 2;
    const ReportText text = WriteReport(engine, days, {});
    const auto lineAfter = [&](const std::string &title) {
        const auto at = std::find(text.lines.begin(), text.lines.end(), title);
        return at == text.lines.end() || at + 1 == text.lines.end() ? std::string() : *(at + 1);
    };
    EXPECT_EQ(lineAfter("Quantity").substr(0, 8), "    0.0%");
    EXPECT_EQ(lineAfter("Comfort").substr(0, 8), "    0.0%");
    EXPECT_EQ(lineAfter("Services measured").substr(0, 7), "  60.0%");
    const std::string index = lineAfter("Times:\t00:00 - 00:00\t\t\t score\t limit");
    EXPECT_EQ(index, "Performance index\t\t\t\t\t" + FmtFloat(s.index, 5, 1) + "\t100.0");
}

// Rows 50 and 52: the share of trips as a whole percentage, the fraction
// dropped: 1 of 3 trips is 33 %, 2 of 3 66 %.
TEST(ReportText, OccupancyRowsGiveWholePercentages)
{
    ReportEngine engine;
    ReportAccumulators &a = engine.accumulators;
    a.scheduledTrips = a.recognisedTrips = a.passengerValidTrips = 3;
    a.enoughAverageOccupancyTrips = 1;
    a.enoughPeakOccupancyTrips = 2;
    const ReportText text = WriteReport(engine, DaysUsed{}, {});
    const std::string *average = LineStarting(text, "\t\tMean load >= ");
    const std::string *peak = LineStarting(text, "\t\tMean peak load >= ");
    ASSERT_TRUE(average && peak);
    EXPECT_EQ(average->substr(0, average->rfind('\t', average->rfind('\t') - 1)), "\t\tMean load >= 10%\t\t  33.0");
    EXPECT_EQ(peak->substr(0, peak->rfind('\t', peak->rfind('\t') - 1)), "\t\tMean peak load >= 20%\t\t  66.0");
}

// Row 32: the mean delay rounded to the nearest second, halves up.
TEST(ReportText, MeanDelayRoundsToTheNearestSecond)
{
    struct Case {
        double sum; // of 3 trips
        const char *text;
    };
    const Case cases[] = {
        {-59.1, "    -20\t -00:20"}, // -19.7
        {-58.5, "    -19\t -00:19"}, // -19.5
        {-57.9, "    -19\t -00:19"}, // -19.3
        {58.5, "      20\t 00:20"},  // 19.5
        {57.9, "      19\t 00:19"},  // 19.3
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sum);
        ReportEngine engine;
        engine.accumulators.scheduledTrips = engine.accumulators.recognisedTrips = 3;
        engine.accumulators.timeValidTrips = engine.accumulators.delayTrips = 3;
        engine.accumulators.delaySum = c.sum;
        const ReportText text = WriteReport(engine, DaysUsed{}, {});
        const std::string *line = LineStarting(text, "\t\tMean delay per trip:\t");
        ASSERT_TRUE(line);
        EXPECT_EQ(*line, std::string("\t\tMean delay per trip:\t") + c.text);
    }
}

TEST(ReportText, ValuesWithoutDivisorReadAsADash)
{
    ReportEngine engine;
    engine.accumulators.scheduledTrips = 4;
    const ReportText text = WriteReport(engine, DaysUsed{}, {});
    const auto has = [&](const std::string &line) {
        return std::find(text.lines.begin(), text.lines.end(), line) != text.lines.end();
    };
    EXPECT_TRUE(has("\t\tScheduled trips per day:\t        -"));
    EXPECT_TRUE(has("\t\tOn time departures at initial stop:\t        -\t        -"));
    EXPECT_TRUE(has("\t\tAttainable trips per day:\t        -\t        -\t    0.0\t  10.0"));
    EXPECT_TRUE(has("Period:\t- - -"));
}

TEST(ReportText, HeadLinesAndSpeedUnit)
{
    ReportEngine engine;
    engine.parameters.reportName = "Weekly";
    engine.parameters.companyName = "Quelbar Transport";
    DaysUsed days;
    days.da_DayCount = 3;
    days.da_DayCounts = {1, 0, 0, 0, 1, 1, 0};
    days.da_FirstDate = 20210301;
    days.da_LastDate = 20210306;
    const ReportText text = WriteReport(engine, days, ReportHeading{"______12", "_______3", 7 * 3600, 19 * 3600 + 30 * 60});
    const std::vector<std::string> head(text.lines.begin(), text.lines.begin() + 10);
    EXPECT_EQ(head, (std::vector<std::string>{
                        "Report:\tWeekly",
                        "",
                        "Transit company:\tQuelbar Transport",
                        "",
                        "Line:\t12",
                        "Route:\t3",
                        "Period:\t2021/03/01 - 2021/03/06",
                        "Number of days:\t3 (Mon: 1 Tue: 0 Wed: 0 Thu: 0 Fri: 1 Sat: 1 Sun: 0)",
                        "Times:\t07:00 - 19:30\t\t\t score\t limit",
                        "Performance index\t\t\t\t\t    0.0\t100.0",
                    }));
    EXPECT_NE(std::find(text.lines.begin(), text.lines.end(), "\tSpeed\tkm/h\t     %\t score\t limit"), text.lines.end());
}

TEST(ReportText, FmtFloatPadsTwoBlanksPerMissingCharacter)
{
    struct Case {
        double value;
        int width, decimals;
        const char *text;
    };
    const Case cases[] = {
        {12.34, 5, 1, "  12.3"},
        {100, 5, 1, "100.0"},
        {2.5, 5, 0, "        2"}, // the C library rounds half to even
        {3.5, 5, 0, "        4"},
        {-7.25, 5, 1, "  -7.2"},
        {25, 3, 0, "  25"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FmtFloat(c.value, c.width, c.decimals), c.text) << c.value;
}

TEST(ReportText, TabSeparatedLinesGiveHeadingsTheirColumn)
{
    struct Case {
        const char *line;
        const char *written;
    };
    const Case cases[] = {
        {"\tPunctuality\t#/day\t    %", "\tPunctuality\t\t#/day\t    %"},
        {"\tSpeed\tkm/h\t     %", "\tSpeed\t\tkm/h\t     %"},
        {"\t\tMean load\t 12.0\t 30.0", "\t\tMean load\t 12.0\t 30.0"}, // no printable character behind the first tab
        {"Transit company:\tQuelbar", "Transit company:\tQuelbar"},   // no second tab
        {"Quantity", "Quantity"},
        {"", ""},
        {"a\t", "a\t"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TabSeparatedLine(c.line), c.written) << c.line;
}

} // namespace
