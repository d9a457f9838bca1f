// Writing a whole file so that it is either replaced completely or left as it
// was: the bytes go to a new temporary file of a unique name in the same
// directory ("<file>.<unique number>.tmp"), which takes the old file's
// permission bits and is then renamed over the target. A failure on the way
// (no such directory, a full disk, a file-size limit, no permission) removes
// the temporary file and says why.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// True when file now holds bytes; otherwise false with the system's reason in
// error, and the file (if any) as it was.
bool SaveFileReplacing(const std::filesystem::path &file, std::string_view bytes, std::string &error);
