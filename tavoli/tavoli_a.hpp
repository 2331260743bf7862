// tavoli_a: scores the two seams in two separate passes on fresh copies of
// the halves. Its own ways, all deliberate:
// - both halves turn toward their first slot, and each pass turns them before
//   it scores, so the input arrangement itself is never scored;
// - the first pass scores only the end seam, the second only the middle seam,
//   and a tie between the passes goes to the second;
// - the second half is positions h+1 to 2h: for an odd count the value at
//   position n is copied but takes no part;
// - nothing follows the last digit of the output.
#pragma once

#include "linear_scan.hpp"
#include "model.hpp"
#include "program_table.hpp"
#include "stream_number.hpp"
#include "tavoli_task.hpp"

#include <array>
#include <cstdint>

namespace tavoli_a {

using tavoli::Best;
constexpr catalog::Program row = catalog::program("tavoli_a");
using Slots = std::array<std::int16_t, row.largest + 1>;  // slot 0 is never used

// Every number that cannot be read (missing file, early end, malformed text) stays 0.
inline textio::Outcome answer(textio::DosText& text)
{
    textio::StreamReader numbers(text);
    Slots a{};
    std::int16_t n = 0;
    if (!tavoli::read_arrangement(numbers, n, a)) return tavoli::refuse_count(row.name, n, row.largest);
    const Best written = tavoli::linear_two_passes(a, n);
    return {.file = tavoli::answer_lines({written.best_rot, written.best}, tavoli::LastLine::unended)};
}

}  // namespace tavoli_a
