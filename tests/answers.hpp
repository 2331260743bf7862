// Every program's answer, run in-process on input bytes, as the tests want it:
// the lookup the editions command shares (program_answers.hpp), and reads that
// fail, the programs of a task and their names in test messages.
#pragma once

#include "in_memory.hpp"
#include "program_answers.hpp"
#include "program_main.hpp"
#include "program_table.hpp"
#include "scan_family.hpp"
#include "task_files.hpp"
#include "tavoli_a.hpp"
#include "tavoli_b.hpp"
#include "tavoli_j.hpp"
#include "tavoli_k.hpp"
#include "vak.hpp"
#include "vak_lut.hpp"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

using program_answers::answer_function;
using program_answers::output_of;
using program_answers::rule_of;
using program_answers::tavoli_k_output;

// What a program gives when its input reads as `bytes` and the read after
// them fails: through the choice program_main makes between the answer and
// the read failure (tavoli_k's answer makes that choice itself).
inline textio::ProgramOutput output_when_reading_fails(const catalog::Program& program, std::string_view bytes,
                                                 std::size_t chunk = 65536)
{
    FailingSource source(bytes, chunk);
    if (program.reader == catalog::Reader::token) {
        textio::DosText text(source, rule_of(program));
        return tavoli_k_output(text);
    }
    return textio::answer_or_read_failure(textio::task_files(program.name.data(), program.task), source,
                                          answer_function(program));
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
