// Inputs made by a command of the user's: the input of index I under seed S
// is what the command writes to standard output when given S and I, so the
// same seed gives the same inputs wherever it runs. The command runs under
// the run guard the programs run under (its own scratch directory, the time
// and memory limits, output kept up to --capture), started in a folder of the
// caller's choosing so it finds the files beside it.
#pragma once

#include "common/failure.hpp"
#include "guard/run.hpp"
#include "tasks/task.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace editions {

// A generator that failed: no input is made of what it wrote.
struct GeneratorFailure : Failure {
    using Failure::Failure;
};

// The words that run the command with the seed and the index as its two arguments ($1 and $2).
std::vector<std::string> generator_words(const std::string& command, std::uint64_t seed, std::uint64_t index);

// The generator's standard output for (seed, index). Throws GeneratorFailure
// naming the seed, the index and what happened when it exits other than 0,
// is killed, times out, or writes past the capture limit.
std::string generate_with(const GeneratorCommand& generator, std::uint64_t seed, std::uint64_t index, const Limits& limits,
                          const std::filesystem::path& scratch_root);

}  // namespace editions
