/*
 * Tests the message helpers: ShowError builds a caption from the error level and a location,
 * formats printf-style text, cuts caption and text to MAX_CAPTION_LENGTH and MAX_MESSAGE_LENGTH
 * without splitting a UTF-8 character, and aborts only for program errors. AskUser, DefaultAnswer,
 * AssertCheck with QUELBAR_ASSERT, SafeCalloc and SafeStrdup are checked as well. Most tests
 * install a MessageRecorder, which captures each box request instead of showing it, hands out
 * scripted answers, and surfaces an abort as a ProgramAborted exception the tests catch; recorders
 * nest, each putting back the sink it replaced.
 */
#include "basics/ShowError.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using testing_support::MessageRecorder;
using testing_support::ProgramAborted;

namespace {

// One row per level: the level passed in, the level the recorder should see, the expected caption,
// and whether the call aborts.
struct LevelCase {
    const char *name;
    int level;
    int recordedLevel;
    const char *caption;
    bool aborts;
};

// Levels outside the known range, 7 and -1, are treated as program errors with the Program Error
// caption and an abort; PLAIN_MESSAGE gets no prefix, only the location.
const LevelCase levelCases[] = {
    {"program", PROGRAM_ERROR, PROGRAM_ERROR, "Program Error in TFormMain::FormShow", true},
    {"environment", ENVIRONMENT_ERROR, ENVIRONMENT_ERROR, "Environment Error in TFormMain::FormShow", false},
    {"configuration", CONFIGURATION_ERROR, CONFIGURATION_ERROR, "Configuration Error in TFormMain::FormShow", false},
    {"processing", PROCESSING_ERROR, PROCESSING_ERROR, "Processing Error in TFormMain::FormShow", false},
    {"plain", PLAIN_MESSAGE, PLAIN_MESSAGE, "TFormMain::FormShow", false},
    {"above range", 7, PROGRAM_ERROR, "Program Error in TFormMain::FormShow", true},
    {"below range", -1, PROGRAM_ERROR, "Program Error in TFormMain::FormShow", true},
};

TEST(ShowError, LevelsGiveCaptionPrefixAndAbortOnlyForProgramErrors)
{
    for (const LevelCase &c : levelCases) {
        SCOPED_TRACE(c.name);
        MessageRecorder recorder;
        // The scripted Cancel is what non-aborting levels return; an aborting call throws before
        // answer is assigned.
        recorder.Script({ANSWER_CANCEL});
        int answer = 0;
        bool aborted = false;
        try {
            answer = ShowError(c.level, BOX_ICONEXCLAMATION | BOX_OKCANCEL, "TFormMain::FormShow", "%d trips in %s", 12,
                               "day 3");
        } catch (const ProgramAborted &abort) {
            // The abort carries the same caption and formatted text that were shown in the box.
            aborted = true;
            EXPECT_EQ(abort.caption, c.caption);
            EXPECT_EQ(abort.text, "12 trips in day 3");
        }
        EXPECT_EQ(aborted, c.aborts);
        if (!c.aborts) {
            EXPECT_EQ(answer, ANSWER_CANCEL);
        }
        // The box is recorded even when the call aborts, so it is shown before the abort.
        ASSERT_EQ(recorder.boxes().size(), 1u);
        const MessageBoxRequest &box = recorder.boxes()[0];
        EXPECT_EQ(box.level, c.recordedLevel);
        // question is false for ShowError boxes, set only for AskUser.
        EXPECT_FALSE(box.question);
        EXPECT_EQ(box.flags, BOX_ICONEXCLAMATION | BOX_OKCANCEL);
        EXPECT_EQ(box.caption, c.caption);
        EXPECT_EQ(box.text, "12 trips in day 3");
    }
}

// The outside text goes in through "%s", so directives inside it, %n included, are shown as
// written rather than expanded.
TEST(ShowError, OutsideTextAsArgumentIsShownLiterally)
{
    MessageRecorder recorder;
    ShowError(PROCESSING_ERROR, BOX_ICONEXCLAMATION | BOX_OK, "qdb_load", "%s", "db_open: file %s%n%d not found");
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].text, "db_open: file %s%n%d not found");
}

TEST(ShowError, CaptionAndTextAreCutAtTheirLongestLengths)
{
    struct Case {
        const char *name;
        std::size_t whereLength;
        std::size_t textLength;
        std::size_t captionExpected;
        std::size_t textExpected;
    };
    // The prefix counts toward the caption limit: "Processing Error in " is 20 bytes, so the short
    // case gives a caption of 20 + 10 = 30.
    const std::size_t prefix = std::strlen("Processing Error in ");
    // The limits are inclusive; one byte over on either part is cut back to the limit, and far
    // over ends at the same lengths.
    const Case cases[] = {
        {"short", 10, 10, prefix + 10, 10},
        {"exactly at the limits", MAX_CAPTION_LENGTH - prefix, MAX_MESSAGE_LENGTH, MAX_CAPTION_LENGTH, MAX_MESSAGE_LENGTH},
        {"one over", MAX_CAPTION_LENGTH - prefix + 1, MAX_MESSAGE_LENGTH + 1, MAX_CAPTION_LENGTH, MAX_MESSAGE_LENGTH},
        {"far over", 5000, 50000, MAX_CAPTION_LENGTH, MAX_MESSAGE_LENGTH},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder recorder;
        std::string where(c.whereLength, 'w');
        std::string text(c.textLength, 't');
        ShowError(PROCESSING_ERROR, BOX_OK, where.c_str(), "%s", text.c_str());
        ASSERT_EQ(recorder.boxes().size(), 1u);
        EXPECT_EQ(recorder.boxes()[0].caption.size(), c.captionExpected);
        EXPECT_EQ(recorder.boxes()[0].text, std::string(c.textExpected, 't'));
    }
}

TEST(ShowError, CutNeverSplitsAUtf8Character)
{
    MessageRecorder recorder;
    // "é" is two bytes; the limit falls between them.
    std::string text(MAX_MESSAGE_LENGTH - 1, 'x');
    // The two-byte character's second byte would land past the limit, so the whole character is
    // dropped, leaving MAX_MESSAGE_LENGTH - 1 bytes.
    text += "\xC3\xA9";
    ShowError(PLAIN_MESSAGE, BOX_OK, "where", "%s", text.c_str());
    EXPECT_EQ(recorder.boxes()[0].text, std::string(MAX_MESSAGE_LENGTH - 1, 'x'));
}

// Each AskUser call takes the next scripted answer; the third call, with none left, gets the
// default of a Yes/No box with BOX_DEFBUTTON2, which is No.
TEST(AskUser, HasNoPrefixNeverAbortsAndReturnsTheScriptedAnswers)
{
    MessageRecorder recorder;
    recorder.Script({ANSWER_NO, ANSWER_YES});
    EXPECT_EQ(AskUser(BOX_ICONQUESTION | BOX_YESNOCANCEL, "Are you sure", "Exit %s?", "Quelbar"), ANSWER_NO);
    EXPECT_EQ(AskUser(BOX_ICONQUESTION | BOX_YESNO, "Route differs", "Skip trip %d?", 4), ANSWER_YES);
    // Script used up: the default button answers.
    EXPECT_EQ(AskUser(BOX_ICONQUESTION | BOX_YESNO | BOX_DEFBUTTON2, "Again", "%s", "text"), ANSWER_NO);
    ASSERT_EQ(recorder.boxes().size(), 3u);
    const MessageBoxRequest &first = recorder.boxes()[0];
    // AskUser boxes are marked as questions at plain level and keep their caption as given, with
    // no prefix.
    EXPECT_TRUE(first.question);
    EXPECT_EQ(first.level, PLAIN_MESSAGE);
    EXPECT_EQ(first.caption, "Are you sure");
    EXPECT_EQ(first.text, "Exit Quelbar?");
    EXPECT_EQ(first.flags, BOX_ICONQUESTION | BOX_YESNOCANCEL);
    EXPECT_EQ(recorder.boxes()[1].text, "Skip trip 4?");
    // Zero unused answers shows both scripted answers were consumed.
    EXPECT_EQ(recorder.unusedAnswers(), 0u);
}

TEST(DefaultAnswer, IsTheDefaultButtonOfTheBox)
{
    struct Case {
        const char *name;
        int flags;
        int expected;
    };
    // The first button is the default unless a DEFBUTTON flag picks one the box has; a flag naming
    // a missing button falls back to the first, as Yes/No with BOX_DEFBUTTON3 gives Yes.
    const Case cases[] = {
        {"ok", BOX_OK, ANSWER_OK},
        {"ok with icon", BOX_ICONEXCLAMATION | BOX_OK, ANSWER_OK},
        {"ok cancel", BOX_OKCANCEL, ANSWER_OK},
        {"ok cancel second", BOX_OKCANCEL | BOX_DEFBUTTON2, ANSWER_CANCEL},
        {"yes no", BOX_YESNO, ANSWER_YES},
        {"yes no second", BOX_YESNO | BOX_DEFBUTTON2, ANSWER_NO},
        {"yes no third is missing", BOX_YESNO | BOX_DEFBUTTON3, ANSWER_YES},
        {"yes no cancel third", BOX_YESNOCANCEL | BOX_DEFBUTTON3, ANSWER_CANCEL},
        {"ok second is missing", BOX_OK | BOX_DEFBUTTON2, ANSWER_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DefaultAnswer(c.flags), c.expected);
    }
}

TEST(AssertCheck, ATrueConditionShowsNothing)
{
    MessageRecorder recorder;
    AssertCheck(true, "x > 0", "where", "file.cpp", 1);
    // The macro form with a true condition also shows nothing.
    QUELBAR_ASSERT(1 + 1 == 2, "where");
    EXPECT_TRUE(recorder.boxes().empty());
}

TEST(AssertCheck, AFalseConditionShowsAProgramErrorAndAborts)
{
    MessageRecorder recorder;
    // A failed check shows a Program Error captioned with the location and naming file, line and
    // expression, then aborts.
    EXPECT_THROW(AssertCheck(false, "x > 0", "TFormDevtab::FormShow", "Devtab.cpp", 123), ProgramAborted);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    const MessageBoxRequest &box = recorder.boxes()[0];
    EXPECT_EQ(box.level, PROGRAM_ERROR);
    EXPECT_EQ(box.flags, BOX_ICONEXCLAMATION | BOX_OK);
    EXPECT_EQ(box.caption, "Program Error in TFormDevtab::FormShow");
    EXPECT_EQ(box.text, "Assert failed at Devtab.cpp(123), expression x > 0");
}

TEST(AssertCheck, MacroFillsInExpressionFileAndLine)
{
    MessageRecorder recorder;
    // __LINE__ + 1 is the line of the macro call below, which the macro must report together with
    // the caller's file and the condition text as written.
    int line = __LINE__ + 1;
    EXPECT_THROW(QUELBAR_ASSERT(BadSwitch, "IntToTime"), ProgramAborted);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_EQ(recorder.boxes()[0].text,
              std::string("Assert failed at ") + __FILE__ + "(" + std::to_string(line) + "), expression BadSwitch");
}

TEST(SafeCalloc, GivesZeroFilledMemory)
{
    MessageRecorder recorder;
    auto *values = static_cast<std::int32_t *>(SafeCalloc(100, sizeof(std::int32_t), "where", "file.cpp", 1));
    ASSERT_NE(values, nullptr);
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(values[i], 0);
    std::free(values);
    EXPECT_TRUE(recorder.boxes().empty());
}

TEST(SafeCalloc, ZeroBytesReturnWithoutAMessage)
{
    MessageRecorder recorder;
    // A zero count or zero size gives null with no message, so a null result alone does not mean
    // out of memory.
    EXPECT_EQ(SafeCalloc(0, 4, "where", "file.cpp", 1), nullptr);
    EXPECT_EQ(SafeCalloc(4, 0, "where", "file.cpp", 1), nullptr);
    EXPECT_TRUE(recorder.boxes().empty());
}

TEST(SafeCalloc, AnImpossibleSizeIsAnEnvironmentErrorAndAborts)
{
    MessageRecorder recorder;
    // SIZE_MAX / 2 objects of 4 bytes exceed what size_t can hold, so the request cannot be met;
    // it shows an environment error and aborts, unlike environment errors passed to ShowError,
    // which return.
    const std::size_t count = SIZE_MAX / 2;
    EXPECT_THROW(SafeCalloc(count, 4, "PuncDevClasses", "Globals.cpp", 77), ProgramAborted);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    const MessageBoxRequest &box = recorder.boxes()[0];
    EXPECT_EQ(box.level, ENVIRONMENT_ERROR);
    EXPECT_EQ(box.caption, "Environment Error in PuncDevClasses");
    EXPECT_EQ(box.text, "Out of memory at Globals.cpp(77) trying to allocate " + std::to_string(count) +
                            " objects of size 4");
}

TEST(SafeStrdup, CopiesTheText)
{
    MessageRecorder recorder;
    char *copy = SafeStrdup("-360|-240", "where", "file.cpp", 1);
    EXPECT_STREQ(copy, "-360|-240");
    std::free(copy);
    // An empty source copies to an empty, non-null string, as EXPECT_STREQ against "" requires.
    copy = SafeStrdup("", "where", "file.cpp", 1);
    EXPECT_STREQ(copy, "");
    std::free(copy);
    EXPECT_TRUE(recorder.boxes().empty());
}

// The inner recorder takes messages while it lives; once it is destroyed they reach the outer one
// again, which sees only "two".
TEST(MessageRecorder, PutsBackTheSinkItReplaced)
{
    MessageRecorder outer;
    {
        MessageRecorder inner;
        ShowError(PLAIN_MESSAGE, BOX_OK, "inner", "one");
        EXPECT_EQ(inner.boxes().size(), 1u);
    }
    ShowError(PLAIN_MESSAGE, BOX_OK, "outer", "two");
    ASSERT_EQ(outer.boxes().size(), 1u);
    EXPECT_EQ(outer.boxes()[0].caption, "outer");
}

} // namespace
