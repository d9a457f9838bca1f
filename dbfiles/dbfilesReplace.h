// Replacing a file through a temporary file. The new bytes go to a new file
// beside the target whose name no file has yet (it is created exclusively),
// which is renamed over the target once every byte is written and the file
// closed. Every writer of the program's files saves this way: a failed save
// leaves the old file as it was and no temporary file behind, and a save never
// replaces a file other than its target (a user's "<file>.tmp" stays).
//
// The name is the caller's temporary name with a unique number before its
// extension: "T______12_______3_2008_251.qdb.tmp" gives
// "T______12_______3_2008_251.qdb.1f3a9c07.tmp".
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

class Db_temporary_file {
public:
    Db_temporary_file() = default;
    Db_temporary_file(const Db_temporary_file &) = delete;
    Db_temporary_file &operator=(const Db_temporary_file &) = delete;
    // Closes and removes the file unless it replaced its target.
    ~Db_temporary_file();

    // Creates the file for writing (binary), named after tempname, beside
    // which it lies. When target exists, the new file takes its permission
    // bits, so that the replaced file keeps them. 0 or the system error
    // number; name() is the name last tried.
    int create(const char *tempname, const char *target);
    std::FILE *stream() const { return stream_; }
    const std::string &name() const { return name_; }
    // Writes out what is buffered and closes the file: 0 or the system error
    // number (a full disk or a file-size limit often shows only here).
    int close();
    // Renames the closed file over target: 0 or the system error number.
    int replace(const char *target);
    // The file was put in place by other means: it is no longer removed.
    void release() { created_ = false; }

private:
    int create_named(const char *tempname, const char *target);

    std::FILE *stream_ = nullptr;
    std::string name_;
    bool created_ = false;
    unsigned permissions_ = 0; // the target's, when it has any
    bool keep_permissions_ = false;
};

// True when name (without directory) is a name that create() gives for a
// temporary name called tempname (without directory): what a save cut short
// by the end of the program may leave.
bool db_is_temporary_name(std::string_view name, std::string_view tempname);
