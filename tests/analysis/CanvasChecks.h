// What the analyses' graph tests read off a recording canvas: a text, the
// lines of one colour and pen, and whether labels on one line keep apart.
#pragma once

#include "graphs/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace canvaschecks {

// Whether some text reads text.
inline bool HasText(const RecordingCanvas &canvas, const std::string &text)
{
    for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Text))
        if (r.text == text)
            return true;
    return false;
}

// A line as (x1, y1, x2, y2) with x1 <= x2, then y1 <= y2 for a vertical one.
using Segment = std::tuple<int, int, int, int>;

// The lines of one colour and pen (thick: wider than a pixel), sorted: the
// order a line is drawn in is no matter, nor its direction. A line drawn
// twice is listed twice.
inline std::vector<Segment> Segments(const RecordingCanvas &canvas, Colour colour, bool thick)
{
    std::vector<Segment> segments;
    for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Line)) {
        if (r.pen.colour != colour || (r.pen.width > 1) != thick || r.from == r.to)
            continue;
        const bool ordered = r.from.x < r.to.x || (r.from.x == r.to.x && r.from.y <= r.to.y);
        const CanvasPoint a = ordered ? r.from : r.to, b = ordered ? r.to : r.from;
        segments.emplace_back(a.x, a.y, b.x, b.y);
    }
    std::sort(segments.begin(), segments.end());
    return segments;
}

// Each of them once (a mark may be drawn as strokes over each other).
inline std::vector<Segment> Distinct(std::vector<Segment> segments)
{
    segments.erase(std::unique(segments.begin(), segments.end()), segments.end());
    return segments;
}

// The horizontal ones among them.
inline std::vector<Segment> Level(const std::vector<Segment> &segments)
{
    std::vector<Segment> level;
    for (const Segment &s : segments)
        if (std::get<1>(s) == std::get<3>(s))
            level.push_back(s);
    return level;
}

// The labels reading text just above the plot's top (within a text's
// height), by the line they stand on: there are lineCount such lines, each
// of more than fewest labels, and a blank pixel parts every two neighbours.
inline void ExpectLabelLinesApart(const RecordingCanvas &canvas, const std::string &text, int plotTop,
                                  std::size_t lineCount, std::size_t fewest)
{
    std::map<int, std::vector<CanvasRect>> lines; // by top
    for (const RecordingCanvas::Record &r : canvas.recordsOf(RecordingCanvas::Op::Text))
        if (const CanvasRect place = canvas.textRect(r);
            r.text == text && place.bottom <= plotTop && plotTop - place.bottom <= place.height())
            lines[r.from.y].push_back(place);
    ASSERT_EQ(lines.size(), lineCount);
    for (auto &[top, labels] : lines) {
        SCOPED_TRACE(top);
        EXPECT_GT(labels.size(), fewest);
        std::sort(labels.begin(), labels.end(), [](const CanvasRect &a, const CanvasRect &b) { return a.left < b.left; });
        for (std::size_t i = 1; i < labels.size(); ++i)
            EXPECT_GT(labels[i].left, labels[i - 1].right) << "a blank pixel between neighbours";
    }
}

} // namespace canvaschecks
