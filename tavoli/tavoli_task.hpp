// The files of the tavoli task and what every edition does with them:
// "tavoli.in" read as DOS text (a CR before an LF dropped, a lone CR kept as
// a blank), the count and its values read into an edition's array, and the
// two answer lines written to "tavoli.out".
#pragma once

#include "dos_lines.hpp"
#include "dos_text.hpp"
#include "model.hpp"
#include "program_output.hpp"
#include "program_table.hpp"
#include "task_files.hpp"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavoli {

constexpr textio::ProgramFiles files(const char* program) { return textio::task_files(program, catalog::Task::tavoli); }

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
inline textio::ProgramOutput refuse_count(std::string_view program, std::int16_t n, std::int16_t largest)
{
    return {"", "",
            std::string(program) + ": cannot take " + std::to_string(n) + " values: at most " + std::to_string(largest) + " fit\n",
            1};
}

// The answer of an edition that reads its arrangement into one array: slot 0
// and room for `Capacity` values, of which it takes up to its row's largest,
// refusing a larger count. `score` gives the answer from the count and the
// whole array.
template <typename Reader, std::size_t Capacity, typename Score>
textio::ProgramOutput answer_from_arrangement(textio::DosText& text, const catalog::Program& row, Score score)
{
    Reader numbers(text);
    std::array<std::int16_t, Capacity + 1> a{};
    std::int16_t n = 0;
    if (!read_arrangement(numbers, n, std::span(a).first(static_cast<std::size_t>(row.largest) + 1)))
        return refuse_count(row.name, n, row.largest);
    return score(std::span<const std::int16_t>(a), n);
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

// The answer of an edition that writes the best rotation and the best score
// as `scorer` finds them, and no more.
template <typename Reader, std::size_t Capacity>
textio::ProgramOutput best_of_arrangement(textio::DosText& text, const catalog::Program& row,
                                    Best (*scorer)(std::span<const std::int16_t>, std::int16_t), LastLine last)
{
    return answer_from_arrangement<Reader, Capacity>(text, row, [scorer, last](std::span<const std::int16_t> a, std::int16_t n) {
        const Best found = scorer(a, n);
        return textio::ProgramOutput{.file = answer_lines({found.best_rot, found.best}, last)};
    });
}

}  // namespace tavoli
