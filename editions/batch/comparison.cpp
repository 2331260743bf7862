#include "batch/comparison.hpp"

#include "batch/scheduler.hpp"
#include "common/failure.hpp"
#include "guard/scratch.hpp"
#include "tasks/inputs.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace editions {

namespace fs = std::filesystem;

fs::path scratch_parent(const RunSetting& setting)
{
    if (setting.scratch_dir) return *setting.scratch_dir;
    return default_scratch_parent(setting.limits.file_bytes * setting.workers);
}

Limits limits_under(const RunSetting& setting, const fs::path& scratch)
{
    Limits limits = setting.limits;
    limits.memory_directories = !setting.scratch_dir && in_memory(scratch);
    return limits;
}

void require_started(const std::vector<Edition>& editions, const std::vector<Run>& runs)
{
    for (std::size_t e = 0; e < runs.size(); ++e)
        if (runs[e].ending == Ending::not_started) throw Failure("cannot start " + editions[e].name + ": " + runs[e].start_error);
}

namespace {

// A directory name for a kept input: its place and its file name.
std::string kept_name(const InputResult& input)
{
    std::string name = fmt::format("{}-{}", input.position + 1, fs::path(input.input).filename().string());
    std::replace_if(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\'; }, '_');
    return name;
}

// Moves the scratch directories of every input with more than one class to
// KEEP/INPUT/EDITION, with the run's captured streams beside the files.
void keep_divergent(Results& results, const fs::path& keep_dir)
{
    for (auto& input : results.inputs) {
        if (unanimous(input)) continue;
        for (std::size_t e = 0; e < input.runs.size(); ++e) {
            auto& run = input.runs[e];
            if (!run.directory) continue;
            const fs::path target = keep_dir / kept_name(input) / results.editions[e].name;
            fs::create_directories(target.parent_path());
            fs::remove_all(target);
            fs::rename(*run.directory, target);
            // With the answer on standard output, the answer is what the program wrote there.
            write_text_file((target / "editions.stdout").string(),
                            results.task.answer_file ? run.standard_output : run.answer.value_or(std::string()));
            write_text_file((target / "editions.stderr").string(), run.standard_error);
            run.directory = target;
        }
    }
}

// The inputs of the shard, each with its place among all of them; all of them without one.
std::vector<std::size_t> shard_positions(std::vector<Input>& inputs, const std::optional<Shard>& shard)
{
    std::vector<std::size_t> positions;
    std::vector<Input> taken;
    const std::size_t first = shard ? shard->index - 1 : 0, step = shard ? shard->count : 1;
    for (std::size_t i = first; i < inputs.size(); i += step) {
        taken.push_back(std::move(inputs[i]));
        positions.push_back(i);
    }
    inputs = std::move(taken);
    return positions;
}

}  // namespace

Results run_comparison(const ComparisonRequest& request)
{
    Results results;
    results.task = request.task;
    results.parts = request.parts;
    results.editions = request.editions;

    auto inputs = read_inputs(request.inputs, request.answers_dir ? std::optional<fs::path>(*request.answers_dir) : std::nullopt, Bytes::let_go);
    results.total_inputs = inputs.size();
    std::vector<std::string> digests;
    for (const auto& input : inputs) digests.push_back(input.sha256);
    results.input_set = set_fingerprint(digests);
    results.shard = request.shard;
    results.workers = request.setting.workers;
    const auto positions = shard_positions(inputs, request.shard);

    // Kept runs are moved, not copied, so their scratch directories start on the keeping folder's file system.
    std::optional<fs::path> keep;
    if (request.keep_dir) {
        keep = fs::path(*request.keep_dir);
        std::error_code error;
        fs::create_directories(*keep, error);
        if (error) throw Failure("cannot make " + *request.keep_dir + ": " + error.message());
    }
    const ScratchRoot scratch(keep ? *keep : scratch_parent(request.setting));

    const Limits limits = limits_under(request.setting, scratch.path());
    // Kept directories are those of runs made now: --keep leaves the cache alone.
    const auto cache = keep ? std::nullopt : open_cache(request.setting.cache, results.editions, limits, results.parts);
    Schedule schedule;
    schedule.workers = request.setting.workers;
    schedule.keep_directories = keep.has_value();
    schedule.progress_line = request.setting.progress_line;
    schedule.cache = cache ? &*cache : nullptr;
    auto runs = run_all(inputs, results.editions, results.task, limits, scratch.path(), schedule);
    if (cache) cache->trim();

    for (std::size_t i = 0; i < inputs.size(); ++i) {
        InputResult input;
        input.input = inputs[i].path;
        input.sha256 = inputs[i].sha256;
        input.position = positions[i];
        input.size = inputs[i].size;
        input.head = std::move(inputs[i].head);
        input.runs = std::move(runs[i]);
        input.expected = inputs[i].expected;
        classify_input(input, results.parts);
        results.inputs.push_back(std::move(input));
    }
    for (const auto& input : results.inputs) require_started(results.editions, input.runs);
    if (keep) keep_divergent(results, *keep);
    return results;
}

}  // namespace editions
