/*
 * Turns the text of command-line options into checked numbers, durations, sizes and shards. The
 * helpers return an empty optional for text they cannot read, and the parse functions turn that,
 * or a value out of range, into a Failure that quotes the text. Durations and sizes are split into
 * a number and a unit first, and both halves must be valid before they are multiplied.
 */
#include "cli/option_values.hpp"

#include "common/failure.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace editions {

namespace {

// The whole text as a number of type T, or nothing: no sign, blank or other character around it.
template <typename T>
std::optional<T> whole_text_as(const std::string& text)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use and still reports success, so the end
    // check is what refuses "12x". A number too large for T comes back as an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// 1024 to the power the unit names ("" and "b" are bytes), or nothing for another word.
std::optional<std::uint64_t> unit_factor(std::string unit)
{
    std::transform(unit.begin(), unit.end(), unit.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Must come before the lines below, which take the first character and the rest of a unit that
    // is not empty.
    if (unit.empty() || unit == "b") return 1;
    static constexpr std::array<char, 4> prefixes = {'k', 'm', 'g', 't'};
    const auto prefix = std::find(prefixes.begin(), prefixes.end(), unit.front());
    const std::string rest = unit.substr(1);
    if (prefix == prefixes.end() || !(rest.empty() || rest == "b" || rest == "ib")) return std::nullopt;
    // The prefix's place gives the power: "g" is at index 2, so the shift is 30 and the factor
    // 1073741824.
    return std::uint64_t{1} << (10 * (prefix - prefixes.begin() + 1));
}

}  // namespace

std::optional<std::uint64_t> whole_number(const std::string& text) { return whole_text_as<std::uint64_t>(text); }

namespace {

// A duration's unit after its number: none is seconds.
std::optional<double> seconds_per_unit(std::string_view unit)
{
    constexpr std::array<std::pair<std::string_view, double>, 6> units{
        {{"", 1}, {"ms", 0.001}, {"s", 1}, {"m", 60}, {"h", 3600}, {"d", 86400}}};
    for (const auto& [name, seconds] : units)
        if (unit == name) return seconds;
    return std::nullopt;
}

}  // namespace

std::chrono::milliseconds parse_seconds(const std::string& option, const std::string& text, std::chrono::hours longest)
{
    // The unit is the letters at the end; the number is what comes before them.
    const auto unit_start = text.find_last_not_of("dhms") + 1;
    // For "1.5h" unit_start is 3, giving "1.5" and "h". When the text is empty or all unit
    // letters, npos + 1 wraps to 0, so the number part is empty and the text is refused.
    const auto number = whole_text_as<double>(text.substr(0, unit_start));
    const auto unit = seconds_per_unit(std::string_view(text).substr(unit_start));
    const double most = static_cast<double>(std::chrono::seconds(longest).count());
    const auto seconds = number && unit ? std::optional(*number * *unit) : std::nullopt;
    // Written so that NaN, which compares false with everything, is refused too.
    if (!seconds || !(*seconds > 0 && *seconds <= most))
        throw Failure(fmt::format("{} takes seconds above 0 and at most {} (a number, ms, s, m, h or d after it), not '{}'", option, most, text));
    // Rounding up keeps a tiny accepted time from becoming zero: 0.0004 seconds is 0.4 ms and
    // becomes 1 ms.
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(*seconds * 1000)));
}

std::uint64_t parse_whole(const std::string& option, const std::string& text, std::uint64_t least, std::uint64_t most)
{
    const auto value = whole_number(text);
    // The largest 64-bit value as `most` means no upper limit, so the message then leaves it out.
    if (!value || *value < least || *value > most)
        throw Failure(most == std::numeric_limits<std::uint64_t>::max()
                          ? fmt::format("{} takes a whole number from {}, not '{}'", option, least, text)
                          : fmt::format("{} takes a whole number from {} to {}, not '{}'", option, least, most, text));
    return *value;
}

std::uint64_t parse_size(const std::string& option, const std::string& text)
{
    const auto digits_end = std::find_if(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) == 0; });
    const auto number = whole_number(std::string(text.begin(), digits_end));
    const auto factor = unit_factor(std::string(digits_end, text.end()));
    // Dividing the maximum avoids an overflow in the product: with T the quotient is 16777215, so
    // "16777215T" passes and "16777216T" is refused. The factor is at least 1, so the division is
    // defined.
    if (!number || !factor || *number > std::numeric_limits<std::uint64_t>::max() / *factor)
        throw Failure(fmt::format("{} takes a size in bytes such as 512M or 1G, not '{}'", option, text));
    return *number * *factor;
}

Shard parse_shard(const std::string& text, const Environment& environment)
{
    if (text == "auto") return shard_from_engine(environment);
    if (text.rfind("auto=", 0) == 0) return shard_from_engine(environment, text.substr(5));
    const auto slash = text.find('/');
    if (slash != std::string::npos) {
        const auto index = whole_number(text.substr(0, slash)), count = whole_number(text.substr(slash + 1));
        // The two comparisons also rule out a count of 0. "0/4", "5/4" and "1/2/3" all fall
        // through to the Failure, the last because "2/3" is not a whole number.
        if (index && count && *index >= 1 && *index <= *count) return {static_cast<std::size_t>(*index), static_cast<std::size_t>(*count)};
    }
    throw Failure("--shard takes I/N with 1 <= I <= N, or auto, not '" + text + "'");
}

}  // namespace editions
