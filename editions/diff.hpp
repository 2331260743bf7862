// Two runs side by side: for each part that differs, the first differing byte
// and a hex view of the line around it.
#pragma once

#include "catalog.hpp"
#include "run.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace editions {

struct Position {
    std::size_t offset = 0;  // from 0
    std::size_t line = 1;    // from 1; a line ends after LF
    std::size_t column = 1;  // from 1, in bytes
};

// Where two byte strings first differ (one ending early counts), or nothing when they are equal.
std::optional<Position> first_difference(const std::string& a, const std::string& b);

// The line of `bytes` that holds `offset`, as offset, hex bytes and visible characters, with a ^ under the byte.
std::string hex_view(const std::string& bytes, std::size_t offset);

std::string diff_report(const Task& task, const std::string& input, const std::string& name_a, const Run& a,
                        const std::string& name_b, const Run& b);

}  // namespace editions
