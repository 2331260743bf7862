// Every program's answer, computed in-process on input bytes: what the
// program writes to its answer file, standard output and error, and its exit
// status, found by its row of the table of programs. The programs run these
// same functions on their input file.
#pragma once

#include "dos_text.hpp"
#include "program_main.hpp"
#include "program_table.hpp"

#include <cstddef>
#include <functional>
#include <string_view>

namespace program_answers {

using AnswerFunction = std::function<textio::ProgramOutput(textio::DosText&)>;

// A program's answer as a function of its text; throws std::logic_error for a row without one.
AnswerFunction answer_function(const catalog::Program& program);

// tavoli_k's output: its report on standard output and the error number as
// exit status, with an empty answer file, when a run-time error stops it.
textio::ProgramOutput tavoli_k_output(textio::DosText& text);

// The rule for the CRs a program reads its text with.
textio::CarriageReturns rule_of(const catalog::Program& program);

// What the program gives when its input file holds `bytes`, read `chunk` at a time.
textio::ProgramOutput output_of(const catalog::Program& program, std::string_view bytes, std::size_t chunk = 65536);

}  // namespace program_answers
