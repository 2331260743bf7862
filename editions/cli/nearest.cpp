/*
 * Finds the candidate closest to a mistyped word with a one-row edit distance table, and returns
 * it as the tail of an error message, or an empty string when none is close enough.
 */
#include "cli/nearest.hpp"

#include <algorithm>

namespace editions {

std::size_t edit_distance(const std::string& a, const std::string& b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Keeps the previous row's value at j - 1, which the inner loop has already overwritten in
        // row.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string suggestion(const std::string& word, const std::vector<std::string>& candidates)
{
    const std::string* best = nullptr;
    // One above the limit because the test below is strict: a 12-letter word gives 5, so distance
    // 4 still passes. On a tie the earlier candidate stays.
    std::size_t best_distance = std::max<std::size_t>(2, word.size() / 3) + 1;
    for (const auto& candidate : candidates) {
        const std::size_t distance = candidate.rfind(word, 0) == 0 ? 1 : edit_distance(word, candidate);
        if (distance < best_distance) {
            best = &candidate;
            best_distance = distance;
        }
    }
    return best ? "; did you mean " + *best + "?" : "";
}

}  // namespace editions
