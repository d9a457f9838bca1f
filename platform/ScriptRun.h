// Runs a script of the user's (the trip-source script) and waits for it: the
// program itself, never a shell, with every argument passed whole, so that a
// blank or a shell character in a value stays part of that value. Each
// argument reaches the script as the bytes given, so that a path names the
// same file for the script as for the program whatever its encoding; the
// caller turns texts into the encoding the script should read. Standard
// input is closed; what the script writes is passed on to ours.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// True when script ran and ended normally with exit status 0. Otherwise
// false with why in error ("cannot be started: ...", "ended with exit status
// 3", "crashed").
bool RunScript(const std::filesystem::path &script, const std::vector<std::string> &arguments, std::string &error);
