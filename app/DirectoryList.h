// What the directory list of the main window shows, without widgets: the
// directory with every directory above it as open folders, and below it its
// subdirectories, which the user opens to move down. The list is read
// synchronously from the file system each time the directory changes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// One line of the directory list.
struct DirectoryLine {
    std::filesystem::path path; // the directory the line stands for, absolute
    std::string name;           // its last component as stored (bytes); "/" for the root
    int indent = 0;             // depth below the root, 0 for the root
    bool open = false;          // the directory itself or one above it
    bool current = false;       // the directory itself
};

// The directory in the form the list holds it: absolute, without "." and ".."
// steps and without a trailing separator. Symbolic links are kept as named.
std::filesystem::path NormalDirectory(const std::filesystem::path &directory);

// The lines for directory: the root, each directory down to directory itself
// (open), then its subdirectories sorted by name (hidden ones, whose names
// begin with ".", left out). A directory that cannot be read lists no
// subdirectories.
std::vector<DirectoryLine> DirectoryLines(const std::filesystem::path &directory);

// Where the list starts: the working directory ("/" when it cannot be told).
std::filesystem::path StartDirectory();
