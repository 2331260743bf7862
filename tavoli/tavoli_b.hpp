// tavoli_b: keeps the two halves in two arrays of h values each and scores
// every arrangement by the larger of its two seam scores. Its own ways, all
// deliberate:
// - both halves hold exactly h values: for an odd count the value at
//   position n is never read;
// - each array turns as a whole, so no value is lost;
// - the step counter runs from 1 and the first line is the counter minus 1,
//   "-1" when nothing was scored;
// - nothing follows the last digit of the output.
#pragma once

#include "fixed_width.hpp"
#include "linear_scan.hpp"
#include "model.hpp"
#include "program_table.hpp"
#include "stream_number.hpp"
#include "tavoli_task.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace tavoli_b {

using tavoli::Best;
constexpr catalog::Program row = catalog::program("tavoli_b");
static_assert(row.reader == catalog::Reader::stream, "tavoli_b reads numbers in the stream form, as its row says");
using Half = std::array<std::int16_t, row.largest / 2 + 1>;  // slot 0 is never used

// Every number that cannot be read (missing file, early end, malformed text) stays 0.
inline textio::ProgramOutput answer(textio::DosText& text)
{
    textio::StreamReader numbers(text);
    Half x{};
    Half y{};
    std::int16_t n = 0;
    numbers.read(n);
    if (n > row.largest) return tavoli::refuse_count(row.name, n, row.largest);
    const std::int16_t h = tavoli::half_size(n);
    for (std::int16_t i = 1; i <= h; ++i) numbers.read(x[i]);
    for (std::int16_t i = 1; i <= h; ++i) numbers.read(y[i]);
    // The halves are slots 1 to h; the best_rot found is the step counter k, from 1.
    const std::size_t slots = h > 0 ? static_cast<std::size_t>(h) + 1 : 1;
    const Best result = tavoli::linear_split_halves(std::span(x).first(slots), std::span(y).first(slots));
    return {.file = tavoli::answer_lines({textio::add16(result.best_rot, -1), result.best}, tavoli::LastLine::unended)};
}

}  // namespace tavoli_b
