// Punctuality deviations: the three graphs, drawn through Canvas and the
// graph coordinate object (see Devtab.h).
#include "analysis/Devtab.h"

#include "basics/ShowError.h"
#include "graphs/GraphDrawing.h"
#include "graphs/Statistics.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace Devtab {

namespace {

// Must stay equal to the 999999 that DrawDeviationSegment's callers pass (NO_EXTREME) so that they
// and this file agree on what a missing point is.
constexpr int MISSING_VALUE = 999999; // a point not drawn in a deviation line

// Scale kinds of the graphs.
constexpr scalekind KIND_CLASSES = 0x1313;         // deviations early -> late, minutes
constexpr scalekind KIND_PERCENTAGE = 0x10001616;  // with grid lines
constexpr scalekind KIND_DEVIATIONS = 0x10001212;  // late <- -> early, with grid lines
constexpr scalekind KIND_ROUNDING = 0x12;          // deviations rounded to 300 s
constexpr scalekind KIND_STOPS = 0x101;
constexpr scalekind KIND_OBJECTS = 0x303;

// The cast to unsigned char keeps std::tolower defined for chars with the high bit set; the result
// is spliced mid-sentence into the "Individual ..." title.
std::string Lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Any value other than USE_ARRIVAL or USE_DEPARTURE, such as USE_ARRIVAL_AND_DEPARTURE, gets the
// combined title.
std::string TitleOfWhich(int which)
{
    switch (which) {
    case USE_ARRIVAL:
        return "Arrival punctuality deviations";
    case USE_DEPARTURE:
        return "Departure punctuality deviations";
    default:
        return "Arrival and departure punctuality deviations";
    }
}

// Whether x lies on the bottom scale's pixels.
bool OnBottomScale(const scaleinfo &graph, int x)
{
    // The x coordinates come from topix(1, ...), so scale 1 is the one tested; min and max accept
    // a scale whose pixstart lies right of its pixend.
    const scaleinfo::scale &s = graph.scales[1];
    return x >= std::min(s.pixstart, s.pixend) && x <= std::max(s.pixstart, s.pixend);
}

} // namespace

void DrawDeviationSegment(Canvas &canvas, scaleinfo &graph, int &previous, int x, int value)
{
    // The off-scale test comes first, so an x outside the scale breaks the line even when its
    // value is missing; the next point then starts with moveTo.
    if (!OnBottomScale(graph, x)) {
        previous = MISSING_VALUE;
        return;
    }
    // A missing value keeps previous as it is, so the next drawn point is joined to the last drawn
    // one and the gap is bridged, not broken.
    if (value == MISSING_VALUE)
        return;
    const int y = graph.topix(2, static_cast<float>(value));
    if (previous != MISSING_VALUE)
        canvas.lineTo(x, y);
    else
        canvas.moveTo(x, y);
    // Only whether previous is MISSING_VALUE matters later; the canvas's current position carries
    // the point that lineTo draws from.
    previous = value;
}

bool Deviations::Drawable() const
{
    // At least two objects are required because DrawImage divides by lastObject_ - firstObject_
    // for the box width.
    return !Collecting && ReferenceDay() && lastObject_ - firstObject_ >= 1;
}

void Deviations::DrawImage(Canvas &canvas, const GraphView &graphView,
                           const std::vector<std::int32_t> &punctualityClasses, bool onScreen, int left,
                           int rightMargin, int width, int top, int bottomMargin, int height)
{
    if (!Drawable())
        return;
    Qdb_handle reference = ReferenceDay();

    // The class range with a fifth more on either side.
    QUELBAR_ASSERT(!punctualityClasses.empty(), "Devtab::DrawImage");
    int classLo = punctualityClasses.front();
    int classHi = punctualityClasses.back();
    // Integer division, e.g. classes -120 .. 300 give extra 84 and a scale of -204 .. 384.
    const int extra = (classHi - classLo) / 5;
    classLo -= extra;
    classHi += extra;

    // The range of every number in the table, rounded outwards to 300 s:
    // the extremes the run summed of the times each column shows (the same
    // values), not a pass over every cell at each drawing.
    int maximum = 0;
    // Because maximum starts at 0 it never ends below 0, while minimum takes the smallest summed
    // value even when that is positive; with no values it stays 99999.
    int minimum = 99999;
    const TableNumbers &numbers = *numbers_;
    if (numbers.Rows() > 0) {
        for (std::size_t i = 0; i < layout_.size() && i < statistics_.size(); ++i) {
            const ObjectStatistics &s = statistics_[i];
            for (const ColumnSums *sums : {&s.arrival, &s.departure}) {
                // The arrival extremes count unless the object uses only its departure, and the
                // departure extremes unless it uses only its arrival, so an arrival-and-departure
                // object contributes both.
                const bool shown = sums == &s.arrival ? layout_[i].which != USE_DEPARTURE
                                                      : layout_[i].which != USE_ARRIVAL;
                if (shown && sums->count > 0) {
                    maximum = std::max(maximum, static_cast<int>(sums->maximum));
                    minimum = std::min(minimum, static_cast<int>(sums->minimum));
                }
            }
        }
    }
    maximum = RoundUp(KIND_ROUNDING, static_cast<float>(maximum));
    minimum = RoundDown(KIND_ROUNDING, static_cast<float>(minimum));

    FitTextFont(canvas, "", -1, -1);
    // The previous coordinate object is dropped before its replacement is built, so Graph() is
    // null between the two.
    graph_.reset();
    const CanvasSize panel{width, height};
    const int xA = left;
    const int xB = width - rightMargin;
    // Pixel y grows downwards, so the vertical scale runs from yA at the bottom margin up to yB at
    // top.
    const int yA = height - bottomMargin;
    const int yB = top;

    if (graphView.tab == TAB_DISTRIBUTION) {
        const int t = trackBarPosition_;
        // One track bar position per column: with two columns per stop, position 5 gives the third
        // object and its departure, since an even position is its arrival column and an odd one
        // its departure column.
        const int object = firstObject_ + t / columnsPerStop_;
        const int which = Which(object);
        const std::string kind =
            which == USE_ARRIVAL ? "arrival"
                                 : which == USE_DEPARTURE ? "departure" : (t % 2 == 0 ? "arrival" : "departure");
        const char *name = qdb_object_name(reference, object, kinds_);
        const std::string title = "Probability distribution of " + kind + " punctuality deviation at stop " +
                                  (name ? name : "");
        // The horizontal scale covers the widened class range, the vertical one 0 to 100 percent
        // of the trips.
        graph_ = std::make_unique<scaleinfo>(canvas, reference, panel, onScreen, 0, 0, 0, "", KIND_CLASSES,
                                             static_cast<float>(classLo), static_cast<float>(classHi), "", xA, xB, 0,
                                             graphView.horizontal, KIND_PERCENTAGE, 0, 100, "", 0, 0, 0, "", yA, yB,
                                             0, graphView.vertical, title, &summary_);
    } else {
        const int firstWhich = Which(firstObject_);
        // A single kind named in the title only when the first and last objects use the same
        // times.
        std::string title = firstWhich != Which(lastObject_) ? "Punctuality deviations" : TitleOfWhich(firstWhich);
        if (graphView.tab == TAB_STATISTICS)
            title += " (min, 15%, mean, 85%, max)";
        else
            title = "Individual " + Lower(title) + ", 15%, mean and 85%";
        // The bottom scale is numbered by object, with detectors as objects when the collection
        // included them, and optionally spaced by distance.
        const scalekind bottom = SCALE_GRID_LINES | (graphView.proportionalSpacing ? SPACING_BY_DISTANCE : 0) |
                                 (includeDetectors_ ? KIND_OBJECTS : KIND_STOPS);
        graph_ = std::make_unique<scaleinfo>(canvas, reference, panel, onScreen, 0, 0, 0, "", bottom,
                                             static_cast<float>(firstObject_), static_cast<float>(lastObject_), "",
                                             xA, xB, 0, graphView.horizontal, KIND_DEVIATIONS,
                                             static_cast<float>(maximum), static_cast<float>(minimum), "", 0, 0, 0,
                                             "", yA, yB, 0, graphView.vertical, title, &summary_);
    }
    scaleinfo &graph = *graph_;

    // Without trips only the heading and the empty axes are drawn.
    if (summary_.da_TripsUsed <= 0)
        return; // the header and the empty axes say it all
    // Half a space's width: with two columns per stop the arrival is drawn this far left of the
    // stop and the departure this far right, except at the first and last objects, which stay on
    // the scale's ends.
    const int hw = canvas.textWidth(" ") / 2;
    SetThinPen(canvas);
    auto x = [&graph](int object) { return graph.topix(1, static_cast<float>(object)); };
    auto y = [&graph](double value) { return graph.topix(2, static_cast<float>(value)); };

    if (graphView.tab == TAB_ALL_TRIPS) {
        canvas.pen.colour = clGreen;
        canvas.pen.style = PenStyle::Solid;
        for (int row = 0; row < numbers.Rows(); ++row) {
            int previous = MISSING_VALUE;
            for (int object = firstObject_; object <= lastObject_; ++object) {
                // Numbers holds only the data cells, so the table column is made relative to the
                // first data column.
                const int column = ColumnOf(object) - firstDataColumn_;
                auto value = [&](int col) {
                    const std::optional<double> v = numbers.Value(col, row);
                    return v ? static_cast<int>(*v) : MISSING_VALUE;
                };
                if (columnsPerStop_ == 2) {
                    DrawDeviationSegment(canvas, graph, previous, object == firstObject_ ? x(object) : x(object) - hw,
                                         value(column));
                    DrawDeviationSegment(canvas, graph, previous, object == lastObject_ ? x(object) : x(object) + hw,
                                         value(column + 1));
                } else {
                    DrawDeviationSegment(canvas, graph, previous, x(object), value(column));
                }
            }
        }
    }

    if (graphView.tab == TAB_DISTRIBUTION) {
        const std::vector<int> &bounds = punctualityClasses;
        const int classCount = static_cast<int>(bounds.size());
        // One more count than bounds: index 0 for values below the first bound, index k for values
        // from bound k-1 up to bound k.
        std::vector<int> counts(static_cast<std::size_t>(classCount) + 1, 0);
        int total = 0;
        const int column = trackBarPosition_;
        for (int row = 0; row < numbers.Rows() && column < numbers.Columns(); ++row) {
            const std::optional<double> v = numbers.Value(column, row);
            if (!v)
                continue;
            // The class that starts at the last bound at or below the value.
            const int k = static_cast<int>(std::upper_bound(bounds.begin(), bounds.end(), *v) - bounds.begin());
            ++counts[static_cast<std::size_t>(k)];
            ++total;
        }
        if (total > 0) {
            for (int k = 0; k <= classCount; ++k) {
                // The class below the first bound and the one above the last reach out to the axis
                // positions instead of to a bound.
                const int boxLeft = k == 0 ? graph.axispos(2) : x(bounds[static_cast<std::size_t>(k - 1)]);
                const int boxRight = k == classCount ? graph.axispos(3) : x(bounds[static_cast<std::size_t>(k)]);
                // Integer percent, truncated: 1 trip of 3 gives 33.
                const int percent = counts[static_cast<std::size_t>(k)] * 100 / total;
                // The colour follows the class's lower bound on a -360 .. 360 scale; the open
                // lowest class takes -360.
                const float colourValue = k == 0 ? -360.0f : static_cast<float>(bounds[static_cast<std::size_t>(k - 1)]);
                // Ending each box hw short of the next bound leaves a gap between neighbouring
                // boxes.
                DrawFilledBox(canvas, boxLeft, y(percent), boxRight - hw, y(0), FloatToColor(colourValue, -360, 360),
                              clBlack);
            }
        }
        return;
    }

    // The statistics of the times each object's column shows.
    auto shown = [this](int object) -> const ColumnSums & {
        const ObjectStatistics &s = Statistics(object);
        // With arrival and departure both used, the box plot and single-column lines show the
        // departure statistics.
        return Which(object) == USE_ARRIVAL ? s.arrival : s.departure;
    };
    auto shownRows = [this](int object) -> const PercentileRows & {
        const ObjectStatistics &s = Statistics(object);
        return Which(object) == USE_ARRIVAL ? s.arrivalRows : s.departureRows;
    };

    if (graphView.boxAndWhiskers) {
        // The average pixel spacing between neighbouring objects; Drawable guarantees the divisor
        // is at least 1.
        const int size = (x(lastObject_) - x(firstObject_)) / (lastObject_ - firstObject_);
        for (int object = firstObject_; object <= lastObject_; ++object) {
            const ColumnSums &sums = shown(object);
            const PercentileRows &rows = shownRows(object);
            // An object off the scale, without values or without any percentile row gets no box.
            if (!OnBottomScale(graph, x(object)) || sums.count <= 0 || !rows.p15 || !rows.p50 || !rows.p85)
                continue;
            DrawWhiskerBox(canvas, x(object), size, y(sums.minimum), y(sums.maximum), y(*rows.p50), y(*rows.p15),
                           y(*rows.p85));
        }
        return;
    }

    // One line per statistic; with two columns per stop it alternates the
    // arrival value left of the stop and the departure value right of it.
    auto drawLine = [&](auto valueOf) {
        int previous = MISSING_VALUE;
        for (int object = firstObject_; object <= lastObject_; ++object) {
            const ObjectStatistics &s = Statistics(object);
            if (columnsPerStop_ == 2) {
                DrawDeviationSegment(canvas, graph, previous, object == firstObject_ ? x(object) : x(object) - hw,
                                     valueOf(s.arrival, s.arrivalRows));
                DrawDeviationSegment(canvas, graph, previous, object == lastObject_ ? x(object) : x(object) + hw,
                                     valueOf(s.departure, s.departureRows));
            } else if (Which(object) == USE_ARRIVAL) {
                DrawDeviationSegment(canvas, graph, previous, x(object), valueOf(s.arrival, s.arrivalRows));
            } else {
                DrawDeviationSegment(canvas, graph, previous, x(object), valueOf(s.departure, s.departureRows));
            }
        }
    };
    auto orMissing = [](const std::optional<int> &v) { return v ? *v : MISSING_VALUE; };
    // The all-trips tab also reaches this point, so its trip lines get the percentile lines drawn
    // over them; only the statistics tab adds the red minimum and maximum.
    if (graphView.tab == TAB_STATISTICS) {
        canvas.pen.colour = clRed;
        SetThinPen(canvas);
        drawLine([](const ColumnSums &c, const PercentileRows &) {
            return c.count > 0 ? static_cast<int>(c.maximum) : MISSING_VALUE;
        });
        drawLine([](const ColumnSums &c, const PercentileRows &) {
            return c.count > 0 ? static_cast<int>(c.minimum) : MISSING_VALUE;
        });
    }
    SetThickPen(canvas);
    canvas.pen.colour = clBlue;
    drawLine([&](const ColumnSums &, const PercentileRows &r) { return orMissing(r.p15); });
    drawLine([&](const ColumnSums &, const PercentileRows &r) { return orMissing(r.p85); });
    canvas.pen.colour = clBlack;
    // The 50 % row is drawn last, in black, so it lies above the other lines.
    drawLine([&](const ColumnSums &, const PercentileRows &r) { return orMissing(r.p50); });
    // Leaves the canvas with the thin pen, as set before the trip lines.
    SetThinPen(canvas);
}

} // namespace Devtab
