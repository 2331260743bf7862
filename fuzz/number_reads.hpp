// What a reader makes of a whole text, for comparing chunkings and the
// literal reading: the target of every read in turn, and the characters left
// unread at the end.
#pragma once

#include "chunkings.hpp"
#include "dos_text.hpp"
#include "literal_reading.hpp"
#include "require.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

template <typename Target>
struct NumberReads {
    std::vector<Target> targets;
    std::string unread;

    friend bool operator==(const NumberReads&, const NumberReads&) = default;
};

inline std::string rest_of(textio::DosText& text)
{
    std::string rest;
    for (int c; (c = text.get()) != textio::DosText::end;) rest += static_cast<char>(c);
    return rest;
}

// Reads number after number into a target that holds `untouched` before each
// read. A read that finds a number takes at least one character, so one read
// more than there are bytes is sure to reach the end or a failure.
template <typename Reader, typename Target>
NumberReads<Target> read_numbers(std::string_view bytes, textio::CarriageReturns rule, std::size_t chunk, Target untouched)
{
    textio::MemorySource source(bytes, chunk);
    textio::DosText text(source, rule);
    Reader numbers(text);
    NumberReads<Target> reads;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        Target target = untouched;
        numbers.read(target);
        reads.targets.push_back(target);
    }
    reads.unread = rest_of(text);
    return reads;
}

// The reads of the whole text at once, after checking that every chunking gives the same.
template <typename Reader, typename Target>
NumberReads<Target> read_in_every_chunking(std::string_view bytes, textio::CarriageReturns rule, Target untouched)
{
    const auto whole = read_numbers<Reader>(bytes, rule, whole_input, untouched);
    for (const std::size_t chunk : smaller_chunks(bytes))
        require(read_numbers<Reader>(bytes, rule, chunk, untouched) == whole, "reading in chunks gives the numbers of the whole text");
    return whole;
}

// The targets of the same reads by a literal form (literal_reading.hpp) on
// the text as the literal reading cleans it.
template <typename Form, typename Target>
std::vector<Target> read_literally(std::string_view bytes, textio::CarriageReturns rule, Target untouched)
{
    Form numbers(literal::readable_text(bytes, rule));
    std::vector<Target> targets;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        Target target = untouched;
        numbers.read(target);
        targets.push_back(target);
    }
    return targets;
}

// Both CR rules the stream and formatted readers meet: vak's and tavoli's.
inline constexpr textio::CarriageReturns number_rules[] = {textio::CarriageReturns::drop_every,
                                                           textio::CarriageReturns::drop_before_line_feed};

// The untouched values of the two widths: the 16-bit one is the low half of
// the 32-bit one, so a width that leaves its target alone shows the same.
inline constexpr std::int32_t untouched32 = 0x5A5A'1234;
inline constexpr std::int16_t untouched16 = 0x1234;

// The reads of both widths, 32 and 16 bits, of a text: each the same in every
// chunking and the same as the literal form's.
struct BothWidths {
    NumberReads<std::int32_t> wide;
    NumberReads<std::int16_t> narrow;
};

template <typename Reader, typename Form>
BothWidths read_both_widths(std::string_view bytes, textio::CarriageReturns rule)
{
    BothWidths reads{read_in_every_chunking<Reader>(bytes, rule, untouched32),
                      read_in_every_chunking<Reader>(bytes, rule, untouched16)};
    require(reads.wide.unread == reads.narrow.unread, "both widths stop at the same character");
    require(reads.wide.targets == read_literally<Form>(bytes, rule, untouched32) &&
                reads.narrow.targets == read_literally<Form>(bytes, rule, untouched16),
            "the numbers are the literal reading's in both widths");
    return reads;
}
