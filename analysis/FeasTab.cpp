// Attainability of the timetable without its window (see FeasTab.h).
#include "analysis/FeasTab.h"

#include "analysis/StatisticsRun.h"
#include "basics/ShowError.h"
#include "graphs/GraphDrawing.h"
#include "graphs/Statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

// The vertical scale kind of the trip-time axis; SCALE_GRID_LINES adds grid lines to it.
constexpr scalekind KIND_TRIP_TIME = SCALE_GRID_LINES | 0x0808;

// "%d" of the truncated value; empty when it is negative or not a number.
std::string ValueCell(double value)
{
    // Written as !(value >= 0) so NaN also gives an empty cell, since every comparison with NaN is
    // false. For example, -1.0 gives "" and 125.7 gives "125".
    if (!(value >= 0))
        return std::string();
    return std::to_string(static_cast<long long>(value));
}

} // namespace

int LevelPercent(double level)
{
    // The 0.01 guards against products that land just below a whole number. 0.7 * 100 is
    // 69.99999999999999, which would truncate to 69; with the guard it gives 70.
    return static_cast<int>(level * 100 + 0.01);
}

FeasAnalysis::FeasAnalysis(TextTable *windowTable) : collection(AttainabilitySlotLayout(), windowTable)
{
    // Each level holds one entry per possible collected trip, all starting as -1.0, meaning no
    // value.
    for (std::vector<double> &level : TripTimeLevels)
        level.assign(MAX_COLLECT_TRIPS, -1.0);
}

int FeasAnalysis::CollectTripTime(int collected, Qdb_handle day, int trip, int firstStop, int lastStop)
{
    SectionTime time;
    // Any result other than SLOT_TAKEN goes back to the collector unchanged, and nothing is
    // summed.
    const int result = collection.Take(collected, day, trip, firstStop, lastStop, time);
    if (result != SLOT_TAKEN)
        return result;
    // The net time feeds the slot's sum and squares for the normal estimate, and is also stored as
    // number column 0 for the counting mode.
    sums.Add(time.slot, time.net);
    collection.Write(time.slot, 0, time.net);
    return COLLECT_COUNT_DAY;
}

int FeasAnalysis::Show(const CollectInput &input, const SlotRunInput &slotInput, CollectProgress *progress)
{
    // The trip time ends at the arrival at the last stop whatever the end-stop choice.
    SlotRunInput runInput = slotInput;
    // Works on a copy, so the caller's end-stop choice is left untouched.
    runInput.departureAtEndStop = false;
    collection.BeginRun(input, runInput);
    collection.table.setCell(0, FEAS_ROW_TTT, "Date \\ TTT");
    sums.Clear();
    // Resets every slot so levels from an earlier showing cannot remain where this run finds no
    // trips.
    for (std::vector<double> &level : TripTimeLevels)
        std::fill(level.begin(), level.end(), -1.0);
    const int used = CollectTrips(
        input,
        [this](int collected, Qdb_handle day, int trip, int firstStop, int lastStop) {
            return CollectTripTime(collected, day, trip, firstStop, lastStop);
        },
        daysUsed, CollectRun{COLLECT_REFUSE_TIMES, GROUP_BY_DATE, 1, 0}, progress);
    collection.EndRun();
    // Writes the corner label both before and after EndRun, so the label stands whatever the run
    // left in that cell.
    collection.table.setCell(0, FEAS_ROW_TTT, "Date \\ TTT");
    // With no trips used, the level rows and the notice are skipped.
    if (used > 0) {
        ComputeLevels();
        NoticeTooFewTrips(used);
    }
    return used;
}

void FeasAnalysis::ComputeLevels()
{
    TextTable &table = collection.table;
    for (std::size_t i = 0; i < AttainabilityLevels.size(); ++i)
        table.setCell(0, FEAS_ROW_FIRST_LEVEL + static_cast<int>(i),
                      std::to_string(LevelPercent(AttainabilityLevels[i])) + "% value");
    // Counting mode takes exact percentiles of the sorted collected times. Otherwise each level is
    // estimated as mean + z × standard deviation.
    const bool counting = PercentileSourceOf(daysUsed) == PercentileSource::Counted;
    for (int s = collection.FirstSlot; s <= collection.LastSlot; ++s) {
        const std::size_t slot = static_cast<std::size_t>(s);
        const int count = sums.counts[slot];
        const int column = collection.Column(s);
        std::vector<double> values;
        if (counting) {
            values = collection.Numbers().SortedColumn(collection.NumberColumn(s));
            // The sorted column must hold exactly as many values as the sums counted for this
            // slot.
            AssertCheck(static_cast<int>(values.size()) == count, "foundvalues == Counts[tripno]", "TFormFeas::FormShow", __FILE__, __LINE__);
        }
        // With zero trips the mean is -1.0; the standard deviation needs at least two trips and is
        // 0 otherwise.
        const double mean = count > 0 ? sums.SlotSum[slot] / count : -1.0;
        const double deviation = count > 1 ? SDev(count, sums.SlotSum[slot], sums.SlotSumOfSquares[slot]) : 0.0;
        for (std::size_t i = 0; i < AttainabilityLevels.size(); ++i) {
            const double level = AttainabilityLevels[i];
            double &value = TripTimeLevels[i][slot];
            value = -1.0;
            // The 50% level is filled even from a single trip. The other levels need at least two
            // trips and otherwise stay -1.0. In counting mode an empty column also leaves -1.0.
            if (level == 0.5 || count > 1) {
                if (!counting)
                    value = mean + PercentileZ(level) * deviation;
                else if (!values.empty())
                    value = Percentile(values.data(), static_cast<int>(values.size()), level);
            }
            // NaN becomes -1.0, so both the table and the drawing treat it as missing.
            if (std::isnan(value))
                value = -1.0;
            table.setCell(column, FEAS_ROW_FIRST_LEVEL + static_cast<int>(i), ValueCell(value));
        }
    }
}

std::string FeasAnalysis::InfoLabel() const
{
    return TripsCollectedLabel(collection.TripsCounted);
}

bool FeasAnalysis::IsTimeCell(int column, int row, bool showTimesAsMMSS)
{
    return showTimesAsMMSS && column >= 1 && row >= 1;
}

std::string FeasAnalysis::Title()
{
    return "Trip times for 50%, 70%, 75%, 80%, 85% and 90% attainability";
}

void FeasAnalysis::DrawImage(Canvas &canvas, bool onScreen, int left, int rightMargin, int width, int top,
                             int bottomMargin, int height, const FeasView &view)
{
    Qdb_handle reference = collection.ReferenceDay();
    const int first = collection.FirstSlot;
    const int last = collection.LastSlot;
    // Draws nothing at all while collecting, without a reference day, or when the slot range is
    // empty.
    if (Collecting || !reference || last < first)
        return;
    // The floor of 1 keeps the axis top above its bottom of 0 even when no time was collected.
    const double largest = std::max(1.0, collection.LargestDayTime());

    const SlotAxis slotAxis = SlotGraphAxis(reference, first, last, view.proportional);
    FitTextFont(canvas, "", -1, -1);
    // The old graph is released before the new one is built, so two never exist at once.
    graph_.reset();
    graph_ = std::make_unique<scaleinfo>(canvas, reference, CanvasSize{width, height}, onScreen, 0, 0, 0, "", slotAxis.kind,
                                         slotAxis.low, slotAxis.high, "", left, width - rightMargin, 0, view.horizontalZoom,
                                         KIND_TRIP_TIME, 0.0f, static_cast<float>(largest), "", 0, 0, 0, "",
                                         height - bottomMargin, top, 0, view.verticalZoom, Title(), &daysUsed);
    scaleinfo &graph = *graph_;
    // With no trips used, only the frame is drawn.
    if (daysUsed.da_TripsUsed < 1)
        return;

    const SlotPixels pixels(graph);
    const int w = pixels.Pitch(first, last, 2);

    DrawSlotCounts(canvas, graph, sums.counts, first, last, w);
    // The table tab stops after the frame and the counts.
    if (!view.graphTab)
        return;

    // The current timetable's trip time.
    SetThickPen(canvas);
    canvas.pen.colour = clBlue;
    for (int s = first; s <= last; ++s)
        if (const std::optional<std::int32_t> ttt = collection.ReferenceTripTime(s); ttt && pixels.visible(s))
            DrawTickMarker(canvas, pixels.x(s), pixels.y(*ttt), w);

    // One line per level, broken where a slot has no value; the company's level thick.
    const int companyPercent = LevelPercent(view.companyAttainability);
    for (std::size_t i = 0; i < AttainabilityLevels.size(); ++i) {
        if (LevelPercent(AttainabilityLevels[i]) == companyPercent)
            SetThickPen(canvas);
        else
            SetThinPen(canvas);
        canvas.pen.colour = AttainabilityLevelColours[i];
        bool drawing = false;
        for (int s = first; s <= last; ++s) {
            const double value = TripTimeLevels[i][static_cast<std::size_t>(s)];
            // A missing or hidden slot ends the line, and the next value starts a new piece with
            // moveTo.
            if (value < 0 || !pixels.visible(s)) {
                drawing = false;
                continue;
            }
            if (drawing)
                canvas.lineTo(pixels.x(s), pixels.y(value));
            else
                canvas.moveTo(pixels.x(s), pixels.y(value));
            drawing = true;
        }
    }
    // Leaves the thin pen set for whatever draws next.
    SetThinPen(canvas);
}
