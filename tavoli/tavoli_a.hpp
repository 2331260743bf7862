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
#include "program_table.hpp"
#include "stream_number.hpp"
#include "tavoli_task.hpp"

namespace tavoli_a {

constexpr catalog::Program row = catalog::program("tavoli_a");
static_assert(row.reader == catalog::Reader::stream, "tavoli_a reads numbers in the stream form, as its row says");

// Every number that cannot be read (missing file, early end, malformed text) stays 0.
inline textio::ProgramOutput answer(textio::DosText& text)
{
    return tavoli::best_of_arrangement<textio::StreamReader, row.largest>(text, row, tavoli::linear_two_passes, tavoli::LastLine::unended);
}

}  // namespace tavoli_a
