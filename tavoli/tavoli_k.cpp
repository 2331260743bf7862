// tavoli_k: the rotation scan of the family with its own reading and its own
// failures. The count is read with a line read, numbers are "$" hexadecimal or
// decimal tokens, numbers past the end of the file are 0, and every file
// operation is checked: a failed check stops the program with a run-time error
// report on standard output and the error number as exit status.
#include "rotation_scan.hpp"
#include "characters.hpp"
#include "dos_error.hpp"
#include "fixed_width.hpp"
#include "text_input.hpp"
#include "text_output.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr std::int16_t capacity = 1001;

constexpr int malformed_number = 106;
constexpr int write_fell_short = 101;
constexpr int range_check = 201;

// The code location printed for each checked operation, so that the reports
// of different operations can be told apart.
enum class Location : std::uint32_t {
    open_input = 0x0000'0012,
    create_output = 0x0000'0024,
    read_count = 0x0000'0036,
    check_count = 0x0000'0041,
    read_value = 0x0000'0058,
    write_best_rot = 0x0000'0073,
    write_best = 0x0000'0085,
    close_output = 0x0000'00A2,
};

[[noreturn]] void runtime_error(int number, Location where)
{
    char report[64];
    const auto at = static_cast<std::uint32_t>(where);
    const int length = std::snprintf(report, sizeof report, "Runtime error %03d at %04X:%04X.\r\n", number,
                                     static_cast<unsigned>(at >> 16), static_cast<unsigned>(at & 0xFFFF));
    textio::write_standard_output(std::string_view(report, static_cast<std::size_t>(length)));
    std::exit(number);
}

// Numbers are tokens: the characters up to the next one with a code up to 32.
// A token is an optional sign, then decimal digits or "$" and hexadecimal
// digits, with a value inside the signed 32-bit range (the sign counts, so
// "-$80000000" is a number and "$80000000" is not).
class TokenReader {
public:
    explicit TokenReader(std::string_view text) : text_(text) {}

    // False for a malformed token. Past the end of the text the number is 0.
    bool read(std::int16_t& target)
    {
        while (pos_ < text_.size() && is_separator(text_[pos_])) ++pos_;
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !is_separator(text_[pos_])) ++pos_;
        if (start == pos_) {
            target = 0;
            return true;
        }
        std::int64_t value = 0;
        if (!parse(text_.substr(start, pos_ - start), value)) return false;
        target = textio::wrap16(value);
        return true;
    }

    // Skips the rest of the line: up to and including the next CR, and an LF
    // right after it. Without a CR that is the rest of the file.
    void skip_line()
    {
        while (pos_ < text_.size() && text_[pos_] != '\r') ++pos_;
        if (pos_ < text_.size()) ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    }

private:
    static bool is_separator(char c) { return static_cast<unsigned char>(c) <= 32; }

    static bool parse(std::string_view token, std::int64_t& value)
    {
        const bool negative = token.front() == '-';
        if (negative || token.front() == '+') token.remove_prefix(1);
        unsigned base = 10;
        if (!token.empty() && token.front() == '$') {
            base = 16;
            token.remove_prefix(1);
        }
        if (token.empty()) return false;
        const std::int64_t largest = negative ? 2147483648LL : 2147483647LL;
        std::int64_t magnitude = 0;
        for (char c : token) {
            const int digit = textio::digit_value(c, base);
            if (digit < 0) return false;
            magnitude = magnitude * base + digit;
            if (magnitude > largest) return false;
        }
        value = negative ? -magnitude : magnitude;
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

int main()
{
    textio::InputFile in("tavoli.in");
    if (!in.is_open()) runtime_error(textio::dos_error_number(in.system_error(), textio::FileUse::reading), Location::open_input);
    // The output is created only once the input has opened.
    textio::TextOutput out("tavoli.out", 128);
    if (!out.ok()) runtime_error(textio::dos_error_number(out.system_error(), textio::FileUse::creating), Location::create_output);

    // The line read looks for the CR itself, so no CR is dropped.
    const std::string text = in.read_text(textio::CarriageReturns::keep);
    TokenReader numbers(text);

    std::array<std::int16_t, capacity + 1> a{};  // slot 0 holds 0 for the whole run
    std::int16_t n = 0;
    const bool count_read = numbers.read(n);
    numbers.skip_line();  // values on the first line after the count are never seen
    if (!count_read) runtime_error(malformed_number, Location::read_count);
    if (n > capacity) runtime_error(range_check, Location::check_count);
    for (std::int16_t i = 1; i <= n; ++i)
        if (!numbers.read(a[i])) runtime_error(malformed_number, Location::read_value);

    const tavoli::Best result = tavoli::rotation_scan<tavoli::Counting::unbroken_run>(a, n);

    out.put_decimal(result.best_rot);
    out.put('\n');
    if (!out.ok()) runtime_error(write_fell_short, Location::write_best_rot);
    out.put_decimal(result.best);
    out.put('\n');
    if (!out.ok()) runtime_error(write_fell_short, Location::write_best);
    if (!out.close()) runtime_error(write_fell_short, Location::close_output);
    return 0;
}
