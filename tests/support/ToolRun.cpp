/*
 * Runs a built tool through the shell, sending its standard output and error to files in the
 * caller's directory, then reads both files back and turns the wait status into an exit code.
 */
#include "support/ToolRun.h"

#include <sys/wait.h>

#include <cstdlib>

namespace testing_support {

ToolRun RunTool(const TempDir &dir, const std::string &tool, const std::string &arguments)
{
    ToolRun run;
    const char *tools = std::getenv("QUELBAR_TOOLS_DIR");
    // Without the variable the tool is not run: status stays -1 and both texts stay empty.
    if (tools == nullptr)
        return run;
    // The tool's path and both output files are single-quoted here, but arguments go in unchanged,
    // so the caller must quote them. A second run in the same dir overwrites out.txt and err.txt.
    const std::string command = "'" + std::string(tools) + "/" + tool + "' " + arguments + " >'" +
                                (dir / "out.txt").string() + "' 2>'" + (dir / "err.txt").string() + "'";
    const int status = std::system(command.c_str());
    // std::system returns a wait status. Only a normal exit gives its code; a tool ended by a
    // signal reports -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFileBytes(dir / "out.txt");
    run.err = ReadFileBytes(dir / "err.txt");
    return run;
}

} // namespace testing_support
