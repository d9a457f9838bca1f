// The proposed schedule: its three sources and when they are offered, picking
// and dragging a point with the band that follows the mouse, the walks at
// release, accepting into and clearing from the passing-moments store, the
// periods of the store as menu items and their captions read back, and the
// whole way from the timetable over a drag into the store's export.
#include "analysis/ProposedSchedule.h"
#include "basics/RouteDay.h"
#include "graphs/CollectorTestSupport.h"
#include "graphs/RecordingCanvas.h"
#include "support/MessageRecorder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using testing_support::MessageRecorder;

namespace {

// Builds one route day of four stops and six trips in a temporary directory and checks the
// proposed-schedule functions on it. The ProposalSection set in SetUp spans all stops and every
// trip. Tests narrow its window, set passKinds, or pass rows of passing moments in seconds from
// the first stop, with NONE for an empty cell. Rows come from calculated values, the current
// timetable or the PassingMomentsStore, and ProposalDrag edits them through MouseDown, MouseMove
// and MouseUp against a ProposalPixels mapping. TransferProposal writes them into the store, where
// they show in the export, in ProposalFromStore and in PeriodItems.
constexpr int DATE = 20240102;
constexpr int STOPS = 4;
// An empty cell of a Row.
constexpr std::optional<int> NONE = std::nullopt;
using Row = ProposedRow;
using Cells = std::vector<std::string>; // a store trip's stop cells

// Objects at x = 100, 200, ...; times upwards at half a pixel per second
// from y = 500 (time 0), as the passing-moments graph has them.
class LinearPixels : public ProposalPixels {
public:
    explicit LinearPixels(bool timeDownwards = false) : down_(timeDownwards) {}
    int ObjectPixel(int object) const override { return 100 + 100 * object; }
    // Integer division halves the seconds, so neighbouring seconds can share a pixel: upwards, 220
    // s and 221 s both lie at y 390. Only the upward mapping puts later times higher up.
    int TimePixel(int seconds) const override { return down_ ? 100 + seconds / 2 : 500 - seconds / 2; }

private:
    // Chooses the downward mapping; fixed at construction.
    bool down_;
};

// Stops "Stop 0" .. "Stop 3"; every trip takes two minutes from stop to
// stop and arrives 20 s before it leaves (so the timetable gives 0, 100,
// 220, 340), except the 06:20 trip, which is a minute slower per stop.
const std::vector<collectortest::TripSpec> TRIPS = {
    {1, 0, -1, 6 * 3600},           {2, 0, -1, 6 * 3600 + 600}, {3, 1, -1, 6 * 3600 + 900},
    {4, 0, -1, 6 * 3600 + 1200},    {5, 0, -1, 7 * 3600},       {6, 0, -1, -1},
};

class Proposal : public ::testing::Test {
protected:
    // Adds 60 s times the stop index to each later stop of trip id 4, the 06:20 trip, giving 0,
    // 160, 340, 520. The section then spans objects and stops 0 to 3, and its window runs over
    // every trip from 0 to qdb_nth - 1.
    void SetUp() override
    {
        builder::BaseFileDescription d = collectortest::MakeDay(DATE, STOPS, TRIPS);
        for (builder::TripDescription &trip : d.trips)
            if (trip.trip_id == 4)
                for (int m = 1; m < STOPS; ++m)
                    trip.stops[static_cast<std::size_t>(m)].mat += 60 * m;
        const std::string name = qdb_filename(dir.path().string().c_str(), collectortest::LINE,
                                              collectortest::ROUTE, DATE);
        std::string error;
        ASSERT_TRUE(builder::WriteBaseFile(d, name, &error)) << error;
        ASSERT_EQ(LoadSortedBaseFile(name, day), RouteDayLoad::Opened);
        section.reference = day;
        section.lowestObject = 0;
        section.highestObject = STOPS - 1;
        section.fromStop = 0;
        section.toStop = STOPS - 1;
        section.firstWindowTrip = 0;
        section.lastWindowTrip = qdb_nth(day) - 1;
    }

    void TearDown() override
    {
        if (day)
            qdb_close(day);
    }

    // The trip that departs at departure (-1: the one without a departure).
    int Trip(int departure) const
    {
        // Compares each trip's time at the stop that qdb_trip_nml gives for it, so -1 matches the
        // first trip whose time there is negative. With no match it records a failure and returns
        // trip 0 so the test can go on.
        for (int t = 0; t < qdb_nth(day); ++t)
            if (qdb_stop_mlt(day, t, qdb_trip_nml(day, t)) == departure ||
                (departure == -1 && qdb_stop_mlt(day, t, qdb_trip_nml(day, t)) < 0))
                return t;
        ADD_FAILURE() << "no trip departing at " << departure;
        return 0;
    }

    // Reads the trip's store row from STORE_FIRST_COLUMN on, one string per stop.
    Cells StoreCells(int trip) const
    {
        Cells cells;
        for (int s = 0; s < STOPS; ++s)
            cells.push_back(store.table.cell(STORE_FIRST_COLUMN + s, STORE_FIRST_ROW + trip));
        return cells;
    }

    testing_support::TempDir dir;
    Qdb_handle day = nullptr;
    ProposalSection section;
    PassingMomentsStore store;
};

// ---- Sources ------------------------------------------------------------------------------

TEST_F(Proposal, TheCalculatedSourceCopiesThePassingMomentsFromTheSecondStopOn)
{
    // The first entry becomes 0 whatever it held (7 here); later entries are copied, NONE
    // included.
    EXPECT_EQ(ProposalFromCalculatedValues(section, {7, 95, NONE, 330}), (Row{0, 95, NONE, 330}));
    // Row 2 shorter than the section (nothing calculated yet): the rest stays empty.
    EXPECT_EQ(ProposalFromCalculatedValues(section, {}), (Row{0, NONE, NONE, NONE}));
}

// Each case moves firstWindowTrip. The second case gets the 06:20 trip's slower 0, 160, 340, 520,
// and a window starting one past the last trip gives only the leading 0.
TEST_F(Proposal, TheTimetableSourceReadsTheFirstTripOfTheWindowWithADeparture)
{
    struct Case {
        const char *name;
        int firstWindowTrip;
        Row expected;
    };
    const Case cases[] = {
        {"the window's first trip", Trip(6 * 3600), {0, 100, 220, 340}},
        // The 06:15 trip starts at stop 1: no departure at the section's first stop.
        {"a trip that does not start at the first stop is passed over", Trip(6 * 3600 + 900), {0, 160, 340, 520}},
        {"the trip after the last has no times", qdb_nth(day), {0, NONE, NONE, NONE}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        section.firstWindowTrip = c.firstWindowTrip;
        EXPECT_EQ(ProposalFromCurrentTimetable(section), c.expected);
    }
}

// The store row is the running sum of the section times, known only at section ends. After 120 and
// then 300, stop 3 holds 120 + 300 = 420, while stop 2 lies inside and gets NONE. In these steps
// the store source is offered only when no cell of the row is NONE.
TEST_F(Proposal, TheStoreSourceSumsTheAcceptedSectionTimes)
{
    ASSERT_TRUE(store.SelectLineAndRoute(day));
    const int trip = Trip(6 * 3600);
    section.firstWindowTrip = trip;
    store.SetTrajectTime(trip, 0, 1, 120);
    store.SetTrajectTime(trip, 1, 3, 300); // stop 2 inside: the section's end holds the sum
    EXPECT_EQ(ProposalFromStore(section, store), (Row{0, 120, NONE, 420}));
    EXPECT_FALSE(ProposalSourceEnabled(ProposalSource::Store, section, store));
    store.SetTrajectTime(trip, 1, 2, 100);
    store.SetTrajectTime(trip, 2, 3, 200);
    EXPECT_EQ(ProposalFromStore(section, store), (Row{0, 120, 220, 420}));
    EXPECT_TRUE(ProposalSourceEnabled(ProposalSource::Store, section, store));
    // A stop without a time: the sum is unknown from there on.
    store.SetModuleTime(trip, 2, -1);
    EXPECT_EQ(ProposalFromStore(section, store), (Row{0, 120, NONE, NONE}));
    EXPECT_FALSE(ProposalSourceEnabled(ProposalSource::Store, section, store));
}

// Before SelectLineAndRoute the store holds no route, so its row is 0 then NONE. With QDB_MODULE |
// QDB_BEACON in passKinds, the store and timetable sources give only the 0 and are not offered.
// The calculated values still pass through, and Accept is off.
TEST_F(Proposal, WithoutTheRouteInTheStoreOrWithDetectorsTheStopSourcesGiveNothing)
{
    // No store at all.
    EXPECT_EQ(ProposalFromStore(section, store), (Row{0, NONE, NONE, NONE}));
    EXPECT_FALSE(ProposalSourceEnabled(ProposalSource::Store, section, store));
    ASSERT_TRUE(store.SelectLineAndRoute(day));
    // Gives window trip 0 sixty seconds at each stop after the first, so its store row has no
    // empty cell.
    for (int o = 1; o < STOPS; ++o)
        store.SetModuleTime(0, o, 60);
    EXPECT_TRUE(ProposalSourceEnabled(ProposalSource::Store, section, store));
    EXPECT_TRUE(ProposalSourceEnabled(ProposalSource::CurrentTimetable, section, store));
    EXPECT_TRUE(AcceptEnabled(section));

    section.passKinds = QDB_MODULE | QDB_BEACON;
    EXPECT_EQ(ProposalFromStore(section, store), (Row{0, NONE, NONE, NONE}));
    EXPECT_EQ(ProposalFromCurrentTimetable(section), (Row{0, NONE, NONE, NONE}));
    EXPECT_EQ(ProposalFrom(ProposalSource::CalculatedValues, section, {0, 1, 2, 3}, store), (Row{0, 1, 2, 3}));
    EXPECT_FALSE(ProposalSourceEnabled(ProposalSource::Store, section, store));
    EXPECT_FALSE(ProposalSourceEnabled(ProposalSource::CurrentTimetable, section, store));
    EXPECT_TRUE(ProposalSourceEnabled(ProposalSource::CalculatedValues, section, store));
    EXPECT_FALSE(AcceptEnabled(section));
}

// ---- Picking and dragging ------------------------------------------------------------

// Objects 8 pixels apart, so that two points lie within reach of one press.
class DensePixels : public LinearPixels {
public:
    // Stop 1 lies at x 108 and stop 2 at x 116; times keep the upward mapping of LinearPixels.
    int ObjectPixel(int object) const override { return 100 + 8 * object; }
};

// A point is reached only when both distances are below ten pixels (9 picks, 10 does not). As the
// case notes count it, a point's distance is the larger of the two, and a later point replaces the
// one found only when strictly nearer.
TEST_F(Proposal, APointIsPickedWithinTenPixelsBothWaysAndALaterOneOnlyWhenNearer)
{
    const LinearPixels sparse;
    const DensePixels dense; // stop 1 at x 108, stop 2 at x 116
    const Row row = {0, 100, 220, 340}; // sparse: stop 2 at (300, 390)
    struct Case {
        const char *name;
        const ProposalPixels &pixels;
        Row row;
        int x, y;
        int picked;
    };
    const Case cases[] = {
        {"on the point", sparse, row, 300, 390, 2},
        {"nine pixels off both ways", sparse, row, 309, 381, 2},
        {"ten pixels off sideways", sparse, row, 310, 390, -1},
        {"ten pixels off in time", sparse, row, 300, 400, -1},
        {"the first stop is never picked", sparse, row, 100, 500, -1},
        {"an empty cell cannot be picked", sparse, {0, 100, NONE, 340}, 300, 390, -1},
        // Stop 1: dx 4, dy 0 -> best 4; stop 2: dx 4 is not nearer.
        {"equally near sideways: the earlier", dense, {0, 100, 100, 300}, 112, 450, 1},
        // Stop 1: dx 2, dy 6 -> best 6; stop 2: dx 6 is not below 6.
        {"the later nearer in time only: the earlier", dense, {0, 112, 100, 300}, 110, 450, 1},
        // Stop 1: dx 7, dy 5 -> best 7; stop 2: dx 1, dy 2.
        {"the later nearer both ways: the later", dense, {0, 110, 96, 300}, 115, 450, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProposalDrag drag;
        // MouseDown returns whether a point was picked; EditingObject is -1 when none was.
        EXPECT_EQ(drag.MouseDown(section, c.row, &c.pixels, c.x, c.y), c.picked >= 0);
        EXPECT_EQ(drag.EditingObject(), c.picked);
    }
}

// A null ProposalPixels, or detectors in passKinds, means no pick even on a point.
TEST_F(Proposal, NothingIsPickedWithDetectorsOrWithoutAGraph)
{
    const LinearPixels pixels;
    const Row row = {0, 100, 220, 340};
    ProposalDrag drag;
    EXPECT_FALSE(drag.MouseDown(section, row, nullptr, 300, 390));
    section.passKinds = QDB_MODULE | QDB_BEACON;
    EXPECT_FALSE(drag.MouseDown(section, row, &pixels, 300, 390));
    EXPECT_EQ(drag.EditingObject(), -1);
}

// The band runs from the nearest earlier point whose time is not after the pointer, over the
// pointer, to the next point whose time is not before it: 300 between 100 and 340 gives objects 1
// and 3. When no later point reaches the pointer's time, next falls back to the last object
// carrying the pointer's time (400, 500). The downward mapping yields the same seconds.
TEST_F(Proposal, TheBandRunsFromThePreviousOverThePointerToTheNextPoint)
{
    const Row row = {0, 100, 220, 340};
    struct Case {
        const char *name;
        int picked; // object
        int time;   // of the pointer, seconds
        bool timeDownwards;
        std::optional<RubberBand> band;
    };
    const Case cases[] = {
        {"between the neighbours", 2, 300, false, RubberBand{1, 3, 300, 100, 340}},
        {"below the previous point: back to one that is earlier", 2, 50, false, RubberBand{0, 3, 50, 0, 340}},
        {"above the next point: on to a later one, else the last", 1, 400, false, RubberBand{0, 3, 400, 0, 400}},
        {"the last stop has no next point", 3, 500, false, RubberBand{2, 3, 500, 220, 500}},
        {"the same with times running downwards", 2, 300, true, RubberBand{1, 3, 300, 100, 340}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LinearPixels pixels(c.timeDownwards);
        ProposalDrag drag;
        // Presses exactly on the picked point, found through the same mapping.
        ASSERT_TRUE(drag.MouseDown(section, row, &pixels, pixels.ObjectPixel(c.picked),
                                   pixels.TimePixel(*row[static_cast<std::size_t>(c.picked)])));
        // BandAt turns the pointer's y back into seconds, so the band holds seconds, not pixels.
        const std::optional<RubberBand> band = drag.BandAt(section, row, pixels, pixels.TimePixel(c.time));
        ASSERT_EQ(band.has_value(), c.band.has_value());
        EXPECT_EQ(band->previous, c.band->previous);
        EXPECT_EQ(band->next, c.band->next);
        EXPECT_EQ(band->time, c.band->time);
        EXPECT_EQ(band->previousTime, c.band->previousTime);
        EXPECT_EQ(band->nextTime, c.band->nextTime);
    }
}

TEST_F(Proposal, TheBandNeedsTimesAtBothEnds)
{
    const LinearPixels pixels;
    ProposalDrag drag;
    const Row row = {0, 100, 220, NONE};
    ASSERT_TRUE(drag.MouseDown(section, row, &pixels, 300, 390));
    // Above the dragged point no later point has a time and the last stop has none.
    EXPECT_FALSE(drag.BandAt(section, row, pixels, pixels.TimePixel(300)).has_value());
    // Beyond 30:00:00 no time lies at the pointer.
    const Row full = {0, 100, 220, 340};
    EXPECT_FALSE(drag.BandAt(section, full, pixels, pixels.TimePixel(PROPOSAL_TIME_LIMIT) - 5).has_value());
}

// Each band is two lines, previous point to pointer and pointer to next, drawn in PenMode::Not.
// The second move draws the first band again to erase it before drawing the new one, six lines in
// all, and the pen is set back to PenMode::Copy.
TEST_F(Proposal, MovingDrawsTheBandInvertedAndTakesTheOldOneAwayFirst)
{
    const LinearPixels pixels;
    const Row row = {0, 100, 220, 340};
    ProposalDrag drag;
    RecordingCanvas canvas;
    drag.MouseMove(canvas, section, row, pixels, 300); // nothing dragged: nothing drawn
    EXPECT_TRUE(canvas.records.empty());
    ASSERT_TRUE(drag.MouseDown(section, row, &pixels, 300, 390));
    // y 390 is the picked point's own time, 220 s.
    drag.MouseMove(canvas, section, row, pixels, 390);
    drag.MouseMove(canvas, section, row, pixels, 350);
    const std::vector<RecordingCanvas::Record> lines = canvas.recordsOf(RecordingCanvas::Op::Line);
    ASSERT_EQ(lines.size(), 6u);
    for (const RecordingCanvas::Record &line : lines)
        EXPECT_EQ(line.pen.mode, PenMode::Not);
    // The first band, the same band again to erase it, then the new one.
    EXPECT_EQ(lines[0].to.y, 390);
    EXPECT_EQ(lines[2].to.y, 390);
    EXPECT_EQ(lines[4].to.y, 350);
    EXPECT_EQ(lines[4].from.x, 200);
    EXPECT_EQ(lines[5].to.x, 400);
    EXPECT_EQ(canvas.pen.mode, PenMode::Copy);
    ASSERT_TRUE(drag.BandDrawn());
    // y 350 maps back to (500 - 350) * 2 = 300 s.
    EXPECT_EQ(drag.Band()->time, 300);
}

// On release the picked point takes the pointer's time. Later points earlier than it move up to it
// until one is later (500 stays), and earlier points later than it are pulled down; a NONE cell
// stops either walk, and the first stop stays. MouseUp returns false when nothing changed, and in
// every case here it ends the drag.
TEST_F(Proposal, ReleasingMovesThePointAndWalksOverItsNeighbours)
{
    const LinearPixels pixels;
    struct Case {
        const char *name;
        Row row;
        int picked;
        int time; // at the release
        Row expected;
        bool changed;
    };
    const Case cases[] = {
        {"later, between the neighbours", {0, 100, 220, 340}, 2, 300, {0, 100, 300, 340}, true},
        {"later than the next points: they move along until one lies later",
         {0, 100, 220, 340, 500}, 1, 360, {0, 360, 360, 360, 500}, true},
        {"earlier than the previous points: they are pulled back, never the first stop",
         {0, 100, 220, 340}, 3, 0, {0, 0, 0, 0}, true},
        {"released on the old time", {0, 100, 220, 340}, 2, 220, {0, 100, 220, 340}, false},
        {"an empty cell ends the walk forwards", {0, 100, 220, NONE, 200}, 2, 400, {0, 100, 400, NONE, 200}, true},
        {"an empty cell ends the walk backwards", {0, NONE, 220, 340}, 3, 10, {0, NONE, 10, 10}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rows of five entries need the section to reach object 4.
        section.highestObject = static_cast<int>(c.row.size()) - 1;
        Row row = c.row;
        ProposalDrag drag;
        ASSERT_TRUE(drag.MouseDown(section, row, &pixels, pixels.ObjectPixel(c.picked),
                                   pixels.TimePixel(*row[static_cast<std::size_t>(c.picked)])));
        EXPECT_EQ(drag.MouseUp(section, row, &pixels, pixels.TimePixel(c.time)), c.changed);
        EXPECT_EQ(row, c.expected);
        EXPECT_EQ(drag.EditingObject(), -1);
        EXPECT_FALSE(drag.BandDrawn());
    }
}

// MouseUp without a preceding MouseDown, or at a pixel beyond PROPOSAL_TIME_LIMIT, returns false
// and leaves the row as it was.
TEST_F(Proposal, AReleaseBeyondThirtyHoursOrWithoutADragChangesNothing)
{
    const LinearPixels pixels;
    const Row original = {0, 100, 220, 340};
    Row row = original;
    ProposalDrag drag;
    EXPECT_FALSE(drag.MouseUp(section, row, &pixels, 300));
    ASSERT_TRUE(drag.MouseDown(section, row, &pixels, 300, 390));
    EXPECT_FALSE(drag.MouseUp(section, row, &pixels, pixels.TimePixel(PROPOSAL_TIME_LIMIT) - 1));
    EXPECT_EQ(row, original);
}

// TimeAtPointer searches whole seconds from the given start for the first whose pixel reaches the
// pointer's y. It gives no value when none below PROPOSAL_TIME_LIMIT does. Upwards, y 300 needs
// 500 - s/2 <= 300, so s = 400; downwards, 100 + s/2 >= 300 gives 400 as well.
TEST(ProposalTime, TheTimeAtThePointerIsTheFirstWholeSecondThatReachesIt)
{
    const LinearPixels up;
    const LinearPixels down(true);
    EXPECT_EQ(TimeAtPointer(up, 0, 300), 400);   // 399 lies at 301
    EXPECT_EQ(TimeAtPointer(up, 0, 301), 398);   // 398 and 399 share a pixel
    EXPECT_EQ(TimeAtPointer(up, 450, 300), 450); // searched from a later start
    EXPECT_EQ(TimeAtPointer(up, 0, 600), 0);     // below time 0
    EXPECT_EQ(TimeAtPointer(down, 0, 300), 400);
    EXPECT_EQ(TimeAtPointer(up, 0, up.TimePixel(PROPOSAL_TIME_LIMIT - 1)), PROPOSAL_TIME_LIMIT - 2);
    EXPECT_FALSE(TimeAtPointer(up, 0, up.TimePixel(PROPOSAL_TIME_LIMIT) - 1).has_value());
    EXPECT_FALSE(TimeAtPointer(up, PROPOSAL_TIME_LIMIT, 300).has_value());
}

// ---- Accept and Clear -----------------------------------------------------------------

TEST_F(Proposal, AcceptGivesEveryTripOfTheWindowTheSectionTimes)
{
    ASSERT_TRUE(store.SelectLineAndRoute(day));
    section.firstWindowTrip = Trip(6 * 3600 + 600);
    section.lastWindowTrip = Trip(6 * 3600 + 1200);
    const int outside = Trip(7 * 3600);
    // A 900 s section written beforehand on the 07:00 trip must survive the Accept.
    store.SetTrajectTime(outside, 0, 3, 900);
    EXPECT_TRUE(TransferProposal(ProposalTransfer::Accept, section, {0, 100, 250, 340}, store));
    EXPECT_EQ(StoreCells(Trip(6 * 3600 + 600)), (Cells{"-3", "100", "150", "90"}));
    EXPECT_EQ(StoreCells(Trip(6 * 3600 + 1200)), (Cells{"-3", "100", "150", "90"}));
    // Outside the window, not covering the section, or without a departure: untouched.
    EXPECT_EQ(StoreCells(Trip(6 * 3600)), (Cells{"-3", "-1", "-1", "-1"}));
    EXPECT_EQ(StoreCells(outside), (Cells{"-3", "-2", "-2", "900"}));
    EXPECT_EQ(StoreCells(Trip(6 * 3600 + 900)), (Cells{"-1", "-3", "-1", "-1"}));
    // Widening the window to every trip still leaves the trip without a departure untouched.
    section.firstWindowTrip = 0;
    section.lastWindowTrip = qdb_nth(day) - 1;
    EXPECT_TRUE(TransferProposal(ProposalTransfer::Accept, section, {0, 100, 250, 340}, store));
    EXPECT_EQ(StoreCells(Trip(-1)), (Cells{"-3", "-1", "-1", "-1"}));

    // The store source gives the accepted row back.
    section.firstWindowTrip = Trip(6 * 3600 + 600);
    EXPECT_EQ(ProposalFromStore(section, store), (Row{0, 100, 250, 340}));
}

// With stop 1 empty, stop 1 and stop 2 (which then has no time to measure from) both get -1. Stop
// 3 gets 340 - 250 = 90, and the older 600 s section over the whole stretch is replaced.
TEST_F(Proposal, AStopWithoutANumberHasNoTimeAndNeitherHasTheStopAfterIt)
{
    ASSERT_TRUE(store.SelectLineAndRoute(day));
    const int trip = Trip(6 * 3600);
    section.firstWindowTrip = section.lastWindowTrip = trip;
    store.SetTrajectTime(trip, 0, 3, 600); // an older section over the whole stretch
    EXPECT_TRUE(TransferProposal(ProposalTransfer::Accept, section, {0, NONE, 250, 340}, store));
    EXPECT_EQ(StoreCells(trip), (Cells{"-3", "-1", "-1", "90"}));
}

// Clear resets the stops after the first to -1, here after an accepted 100, 150, 90.
TEST_F(Proposal, ClearTakesEveryTimeAfterTheFirstStop)
{
    ASSERT_TRUE(store.SelectLineAndRoute(day));
    const int trip = Trip(6 * 3600);
    section.firstWindowTrip = section.lastWindowTrip = trip;
    ASSERT_TRUE(TransferProposal(ProposalTransfer::Accept, section, {0, 100, 250, 340}, store));
    // The proposal does not matter, detectors neither.
    section.passKinds = QDB_MODULE | QDB_BEACON;
    EXPECT_TRUE(TransferProposal(ProposalTransfer::Clear, section, {0, 5, 6, 7}, store));
    EXPECT_EQ(StoreCells(trip), (Cells{"-3", "-1", "-1", "-1"}));
}

// The first Accept covers the whole window. Each refused row raises one message box and leaves the
// export text as it was. A time earlier than the stop before names both stops with signed MM:SS
// times. A step of 100 + MAX_STORED_TIME + 1 makes the section from stop 1 to stop 2 one second
// too long.
TEST_F(Proposal, AProposalThatGoesBackInTimeIsRefusedNamingTheStops)
{
    ASSERT_TRUE(store.SelectLineAndRoute(day));
    const int trip = Trip(6 * 3600);
    ASSERT_TRUE(TransferProposal(ProposalTransfer::Accept, section, {0, 100, 250, 340}, store));
    const std::string before = store.ExportText();
    struct Case {
        const char *name;
        Row row;
        const char *text;
    };
    const Case cases[] = {
        {"earlier than the stop before",
         {0, 100, 90, 340},
         "The proposed passing moment at stop Stop 2 (01:30) is earlier than at stop Stop 1 (01:40).\n"
         "Nothing was accepted."},
        {"a negative time at the second stop",
         {0, -5, 90, 340},
         "The proposed passing moment at stop Stop 1 (-00:05) is earlier than at stop Stop 0 (00:00).\n"
         "Nothing was accepted."},
        {"a section longer than the store takes",
         {0, 100, 100 + MAX_STORED_TIME + 1, MAX_STORED_TIME * 2},
         "The proposed time from stop Stop 1 to stop Stop 2 is longer than 30:00:00.\nNothing was accepted."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder recorder;
        EXPECT_FALSE(TransferProposal(ProposalTransfer::Accept, section, c.row, store));
        ASSERT_EQ(recorder.boxes().size(), 1u);
        EXPECT_EQ(recorder.boxes()[0].caption, "Processing Error in TFormPass::ItemSetDrivingTimesClick");
        EXPECT_EQ(recorder.boxes()[0].text, c.text);
        EXPECT_EQ(store.ExportText(), before);
    }
    EXPECT_EQ(StoreCells(trip), (Cells{"-3", "100", "150", "90"}));
}

// Without SelectLineAndRoute, Accept and Clear both return false. With the route but with
// detectors, Accept returns false and the 06:00 trip keeps its "-1" cells.
TEST_F(Proposal, WithoutTheRouteInTheStoreOrWithDetectorsAcceptWritesNothing)
{
    const Row row = {0, 100, 250, 340};
    EXPECT_FALSE(TransferProposal(ProposalTransfer::Accept, section, row, store));
    EXPECT_FALSE(TransferProposal(ProposalTransfer::Clear, section, row, store));
    ASSERT_TRUE(store.SelectLineAndRoute(day));
    section.passKinds = QDB_MODULE | QDB_BEACON;
    EXPECT_FALSE(TransferProposal(ProposalTransfer::Accept, section, row, store));
    EXPECT_EQ(StoreCells(Trip(6 * 3600)), (Cells{"-3", "-1", "-1", "-1"}));
}

// ---- Periods --------------------------------------------------------------------------

TEST(ProposalPeriods, CaptionsAndWhatTheySay)
{
    // Start and end print as HH:MM, with :SS added when the seconds are not zero (06:00:30). The
    // traject time goes in brackets as MM:SS with minutes past 59 (4530 s is 75:30). A traject of
    // -1 leaves the brackets out and parses back to no traject time.
    struct Case {
        int start, end, traject;
        const char *caption;
        std::optional<int> traject_read;
    };
    const Case cases[] = {
        {6 * 3600, 9 * 3600 + 1800, 2700, "06:00 - 09:30 (45:00)", 2700},
        {0, PROPOSAL_TIME_LIMIT, -1, "00:00 - 30:00", std::nullopt},
        {6 * 3600 + 30, 7 * 3600, 4530, "06:00:30 - 07:00 (75:30)", 4530},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(PeriodCaption(c.start, c.end, c.traject), c.caption);
        const std::optional<PeriodChoice> choice = ParsePeriodCaption(c.caption);
        ASSERT_TRUE(choice.has_value());
        EXPECT_EQ(choice->start, c.start);
        EXPECT_EQ(choice->end, c.end);
        EXPECT_EQ(choice->traject, c.traject_read);
    }
    // Rejected: empty text, a bare word, an end before its start, and a start without an end.
    for (const char *bad : {"", "INVISIBLE", "07:00 - 06:00", "07:00"})
        EXPECT_FALSE(ParsePeriodCaption(bad).has_value()) << bad;
}

// Trips with equal section times form one period, and a boundary splits off the 06:20 trip
// although its time is also 2700. Each period runs from its first trip's departure to the next
// period's start and is tagged with that trip. The last period ends at PROPOSAL_TIME_LIMIT.
TEST_F(Proposal, ThePeriodsOfTheStoreBecomeMenuItems)
{
    // No store: the whole day.
    std::vector<PeriodItem> items = PeriodItems(store, day, 0, 3);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].caption, "00:00 - 30:00");
    EXPECT_EQ(items[0].tag, 0);

    ASSERT_TRUE(store.SelectLineAndRoute(day));
    const int first = Trip(6 * 3600), second = Trip(6 * 3600 + 600), third = Trip(6 * 3600 + 1200),
              last = Trip(7 * 3600);
    for (int trip : {first, second})
        store.SetTrajectTime(trip, 0, 3, 2700);
    store.SetTrajectTime(third, 0, 3, 2700);
    store.SetBoundary(third, true); // a period of its own with the same time
    store.SetTrajectTime(last, 0, 2, 1200); // the section ends inside: no traject time
    items = PeriodItems(store, day, 0, 3);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].caption, "06:00 - 06:20 (45:00)");
    EXPECT_EQ(items[0].tag, first);
    EXPECT_EQ(items[1].caption, "06:20 - 07:00 (45:00)");
    EXPECT_EQ(items[1].tag, third);
    EXPECT_EQ(items[1].start, 6 * 3600 + 1200);
    EXPECT_EQ(items[1].end, 7 * 3600);
    EXPECT_EQ(items[1].traject, 2700);
    EXPECT_EQ(items[2].caption, "07:00 - 30:00");
    EXPECT_EQ(items[2].tag, last);
    EXPECT_EQ(items[2].end, PROPOSAL_TIME_LIMIT);
    EXPECT_EQ(items[2].traject, -1);
    // The last caption has no brackets, so parsing it gives no traject time.
    EXPECT_FALSE(ParsePeriodCaption(items[2].caption)->traject.has_value());

    // A section no trip covers: no period at all.
    store.Reset();
    // From stop 3 to stop 0 after Reset the list is empty.
    EXPECT_TRUE(PeriodItems(store, day, 3, 0).empty());
}

// ---- The whole way --------------------------------------------------------------------

std::vector<std::string> Split(const std::string &line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        fields.push_back(field);
    return fields;
}

// The whole way for the 06:00 trip runs through several steps. The timetable gives 0, 100, 220,
// 340, which goes through a TextTable and back. A drag of stop 2 to 400 s carries stop 3 (340)
// along to 400. After Accept, the export line's stop fields hold the differences 100, 300 and 0 as
// MM:SS.
TEST_F(Proposal, ATimetableProposalDraggedAndAcceptedIsInTheStoresExport)
{
    ASSERT_TRUE(store.SelectLineAndRoute(day));
    const int trip = Trip(6 * 3600);
    section.firstWindowTrip = section.lastWindowTrip = trip;
    ASSERT_TRUE(ProposalSourceEnabled(ProposalSource::CurrentTimetable, section, store));
    Row row = ProposalFrom(ProposalSource::CurrentTimetable, section, {}, store);
    ASSERT_EQ(row, (Row{0, 100, 220, 340}));

    // The table row the window keeps it in.
    TextTable table(1 + STOPS, 5, 1, 4);
    // Puts the row into table row 3 from column 1 on, so stop 2 lands in column 3.
    WriteProposedRow(table, 3, 1, row);
    EXPECT_EQ(table.cell(3, 3), "220");
    row = ReadProposedRow(table, 3, 1, STOPS);

    // Stop 2 dragged up to 6:40; stop 3 moves along.
    const LinearPixels pixels;
    ProposalDrag drag;
    RecordingCanvas canvas;
    // Two pixels right of and below stop 2's point at (300, 390), within reach.
    ASSERT_TRUE(drag.MouseDown(section, row, &pixels, 302, 392));
    drag.MouseMove(canvas, section, row, pixels, 392);
    drag.MouseMove(canvas, section, row, pixels, pixels.TimePixel(400));
    ASSERT_TRUE(drag.MouseUp(section, row, &pixels, pixels.TimePixel(400)));
    WriteProposedRow(table, 3, 1, row);
    EXPECT_EQ(ReadProposedRow(table, 3, 1, STOPS), (Row{0, 100, 400, 400}));

    ASSERT_TRUE(TransferProposal(ProposalTransfer::Accept, section, row, store));
    std::istringstream export_(store.ExportText());
    std::vector<std::string> lines;
    for (std::string line; std::getline(export_, line);)
        lines.push_back(line);
    // Six header lines come before one line per trip, in trip order.
    const std::size_t header = 6;
    ASSERT_GT(lines.size(), header + static_cast<std::size_t>(trip));
    const std::vector<std::string> fields = Split(lines[header + static_cast<std::size_t>(trip)]);
    // Fields 1 and 2 are the TTT columns; from index 3 on come stops 1 to 3.
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields[0], "06:00 ");
    EXPECT_EQ(std::vector<std::string>(fields.begin() + 3, fields.end()),
              (std::vector<std::string>{"01:40", "05:00", "00:00"}));
    // The store source reads the same row back.
    EXPECT_EQ(ProposalFromStore(section, store), row);
}

// Only a whole number that fits an int is read. Surrounding spaces are allowed, so " 12 " reads as
// 12, while an empty cell, "1.5" and 99999999999 read as NONE.
TEST(ProposalTable, CellsThatAreNoWholeNumbersReadAsEmpty)
{
    TextTable table(6, 4, 1, 4);
    const char *cells[] = {"0", " 12 ", "", "1.5", "99999999999"};
    for (int i = 0; i < 5; ++i)
        table.setCell(1 + i, 3, cells[i]);
    EXPECT_EQ(ReadProposedRow(table, 3, 1, 5), (Row{0, 12, NONE, NONE, NONE}));
}

} // namespace
