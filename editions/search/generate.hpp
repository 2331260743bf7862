// Seeded inputs for the two tasks, made to land where the editions differ:
// edge values, number forms and line forms for vak; counts, capacities, ties,
// long runs and the same forms for tavoli. The bytes of an input depend on
// the seed and its index alone, on every machine.
#pragma once

#include "program_table.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace editions::search {

enum class Family {
    // vak: k, p and n
    vak_edge_values,     // digit boundaries, palindrome-count boundaries, 32-bit limits, 0, negatives
    vak_digit_patterns,  // digits from small sets (9s after a pivot, powers of ten, forbidden digits)
    vak_number_forms,    // octal 0, 0x, signs, digits past 32 bits, a malformed token, missing numbers
    vak_line_forms,      // CR LF, LF alone, lone CR, tabs, blank lines, 0x1A before or among the numbers
    // tavoli: a count and its values
    tavoli_counts,        // 0, 1, 2, odd and even, negative, wrapping in 16 or 32 bits, too few or too many values
    tavoli_capacity,      // each edition's largest count, one below and one above it
    tavoli_ties,          // values from ranges of one to three numbers: ties and equal neighbours
    tavoli_runs,          // rising and falling runs as long as the halves, turned and nudged
    tavoli_number_forms,  // the forms above and $ hexadecimal, values past 16 bits
    tavoli_line_forms,    // the count line ending in CR LF, LF alone or a lone CR, values on it, 0x1A
};

std::string_view family_name(Family family);

// The families of a task, in the order generate_input takes them.
std::span<const Family> families(catalog::Task task);

// No generated input is longer than this.
inline constexpr std::size_t largest_generated_size = 32 * 1024;

// One input of a family; the same (seed, index) gives the same bytes.
std::string generate(Family family, std::uint64_t seed, std::uint64_t index);

struct GeneratedInput {
    Family family;
    std::string bytes;
};

// The index-th input of a run with this seed: the families take turns, so
// every run of as many inputs as the task has families holds each once.
GeneratedInput generate_input(catalog::Task task, std::uint64_t seed, std::uint64_t index);

}  // namespace editions::search
