// Numbers as tavoli_k reads them: tokens, each the characters up to the next
// one with a code up to 32 (blanks, line ends and every control character,
// NUL included). A token is an optional sign, then decimal digits or "$" and
// hexadecimal digits, with a value inside the signed 32-bit range (the sign
// counts, so "-$80000000" is a number and "$80000000" is not). Past the end of
// the text every number is 0.
#pragma once

#include "characters.hpp"
#include "dos_text.hpp"
#include "fixed_width.hpp"

#include <cstdint>

namespace textio {

class TokenReader {
public:
    explicit TokenReader(DosText& text) : text_(text) {}

    // False for a malformed token; the target is then left as it was.
    bool read(std::int16_t& target)
    {
        while (is_separator(text_.peek())) text_.advance();
        if (text_.peek() == DosText::end) {
            target = 0;
            return true;
        }
        const bool negative = take_sign(text_);
        unsigned base = 10;
        if (text_.peek() == '$') {
            text_.get();
            base = 16;
        }
        const Digits digits = take_digits(text_, base);
        const std::uint64_t largest = negative ? 0x8000'0000u : 0x7FFF'FFFFu;
        const int after = text_.peek();
        if (digits.count == 0 || digits.magnitude > largest || !(after == DosText::end || is_separator(after))) return false;
        target = wrap16(negative ? 0u - digits.low_bits : digits.low_bits);
        return true;
    }

    // Skips the rest of the line: up to and including the next CR, and an LF
    // right after it. Without a CR that is the rest of the text.
    void skip_line()
    {
        for (int c; (c = text_.get()) != DosText::end;) {
            if (c != '\r') continue;
            if (text_.peek() == '\n') text_.advance();
            return;
        }
    }

private:
    static bool is_separator(int c) { return c != DosText::end && c <= 32; }

    DosText& text_;
};

}  // namespace textio
