// The directories runs happen in: made fresh, and removed with whatever a run
// left in them: a tree thousands of levels deep, directories without
// permissions, links (removed, never followed). A bounded number of
// descriptors, however deep the tree.
#pragma once

#include <filesystem>
#include <string>

namespace editions {

// Removes the directory and everything in it; false when something stays.
bool remove_tree(const std::filesystem::path& directory);

// Removes everything in the directory and gives it back its owner's
// permissions, so it can take the next run; false when something stays.
bool empty_tree(const std::filesystem::path& directory);

// A new directory PREFIX-XXXXXX under `parent`, only its owner's; throws
// Failure naming `parent` when it cannot be made.
std::filesystem::path make_directory_in(const std::filesystem::path& parent, const std::string& prefix);

// A directory made under `parent`, removed with everything in it when this goes.
class OwnedDirectory {
public:
    OwnedDirectory(const std::filesystem::path& parent, const std::string& prefix) : path_(make_directory_in(parent, prefix)) {}
    ~OwnedDirectory() { remove_tree(path_); }
    OwnedDirectory(const OwnedDirectory&) = delete;
    OwnedDirectory& operator=(const OwnedDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace editions
