// The rotation-scan family, tavoli_c to tavoli_i: one answer, and the edits of
// each member from its row of the table of programs (catalog/programs.cmake):
// what it adds to the two numbers it writes, what follows them, and whether
// its scans count runs or tallies. Each scores the input arrangement and the
// h - 1 after it under its rotation step, with three quirks that are its own
// and stay: scan 1 ends with a step against slot 0 (which holds 0), scan 3
// takes one pair across the middle seam, and for an odd count the rotation
// step loses a value (see linear_scan.hpp).
#pragma once

#include "fixed_width.hpp"
#include "model.hpp"
#include "program_table.hpp"
#include "linear_scan.hpp"
#include "stream_number.hpp"
#include "tavoli_task.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

namespace scan_family {

// The largest count of any member: one array serves them all, each refusing above its own.
constexpr std::int16_t largest = [] {
    std::int16_t most = 0;
    for (const catalog::Program& row : catalog::programs)
        if (row.in_family) most = std::max(most, row.largest);
    return most;
}();

// What a member writes for the arrangement in positions 1 to n of `a`.
// Slot 0 holds 0 for the whole run; scan 1's last step compares position 1 with it.
inline textio::ProgramOutput member_answer(const catalog::Program& row, std::span<const std::int16_t> a, std::int16_t n)
{
    const tavoli::Best result = tavoli::linear_rotation_scan(a, n, row.counting == catalog::Counting::tallies);
    // The 1 is added to the 16-bit value just before it is written.
    const std::int16_t best_rot = textio::add16(result.best_rot, row.added_to_best_rot);
    const std::int16_t best = textio::add16(result.best, row.added_to_best);
    if (row.third == catalog::ThirdLine::best_rot_again) return {.file = tavoli::answer_lines({best_rot, best, result.best_rot})};
    textio::ProgramOutput output{.file = tavoli::answer_lines({best_rot, best})};
    if (row.third == catalog::ThirdLine::stdout_line_end) output.standard_output = "\r\n";
    return output;
}

// Every number that cannot be read (missing file, early end, malformed text) stays 0.
inline textio::ProgramOutput answer(textio::DosText& text, const catalog::Program& row)
{
    return tavoli::answer_from_arrangement<textio::StreamReader, largest>(
        text, row, [&row](std::span<const std::int16_t> a, std::int16_t n) { return member_answer(row, a, n); });
}

}  // namespace scan_family
