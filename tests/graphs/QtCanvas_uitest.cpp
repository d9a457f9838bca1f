#include "graphs/GraphDrawing.h"
#include "graphs/Scaleinfo.h"
#include "platform/QtCanvas.h"
#include "platform/TextCodec.h"
#include "support/HugeBitmap.h"
#include "support/PictureBothWays.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <utility>
#include <vector>

using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

constexpr int DotsPerMeterAt96 = 3780;

QImage WhiteImage(int width = 200, int height = 100, int dotsPerMeter = DotsPerMeterAt96)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    return image;
}

Colour PixelAt(const QImage &image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return RgbColour(qRed(p), qGreen(p), qBlue(p));
}

struct PixelCase {
    const char *name;
    int x, y;
    Colour expected;
};

void ExpectPixels(const QImage &image, std::initializer_list<PixelCase> cases)
{
    for (const PixelCase &c : cases)
        EXPECT_EQ(PixelAt(image, c.x, c.y), c.expected) << c.name << " at (" << c.x << ", " << c.y << ")";
}

// Pixels inside the rectangle that are not white.
int InkIn(const QImage &image, const CanvasRect &r)
{
    int ink = 0;
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, image.height()); ++y)
        for (int x = std::max(r.left, 0); x < std::min(r.right, image.width()); ++x)
            if (PixelAt(image, x, y) != clWhite)
                ++ink;
    return ink;
}

TEST(QtCanvas, FillsRectanglesWithoutTheirRightAndBottomEdge)
{
    QImage image = WhiteImage();
    {
        QtCanvas canvas(&image);
        ASSERT_TRUE(canvas.isActive());
        canvas.brush.colour = clRed;
        canvas.fillRect({10, 10, 20, 20});
        canvas.brush.style = BrushStyle::Clear;
        canvas.fillRect({30, 10, 40, 20});
        canvas.brush = {clNavy, BrushStyle::Solid};
        canvas.frameRect({50, 10, 60, 20});
    }
    ExpectPixels(image, {
                            {"fill, top left", 10, 10, clRed},
                            {"fill, bottom right", 19, 19, clRed},
                            {"fill, right and bottom edge", 20, 20, clWhite},
                            {"fill, outside", 9, 9, clWhite},
                            {"clear brush", 35, 15, clWhite},
                            {"frame, top left", 50, 10, clNavy},
                            {"frame, bottom right", 59, 19, clNavy},
                            {"frame, inside", 55, 15, clWhite},
                            {"frame, right edge", 60, 15, clWhite},
                        });
}

// A hatched brush paints its lines in its colour over what is there: white
// lines over a red box, the red left between them, the lines running as the
// style says.
TEST(QtCanvas, HatchedBrushesPaintOnlyTheirLines)
{
    struct Case {
        BrushStyle style;
        int dx, dy; // a step along a line of the hatch
    };
    const Case cases[] = {
        {BrushStyle::BDiagonal, 1, -1},
        {BrushStyle::Horizontal, 1, 0},
        {BrushStyle::FDiagonal, 1, 1},
    };
    const CanvasRect box{16, 16, 48, 48};
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        QImage image = WhiteImage(64, 64);
        {
            QtCanvas canvas(&image);
            canvas.brush = {clRed, BrushStyle::Solid};
            canvas.fillRect(box);
            canvas.brush = {clWhite, c.style};
            canvas.fillRect(box);
        }
        int white = 0;
        int red = 0;
        for (int y = box.top + 1; y < box.bottom - 1; ++y)
            for (int x = box.left + 1; x < box.right - 1; ++x) {
                const Colour here = PixelAt(image, x, y);
                ASSERT_TRUE(here == clWhite || here == clRed) << x << ", " << y;
                (here == clWhite ? white : red)++;
                EXPECT_EQ(PixelAt(image, x + c.dx, y + c.dy), here) << x << ", " << y;
            }
        EXPECT_GT(white, 0);
        EXPECT_GT(red, white); // thin lines
        EXPECT_EQ(PixelAt(image, box.left - 1, box.top + 5), clWhite); // nothing outside
        EXPECT_EQ(PixelAt(image, box.right, box.top + 5), clWhite);
    }
}

TEST(QtCanvas, LinesRectanglesAndTheInvertingPen)
{
    QImage image = WhiteImage();
    {
        QtCanvas canvas(&image);
        canvas.moveTo(0, 50);
        canvas.lineTo(199, 50);
        canvas.pen = {clBlue, 5};
        canvas.moveTo(20, 80);
        canvas.lineTo(60, 80);
        canvas.pen = {clBlack, 1};
        canvas.brush.colour = clYellow;
        canvas.rectangle({160, 40, 130, 10}); // corners in any order
        canvas.pen.mode = PenMode::Not;
        canvas.moveTo(100, 0);
        canvas.lineTo(100, 99); // inverts the black line at (100, 50)
        canvas.moveTo(110, 0);
        canvas.lineTo(110, 99);
        canvas.moveTo(110, 0);
        canvas.lineTo(110, 99); // twice: nothing left
    }
    ExpectPixels(image, {
                            {"thin line, start", 0, 50, clBlack},
                            {"thin line, end", 199, 50, clBlack},
                            {"thin line, above", 140, 49, clWhite},
                            {"wide line, top", 40, 78, clBlue},
                            {"wide line, middle", 40, 80, clBlue},
                            {"wide line, bottom", 40, 82, clBlue},
                            {"wide line, below", 40, 84, clWhite},
                            {"rectangle, top left", 130, 10, clBlack},
                            {"rectangle, bottom right", 159, 39, clBlack},
                            {"rectangle, outside", 160, 40, clWhite},
                            {"rectangle, inside", 145, 25, clYellow},
                            {"inverted white", 100, 20, clBlack},
                            {"inverted black", 100, 50, clWhite},
                            {"inverted twice", 110, 20, clWhite},
                        });
}

TEST(QtCanvas, ClipRectangleLimitsDrawing)
{
    QImage image = WhiteImage();
    {
        QtCanvas canvas(&image);
        EXPECT_EQ(canvas.clipRect(), (CanvasRect{0, 0, 200, 100}));
        canvas.setClipRect({50, 40, 0, 0});
        EXPECT_EQ(canvas.clipRect(), (CanvasRect{0, 0, 50, 40}));
        canvas.brush.colour = clGreen;
        canvas.fillRect({0, 0, 200, 100});
        canvas.resetClip();
        EXPECT_EQ(canvas.clipRect(), (CanvasRect{0, 0, 200, 100}));
        canvas.setClipRect({150, 50, 400, 400});
        EXPECT_EQ(canvas.clipRect(), (CanvasRect{150, 50, 200, 100}));
    }
    EXPECT_EQ(PixelAt(image, 49, 39), clGreen);
    EXPECT_EQ(PixelAt(image, 50, 39), clWhite);
    EXPECT_EQ(PixelAt(image, 49, 40), clWhite);
}

TEST(QtCanvas, ArialIsDrawnWithLiberationSansAtTheSurfaceResolution)
{
    CanvasFont font;
    font.name = "Arial";
    font.size = 9;
    const QFont q = QtCanvas::ToQFont(font, 96);
    EXPECT_EQ(QFontInfo(q).family(), "Liberation Sans");
    EXPECT_EQ(q.pixelSize(), 12);
    EXPECT_EQ(QtCanvas::ToQFont(font, 600).pixelSize(), 75);
    font.size = 0;
    EXPECT_EQ(QtCanvas::ToQFont(font, 96).pixelSize(), 1);

    QImage screen = WhiteImage();
    QImage page = WhiteImage(200, 100, 23622); // 600 dots per inch
    QtCanvas onScreen(&screen);
    QtCanvas onPage(&page);
    EXPECT_EQ(onScreen.pixelsPerInch(), 96);
    EXPECT_EQ(onPage.pixelsPerInch(), 600);
    onScreen.font.size = onPage.font.size = 10;
    SetThickPen(onScreen);
    SetThickPen(onPage);
    EXPECT_EQ(onScreen.pen.width, 3);
    EXPECT_EQ(onPage.pen.width, 13);
    // Text grows with the resolution; the extent does not depend on the characters' height.
    const CanvasSize small = onScreen.textExtent("XXXX");
    const CanvasSize large = onPage.textExtent("XXXX");
    EXPECT_GT(small.width, 20);
    EXPECT_LT(small.width, 60);
    EXPECT_NEAR(large.width, small.width * 600 / 96, small.width);
    EXPECT_EQ(onScreen.textHeight("x"), onScreen.textHeight("Xy"));
    EXPECT_GT(onScreen.textWidth("XXXX"), onScreen.textWidth("nnnn"));
    // A stop name in Windows-1252 measures as the same name in UTF-8.
    EXPECT_EQ(onScreen.textWidth("Z\xFCrich"), onScreen.textWidth("Z\xC3\xBCrich"));
    EXPECT_EQ(onScreen.textWidth("\x80"), onScreen.textWidth("\xE2\x82\xAC"));
}

TEST(QtCanvas, TextExtentsKeptFromCanvasToCanvasAreThoseOfTheirFontAndSurface)
{
    // Each text measured on fresh canvases, in turn on a screen picture and
    // a page picture, in several fonts, twice over: every extent is what the
    // font's metrics on that surface give.
    QImage screen = WhiteImage();
    QImage page = WhiteImage(200, 100, 23622); // 600 dots per inch
    QImage scaled = WhiteImage();
    scaled.setDevicePixelRatio(2);
    const char *texts[] = {"", "12", "261", "XXXX", "Gross and net", "Z\xFCrich"};
    for (int round = 0; round < 2; ++round)
        for (QImage *picture : {&screen, &page, &scaled})
            for (const auto &[size, style] : {std::pair{8, 0u}, std::pair{3, 0u}, std::pair{8, FontBold}}) {
                QtCanvas canvas(picture);
                canvas.font.size = size;
                canvas.font.style = style;
                const QFontMetrics metrics(QtCanvas::ToQFont(canvas.font, canvas.pixelsPerInch()), picture);
                for (const char *text : texts) {
                    SCOPED_TRACE(testing::Message() << "round " << round << ", " << canvas.pixelsPerInch()
                                                    << " ppi, size " << size << ", style " << style << ", " << text);
                    const CanvasSize extent = canvas.textExtent(text);
                    EXPECT_EQ(extent.width, metrics.horizontalAdvance(DecodeText(text)));
                    EXPECT_EQ(extent.height, metrics.height());
                }
            }
}

TEST(QtCanvas, ACanvasGoingBackToAFontMeasuresAndDrawsInThatFont)
{
    // One canvas switches between more faces, sizes and styles than it keeps
    // and back, measuring and drawing new texts; each text is measured and
    // drawn as by a canvas of its own in that font.
    struct Face {
        const char *name;
        int size;
        unsigned style;
    };
    std::vector<Face> faces;
    for (const char *name : {"Arial", "Times New Roman"})
        for (const unsigned style : {0u, FontBold, FontItalic})
            for (const int size : {5, 6, 7, 8})
                faces.push_back({name, size, style});
    QImage switching = WhiteImage(400, 400), fresh = WhiteImage(400, 400);
    QtCanvas canvas(&switching);
    for (int round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < faces.size(); ++i) {
            const Face &face = faces[round == 1 ? faces.size() - 1 - i : (i * 7) % faces.size()];
            const std::string text = "Wy" + std::to_string(round * 100 + static_cast<int>(i));
            const int x = 10 + 60 * (static_cast<int>(i) % 6), y = 10 + 130 * round + 20 * (static_cast<int>(i) / 6);
            canvas.font = {face.name, face.size, face.style, i % 2 != 0 ? clRed : clBlack};
            const QFontMetrics metrics(QtCanvas::ToQFont(canvas.font, canvas.pixelsPerInch()), &switching);
            SCOPED_TRACE(testing::Message() << face.name << " " << face.size << " " << face.style << " " << text);
            const CanvasSize extent = canvas.textExtent(text);
            EXPECT_EQ(extent.width, metrics.horizontalAdvance(DecodeText(text)));
            EXPECT_EQ(extent.height, metrics.height());
            canvas.textOut(x, y, text);
            QtCanvas own(&fresh);
            own.font = canvas.font;
            own.textOut(x, y, text);
        }
    canvas.painter()->end();
    EXPECT_TRUE(switching == fresh);
}

TEST(QtCanvas, TextStandsAtItsTopLeftCornerOnTheBrush)
{
    QImage image = WhiteImage(300, 200);
    CanvasSize extent;
    {
        QtCanvas canvas(&image);
        canvas.font.size = 10;
        extent = canvas.textExtent("XXXX");
        canvas.brush.style = BrushStyle::Clear;
        canvas.textOut(20, 20, "XXXX");
        canvas.brush = {clYellow, BrushStyle::Solid};
        canvas.textOut(150, 20, "XXXX");
        canvas.brush.style = BrushStyle::Clear;
        canvas.font.turned = true;
        canvas.textOut(20, 180, "XXXX");
    }
    const CanvasRect box{20, 20, 20 + extent.width, 20 + extent.height};
    EXPECT_GT(InkIn(image, box), 20);
    EXPECT_EQ(InkIn(image, {0, 0, 300, 19}), 0);                          // nothing above
    EXPECT_EQ(InkIn(image, {0, 20, 19, 179 - extent.width}), 0);            // nothing left of it
    EXPECT_EQ(InkIn(image, {box.right + 1, box.top, 149, box.bottom}), 0);  // nor right of it
    // The solid brush fills the whole box; the descent below "X" stays yellow.
    EXPECT_EQ(PixelAt(image, 150, 20), clYellow);
    EXPECT_EQ(PixelAt(image, 150 + extent.width - 1, 20 + extent.height - 1), clYellow);
    EXPECT_EQ(PixelAt(image, 150 + extent.width + 1, 20), clWhite);
    // Turned text reads upwards from its anchor, its top towards the left.
    const CanvasRect turned{20, 180 - extent.width, 20 + extent.height, 180};
    EXPECT_GT(InkIn(image, turned), 20);
    EXPECT_EQ(InkIn(image, {0, 181, 300, 200}), 0);
    EXPECT_EQ(InkIn(image, {turned.right + 1, turned.top, 300, 180}), 0);
}

TEST(QtCanvas, TextsOnAPictureAreThePixelsOfEachTextPaintedWithTheMovedPainter)
{
    // Texts in turn in changing fonts, sizes, styles and colours, on a clear
    // and on a solid brush, one turned, each followed by a line: the same
    // pixels as each text painted on its own with the painter moved to its
    // corner (font and pen set for it alone), the lines drawn by the canvas.
    struct Text {
        int x, y;
        const char *text;
        int size;
        unsigned style;
        Colour colour;
        bool solid;
        bool turned;
    };
    const Text texts[] = {{10, 10, "261", 8, 0, clBlack, false, false},
                          {40, 10, "260", 8, 0, clBlack, false, false},
                          {70, 12, "Gross", 12, FontBold, clRed, true, false},
                          {10, 40, "Z\xFCrich 12", 8, FontItalic, clBlue, false, false},
                          {150, 190, "up", 10, 0, clGreen, false, true},
                          {160, 60, "261", 8, 0, clBlack, true, false},
                          {-5, 80, "edge", 20, 0, clPurple, false, false}};
    const auto line = [](Canvas &canvas, const Text &text) {
        canvas.pen.colour = clTeal;
        canvas.moveTo(0, text.y + 30);
        canvas.lineTo(280, text.y + 31);
    };
    const auto fontOf = [](const Text &text) {
        CanvasFont font;
        font.size = text.size;
        font.style = text.style;
        font.colour = text.colour;
        font.turned = text.turned;
        return font;
    };
    QImage painted = WhiteImage(300, 200), expected = WhiteImage(300, 200);
    {
        QtCanvas canvas(&painted);
        for (const Text &text : texts) {
            canvas.font = fontOf(text);
            canvas.brush = {clYellow, text.solid ? BrushStyle::Solid : BrushStyle::Clear};
            canvas.textOut(text.x, text.y, text.text);
            line(canvas, text);
        }
    }
    {
        QPainter painter(&expected);
        QtCanvas canvas(&painter);
        for (const Text &text : texts) {
            const QFont font = QtCanvas::ToQFont(fontOf(text), 96);
            const QFontMetrics metrics(font, &expected);
            painter.save();
            painter.translate(text.x, text.y);
            if (text.turned)
                painter.rotate(-90);
            if (text.solid)
                painter.fillRect(QRect(0, 0, metrics.horizontalAdvance(DecodeText(text.text)), metrics.height()),
                                 QtCanvas::ToQColor(clYellow));
            painter.setFont(font);
            painter.setPen(QtCanvas::ToQColor(text.colour));
            painter.drawText(QPoint(0, metrics.ascent()), DecodeText(text.text));
            painter.restore();
            line(canvas, text);
        }
    }
    EXPECT_GT(InkIn(painted, {0, 0, 300, 200}), 300);
    EXPECT_TRUE(painted == expected);
}

TEST(QtCanvas, TextsOnAPictureAreThePixelsOfQtsTextsInEveryFontAndDirection)
{
    // Texts a graph draws and texts it seldom draws (kerned pairs, spaces at
    // either end, Windows-1252 and UTF-8 bytes, a tab, a control, other
    // scripts, combining marks, a character no face holds, marks of
    // direction), in sizes, styles and resolutions, left to right, right to
    // left and in the automatic direction, each drawn
    // twice by the same canvas: the pixels of Qt's drawText at the same
    // baseline, each on a picture of its own.
    const char *const texts[] = {"",
                                 " ",
                                 "  7",
                                 "12:30 ",
                                 "AVAWAY To. Ty, Yo; fi ffl",
                                 "trip MLT [hh:mm]",
                                 "Z\xFCrich \x80 \x93quoted\x94\x85 \x96 \x99",
                                 "Z\xC3\xBCrich \xC3\x85" "bo\xE2\x80\x93Turku \xC5\x81\xC3\xB3" "d\xC5\xBA",
                                 "a\tb",
                                 "x\ty\t\tz and a long tail\t1",
                                 "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D def 12",
                                 "\xE2\x80\x8Fleft\xE2\x80\xAEright\xE2\x80\xAC 3",
                                 "\xE2\x80\x8F" "after a right-to-left mark 4 ",
                                 " 5 \xE2\x80\x8E" "after a left-to-right mark ",
                                 "line\nbreak\r end",
                                 "\xEF\xBB\xBF" "bom \xE2\x80\x8B zero",
                                 "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82\xE0\xA4\xA6\xE0\xA5\x80",
                                 "bell\x07",
                                 "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 12",
                                 "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85",
                                 "\xCE\xA9mega",
                                 "e\xCC\x81t\xC3\xA9",
                                 "soft\xC2\xADhyphen",
                                 "\xF0\x9F\x9A\x8C bus",
                                 "\xE4\xB8\xAD\xE6\x96\x87"};
    struct Font {
        int size;
        unsigned style;
        int dotsPerMeter;
        Qt::LayoutDirection direction;
    };
    const Font fonts[] = {{8, 0, DotsPerMeterAt96, Qt::LeftToRight},
                          {1, 0, DotsPerMeterAt96, Qt::LeftToRight},
                          {11, FontBold, DotsPerMeterAt96, Qt::LeftToRight},
                          {9, FontItalic | FontBold, DotsPerMeterAt96, Qt::LeftToRight},
                          {14, FontUnderline, DotsPerMeterAt96, Qt::LeftToRight},
                          {10, FontStrikeOut, DotsPerMeterAt96, Qt::LeftToRight},
                          {23, 0, 4724, Qt::LeftToRight},
                          {8, 0, DotsPerMeterAt96, Qt::RightToLeft},
                          {12, FontItalic, DotsPerMeterAt96, Qt::RightToLeft},
                          {8, 0, DotsPerMeterAt96, Qt::LayoutDirectionAuto},
                          {8, 0, DotsPerMeterAt96, Qt::LeftToRight}, // after the texts were kept in the automatic one
                          {13, FontBold, DotsPerMeterAt96, Qt::LayoutDirectionAuto}};
    for (const Font &f : fonts) {
        for (const char *text : texts) {
            const char *direction = f.direction == Qt::RightToLeft   ? ", right to left"
                                    : f.direction == Qt::LeftToRight ? ""
                                                                     : ", automatic direction";
            SCOPED_TRACE(std::string(text) + ", size " + std::to_string(f.size) + ", style " +
                         std::to_string(f.style) + direction);
            CanvasFont font;
            font.size = f.size;
            font.style = f.style;
            font.colour = clNavy;
            QImage painted = WhiteImage(400, 60, f.dotsPerMeter), expected = WhiteImage(400, 60, f.dotsPerMeter);
            {
                QtCanvas canvas(&painted);
                canvas.painter()->setLayoutDirection(f.direction);
                canvas.font = font;
                canvas.brush.style = BrushStyle::Clear;
                canvas.textOut(-3, 5, text);
                canvas.textOut(7, 30, text); // the second time from what the first kept
            }
            {
                QPainter painter(&expected);
                painter.setLayoutDirection(f.direction);
                const QFont qfont = QtCanvas::ToQFont(font, expected.logicalDpiY());
                const QFontMetrics metrics(qfont, &expected);
                painter.setFont(qfont);
                painter.setPen(QtCanvas::ToQColor(clNavy));
                painter.drawText(QPoint(-3, 5 + metrics.ascent()), DecodeText(text));
                painter.drawText(QPoint(7, 30 + metrics.ascent()), DecodeText(text));
            }
            EXPECT_TRUE(painted == expected);
        }
    }
}

TEST(QtCanvas, TextsPaintedAgainOnAPictureAreThePixelsOfQtsTexts)
{
    // A graph's labels over and over in several fonts and pen colours: on
    // white, on grounds of other colours, over a line and dots, across the
    // edges, on and beside a clip, on a solid brush, turned, overlapping each
    // other; all of it painted again on white as a window repaints its graph.
    // The same pixels as Qt painting each.
    const char *const texts[] = {"06:00", "12:30", "261", "Gross", "j/fy_", "Z\xFCrich \x80", "\xF0\x9F\x9A\x8C bus", " 7 "};
    struct Font {
        int size;
        unsigned style;
        Colour colour;
    };
    const Font fonts[] = {{8, 0, clBlack}, {8, 0, clRed}, {12, FontBold, clBlack}, {9, FontItalic, clNavy},
                          {14, FontUnderline, clBlack}, {1, 0, clBlack}, {8, 0, 0x7F123456}};
    const Colour grounds[] = {clWhite, clYellow, clBlack, clSilver};
    const auto scene = [&](QtCanvas &canvas) {
        int at = 0;
        for (int round = 0; round < 3; ++round) {
            if (round == 2)
                canvas.setClipRect({0, 0, 300, 150});
            for (const Font &f : fonts) {
                canvas.font.size = f.size;
                canvas.font.style = f.style;
                canvas.font.colour = f.colour;
                for (const char *text : texts) {
                    const int x = 5 + (at * 37) % 320, y = 3 + (at * 23) % 230;
                    ++at;
                    canvas.brush = {grounds[static_cast<std::size_t>(at) % std::size(grounds)], BrushStyle::Solid};
                    canvas.fillRect({x - 8, y - 8, x + 90, y + 40});
                    if (at % 5 == 0) { // a line through the text
                        canvas.pen = {clGreen, 1};
                        canvas.moveTo(x, y + 5);
                        canvas.lineTo(x + 60, y + 5);
                    }
                    if (at % 3 == 0) { // dots between and beside the glyphs, maybe under them
                        canvas.brush = {clMaroon, BrushStyle::Solid};
                        for (int dot = 0; dot < 6; ++dot)
                            canvas.fillRect({x - 1 + 5 * dot, y + 2 + dot, x + 5 * dot, y + 3 + dot});
                    }
                    canvas.brush.style = at % 7 == 0 ? BrushStyle::Solid : BrushStyle::Clear;
                    canvas.brush.colour = clAqua;
                    canvas.font.turned = at % 11 == 0;
                    canvas.textOut(x, y, text);
                    canvas.font.turned = false;
                    canvas.brush.style = BrushStyle::Clear;
                    canvas.textOut(x + 3, y + 15, text);  // on what the first left, overlapping it
                    canvas.textOut(-2, y, text);          // across the left edge
                    canvas.textOut(x, 246, text);         // across the bottom edge
                }
            }
        }
    };
    const auto draw = [&](QtCanvas &canvas) {
        for (int pass = 0; pass < 2; ++pass) {
            canvas.resetClip();
            canvas.brush = {clWhite, BrushStyle::Solid};
            canvas.fillRect({0, 0, 400, 250});
            scene(canvas);
        }
    };
    const auto [painted, stroked] = testing_support::PaintBothWays(WhiteImage(400, 250), draw);
    EXPECT_GT(InkIn(painted, {0, 0, 400, 250}), 10000);
    EXPECT_TRUE(painted == stroked);
}

TEST(QtCanvas, StretchDrawsAndLoadsImages)
{
    TempDir dir;
    QImage picture(2, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    picture.setPixel(1, 0, qRgb(0, 0, 255));
    ASSERT_TRUE(picture.save(QString::fromStdString((dir / "map.bmp").string()), "BMP"));
    ASSERT_TRUE(WriteFileBytes(dir / "broken.bmp", "BM this is no bitmap"));

    QImage image = WhiteImage();
    {
        QtCanvas canvas(&image);
        CanvasImage map;
        EXPECT_FALSE(canvas.loadImage(dir / "missing.bmp", map));
        EXPECT_FALSE(canvas.loadImage(dir / "broken.bmp", map));
        EXPECT_TRUE(map.isNull());
        ASSERT_TRUE(canvas.loadImage(dir / "map.bmp", map));
        EXPECT_EQ(map.width, 2);
        EXPECT_EQ(map.height, 1);
        // Held as the painter draws it, converted once: no pixels of our own to convert again.
        EXPECT_NE(map.native, nullptr);
        EXPECT_TRUE(map.pixels.empty());
        const CanvasImage copy = map;
        canvas.stretchDraw({0, 0, 40, 20}, copy);
        CanvasImage damaged{3, 3, {clRed}, nullptr}; // fewer pixels than its size: not drawn
        canvas.stretchDraw({100, 0, 140, 20}, damaged);
    }
    ExpectPixels(image, {{"left half", 5, 5, clRed}, {"right half", 35, 15, clBlue}, {"beyond", 45, 5, clWhite}});
    EXPECT_EQ(InkIn(image, {100, 0, 140, 20}), 0);
}

TEST(QtCanvas, ImagesOfHugeDecodedSizeAreRefusedFromTheirHeader)
{
    TempDir dir;
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString((dir / "small.bmp").string()), "BMP"));
    // 43 bytes that declare 9000 x 9000 pixels (81 megapixels), and the
    // largest size that is still read.
    ASSERT_TRUE(WriteFileBytes(dir / "huge.bmp", testing_support::HugeRleBitmap(9000, 9000)));
    ASSERT_TRUE(WriteFileBytes(dir / "just.bmp", testing_support::HugeRleBitmap(8000, 8001)));

    QImage image = WhiteImage();
    QtCanvas canvas(&image);
    EXPECT_EQ(canvas.imageFileSize(dir / "small.bmp"), (CanvasSize{3, 2}));
    EXPECT_EQ(canvas.imageFileSize(dir / "huge.bmp"), (CanvasSize{9000, 9000}));
    EXPECT_EQ(canvas.imageFileSize(dir / "missing.bmp"), (CanvasSize{0, 0}));
    CanvasImage map;
    EXPECT_FALSE(canvas.loadImage(dir / "huge.bmp", map));
    EXPECT_TRUE(map.isNull());
    EXPECT_FALSE(canvas.loadImage(dir / "just.bmp", map)) << "8000 x 8001 is past the bound";
    EXPECT_TRUE(canvas.loadImage(dir / "small.bmp", map));
}

TEST(QtCanvas, MarkersReachThePixels)
{
    QImage image = WhiteImage();
    {
        QtCanvas canvas(&image);
        canvas.font.size = 10;
        DrawFilledBox(canvas, 20, 20, 60, 70, clLime, clBlack);
        DrawCrossMarker(canvas, 150, 60, 20);
    }
    ExpectPixels(image, {
                            {"box inside", 40, 45, clLime},
                            {"box top left", 20, 20, clBlack},
                            {"box right edge", 60, 45, clBlack},
                            {"box bottom edge", 40, 70, clBlack},
                            {"cross, where its strokes meet", 150, 50, clRed},
                        });
    EXPECT_EQ(InkIn(image, {100, 60 + 3, 200, 100}), 0); // nothing below the point but the round pen end
}

TEST(QtCanvas, OnAPictureBoxesAndRowsOfTicksPaintedAsRectanglesLeaveTheStrokesPixels)
{
    // Rows of ticks from row 10: runs of one colour and of several, gaps,
    // single rows, the picture's first and last row.
    std::vector<Colour> rows(90, clNone);
    for (int i = 0; i < 90; ++i)
        if (i % 17 != 5 && i % 23 != 0)
            rows[static_cast<std::size_t>(i)] = i % 7 < 4 ? clRed : (i % 11 < 6 ? clLime : clBlue);
    const auto draw = [&](QtCanvas &canvas, bool clipped) {
        canvas.pen = {clBlack, 1};
        if (clipped)
            canvas.setClipRect({5, 15, 190, 85});
        DrawFilledBox(canvas, 20, 30, 40, 95, clBlack, clBlack);
        DrawFilledBox(canvas, 60, 99, 50, 40, clOlive, clOlive);   // corners in any order, bottom row
        DrawFilledBox(canvas, -30, 5, 3, 60, clNavy, clNavy);      // beyond the left edge
        DrawFilledBox(canvas, 185, 70, 230, 120, clTeal, clTeal);  // beyond the right and bottom edges
        DrawFilledBox(canvas, 70, 20, 70, 60, clGray, clGray);     // no width: nothing
        DrawFilledBox(canvas, 80, 20, 90, 60, clYellow, clBlack);  // outline of another colour
        canvas.pen.colour = clPurple;
        for (const int size : {0, 1, 5, 9, 40})
            DrawLimitedTickRows(canvas, 100 + 2 * size, 10, rows, size);
        DrawLimitedTickRows(canvas, 196, 0, std::vector<Colour>(100, clRed), 9); // every row, beyond the right edge
        EXPECT_EQ(canvas.pen.colour, clPurple);
        // Single ticks overlapping each other, across the edges, of even, odd
        // and negative sizes; a stroke goes on from where each leaves the pen.
        for (const int size : {0, 1, 2, 3, 6, 7, 12, 41, -9}) {
            canvas.pen.colour = size % 2 != 0 ? clGreen : clMaroon;
            DrawLimitedTickMarker(canvas, 4 + 7 * std::abs(size), 14 + 5 * std::abs(size) % 90, size);
            canvas.lineTo(canvas.penPos().x + 1, canvas.penPos().y + 4);
        }
        canvas.font.size = 2; // small enough to limit the size
        DrawTickMarker(canvas, 180, 98, 50);
        EXPECT_EQ(canvas.pen.colour, clGreen);
        canvas.brush.colour = clFuchsia; // the brush was restored: a box in it
        canvas.fillRect({6, 16, 8, 18});
    };
    for (const bool clipped : {false, true}) {
        SCOPED_TRACE(clipped ? "clipped" : "whole picture");
        const auto [painted, stroked] =
            testing_support::PaintBothWays(WhiteImage(), [&](QtCanvas &canvas) { draw(canvas, clipped); });
        EXPECT_TRUE(painted == stroked);
        EXPECT_EQ(PixelAt(painted, 7, 17), clFuchsia);
    }
    QImage scaled = WhiteImage(); // painted at twice its pixels: every stroke kept
    scaled.setDevicePixelRatio(2);
    EXPECT_TRUE(QtCanvas(&scaled).keepsStrokes());
}

TEST(QtCanvas, APictureKeepsEveryStrokeWhileItsGivenPainterIsMoved)
{
    // A canvas asks a painter it was given at every stroke: the caller may
    // move it between drawings. Its own painter stays at the pixels.
    QImage image = WhiteImage();
    QPainter painter(&image);
    QtCanvas given(&painter);
    EXPECT_FALSE(given.keepsStrokes());
    painter.scale(2, 2);
    EXPECT_TRUE(given.keepsStrokes());
    given.pen = {clRed, 1};
    given.moveTo(10, 10);
    given.lineTo(30, 10); // stroked scaled: twice as long and wide
    painter.resetTransform();
    EXPECT_FALSE(given.keepsStrokes());
    painter.end();
    EXPECT_GE(InkIn(image, {18, 17, 63, 24}), 80);
    EXPECT_EQ(InkIn(image, {0, 0, 200, 17}), 0);
    QImage own = WhiteImage();
    QtCanvas canvas(&own);
    EXPECT_FALSE(canvas.keepsStrokes());
    canvas.font.turned = true; // moves the painter while it draws
    canvas.textOut(50, 50, "up");
    EXPECT_FALSE(canvas.keepsStrokes());
}

// A line of the line tests: from, to, in its pen.
struct Line {
    CanvasPoint from, to;
    CanvasPen pen;
};

// The lines in turn, each leaving the pen at its end; in a small clip when
// clipped (which stays set).
void DrawLines(QtCanvas &canvas, const std::vector<Line> &lines, bool clipped)
{
    if (clipped)
        canvas.setClipRect({150, 70, 7, 9});
    for (const Line &line : lines) {
        canvas.pen = line.pen;
        canvas.moveTo(line.from.x, line.from.y);
        canvas.lineTo(line.to.x, line.to.y);
        EXPECT_EQ(canvas.penPos(), line.to);
    }
}

TEST(QtCanvas, OnAPictureFlatThinLinesLeaveTheStrokesPixels)
{
    // Flat lines either way round, of one pixel, long ones, across every
    // edge and far beyond the picture, in pen colours with stray bits above
    // the blue byte; among them points, slanted lines and pens that stay
    // strokes (wide, dashed, inverting); clipped, and again after the clip.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> across(-30, 230), down(-30, 130), shortLength(-4, 4), longLength(-400, 400);
    std::vector<Line> lines{{{0, 0}, {199, 0}, {clRed, 1}},         {{199, 99}, {199, 0}, {clGreen, 1}},
                            {{-5000, 50}, {5000, 50}, {clBlue, 1}}, {{60, 1 << 20}, {60, -(1 << 20)}, {clNavy, 1}},
                            {{30, 30}, {30, 30}, {clPurple, 1}},    {{40, 40}, {41, 40}, {clOlive, 1}}};
    const PenStyle styles[] = {PenStyle::Solid, PenStyle::Dash, PenStyle::Dot, PenStyle::Clear};
    for (int i = 0; i < 600; ++i) {
        const CanvasPoint from{across(random), down(random)};
        const int length = i % 3 == 0 ? longLength(random) : shortLength(random);
        CanvasPoint to = i % 2 == 0 ? CanvasPoint{from.x + length, from.y} : CanvasPoint{from.x, from.y + length};
        if (i % 29 == 0)
            to.y += 3; // slanted
        CanvasPen pen{static_cast<Colour>(random()), i % 31 == 0 ? 2 : 1};
        if (i % 37 == 0)
            pen.style = styles[static_cast<std::size_t>(i / 37) % std::size(styles)];
        if (i % 41 == 0)
            pen.mode = PenMode::Not;
        lines.push_back({from, to, pen});
    }
    for (const bool clipped : {false, true}) {
        SCOPED_TRACE(clipped ? "clipped" : "whole picture");
        const auto [painted, stroked] = testing_support::PaintBothWays(WhiteImage(), [&](QtCanvas &canvas) {
            DrawLines(canvas, lines, clipped);
            canvas.resetClip();
            canvas.pen = {clTeal, 1};
            canvas.moveTo(199, 97);
            canvas.lineTo(199, 99);
        });
        EXPECT_TRUE(painted == stroked);
        EXPECT_EQ(PixelAt(painted, 199, 99), clTeal);
    }
}

TEST(QtCanvas, OnAPictureWideLinesLeaveTheStrokesPixels)
{
    // Wide solid lines in every direction, short and long, points, across
    // every edge and far beyond the picture, drawn again and again in the same
    // shapes at other places and in other colours; among them the markers'
    // strokes, pens too wide or lines too long to keep, other styles and the
    // inverting pen; clipped, and again after the clip.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> across(-30, 230), down(-30, 130), shortLength(-12, 12), width(2, 9);
    std::vector<Line> lines{{{0, 0}, {199, 99}, {clRed, 3}},          {{199, 99}, {0, 0}, {clGreen, 3}},
                            {{-5000, 50}, {5000, 50}, {clBlue, 2}},    {{60, 1 << 20}, {60, 10}, {clNavy, 4}},
                            {{30, 30}, {30, 30}, {clPurple, 5}},       {{40, 40}, {41, 40}, {clOlive, 2}},
                            {{100, 50}, {100 + 257, 50}, {clTeal, 3}}, {{100, 50}, {120, 80}, {clMaroon, 70}},
                            {{-250, -3}, {5, 2}, {clGray, 6}},         {{195, 60}, {195 + 256, 60 - 256}, {clAqua, 2}}};
    const PenStyle styles[] = {PenStyle::Dash, PenStyle::Dot, PenStyle::Clear};
    std::vector<std::pair<CanvasPoint, CanvasPen>> shapes; // offsets to repeat at other places
    for (int i = 0; i < 40; ++i)
        shapes.push_back({{shortLength(random), shortLength(random)}, {clBlack, width(random)}});
    for (int i = 0; i < 700; ++i) {
        const CanvasPoint from{across(random), down(random)};
        auto [offset, pen] = shapes[static_cast<std::size_t>(random() % shapes.size())];
        if (i % 5 == 0)
            offset.y = 0; // flat
        else if (i % 7 == 0)
            offset.x = 0; // upright
        pen.colour = static_cast<Colour>(random());
        if (i % 37 == 0)
            pen.style = styles[static_cast<std::size_t>(i / 37) % std::size(styles)];
        if (i % 41 == 0)
            pen.mode = PenMode::Not;
        lines.push_back({from, {from.x + offset.x, from.y + offset.y}, pen});
    }
    for (const bool clipped : {false, true}) {
        SCOPED_TRACE(clipped ? "clipped" : "whole picture");
        const auto [painted, stroked] = testing_support::PaintBothWays(WhiteImage(), [&](QtCanvas &canvas) {
            DrawLines(canvas, lines, clipped);
            for (const int size : {0, 3, 8, 21}) {
                canvas.font.size = 4 + size;
                DrawCrossMarker(canvas, 10 + 8 * size, 90 - size, size);
                SetThickPen(canvas);
                DrawTickMarker(canvas, 190 - 8 * size, 5 + size, size);
            }
            canvas.resetClip();
            canvas.pen = {clTeal, 3};
            canvas.moveTo(196, 97);
            canvas.lineTo(199, 99);
        });
        EXPECT_TRUE(painted == stroked);
        EXPECT_EQ(PixelAt(painted, 198, 98), clTeal);
    }
}

TEST(QtCanvas, SolidFillsOnAPictureLeaveThePixelsOfQtsFills)
{
    // Rectangles inside, across every edge, beyond the picture, of one pixel,
    // with corners the wrong way round (nothing), in colours with stray bits
    // above the blue byte; clipped, and again after the clip is gone.
    // Most small, as a graph's ticks and boxes, some large.
    std::mt19937 random(41);
    std::uniform_int_distribution<int> across(-30, 230), down(-30, 130), small(-3, 30);
    std::vector<std::pair<CanvasRect, Colour>> fills{{{5, 5, 6, 6}, clRed}, {{0, 0, 200, 1}, clGreen},
                                                     {{199, 0, 200, 100}, clBlue}, {{0, 99, 200, 100}, clPurple},
                                                     {{-10, -10, 210, 110}, clYellow}};
    for (int i = 0; i < 400; ++i) {
        const int left = across(random), top = down(random);
        fills.push_back({i % 5 == 0 ? CanvasRect{left, top, across(random), down(random)}
                                    : CanvasRect{left, top, left + small(random), top + small(random)},
                         static_cast<Colour>(random())});
    }
    for (const bool clipped : {false, true}) {
        SCOPED_TRACE(clipped ? "clipped" : "whole picture");
        const auto [painted, stroked] = testing_support::PaintBothWays(WhiteImage(), [&](QtCanvas &canvas) {
            canvas.fillRect({1, 1, 3, 3}); // before the clip
            if (clipped)
                canvas.setClipRect({150, 70, 7, 9});
            for (const auto &[rect, colour] : fills) {
                canvas.brush = {colour, BrushStyle::Solid};
                canvas.fillRect(rect);
            }
            canvas.resetClip();
            canvas.brush.colour = clTeal;
            canvas.fillRect({190, 95, 205, 105});
        });
        EXPECT_TRUE(painted == stroked);
        EXPECT_EQ(PixelAt(painted, 199, 99), clTeal);
    }
}

TEST(QtCanvas, AfterItsPainterIsLentOutAPictureIsPaintedInThePaintersState)
{
    // Fills and flat lines on a picture whose painter the caller took and
    // made translucent, inverting and moved: the pixels of Qt's painting in
    // that state.
    const auto [painted, stroked] = testing_support::PaintBothWays(WhiteImage(), [](QtCanvas &canvas) {
        const auto marks = [&canvas](int top) {
            canvas.brush = {clRed, BrushStyle::Solid};
            canvas.fillRect({10, top, 20, top + 10});
            canvas.pen = {clBlue, 1};
            canvas.moveTo(30, top);
            canvas.lineTo(60, top);
            canvas.moveTo(70, top);
            canvas.lineTo(70, top + 9);
        };
        marks(5);
        QPainter *painter = canvas.painter();
        painter->setOpacity(0.5);
        marks(25);
        painter->setOpacity(1);
        painter->setCompositionMode(QPainter::RasterOp_NotDestination);
        marks(45);
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter->translate(0.5, 0);
        marks(65);
    });
    EXPECT_TRUE(painted == stroked);
    EXPECT_EQ(PixelAt(painted, 15, 10), clRed);
    EXPECT_NE(PixelAt(painted, 15, 30), clRed);
}

TEST(QtCanvas, DrawsOnAPdfPage)
{
    TempDir dir;
    const auto file = dir / "page.pdf";
    {
        QPdfWriter pdf(QString::fromStdString(file.string()));
        pdf.setResolution(300);
        QtCanvas canvas(&pdf);
        ASSERT_TRUE(canvas.isActive());
        EXPECT_EQ(canvas.pixelsPerInch(), 300);
        EXPECT_GT(canvas.clipRect().width(), 1000);
        canvas.textOut(100, 100, "Quelbar");
        canvas.moveTo(100, 200);
        canvas.lineTo(1000, 200);
    }
    EXPECT_GT(std::filesystem::file_size(file), 500u);
}

} // namespace
