// The first numbers of an input as a program's reader sees them.
#pragma once

#include "dos_text.hpp"

#include <string_view>

// The numbers at the start of the input, read as the program reads them.
template <typename Reader, typename... Targets>
void first_numbers(std::string_view bytes, textio::CarriageReturns rule, Targets&... targets)
{
    textio::MemorySource source(bytes);
    textio::DosText text(source, rule);
    Reader numbers(text);
    (numbers.read(targets), ...);
}
