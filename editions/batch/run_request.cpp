#include "batch/run_request.hpp"

namespace editions {

RunRequest run_request(const Edition& edition, const Task& task, const std::string& input_bytes, bool keep_directory)
{
    RunRequest request{edition.command, task.input_file, input_bytes, task.answer_file, keep_directory};
    request.environment = edition.environment;
    request.read_files = edition.files;
    return request;
}

}  // namespace editions
