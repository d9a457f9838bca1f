/*
 * Turns trip data into a report's performance index and its text. ReportParametersFrom reads a
 * definition's settings into parameters; InitReport resets an engine with them; then each trip
 * goes through AddTripQuality, which adds counts and sums into the engine's accumulators
 * (CollectReport drives this over the selected days). ScoreReport turns the sums into items of
 * five weighted categories, handing the weight of items that could not be judged to the judged
 * ones of their group. WriteReport lays out the sums and scores as tab-separated lines, and
 * TabSeparatedLine adapts one line for tab-separated files.
 */
#include "reports/MakeReport.h"

#include "basics/TimeText.h"
#include "reports/ReportDefinition.h"
#include "reports/TripQualityReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace {

// Whole numbers of a trip, NO_TRIP_VALUE missing.
bool Known(int value)
{
    // NO_TRIP_VALUE marks any whole number of a trip that was not measured; every sum below skips
    // such values.
    return value != NO_TRIP_VALUE;
}

// A stop's weight: 1 over the uniform fraction of the trip, then falling
// linearly towards the last stop.
double StopWeight(int stop, int nml, int nmh, double uniform)
{
    // Example: nml 1, nmh 4, uniform 0.25 give the linear values 4/4, 3/4, 2/4, 1/4, capped at
    // 0.75, so the weights are 0.75, 0.75, 0.5, 0.25.
    double weight = static_cast<double>(nmh + 1 - stop) / (nmh + 1 - nml);
    if (weight > 1 - uniform)
        weight = 1 - uniform;
    // A uniform fraction of exactly 1 (a setting of 100) gives every stop weight 1.
    if (uniform == 1)
        weight = 1;
    return weight;
}

// A skew's score: 1 up to the tolerance, 0 from its end on, linear between.
// Without a width the tolerance alone divides.
double DistributionScore(int skew, std::int32_t tolerance, std::int32_t toleranceEnd)
{
    // A zero-width range is a hard cut: a skew up to the tolerance scores 1, any beyond it 0.
    if (tolerance == toleranceEnd)
        return skew <= tolerance ? 1.0 : 0.0;
    // Example: tolerance 60 and end 120 give skew 90 the score (90 - 120) / (60 - 120) = 0.5;
    // skews below 60 clamp to 1 and above 120 to 0.
    const double q = static_cast<double>(skew - toleranceEnd) / (tolerance - toleranceEnd);
    return std::max(0.0, std::min(q, 1.0));
}

// The widest tolerance range whose scores InitReport tabulates (32 KB).
constexpr std::int64_t MOST_TABULATED_SKEWS = 4096;

// The scores of the skews from the tolerance to its end, or none.
std::vector<double> DistributionScores(const ReportParameters &p)
{
    std::vector<double> scores;
    // The width is taken in 64 bits so a large range end cannot overflow the subtraction.
    const std::int64_t width = std::int64_t{p.toleranceEnd} - p.tolerance;
    // Only a non-negative tolerance with a range of 1 to 4095 seconds is tabulated; any other case
    // gives an empty table and AddStopTimes computes each score instead.
    if (p.tolerance >= 0 && width > 0 && width < MOST_TABULATED_SKEWS)
        for (std::int32_t skew = p.tolerance; skew <= p.toleranceEnd; ++skew)
            scores.push_back(DistributionScore(skew, p.tolerance, p.toleranceEnd));
    return scores;
}

void AddStopTimes(ReportEngine &engine, const TripQuality &v)
{
    const ReportParameters &p = engine.parameters;
    ReportAccumulators &a = engine.accumulators;
    const int nml = v.nml;
    const int nmh = v.nmh;
    ReportEngine::StopWeights &weights = engine.weights;
    // The stop weights depend only on the stop range and the two uniform fractions, so they are
    // rebuilt only when a trip's nml or nmh differs from the last trip's.
    if (weights.nml != nml || weights.nmh != nmh) {
        weights.nml = nml;
        weights.nmh = nmh;
        weights.punctuality.clear();
        weights.regularity.clear();
        for (int s = nml; s <= nmh; ++s) {
            weights.punctuality.push_back(StopWeight(s, nml, nmh, p.punctualityUniform));
            weights.regularity.push_back(StopWeight(s, nml, nmh, p.irregularityUniform));
        }
    }
    // The counts and the sums of whole seconds come with the trip: a double
    // holds every such sum exactly, whatever the order of adding.
    a.deviationStops += v.deviations;
    a.steps += v.steps;
    a.skewStops += v.skews;
    a.absoluteDeviationSum += static_cast<double>(v.absoluteDeviations);
    a.absoluteSkewedDeviationSum += static_cast<double>(v.absoluteSkews);
    // The sums the stops add to, kept in registers over the trip's stops
    // (each added to in the same order as in the accumulators).
    double punctualWeight = a.punctualWeight;
    double punctualityWeightTotal = a.punctualityWeightTotal;
    std::int32_t flatSteps = a.flatSteps;
    double distributionScoreSum = a.distributionScoreSum;
    double regularWeight = a.regularWeight;
    double regularityWeightTotal = a.regularityWeightTotal;
    // Shifting by nml lets the loop index by stop number s directly; this relies on every stop
    // from firstStop on lying within nml .. nmh.
    const double *punctuality = weights.punctuality.data() - nml;
    const double *regularity = weights.regularity.data() - nml;
    // What varies from stop to stop is added without a branch where it can
    // be (adding 0 leaves a sum as it was): the stops' data decide those
    // tests at random.
    const std::int64_t tooEarly = p.tooEarly;
    const std::int64_t tooLate = p.tooLate;
    const std::int64_t jumpLimit = p.jumpLimit;
    const std::int64_t maximumIrregularity = p.maximumIrregularity;
    // A skew below the tolerance scores as the tolerance, one beyond the end
    // as the end (1 and 0): a table's lookup spares the division.
    const double *const scores = engine.distributionScores.empty() ? nullptr : engine.distributionScores.data();
    const std::int32_t tolerance = p.tolerance;
    const std::int32_t toleranceEnd = p.toleranceEnd;
    const TripQuality::StopTimes *stop = v.stops.data();
    const TripQuality::StopTimes *const end = stop + v.stops.size();
    // The first stop's departure is classed besides.
    if (v.firstStop == nml && stop != end && Known(stop->deviation)) {
        const std::int64_t d = stop->deviation;
        // Late above tooLate, on time from -tooEarly up to tooLate, early below -tooEarly; example
        // with tooEarly 60 and tooLate 180: -60 is on time, -61 early, 181 late.
        if (d > tooLate)
            ++a.lateDepartures;
        else if (d >= -tooEarly)
            ++a.onTimeDepartures;
        else
            ++a.earlyDepartures;
    }
    for (int s = v.firstStop; stop != end; ++stop, ++s) {
        if (!Known(stop->deviation))
            continue;
        const double wp = punctuality[s];
        const std::int64_t d = stop->deviation;
        // Here the early limit is exclusive: a deviation of exactly -tooEarly adds its weight to
        // the total but not to the punctual weight.
        punctualWeight += -tooEarly < d && d <= tooLate ? wp : 0.0;
        punctualityWeightTotal += wp;

        if (Known(stop->nextDeviation))
            flatSteps += std::abs(stop->nextDeviation - d) <= jumpLimit ? 1 : 0;
        if (Known(stop->skew))
            distributionScoreSum += scores ? scores[std::clamp(stop->skew, tolerance, toleranceEnd) - tolerance]
                                           : DistributionScore(stop->skew, tolerance, toleranceEnd);

        // A scheduled headway that is not above 0 has no irregularity.
        if (Known(stop->headway) && stop->scheduledHeadway > 0) {
            const double wr = regularity[s];
            // |actual - scheduled| x 100 / scheduled at most the maximum, multiplied out.
            const std::int64_t scheduled = stop->scheduledHeadway;
            // Example: scheduled 600 s, actual 720 s, maximum 20%: 120 x 100 = 12000 is not above
            // 20 x 600 = 12000, so the stop counts as regular.
            regularWeight += std::abs(stop->headway - scheduled) * 100 <= maximumIrregularity * scheduled ? wr : 0.0;
            regularityWeightTotal += wr;
        }
    }
    // The register copies are written back once, after the last stop, so the accumulators hold the
    // trip's contribution only from here on.
    a.punctualWeight = punctualWeight;
    a.punctualityWeightTotal = punctualityWeightTotal;
    a.flatSteps = flatSteps;
    a.distributionScoreSum = distributionScoreSum;
    a.regularWeight = regularWeight;
    a.regularityWeightTotal = regularityWeightTotal;
}

void AddTripTimes(const ReportParameters &p, ReportAccumulators &a, const TripQuality &v)
{
    // Each speed on its own: one whose time is missing or below 1 s leaves
    // out that speed alone.
    const auto speed = [&](int seconds, double &sum, std::int32_t minimum, std::int32_t &trips,
                           std::int32_t &atMinimum) {
        // A speed needs a known distance and a known time of at least 1 s; otherwise neither its
        // sum nor its trip count changes.
        if (!Known(v.distance) || !Known(seconds) || seconds < 1)
            return false;
        // Sums are in metres per second; WriteReport multiplies by 3.6 for km/h.
        sum += static_cast<double>(v.distance) / seconds;
        ++trips;
        // 3.6 x metres / seconds >= minimum km/h, multiplied out.
        if (std::int64_t{36} * v.distance >= std::int64_t{10} * minimum * seconds)
            ++atMinimum;
        return true;
    };
    speed(v.operational, a.operationalSpeedSum, p.minimumOperationalSpeed, a.operationalSpeedTrips,
          a.operationalMinimumTrips);
    speed(v.passing, a.passingSpeedSum, p.minimumPassingSpeed, a.passingSpeedTrips, a.passingMinimumTrips);
    speed(v.company, a.companySpeedSum, p.minimumCompanySpeed, a.companySpeedTrips, a.companyMinimumTrips);
    speed(v.running, a.runningSpeedSum, p.minimumRunningSpeed, a.runningSpeedTrips, a.runningMinimumTrips);

    // The delay is the operational time minus the running time, and needs both known and at least
    // 1 s.
    if (Known(v.operational) && Known(v.running) && v.operational >= 1 && v.running >= 1) {
        const std::int64_t delay = std::int64_t{v.operational} - v.running;
        a.delaySum += static_cast<double>(delay);
        ++a.delayTrips;
        // Without a scheduled time the delay has no share of it.
        if (Known(v.scheduled)) {
            ++a.relativeDelayJudged;
            // delay < scheduled x maximum / 100, multiplied out.
            if (delay * 100 < std::int64_t{v.scheduled} * p.maximumRelativeDelay)
                ++a.relativeDelayTrips;
        }
    }

    if (Known(v.actual) && Known(v.scheduled)) {
        ++a.attainabilityTrips;
        // The actual time less the control time must stay strictly below the scheduled time for
        // the trip to count as attainable.
        if (std::int64_t{v.actual} - v.control < v.scheduled)
            ++a.attainableTrips;
    }
}

void AddTripCounts(const ReportParameters &p, ReportAccumulators &a, const TripQuality &v)
{
    // A vehicle's own maximum load wins when it is positive; otherwise the definition's default
    // capacity is used.
    const int capacity = v.vehicleMaxLoad > 0 ? v.vehicleMaxLoad : p.defaultCapacity;
    // A trip reaches here only with usable counts, so it is counted before its stops are looked
    // at, even when none has a known value.
    ++a.passengerValidTrips;
    std::int64_t boardings = 0;
    std::int64_t loadSum = 0;
    int peakLoad = 0;
    double peakRatio = 0;
    double ratioSum = 0;
    int loads = 0;
    // The sums the stops add to, in registers over the trip's stops.
    std::int32_t boardingsTotal = a.boardingsTotal;
    std::int32_t waitingBoardings = a.waitingBoardings;
    std::int32_t boardingsInWaitingWindow = a.boardingsInWaitingWindow;
    double waitingTimeSum = a.waitingTimeSum;
    double allLoads = a.loadSum;
    for (const TripQuality::StopCounts &stop : v.counts) {
        if (Known(stop.boardings)) {
            const int b = stop.boardings;
            boardings += b;
            boardingsTotal += b;
            if (Known(stop.deviation)) {
                waitingBoardings += b;
                // Boardings count inside the waiting window from waitingLimitEarly before to
                // waitingLimitLate after the schedule, both limits inclusive.
                if (-p.waitingLimitEarly <= stop.deviation && stop.deviation <= p.waitingLimitLate)
                    boardingsInWaitingWindow += b;
                // A late vehicle makes each boarder wait its deviation; an early one beyond the
                // early limit costs each boarder the missed-vehicle penalty; an early departure
                // within the limit adds no waiting time.
                if (stop.deviation > 0)
                    waitingTimeSum += static_cast<double>(stop.deviation) * b;
                else if (stop.deviation < -p.waitingLimitEarly)
                    waitingTimeSum += static_cast<double>(p.missedVehiclePenalty) * b;
            }
        }
        if (Known(stop.load)) {
            const int load = stop.load;
            allLoads += load;
            loadSum += load;
            peakLoad = std::max(peakLoad, load);
            // Capacity is at least 1 in a checked definition; 0 has no ratio.
            const double ratio = capacity > 0 ? static_cast<double>(load) / capacity : 0.0;
            ratioSum += ratio;
            peakRatio = std::max(peakRatio, ratio);
            ++loads;
        }
    }
    a.boardingsTotal = boardingsTotal;
    a.waitingBoardings = waitingBoardings;
    a.boardingsInWaitingWindow = boardingsInWaitingWindow;
    a.waitingTimeSum = waitingTimeSum;
    a.loadSum = allLoads;
    a.loadSamples += loads;
    a.boardingSum += static_cast<double>(boardings);
    a.loadRatioSum += ratioSum;
    a.peakRatioSum += peakRatio;
    a.peakLoadSum += peakLoad;
    // The limits on the loads against the capacity, multiplied out: the
    // peak above it, the mean load ratio (over the stops whose load is
    // known) and the peak at or above their minimum percentages.
    if (capacity > 0) {
        if (peakLoad > capacity)
            ++a.overcrowdedTrips;
        // Example: capacity 80, four known loads summing to 100, minimum 30%: 10000 >= 30 x 80 x 4
        // = 9600, so the mean occupancy of 31.25% is enough.
        if (loads > 0 && 100 * loadSum >= std::int64_t{p.minimumAverageOccupancy} * capacity * loads)
            ++a.enoughAverageOccupancyTrips;
        // The peak test is inclusive, while overcrowding above counts only a peak strictly over
        // the capacity.
        if (std::int64_t{100} * peakLoad >= std::int64_t{p.minimumPeakOccupancy} * capacity)
            ++a.enoughPeakOccupancyTrips;
    } else if (p.minimumPeakOccupancy <= 0) {
        // Without a capacity every ratio is 0.
        ++a.enoughPeakOccupancyTrips;
        if (loads > 0 && p.minimumAverageOccupancy <= 0)
            ++a.enoughAverageOccupancyTrips;
    }
    // Boardings sum only the known counts; a trip with none known has 0 and meets only a minimum
    // of 0 or less.
    if (boardings >= p.minimumPassengers)
        ++a.enoughPassengerTrips;
}

} // namespace

ReportParameters ReportParametersFrom(const ReportDefinition &definition)
{
    // Every numeric setting is read as a whole number through IntSetting; the names are the
    // definition's keys.
    const auto i = [&definition](const char *name) { return definition.IntSetting(name); };
    ReportParameters p;
    p.tooEarly = i("TooEarly");
    p.tooLate = i("TooLate");
    p.maximumIrregularity = i("MaximumIrregularity");
    // Percentage settings become fractions: 25 gives 0.25.
    p.punctualityUniform = i("LinearPunctualityWeightUntil") * 0.01;
    p.irregularityUniform = i("LinearIrregularityWeightUntil") * 0.01;
    p.defaultCapacity = i("DefaultVehicleCapacity");
    p.minimumPassengers = i("PassengersMoved");
    p.minimumAverageOccupancy = i("AverageOccupancy");
    p.minimumPeakOccupancy = i("PeakOccupancy");
    p.minimumOperationalSpeed = i("MinimumOperationalSpeed");
    p.minimumPassingSpeed = i("MinimumPassingSpeed");
    p.minimumCompanySpeed = i("MinimumCompanySpeed");
    p.minimumRunningSpeed = i("MinimumRunningSpeed");
    p.maximumRelativeDelay = i("MaximumRelativeDelay");
    p.tolerance = i("RouteTimeDistribution");
    // The tolerance range is stored as its end: tolerance 60 and range 60 give an end of 120.
    p.toleranceEnd = i("RouteTimeDistribution") + i("RouteTimeDistributionRange");
    p.waitingLimitLate = i("MaxLateAtStop");
    p.waitingLimitEarly = i("MaxEarlyAtStop");
    p.missedVehiclePenalty = i("MissedVehiclePenaltyTime");
    p.intendedAttainability = i("IntendedAttainability");
    p.spreadAttainability = i("SpreadAttainability");
    p.reportName = definition.TextSetting("ReportName");
    p.concession = definition.TextSetting("Concession");
    // A blank name takes the one of the first collected day.
    const std::string &company = definition.TextSetting("CompanyName");
    // An empty name or one of blanks only is stored empty, which lets TakeCompanyName fill it from
    // the first day collected.
    p.companyName = company.find_first_not_of(' ') == std::string::npos ? std::string() : company;

    ReportWeights &w = p.weights;
    w.offeredAndMeasured = i("WeightOfferedAndMeasured");
    w.qualityOfServices = i("WeightQualityOfServices");
    w.qualityOfPlanning = i("WeightQualityOfPlanning");
    w.production = i("WeightProduction");
    w.comfort = i("WeightComfort");
    w.timeRecognized = i("WeightTimeRecognized");
    w.passengersCounted = i("WeightPassengersCounted");
    w.punctuality = i("WeightPunctuality");
    w.regularity = i("WeightRegularity");
    w.speed = i("WeightSpeed");
    w.delayTime = i("WeightDelayTime");
    w.operationalSpeed = i("WeightOperationalSpeed");
    w.passingSpeed = i("WeightPassingSpeed");
    w.companySpeed = i("WeightCompanySpeed");
    w.runningSpeed = i("WeightRunningSpeed");
    w.attainability = i("WeightAttainability");
    w.punctualityDeviationJumps = i("WeightPunctualityDeviationJumps");
    w.passengerTrips = i("WeightPassengerTrips");
    w.averageOccupancy = i("WeightAverageOccupancy");
    w.peakOccupancy = i("WeightPeakOccupancy");
    w.overCrowded = i("WeightOverCrowded");
    w.timeAtBoardingStop = i("WeightTimeAtBoardingStop");
    return p;
}

void InitReport(ReportEngine &engine, const ReportParameters &parameters)
{
    // Must run before the first trip of a definition: the accumulators start from zero, the
    // stop-weight cache is reset and the score table is built for these tolerances.
    engine.parameters = parameters;
    engine.accumulators = ReportAccumulators{};
    engine.weights = {};
    engine.distributionScores = DistributionScores(parameters);
}

void AddTripQuality(ReportEngine &engine, const TripQuality &values)
{
    const ReportParameters &p = engine.parameters;
    ReportAccumulators &a = engine.accumulators;
    // Every trip handed in counts as scheduled, so the scheduled count is the divisor of the
    // recognised and valid shares.
    ++a.scheduledTrips;
    if (!values.recognised)
        return;
    ++a.recognisedTrips;
    // A recognised trip with an impossible stop range adds nothing further, neither times nor
    // counts.
    if (values.nml < 0 || values.nmh < values.nml)
        return;
    // Times and passenger counts are judged independently; a trip may add to either, both or
    // neither.
    if (values.timesUsable) {
        ++a.timeValidTrips;
        AddStopTimes(engine, values);
        AddTripTimes(p, a, values);
    }
    if (values.passengersUsable)
        AddTripCounts(p, a, values);
}

namespace {

// A definition without a company name takes the one of the first collected day.
void TakeCompanyName(ReportEngine &engine, Qdb_handle day)
{
    ReportParameters &p = engine.parameters;
    // Only the first day with a name fills it; later days never overwrite the name once set.
    if (p.companyName.empty()) {
        const char *name = qdb_company_name(day);
        if (name)
            p.companyName = name;
    }
}

} // namespace

int AccumulateTripQuality(ReportEngine &engine, TripQualityReader &reader, Qdb_handle day, int trip, int fromStop,
                          int untilStop)
{
    TakeCompanyName(engine, day);
    // thread_local keeps one buffer per thread, reused from trip to trip, so concurrent callers
    // never share it.
    thread_local TripQuality values;
    reader.Read(day, trip, fromStop, untilStop, values);
    AddTripQuality(engine, values);
    // Every trip counts as one for the collector.
    return 1;
}

int CollectReport(const CollectInput &input, ReportEngine &engine, DaysUsed &summary, CollectProgress *progress,
                  int workers)
{
    TripQualityReader reader;
    TripQualityStage stage;
    TripQuality scratch;
    // The reader, stage and scratch buffer are created once per collection and captured by
    // reference for every trip.
    const CollectFunction callback = [&](int, Qdb_handle day, int trip, int from, int until) {
        TakeCompanyName(engine, day);
        AddTripQuality(engine, stage.Values(reader, day, trip, from, until, scratch));
        return 1;
    };
    // Days are grouped by date for this report; the number collected comes from CollectTrips.
    return CollectTrips(input, callback, summary, ReportRun(GROUP_BY_DATE, &stage, workers), progress);
}

CollectRun ReportRun(int grouping, CollectDayStage *stage, int workers)
{
    CollectRun run{COLLECT_UNRECOGNIZED, grouping, 1, 0};
    run.workers = workers;
    run.dayStage = stage;
    // Workers asked for by number read even small days ahead.
    run.workersOnSmallDays = workers > 0;
    return run;
}

// ---- Scores -------------------------------------------------------------------

namespace {

// A count that divides: at least 1.
double AtLeastOne(double count)
{
    // Any count of 0 or less becomes 1, so an empty sum divides to 0 instead of dividing by zero.
    return count > 0 ? count : 1;
}

// An item's fraction (0 .. 1) and whether any trip could be judged for it.
struct Judged {
    double fraction = 0;
    bool judged = true;
};

// A group of weighted members of which some may not be judged: each judged
// member carries its own weight times Share, so that the judged members
// carry the whole group's weight; Share is 1 when every member is judged.
struct Shares {
    double share = 1;
    bool judged = true; // the group: some judged member with weight, or every member judged

    Shares(std::initializer_list<std::pair<std::int32_t, bool>> members)
    {
        double total = 0;
        double judgedTotal = 0;
        bool all = true;
        for (const auto &[weight, isJudged] : members) {
            total += weight;
            if (isJudged)
                judgedTotal += weight;
            all = all && isJudged;
        }
        judged = all || judgedTotal > 0;
        // Example: members weighing 40, 30 and 30 with the last not judged: total 100, judged 70,
        // share 100 / 70 = 1.43, so 40 and 30 carry 57.1 and 42.9, together 100. With no judged
        // weight the share is 0 and the group is not judged unless every member was.
        share = all ? 1.0 : judgedTotal > 0 ? total / judgedTotal : 0.0;
    }
};

ReportItem Item(std::int32_t categoryWeight, std::int32_t itemWeight, const Judged &item, double share)
{
    // An item that could not be judged shows neither a score nor a limit and adds nothing to the
    // index.
    if (!item.judged)
        return {0, 0, false};
    // Both weights are percentages: category 20, item 50, fraction 0.8 and share 1 give a score of
    // 8 of a limit of 10.
    return {static_cast<float>(categoryWeight * itemWeight * 0.01 * item.fraction * share),
            static_cast<float>(categoryWeight * itemWeight * 0.01 * share)};
}

ReportItem SpeedItem(std::int32_t categoryWeight, std::int32_t speedWeight, std::int32_t kindWeight,
                     const Judged &kind, double share)
{
    if (!kind.judged)
        return {0, 0, false};
    // A speed item nests three percentages: category, the speed part within it, then the kind of
    // speed within that.
    return {static_cast<float>(categoryWeight * speedWeight * kindWeight * 0.01 * 0.01 * kind.fraction * share),
            static_cast<float>(categoryWeight * speedWeight * kindWeight * 0.01 * 0.01 * share)};
}

// The attainability item's fraction: 1 within the margin around the intended
// attainability, 0 beyond twice the margin, linear between; 0 without a trip
// to judge. In whole numbers: with n trips judged and k attainable, the
// distance of 100 k from intended x n against margin x n.
double AttainabilityFraction(const ReportParameters &p, const ReportAccumulators &a)
{
    if (a.attainabilityTrips == 0)
        return 0;
    const std::int64_t n = a.attainabilityTrips;
    // Example: intended 90%, margin 5%, 40 trips, 33 attainable: off = |3600 - 3300| = 300, margin
    // 200, excess 100, fraction 1 - 100 / 200 = 0.5.
    const std::int64_t off = std::abs(std::int64_t{p.intendedAttainability} * n - std::int64_t{100} * a.attainableTrips);
    const std::int64_t margin = std::int64_t{p.spreadAttainability} * n;
    const std::int64_t excess = std::max<std::int64_t>(off - margin, 0);
    // A margin of 0 leaves a hard test: only a hit exactly on the intended attainability scores 1.
    if (margin <= 0)
        return excess > 0 ? 0.0 : 1.0;
    return std::max(1 - static_cast<double>(excess) / static_cast<double>(margin), 0.0);
}

} // namespace

ReportScores ScoreReport(const ReportEngine &engine)
{
    const ReportParameters &p = engine.parameters;
    const ReportAccumulators &a = engine.accumulators;
    const ReportWeights &w = p.weights;
    const double s1 = AtLeastOne(a.scheduledTrips);
    const double q1 = AtLeastOne(a.passengerValidTrips);
    // Without a trip whose times (counts) may be used, their items score 0.
    const bool noTimes = a.timeValidTrips == 0;
    const bool noCounts = a.passengerValidTrips == 0;
    // An item is judged when it has something to divide by; with no usable times or counts at all
    // its items are judged anyway, so they score 0 against their full limit instead of passing
    // their weight on.
    const auto judged = [](double numerator, double judgedOver, bool scoredAnyway) {
        return Judged{numerator / AtLeastOne(judgedOver), scoredAnyway || judgedOver > 0};
    };

    // The two measured items and the three production items are always judged; their divisors are
    // at least 1.
    const Judged tripTimes{a.recognisedTrips / s1};
    const Judged passengerCounts{a.passengerValidTrips / s1};
    const Judged punctuality = judged(a.punctualWeight, a.punctualityWeightTotal, noTimes);
    const Judged regularity = judged(a.regularWeight, a.regularityWeightTotal, noTimes);
    const Judged operational = judged(a.operationalMinimumTrips, a.operationalSpeedTrips, noTimes);
    const Judged passing = judged(a.passingMinimumTrips, a.passingSpeedTrips, noTimes);
    const Judged company = judged(a.companyMinimumTrips, a.companySpeedTrips, noTimes);
    const Judged running = judged(a.runningMinimumTrips, a.runningSpeedTrips, noTimes);
    const Judged delay = judged(a.relativeDelayTrips, a.relativeDelayJudged, noTimes);
    const Judged attainability{AttainabilityFraction(p, a), noTimes || a.attainabilityTrips > 0};
    const Judged flatness = judged(a.distributionScoreSum, a.skewStops, noTimes);
    const Judged passengers{a.enoughPassengerTrips / q1};
    const Judged averageOccupancy{a.enoughAverageOccupancyTrips / q1};
    const Judged peakOccupancy{a.enoughPeakOccupancyTrips / q1};
    // Overcrowding scores the share of trips not overcrowded, and 0 when no trip had usable
    // counts.
    const Judged overcrowding{noCounts ? 0.0 : 1 - a.overcrowdedTrips / q1};
    const Judged waiting = judged(a.boardingsInWaitingWindow, a.waitingBoardings, noCounts);

    const Shares speed{{w.operationalSpeed, operational.judged},
                       {w.passingSpeed, passing.judged},
                       {w.companySpeed, company.judged},
                       {w.runningSpeed, running.judged}};
    // The item groups follow the category order; a speed group counts as judged through
    // speed.judged, which in turn depends on its four kinds.
    const std::array<Shares, REPORT_CATEGORIES> items{{
        {{w.timeRecognized, true}, {w.passengersCounted, true}},
        {{w.punctuality, punctuality.judged},
         {w.regularity, regularity.judged},
         {w.speed, speed.judged},
         {w.delayTime, delay.judged}},
        {{w.attainability, attainability.judged}, {w.punctualityDeviationJumps, flatness.judged}},
        {{w.passengerTrips, true}, {w.averageOccupancy, true}, {w.peakOccupancy, true}},
        {{w.overCrowded, true}, {w.timeAtBoardingStop, waiting.judged}},
    }};
    const std::array<std::int32_t, REPORT_CATEGORIES> weights{w.offeredAndMeasured, w.qualityOfServices,
                                                              w.qualityOfPlanning, w.production, w.comfort};
    // Categories share weight the same way as items: a category with no judged item passes its
    // weight to the judged categories.
    const Shares categories{{weights[0], items[0].judged},
                            {weights[1], items[1].judged},
                            {weights[2], items[2].judged},
                            {weights[3], items[3].judged},
                            {weights[4], items[4].judged}};
    // The share of an item of category c.
    const auto share = [&](int c) { return categories.share * items[static_cast<std::size_t>(c)].share; };

    ReportScores r;
    const double measured = share(CATEGORY_SERVICES_MEASURED);
    r.tripTimes = Item(w.offeredAndMeasured, w.timeRecognized, tripTimes, measured);
    r.passengerCounts = Item(w.offeredAndMeasured, w.passengersCounted, passengerCounts, measured);

    const double services = share(CATEGORY_QUALITY_OF_SERVICES);
    const double speeds = services * speed.share;
    r.punctuality = Item(w.qualityOfServices, w.punctuality, punctuality, services);
    r.regularity = Item(w.qualityOfServices, w.regularity, regularity, services);
    r.operationalSpeed = SpeedItem(w.qualityOfServices, w.speed, w.operationalSpeed, operational, speeds);
    r.passingSpeed = SpeedItem(w.qualityOfServices, w.speed, w.passingSpeed, passing, speeds);
    r.companySpeed = SpeedItem(w.qualityOfServices, w.speed, w.companySpeed, company, speeds);
    r.runningSpeed = SpeedItem(w.qualityOfServices, w.speed, w.runningSpeed, running, speeds);
    r.delayTime = Item(w.qualityOfServices, w.delayTime, delay, services);

    const double planning = share(CATEGORY_QUALITY_OF_PLANNING);
    r.attainability = Item(w.qualityOfPlanning, w.attainability, attainability, planning);
    // The attainability score is kept at 0 or above.
    r.attainability.contribution = std::max(r.attainability.contribution, 0.0f);
    r.flatness = Item(w.qualityOfPlanning, w.punctualityDeviationJumps, flatness, planning);

    const double quantity = share(CATEGORY_QUANTITY);
    r.passengers = Item(w.production, w.passengerTrips, passengers, quantity);
    r.averageOccupancy = Item(w.production, w.averageOccupancy, averageOccupancy, quantity);
    r.peakOccupancy = Item(w.production, w.peakOccupancy, peakOccupancy, quantity);

    const double comfort = share(CATEGORY_COMFORT);
    r.overcrowding = Item(w.comfort, w.overCrowded, overcrowding, comfort);
    r.waiting = Item(w.comfort, w.timeAtBoardingStop, waiting, comfort);

    const std::array<std::vector<const ReportItem *>, REPORT_CATEGORIES> members{{
        {&r.tripTimes, &r.passengerCounts},
        {&r.punctuality, &r.regularity, &r.operationalSpeed, &r.passingSpeed, &r.companySpeed, &r.runningSpeed,
         &r.delayTime},
        {&r.attainability, &r.flatness},
        {&r.passengers, &r.averageOccupancy, &r.peakOccupancy},
        {&r.overcrowding, &r.waiting},
    }};
    for (std::size_t c = 0; c < REPORT_CATEGORIES; ++c) {
        float sum = 0;
        for (const ReportItem *item : members[c])
            sum += item->contribution;
        // The index sums every item's score; when each weight group totals 100 the limits also
        // total 100.
        r.index += sum;
        r.categoryJudged[c] = items[c].judged;
        // The category's weight with what it took of the others'.
        const float weight = static_cast<float>(weights[c] * categories.share);
        // A category that is unjudged, scored 0 or weighted 0 keeps its value as ScoreReport's
        // result started it, without this division.
        if (items[c].judged && sum != 0 && weight != 0)
            r.category[c] = 100.0f / weight * sum;
    }
    return r;
}

// ---- The report's text ------------------------------------------------------------

std::string FmtFloat(double value, int width, int decimals)
{
    // More than 19 decimals is cut to 19 and a negative count to 0, so the buffer always holds the
    // text.
    decimals = std::clamp(decimals, 0, 19);
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string result = text;
    const int length = static_cast<int>(result.size());
    if (length < width)
        result.insert(0, static_cast<std::size_t>(2 * (width - length)), ' ');
    return result;
}

namespace {

// A value whose divisor may be 0: "-" then, padded as a number would be.
std::string Fmt(std::optional<double> value, int width, int decimals)
{
    if (!value)
        return std::string(static_cast<std::size_t>(2 * std::max(width - 1, 0)), ' ') + "-";
    return FmtFloat(*value, width, decimals);
}

std::string F(std::optional<double> value)
{
    return Fmt(value, 5, 1);
}

std::string F0(std::optional<double> value)
{
    return Fmt(value, 5, 0);
}

std::optional<double> Ratio(double numerator, double denominator)
{
    // Only a divisor of exactly 0 gives no value; the line shows "-" instead of a number.
    if (denominator == 0)
        return std::nullopt;
    return numerator / denominator;
}

std::string Scored(const ReportItem &item)
{
    // An unjudged item shows a dash both as its score and as its limit, in the same two
    // tab-separated fields.
    if (!item.judged)
        return "\t" + F(std::nullopt) + "\t" + F(std::nullopt);
    return "\t" + F(item.contribution) + "\t" + F(item.limit);
}

std::string WithoutLeadingUnderscores(const std::string &code)
{
    const std::size_t first = code.find_first_not_of('_');
    // A code made of underscores only, or empty, gives an empty string.
    return first == std::string::npos ? std::string() : code.substr(first);
}

} // namespace

std::string TabSeparatedLine(const std::string &line)
{
    const std::size_t first = line.find('\t');
    // A line without a tab, or ending in its first tab, stays as it is.
    if (first == std::string::npos || first + 1 >= line.size())
        return line;
    const unsigned char behind = static_cast<unsigned char>(line[first + 1]);
    // When the first tab is followed by a printable ASCII character, the label starts one tab in;
    // any other character, such as a second tab, leaves the line unchanged.
    if (behind < 32 || behind > 126)
        return line;
    const std::size_t second = line.find('\t', first + 1);
    if (second == std::string::npos)
        return line;
    std::string result = line;
    // Example: "\tRegularity (weighted)\t\t 95.0" gets a tab inserted after "(weighted)\t", moving
    // every value one column right; "\t\tScheduled trips per day:\t 12.0" is not touched.
    result.insert(second + 1, "\t");
    return result;
}

ReportText WriteReport(const ReportEngine &engine, const DaysUsed &days, const ReportHeading &heading)
{
    const ReportParameters &p = engine.parameters;
    const ReportAccumulators &a = engine.accumulators;
    // The scores are computed afresh from the accumulators each time the text is written.
    const ReportScores scores = ScoreReport(engine);
    const double s1 = AtLeastOne(a.scheduledTrips);
    const double r1 = AtLeastOne(a.recognisedTrips);
    const double q1 = AtLeastOne(a.passengerValidTrips);
    const double l1 = AtLeastOne(a.loadSamples);
    // d is the number of days collected; every per-day figure divides by it and shows "-" when it
    // is 0.
    const double d = days.da_DayCount;
    // r is the share of scheduled trips that were recognised, used to scale counts of recognised
    // trips up to all scheduled trips.
    const double r = a.recognisedTrips / s1;
    const double pf = a.passengerValidTrips / s1;
    const int firstStopDepartures = a.onTimeDepartures + a.earlyDepartures + a.lateDepartures;

    ReportText text;
    text.index = scores.index;
    std::vector<std::string> &lines = text.lines;
    const auto category = [&](int c) {
        const auto at = static_cast<std::size_t>(c);
        return scores.categoryJudged[at] ? F(scores.category[at]) + "%" : F(std::nullopt);
    };

    // The report's name and the concession are written only when set; the company always is, empty
    // or not.
    if (!p.reportName.empty()) {
        lines.push_back("Report:\t" + p.reportName);
        lines.emplace_back();
    }
    if (!p.concession.empty())
        lines.push_back("Concession giver:\t" + p.concession);
    lines.push_back("Transit company:\t" + p.companyName);
    lines.emplace_back();
    lines.push_back("Line:\t" + WithoutLeadingUnderscores(heading.lineCode));
    lines.push_back("Route:\t" + WithoutLeadingUnderscores(heading.routeCode));
    // A date of 0 or below shows as "-".
    const auto date = [](std::int32_t yyyymmdd) { return yyyymmdd > 0 ? IntToDate(DATE_AS_YYYYMMDD, yyyymmdd) : "-"; };
    lines.push_back("Period:\t" + date(days.da_FirstDate) + " - " + date(days.da_LastDate));
    std::string dayCounts = "Number of days:\t" + std::to_string(days.da_DayCount);
    // The seven counts are taken in order from da_DayCounts, index 0 as Monday through 6 as
    // Sunday.
    static const char *const weekdays[7] = {" (Mon: ", " Tue: ", " Wed: ", " Thu: ", " Fri: ", " Sat: ", " Sun: "};
    for (std::size_t i = 0; i < 7; ++i)
        dayCounts += weekdays[i] + std::to_string(days.da_DayCounts[i]);
    lines.push_back(dayCounts + ")");
    lines.push_back("Times:\t" + IntToTime(TIME_AS_HHMM, heading.earliestDeparture) + " - " +
                    IntToTime(TIME_AS_HHMM, heading.latestDeparture) + "\t\t\t score\t limit");
    lines.push_back("Performance index\t\t\t\t\t" + F(scores.index) + "\t" + F(100));
    lines.emplace_back();

    lines.push_back("Services measured");
    lines.push_back(category(CATEGORY_SERVICES_MEASURED) + "\t\t\t#/day\t    %\t score\t limit");
    lines.push_back("\t\tScheduled trips per day:\t" + F(Ratio(s1, d)));
    lines.push_back("\t\tRecognized trips per day:\t" + F(Ratio(r1, d)) + "\t" + F(100 * r1 / s1));
    lines.push_back("\t\tValid trip time data per day:\t" + F(Ratio(a.timeValidTrips, d)) + "\t" + F(100 * r) +
                    Scored(scores.tripTimes));
    lines.push_back("\t\tValid passenger data per day:\t" + F(Ratio(a.passengerValidTrips, d)) + "\t" + F(100 * pf) +
                    Scored(scores.passengerCounts));
    lines.emplace_back();

    lines.push_back("Quality of services");
    lines.push_back(category(CATEGORY_QUALITY_OF_SERVICES) + "\tPunctuality\t#/day\t    %\t score\t limit");
    const auto firstStop = [&](const char *name, int count) {
        // Per day over all scheduled trips: the count of the recognised ones scaled by r.
        const std::optional<double> perRecognised = Ratio(count, r);
        lines.push_back(std::string("\t\t") + name + " departures at initial stop:\t" +
                        F(perRecognised ? Ratio(*perRecognised, d) : std::nullopt) + "\t" +
                        F(Ratio(100.0 * count, firstStopDepartures)));
    };
    firstStop("On time", a.onTimeDepartures);
    firstStop("Early", a.earlyDepartures);
    firstStop("Late", a.lateDepartures);
    lines.push_back("\t\tWeighted punctuality\t\t" + F(Ratio(100 * a.punctualWeight, a.punctualityWeightTotal)) +
                    Scored(scores.punctuality));
    lines.push_back("\tRegularity (weighted)\t\t" + F(Ratio(100 * a.regularWeight, a.regularityWeightTotal)) +
                    Scored(scores.regularity));
    lines.push_back("\tSpeed\tkm/h\t     %\t score\t limit");
    // Each speed over the trips that have it.
    const auto speed = [&](const char *name, double sum, int trips, int atMinimum, const ReportItem &item) {
        // The mean of the trips' speeds in m/s, times 3.6 for km/h, and the share of those trips
        // meeting the minimum.
        lines.push_back(std::string("\t\t") + name + " speed:\t" + F(Ratio(3.6 * sum, trips)) + "\t" +
                        F(Ratio(100.0 * atMinimum, trips)) + Scored(item));
    };
    speed("Operational", a.operationalSpeedSum, a.operationalSpeedTrips, a.operationalMinimumTrips,
          scores.operationalSpeed);
    speed("Passing", a.passingSpeedSum, a.passingSpeedTrips, a.passingMinimumTrips, scores.passingSpeed);
    speed("Company", a.companySpeedSum, a.companySpeedTrips, a.companyMinimumTrips, scores.companySpeed);
    speed("Running", a.runningSpeedSum, a.runningSpeedTrips, a.runningMinimumTrips, scores.runningSpeed);
    lines.push_back("\tDelay time\t    s\tmm:ss");
    // Rounded to the nearest second, halves up: floor(x + 0.5), which
    // takes -19.7 to -20 where truncating x + 0.5 would give -19.
    if (a.delayTrips > 0) {
        const int meanDelay = static_cast<int>(std::floor(a.delaySum / a.delayTrips + 0.5));
        lines.push_back("\t\tMean delay per trip:\t" + F0(meanDelay) + "\t " + IntToTime(TIME_AS_MMSS, meanDelay));
    } else {
        lines.push_back("\t\tMean delay per trip:\t" + F0(std::nullopt) + "\t -");
    }
    lines.push_back("\t\t\t\t    %\t score\t limit");
    lines.push_back("\t\tRelative delay <= " + FmtFloat(p.maximumRelativeDelay, 3, 0) + "%\t\t" +
                    F(Ratio(100.0 * a.relativeDelayTrips, a.relativeDelayJudged)) + Scored(scores.delayTime));
    lines.emplace_back();

    lines.push_back("Quality of planning");
    lines.push_back(category(CATEGORY_QUALITY_OF_PLANNING) + "\tAttainability\t#/day\t    %\t score\t limit");
    const std::optional<double> attainable = Ratio(a.attainableTrips, a.attainabilityTrips);
    // The attainable share is applied to all scheduled trips before dividing by the days.
    lines.push_back("\t\tAttainable trips per day:\t" + F(attainable ? Ratio(*attainable * s1, d) : std::nullopt) +
                    "\t" + F(attainable ? std::optional<double>(100 * *attainable) : std::nullopt) +
                    Scored(scores.attainability));
    // With no steps the divisor becomes 1 and the line shows 0.
    lines.push_back("\t\tFlatness of punctuality deviation:\t\t" + F(100 * a.flatSteps / AtLeastOne(a.steps)));
    lines.push_back("\tDistribution of time\t     s");
    lines.push_back("\t\tMean absolute punctuality deviation:\t" +
                    F0(a.absoluteDeviationSum / AtLeastOne(a.deviationStops)));
    lines.push_back("\t\tMean abs. skewed punc. deviation:\t" + F0(Ratio(a.absoluteSkewedDeviationSum, a.skewStops)) +
                    "\t" + F(Ratio(100 * a.distributionScoreSum, a.skewStops)) + Scored(scores.flatness));
    lines.emplace_back();

    lines.push_back("Quantity");
    lines.push_back(category(CATEGORY_QUANTITY) + "\tPassengers\t#/trip\t     %\t score\t limit");
    lines.push_back("\t\tUnlinked trips per trip\t" + F(a.boardingSum / q1));
    lines.push_back("\t\tTrips with >= " + std::to_string(p.minimumPassengers) + " unlinked trips\t\t" +
                    F(100 * a.enoughPassengerTrips / q1) + Scored(scores.passengers));
    lines.push_back("\tLoad             \t     #\t    %\t score\t limit");
    lines.push_back("\t\tMean load\t" + F(a.loadSum / l1) + "\t" + F(100 * a.loadRatioSum / l1));
    const auto percentOfTrips = [&](std::int32_t trips) {
        // The percentage is taken in whole numbers and truncated: 2 of 3 trips shows 66, not 66.7.
        return static_cast<double>(static_cast<std::int64_t>(trips) * 100 / static_cast<std::int64_t>(q1));
    };
    lines.push_back("\t\tMean load >= " + std::to_string(p.minimumAverageOccupancy) + "%\t\t" +
                    F(percentOfTrips(a.enoughAverageOccupancyTrips)) + Scored(scores.averageOccupancy));
    lines.push_back("\t\tMean peak load\t" + F(a.peakLoadSum / q1) + "\t" + F(100 * a.peakRatioSum / q1));
    lines.push_back("\t\tMean peak load >= " + std::to_string(p.minimumPeakOccupancy) + "%\t\t" +
                    F(percentOfTrips(a.enoughPeakOccupancyTrips)) + Scored(scores.peakOccupancy));
    lines.emplace_back();

    lines.push_back("Comfort");
    lines.push_back(category(CATEGORY_COMFORT) + "\tOverload\t#/day\t    %\t score\t limit");
    // The share of overcrowded trips among those with counts, scaled to all scheduled trips per
    // day.
    lines.push_back("\t\tOverloaded trips per day\t" + F(Ratio(a.overcrowdedTrips / q1 * s1, d)) + "\t" +
                    F(100 * a.overcrowdedTrips / q1) + Scored(scores.overcrowding));
    lines.push_back("\tPassenger waiting time at stops\t    s\t     %\t score\t limit");
    lines.push_back("\t\tMean waiting time to board\t" + F0(Ratio(a.waitingTimeSum, a.waitingBoardings)));
    // The window is written as in AddTripCounts: from waitingLimitEarly seconds early to
    // waitingLimitLate seconds late, both included.
    lines.push_back("\t\tDeparture >= -" + std::to_string(p.waitingLimitEarly) + "s and <= " +
                    std::to_string(p.waitingLimitLate) + "s\t\t" +
                    F(Ratio(100.0 * a.boardingsInWaitingWindow, a.waitingBoardings)) + Scored(scores.waiting));
    return text;
}
