// Two runs side by side: for each part that differs, the first differing byte
// and a hex view of the line around it.
#pragma once

#include "results/behaviour.hpp"
#include "results/run_record.hpp"
#include "tasks/task.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace editions {

// The line of `bytes` that holds `offset`, as offset, hex bytes and visible characters, with a ^ under the byte.
std::string hex_view(const std::string& bytes, std::size_t offset);

std::string diff_report(const Task& task, const std::string& input, const std::string& name_a, const Run& a,
                        const std::string& name_b, const Run& b);

}  // namespace editions
