// The sample company's street maps: for a set of stops, a bitmap that looks
// like a plain town map around them (a street grid, a few parks and district
// names, and the roads the buses take from stop to stop) with the "map.ini"
// that lays it over the stops' coordinates, so that the map window shows it
// without any alignment.
#pragma once

#include "tools/BaseFileBuilder.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sample {

// The colours of the map, 0xRRGGBB.
constexpr uint32_t MAP_GROUND = 0xF2EFE9;
constexpr uint32_t MAP_STREET = 0xFFFFFF;
constexpr uint32_t MAP_PARK = 0xCDE8C5;
constexpr uint32_t MAP_ROAD = 0xFADE8C; // the roads between the stops
constexpr uint32_t MAP_TEXT = 0x555555;

// A picture, rows from the top.
struct MapPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0xRRGGBB
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Where the picture lies: map coordinates of its edges, whole metres, and
// metres per pixel.
struct MapExtent {
    int64_t left = 0, right = 0, bottom = 0, top = 0;
    int64_t metres_per_pixel = 1;
};

// The map around every stop of routes (stops without coordinates left out);
// the same stops and seed give the same picture.
MapPicture DrawStreetMap(const std::vector<std::vector<builder::ModuleDescription>> &routes, uint64_t seed,
                         MapExtent *extent);

// Writes picture as a 24-bit Windows bitmap (through a temporary file and a
// rename). False with *error naming the file.
bool WriteBitmap(const MapPicture &picture, const std::filesystem::path &file, std::string *error);

// Draws the map of routes and writes "map.bmp" and "map.ini" into directory.
// Nothing is written when no stop has coordinates. False with *error set.
bool WriteStreetMap(const std::vector<std::vector<builder::ModuleDescription>> &routes, uint64_t seed,
                    const std::filesystem::path &directory, std::string *error);

} // namespace sample
