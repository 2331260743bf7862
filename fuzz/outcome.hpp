// Comparing the outcomes of a program run in memory, and the first number of
// an input as a program's reader sees it.
#pragma once

#include "dos_text.hpp"
#include "program_run.hpp"

#include <string_view>

inline bool same_outcome(const textio::Outcome& a, const textio::Outcome& b)
{
    return a.file == b.file && a.standard_output == b.standard_output && a.standard_error == b.standard_error &&
           a.status == b.status;
}

// The numbers at the start of the input, read as the program reads them.
template <typename Reader, typename... Targets>
void first_numbers(std::string_view bytes, textio::CarriageReturns rule, Targets&... targets)
{
    textio::MemorySource source(bytes);
    textio::DosText text(source, rule);
    Reader numbers(text);
    (numbers.read(targets), ...);
}
