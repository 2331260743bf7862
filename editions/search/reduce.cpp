#include "search/reduce.hpp"

#include "characters.hpp"
#include "search/numerals.hpp"

#include "common/workers.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

namespace editions::search {

namespace {

// ---- splitting the input --------------------------------------------------

// A stretch of the input, [begin, end).
struct Stretch {
    std::size_t begin;
    std::size_t end;
};
using Units = std::vector<Stretch>;

// Lines with their line ends: a line ends after an LF, or after a CR that no LF follows.
Units lines(const std::string& text)
{
    Units units;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool line_end = text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
        if (line_end) {
            units.push_back({begin, i + 1});
            begin = i + 1;
        }
    }
    if (begin < text.size()) units.push_back({begin, text.size()});
    return units;
}

// The tokens (runs of non-blank bytes), each with the blanks before it, and
// the blanks after the last token as a unit of their own.
Units tokens(const std::string& text)
{
    Units units;
    std::size_t begin = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && textio::is_space(text[i])) ++i;
        if (i == text.size()) break;
        while (i < text.size() && !textio::is_space(text[i])) ++i;
        units.push_back({begin, i});
        begin = i;
    }
    if (begin < text.size()) units.push_back({begin, text.size()});
    return units;
}

Units bytes(const std::string& text)
{
    Units units;
    for (std::size_t i = 0; i < text.size(); ++i) units.push_back({i, i + 1});
    return units;
}

std::size_t token_count(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!textio::is_space(text[i]) && (i == 0 || textio::is_space(text[i - 1]))) ++count;
    return count;
}

std::string without(const std::string& text, Stretch removed)
{
    return text.substr(0, removed.begin) + text.substr(removed.end);
}

// ---- numbers --------------------------------------------------------------

// A number as the readers may see it: a sign, then 0x or $ and hexadecimal
// digits, or decimal digits.
std::size_t numeral_end(const std::string& text, std::size_t at)
{
    // digit_value takes a byte: a char above 0x7F is negative.
    auto digits_from = [&](std::size_t i, unsigned base) {
        while (i < text.size() && textio::digit_value(static_cast<unsigned char>(text[i]), base) >= 0) ++i;
        return i;
    };
    std::size_t i = at;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        const std::size_t end = digits_from(i + 2, 16);
        if (end > i + 2) return end;
    }
    if (i + 1 < text.size() && text[i] == '$') {
        const std::size_t end = digits_from(i + 1, 16);
        if (end > i + 1) return end;
    }
    const std::size_t end = digits_from(i, 10);
    return end > i ? end : at;
}

Units numerals(const std::string& text)
{
    Units units;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t end = numeral_end(text, i);
        if (end > i) {
            units.push_back({i, end});
            i = end;
        } else {
            ++i;
        }
    }
    return units;
}

// A numeral taken apart: "-0x1F" is "-", "0x", base 16, magnitude 31; "008" is "00", base 10, 8.
struct Numeral {
    std::string_view sign;
    std::string_view prefix;
    unsigned base = 10;
    bool upper = false;
    std::optional<std::uint64_t> magnitude;  // none when it does not fit in 64 bits
};

Numeral taken_apart(std::string_view text)
{
    Numeral numeral;
    if (text.front() == '+' || text.front() == '-') {
        numeral.sign = text.substr(0, 1);
        text.remove_prefix(1);
    }
    const bool all_octal = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '7'; });
    if (text.size() > 1 && (text[1] == 'x' || text[1] == 'X')) {
        numeral.prefix = text.substr(0, 2);
        numeral.base = 16;
    } else if (text.front() == '$') {
        numeral.prefix = text.substr(0, 1);
        numeral.base = 16;
    } else if (text.size() > 1 && text.front() == '0' && all_octal) {
        numeral.prefix = text.substr(0, 1);
        numeral.base = 8;
    } else {
        // Leading zeros stay: "08" is two numbers to the stream form, and a smaller "07" would be one.
        numeral.prefix = text.substr(0, std::min(text.find_first_not_of('0'), text.size() - 1));
    }
    text.remove_prefix(numeral.prefix.size());
    numeral.upper = std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'F'; });
    std::uint64_t magnitude = 0;
    for (char c : text) {
        const auto digit = static_cast<std::uint64_t>(textio::digit_value(static_cast<unsigned char>(c), numeral.base));
        if (magnitude > (UINT64_MAX - digit) / numeral.base) return numeral;
        magnitude = magnitude * numeral.base + digit;
    }
    numeral.magnitude = magnitude;
    return numeral;
}

// What a numeral may become, in the order tried: 0, 1, -1 for a negative
// one, no plus sign, the decimal form of a prefixed one, then its own form
// with magnitudes from 0 up toward its own (each a halving nearer). Only
// replacements shorter, or as long and before it in byte order, are kept,
// so that every step makes the input smaller and the reduction ends.
std::vector<std::string> smaller_numerals(std::string_view text)
{
    const Numeral numeral = taken_apart(text);
    std::vector<std::string> options = {"0", "1"};
    if (numeral.sign == "-") options.push_back("-1");
    if (numeral.sign == "+") options.emplace_back(text.substr(1));
    if (numeral.magnitude) {
        const std::string sign = numeral.sign == "-" ? "-" : "";
        const std::uint64_t magnitude = *numeral.magnitude;
        if (!numeral.prefix.empty()) options.push_back(sign + in_base(magnitude, 10, false));
        for (std::uint64_t distance = magnitude; distance > 0; distance /= 2)
            options.push_back(std::string(numeral.sign) + std::string(numeral.prefix) +
                              in_base(magnitude - distance, numeral.base, numeral.upper));
    }
    std::vector<std::string> kept;
    for (std::string& option : options) {
        const bool smaller = option.size() < text.size() || (option.size() == text.size() && option < text);
        if (smaller && std::find(kept.begin(), kept.end(), option) == kept.end()) kept.push_back(std::move(option));
    }
    return kept;
}

// ---- passes ---------------------------------------------------------------

// Where a pass stands: for a removal pass, chunks of `chunk` units from unit
// `start`, with `changed` telling whether this sweep of single units removed
// anything; for the number pass, the `start`-th numeral.
struct Place {
    std::size_t chunk = 0;
    std::size_t start = 0;
    bool changed = false;
};

class Pass {
public:
    virtual ~Pass() = default;
    virtual std::optional<Place> first(const std::string& input) const = 0;
    // The candidates to try at a place, in order; possibly none.
    virtual std::vector<std::string> candidates(const std::string& input, const Place& place) const = 0;
    // Where to go when no candidate of the place held.
    virtual std::optional<Place> after_failure(const std::string& input, Place place) const = 0;
    // Where to go when a candidate of the place held and became the input.
    virtual std::optional<Place> after_success(const std::string& input, Place place) const = 0;
};

// Removes chunks of units, from the whole input down to single units,
// halving the chunk each time a sweep is through, and sweeps single units
// again until one removes nothing.
class RemovalPass final : public Pass {
public:
    using Split = Units (*)(const std::string&);
    RemovalPass(Split split, bool adjust_count) : split_(split), adjust_count_(adjust_count) {}

    std::optional<Place> first(const std::string& input) const override
    {
        const std::size_t count = split_(input).size();
        if (count == 0) return std::nullopt;
        return Place{.chunk = count, .start = 0, .changed = false};
    }

    std::vector<std::string> candidates(const std::string& input, const Place& place) const override
    {
        const Units units = split_(input);
        const Stretch removed{units[place.start].begin, units[std::min(place.start + place.chunk, units.size()) - 1].end};
        std::vector<std::string> found;
        if (adjust_count_)
            if (std::optional<std::string> adjusted = with_count_adjusted(input, removed)) found.push_back(std::move(*adjusted));
        found.push_back(without(input, removed));
        return found;
    }

    std::optional<Place> after_failure(const std::string& input, Place place) const override
    {
        place.start += place.chunk;
        return settled(split_(input).size(), place);
    }

    std::optional<Place> after_success(const std::string& input, Place place) const override
    {
        place.changed = true;  // the chunk after the removed one now starts where it stood
        return settled(split_(input).size(), place);
    }

private:
    static std::optional<Place> settled(std::size_t count, Place place)
    {
        if (count == 0) return std::nullopt;
        if (place.start < count) return place;
        if (place.chunk > 1) return Place{.chunk = std::min((place.chunk + 1) / 2, count), .start = 0, .changed = false};
        if (place.changed) return Place{.chunk = 1, .start = 0, .changed = false};
        return std::nullopt;
    }

    // The removal with the tavoli count lowered by the tokens it takes, when
    // the count is a plain decimal number before the removed stretch.
    static std::optional<std::string> with_count_adjusted(const std::string& input, Stretch removed)
    {
        const Units all = tokens(input);
        if (all.empty()) return std::nullopt;
        std::size_t begin = all.front().begin;
        while (textio::is_space(input[begin])) ++begin;
        const std::size_t end = all.front().end;
        if (removed.begin < end) return std::nullopt;
        std::string_view count_text = std::string_view(input).substr(begin, end - begin);
        if (count_text.front() == '+') count_text.remove_prefix(1);
        if (count_text.empty() || count_text.size() > 18 ||
            !std::all_of(count_text.begin(), count_text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        const std::int64_t count = std::stoll(std::string(count_text));
        const auto taken = static_cast<std::int64_t>(token_count(std::string_view(input).substr(removed.begin, removed.end - removed.begin)));
        if (count == 0 || taken == 0) return std::nullopt;
        const std::string lowered = std::to_string(std::max<std::int64_t>(count - taken, 0));
        return input.substr(0, begin) + lowered + input.substr(end, removed.begin - end) + input.substr(removed.end);
    }

    Split split_;
    bool adjust_count_;
};

// Replaces each numeral by the first smaller one that holds, then tries the
// replacements of the new numeral in its place, until none holds.
class NumberPass final : public Pass {
public:
    std::optional<Place> first(const std::string& input) const override
    {
        if (numerals(input).empty()) return std::nullopt;
        return Place{};
    }

    std::vector<std::string> candidates(const std::string& input, const Place& place) const override
    {
        const Stretch numeral = numerals(input)[place.start];
        std::vector<std::string> found;
        for (const std::string& replacement : smaller_numerals(std::string_view(input).substr(numeral.begin, numeral.end - numeral.begin)))
            found.push_back(input.substr(0, numeral.begin) + replacement + input.substr(numeral.end));
        return found;
    }

    std::optional<Place> after_failure(const std::string& input, Place place) const override
    {
        ++place.start;
        return after_success(input, place);
    }

    std::optional<Place> after_success(const std::string& input, Place place) const override
    {
        if (place.start < numerals(input).size()) return place;
        return std::nullopt;
    }
};

// Runs one pass to its end. The batch holds the candidates of the places
// that follow one another when each fails; whichever of them holds first is
// the one the single-candidate walk would have reached, so the walk goes on
// from its place exactly as it would have.
bool run_pass(const Pass& pass, std::string& input, const FirstHolding& first_holding, std::size_t batch_size, std::size_t& asked)
{
    bool changed = false;
    std::optional<Place> place = pass.first(input);
    while (place) {
        std::vector<std::string> batch;
        std::vector<Place> origins;
        std::optional<Place> walk = place;
        while (walk && batch.size() < batch_size) {
            for (std::string& candidate : pass.candidates(input, *walk)) {
                batch.push_back(std::move(candidate));
                origins.push_back(*walk);
            }
            walk = pass.after_failure(input, *walk);
        }
        asked += batch.size();
        const std::optional<std::size_t> held = batch.empty() ? std::nullopt : first_holding(batch);
        if (!held) {
            place = walk;
            continue;
        }
        input = std::move(batch[*held]);
        place = pass.after_success(input, origins[*held]);
        changed = true;
    }
    return changed;
}

}  // namespace

FirstHolding one_at_a_time(Predicate holds)
{
    return [holds = std::move(holds)](std::span<const std::string> candidates) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < candidates.size(); ++i)
            if (holds(candidates[i])) return i;
        return std::nullopt;
    };
}

FirstHolding on_threads(Predicate holds, unsigned workers)
{
    return [holds = std::move(holds), workers](std::span<const std::string> candidates) -> std::optional<std::size_t> {
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> first{candidates.size()};
        std::exception_ptr failure;
        std::mutex failure_lock;
        // Candidates are taken in order, so once one past the first found is
        // taken every later one is past it too; all before it are tested.
        auto work = [&] {
            for (std::size_t i; (i = next.fetch_add(1)) < candidates.size() && i < first.load();) {
                try {
                    if (!holds(candidates[i])) continue;
                } catch (...) {
                    const std::lock_guard lock(failure_lock);
                    if (!failure) failure = std::current_exception();
                    first.store(0);
                    return;
                }
                for (std::size_t seen = first.load(); i < seen && !first.compare_exchange_weak(seen, i);) {}
            }
        };
        const std::size_t helpers = std::min<std::size_t>(std::max(workers, 1u), candidates.size()) - 1;
        on_workers(helpers + 1, work);
        if (failure) std::rethrow_exception(failure);
        if (first.load() < candidates.size()) return first.load();
        return std::nullopt;
    };
}

Reduction reduce(std::optional<catalog::Task> task, const std::string& input, const FirstHolding& first_holding, std::size_t batch_size)
{
    batch_size = std::max<std::size_t>(batch_size, 1);
    const bool adjust_count = task == catalog::Task::tavoli;
    const RemovalPass by_lines(lines, adjust_count);
    const RemovalPass by_tokens(tokens, adjust_count);
    const RemovalPass by_bytes(bytes, false);
    const NumberPass by_numbers;
    const std::array<const Pass*, 4> passes = {&by_lines, &by_tokens, &by_bytes, &by_numbers};

    Reduction reduction{.input = input, .size_before = input.size()};
    for (bool changed = true; changed;) {
        changed = false;
        for (const Pass* pass : passes)
            if (run_pass(*pass, reduction.input, first_holding, batch_size, reduction.candidates_asked)) changed = true;
    }
    reduction.size_after = reduction.input.size();
    return reduction;
}

Reduction reduce(std::optional<catalog::Task> task, const std::string& input, const Predicate& holds)
{
    return reduce(task, input, one_at_a_time(holds), 1);
}

}  // namespace editions::search
