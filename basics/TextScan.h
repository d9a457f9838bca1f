// Integers read from text the way the program's texts are written: optional
// white space, an optional sign and decimal digits, as printf's "%d" writes
// them. Unlike sscanf the value is range-checked, so "99999999999" is an
// error instead of undefined behaviour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class ScanResult {
    Ok,
    NoNumber,   // no digits at the offset (after white space and a sign)
    OutOfRange, // digits that do not fit the type
};

// Reads an int32 starting at offset, skipping leading white space. On Ok the
// offset is moved past the last digit; otherwise offset and value are unchanged.
ScanResult ScanInt(std::string_view text, std::size_t &offset, std::int32_t &value);
