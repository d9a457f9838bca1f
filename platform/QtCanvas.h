// The Canvas of the program: QPainter on a window's image, a printer page or
// a PDF. Pen, brush and font state are read at every primitive, so the graph
// code sets them as on any Canvas. The font "Arial" (and the other two
// classic Windows faces) is drawn with its metric twin of Liberation.
#pragma once

#include "graphs/Canvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QRawFont>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QImage;
class QPaintDevice;

class QtCanvas : public Canvas {
public:
    // Draws on the device with a painter of its own, begun here and ended
    // when the canvas goes away.
    explicit QtCanvas(QPaintDevice *device);
    // Draws through a painter that is already active on its device, such as
    // a printer's, whose pages the caller turns.
    explicit QtCanvas(QPainter *painter);
    ~QtCanvas() override;
    QtCanvas(const QtCanvas &) = delete;
    QtCanvas &operator=(const QtCanvas &) = delete;

    // False when the painter could not be begun on the device (nothing is drawn).
    bool isActive() const { return painter_->isActive(); }
    // The painter itself. Once lent out, the canvas no longer counts on
    // knowing its state (it may be moved, blended or ended by the caller).
    QPainter *painter()
    {
        painterLent_ = true;
        return painter_;
    }

    void textOut(int x, int y, std::string_view text) override;
    CanvasSize textExtent(std::string_view text) override;
    void fillRect(const CanvasRect &rect) override;
    void fillSolidRects(const CanvasRect *rects, const Colour *colours, int count) override;
    void frameRect(const CanvasRect &rect) override;
    void rectangle(const CanvasRect &rect) override;
    void ellipse(const CanvasRect &rect) override;
    void stretchDraw(const CanvasRect &rect, const CanvasImage &image) override;
    CanvasSize imageFileSize(const std::filesystem::path &file) override;
    // The picture is kept as a QImage in the painter's format (native).
    bool loadImage(const std::filesystem::path &file, CanvasImage &image) override;
    CanvasRect clipRect() const override;
    void setClipRect(const CanvasRect &rect) override;
    void resetClip() override;
    int pixelsPerInch() const override;
    // False on an image or a pixmap painted at its own pixels (no scaling),
    // true on a printer or a PDF.
    bool keepsStrokes() const override;

    // The Qt font for a canvas font on a surface of the given resolution.
    static QFont ToQFont(const CanvasFont &font, int pixelsPerInch);
    static QColor ToQColor(Colour colour);
    // Copies between the two picture types; a CanvasImage whose pixels do
    // not match its size gives a null QImage, a picture a QtCanvas read its
    // QImage as it is.
    static QImage ToQImage(const CanvasImage &image);
    static CanvasImage FromQImage(const QImage &image);

protected:
    void drawLine(CanvasPoint from, CanvasPoint to) override;

private:
    struct FontExtents;
    struct ShapedText;
    // text shaped left to right in font, kept where all its glyphs are primary's.
    static ShapedText Shape(const QString &text, const QFont &font, const QRawFont &primary);
    // Draws text with its left end on baseline from its glyphs shaped once
    // in the canvas font; false, and nothing drawn, where drawText must draw it.
    bool drawShaped(QPoint baseline, std::string_view text);
    // Finds the pixels shaped's glyphs cover (see ShapedText).
    static void FindCover(ShapedText &shaped, const QFont &font, const QRawFont &primary);
    // Whether the pixels shaped covers from origin are known and lie inside
    // what drawing reaches on the canvas's own picture (see ShapedText).
    bool printable(const ShapedText &shaped, QPoint origin);
    // The metrics of the canvas font, and the extents measured in it so far.
    const QFontMetrics &metrics();
    FontExtents &extents();
    static FontExtents &KeptExtents(const CanvasFont &font, int pixelsPerInch, int deviceType, double pixelRatio);
    bool paintsStrokes() const; // keepsStrokes, asked of the painter
    QPen qtPen() const;
    const QPen &outlinePen(); // qtPen, kept for the next strokes with the same pen
    QBrush qtBrush() const;
    // A solid fill written straight into the rows of a window's picture
    // (Qt's fill costs hundreds of instructions before its first pixel, and a
    // graph fills tens of thousands of small rectangles); false, and nothing
    // done, where the painter must paint it.
    bool fillPictureRows(const CanvasRect &rect, Colour colour);
    void paintPictureRows(const CanvasRect &rect, Colour colour); // the fill itself, picture_ known to paint over
    // A line of a wide solid pen (Copy) written into the rows of a window's
    // picture as the pixels Qt's stroke of it leaves; false, and nothing
    // done, where the painter must stroke it.
    bool paintWideLine(CanvasPoint from, CanvasPoint to);
    // Whether the canvas paints on a picture of its own at its own pixels
    // where an opaque colour simply replaces the pixels (then picture_).
    bool picturePaintsOver();
    // Sets the pen and the raster operation of the pen mode for an outline;
    // false when the pen draws nothing.
    bool beginOutline();
    void endOutline();

    std::unique_ptr<QPainter> ownPainter_;
    QPainter *painter_;
    std::optional<CanvasRect> clip_;
    // The Qt fonts of the last canvas fonts drawn or measured without a kept
    // extent, with their metrics, fonts_[font_] the current one: fitting a
    // text tries several sizes for each label, and making a Qt font and its
    // metrics costs about as much as measuring a text.
    struct KeptFont {
        std::string name;
        int size;
        unsigned style;
        int pixelsPerInch;
        QFont qfont;
        QFontMetrics metrics;
        int height;
        // The font as the painter draws it on this device, and its primary
        // face (made when a text is first drawn in it).
        bool rawChecked = false;
        QFont deviceFont;
        QRawFont raw;
    };
    std::vector<KeptFont> fonts_;
    std::size_t font_ = 0;
    bool painterHasFont_ = false; // the painter's font is fonts_[font_].qfont (set by textOut, kept between texts)
    // The extents of the last canvas font measured (kept for the thread, see
    // QtCanvas.cpp).
    FontExtents *extents_ = nullptr;
    // The last pens outlines were drawn with (the mode aside): the first
    // keptPens_, nextPen_ the next to replace.
    std::array<std::pair<CanvasPen, QPen>, 4> pens_;
    std::size_t keptPens_ = 0;
    std::size_t nextPen_ = 0;
    // The picture small fills are written into, and the part of it drawing
    // reaches (see fillPictureRows); null when there is none.
    // Whether the painter's state is only what this canvas sets: its own
    // painter, never lent out.
    bool ownsPainterState() const { return ownPainter_ && !painterLent_; }
    bool painterLent_ = false;
    mutable bool strokesKnown_ = false; // keepsStrokes_ holds keepsStrokes (own painter only)
    mutable bool keepsStrokes_ = true;
    bool pictureChecked_ = false;
    QImage *picture_ = nullptr;
    CanvasRect pictureClip_;
};
