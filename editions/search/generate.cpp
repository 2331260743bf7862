#include "search/generate.hpp"

#include "search/numerals.hpp"
#include "search/random.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace editions::search {

namespace {

using Rng = SplitMix64;

constexpr std::int64_t two_to_16 = 65536;
constexpr std::int64_t two_to_32 = 4294967296;
constexpr std::int64_t int32_largest = 2147483647;
constexpr std::int64_t int32_smallest = -2147483648;

// ---- number forms -------------------------------------------------------

enum class Form {
    decimal,
    plus_sign,
    octal,         // a leading 0: octal for the stream form, decimal for the others
    hex,           // 0x: hexadecimal for the stream form, 0 and the end of reading for the others
    hex_upper,     // 0X and upper-case digits
    dollar_hex,    // $: hexadecimal for tavoli_k alone
    past_16_bits,  // the same low 16 bits, a larger number
    past_32_bits,  // the same low 32 bits: the stream form wraps, the decimal readers saturate
    leading_zero,  // 0 and decimal digits: "08" is two numbers in the stream form
    many_digits,   // twenty digits and more, past 64 bits
};
constexpr std::array vak_forms = {Form::decimal, Form::plus_sign, Form::octal,       Form::hex,
                                  Form::hex_upper, Form::past_32_bits, Form::leading_zero, Form::many_digits};
constexpr std::array tavoli_forms = {Form::decimal,     Form::plus_sign,    Form::octal,
                                     Form::hex,         Form::hex_upper,    Form::dollar_hex,
                                     Form::past_16_bits, Form::past_32_bits, Form::leading_zero,
                                     Form::many_digits};

std::string written(std::int64_t value, Form form, Rng& rng)
{
    const bool negative = value < 0;
    const std::uint64_t magnitude = negative ? 0u - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const std::string sign = negative ? "-" : "";
    switch (form) {
    case Form::decimal: return sign + in_base(magnitude, 10);
    case Form::plus_sign: return std::string(negative ? "-" : "+").append(in_base(magnitude, 10));
    case Form::octal: return sign + "0" + in_base(magnitude, 8);
    case Form::hex: return sign + "0x" + in_base(magnitude, 16);
    case Form::hex_upper: return sign + "0X" + in_base(magnitude, 16, true);
    case Form::dollar_hex: return sign + "$" + in_base(magnitude, 16, rng.one_in(2));
    case Form::past_16_bits: return sign + in_base(magnitude + static_cast<std::uint64_t>(two_to_16 * rng.between(1, 3)), 10);
    case Form::past_32_bits: return sign + in_base(magnitude + static_cast<std::uint64_t>(two_to_32 * rng.between(1, 4)), 10);
    case Form::leading_zero: return sign + "0" + in_base(magnitude, 10);
    case Form::many_digits: {
        std::string digits = in_base(magnitude, 10);
        while (digits.size() < 20) digits += static_cast<char>('0' + rng.below(10));
        return sign + digits;
    }
    }
    return {};
}

// Tokens that no reader takes whole: each stops some reader where it stands.
constexpr std::array<std::string_view, 14> malformed_tokens = {
    "x", "-", "+", "0x", "0xg", "$", "$g", "1x", "--2", "+-3", "a1", "9$", ".5", "0x$1"};

std::string malformed(Rng& rng) { return std::string(rng.pick(malformed_tokens)); }

// ---- line forms ---------------------------------------------------------

constexpr std::array<std::string_view, 3> line_ends = {"\r\n", "\n", "\r"};
// What may stand between two numbers: blanks, and line ends of every form.
constexpr std::array<std::string_view, 12> gaps = {" ",    "  ",   "\t",   "\r\n", "\n",     "\r",
                                                    "\r\n\r\n", " \r\n", "\n\n", "\v",  " \t \r\n", "\f"};
constexpr std::string_view end_of_text = "\x1a";

// Numbers laid out as lines: `per_line` numbers to a line, each line ended by `line_end`.
struct Lines {
    std::string_view line_end = "\r\n";
    std::size_t per_line = 1;
    bool final_line_end = true;
};

std::string laid_out(const std::vector<std::string>& tokens, const Lines& lines)
{
    std::string text;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        text += tokens[i];
        const bool last = i + 1 == tokens.size();
        if (!last) text += (i + 1) % lines.per_line == 0 ? lines.line_end : std::string_view(" ");
        else if (lines.final_line_end) text += lines.line_end;
    }
    return text;
}

// The tokens joined by random gaps, with a 0x1A before token `eof_before`
// (tokens.size(): after the last one; past it: none) and a random ending.
std::string scattered(const std::vector<std::string>& tokens, std::size_t eof_before, Rng& rng)
{
    std::string text;
    if (rng.one_in(4)) text += rng.pick(gaps);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i == eof_before) text += end_of_text;
        if (i > 0) text += rng.pick(gaps);
        text += tokens[i];
    }
    if (eof_before == tokens.size()) text += end_of_text;
    const std::array<std::string_view, 4> endings = {"", "\r\n", "\n", "\r"};
    text += rng.pick(endings);
    return text;
}

// Where to put a 0x1A among n tokens: before one of them or after all, or (half the time) nowhere.
std::size_t eof_position(std::size_t n, Rng& rng) { return rng.one_in(2) ? n + 1 : static_cast<std::size_t>(rng.below(n + 1)); }

// ---- vak ----------------------------------------------------------------

// Where the count of allowed digits, the digit count or the 32-bit reading turns.
std::vector<std::int64_t> digit_boundaries()
{
    std::vector<std::int64_t> values = {int32_largest, int32_largest - 1, int32_smallest, int32_smallest + 1};
    for (std::int64_t power = 1; power <= 1'000'000'000; power *= 10)
        for (std::int64_t offset : {-1, 0, 1}) values.push_back(power + offset);
    return values;
}

// Where the palindromes of the digits 0, 1, 3 and 8 gain a digit: 3 of one
// digit, 3 of two, 12 of three and of four, 48 of five and of six, ...
std::vector<std::int64_t> palindrome_boundaries()
{
    std::vector<std::int64_t> values;
    std::int64_t total = 0;
    std::int64_t of_length = 3;
    for (int length = 1; total + of_length <= int32_largest; ++length) {
        total += of_length;
        for (std::int64_t offset : {-1, 0, 1}) values.push_back(total + offset);
        if (length % 2 == 0) of_length *= 4;
    }
    return values;
}

std::int64_t edge_value(const std::vector<std::int64_t>& pool, Rng& rng)
{
    std::int64_t value = rng.pick(pool);
    if (rng.one_in(4)) value = -value;
    if (rng.one_in(8)) value = rng.between(-3, 3);
    return std::clamp(value, int32_smallest, int32_largest);
}

std::string vak_edge_values(Rng& rng)
{
    static const std::vector<std::int64_t> digits = digit_boundaries();
    static const std::vector<std::int64_t> palindromes = palindrome_boundaries();
    const bool mixed = rng.one_in(4);
    const std::int64_t k = edge_value(digits, rng);
    const std::int64_t p = edge_value(mixed ? digits : palindromes, rng);
    const std::int64_t n = edge_value(mixed ? palindromes : digits, rng);
    return laid_out({std::to_string(k), std::to_string(p), std::to_string(n)},
                    Lines{.line_end = "\r\n", .per_line = rng.one_in(2) ? 1u : 3u});
}

// A number whose digits come from a small set: a pivot digit and 9s, powers
// of ten, the digits the first answer avoids, the palindrome digits.
std::string patterned_number(Rng& rng)
{
    constexpr std::array<std::string_view, 11> alphabets = {"019", "09", "129", "0189", "2457", "0123456789",
                                                            "9",   "10", "13",  "038",  "1"};
    const std::string_view alphabet = rng.pick(alphabets);
    const auto length = static_cast<std::size_t>(rng.between(1, 10));
    std::string digits;
    if (rng.one_in(8)) {
        digits = std::string(length, '0');  // a power of ten
        digits.front() = '1';
    } else {
        while (digits.size() < length) {
            const char digit = alphabet[static_cast<std::size_t>(rng.below(alphabet.size()))];
            if (digits.empty() && digit == '0') continue;  // a leading 0 is another form; every alphabet has another digit
            digits += digit;
        }
    }
    return std::string(rng.one_in(4) ? "-" : "").append(digits);
}

std::string vak_digit_patterns(Rng& rng)
{
    // One draw per statement: the order in which a call's arguments are evaluated is not fixed.
    std::vector<std::string> numbers;
    for (int i = 0; i < 3; ++i) numbers.push_back(patterned_number(rng));
    const std::size_t per_line = rng.one_in(2) ? 1u : 3u;
    return laid_out(numbers, Lines{.line_end = "\r\n", .per_line = per_line});
}

std::string vak_number_forms(Rng& rng)
{
    static const std::vector<std::int64_t> pool = digit_boundaries();
    // Most inputs hold three numbers; some fewer, which the readers fill with 0.
    const std::size_t count = rng.one_in(4) ? static_cast<std::size_t>(rng.below(3)) : 3;
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t value = rng.one_in(2) ? rng.between(0, 40) : edge_value(pool, rng);
        tokens.push_back(written(value, rng.pick(vak_forms), rng));
    }
    if (rng.one_in(3)) {
        const auto at = static_cast<std::size_t>(rng.below(tokens.size() + 1));
        tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at), malformed(rng));
    }
    return laid_out(tokens, Lines{.line_end = "\r\n", .per_line = rng.one_in(2) ? 1u : 3u, .final_line_end = !rng.one_in(4)});
}

std::string vak_line_forms(Rng& rng)
{
    std::vector<std::string> tokens;
    for (int i = 0; i < 3; ++i) {
        const std::int64_t value = rng.between(0, 400);
        tokens.push_back(written(value, rng.one_in(4) ? Form::octal : Form::decimal, rng));
    }
    // Numbers after the 0x1A are never read.
    if (rng.one_in(3)) tokens.push_back(std::to_string(rng.between(1, 99)));
    return scattered(tokens, eof_position(tokens.size(), rng), rng);
}

// ---- tavoli -------------------------------------------------------------

// The largest counts of the tavoli editions, each once, from the table.
std::vector<std::int64_t> capacities()
{
    std::vector<std::int64_t> values;
    for (const catalog::Program& program : catalog::programs)
        if (program.task == catalog::Task::tavoli && std::find(values.begin(), values.end(), program.largest) == values.end())
            values.push_back(program.largest);
    std::sort(values.begin(), values.end());
    return values;
}

// The value that the stream form stores for a count written in decimal.
std::int64_t stored16(std::int64_t value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(value))); }

std::int64_t tavoli_value(Rng& rng)
{
    constexpr std::array<std::int64_t, 7> edges = {32767, -32768, 32766, -32767, 0, 1, -1};
    if (rng.one_in(8)) return rng.pick(edges);
    if (rng.one_in(4)) return rng.between(-32768, 32767);
    return rng.between(-9, 20);
}

std::vector<std::string> decimals(const std::vector<std::int64_t>& values)
{
    std::vector<std::string> texts;
    for (std::int64_t value : values) texts.push_back(std::to_string(value));
    return texts;
}

// The count on its own line, the values after it, a few to a line.
std::string tavoli_file(std::string count, std::vector<std::string> values, Rng& rng)
{
    values.insert(values.begin(), std::move(count));
    std::string text = values.front() + "\r\n";
    values.erase(values.begin());
    const auto per_line = static_cast<std::size_t>(rng.one_in(3) ? 1 : rng.between(2, 20));
    return text + laid_out(values, Lines{.line_end = "\r\n", .per_line = per_line});
}

std::string tavoli_counts(Rng& rng)
{
    constexpr std::array<std::int64_t, 6> negative = {-1, -2, -3, -7, -500, -32768};
    constexpr std::array<std::int64_t, 8> wrapping = {32767, 32768, 40000, 65535, 65536, two_to_32 - 1, two_to_32, 131072};
    std::int64_t count = 0;
    switch (rng.below(5)) {
    case 0: count = rng.between(0, 3); break;
    case 1: count = rng.between(4, 12); break;
    case 2: count = rng.between(13, 64); break;
    case 3: count = rng.pick(negative); break;
    default:
        count = rng.pick(wrapping);
        if (rng.one_in(2)) count += rng.between(0, 9);
        break;
    }
    const std::int64_t stored = stored16(count);
    auto written_values = stored > 0 && stored <= 64 ? stored : rng.between(0, 6);
    if (written_values > 0 && rng.one_in(4)) written_values -= rng.between(1, written_values);  // too few: the rest read as 0
    else if (rng.one_in(8)) written_values += rng.between(1, 3);                              // more than the count
    std::vector<std::int64_t> values;
    for (std::int64_t i = 0; i < written_values; ++i) values.push_back(tavoli_value(rng));
    return tavoli_file(std::to_string(count), decimals(values), rng);
}

// Strictly monotone values: `length` of them from `start`, steps of 1 to 3.
void append_run(std::vector<std::int64_t>& values, std::int64_t length, std::int64_t start, bool rising, Rng& rng)
{
    std::int64_t value = start;
    for (std::int64_t i = 0; i < length; ++i) {
        values.push_back(value);
        const std::int64_t step = rng.between(1, 3);
        value += rising ? step : -step;
    }
}

// A start for a run of this length: near 0 (the slot before position 1
// holds 0), anywhere, or near a 16-bit limit so that the run wraps.
std::int64_t run_start(std::int64_t length, bool rising, Rng& rng)
{
    switch (rng.below(4)) {
    case 0: return rng.between(-3, 3);
    case 1: return rising ? 32767 - length : -32768 + length;
    default: return rng.between(-1000, 1000);
    }
}

std::vector<std::int64_t> runs_of_halves(std::int64_t n, Rng& rng)
{
    const std::int64_t first = n / 2;
    const std::int64_t second = n - first;
    // Which way each half runs: a peak at the middle seam, at the end seam, or both one way.
    const bool first_rising = rng.one_in(2);
    const bool second_rising = rng.one_in(2);
    std::vector<std::int64_t> values;
    append_run(values, first, run_start(first, first_rising, rng), first_rising, rng);
    append_run(values, second, run_start(second, second_rising, rng), second_rising, rng);
    if (n > 1 && rng.one_in(2)) std::rotate(values.begin(), values.begin() + rng.between(1, n - 1), values.end());
    if (n > 1 && rng.one_in(3)) {
        const auto at = static_cast<std::size_t>(rng.between(1, n - 1));
        values[at] = values[at - 1];  // an equal neighbour breaks the run there
    }
    return values;
}

std::string tavoli_capacity(Rng& rng)
{
    static const std::vector<std::int64_t> largest = capacities();
    std::int64_t count = rng.pick(largest);
    count += rng.between(-1, 1);
    std::vector<std::int64_t> values;
    if (rng.one_in(2)) {
        values = runs_of_halves(count, rng);
    } else {
        for (std::int64_t i = 0; i < count; ++i) values.push_back(tavoli_value(rng));
    }
    return tavoli_file(std::to_string(count), decimals(values), rng);
}

std::string tavoli_ties(Rng& rng)
{
    const std::int64_t n = rng.one_in(8) ? rng.between(0, 3) : rng.between(2, 24);
    const std::int64_t width = rng.between(1, 3);
    constexpr std::array<std::int64_t, 5> bases = {0, 1, -1, 5, 32765};
    const std::int64_t base = rng.pick(bases);
    std::vector<std::int64_t> values;
    for (std::int64_t i = 0; i < n; ++i) values.push_back(base + rng.between(0, width - 1));
    return tavoli_file(std::to_string(n), decimals(values), rng);
}

std::string tavoli_runs(Rng& rng)
{
    static const std::vector<std::int64_t> largest = capacities();
    const std::int64_t n = rng.one_in(8) ? rng.pick(largest) : rng.between(2, 40);
    return tavoli_file(std::to_string(n), decimals(runs_of_halves(n, rng)), rng);
}

std::string tavoli_number_forms(Rng& rng)
{
    const std::int64_t n = rng.between(0, 12);
    const std::string count = written(n, rng.one_in(3) ? rng.pick(tavoli_forms) : Form::decimal, rng);
    constexpr std::array<std::int64_t, 6> edges = {32767, -32768, 40000, 65535, 65536, 31};
    std::vector<std::string> values;
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t value = rng.one_in(4) ? rng.pick(edges) : rng.between(-20, 40);
        values.push_back(written(value, rng.pick(tavoli_forms), rng));
    }
    if (rng.one_in(4)) {
        const auto at = static_cast<std::size_t>(rng.below(values.size() + 1));
        values.insert(values.begin() + static_cast<std::ptrdiff_t>(at), malformed(rng));
    }
    return tavoli_file(count, values, rng);
}

std::string tavoli_line_forms(Rng& rng)
{
    const std::int64_t n = rng.between(0, 12);
    std::vector<std::string> values;
    for (std::int64_t i = 0; i < n; ++i) values.push_back(std::to_string(rng.between(-9, 20)));
    std::string text = std::to_string(n);
    // The count line: tavoli_k skips whatever follows the count up to a CR.
    const std::size_t on_count_line = rng.one_in(3) ? static_cast<std::size_t>(rng.below(values.size() + 1)) : 0;
    for (std::size_t i = 0; i < on_count_line; ++i) text += " " + values[i];
    values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(on_count_line));
    if (rng.one_in(3)) {
        // A file of one line-end form throughout, LF alone the most telling.
        const std::string_view line_end = rng.one_in(2) ? std::string_view("\n") : rng.pick(line_ends);
        text += line_end;
        return text + laid_out(values, Lines{.line_end = line_end, .per_line = static_cast<std::size_t>(rng.between(1, 6)),
                                             .final_line_end = !rng.one_in(3)});
    }
    text += rng.pick(line_ends);
    text += scattered(values, eof_position(values.size(), rng), rng);
    // A 0x1A before the count: an empty file to every reader.
    return rng.one_in(8) ? std::string(end_of_text).append(text) : text;
}

}  // namespace

std::string_view family_name(Family family)
{
    switch (family) {
    case Family::vak_edge_values: return "vak_edge_values";
    case Family::vak_digit_patterns: return "vak_digit_patterns";
    case Family::vak_number_forms: return "vak_number_forms";
    case Family::vak_line_forms: return "vak_line_forms";
    case Family::tavoli_counts: return "tavoli_counts";
    case Family::tavoli_capacity: return "tavoli_capacity";
    case Family::tavoli_ties: return "tavoli_ties";
    case Family::tavoli_runs: return "tavoli_runs";
    case Family::tavoli_number_forms: return "tavoli_number_forms";
    case Family::tavoli_line_forms: return "tavoli_line_forms";
    }
    return "unknown";
}

std::span<const Family> families(catalog::Task task)
{
    static constexpr std::array vak = {Family::vak_edge_values, Family::vak_digit_patterns, Family::vak_number_forms,
                                       Family::vak_line_forms};
    static constexpr std::array tavoli = {Family::tavoli_counts, Family::tavoli_capacity,     Family::tavoli_ties,
                                          Family::tavoli_runs,   Family::tavoli_number_forms, Family::tavoli_line_forms};
    if (task == catalog::Task::vak) return vak;
    return tavoli;
}

std::string generate(Family family, std::uint64_t seed, std::uint64_t index)
{
    Rng rng = Rng::for_index(seed, index);
    switch (family) {
    case Family::vak_edge_values: return vak_edge_values(rng);
    case Family::vak_digit_patterns: return vak_digit_patterns(rng);
    case Family::vak_number_forms: return vak_number_forms(rng);
    case Family::vak_line_forms: return vak_line_forms(rng);
    case Family::tavoli_counts: return tavoli_counts(rng);
    case Family::tavoli_capacity: return tavoli_capacity(rng);
    case Family::tavoli_ties: return tavoli_ties(rng);
    case Family::tavoli_runs: return tavoli_runs(rng);
    case Family::tavoli_number_forms: return tavoli_number_forms(rng);
    case Family::tavoli_line_forms: return tavoli_line_forms(rng);
    }
    return {};
}

GeneratedInput generate_input(catalog::Task task, std::uint64_t seed, std::uint64_t index)
{
    const std::span<const Family> of_task = families(task);
    const Family family = of_task[static_cast<std::size_t>(index % of_task.size())];
    return GeneratedInput{family, generate(family, seed, index)};
}

}  // namespace editions::search
