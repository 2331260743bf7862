#include "program_answers.hpp"

#include "scan_family.hpp"
#include "task_files.hpp"
#include "tavoli_a.hpp"
#include "tavoli_b.hpp"
#include "tavoli_j.hpp"
#include "tavoli_k.hpp"
#include "vak.hpp"
#include "vak_lut.hpp"

#include <stdexcept>
#include <string>

namespace program_answers {

textio::ProgramOutput tavoli_k_output(textio::DosText& text)
{
    const tavoli_k::Result result = tavoli_k::answer(text);
    if (!result.error) return {.file = result.file};
    return {.file = "", .standard_output = tavoli_k::report(*result.error), .status = result.error->number};
}

AnswerFunction answer_function(const catalog::Program& program)
{
    if (program.in_family) return [program](textio::DosText& text) { return scan_family::answer(text, program); };
    const std::string_view name = program.name;
    if (name == "vak") return vak::answer;
    if (name == "vak_lut") return vak_lut::answer;
    if (name == "tavoli_a") return tavoli_a::answer;
    if (name == "tavoli_b") return tavoli_b::answer;
    if (name == "tavoli_j") return tavoli_j::answer;
    if (name == "tavoli_k") return tavoli_k_output;
    throw std::logic_error("no answer function for " + std::string(name) + ": add it here");
}

textio::CarriageReturns rule_of(const catalog::Program& program)
{
    // tavoli_k's line read looks for the CR itself; every other program reads with its task's rule.
    return program.reader == catalog::Reader::token ? textio::CarriageReturns::keep : textio::carriage_returns_of(program.task);
}

textio::ProgramOutput output_of(const catalog::Program& program, std::string_view bytes, std::size_t chunk)
{
    textio::MemorySource source(bytes, chunk);
    textio::DosText text(source, rule_of(program));
    return answer_function(program)(text);
}

}  // namespace program_answers
