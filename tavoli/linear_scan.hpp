// Every tavoli edition scored in constant time per rotation, after one pass
// over each half: the same best score and best rotation as turning the halves
// and rescanning them, without turning anything.
//
// A half that only turns is a cycle: after r turns toward its first slot it
// shows the cycle from value r on, after r turns toward its last slot the
// cycle from value (m - r) mod m on. So every run and every tally of an
// arrangement is a run or a tally of one window of m values of the cycle.
#pragma once

#include "model.hpp"
#include "program_table.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tavoli {

// The longest half any edition holds, from the largest counts of the table
// of programs: an odd count's second half, as tavoli_j holds it, takes the
// extra value (1019 - 509 = 510 values). Every count an edition takes fits,
// so raising a largest count in the table makes these arrays grow with it.
inline constexpr std::size_t longest_half = [] {
    std::size_t longest = 0;
    for (const catalog::Program& row : catalog::programs)
        if (row.task == catalog::Task::tavoli) longest = std::max<std::size_t>(longest, static_cast<std::size_t>(row.largest - row.largest / 2));
    return longest;
}();

// A half of m values (1 to longest_half) read as a cycle. Window w is the m
// values from value w on, wrapping from the last value to the first. A
// window's runs are the cycle's runs into its last value and from its first,
// since no run of the cycle is longer than m.
class Cycle {
public:
    explicit Cycle(std::span<const std::int16_t> values) : values_(values)
    {
        const std::size_t m = values.size();
        rising_to_[0] = 1;
        for (std::size_t j = 1; j < m; ++j) {
            const bool rises = values[j - 1] < values[j];
            rising_to_[j] = static_cast<std::int16_t>(rises ? rising_to_[j - 1] + 1 : 1);
            rises_ += rises;
            falls_ += values[j - 1] > values[j];
        }
        falling_from_[m - 1] = 1;
        for (std::size_t j = m - 1; j-- > 0;)
            falling_from_[j] = static_cast<std::int16_t>(values[j] > values[j + 1] ? falling_from_[j + 1] + 1 : 1);

        // The pair that wraps, from the last value to the first, carries on
        // the runs that reach an end: a run rising into value j all the way
        // from value 0 goes on with the run rising into value m - 1, and a run
        // falling from value j all the way to value m - 1 goes on with the run
        // falling from value 0. A strict run never closes the whole cycle (it
        // would come back to the value it started from), so the run it goes
        // on with is not itself carried on, and no run is longer than m.
        const bool wrap_rises = values[m - 1] < values[0];
        const bool wrap_falls = values[m - 1] > values[0];
        rises_ += wrap_rises;
        falls_ += wrap_falls;
        if (wrap_rises)
            for (std::size_t j = 0; static_cast<std::size_t>(rising_to_[j]) == j + 1; ++j)
                rising_to_[j] = static_cast<std::int16_t>(rising_to_[j] + rising_to_[m - 1]);
        if (wrap_falls)
            for (std::size_t j = m - 1; static_cast<std::size_t>(falling_from_[j]) == m - j; --j)
                falling_from_[j] = static_cast<std::int16_t>(falling_from_[j] + falling_from_[0]);
    }

    std::size_t size() const { return values_.size(); }

    // The window a half shows after r < m turns toward its last slot.
    std::size_t turned_toward_last(std::size_t r) const { return r == 0 ? 0 : size() - r; }

    std::int16_t first(std::size_t w) const { return values_[w]; }
    std::int16_t last(std::size_t w) const { return values_[(w == 0 ? size() : w) - 1]; }

    // The run that rises into the window's last value, and the run that falls
    // from its first value.
    std::int16_t rising_into(std::size_t w) const { return rising_to_[(w == 0 ? size() : w) - 1]; }
    std::int16_t falling_from(std::size_t w) const { return falling_from_[w]; }

    // The rising and falling pairs inside the window: every pair of the cycle
    // but the one that wraps from the window's last value to its first.
    int rises_in(std::size_t w) const { return rises_ - (last(w) < first(w)); }
    int falls_in(std::size_t w) const { return falls_ - (last(w) > first(w)); }

private:
    std::span<const std::int16_t> values_;
    std::array<std::int16_t, longest_half> rising_to_;     // the run of the cycle rising into value j
    std::array<std::int16_t, longest_half> falling_from_;  // the run of the cycle falling from value j
    int rises_ = 0;
    int falls_ = 0;
};

namespace linear_detail {

// Scan 1 or scan 3 of the rotation-scan family on window w: the run rising
// into the window's last value and then one step past its first value (against
// slot 0, or across the middle seam), which the run reaches only when it
// covers the whole window. Counting tallies, every rising pair and the step.
inline int rising_scan(const Cycle& half, std::size_t w, bool step_rises, bool tallies)
{
    if (tallies) return 1 + half.rises_in(w) + step_rises;
    const int run = half.rising_into(w);
    return run + (static_cast<std::size_t>(run) == half.size() && step_rises);
}

// Scan 2 or scan 4 on window w: the run falling from its first value, or
// 1 plus every falling pair.
inline int falling_scan(const Cycle& half, std::size_t w, bool tallies)
{
    return tallies ? 1 + half.falls_in(w) : half.falling_from(w);
}

// The family's second half for an odd n = 2h + 1 after r = 1 to h - 1 steps.
// With T[0] to T[h-1] the input's values at positions h+2 to n, positions
// h+1 to n then hold
//     T[h-r], T[0] (r + 1 times), T[1], ..., T[h-1-r].
// Why: each step moves a[p] up to a[p+1] only for p = n-1 down to h+2, puts
// the old a[n] at h+1 and never writes h+2. So T[0] stays at h+2 and is
// copied one place further up at every step, the old a[h+1] is lost, and the
// rest of T moves up past the copies while its last value drops into h+1.
// Two equal neighbours break a strict run, and with r >= 1 there are at
// least two copies of T[0]: scan 2 stops after its first pair, and scan 3 is
// the run rising into T[h-1-r] inside T[0..h-1-r], which never reaches the
// middle seam. The tallies are the pairs of T[0..h-1-r], the pair T[h-r],
// T[0], and scan 3's pair across the seam.
class SteppedTail {
public:
    explicit SteppedTail(std::span<const std::int16_t> t) : t_(t)
    {
        for (std::size_t j = 0; j < t.size(); ++j) {
            const bool rises = j > 0 && t[j - 1] < t[j];
            const bool falls = j > 0 && t[j - 1] > t[j];
            rising_to_[j] = static_cast<std::int16_t>(rises ? rising_to_[j - 1] + 1 : 1);
            rises_to_[j] = static_cast<std::int16_t>((j > 0 ? rises_to_[j - 1] : 0) + rises);
            falls_to_[j] = static_cast<std::int16_t>((j > 0 ? falls_to_[j - 1] : 0) + falls);
        }
    }

    // Scan 2 after r steps.
    int falling_scan(std::size_t r, bool tallies) const
    {
        const int head_falls = head(r) > t_[0];
        return 1 + head_falls + (tallies ? falls_to_[tail_end(r)] : 0);
    }

    // Scan 3 after r steps; `before_seam` is the value at position h.
    int rising_scan(std::size_t r, std::int16_t before_seam, bool tallies) const
    {
        if (!tallies) return rising_to_[tail_end(r)];
        const int head_rises = head(r) < t_[0];
        return 1 + rises_to_[tail_end(r)] + head_rises + (head(r) > before_seam);
    }

private:
    std::int16_t head(std::size_t r) const { return t_[t_.size() - r]; }  // at position h+1
    std::size_t tail_end(std::size_t r) const { return t_.size() - 1 - r; }  // T[h-1-r] is at position n

    std::span<const std::int16_t> t_;
    std::array<std::int16_t, longest_half> rising_to_;  // the run rising into T[j]
    std::array<std::int16_t, longest_half> rises_to_;   // rising pairs in T[0..j]
    std::array<std::int16_t, longest_half> falls_to_;   // falling pairs in T[0..j]
};

// Halves turning apart, the first toward its first slot and the second toward
// its last, each scored by the larger seam score of the runs confined to the halves; the
// arrangement after r turns is offered as rotation r + first_rot.
inline Best larger_seam_scores(const Cycle& first, const Cycle& second, std::int16_t turns, std::int16_t first_rot)
{
    Best result;
    for (std::int16_t rot = 0; rot < turns; ++rot) {
        const auto r = static_cast<std::size_t>(rot);
        const std::size_t s = second.turned_toward_last(r);
        const int end_score = first.falling_from(r) + second.rising_into(s);
        const int mid_score = first.rising_into(r) + second.falling_from(s);
        result.offer(static_cast<std::int16_t>(end_score > mid_score ? end_score : mid_score),
                     static_cast<std::int16_t>(rot + first_rot));
    }
    return result;
}

}  // namespace linear_detail

// tavoli_c to tavoli_i and tavoli_k. `a` holds slot 0 and positions 1 to n;
// slot 0 is taken to hold 0, as scan 1's last step finds it. Tallies for
// tavoli_i.
inline Best linear_rotation_scan(std::span<const std::int16_t> a, std::int16_t n, bool tallies)
{
    const std::int16_t h = half_size(n);
    if (h <= 0) return {};
    const auto half = static_cast<std::size_t>(h);
    const bool odd = n % 2 != 0;
    const Cycle first(a.subspan(1, half));
    // For an odd n the second half is a cycle only at rotation 0, where the
    // window of its h + 1 values is the half as read.
    const Cycle second(a.subspan(half + 1, static_cast<std::size_t>(n) - half));
    const linear_detail::SteppedTail tail(odd ? a.subspan(half + 2, half) : std::span<const std::int16_t>{});

    Best result;
    for (std::int16_t rot = 0; rot < h; ++rot) {
        const auto r = static_cast<std::size_t>(rot);
        const int rise_mid = linear_detail::rising_scan(first, r, first.first(r) > 0, tallies);
        const int fall_end = linear_detail::falling_scan(first, r, tallies);
        int fall_mid = 0;
        int rise_end = 0;
        if (odd && rot > 0) {
            fall_mid = tail.falling_scan(r, tallies);
            rise_end = tail.rising_scan(r, first.last(r), tallies);
        } else {
            const std::size_t s = second.turned_toward_last(r);
            fall_mid = linear_detail::falling_scan(second, s, tallies);
            rise_end = linear_detail::rising_scan(second, s, second.first(s) > first.last(r), tallies);
        }
        result.offer(static_cast<std::int16_t>(rise_mid + fall_mid), rot);
        result.offer(static_cast<std::int16_t>(fall_end + rise_end), rot);
    }
    return result;
}

// tavoli_a: both halves, positions 1 to h and h+1 to 2h, turn toward their
// first slot before every scoring, so rotations 1 to h - 1 are scored; one
// pass keeps the best end seam score, the other the best middle seam score,
// and a tie between the passes goes to the middle seam's pass.
inline Best linear_two_passes(std::span<const std::int16_t> a, std::int16_t n)
{
    const std::int16_t h = half_size(n);
    if (h < 2) return {};
    const auto half = static_cast<std::size_t>(h);
    const Cycle first(a.subspan(1, half));
    const Cycle second(a.subspan(half + 1, half));
    Best end_pass;
    Best mid_pass;
    for (std::int16_t rot = 1; rot < h; ++rot) {
        const auto r = static_cast<std::size_t>(rot);
        end_pass.offer(static_cast<std::int16_t>(first.falling_from(r) + second.rising_into(r)), rot);
        mid_pass.offer(static_cast<std::int16_t>(first.rising_into(r) + second.falling_from(r)), rot);
    }
    return end_pass.best > mid_pass.best ? end_pass : mid_pass;
}

// tavoli_b: x and y hold the halves in slots 1 to h (slot 0 unused). The
// result's best_rot is its step counter k, from 1; 0 when nothing is scored.
inline Best linear_split_halves(std::span<const std::int16_t> x, std::span<const std::int16_t> y)
{
    if (x.size() < 2) return {};
    const std::size_t half = x.size() - 1;
    const Cycle first(x.subspan(1, half));
    const Cycle second(y.subspan(1, half));
    return linear_detail::larger_seam_scores(first, second, static_cast<std::int16_t>(half), 1);
}

// tavoli_j: positions 1 to h and h+1 to n, the second half of h + 1 values for
// an odd n, each turning whole.
inline Best linear_whole_halves(std::span<const std::int16_t> a, std::int16_t n)
{
    const std::int16_t h = half_size(n);
    if (h <= 0) return {};
    const auto half = static_cast<std::size_t>(h);
    const Cycle first(a.subspan(1, half));
    const Cycle second(a.subspan(half + 1, static_cast<std::size_t>(n) - half));
    return linear_detail::larger_seam_scores(first, second, h, 0);
}

}  // namespace tavoli
