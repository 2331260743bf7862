#include "cli/commands.hpp"

#include "common/bytes.hpp"
#include "common/digest.hpp"
#include "common/failure.hpp"
#include "common/line_width.hpp"
#include "report/diff.hpp"
#include "report/reports.hpp"
#include "results/expect.hpp"
#include "results/results.hpp"
#include "batch/comparison.hpp"
#include "batch/scheduler.hpp"
#include "trials/stress.hpp"
#include "trials/trial.hpp"
#include "trials/trial_runner.hpp"
#include "tasks/inputs.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <thread>
#include <unistd.h>

namespace editions {

namespace {

namespace fs = std::filesystem;

// What bounds the runs and where they go; the sandbox, when one is asked for, prepared once for every run.
RunSetting setting_of(const RunOptions& options)
{
    RunSetting setting;
    setting.limits = options.limits;
    if (options.sandbox) setting.limits.sandbox = prepare_sandbox(options.sandbox_writable);
    setting.workers = options.workers.value_or(std::max(1u, std::thread::hardware_concurrency()));
    if (options.scratch_dir) setting.scratch_dir = *options.scratch_dir;
    setting.cache = options.cache;
    setting.progress_line = isatty(STDERR_FILENO) != 0;
    return setting;
}

// "auto" colours a terminal unless NO_COLOR is set; a terminal that names no
// more than the 16 base colours in TERM (or COLORTERM) gets those.
Colours colours_for(const std::string& when)
{
    const char* no_colour = std::getenv("NO_COLOR");
    const bool wanted = when == "always" || (when == "auto" && isatty(STDOUT_FILENO) != 0 && (no_colour == nullptr || *no_colour == '\0'));
    if (!wanted) return Colours::none;
    const char* term = std::getenv("TERM");
    const char* colour_term = std::getenv("COLORTERM");
    const bool many = (term != nullptr && std::string(term).find("256") != std::string::npos) || (colour_term != nullptr && *colour_term != '\0');
    return many ? Colours::xterm256 : Colours::base16;
}

ReportOptions report_options(const TextChoice& text, bool all_rows)
{
    ReportOptions report;
    report.all_rows = all_rows;
    report.inputs = text.inputs;
    report.details = text.details;
    report.all_partitions = text.all_partitions;
    report.only_changed = text.only_changed;
    report.colours = colours_for(text.colour);
    report.width = terminal_width(STDOUT_FILENO);
    return report;
}

// Checks each input's partition against a file written by bless, for the report and its exit status.
void check_expectation(ReportOptions& report, const Results& results, const Expectation& expectation, const std::string& expect_file)
{
    Checked checked = check(results, expectation, expect_file);
    report.verdicts = std::move(checked.verdicts);
    report.recorded = std::move(checked.recorded);
    report.missing_expectations = checked.missing;
}

// 1 when the check found a changed partition (or with --strict an input with none recorded), or with --unanimous a split.
int difference_status(const Results& results, const ReportOptions& report, bool unanimous_required)
{
    const auto any_verdict = [&](Verdict verdict) {
        return report.verdicts && std::find(report.verdicts->begin(), report.verdicts->end(), verdict) != report.verdicts->end();
    };
    const bool unexpected = any_verdict(Verdict::changed) || (report.strict && any_verdict(Verdict::not_recorded));
    const bool split = unanimous_required &&
                       std::any_of(results.inputs.begin(), results.inputs.end(), [](const auto& input) { return input.classes.size() > 1; });
    return unexpected || split ? 1 : 0;
}

// The task the options name: a task file, or a built-in task by its name.
Task task_of(const RunOptions& options)
{
    if (options.task_file) return read_task_file(*options.task_file);
    if (options.task.empty()) throw Failure("a task is required: vak, tavoli or --task FILE");
    return built_in_task(options.task, own_directory());
}

// The parts --compare names; when the answer is standard output, a stdout part is the answer.
Parts parts_of(const RunOptions& options, const Task& task)
{
    Parts parts = parse_parts(options.parts);
    if (!task.answer_file && parts.standard_output) {
        parts.out = true;
        parts.standard_output = false;
    }
    return parts;
}

// The task's program that a short name stands for, as the report's columns
// show it (h for tavoli_h); a name of its own, a program's or one --program
// adds, stands for itself, and so does a short name of no program or of two.
std::string full_name(const RunOptions& options, const Task& task, const std::string& name)
{
    const auto own = program_names(task);
    const bool added = std::any_of(options.choice.added.begin(), options.choice.added.end(),
                                   [&](const std::string& pair) { return pair.substr(0, pair.find('=')) == name; });
    if (added || std::find(own.begin(), own.end(), name) != own.end()) return name;
    std::vector<Edition> programs;
    for (const auto& program : own) programs.push_back({program, {}});
    const auto labels = column_labels(programs);
    if (std::count(labels.begin(), labels.end(), name) != 1) return name;
    return own[static_cast<std::size_t>(std::find(labels.begin(), labels.end(), name) - labels.begin())];
}

// The editions the options choose, short names and all.
std::vector<Edition> chosen_editions(const RunOptions& options, const Task& task)
{
    EditionChoice choice = options.choice;
    if (choice.programs)
        for (auto& name : *choice.programs) name = full_name(options, task, name);
    return choose_editions(task, choice);
}

// A comparison of the editions the options choose on the inputs (of the shard, when one is given).
ComparisonRequest comparison_of(const RunOptions& options, const std::vector<std::string>& inputs, const std::optional<std::string>& answers_dir,
                                const std::optional<Shard>& shard = std::nullopt, const std::optional<std::string>& keep_dir = std::nullopt)
{
    ComparisonRequest request;
    request.task = task_of(options);
    request.parts = parts_of(options, request.task);
    request.editions = chosen_editions(options, request.task);
    request.inputs = inputs;
    request.answers_dir = answers_dir;
    request.shard = shard;
    request.keep_dir = keep_dir;
    request.setting = setting_of(options);
    return request;
}

// The two editions a command sets side by side: the task's own by name,
// unless --program adds one under that name.
std::vector<Edition> pair_of(const RunOptions& options, const Task& task, const std::string& short_a, const std::string& short_b)
{
    EditionChoice choice = options.choice;
    const auto own = program_names(task);
    const std::string a = full_name(options, task, short_a), b = full_name(options, task, short_b);
    std::vector<std::string> picked;
    for (const auto& name : {a, b})
        if (std::find(own.begin(), own.end(), name) != own.end() && std::find(picked.begin(), picked.end(), name) == picked.end())
            picked.push_back(name);
    choice.programs = picked;
    const auto editions = choose_editions(task, choice);
    const auto find = [&](const std::string& name) {
        const auto found = std::find_if(editions.begin(), editions.end(), [&](const Edition& e) { return e.name == name; });
        if (found == editions.end()) throw Failure("no edition named '" + name + "'");
        return *found;
    };
    return {find(a), find(b)};
}

// Every partition a file written by bless holds, once each, when it was blessed with this run's task, editions and parts.
std::vector<Partition> recorded_partitions(const std::string& expect_file, const Task& task, const std::vector<Edition>& editions,
                                           const Parts& parts)
{
    const Expectation expectation = read_expectation(expect_file);
    require_blessed_run(expectation, expect_file, task.name, editions, parts);
    std::vector<Partition> recorded;
    for (const auto& input : expectation.inputs)
        if (std::find(recorded.begin(), recorded.end(), input.partition) == recorded.end()) recorded.push_back(input.partition);
    return recorded;
}

// Why stress has no inputs for a task: the built-in generators make vak's and tavoli's alone.
std::string unmade_inputs(const Task& task)
{
    return "cannot make inputs for the task " + task.name + ": it has no generator, and the built-in generators make vak and tavoli inputs alone";
}

std::string what_is_sought(const std::vector<Edition>& editions, const StressOptions& options)
{
    if (options.expect_file) return fmt::format("{} editions split unlike {}", editions.size(), visible_name(*options.expect_file));
    return fmt::format("{} against {}", visible_name(editions[0].name), visible_name(editions[1].name));
}

std::string shown_input(const std::string& bytes)
{
    return bytes.empty() ? "(empty)" : visible_bytes(bytes);
}

// What a reduction keeps of the trial it starts from: the split of all the
// editions into classes, or the way the two differ.
TrialTest kept_while_reducing(const TrialRunner& runner, const Trial& start, bool all_editions)
{
    if (all_editions) return splits_as(runner.editions, partition_of(runner.editions, start.classes));
    return disagree_as(runner.editions, runner.parts, disagreement_signature(runner.editions, runner.parts, start));
}

// The runs on an input the command made: two side by side, or for all the
// editions the classes as compare reports them.
// Where the text goes when files are written too: standard error once one of
// them is "-", which takes standard output for itself; two of them cannot.
using FileOptions = std::vector<std::pair<std::optional<std::string>, const char*>>;
std::FILE* text_stream(const FileOptions& files)
{
    std::vector<std::string> dashes;
    for (const auto& [file, option] : files)
        if (file && names_standard_output(*file)) dashes.push_back(option);
    if (dashes.size() > 1) throw Failure(fmt::format("{} and {} cannot both write standard output (-)", dashes[0], dashes[1]));
    return dashes.empty() ? stdout : stderr;
}

void show_runs(const TrialRunner& runner, const std::string& path, const std::string& bytes, bool all_editions, std::FILE* to = stdout)
{
    const Trial trial = runner.run(bytes);
    if (!all_editions) {
        std::fputs(diff_report(runner.task, path, runner.editions[0].name, trial.runs[0], runner.editions[1].name, trial.runs[1]).c_str(), to);
        return;
    }
    Results results;
    results.task = runner.task;
    results.parts = runner.parts;
    results.editions = runner.editions;
    results.total_inputs = 1;
    InputResult input;
    input.input = path;
    input.runs = trial.runs;
    classify_input(input, runner.parts);
    results.inputs.push_back(std::move(input));
    ReportOptions report;
    report.all_rows = true;
    report.details = true;
    report.colours = colours_for("auto");
    std::fputs(text_report(results, report).c_str(), to);
}

// Reduces a find, saved in `found_file`, while it shows `kept`, writes the
// reduction beside it (.min), and shows the runs on the reduced input.
void reduce_and_save(const TrialRunner& runner, const TrialTest& kept, const Found& found, const std::string& found_file, unsigned workers,
                     bool all_editions)
{
    const auto started = std::chrono::steady_clock::now();
    const search::Reduction reduction = reduce_showing(runner, kept, found.input.bytes, workers);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    confirmed(runner, kept, reduction.input, "the reduced input");

    const std::string reduced_file = found_file + ".min";
    write_text_file(reduced_file, reduction.input);
    std::fputs(fmt::format("reduced to {} bytes in {:.1f} s: {}\nfound:   {}\nreduced: {}\n\n", reduction.size_after, seconds,
                           shown_input(reduction.input), visible_name(found_file), visible_name(reduced_file)).c_str(), stdout);
    show_runs(runner, reduced_file, reduction.input, all_editions);
}

// The editions differ and their disagreement has this signature.
TrialTest same_signature(const SignatureOf& signature_of, const std::string& signature)
{
    return [signature_of, signature](const Trial& trial) { return trial.classes.size() > 1 && signature_of(trial) == signature; };
}

int no_disagreement(const StressTally& outcome)
{
    std::fputs(fmt::format("no disagreement found in {} inputs ({:.1f} s)\n", outcome.tried, outcome.seconds).c_str(), stdout);
    return 0;
}

// A find's file in the save folder, named NAME.in, or NAME-2.in, NAME-3.in
// ... where that (or its .min) is taken: a search never writes over what an
// earlier one saved there.
std::string unused_file(const std::string& save_dir, std::string name)
{
    std::replace_if(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\'; }, '_');
    const auto taken = [](const std::filesystem::path& file) {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(file, error)) ||
               std::filesystem::exists(std::filesystem::symlink_status(file.string() + ".min", error));
    };
    for (std::size_t copy = 1;; ++copy) {
        const std::filesystem::path file = std::filesystem::path(save_dir) / (copy == 1 ? name : fmt::format("{}-{}", name, copy));
        if (!taken(file.string() + ".in")) return file.string() + ".in";
    }
}

// Where a find goes: named by the two editions it separates, the seed and its index under it.
std::string separated_file(const std::string& save_dir, const std::string& a, const std::string& b, std::uint64_t seed, std::uint64_t index)
{
    return unused_file(save_dir, fmt::format("{}-vs-{}-seed{}-{}", a, b, seed, index));
}

// A find of a search for several distinct disagreements, confirmed, shown and
// saved under the editions it separates as soon as the search holds it final.
struct SavedFind {
    Found found;
    std::string file;
};

FindMade saving_distinct(const TrialRunner& runner, const SignatureOf& signature, const std::string& save_dir, std::uint64_t seed,
                         const std::string& shows, std::vector<SavedFind>& saved)
{
    return [&runner, signature, save_dir, seed, shows, &saved](const Found& made) {
        Found found = made;
        found.trial = confirmed(runner, same_signature(signature, found.signature), found.input.bytes, fmt::format("input {}", found.index));
        const auto [a, b] = separated_pair(runner.editions, found.trial);
        const std::string file = separated_file(save_dir, a, b, seed, found.index);
        write_text_file(file, found.input.bytes);
        std::fputs(fitted_words(fmt::format("input {} ({}, {} bytes) {}: {}; saved in {}", found.index, found.input.made_by, found.input.bytes.size(),
                                            shows, visible_name(found.signature), visible_name(file)),
                                terminal_width(STDOUT_FILENO)).append("\n").c_str(), stdout);
        std::fflush(stdout);
        saved.push_back({std::move(found), file});
    };
}

// Each saved find reduced while it keeps its signature, beside its file; then where each went.
void reduce_distinct(const TrialRunner& runner, const SignatureOf& signature, const std::vector<SavedFind>& saved, const StressTally& outcome,
                     unsigned workers, bool all_editions)
{
    for (const auto& [found, file] : saved) reduce_and_save(runner, same_signature(signature, found.signature), found, file, workers, all_editions);
    std::string summary = fmt::format("{} distinct disagreement{} found in {} inputs ({:.1f} s):\n", saved.size(),
                                      saved.size() == 1 ? "" : "s", outcome.tried, outcome.seconds);
    for (const auto& [found, file] : saved)
        summary += fmt::format("  {} (reduced: {}): {}\n", visible_name(file), visible_name(file + ".min"), visible_name(found.signature));
    std::fputs(summary.c_str(), stdout);
}

}  // namespace


int compare(const CompareOptions& options)
{
    for (const auto& [file, option] : {std::pair{options.json_file, "--json"}, {options.html_file, "--html"}, {options.junit_file, "--junit"}})
        if (file) check_writable(*file, option);
    std::FILE* const text_to = text_stream({{options.json_file, "--json"}, {options.html_file, "--html"}, {options.junit_file, "--junit"}});
    const ComparisonRequest request = comparison_of(options.run, options.inputs, options.answers_dir, options.shard, options.keep_dir);
    std::optional<Expectation> expectation;
    if (options.expect_file) {
        expectation = read_expectation(*options.expect_file);
        require_blessed_run(*expectation, *options.expect_file, request.task.name, request.editions, request.parts);
    }
    Results results = run_comparison(request);
    ReportOptions report = report_options(options.text, options.all_rows);
    report.strict = options.strict;
    if (expectation) check_expectation(report, results, *expectation, *options.expect_file);

    std::fputs(text_report(results, report).c_str(), text_to);
    if (options.json_file) write_results_file(*options.json_file, results);
    if (options.html_file) write_text_file(*options.html_file, html_report(results, report));
    if (options.junit_file) write_text_file(*options.junit_file, junit_report(results, report, options.unanimous));
    return difference_status(results, report, options.unanimous);
}

int bless(const BlessOptions& options)
{
    check_writable(options.write_file, "--write");
    const Results results = run_comparison(comparison_of(options.run, options.inputs, std::nullopt));
    write_text_file(options.write_file, expectation_text(results, options.write_file));
    std::fputs(fmt::format("recorded the classes of {} inputs in {}\n", results.inputs.size(), visible_name(options.write_file)).c_str(),
               text_stream({{options.write_file, "--write"}}));
    return 0;
}

int diff(const DiffOptions& options)
{
    const auto task = task_of(options.run);
    const auto pair = pair_of(options.run, task, options.edition_a, options.edition_b);
    const auto inputs = read_inputs({options.input}, std::nullopt);
    if (inputs.size() != 1) throw Failure("diff takes one input file");
    const RunSetting setting = setting_of(options.run);
    const ScratchRoot scratch(scratch_parent(setting));
    const Limits limits = limits_under(setting, scratch.path());
    const Parts parts = parts_of(options.run, task);
    const auto cache = open_cache(setting.cache, pair, limits, parts);
    Schedule schedule;
    schedule.cache = cache ? &*cache : nullptr;
    const auto runs = std::move(run_all(inputs, pair, task, limits, scratch.path(), schedule).front());
    if (cache) cache->trim();
    require_started(pair, runs);
    std::fputs(diff_report(task, options.input, pair[0].name, runs[0], pair[1].name, runs[1]).c_str(), stdout);
    return classify(runs, parts).size() == 1 ? 0 : 1;
}

int stress(const StressOptions& options)
{
    const bool against_expectation = options.expect_file.has_value();
    if (against_expectation ? !options.edition_a.empty() : options.edition_b.empty())
        throw Failure("stress takes two editions, or --expect FILE in their place");
    const auto task = task_of(options.run);
    // The command line's generator, else the task file's; with neither, the built-in generators of vak and tavoli.
    const std::optional<GeneratorCommand> generator = options.generator ? options.generator : task.generator;
    if (!generator && !task.built_in) throw Failure(unmade_inputs(task));
    const auto editions = against_expectation ? chosen_editions(options.run, task)
                                              : pair_of(options.run, task, options.edition_a, options.edition_b);
    const Parts parts = parts_of(options.run, task);
    TrialTest test = editions_differ();
    if (against_expectation) test = splits_unlike(editions, recorded_partitions(*options.expect_file, task, editions, parts));
    const std::uint64_t seed = options.seed.value_or(std::random_device{}());
    StressBounds bounds{options.runs, std::nullopt, options.keep_going};
    if (options.time) bounds.time = std::chrono::duration<double>(*options.time);
    if (!options.runs && !options.time) bounds.runs = default_stress_runs;

    // The folder for what is found is made before the search, so a search never ends without a place for its input.
    std::error_code error;
    std::filesystem::create_directories(options.save_dir, error);
    if (error) throw Failure("--save: cannot make " + options.save_dir + ": " + error.message());
    if (access(options.save_dir.c_str(), W_OK | X_OK) != 0)
        throw Failure("--save: cannot write in " + visible_name(options.save_dir) + ": " + std::strerror(errno));
    const RunSetting setting = setting_of(options.run);
    const ScratchRoot scratch(scratch_parent(setting));
    TrialRunner runner{editions, task, limits_under(setting, scratch.path()), parts, scratch.path()};
    // A generator's inputs are run by the programs, as the inputs of a set are.
    if (!options.processes && !generator) runner.in_process = built_in_rows(task, editions, own_directory());
    const unsigned workers = setting.workers;
    const InputMaker inputs = stress_inputs(generator, task.built_in, seed, runner.limits, runner.scratch_root);
    const SignatureOf signature = [&runner](const Trial& trial) { return disagreement_signature(runner.editions, runner.parts, trial); };
    std::vector<std::string> heading = {fmt::format("stress {}: {},", task.name, what_is_sought(editions, options)), fmt::format("seed {},", seed)};
    if (generator) heading.push_back(fmt::format("inputs from {},", visible_name(generator->command)));
    heading.push_back("compared by " + parts_text(parts));
    if (options.keep_going > 1) heading.back() += ',', heading.push_back(fmt::format("up to {} distinct disagreements", options.keep_going));
    std::fputs((fitted_lines(heading, terminal_width(STDOUT_FILENO)) + '\n').c_str(), stdout);
    std::fflush(stdout);
    const std::string shows = against_expectation ? "splits the editions in a new way" : "makes them differ";
    const bool progress_line = setting.progress_line;
    if (options.keep_going > 1) {
        std::vector<SavedFind> saved;
        const StressTally outcome = editions::stress(runner, test, signature, inputs, bounds, workers, progress_line,
                                                     saving_distinct(runner, signature, options.save_dir, seed, shows, saved));
        if (saved.empty()) return no_disagreement(outcome);
        reduce_distinct(runner, signature, saved, outcome, workers, against_expectation);
        return 1;
    }
    // The search ends at its one find: it is confirmed and saved as it is made final, then shown with the search's figures.
    std::optional<SavedFind> saved;
    const StressTally outcome = editions::stress(runner, test, signature, inputs, bounds, workers, progress_line, [&](const Found& made) {
        Found found = made;
        found.trial = confirmed(runner, test, found.input.bytes, fmt::format("input {}", found.index));
        const std::string file = unused_file(options.save_dir, fmt::format("{}-{}-{}", task.name, seed, found.index));
        write_text_file(file, found.input.bytes);
        saved = SavedFind{std::move(found), file};
    });
    if (!saved) return no_disagreement(outcome);
    const Found& found = saved->found;
    std::fputs(fmt::format("input {} ({}, {} bytes) {} after {} inputs in {:.1f} s\n", found.index, found.input.made_by,
                           found.input.bytes.size(), shows, outcome.tried, outcome.seconds).c_str(), stdout);
    std::fflush(stdout);
    reduce_and_save(runner, kept_while_reducing(runner, found.trial, against_expectation), found, saved->file, workers, against_expectation);
    return 1;
}

int reduce(const ReduceOptions& options)
{
    if (options.partition ? !options.edition_a.empty() : options.edition_b.empty())
        throw Failure(options.partition ? "--partition takes every edition of the task (--programs chooses): name no two"
                                        : "reduce takes two editions, or --partition");
    const auto task = task_of(options.run);
    const auto inputs = read_inputs({options.input}, std::nullopt);
    if (inputs.size() != 1) throw Failure("reduce takes one input file");
    const std::string& bytes = inputs.front().bytes;
    const auto editions = options.partition ? chosen_editions(options.run, task)
                                            : pair_of(options.run, task, options.edition_a, options.edition_b);
    const std::string output_file = options.output_file.value_or(options.input + ".min");
    check_writable(output_file, "--output");
    const RunSetting setting = setting_of(options.run);
    const ScratchRoot scratch(scratch_parent(setting));
    TrialRunner runner{editions, task, limits_under(setting, scratch.path()), parts_of(options.run, task), scratch.path()};
    if (!options.processes) runner.in_process = built_in_rows(task, editions, own_directory());

    std::optional<std::regex> kept_text;
    if (options.kept_text) {
        try {
            kept_text.emplace(*options.kept_text);
        } catch (const std::regex_error&) {
            throw Failure("--keep takes a regular expression, not '" + *options.kept_text + "'");
        }
        if (!std::regex_search(bytes, *kept_text)) throw Failure(fmt::format("{} holds no match of --keep '{}'", options.input, *options.kept_text));
    }
    const Trial original = runner.run(bytes);
    if (original.classes.size() == 1)
        throw Failure(fmt::format("the editions agree on {}: nothing to reduce", options.input));
    const TrialTest kept = kept_while_reducing(runner, original, options.partition);
    confirmed(runner, kept, bytes, visible_name(options.input));
    const auto started = std::chrono::steady_clock::now();
    KeptText keeps_text;
    if (kept_text) keeps_text = [&kept_text](const std::string& candidate) { return std::regex_search(candidate, *kept_text); };
    const search::Reduction reduction = reduce_showing(runner, kept, bytes, setting.workers, keeps_text);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    confirmed(runner, kept, reduction.input, "the reduced input");

    write_text_file(output_file, reduction.input);
    std::FILE* const text_to = text_stream({{output_file, "--output"}});
    std::fputs(fmt::format("{}: {} bytes, reduced to {} in {:.1f} s ({} candidates): {}\nwritten to {}\n\n", visible_name(options.input),
                           reduction.size_before, reduction.size_after, seconds, reduction.candidates_asked,
                           shown_input(reduction.input), visible_name(output_file)).c_str(), text_to);
    show_runs(runner, output_file, reduction.input, options.partition, text_to);
    return 0;
}

int merge(const MergeOptions& options)
{
    check_writable(options.output_file, "--output");
    std::vector<Results> shards;
    for (const auto& file : options.shards) shards.push_back(read_results(file));
    write_results_file(options.output_file, editions::merge(shards));
    return 0;
}

// With --html or --junit, the files only; else the text. The exit status is compare's on the same run.
int report(const ReportCommandOptions& options)
{
    for (const auto& [file, option] : {std::pair{options.html_file, "--html"}, {options.junit_file, "--junit"}})
        if (file) check_writable(*file, option);
    text_stream({{options.html_file, "--html"}, {options.junit_file, "--junit"}});  // refuses both on standard output
    const Results results = read_results(options.results_file);
    ReportOptions report = report_options(options.text, options.all_rows);
    report.strict = options.strict;
    if (options.expect_file) {
        const Expectation expectation = read_expectation(*options.expect_file);
        require_blessed_run(expectation, *options.expect_file, results.task.name, results.editions, results.parts);
        check_expectation(report, results, expectation, *options.expect_file);
    }
    if (options.html_file) write_text_file(*options.html_file, html_report(results, report));
    if (options.junit_file) write_text_file(*options.junit_file, junit_report(results, report, false));
    if (!options.html_file && !options.junit_file) std::fputs(text_report(results, report).c_str(), stdout);
    return difference_status(results, report, false);
}

Results compared(const RunOptions& options, const std::vector<std::string>& inputs, const std::optional<std::string>& answers_dir)
{
    return run_comparison(comparison_of(options, inputs, answers_dir));
}

}  // namespace editions
