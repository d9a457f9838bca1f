// The proposed schedule of the passing-moments window (see ProposedSchedule.h).
#include "analysis/ProposedSchedule.h"

#include "basics/ShowError.h"
#include "basics/TextScan.h"
#include "basics/TimeText.h"
#include "graphs/GraphDrawing.h"
#include "graphs/Scaleinfo.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr const char *TRANSFER_WHERE = "TFormPass::ItemSetDrivingTimesClick";

// A row with 0 at the first stop and nothing after it.
ProposedRow StartedRow(const ProposalSection &section)
{
    // One entry per object of the section, all empty at first. A section whose highest object is
    // below its lowest gives an empty row, so the leading 0 is written only when there is an entry
    // to hold it.
    ProposedRow row(static_cast<std::size_t>(section.Objects()));
    if (!row.empty())
        row[0] = 0;
    return row;
}

// Objects are numbered consecutively from lowestObject, so an object's place in a row is its
// distance from it. For example, lowestObject 12 and object 15 give index 3. Callers pass only
// objects from lowestObject to highestObject.
std::size_t Index(const ProposalSection &section, int object)
{
    return static_cast<std::size_t>(object - section.lowestObject);
}

// With detectors included, passKinds also counts beacons; only objects whose kind is QDB_MODULE
// are stops, and the transfer skips the rest.
bool IsStop(const ProposalSection &section, int object)
{
    return qdb_object_kind(section.reference, object, section.passKinds) == QDB_MODULE;
}

// The stop number under passKinds. The store is addressed by stops, not by objects.
int StopOf(const ProposalSection &section, int object)
{
    return qdb_object_rank(section.reference, object, section.passKinds);
}

std::string StopName(const ProposalSection &section, int object)
{
    const char *name = qdb_object_name(section.reference, object, section.passKinds);
    // Falls back to "?" so the error messages never format a null name.
    return name ? name : "?";
}

// Whether the store holds the section's route and the section is one the store can address.
bool StoreHoldsSection(const ProposalSection &section, const PassingMomentsStore &store)
{
    // The guard before every store access in this file: no reference or an empty section leaves
    // nothing to look up.
    return section.reference && section.Objects() > 0 && store.StoreReference() && store.IsValid(section.reference);
}

// The direction of the time axis on the screen: +1 when later times lie at
// larger pixels, -1 when at smaller ones (the usual upward axis).
int TimeDirection(const ProposalPixels &pixels)
{
    // Compares the pixels of the time limit and of 0. On an upward axis the limit has the smaller
    // pixel, which gives -1.
    return pixels.TimePixel(PROPOSAL_TIME_LIMIT) > pixels.TimePixel(0) ? 1 : -1;
}

// Whether the time's pixel lies at y or beyond it towards later times.
bool AtOrLater(const ProposalPixels &pixels, int direction, int seconds, int y)
{
    // Multiplying by the direction makes "later" non-negative on either orientation. With
    // direction -1, a time pixel of 80 and y 100 give (80 - 100) * -1 = 20, so the time is later
    // than the pointer.
    return (pixels.TimePixel(seconds) - y) * direction >= 0;
}

// Whether the time's pixel lies at y or before it towards earlier times.
bool AtOrEarlier(const ProposalPixels &pixels, int direction, int seconds, int y)
{
    // Both tests count a pixel equal to y as true, so a point exactly at the pointer is both
    // at-or-later and at-or-earlier.
    return (pixels.TimePixel(seconds) - y) * direction <= 0;
}

} // namespace

// ---- Sources -------------------------------------------------------------------------

ProposedRow ProposalFromCalculatedValues(const ProposalSection &section, const ProposedRow &calculated)
{
    ProposedRow row = StartedRow(section);
    // Starts at 1: the first stop keeps the 0 from StartedRow whatever calculated[0] holds. The
    // copy ends at the shorter of the two rows, and the rest stays empty.
    for (std::size_t i = 1; i < row.size() && i < calculated.size(); ++i)
        row[i] = calculated[i];
    return row;
}

ProposedRow ProposalFromCurrentTimetable(const ProposalSection &section)
{
    ProposedRow row = StartedRow(section);
    // With detectors included, object numbers are not stop numbers, and the timetable gives stop
    // times only. Such a row keeps just its leading 0.
    if (!section.reference || !section.StopsOnly() || row.empty())
        return row;
    Qdb_handle day = section.reference;
    const int trips = qdb_nth(day);
    int trip = std::max(section.firstWindowTrip, 0);
    // A negative leaving time at fromStop means the trip has no departure there, so the search
    // moves on to the next trip.
    while (trip < trips && qdb_stop_mlt(day, trip, section.fromStop) < 0)
        ++trip;
    if (trip >= trips)
        return row;
    // Arrivals are made relative to this departure. A departure of 28800 and an arrival of 29100
    // give 300.
    const int departure = qdb_object_mlt(day, trip, section.lowestObject, section.passKinds);
    if (departure < 0)
        return row;
    for (int o = section.lowestObject + 1; o <= section.highestObject; ++o) {
        // Outside the trip's stops the accessor gives an error number: no time either.
        const int arrival = qdb_object_mat(day, trip, o, section.passKinds);
        if (arrival >= 0)
            row[Index(section, o)] = arrival - departure;
    }
    return row;
}

ProposedRow ProposalFromStore(const ProposalSection &section, const PassingMomentsStore &store)
{
    ProposedRow row = StartedRow(section);
    if (!section.StopsOnly() || !StoreHoldsSection(section, store))
        return row;
    // Section times are summed into times after the departure. Times of 120 and 90 give 120 at the
    // first stop after the start and 210 at the next.
    int sum = 0;
    for (int o = section.lowestObject + 1; o <= section.highestObject; ++o) {
        // Always read for the window's first trip, by stop number.
        const int time = store.ModuleTime(section.firstWindowTrip, StopOf(section, o));
        if (time == STORE_INSIDE_SECTION)
            continue; // the section's end holds its time
        // Any other negative time means none. Later sums would be unknown, so the walk ends there
        // and the rest of the row stays empty.
        if (time < 0)
            break;
        sum += time;
        row[Index(section, o)] = sum;
    }
    return row;
}

ProposedRow ProposalFrom(ProposalSource source, const ProposalSection &section, const ProposedRow &calculated,
                         const PassingMomentsStore &store)
{
    switch (source) {
    case ProposalSource::CalculatedValues:
        return ProposalFromCalculatedValues(section, calculated);
    case ProposalSource::CurrentTimetable:
        return ProposalFromCurrentTimetable(section);
    case ProposalSource::Store:
        return ProposalFromStore(section, store);
    }
    // Reached only for a value outside the enum; the row then holds just the leading 0.
    return StartedRow(section);
}

bool ProposalSourceEnabled(ProposalSource source, const ProposalSection &section, const PassingMomentsStore &store)
{
    switch (source) {
    case ProposalSource::CalculatedValues:
        return true;
    case ProposalSource::CurrentTimetable:
        return section.StopsOnly();
    case ProposalSource::Store:
        if (!section.StopsOnly() || !StoreHoldsSection(section, store))
            return false;
        // Every stop after the first needs a non-negative time. Any negative ModuleTime, for any
        // reason, disables the item.
        for (int o = section.lowestObject + 1; o <= section.highestObject; ++o)
            if (store.ModuleTime(section.firstWindowTrip, StopOf(section, o)) < 0)
                return false;
        return true;
    }
    return false;
}

bool AcceptEnabled(const ProposalSection &section)
{
    return section.StopsOnly();
}

// ---- Transfer ------------------------------------------------------------------------

namespace {

// One stop of the section with the section time it gets (-1 for none).
struct StopTime {
    // The object number, used for messages.
    int object = 0;
    // The store's stop number, used to write.
    int stop = 0;
    // Passed unchanged to SetModuleTime, so -1 erases that stop's time. This is how Clear, and a
    // stop next to an empty one, end up with no time.
    int time = -1;
};

// The section times of the proposal, stop by stop; none, after a message
// naming the stops, when the proposal cannot be stored.
std::optional<std::vector<StopTime>> SectionTimes(ProposalTransfer transfer, const ProposalSection &section,
                                                  const ProposedRow &proposal)
{
    std::vector<StopTime> times;
    // The proposal's value at the last stop seen. It is empty when that stop had no number, and
    // empty before the first stop.
    std::optional<int> previous;
    int previousObject = -1;
    for (int o = section.lowestObject; o <= section.highestObject; ++o) {
        if (!IsStop(section, o))
            continue;
        const std::size_t i = Index(section, o);
        const std::optional<int> a =
            transfer == ProposalTransfer::Accept && i < proposal.size() ? proposal[i] : std::nullopt;
        int time = -1;
        // Only two neighbouring stops that both have numbers give a time. For example, 300 and
        // then 480 give 180.
        if (a && previous) {
            time = *a - *previous;
            // A negative time ends the whole transfer before anything is written, so the store is
            // left as it was.
            if (time < 0) {
                ShowError(PROCESSING_ERROR, BOX_OK, TRANSFER_WHERE,
                          "The proposed passing moment at stop %s (%s) is earlier than at stop %s (%s).\n"
                          "Nothing was accepted.",
                          StopName(section, o).c_str(), IntToTime(TIME_AS_MMSS, *a).c_str(),
                          StopName(section, previousObject).c_str(), IntToTime(TIME_AS_MMSS, *previous).c_str());
                return std::nullopt;
            }
            if (time > MAX_STORED_TIME) {
                ShowError(PROCESSING_ERROR, BOX_OK, TRANSFER_WHERE,
                          "The proposed time from stop %s to stop %s is longer than 30:00:00.\n"
                          "Nothing was accepted.",
                          StopName(section, previousObject).c_str(), StopName(section, o).c_str());
                return std::nullopt;
            }
        }
        // The first stop only seeds previous; it gets no entry, so the store's time at the
        // section's start is never written.
        if (o != section.lowestObject)
            times.push_back({o, StopOf(section, o), time});
        // Overwritten even when empty. This is why the stop after an empty one also gets -1.
        previous = a;
        previousObject = o;
    }
    return times;
}

} // namespace

bool TransferProposal(ProposalTransfer transfer, const ProposalSection &section, const ProposedRow &proposal,
                      PassingMomentsStore &store)
{
    if (!StoreHoldsSection(section, store))
        return false;
    if (transfer == ProposalTransfer::Accept && !AcceptEnabled(section))
        return false;
    const std::optional<std::vector<StopTime>> times = SectionTimes(transfer, section, proposal);
    if (!times)
        return false;
    bool written = false;
    // The window is clamped to the trips the store has. A lastWindowTrip of -1 runs no trip at
    // all.
    const int last = std::min(section.lastWindowTrip, store.Nth() - 1);
    for (int trip = std::max(section.firstWindowTrip, 0); trip <= last; ++trip) {
        // The same test PeriodItems uses: the trip must cover the section and have a departure
        // there.
        if (!store.CheckTrip(trip, section.fromStop, section.toStop) || store.Mlt(trip) == -1)
            continue;
        // The trip's time over the whole section is set to -1 before its stop times are written.
        store.SetTrajectTime(trip, section.fromStop, section.toStop, -1);
        for (const StopTime &stop : *times)
            store.SetModuleTime(trip, stop.stop, stop.time);
        // Set under Clear as well, whenever at least one trip was touched.
        written = true;
    }
    return written;
}

// ---- Dragging ------------------------------------------------------------------------

int ScaleinfoPixels::ObjectPixel(int object) const
{
    // Scale 0 is the drawing's object axis.
    return graph_.topix(0, static_cast<float>(object));
}

int ScaleinfoPixels::TimePixel(int seconds) const
{
    // Scale 2 is the drawing's time axis.
    return graph_.topix(2, static_cast<float>(seconds));
}

std::optional<int> TimeAtPointer(const ProposalPixels &pixels, int from, int y)
{
    const int direction = TimeDirection(pixels);
    // A negative from starts at 0. A from at or past the limit gives none at once.
    int low = std::max(from, 0);
    int high = PROPOSAL_TIME_LIMIT; // the first time known to reach the pointer, or the limit
    if (low >= high)
        return std::nullopt;
    // Pixels follow times monotonically: search the first time that reaches the pointer.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        // Pixels follow times monotonically, so this keeps two rules: every time below low lies
        // before the pointer, and high is the limit or a time that reaches it. With TimePixel =
        // 500 - seconds / 60 and y 400, the search ends at 6000.
        if (AtOrLater(pixels, direction, middle, y))
            high = middle;
        else
            low = middle + 1;
    }
    // Low reaches the limit only when no time below 30:00:00 reaches the pointer.
    if (low >= PROPOSAL_TIME_LIMIT)
        return std::nullopt;
    return low;
}

bool ProposalDrag::MouseDown(const ProposalSection &section, const ProposedRow &proposal,
                             const ProposalPixels *pixels, int x, int y)
{
    // A new press drops any earlier pick and band, so a failed press leaves nothing being dragged.
    editingObject_ = -1;
    band_.reset();
    if (!pixels || !section.StopsOnly())
        return false;
    // The pick distance is the starting bound, so a point must be nearer than 10 pixels both
    // across and along the time axis.
    int best = PROPOSAL_PICK_DISTANCE;
    for (int o = section.lowestObject + 1; o <= section.highestObject; ++o) {
        const std::size_t i = Index(section, o);
        const int dx = std::abs(x - pixels->ObjectPixel(o));
        // Entries without a number cannot be picked, and neither can objects past the end of the
        // row.
        if (dx >= best || i >= proposal.size() || !proposal[i])
            continue;
        const int dy = std::abs(y - pixels->TimePixel(*proposal[i]));
        if (dy < best) {
            editingObject_ = o;
            // The bound becomes the pick's larger distance. A first pick with dx 4 and dy 6 sets
            // it to 6; a later point with dx 5 and dy 5 then replaces it, while one with dx 7 is
            // skipped.
            best = std::max(dx, dy);
        }
    }
    return editingObject_ >= 0;
}

std::optional<RubberBand> ProposalDrag::BandAt(const ProposalSection &section, const ProposedRow &proposal,
                                               const ProposalPixels &pixels, int y) const
{
    if (editingObject_ < 0)
        return std::nullopt;
    const int direction = TimeDirection(pixels);
    auto timeOf = [&](int o) -> std::optional<int> {
        const std::size_t i = Index(section, o);
        return i < proposal.size() ? proposal[i] : std::nullopt;
    };
    RubberBand band;
    // Walks back to the nearest object whose time lies at or before the pointer. It anchors the
    // band's first segment; without one there is no band.
    for (int o = editingObject_ - 1; o >= section.lowestObject; --o) {
        const std::optional<int> t = timeOf(o);
        if (t && AtOrEarlier(pixels, direction, *t, y)) {
            band.previous = o;
            band.previousTime = *t;
            break;
        }
    }
    if (band.previous < 0)
        return std::nullopt;
    std::optional<int> nextTime;
    // The next point defaults to the last object when no later object lies at or beyond the
    // pointer.
    band.next = section.highestObject;
    for (int o = editingObject_ + 1; o <= section.highestObject; ++o) {
        const std::optional<int> t = timeOf(o);
        if (t && AtOrLater(pixels, direction, *t, y)) {
            band.next = o;
            break;
        }
    }
    // That default's time may be empty, which gives no band.
    nextTime = timeOf(band.next);
    // The search starts at the previous point's time, so the band never shows the dragged point
    // before the previous one.
    const std::optional<int> time = TimeAtPointer(pixels, band.previousTime, y);
    if (!nextTime || !time)
        return std::nullopt;
    band.time = *time;
    // Raised to at least the dragged time, so the band's second segment never runs back in time.
    band.nextTime = std::max(*nextTime, *time);
    return band;
}

void ProposalDrag::DrawBand(Canvas &canvas, const RubberBand &band, const ProposalPixels &pixels) const
{
    canvas.moveTo(pixels.ObjectPixel(band.previous), pixels.TimePixel(band.previousTime));
    canvas.lineTo(pixels.ObjectPixel(editingObject_), pixels.TimePixel(band.time));
    // When the dragged point is the last object, next is the point itself and only one segment is
    // drawn.
    if (band.next != editingObject_)
        canvas.lineTo(pixels.ObjectPixel(band.next), pixels.TimePixel(band.nextTime));
}

void ProposalDrag::MouseMove(Canvas &canvas, const ProposalSection &section, const ProposedRow &proposal,
                             const ProposalPixels &pixels, int y)
{
    const std::optional<RubberBand> band = BandAt(section, proposal, pixels, y);
    if (!band)
        return;
    SetThickPen(canvas);
    // An inverting pen: drawing the same band twice restores the screen. The old band is drawn
    // again to erase it before the new one is drawn.
    canvas.pen.mode = PenMode::Not;
    if (band_)
        DrawBand(canvas, *band_, pixels);
    DrawBand(canvas, *band, pixels);
    band_ = band;
    // Copy mode is restored so later drawing does not invert.
    canvas.pen.mode = PenMode::Copy;
}

bool ProposalDrag::MouseUp(const ProposalSection &section, ProposedRow &proposal, const ProposalPixels *pixels,
                           int y)
{
    const int editing = editingObject_;
    // The drag state is cleared before any early return, so every MouseUp ends the drag.
    editingObject_ = -1;
    band_.reset();
    if (editing < 0 || !pixels)
        return false;
    const std::size_t edited = Index(section, editing);
    if (edited >= proposal.size() || !proposal[edited])
        return false;
    // Searched from 0, unlike BandAt. The new time may therefore fall before the previous point,
    // and the walk back then pulls earlier points along.
    const std::optional<int> newTime = TimeAtPointer(*pixels, 0, y);
    if (!newTime)
        return false; // beyond 30:00:00 there is no time to give
    const int original = *proposal[edited];
    bool changed = false;
    // The last object that is both in the section and in the row.
    const int last = std::min(section.highestObject, section.lowestObject + static_cast<int>(proposal.size()) - 1);
    // Moving later: with points at 100, 150 and 300 and the first dragged to 200, the first two
    // become 200 and 300 stops the walk. An unchanged time takes neither branch and returns false.
    if (*newTime > original) {
        for (int o = editing; o <= last; ++o) {
            std::optional<int> &cell = proposal[Index(section, o)];
            if (!cell || *cell > *newTime)
                break;
            changed |= *cell != *newTime;
            cell = *newTime;
        }
    } else if (*newTime < original) {
        // Stops above lowestObject, so the first stop keeps its 0.
        for (int o = editing; o > section.lowestObject; --o) {
            std::optional<int> &cell = proposal[Index(section, o)];
            if (!cell || *cell < *newTime)
                break;
            changed |= *cell != *newTime;
            cell = *newTime;
        }
    }
    return changed;
}

// ---- Periods -------------------------------------------------------------------------

std::string PeriodCaption(int start, int end, int traject)
{
    std::string caption = IntToTime(TIME_AS_HHMM, start) + " - " + IntToTime(TIME_AS_HHMM, end);
    // -1 means no traject time. The caption then has no bracket, and ParsePeriodCaption leaves
    // traject empty.
    if (traject != -1)
        caption += " (" + IntToTime(TIME_AS_MMSS, traject) + ")";
    return caption;
}

std::vector<PeriodItem> PeriodItems(const PassingMomentsStore &store, Qdb_handle reference, int fromStop, int toStop)
{
    std::vector<PeriodItem> items;
    if (!reference || !store.StoreReference() || !store.IsValid(reference)) {
        // Without the route in the store, the whole day is one period with tag 0.
        items.push_back({PeriodCaption(0, PROPOSAL_TIME_LIMIT, -1), 0, 0, PROPOSAL_TIME_LIMIT, -1});
        return items;
    }
    // Each item takes the traject time of its first trip. Its tag is that trip's number.
    auto add = [&](int first, int end, int start) {
        const int traject = store.TrajectTime(first, fromStop, toStop);
        items.push_back({PeriodCaption(start, end, traject), first, start, end, traject});
    };
    // start == -1 means no period is open yet. previous is the last covering trip that had a
    // departure, and it is what Boundary compares against.
    int start = -1;
    int previous = -1;
    int startTime = 0;
    const int trips = store.Nth();
    for (int i = 0; i < trips; ++i) {
        // A trip without a departure there opens no period: its caption would have no time.
        if (!store.CheckTrip(i, fromStop, toStop) || store.Mlt(i) == -1)
            continue;
        if (start == -1) {
            start = i;
            startTime = store.Mlt(i);
        } else if (store.Boundary(i, previous, toStop)) {
            // The open period ends at this trip's departure, and this trip opens the next one.
            add(start, store.Mlt(i), startTime);
            startTime = store.Mlt(i);
            start = i;
        }
        previous = i;
    }
    if (start != -1)
        add(start, PROPOSAL_TIME_LIMIT, startTime);
    return items;
}

std::optional<PeriodChoice> ParsePeriodCaption(std::string_view caption)
{
    // The times are written as hours and minutes, with seconds when a
    // departure has them; reading them with seconds allowed takes both.
    auto timeAt = [](std::string_view text) {
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
            text.remove_prefix(1);
        return TimeToInt(TIME_AS_HHMMSS, text, true);
    };
    const std::size_t dash = caption.find('-');
    // Without the dash there is no end to read.
    if (dash == std::string_view::npos)
        return std::nullopt;
    PeriodChoice choice;
    choice.start = timeAt(caption);
    // The start is read from the caption's beginning, the end from just after the dash; timeAt
    // skips the spaces before each.
    choice.end = timeAt(caption.substr(dash + 1));
    // A negative value means the time was unreadable. An end equal to the start is accepted.
    if (choice.start < 0 || choice.end < 0 || choice.end < choice.start)
        return std::nullopt;
    const std::size_t open = caption.find('(');
    if (open != std::string_view::npos) {
        std::string_view rest = caption.substr(open + 1);
        const std::int32_t traject = TimeToInt(TIME_AS_MMSS, rest, true);
        // An unreadable traject time leaves traject empty instead of rejecting the caption.
        if (traject >= 0)
            choice.traject = traject;
    }
    return choice;
}

// ---- Table row ------------------------------------------------------------------------

ProposedRow ReadProposedRow(const TextTable &table, int row, int firstColumn, int count)
{
    // A negative count gives an empty row, and the loop does not run.
    ProposedRow proposal(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const std::string &text = table.cell(firstColumn + i, row);
        std::size_t offset = 0;
        std::int32_t value = 0;
        // Cells that ScanInt does not read as a whole number stay empty.
        if (ScanInt(text, offset, value) != ScanResult::Ok)
            continue;
        while (offset < text.size() && std::isspace(static_cast<unsigned char>(text[offset])))
            ++offset;
        // Only trailing spaces may follow the number: "120 " gives 120, while "120 s" stays empty.
        if (offset == text.size())
            proposal[static_cast<std::size_t>(i)] = value;
    }
    return proposal;
}

void WriteProposedRow(TextTable &table, int row, int firstColumn, const ProposedRow &proposal)
{
    for (std::size_t i = 0; i < proposal.size(); ++i)
        table.setCell(firstColumn + static_cast<int>(i), row, proposal[i] ? std::to_string(*proposal[i]) : "");
}
