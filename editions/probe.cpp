#include "probe.hpp"

#include "diff.hpp"
#include "failure.hpp"

#include <algorithm>

namespace editions {

catalog::Task catalog_task(const TaskFiles& task)
{
    return task.task == catalog::task_name(catalog::Task::vak) ? catalog::Task::vak : catalog::Task::tavoli;
}

Trial Probe::run(const std::string& input) const
{
    Trial trial = run_trial(editions, task, input, limits, parts, scratch_root);
    for (std::size_t e = 0; e < editions.size(); ++e)
        if (trial.runs[e].ending == Ending::not_started)
            throw Failure("cannot start " + editions[e].name + ": " + trial.runs[e].start_error);
    return trial;
}

Partition partition_of(const std::vector<Edition>& editions, const Classes& classes)
{
    Results results;
    results.editions = editions;
    InputResult input;
    input.classes = classes;
    return partition_of(results, input);
}

DifferenceShape difference_shape(const Run& a, const Run& b, const Parts& parts)
{
    const auto where = [](const std::optional<std::string>& x, const std::optional<std::string>& y) -> std::optional<std::size_t> {
        if (x == y) return std::nullopt;
        if (!x || !y) return 0;
        return first_difference(*x, *y)->line;
    };
    DifferenceShape shape;
    if (parts.out) shape.push_back(a.answer_kind != b.answer_kind ? std::optional<std::size_t>(0) : where(a.answer, b.answer));
    if (parts.stdout_) shape.push_back(where(a.standard_output, b.standard_output));
    if (parts.stderr_) shape.push_back(where(a.standard_error, b.standard_error));
    if (parts.status) shape.push_back(where(ending_text(a), ending_text(b)));
    return shape;
}

Sign differ_as(const Parts& parts, DifferenceShape shape)
{
    return [parts, shape = std::move(shape)](const Trial& trial) {
        return trial.classes.size() > 1 && difference_shape(trial.runs[0], trial.runs[1], parts) == shape;
    };
}

Sign editions_differ()
{
    return [](const Trial& trial) { return trial.classes.size() > 1; };
}

Sign splits_as(const std::vector<Edition>& editions, Partition partition)
{
    return [editions, partition = std::move(partition)](const Trial& trial) { return partition_of(editions, trial.classes) == partition; };
}

Sign splits_unlike(const std::vector<Edition>& editions, std::vector<Partition> recorded)
{
    return [editions, recorded = std::move(recorded)](const Trial& trial) {
        return std::find(recorded.begin(), recorded.end(), partition_of(editions, trial.classes)) == recorded.end();
    };
}

search::Reduction reduce_showing(const Probe& probe, const Sign& sign, const std::string& input, unsigned workers,
                                 const std::optional<std::regex>& kept_text)
{
    const auto shows = [&](const std::string& candidate) {
        return (!kept_text || std::regex_search(candidate, *kept_text)) && sign(probe.run(candidate));
    };
    return search::reduce(catalog_task(probe.task), input, search::on_threads(shows, workers), std::max(workers, 1u));
}

}  // namespace editions
