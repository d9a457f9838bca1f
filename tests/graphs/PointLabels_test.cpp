// Point labels: the first place inside the bounds, the passes that move
// overlapping labels apart, rank, and drawing with and without a background.
#include "ScaleinfoTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace scaletest;
using testing_support::TempDir;
using Op = RecordingCanvas::Op;

namespace {

class PointLabels : public testing::Test {
protected:
    void SetUp() override
    {
        graph = std::make_unique<scaleinfo>(canvas, day.get(), CanvasSize{1000, 800}, false, 0, 0, 0, "", FREE, 0,
                                            100, "", 0, 1000, 0, nullptr, FREE, 0, 100, "", 0, 0, 0, "", 800, 0, 0,
                                            nullptr, "", nullptr);
        // Clearing the records drops anything recorded while the graph was built, so the text
        // counts in the background test hold only what drawlabels writes.
        canvas.records.clear();
    }

    // True when the texts of labels a and b overlap.
    static bool TextsOverlap(const scaleinfo::pointlabel &a, const scaleinfo::pointlabel &b)
    {
        // The comparisons are strict, so labels that only touch along an edge do not count as
        // overlapping: a label from left 505 with width 20 ends at 525, and one starting at 525
        // fails 525 < 525.
        return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
               b.top < a.top + a.height;
    }

    // Members are built in the order they are declared, so dir must come before day, which is
    // loaded from it. The canvas must come before graph, which SetUp builds on it, and graph is
    // destroyed first.
    TempDir dir;
    DayPtr day = LoadGraphDay(dir);
    LineRouteDirectoryScope routeDirectory{dir.path()};
    RecordingCanvas canvas = GraphCanvas();
    std::unique_ptr<scaleinfo> graph;
};

// Traced from the point (500, 400) with a gap of 5 and a 20 x 20 text. Right puts left at 505 and
// top at 400 - 10 = 390, centred vertically. Left gives 500 - 5 - 20 = 475. Above gives top 400 -
// 5 - 20 = 375 and left 490, centred. Below gives 405. The first place that fits wins: with right
// at 520, the right place spanning 505..525 is cut, so left (475..495) is taken.
TEST_F(PointLabels, FirstPlaceInsideTheBoundsByAnchor)
{
    // "ab" at size 10 is 20 x 20; the point at (500, 400) with a gap of 5.
    struct Case {
        const char *name;
        CanvasRect bounds;
        int position, left, top;
    } cases[] = {
        {"right", {0, 0, 1000, 800}, 0, 505, 390},
        {"left when the right is cut", {0, 0, 520, 800}, 1, 475, 390},
        {"above when only the middle column is free", {485, 0, 515, 800}, 2, 490, 375},
        {"below when the upper half is cut too", {485, 395, 515, 800}, 3, 490, 405},
        {"upper right", {505, 0, 1000, 400}, 4, 505, 375},
        {"lower right", {505, 400, 1000, 800}, 5, 505, 405},
        {"upper left", {0, 0, 495, 400}, 6, 475, 375},
        {"lower left", {0, 405, 495, 800}, 7, 475, 405},
        {"nowhere stays lower left", {0, 0, 10, 10}, 7, 475, 405},
    };
    for (const Case &c : cases) {
        // deletelabels empties the list between cases, so labels.front() is the one label of this
        // case.
        graph->deletelabels();
        graph->definelabel(500, 400, 5, "ab", clRed, 10, 0);
        graph->drawlabels(c.bounds.left, c.bounds.top, c.bounds.right, c.bounds.bottom, clNone);
        const scaleinfo::pointlabel &l = graph->labels.front();
        EXPECT_EQ(l.position, c.position) << c.name;
        EXPECT_EQ(l.left, c.left) << c.name;
        EXPECT_EQ(l.top, c.top) << c.name;
    }
}

TEST_F(PointLabels, TwoLabelsAtOnePointTakeDifferentPlaces)
{
    graph->definelabel(500, 400, 4, "first", clBlack, 10, 0);
    graph->definelabel(500, 400, 4, "second", clBlack, 10, 0);
    graph->drawlabels(0, 0, 1000, 800, clNone);
    // Two labels of equal rank on the same point: the second one has to give way, so they end in
    // different places that do not overlap.
    EXPECT_NE(graph->labels[0].position, graph->labels[1].position);
    EXPECT_FALSE(TextsOverlap(graph->labels[0], graph->labels[1]));
}

// Position 0 is the right place and position 1 the left one. The rank-0 label keeps the right and
// the rank-1 label moves in both orders, so the order of definelabel calls does not decide who
// moves.
TEST_F(PointLabels, OnlyLabelsOfEqualOrLowerRankAreGivenWay)
{
    // The label of rank 1 gives way, wherever it stands in the list.
    for (const bool highFirst : {true, false}) {
        graph->deletelabels();
        graph->definelabel(500, 400, 4, highFirst ? "high" : "low", clBlack, 10, highFirst ? 1 : 0);
        graph->definelabel(500, 400, 4, highFirst ? "low" : "high", clBlack, 10, highFirst ? 0 : 1);
        graph->drawlabels(0, 0, 1000, 800, clNone);
        for (const auto &l : graph->labels)
            EXPECT_EQ(l.position, l.text == "low" ? 0 : 1) << l.text << (highFirst ? " high first" : " low first");
    }
}

TEST_F(PointLabels, CrowdedPointsEndWithoutOverlapWhereTheyCan)
{
    // Points 30 pixels apart in rows 45 apart, labels of 2 characters
    // (20 x 20) with a gap of 2, and ten more labels on points that already
    // have one: those can only go above or below their points.
    std::mt19937 random(7);
    // The fixed seed 7 makes the ten repeated points the same on every run.
    std::vector<std::pair<int, int>> points;
    for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 15; ++column)
            points.push_back({100 + 30 * column, 100 + 45 * row});
    for (int i = 0; i < 10; ++i)
        points.push_back(points[random() % points.size()]);
    for (std::size_t i = 0; i < points.size(); ++i)
        graph->definelabel(points[i].first, points[i].second, 2, i < 150 ? "ab" : "cd", clBlack, 10, 0);
    graph->drawlabels(0, 0, 1000, 800, clNone);
    int overlaps = 0;
    // Starting b at a + 1 counts each pair once and never pairs a label with itself.
    for (std::size_t a = 0; a < graph->labels.size(); ++a)
        for (std::size_t b = a + 1; b < graph->labels.size(); ++b)
            overlaps += TextsOverlap(graph->labels[a], graph->labels[b]);
    EXPECT_EQ(overlaps, 0);
}

TEST_F(PointLabels, BackgroundBoxesAreWrittenOverOnceMore)
{
    // A green font and a clear yellow brush are set beforehand so the end of the test can check
    // that drawlabels puts them back.
    canvas.font.colour = clGreen;
    canvas.brush = {clYellow, BrushStyle::Clear};
    graph->definelabel(500, 400, 4, "one", clRed, 12, 0);
    graph->definelabel(100, 100, 4, "two", clBlue, 12, 0);
    // With a background colour, every text is written twice. The first pass writes both labels on
    // a solid silver brush, and the second writes them again on a clear brush at the same places.
    // That makes four text records.
    graph->drawlabels(0, 0, 1000, 800, clSilver);
    const auto texts = canvas.recordsOf(Op::Text);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].brush, (CanvasBrush{clSilver, BrushStyle::Solid}));
    EXPECT_EQ(texts[0].font.colour, clRed);
    EXPECT_EQ(texts[0].font.size, 12);
    EXPECT_EQ(texts[1].font.colour, clBlue);
    EXPECT_EQ(texts[2].brush.style, BrushStyle::Clear);
    EXPECT_EQ(texts[2].text, "one");
    // The second pass writes the second label where the first pass wrote it.
    EXPECT_EQ(texts[3].from, texts[1].from);
    EXPECT_EQ(canvas.font.colour, clGreen) << "restored";
    EXPECT_EQ(canvas.brush, (CanvasBrush{clYellow, BrushStyle::Clear}));

    canvas.records.clear();
    // With clNone, each label is written once, on a clear brush.
    graph->drawlabels(0, 0, 1000, 800, clNone);
    const auto plain = canvas.recordsOf(Op::Text);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].brush.style, BrushStyle::Clear);
}

} // namespace
