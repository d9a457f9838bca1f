// What the departure-time popup checks, without its widgets: reading one
// "H:MM" text and deciding whether OK may be pressed.
#pragma once

#include <cstdint>
#include <string_view>

// Seconds of an "H:M" text (hours 0..30, minutes 0..59, read as "%d:%d"
// reads them: blanks before a number and a sign are allowed), or -1 when the
// text is anything else, text after the minutes included ("07:05 ", "7:05:00").
// Hours and minutes are checked apart, so "30:59" gives 111540.
std::int32_t ParseDepartureTime(std::string_view text);

// The popup's two values: the last valid text of each edit, or the value a
// reset put back.
struct TimesEdit {
    std::int32_t EditedEarliest = 0;      // seconds since midnight
    std::int32_t EditedLatest = 108000;   // seconds since midnight

    // Called on every change of either text: stores each valid value at once,
    // even while the other one is invalid, and returns whether OK may be
    // pressed (both valid and earliest <= latest).
    bool Change(std::string_view earliestText, std::string_view latestText);
};
