// Numbers in the formatted form of "%d" and "%ld": leading whitespace, an
// optional sign and decimal digits only, whatever the first digits are. The
// magnitude is converted in 32 bits: up to 4294967295 it keeps its low 32 bits,
// beyond that it saturates to 2147483647, or -2147483648 with a minus sign.
// (The standard library's own conversions clamp at the signed range instead,
// so they cannot serve.) A number that cannot be converted ends the reading:
// it and every later number are not stored.
#pragma once

#include "characters.hpp"
#include "fixed_width.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace textio {

class ScanfReader {
public:
    explicit ScanfReader(std::string_view text) : text_(text) {}

    void read(std::int32_t& target)
    {
        if (next()) target = value_;
    }

    // "%d" into a 16-bit target: the low 16 bits of the 32-bit conversion.
    void read(std::int16_t& target)
    {
        if (next()) target = wrap16(value_);
    }

    bool failed() const { return failed_; }

private:
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    bool next()
    {
        if (failed_) return false;
        while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
        const bool negative = peek() == '-';
        if (negative || peek() == '+') ++pos_;
        if (digit_value(peek(), 10) < 0) {
            failed_ = true;
            return false;
        }
        constexpr std::uint64_t largest_kept = 0xFFFFFFFFu;
        std::uint64_t magnitude = 0;
        for (int digit; (digit = digit_value(peek(), 10)) >= 0; ++pos_)
            if (magnitude <= largest_kept) magnitude = magnitude * 10 + static_cast<std::uint64_t>(digit);
        if (magnitude > largest_kept) {
            value_ = negative ? INT32_MIN : INT32_MAX;
        } else {
            value_ = wrap32(negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude));
        }
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    bool failed_ = false;
    std::int32_t value_ = 0;
};

}  // namespace textio
