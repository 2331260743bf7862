// tavoli_j: every run confined to its half, and every turn moving a half
// whole. The second half is positions h+1 to n, so for an odd count it holds
// h+1 values and none is lost. Numbers are read as "%d" reads them: decimal
// only, converted in 32 bits, the low 16 bits kept.
#pragma once

#include "linear_scan.hpp"
#include "model.hpp"
#include "program_table.hpp"
#include "scanf_number.hpp"
#include "tavoli_task.hpp"

#include <array>
#include <cstdint>

namespace tavoli_j {

using tavoli::Best;
constexpr catalog::Program row = catalog::program("tavoli_j");
using Slots = std::array<std::int16_t, row.largest + 1>;  // slot 0 is never used

// A number that cannot be converted ends the reading: it and every later number stay 0.
inline textio::Outcome answer(textio::DosText& text)
{
    textio::ScanfReader numbers(text);
    Slots a{};
    std::int16_t n = 0;
    if (!tavoli::read_arrangement(numbers, n, a)) return tavoli::refuse_count(row.name, n, row.largest);
    const Best result = tavoli::linear_whole_halves(a, n);
    return {.file = tavoli::answer_lines({result.best_rot, result.best})};
}

}  // namespace tavoli_j
