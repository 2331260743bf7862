// Character classes and the scan of a sign and digits, shared by the number
// readers. Characters are ints, 0 to 255 or DosText::end, so a byte above 127
// or a NUL is a character like any other and never the end.
#pragma once

#include "dos_text.hpp"

#include <algorithm>
#include <cstdint>

namespace textio {

// The whitespace of the C locale: blank, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The value of c as a digit of the given base (8, 10 or 16), or -1 when it is not one.
constexpr int digit_value(int c, unsigned base)
{
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

// Takes a "+" or "-" if one comes next; true for "-".
inline bool take_sign(DosText& text)
{
    const int c = text.peek();
    if (c != '-' && c != '+') return false;
    text.get();
    return c == '-';
}

// The digits of a number, as each reader needs them: the low 32 bits (the
// stream form wraps), and the magnitude held at 2^32 once it passes
// 4294967295 (the formatted form saturates, tavoli_k's form refuses).
struct Digits {
    int count = 0;
    std::uint32_t low_bits = 0;
    std::uint64_t magnitude = 0;
};

inline constexpr std::uint64_t beyond_32_bits = std::uint64_t{1} << 32;

// Takes every digit of the base that comes next, however many there are.
inline Digits take_digits(DosText& text, unsigned base)
{
    Digits digits;
    for (int value; (value = digit_value(text.peek(), base)) >= 0; text.get()) {
        ++digits.count;
        digits.low_bits = digits.low_bits * base + static_cast<std::uint32_t>(value);
        digits.magnitude = std::min(digits.magnitude * base + static_cast<std::uint64_t>(value), beyond_32_bits);
    }
    return digits;
}

}  // namespace textio
