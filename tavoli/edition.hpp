// What every tavoli edition shares of the task's frame: the half size of a
// count, and the check that keeps a count within an edition's arrays.
#pragma once

#include <cstdint>
#include <cstdio>

namespace tavoli {

// n / 2, truncated toward zero: 3 for 7, -1 for -3.
constexpr std::int16_t half_size(std::int16_t n) { return static_cast<std::int16_t>(n / 2); }

// A count above the edition's capacity would make the reads run past its
// arrays, so it is refused before any value is read, with one line on
// standard error.
inline bool count_fits(const char* program, std::int16_t n, std::int16_t limit)
{
    if (n <= limit) return true;
    std::fprintf(stderr, "%s: cannot take %d values: at most %d fit\n", program, n, limit);
    return false;
}

}  // namespace tavoli
