// Character classes shared by the number readers.
#pragma once

namespace textio {

// The whitespace of the C locale: blank, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of c as a digit of the given base (8, 10 or 16), or -1 when it is not one.
constexpr int digit_value(char c, unsigned base)
{
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

}  // namespace textio
