/*
 * Converts between seconds and the time texts of TimeText.h, and between yyyymmdd integers and
 * "yyyy/mm/dd" texts. Formatting writes with snprintf into a local buffer. Parsing reads fields
 * with ScanInt and returns -1 for any refused text, so a parsed time is never negative. An unknown
 * format is a program error raised through the assertion.
 */
#include "basics/TimeText.h"

#include "basics/ShowError.h"
#include "basics/TextScan.h"

#include <cstdio>

std::string IntToTime(int format, std::int32_t seconds)
{
    // 64 bits, so that the magnitude of the most negative time fits.
    const bool negative = seconds < 0;
    // v is the magnitude and the sign is printed separately, so -75 in MMSS gives "-01:15" rather
    // than negative fields.
    const long long v = negative ? -static_cast<long long>(seconds) : seconds;
    const bool alwaysSigned = format == TIME_AS_SIGNED_MMSS || format == TIME_AS_SIGNED_HHMM;
    const char *sign = negative ? "-" : alwaysSigned ? "+" : "";
    char buffer[64];
    switch (format) {
    case TIME_AS_SECONDS:
        std::snprintf(buffer, sizeof buffer, "%s%lld", sign, v);
        break;
    case TIME_AS_MMSS:
    case TIME_AS_SIGNED_MMSS:
        std::snprintf(buffer, sizeof buffer, "%s%02lld:%02lld", sign, v / 60, v % 60);
        break;
    case TIME_AS_HHMM:
    case TIME_AS_SIGNED_HHMM:
        // Whole minutes drop the seconds field: 3660 gives "01:01" and 3661 gives "01:01:01".
        if (v % 60 == 0)
            std::snprintf(buffer, sizeof buffer, "%s%02lld:%02lld", sign, v / 3600, (v / 60) % 60);
        else
            std::snprintf(buffer, sizeof buffer, "%s%02lld:%02lld:%02lld", sign, v / 3600, (v / 60) % 60, v % 60);
        break;
    case TIME_AS_HHMMSS:
        std::snprintf(buffer, sizeof buffer, "%s%02lld:%02lld:%02lld", sign, v / 3600, (v / 60) % 60, v % 60);
        break;
    default:
        QUELBAR_ASSERT(BadSwitch, "IntToTime");
        return "?";
    }
    return buffer;
}

std::string IntToTime(int format, std::string_view seconds)
{
    std::size_t offset = 0;
    std::int32_t value = 0;
    // Text after the number is ignored, so " 90s" is formatted as 90 seconds.
    if (ScanInt(seconds, offset, value) != ScanResult::Ok)
        return "?";
    return IntToTime(format, value);
}

std::int32_t TimeToInt(int format, std::string_view text, bool allowTrailing)
{
    if (format != TIME_AS_MMSS && format != TIME_AS_HHMM && format != TIME_AS_HHMMSS) {
        QUELBAR_ASSERT(BadSwitch, "TimeToInt");
        return -1;
    }
    // Up to three numbers separated by ":", missing ones 0.
    std::int32_t fields[3] = {0, 0, 0};
    std::size_t offset = 0;
    int count = 0;
    // A later field is read only with a ":" right at the offset. ScanInt then skips white space
    // and takes a sign, so "1: 30" reads as 1 and 30.
    while (count < 3) {
        if (count > 0) {
            if (offset >= text.size() || text[offset] != ':')
                break;
            std::size_t afterColon = offset + 1;
            ScanResult result = ScanInt(text, afterColon, fields[count]);
            if (result == ScanResult::OutOfRange)
                return -1;
            if (result != ScanResult::Ok)
                break; // the ":" stays as trailing text
            offset = afterColon;
        } else {
            ScanResult result = ScanInt(text, offset, fields[0]);
            if (result != ScanResult::Ok)
                return -1;
        }
        ++count;
    }
    if (!allowTrailing && offset != text.size())
        return -1;
    // For TIME_AS_MMSS, h holds the minutes and m the seconds, so "2:05" gives 125 and a third
    // field is refused.
    const std::int32_t h = fields[0], m = fields[1], s = fields[2];
    if (h < 0 || m < 0 || m > 59 || s < 0 || s > 59)
        return -1;
    if ((format == TIME_AS_HHMM || format == TIME_AS_HHMMSS) && h > 30)
        return -1;
    std::int64_t total;
    switch (format) {
    case TIME_AS_MMSS:
        // Minutes are not limited: refuse what does not fit the result.
        if (s != 0)
            return -1;
        total = static_cast<std::int64_t>(h) * 60 + m;
        break;
    case TIME_AS_HHMM:
        if (s != 0)
            return -1;
        total = static_cast<std::int64_t>(h) * 3600 + m * 60;
        break;
    default:
        total = static_cast<std::int64_t>(h) * 3600 + m * 60 + s;
        break;
    }
    // Only MMSS can get here, since hours are at most 30. For example, "35791395:00" is 2147483700
    // in 64 bits and is refused.
    if (total > INT32_MAX)
        return -1;
    return static_cast<std::int32_t>(total);
}

std::string IntToDate(int format, std::int32_t date)
{
    AssertCheck(format == DATE_AS_YYYYMMDD, "Format == DATE_AS_YYYYMMDD", "IntToDate", __FILE__, __LINE__);
    char buffer[48];
    // The fields come from division: 20080616 gives 2008, 6 and 16, printed as "2008/06/16".
    std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d", date / 10000, (date / 100) % 100, date % 100);
    return buffer;
}

std::int32_t DateToInt(int format, std::string_view text, bool allowTrailing)
{
    AssertCheck(format == DATE_AS_YYYYMMDD, "Format == DATE_AS_YYYYMMDD", "DateToInt", __FILE__, __LINE__);
    std::int32_t fields[3];
    std::size_t offset = 0;
    // Exactly three fields are read, with a "/" before the second and the third.
    for (int i = 0; i < 3; i++) {
        if (i > 0) {
            if (offset >= text.size() || text[offset] != '/')
                return -1;
            ++offset;
        }
        if (ScanInt(text, offset, fields[i]) != ScanResult::Ok)
            return -1;
    }
    if (!allowTrailing && offset != text.size())
        return -1;
    const std::int32_t year = fields[0], month = fields[1], day = fields[2];
    if (year < 1900 || year > 3000 || month < 1 || month > 12 || day < 1 || day > 31)
        return -1;
    // "2008/6/16" gives 2008*10000 + 6*100 + 16 = 20080616; the checked ranges keep this well
    // inside int32.
    return year * 10000 + month * 100 + day;
}
