/*
 * Reads one signed decimal int32 for the program's text parsers. It tells missing digits apart
 * from values too large, and it moves the caller's offset only on success.
 */
#include "basics/TextScan.h"

#include <cctype>
#include <charconv>
#include <system_error>

ScanResult ScanInt(std::string_view text, std::size_t &offset, std::int32_t &value)
{
    std::size_t pos = offset;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // A sign with no digits after it ("-x") is NoNumber, and the offset stays where it was.
    std::size_t digitsStart = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
        ++pos;
    if (pos == digitsStart)
        return ScanResult::NoNumber;
    // The magnitude of INT32_MIN does not fit an int32: read it as int64.
    std::int64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data() + digitsStart, text.data() + pos, magnitude);
    if (error != std::errc() || end != text.data() + pos)
        return ScanResult::OutOfRange;
    // "-2147483648" gives the magnitude 2147483648, which fits int64 and negates to INT32_MIN.
    std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue < INT32_MIN || signedValue > INT32_MAX)
        return ScanResult::OutOfRange;
    value = static_cast<std::int32_t>(signedValue);
    offset = pos;
    return ScanResult::Ok;
}
