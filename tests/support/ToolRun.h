// Running one of the built tools (dbdump, make-sample-company) from a test.
// The programs lie in the directory that QUELBAR_TOOLS_DIR names; ctest sets
// it, and tests that run a tool skip without it.
#pragma once

#include "support/TempDir.h"

#include <string>

namespace testing_support {

struct ToolRun {
    int status = -1; // exit status; -1 when the tool did not run or did not exit
    std::string out, err;
};

// Runs tool with arguments (quoted for the shell by the caller); its
// standard output and error go through files in dir.
ToolRun RunTool(const TempDir &dir, const std::string &tool, const std::string &arguments);

} // namespace testing_support
