// The quality report engine: every collected trip's punctuality, regularity,
// speed, delays, attainability, load, comfort and passenger waiting added up
// (AccumulateTripQuality), then scored in five weighted categories and a
// performance index of 0 to 100 (ScoreReport), and written as tab-aligned
// lines (WriteReport). The report window shows the lines; the quality
// indicators window takes only the index, once per group of dates.
//
// A trip is read once into plain numbers (TripQualityReader, or
// ReadTripQuality through the accessors), which every report that judges
// it adds to its own sums (AddTripQuality).
//
// A missing time, delay or count (any negative value the trip database
// gives) never enters an accumulator: it is left out of exactly the
// measures that need the value, value by value. A speed that needs no delay
// between stops is known without them; a missing control time is left out
// of the trip's control time. So every mean divides by the number of values
// it holds, and some measures keep a count of their own (deviationStops,
// skewStops, the trips of each speed, attainabilityTrips, waitingBoardings)
// where one count would otherwise serve values known at different stops.
//
// Limits are judged on whole numbers (seconds, metres, persons, percent), by
// multiplying out rather than dividing, so that a value exactly at a limit
// counts as the rule says whatever the rounding of a quotient.
//
// An item that no trip could be judged for (none of the trips whose flags
// let their times, or counts, be used had the values it needs) is not
// scored: its weight goes to the judged items of its group in proportion to
// their weights, as if it had scored their weighted mean, and a category
// with no judged item gives its weight to the others the same way. The
// index thus stays the weighted mean, on 0 .. 100, of what the data let be
// judged: a company is neither rewarded nor punished for a value it does
// not record. Where no trip's flags let its times (or counts) be used at
// all, their items score 0, as data the company has but could not use.
#pragma once

#include "graphs/Collector.h"
#include "dbfiles/qdb.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// The weights of the scores, percent. Each group adds up to 100 in a checked
// definition.
struct ReportWeights {
    // The five categories.
    std::int32_t offeredAndMeasured = 20;   // "Services measured"
    std::int32_t qualityOfServices = 40;
    std::int32_t qualityOfPlanning = 20;
    std::int32_t production = 10;           // "Quantity" in the report
    std::int32_t comfort = 10;
    // Services measured.
    std::int32_t timeRecognized = 75;
    std::int32_t passengersCounted = 25;
    // Quality of services.
    std::int32_t punctuality = 50;
    std::int32_t regularity = 20;
    std::int32_t speed = 20;
    std::int32_t delayTime = 10;
    // Speed, within the speed item of Quality of services.
    std::int32_t operationalSpeed = 40;
    std::int32_t passingSpeed = 20;
    std::int32_t companySpeed = 20;
    std::int32_t runningSpeed = 20;
    // Quality of planning.
    std::int32_t attainability = 50;
    std::int32_t punctualityDeviationJumps = 50;
    // Production.
    std::int32_t passengerTrips = 50;
    std::int32_t averageOccupancy = 25;
    std::int32_t peakOccupancy = 25;
    // Comfort.
    std::int32_t overCrowded = 50;
    std::int32_t timeAtBoardingStop = 50;
};

// What a report takes from its definition; the defaults are those of a new
// definition. Times are seconds.
struct ReportParameters {
    std::int32_t tooEarly = 60;                // a departure earlier than this is early
    std::int32_t tooLate = 120;                // later than this is late
    std::int32_t maximumIrregularity = 25;     // percent of the scheduled headway
    double punctualityUniform = 0;             // fraction of a trip weighed fully for punctuality
    double irregularityUniform = 0;            // the same for regularity
    std::int32_t defaultCapacity = 50;         // persons, when the trip has no vehicle maximum load
    std::int32_t minimumPassengers = 30;       // boardings per trip
    std::int32_t minimumAverageOccupancy = 10; // percent
    std::int32_t minimumPeakOccupancy = 20;    // percent
    std::int32_t minimumOperationalSpeed = 25; // km/h
    std::int32_t minimumPassingSpeed = 25;
    std::int32_t minimumCompanySpeed = 25;
    std::int32_t minimumRunningSpeed = 25;
    std::int32_t maximumRelativeDelay = 25;    // a delay below this percent of the scheduled trip time is within
    std::int32_t jumpLimit = 60;               // largest change of deviation between stops that is flat
    std::int32_t tolerance = 60;               // a skew up to this scores fully
    std::int32_t toleranceEnd = 120;           // from this on it scores nothing
    std::int32_t waitingLimitLate = 180;       // departures this late still count as a fair wait
    std::int32_t waitingLimitEarly = 60;       // passengers come this early before the timetable
    std::int32_t missedVehiclePenalty = 1200;  // wait of a passenger whose vehicle left too early
    std::int32_t intendedAttainability = 85;   // percent
    std::int32_t spreadAttainability = 10;     // percent either side that scores fully
    std::string reportName;                    // "" leaves its line out
    std::string concession;                    // "" leaves its line out
    // "" takes the company name of the first collected trip's day.
    std::string companyName;
    ReportWeights weights;
};

// The sums of a report. Sums of seconds are doubles; speeds are metres per second.
struct ReportAccumulators {
    std::int32_t scheduledTrips = 0;      // every trip offered
    std::int32_t recognisedTrips = 0;     // with trip_is_recognized
    std::int32_t timeValidTrips = 0;      // recognised, without dont_use_times
    std::int32_t passengerValidTrips = 0; // recognised, vehicle_counted_passengers, without dont_use_passengers
    // Departure at the trip's first stop, when the range begins there and it is known.
    std::int32_t onTimeDepartures = 0;
    std::int32_t earlyDepartures = 0;
    std::int32_t lateDepartures = 0;
    double punctualWeight = 0;            // weights of the stops with a punctual departure
    double punctualityWeightTotal = 0;    // weights of the stops with a known departure deviation
    std::int32_t flatSteps = 0;           // steps whose deviation changes by at most the jump limit
    std::int32_t steps = 0;               // stops whose deviation and next deviation are known
    double absoluteDeviationSum = 0;      // |departure deviation|, seconds
    std::int32_t deviationStops = 0;      // stops with a known departure deviation
    double absoluteSkewedDeviationSum = 0; // |deviation - its straight course from first to last stop|
    double distributionScoreSum = 0;      // 0 .. 1 per stop
    std::int32_t skewStops = 0;           // stops whose deviation and the trip's end deviations are known
    double regularWeight = 0;             // weights of the stops whose headway is regular enough
    double regularityWeightTotal = 0;     // weights of the stops with a known headway
    // Each speed over the trips that have it (its time known and at least 1 s).
    double operationalSpeedSum = 0;       // m/s
    double passingSpeedSum = 0;
    double companySpeedSum = 0;
    double runningSpeedSum = 0;
    std::int32_t operationalSpeedTrips = 0; // trips with the speed
    std::int32_t passingSpeedTrips = 0;
    std::int32_t companySpeedTrips = 0;
    std::int32_t runningSpeedTrips = 0;
    std::int32_t operationalMinimumTrips = 0; // of these, at or above its minimum
    std::int32_t passingMinimumTrips = 0;
    std::int32_t companyMinimumTrips = 0;
    std::int32_t runningMinimumTrips = 0;
    double delaySum = 0;                  // operational minus running time, seconds
    std::int32_t delayTrips = 0;          // trips with both times
    std::int32_t relativeDelayJudged = 0; // of these, with a scheduled trip time
    std::int32_t relativeDelayTrips = 0;  // of these, a delay below the maximum share of that time
    std::int32_t attainableTrips = 0;     // actual time less control times below the scheduled time
    std::int32_t attainabilityTrips = 0;  // trips with an actual and a scheduled time
    double boardingSum = 0;               // boardings of passenger-valid trips
    std::int32_t boardingsTotal = 0;      // the same, as an integer
    std::int32_t waitingBoardings = 0;    // boardings at stops with a known departure and timetable
    std::int32_t boardingsInWaitingWindow = 0; // of these, at a departure within the waiting window
    double loadSum = 0;                   // load leaving every stop
    std::int32_t loadSamples = 0;
    double loadRatioSum = 0;              // load / capacity per stop
    double peakLoadSum = 0;               // the largest load of every trip
    double peakRatioSum = 0;              // the largest load / capacity of every trip
    std::int32_t overcrowdedTrips = 0;    // peak ratio above 1
    std::int32_t enoughPassengerTrips = 0;
    std::int32_t enoughAverageOccupancyTrips = 0;
    std::int32_t enoughPeakOccupancyTrips = 0;
    double waitingTimeSum = 0;            // passenger-seconds

    bool operator==(const ReportAccumulators &) const = default;
};

class ReportDefinition;

// The parameters of a checked report definition (reports/ReportDefinition.h).
// The company name is "" when the definition's is blank.
ReportParameters ReportParametersFrom(const ReportDefinition &definition);

// One report: its parameters and its sums.
struct ReportEngine {
    ReportParameters parameters;
    ReportAccumulators accumulators;
    // The punctuality and regularity weights of the stops nml .. nmh of the
    // last trip, kept for the next trips over the same stops.
    struct StopWeights {
        int nml = 0;
        int nmh = -1;
        std::vector<double> punctuality, regularity;
    } weights;
    // The distribution score of every skew from the tolerance to its end
    // (the score of tolerance + i at i), worked out once by InitReport;
    // empty where each score is worked out as it comes (no such range, or
    // too wide a one).
    std::vector<double> distributionScores;
};

// Starts a report: the parameters, every sum zero.
void InitReport(ReportEngine &engine, const ReportParameters &parameters);

// A value a trip does not give: a time or count missing, or one worked out
// from a missing one.
constexpr int NO_TRIP_VALUE = std::numeric_limits<int>::min();

// What a report reads of one trip, before any report's settings judge it:
// numbers only, NO_TRIP_VALUE where missing. Seconds and metres.
struct TripQuality {
    bool recognised = false;       // trip_is_recognized
    bool timesUsable = false;      // recognised, without dont_use_times
    bool passengersUsable = false; // recognised, vehicle_counted_passengers, without dont_use_passengers
    int nml = 0;                   // the trip's first and last stop
    int nmh = -1;

    // Per stop examined for punctuality (firstStop, firstStop + 1, ...).
    struct StopTimes {
        int deviation;        // MLA - MLT
        int nextDeviation;    // the same at the next stop (its arrival's, MAA - MAT, at the range's end)
        int skew;             // |deviation - its straight course from the first to the last stop|
        int headway;          // to the trip before in the timetable; only with a deviation
        int scheduledHeadway; // its scheduled one

        bool operator==(const StopTimes &) const = default;
    };
    int firstStop = 0;
    std::vector<StopTimes> stops;
    // What every report adds of those stops alike, counted as they are read:
    // the stops with a deviation, with the next one as well, with a skew;
    // the sums of |deviation| and of the skews.
    int deviations = 0;
    int steps = 0;
    int skews = 0;
    std::int64_t absoluteDeviations = 0;
    std::int64_t absoluteSkews = 0;

    // Over the whole trip.
    int distance = NO_TRIP_VALUE;    // nml to nmh
    int operational = NO_TRIP_VALUE; // the four stretch times (analysis/StretchTime.h)
    int passing = NO_TRIP_VALUE;
    int company = NO_TRIP_VALUE;
    int running = NO_TRIP_VALUE;
    int scheduled = NO_TRIP_VALUE;   // MAT(nmh) - MLT(nml)
    int actual = NO_TRIP_VALUE;      // MAA(nmh) - MLA(nml)
    int control = 0;                 // the known control times: TCMA(nmh), TCSA and TCMA between

    // Per stop nml .. nmh - 1, when passengersUsable.
    struct StopCounts {
        int boardings; // balanced
        int load;      // balanced, leaving the stop (at the next one)
        int deviation; // MLA - MLT

        bool operator==(const StopCounts &) const = default;
    };
    int vehicleMaxLoad = -1; // qdb_trip_vehicle_max_load
    std::vector<StopCounts> counts;

    bool operator==(const TripQuality &) const = default;
};

// Reads trip of a sorted day (the collector's days are) into values through
// the accessors, one checked call per value; departures are examined at the
// stops fromStop .. untilStop - 1 of the trip, arrivals up to untilStop. A
// collection reads the same values the fast way (TripQualityReader).
void ReadTripQuality(Qdb_handle day, int trip, int fromStop, int untilStop, TripQuality &values);

// Adds a trip's values to the engine's sums.
void AddTripQuality(ReportEngine &engine, const TripQuality &values);

class TripQualityReader;

// The per-trip work of a report (a CollectFunction without its first
// argument, read by a reader kept for the run): the company name of the
// day when the definition has none, and the trip read and added. Always 1:
// every trip counts.
int AccumulateTripQuality(ReportEngine &engine, TripQualityReader &reader, Qdb_handle day, int trip, int fromStop,
                          int untilStop);

// A report's collection: every trip of input offered, recognised or not,
// read and added as AccumulateTripQuality does. Returns the trips used.
// The trips are read ahead on the collection's workers where it has them
// (TripQualityStage); workers as CollectRun's, a number of them reading
// even small days ahead (as tests and benchmarks ask).
int CollectReport(const CollectInput &input, ReportEngine &engine, DaysUsed &summary,
                  CollectProgress *progress = nullptr, int workers = COLLECT_DEFAULT_WORKERS);

// How a report's collection runs: every trip offered, recognised or not,
// the days visited in grouping's order and read ahead by stage (see
// CollectReport for workers).
CollectRun ReportRun(int grouping, CollectDayStage *stage, int workers);

// ---- Scores -------------------------------------------------------------------

// One scored item: what it gives to the performance index and the most it
// can; an item not judged gives nothing and has no limit, its weight having
// gone to the others.
struct ReportItem {
    float contribution = 0;
    float limit = 0;
    bool judged = true;
};

constexpr int REPORT_CATEGORIES = 5;
// Category numbers, in the order of the report.
constexpr int CATEGORY_SERVICES_MEASURED = 0;
constexpr int CATEGORY_QUALITY_OF_SERVICES = 1;
constexpr int CATEGORY_QUALITY_OF_PLANNING = 2;
constexpr int CATEGORY_QUANTITY = 3;
constexpr int CATEGORY_COMFORT = 4;

struct ReportScores {
    ReportItem tripTimes, passengerCounts;                                      // Services measured
    ReportItem punctuality, regularity, operationalSpeed, passingSpeed, companySpeed, runningSpeed, delayTime;
    ReportItem attainability, flatness;                                          // Quality of planning
    ReportItem passengers, averageOccupancy, peakOccupancy;                      // Quantity
    ReportItem overcrowding, waiting;                                            // Comfort
    // Percent of each category's weight that its items gave; 0 when they
    // gave nothing, and when the category was not judged.
    std::array<float, REPORT_CATEGORIES> category{};
    std::array<bool, REPORT_CATEGORIES> categoryJudged{true, true, true, true, true};
    float index = 0; // the performance index, 0 .. 100
};

// The scores of the sums.
ReportScores ScoreReport(const ReportEngine &engine);

// ---- The report's text ------------------------------------------------------------

// Font size (points) and the tab stops (points) that align the report's columns.
constexpr int REPORT_FONT_SIZE = 11;
constexpr std::array<int, 6> REPORT_TAB_STOPS{110, 130, 310, 350, 390, 430};

// What the report says besides its sums: the selection it was made of.
struct ReportHeading {
    std::string lineCode;  // as selected, with its leading underscores
    std::string routeCode;
    std::int32_t earliestDeparture = 0; // seconds
    std::int32_t latestDeparture = 0;
};

struct ReportText {
    float index = 0;                // the performance index
    std::vector<std::string> lines; // without line ends; columns apart by tabs
};

// The report of the engine's sums over the collection summarised in days.
// A value whose divisor is 0 (no day, no recognised trip, no judged trip)
// reads "-", and so do the values, score and limit of an item not judged.
ReportText WriteReport(const ReportEngine &engine, const DaysUsed &days, const ReportHeading &heading);

// value with decimals (below 20) decimals; while the text is k characters
// short of width, 2k blanks in front.
std::string FmtFloat(double value, int width, int decimals);

// A line of the report as a tab-separated text file has it: a heading whose
// first tab is followed by a printable character gets one more tab behind
// its second tab, so that its column names stand over their columns.
std::string TabSeparatedLine(const std::string &line);
