// vak: reads k, p and n (stream form) and writes three lines: five times the
// count of the integers below k made of the digits 0, 1, 3, 6, 8 and 9; the
// p-th palindrome of the digits 0, 1, 3 and 8; and the digit rewrite of n.
#pragma once

#include "allowed_count.hpp"
#include "dos_lines.hpp"
#include "dos_text.hpp"
#include "stream_number.hpp"
#include "program_table.hpp"
#include "three_lines.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace vak {

// The length is found by skipping whole length groups (3, 3, 12, 12, 48, ...
// palindromes), and the first half is the ordinal within the group in a mixed
// radix: 3 choices for the leading digit, 4 for every other, mirrored onto the
// second half. p is taken in 64 bits because beyond 30 digits the group sizes
// pass the 32-bit range; the largest ordinal, 2147483647, asks for 31 digits.
inline std::string second_line(std::int64_t p)
{
    std::array<std::int64_t, 32> v{};  // slots 1 to nrc; 31 digits at most
    std::int32_t nrc = 1;
    std::int64_t d = 3;
    while (p > d) {
        p -= d;
        ++nrc;
        if (nrc % 2 == 1) d *= 4;
    }
    // The leading digit is never 0, so its index starts at 1 (the loop's first
    // pass copies it to the last slot).
    v[1] = 1;
    d /= 3;
    p -= 1;
    // An ordinal of 0 or less leaves nrc at 1 and d at 1, so v[1] becomes p itself.
    for (std::int32_t i = 1; d > 0; ++i) {
        const std::int64_t t = p / d + v[i];
        v[nrc - i + 1] = t;
        v[i] = t;
        p %= d;
        d /= 4;
    }
    textio::DosLines line;
    // Each slot is looked at once, so an index 2 turned into the digit 3 is not turned further into 8.
    for (std::int32_t i = 1; i <= nrc; ++i) {
        const std::int64_t index = v[i];
        line.put_decimal(static_cast<std::int32_t>(index == 2 ? 3 : index == 3 ? 8 : index));
    }
    line.put('\n');
    return line.bytes();
}

inline std::int32_t decimal_digit_count(std::uint32_t magnitude)
{
    std::int32_t count = 0;
    for (; magnitude > 0; magnitude /= 10) ++count;
    return count;
}

// The line of nrc nines: for 1 followed only by zeros, and for an n of 0 or less.
inline std::string all_nines(std::int32_t nrc) { return std::string(static_cast<std::size_t>(nrc), '9') + "\r\n"; }

// One digit, the pivot, is lowered to the next smaller allowed digit, the
// digits after it become 9, and the result is written units digit first after
// a leading 9, each 6 shown as 9.
inline std::string third_line(std::int32_t n)
{
    // For n of 0 or less there is no digit to rewrite: one 9 for each decimal
    // digit of the magnitude, so 0 gives an empty line.
    if (n <= 0) return all_nines(decimal_digit_count(0u - static_cast<std::uint32_t>(n)));
    std::array<std::int16_t, 11> s{};  // slots 1 to nrc, most significant first
    const std::int32_t nrc = decimal_digit_count(static_cast<std::uint32_t>(n));
    for (std::int32_t i = nrc; n > 0; --i) {
        s[i] = static_cast<std::int16_t>(n % 10);
        n /= 10;
    }

    std::int32_t i = 1;
    if (s[1] == 1) {
        i = 2;
        while (i <= nrc && s[i] == 0) ++i;
    }
    if (i == nrc + 1) return all_nines(nrc);  // 1 followed only by zeros
    const bool nine_stays = s[i] == 9 && (i == nrc || s[i + 1] >= 6);
    if (!nine_stays) {
        auto lowered = static_cast<std::int16_t>(s[i] - 1);
        if (!is_allowed_digit(lowered)) --lowered;
        if (lowered == 4) lowered = 3;
        s[i] = lowered;
    }
    for (std::int32_t j = i + 1; j <= nrc; ++j) s[j] = 9;
    textio::DosLines line;
    line.put('9');
    for (std::int32_t j = nrc; j >= 1; --j) line.put_decimal(s[j] == 6 ? 9 : s[j]);
    line.put('\n');
    return line.bytes();
}

static_assert(catalog::program("vak").reader == catalog::Reader::stream, "vak reads numbers in the stream form, as its row says");

// A number that is missing or cannot be read counts as 0, and so does every number after it.
inline textio::ProgramOutput answer(textio::DosText& text)
{
    return three_lines<textio::StreamReader>(text, {first_line, second_line, third_line});
}

}  // namespace vak
