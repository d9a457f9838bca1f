/*
 * Runs a script to completion in one of two ways chosen at compile time, and reports the outcome
 * through a bool and an error text. On Windows, QProcess starts the script with each argument
 * decoded to text by DecodeText. Elsewhere, posix_spawn starts it with the argument bytes
 * unchanged. Both give the child the null device as standard input, block until it ends, and
 * report a failed start, an abnormal end or a nonzero exit status in the same error texts.
 */
#include "platform/ScriptRun.h"

#ifdef _WIN32

#include "platform/TextCodec.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

// A Windows command line is text, not bytes: each argument is read as the
// program's texts are.
bool RunScript(const std::filesystem::path &script, const std::vector<std::string> &arguments, std::string &error)
{
    QStringList list;
    for (const std::string &argument : arguments)
        list.append(DecodeText(argument));
    QProcess process;
    process.setProgram(QString::fromStdWString(script.wstring()));
    process.setArguments(list);
    // A script that reads its input gets end of file at once rather than waiting for input.
    process.setStandardInputFile(QProcess::nullDevice());
    // The script's output and errors go straight to this program's own channels.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    // -1 means no time limit, both for starting and for finishing.
    if (!process.waitForStarted(-1)) {
        error = "cannot be started: " + process.errorString().toStdString();
        return false;
    }
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit) {
        error = "crashed";
        return false;
    }
    if (process.exitCode() != 0) {
        error = "ended with exit status " + std::to_string(process.exitCode());
        return false;
    }
    return true;
}

#else

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>

extern char **environ;

// Started directly rather than through QProcess, which hands its arguments
// over as UTF-8 text: a byte that is not UTF-8 would reach the script as
// another byte.
bool RunScript(const std::filesystem::path &script, const std::vector<std::string> &arguments, std::string &error)
{
    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    // argv[0] is the script path itself, as the program was named.
    words.push_back(script.native());
    words.insert(words.end(), arguments.begin(), arguments.end());
    // argv points into the strings of words, which stay unchanged until posix_spawn returns; a
    // null pointer ends the list.
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 0 of the child is opened on /dev/null before the script runs.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = 0;
    // posix_spawn rather than posix_spawnp, so script is taken as a path and is not looked up on
    // PATH. It returns an error number rather than setting errno, and the child gets our
    // environment.
    const int started = posix_spawn(&child, script.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        error = "cannot be started: " + std::generic_category().message(started);
        return false;
    }
    int status = 0;
    // The wait is repeated when a signal interrupts it, so the child's status is not lost.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            error = "cannot be waited for: " + std::generic_category().message(errno);
            return false;
        }
    }
    // An end other than a normal exit, such as a kill by a signal, is reported as crashed.
    if (!WIFEXITED(status)) {
        error = "crashed";
        return false;
    }
    if (WEXITSTATUS(status) != 0) {
        error = "ended with exit status " + std::to_string(WEXITSTATUS(status));
        return false;
    }
    return true;
}

#endif
