// A Canvas that paints nothing and keeps a record of every primitive with the
// pen, brush, font and clip rectangle it was drawn with, so that tests (and
// anything that only measures) can draw without a window system.
//
// Its font metrics are fixed, whatever the font's name and style: every
// character is size x pixelsPerInch / 96 pixels wide (at least 1) and a line
// of text is twice that high. Characters are counted as the bytes that are no
// UTF-8 continuation bytes. So at 96 pixels per inch a 10-point "XXXX" is
// 40 pixels wide and 20 pixels high.
#pragma once

#include "graphs/Canvas.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

class RecordingCanvas : public Canvas {
public:
    enum class Op { Line, Text, FillRect, FrameRect, Rectangle, Ellipse, StretchDraw };

    struct Record {
        Op op = Op::Line;
        CanvasPoint from;          // Line: start; Text: anchor
        CanvasPoint to;            // Line: end
        CanvasRect rect;           // FillRect .. StretchDraw, as given
        std::string text;          // Text
        CanvasSize imageSize;      // StretchDraw
        CanvasPen pen;
        CanvasBrush brush;
        CanvasFont font;
        CanvasRect clip;
    };

    explicit RecordingCanvas(int width = 1000, int height = 800, int pixelsPerInch = 96);

    void textOut(int x, int y, std::string_view text) override;
    CanvasSize textExtent(std::string_view text) override;
    void fillRect(const CanvasRect &rect) override;
    void frameRect(const CanvasRect &rect) override;
    void rectangle(const CanvasRect &rect) override;
    void ellipse(const CanvasRect &rect) override;
    void stretchDraw(const CanvasRect &rect, const CanvasImage &image) override;
    CanvasSize imageFileSize(const std::filesystem::path &file) override;
    bool loadImage(const std::filesystem::path &file, CanvasImage &image) override;
    CanvasRect clipRect() const override { return clip_; }
    void setClipRect(const CanvasRect &rect) override;
    void resetClip() override { clip_ = {0, 0, width_, height_}; }
    int pixelsPerInch() const override { return pixelsPerInch_; }

    void setPixelsPerInch(int pixelsPerInch) { pixelsPerInch_ = pixelsPerInch; }

    // Everything drawn, in order.
    std::vector<Record> records;
    // The records of one kind, in order.
    std::vector<Record> recordsOf(Op op) const;
    std::size_t count(Op op) const;
    // The rectangle a Text record covers by the fixed metrics at its font
    // and this canvas's pixels per inch; turned text reads upwards from its
    // anchor (x .. x + height, y - width .. y).
    CanvasRect textRect(const Record &text) const;

    // The files loadImage finds, by path: a test puts its pictures here (a
    // picture without pixels stands for a file that declares that size).
    std::map<std::filesystem::path, CanvasImage> imageFiles;
    // How often loadImage was asked for a picture.
    int imageLoads = 0;

protected:
    void drawLine(CanvasPoint from, CanvasPoint to) override;

private:
    Record stateRecord(Op op) const;
    void recordRect(Op op, const CanvasRect &rect);

    int width_;
    int height_;
    int pixelsPerInch_;
    CanvasRect clip_;
};
