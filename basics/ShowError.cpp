// Message boxes, assertion and checked allocation: everything ends in the
// installed MessageSink and, for program errors, in the abort hook.
#include "basics/ShowError.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Until the program installs its box, messages go to standard error; a tool
// or test without a sink still sees them.
class StderrSink : public MessageSink {
public:
    int Show(const MessageBoxRequest &box) override
    {
        std::fprintf(stderr, "%s: %s\n", box.caption.c_str(), box.text.c_str());
        return DefaultAnswer(box.flags);
    }
};

StderrSink stderrSink;
MessageSink *currentSink = &stderrSink;

void DefaultAbort(const std::string &, const std::string &)
{
    std::abort();
}

AbortHook currentAbortHook = DefaultAbort;

const char *const levelPrefix[] = {
    "Program Error in ",
    "Environment Error in ",
    "Configuration Error in ",
    "Processing Error in ",
    "",
};

[[noreturn]] void AbortProgram(const MessageBoxRequest &box)
{
    currentAbortHook(box.caption, box.text);
    std::abort(); // a hook that returns must not let the program go on
}

// Cuts a text to at most limit bytes without splitting a UTF-8 sequence.
void CutText(std::string &text, std::size_t limit)
{
    if (text.size() <= limit)
        return;
    std::size_t end = limit;
    // Step back over continuation bytes only when they follow a lead byte,
    // so that single-byte texts (Windows-1252) are cut exactly at the limit.
    std::size_t back = end;
    while (back > 0 && end - back < 3 && (static_cast<unsigned char>(text[back]) & 0xC0) == 0x80)
        --back;
    if (back < end && (static_cast<unsigned char>(text[back]) & 0xC0) == 0xC0)
        end = back;
    text.resize(end);
}

std::string FormatText(const char *format, va_list args)
{
    va_list measure;
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, format ? format : "", measure);
    va_end(measure);
    if (length <= 0)
        return std::string();
    // Whole text first, then the cut, so that the cut can respect characters.
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format ? format : "", args);
    CutText(text, MAX_MESSAGE_LENGTH);
    return text;
}

int ShowBox(MessageBoxRequest &box)
{
    CutText(box.caption, MAX_CAPTION_LENGTH);
    return currentSink->Show(box);
}

int ShowErrorV(int level, int flags, const char *where, const char *format, va_list args)
{
    if (level < PROGRAM_ERROR || level > PLAIN_MESSAGE)
        level = PROGRAM_ERROR;
    MessageBoxRequest box;
    box.level = level;
    box.flags = flags;
    box.caption = std::string(levelPrefix[level]) + (where ? where : "");
    box.text = FormatText(format, args);
    int answer = ShowBox(box);
    if (level == PROGRAM_ERROR)
        AbortProgram(box);
    return answer;
}

[[noreturn]] void OutOfMemory(const char *where, const char *format, ...) __attribute__((format(printf, 2, 3)));

void OutOfMemory(const char *where, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    MessageBoxRequest box;
    box.level = ENVIRONMENT_ERROR;
    box.flags = BOX_ICONEXCLAMATION | BOX_OK;
    box.caption = std::string(levelPrefix[ENVIRONMENT_ERROR]) + (where ? where : "");
    box.text = FormatText(format, args);
    va_end(args);
    ShowBox(box);
    AbortProgram(box);
}

} // namespace

int DefaultAnswer(int flags)
{
    int buttons[3] = {ANSWER_OK, 0, 0};
    switch (flags & BOX_BUTTONMASK) {
    case BOX_OKCANCEL:
        buttons[1] = ANSWER_CANCEL;
        break;
    case BOX_YESNOCANCEL:
        buttons[0] = ANSWER_YES;
        buttons[1] = ANSWER_NO;
        buttons[2] = ANSWER_CANCEL;
        break;
    case BOX_YESNO:
        buttons[0] = ANSWER_YES;
        buttons[1] = ANSWER_NO;
        break;
    default:
        break;
    }
    int index = (flags & BOX_DEFBUTTONMASK) == BOX_DEFBUTTON2 ? 1 : (flags & BOX_DEFBUTTONMASK) == BOX_DEFBUTTON3 ? 2 : 0;
    return buttons[index] ? buttons[index] : buttons[0];
}

MessageSink *SetMessageSink(MessageSink *sink)
{
    MessageSink *previous = currentSink == &stderrSink ? nullptr : currentSink;
    currentSink = sink ? sink : &stderrSink;
    return previous;
}

AbortHook SetAbortHook(AbortHook hook)
{
    AbortHook previous = currentAbortHook;
    currentAbortHook = hook ? hook : DefaultAbort;
    return previous;
}

int ShowError(int level, int flags, const char *where, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int answer;
    try {
        answer = ShowErrorV(level, flags, where, format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return answer;
}

int AskUser(int flags, const char *caption, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    MessageBoxRequest box;
    box.level = PLAIN_MESSAGE;
    box.question = true;
    box.flags = flags;
    box.caption = caption ? caption : "";
    box.text = FormatText(format, args);
    va_end(args);
    return ShowBox(box);
}

void ReportEscapedException(const char *what)
{
    ShowError(PLAIN_MESSAGE, BOX_OK | BOX_ICONERROR, "Quelbar", "%s", what ? what : "Unknown exception");
}

void AssertCheck(bool condition, const char *expression, const char *where, const char *file, int line)
{
    if (condition)
        return;
    ShowError(PROGRAM_ERROR, BOX_ICONEXCLAMATION | BOX_OK, where, "Assert failed at %s(%d), expression %s",
              file ? file : "", line, expression ? expression : "");
    std::abort(); // not reached: ShowError aborts after a program error
}

void *SafeCalloc(std::size_t count, std::size_t size, const char *where, const char *file, int line)
{
    if (count == 0 || size == 0)
        return nullptr;
    // An impossible size is out of memory too, without asking the allocator.
    void *memory = count <= SIZE_MAX / size ? std::calloc(count, size) : nullptr;
    if (!memory)
        OutOfMemory(where, "Out of memory at %s(%d) trying to allocate %zu objects of size %zu", file ? file : "",
                    line, count, size);
    return memory;
}

char *SafeStrdup(const char *text, const char *where, const char *file, int line)
{
    QUELBAR_ASSERT(text != nullptr, where);
    std::size_t length = std::strlen(text);
    char *copy = static_cast<char *>(std::malloc(length + 1));
    if (!copy)
        OutOfMemory(where, "Out of memory at %s(%d) trying to strdup \"%s\"", file ? file : "", line, text);
    std::memcpy(copy, text, length + 1);
    return copy;
}
