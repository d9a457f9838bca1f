// Value coding in the data block and printing: integers, times, coordinates,
// text, decimal floats in nibbles, bits.
#include "DbTestSupport.h"
#include "dbfiles/dbfilesInt.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

using namespace dbtest;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

namespace {

// The data bytes that a db of one scalar base item of kind stores for value;
// "" when db_set_data fails (its result in *rc).
std::string Stored(int kind, const Db_value &value, int *rc = nullptr)
{
    // Saves a db holding only base item "v" and returns the file's bytes after the 8-byte header,
    // the kind byte, the name-length byte and "v". What remains is exactly the value's data.
    TempDir dir;
    DbPtr db(db_new());
    AddBase(db.get(), kind, "v");
    int result = db_set_data(db.get(), 0, nullptr, &value, kind);
    if (rc != nullptr)
        *rc = result;
    if (result != 0)
        return "";
    // db_save with a null name writes to the name set by db_rename.
    db_rename(db.get(), (dir / "v.db").c_str());
    EXPECT_EQ(db_save(db.get(), nullptr), 0) << db_error_message;
    std::string bytes = ReadFileBytes(dir / "v.db");
    return bytes.substr(8 + 3);  // header, kind, name length, "v"
}

// The value that a file of one scalar base item of kind with these data bytes reads as.
Db_value Read(int kind, const std::string &data, int *rc = nullptr)
{
    // Writes the same layout by hand; the file keeps only the kind's low byte.
    TempDir dir;
    EXPECT_TRUE(WriteFileBytes(dir / "v.db", HEADER + Bytes({kind & 0xff, 1, 'v'}) + data));
    DbPtr db(db_load((dir / "v.db").c_str()));
    EXPECT_TRUE(db) << db_error_message;
    Db_value value;
    // If the load fails, -1 is reported and value is returned unset.
    int result = db ? db_get_data(db.get(), 0, nullptr, &value, nullptr, nullptr) : -1;
    if (rc != nullptr)
        *rc = result;
    return value;
}

struct IntCase {
    const char *name;
    int kind;
    std::string bytes;
    int32_t value;
};

// Bytes are read most significant first. Signed classes extend the sign, so FF FE is -2 as Int16
// and 65534 as Uint16. Times are signed: FF FF FF reads -1, and 00 A8 C0 is 0xA8C0 = 43200
// seconds, 12 hours.
TEST(DbValue, IntegersAreBigEndianAndSignExtendedByClass)
{
    const IntCase cases[] = {
        {"int16_minus_two", DB_INT16, Bytes({0xFF, 0xFE}), -2},
        {"uint16_same_bytes", DB_UINT16, Bytes({0xFF, 0xFE}), 65534},
        {"int8_min", DB_INT8, Bytes({0x80}), -128},
        {"uint8_max", DB_UINT8, Bytes({0xFF}), 255},
        {"int24_min", DB_INT24, Bytes({0x80, 0x00, 0x00}), -8388608},
        {"uint24_max", DB_UINT24, Bytes({0xFF, 0xFF, 0xFF}), 16777215},
        {"int32_order", DB_INT32, Bytes({0x01, 0x02, 0x03, 0x04}), 0x01020304},
        {"hhmmss_missing", DB_HHMMSS, Bytes({0xFF, 0xFF, 0xFF}), -1},
        {"hhmmss_noon", DB_HHMMSS, Bytes({0x00, 0xA8, 0xC0}), 43200},
        {"hhmm_negative", DB_HHMM, Bytes({0xFF, 0xFF}), -1},
        {"date", DB_YYYYMMDD, Bytes({0x01, 0x32, 0x68, 0x18}), 20080664},
    };
    for (const IntCase &c : cases) {
        SCOPED_TRACE(c.name);
        int rc;
        Db_value value = Read(c.kind, c.bytes, &rc);
        ASSERT_EQ(rc, 0) << db_error_message;
        EXPECT_EQ(value.dv_int32, c.value);
        // The rest of the buffer carries the sign too.
        const unsigned char fill = c.value < 0 ? 0xFF : 0x00;
        EXPECT_EQ(static_cast<unsigned char>(value.dv_text[DB_VALUE_SIZE - 1]), fill);
        // Storing the value read must give back the same bytes.
        EXPECT_EQ(Stored(c.kind, IntValue(c.value)), c.bytes);
    }
}

TEST(DbValue, IntegersStoreTheirLowBytesUnchecked)
{
    // Only the field's low bytes are written: 70000 is 0x11170 and keeps 11 70, -1 as Uint8 keeps
    // FF, and 0x12345678 as HHMMSS keeps 34 56 78.
    EXPECT_EQ(Stored(DB_INT16, IntValue(70000)), Bytes({0x11, 0x70}));
    EXPECT_EQ(Stored(DB_UINT8, IntValue(-1)), Bytes({0xFF}));
    EXPECT_EQ(Stored(DB_HHMMSS, IntValue(0x12345678)), Bytes({0x34, 0x56, 0x78}));
}

TEST(DbValue, GeoCoordsAreStoredEastWestFirst)
{
    // dv_geo[1] is stored first: -261234 is 0xFFFC038E, then 3120000 is 0x002F9B80.
    const std::string bytes = Bytes({0xFF, 0xFC, 0x03, 0x8E, 0x00, 0x2F, 0x9B, 0x80});
    EXPECT_EQ(Stored(DB_GEOCOORDS, GeoValue(3120000, -261234)), bytes);
    int rc;
    Db_value value = Read(DB_GEOCOORDS, bytes, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(value.dv_geo[0], 3120000);
    EXPECT_EQ(value.dv_geo[1], -261234);
}

TEST(DbValue, TextIsStoredAsItStandsAndReadWithATerminator)
{
    // The eight-byte buffer holds the NULs explicitly, so the stored padding is zeros.
    Db_value ab = TextValue(std::string("AB\0\0\0\0\0\0", 8));
    EXPECT_EQ(Stored(DB_STRING(8), ab), Bytes({0x41, 0x42, 0, 0, 0, 0, 0, 0}));
    EXPECT_STREQ(Read(DB_STRING(8), Bytes({0x41, 0x42, 0, 0, 0, 0, 0, 0})).dv_text, "AB");
    // A full field has no terminator in the file; one is added on reading.
    EXPECT_EQ(Stored(DB_STRING(8), TextValue("ABCDEFGHIJ")), "ABCDEFGH");
    Db_value full = Read(DB_STRING(8), "ABCDEFGH");
    EXPECT_STREQ(full.dv_text, "ABCDEFGH");
    // Padding as the caller's buffer was.
    EXPECT_EQ(Stored(DB_STRING(4), TextValue("x   ")), "x   ");
    EXPECT_EQ(Stored(DB_CHAR, TextValue("yz")), "y");
}

// ---- Floats ----

struct FloatCase {
    // bytes, when given, is the exact data stored; readback is the text db_get_data returns for
    // it.
    const char *name;
    int kind;
    std::string text;
    std::string bytes;     // "" when not checked
    std::string readback;  // the text read back
};

// Nibbles are taken low half first within each byte, as in PlainFloatText. 21 5A gives 1, 2, A (a
// point), 5, then F ends the number: "12.5". For "-5" the minus is nibble B, a point that also
// marks a negative, so it reads back "-5.". A first nibble of E marks raw text in the following
// bytes, as for "nan". The cut cases show Float32 holds 14 nibbles: an exponent takes its marker
// and digits from the mantissa's room.
TEST(DbValue, FloatsAreDecimalTextInNibbles)
{
    const FloatCase cases[] = {
        {"twelve_and_a_half", DB_FLOAT32, "12.5", Bytes({0x21, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "12.5"},
        {"negative_exponent", DB_FLOAT32, "-0.5e-3", Bytes({0xB0, 0xD5, 0xF3, 0xFF, 0xFF, 0xFF, 0xFF}), "-0.5e-3"},
        {"nan", DB_FLOAT32, "nan", Bytes({0x0E, 0x6E, 0x61, 0x6E, 0x00, 0xFF, 0xFF}), "nan"},
        {"NaN_keeps_its_case", DB_FLOAT32, "NaN", "", "NaN"},
        {"INF", DB_FLOAT32, "INF", "", "INF"},
        {"minus_inf_keeps_its_sign", DB_FLOAT32, "-inf", "", "-inf"},
        {"minus_nan_drops_its_sign", DB_FLOAT32, "-nan", "", "nan"},
        {"fits_eight_nibbles", DB_FLOAT32, "5.000000", "", "5.000000"},
        {"fraction_cut_to_fit", DB_FLOAT32, "12345678.000000", "", "12345678.00000"},
        {"fraction_cut_before_exponent", DB_FLOAT32, "1.234567890123e+5", "", "1.2345678901e+5"},
        {"leading_blanks", DB_FLOAT32, "  \t3.25", "", "3.25"},
        {"comma_is_a_point", DB_FLOAT32, "3,25", "", "3.25"},
        {"plus_sign", DB_FLOAT32, "+7.5", "", "7.5"},
        {"exponent_without_digits", DB_FLOAT32, "7.5e", "", "7.5"},
        {"positive_exponent", DB_FLOAT32, "1.5E+12", "", "1.5e+12"},
        {"negative_without_point", DB_FLOAT32, "-5", Bytes({0xB5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "-5."},
        {"empty", DB_FLOAT32, "", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), ""},
        {"float64_pi", DB_FLOAT64, "3.14159265358979323846264", "", "3.1415926535897932384626"},
        {"float64_digits", DB_FLOAT64, "123456789012345678901234", "", "123456789012345678901234"},
        {"float64_infinity", DB_FLOAT64, "infinity", "", "infinity"},
    };
    for (const FloatCase &c : cases) {
        SCOPED_TRACE(c.name);
        int rc;
        std::string bytes = Stored(c.kind, TextValue(c.text), &rc);
        ASSERT_EQ(rc, 0) << db_error_message;
        if (!c.bytes.empty()) {
            EXPECT_EQ(bytes, c.bytes);
        }
        Db_value value = Read(c.kind, bytes, &rc);
        ASSERT_EQ(rc, 0) << db_error_message;
        EXPECT_STREQ(value.dv_text, c.readback.c_str());
    }
}

struct FloatErrorCase {
    const char *name;
    int kind;
    std::string text;
    std::string message;
};

TEST(DbValue, FloatsThatCannotBeStored)
{
    // A Float32 mantissa of 15 digits needs one nibble more than the field has. "infinity" fails
    // too, because raw text has only the bytes after the marker byte.
    const FloatErrorCase cases[] = {
        {"fifteen_digits", DB_FLOAT32, "123456789012345",
         "db_set_data: floating point value too long (\"123456789012345\")"},
        {"two_points", DB_FLOAT32, "1.2.3", "db_set_data: bad mantissa in \"1.2.3\""},
        {"letter", DB_FLOAT32, "12x", "db_set_data: bad mantissa in \"12x\""},
        {"two_signs", DB_FLOAT32, "--1.0", "db_set_data: bad mantissa in \"--1.0\""},
        {"bad_exponent", DB_FLOAT32, "1.0e5.5", "db_set_data: bad mantissa in \"1.0e5.5\""},
        {"raw_text_too_long", DB_FLOAT32, "infinity", "db_set_data: floating point value too long (\"infinity\")"},
        {"long_exponent", DB_FLOAT32, "1.0e1234567890123", "db_set_data: floating point value too long (\"1.0e1234567890123\")"},
    };
    for (const FloatErrorCase &c : cases) {
        SCOPED_TRACE(c.name);
        int rc;
        Stored(c.kind, TextValue(c.text), &rc);
        EXPECT_EQ(rc, 33);
        EXPECT_EQ(db_error_number, 33);
        EXPECT_EQ(std::string(db_error_message), c.message);
    }
    // A buffer without a NUL is read no further than its end.
    Db_value unterminated;
    // The buffer has no NUL at all; the value must be rejected as too long, with the read staying
    // inside the buffer.
    memset(unterminated.dv_text, '7', sizeof unterminated.dv_text);
    int rc;
    Stored(DB_FLOAT64, unterminated, &rc);
    EXPECT_EQ(rc, 33);
}

TEST(DbValue, ReservedNibblesInAFileAreReported)
{
    // A sentinel in db_error_number shows that a decoding failure sets the message and return
    // value but not the number.
    db_error_number = 1234;
    int rc;
    // The nibbles are 1, 2, 5 and then E at nibble 3, which is reserved inside a mantissa.
    Read(DB_FLOAT32, Bytes({0x21, 0xE5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), &rc);
    EXPECT_EQ(rc, 6);
    EXPECT_STREQ(db_error_message, "db_get_data: nibble 3 contains reserved value 0xe");
    EXPECT_EQ(db_error_number, 1234);  // left as it was

    // The nibbles are 1, 2, 5, C (which starts a positive exponent), 1 and then A at nibble 5. A
    // is not a digit in the exponent, and this message prints it in hex without the "0x".
    Read(DB_FLOAT32, Bytes({0x21, 0xC5, 0xA1, 0xFF, 0xFF, 0xFF, 0xFF}), &rc);
    EXPECT_EQ(rc, 6);
    EXPECT_STREQ(db_error_message, "db_get_data: nibble 5 contains reserved value a");
}

// The text a stored float reads as, written out plainly nibble by nibble:
// the reference for db_get_data. Sets *rc and, on failure, *message.
std::string PlainFloatText(const std::string &bytes, int *rc, std::string *message)
{
    // The i-th nibble comes from byte i/2, using the low half when i is even and the high half
    // when it is odd.
    const int n = static_cast<int>(bytes.size());
    auto nibble = [&bytes](int i) {
        unsigned byte = static_cast<unsigned char>(bytes[static_cast<size_t>(i / 2)]);
        return static_cast<int>(i % 2 == 1 ? byte >> 4 : byte & 15);
    };
    *rc = 0;
    // Raw text runs from byte 1 up to the first NUL, or to the field's end if there is none.
    if (nibble(0) == 14)
        return std::string(bytes.c_str() + 1, strnlen(bytes.c_str() + 1, static_cast<size_t>(n - 1)));
    std::string text;
    bool negative = false;
    int i = 0, end = 15;
    for (; i < 2 * n; ++i) {
        int v = nibble(i);
        // In the mantissa, 0 to 9 are digits, 10 is a point and 11 is a point that also marks the
        // value negative. Nibble 14 is reserved here, and 12, 13 and 15 end the mantissa.
        if (v <= 9 || v == 10 || v == 11) {
            text += v <= 9 ? static_cast<char>('0' + v) : '.';
            negative = negative || v == 11;
        } else if (v == 14) {
            *rc = 6;
            *message = "db_get_data: nibble " + std::to_string(i) + " contains reserved value 0xe";
            return "";
        } else {
            // end keeps 15 if the mantissa fills the whole field without a terminating nibble.
            end = v;
            break;
        }
    }
    if (negative)
        text = "-" + text;
    // 12 starts a positive exponent and 13 a negative one. In the exponent, F nibbles are skipped
    // anywhere, and any other value above 9 is reserved.
    if (end == 12 || end == 13) {
        text += end == 12 ? "e+" : "e-";
        for (++i; i < 2 * n; ++i) {
            int v = nibble(i);
            if (v == 15)
                continue;
            if (v > 9) {
                *rc = 6;
                char hex[16];
                snprintf(hex, sizeof hex, "%x", v);
                *message = "db_get_data: nibble " + std::to_string(i) + " contains reserved value " + hex;
                return "";
            }
            text += static_cast<char>('0' + v);
        }
    }
    return text;
}

// Random nibbles of both float kinds, mostly digits and the markers that make
// a number, some reserved or raw text: db_get_data gives the plain reading's
// text, or its failure with its message and a cleared value buffer.
TEST(DbValue, StoredFloatsReadAsTheTextOfTheirNibbles)
{
    // A 64-bit linear congruential generator with a fixed seed gives every run the same nibbles.
    // Its upper bits are used.
    uint64_t state = 11;
    auto next = [&state](unsigned below) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>((state >> 33) % below);
    };
    // 15 appears four times among 18 picks and 14 not at all, so most fields decode. Every tenth
    // round draws all 16 values, which brings in raw text and reserved nibbles.
    const int picks[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 15, 15, 15};
    int failed = 0, read = 0;
    for (int kind : {DB_FLOAT32, DB_FLOAT64}) {
        const int n = DB_WIDTH(kind) + 1;
        DbPtr db(db_new());
        AddBase(db.get(), kind, "v");
        // Setting a value first gives the db its data block, which the raw bytes then overwrite
        // directly without going through db_set_data.
        ASSERT_EQ(SetText(db.get(), {}, kind, "1"), 0);
        for (int round = 0; round < 3000; ++round) {
            std::string bytes(static_cast<size_t>(n), '\0');
            for (int i = 0; i < 2 * n; ++i) {
                int v = round % 10 == 0 ? static_cast<int>(next(16)) : picks[next(std::size(picks))];
                // bytes starts zeroed, so ORing places each nibble in its half without disturbing
                // the other.
                bytes[static_cast<size_t>(i / 2)] |= static_cast<char>(i % 2 == 1 ? v << 4 : v);
            }
            memcpy(db->data.get(), bytes.data(), bytes.size());
            int expected_rc;
            std::string expected_message;
            std::string expected = PlainFloatText(bytes, &expected_rc, &expected_message);
            int rc;
            Db_value value = Get(db.get(), {}, &rc);
            SCOPED_TRACE("kind " + std::to_string(kind) + " round " + std::to_string(round));
            ASSERT_EQ(rc, expected_rc);
            if (rc != 0) {
                ++failed;
                EXPECT_EQ(std::string(db_error_message), expected_message);
                // On failure the whole value buffer is zero.
                EXPECT_EQ(std::string(value.dv_text, sizeof value.dv_text), std::string(sizeof value.dv_text, '\0'));
            } else {
                ++read;
                EXPECT_EQ(std::string(value.dv_text), expected);
            }
        }
    }
    // The lower bounds show that both the failing path and the reading path were really exercised.
    EXPECT_GT(failed, 200);
    EXPECT_GT(read, 2000);
}

// ---- Bits ----

TEST(DbValue, BitsAreBitsOfTheirBitvectorsBytes)
{
    TempDir dir;
    DbPtr db(db_new());
    AddBase(db.get(), DB_BITVECTOR, "v");
    for (int b = 0; b < 12; ++b)
        Add(db.get(), {}, DB_BIT, "b");
    // Bits are numbered within their Bitvector's bytes: bit b is bit b % 8 of byte b / 8. Bits 0
    // and 9 set give 01 02, and 12 bits take two bytes.
    ASSERT_EQ(SetInt(db.get(), {9}, DB_BIT, 77), 0);  // any nonzero sets
    ASSERT_EQ(SetInt(db.get(), {0}, DB_BIT_KIND(0), 1), 0);
    ASSERT_EQ(SetInt(db.get(), {3}, DB_BIT, 1), 0);
    ASSERT_EQ(SetInt(db.get(), {3}, DB_BIT, 0), 0);  // 0 clears
    db_rename(db.get(), (dir / "v.db").c_str());
    ASSERT_EQ(db_save(db.get(), nullptr), 0);
    std::string bytes = ReadFileBytes(dir / "v.db");
    EXPECT_EQ(bytes.substr(bytes.size() - 2), Bytes({0x01, 0x02}));
    for (int b = 0; b < 12; ++b)
        EXPECT_EQ(Get(db.get(), {b}).dv_int32, b == 0 || b == 9 ? 1 : 0) << b;
}

// ---- Setting values ----

TEST(DbValue, SetDataChecksTheKind)
{
    DbPtr db = ExampleDb();
    // The kind passed must match the item's kind; a's kind is 01 while 03 is supplied.
    EXPECT_EQ(SetInt(db.get(), {0}, DB_INT32, 1), 33);
    EXPECT_STREQ(db_error_message,
                 "db_set_data: incompatible kind: addressed item \"a\" has kind 01, supplied Kind = 03");
    EXPECT_EQ(SetInt(db.get(), {}, DB_STRUCTURE, 1), 33);
    EXPECT_STREQ(db_error_message, "db_set_data: setting value of compound item \"S\" [] (Kind=e0) is not possible");
    // Kind bits above the low 16 are ignored when the kinds are compared.
    EXPECT_EQ(SetInt(db.get(), {0}, DB_INT16 | 0x10000, -9), 0);  // compared on the low 16 bits
    EXPECT_EQ(Get(db.get(), {0}).dv_int32, -9);
}

TEST(DbValue, GetDataClearsItsOutputsFirst)
{
    // Outputs are preset to garbage, so a failure has to clear them: kind becomes 0, the name
    // empty and the value all zero.
    DbPtr db = ExampleDb();
    Db_value value;
    memset(&value, 0x5A, sizeof value);
    int kind = 99;
    char name[DB_NAME_SIZE];
    memset(name, 'z', sizeof name);
    int32_t bad[] = {5};
    EXPECT_EQ(db_get_data(db.get(), 1, bad, &value, &kind, name), 33);
    EXPECT_EQ(kind, 0);
    EXPECT_STREQ(name, "");
    for (char c : value.dv_text)
        ASSERT_EQ(c, 0);
}

// ---- Printing ----

struct PrintCase {
    const char *name;
    int kind;
    Db_value value;
    const char *text;
};

TEST(DbValue, PrintfTexts)
{
    // HHMM counts minutes and HHMMSS seconds: 65 prints 01:05, 3723 is 1 h 2 min 3 s, and 27 hours
    // is not wrapped. -1 prints question marks, escaped as \? so they cannot form trigraphs.
    // Coordinates are in thousandths of a minute: 3120000 / 60000 = 52 degrees N, and -261234 is 4
    // degrees with 21234 left, 21.234 W. INT32_MIN gives 35791 degrees and 23.648 minutes, wider
    // than the fields. Any nonzero bit value prints 1.
    const PrintCase cases[] = {
        {"int16", DB_INT16, IntValue(42), "    42"},
        {"int32_min", DB_INT32, IntValue(INT32_MIN), "-2147483648"},
        {"uint32_max", DB_UINT32, IntValue(-1), "4294967295"},
        {"uint8", DB_UINT8, IntValue(7), "  7"},
        {"hhmm", DB_HHMM, IntValue(65), "01:05"},
        {"hhmm_missing", DB_HHMM, IntValue(-1), "??:??"},
        {"hhmmss", DB_HHMMSS, IntValue(3723), "01:02:03"},
        {"hhmmss_past_midnight", DB_HHMMSS, IntValue(27 * 3600), "27:00:00"},
        {"hhmmss_missing", DB_HHMMSS, IntValue(-1), "??:??:??"},
        {"date", DB_YYYYMMDD, IntValue(20080616), "2008/06/16"},
        {"date_missing", DB_YYYYMMDD, IntValue(-1), "\?\?\?\?/\?\?/\?\?"},
        {"geo", DB_GEOCOORDS, GeoValue(3120000, -261234), "52 00.000 N    4 21.234 W"},
        {"geo_south_east", DB_GEOCOORDS, GeoValue(-60001, 10800000), " 1 00.001 S  180 00.000 E"},
        {"geo_extreme", DB_GEOCOORDS, GeoValue(INT32_MIN, INT32_MIN), "35791 23.648 S  35791 23.648 W"},
        {"string8", DB_STRING(8), TextValue("AB"), "AB      "},
        {"string8_long", DB_STRING(8), TextValue("ABCDEFGHIJ"), "ABCDEFGH"},
        {"char", DB_CHAR, TextValue("xyz"), "x"},
        {"float", DB_FLOAT32, TextValue("12.5"), "12.5"},
        {"bit", DB_BIT_KIND(5), IntValue(8), "1"},
        {"bit_clear", DB_BIT, IntValue(0), "0"},
        {"structure", DB_STRUCTURE, IntValue(3), "  3"},
        {"array", 0xc2, IntValue(70000), "   70000"},
        {"bitvector", DB_BITVECTOR, IntValue(7), "7"},
    };
    for (const PrintCase &c : cases)
        EXPECT_STREQ(db_printf(c.kind, &c.value), c.text) << c.name;

    Db_value any = IntValue(1);
    // The message comes from db_write_format, so db_printf looks up formats through it.
    EXPECT_EQ(db_printf(0x44, &any), nullptr);
    EXPECT_STREQ(db_error_message, "db_write_format: unknown Kind (0x44)");
    EXPECT_EQ(db_error_number, 33);

    // A text without a NUL is printed no further than the buffer.
    Db_value unterminated;
    // An unterminated text prints exactly DB_VALUE_SIZE characters.
    memset(unterminated.dv_text, 'q', sizeof unterminated.dv_text);
    EXPECT_EQ(std::string(db_printf(DB_FLOAT64, &unterminated)), std::string(DB_VALUE_SIZE, 'q'));
}

} // namespace
