// Numbers in the formatted form of "%d" and "%ld": leading whitespace, an
// optional sign and decimal digits only, whatever the first digits are. The
// magnitude is converted in 32 bits: up to 4294967295 it keeps its low 32 bits,
// beyond that it saturates to 2147483647, or -2147483648 with a minus sign.
// (The standard library's own conversions clamp at the signed range instead,
// so they cannot serve.) A number that cannot be converted ends the reading:
// it and every later number are not stored.
#pragma once

#include "characters.hpp"
#include "dos_text.hpp"
#include "fixed_width.hpp"

#include <cstdint>

namespace textio {

class ScanfReader {
public:
    explicit ScanfReader(DosText& text) : text_(text) {}

    void read(std::int32_t& target)
    {
        if (next()) target = value_;
    }

    // "%d" into a 16-bit target: the low 16 bits of the 32-bit conversion.
    void read(std::int16_t& target)
    {
        if (next()) target = wrap16(value_);
    }

private:
    bool next()
    {
        if (failed_) return false;
        while (is_space(text_.peek())) text_.advance();
        const bool negative = take_sign(text_);
        const Digits digits = take_digits(text_, 10);
        if (digits.count == 0) {
            failed_ = true;
            return false;
        }
        if (digits.magnitude == beyond_32_bits) value_ = negative ? INT32_MIN : INT32_MAX;
        else value_ = wrap32(negative ? 0u - digits.low_bits : digits.low_bits);
        return true;
    }

    DosText& text_;
    bool failed_ = false;
    std::int32_t value_ = 0;
};

}  // namespace textio
