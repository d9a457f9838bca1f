// Times of day and dates as the tables, captions and edit fields show them.
// Times are integer seconds; hours are not reduced modulo 24 and minutes in
// MM:SS are not limited to 59. Dates are integers yyyymmdd.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int TIME_AS_SECONDS = 11;     // "-75"
constexpr int TIME_AS_MMSS = 12;        // "-01:15"
constexpr int TIME_AS_SIGNED_MMSS = 13; // "+01:15"
constexpr int TIME_AS_HHMM = 14;        // "01:00", or "01:01:01" when the seconds are not 0
constexpr int TIME_AS_SIGNED_HHMM = 15; // as TIME_AS_HHMM with "+" or "-" always in front
constexpr int TIME_AS_HHMMSS = 16;      // "27:00:00"
constexpr int DATE_AS_YYYYMMDD = 21;    // "2008/06/16"

// Seconds as text in the given format; "-" in front of a negative time, "+"
// in front of any other only for the signed formats.
std::string IntToTime(int format, std::int32_t seconds);
// The same for a text that begins with an integer number of seconds (after
// optional white space; the rest is ignored); "?" when it does not, or when
// the number does not fit an int32.
std::string IntToTime(int format, std::string_view seconds);

// Seconds of a text "M:S" (TIME_AS_MMSS), "H:M" (TIME_AS_HHMM) or "H:M" or
// "H:M:S" (TIME_AS_HHMMSS); -1 when the text is not such a time. Minutes and
// seconds are 0..59, hours 0..30. Unless allowTrailing, nothing may follow the
// last number. A single number counts as the first field ("7" is 7:00).
std::int32_t TimeToInt(int format, std::string_view text, bool allowTrailing);

// A date yyyymmdd as "yyyy/mm/dd"; the format must be DATE_AS_YYYYMMDD.
std::string IntToDate(int format, std::int32_t date);
// The date yyyymmdd of a text "yyyy/mm/dd" (year 1900..3000, month 1..12,
// day 1..31, not checked against the month); -1 when it is not such a date.
std::int32_t DateToInt(int format, std::string_view text, bool allowTrailing);
