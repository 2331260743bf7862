// A program's files and how it reads its input: what program_main needs to
// run it.
#pragma once

#include "dos_text.hpp"

#include <cstddef>

namespace textio {

struct ProgramFiles {
    const char* program;
    const char* input;
    CarriageReturns rule;
    const char* output;
    std::size_t output_buffer;
};

}  // namespace textio
