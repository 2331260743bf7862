/*
 * Carries out the subcommands: compare, bless, diff, merge and report. The first two share
 * run_comparison, which picks editions and inputs, runs them all, sorts each input's runs into
 * classes and returns one Results; the reports and files are then made from that. The runs of an
 * input stand in the same order as the editions, so one index serves both. diff runs a single
 * input on two editions instead, while merge and report only read saved results. compare and diff
 * return 1 for a difference, and problems are thrown as Failure.
 */
#include "commands.hpp"

#include "diff.hpp"
#include "expect.hpp"
#include "failure.hpp"
#include "inputs.hpp"
#include "reports.hpp"
#include "results.hpp"
#include "scheduler.hpp"
#include "trial.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace editions {

namespace {

namespace fs = std::filesystem;

Limits limits_of(const RunOptions& options)
{
    Limits limits;
    limits.timeout = std::chrono::milliseconds(static_cast<std::int64_t>(options.timeout_seconds * 1000));
    limits.memory_bytes = options.memory_bytes;
    limits.file_bytes = options.file_bytes;
    limits.capture_bytes = options.capture_bytes;
    return limits;
}

bool colour_wanted()
{
    // NO_COLOR set to an empty string counts as not set.
    const char* no_colour = std::getenv("NO_COLOR");
    return isatty(STDOUT_FILENO) != 0 && (no_colour == nullptr || *no_colour == '\0');
}

void require_started(const Results& results)
{
    for (const auto& input : results.inputs)
        for (std::size_t e = 0; e < input.runs.size(); ++e)
            if (input.runs[e].ending == Ending::not_started)
                throw Failure("cannot start " + results.editions[e].name + ": " + input.runs[e].start_error);
}

// A directory name for a kept input: its place and its file name.
std::string kept_name(const InputResult& input)
{
    // The position is the one in the full input list, counted from 1, so a shard keeps the same
    // names and equal file names from different folders do not collide: position 4 with
    // tests/a.txt gives "5-a.txt".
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
            // An earlier comparison may have left a folder here, and rename cannot replace a
            // directory that has files in it. The parent must exist by then too.
            fs::remove_all(target);
            fs::rename(*run.directory, target);
            write_text_file((target / "editions.stdout").string(), run.standard_output);
            write_text_file((target / "editions.stderr").string(), run.standard_error);
            // The old path is gone after the rename, so the result has to follow the move.
            run.directory = target;
        }
    }
}

// Runs every chosen edition on the inputs (of the shard, when one is given).
Results run_comparison(const RunOptions& options, const std::vector<std::string>& arguments,
                       const std::optional<std::string>& answers_dir, const std::optional<std::string>& shard_text,
                       const std::optional<std::string>& keep_dir)
{
    Results results;
    results.task = task_files(options.task);
    results.parts = parse_parts(options.parts);
    results.editions = choose_editions(options.task, options.choice, own_directory());
    if (options.timeout_seconds <= 0) throw Failure("--timeout takes a positive number of seconds");

    auto inputs = read_inputs(arguments, answers_dir ? std::optional<fs::path>(*answers_dir) : std::nullopt);
    // Counted before the shard is taken, so it stays the size of the whole list.
    results.total_inputs = inputs.size();
    std::vector<std::size_t> positions(inputs.size());
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
    if (shard_text) {
        const Shard shard = parse_shard(*shard_text);
        results.shard = shard;
        std::vector<Input> taken;
        std::vector<std::size_t> taken_positions;
        // Shard 2 of 3 over 8 inputs takes indices 1, 4 and 7. Taking every N-th input means
        // shards 1 to N cover the list without overlap, provided all are given the same list in
        // the same order. The index must be at least 1, or the subtraction wraps, and a count of 0
        // would never advance. A shard beyond the end of a short list is simply empty.
        for (std::size_t i = shard.index - 1; i < inputs.size(); i += shard.count) {
            taken.push_back(std::move(inputs[i]));
            // Remembers the place in the full list, since the index in the shortened one no longer
            // tells it.
            taken_positions.push_back(i);
        }
        inputs = std::move(taken);
        positions = std::move(taken_positions);
    }

    // Kept runs are moved, not copied, so their scratch directories start on the keeping folder's file system.
    std::optional<fs::path> keep;
    if (keep_dir) {
        keep = fs::path(*keep_dir);
        std::error_code error;
        fs::create_directories(*keep, error);
        if (error) throw Failure("cannot make " + *keep_dir + ": " + error.message());
    }
    // Stays in scope until the function returns, so the directories can still be moved out of it
    // by keep_divergent.
    const ScratchRoot scratch(keep);

    Schedule schedule;
    // hardware_concurrency may return 0 when the number is unknown, hence the floor of one worker.
    schedule.workers = options.workers > 0 ? options.workers : std::max(1u, std::thread::hardware_concurrency());
    schedule.keep_directories = keep.has_value();
    schedule.progress_line = isatty(STDERR_FILENO) != 0;
    auto runs = run_all(inputs, results.editions, results.task, limits_of(options), scratch.path(), schedule);

    for (std::size_t i = 0; i < inputs.size(); ++i) {
        InputResult input;
        input.input = inputs[i].path;
        input.position = positions[i];
        // runs[i] belongs to inputs[i], so neither list may be reordered between run_all and this
        // loop.
        input.runs = std::move(runs[i]);
        input.expected = inputs[i].expected;
        classify_input(input, results.parts);
        results.inputs.push_back(std::move(input));
    }
    // Comes before anything is kept or reported: an edition that could not start ends the command
    // with its error instead of being shown as a difference.
    require_started(results);
    if (keep) keep_divergent(results, *keep);
    return results;
}

}  // namespace

int compare(const CompareOptions& options)
{
    Results results = run_comparison(options.run, options.inputs, options.answers_dir, options.shard, options.keep_dir);
    ReportOptions report;
    report.all_rows = options.all_rows;
    report.colour = colour_wanted();
    // Verdicts exist only when an expectation file is given; without one, `changed` below is
    // false.
    if (options.expect_file) report.verdicts = check(results, read_expectation(*options.expect_file));

    std::fputs(text_report(results, report).c_str(), stdout);
    if (options.json_file) write_text_file(*options.json_file, to_json(results).dump(1) + "\n");
    if (options.html_file) write_text_file(*options.html_file, html_report(results, report));
    if (options.junit_file) write_text_file(*options.junit_file, junit_report(results, report, options.unanimous));

    const bool changed = report.verdicts && std::count(report.verdicts->begin(), report.verdicts->end(), Verdict::changed) > 0;
    // Editions that disagree affect the exit status only when unanimity was asked for; otherwise
    // they are just reported.
    const bool split = options.unanimous &&
                       std::any_of(results.inputs.begin(), results.inputs.end(), [](const auto& input) { return input.classes.size() > 1; });
    return changed || split ? 1 : 0;
}

int bless(const BlessOptions& options)
{
    // Runs without a shard, answers or a keeping folder, so the recorded classes cover the
    // complete input list. Disagreement between editions is not an error here: it is what gets
    // recorded.
    const Results results = run_comparison(options.run, options.inputs, std::nullopt, std::nullopt, std::nullopt);
    write_text_file(options.write_file, expectation_json(results).dump(1) + "\n");
    std::fputs(fmt::format("recorded the classes of {} inputs in {}\n", results.inputs.size(), options.write_file).c_str(), stdout);
    return 0;
}

int diff(const DiffOptions& options)
{
    EditionChoice choice = options.run.choice;
    // Both named editions of the task's own, unless --program adds one under that name.
    const auto own = program_names(options.run.task);
    std::vector<std::string> picked;
    // A name is added once even when both sides are the same edition, and a name that is not the
    // task's own is left for the lookup below to find among the chosen editions.
    for (const auto& name : {options.edition_a, options.edition_b})
        if (std::find(own.begin(), own.end(), name) != own.end() && std::find(picked.begin(), picked.end(), name) == picked.end())
            picked.push_back(name);
    choice.programs = picked;
    const auto editions = choose_editions(options.run.task, choice, own_directory());
    const auto find = [&](const std::string& name) {
        const auto found = std::find_if(editions.begin(), editions.end(), [&](const Edition& e) { return e.name == name; });
        if (found == editions.end()) throw Failure("no edition named '" + name + "'");
        // Returns a copy, so `pair` holds its own two editions, in the order they were named.
        return *found;
    };
    const std::vector<Edition> pair{find(options.edition_a), find(options.edition_b)};
    const auto task = task_files(options.run.task);
    const auto inputs = read_inputs({options.input}, std::nullopt);
    // read_inputs returns a list, so the one argument has to be checked for giving exactly one
    // input.
    if (inputs.size() != 1) throw Failure("diff takes one input file");
    const ScratchRoot scratch;
    const Trial trial = run_trial(pair, task, inputs.front().bytes, limits_of(options.run), parse_parts(options.run.parts), scratch.path());
    for (std::size_t e = 0; e < pair.size(); ++e)
        if (trial.runs[e].ending == Ending::not_started) throw Failure("cannot start " + pair[e].name + ": " + trial.runs[e].start_error);
    std::fputs(diff_report(task, options.input, pair[0].name, trial.runs[0], pair[1].name, trial.runs[1]).c_str(), stdout);
    // One class means both runs were judged equal on the compared parts, whatever the printed
    // report shows.
    return trial.classes.size() == 1 ? 0 : 1;
}

int merge(const MergeOptions& options)
{
    std::vector<Results> shards;
    for (const auto& file : options.shards) shards.push_back(read_results(file));
    // The qualified call with a list of results selects the overload that joins them, not this
    // command. Shards are passed in the order they were named.
    write_text_file(options.output_file, to_json(editions::merge(shards)).dump(1) + "\n");
    return 0;
}

int report(const ReportCommandOptions& options)
{
    const Results results = read_results(options.results_file);
    ReportOptions report;
    report.all_rows = options.all_rows;
    // With an HTML file nothing is printed, and the terminal's colour setting is left out of the
    // page. Either way the status is 0, since saved results are only shown here, not judged.
    if (options.html_file) {
        write_text_file(*options.html_file, html_report(results, report));
        return 0;
    }
    report.colour = colour_wanted();
    std::fputs(text_report(results, report).c_str(), stdout);
    return 0;
}

}  // namespace editions
