// What every vak answer line is, whichever program wrote it: the checks the
// vak and vak_lut fuzz targets share, with literal twins (counting and
// listing by trial) for the numbers small enough to try.
#pragma once

#include "answer_lines.hpp"
#include "require.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vak_answers {

inline bool made_of(std::string_view text, std::string_view digits) { return text.find_first_not_of(digits) == std::string_view::npos; }

inline bool is_palindrome(std::string_view text) { return std::equal(text.begin(), text.end(), text.rbegin()); }

// Five for every number below k whose decimal digits are all allowed, by trying each one.
inline std::int32_t first_line_by_trial(std::int32_t k)
{
    std::int32_t nrn = 0;
    for (std::int32_t x = 0; x < k; ++x) nrn += made_of(std::to_string(x), "013689") ? 5 : 0;
    return nrn;
}

// The palindromes of the digits 0, 1, 3 and 8 below a million, in increasing
// order, found by trying every number: the first 126 ordinals.
inline const std::vector<std::string>& palindromes_by_trial()
{
    static const std::vector<std::string> found = [] {
        std::vector<std::string> list;
        for (std::int32_t x = 1; x < 1'000'000; ++x) {
            const std::string digits = std::to_string(x);
            if (made_of(digits, "0138") && is_palindrome(digits)) list.push_back(digits);
        }
        return list;
    }();
    return found;
}

constexpr std::int32_t trial_limit = 2000;  // the largest k counted by trial, so that a run stays quick

inline void check_first_line(std::string_view line, std::int32_t k)
{
    const auto nrn = decimal(line);
    // 20155392 numbers below 2147483647 are made of allowed digits.
    require(nrn && *nrn % 5 == 0 && *nrn >= 0 && *nrn <= 5 * 20155392, "the first line is five times a count");
    if (k <= 0) require(*nrn == 0, "no number below a k of 0 or less is counted");
    else if (k <= trial_limit) require(*nrn == first_line_by_trial(k), "the first line counts the allowed numbers below k");
}

inline void check_second_line(std::string_view line, std::int32_t p)
{
    if (p <= 0) {
        require(decimal(line) == p, "an ordinal of 0 or less is written itself");
        return;
    }
    require(!line.empty() && line.front() != '0' && made_of(line, "0138") && is_palindrome(line),
            "the second line is a palindrome of the digits 0, 1, 3 and 8");
    const auto& by_trial = palindromes_by_trial();
    if (static_cast<std::size_t>(p) <= by_trial.size())
        require(line == by_trial[static_cast<std::size_t>(p) - 1], "the second line is the p-th palindrome");
}

inline std::size_t digit_count(std::int32_t n)
{
    std::size_t count = 0;
    for (auto magnitude = 0u - static_cast<std::uint32_t>(n < 0 ? n : -n); magnitude > 0; magnitude /= 10) ++count;
    return count;
}

inline bool is_power_of_ten(std::int32_t n)
{
    const std::string digits = std::to_string(n);
    return digits.front() == '1' && made_of(std::string_view(digits).substr(1), "0");
}

// For n > 0: 1 followed only by zeros gives one 9 per digit; any other n a 9
// and then one digit per digit of n. No digit is ever shown as 6.
inline void check_third_line(std::string_view line, std::int32_t n)
{
    require(made_of(line, "012345789"), "the third line is digits, none shown as 6");
    if (n <= 0) return;
    const std::size_t count = digit_count(n);
    if (is_power_of_ten(n)) require(line == std::string(count, '9'), "1 followed by zeros gives one 9 per digit");
    else require(line.size() == count + 1 && line.front() == '9', "the rewrite is a 9, then one digit per digit of n");
}

}  // namespace vak_answers
