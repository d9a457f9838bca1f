// Point labels of the coordinate object: each label takes one of eight places
// around its point; a first pass takes the first place inside the bounds,
// then up to ten passes move every label that overlaps another (of equal
// or lower rank) to its place of least overlap.
//
// Only labels near each other can overlap, so each label's cost is summed
// over its neighbours: those whose reach (every place a label can take, and
// its point) meets its own. That gives the same placement as summing over
// all labels, in time that grows with the neighbours rather than with the
// square of the count.
#include "graphs/Scaleinfo.h"

#include "basics/ShowError.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <unordered_map>

namespace {

using pointlabel = scaleinfo::pointlabel;

constexpr int ANCHOR_COUNT = 8;
constexpr std::int64_t DOES_NOT_FIT = 99999998;
constexpr int MAX_IMPROVEMENT_PASSES = 10;

// Left and top inside, right and bottom just outside.
struct Box {
    int left, top, right, bottom;
};

std::int64_t Overlap(const Box &a, const Box &b)
{
    const std::int64_t w = static_cast<std::int64_t>(std::min(a.right, b.right)) - std::max(a.left, b.left);
    const std::int64_t h = static_cast<std::int64_t>(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

Box TextBox(const pointlabel &l) { return {l.left, l.top, l.left + l.width, l.top + l.height}; }
Box PointSquare(const pointlabel &l) { return {l.x - l.gap, l.y - l.gap, l.x + l.gap, l.y + l.gap}; }
// Every place the label can take, with its point.
Box Reach(const pointlabel &l)
{
    return {l.x - l.gap - l.width, l.y - l.gap - l.height, l.x + l.gap + l.width + 1, l.y + l.gap + l.height + 1};
}

// Puts the text's rectangle at anchor position: 0 right, 1 left, 2 above,
// 3 below, 4 upper right, 5 lower right, 6 upper left, 7 lower left.
void SetPosition(pointlabel &l, int position)
{
    const int w = l.width, h = l.height, d = l.gap;
    switch (position) {
    case 0: l.left = l.x + d;         l.top = l.y - h / 2;     break;
    case 1: l.left = l.x - d - w;     l.top = l.y - h / 2;     break;
    case 2: l.left = l.x - w / 2;     l.top = l.y - d - h;     break;
    case 3: l.left = l.x - w / 2;     l.top = l.y + d;         break;
    case 4: l.left = l.x + d;         l.top = l.y - d - h;     break;
    case 5: l.left = l.x + d;         l.top = l.y + d;         break;
    case 6: l.left = l.x - d - w;     l.top = l.y - d - h;     break;
    case 7: l.left = l.x - d - w;     l.top = l.y + d;         break;
    default:
        AssertCheck(BadSwitch, "BadSwitch", "SetPosition", __FILE__, __LINE__);
        return;
    }
    l.position = position;
}

bool Fits(const pointlabel &l, const Box &bounds)
{
    return l.left >= bounds.left && l.top >= bounds.top && l.left + l.width <= bounds.right &&
           l.top + l.height <= bounds.bottom;
}

// The overlap of the two texts and of each text with the other's point.
std::int64_t Cost(const pointlabel &a, const pointlabel &b)
{
    if (&a == &b)
        return 0;
    return Overlap(TextBox(a), TextBox(b)) + Overlap(TextBox(a), PointSquare(b)) +
           Overlap(TextBox(b), PointSquare(a));
}

// For every label, the labels of equal or lower rank whose reach meets its
// own, found through a grid of cells about as large as a typical reach.
std::vector<std::vector<int>> Neighbours(const std::vector<pointlabel> &labels)
{
    const int n = static_cast<int>(labels.size());
    std::vector<std::vector<int>> neighbours(static_cast<std::size_t>(n));
    if (n < 2)
        return neighbours;
    std::vector<Box> reach;
    std::int64_t extent = 0;
    for (const pointlabel &l : labels) {
        reach.push_back(Reach(l));
        extent += static_cast<std::int64_t>(reach.back().right - reach.back().left) +
                  (reach.back().bottom - reach.back().top);
    }
    const int cell = static_cast<int>(std::clamp<std::int64_t>(extent / (2 * n), 16, 4096));
    auto cellOf = [cell](int v) { return v >= 0 ? v / cell : -((-v + cell - 1) / cell); };
    auto key = [](int cx, int cy) { return (static_cast<std::int64_t>(cx) << 32) ^ static_cast<std::uint32_t>(cy); };

    std::unordered_map<std::int64_t, std::vector<int>> grid;
    for (int i = 0; i < n; ++i) {
        const Box &r = reach[static_cast<std::size_t>(i)];
        for (int cx = cellOf(r.left); cx <= cellOf(r.right); ++cx)
            for (int cy = cellOf(r.top); cy <= cellOf(r.bottom); ++cy)
                grid[key(cx, cy)].push_back(i);
    }
    std::vector<int> seen(static_cast<std::size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
        const Box &r = reach[static_cast<std::size_t>(i)];
        const int rank = labels[static_cast<std::size_t>(i)].rank;
        for (int cx = cellOf(r.left); cx <= cellOf(r.right); ++cx)
            for (int cy = cellOf(r.top); cy <= cellOf(r.bottom); ++cy)
                for (int j : grid[key(cx, cy)]) {
                    if (j == i || seen[static_cast<std::size_t>(j)] == i)
                        continue;
                    seen[static_cast<std::size_t>(j)] = i;
                    if (labels[static_cast<std::size_t>(j)].rank <= rank &&
                        Overlap(r, reach[static_cast<std::size_t>(j)]) > 0)
                        neighbours[static_cast<std::size_t>(i)].push_back(j);
                }
        std::sort(neighbours[static_cast<std::size_t>(i)].begin(), neighbours[static_cast<std::size_t>(i)].end());
    }
    return neighbours;
}

} // namespace

void scaleinfo::definelabel(int x, int y, int gap, const std::string &text, Colour colour, int size, int rank)
{
    pointlabel l;
    l.x = x;
    l.y = y;
    l.gap = gap;
    l.text = text;
    l.colour = colour;
    l.size = size;
    l.rank = rank;
    labels.push_back(std::move(l));
}

void scaleinfo::deletelabels()
{
    labels.clear();
}

void scaleinfo::PlaceLabelsFirst(int left, int top, int right, int bottom)
{
    const Box bounds{left, top, right, bottom};
    Canvas &c = *canvas;
    for (pointlabel &l : labels) {
        if (l.size > 0)
            c.font.size = l.size;
        const CanvasSize extent = c.textExtent(l.text);
        l.width = extent.width;
        l.height = extent.height;
        int chosen = ANCHOR_COUNT - 1;
        for (int p = 0; p < ANCHOR_COUNT; ++p) {
            SetPosition(l, p);
            if (Fits(l, bounds)) {
                chosen = p;
                break;
            }
        }
        SetPosition(l, chosen);
    }
}

void scaleinfo::ImproveLabels(int left, int top, int right, int bottom)
{
    const Box bounds{left, top, right, bottom};
    const std::vector<std::vector<int>> neighbours = Neighbours(labels);
    for (int pass = 0; pass < MAX_IMPROVEMENT_PASSES; ++pass) {
        int changes = 0;
        for (std::size_t a = 0; a < labels.size(); ++a) {
            pointlabel &label = labels[a];
            const std::vector<int> &near = neighbours[a];
            const bool overlapping = std::any_of(near.begin(), near.end(), [&](int b) {
                return Cost(label, labels[static_cast<std::size_t>(b)]) > 0;
            });
            if (!overlapping)
                continue;
            const int current = label.position;
            int best = current;
            std::int64_t bestCost = LLONG_MAX;
            for (int p = 0; p < ANCHOR_COUNT; ++p) {
                SetPosition(label, p);
                std::int64_t cost = 0;
                if (!Fits(label, bounds))
                    cost = DOES_NOT_FIT;
                else
                    for (int b : near)
                        cost += Cost(label, labels[static_cast<std::size_t>(b)]);
                if (cost < bestCost) {
                    bestCost = cost;
                    best = p;
                }
            }
            SetPosition(label, best);
            if (best != current)
                ++changes;
        }
        if (changes == 0)
            break;
    }
}

void scaleinfo::drawlabels(int left, int top, int right, int bottom, Colour background)
{
    Canvas &c = *canvas;
    const CanvasFont savedFont = c.font;
    const CanvasBrush savedBrush = c.brush;

    PlaceLabelsFirst(left, top, right, bottom);
    ImproveLabels(left, top, right, bottom);

    // With a background each text gets its box; the texts are then written
    // once more without, so that no box hides part of another label.
    const bool boxed = background != clNone;
    c.brush.style = boxed ? BrushStyle::Solid : BrushStyle::Clear;
    if (boxed)
        c.brush.colour = background;
    for (int round = 0; round < (boxed ? 2 : 1); ++round) {
        for (const pointlabel &l : labels) {
            if (l.size > 0)
                c.font.size = l.size;
            c.font.colour = l.colour;
            c.textOut(l.left, l.top, l.text);
        }
        c.brush.style = BrushStyle::Clear;
    }

    c.font = savedFont;
    c.brush = savedBrush;
}
