// The chunk sizes every target reads its input in: the whole input at once,
// one byte at a time, and a size (1 to 256) taken from the first byte, so that
// the fuzzer moves the chunk boundaries about as it changes that byte.
#pragma once

#include "in_memory.hpp"
#include "require.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

constexpr std::size_t whole_input = 65536;  // the text's own buffer: a fuzz input fits it in one chunk

inline std::array<std::size_t, 2> smaller_chunks(std::string_view bytes)
{
    const std::size_t from_first_byte = bytes.empty() ? 1 : static_cast<unsigned char>(bytes.front()) + std::size_t{1};
    return {1, from_first_byte};
}

// What the answer makes of the whole input, after checking that every
// chunking gives the very same; `same` compares two of its results.
template <typename Answer, typename Same>
auto answer_in_every_chunking(Answer answer, std::string_view bytes, textio::CarriageReturns rule, Same same)
{
    const auto whole = answer_of(answer, bytes, rule, whole_input);
    for (const std::size_t chunk : smaller_chunks(bytes))
        require(same(answer_of(answer, bytes, rule, chunk), whole), "reading in chunks gives the answer of the whole input");
    return whole;
}
