// Removing what a run left in its directory, whatever it left: a tree
// thousands of levels deep, directories without permissions, links (removed,
// never followed). A bounded number of descriptors, however deep the tree.
#pragma once

#include <filesystem>

namespace editions {

// Removes the directory and everything in it; false when something stays.
bool remove_tree(const std::filesystem::path& directory);

// Removes everything in the directory and gives it back its owner's
// permissions, so it can take the next run; false when something stays.
bool empty_tree(const std::filesystem::path& directory);

}  // namespace editions
