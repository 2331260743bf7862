/*
 * Runs the input through each edition in turn, pushing one run apiece, so a run's index is its
 * edition's, and then has classify group the runs.
 */
#include "trials/trial.hpp"

namespace editions {

Trial run_trial(const std::vector<Edition>& editions, const Task& task, const std::string& input_bytes,
                const Limits& limits, const Parts& parts, const std::filesystem::path& scratch_root)
{
    Trial trial;
    for (const auto& edition : editions) trial.runs.push_back(run_isolated(run_request(edition, task, input_bytes), limits, scratch_root));
    trial.classes = classify(trial.runs, parts);
    return trial;
}

}  // namespace editions
