#include "platform/QtCanvas.h"

#include "platform/TextCodec.h"

#include <QFile>
#include <QGlyphRun>
#include <QImage>
#include <QImageReader>
#include <QPaintDevice>
#include <QPen>
#include <QString>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

QString FontFamily(const std::string &name)
{
    const QString family = QString::fromStdString(name);
    if (family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans");
    if (family.compare(QLatin1String("Times New Roman"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Serif");
    if (family.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Mono");
    return family;
}

Qt::PenStyle QtPenStyle(PenStyle style)
{
    switch (style) {
    case PenStyle::Solid: return Qt::SolidLine;
    case PenStyle::Dash: return Qt::DashLine;
    case PenStyle::Dot: return Qt::DotLine;
    case PenStyle::DashDot: return Qt::DashDotLine;
    case PenStyle::DashDotDot: return Qt::DashDotDotLine;
    case PenStyle::Clear: return Qt::NoPen;
    }
    return Qt::SolidLine;
}

QRect ToQRect(const CanvasRect &r)
{
    return QRect(r.left, r.top, r.width(), r.height());
}

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

constexpr std::size_t KEPT_FONTS = 32;
constexpr std::size_t KEPT_TEXTS = 4096; // of a font, before they are all forgotten
constexpr std::size_t KEPT_CANVAS_FONTS = 16;
constexpr long SMALL_FILL = 512;          // pixels: a fill written straight into a picture's rows
constexpr int STROKE_REACH = 256;         // longest wide line (either way) whose pixels are kept
constexpr int STROKE_WIDTH = 64;          // widest pen of such a line
constexpr int STROKE_MARGIN = 4096;       // how far beyond the picture a kept line's ends may lie
constexpr std::size_t KEPT_STROKES = 1024;
constexpr int TEXT_MARGIN = 2;            // pixels around a text's glyph boxes that its painting may reach
constexpr std::size_t KEPT_PRINTS = 16;   // paintings of a text kept (in pen colours and grounds)
constexpr std::size_t KEPT_PRINT_PIXELS = 1 << 18; // the pixels of the paintings kept in a font, before they are all forgotten

// Whether a solid fill is written into a picture's rows itself: only small
// rectangles and single rows or columns, where Qt's set-up outweighs its
// faster filling of long rows.
bool SmallFill(const CanvasRect &rect)
{
    return static_cast<long>(rect.width()) * rect.height() <= SMALL_FILL || rect.width() <= 1 || rect.height() <= 1;
}

// count pixels from row on set to pixel: a graph's rows are short, where
// std::fill goes pixel by pixel.
inline void FillPixels(QRgb *row, int count, QRgb pixel)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(static_cast<int>(pixel));
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(row + i), four);
#endif
    for (; i < count; ++i)
        row[i] = pixel;
}

// The pixels of a wide solid line as Qt strokes it without antialiasing, a
// run of columns on each row, all from its start.
struct StrokeRun {
    int dy;
    int left;
    int right; // just after the run
};

// The runs of a wide line of width from its start by (dx, dy), kept for the
// thread: markers repeat a few shapes thousands of times, and Qt's stroke of
// a short wide line (outline, round caps, its fill) costs some ten thousand
// instructions. The line is stroked once on a picture of its own, with the
// same pen, painter settings and pixel format: at whole pixels apart Qt sets
// the same pixels.
const std::vector<StrokeRun> &WideStrokeRuns(const QPen &pen, int dx, int dy)
{
    thread_local std::unordered_map<std::uint64_t, std::vector<StrokeRun>> kept;
    const int width = pen.width();
    const std::uint64_t key = static_cast<std::uint64_t>(width) << 32 |
                              static_cast<std::uint64_t>(dx + STROKE_REACH) << 16 |
                              static_cast<std::uint64_t>(dy + STROKE_REACH);
    if (const auto at = kept.find(key); at != kept.end())
        return at->second;
    if (kept.size() >= KEPT_STROKES)
        kept.clear();
    const int margin = width + 2; // beyond the round ends
    const int x0 = margin + std::max(-dx, 0), y0 = margin + std::max(-dy, 0);
    QImage scratch(std::abs(dx) + 2 * margin + 1, std::abs(dy) + 2 * margin + 1, QImage::Format_RGB32);
    scratch.fill(Qt::black);
    {
        QPainter painter(&scratch);
        QPen white = pen;
        white.setColor(Qt::white);
        painter.setPen(white);
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(x0, y0, x0 + dx, y0 + dy);
    }
    std::vector<StrokeRun> runs;
    const QRgb ink = qRgb(255, 255, 255);
    for (int y = 0; y < scratch.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(scratch.constScanLine(y));
        for (int x = 0; x < scratch.width();) {
            if (row[x] != ink) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < scratch.width() && row[x] == ink)
                ++x;
            runs.push_back({y - y0, start - x0, x - x0});
        }
    }
    return kept.emplace(key, std::move(runs)).first->second;
}

} // namespace

// A text's glyphs in the primary face of its font and their places from
// the text's left end on its baseline, as drawText places them; plain data,
// so that no font outlives the thread's font cache. Not kept (drawn is
// false) where drawText must draw it: glyphs from a fallback face, runs
// right to left, underlined or struck-out fonts.
struct QtCanvas::ShapedText {
    bool drawn = false;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    // The pixels the glyphs cover (at least partly), row by row from the
    // left end of the baseline, and their bounds (empty: none known); found
    // when the text is first drawn on a picture of the canvas's own.
    struct Run {
        int dy, dx, count;
    };
    bool seen = false; // drawn before
    bool coverKnown = false;
    CanvasRect cover;
    std::vector<Run> runs;
    // The text as Qt painted it over the pixels it covers: their colours
    // before and after, run by run. A graph draws the same labels on the
    // same ground at every painting, and Qt's blending of a label's glyphs
    // costs ten times more than comparing and copying the pixels.
    struct Print {
        Colour pen;
        bool clipped; // with the painter's clip set (its blending may take another path)
        std::vector<QRgb> ground, pixels;
    };
    std::size_t nextPrint = 0; // the print to replace when KEPT_PRINTS are kept
    std::vector<Print> prints;
};

// Text extents in one font (what its Qt font is made of) at one resolution on
// one kind of surface, kept for the thread: a graph measures the same labels
// at every painting, each on a canvas of its own (its tabs, every repaint),
// and shaping a text costs microseconds.
struct QtCanvas::FontExtents {
    std::string name;
    int size = 0;
    unsigned style = 0;
    int pixelsPerInch = 0;
    int deviceType = 0;
    double pixelRatio = 1; // device pixels per pixel
    std::unordered_map<std::string, CanvasSize, TextHash, std::equal_to<>> sizes;
    // Texts shaped for drawing: Qt shapes a text anew at every drawText,
    // which costs a label several times its painting.
    std::unordered_map<std::string, ShapedText, TextHash, std::equal_to<>> shaped;
    std::size_t printPixels = 0; // of the prints kept in shaped

    bool Of(const CanvasFont &font, int ppi, int type, double ratio) const
    {
        return font.size == size && font.style == style && ppi == pixelsPerInch && type == deviceType &&
               ratio == pixelRatio && font.name == name;
    }
};

QtCanvas::FontExtents &QtCanvas::KeptExtents(const CanvasFont &font, int pixelsPerInch, int deviceType,
                                             double pixelRatio)
{
    thread_local std::vector<std::unique_ptr<FontExtents>> kept;
    thread_local std::size_t next = 0;
    for (const std::unique_ptr<FontExtents> &extents : kept)
        if (extents->Of(font, pixelsPerInch, deviceType, pixelRatio))
            return *extents;
    FontExtents *taken = nullptr;
    if (kept.size() < KEPT_FONTS) {
        kept.push_back(std::make_unique<FontExtents>());
        taken = kept.back().get();
    } else {
        // The oldest is taken over in place: a canvas still pointing at it
        // checks the font before it reads it.
        taken = kept[next].get();
        next = (next + 1) % KEPT_FONTS;
    }
    FontExtents &extents = *taken;
    extents.name = font.name;
    extents.size = font.size;
    extents.style = font.style;
    extents.pixelsPerInch = pixelsPerInch;
    extents.deviceType = deviceType;
    extents.pixelRatio = pixelRatio;
    extents.sizes.clear();
    extents.shaped.clear();
    extents.printPixels = 0;
    return extents;
}

QtCanvas::QtCanvas(QPaintDevice *device) : ownPainter_(std::make_unique<QPainter>()), painter_(ownPainter_.get())
{
    if (device)
        painter_->begin(device);
}

QtCanvas::QtCanvas(QPainter *painter) : painter_(painter)
{
}

QtCanvas::~QtCanvas()
{
    if (ownPainter_ && ownPainter_->isActive())
        ownPainter_->end();
}

QFont QtCanvas::ToQFont(const CanvasFont &font, int pixelsPerInch)
{
    QFont q(FontFamily(font.name));
    // Points to pixels rounded to the nearest pixel, as the classic canvas did.
    const long pixels = (static_cast<long>(std::max(font.size, 1)) * std::max(pixelsPerInch, 1) + 36) / 72;
    q.setPixelSize(static_cast<int>(std::clamp(pixels, 1L, 10000L)));
    q.setBold((font.style & FontBold) != 0);
    q.setItalic((font.style & FontItalic) != 0);
    q.setUnderline((font.style & FontUnderline) != 0);
    q.setStrikeOut((font.style & FontStrikeOut) != 0);
    return q;
}

QColor QtCanvas::ToQColor(Colour colour)
{
    return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour));
}

namespace {

// A picture as a QtCanvas read it, in the format the painter draws without
// converting it first.
struct QtNativeImage final : CanvasNativeImage {
    explicit QtNativeImage(QImage picture) : image(std::move(picture)) {}
    QImage image;
};

bool TooLarge(const QSize &size)
{
    return static_cast<std::int64_t>(size.width()) * size.height() > MAX_IMAGE_PIXELS;
}

} // namespace

QImage QtCanvas::ToQImage(const CanvasImage &image)
{
    if (const auto *native = dynamic_cast<const QtNativeImage *>(image.native.get()))
        return native->image;
    if (image.isNull() || image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
        return QImage();
    QImage q(image.width, image.height, QImage::Format_RGB32);
    if (q.isNull())
        return q;
    for (int y = 0; y < image.height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(q.scanLine(y));
        for (int x = 0; x < image.width; ++x) {
            const Colour c = image.pixel(x, y);
            line[x] = qRgb(RedOf(c), GreenOf(c), BlueOf(c));
        }
    }
    return q;
}

CanvasImage QtCanvas::FromQImage(const QImage &source)
{
    CanvasImage image;
    if (source.isNull())
        return image;
    const QImage q = source.convertToFormat(QImage::Format_RGB32);
    image.width = q.width();
    image.height = q.height();
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(q.constScanLine(y));
        for (int x = 0; x < image.width; ++x)
            image.pixels[static_cast<std::size_t>(y) * image.width + x] =
                RgbColour(qRed(line[x]), qGreen(line[x]), qBlue(line[x]));
    }
    return image;
}

const QFontMetrics &QtCanvas::metrics()
{
    const int ppi = pixelsPerInch();
    const auto current = [&](const KeptFont &kept) {
        return kept.size == font.size && kept.style == font.style && kept.pixelsPerInch == ppi && kept.name == font.name;
    };
    if (fonts_.empty() || !current(fonts_[font_])) {
        if (const auto at = std::find_if(fonts_.begin(), fonts_.end(), current); at != fonts_.end()) {
            font_ = static_cast<std::size_t>(at - fonts_.begin());
            painterHasFont_ = false;
        } else {
            if (fonts_.size() >= KEPT_CANVAS_FONTS)
                fonts_.erase(fonts_.begin());
            const QFont qfont = ToQFont(font, ppi);
            const QFontMetrics metrics(qfont, painter_->device());
            fonts_.push_back({font.name, font.size, font.style, ppi, qfont, metrics, metrics.height(), false, QFont(), QRawFont()});
            font_ = fonts_.size() - 1;
            painterHasFont_ = false;
        }
    }
    return fonts_[font_].metrics;
}

QtCanvas::FontExtents &QtCanvas::extents()
{
    const int ppi = pixelsPerInch();
    const QPaintDevice *device = painter_->device();
    const int type = device ? device->devType() : 0;
    const double ratio = device ? device->devicePixelRatio() : 1;
    if (!extents_ || !extents_->Of(font, ppi, type, ratio))
        extents_ = &KeptExtents(font, ppi, type, ratio);
    return *extents_;
}

QtCanvas::ShapedText QtCanvas::Shape(const QString &text, const QFont &font, const QRawFont &primary)
{
    ShapedText shaped;
    if (text.isEmpty() || !primary.isValid() || font.underline() || font.strikeOut() ||
        font.overline())
        return shaped;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid())
        return shaped;
    line.setLeadingIncluded(false);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    if (layout.lineCount() != 1 || line.textLength() != text.size())
        return shaped;
    const qreal baseline = line.ascent();
    for (const QGlyphRun &run : layout.glyphRuns()) {
        if (run.rawFont() != primary || run.overline() || run.underline() || run.strikeOut() || run.isRightToLeft())
            return ShapedText{};
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        if (glyphs.size() != positions.size())
            return ShapedText{};
        shaped.glyphs.append(glyphs);
        for (const QPointF &position : positions)
            shaped.positions.append(position - QPointF(0, baseline));
    }
    shaped.drawn = true;
    return shaped;
}

void QtCanvas::FindCover(ShapedText &shaped, const QFont &font, const QRawFont &primary)
{
    shaped.coverKnown = true;
    QRectF boxes;
    for (qsizetype i = 0; i < shaped.glyphs.size(); ++i)
        boxes |= primary.boundingRect(shaped.glyphs[i]).translated(shaped.positions[i]);
    if (boxes.isEmpty() || !(std::abs(boxes.left()) < 4096 && std::abs(boxes.right()) < 4096 &&
                             std::abs(boxes.top()) < 4096 && std::abs(boxes.bottom()) < 4096))
        return;
    // Painted on a picture of its own in white on black and in black on
    // white: a pixel a glyph covers at all changes in one of them at least.
    const CanvasRect box{static_cast<int>(std::floor(boxes.left())) - TEXT_MARGIN,
                         static_cast<int>(std::floor(boxes.top())) - TEXT_MARGIN,
                         static_cast<int>(std::ceil(boxes.right())) + TEXT_MARGIN,
                         static_cast<int>(std::ceil(boxes.bottom())) + TEXT_MARGIN};
    QGlyphRun run;
    run.setRawFont(primary);
    run.setGlyphIndexes(shaped.glyphs);
    run.setPositions(shaped.positions);
    std::vector<bool> covered(static_cast<std::size_t>(box.width()) * static_cast<std::size_t>(box.height()));
    QImage scratch(box.width(), box.height(), QImage::Format_RGB32);
    for (const bool light : {true, false}) {
        const QRgb ground = light ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        scratch.fill(ground);
        {
            QPainter painter(&scratch);
            painter.setFont(font);
            painter.setPen(light ? Qt::white : Qt::black);
            painter.drawGlyphRun(QPointF(-box.left, -box.top), run);
        }
        for (int y = 0; y < box.height(); ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(scratch.constScanLine(y));
            for (int x = 0; x < box.width(); ++x)
                if (row[x] != ground)
                    covered[static_cast<std::size_t>(y) * static_cast<std::size_t>(box.width()) + static_cast<std::size_t>(x)] = true;
        }
    }
    CanvasRect cover{box.right, box.bottom, box.left, box.top};
    std::vector<ShapedText::Run> runs;
    for (int y = 0; y < box.height(); ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(box.width());
        for (int x = 0; x < box.width();) {
            if (!covered[at + static_cast<std::size_t>(x)]) {
                ++x;
                continue;
            }
            // The glyphs reached the edge of their boxes' margin: they may go
            // further. Such a text is always painted by Qt.
            if (y == 0 || y == box.height() - 1 || x == 0 || x == box.width() - 1)
                return;
            const int start = x;
            while (x < box.width() && covered[at + static_cast<std::size_t>(x)])
                ++x;
            // One run a row, over the gaps between the glyphs' strokes too:
            // pixels no glyph covers keep their colour, which the print
            // compares and copies like the others.
            if (!runs.empty() && runs.back().dy == box.top + y)
                runs.back().count = box.left + x - runs.back().dx;
            else
                runs.push_back({box.top + y, box.left + start, x - start});
            cover = {std::min(cover.left, box.left + start), std::min(cover.top, box.top + y),
                     std::max(cover.right, box.left + x), std::max(cover.bottom, box.top + y + 1)};
        }
    }
    if (runs.empty())
        return;
    shaped.cover = cover;
    shaped.runs = std::move(runs);
}

bool QtCanvas::printable(const ShapedText &shaped, QPoint origin)
{
    // Only on a picture of the canvas's own painter (its state all set
    // here), the whole text inside what drawing reaches.
    const CanvasRect &cover = shaped.cover;
    return !cover.isEmpty() && ownsPainterState() && picturePaintsOver() &&
           origin.x() + cover.left >= pictureClip_.left && origin.y() + cover.top >= pictureClip_.top &&
           origin.x() + cover.right <= pictureClip_.right && origin.y() + cover.bottom <= pictureClip_.bottom;
}



bool QtCanvas::drawShaped(QPoint baseline, std::string_view text)
{
    // Right to left, Qt's layout of a line places the spaces at its ends
    // otherwise than drawText. In the automatic direction a text reads
    // right to left only from a letter of that direction, whose run is not
    // kept (see Shape).
    if (painter_->layoutDirection() == Qt::RightToLeft)
        return false;
    FontExtents &kept = extents();
    auto at = kept.shaped.find(text);
    KeptFont &current = fonts_[font_];
    if (!current.rawChecked) {
        current.rawChecked = true;
        current.deviceFont = painter_->font(); // the painter's font is this one (see textOut)
        current.raw = QRawFont::fromFont(current.deviceFont);
    }
    if (at == kept.shaped.end()) {
        if (kept.shaped.size() >= KEPT_TEXTS) {
            kept.shaped.clear();
            kept.printPixels = 0;
        }
        at = kept.shaped
                 .emplace(std::string(text),
                          Shape(DecodeText(text), current.deviceFont, current.raw))
                 .first;
    }
    ShapedText &shaped = at->second;
    if (!shaped.drawn)
        return false;
    // A text drawn once is not worth it.
    if (!shaped.coverKnown && shaped.seen && ownsPainterState() && picturePaintsOver())
        FindCover(shaped, current.deviceFont, current.raw);
    shaped.seen = true;
    const bool print = printable(shaped, baseline);
    const Colour penColour = font.colour & 0xFFFFFF;
    const bool clipped = clip_.has_value();
    // constBits: bits would detach the picture from the painter's buffer.
    uchar *const bits = print ? const_cast<uchar *>(picture_->constBits()) : nullptr;
    const qsizetype stride = print ? picture_->bytesPerLine() : 0;
    const auto pixelsOf = [&](const ShapedText::Run &r) {
        return reinterpret_cast<QRgb *>(bits + (baseline.y() + r.dy) * stride) + baseline.x() + r.dx;
    };
    if (print) {
        for (const ShapedText::Print &earlier : shaped.prints) {
            if (earlier.pen != penColour || earlier.clipped != clipped)
                continue;
            const QRgb *ground = earlier.ground.data();
            bool same = true;
            for (const ShapedText::Run &r : shaped.runs) {
                if (std::memcmp(pixelsOf(r), ground,
                                static_cast<std::size_t>(r.count) * sizeof(QRgb)) != 0) {
                    same = false;
                    break;
                }
                ground += r.count;
            }
            if (!same)
                continue;
            const QRgb *pixels = earlier.pixels.data();
            for (const ShapedText::Run &r : shaped.runs) {
                std::copy_n(pixels, r.count, pixelsOf(r));
                pixels += r.count;
            }
            return true;
        }
    }
    ShapedText::Print made{penColour, clipped, {}, {}};
    const auto under = [&](std::vector<QRgb> &into) {
        for (const ShapedText::Run &r : shaped.runs) {
            const QRgb *pixel = pixelsOf(r);
            into.insert(into.end(), pixel, pixel + r.count);
        }
    };
    if (print)
        under(made.ground);
    QGlyphRun run;
    run.setRawFont(current.raw);
    run.setGlyphIndexes(shaped.glyphs);
    run.setPositions(shaped.positions);
    painter_->drawGlyphRun(QPointF(baseline), run);
    if (print) {
        under(made.pixels);
        if (kept.printPixels + made.pixels.size() > KEPT_PRINT_PIXELS) {
            for (auto &[name, other] : kept.shaped)
                other.prints.clear();
            kept.printPixels = 0;
        }
        kept.printPixels += made.pixels.size();
        if (shaped.prints.size() < KEPT_PRINTS) {
            shaped.prints.push_back(std::move(made));
        } else {
            ShapedText::Print &replaced = shaped.prints[shaped.nextPrint];
            kept.printPixels -= std::min(kept.printPixels, replaced.pixels.size());
            replaced = std::move(made);
            shaped.nextPrint = (shaped.nextPrint + 1) % KEPT_PRINTS;
        }
    }
    return true;
}

void QtCanvas::textOut(int x, int y, std::string_view text)
{
    if (!painter_->isActive())
        return;
    const QFontMetrics &fm = metrics();
    if (!font.turned && painter_->deviceTransform().type() == QTransform::TxNone) {
        // At the surface's own pixels a text is placed where the moved
        // painter below places it, pixel for pixel; the painter keeps the
        // font for the next text (setting it makes Qt look for the font's
        // glyphs again, which costs a label more than shaping it).
        if (brush.style == BrushStyle::Solid) {
            const CanvasSize box = textExtent(text);
            painter_->fillRect(QRect(x, y, box.width, box.height), ToQColor(brush.colour));
        }
        if (!painterHasFont_) {
            painter_->setFont(fonts_[font_].qfont);
            painterHasFont_ = true;
        }
        painter_->setPen(ToQColor(font.colour));
        // The glyphs shaped once are drawn where drawText draws them (the
        // same glyphs at the same places through the same glyph cache).
        if (!drawShaped(QPoint(x, y + fm.ascent()), text))
            painter_->drawText(QPoint(x, y + fm.ascent()), DecodeText(text));
        return;
    }
    const QString s = DecodeText(text);
    painter_->save();
    painter_->translate(x, y);
    if (font.turned)
        painter_->rotate(-90);
    if (brush.style == BrushStyle::Solid) {
        const CanvasSize box = textExtent(text);
        painter_->fillRect(QRect(0, 0, box.width, box.height), ToQColor(brush.colour));
    }
    painter_->setFont(fonts_[font_].qfont);
    painter_->setPen(ToQColor(font.colour));
    painter_->drawText(QPoint(0, fm.ascent()), s);
    painter_->restore();
}

CanvasSize QtCanvas::textExtent(std::string_view text)
{
    FontExtents &kept = extents();
    if (const auto at = kept.sizes.find(text); at != kept.sizes.end())
        return at->second;
    const QFontMetrics &fm = metrics();
    const CanvasSize extent{fm.horizontalAdvance(DecodeText(text)), fonts_[font_].height};
    if (kept.sizes.size() >= KEPT_TEXTS)
        kept.sizes.clear();
    kept.sizes.emplace(std::string(text), extent);
    return extent;
}

QPen QtCanvas::qtPen() const
{
    QPen q(ToQColor(pen.colour));
    q.setWidth(std::max(pen.width, 1));
    q.setStyle(QtPenStyle(pen.style));
    // Thin lines include their end point; wide ones have round ends.
    q.setCapStyle(pen.width > 1 ? Qt::RoundCap : Qt::SquareCap);
    q.setJoinStyle(Qt::RoundJoin);
    return q;
}

const QPen &QtCanvas::outlinePen()
{
    // Building a QPen costs a thin stroke on an image more than drawing it:
    // the few pens a drawing alternates between are kept.
    CanvasPen key = pen;
    key.mode = PenMode::Copy; // the raster operation is set apart
    for (std::size_t i = 0; i < keptPens_; ++i)
        if (pens_[i].first == key)
            return pens_[i].second;
    const std::size_t at = nextPen_;
    nextPen_ = (at + 1) % pens_.size();
    keptPens_ = std::max(keptPens_, at + 1);
    pens_[at] = {key, qtPen()};
    return pens_[at].second;
}

bool QtCanvas::beginOutline()
{
    if (!painter_->isActive() || pen.style == PenStyle::Clear)
        return false;
    painter_->setPen(outlinePen());
    painter_->setBrush(Qt::NoBrush);
    if (pen.mode == PenMode::Not)
        painter_->setCompositionMode(QPainter::RasterOp_NotDestination);
    return true;
}

void QtCanvas::endOutline()
{
    painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void QtCanvas::drawLine(CanvasPoint from, CanvasPoint to)
{
    // On a picture at its own pixels a flat thin line is the row or column
    // of pixels it covers, both ends included (see Canvas::keepsStrokes):
    // filled, it costs a fraction of Qt's stroke with its pen set-up, and the
    // axes and markers of a graph are mostly such lines.
    if ((from.x == to.x || from.y == to.y) && from != to && pen.width == 1 && pen.style == PenStyle::Solid &&
        pen.mode == PenMode::Copy && picturePaintsOver()) {
        const CanvasRect covered{std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x) + 1,
                                 std::max(from.y, to.y) + 1};
        if (!fillPictureRows(covered, pen.colour))
            painter_->fillRect(ToQRect(covered), ToQColor(pen.colour));
        return;
    }
    if (pen.width > 1 && pen.style == PenStyle::Solid && pen.mode == PenMode::Copy && paintWideLine(from, to))
        return;
    if (!beginOutline())
        return;
    painter_->drawLine(from.x, from.y, to.x, to.y);
    endOutline();
}

bool QtCanvas::paintWideLine(CanvasPoint from, CanvasPoint to)
{
    const int dx = to.x - from.x, dy = to.y - from.y;
    if (pen.width > STROKE_WIDTH || std::abs(dx) > STROKE_REACH || std::abs(dy) > STROKE_REACH ||
        !picturePaintsOver() || painter_->testRenderHint(QPainter::Antialiasing))
        return false;
    const CanvasRect &clip = pictureClip_;
    const auto near = [&](CanvasPoint p) {
        return p.x >= -STROKE_MARGIN && p.x <= picture_->width() + STROKE_MARGIN && p.y >= -STROKE_MARGIN &&
               p.y <= picture_->height() + STROKE_MARGIN;
    };
    if (!near(from) || !near(to))
        return false;
    const QRgb pixel = qRgb(RedOf(pen.colour), GreenOf(pen.colour), BlueOf(pen.colour));
    for (const StrokeRun &run : WideStrokeRuns(outlinePen(), dx, dy)) {
        const int y = from.y + run.dy;
        if (y < clip.top || y >= clip.bottom)
            continue;
        const int left = std::max(from.x + run.left, clip.left), right = std::min(from.x + run.right, clip.right);
        if (left >= right)
            continue;
        // constScanLine: scanLine would detach the picture from the painter's buffer.
        auto *row = reinterpret_cast<QRgb *>(const_cast<uchar *>(picture_->constScanLine(y)));
        FillPixels(row + left, right - left, pixel);
    }
    return true;
}

QBrush QtCanvas::qtBrush() const
{
    const QColor colour = ToQColor(brush.colour);
    switch (brush.style) {
    case BrushStyle::Solid:
        return QBrush(colour);
    case BrushStyle::BDiagonal:
        return QBrush(colour, Qt::BDiagPattern);
    case BrushStyle::Horizontal:
        return QBrush(colour, Qt::HorPattern);
    case BrushStyle::FDiagonal:
        return QBrush(colour, Qt::FDiagPattern);
    case BrushStyle::Clear:
        break;
    }
    return QBrush(Qt::NoBrush);
}

void QtCanvas::fillRect(const CanvasRect &rect)
{
    if (!painter_->isActive() || brush.style == BrushStyle::Clear || rect.isEmpty())
        return;
    if (brush.style == BrushStyle::Solid) {
        if (!fillPictureRows(rect, brush.colour))
            painter_->fillRect(ToQRect(rect), ToQColor(brush.colour)); // no brush to build
    } else {
        painter_->fillRect(ToQRect(rect), qtBrush());
    }
}

void QtCanvas::fillSolidRects(const CanvasRect *rects, const Colour *colours, int count)
{
    if (!painter_->isActive())
        return;
    const bool over = picturePaintsOver(); // the same for all: nothing between them changes the painter
    for (int i = 0; i < count; ++i) {
        if (rects[i].isEmpty())
            continue;
        if (over && SmallFill(rects[i]))
            paintPictureRows(rects[i], colours[i]);
        else
            painter_->fillRect(ToQRect(rects[i]), ToQColor(colours[i]));
    }
}

bool QtCanvas::picturePaintsOver()
{
    // Only on a picture of this canvas's own painter (no clip but clip_),
    // painted at its own pixels, decided at the first fill; only while the
    // picture is still the buffer the painter paints and an opaque colour
    // simply replaces its pixels.
    if (!pictureChecked_) {
        pictureChecked_ = true;
        QPaintDevice *device = painter_->device();
        if (ownPainter_ && painter_->isActive() && !keepsStrokes() && device->devType() == QInternal::Image &&
            static_cast<QImage *>(device)->format() == QImage::Format_RGB32) {
            picture_ = static_cast<QImage *>(device);
            pictureClip_ = clipRect();
        }
    }
    if (!picture_ || !picture_->isDetached())
        return false;
    // A painter only this canvas sets paints opaquely over the pixels at
    // their place but while an outline inverts them, which no fill meets.
    return ownsPainterState() ||
           (painter_->compositionMode() == QPainter::CompositionMode_SourceOver && painter_->opacity() == 1.0 &&
            painter_->deviceTransform().type() == QTransform::TxNone);
}

bool QtCanvas::fillPictureRows(const CanvasRect &rect, Colour colour)
{
    if (!SmallFill(rect) || !picturePaintsOver())
        return false;
    paintPictureRows(rect, colour);
    return true;
}

void QtCanvas::paintPictureRows(const CanvasRect &rect, Colour colour)
{
    const int left = std::max(rect.left, pictureClip_.left), right = std::min(rect.right, pictureClip_.right);
    const int top = std::max(rect.top, pictureClip_.top), bottom = std::min(rect.bottom, pictureClip_.bottom);
    if (left >= right || top >= bottom)
        return;
    const QRgb pixel = qRgb(RedOf(colour), GreenOf(colour), BlueOf(colour));
    // constBits: bits would detach the picture from the painter's buffer.
    const qsizetype stride = picture_->bytesPerLine();
    uchar *row = const_cast<uchar *>(picture_->constBits()) + top * stride;
    for (int y = top; y < bottom; ++y, row += stride)
        FillPixels(reinterpret_cast<QRgb *>(row) + left, right - left, pixel);
}

void QtCanvas::frameRect(const CanvasRect &rect)
{
    if (!painter_->isActive() || brush.style == BrushStyle::Clear || rect.isEmpty())
        return;
    const QColor colour = ToQColor(brush.colour);
    painter_->fillRect(QRect(rect.left, rect.top, rect.width(), 1), colour);
    painter_->fillRect(QRect(rect.left, rect.bottom - 1, rect.width(), 1), colour);
    painter_->fillRect(QRect(rect.left, rect.top, 1, rect.height()), colour);
    painter_->fillRect(QRect(rect.right - 1, rect.top, 1, rect.height()), colour);
}

void QtCanvas::rectangle(const CanvasRect &given)
{
    const CanvasRect rect = given.normalized();
    if (!painter_->isActive() || rect.isEmpty())
        return;
    if (brush.style != BrushStyle::Clear)
        painter_->fillRect(ToQRect(rect), qtBrush());
    if (!beginOutline())
        return;
    // A one-pixel outline of QRect(x, y, w, h) covers w + 1 columns.
    painter_->drawRect(QRect(rect.left, rect.top, rect.width() - 1, rect.height() - 1));
    endOutline();
}

void QtCanvas::ellipse(const CanvasRect &given)
{
    const CanvasRect rect = given.normalized();
    if (!painter_->isActive() || rect.isEmpty())
        return;
    const QRect box(rect.left, rect.top, rect.width() - 1, rect.height() - 1);
    if (brush.style != BrushStyle::Clear) {
        painter_->setPen(Qt::NoPen);
        painter_->setBrush(qtBrush());
        painter_->drawEllipse(box);
    }
    if (!beginOutline())
        return;
    painter_->drawEllipse(box);
    endOutline();
}

void QtCanvas::stretchDraw(const CanvasRect &given, const CanvasImage &image)
{
    const CanvasRect rect = given.normalized();
    if (!painter_->isActive() || rect.isEmpty())
        return;
    const QImage q = ToQImage(image);
    if (!q.isNull())
        painter_->drawImage(ToQRect(rect), q);
}

CanvasSize QtCanvas::imageFileSize(const std::filesystem::path &file)
{
    QImageReader reader(QFile::decodeName(file.c_str()));
    const QSize size = reader.size();
    return size.isValid() ? CanvasSize{size.width(), size.height()} : CanvasSize{};
}

bool QtCanvas::loadImage(const std::filesystem::path &file, CanvasImage &image)
{
    image = CanvasImage();
    QImageReader reader(QFile::decodeName(file.c_str()));
    if (reader.size().isValid() && TooLarge(reader.size()))
        return false;
    // A format that cannot tell its size first still stops at the bound: the
    // readers' allocation limit (for every reader of the program) in
    // megabytes of 4-byte pixels.
    QImageReader::setAllocationLimit(static_cast<int>(MAX_IMAGE_PIXELS * 4 / (1024 * 1024)) + 1);
    QImage q = reader.read();
    if (q.isNull() || TooLarge(q.size()))
        return false;
    // Converted here, once: a redrawing then paints it as it is.
    q = std::move(q).convertToFormat(QImage::Format_RGB32);
    if (q.isNull())
        return false;
    image.width = q.width();
    image.height = q.height();
    image.native = std::make_shared<QtNativeImage>(std::move(q));
    return true;
}

CanvasRect QtCanvas::clipRect() const
{
    const QPaintDevice *device = painter_->device();
    CanvasRect whole{0, 0, device ? device->width() : 0, device ? device->height() : 0};
    if (!clip_)
        return whole;
    const CanvasRect r{std::max(whole.left, clip_->left), std::max(whole.top, clip_->top),
                       std::min(whole.right, clip_->right), std::min(whole.bottom, clip_->bottom)};
    return r.isEmpty() ? CanvasRect{0, 0, 0, 0} : r;
}

void QtCanvas::setClipRect(const CanvasRect &rect)
{
    clip_ = rect.normalized();
    if (painter_->isActive())
        painter_->setClipRect(ToQRect(*clip_));
    if (picture_)
        pictureClip_ = clipRect();
}

void QtCanvas::resetClip()
{
    clip_.reset();
    if (painter_->isActive())
        painter_->setClipping(false);
    if (picture_)
        pictureClip_ = clipRect();
}

int QtCanvas::pixelsPerInch() const
{
    const QPaintDevice *device = painter_->device();
    return device ? device->logicalDpiY() : 96;
}

bool QtCanvas::keepsStrokes() const
{
    // A painter of the canvas's own is moved only while a text is drawn:
    // its answer is kept (graphs ask at every marker).
    if (ownsPainterState()) {
        if (!strokesKnown_) {
            strokesKnown_ = true;
            keepsStrokes_ = paintsStrokes();
        }
        return keepsStrokes_;
    }
    return paintsStrokes();
}

bool QtCanvas::paintsStrokes() const
{
    const QPaintDevice *device = painter_->device();
    if (!device || (device->devType() != QInternal::Image && device->devType() != QInternal::Pixmap))
        return true;
    // Scaled, a thin line is no longer the pixels of its rectangle.
    return painter_->isActive() && !painter_->deviceTransform().isIdentity();
}
