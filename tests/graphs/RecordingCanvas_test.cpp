/*
 * Tests the drawing canvas that records each call instead of painting it. The tests cover its
 * fixed font metrics, the rectangle a recorded text covers, and the pen, brush, font and clip
 * stored with each record. They also cover solid fills that restore the brush, and images served
 * only from its imageFiles map. Each test drives the canvas through the calls graph code would
 * make, then reads back the records or the measured sizes.
 */
#include "graphs/RecordingCanvas.h"

#include <gtest/gtest.h>

using Op = RecordingCanvas::Op;

namespace {

TEST(RecordingCanvas, FixedFontMetricsScaleWithSizeAndResolution)
{
    // At 96 pixels per inch a size-10 font measures 10 pixels per character and 20 per line, so
    // four characters give 40 by 20; an empty string is zero wide but still a full line high.
    RecordingCanvas canvas(100, 100, 96);
    canvas.font.size = 10;
    EXPECT_EQ(canvas.textExtent("XXXX"), (CanvasSize{40, 20}));
    EXPECT_EQ(canvas.textWidth(""), 0);
    EXPECT_EQ(canvas.textHeight(""), 20);
    EXPECT_EQ(canvas.textWidth("\xC3\xA9t\xC3\xA9"), 30); // "été": characters, not bytes
    // Turning the font leaves the extent unswapped; only textRect, tested below, accounts for the
    // turn.
    canvas.font.turned = true;
    EXPECT_EQ(canvas.textExtent("XXXX"), (CanvasSize{40, 20}));
    // Doubling the resolution doubles the metrics, so one character at size 10 becomes 20 pixels
    // wide.
    canvas.setPixelsPerInch(192);
    EXPECT_EQ(canvas.textWidth("n"), 20);
    // A zero size still measures one pixel wide, not zero.
    canvas.font.size = 0;
    EXPECT_EQ(canvas.textWidth("n"), 1);
}

// The place a text takes, as tests of overlapping labels measure it: turned
// text reads upwards from its anchor.
TEST(RecordingCanvas, TextRectIsWhereTheTextStands)
{
    RecordingCanvas canvas(200, 200, 96);
    canvas.font.size = 10;
    // Upright, the four characters cover 40 by 20 to the right of and below the anchor: {5, 50,
    // 45, 70}.
    canvas.textOut(5, 50, "Stop");
    canvas.font.turned = true;
    // Turned, the same text covers 20 wide and 40 upwards from the anchor, {5, 10, 25, 50}, so the
    // two only meet at y 50 and do not intersect.
    canvas.textOut(5, 50, "Stop");
    ASSERT_EQ(canvas.records.size(), 2u);
    EXPECT_EQ(canvas.textRect(canvas.records[0]), (CanvasRect{5, 50, 45, 70}));
    EXPECT_EQ(canvas.textRect(canvas.records[1]), (CanvasRect{5, 10, 25, 50}));
    EXPECT_FALSE(canvas.textRect(canvas.records[0]).intersects(canvas.textRect(canvas.records[1])));
    // Right and bottom edges are exclusive: a rectangle from x 44 overlaps the text ending at 45,
    // one from x 45 does not.
    EXPECT_TRUE(canvas.textRect(canvas.records[0]).intersects(CanvasRect{44, 69, 50, 75}));
    EXPECT_FALSE(canvas.textRect(canvas.records[0]).intersects(CanvasRect{45, 69, 50, 75}));
}

TEST(RecordingCanvas, RecordsPrimitivesWithTheirState)
{
    // Without a resolution the canvas is still 200 by 100, and that whole area is the clip until
    // one is set.
    RecordingCanvas canvas(200, 100);
    canvas.pen = {clRed, 3, PenStyle::Dash};
    // moveTo adds no record; the two lineTo calls give records 0 and 1, the second starting where
    // the first ended.
    canvas.moveTo(1, 2);
    canvas.lineTo(3, 4);
    canvas.lineTo(5, 6);
    EXPECT_EQ(canvas.penPos(), (CanvasPoint{5, 6}));
    canvas.font.colour = clBlue;
    canvas.textOut(7, 8, "Stop");
    // The corners are given reversed; the stored clip is normalised to {10, 10, 150, 80}, as
    // record 3 shows.
    canvas.setClipRect({150, 80, 10, 10});
    canvas.fillRect({0, 0, 5, 5});

    ASSERT_EQ(canvas.records.size(), 4u);
    EXPECT_EQ(canvas.records[1].from, (CanvasPoint{3, 4}));
    EXPECT_EQ(canvas.records[1].to, (CanvasPoint{5, 6}));
    EXPECT_EQ(canvas.records[1].pen, (CanvasPen{clRed, 3, PenStyle::Dash}));
    EXPECT_EQ(canvas.records[2].text, "Stop");
    EXPECT_EQ(canvas.records[2].font.colour, clBlue);
    EXPECT_EQ(canvas.records[2].clip, (CanvasRect{0, 0, 200, 100}));
    EXPECT_EQ(canvas.records[3].clip, (CanvasRect{10, 10, 150, 80}));
    EXPECT_EQ(canvas.count(Op::Line), 2u);
    canvas.resetClip();
    EXPECT_EQ(canvas.clipRect(), (CanvasRect{0, 0, 200, 100}));
    // A clip larger than the canvas is cut back to the canvas bounds.
    canvas.setClipRect({-50, -50, 500, 500});
    EXPECT_EQ(canvas.clipRect(), (CanvasRect{0, 0, 200, 100}));
}

TEST(RecordingCanvas, SolidRectanglesAreFilledOneByOneAndTheBrushIsLeftAsItWas)
{
    RecordingCanvas canvas(200, 200, 96);
    canvas.brush = {clYellow, BrushStyle::FDiagonal};
    const CanvasRect rects[] = {{1, 2, 30, 3}, {5, 5, 5, 9}, {40, 40, 10, 10}, {0, 0, 200, 200}};
    const Colour colours[] = {clWhite, clRed, clBlue, clGreen};
    // Only the first three of the four rectangles are filled, each record carrying a solid brush
    // of its own colour.
    canvas.fillSolidRects(rects, colours, 3);
    ASSERT_EQ(canvas.records.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(canvas.records[i].op, Op::FillRect);
        EXPECT_EQ(canvas.records[i].rect, rects[i]);
        EXPECT_EQ(canvas.records[i].brush, (CanvasBrush{colours[i], BrushStyle::Solid}));
    }
    // The hatched yellow brush set before the call is back in place afterwards.
    EXPECT_EQ(canvas.brush, (CanvasBrush{clYellow, BrushStyle::FDiagonal}));
    // A count of zero adds no record.
    canvas.fillSolidRects(rects, colours, 0);
    EXPECT_EQ(canvas.records.size(), 3u);
}

TEST(RecordingCanvas, LoadsOnlyTheImagesItWasGiven)
{
    RecordingCanvas canvas;
    CanvasImage map{2, 1, {clRed, clBlue}, nullptr};
    // Only paths registered in imageFiles load; any other path fails and leaves the image null.
    canvas.imageFiles["/company/line/map.bmp"] = map;
    CanvasImage image;
    EXPECT_FALSE(canvas.loadImage("/company/other/map.bmp", image));
    EXPECT_TRUE(image.isNull());
    ASSERT_TRUE(canvas.loadImage("/company/line/map.bmp", image));
    EXPECT_EQ(image.pixel(1, 0), clBlue);
    // The record keeps the source image's own size, 2 by 1, not the 40 by 20 target.
    canvas.stretchDraw({0, 0, 40, 20}, image);
    EXPECT_EQ(canvas.records.back().imageSize, (CanvasSize{2, 1}));
}

} // namespace
