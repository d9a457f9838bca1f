// Message boxes in tests: a sink that records every box and answers from a
// script, and the exception that stands in for the program's abort.
//
// Every test program starts with a strict sink installed: a box that no test
// expected fails the running test, and a program abort throws ProgramAborted
// instead of ending the process. A test that expects boxes creates a
// MessageRecorder; it records and answers until it goes out of scope.
#pragma once

#include "basics/ShowError.h"

#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

// Thrown where the program would abort (a program error, an assertion, out of
// memory); carries the last box's caption and text.
class ProgramAborted : public std::runtime_error {
public:
    ProgramAborted(const std::string &caption, const std::string &text);
    std::string caption;
    std::string text;
};

class MessageRecorder : public MessageSink {
public:
    MessageRecorder();  // installs itself and the throwing abort hook
    ~MessageRecorder() override; // puts back the sink it replaced
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    // Answers for the next boxes, in order (ANSWER_*); once they are used up
    // every box is answered with its default button.
    void Script(std::initializer_list<int> answers);

    const std::vector<MessageBoxRequest> &boxes() const { return boxes_; }
    // Unused scripted answers (a test usually expects none left).
    std::size_t unusedAnswers() const { return answers_.size(); }
    void clear() { boxes_.clear(); answers_.clear(); }

    int Show(const MessageBoxRequest &box) override;

private:
    MessageSink *previous_;
    std::deque<int> answers_;
    std::vector<MessageBoxRequest> boxes_;
};

} // namespace testing_support
