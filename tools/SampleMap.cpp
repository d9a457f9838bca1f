/*
 * Draws a seeded town map around the given stops and writes it out with its coordinate range.
 * DrawStreetMap finds the rounded bounding box of the stops that have coordinates, picks a whole
 * number of metres per pixel and sizes the picture with a border. It then paints parks, a jittered
 * street grid, district names and finally the roads between consecutive stops, all through
 * Painter, whose drawing calls end in a clipped rectangle fill. WriteBitmap stores the picture as
 * a 24-bit bitmap by way of a temporary file, and WriteStreetMap writes that bitmap first and then
 * the range file built from the same extent.
 */
#include "tools/SampleMap.h"

#include "graphs/MapIni.h"
#include "tools/SampleRandom.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

namespace sample {

namespace {

// BORDER is in pixels, so in metres it grows with the scale: at 10 metres per pixel the map
// reaches 500 metres past the outermost stops.
constexpr int BORDER = 50;          // pixels of town around the outermost stops
// The scale is chosen so that the stops' extent fits within MAX_WIDTH by MAX_HEIGHT pixels, which
// makes the whole picture at most 1001 by 801 pixels.
constexpr int MAX_WIDTH = 900;      // pixels for the stops' extent, at most
constexpr int MAX_HEIGHT = 700;
// Turned into pixels by integer division by the scale and never below 25, so streets stay at least
// 25 pixels apart however large the map is.
constexpr int STREET_SPACING = 400; // metres between the streets of the grid
constexpr int TEXT_SCALE = 2;

// Capital letters of 5 x 7 dots, one row of five bits per byte, the top row first.
constexpr uint8_t GLYPHS[26][7] = {
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}, {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},
    {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},
};

// Each map shows at most four consecutive names from this list, wrapping round; Painter::Text
// draws only capital letters, and spaces just advance.
const char *const DISTRICTS[] = {"OLD TOWN", "RIVERSIDE", "NORTHFIELD", "WESTGATE", "HILLTOP", "EASTBROOK",
                                 "PARKSIDE", "MILLBANK"};

// Draws into a MapPicture it holds by reference, so the picture must outlive the painter.
class Painter {
public:
    explicit Painter(MapPicture &picture) : p_(picture) {}

    // Paints the half-open rectangle [x0, x1) by [y0, y1), clipped to the picture, so shapes may
    // lie partly or wholly outside it; an empty or inverted rectangle paints nothing.
    void Fill(int x0, int y0, int x1, int y1, uint32_t colour)
    {
        x0 = std::max(x0, 0), y0 = std::max(y0, 0);
        x1 = std::min(x1, p_.width), y1 = std::min(y1, p_.height);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                p_.pixels[static_cast<size_t>(y) * p_.width + x] = colour;
    }

    // A line radius pixels thick on either side.
    void Line(double x0, double y0, double x1, double y1, int radius, uint32_t colour)
    {
        // Steps about one pixel apart along the segment and stamps a square of side 2 * radius + 1
        // at each point, so radius 3 gives a road 7 pixels wide; a zero-length segment still takes
        // one step and stamps one point twice.
        const double length = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
        const int steps = std::max(1, static_cast<int>(length));
        for (int i = 0; i <= steps; ++i) {
            const int x = static_cast<int>(std::floor(x0 + (x1 - x0) * i / steps));
            const int y = static_cast<int>(std::floor(y0 + (y1 - y0) * i / steps));
            Fill(x - radius, y - radius, x + radius + 1, y + radius + 1, colour);
        }
    }

    // Draws with the top-left corner at x, y, each dot a TEXT_SCALE square, so letters are 14
    // pixels high; bit 0x10 of a glyph row is its leftmost column.
    void Text(int x, int y, const std::string &text, uint32_t colour)
    {
        for (char c : text) {
            // Characters other than A to Z draw nothing but still advance, which is how the spaces
            // in district names come out.
            if (c >= 'A' && c <= 'Z')
                for (int row = 0; row < 7; ++row)
                    for (int column = 0; column < 5; ++column)
                        if (GLYPHS[c - 'A'][row] & (0x10 >> column))
                            Fill(x + column * TEXT_SCALE, y + row * TEXT_SCALE, x + (column + 1) * TEXT_SCALE,
                                 y + (row + 1) * TEXT_SCALE, colour);
            // Five columns of dots plus one blank column, 12 pixels per character.
            x += 6 * TEXT_SCALE;
        }
    }

private:
    MapPicture &p_;
};

// Rounds up for non-negative a and positive b: CeilDiv(9000, 900) = 10, CeilDiv(9001, 900) = 11,
// CeilDiv(0, 900) = 0.
int64_t CeilDiv(int64_t a, int64_t b)
{
    return (a + b - 1) / b;
}

} // namespace

MapPicture DrawStreetMap(const std::vector<std::vector<builder::ModuleDescription>> &routes, uint64_t seed,
                         MapExtent *extent)
{
    // The first stop with coordinates sets the bounds outright instead of being compared with the
    // zero starting values.
    bool any = false;
    int64_t minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (const auto &modules : routes)
        for (const builder::ModuleDescription &m : modules) {
            // Stops with a NaN coordinate neither widen the map nor get a road.
            if (std::isnan(m.geo_x) || std::isnan(m.geo_y))
                continue;
            // Rounding to whole metres keeps the extent, and so the range file, in whole metres.
            const int64_t x = std::llround(m.geo_x), y = std::llround(m.geo_y);
            minX = any ? std::min(minX, x) : x;
            maxX = any ? std::max(maxX, x) : x;
            minY = any ? std::min(minY, y) : y;
            maxY = any ? std::max(maxY, y) : y;
            any = true;
        }
    MapExtent e;
    // The larger of the two rounded-up ratios, at least 1: a spread of 9000 by 3500 metres gives
    // max(1, 10, 5) = 10.
    e.metres_per_pixel = std::max<int64_t>({1, CeilDiv(maxX - minX, MAX_WIDTH), CeilDiv(maxY - minY, MAX_HEIGHT)});
    const int64_t mpp = e.metres_per_pixel;
    MapPicture picture;
    // Continuing the example, the width is 9000 / 10 + 1 + 100 = 1001 and the height 350 + 1 + 100
    // = 451; the + 1 keeps the outermost stop's pixel inside, and with no stop at all the picture
    // is 101 by 101.
    picture.width = static_cast<int>((maxX - minX) / mpp + 1 + 2 * BORDER);
    picture.height = static_cast<int>((maxY - minY) / mpp + 1 + 2 * BORDER);
    picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, MAP_GROUND);
    // Left and top anchor the pixel grid: column 0 lies at left and row 0 at the largest y.
    e.left = minX - BORDER * mpp;
    e.top = maxY + BORDER * mpp;
    // Right and bottom come from the whole picture size, so the range spans exactly width *
    // metres_per_pixel metres and ends a little past maxX plus the border.
    e.right = e.left + picture.width * mpp;
    e.bottom = e.top - picture.height * mpp;
    if (extent)
        *extent = e;

    Painter paint(picture);
    // One generator serves the parks, the street grid and the names in that order, so reordering
    // these steps changes every map drawn from a seed.
    Random random = Random::For(seed, {0x6d6170});
    // Five parks of 30 to 90 by 25 to 70 pixels, each wholly inside the picture because it is at
    // least 101 pixels each way; parks may overlap.
    for (int park = 0; park < 5; ++park) {
        const int w = random.Between(30, 90), h = random.Between(25, 70);
        const int x = random.Between(0, std::max(0, picture.width - w));
        const int y = random.Between(0, std::max(0, picture.height - h));
        paint.Fill(x, y, x + w, y + h, MAP_PARK);
    }
    // The street grid, each street a little off the regular spacing.
    const int spacing = std::max<int>(25, static_cast<int>(STREET_SPACING / mpp));
    // The first street starts at a random offset within one spacing and each gap varies by up to 5
    // pixels, which stays positive because spacing is at least 25; at 10 metres per pixel the
    // spacing is 40.
    for (int x = random.Between(0, spacing); x < picture.width; x += spacing + random.Between(-5, 5))
        paint.Line(x, 0, x, picture.height - 1, 1, MAP_STREET);
    for (int y = random.Between(0, spacing); y < picture.height; y += spacing + random.Between(-5, 5))
        paint.Line(0, y, picture.width - 1, y, 1, MAP_STREET);
    // Consecutive names from a random start, so no name appears twice on one map.
    const int names = std::min<int>(4, static_cast<int>(std::size(DISTRICTS)));
    const int first = random.Between(0, static_cast<int>(std::size(DISTRICTS)) - 1);
    for (int i = 0; i < names; ++i) {
        const std::string name = DISTRICTS[(first + i) % std::size(DISTRICTS)];
        // The width is 12 pixels per character, so a name fits horizontally; the y range up to
        // height - 16 leaves room for the 14-pixel letters.
        const int w = static_cast<int>(name.size()) * 6 * TEXT_SCALE;
        paint.Text(random.Between(0, std::max(0, picture.width - w)), random.Between(0, picture.height - 16), name,
                   MAP_TEXT);
    }
    // The roads the buses take, over everything else.
    const auto pixel = [&e, mpp](const builder::ModuleDescription &m, double *x, double *y) {
        *x = (std::llround(m.geo_x) - e.left) / static_cast<double>(mpp);
        *y = (e.top - std::llround(m.geo_y)) / static_cast<double>(mpp);
    };
    // Each route is drawn as segments between consecutive stops in their listed order; a route
    // with fewer than two stops draws nothing.
    for (const auto &modules : routes)
        for (size_t i = 1; i < modules.size(); ++i) {
            const builder::ModuleDescription &a = modules[i - 1], &b = modules[i];
            // Either end lacking coordinates drops the segment, so such a stop breaks the road
            // instead of being bridged.
            if (std::isnan(a.geo_x) || std::isnan(a.geo_y) || std::isnan(b.geo_x) || std::isnan(b.geo_y))
                continue;
            double x0, y0, x1, y1;
            // Undoes the extent: x counts metres from left and y metres down from top, each
            // divided by the scale, so a stop at maxY lands on row BORDER.
            pixel(a, &x0, &y0);
            pixel(b, &x1, &y1);
            paint.Line(x0, y0, x1, y1, 3, MAP_ROAD);
        }
    return picture;
}

bool WriteBitmap(const MapPicture &picture, const std::filesystem::path &file, std::string *error)
{
    // A BITMAPFILEHEADER and a BITMAPINFOHEADER, then the rows from the
    // bottom, three bytes (blue, green, red) a pixel, each row padded to four bytes.
    const uint32_t rowBytes = (static_cast<uint32_t>(picture.width) * 3 + 3) / 4 * 4;
    // Rows are rounded up to a multiple of 4 bytes: width 1001 needs 3003 bytes, padded to 3004,
    // one zero byte per row.
    const uint32_t dataBytes = rowBytes * static_cast<uint32_t>(picture.height);
    std::string bytes;
    // Appends the low size bytes of value, least significant first, as the header fields are
    // little-endian.
    const auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    bytes += "BM";
    // The file size: 54 header bytes (14 of file header, 40 of info header) plus the pixel data,
    // which starts at offset 54.
    put(54 + dataBytes, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<uint32_t>(picture.width), 4);
    // A positive height marks the rows as stored bottom-up, hence the loop below starting at the
    // last picture row.
    put(static_cast<uint32_t>(picture.height), 4);
    put(1, 2);
    put(24, 2);
    put(0, 4); // no compression
    put(dataBytes, 4);
    put(2835, 4); // 72 dots per inch
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t c = picture.At(x, y);
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>((c >> 8) & 0xFF);
            bytes += static_cast<char>((c >> 16) & 0xFF);
        }
        bytes.append(rowBytes - static_cast<uint32_t>(picture.width) * 3, '\0');
    }

    // The target is only ever replaced by a completely written file, through the rename of this
    // temporary one.
    std::filesystem::path temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // On a failed write the partial temporary file is removed, its own error ignored, and the
        // target is left untouched.
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            *error = "cannot write " + temporary.string();
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        // The removal reuses ec, but the reported message names the failed rename.
        std::filesystem::remove(temporary, ec);
        *error = "cannot rename " + temporary.string() + " to " + file.string();
        return false;
    }
    return true;
}

bool WriteStreetMap(const std::vector<std::vector<builder::ModuleDescription>> &routes, uint64_t seed,
                    const std::filesystem::path &directory, std::string *error)
{
    // The same NaN test as DrawStreetMap, so the early return covers exactly the maps that would
    // contain no stop.
    bool any = false;
    for (const auto &modules : routes)
        for (const builder::ModuleDescription &m : modules)
            any |= !std::isnan(m.geo_x) && !std::isnan(m.geo_y);
    // No stop with coordinates counts as success with nothing written.
    if (!any)
        return true;
    MapExtent extent;
    const MapPicture picture = DrawStreetMap(routes, seed, &extent);
    // The bitmap goes first, so if it fails, map.ini is not written.
    if (!WriteBitmap(picture, directory / "map.bmp", error))
        return false;
    // Built from the extent's edges, so the range covers exactly the bitmap's area.
    const MapRange range{static_cast<double>(extent.left), static_cast<double>(extent.right),
                         static_cast<double>(extent.bottom), static_cast<double>(extent.top)};
    return WriteMapRange(directory / "map.ini", range, error);
}

} // namespace sample
