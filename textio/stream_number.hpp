// Numbers in the stream form: leading whitespace, an optional sign, and a base
// taken from the prefix ("0x" hexadecimal, a leading 0 octal, else decimal).
// Digits accumulate in 32 bits and wrap without notice. A read that finds no
// number puts the reader in a failed state, and every later read fails too.
#pragma once

#include "characters.hpp"
#include "dos_text.hpp"
#include "fixed_width.hpp"

#include <cstdint>

namespace textio {

class StreamReader {
public:
    explicit StreamReader(DosText& text) : text_(text) {}

    // A 32-bit read: a number that cannot begin where its digits must sets the
    // target to 0; an end of input, or an earlier failure, leaves it as it was.
    void read(std::int32_t& target)
    {
        const ReadStatus got = next();
        if (got == ReadStatus::number) target = wrap32(value_);
        else if (got == ReadStatus::malformed) target = 0;
    }

    // A 16-bit read stores the low 16 bits of the 32-bit value; every failure
    // leaves the target as it was.
    void read(std::int16_t& target)
    {
        if (next() == ReadStatus::number) target = wrap16(value_);
    }

private:
    enum class ReadStatus { number, end_or_already_failed, malformed };

    ReadStatus next()
    {
        if (failed_) return ReadStatus::end_or_already_failed;
        while (is_space(text_.peek())) text_.advance();
        if (text_.peek() == DosText::end) {
            failed_ = true;
            return ReadStatus::end_or_already_failed;
        }
        const bool negative = take_sign(text_);
        unsigned base = 10;
        if (text_.peek() == '0') {
            text_.get();
            const int after_zero = text_.peek();
            if (after_zero == 'x' || after_zero == 'X') {
                text_.get();
                base = 16;
            } else if (character_digit_value(after_zero, 8) >= 0) {
                base = 8;
            } else {
                // A 0 followed by anything else is the number 0: "08" reads as 0, the 8 is the next number.
                value_ = 0;
                return ReadStatus::number;
            }
        }
        const Digits digits = take_digits(text_, base);
        if (digits.count == 0) {
            failed_ = true;
            return ReadStatus::malformed;
        }
        value_ = negative ? 0u - digits.low_bits : digits.low_bits;
        return ReadStatus::number;
    }

    DosText& text_;
    bool failed_ = false;
    std::uint32_t value_ = 0;
};

}  // namespace textio
