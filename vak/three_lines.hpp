// The answer of both vak programs: three numbers read in turn, each into a
// 32-bit variable that starts at 0, and one line for each, the first number's
// line first. The programs differ in their reader and in their lines.
#pragma once

#include "dos_text.hpp"
#include "program_output.hpp"

#include <cstdint>
#include <string>

namespace vak {

struct Lines {
    std::string (*first)(std::int32_t);
    std::string (*second)(std::int64_t);
    std::string (*third)(std::int32_t);
};

template <typename Reader>
textio::ProgramOutput three_lines(textio::DosText& text, const Lines& lines)
{
    Reader numbers(text);
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::int32_t third = 0;
    numbers.read(first);
    numbers.read(second);
    numbers.read(third);
    return {.file = lines.first(first) + lines.second(second) + lines.third(third)};
}

}  // namespace vak
