// The reading of every program written out the slow way, as the oracle of the
// chunked text and the number readers of textio/: the whole input in one
// string, cut and cleaned of CRs first, then each number taken character by
// character by its form's rules as the programs' documentation states them.
// Nothing here is shared with the code under test but the CR rule's name.
#pragma once

#include "dos_text.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace literal {

// The text a program's reader sees: the bytes up to the first 0x1A, with every
// CR dropped (vak), only a CR right before an LF dropped (tavoli), or every CR
// kept (tavoli_k).
inline std::string readable_text(std::string_view bytes, textio::CarriageReturns rule)
{
    const std::string_view before_eof = bytes.substr(0, bytes.find('\x1A'));
    std::string text;
    for (std::size_t i = 0; i < before_eof.size(); ++i) {
        const char c = before_eof[i];
        const bool line_feed_next = i + 1 < before_eof.size() && before_eof[i + 1] == '\n';
        if (c == '\r' && rule == textio::CarriageReturns::drop_every) continue;
        if (c == '\r' && rule == textio::CarriageReturns::drop_before_line_feed && line_feed_next) continue;
        text += c;
    }
    return text;
}

// A text read from its start, one character at a time.
struct Cursor {
    std::string text;
    std::size_t at = 0;

    bool at_end() const { return at >= text.size(); }
    unsigned char next() const { return static_cast<unsigned char>(text[at]); }
    bool next_is(char c) const { return !at_end() && text[at] == c; }
};

inline bool is_c_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

inline int digit_of(unsigned char c, unsigned base)
{
    int value = 99;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < static_cast<int>(base) ? value : -1;
}

inline std::int16_t low_16_bits(std::uint32_t value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFFu)); }

// The digits that come next: how many, their value's low 32 bits, and whether
// the value passed 4294967295.
struct DigitRun {
    int count = 0;
    std::uint32_t low_bits = 0;
    bool beyond_32_bits = false;
};

inline DigitRun take_digit_run(Cursor& in, unsigned base)
{
    DigitRun run;
    std::uint64_t value = 0;
    for (; !in.at_end() && digit_of(in.next(), base) >= 0; ++in.at) {
        const auto digit = static_cast<unsigned>(digit_of(in.next(), base));
        ++run.count;
        run.low_bits = run.low_bits * base + digit;
        if (!run.beyond_32_bits) value = value * base + digit;
        if (value > 0xFFFF'FFFFu) run.beyond_32_bits = true;
    }
    return run;
}

// True for "-"; a "+" is taken too.
inline bool take_minus(Cursor& in)
{
    if (in.next_is('+')) ++in.at;
    else if (in.next_is('-')) {
        ++in.at;
        return true;
    }
    return false;
}

// The stream form (vak, tavoli_a to tavoli_i): blanks, a sign, "0x" for
// hexadecimal, a leading 0 for octal ("08" is 0, then 8), digits wrapping in
// 32 bits. No number at the end leaves the target; text that cannot begin one
// sets a 32-bit target to 0 and leaves a 16-bit one; after either, every read
// leaves its target.
class StreamForm {
public:
    explicit StreamForm(std::string text) : in_{std::move(text)} {}

    void read(std::int32_t& target)
    {
        const Read got = next();
        if (got.kind == Kind::number) target = static_cast<std::int32_t>(got.value);
        if (got.kind == Kind::malformed) target = 0;
    }
    void read(std::int16_t& target)
    {
        const Read got = next();
        if (got.kind == Kind::number) target = low_16_bits(got.value);
    }

private:
    enum class Kind { number, nothing, malformed };
    struct Read {
        Kind kind;
        std::uint32_t value = 0;
    };

    Read next()
    {
        if (failed_) return {Kind::nothing};
        while (!in_.at_end() && is_c_space(in_.next())) ++in_.at;
        failed_ = true;
        if (in_.at_end()) return {Kind::nothing};
        const bool negative = take_minus(in_);
        unsigned base = 10;
        if (in_.next_is('0')) {
            ++in_.at;
            if (in_.next_is('x') || in_.next_is('X')) {
                ++in_.at;
                base = 16;
            } else if (!in_.at_end() && digit_of(in_.next(), 8) >= 0) {
                base = 8;
            } else {
                failed_ = false;
                return {Kind::number, 0};
            }
        }
        const DigitRun run = take_digit_run(in_, base);
        if (run.count == 0) return {Kind::malformed};
        failed_ = false;
        return {Kind::number, negative ? 0u - run.low_bits : run.low_bits};
    }

    Cursor in_;
    bool failed_ = false;
};

// "%d" and "%ld" (vak_lut, tavoli_j): blanks, a sign, decimal digits; up to
// 4294967295 the low 32 bits, beyond it 2147483647 or -2147483648. A number
// that cannot be converted leaves its target and every later one.
class FormattedForm {
public:
    explicit FormattedForm(std::string text) : in_{std::move(text)} {}

    void read(std::int32_t& target)
    {
        std::int32_t value = 0;
        if (next(value)) target = value;
    }
    void read(std::int16_t& target)
    {
        std::int32_t value = 0;
        if (next(value)) target = low_16_bits(static_cast<std::uint32_t>(value));
    }

private:
    bool next(std::int32_t& value)
    {
        if (failed_) return false;
        while (!in_.at_end() && is_c_space(in_.next())) ++in_.at;
        const bool negative = take_minus(in_);
        const DigitRun run = take_digit_run(in_, 10);
        if (run.count == 0) {
            failed_ = true;
            return false;
        }
        if (run.beyond_32_bits) value = negative ? INT32_MIN : INT32_MAX;
        else value = static_cast<std::int32_t>(negative ? 0u - run.low_bits : run.low_bits);
        return true;
    }

    Cursor in_;
    bool failed_ = false;
};

// tavoli_k's tokens: every byte up to 32 is a blank; a token is a sign, then
// decimal digits or "$" and hexadecimal ones, inside the signed 32-bit range,
// followed by a blank or the end. Past the end every number is 0.
class TokenForm {
public:
    explicit TokenForm(std::string text) : in_{std::move(text)} {}

    // False for a malformed token, which leaves the target.
    bool read(std::int16_t& target)
    {
        while (!in_.at_end() && in_.next() <= 32) ++in_.at;
        if (in_.at_end()) {
            target = 0;
            return true;
        }
        const bool negative = take_minus(in_);
        unsigned base = 10;
        if (in_.next_is('$')) {
            ++in_.at;
            base = 16;
        }
        const DigitRun run = take_digit_run(in_, base);
        const std::uint32_t largest = negative ? 0x8000'0000u : 0x7FFF'FFFFu;
        const bool blank_or_end_after = in_.at_end() || in_.next() <= 32;
        if (run.count == 0 || run.beyond_32_bits || run.low_bits > largest || !blank_or_end_after) return false;
        target = low_16_bits(negative ? 0u - run.low_bits : run.low_bits);
        return true;
    }

    // The rest of the line, up to and including its CR and an LF right after it.
    void skip_line()
    {
        while (!in_.at_end() && !in_.next_is('\r')) ++in_.at;
        if (in_.at_end()) return;
        ++in_.at;
        if (in_.next_is('\n')) ++in_.at;
    }

private:
    Cursor in_;
};

}  // namespace literal
