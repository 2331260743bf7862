// Every tavoli program written out the slow way from its input bytes to what
// it gives: the literal reading (literal_reading.hpp), the literal scoring
// (literal_editions.hpp) and the lines put together by hand, each member of
// the rotation-scan family by the edits of its row. The oracle of the
// programs' answers on the reading path.
#pragma once

#include "literal_editions.hpp"
#include "literal_reading.hpp"
#include "program_table.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace literal {

// The numbers a tavoli edition reads: the count and then the values it takes
// into positions 1 to n of its slots (tavoli_b only the 2h of its two halves;
// none for a count it refuses).
struct Arrangement {
    std::int16_t n = 0;
    Slots a{0};
};

inline bool reads_two_halves(const catalog::Program& row) { return row.name == "tavoli_b"; }

// How many values follow the count that the edition reads.
inline int values_read(const catalog::Program& row, std::int16_t n)
{
    if (n > row.largest || n < 1) return 0;
    return reads_two_halves(row) ? n / 2 * 2 : n;
}

template <typename Form>
Arrangement read_with(Form numbers, const catalog::Program& row)
{
    Arrangement read;
    numbers.read(read.n);
    read.a.assign(static_cast<std::size_t>(std::max<int>(read.n, 0)) + 1, 0);
    for (int i = 1; i <= values_read(row, read.n); ++i) numbers.read(read.a[static_cast<std::size_t>(i)]);
    return read;
}

// tavoli_a to tavoli_j: their text keeps a lone CR; tavoli_j reads "%d".
inline Arrangement arrangement(const catalog::Program& row, std::string_view bytes)
{
    std::string text = readable_text(bytes, textio::CarriageReturns::drop_before_line_feed);
    if (row.reader == catalog::Reader::formatted) return read_with(FormattedForm(std::move(text)), row);
    return read_with(StreamForm(std::move(text)), row);
}

inline std::int16_t low16(int value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned>(value) & 0xFFFFu)); }

// Numbers as DOS lines: CR LF after each, or between them only.
inline std::string dos_lines(const std::vector<int>& numbers, bool last_ended)
{
    std::string bytes;
    for (const int number : numbers) bytes += std::to_string(number) + "\r\n";
    if (!last_ended && !bytes.empty()) bytes.resize(bytes.size() - 2);
    return bytes;
}

// What one of tavoli_a to tavoli_j writes, its exit status and what it says.
struct ProgramOutput {
    std::string file{};
    std::string standard_output{};
    std::string standard_error{};
    int status = 0;

    friend bool operator==(const ProgramOutput&, const ProgramOutput&) = default;
};

inline ProgramOutput family_member(const catalog::Program& row, const Slots& a, std::int16_t n)
{
    const tavoli::Best found = rotation_scan(a, n, row.counting == catalog::Counting::tallies);
    const int rot = low16(found.best_rot + row.added_to_best_rot);
    const int best = low16(found.best + row.added_to_best);
    if (row.third == catalog::ThirdLine::best_rot_again) return {.file = dos_lines({rot, best, found.best_rot}, true)};
    return {.file = dos_lines({rot, best}, true),
            .standard_output = row.third == catalog::ThirdLine::stdout_line_end ? "\r\n" : ""};
}

inline ProgramOutput edition_output(const catalog::Program& row, std::string_view bytes)
{
    const Arrangement read = arrangement(row, bytes);
    if (read.n > row.largest)
        return {.standard_error = std::string(row.name) + ": cannot take " + std::to_string(read.n) +
                                  " values: at most " + std::to_string(row.largest) + " fit\n",
                .status = 1};
    if (row.in_family) return family_member(row, read.a, read.n);
    if (row.name == "tavoli_a") {
        const tavoli::Best found = two_passes(read.a, read.n);
        return {.file = dos_lines({found.best_rot, found.best}, false)};
    }
    if (row.name == "tavoli_b") {
        const tavoli::Best found = split_halves(read.a, read.n);  // best_rot is the step counter, from 1
        return {.file = dos_lines({low16(found.best_rot - 1), found.best}, false)};
    }
    const tavoli::Best found = whole_halves(read.a, read.n);
    return {.file = dos_lines({found.best_rot, found.best}, true)};
}

// tavoli_k: its CRs kept, the count by a line read, and its run-time errors as
// it reports them on standard output, the error number its exit status.
inline ProgramOutput stopped(int number, int location)
{
    char report[64];
    std::snprintf(report, sizeof report, "Runtime error %03d at 0000:%04X.\r\n", number, static_cast<unsigned>(location));
    return {.standard_output = report, .status = number};
}

inline ProgramOutput tavoli_k_output(std::string_view bytes, std::int16_t largest)
{
    TokenForm numbers(readable_text(bytes, textio::CarriageReturns::keep));
    std::int16_t n = 0;
    const bool count_read = numbers.read(n);
    numbers.skip_line();
    if (!count_read) return stopped(106, 0x36);
    if (n > largest) return stopped(201, 0x41);
    Slots a(static_cast<std::size_t>(std::max<int>(n, 0)) + 1, 0);
    for (int i = 1; i <= n; ++i)
        if (!numbers.read(a[static_cast<std::size_t>(i)])) return stopped(106, 0x58);
    const tavoli::Best found = rotation_scan(a, n, false);
    return {.file = dos_lines({found.best_rot, found.best}, true)};
}

}  // namespace literal
