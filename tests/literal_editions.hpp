// Each tavoli edition written out the slow way, as the oracle of the linear
// scorers: arrays really turned one move at a time, and every run counted one
// pair at a time by the edition's own loop. Nothing here is shared with the
// code under test but the result pair.
#pragma once

#include "model.hpp"

#include <cstdint>
#include <vector>

namespace literal {

// Slot 0 and positions 1 to n; slot 0 holds 0.
using Slots = std::vector<std::int16_t>;

// The family's rotation step, move by move: for an odd n the value at h+1 is
// lost and the one at h+2 stays.
inline void family_rotation_step(Slots& a, std::int16_t n)
{
    const std::int16_t h = static_cast<std::int16_t>(n / 2);
    const std::int16_t t1 = a[1];
    const std::int16_t t2 = a[n];
    for (int i = 1; i <= h - 1; ++i) {
        a[i] = a[i + 1];
        a[n - i + 1] = a[n - i];
    }
    a[h] = t1;
    a[h + 1] = t2;
}

// tavoli_c to tavoli_i and tavoli_k: four scans per arrangement, each visiting
// its range while its run is unbroken (or, counting tallies, all of it).
inline tavoli::Best rotation_scan(Slots a, std::int16_t n, bool tallies)
{
    const std::int16_t h = static_cast<std::int16_t>(n / 2);
    std::int16_t best = 0;
    std::int16_t best_rot = 0;
    std::int16_t rot = 0;
    while (h > rot) {
        std::int16_t rise_mid = 1;
        std::int16_t fall_mid = 1;
        std::int16_t rise_end = 1;
        std::int16_t fall_end = 1;

        bool unbroken = true;
        for (int i = h - 1; i >= 0 && (unbroken || tallies); --i) {  // i = 0 compares position 1 with slot 0
            if (a[i + 1] > a[i]) ++rise_mid;
            else unbroken = false;
        }
        unbroken = true;
        for (int i = h + 2; i <= n && (unbroken || tallies); ++i) {
            if (a[i - 1] > a[i]) ++fall_mid;
            else unbroken = false;
        }
        if (rise_mid + fall_mid > best) {
            best = static_cast<std::int16_t>(rise_mid + fall_mid);
            best_rot = rot;
        }
        unbroken = true;
        for (int i = n - 1; i >= h && (unbroken || tallies); --i) {  // i = h compares h+1 with h
            if (a[i + 1] > a[i]) ++rise_end;
            else unbroken = false;
        }
        unbroken = true;
        for (int i = 2; i <= h && (unbroken || tallies); ++i) {
            if (a[i - 1] > a[i]) ++fall_end;
            else unbroken = false;
        }
        if (fall_end + rise_end > best) {
            best = static_cast<std::int16_t>(fall_end + rise_end);
            best_rot = rot;
        }
        ++rot;
        family_rotation_step(a, n);
    }
    return {best, best_rot};
}

// Slots 1 to h of a half: the value in slot 1 moves to slot h.
inline void turn_toward_first(Slots& half, int h)
{
    const std::int16_t held = half[1];
    for (int i = 1; i <= h - 1; ++i) half[i] = half[i + 1];
    half[h] = held;
}

// Slots 1 to h of a half: the value in slot h moves to slot 1.
inline void turn_toward_last(Slots& half, int h)
{
    const std::int16_t held = half[h];
    for (int i = h; i >= 2; --i) half[i] = half[i - 1];
    half[1] = held;
}

// The runs of a half kept in slots 1 to h, each confined to the half.
inline std::int16_t falling_from_first(const Slots& half, int h)
{
    std::int16_t length = 1;
    for (int i = 1; i < h && half[i + 1] < half[i]; ++i) ++length;
    return length;
}

inline std::int16_t rising_into_last(const Slots& half, int h)
{
    std::int16_t length = 1;
    for (int i = h; i > 1 && half[i - 1] < half[i]; --i) ++length;
    return length;
}

// tavoli_a: fresh copies x and y for each pass, turned toward slot 1 before
// every scoring; the end seam pass first, then the middle seam pass.
inline tavoli::Best two_passes(const Slots& a, std::int16_t n)
{
    const std::int16_t h = static_cast<std::int16_t>(n / 2);
    const auto load = [&](Slots& x, Slots& y) {
        x.assign(a.size() + 1, 0);
        y.assign(a.size() + 1, 0);
        for (int i = 1; i <= h; ++i) x[i] = a[i];
        for (int i = 1; i <= n - h; ++i) y[i] = a[h + i];
    };
    Slots x;
    Slots y;
    std::int16_t best_end = 0;
    std::int16_t best_rot_end = 0;
    std::int16_t best_mid = 0;
    std::int16_t best_rot_mid = 0;

    load(x, y);
    for (std::int16_t rot = 1; rot < h; ++rot) {
        turn_toward_first(x, h);
        turn_toward_first(y, h);
        const int end_score = falling_from_first(x, h) + rising_into_last(y, h);
        if (end_score > best_end) {
            best_end = static_cast<std::int16_t>(end_score);
            best_rot_end = rot;
        }
    }
    load(x, y);
    for (std::int16_t rot = 1; rot < h; ++rot) {
        turn_toward_first(x, h);
        turn_toward_first(y, h);
        const int mid_score = rising_into_last(x, h) + falling_from_first(y, h);
        if (mid_score > best_mid) {
            best_mid = static_cast<std::int16_t>(mid_score);
            best_rot_mid = rot;
        }
    }
    if (best_end > best_mid) return {best_end, best_rot_end};
    return {best_mid, best_rot_mid};
}

// tavoli_b: h values read into x, the next h into y (the value at an odd
// n's last position is never read); step k from 1 scores, then turns x toward
// slot 1 and y toward slot h. The result's best_rot is best_k.
inline tavoli::Best split_halves(const Slots& a, std::int16_t n)
{
    const std::int16_t h = static_cast<std::int16_t>(n / 2);
    Slots x(h > 0 ? h + 1 : 1, 0);
    Slots y(h > 0 ? h + 1 : 1, 0);
    for (int i = 1; i <= h; ++i) x[i] = a[i];
    for (int i = 1; i <= h; ++i) y[i] = a[h + i];
    std::int16_t best = 0;
    std::int16_t best_k = 0;
    for (std::int16_t k = 1; k <= h; ++k) {
        const int end_score = falling_from_first(x, h) + rising_into_last(y, h);
        const int mid_score = rising_into_last(x, h) + falling_from_first(y, h);
        const int score = end_score > mid_score ? end_score : mid_score;
        if (score > best) {
            best = static_cast<std::int16_t>(score);
            best_k = k;
        }
        turn_toward_first(x, h);
        turn_toward_last(y, h);
    }
    return {best, best_k};
}

// tavoli_j's two turns: positions 1 to h toward position 1, then positions
// h+1 to n toward position n.
inline void whole_halves_step(Slots& a, std::int16_t n)
{
    const int h = n / 2;
    const std::int16_t first = a[1];
    for (int i = 1; i <= h - 1; ++i) a[i] = a[i + 1];
    a[h] = first;
    const std::int16_t last = a[n];
    for (int i = n; i >= h + 2; --i) a[i] = a[i - 1];
    a[h + 1] = last;
}

// tavoli_j: the runs confined to the halves, by one shared scan index; the
// second half is positions h+1 to n, whole.
inline tavoli::Best whole_halves(Slots a, std::int16_t n)
{
    const int h = n / 2;
    std::int16_t best = 0;
    std::int16_t best_rot = 0;
    for (std::int16_t rot = 0; rot < h; ++rot) {
        int i = 1;
        while (i < h && a[i + 1] < a[i]) ++i;
        const int fall_end = i;
        i = h;
        while (i > 1 && a[i - 1] < a[i]) --i;
        const int rise_mid = h - i + 1;
        i = h + 1;
        while (i < n && a[i + 1] < a[i]) ++i;
        const int fall_mid = i - h;
        i = n;
        while (i > h + 1 && a[i - 1] < a[i]) --i;
        const int rise_end = n - i + 1;
        const int end_score = fall_end + rise_end;
        const int mid_score = rise_mid + fall_mid;
        const int score = end_score > mid_score ? end_score : mid_score;
        if (best < score) {
            best = static_cast<std::int16_t>(score);
            best_rot = rot;
        }
        whole_halves_step(a, n);
    }
    return {best, best_rot};
}

}  // namespace literal
