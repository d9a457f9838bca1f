/*
 * Routes message boxes in tests. During static initialisation, a strict sink that fails the
 * running test on any box is installed, along with an abort hook that throws ProgramAborted. A
 * MessageRecorder takes the sink's place and records each box, answering from a queue of scripted
 * answers. Its destructor puts the earlier sink back.
 */
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

namespace testing_support {

namespace {

[[noreturn]] void ThrowProgramAborted(const std::string &caption, const std::string &text)
{
    throw ProgramAborted(caption, text);
}

// Installed before main: a box that no test expected fails the running test.
class StrictSink : public MessageSink {
public:
    int Show(const MessageBoxRequest &box) override
    {
        ADD_FAILURE() << "unexpected message box \"" << box.caption << "\": " << box.text;
        return DefaultAnswer(box.flags);
    }
};

StrictSink strictSink;

// The lambda runs during static initialisation, so both hooks are in place before main.
const bool strictInstalled = [] {
    SetMessageSink(&strictSink);
    SetAbortHook(ThrowProgramAborted);
    return true;
}();

} // namespace

ProgramAborted::ProgramAborted(const std::string &caption_, const std::string &text_)
    : std::runtime_error("program aborted: " + caption_ + ": " + text_), caption(caption_), text(text_)
{
}

MessageRecorder::MessageRecorder() : previous_(SetMessageSink(this))
{
    (void)strictInstalled;
    // Sets the throwing hook again, so an abort throws while the recorder is in use.
    SetAbortHook(ThrowProgramAborted);
}

MessageRecorder::~MessageRecorder()
{
    SetMessageSink(previous_);
}

void MessageRecorder::Script(std::initializer_list<int> answers)
{
    // Appends to the queue, so successive calls add to any answers left unused.
    answers_.insert(answers_.end(), answers.begin(), answers.end());
}

int MessageRecorder::Show(const MessageBoxRequest &box)
{
    boxes_.push_back(box);
    // Once the script is used up, each box gets its default button.
    if (answers_.empty())
        return DefaultAnswer(box.flags);
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

} // namespace testing_support
