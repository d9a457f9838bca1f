// The proposed schedule of the passing-moments window, without its window:
// one passing moment per object of the route section (seconds after the
// departure from the first stop), where it comes from (the window's own
// attainability times, the current timetable or the passing-moments store),
// how dragging its points on the graph reshapes it, how it is accepted into
// or cleared from the store for every trip of the departure window, and the
// store's homogeneous periods offered as departure windows.
//
// The proposal is a value here: one entry per object column, from the
// section's lowest object on, empty where the row has no number. The window's
// analysis keeps it as numbers beside its table (PassAnalysis::SetProposed),
// whose "Proposed time" row shows it (WriteProposedRow). The store is only
// ever touched after IsValid and CheckTrip.
#pragma once

#include "analysis/PassingMoments.h"
#include "dbfiles/qdb.h"
#include "graphs/Canvas.h"
#include "graphs/TextTable.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class scaleinfo;

// A passing moment in seconds after the departure from the first stop; empty
// where the row holds no number.
using ProposedRow = std::vector<std::optional<int>>;

// The latest time the proposal and the periods deal with: 30:00:00.
constexpr int PROPOSAL_TIME_LIMIT = 30 * 3600;
// How near (pixels, both ways) the mouse must be to pick a proposed point.
constexpr int PROPOSAL_PICK_DISTANCE = 10;

// The route section and trips of the window's last collection.
struct ProposalSection {
    Qdb_handle reference = nullptr; // the window's reference day (PassReference)
    int passKinds = QDB_MODULE;     // QDB_MODULE, or QDB_MODULE | QDB_BEACON with detectors
    int lowestObject = 0;           // object numbers under passKinds of the first and last stop
    int highestObject = -1;
    int firstWindowTrip = 0;        // the reference day's trips of the departure window
    int lastWindowTrip = -1;
    int fromStop = -1;              // stop numbers of the section (the summary's)
    int toStop = -1;

    int Objects() const { return highestObject >= lowestObject ? highestObject - lowestObject + 1 : 0; }
    bool StopsOnly() const { return passKinds == QDB_MODULE; }
};

// The proposal's three sources: the items of "S&how passing moments".
enum class ProposalSource {
    CalculatedValues, // "&From calculated values": the row of passing moments at the attainability
    CurrentTimetable, // "From &current timetable": the first trip of the window with a departure
    Store,            // "From &partitioning and passing moments window": the accepted section times
};

// The proposal from a source. Every row begins with 0 at the first stop.
// calculated: the passing moments at the attainability, one per object.
// The timetable and the store give times of stops only: with detectors
// included they give a row with nothing after the first stop.
ProposedRow ProposalFromCalculatedValues(const ProposalSection &section, const ProposedRow &calculated);
// The scheduled times after the departure from the first stop of the first
// trip, from the first trip of the window on, that has a departure there; an
// object the trip has no scheduled arrival at stays empty, and so does the
// whole row without such a trip.
ProposedRow ProposalFromCurrentTimetable(const ProposalSection &section);
// The accepted section times of the window's first trip summed from the
// first stop. A stop inside a longer section stays empty (the section's end
// gets the sum); after a stop without a time the sum is unknown and the
// rest of the row stays empty. Without the section's route in the store
// the row is empty after the first stop.
ProposedRow ProposalFromStore(const ProposalSection &section, const PassingMomentsStore &store);
ProposedRow ProposalFrom(ProposalSource source, const ProposalSection &section, const ProposedRow &calculated,
                         const PassingMomentsStore &store);

// Whether the source's item is enabled. The timetable and the store give
// stop times only, so both need a section without detectors; the store also
// needs the reference day's route and every stop after the first with a
// time of its own for the window's first trip.
bool ProposalSourceEnabled(ProposalSource source, const ProposalSection &section, const PassingMomentsStore &store);

// "&Accept" is enabled only while the section has no detectors.
bool AcceptEnabled(const ProposalSection &section);

// ---- Transfer into the store ----------------------------------------------------

enum class ProposalTransfer { Accept, Clear };

// Accept: every trip of the departure window that covers the section in the
// store and has a departure there gets the proposal's section times between
// the stops (a stop without a number, and the stop after it, get none);
// Clear: those trips get no time at any stop after the first. Nothing is
// written when the store does not hold the reference day's route, and Accept
// writes nothing with detectors included, nor when the proposal goes back in
// time between two stops or a section is longer than 30:00:00: then a
// message names the stops. Returns whether the store was written.
bool TransferProposal(ProposalTransfer transfer, const ProposalSection &section, const ProposedRow &proposal,
                      PassingMomentsStore &store);

// ---- Dragging a proposed point ----------------------------------------------------

// Where the objects and times of the last drawing lie: x of an object on the
// object axis, y of a time on the time axis. Either axis may run either way.
class ProposalPixels {
public:
    virtual ~ProposalPixels() = default;
    virtual int ObjectPixel(int object) const = 0;
    virtual int TimePixel(int seconds) const = 0;
};

// The mapping of a drawing of the passing-moments graph: objects on its top
// scale, times on its left scale.
class ScaleinfoPixels : public ProposalPixels {
public:
    explicit ScaleinfoPixels(scaleinfo &graph) : graph_(graph) {}
    int ObjectPixel(int object) const override;
    int TimePixel(int seconds) const override;

private:
    scaleinfo &graph_;
};

// The first whole second from `from` on, below 30:00:00, whose pixel is at
// the pointer's y or beyond it towards later times; none when there is none.
std::optional<int> TimeAtPointer(const ProposalPixels &pixels, int from, int y);

// The line that follows the mouse: from the previous point over the dragged
// one at the pointer's time to the next point.
struct RubberBand {
    int previous = -1; // objects
    int next = -1;
    int time = -1;         // the dragged point's time at the pointer, seconds
    int previousTime = -1;
    int nextTime = -1;
};

class ProposalDrag {
public:
    // Picks the point within PROPOSAL_PICK_DISTANCE pixels both ways of
    // (x, y); a later point replaces an earlier pick only when it is nearer
    // both ways than the pick's larger distance. Nothing without pixels or
    // with detectors included. The first stop is never picked. Returns
    // whether a point was picked; the window then shows the vertical-resize
    // cursor and runs MouseMove once at the pointer.
    bool MouseDown(const ProposalSection &section, const ProposedRow &proposal, const ProposalPixels *pixels, int x,
                   int y);
    // The band at the pointer's y: none when the previous or the next point
    // has no time, or no time lies at the pointer.
    std::optional<RubberBand> BandAt(const ProposalSection &section, const ProposedRow &proposal,
                                     const ProposalPixels &pixels, int y) const;
    // Draws the band with a thick inverting pen, the last one drawn again
    // first to take it away. Nothing while no point is dragged.
    void MouseMove(Canvas &canvas, const ProposalSection &section, const ProposedRow &proposal,
                   const ProposalPixels &pixels, int y);
    // Ends the drag: the dragged point takes the time at the pointer; later
    // points that are not later than it move along with it, earlier points
    // (not the first stop) that are not earlier are pulled back with it. A
    // walk stops at the first point that is already beyond the new time or
    // has no number. Returns whether the proposal changed.
    bool MouseUp(const ProposalSection &section, ProposedRow &proposal, const ProposalPixels *pixels, int y);

    int EditingObject() const { return editingObject_; }
    bool BandDrawn() const { return band_.has_value(); }
    const std::optional<RubberBand> &Band() const { return band_; }

private:
    void DrawBand(Canvas &canvas, const RubberBand &band, const ProposalPixels &pixels) const;

    int editingObject_ = -1;
    std::optional<RubberBand> band_; // the band on the screen, when drawn
};

// ---- Periods of the store as departure windows ------------------------------------

// An item of "&Select period": its caption and its Tag, the period's first
// trip, with the times the caption shows.
struct PeriodItem {
    std::string caption;
    int tag = 0;
    int start = 0;     // seconds: the first trip's departure
    int end = 0;       // the next period's first departure, or 30:00:00
    int traject = -1;  // the first trip's time over the section, -1 for none
};

// "06:00 - 09:30 (45:00)": start and end as hours and minutes, the traject
// time as minutes and seconds unless it is -1 ("00:00 - 30:00").
std::string PeriodCaption(int start, int end, int traject);
// The periods of the store over fromStop .. toStop: a period begins at the
// first trip that covers the section and has a departure, and at every later
// such trip that is a boundary; each ends at the next one's departure, the
// last at 30:00. Without the reference day's route in the store the whole
// day is one period; with it but without such a trip there is none.
std::vector<PeriodItem> PeriodItems(const PassingMomentsStore &store, Qdb_handle reference, int fromStop,
                                    int toStop);

// What a period item's caption says.
struct PeriodChoice {
    int start = 0; // seconds
    int end = 0;
    std::optional<int> traject; // seconds, when the caption gives one
};
// Reads a caption as PeriodCaption writes it; none when its start or end is
// not a time or the end is before the start.
std::optional<PeriodChoice> ParsePeriodCaption(std::string_view caption);

// ---- The window's table row ----------------------------------------------------------

// The cells of row from firstColumn on, count of them, as a proposal: a cell
// that does not hold a whole number in range is empty.
ProposedRow ReadProposedRow(const TextTable &table, int row, int firstColumn, int count);
// Writes the proposal as whole seconds into row from firstColumn on ("" for empty).
void WriteProposedRow(TextTable &table, int row, int firstColumn, const ProposedRow &proposal);
