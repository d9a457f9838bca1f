/*
 * Checks the parsing behind the settings dialog's edit fields and the punctuality-class editor.
 * The Read functions turn typed text into an optional value, which is empty whenever any part of
 * the input is invalid. PunctualityClassEdit keeps the bounds as texts. SetBound, Insert, Delete
 * and Sort change them, Checked reports the status line and which buttons are enabled, and
 * Accepted gives numbers only while every bound parses and the bounds strictly rise.
 */
#include "app/SettingsEdits.h"
#include "basics/Settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The relative limit is typed as a percent and stored as a fraction (2.5 becomes 0.025, 150
// becomes 1.5). Blanks around a value are allowed, and a bad value in either field rejects both.
TEST(SettingsEdits, ErrorLimitsAcceptOnlyPlainNonNegativeNumbers)
{
    struct Case {
        const char *relative, *absolute;
        bool valid;
        float fraction;
        int metres;
    } cases[] = {
        {"2.5", "30", true, 0.025f, 30},
        {"2.5  ", " 30\t", true, 0.025f, 30},
        {"150", "0", true, 1.5f, 0},        // no upper limit
        {"0", "0", true, 0.0f, 0},
        {".5", "7", true, 0.005f, 7},
        {"2.5%", "30", false, 0, 0},
        {"2,5", "30", false, 0, 0},         // the C locale's point only
        {"-1", "30", false, 0, 0},
        {"", "30", false, 0, 0},
        {"inf", "30", false, 0, 0},
        {"nan", "30", false, 0, 0},
        {"1e99", "30", false, 0, 0},        // beyond a float
        {"2.5", "-1", false, 0, 0},
        {"2.5", "30m", false, 0, 0},
        {"2.5", "3.5", false, 0, 0},
        {"2.5", "99999999999", false, 0, 0},
        {"2.5", "", false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.relative) + " / " + c.absolute);
        const auto edit = ReadErrorLimits(c.relative, c.absolute);
        ASSERT_EQ(edit.has_value(), c.valid);
        if (c.valid) {
            EXPECT_FLOAT_EQ(edit->relativeFraction, c.fraction);
            EXPECT_EQ(edit->absoluteMetres, c.metres);
        }
    }
    // Shown again as typed.
    EXPECT_EQ(RelativeErrorText(ReadErrorLimits("2.5", "0")->relativeFraction), "2.5");
    EXPECT_EQ(RelativeErrorText(0.05f), "5.0");
}

TEST(SettingsEdits, StopDurationFontAndWindowSizeBounds)
{
    EXPECT_EQ(ReadNonNegativeWholeNumber("0"), 0);
    EXPECT_EQ(ReadNonNegativeWholeNumber(" 12 "), 12);
    EXPECT_FALSE(ReadNonNegativeWholeNumber("30s"));
    EXPECT_FALSE(ReadNonNegativeWholeNumber("-5"));

    struct FontCase {
        const char *text;
        std::optional<int> size;
    } fonts[] = {{"5", std::nullopt}, {"6", 6}, {"20", 20}, {"21", std::nullopt}, {"ten", std::nullopt},
                 {"", std::nullopt}};
    // Font sizes from 6 to 20 are accepted; 5, 21 and non-numbers are not.
    for (const FontCase &c : fonts)
        EXPECT_EQ(ReadGraphFontSize(c.text), c.size) << c.text;

    // The window must be at least 500 wide and 400 high.
    EXPECT_FALSE(ReadGraphWindowSize("499", "400"));
    EXPECT_FALSE(ReadGraphWindowSize("500", "399"));
    EXPECT_FALSE(ReadGraphWindowSize("wide", "400"));
    const auto size = ReadGraphWindowSize("500", "400");
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 500);
    EXPECT_EQ(size->height, 400);
    EXPECT_TRUE(ReadGraphWindowSize("5000", "4000")); // no upper limits
}

const std::vector<std::int32_t> defaultClasses = {-360, -240, -120, 0, 120, 240, 360};

TEST(SettingsEdits, ClassEditorChecksOrderAndValues)
{
    // Seven rising bounds: OK is enabled, sorting is not needed, Delete is enabled because more
    // than two bounds remain, and the status is empty.
    PunctualityClassEdit edit(defaultClasses);
    auto check = edit.Checked();
    EXPECT_TRUE(check.okEnabled);
    EXPECT_FALSE(check.sortEnabled);
    EXPECT_TRUE(check.deleteEnabled);
    EXPECT_EQ(check.status, "");
    EXPECT_EQ(edit.Accepted(), defaultClasses);

    // 100 over -120 (class 2): class 3 (0) is the first bound not above its predecessor.
    edit.SetBound(2, "100");
    check = edit.Checked();
    EXPECT_FALSE(check.okEnabled);
    EXPECT_TRUE(check.sortEnabled);
    EXPECT_EQ(check.status, "Bad sorting order at class 3");
    EXPECT_FALSE(edit.Accepted());
    ASSERT_TRUE(edit.Sort());
    EXPECT_EQ(edit.Accepted(), (std::vector<std::int32_t>{-360, -240, 0, 100, 120, 240, 360}));

    // An equal pair stays out of order after sorting.
    edit.SetBound(1, "0");
    ASSERT_TRUE(edit.Sort());
    check = edit.Checked();
    EXPECT_FALSE(check.okEnabled);
    EXPECT_EQ(check.status, "Bad sorting order at class 2");

    // The first bound must lie above -9999.
    PunctualityClassEdit low({-9999, 0});
    EXPECT_EQ(low.Checked().status, "Bad sorting order at class 0");
    EXPECT_TRUE(PunctualityClassEdit({-9998, 0}).Checked().okEnabled);
}

TEST(SettingsEdits, ClassEditorInsertDeleteAndBadValues)
{
    // With two bounds, Delete is disabled and Delete(0) returns false.
    PunctualityClassEdit edit({-60, 60});
    EXPECT_FALSE(edit.Checked().deleteEnabled);
    EXPECT_FALSE(edit.Delete(0)); // two bounds always remain

    // Insert places an empty text at the given index, and an empty text is reported as a bad
    // value.
    edit.Insert(1);
    EXPECT_EQ(edit.Bounds(), (std::vector<std::string>{"-60", "", "60"}));
    auto check = edit.Checked();
    EXPECT_EQ(check.status, "Bad value for class 1");
    EXPECT_FALSE(check.okEnabled);
    EXPECT_FALSE(check.sortEnabled); // sorting needs numbers
    EXPECT_FALSE(edit.Sort());
    EXPECT_TRUE(check.deleteEnabled);

    edit.SetBound(1, "0");
    EXPECT_EQ(edit.Accepted(), (std::vector<std::int32_t>{-60, 0, 60}));
    ASSERT_TRUE(edit.Delete(0));
    EXPECT_EQ(edit.Accepted(), (std::vector<std::int32_t>{0, 60}));

    // A letter O in place of a zero makes the value invalid again.
    edit.SetBound(1, "6O"); // a letter O
    EXPECT_EQ(edit.Checked().status, "Bad value for class 1");
}

} // namespace
