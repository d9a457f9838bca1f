// Passing moments without their window: by which moment after leaving the
// first stop of the selected section a chosen share of the trips passes each
// timing point (every stop, and on request every detector beacon).
//
// Per trip and timing point the collection measures the net time that is
// left to the end of the section (the part of each later stop time beyond
// the allowance AdjustTDSA left out) and sums it per object. The passing
// moment at attainability p is then the time of the whole section that a
// share p of the trips makes, less the remaining time from the object that
// a share p of the trips makes. The target is either an attainability level
// or a whole-minute running time of the section, which is turned into the
// attainability it represents.
//
// The table has four fixed rows (short names, distance to the end, the
// passing moments, the proposed passing moments of the schedule editor) and
// a row per trip with its net time from the departure to every object. The
// passing moments and the proposed ones are kept as numbers beside the
// table, which shows them as text; the proposed row is set by the
// proposed-schedule unit (SetProposed), this one only draws it.
//
// The window (TFormPass) owns one PassAnalysis, collects on every showing,
// turns its Target menu into SetAttainabilityTarget / SetRunningTimeTarget
// and draws through DrawImage.
#pragma once

#include "analysis/GraphView.h"
#include "analysis/ObjectRecords.h"
#include "analysis/ProposedSchedule.h"
#include "analysis/StatisticsRun.h"
#include "graphs/TableNumbers.h"
#include "graphs/Canvas.h"
#include "graphs/Collector.h"
#include "graphs/Scaleinfo.h"
#include "graphs/TextTable.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The table's fixed column (trip labels) and rows.
constexpr int PASS_FIXED_COLS = 1;
constexpr int PASS_FIXED_ROWS = 4;
constexpr int ROW_SHORT_NAMES = 0;
constexpr int ROW_DISTANCE_TO_END = 1;
constexpr int ROW_PASSING_MOMENTS = 2; // at PassAttainability
constexpr int ROW_PROPOSED = 3;        // the proposed schedule

// Objects of a section (stops and detectors together) the sums hold.
constexpr int PASS_MAX_OBJECTS = 256;

// The attainability levels of the Target menu, in whole percent; the last
// one is hidden until asked for.
inline constexpr std::array<int, 7> PassAttainabilityPercents = {50, 70, 75, 80, 85, 90, 95};

// What a collection reads beyond the collection input.
struct PassRunInput {
    bool includeDetectors = false;   // "Include detectors": beacons are timing points too
    bool departureAtEndStop = false; // DepartureTimeAtEndStop: the section ends at the departure from its last stop
    std::int32_t adjustTDSA = 0;     // AdjustTDSA, seconds of stop time allowed
    RouteTolerance tolerance;        // MaxRelativeDistanceTolerance, MaxAbsoluteDistanceTolerance
};
// The program's current values of those.
PassRunInput PassRunInputFromProgram(bool includeDetectors);

// The analysis's state: what the last collection found and the current
// target. The sums are indexed by the object's place in the section
// (object number under PassKinds - Lowestobject).
struct PassState {
    int PassKinds = QDB_MODULE;  // QDB_MODULE, or QDB_MODULE | QDB_BEACON with detectors
    int Lowestobject = 0;        // object numbers of the section's first and last stop
    int Highestobject = -1;
    int Fixedcols = PASS_FIXED_COLS;
    int Fixedrows = PASS_FIXED_ROWS;
    // Trips of the first collected day (its sorted order) departing in the
    // departure window: the first and the last; First > Last when none.
    int FirstWindowTrip = 0;
    int LastWindowTrip = -1;
    bool DepartureAtEnd = false; // the run's copy of DepartureTimeAtEndStop
    std::int32_t AdjustTDSA = 0; // the run's allowance, seconds
    // Per object: the net remaining times to the end of the section, seconds.
    std::array<double, PASS_MAX_OBJECTS> PassSum{};
    std::array<double, PASS_MAX_OBJECTS> PassSumSquares{};
    std::array<int, PASS_MAX_OBJECTS> PassCount{};
    int PassTripsUsed = 0;
    double PassAttainability = -1; // fraction; -1 until the first showing
    int RunningTimeMinutes = -1;   // the running-time target, -1 while an attainability level is the target
    int DefaultRunningTime = 0;    // minutes: the first running-time item
};

// What a showing re-applies after its collection (TargetAfterCollection).
struct PassTargetChoice {
    bool runningTime = false; // a running-time item, else an attainability item
    int value = 0;            // minutes, or whole percent
    bool apply = false;       // false: the target stays, only draw anew
};

class PassAnalysis {
public:
    // table: the window grid's table, which the analysis fills (null: one of
    // its own). A run's reference day is the base file of its first day,
    // opened from the collection input's route.
    explicit PassAnalysis(TextTable *table = nullptr);
    PassAnalysis(const PassAnalysis &) = delete;
    PassAnalysis &operator=(const PassAnalysis &) = delete;

    // A showing's collection: clears the table, takes companyAttainability
    // as the target when none was set yet, collects over input and computes
    // the passing moments. Returns the number of trips used.
    int Collect(const CollectInput &input, const PassRunInput &runInput, CollectProgress *progress = nullptr);

    // The per-trip callback: at a run's set-up call opens the reference
    // day, finds the section's objects and lays out the table; asks about
    // an impossible deviation at untilStop and a varying route; writes the
    // trip's row and adds its remaining times. 1 used, 0 skipped, -1 abort.
    // A trip without its departure from the first stop or without its end
    // time has no section time and is skipped.
    int CollectPassingMoments(int collectedSoFar, Qdb_handle day, int trip, int fromStop, int untilStop);

    // The passing moments at PassAttainability (row 2), DefaultRunningTime
    // and the row labels, from the sums or, when the summary says so, from
    // the counted percentiles of the trip rows.
    void ReCalcTimes();

    // The running times the Target menu offers, minutes: from
    // DefaultRunningTime up to below (mean + 2 sd) / 60 + 0.5 of the section
    // time; none with fewer than two trips.
    std::vector<int> RunningTimeItems() const;
    // An attainability level as the target (whole percent).
    void SetAttainabilityTarget(int percent);
    // A running time (minutes) as the target: the attainability it
    // represents. When that is below 0.5, above 1 or not a number, the
    // target falls back to companyAttainability; false then.
    bool SetRunningTimeTarget(int minutes, double companyAttainability);
    // After a showing's collection: which target item to apply. A running
    // time that the new data still offer stays; one they no longer offer
    // gives way to companyAttainability's level; an attainability target
    // needs nothing but a new drawing.
    PassTargetChoice TargetAfterCollection(double companyAttainability) const;

    // The graph inside the margins. Draws nothing while a collection runs,
    // without a reference day, with fewer than two objects or without a
    // target; only the header and axes without trips. The tabs: 0 the
    // passing moments, 1 with every trip's times as well, 2 (printing from
    // the table) the proposed passing moments.
    void DrawImage(Canvas &canvas, const GraphView &view, bool onScreen, int left, int rightMargin, int width,
                   int top, int bottomMargin, int height);
    // The coordinate object of the last drawing; null before one.
    scaleinfo *Graph() const { return graph_.get(); }

    // The text of the first graph tab ("Graph with 85.0% passing moments").
    std::string FirstTabText() const;
    // The graph's title on a tab.
    std::string Title(int tab) const;
    // "Data about %d trip%s collected." of the last collection.
    const std::string &InfoLabel() const { return infoLabel_; }

    // The table column of an object, and the object of a column.
    int ColumnOf(int object) const { return state.Fixedcols + object - state.Lowestobject; }
    int ObjectOf(int column) const { return column - state.Fixedcols + state.Lowestobject; }
    // The stop a data cell leads to in the main window: the object of the
    // column, or the next stop after it when it is a detector; -1 for none.
    int CellStop(int column) const;

    // Whether a cell holds seconds to be shown as m:ss: the data columns
    // from the passing-moments row on, while the setting is on.
    bool IsTimeCell(int column, int row, bool showTimesAsMMSS) const
    {
        return showTimesAsMMSS && column >= state.Fixedcols && row >= ROW_PASSING_MOMENTS;
    }

    // The passing moments at the attainability, one per object from
    // Lowestobject on, as the row shows them (whole seconds); empty where
    // the row is, and as a proposal (an int where the row's text reads as one).
    const std::vector<std::optional<double>> &PassingMoments() const { return moments_; }
    ProposedRow PassingMomentsRow() const;
    // The proposed passing moments (ROW_PROPOSED), one per object column
    // from Lowestobject on; a new collection empties them. SetProposed
    // writes row's entries (the cells beyond it stay) as whole seconds.
    const ProposedRow &Proposed() const { return proposed_; }
    void SetProposed(const ProposedRow &row);

    // Mean and standard deviation of the section time (at Lowestobject)
    // under the normal model; false with fewer than one trip.
    bool SectionTimeMoments(double &mean, double &sd) const;

    TextTable &Table() { return *table_; }
    const TextTable &Table() const { return *table_; }
    const DaysUsed &Summary() const { return daysUsed_; }
    DaysUsed &Summary() { return daysUsed_; }
    Qdb_handle PassReference() const { return run_.ReferenceDay(); }

    PassState state;
    // The collection's worker threads (COLLECT_DEFAULT_WORKERS: as many as
    // the machine gives); tests fix them.
    int workers = COLLECT_DEFAULT_WORKERS;
    // Works out and adds a trip's times one object at a time even where the
    // processor has AVX2 (tests of that way).
    bool withoutAvx2 = false;

private:
    // A trip's remaining times from each object of the section to its end.
    enum class TripTimes : std::uint8_t {
        Values,         // worked out (an object without one: NO_TIME)
        NoSectionTime,  // no departure from the first stop or no end time: the trip stays out
        NeedsAccessors, // worked out ahead only from records, and an object accessor would be asked
    };
    static constexpr std::int32_t NO_TIME = INT32_MIN;
    // What a trip's times depend on beyond the day and the section: fixed for a run.
    struct WalkSettings {
        int kinds = QDB_MODULE;
        std::int32_t adjust = 0; // AdjustTDSA
        bool departureAtEnd = false;
        bool avx2 = false; // the times of a row of stop records eight at a time
    };
    // Works out a trip's times, keeping what depends only on the day (each
    // object's kind, rank and position) from trip to trip of a day.
    class TripWalker {
    public:
        void BeginRun();
        // The times at objects low .. high (the section ending at untilStop)
        // into times[0 .. high - low]; stops: what qdb_trip_stops gave for
        // the trip, null when it failed. recordsOnly: NeedsAccessors where an
        // object accessor would have to say.
        TripTimes Walk(Qdb_handle day, int trip, const qdb_stop_span *stops, int low, int high, int untilStop,
                       const WalkSettings &settings, bool recordsOnly, std::int32_t *times);

    private:
        void ReadDayObjects(Qdb_handle day, int low, int high, int kinds);
        struct DayObject {
            int kind = 0;
            int rank = -1;
            int position = -1;
        };
        ObjectRecords records_; // the trip being worked out
        Qdb_handle objectsDay_ = nullptr;
        int objectsDate_ = -1;
        std::vector<DayObject> dayObjects_;
        bool dayRanksValid_ = false; // every object a stop or a beacon of a valid rank
    };

    // Every trip's times of a day worked out where the day is loaded (on a
    // worker thread with workers), from the trip's records, with what the
    // callback's checks read of it: the walk then reads a few numbers a trip
    // instead of its records. A trip that needs an object accessor is left
    // to the callback.
    class DayAhead final : public CollectDayStage {
    public:
        struct Trip {
            TripTimes times = TripTimes::NeedsAccessors;
            int arrival = -1, planned = -1; // at the section's last stop, as its record holds them
            int departure = -1;             // TripFirstDeparture
        };
        // Before a run: its settings; nothing taken.
        void BeginRun(const WalkSettings &settings);
        std::unique_ptr<CollectDayWork> Prepare(Qdb_handle day, int firstStop, int lastStop) const override;
        void Take(Qdb_handle day, std::unique_ptr<CollectDayWork> work) override;
        // The trip of the day taken last when it was worked out for objects
        // low .. high up to untilStop, with its times; else null.
        // Inline: asked for every trip, mostly of a run that has none.
        const Trip *For(Qdb_handle day, int trip, int low, int high, int untilStop,
                        const std::int32_t *&times) const
        {
            return taken_ ? TakenFor(day, trip, low, high, untilStop, times) : nullptr;
        }

    private:
        const Trip *TakenFor(Qdb_handle day, int trip, int low, int high, int untilStop,
                             const std::int32_t *&times) const;
        struct Day : CollectDayWork {
            int low = 0, high = -1, untilStop = -1;
            std::vector<Trip> trips;
            std::vector<std::int32_t> times; // every trip's, high - low + 1 each
        };
        WalkSettings settings_;
        Qdb_handle day_ = nullptr;
        std::unique_ptr<Day> taken_;
    };
    DayAhead dayAhead_;
    WalkSettings walkSettings_; // the run's
    TripWalker walker_;         // for the trips not worked out ahead

    void SetUpRun(Qdb_handle day, int fromStop, int untilStop);
    void CalculatedRow(double z);
    void CountedRow();
    // Writes object's cell of the passing-moments row: value truncated
    // toward zero, nothing for none.
    void SetMoment(int object, std::optional<double> value);
    // The passing moment and the proposed one at a table column, as shown.
    std::optional<double> MomentAt(int column) const;
    std::optional<double> ProposedAt(int column) const;

    // The counted percentiles come from how often each whole second of
    // remaining time occurred at an object (the section times at the first
    // stop): the k-th value is found by walking the counts, without sorting
    // a year of trips. A value too far from the others for counts gives
    // them up; then every percentile comes from the sorted numbers.
    class SecondsCounts {
    public:
        // Adds n values, each stride entries after the last, leaving out NO_TIME.
        void AddEvery(const std::int32_t *value, int n, std::size_t stride);
        bool GaveUp() const { return gaveUp_; }
        int Count() const { return total_; }
        // The index-th smallest value, 0 <= index < Count().
        double Nth(int index) const;
        // Every value, ascending.
        std::vector<double> Sorted() const;

    private:
        void AddOutside(int value); // a first value, or one outside the counts
        void Grow(int value);
        int lowest_ = 0; // the value counts_[0] counts
        int total_ = 0;
        bool gaveUp_ = false;
        std::vector<std::uint32_t> counts_;
    };
    std::vector<SecondsCounts> secondsCounts_; // per object column, while counting
    bool countSeconds_ = false;                // the run counts its percentiles
    // The times of the last trips used, not yet counted: a trip's times
    // copied as they are, then counted an object at a time (each object's
    // in the trips' order), so that one object's counts stay in the cache
    // for a few thousand trips instead of the objects' counts taking turns
    // trip by trip.
    static constexpr int PENDING_TRIPS = 4096;
    std::vector<std::int32_t> pending_; // trip by trip, a time per object each
    int pendingTrips_ = 0;
    void CountPending();
    bool CountsHold() const;
    // The counted percentile p of every trip's section time, and of the
    // remaining times at the object column at; none without values.
    std::optional<double> CountedSection(double p);
    std::optional<double> CountedRemaining(std::size_t at, double p);

    // The sorted values, taken from the collected numbers where the counts
    // do not hold them; once per collection, as they depend on the
    // collected trips only, not on the target.
    struct CountedTimes {
        bool valid = false;
        std::vector<double> sections;               // every trip's section time (the last column)
        std::vector<std::vector<double>> remaining; // per object: the remaining times of the trips with a time there
    };
    const CountedTimes &Counted();
    // The sorted section times alone (a running-time target's rank).
    const std::vector<double> &SortedSections();
    CountedTimes counted_;
    bool sectionsSorted_ = false;

    RouteSource route_; // of the collection that runs or ran last
    PassRunInput runInput_;
    std::int32_t earliest_ = 0, latest_ = 108000; // the run's departure window
    StatisticsRun run_;
    TextTable ownTable_;
    TextTable *table_;
    DaysUsed daysUsed_;
    std::string infoLabel_ = TripsCollectedLabel(0);
    std::unique_ptr<scaleinfo> graph_;
    // The data cells' numbers (passing moments, seconds) and each row's label
    // (date, departure), which the table shows once the run is done.
    std::shared_ptr<TableNumbers> numbers_ = std::make_shared<TableNumbers>();
    // The longest of the last column's numbers (the trips' section times),
    // kept as the rows are written: 0 without one.
    double longestSection_ = 0;
    std::shared_ptr<TableLabels> labels_ = MakeTripRowLabels(TIME_AS_HHMMSS);
    // The fixed rows' numbers, per object column from Lowestobject on.
    std::vector<std::optional<double>> moments_; // ROW_PASSING_MOMENTS
    ProposedRow proposed_;                       // ROW_PROPOSED
};
