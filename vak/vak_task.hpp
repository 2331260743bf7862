// The files of the vak task: "vak.in" read as DOS text with every CR
// dropped, and "vak.out" written through a 512-byte buffer.
#pragma once

#include "frame.hpp"
#include "program_table.hpp"

namespace vak {

constexpr textio::Frame frame(const char* program)
{
    return {program, catalog::input_name(catalog::Task::vak).data(), textio::CarriageReturns::drop_every,
            catalog::output_name(catalog::Task::vak).data(), 512};
}

}  // namespace vak
