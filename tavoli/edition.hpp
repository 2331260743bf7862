// What the tavoli editions share of the task's frame: the files, the half
// size of a count, and the reading of a count and its values that keeps the
// count within an edition's arrays.
#pragma once

#include "model.hpp"
#include "text_input.hpp"
#include "text_output.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tavoli {

// "tavoli.in" read whole in the task's text mode (a CR before an LF dropped,
// a lone CR kept as a blank, 0x1A ending the text), and "tavoli.out" opened
// after it: created, or emptied, even when the input is missing.
struct Files {
    textio::InputFile in{"tavoli.in"};
    textio::TextOutput out{"tavoli.out", 512};
    const std::string text = in.read_text(textio::CarriageReturns::drop_before_line_feed);
};

// A count above the edition's capacity would make the reads run past its
// arrays, so it is refused before any value is read, with one line on
// standard error.
inline bool count_fits(const char* program, std::int16_t n, std::int16_t limit)
{
    if (n <= limit) return true;
    std::fprintf(stderr, "%s: cannot take %d values: at most %d fit\n", program, n, limit);
    return false;
}

// Reads the count into n, then n values into positions 1 to n of `a`, whose
// last slot is the edition's capacity; false when the count is refused. A
// number that cannot be read leaves its target as it was.
template <typename Reader, std::size_t slots>
bool read_arrangement(const char* program, Reader& numbers, std::int16_t& n, std::array<std::int16_t, slots>& a)
{
    numbers.read(n);
    if (!count_fits(program, n, static_cast<std::int16_t>(slots - 1))) return false;
    for (std::int16_t i = 1; i <= n; ++i) numbers.read(a[i]);
    return true;
}

}  // namespace tavoli
