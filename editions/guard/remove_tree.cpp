#include "guard/remove_tree.hpp"

#include "common/bytes.hpp"
#include "common/failure.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace editions {

namespace {

// One directory open at a time: a descent opens the child and closes the
// parent, and the way back up opens "..". Each directory is given its owner's
// permissions before it is opened, so one that the program locked is emptied too.
int open_child(int parent, const char* name)
{
    fchmodat(parent, name, S_IRWXU, 0);
    return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The first entry that is neither "." nor "..", or an empty name.
std::string first_entry(int directory)
{
    const int copy = fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return {};
    DIR* listing = fdopendir(copy);
    if (listing == nullptr) {
        close(copy);
        return {};
    }
    rewinddir(listing);  // the copy shares the position of every listing before it
    std::string name;
    while (const dirent* entry = readdir(listing)) {
        const std::string_view candidate = entry->d_name;
        if (candidate != "." && candidate != "..") {
            name = candidate;
            break;
        }
    }
    closedir(listing);
    return name;
}

// Empties the directory open as `top` (the descriptor is the function's), one
// directory open at a time; true when the top is left empty.
bool clear(int top)
{
    int current = top;
    std::vector<std::string> path;  // the names from the top down to the current directory
    bool emptied = false;
    while (current >= 0) {
        const std::string name = first_entry(current);
        if (!name.empty()) {
            if (unlinkat(current, name.c_str(), 0) == 0) continue;
            if (unlinkat(current, name.c_str(), AT_REMOVEDIR) == 0) continue;
            const int child = open_child(current, name.c_str());
            if (child < 0) break;  // neither removable nor a directory to empty: give up
            close(current);
            current = child;
            path.push_back(name);
            continue;
        }
        if (path.empty()) {
            emptied = true;
            break;
        }
        const int up = openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(current);
        current = up;
        if (current < 0 || unlinkat(current, path.back().c_str(), AT_REMOVEDIR) != 0) break;
        path.pop_back();
    }
    if (current >= 0) close(current);
    return emptied;
}

// The directory's parent, open, or -1.
int open_parent(const std::filesystem::path& directory)
{
    const std::filesystem::path parent = directory.parent_path().empty() ? "." : directory.parent_path();
    return open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Unlinks every entry of the directory in one listing, unless one is a
// directory or cannot be removed: true when all of them went. A run's
// directory holds its input and answer files alone, and its program and all
// it started have ended, so the listing is the whole of it.
bool unlink_listed(int directory)
{
    const int copy = fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    DIR* listing = fdopendir(copy);
    if (listing == nullptr) {
        close(copy);
        return false;
    }
    bool all_gone = true;
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (entry->d_type == DT_DIR || unlinkat(directory, entry->d_name, 0) != 0) all_gone = false;
    }
    closedir(listing);
    return all_gone;
}

}  // namespace

bool remove_tree(const std::filesystem::path& directory)
{
    const int top_parent = open_parent(directory);
    if (top_parent < 0) return false;
    clear(open_child(top_parent, directory.filename().c_str()));
    const bool removed = unlinkat(top_parent, directory.filename().c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
    close(top_parent);
    return removed;
}

bool empty_tree(const std::filesystem::path& directory)
{
    const int top_parent = open_parent(directory);
    if (top_parent < 0) return false;
    const int top = open_child(top_parent, directory.filename().c_str());
    const bool emptied = top >= 0 && unlink_listed(top) ? close(top) == 0 : clear(top);
    close(top_parent);
    return emptied;
}

std::filesystem::path make_directory_in(const std::filesystem::path& parent, const std::string& prefix)
{
    std::string pattern = (parent / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw Failure("cannot make a scratch directory in " + visible_name(parent.string()) + ": " + std::strerror(errno));
    return pattern;
}

}  // namespace editions
