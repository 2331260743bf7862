/*
 * Runs the editions on one input, one after another in the order given, then classifies the runs
 * together, so run i belongs to edition i. The scratch folder's lifetime is handled here too: its
 * tree is removed with the object that made it.
 */
#include "trial.hpp"

#include "failure.hpp"
#include "remove_tree.hpp"

#include <cerrno>
#include <cstring>
#include <cstdlib>

namespace editions {

RunRequest run_request(const Edition& edition, const TaskFiles& task, const std::string& input_bytes, bool keep_directory)
{
    return {edition.command, task.input_name, input_bytes, task.output_name, keep_directory};
}

Trial run_trial(const std::vector<Edition>& editions, const TaskFiles& task, const std::string& input_bytes,
                const Limits& limits, const Parts& parts, const std::filesystem::path& scratch_root)
{
    Trial trial;
    for (const auto& edition : editions) trial.runs.push_back(run_isolated(run_request(edition, task, input_bytes), limits, scratch_root));
    trial.classes = classify(trial.runs, parts);
    return trial;
}

ScratchRoot::ScratchRoot(const std::optional<std::filesystem::path>& parent)
{
    // mkdtemp fills in the X's in place, so after the call `pattern` is the directory's real path.
    std::string pattern = (parent.value_or(std::filesystem::temp_directory_path()) / ".editions-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw Failure("cannot make a scratch directory: " + std::string(std::strerror(errno)));
    path_ = pattern;
}

ScratchRoot::~ScratchRoot()
{
    remove_tree(path_);
}

}  // namespace editions
