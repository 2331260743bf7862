/*
 * Checks that the input generator is repeatable, varied and bounded for both tasks, and that its
 * inputs reach the forms and limits worth testing. Batches of bytes are drawn by task, seed and a
 * running index, then read back through the helpers in readers.hpp or scanned as raw text. The
 * first tests cover the random source, the middle ones the properties of whole batches, and the
 * last two hold tables of named features that a batch must show. Seeds are fixed and the tests
 * share no changing state, so a failure can be repeated.
 */
#include "readers.hpp"
#include "search/generate.hpp"
#include "search/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using editions::search::Family;
using editions::search::generate;
using editions::search::generate_input;
using editions::search::SplitMix64;
using search_test::tavoli_stream;
using search_test::tavoli_token;
using search_test::vak_formatted;
using search_test::vak_stream;

// The tests of general properties loop over this list, so they run for both tasks.
constexpr std::array tasks = {catalog::Task::vak, catalog::Task::tavoli};

// Element i of the result is the input of index i, so callers can compare batches position by
// position or ask for the same input again by its index.
std::vector<std::string> inputs_of(catalog::Task task, std::uint64_t seed, std::uint64_t count)
{
    std::vector<std::string> inputs;
    for (std::uint64_t index = 0; index < count; ++index) inputs.push_back(generate_input(task, seed, index).bytes);
    return inputs;
}

// The published splitmix64 sequence from seed 0: a generator that drifted
// from it would give other inputs on other builds of this program.
TEST(SplitMix64, FollowsThePublishedSequence)
{
    SplitMix64 rng(0);
    EXPECT_EQ(rng.next(), 0xE220A8397B1DCDAFu);
    EXPECT_EQ(rng.next(), 0x6E789E6AA1B965F4u);
    EXPECT_EQ(rng.next(), 0x06C45D188009454Fu);
}

// Both ends of between are possible results, while below leaves its bound out: below(5) may give 0
// to 4. With 2000 even draws over seven values, missing one by chance is practically impossible.
TEST(SplitMix64, DrawsCoverTheirRangeAndStayInIt)
{
    SplitMix64 rng(7);
    std::set<std::int64_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::int64_t value = rng.between(-3, 3);
        ASSERT_GE(value, -3);
        ASSERT_LE(value, 3);
        seen.insert(value);
        ASSERT_LT(rng.below(5), 5u);
    }
    // The loop has already held the values to -3 through 3, so seven distinct ones mean that both
    // ends and all between were drawn.
    EXPECT_EQ(seen.size(), 7u);
}

// An input must depend on nothing but its arguments: the batch is made twice and compared. The
// inner loop then asks generate directly for the family that generate_input reported, so family,
// seed and index are enough to make the same bytes again without the task.
TEST(Generate, SameSeedAndIndexGiveTheSameBytes)
{
    for (catalog::Task task : tasks) {
        for (std::uint64_t seed : {0ull, 1ull, 0x5EEDull}) {
            const std::vector<std::string> first = inputs_of(task, seed, 300);
            EXPECT_EQ(first, inputs_of(task, seed, 300));
            for (std::uint64_t index = 0; index < first.size(); ++index) {
                const Family family = generate_input(task, seed, index).family;
                ASSERT_EQ(generate(family, seed, index), first[index]);
            }
        }
    }
}

// Small inputs may coincide by chance, so some repeats are allowed. With 300 inputs, at most 74
// may be equal at the same index under the two seeds, and at least 226 of seed 1's must be
// distinct.
TEST(Generate, TheSeedAndTheIndexBothMatter)
{
    for (catalog::Task task : tasks) {
        const std::vector<std::string> one = inputs_of(task, 1, 300);
        const std::vector<std::string> two = inputs_of(task, 2, 300);
        std::size_t same = 0;
        // The comparison gives a bool, which adds 1 for an equal pair and 0 otherwise.
        for (std::size_t i = 0; i < one.size(); ++i) same += one[i] == two[i];
        EXPECT_LT(same, one.size() / 4) << catalog::task_name(task);
        const std::set<std::string> distinct(one.begin(), one.end());
        EXPECT_GT(distinct.size(), one.size() * 3 / 4) << catalog::task_name(task);
    }
}

// A window of n indexes must show all n families wherever it starts, which leaves no room for a
// repeat inside it. With four families, for example, a start of 5 looks at indexes 5 to 8. The
// starts other than 0 catch a choice that is even only from the beginning.
TEST(Generate, EveryRunOfAsManyInputsAsFamiliesHoldsEachFamily)
{
    for (catalog::Task task : tasks) {
        const auto of_task = editions::search::families(task);
        for (std::uint64_t start : {0u, 5u, 17u}) {
            std::set<Family> seen;
            for (std::uint64_t index = start; index < start + of_task.size(); ++index)
                seen.insert(generate_input(task, 3, index).family);
            // Comparing whole sets also catches a family that does not belong to the task, not
            // just a missing one.
            EXPECT_EQ(seen, std::set<Family>(of_task.begin(), of_task.end())) << catalog::task_name(task);
        }
    }
}

// The bound itself is allowed. A failed ASSERT ends the test at the first input that is too large.
TEST(Generate, EveryInputIsWithinTheSizeBound)
{
    for (catalog::Task task : tasks)
        for (std::uint64_t seed : {11ull, 12ull, 13ull})
            for (const std::string& input : inputs_of(task, seed, 3000))
                ASSERT_LE(input.size(), editions::search::largest_generated_size);
}

// Around each tavoli program's largest count, one less, the count itself and one more must turn
// up. A largest of 1000 asks for 999, 1000 and 1001.
TEST(Generate, EachTavoliEditionsCapacityAndItsNeighboursAppearWithAllTheirValues)
{
    std::set<std::int16_t> full_counts;
    for (const std::string& input : inputs_of(catalog::Task::tavoli, 21, 3000)) {
        const search_test::Arrangement read = tavoli_stream(input);
        // A count without enough values after it would not fill a program's storage, so it is left
        // out. Completeness is judged by the words in the text, so the helper's limit on stored
        // values does not affect it.
        if (read.complete) full_counts.insert(read.count);
    }
    for (const catalog::Program& program : catalog::programs) {
        if (program.task != catalog::Task::tavoli) continue;
        // The sum is an int, and the cast brings it to the 16-bit type the counts were collected
        // in.
        for (int offset : {-1, 0, 1})
            EXPECT_TRUE(full_counts.contains(static_cast<std::int16_t>(program.largest + offset)))
                << program.name << ": a count of " << program.largest + offset;
    }
}

// What an input shows, named: the generators must reach every one.
struct Feature {
    // Printed when no input shows the feature.
    const char* name;
    // Gets the raw bytes of one input and must accept malformed and empty ones, since it may be
    // asked about any input of the batch.
    std::function<bool(const std::string&)> shows;
};

// One input is enough for a feature, and one input may show several. EXPECT rather than ASSERT
// lets a single run list all the features that are missing.
void expect_every_feature(catalog::Task task, const std::vector<Feature>& features)
{
    const std::vector<std::string> inputs = inputs_of(task, 99, 1200);
    for (const Feature& feature : features)
        EXPECT_TRUE(std::any_of(inputs.begin(), inputs.end(), feature.shows)) << catalog::task_name(task) << ": " << feature.name;
}

bool has(const std::string& input, std::string_view part) { return input.find(part) != std::string::npos; }
// An LF at the very start counts as alone; testing i == 0 first also keeps input[i - 1] inside the
// string.
bool has_lf_alone(const std::string& input)
{
    for (std::size_t i = 0; i < input.size(); ++i)
        if (input[i] == '\n' && (i == 0 || input[i - 1] != '\r')) return true;
    return false;
}
// A CR as the last byte counts, and so does the first CR of "\r\r\n", because what follows it is
// not an LF.
bool has_lone_cr(const std::string& input)
{
    for (std::size_t i = 0; i < input.size(); ++i)
        if (input[i] == '\r' && (i + 1 == input.size() || input[i + 1] != '\n')) return true;
    return false;
}
// Any byte that is not a digit sets the run back to 0, so digits of neighbouring numbers do not
// add up. Leading zeros count towards the length.
bool has_long_digit_run(const std::string& input, std::size_t length)
{
    std::size_t run = 0;
    for (char c : input) {
        run = c >= '0' && c <= '9' ? run + 1 : 0;
        if (run >= length) return true;
    }
    return false;
}
// A 0x1A with a digit after it: numbers the reading never reaches.
bool has_numbers_after_end_of_text(const std::string& input)
{
    // The first 0x1A decides. It must be known to exist before its position is added to begin().
    const std::size_t end = input.find('\x1a');
    return end != std::string::npos && std::any_of(input.begin() + static_cast<std::ptrdiff_t>(end), input.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; });
}
// Splits the raw bytes and does not stop at 0x1A, so words after it are returned too.
std::vector<std::string> tokens_of(const std::string& input)
{
    std::vector<std::string> tokens;
    std::string token;
    // The added blank closes the last token; without it, a token that runs to the end of the input
    // would be lost.
    for (char c : input + ' ') {
        if (!textio::is_space(c)) {
            token += c;
        } else if (!token.empty()) {
            tokens.push_back(token);
            token.clear();
        }
    }
    return tokens;
}
// At most 18 digits after the sign: such a number always fits 64 bits, so callers can pass the
// token to std::stoll without an out-of-range exception. A leading zero is allowed, and std::stoll
// reads "035" as 35.
bool is_plain_decimal(std::string_view token)
{
    if (!token.empty() && (token.front() == '-' || token.front() == '+')) token.remove_prefix(1);
    return !token.empty() && token.size() <= 18 && std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
}
// A leading 0 needs at least one more digit, all of them 0 to 7: "010" and "-017" pass, "0" and
// "08" do not.
bool is_octal(std::string_view token)
{
    if (!token.empty() && (token.front() == '-' || token.front() == '+')) token.remove_prefix(1);
    return token.size() > 1 && token.front() == '0' && std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '7'; });
}
// A sign, then decimal digits, or 0x or $ and hexadecimal digits, as many as there are.
bool is_well_formed(std::string_view token)
{
    if (!token.empty() && (token.front() == '-' || token.front() == '+')) token.remove_prefix(1);
    // A prefix with nothing after it leaves an empty token, which is refused below: "0x" and "$"
    // alone are malformed.
    const std::size_t prefix = token.starts_with("0x") || token.starts_with("0X") ? 2 : token.starts_with("$") ? 1 : 0;
    const unsigned base = prefix > 0 ? 16 : 10;
    token.remove_prefix(prefix);
    return !token.empty() && std::all_of(token.begin(), token.end(), [base](char c) { return textio::digit_value(static_cast<unsigned char>(c), base) >= 0; });
}
// The count as written, when it is a plain decimal number.
std::optional<std::int64_t> written_count(const std::string& input)
{
    const std::vector<std::string> tokens = tokens_of(input);
    // No value for an empty input, for a count such as "0x10", or for one of more than 18 digits.
    if (tokens.empty() || !is_plain_decimal(tokens.front())) return std::nullopt;
    return std::stoll(tokens.front());
}
// The first token is the count and is passed over; the test for empty keeps begin() + 1 inside the
// vector. A magnitude of 32768 does not count, because -32768 still fits 16 bits; 32769 does.
bool has_value_past_16_bits(const std::string& input)
{
    const std::vector<std::string> tokens = tokens_of(input);
    return std::any_of(tokens.begin() + (tokens.empty() ? 0 : 1), tokens.end(),
                       [](const std::string& t) { return is_plain_decimal(t) && std::llabs(std::stoll(t)) > 32768; });
}
// The first token is passed over for both tasks, so an octal first number alone does not show
// this.
bool has_octal_value(const std::string& input)
{
    const std::vector<std::string> tokens = tokens_of(input);
    return std::any_of(tokens.begin() + (tokens.empty() ? 0 : 1), tokens.end(), [](const std::string& t) { return is_octal(t); });
}
// Only blanks and line ends may come before the 0x1A, and a digit must follow it somewhere.
bool starts_with_end_of_text(const std::string& input)
{
    const std::size_t first = input.find_first_not_of(" \t\r\n\v\f");
    return first != std::string::npos && input[first] == '\x1a' && has_numbers_after_end_of_text(input);
}
bool is_power_of_ten(std::int64_t value)
{
    // This return also keeps 0 out of the loop below, which would divide it by 10 forever. 1000
    // comes down to 1 and passes; 1200 stops at 12 and fails.
    if (value < 100) return false;  // from 100: below it the small values hit by chance
    while (value % 10 == 0) value /= 10;
    return value == 1;
}
bool has_any(const std::string& input, std::initializer_list<std::string_view> parts)
{
    return std::any_of(parts.begin(), parts.end(), [&](std::string_view part) { return has(input, part); });
}

// Forms of writing are looked for in the raw bytes, values in the three numbers that the stream
// form reads. Those numbers are widened to 64 bits before 1 is added or taken away, so the 32-bit
// limits cannot overflow. The second number shows its feature at 7, 19, 31 or 79, one past the
// running totals 6, 18, 30 and 78.
TEST(Generate, VakInputsReachTheNumberAndLineForms)
{
    expect_every_feature(catalog::Task::vak, {
        {"the two readers differ", [](const std::string& in) { return vak_stream(in) != vak_formatted(in); }},
        {"an octal number", has_octal_value},
        {"0x", [](const std::string& in) { return has_any(in, {"0x", "0X"}); }},
        {"a plus sign", [](const std::string& in) { return has(in, "+"); }},
        {"a negative number", [](const std::string& in) { return vak_stream(in)[0] < 0; }},
        {"one below a power of ten", [](const std::string& in) { return is_power_of_ten(std::int64_t{vak_stream(in)[0]} + 1); }},
        {"one above a power of ten", [](const std::string& in) { return is_power_of_ten(std::int64_t{vak_stream(in)[2]} - 1); }},
        {"p one past where the palindromes gain a digit", [](const std::string& in) {
             // 3 palindromes of one digit, 3 of two, 12 of three and of four, 48 of five
             return std::set<std::int32_t>{6, 18, 30, 78}.contains(static_cast<std::int32_t>(std::int64_t{vak_stream(in)[1]} - 1));
         }},
        {"32-bit limits", [](const std::string& in) { return vak_stream(in)[2] == 2147483647 || vak_stream(in)[2] == -2147483647 - 1; }},
        {"digits past 32 bits", [](const std::string& in) { return has_long_digit_run(in, 11); }},
        {"a malformed token", [](const std::string& in) {
             // An input without tokens is not malformed, since all_of is true for an empty list.
             const auto tokens = tokens_of(in);
             return !std::all_of(tokens.begin(), tokens.end(), is_well_formed);
         }},
        {"fewer than three numbers", [](const std::string& in) {
             // The tokens present must be plain decimals, so that the shortage is the only oddity;
             // an empty input counts too.
             const auto tokens = tokens_of(in);
             return tokens.size() < 3 && std::all_of(tokens.begin(), tokens.end(), is_plain_decimal);
         }},
        {"CR LF", [](const std::string& in) { return has(in, "\r\n"); }},
        {"LF alone", has_lf_alone},
        {"a lone CR", has_lone_cr},
        {"0x1A before the numbers", starts_with_end_of_text},
        {"0x1A among the numbers", has_numbers_after_end_of_text},
        {"k, p, n all zero", [](const std::string& in) { return vak_stream(in) == search_test::Triple{}; }},
    });
}

// Comparisons with written_count rely on the order of std::optional: an empty one is less than any
// number, so an unreadable count fails both "> 32767" and ">= 4294967296". In the LF test, find
// gives npos when there is no CR, and npos is greater than any position, so an input without CRs
// passes.
TEST(Generate, TavoliInputsReachCountsTiesRunsAndForms)
{
    expect_every_feature(catalog::Task::tavoli, {
        {"count 0", [](const std::string& in) { return tavoli_stream(in).count == 0; }},
        {"count 1", [](const std::string& in) { return tavoli_stream(in).count == 1; }},
        {"count 2", [](const std::string& in) { return tavoli_stream(in).count == 2; }},
        {"an odd count of values", [](const std::string& in) { const auto r = tavoli_stream(in); return r.count > 2 && r.count % 2 == 1 && r.complete; }},
        {"a negative count", [](const std::string& in) { return tavoli_stream(in).count < 0; }},
        {"a count that wraps in 16 bits", [](const std::string& in) { return written_count(in) > 32767 && written_count(in) < 4294967296; }},
        {"a count past 32 bits", [](const std::string& in) { return written_count(in) >= 4294967296; }},
        {"too few values", [](const std::string& in) { const auto r = tavoli_stream(in); return r.count > 2 && r.count < 64 && !r.complete; }},
        {"equal neighbours", [](const std::string& in) {
             // Requiring a complete reading keeps out inputs whose values run short.
             const auto r = tavoli_stream(in);
             return r.complete && r.count >= 6 && std::adjacent_find(r.values.begin(), r.values.end()) != r.values.end();
         }},
        {"the first half rising and the second falling throughout", [](const std::string& in) {
             const auto r = tavoli_stream(in);
             if (!r.complete || r.count < 8) return false;
             // An odd count gives the extra value to the second half: 9 splits into 4 rising and 5
             // falling. Equal neighbours break either half.
             const auto h = static_cast<std::size_t>(r.count / 2);
             return std::is_sorted(r.values.begin(), r.values.begin() + static_cast<std::ptrdiff_t>(h), std::less_equal<>()) &&
                    std::is_sorted(r.values.begin() + static_cast<std::ptrdiff_t>(h), r.values.end(), std::greater_equal<>());
         }},
        {"a $ number that tavoli_k reads", [](const std::string& in) {
             // An empty result means a malformed token and shows nothing here. Only the values are
             // looked at, so a $ in the count is not enough.
             const auto r = tavoli_token(in);
             return r && std::any_of(r->values.begin(), r->values.end(), [](const auto& v) { return v.hexadecimal; });
         }},
        {"a malformed number for tavoli_k", [](const std::string& in) { return !tavoli_token(in); }},
        {"a count line ending in LF alone", [](const std::string& in) { const auto line = in.find('\n'); return line != std::string::npos && in.find('\r') > line; }},
        {"values on the count line", [](const std::string& in) { const auto line = in.find_first_of("\r\n"); return line != std::string::npos && in.substr(0, line).find(' ') != std::string::npos; }},
        {"a value past 16 bits", has_value_past_16_bits},
        {"an octal value", has_octal_value},
        {"0x1A before the count", starts_with_end_of_text},
        {"0x1A among the numbers", has_numbers_after_end_of_text},
        {"a lone CR", has_lone_cr},
    });
}

}  // namespace
