/*
 * Writes a file through a temporary beside it. The bytes or pieces go to the temporary's stream,
 * which is then closed and put in place of the target. Each step runs only while every earlier one
 * gave 0, and the first nonzero code becomes the error text.
 */
#include "basics/SaveFile.h"

#include "dbfiles/dbfilesReplace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool SaveFileReplacing(const std::filesystem::path &file, std::string_view bytes, std::string &error)
{
    return SaveFileWriting(
        file, [bytes](const std::function<bool(std::string_view)> &write) { return write(bytes); }, error);
}

bool SaveFileWriting(const std::filesystem::path &file, const SavePieces &produce, std::string &error)
{
    std::filesystem::path tempname = file;
    tempname += ".tmp";
    Db_temporary_file temporary; // removed unless it replaced file
    int rc = temporary.create(tempname.string().c_str(), file.string().c_str());
    if (rc == 0) {
        int writeError = 0;
        const auto write = [&temporary, &writeError](std::string_view bytes) {
            // Cleared first so that a code left from an earlier call is not taken for this
            // write's, and a short write with errno still 0 counts as EIO.
            errno = 0;
            if (std::fwrite(bytes.data(), 1, bytes.size(), temporary.stream()) == bytes.size())
                return true;
            writeError = errno != 0 ? errno : EIO;
            return false;
        };
        if (!produce(write))
            rc = writeError != 0 ? writeError : EIO;
    }
    if (rc == 0)
        rc = temporary.close();
    if (rc == 0)
        rc = temporary.replace(file.string().c_str());
    if (rc != 0)
        error = std::strerror(rc);
    return rc == 0;
}
