// A shard from what a batch engine tells each task of a job array: Slurm's
// SLURM_ARRAY_TASK_ID within SLURM_ARRAY_TASK_MIN..MAX by STEP, or a CI
// matrix's CI_NODE_INDEX of CI_NODE_TOTAL (1-based, as GitLab sets them).
#pragma once

#include "tasks/inputs.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace editions {

// A variable's value, or none where it is not set.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;
Environment process_environment();

// The task ids a Slurm --array value names, in order: "0-3", "1-7:2", "1,3,8-10".
// Throws Failure for anything else, or for more than a million tasks.
std::vector<std::uint64_t> array_tasks(const std::string& array);

// --shard auto: the task's place among the array's tasks, and their count.
// `array` names the whole array as --array did, where the variables cannot
// tell it (a task submitted again alone sees an array of its own). Throws
// Failure naming what it looked for when no engine's variables are set.
Shard shard_from_engine(const Environment& environment, const std::optional<std::string>& array = std::nullopt);

}  // namespace editions
