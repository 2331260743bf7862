// One input on a set of editions: every edition's run and the classes they
// form. Commands that make or shrink inputs run each candidate through this.
#pragma once

#include "batch/run_request.hpp"
#include "guard/scratch.hpp"
#include "results/behaviour.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace editions {

struct Trial {
    std::vector<Run> runs;  // in the editions' order
    Classes classes;
};

// Runs the editions one after another on the input and classifies them.
Trial run_trial(const std::vector<Edition>& editions, const Task& task, const std::string& input_bytes,
                const Limits& limits, const Parts& parts, const std::filesystem::path& scratch_root);

}  // namespace editions
