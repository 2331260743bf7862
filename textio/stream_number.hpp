// Numbers in the stream form: leading whitespace, an optional sign, and a base
// taken from the prefix ("0x" hexadecimal, a leading 0 octal, else decimal).
// Digits accumulate in 32 bits and wrap without notice. A read that finds no
// number puts the reader in a failed state, and every later read fails too.
#pragma once

#include "characters.hpp"
#include "fixed_width.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace textio {

class StreamReader {
public:
    explicit StreamReader(std::string_view text) : text_(text) {}

    // A 32-bit read: a number that cannot begin where its digits must sets the
    // target to 0; an end of input, or an earlier failure, leaves it as it was.
    void read(std::int32_t& target)
    {
        const Outcome got = next();
        if (got == Outcome::number) target = wrap32(value_);
        else if (got == Outcome::malformed) target = 0;
    }

    // A 16-bit read stores the low 16 bits of the 32-bit value; every failure
    // leaves the target as it was.
    void read(std::int16_t& target)
    {
        if (next() == Outcome::number) target = wrap16(value_);
    }

    bool failed() const { return failed_; }

private:
    enum class Outcome { number, end_or_already_failed, malformed };

    char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

    Outcome next()
    {
        if (failed_) return Outcome::end_or_already_failed;
        while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
        if (pos_ == text_.size()) {
            failed_ = true;
            return Outcome::end_or_already_failed;
        }
        const bool negative = peek() == '-';
        if (negative || peek() == '+') ++pos_;

        unsigned base = 10;
        if (peek() == '0') {
            if (peek(1) == 'x' || peek(1) == 'X') {
                pos_ += 2;
                base = 16;
            } else if (digit_value(peek(1), 8) >= 0) {
                pos_ += 1;
                base = 8;
            } else {
                // A 0 followed by anything else is the number 0: "08" reads as 0, the 8 is the next number.
                pos_ += 1;
                value_ = 0;
                return Outcome::number;
            }
        }
        if (digit_value(peek(), base) < 0) {
            failed_ = true;
            return Outcome::malformed;
        }
        std::uint32_t value = 0;
        for (int digit; (digit = digit_value(peek(), base)) >= 0; ++pos_)
            value = value * base + static_cast<std::uint32_t>(digit);
        value_ = negative ? 0u - value : value;
        return Outcome::number;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    bool failed_ = false;
    std::uint32_t value_ = 0;
};

}  // namespace textio
