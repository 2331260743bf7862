// Character classes and the scan of a sign and digits, shared by the number
// readers. Characters are ints, 0 to 255 or DosText::end, so a byte above 127
// or a NUL is a character like any other and never the end.
#pragma once

#include "dos_text.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace textio {

// The whitespace of the C locale: blank, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool is_space(int c)
{
    // Tab, line feed, vertical tab, form feed and carriage return are 9 to 13.
    return c == ' ' || static_cast<unsigned>(c - '\t') <= static_cast<unsigned>('\r' - '\t');
}

// The value of every byte as a hexadecimal digit, 16 for a byte that is none.
inline constexpr auto hexadecimal_values = [] {
    std::array<std::uint8_t, 256> values{};
    for (int c = 0; c <= 255; ++c) {
        std::uint8_t value = 16;
        if (c >= '0' && c <= '9') value = static_cast<std::uint8_t>(c - '0');
        else if (c >= 'a' && c <= 'f') value = static_cast<std::uint8_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') value = static_cast<std::uint8_t>(c - 'A' + 10);
        values[static_cast<std::size_t>(c)] = value;
    }
    return values;
}();

// The value of a byte as a digit of the given base (8, 10 or 16), or -1 when
// it is not one. It takes a byte, never a char or an int: a char above 0x7F
// is negative, and an int may be DosText::end, which is no byte (see below).
constexpr int digit_value(unsigned char c, unsigned base)
{
    const unsigned value = hexadecimal_values[c];
    return value < base ? static_cast<int>(value) : -1;
}
int digit_value(int, unsigned) = delete;
int digit_value(char, unsigned) = delete;

// The value of a character as the text gives it, 0 to 255 or DosText::end, as a digit: -1 for the end too.
constexpr int character_digit_value(int c, unsigned base)
{
    return c == DosText::end ? -1 : digit_value(static_cast<unsigned char>(c), base);
}

// Takes a "+" or "-" if one comes next; true for "-".
inline bool take_sign(DosText& text)
{
    const int c = text.peek();
    if (c != '-' && c != '+') return false;
    text.advance();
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

inline void add_digit(Digits& digits, unsigned base, unsigned value)
{
    ++digits.count;
    digits.low_bits = digits.low_bits * base + value;
    digits.magnitude = std::min(digits.magnitude * base + value, beyond_32_bits);
}

// Takes every digit of the base that comes next, however many there are.
// The digits ready in the buffer are taken as they stand; a CR, a 0x1A or
// the end of a chunk goes through peek and its rules.
inline Digits take_digits(DosText& text, unsigned base)
{
    Digits digits;
    for (;;) {
        const std::string_view plain = text.plain();
        std::size_t taken = 0;
        for (; taken < plain.size(); ++taken) {
            const int value = digit_value(static_cast<unsigned char>(plain[taken]), base);
            if (value < 0) break;
            add_digit(digits, base, static_cast<unsigned>(value));
        }
        text.skip(taken);
        if (taken < plain.size()) return digits;  // a character that is no digit follows
        const int value = character_digit_value(text.peek(), base);
        if (value < 0) return digits;
        add_digit(digits, base, static_cast<unsigned>(value));
        text.advance();
    }
}

}  // namespace textio
