/*
 * Tests the text scanner and the conversions between integers and time or date text, using
 * table-driven loops where SCOPED_TRACE names each row so a failure points at its case. ScanInt is
 * checked as a %d-style reader with a 32-bit range check and a rule for how it moves the offset.
 * IntToTime and TimeToInt are checked for each format code, on bad input, and as round trips.
 * IntToDate and DateToInt get the same treatment. A wrong format code must throw ProgramAborted
 * after exactly one message box, which a MessageRecorder created before the call captures.
 */
#include "basics/TextScan.h"
#include "basics/TimeText.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using testing_support::MessageRecorder;
using testing_support::ProgramAborted;

namespace {

TEST(ScanInt, ReadsLikePercentDWithARangeCheck)
{
    // offset is where scanning starts; offsetAfter is where a successful scan must leave it, just
    // past the last digit (e.g. "  \t7x" ends at 4, on the 'x').
    struct Case {
        const char *name;
        const char *text;
        std::size_t offset;
        ScanResult result;
        std::int32_t value;
        std::size_t offsetAfter;
    };
    const Case cases[] = {
        {"plain", "42", 0, ScanResult::Ok, 42, 2},
        {"leading blanks", "  \t7x", 0, ScanResult::Ok, 7, 4},
        {"plus sign", "+5", 0, ScanResult::Ok, 5, 2},
        {"minus sign", "-360|", 0, ScanResult::Ok, -360, 4},
        {"at an offset", "-360|240", 5, ScanResult::Ok, 240, 8},
        {"largest", "2147483647", 0, ScanResult::Ok, INT_MAX, 10},
        {"smallest", "-2147483648", 0, ScanResult::Ok, INT_MIN, 11},
        {"one above the largest", "2147483648", 0, ScanResult::OutOfRange, 0, 0},
        {"one below the smallest", "-2147483649", 0, ScanResult::OutOfRange, 0, 0},
        {"far too long", "99999999999999999999999", 0, ScanResult::OutOfRange, 0, 0},
        {"empty", "", 0, ScanResult::NoNumber, 0, 0},
        {"letters", "abc", 0, ScanResult::NoNumber, 0, 0},
        {"sign alone", "-", 0, ScanResult::NoNumber, 0, 0},
        {"blank between sign and digits", "- 5", 0, ScanResult::NoNumber, 0, 0},
        {"offset at the end", "12", 2, ScanResult::NoNumber, 0, 2},
    };
    // value starts at 0 for every row, so the check on value after a failed scan only holds if the
    // scan leaves it at 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t offset = c.offset;
        std::int32_t value = 0;
        EXPECT_EQ(ScanInt(c.text, offset, value), c.result);
        EXPECT_EQ(value, c.value);
        // A failed scan must leave the offset where it started: "offset at the end" starts at 2 on
        // "12" and must still be 2.
        EXPECT_EQ(offset, c.result == ScanResult::Ok ? c.offsetAfter : c.offset);
    }
}

struct IntToTimeCase {
    const char *name;
    int format;
    std::int32_t seconds;
    const char *expected;
};

// Hours are never wrapped at 24 (97200 gives "27:00:00"), and the HHMM forms add a seconds field
// only when it is non-zero: 3600 gives "01:00" but 3661 gives "01:01:01". For INT_MIN in HHMMSS,
// 2147483648 s is 596523 h (2147482800 s) plus 848 s, which is 14 min 8 s.
const IntToTimeCase intToTimeCases[] = {
    {"seconds", TIME_AS_SECONDS, 75, "75"},
    {"seconds negative", TIME_AS_SECONDS, -75, "-75"},
    {"seconds zero", TIME_AS_SECONDS, 0, "0"},
    {"mmss", TIME_AS_MMSS, 75, "01:15"},
    {"mmss negative", TIME_AS_MMSS, -75, "-01:15"},
    {"mmss minutes beyond 59", TIME_AS_MMSS, 3700, "61:40"},
    {"mmss zero", TIME_AS_MMSS, 0, "00:00"},
    {"signed mmss positive", TIME_AS_SIGNED_MMSS, 75, "+01:15"},
    {"signed mmss negative", TIME_AS_SIGNED_MMSS, -75, "-01:15"},
    {"signed mmss zero", TIME_AS_SIGNED_MMSS, 0, "+00:00"},
    {"hhmm whole minute", TIME_AS_HHMM, 3600, "01:00"},
    {"hhmm with seconds", TIME_AS_HHMM, 3661, "01:01:01"},
    {"hhmm negative", TIME_AS_HHMM, -3660, "-01:01"},
    {"hhmm past midnight", TIME_AS_HHMM, 108000, "30:00"},
    {"signed hhmm positive", TIME_AS_SIGNED_HHMM, 300, "+00:05"},
    {"signed hhmm with seconds", TIME_AS_SIGNED_HHMM, -3661, "-01:01:01"},
    {"hhmmss past midnight", TIME_AS_HHMMSS, 97200, "27:00:00"},
    {"hhmmss", TIME_AS_HHMMSS, 25530, "07:05:30"},
    {"hhmmss negative", TIME_AS_HHMMSS, -59, "-00:00:59"},
    {"hhmmss three-digit hours", TIME_AS_HHMMSS, 360000, "100:00:00"},
    {"most negative", TIME_AS_SECONDS, INT_MIN, "-2147483648"},
    {"most negative hhmmss", TIME_AS_HHMMSS, INT_MIN, "-596523:14:08"},
};

TEST(IntToTime, EveryFormatCode)
{
    for (const IntToTimeCase &c : intToTimeCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntToTime(c.format, c.seconds), c.expected);
        // The same case also goes through the text overload via std::to_string, so both overloads
        // must give identical text.
        EXPECT_EQ(IntToTime(c.format, std::to_string(c.seconds)), c.expected);
    }
}

TEST(IntToTime, TextThatDoesNotBeginWithAnIntegerGivesQuestionMark)
{
    struct Case {
        const char *name;
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"letters", "abc", "?"},
        {"empty", "", "?"},
        {"too large", "99999999999", "?"},
        {"leading blanks are skipped", " 60", "00:01:00"},
        {"trailing text is ignored", "60 s", "00:01:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The explicit std::string_view picks the text overload. The text is scanned like ScanInt:
        // leading blanks are skipped, anything after the number is ignored, and an out-of-range or
        // missing number gives "?".
        EXPECT_EQ(IntToTime(TIME_AS_HHMMSS, std::string_view(c.text)), c.expected);
    }
}

TEST(IntToTime, AnUnknownFormatIsAProgramError)
{
    // The recorder has to exist before the call, because the message box is shown before the throw
    // and must be counted as exactly one.
    MessageRecorder recorder;
    EXPECT_THROW(IntToTime(DATE_AS_YYYYMMDD, 10), ProgramAborted);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].caption, "Program Error in IntToTime");
}

struct TimeToIntCase {
    const char *name;
    int format;
    const char *text;
    bool allowTrailing;
    std::int32_t expected;
};

// -1 means rejected. The fields are hours:minutes[:seconds], so "7:05:30" gives 7*3600 + 5*60 + 30
// = 25530. Hour 30 is accepted and 31 is not. A blank may come before a number but not before a
// colon. allowTrailing lets "1:02:03:04" stop after three fields, giving 3600 + 120 + 3 = 3723.
// MMSS does not cap minutes: 35791394*60 + 7 is exactly INT_MAX, and one more second must be
// refused, not wrap around.
const TimeToIntCase timeToIntCases[] = {
    {"hhmmss two fields", TIME_AS_HHMMSS, "7:05", false, 25500},
    {"hhmmss three fields", TIME_AS_HHMMSS, "7:05:30", false, 25530},
    {"hhmmss leading zeros", TIME_AS_HHMMSS, "07:05:09", false, 25509},
    {"hhmmss hour 30", TIME_AS_HHMMSS, "30:00", false, 108000},
    {"hhmmss hour 31", TIME_AS_HHMMSS, "31:00", false, -1},
    {"hhmmss minute 60", TIME_AS_HHMMSS, "7:60", false, -1},
    {"hhmmss second 60", TIME_AS_HHMMSS, "7:00:60", false, -1},
    {"hhmmss negative hour", TIME_AS_HHMMSS, "-1:00", false, -1},
    {"hhmmss negative minute", TIME_AS_HHMMSS, "1:-5", false, -1},
    {"hhmmss trailing refused", TIME_AS_HHMMSS, "7:05x", false, -1},
    {"hhmmss trailing allowed", TIME_AS_HHMMSS, "7:05x", true, 25500},
    {"hhmmss trailing colon refused", TIME_AS_HHMMSS, "7:05:", false, -1},
    {"hhmmss trailing colon allowed", TIME_AS_HHMMSS, "7:05:", true, 25500},
    {"hhmmss fourth field refused", TIME_AS_HHMMSS, "1:02:03:04", false, -1},
    {"hhmmss fourth field allowed as trailing", TIME_AS_HHMMSS, "1:02:03:04", true, 3723},
    {"hhmmss blanks before numbers", TIME_AS_HHMMSS, " 7: 05", false, 25500},
    {"hhmmss blank before colon", TIME_AS_HHMMSS, "7 :05", false, -1},
    {"hhmmss single number", TIME_AS_HHMMSS, "7", false, 25200},
    {"hhmmss single number trailing", TIME_AS_HHMMSS, "7x", false, -1},
    {"hhmmss empty", TIME_AS_HHMMSS, "", false, -1},
    {"hhmmss letters", TIME_AS_HHMMSS, "ab:cd", true, -1},
    {"hhmmss overflowing hour", TIME_AS_HHMMSS, "99999999999:00", false, -1},
    {"hhmmss overflowing minute", TIME_AS_HHMMSS, "7:99999999999", true, -1},
    {"hhmm", TIME_AS_HHMM, "7:05", false, 25500},
    {"hhmm with seconds 0", TIME_AS_HHMM, "7:05:00", false, 25500},
    {"hhmm with seconds", TIME_AS_HHMM, "7:05:30", false, -1},
    {"hhmm hour 31", TIME_AS_HHMM, "31:00", false, -1},
    {"mmss", TIME_AS_MMSS, "2:30", false, 150},
    {"mmss minutes beyond 59", TIME_AS_MMSS, "61:40", false, 3700},
    {"mmss minutes beyond 30", TIME_AS_MMSS, "45:00", false, 2700},
    {"mmss third field", TIME_AS_MMSS, "2:30:01", false, -1},
    {"mmss third field 0", TIME_AS_MMSS, "2:30:00", false, 150},
    {"mmss seconds 60", TIME_AS_MMSS, "2:60", false, -1},
    {"mmss largest", TIME_AS_MMSS, "35791394:07", false, INT_MAX},
    {"mmss result too large", TIME_AS_MMSS, "35791394:08", false, -1},
    {"mmss overflowing minutes", TIME_AS_MMSS, "99999999999:00", false, -1},
};

TEST(TimeToInt, EveryFormatCodeAndBadInput)
{
    for (const TimeToIntCase &c : timeToIntCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TimeToInt(c.format, c.text, c.allowTrailing), c.expected);
    }
}

TEST(TimeToInt, ReadsBackWhatIntToTimeWrites)
{
    const std::int32_t times[] = {0, 59, 60, 3599, 3600, 25530, 86399, 97200, 108000};
    for (std::int32_t t : times) {
        SCOPED_TRACE(t);
        EXPECT_EQ(TimeToInt(TIME_AS_HHMMSS, IntToTime(TIME_AS_HHMMSS, t), false), t);
        EXPECT_EQ(TimeToInt(TIME_AS_MMSS, IntToTime(TIME_AS_MMSS, t), false), t);
        // HHMM is round-tripped only for whole minutes: IntToTime then writes a seconds field, and
        // TimeToInt refuses a non-zero seconds field for HHMM.
        if (t % 60 == 0) {
            EXPECT_EQ(TimeToInt(TIME_AS_HHMM, IntToTime(TIME_AS_HHMM, t), false), t);
        }
    }
}

TEST(TimeToInt, FormatsWithoutATextFormAreAProgramError)
{
    // These formats have a written form in IntToTime, but TimeToInt accepts none of them, and each
    // must raise its own box.
    for (int format : {TIME_AS_SECONDS, TIME_AS_SIGNED_MMSS, TIME_AS_SIGNED_HHMM, DATE_AS_YYYYMMDD}) {
        SCOPED_TRACE(format);
        MessageRecorder recorder;
        EXPECT_THROW(TimeToInt(format, "7:05", false), ProgramAborted);
        ASSERT_EQ(recorder.boxes().size(), 1u);
        EXPECT_EQ(recorder.boxes()[0].caption, "Program Error in TimeToInt");
    }
}

TEST(IntToDate, WritesYearMonthDay)
{
    struct Case {
        const char *name;
        std::int32_t date;
        const char *expected;
    };
    // IntToDate only splits yyyymmdd into fields and pads the year to four digits (7050102 gives
    // "0705/01/02"). It does not check that the day fits the month.
    const Case cases[] = {
        {"ordinary", 20080616, "2008/06/16"},
        {"first of year", 19000101, "1900/01/01"},
        {"impossible day kept", 20080231, "2008/02/31"},
        {"small year padded", 7050102, "0705/01/02"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntToDate(DATE_AS_YYYYMMDD, c.date), c.expected);
    }
}

TEST(DateToInt, ChecksRangesAndTrailingText)
{
    struct Case {
        const char *name;
        const char *text;
        bool allowTrailing;
        std::int32_t expected;
    };
    // The ranges accepted are year 1900 to 3000, month 1 to 12 and day 1 to 31, with no
    // day-in-month check. Only '/' separates fields, all three fields are required, and trailing
    // text is accepted only when allowTrailing is set.
    const Case cases[] = {
        {"ordinary", "2008/06/16", false, 20080616},
        {"day not checked against month", "2008/02/31", false, 20080231},
        {"without leading zeros", "2008/6/1", false, 20080601},
        {"first year", "1900/01/01", false, 19000101},
        {"last year", "3000/12/31", false, 30001231},
        {"year too early", "1899/01/01", false, -1},
        {"year too late", "3001/01/01", false, -1},
        {"month 0", "2008/00/10", false, -1},
        {"month 13", "2008/13/10", false, -1},
        {"day 0", "2008/06/00", false, -1},
        {"day 32", "2008/06/32", false, -1},
        {"trailing refused", "2008/06/16, week 25, Mon", false, -1},
        {"trailing allowed", "2008/06/16, week 25, Mon", true, 20080616},
        {"two numbers", "2008/06", true, -1},
        {"other separator", "2008-06-16", true, -1},
        {"empty", "", true, -1},
        {"overflowing year", "99999999999/01/01", true, -1},
        {"overflowing day", "2008/01/99999999999", true, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DateToInt(DATE_AS_YYYYMMDD, c.text, c.allowTrailing), c.expected);
    }
}

TEST(DateToInt, ReadsBackWhatIntToDateWrites)
{
    for (std::int32_t date : {19000101, 20080616, 20241231, 30001231}) {
        SCOPED_TRACE(date);
        EXPECT_EQ(DateToInt(DATE_AS_YYYYMMDD, IntToDate(DATE_AS_YYYYMMDD, date), false), date);
    }
}

TEST(DateTexts, AnotherFormatIsAProgramError)
{
    MessageRecorder recorder;
    EXPECT_THROW(IntToDate(TIME_AS_HHMMSS, 20080616), ProgramAborted);
    EXPECT_THROW(DateToInt(TIME_AS_HHMMSS, "2008/06/16", false), ProgramAborted);
    ASSERT_EQ(recorder.boxes().size(), 2u);
    EXPECT_EQ(recorder.boxes()[0].caption, "Program Error in IntToDate");
    // The box text must name the failed expression; a substring search keeps the check independent
    // of the rest of the message.
    EXPECT_NE(recorder.boxes()[0].text.find("expression Format == DATE_AS_YYYYMMDD"), std::string::npos);
    EXPECT_EQ(recorder.boxes()[1].caption, "Program Error in DateToInt");
}

} // namespace
