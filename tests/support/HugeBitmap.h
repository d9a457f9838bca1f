// A bitmap file of a few dozen bytes whose header declares a picture of
// width x height pixels, its rows RLE8-compressed to nothing: what a hostile
// "map.bmp" can be. Decoded whole it would take width x height bytes and more.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

inline std::string HugeRleBitmap(std::int32_t width, std::int32_t height)
{
    std::string bytes;
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const std::uint32_t palette = 2 * 4;
    const std::uint32_t data = 2; // end of bitmap
    const std::uint32_t offset = 14 + 40 + palette;
    // File header.
    bytes += "BM";
    put(offset + data, 4);
    put(0, 4);
    put(offset, 4);
    // Info header: 8 bits a pixel, BI_RLE8, two colours.
    put(40, 4);
    put(static_cast<std::uint32_t>(width), 4);
    put(static_cast<std::uint32_t>(height), 4);
    put(1, 2);
    put(8, 2);
    put(1, 4);
    put(data, 4);
    put(2835, 4);
    put(2835, 4);
    put(2, 4);
    put(0, 4);
    // Palette: black, white.
    put(0x00000000, 4);
    put(0x00FFFFFF, 4);
    bytes += std::string("\0\1", 2);
    return bytes;
}

} // namespace testing_support
