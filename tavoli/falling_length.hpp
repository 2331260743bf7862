// Every run of the tavoli editions is a block of values that fall strictly one
// after the other, counted from a start value next to a seam.
#pragma once

#include <cstdint>

namespace tavoli {

// How many values, from *start on and at most `limit` of them, fall strictly
// one after the other, stepping through memory by `step` (+1 or -1). Equal
// neighbours break the run. At least 1, the start on its own.
//
// The largest inputs spend most of their time here, so whole blocks of eight
// pairs are tested with one branch per block, which takes about a third fewer
// instructions on long runs; the rest goes one pair at a time.
template <int step>
int falling_length(const std::int16_t* start, int limit)
{
    constexpr int block = 8;
    int length = 1;
    while (length + block <= limit) {
        const std::int16_t* last_counted = start + (length - 1) * step;
        unsigned breaks = 0;
        for (int k = 0; k < block; ++k) breaks |= unsigned(last_counted[(k + 1) * step] >= last_counted[k * step]);
        if (breaks != 0) break;
        length += block;
    }
    while (length < limit && start[length * step] < start[(length - 1) * step]) ++length;
    return length;
}

}  // namespace tavoli
