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

#include "half_runs.hpp"
#include "model.hpp"
#include "program_table.hpp"
#include "stream_number.hpp"
#include "tavoli_task.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace tavoli_a {

using tavoli::Best;
constexpr catalog::Program row = catalog::program("tavoli_a");
using Slots = std::array<std::int16_t, row.largest + 1>;  // slot 0 is never used

// One pass: fresh copies x (positions 1 to h) and y (positions h+1 to n) of
// the input, turned and scored at rotation indices 1 to h - 1 on one seam.
inline Best pass(const Slots& a, std::int16_t n, std::int16_t tavoli::SeamScores::*seam)
{
    const std::int16_t h = tavoli::half_size(n);
    Slots x{};
    Slots y{};
    for (std::int16_t i = 1; i <= h; ++i) x[i] = a[i];
    for (std::int16_t i = 1; i <= n - h; ++i) y[i] = a[h + i];
    const auto x_half = tavoli::positions(x, 1, h);
    const auto y_half = tavoli::positions(y, 1, h);

    Best result;
    for (std::int16_t rot = 1; rot < h; ++rot) {
        tavoli::turn_toward_first(x_half);
        tavoli::turn_toward_first(y_half);
        result.offer(tavoli::seam_scores(x_half, y_half).*seam, rot);
    }
    return result;
}

// The pass with the strictly higher best; on a tie, the second.
inline Best two_passes(const Slots& a, std::int16_t n)
{
    const Best end_pass = pass(a, n, &tavoli::SeamScores::end_score);
    const Best mid_pass = pass(a, n, &tavoli::SeamScores::mid_score);
    return end_pass.best > mid_pass.best ? end_pass : mid_pass;
}

// Every number that cannot be read (missing file, early end, malformed text) stays 0.
inline textio::Outcome answer(textio::DosText& text)
{
    textio::StreamReader numbers(text);
    Slots a{};
    std::int16_t n = 0;
    if (!tavoli::read_arrangement(numbers, n, a)) return tavoli::refuse_count(row.name, n, row.largest);
    const Best written = two_passes(a, n);
    return {.file = tavoli::answer_lines({written.best_rot, written.best}, tavoli::LastLine::unended)};
}

}  // namespace tavoli_a
