// The runs as tavoli_a, tavoli_b and tavoli_j count them, each confined to its
// half, and the turns of a half. A run starts at
// the slot next to its seam with length 1 and grows away from the seam while
// the next value is strictly smaller than the last one counted; equal
// neighbours break a run. Every half passed here holds at least one value.
#pragma once

#include "falling_length.hpp"
#include "model.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

namespace tavoli {

// Positions first to last of `a`; none when last is below first (a count
// below 1 makes first, h + 1, negative too).
inline std::span<std::int16_t> positions(std::span<std::int16_t> a, int first, int last)
{
    if (last < first) return {};
    return a.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1));
}

// The run that starts at the first slot of the half and falls toward its last:
// fall_end in the first half, fall_mid in the second.
inline std::int16_t falling_run(std::span<const std::int16_t> half)
{
    return static_cast<std::int16_t>(falling_length<+1>(half.data(), static_cast<int>(half.size())));
}

// The run that starts at the last slot of the half and falls toward its first,
// so that it rises into the seam after the half: rise_mid in the first half,
// rise_end in the second.
inline std::int16_t rising_run(std::span<const std::int16_t> half)
{
    return static_cast<std::int16_t>(falling_length<-1>(half.data() + half.size() - 1, static_cast<int>(half.size())));
}

// The value in the first slot moves to the last, every other one slot down.
inline void turn_toward_first(std::span<std::int16_t> half)
{
    std::rotate(half.begin(), half.begin() + 1, half.end());
}

// The value in the last slot moves to the first, every other one slot up.
inline void turn_toward_last(std::span<std::int16_t> half)
{
    std::rotate(half.begin(), half.end() - 1, half.end());
}

// The two seam scores of an arrangement cut into two halves: the end seam's
// (the first half falling from its first slot, the second rising into its
// last) and the middle seam's (the first half rising into its last slot, the
// second falling from its first).
struct SeamScores {
    std::int16_t end_score;
    std::int16_t mid_score;

    // The larger of the two; the middle seam's when they are equal.
    std::int16_t larger() const { return end_score > mid_score ? end_score : mid_score; }
};

inline SeamScores seam_scores(std::span<const std::int16_t> first_half, std::span<const std::int16_t> second_half)
{
    const std::int16_t fall_end = falling_run(first_half);
    const std::int16_t rise_mid = rising_run(first_half);
    const std::int16_t fall_mid = falling_run(second_half);
    const std::int16_t rise_end = rising_run(second_half);
    return {static_cast<std::int16_t>(fall_end + rise_end), static_cast<std::int16_t>(rise_mid + fall_mid)};
}

}  // namespace tavoli
