// Running the pieces of the programs on bytes in memory, as if they were the
// input file: the DOS text reading is the one the programs use, with the
// chunk boundaries where a test wants them.
#pragma once

#include "dos_text.hpp"

#include <cstddef>
#include <string>
#include <string_view>

// The readable text of the bytes, every character the DOS reading yields.
inline std::string dos_text(std::string_view bytes, textio::CarriageReturns rule, std::size_t chunk = 65536)
{
    textio::MemorySource source(bytes, chunk);
    textio::DosText text(source, rule);
    std::string readable;
    for (int c; (c = text.get()) != textio::DosText::end;) readable += static_cast<char>(c);
    return readable;
}

// What a program's answer function makes of the bytes.
template <typename Answer>
auto answer_of(Answer answer, std::string_view bytes, textio::CarriageReturns rule, std::size_t chunk = 65536)
{
    textio::MemorySource source(bytes, chunk);
    textio::DosText text(source, rule);
    return answer(text);
}
