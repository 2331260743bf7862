// The files of a program of either task: the task's two files by name, the
// task's rule for CRs, and the answer written through a 512-byte buffer, which
// holds any answer whole. tavoli_k, which keeps its CRs and checks its own
// files, has a main of its own.
#pragma once

#include "dos_text.hpp"
#include "program_files.hpp"
#include "program_table.hpp"

namespace textio {

constexpr CarriageReturns carriage_returns_of(catalog::Task task)
{
    return task == catalog::Task::vak ? CarriageReturns::drop_every : CarriageReturns::drop_before_line_feed;
}

constexpr ProgramFiles task_files(const char* program, catalog::Task task)
{
    return {program, catalog::input_name(task).data(), carriage_returns_of(task), catalog::output_name(task).data(), 512};
}

}  // namespace textio
