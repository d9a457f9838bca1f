/*
 * Builds the lines of the directory list from the file system. NormalDirectory brings any given
 * path to one absolute, normalised form, and DirectoryLines starts from it: it walks the path from
 * the root down, giving one open line per step, then reads the directory's own entries once for
 * its subdirectories. StartDirectory gives the first directory from the working directory. Nothing
 * is kept between calls, so each call shows the file system as it is at that moment.
 */
#include "app/DirectoryList.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

fs::path NormalDirectory(const fs::path &directory)
{
    std::error_code error;
    // A relative path is joined to the working directory; when that fails the path is used as
    // given, so it may stay relative.
    fs::path absolute = fs::absolute(directory, error);
    if (error)
        absolute = directory;
    // Normalising is purely textual and never touches the disk, so symbolic links are not
    // resolved: "/a/./b/../c" becomes "/a/c".
    absolute = absolute.lexically_normal();
    // "/a/b/" keeps an empty last component: drop it, but keep "/" itself.
    if (!absolute.has_filename() && absolute.has_parent_path() && absolute != absolute.root_path())
        absolute = absolute.parent_path();
    return absolute;
}

std::vector<DirectoryLine> DirectoryLines(const fs::path &directory)
{
    const fs::path current = NormalDirectory(directory);
    std::vector<DirectoryLine> lines;

    fs::path walked = current.root_path();
    lines.push_back({walked, walked.string(), 0, true, walked == current});
    int depth = 0;
    // For "/usr/local" this adds "usr" at depth 1 and "local" at depth 2 after the root line, and
    // only the last of these is marked current.
    for (const fs::path &component : current.relative_path()) {
        walked /= component;
        depth++;
        lines.push_back({walked, component.string(), depth, true, walked == current});
    }

    std::vector<DirectoryLine> below;
    std::error_code error;
    fs::directory_iterator it(current, fs::directory_options::skip_permission_denied, error);
    // A failure to open the directory, or a read error later, ends the loop: no subdirectories, or
    // those found so far.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        // is_directory follows symbolic links, so a link to a directory is listed; an entry whose
        // type cannot be read is skipped.
        if (!it->is_directory(typeError))
            continue;
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        below.push_back({current / name, name, depth + 1, false, false});
    }
    // Names are compared as bytes, so "Zeta" sorts before "alpha".
    std::sort(below.begin(), below.end(),
              [](const DirectoryLine &a, const DirectoryLine &b) { return a.name < b.name; });
    lines.insert(lines.end(), below.begin(), below.end());
    return lines;
}

fs::path StartDirectory()
{
    std::error_code error;
    fs::path working = fs::current_path(error);
    if (error || working.empty())
        return fs::path("/");
    return NormalDirectory(working);
}
