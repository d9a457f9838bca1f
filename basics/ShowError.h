// The program's one way of telling the user something: error and notice
// boxes with a severity level, the question box, the assertion that stops
// the program and allocation that stops it when memory runs out.
//
// Every box goes through one installable MessageSink: the program installs a
// QMessageBox sink (platform/), tests a recording sink with scripted answers.
// After a program error the program ends through the abort hook; tests turn
// that into an exception so that the test process never aborts.
//
// Formats are printf formats checked by the compiler. Text from outside the
// program (a db message, a path, a name) is only ever an argument, never the
// format: ShowError(PROCESSING_ERROR, flags, where, "%s", dbMessage).
#pragma once

#include <cstddef>
#include <string>

// Levels of ShowError; values outside PROGRAM_ERROR .. PLAIN_MESSAGE count
// as PROGRAM_ERROR.
constexpr int PROGRAM_ERROR = 0;       // the program is aborted after the box
constexpr int ENVIRONMENT_ERROR = 1;
constexpr int CONFIGURATION_ERROR = 2;
constexpr int PROCESSING_ERROR = 3;
constexpr int PLAIN_MESSAGE = 4;       // no caption prefix

// Buttons, icon and default button of a box, combined with "|" (the values of
// the Windows message-box flags, so that stored habits carry over).
constexpr int BOX_OK = 0x0;
constexpr int BOX_OKCANCEL = 0x1;
constexpr int BOX_YESNOCANCEL = 0x3;
constexpr int BOX_YESNO = 0x4;
constexpr int BOX_BUTTONMASK = 0xF;
constexpr int BOX_ICONERROR = 0x10;
constexpr int BOX_ICONQUESTION = 0x20;
constexpr int BOX_ICONEXCLAMATION = 0x30;
constexpr int BOX_ICONINFORMATION = 0x40;
constexpr int BOX_ICONMASK = 0xF0;
constexpr int BOX_DEFBUTTON2 = 0x100;
constexpr int BOX_DEFBUTTON3 = 0x200;
constexpr int BOX_DEFBUTTONMASK = 0xF00;

// The button pressed, as returned by ShowError and AskUser.
constexpr int ANSWER_OK = 1;
constexpr int ANSWER_CANCEL = 2;
constexpr int ANSWER_YES = 6;
constexpr int ANSWER_NO = 7;

// The button of a box that counts when nobody presses one: its default
// button (BOX_DEFBUTTON2/3, else the first).
int DefaultAnswer(int flags);

// Longest caption and text of a box in characters (bytes); longer ones are cut.
constexpr std::size_t MAX_CAPTION_LENGTH = 999;
constexpr std::size_t MAX_MESSAGE_LENGTH = 9999;

// Constant false conditions for AssertCheck: a branch that must never run.
constexpr bool BadSwitch = false;
constexpr bool CannotHappen = false;

// One box as handed to the sink: caption and text are already complete and cut.
struct MessageBoxRequest {
    int level = PLAIN_MESSAGE; // PROGRAM_ERROR .. PLAIN_MESSAGE; PLAIN_MESSAGE for a question
    bool question = false;     // true for AskUser
    int flags = BOX_OK;        // BOX_* values
    std::string caption;
    std::string text;
};

// Where boxes go. Show is modal and returns the button pressed (ANSWER_*).
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual int Show(const MessageBoxRequest &box) = 0;
};

// Installs the sink for every later box and returns the one it replaces.
// nullptr restores the built-in sink, which writes to standard error and
// answers with the box's default button.
MessageSink *SetMessageSink(MessageSink *sink);

// Called after a program error's box, and after an out-of-memory box, to end
// the program. The built-in hook calls std::abort; a hook that returns is
// followed by std::abort as well, so only a throwing hook (tests) comes back.
using AbortHook = void (*)(const std::string &caption, const std::string &text);
AbortHook SetAbortHook(AbortHook hook);

// Shows a box with the level's caption prefix followed by where (the
// reporting function, "TFormMap::ItemEnterCoordinatesClick") and the formatted
// text. Returns the button pressed; level PROGRAM_ERROR (or out of range)
// aborts the program after the box.
int ShowError(int level, int flags, const char *where, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

// The question box: caption as given, no prefix, never aborts.
int AskUser(int flags, const char *caption, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Shows an exception that escaped an event handler (caption "Quelbar", the
// exception's text, "Unknown exception" for null); the program goes on.
void ReportEscapedException(const char *what);

// Nothing when condition holds; otherwise a program error box
// "Assert failed at <file>(<line>), expression <expression>" and the abort.
void AssertCheck(bool condition, const char *expression, const char *where, const char *file, int line);

// AssertCheck with the expression text, file and line filled in.
#define QUELBAR_ASSERT(condition, where) AssertCheck((condition), #condition, (where), __FILE__, __LINE__)

// Zero-filled memory for count objects of size bytes, released with free().
// Out of memory: an environment error box and the abort. A request of 0
// bytes returns nullptr without a message.
void *SafeCalloc(std::size_t count, std::size_t size, const char *where, const char *file, int line);

// An owned copy of text (released with free()); out of memory as SafeCalloc.
char *SafeStrdup(const char *text, const char *where, const char *file, int line);
