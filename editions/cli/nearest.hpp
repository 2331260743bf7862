// The word a slip of the keyboard most likely meant, for "did you mean ...?".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace editions {

// How many single-character insertions, deletions and substitutions turn `a` into `b`.
std::size_t edit_distance(const std::string& a, const std::string& b);

// "; did you mean X?" for the candidate nearest to `word` (one it begins counts as one edit away), when it
// is near enough to be a slip: at most a third of the word's length away, and at least 2; else nothing.
std::string suggestion(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace editions
