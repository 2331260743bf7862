// Every program's answer, run in-process on input bytes: what the program
// writes to its files, standard output and error, and its exit status, found
// by its row of the table of programs.
#pragma once

#include "in_memory.hpp"
#include "program_run.hpp"
#include "program_table.hpp"
#include "scan_family.hpp"
#include "tavoli_a.hpp"
#include "tavoli_b.hpp"
#include "tavoli_j.hpp"
#include "tavoli_k.hpp"
#include "vak.hpp"
#include "vak_lut.hpp"

#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// tavoli_k's outcome: its report on standard output and the error number as
// exit status, with an empty answer file, when a run-time error stops it.
inline textio::Outcome tavoli_k_outcome(textio::DosText& text)
{
    const tavoli_k::Result result = tavoli_k::answer(text);
    if (!result.error) return {.file = result.file};
    return {.file = "", .standard_output = tavoli_k::report(*result.error), .status = result.error->number};
}

inline textio::Outcome outcome_of(const catalog::Program& program, std::string_view bytes, std::size_t chunk = 65536)
{
    using textio::CarriageReturns;
    if (program.in_family)
        return answer_of([&](textio::DosText& text) { return scan_family::answer(text, program); }, bytes,
                         CarriageReturns::drop_before_line_feed, chunk);
    const std::string_view name = program.name;
    if (name == "vak") return answer_of(vak::answer, bytes, CarriageReturns::drop_every, chunk);
    if (name == "vak_lut") return answer_of(vak_lut::answer, bytes, CarriageReturns::drop_every, chunk);
    if (name == "tavoli_a") return answer_of(tavoli_a::answer, bytes, CarriageReturns::drop_before_line_feed, chunk);
    if (name == "tavoli_b") return answer_of(tavoli_b::answer, bytes, CarriageReturns::drop_before_line_feed, chunk);
    if (name == "tavoli_j") return answer_of(tavoli_j::answer, bytes, CarriageReturns::drop_before_line_feed, chunk);
    if (name == "tavoli_k") return answer_of(tavoli_k_outcome, bytes, CarriageReturns::keep, chunk);
    throw std::logic_error("no answer function for " + std::string(name) + ": add it here");
}

// The programs of one task, for parameterised tests.
inline std::vector<catalog::Program> programs_of(catalog::Task task)
{
    std::vector<catalog::Program> rows;
    for (const catalog::Program& row : catalog::programs)
        if (row.task == task) rows.push_back(row);
    return rows;
}

namespace catalog {
// A program shows as its name in test messages.
inline void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }
}  // namespace catalog

// Names a parameterised case after its program.
struct ProgramName {
    template <typename Info>
    std::string operator()(const Info& info) const { return std::string(info.param.name); }
};
