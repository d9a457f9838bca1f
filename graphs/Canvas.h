// The drawing surface of every graph, marker and printed page.
//
// A Canvas has the old canvas's meaning: the pen, brush and font are state
// that the caller sets and every later primitive reads; text is anchored at
// its top-left corner; rectangles exclude their right and bottom edges; lines
// run from the pen position. The graph code is written against this interface
// only, so it draws on a window's image, a printer page or a PDF (QtCanvas in
// platform/) and, in tests, on a RecordingCanvas.
//
// Coordinates are device pixels, x to the right and y downwards. Text is the
// bytes the core keeps: UTF-8, or Windows-1252 from files of the original
// system (a stop name); the surface decodes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Colours as 0x00BBGGRR: red in the low byte, as stored in the settings and
// the colour table.
using Colour = std::uint32_t;

constexpr Colour RgbColour(int red, int green, int blue)
{
    return static_cast<Colour>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
constexpr int RedOf(Colour c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(Colour c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(Colour c) { return static_cast<int>((c >> 16) & 0xFF); }

// The named colours the drawing code uses.
constexpr Colour clBlack = 0x000000;
constexpr Colour clMaroon = 0x000080;
constexpr Colour clGreen = 0x008000;
constexpr Colour clOlive = 0x008080;
constexpr Colour clNavy = 0x800000;
constexpr Colour clPurple = 0x800080;
constexpr Colour clTeal = 0x808000;
constexpr Colour clGray = 0x808080;
constexpr Colour clSilver = 0xC0C0C0;
constexpr Colour clRed = 0x0000FF;
constexpr Colour clLime = 0x00FF00;
constexpr Colour clYellow = 0x00FFFF;
constexpr Colour clBlue = 0xFF0000;
constexpr Colour clFuchsia = 0xFF00FF;
constexpr Colour clAqua = 0xFFFF00;
constexpr Colour clWhite = 0xFFFFFF;

struct CanvasPoint {
    int x = 0;
    int y = 0;
    bool operator==(const CanvasPoint &) const = default;
};

struct CanvasSize {
    int width = 0;
    int height = 0;
    bool operator==(const CanvasSize &) const = default;
};

// Left and top are inside the rectangle, right and bottom just outside it.
struct CanvasRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    // Whether the two share a pixel (both taken as given, not normalized).
    bool intersects(const CanvasRect &other) const
    {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
    // The same rectangle with left <= right and top <= bottom.
    CanvasRect normalized() const;
    bool operator==(const CanvasRect &) const = default;
};

enum class PenStyle { Solid, Dash, Dot, DashDot, DashDotDot, Clear };

// Not inverts the pixels under the line instead of painting them, so drawing
// the same line twice restores the picture (lines dragged with the mouse).
enum class PenMode { Copy, Not };

struct CanvasPen {
    Colour colour = clBlack;
    int width = 1;                 // pixels
    PenStyle style = PenStyle::Solid;
    PenMode mode = PenMode::Copy;
    bool operator==(const CanvasPen &) const = default;
};

// A hatched brush paints only its lines, in the brush colour, and leaves
// the surface between them as it was: BDiagonal lines run up to the right,
// FDiagonal lines down to the right. fillRect, rectangle and ellipse fill
// with the hatch; frameRect draws its border in the brush colour as with a
// solid brush; textOut fills a text's box only with a solid brush.
enum class BrushStyle { Solid, Clear, BDiagonal, Horizontal, FDiagonal };

struct CanvasBrush {
    Colour colour = clWhite;
    BrushStyle style = BrushStyle::Solid;
    bool operator==(const CanvasBrush &) const = default;
};

// Bits of CanvasFont::style.
constexpr unsigned FontBold = 1;
constexpr unsigned FontItalic = 2;
constexpr unsigned FontUnderline = 4;
constexpr unsigned FontStrikeOut = 8;

struct CanvasFont {
    std::string name = "Arial";
    int size = 8;                  // points; pixels are size x pixelsPerInch / 72
    unsigned style = 0;            // FontBold | FontItalic | ...
    Colour colour = clBlack;
    // Turned by 90 degrees counter-clockwise: the text reads upwards from its
    // anchor, and its top lies towards smaller x. textOut (x, y) then covers x
    // .. x + height and y - width .. y; the extent stays that of the unturned text.
    bool turned = false;
    bool operator==(const CanvasFont &) const = default;
};

// A canvas's own form of a picture it read from a file (see CanvasImage).
class CanvasNativeImage {
public:
    virtual ~CanvasNativeImage() = default;
};

// A picture for stretchDraw: rows from the top, each pixel a Colour. A
// picture that a canvas read from a file is held in that canvas's own form
// instead (native, made once when it was read and shared by the copies;
// pixels then stay empty), so that drawing it again converts nothing.
struct CanvasImage {
    int width = 0;
    int height = 0;
    std::vector<Colour> pixels;    // width x height entries; none when native
    std::shared_ptr<const CanvasNativeImage> native;
    bool isNull() const { return width <= 0 || height <= 0; }
    // Of a picture with pixels.
    Colour pixel(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The largest picture loadImage decodes: more than any street map needs
// (8000 x 8000), and a bound on the memory that a small compressed file can
// make a drawing take.
constexpr std::int64_t MAX_IMAGE_PIXELS = 64'000'000;

class Canvas {
public:
    virtual ~Canvas() = default;

    // The state every primitive reads; set the fields directly.
    CanvasPen pen;
    CanvasBrush brush;
    CanvasFont font;

    // One line of text in the font's colour with its top-left corner at
    // (x, y). With a solid brush the text's box (its extent) is filled with
    // the brush colour first; with a clear brush only the glyphs are drawn.
    virtual void textOut(int x, int y, std::string_view text) = 0;
    // Width and height of one line of text in the current font (unturned).
    // The height is that of the font, whatever the characters.
    virtual CanvasSize textExtent(std::string_view text) = 0;
    int textWidth(std::string_view text) { return textExtent(text).width; }
    int textHeight(std::string_view text) { return textExtent(text).height; }

    // Lines with the pen, from the pen position.
    void moveTo(int x, int y) { penPos_ = {x, y}; }
    void lineTo(int x, int y);
    CanvasPoint penPos() const { return penPos_; }

    // Fills the rectangle with the brush: its colour, or its hatch lines
    // (nothing with a clear brush or an empty rectangle).
    virtual void fillRect(const CanvasRect &rect) = 0;
    // Fills rects[i] with colours[i] in turn, as fillRect with a solid brush
    // of that colour does; the brush is left as it was. (A graph's marks are
    // mostly such small fills, one after the other.)
    virtual void fillSolidRects(const CanvasRect *rects, const Colour *colours, int count);
    // A one-pixel border just inside the rectangle in the brush colour.
    virtual void frameRect(const CanvasRect &rect) = 0;
    // The rectangle outlined with the pen and filled with the brush; the
    // corners may come in any order.
    virtual void rectangle(const CanvasRect &rect) = 0;
    // The ellipse inside the rectangle, outlined with the pen and filled with
    // the brush; the corners may come in any order.
    virtual void ellipse(const CanvasRect &rect) = 0;
    // The whole image scaled into the rectangle.
    virtual void stretchDraw(const CanvasRect &rect, const CanvasImage &image) = 0;
    // The width and height an image file declares in its header, read
    // without decoding the picture; {0, 0} when the file is missing or
    // declares none.
    virtual CanvasSize imageFileSize(const std::filesystem::path &file) = 0;
    // Reads an image file (BMP) for stretchDraw; false, and image left empty,
    // when the file is missing or cannot be read, or declares more than
    // MAX_IMAGE_PIXELS (refused before it is decoded).
    virtual bool loadImage(const std::filesystem::path &file, CanvasImage &image) = 0;

    // The part of the surface that drawing reaches: the whole surface, or
    // the part of it inside the rectangle last given to setClipRect.
    virtual CanvasRect clipRect() const = 0;
    virtual void setClipRect(const CanvasRect &rect) = 0;
    virtual void resetClip() = 0;

    // Resolution of the surface: 96 on screen, the printer's resolution on a page.
    virtual int pixelsPerInch() const = 0;
    // Whether every stroke is kept as drawn (a recording, a printed page, a
    // PDF), or only the pixels it leaves (a window's picture, painted at its
    // own pixels): there a stroke that later ones paint over entirely may be
    // left out, and a straight line of a thin solid pen (width 1, Copy) may be
    // painted as the one pixel wide rectangle it covers, both ends included.
    virtual bool keepsStrokes() const { return true; }

protected:
    // One straight line with the pen; lineTo moves the pen position afterwards.
    virtual void drawLine(CanvasPoint from, CanvasPoint to) = 0;

private:
    CanvasPoint penPos_;
};
