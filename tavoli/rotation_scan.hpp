// The rotation scan of tavoli_c to tavoli_i and tavoli_k: score the input
// arrangement and the h - 1 arrangements after it, each by four scans that
// start at a seam, and turn the halves between scorings.
//
// Three quirks are the family's behaviour and stay as they are:
// - scan 1 ends with a step that compares position 1 with slot 0;
// - scan 3 takes one pair across the middle seam, position h+1 against h;
// - for an odd count the rotation step loses the value at position h+1 and
//   leaves one value of the second half standing twice.
#pragma once

#include "falling_length.hpp"
#include "model.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

namespace tavoli {

// How a scan counts: the run that begins at the seam (stopping at the first
// pair that breaks it), or, in tavoli_i, every pair of its range that holds.
enum class Counting { unbroken_run, tallies };

// Scans 1 and 3 visit i from `from` down to `to` and count a[i+1] > a[i]:
// the unbroken run is the values a[from+1], a[from], ... falling one after
// the other; the tally is 1 plus every pair of the range that rises.
template <Counting counting>
std::int16_t rising_scan(std::span<const std::int16_t> a, int from, int to)
{
    if constexpr (counting == Counting::unbroken_run) {
        return static_cast<std::int16_t>(falling_length<-1>(&a[from + 1], from - to + 2));
    } else {
        std::int16_t tally = 1;
        for (int i = to; i <= from; ++i) tally += a[i + 1] > a[i];  // a tally does not depend on the order of visits
        return tally;
    }
}

// Scans 2 and 4 visit i from `from` up to `to` and count a[i-1] > a[i]: the
// unbroken run is the values a[from-1], a[from], ... falling one after the
// other; the tally is 1 plus every pair of the range that falls.
template <Counting counting>
std::int16_t falling_scan(std::span<const std::int16_t> a, int from, int to)
{
    if constexpr (counting == Counting::unbroken_run) {
        return static_cast<std::int16_t>(falling_length<+1>(&a[from - 1], to - from + 2));
    } else {
        std::int16_t tally = 1;
        for (int i = from; i <= to; ++i) tally += a[i - 1] > a[i];
        return tally;
    }
}

// The first half turns one place toward position 1 and the second half one
// place toward position n, by exactly these moves:
//   t1 = a[1]; t2 = a[n];
//   for i = 1 to h - 1: a[i] = a[i+1], then a[n-i+1] = a[n-i];
//   a[h] = t1; a[h+1] = t2.
// The first moves touch only positions 1 to h and the second only h+1 to n, so
// each series is one block move. For an odd n the block of the second half
// starts at h+2, so the value at h+1 is lost and the one at h+2 stays twice.
inline void rotation_step(std::span<std::int16_t> a, std::int16_t n)
{
    const int h = half_size(n);
    const std::int16_t t1 = a[1];
    const std::int16_t t2 = a[n];
    std::copy(a.begin() + 2, a.begin() + h + 1, a.begin() + 1);                   // a[1..h-1] = a[2..h]
    std::copy_backward(a.begin() + n - h + 1, a.begin() + n, a.begin() + n + 1);  // a[n-h+2..n] = a[n-h+1..n-1]
    a[h] = t1;
    a[h + 1] = t2;
}

// `a` holds slot 0 and positions 1 to n. The arrangement is turned in place,
// h times in all: for an even n that brings it back to the input order, for
// an odd n it has lost values by then.
template <Counting counting>
Best rotation_scan(std::span<std::int16_t> a, std::int16_t n)
{
    const std::int16_t h = half_size(n);
    Best result;
    for (std::int16_t rot = 0; h > rot; ++rot) {
        const std::int16_t rise_mid = rising_scan<counting>(a, h - 1, 0);  // its last step meets slot 0
        const std::int16_t fall_mid = falling_scan<counting>(a, h + 2, n);
        result.offer(static_cast<std::int16_t>(rise_mid + fall_mid), rot);
        const std::int16_t rise_end = rising_scan<counting>(a, n - 1, h);  // its last pair crosses the middle seam
        const std::int16_t fall_end = falling_scan<counting>(a, 2, h);
        result.offer(static_cast<std::int16_t>(fall_end + rise_end), rot);
        rotation_step(a, n);
    }
    return result;
}

}  // namespace tavoli
