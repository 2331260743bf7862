// The shape every tavoli edition shares: a count n cut into two halves, and
// the best score found over a series of rotations.
#pragma once

#include <cstdint>

namespace tavoli {

// n / 2, truncated toward zero: 3 for 7, -1 for -3. The first half is
// positions 1 to h, the second h+1 to n.
constexpr std::int16_t half_size(std::int16_t n) { return static_cast<std::int16_t>(n / 2); }

// The best score so far and the rotation that first reached it.
struct Best {
    std::int16_t best = 0;
    std::int16_t best_rot = 0;

    // A later rotation replaces the best only with a strictly larger score, so
    // among equal scores the first rotation stays.
    constexpr void offer(std::int16_t score, std::int16_t rot)
    {
        if (score > best) {
            best = score;
            best_rot = rot;
        }
    }

    friend constexpr bool operator==(const Best&, const Best&) = default;
};

}  // namespace tavoli
