// How each class of kind codes its value in the data block, and db_printf.
// Numbers are big-endian in the block whatever the host; the value buffer holds
// them in host order. Floats are kept as decimal text in nibbles (see below),
// so they read back exactly as they were written, in the C locale.
#include "dbfiles/dbfilesInt.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

uint32_t read_be(const unsigned char *bytes, int n, uint32_t fill)
{
    uint32_t value = fill;
    for (int i = 0; i < n; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

void write_be(unsigned char *bytes, int n, uint32_t value)
{
    for (int i = n - 1; i >= 0; --i) {
        bytes[i] = static_cast<unsigned char>(value & 0xff);
        value >>= 8;
    }
}

// Float nibbles. Nibble i lives in byte i >> 1: an even one in the low four
// bits, an odd one in the high four bits.
//   0-9 digit, 10 point of a positive number, 11 point of a negative number
//   (the number's only sign), 12 exponent follows (positive), 13 exponent
//   follows (negative), 14 only as nibble 0: bytes 1.. hold raw text ("nan",
//   "inf"), NUL-terminated, 15 filler.
enum : int {
    NIBBLE_POINT = 10,
    NIBBLE_NEGATIVE_POINT = 11,
    NIBBLE_EXPONENT = 12,
    NIBBLE_NEGATIVE_EXPONENT = 13,
    NIBBLE_RAW_TEXT = 14,
    NIBBLE_FILLER = 15,
};

int nibble(const unsigned char *bytes, int i) { return (i & 1) ? bytes[i >> 1] >> 4 : bytes[i >> 1] & 15; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool starts_raw_word(const char *text)
{
    char a = lower(text[0]), b = lower(text[0] != '\0' ? text[1] : '\0'),
         c = lower(text[0] != '\0' && text[1] != '\0' ? text[2] : '\0');
    return (a == 'n' && b == 'a' && c == 'n') || (a == 'i' && b == 'n' && c == 'f');
}

int read_float(const char *fn, const Db_item *item, const unsigned char *bytes, char *text)
{
    int n = db_scalar_size(item->kind);
    if (nibble(bytes, 0) == NIBBLE_RAW_TEXT) {
        int length = static_cast<int>(strnlen(reinterpret_cast<const char *>(bytes + 1), n - 1));
        memcpy(text, bytes + 1, length);
        text[length] = '\0';
        return 0;
    }
    // Built here and copied out only when whole: a failure leaves text as it
    // was. At most 2n nibbles (n <= 32) plus a sign, "e" and the exponent's
    // sign: it always fits.
    char result[2 * 32 + 8];
    int used = 1;  // result[0] is kept for the sign
    bool negative = false;
    int end = NIBBLE_FILLER;
    int i = 0;
    for (; i < 2 * n; ++i) {
        int v = nibble(bytes, i);
        if (v <= 9) {
            result[used++] = static_cast<char>('0' + v);
        } else if (v == NIBBLE_POINT) {
            result[used++] = '.';
        } else if (v == NIBBLE_NEGATIVE_POINT) {
            result[used++] = '.';
            negative = true;
        } else if (v == NIBBLE_RAW_TEXT) {
            return db_fail_keep_number(DB_ERROR_BAD_CONTENT, "%s: nibble %d contains reserved value 0x%x", fn, i, v);
        } else {
            end = v;
            break;
        }
    }
    int from = 1;
    if (negative)
        result[from = 0] = '-';
    if (end == NIBBLE_EXPONENT || end == NIBBLE_NEGATIVE_EXPONENT) {
        result[used++] = 'e';
        result[used++] = end == NIBBLE_EXPONENT ? '+' : '-';
        for (++i; i < 2 * n; ++i) {
            int v = nibble(bytes, i);
            if (v == NIBBLE_FILLER)
                continue;
            if (v > 9)
                return db_fail_keep_number(DB_ERROR_BAD_CONTENT, "%s: nibble %d contains reserved value %x", fn, i, v);
            result[used++] = static_cast<char>('0' + v);
            if (used - from >= DB_FLOAT_TEXT_LIMIT)
                return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: number too long for buffer", fn);
        }
    }
    memcpy(text, result + from, static_cast<size_t>(used - from));
    text[used - from] = '\0';
    return 0;
}

int write_float(const char *fn, const Db_item *item, unsigned char *bytes, const char *buffer)
{
    const int n = db_scalar_size(item->kind);
    const int width = DB_WIDTH(item->kind);
    // The caller's text, bounded: the buffer need not hold a NUL.
    const int limit = DB_FLOAT_SCAN_LIMIT;
    const int shown = static_cast<int>(strnlen(buffer, DB_VALUE_SIZE));
    int p = static_cast<int>(db_skip_blanks(buffer) - buffer);

    std::string mantissa;  // digits and at most one point, as nibbles
    std::string exponent;  // digits
    bool negative = false, have_sign = false, have_point = false;
    bool in_exponent = false, exponent_negative = false, have_exponent_sign = false;
    std::vector<int> nibbles;
    for (; p < limit && buffer[p] != '\0'; ++p) {
        if (starts_raw_word(buffer + p)) {
            // "nan" and "inf" are kept as text. A sign right before "inf" stays
            // with it; NaN has no sign worth keeping.
            int start = p;
            if (lower(buffer[p]) == 'i' && negative && mantissa.empty() && !in_exponent)
                start = p - 1;
            int length = static_cast<int>(strnlen(buffer + start, std::min(width, DB_VALUE_SIZE - start)));
            if (length + 2 > n)
                return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: floating point value too long (\"%.*s\")", fn, shown,
                               buffer);
            memset(bytes, 0xff, n);
            bytes[0] = NIBBLE_RAW_TEXT;
            memcpy(bytes + 1, buffer + start, length);
            bytes[length + 1] = '\0';
            return 0;
        }
        char c = buffer[p];
        if (!in_exponent) {
            if (c == 'e' || c == 'E') {
                in_exponent = true;
            } else if ((c == '.' || c == ',') && !have_point) {
                have_point = true;
                mantissa += static_cast<char>(negative ? NIBBLE_NEGATIVE_POINT : NIBBLE_POINT);
            } else if ((c == '+' || c == '-') && !have_sign) {
                have_sign = true;
                negative = c == '-';
            } else if (is_digit(c)) {
                mantissa += static_cast<char>(c - '0');
            } else {
                return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: bad mantissa in \"%.*s\"", fn, shown, buffer);
            }
        } else {
            if ((c == '+' || c == '-') && !have_exponent_sign) {
                have_exponent_sign = true;
                exponent_negative = c == '-';
            } else if (is_digit(c)) {
                exponent += static_cast<char>(c - '0');
            } else {
                return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: bad mantissa in \"%.*s\"", fn, shown, buffer);
            }
        }
    }
    // The sign lives in the point nibble: a negative number without a point
    // gets one at the end of its mantissa ("-5" reads back as "-5.").
    if (negative && !have_point && !mantissa.empty())
        mantissa += static_cast<char>(NIBBLE_NEGATIVE_POINT);

    const size_t room = 2 * static_cast<size_t>(n);
    const size_t exponent_nibbles = exponent.empty() ? 0 : 1 + exponent.size();
    bool point_laid = false;
    for (char m : mantissa) {
        if (m >= NIBBLE_POINT) {
            point_laid = true;
        } else if (point_laid && nibbles.size() + 1 + exponent_nibbles > room) {
            break;  // a fractional digit that does not fit is dropped, with all after it
        }
        nibbles.push_back(m);
    }
    if (!exponent.empty()) {
        nibbles.push_back(exponent_negative ? NIBBLE_NEGATIVE_EXPONENT : NIBBLE_EXPONENT);
        for (char d : exponent)
            nibbles.push_back(d);
    }
    if (nibbles.size() > room)
        return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: floating point value too long (\"%.*s\")", fn, shown, buffer);
    nibbles.resize(room, NIBBLE_FILLER);
    for (int i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(nibbles[2 * i] | (nibbles[2 * i + 1] << 4));
    return 0;
}

} // namespace

const char *db_skip_blanks(const char *text)
{
    const char *end = text + DB_FLOAT_SCAN_LIMIT;
    while (text < end && (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' ||
                          *text == '\f'))
        ++text;
    return text;
}

int db_decode_value(const char *fn, const Db_item *item, const unsigned char *bytes, int32_t bit, unsigned char *value)
{
    const int kind_class = DB_KIND(item->kind);
    const int n = db_scalar_size(item->kind);
    switch (kind_class) {
    case DB_INT:
    case DB_UINT:
    case DB_TIME: {
        bool negative = kind_class != DB_UINT && (bytes[0] & 0x80) != 0;
        memset(value, negative ? 0xff : 0, DB_VALUE_SIZE);
        if ((item->kind & 0xffff) == DB_GEOCOORDS) {
            // File: east-west then north-south; buffer: north-south first.
            int32_t pair[2] = {static_cast<int32_t>(read_be(bytes + 4, 4, 0)),
                               static_cast<int32_t>(read_be(bytes, 4, 0))};
            memcpy(value, pair, sizeof pair);
        } else {
            uint32_t v = read_be(bytes, n, negative ? 0xffffffffu : 0);
            memcpy(value, &v, sizeof v);
        }
        return 0;
    }
    case DB_ASCII:
        memcpy(value, bytes, n);
        value[n] = '\0';
        return 0;
    case DB_FLOAT:
        return read_float(fn, item, bytes, reinterpret_cast<char *>(value));
    case DB_BIT: {
        int32_t v = (bytes[bit >> 3] >> (bit & 7)) & 1;
        memcpy(value, &v, sizeof v);
        return 0;
    }
    default:
        return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: unsupported kind (0x%02x)", fn, static_cast<unsigned>(item->kind));
    }
}

int db_encode_value(const char *fn, const Db_item *item, unsigned char *bytes, int32_t bit, const unsigned char *value)
{
    const int n = db_scalar_size(item->kind);
    switch (DB_KIND(item->kind)) {
    case DB_INT:
    case DB_UINT:
    case DB_TIME:
        if ((item->kind & 0xffff) == DB_GEOCOORDS) {
            int32_t pair[2];
            memcpy(pair, value, sizeof pair);
            write_be(bytes, 4, static_cast<uint32_t>(pair[1]));
            write_be(bytes + 4, 4, static_cast<uint32_t>(pair[0]));
        } else {
            uint32_t v;
            memcpy(&v, value, sizeof v);
            write_be(bytes, n, v);  // the low n bytes, unchecked
        }
        return 0;
    case DB_ASCII:
        memcpy(bytes, value, n);
        return 0;
    case DB_FLOAT:
        return write_float(fn, item, bytes, reinterpret_cast<const char *>(value));
    case DB_BIT: {
        int32_t v;
        memcpy(&v, value, sizeof v);
        unsigned char mask = static_cast<unsigned char>(1u << (bit & 7));
        if (v != 0)
            bytes[bit >> 3] |= mask;
        else
            bytes[bit >> 3] &= static_cast<unsigned char>(~mask);
        return 0;
    }
    default:
        return db_fail(DB_ERROR_BAD_ARGUMENT, "%s: unsupported kind (0x%02x)", fn, static_cast<unsigned>(item->kind));
    }
}

// The print formats come from the kinds table, never from a caller.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
const char *db_printf(int kind, const void *value)
{
    thread_local char text[DB_PRINT_BUFFER_SIZE];
    const char *format = db_write_format(kind);
    if (format == nullptr)
        return nullptr;
    if (value == nullptr) {
        db_fail(DB_ERROR_BAD_ARGUMENT, "%s: no value buffer", "db_printf");
        return nullptr;
    }
    const char *chars = static_cast<const char *>(value);
    int32_t v;
    memcpy(&v, value, sizeof v);
    switch (DB_KIND(kind)) {
    case DB_INT:
        snprintf(text, sizeof text, format, v);
        return text;
    case DB_UINT:
    case DB_BITVECTOR:
    case DB_ARRAY:
    case DB_STRUCTURE:
        snprintf(text, sizeof text, format, static_cast<uint32_t>(v));
        return text;
    case DB_TIME:
        switch (kind & 0xffff) {
        case DB_HHMM:  // minutes
            if (v < 0)
                snprintf(text, sizeof text, "??:??");
            else
                snprintf(text, sizeof text, format, v / 60, v % 60);
            return text;
        case DB_HHMMSS:  // seconds, not reduced modulo 24 hours
            if (v < 0)
                snprintf(text, sizeof text, "??:??:??");
            else
                snprintf(text, sizeof text, format, v / 3600, (v / 60) % 60, v % 60);
            return text;
        case DB_YYYYMMDD:
            if (v < 0)
                snprintf(text, sizeof text, "\?\?\?\?/\?\?/\?\?");
            else
                snprintf(text, sizeof text, format, v / 10000, (v / 100) % 100, v % 100);
            return text;
        case DB_GEOCOORDS: {
            int32_t pair[2];
            memcpy(pair, value, sizeof pair);
            long long ns = pair[0] < 0 ? -static_cast<long long>(pair[0]) : pair[0];
            long long ew = pair[1] < 0 ? -static_cast<long long>(pair[1]) : pair[1];
            snprintf(text, sizeof text, format, static_cast<int>(ns / 60000), static_cast<int>((ns % 60000) / 1000),
                     static_cast<int>(ns % 1000), pair[0] < 0 ? 'S' : 'N', static_cast<int>(ew / 60000),
                     static_cast<int>((ew % 60000) / 1000), static_cast<int>(ew % 1000), pair[1] < 0 ? 'W' : 'E');
            return text;
        }
        }
        break;
    case DB_ASCII:
        // The precision of the format bounds what is read.
        snprintf(text, sizeof text, format, chars);
        return text;
    case DB_FLOAT:
        snprintf(text, sizeof text, "%.*s", static_cast<int>(strnlen(chars, DB_VALUE_SIZE)), chars);
        return text;
    case DB_BIT:
        snprintf(text, sizeof text, format, v != 0 ? 1 : 0);
        return text;
    }
    db_fail(DB_ERROR_BAD_ARGUMENT, "%s: unsupported kind (0x%02x)", "db_printf", static_cast<unsigned>(kind));
    return nullptr;
}
#pragma GCC diagnostic pop
