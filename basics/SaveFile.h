// Writing a whole file so that it is either replaced completely or left as it
// was: the bytes go to a new temporary file of a unique name in the same
// directory ("<file>.<unique number>.tmp"), which takes the old file's
// permission bits and is then renamed over the target. A failure on the way
// (no such directory, a full disk, a file-size limit, no permission) removes
// the temporary file and says why.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// True when file now holds bytes; otherwise false with the system's reason in
// error, and the file (if any) as it was.
bool SaveFileReplacing(const std::filesystem::path &file, std::string_view bytes, std::string &error);
// The same for bytes made piece by piece: produce hands each piece in turn to
// write, which returns false when it could not be written, and returns false
// then (or when it fails itself), which ends the save as a failure. A file
// far larger than memory is written without ever being one text.
using SavePieces = std::function<bool(const std::function<bool(std::string_view)> &write)>;
bool SaveFileWriting(const std::filesystem::path &file, const SavePieces &produce, std::string &error);
