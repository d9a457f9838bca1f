// A quality report over the generated sample company, checked against the
// generator's truth file: every sum of the report, the scores of its items,
// categories and the performance index equal a computation from the
// recorded times and counts alone (ReportTruth.h), over the whole route and
// over its middle stops, where the short turns are collected too.
#include "ReportTruth.h"

#include "analysis/SampleRouteFixture.h"
#include "reports/MakeReport.h"
#include "reports/ReportDefinition.h"
#include "reports/TripQualityReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The same settings as a definition's texts.
const std::pair<const char *, const char *> SAMPLE_SETTINGS[] = {
    {"ReportName", "Sample quality"}, {"TooEarly", "45"}, {"TooLate", "150"}, {"MaximumIrregularity", "30"},
    {"LinearPunctualityWeightUntil", "30"}, {"LinearIrregularityWeightUntil", "60"},
    {"DefaultVehicleCapacity", "40"}, {"PassengersMoved", "12"}, {"AverageOccupancy", "8"}, {"PeakOccupancy", "25"},
    {"MinimumOperationalSpeed", "17"}, {"MinimumPassingSpeed", "22"}, {"MinimumCompanySpeed", "19"},
    {"MinimumRunningSpeed", "24"}, {"MaximumRelativeDelay", "15"}, {"RouteTimeDistribution", "45"},
    {"RouteTimeDistributionRange", "105"}, {"MaxLateAtStop", "150"}, {"MaxEarlyAtStop", "40"},
    {"MissedVehiclePenaltyTime", "900"}, {"IntendedAttainability", "80"}, {"SpreadAttainability", "12"},
    {"WeightOfferedAndMeasured", "25"}, {"WeightQualityOfServices", "35"}, {"WeightQualityOfPlanning", "20"},
    {"WeightProduction", "10"}, {"WeightComfort", "10"}, {"WeightTimeRecognized", "60"},
    {"WeightPassengersCounted", "40"}, {"WeightPunctuality", "40"}, {"WeightRegularity", "30"},
    {"WeightSpeed", "20"}, {"WeightDelayTime", "10"}, {"WeightOperationalSpeed", "25"},
    {"WeightPassingSpeed", "25"}, {"WeightCompanySpeed", "25"}, {"WeightRunningSpeed", "25"},
    {"WeightAttainability", "60"}, {"WeightPunctualityDeviationJumps", "40"}, {"WeightPassengerTrips", "40"},
    {"WeightAverageOccupancy", "30"}, {"WeightPeakOccupancy", "30"}, {"WeightOverCrowded", "70"},
    {"WeightTimeAtBoardingStop", "30"},
};

// The parameters of the sample settings written to a definition file and read back.
ReportParameters ParametersThroughAFile(const std::filesystem::path &directory)
{
    // The settings go through a saved and reloaded definition, so the engine's parameters come
    // from the file format, while the expected sums use SampleParameters() directly; agreeing sums
    // show that the file gives the same parameters.
    ReportDefinition definition;
    for (const auto &[name, text] : SAMPLE_SETTINGS)
        definition.SetText(name, text);
    std::string message;
    const std::filesystem::path file = ReportFilePath(directory, "sample");
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only return from a void
    // function; after a failure the test goes on with whatever the loaded definition holds.
    EXPECT_TRUE(SaveReportDefinition(definition, file, message)) << message;
    ReportDefinition loaded;
    EXPECT_TRUE(LoadReportDefinition(file, loaded, message)) << message;
    return ReportParametersFrom(loaded);
}

void ExpectSums(const ReportAccumulators &expected, const ReportAccumulators &actual)
{
// Counts must match exactly, and streaming #field names the failing member in the message.
#define SAME_COUNT(field) EXPECT_EQ(expected.field, actual.field) << #field
// Sums are compared with a relative tolerance of 1e-9 of the expected value, and never less than
// 1e-9 absolute; an expected 5000 allows 5e-6, an expected 0.2 allows 1e-9.
#define SAME_SUM(field) EXPECT_NEAR(expected.field, actual.field, 1e-9 * std::max(1.0, std::abs(expected.field))) << #field
    SAME_COUNT(scheduledTrips);
    SAME_COUNT(recognisedTrips);
    SAME_COUNT(timeValidTrips);
    SAME_COUNT(passengerValidTrips);
    SAME_COUNT(onTimeDepartures);
    SAME_COUNT(earlyDepartures);
    SAME_COUNT(lateDepartures);
    SAME_SUM(punctualWeight);
    SAME_SUM(punctualityWeightTotal);
    SAME_COUNT(flatSteps);
    SAME_COUNT(steps);
    SAME_SUM(absoluteDeviationSum);
    SAME_COUNT(deviationStops);
    SAME_SUM(absoluteSkewedDeviationSum);
    SAME_SUM(distributionScoreSum);
    SAME_COUNT(skewStops);
    SAME_SUM(regularWeight);
    SAME_SUM(regularityWeightTotal);
    SAME_SUM(operationalSpeedSum);
    SAME_SUM(passingSpeedSum);
    SAME_SUM(companySpeedSum);
    SAME_SUM(runningSpeedSum);
    SAME_COUNT(operationalSpeedTrips);
    SAME_COUNT(passingSpeedTrips);
    SAME_COUNT(companySpeedTrips);
    SAME_COUNT(runningSpeedTrips);
    SAME_COUNT(operationalMinimumTrips);
    SAME_COUNT(passingMinimumTrips);
    SAME_COUNT(companyMinimumTrips);
    SAME_COUNT(runningMinimumTrips);
    SAME_SUM(delaySum);
    SAME_COUNT(delayTrips);
    SAME_COUNT(relativeDelayJudged);
    SAME_COUNT(relativeDelayTrips);
    SAME_COUNT(attainableTrips);
    SAME_COUNT(attainabilityTrips);
    SAME_SUM(boardingSum);
    SAME_COUNT(boardingsTotal);
    SAME_COUNT(waitingBoardings);
    SAME_COUNT(boardingsInWaitingWindow);
    SAME_SUM(loadSum);
    SAME_COUNT(loadSamples);
    SAME_SUM(loadRatioSum);
    SAME_SUM(peakLoadSum);
    SAME_SUM(peakRatioSum);
    SAME_COUNT(overcrowdedTrips);
    SAME_COUNT(enoughPassengerTrips);
    SAME_COUNT(enoughAverageOccupancyTrips);
    SAME_COUNT(enoughPeakOccupancyTrips);
    SAME_SUM(waitingTimeSum);
#undef SAME_COUNT
#undef SAME_SUM
}

using ReportSample = sampletest::SampleRouteTest<23>;

// Dates of the truth records of type "day", sorted ascending; a repeated day record would give a
// repeated date.
std::vector<std::int32_t> AllDays(const std::vector<truth::Record> &records)
{
    std::vector<std::int32_t> dates;
    for (const truth::Record &r : records)
        if (truth::Str(r, "type") == "day")
            dates.push_back(static_cast<std::int32_t>(truth::Int(r, "date")));
    std::sort(dates.begin(), dates.end());
    return dates;
}

TEST_F(ReportSample, SumsScoresAndIndexAgreeWithTheTruthFile)
{
    // The route's times and counts as the generator recorded them, from which the truth side
    // computes every expected sum.
    const reporttruth::Route route = reporttruth::ReadRoute(*records);
    const std::vector<std::int32_t> dates = AllDays(*records);
    // More than ten days, so that the checks below run over many trips.
    ASSERT_GT(dates.size(), 10u);
    const ReportParameters parameters = reporttruth::SampleParameters();
    const ReportParameters fromFile = ParametersThroughAFile(company->path());

    // Two passes: false covers the whole route, true covers its middle stops, which also gathers
    // the trips that turn short.
    for (const bool middle : {false, true}) {
        SCOPED_TRACE(middle ? "middle stops" : "whole route");
        const CollectInput input = Input(dates, false, middle);
        ReportEngine engine;
        InitReport(engine, fromFile);
        DaysUsed summary;
        CollectReport(input, engine, summary);

        // The expected sums cover the same stop range the collection used, taken from the input
        // rather than chosen again.
        const ReportAccumulators expected =
            reporttruth::Accumulate(route, parameters, dates, input.firstStop, input.lastStop);
        // These floors make sure the sample is large enough that the comparisons below are not met
        // by empty sums.
        ASSERT_GT(expected.scheduledTrips, 300);
        ASSERT_GT(expected.passengerValidTrips, 50);
        ASSERT_GT(expected.regularityWeightTotal, 100);
        // The data hold each case that a rule tells apart.
        EXPECT_GT(expected.scheduledTrips, expected.recognisedTrips);
        EXPECT_GT(expected.recognisedTrips, expected.timeValidTrips);
        EXPECT_GT(expected.deviationStops, expected.skewStops);
        EXPECT_GT(expected.timeValidTrips, expected.attainabilityTrips);
        EXPECT_GT(expected.boardingsTotal, expected.waitingBoardings);
        EXPECT_GT(expected.regularityWeightTotal, expected.regularWeight);
        // A missing delay leaves out company and running speed alone; a
        // time missing on the way, passing and running speed.
        EXPECT_GT(expected.operationalSpeedTrips, expected.companySpeedTrips);
        EXPECT_GT(expected.operationalSpeedTrips, expected.passingSpeedTrips);
        EXPECT_GT(expected.passingSpeedTrips, expected.runningSpeedTrips);
        // Every accumulator is compared, named field by field on failure.
        ExpectSums(expected, engine.accumulators);
        // The settings carry no company name, yet after collection the engine holds the one the
        // truth file records.
        EXPECT_EQ(engine.parameters.companyName, route.company);

        // Scores are worked out from the expected sums alone and must agree with the engine's
        // within 1e-3 per category and for the index.
        const reporttruth::Expected score = reporttruth::Score(parameters, expected);
        const ReportScores scores = ScoreReport(engine);
        for (std::size_t c = 0; c < score.category.size(); ++c) {
            EXPECT_NEAR(score.category[c], scores.category[c], 1e-3) << "category " << c;
            // Every category must be judged, since the sample holds data for each of them.
            EXPECT_TRUE(scores.categoryJudged[c]);
        }
        EXPECT_NEAR(score.index, scores.index, 1e-3);
        // An index strictly between 10 and 95 rules out a report that scored nothing or
        // everything.
        EXPECT_GT(scores.index, 10);
        EXPECT_LT(scores.index, 95);

        // The heading spans 0 to 108000 s, so trips after midnight stay inside the time range; the
        // written index must equal the scored one exactly.
        const ReportText text = WriteReport(engine, summary, ReportHeading{input.route.lineCode, input.route.routeCode, 0, 108000});
        EXPECT_EQ(text.index, scores.index);
    }
}

// Every trip of every day, over the whole route and its middle stops, read
// from its records by one reader for the whole run as the collection reads
// it, and through the accessors.
TEST_F(ReportSample, EveryTripReadFromItsRecordsAsTheAccessorsGiveIt)
{
    const std::vector<std::int32_t> dates = AllDays(*records);
    for (const bool middle : {false, true}) {
        SCOPED_TRACE(middle ? "middle stops" : "whole route");
        const CollectInput input = Input(dates, false, middle);
        // A single reader serves every day and trip, as in the collection, so any state it carries
        // from one read to the next must not change what it gives.
        TripQualityReader reader;
        int trips = 0;
        for (const std::int32_t date : dates) {
            // The pointer owns the opened day; a day that fails to open ends the test and names
            // its date.
            const RouteDayPtr day(OpenRouteDay(input.route, date));
            ASSERT_TRUE(day) << date;
            // trips counts every trip read over all days, for the total checked below.
            for (int trip = 0; trip < qdb_nth(day.get()); ++trip, ++trips) {
                TripQuality fast, accessors;
                // Each trip is read twice: once by the reader from the records, and once through
                // the accessors, which serve as the reference.
                reader.Read(day.get(), trip, input.firstStop, input.lastStop, fast);
                ReadTripQuality(day.get(), trip, input.firstStop, input.lastStop, accessors);
                // ASSERT stops at the first trip that differs, naming its date and index.
                ASSERT_EQ(fast, accessors) << date << " trip " << trip;
            }
        }
        // More than 1000 trips in each pass, so the comparison covers many cases.
        EXPECT_GT(trips, 1000);
    }
}

// Read ahead on the collection's workers, the trips give the same sums to
// the bit as read on the walk, and every day was read ahead.
TEST_F(ReportSample, TripsReadAheadOnWorkersGiveTheSameSums)
{
    const std::vector<std::int32_t> dates = AllDays(*records);
    for (const bool middle : {false, true}) {
        SCOPED_TRACE(middle ? "middle stops" : "whole route");
        const CollectInput input = Input(dates, false, middle);
        ReportEngine walked, ahead;
        InitReport(walked, reporttruth::SampleParameters());
        InitReport(ahead, reporttruth::SampleParameters());
        DaysUsed walkedDays, aheadDays;
        // The last argument gives the workers: 0 reads every day on the walk itself, and 2 reads
        // days ahead on two workers.
        CollectReport(input, walked, walkedDays, nullptr, 0);
        CollectReport(input, ahead, aheadDays, nullptr, 2);
        EXPECT_GT(walked.accumulators.scheduledTrips, 300);
        // The whole accumulators must be equal, not merely close, so reading ahead must not change
        // the order in which floating sums are added.
        EXPECT_EQ(walked.accumulators, ahead.accumulators);
        // The same dates must be recorded as used, so no day was dropped or doubled by reading
        // ahead.
        EXPECT_EQ(walkedDays.da_Dates, aheadDays.da_Dates);
    }
}

// The same company as it would be recorded by vehicles that measure no
// delays between stops and no control times: operational and passing speed
// and attainability are judged from the times alone, company and running
// speed and the delays are not judged, and the index is the weighted mean
// of what could be judged.
TEST(ReportSampleWithoutDelays, SpeedsDelaysAndAttainabilityFromTheTimesAlone)
{
    // This test builds its own one-route company in a temporary directory, with no delays recorded
    // between stops, instead of using the fixture's.
    testing_support::TempDir directory;
    sample::Options options;
    options.seed = 23;
    options.from = sampletest::FROM;
    options.to = sampletest::TO;
    options.routes = 1;
    options.no_delays = true;
    options.out = (directory.path() / "company").string();
    options.truth = (directory.path() / "truth.jsonl").string();
    sample::Summary summary;
    std::string error;
    ASSERT_TRUE(sample::MakeSampleCompany(options, &summary, &error)) << error;
    std::vector<truth::Record> records;
    int badLine = 0;
    // On a failed read, badLine gives the line of the truth file that could not be parsed.
    ASSERT_TRUE(truth::ReadFile(options.truth, &records, &badLine)) << badLine;
    const reporttruth::Route route = reporttruth::ReadRoute(records);
    const std::vector<std::int32_t> dates = AllDays(records);
    ASSERT_GT(dates.size(), 10u);

    CollectInput input;
    // The route's directory name holds the line code in its first 8 characters and the route code
    // in the next 8.
    const std::string code = sample::PlanCompany(options).routes.front().directory;
    input.route.lineRouteDirectory = directory.path() / "company" / code;
    input.route.lineCode = code.substr(0, 8);
    input.route.routeCode = code.substr(8, 8);
    // One stop for each recorded distance; the range from 0 to stopCount - 1 covers the whole
    // route.
    input.stopCount = static_cast<std::int32_t>(route.distance.size());
    input.routeDate = dates.front();
    input.firstStop = 0;
    input.lastStop = input.stopCount - 1;
    input.dates = dates;

    // Here the engine and the truth side share SampleParameters() directly, with no file in
    // between.
    const ReportParameters parameters = reporttruth::SampleParameters();
    ReportEngine engine;
    InitReport(engine, parameters);
    DaysUsed days;
    CollectReport(input, engine, days);
    const ReportAccumulators &a = engine.accumulators;
    const ReportAccumulators expected =
        reporttruth::Accumulate(route, parameters, dates, input.firstStop, input.lastStop);
    ExpectSums(expected, a);
    EXPECT_GT(a.timeValidTrips, 300);
    // Operational speed needs only the end times, so nearly every time-valid trip has one; passing
    // speed also needs the times on the way, so fewer trips have it.
    EXPECT_GT(a.operationalSpeedTrips, a.timeValidTrips * 9 / 10);
    EXPECT_GT(a.passingSpeedTrips, a.timeValidTrips * 2 / 3);
    // With no delays recorded, no trip may enter company speed, running speed or the delay sums.
    EXPECT_EQ(a.companySpeedTrips + a.runningSpeedTrips + a.delayTrips, 0);
    EXPECT_GT(a.attainabilityTrips, a.timeValidTrips * 9 / 10);
    EXPECT_GT(a.attainableTrips, 0);

    const ReportScores scores = ScoreReport(engine);
    EXPECT_FALSE(scores.companySpeed.judged);
    EXPECT_FALSE(scores.runningSpeed.judged);
    EXPECT_FALSE(scores.delayTime.judged);
    EXPECT_TRUE(scores.attainability.judged);
    const reporttruth::Expected score = reporttruth::Score(parameters, expected);
    for (std::size_t c = 0; c < score.category.size(); ++c) {
        EXPECT_NEAR(score.category[c], scores.category[c], 1e-3) << "category " << c;
        // Categories can be unjudged here, so the judged flags must match the truth side and not
        // just be true.
        EXPECT_EQ(score.judged[c], scores.categoryJudged[c]) << "category " << c;
    }
    EXPECT_NEAR(score.index, scores.index, 1e-3);

    const ReportText text = WriteReport(engine, days, ReportHeading{input.route.lineCode, input.route.routeCode, 0, 108000});
    // A value with no divisor is written as a dash padded to nine characters; the company-speed
    // row shows it in all four columns, and the delay row shows it followed by " -".
    const std::string dash = "        -";
    EXPECT_NE(std::find(text.lines.begin(), text.lines.end(),
                        "\t\tCompany speed:\t" + dash + "\t" + dash + "\t" + dash + "\t" + dash),
              text.lines.end());
    EXPECT_NE(std::find(text.lines.begin(), text.lines.end(), "\t\tMean delay per trip:\t" + dash + "\t -"),
              text.lines.end());
}

} // namespace
