// tavoli_j: every run confined to its half, and every turn moving a half
// whole. The second half is positions h+1 to n, so for an odd count it holds
// h+1 values and none is lost. Numbers are read as "%d" reads them: decimal
// only, converted in 32 bits, the low 16 bits kept.
#pragma once

#include "linear_scan.hpp"
#include "program_table.hpp"
#include "scanf_number.hpp"
#include "tavoli_task.hpp"

namespace tavoli_j {

constexpr catalog::Program row = catalog::program("tavoli_j");
static_assert(row.reader == catalog::Reader::formatted, "tavoli_j reads numbers as the formatted reads do, as its row says");

// A number that cannot be converted ends the reading: it and every later number stay 0.
inline textio::ProgramOutput answer(textio::DosText& text)
{
    return tavoli::best_of_arrangement<textio::ScanfReader, row.largest>(text, row, tavoli::linear_whole_halves, tavoli::LastLine::ended);
}

}  // namespace tavoli_j
