// vak_lut: the table-driven vak program. It reads its three numbers with the
// formatted conversion "%ld %ld %ld", names them N, P and K (vak's k, p and n)
// and writes three lines: the count of vak's first line (the same digit count
// serves both), the same palindromes as vak's second line with the digits
// taken from the table Bij, and a digit rewrite of K by its own rule, with the
// lowered digit taken from the table ant (29 gives 992 where vak gives 991).
#pragma once

#include "allowed_count.hpp"
#include "dos_lines.hpp"
#include "dos_text.hpp"
#include "scanf_number.hpp"
#include "program_table.hpp"
#include "three_lines.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace vak_lut {

// The palindrome digits in increasing order: entry d is the digit with base-4 value d.
constexpr std::array<std::int16_t, 4> Bij{0, 1, 3, 8};
// Entry d is the largest of the digits 0, 1, 3, 6 below d (0 for 0).
constexpr std::array<std::int16_t, 10> ant{0, 0, 1, 1, 3, 3, 3, 6, 6, 6};

// The first line is vak's, by the same count.
using vak::first_line;

// Whole length groups are taken off P; what remains, counted from 0, is split
// into base-4 digits that form the first half, mirrored onto the second. P and
// the group sizes are 64-bit and B has room for 31 digits, the length of the
// palindrome for the largest P, 2147483647.
inline std::string second_line(std::int64_t P)
{
    textio::DosLines line;
    if (P < 0) {
        // No palindrome has a negative ordinal; the line is P itself, as vak writes it.
        line.put_decimal(static_cast<std::int32_t>(P));
        line.put('\n');
        return line.bytes();
    }
    std::array<std::int64_t, 32> B{};  // slots 1 to cifre
    std::int32_t cifre = 1;
    std::int64_t nr = 3;
    while (nr < P) {
        P -= nr;
        ++cifre;
        if (cifre % 2 == 1) nr *= 4;
    }
    P -= 1;  // an ordinal of 0 becomes -1, whose leading base-4 value is 0: the line is 0
    nr /= 3;
    B[1] = B[cifre] = P / nr + 1;
    P %= nr;
    nr /= 4;
    for (std::int32_t i = 2; i <= (cifre + 1) / 2; ++i) {
        B[i] = B[cifre - i + 1] = P / nr;
        P %= nr;
        nr /= 4;
    }
    for (std::int32_t i = 1; i <= cifre; ++i) line.put_decimal(Bij[static_cast<std::size_t>(B[i])]);
    line.put('\n');
    return line.bytes();
}

// The digits of K, units digit first; one of them, the pivot, is replaced
// through ant unless the digit below it is a 9, the digits below the pivot
// become 6, and the line is a 9 and then the digits from the units up, each 6
// shown as 9. Without a pivot (0, a power of ten, a negative K) the line is
// one 9 per digit.
inline std::string third_line(std::int32_t K)
{
    std::array<std::int32_t, 20> A{};  // A[0] is the digit count m
    while (K != 0) {
        A[0] += 1;
        A[A[0]] = K % 10;
        K /= 10;
    }
    const std::int32_t m = A[0];

    std::int32_t i = m;
    while (i >= 1 && !((i == m && A[i] > 1) || (i < m && A[i] > 0))) --i;
    textio::DosLines line;
    if (i == 0) {
        for (std::int32_t j = 1; j <= m; ++j) line.put("9");
        line.put('\n');
        return line.bytes();
    }
    line.put("9");
    if (!(i >= 2 && A[i - 1] == 9)) A[i] = ant[A[i]];
    for (std::int32_t j = i - 1; j >= 1; --j) A[j] = 6;
    for (std::int32_t j = 1; j <= m; ++j) {
        if (A[j] == 6) line.put("9");
        else line.put_decimal(A[j]);
    }
    line.put('\n');
    return line.bytes();
}

static_assert(catalog::program("vak_lut").reader == catalog::Reader::formatted, "vak_lut reads numbers as the formatted reads do, as its row says");

// A number that cannot be converted ends the reading: it and the numbers after it stay 0.
inline textio::ProgramOutput answer(textio::DosText& text)
{
    return vak::three_lines<textio::ScanfReader>(text, {first_line, second_line, third_line});
}

}  // namespace vak_lut
