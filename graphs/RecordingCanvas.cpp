/*
 * Implements the recording canvas. Each drawing call copies the current pen, brush, font and clip
 * into a Record through stateRecord and appends it to records in call order. Text sizes come from
 * FixedExtent, so layout code that measures with textExtent and tests that check textRect agree.
 * Images come only from the imageFiles map, and the clip rectangle is kept inside the canvas size.
 */
#include "graphs/RecordingCanvas.h"

#include <algorithm>
#include <cstdint>

namespace {

// The fixed metrics: every character size x pixelsPerInch / 96 pixels wide
// (at least 1), a line twice that high.
CanvasSize FixedExtent(int size, int pixelsPerInch, std::string_view text)
{
    // Integer division truncates: size 10 at 120 dpi gives 12, and size 1 at 72 dpi gives 0, which
    // is raised to 1.
    const int charWidth = std::max(1, size * pixelsPerInch / 96);
    // Characters, not bytes: UTF-8 continuation bytes do not count.
    int characters = 0;
    // Continuation bytes have the form 10xxxxxx; "é" is two bytes in UTF-8 and counts once.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++characters;
    return {characters * charWidth, 2 * charWidth};
}

} // namespace

RecordingCanvas::RecordingCanvas(int width, int height, int pixelsPerInch)
    : width_(width), height_(height), pixelsPerInch_(pixelsPerInch), clip_{0, 0, width, height}
{
}

RecordingCanvas::Record RecordingCanvas::stateRecord(Op op) const
{
    Record r;
    r.op = op;
    r.pen = pen;
    r.brush = brush;
    r.font = font;
    r.clip = clip_;
    return r;
}

void RecordingCanvas::textOut(int x, int y, std::string_view text)
{
    Record r = stateRecord(Op::Text);
    r.from = {x, y};
    r.text = std::string(text);
    records.push_back(std::move(r));
}

CanvasSize RecordingCanvas::textExtent(std::string_view text)
{
    return FixedExtent(font.size, pixelsPerInch_, text);
}

CanvasRect RecordingCanvas::textRect(const Record &text) const
{
    const auto [width, height] = FixedExtent(text.font.size, pixelsPerInch_, text.text);
    // For turned text, a 4-character size-10 text at 96 dpi anchored at (100,200) covers left 100,
    // top 160, right 120, bottom 200.
    if (text.font.turned)
        return {text.from.x, text.from.y - width, text.from.x + height, text.from.y};
    return {text.from.x, text.from.y, text.from.x + width, text.from.y + height};
}

void RecordingCanvas::recordRect(Op op, const CanvasRect &rect)
{
    Record r = stateRecord(op);
    r.rect = rect;
    records.push_back(std::move(r));
}

void RecordingCanvas::fillRect(const CanvasRect &rect) { recordRect(Op::FillRect, rect); }
void RecordingCanvas::frameRect(const CanvasRect &rect) { recordRect(Op::FrameRect, rect); }
void RecordingCanvas::rectangle(const CanvasRect &rect) { recordRect(Op::Rectangle, rect); }
void RecordingCanvas::ellipse(const CanvasRect &rect) { recordRect(Op::Ellipse, rect); }

void RecordingCanvas::stretchDraw(const CanvasRect &rect, const CanvasImage &image)
{
    Record r = stateRecord(Op::StretchDraw);
    r.rect = rect;
    r.imageSize = {image.width, image.height};
    records.push_back(std::move(r));
}

CanvasSize RecordingCanvas::imageFileSize(const std::filesystem::path &file)
{
    const auto found = imageFiles.find(file);
    // An unknown path gives an empty size.
    return found == imageFiles.end() ? CanvasSize{} : CanvasSize{found->second.width, found->second.height};
}

bool RecordingCanvas::loadImage(const std::filesystem::path &file, CanvasImage &image)
{
    // The count is taken before the lookup, so failed loads are counted too.
    ++imageLoads;
    const auto found = imageFiles.find(file);
    const CanvasSize size = imageFileSize(file);
    // A picture whose width × height exceeds MAX_IMAGE_PIXELS fails as if it were missing; the
    // product is taken in 64 bits so it cannot overflow, and image is cleared in both failure
    // cases.
    if (found == imageFiles.end() || static_cast<std::int64_t>(size.width) * size.height > MAX_IMAGE_PIXELS) {
        image = CanvasImage();
        return false;
    }
    image = found->second;
    return true;
}

void RecordingCanvas::setClipRect(const CanvasRect &rect)
{
    // The rectangle is normalised first, so swapped edges still clip, then cut to the canvas:
    // (-10,-10,50,50) on a 1000×800 canvas gives (0,0,50,50). An empty result is stored as
    // (0,0,0,0).
    const CanvasRect r = rect.normalized();
    clip_ = {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width_), std::min(r.bottom, height_)};
    if (clip_.isEmpty())
        clip_ = {0, 0, 0, 0};
}

void RecordingCanvas::drawLine(CanvasPoint from, CanvasPoint to)
{
    Record r = stateRecord(Op::Line);
    r.from = from;
    r.to = to;
    records.push_back(std::move(r));
}

std::vector<RecordingCanvas::Record> RecordingCanvas::recordsOf(Op op) const
{
    // The matching records are copied, so the result stays valid after later drawing.
    std::vector<Record> found;
    for (const Record &r : records)
        if (r.op == op)
            found.push_back(r);
    return found;
}

std::size_t RecordingCanvas::count(Op op) const
{
    return static_cast<std::size_t>(
        std::count_if(records.begin(), records.end(), [op](const Record &r) { return r.op == op; }));
}
