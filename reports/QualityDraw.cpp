// The quality indicators' graph: per shown report a step line of its index
// per group (one step per row of the table, a gap where a group had no
// trip), over percentages from 0 at the bottom to 100 at the top, with a
// legend box and heading per report at the left.
#include "reports/Quality.h"

#include "basics/Settings.h"
#include "graphs/GraphDrawing.h"
#include "graphs/Scaleinfo.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr scalekind PERCENTAGE_SCALE = 0x1616;

// The hatch over a legend box per ten series.
constexpr BrushStyle LEGEND_HATCHES[] = {BrushStyle::Clear, BrushStyle::BDiagonal, BrushStyle::Horizontal,
                                         BrushStyle::FDiagonal};
constexpr int MAX_BRUSH_STYLE = static_cast<int>(std::size(LEGEND_HATCHES));

} // namespace

void DrawBox(Canvas &canvas, int left, int top, int series, int size)
{
    const CanvasBrush brush = canvas.brush;
    const CanvasPen pen = canvas.pen;
    SetThinPen(canvas);
    const CanvasRect box{left, top, left + size, top + size};
    canvas.brush = CanvasBrush{ColorPalette[series % COLOR_PALETTE_SIZE], BrushStyle::Solid};
    canvas.fillRect(box);
    // More than 40 report definitions: the hatches repeat rather than stop the program.
    const BrushStyle hatch = LEGEND_HATCHES[series / COLOR_PALETTE_SIZE % MAX_BRUSH_STYLE];
    if (hatch != BrushStyle::Clear) {
        canvas.brush = CanvasBrush{clWhite, hatch};
        canvas.fillRect(box);
    }
    canvas.brush = brush;
    canvas.pen = pen;
}

void DrawQualityGraph(Canvas &canvas, const QualityIndicators &q, const std::vector<bool> &shown,
                      ZoomState *horizontal, ZoomState *vertical, bool onScreen, int left, int rightMargin,
                      int width, int top, int bottomMargin, int height)
{
    if (Collecting || !q.reference)
        return;
    FitTextFont(canvas, "", -1, -1);
    const int legend = canvas.textWidth("WWWWWWWWW");
    const TrendClusterLayout layout = TrendClusterLayoutOf(q.trendCluster);
    const int rows = static_cast<int>(q.keys.size());
    scaleinfo graph(canvas, q.reference.get(), CanvasSize{width, height}, onScreen,
                    layout.scaleKind | SCALE_LABELS_BETWEEN_TICKS | SCALE_NO_TICK_MARKS, 0,
                    static_cast<float>(std::max(rows, 1)), "", 0, 0, 0, "", left + legend, width - rightMargin, 0,
                    horizontal, PERCENTAGE_SCALE, 0, 100, "", 0, 0, 0, "", height - bottomMargin, top, 0, vertical,
                    "Quality indicators", &q.summary);

    SetThinPen(canvas);
    const int reports = static_cast<int>(q.index.size());
    int drawn = 0;
    for (int i = 0; i < reports; ++i)
        drawn += i < static_cast<int>(shown.size()) && shown[static_cast<std::size_t>(i)];
    if (drawn == 0)
        return;
    const int topAxis = graph.axispos(0);
    const int bottomAxis = graph.axispos(1);
    const int span = bottomAxis - topAxis;
    const int box = std::min(span / (drawn + 1), canvas.textHeight("Xy"));
    // The headings stand beside their boxes within the legend's width: a
    // wider one makes the font smaller until it fits.
    for (const std::string &heading : q.headings)
        if (canvas.textWidth(heading + " ") > legend - box)
            FitTextFont(canvas, heading + " ", legend - box, box);

    SetThickPen(canvas);
    const int step = graph.topix(0, 1) - graph.topix(0, 0);
    const int inset = std::min(step / 4, box);
    const scaleinfo::scale &groups = graph.scales[0];
    const int fromX = std::min(groups.pixstart, groups.pixend);
    const int toX = std::max(groups.pixstart, groups.pixend);
    int k = 0;
    for (int i = reports - 1; i >= 0; --i) {
        if (i >= static_cast<int>(shown.size()) || !shown[static_cast<std::size_t>(i)])
            continue;
        const int boxTop = bottomAxis - span * (k + 1) / (drawn + 1);
        ++k;
        DrawBox(canvas, left, boxTop, i, box);
        canvas.textOut(left + box + canvas.textWidth(" "), boxTop, q.headings[static_cast<std::size_t>(i)]);
        canvas.pen.colour = ColorPalette[i % COLOR_PALETTE_SIZE];
        bool joined = false;
        for (int r = 0; r < rows; ++r) {
            const int x = graph.topix(0, static_cast<float>(r)) + step / 2;
            const std::optional<float> &value = q.index[static_cast<std::size_t>(i)][static_cast<std::size_t>(r)];
            if (x < fromX || x > toX || !value) {
                joined = false;
                continue;
            }
            const int y = graph.topix(2, *value);
            if (joined)
                canvas.lineTo(x - step / 2 + inset / 2, y);
            else
                canvas.moveTo(x - step / 2 + inset / 2, y);
            canvas.lineTo(x + step / 2 - inset / 2, y);
            joined = true;
        }
    }
    canvas.pen.colour = clBlack;
}
