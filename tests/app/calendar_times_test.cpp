// The departure-time popup's checks: which texts it takes and when OK is on.
#include "app/TimesEdit.h"

#include <gtest/gtest.h>

namespace {

TEST(DepartureTimeText, AcceptedAndRefused)
{
    struct Row {
        const char *text;
        std::int32_t seconds; // -1: refused
    };
    const Row rows[] = {
        {"07:05", 25500},
        {"7:5", 25500},
        {"00:00", 0},
        {"30:00", 108000},
        {"30:59", 111540}, // hours and minutes are checked apart
        {"23:59", 86340},
        {" 7:05", 25500},   // "%d" skips blanks before a number
        {"7: 05", 25500},
        {"+7:05", 25500},
        {"-0:05", 300},     // "%d" reads -0 as 0
        {"07:05 ", -1},     // anything after the minutes
        {"07:05x", -1},
        {"07:05:00", -1},
        {"7", -1},          // one field only
        {"7:", -1},
        {":05", -1},
        {"", -1},
        {"31:00", -1},
        {"12:60", -1},
        {"-1:00", -1},
        {"12:-1", -1},
        {"7 :05", -1},
        {"99999999999:00", -1}, // does not fit an int: refused, not wrapped
        {"12:99999999999", -1},
        {"ab:cd", -1},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ParseDepartureTime(row.text), row.seconds) << '"' << row.text << '"';
}

TEST(DepartureTimeText, OkOnlyForTwoValidTimesInOrder)
{
    struct Row {
        const char *name;
        const char *earliest, *latest;
        bool ok;
        std::int32_t editedEarliest, editedLatest; // after the change, from 3600 and 7200
    };
    const Row rows[] = {
        {"both valid", "06:00", "18:00", true, 21600, 64800},
        {"equal", "06:00", "6:0", true, 21600, 21600},
        {"whole window", "00:00", "30:00", true, 0, 108000},
        {"out of order", "18:00", "06:00", false, 64800, 21600},
        // Each valid value is kept at once, even while the other is invalid.
        {"latest invalid", "05:00", "31:00", false, 18000, 7200},
        {"earliest invalid", "12:60", "20:00", false, 3600, 72000},
        {"both invalid", "07:05 ", "", false, 3600, 7200},
        // A bound with seconds is shown as HH:MM:SS, which does not validate.
        {"shown with seconds", "06:30:15", "18:00", false, 3600, 64800},
    };
    for (const Row &row : rows) {
        TimesEdit edit{3600, 7200};
        EXPECT_EQ(edit.Change(row.earliest, row.latest), row.ok) << row.name;
        EXPECT_EQ(edit.EditedEarliest, row.editedEarliest) << row.name;
        EXPECT_EQ(edit.EditedLatest, row.editedLatest) << row.name;
    }
}

TEST(DepartureTimeText, InvalidTextKeepsTheLastValidValue)
{
    TimesEdit edit{0, 108000};
    EXPECT_TRUE(edit.Change("7:30", "30:00"));
    EXPECT_FALSE(edit.Change("7:3x", "30:00")); // typing on
    EXPECT_EQ(edit.EditedEarliest, 27000);
    EXPECT_TRUE(edit.Change("7:35", "30:00"));
    EXPECT_EQ(edit.EditedEarliest, 27300);
}

} // namespace
