// The files of the tavoli task and what every edition does with them:
// "tavoli.in" read as DOS text (a CR before an LF dropped, a lone CR kept as
// a blank), the count and its values read into an edition's array, and the
// two answer lines written to "tavoli.out".
#pragma once

#include "dos_lines.hpp"
#include "frame.hpp"
#include "outcome.hpp"
#include "program_table.hpp"

#include <initializer_list>
#include <span>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavoli {

constexpr textio::Frame frame(const char* program)
{
    return {program, catalog::input_name(catalog::Task::tavoli).data(), textio::CarriageReturns::drop_before_line_feed,
            catalog::output_name(catalog::Task::tavoli).data(), 512};
}

// Reads the count into n, then n values into positions 1 to n of `a`, whose
// last slot is the edition's capacity. A count above it would make the reads
// run past the array, so then no value is read and the answer is false. A
// number that cannot be read leaves its target as it was.
template <typename Reader>
bool read_arrangement(Reader& numbers, std::int16_t& n, std::span<std::int16_t> a)
{
    numbers.read(n);
    if (n > static_cast<std::int16_t>(a.size() - 1)) return false;
    for (std::int16_t i = 1; i <= n; ++i) numbers.read(a[static_cast<std::size_t>(i)]);
    return true;
}

// What an edition gives for a count it cannot take: one line on standard
// error, exit status 1, and an empty answer file.
inline textio::Outcome refuse_count(std::string_view program, std::int16_t n, std::int16_t largest)
{
    return {"", "",
            std::string(program) + ": cannot take " + std::to_string(n) + " values: at most " + std::to_string(largest) + " fit\n",
            1};
}

enum class LastLine { ended, unended };

// The answer lines: each number followed by a line end, except that tavoli_a
// and tavoli_b write nothing after their last digit.
inline std::string answer_lines(std::initializer_list<std::int16_t> numbers, LastLine last = LastLine::ended)
{
    textio::DosLines lines;
    for (const std::int16_t number : numbers) {
        if (!lines.bytes().empty()) lines.put('\n');
        lines.put_decimal(number);
    }
    if (last == LastLine::ended) lines.put('\n');
    return lines.bytes();
}

}  // namespace tavoli
