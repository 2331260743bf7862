// The fuzz check both vak programs share: the answer of the input read in
// chunks is the answer of the whole input; the three numbers the fast reader
// takes, in every chunking, are the literal reading's; the answer is the
// program's three lines for them, said without a word and with status 0;
// each line is what its number asks for, and the first two are the other
// program's for the same numbers.
#pragma once

#include "answer_lines.hpp"
#include "chunkings.hpp"
#include "literal_reading.hpp"
#include "require.hpp"
#include "three_lines.hpp"
#include "vak_answers.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vak_program {

using Numbers = std::array<std::int32_t, 3>;

template <typename Reader>
Numbers read_fast(std::string_view bytes, std::size_t chunk)
{
    textio::MemorySource source(bytes, chunk);
    textio::DosText text(source, textio::CarriageReturns::drop_every);
    Reader numbers(text);
    Numbers read{};
    for (std::int32_t& number : read) numbers.read(number);
    return read;
}

template <typename Form>
Numbers read_literally(std::string_view bytes)
{
    Form numbers(literal::readable_text(bytes, textio::CarriageReturns::drop_every));
    Numbers read{};
    for (std::int32_t& number : read) numbers.read(number);
    return read;
}

// What the checks of one program's third line need: its number and its line.
struct Rewrite {
    std::int32_t number;
    std::string line;
};

template <typename Reader, typename Form, typename Answer>
Rewrite check(std::string_view bytes, Answer answer, const vak::Lines& own, const vak::Lines& other)
{
    using namespace vak_answers;
    const textio::ProgramOutput output =
        answer_in_every_chunking(answer, bytes, textio::CarriageReturns::drop_every, std::equal_to<>());
    const Numbers numbers = read_literally<Form>(bytes);
    const auto chunks = smaller_chunks(bytes);
    for (const std::size_t chunk : {whole_input, chunks[0], chunks[1]})
        require(read_fast<Reader>(bytes, chunk) == numbers, "the numbers read are the literal reading's");
    const auto [first, second, third] = numbers;
    require(output == textio::ProgramOutput{.file = own.first(first) + own.second(second) + own.third(third)},
            "the answer is the three lines of the numbers read, said without a word, status 0");

    const auto lines = lines_of(output.file, true);
    require(lines && lines->size() == 3, "three lines, each ended by CR LF");
    check_first_line((*lines)[0], first);
    check_second_line((*lines)[1], second);
    check_third_line((*lines)[2], third);
    require(output.file.starts_with(other.first(first) + other.second(second)),
            "the other program writes the same first two lines for the same numbers");
    return {third, std::string((*lines)[2])};
}

}  // namespace vak_program
