// The first answer of both vak programs counts the integers 0 to bound - 1
// whose decimal digits avoid 2, 4, 5 and 7. Visiting every number takes tens
// of seconds for the largest bounds, so the count is taken from the digits of
// the bound instead: 0 is itself an allowed digit, so a number padded with
// leading zeros to the width of the bound is allowed exactly when the number
// is, and the numbers below the bound that agree with it up to some position
// and are smaller there are counted all at once.
#pragma once

#include "dos_lines.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace vak {

// Allowed digits are 0, 1, 3, 6, 8 and 9.
constexpr bool is_allowed_digit(int digit) { return digit != 2 && digit != 4 && digit != 5 && digit != 7; }

// How many allowed digits are smaller than the digit.
constexpr std::array<std::int32_t, 10> allowed_digits_below{0, 1, 2, 2, 3, 3, 3, 4, 4, 5};

// The count for a bound of 0 or less is 0. The counts stay below 6 to the
// power 10, well inside 32 bits.
constexpr std::int32_t allowed_below(std::int32_t bound)
{
    if (bound <= 0) return 0;
    std::array<int, 10> digits{};  // least significant first
    int width = 0;
    for (std::int32_t rest = bound; rest > 0; rest /= 10) digits[width++] = rest % 10;

    std::int32_t count = 0;
    std::int32_t numbers_per_choice = 1;  // 6 to the power (width - 1)
    for (int i = 1; i < width; ++i) numbers_per_choice *= 6;
    for (int i = width - 1; i >= 0; --i) {
        count += allowed_digits_below[static_cast<unsigned>(digits[i])] * numbers_per_choice;
        if (!is_allowed_digit(digits[i])) break;
        numbers_per_choice /= 6;
    }
    return count;
}

// The first line of both programs: five times the count below the bound.
inline std::string first_line(std::int32_t bound)
{
    textio::DosLines line;
    line.put_decimal(5 * allowed_below(bound));
    line.put('\n');
    return line.bytes();
}

}  // namespace vak
