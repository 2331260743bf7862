// The run of one edition on one input, by the task's conventions.
#pragma once

#include "guard/run.hpp"
#include "tasks/task.hpp"

#include <string>

namespace editions {

// Its input and answer as files or as standard streams, as the task has them.
RunRequest run_request(const Edition& edition, const Task& task, const std::string& input_bytes, bool keep_directory = false);

}  // namespace editions
