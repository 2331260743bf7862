// tavoli_k: the rotation scan of the family with its own reading and its own
// failures. The count is read with a line read, numbers are "$" hexadecimal or
// decimal tokens, numbers past the end of the file are 0, and a malformed
// number, a count above its capacity or a failed read of the input stops it
// with a run-time error.
#pragma once

#include "model.hpp"
#include "program_table.hpp"
#include "linear_scan.hpp"
#include "tavoli_task.hpp"
#include "token_number.hpp"

#include <array>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <string>

namespace tavoli_k {

constexpr catalog::Program row = catalog::program("tavoli_k");
static_assert(row.reader == catalog::Reader::token, "tavoli_k reads numbers as tokens, as its row says");

constexpr int disk_read_error = 100;
constexpr int malformed_number = 106;
constexpr int write_fell_short = 101;
constexpr int range_check = 201;

// The code location printed for each checked operation, so that the reports
// of different operations can be told apart.
enum class Location : std::uint32_t {
    open_input = 0x0000'0012,
    create_output = 0x0000'0024,
    read_count = 0x0000'0036,
    check_count = 0x0000'0041,
    read_value = 0x0000'0058,
    close_output = 0x0000'00A2,
};

struct RuntimeError {
    int number;
    Location where;
};

// The bytes of tavoli.out, or the run-time error that stops the program.
struct Result {
    std::string file;
    std::optional<RuntimeError> error{};
};

inline Result answer(textio::DosText& text)
{
    textio::TokenReader numbers(text);
    std::array<std::int16_t, row.largest + 1> a{};  // slot 0 holds 0 for the whole run
    std::int16_t n = 0;
    const bool count_read = numbers.read(n);
    numbers.skip_line();  // values on the first line after the count are never seen
    // A read that failed stops the read that met it, before its number is looked at.
    if (text.read_failed()) return {"", RuntimeError{disk_read_error, Location::read_count}};
    if (!count_read) return {"", RuntimeError{malformed_number, Location::read_count}};
    if (n > row.largest) return {"", RuntimeError{range_check, Location::check_count}};
    for (std::int16_t i = 1; i <= n; ++i) {
        const bool value_read = numbers.read(a[static_cast<std::size_t>(i)]);
        if (text.read_failed()) return {"", RuntimeError{disk_read_error, Location::read_value}};
        if (!value_read) return {"", RuntimeError{malformed_number, Location::read_value}};
    }

    const tavoli::Best result = tavoli::linear_rotation_scan(a, n, row.counting == catalog::Counting::tallies);
    return {.file = tavoli::answer_lines({result.best_rot, result.best})};
}

// "Runtime error 106 at 0000:0058." and CR LF.
inline std::string report(const RuntimeError& error)
{
    char line[64];
    const auto at = static_cast<std::uint32_t>(error.where);
    const int length = std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", error.number,
                                     static_cast<unsigned>(at >> 16), static_cast<unsigned>(at & 0xFFFF));
    return {line, static_cast<std::size_t>(length)};
}

}  // namespace tavoli_k
