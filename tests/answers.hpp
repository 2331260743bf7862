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
#include "vak_task.hpp"

#include <functional>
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

// A program's answer as a function of its text.
inline std::function<textio::Outcome(textio::DosText&)> answer_function(const catalog::Program& program)
{
    if (program.in_family) return [program](textio::DosText& text) { return scan_family::answer(text, program); };
    const std::string_view name = program.name;
    if (name == "vak") return vak::answer;
    if (name == "vak_lut") return vak_lut::answer;
    if (name == "tavoli_a") return tavoli_a::answer;
    if (name == "tavoli_b") return tavoli_b::answer;
    if (name == "tavoli_j") return tavoli_j::answer;
    if (name == "tavoli_k") return tavoli_k_outcome;
    throw std::logic_error("no answer function for " + std::string(name) + ": add it here");
}

// The rule for the CRs a program reads its text with.
inline textio::CarriageReturns rule_of(const catalog::Program& program)
{
    using textio::CarriageReturns;
    if (program.task == catalog::Task::vak) return CarriageReturns::drop_every;
    return program.reader == catalog::Reader::token ? CarriageReturns::keep : CarriageReturns::drop_before_line_feed;
}

inline textio::Outcome outcome_of(const catalog::Program& program, std::string_view bytes, std::size_t chunk = 65536)
{
    return answer_of(answer_function(program), bytes, rule_of(program), chunk);
}

// What a program gives when its input reads as `bytes` and the read after
// them fails: through its frame, which chooses between the answer and the
// read failure (tavoli_k's answer makes that choice itself).
inline textio::Outcome outcome_when_reading_fails(const catalog::Program& program, std::string_view bytes,
                                                  std::size_t chunk = 65536)
{
    FailingSource source(bytes, chunk);
    if (program.reader == catalog::Reader::token) {
        textio::DosText text(source, rule_of(program));
        return tavoli_k_outcome(text);
    }
    const textio::Frame frame =
        program.task == catalog::Task::vak ? vak::frame(program.name.data()) : tavoli::frame(program.name.data());
    return textio::answer_or_read_failure(frame, source, answer_function(program));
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
