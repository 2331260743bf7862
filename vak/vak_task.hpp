// The files of the vak task: "vak.in" read as DOS text with every CR
// dropped, and "vak.out" written through a 512-byte buffer.
#pragma once

#include "program_table.hpp"
#include "task_files.hpp"

namespace vak {

constexpr textio::ProgramFiles files(const char* program) { return textio::task_files(program, catalog::Task::vak); }

}  // namespace vak
