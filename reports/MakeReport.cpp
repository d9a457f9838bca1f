#include "reports/MakeReport.h"

#include "analysis/StretchTime.h"
#include "app/TimeText.h"
#include "graphs/IntervalTime.h"
#include "graphs/Statistics.h"
#include "reports/ReportDefinition.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::optional<int> Difference(std::optional<int> a, std::optional<int> b)
{
    if (!a || !b)
        return std::nullopt;
    return *a - *b;
}

// A stop's weight: 1 over the uniform fraction of the trip, then falling
// linearly towards the last stop.
double StopWeight(int stop, int nml, int nmh, double uniform)
{
    double weight = static_cast<double>(nmh + 1 - stop) / (nmh + 1 - nml);
    if (weight > 1 - uniform)
        weight = 1 - uniform;
    if (uniform == 1)
        weight = 1;
    return weight;
}

// A skew's score: 1 up to the tolerance, 0 from its end on, linear between.
// Without a width the tolerance alone divides.
double DistributionScore(double skew, std::int32_t tolerance, std::int32_t toleranceEnd)
{
    if (tolerance == toleranceEnd)
        return skew <= tolerance ? 1.0 : 0.0;
    const double q = (skew - toleranceEnd) / static_cast<double>(tolerance - toleranceEnd);
    return std::clamp(q, 0.0, 1.0);
}

void AccumulateTimes(const ReportParameters &p, ReportAccumulators &a, Qdb_handle day, int trip, int from,
                     int until, int nml, int nmh)
{
    const auto mla = [&](int s) { return KnownValue(qdb_stop_mla(day, trip, s)); };
    const auto mlt = [&](int s) { return KnownValue(qdb_stop_mlt(day, trip, s)); };
    const auto maa = [&](int s) { return KnownValue(qdb_stop_maa(day, trip, s)); };
    const auto mat = [&](int s) { return KnownValue(qdb_stop_mat(day, trip, s)); };

    const std::optional<int> d1 = Difference(mla(nml), mlt(nml));
    const std::optional<int> d2 = Difference(maa(nmh), mat(nmh));
    for (int s = from; s < until; ++s) {
        if (s < nml)
            continue;
        if (s > nmh)
            break;
        const double wp = StopWeight(s, nml, nmh, p.punctualityUniform);
        const double wr = StopWeight(s, nml, nmh, p.irregularityUniform);
        const std::optional<int> d = Difference(mla(s), mlt(s));
        if (d) {
            if (s == nml) {
                if (*d > p.tooLate)
                    ++a.lateDepartures;
                else if (*d >= -p.tooEarly)
                    ++a.onTimeDepartures;
                else
                    ++a.earlyDepartures;
            }
            if (-p.tooEarly < *d && *d <= p.tooLate)
                a.punctualWeight += wp;
            a.punctualityWeightTotal += wp;

            const std::optional<int> next =
                s + 1 == until ? Difference(maa(s + 1), mat(s + 1)) : Difference(mla(s + 1), mlt(s + 1));
            if (next) {
                if (std::abs(*next - *d) <= p.jumpLimit)
                    ++a.flatSteps;
                ++a.steps;
            }

            a.absoluteDeviationSum += std::abs(*d);
            ++a.deviationStops;
            if (d1 && d2) {
                // A trip of one stop has no course: its first deviation holds.
                const int e = nmh == nml ? *d1
                                         : static_cast<int>(*d1 + static_cast<double>(*d2 - *d1) * (s - nml) /
                                                                      (nmh - nml));
                const int k = std::abs(*d - e);
                a.absoluteSkewedDeviationSum += k;
                a.distributionScoreSum += DistributionScore(k, p.tolerance, p.toleranceEnd);
                ++a.skewStops;
            }
        }

        // The headway to the trip before in the timetable among those that
        // serve s and s + 1; none, or a scheduled headway that is not above
        // 0, leaves the stop out.
        if (d) {
            int scheduled = -1;
            int previous = -1;
            const int actual = IntervalTime(day, trip, QDB_MODULE, s, s, s + 1, &scheduled, &previous, false, true);
            if (previous >= 0 && scheduled > 0) {
                const double irregularity = std::abs(actual - scheduled) * 100.0 / scheduled;
                if (irregularity <= p.maximumIrregularity)
                    a.regularWeight += wr;
                a.regularityWeightTotal += wr;
            }
        }
    }
}

void AccumulateSpeeds(const ReportParameters &p, ReportAccumulators &a, Qdb_handle day, int trip, int nml, int nmh)
{
    const std::optional<int> first = KnownValue(qdb_module_distance(day, nml));
    const std::optional<int> last = KnownValue(qdb_module_distance(day, nmh));
    const std::optional<int> operational = OperationalSpeedTime(day, trip, nml, nmh, nmh, QDB_MODULE);
    const std::optional<int> passing = PassingSpeedTime(day, trip, nml, nmh, nmh, QDB_MODULE);
    const std::optional<int> company = CompanySpeedTime(day, trip, nml, nmh, nmh, QDB_MODULE);
    const std::optional<int> running = RunningSpeedTime(day, trip, nml, nmh, nmh, QDB_MODULE);
    if (!first || !last || !operational || !passing || !company || !running || *operational < 1 || *passing < 1 ||
        *company < 1 || *running < 1)
        return;
    const double distance = *last - *first; // metres
    const auto add = [&](int seconds, double &sum, float minimum, std::int32_t &count) {
        sum += distance / seconds;
        if (3.6 * distance / seconds >= minimum)
            ++count;
    };
    add(*operational, a.operationalSpeedSum, p.minimumOperationalSpeed, a.operationalSpeedTrips);
    add(*passing, a.passingSpeedSum, p.minimumPassingSpeed, a.passingSpeedTrips);
    add(*company, a.companySpeedSum, p.minimumCompanySpeed, a.companySpeedTrips);
    add(*running, a.runningSpeedSum, p.minimumRunningSpeed, a.runningSpeedTrips);
    const int delay = *operational - *running;
    a.delaySum += delay;
    // Without a scheduled time the delay cannot be within its share of it.
    const std::optional<int> scheduled =
        Difference(KnownValue(qdb_stop_mat(day, trip, nmh)), KnownValue(qdb_stop_mlt(day, trip, nml)));
    if (scheduled && delay < *scheduled * static_cast<double>(p.relativeDelay))
        ++a.relativeDelayTrips;
    ++a.speedTrips;
}

void AccumulateAttainability(ReportAccumulators &a, Qdb_handle day, int trip, int nml, int nmh)
{
    std::optional<int> control = KnownValue(qdb_stop_tcma(day, trip, nmh));
    for (int s = nml + 1; s < nmh && control; ++s) {
        const std::optional<int> tcsa = KnownValue(qdb_stop_tcsa(day, trip, s));
        const std::optional<int> tcma = KnownValue(qdb_stop_tcma(day, trip, s));
        control = tcsa && tcma ? std::optional<int>(*control + *tcsa + *tcma) : std::nullopt;
    }
    const std::optional<int> actual =
        Difference(KnownValue(qdb_stop_maa(day, trip, nmh)), KnownValue(qdb_stop_mla(day, trip, nml)));
    const std::optional<int> scheduled =
        Difference(KnownValue(qdb_stop_mat(day, trip, nmh)), KnownValue(qdb_stop_mlt(day, trip, nml)));
    if (!control || !actual || !scheduled)
        return;
    ++a.attainabilityTrips;
    if (*actual - *control < *scheduled)
        ++a.attainableTrips;
}

void AccumulatePassengers(const ReportParameters &p, ReportAccumulators &a, Qdb_handle day, int trip, int nml,
                          int nmh)
{
    const int maximumLoad = qdb_trip_vehicle_max_load(day, trip);
    const int capacity = maximumLoad > 0 ? maximumLoad : p.defaultCapacity;
    ++a.passengerValidTrips;
    int boardings = 0;
    int peakLoad = 0;
    double peakRatio = 0;
    double ratioSum = 0;
    int loads = 0;
    for (int s = nml; s < nmh; ++s) {
        const std::optional<int> b = KnownValue(qdb_stop_npba(day, trip, s, 1));
        if (b) {
            boardings += *b;
            a.boardingsTotal += *b;
            const std::optional<int> mla = KnownValue(qdb_stop_mla(day, trip, s));
            const std::optional<int> mlt = KnownValue(qdb_stop_mlt(day, trip, s));
            if (mla && mlt) {
                a.waitingBoardings += *b;
                if (*mlt - p.waitingLimitEarly <= *mla && *mla <= *mlt + p.waitingLimitLate)
                    a.boardingsInWaitingWindow += *b;
                if (*mla > *mlt)
                    a.waitingTimeSum += static_cast<double>(*mla - *mlt) * *b;
                else if (*mla < *mlt - p.waitingLimitEarly)
                    a.waitingTimeSum += static_cast<double>(p.missedVehiclePenalty) * *b;
            }
        }
        const std::optional<int> load = KnownValue(qdb_stop_npa(day, trip, s + 1, 1));
        if (load) {
            a.loadSum += *load;
            peakLoad = std::max(peakLoad, *load);
            // Capacity is at least 1 in a checked definition; 0 has no ratio.
            const double ratio = capacity > 0 ? static_cast<double>(*load) / capacity : 0.0;
            ratioSum += ratio;
            peakRatio = std::max(peakRatio, ratio);
            ++a.loadSamples;
            ++loads;
        }
    }
    a.boardingSum += boardings;
    a.loadRatioSum += ratioSum;
    a.peakRatioSum += peakRatio;
    a.peakLoadSum += peakLoad;
    if (peakRatio > 1)
        ++a.overcrowdedTrips;
    if (boardings >= p.minimumPassengers)
        ++a.enoughPassengerTrips;
    // The mean over the stops whose load is known; a trip without one has none.
    if (loads > 0 && 100 * ratioSum / loads >= p.minimumAverageOccupancy)
        ++a.enoughAverageOccupancyTrips;
    if (peakRatio >= p.minimumPeakOccupancy * 0.01)
        ++a.enoughPeakOccupancyTrips;
}

} // namespace

ReportParameters ReportParametersFrom(const ReportDefinition &definition)
{
    const auto i = [&definition](const char *name) { return definition.IntSetting(name); };
    ReportParameters p;
    p.tooEarly = i("TooEarly");
    p.tooLate = i("TooLate");
    p.maximumIrregularity = i("MaximumIrregularity");
    p.punctualityUniform = i("LinearPunctualityWeightUntil") * 0.01;
    p.irregularityUniform = i("LinearIrregularityWeightUntil") * 0.01;
    p.defaultCapacity = i("DefaultVehicleCapacity");
    p.minimumPassengers = i("PassengersMoved");
    p.minimumAverageOccupancy = i("AverageOccupancy");
    p.minimumPeakOccupancy = i("PeakOccupancy");
    p.minimumOperationalSpeed = static_cast<float>(i("MinimumOperationalSpeed"));
    p.minimumPassingSpeed = static_cast<float>(i("MinimumPassingSpeed"));
    p.minimumCompanySpeed = static_cast<float>(i("MinimumCompanySpeed"));
    p.minimumRunningSpeed = static_cast<float>(i("MinimumRunningSpeed"));
    p.relativeDelay = static_cast<float>(i("MaximumRelativeDelay") * 0.01);
    p.tolerance = i("RouteTimeDistribution");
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
    engine.parameters = parameters;
    engine.accumulators = ReportAccumulators{};
}

int AccumulateTripQuality(ReportEngine &engine, Qdb_handle day, int trip, int fromStop, int untilStop)
{
    ReportParameters &p = engine.parameters;
    ReportAccumulators &a = engine.accumulators;
    if (p.companyName.empty()) {
        const char *name = qdb_company_name(day);
        if (name)
            p.companyName = name;
    }
    ++a.scheduledTrips;
    if (qdb_trip_flag(day, trip, QDB_TRIP_IS_RECOGNIZED) != 1)
        return 1;
    ++a.recognisedTrips;
    const int nml = qdb_trip_nml(day, trip);
    const int nmh = qdb_trip_nmh(day, trip);
    if (nml < 0 || nmh < nml)
        return 1;
    if (qdb_trip_flag(day, trip, QDB_DONT_USE_TIMES) == 0) {
        ++a.timeValidTrips;
        AccumulateTimes(p, a, day, trip, fromStop, untilStop, nml, nmh);
        AccumulateSpeeds(p, a, day, trip, nml, nmh);
        AccumulateAttainability(a, day, trip, nml, nmh);
    }
    if (qdb_trip_flag(day, trip, QDB_VEHICLE_COUNTED_PASSENGERS) == 1 &&
        qdb_trip_flag(day, trip, QDB_DONT_USE_PASSENGERS) == 0)
        AccumulatePassengers(p, a, day, trip, nml, nmh);
    return 1;
}

int CollectReport(const CollectInput &input, ReportEngine &engine, DaysUsed &summary, CollectProgress *progress)
{
    const CollectFunction callback = [&engine](int, Qdb_handle day, int trip, int from, int until) {
        return AccumulateTripQuality(engine, day, trip, from, until);
    };
    return CollectTrips(input, callback, summary, CollectRun{COLLECT_UNRECOGNIZED, GROUP_BY_DATE, 1, 0}, progress);
}

// ---- Scores -------------------------------------------------------------------

namespace {

// A count that divides: at least 1.
double AtLeastOne(double count)
{
    return count > 0 ? count : 1;
}

ReportItem Item(std::int32_t categoryWeight, std::int32_t itemWeight, double fraction)
{
    return {static_cast<float>(categoryWeight * itemWeight * 0.01 * fraction),
            static_cast<float>(categoryWeight * itemWeight * 0.01)};
}

ReportItem SpeedItem(std::int32_t categoryWeight, std::int32_t speedWeight, std::int32_t kindWeight, double fraction)
{
    return {static_cast<float>(categoryWeight * speedWeight * kindWeight * 0.01 * 0.01 * fraction),
            static_cast<float>(categoryWeight * speedWeight * kindWeight * 0.01 * 0.01)};
}

// The attainability item's fraction: 1 within the margin around the intended
// attainability, 0 beyond twice the margin, linear between; 0 without a trip
// to judge.
double AttainabilityFraction(const ReportParameters &p, const ReportAccumulators &a)
{
    if (a.attainabilityTrips == 0)
        return 0;
    const double observed = static_cast<double>(a.attainableTrips) / a.attainabilityTrips;
    const double spread = p.spreadAttainability * 0.01;
    const double excess = std::max(std::abs(p.intendedAttainability * 0.01 - observed) - spread, 0.0);
    if (spread <= 0)
        return excess > 0 ? 0.0 : 1.0;
    return std::max(1 - excess / spread, 0.0);
}

} // namespace

ReportScores ScoreReport(const ReportEngine &engine)
{
    const ReportParameters &p = engine.parameters;
    const ReportAccumulators &a = engine.accumulators;
    const ReportWeights &w = p.weights;
    const double s1 = AtLeastOne(a.scheduledTrips);
    const double v1 = AtLeastOne(a.speedTrips);
    const double q1 = AtLeastOne(a.passengerValidTrips);

    ReportScores r;
    r.tripTimes = Item(w.offeredAndMeasured, w.timeRecognized, a.recognisedTrips / s1);
    r.passengerCounts = Item(w.offeredAndMeasured, w.passengersCounted, a.passengerValidTrips / s1);

    r.punctuality = Item(w.qualityOfServices, w.punctuality, a.punctualWeight / AtLeastOne(a.punctualityWeightTotal));
    r.regularity = Item(w.qualityOfServices, w.regularity, a.regularWeight / AtLeastOne(a.regularityWeightTotal));
    r.operationalSpeed = SpeedItem(w.qualityOfServices, w.speed, w.operationalSpeed, a.operationalSpeedTrips / v1);
    r.passingSpeed = SpeedItem(w.qualityOfServices, w.speed, w.passingSpeed, a.passingSpeedTrips / v1);
    r.companySpeed = SpeedItem(w.qualityOfServices, w.speed, w.companySpeed, a.companySpeedTrips / v1);
    r.runningSpeed = SpeedItem(w.qualityOfServices, w.speed, w.runningSpeed, a.runningSpeedTrips / v1);
    r.delayTime = Item(w.qualityOfServices, w.delayTime, a.relativeDelayTrips / v1);

    r.attainability = Item(w.qualityOfPlanning, w.attainability, AttainabilityFraction(p, a));
    r.attainability.contribution = std::max(r.attainability.contribution, 0.0f);
    r.flatness = Item(w.qualityOfPlanning, w.punctualityDeviationJumps, a.distributionScoreSum / AtLeastOne(a.skewStops));

    r.passengers = Item(w.production, w.passengerTrips, a.enoughPassengerTrips / q1);
    r.averageOccupancy = Item(w.production, w.averageOccupancy, a.enoughAverageOccupancyTrips / q1);
    r.peakOccupancy = Item(w.production, w.peakOccupancy, a.enoughPeakOccupancyTrips / q1);

    r.overcrowding = Item(w.comfort, w.overCrowded, a.passengerValidTrips > 0 ? 1 - a.overcrowdedTrips / q1 : 0.0);
    r.waiting = Item(w.comfort, w.timeAtBoardingStop, a.boardingsInWaitingWindow / AtLeastOne(a.waitingBoardings));

    const std::array<std::vector<const ReportItem *>, REPORT_CATEGORIES> categories{{
        {&r.tripTimes, &r.passengerCounts},
        {&r.punctuality, &r.regularity, &r.operationalSpeed, &r.passingSpeed, &r.companySpeed, &r.runningSpeed,
         &r.delayTime},
        {&r.attainability, &r.flatness},
        {&r.passengers, &r.averageOccupancy, &r.peakOccupancy},
        {&r.overcrowding, &r.waiting},
    }};
    const std::array<std::int32_t, REPORT_CATEGORIES> weights{w.offeredAndMeasured, w.qualityOfServices,
                                                              w.qualityOfPlanning, w.production, w.comfort};
    for (int c = 0; c < REPORT_CATEGORIES; ++c) {
        float sum = 0;
        for (const ReportItem *item : categories[static_cast<std::size_t>(c)])
            sum += item->contribution;
        r.index += sum;
        if (sum != 0 && weights[static_cast<std::size_t>(c)] != 0)
            r.category[static_cast<std::size_t>(c)] = 100.0f / weights[static_cast<std::size_t>(c)] * sum;
    }
    return r;
}

// ---- The report's text ------------------------------------------------------------

std::string FmtFloat(double value, int width, int decimals)
{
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
    if (denominator == 0)
        return std::nullopt;
    return numerator / denominator;
}

std::string Scored(const ReportItem &item)
{
    return "\t" + F(item.contribution) + "\t" + F(item.limit);
}

std::string WithoutLeadingUnderscores(const std::string &code)
{
    const std::size_t first = code.find_first_not_of('_');
    return first == std::string::npos ? std::string() : code.substr(first);
}

} // namespace

std::string TabSeparatedLine(const std::string &line)
{
    const std::size_t first = line.find('\t');
    if (first == std::string::npos || first + 1 >= line.size())
        return line;
    const unsigned char behind = static_cast<unsigned char>(line[first + 1]);
    if (behind < 32 || behind > 126)
        return line;
    const std::size_t second = line.find('\t', first + 1);
    if (second == std::string::npos)
        return line;
    std::string result = line;
    result.insert(second + 1, "\t");
    return result;
}

ReportText WriteReport(const ReportEngine &engine, const DaysUsed &days, const ReportHeading &heading)
{
    const ReportParameters &p = engine.parameters;
    const ReportAccumulators &a = engine.accumulators;
    const ReportScores scores = ScoreReport(engine);
    const double s1 = AtLeastOne(a.scheduledTrips);
    const double r1 = AtLeastOne(a.recognisedTrips);
    const double v1 = AtLeastOne(a.speedTrips);
    const double q1 = AtLeastOne(a.passengerValidTrips);
    const double l1 = AtLeastOne(a.loadSamples);
    const double d = days.da_DayCount;
    const double r = a.recognisedTrips / s1;
    const double pf = a.passengerValidTrips / s1;
    const int firstStopDepartures = a.onTimeDepartures + a.earlyDepartures + a.lateDepartures;

    ReportText text;
    text.index = scores.index;
    std::vector<std::string> &lines = text.lines;
    const auto category = [&](int c) { return F(scores.category[static_cast<std::size_t>(c)]) + "%"; };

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
    const auto date = [](std::int32_t yyyymmdd) { return yyyymmdd > 0 ? IntToDate(DATE_AS_YYYYMMDD, yyyymmdd) : "-"; };
    lines.push_back("Period:\t" + date(days.da_FirstDate) + " - " + date(days.da_LastDate));
    std::string dayCounts = "Number of days:\t" + std::to_string(days.da_DayCount);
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
    lines.push_back("\t\tWeighted punctuality\t\t" + F(100 * a.punctualWeight / AtLeastOne(a.punctualityWeightTotal)) +
                    Scored(scores.punctuality));
    lines.push_back("\tRegularity (weighted)\t\t" + F(100 * a.regularWeight / AtLeastOne(a.regularityWeightTotal)) +
                    Scored(scores.regularity));
    lines.push_back("\tSpeed\tkm/h\t     %\t score\t limit");
    const auto speed = [&](const char *name, double sum, int count, const ReportItem &item) {
        lines.push_back(std::string("\t\t") + name + " speed:\t" + F(3.6 * sum / v1) + "\t" + F(100 * count / v1) +
                        Scored(item));
    };
    speed("Operational", a.operationalSpeedSum, a.operationalSpeedTrips, scores.operationalSpeed);
    speed("Passing", a.passingSpeedSum, a.passingSpeedTrips, scores.passingSpeed);
    speed("Company", a.companySpeedSum, a.companySpeedTrips, scores.companySpeed);
    speed("Running", a.runningSpeedSum, a.runningSpeedTrips, scores.runningSpeed);
    lines.push_back("\tDelay time\t    s\tmm:ss");
    const int meanDelay = static_cast<int>(std::floor(a.delaySum / v1 + 0.5));
    lines.push_back("\t\tMean delay per trip:\t" + F0(meanDelay) + "\t " + IntToTime(TIME_AS_MMSS, meanDelay));
    lines.push_back("\t\t\t\t    %\t score\t limit");
    lines.push_back("\t\tRelative delay <= " + FmtFloat(100.0 * p.relativeDelay, 3, 0) + "%\t\t" +
                    F(100 * a.relativeDelayTrips / v1) + Scored(scores.delayTime));
    lines.emplace_back();

    lines.push_back("Quality of planning");
    lines.push_back(category(CATEGORY_QUALITY_OF_PLANNING) + "\tAttainability\t#/day\t    %\t score\t limit");
    const std::optional<double> attainable = Ratio(a.attainableTrips, a.attainabilityTrips);
    lines.push_back("\t\tAttainable trips per day:\t" + F(attainable ? Ratio(*attainable * s1, d) : std::nullopt) +
                    "\t" + F(attainable ? std::optional<double>(100 * *attainable) : std::nullopt) +
                    Scored(scores.attainability));
    lines.push_back("\t\tFlatness of punctuality deviation:\t\t" + F(100 * a.flatSteps / AtLeastOne(a.steps)));
    lines.push_back("\tDistribution of time\t     s");
    lines.push_back("\t\tMean absolute punctuality deviation:\t" +
                    F0(a.absoluteDeviationSum / AtLeastOne(a.deviationStops)));
    lines.push_back("\t\tMean abs. skewed punc. deviation:\t" +
                    F0(a.absoluteSkewedDeviationSum / AtLeastOne(a.skewStops)) + "\t" +
                    F(100 * a.distributionScoreSum / AtLeastOne(a.skewStops)) + Scored(scores.flatness));
    lines.emplace_back();

    lines.push_back("Quantity");
    lines.push_back(category(CATEGORY_QUANTITY) + "\tPassengers\t#/trip\t     %\t score\t limit");
    lines.push_back("\t\tUnlinked trips per trip\t" + F(a.boardingSum / q1));
    lines.push_back("\t\tTrips with >= " + std::to_string(p.minimumPassengers) + " unlinked trips\t\t" +
                    F(100 * a.enoughPassengerTrips / q1) + Scored(scores.passengers));
    lines.push_back("\tLoad             \t     #\t    %\t score\t limit");
    lines.push_back("\t\tMean load\t" + F(a.loadSum / l1) + "\t" + F(100 * a.loadRatioSum / l1));
    const auto percentOfTrips = [&](std::int32_t trips) {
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
    lines.push_back("\t\tOverloaded trips per day\t" + F(Ratio(a.overcrowdedTrips / q1 * s1, d)) + "\t" +
                    F(100 * a.overcrowdedTrips / q1) + Scored(scores.overcrowding));
    lines.push_back("\tPassenger waiting time at stops\t    s\t     %\t score\t limit");
    const double b1 = AtLeastOne(a.waitingBoardings);
    lines.push_back("\t\tMean waiting time to board\t" + F0(a.waitingTimeSum / b1));
    lines.push_back("\t\tDeparture >= -" + std::to_string(p.waitingLimitEarly) + "s and <= " +
                    std::to_string(p.waitingLimitLate) + "s\t\t" + F(100 * a.boardingsInWaitingWindow / b1) +
                    Scored(scores.waiting));
    return text;
}
