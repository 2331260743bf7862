/*
 * Picks the inputs worth keeping from a set and copies them to a directory. The output directory
 * is checked first, then results are read from a file or made by comparing the editions now. A
 * problem built from them yields the selection, and the text the copying step returns goes to
 * standard output.
 */
#include "cli/commands.hpp"

#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "cover/cover.hpp"
#include "cover/kept_inputs.hpp"
#include "results/results.hpp"

#include <cstdio>

namespace editions {

namespace {

// One word is a results file; more are a task and its inputs, compared first.
Results results_of(const CoverOptions& options)
{
    // With the task given by an option, every word is an input, so a lone word is not read as a
    // results file here.
    if (options.run.task_file || options.run.package) return compared(options.run, options.sources, options.answers_dir);
    if (options.sources.size() == 1) {
        if (options.answers_dir) throw Failure("--answers takes a task and its inputs, not a results file, whose answers are in it");
        Results results = read_results(options.sources.front());
        if (results.shard) throw Failure("cannot cover " + visible_name(options.sources.front()) + ": it holds one shard of a run (merge the shards first)");
        if (!results.missing_shards.empty()) throw Failure("cannot cover " + visible_name(options.sources.front()) + ": " + incompleteness_text(results));
        return results;
    }
    // The options are const, so the task goes into a copy: from tavoli a.in b.in the task is
    // tavoli and the inputs a.in and b.in.
    RunOptions run = options.run;
    run.task = options.sources.front();
    return compared(run, {options.sources.begin() + 1, options.sources.end()}, options.answers_dir);
}

}  // namespace

int cover(const CoverOptions& options)
{
    check_output_dir(options.output_dir);
    const Results results = results_of(options);
    const CoverProblem problem = problem_of(results);
    const Cover chosen = options.each_partition ? Cover{each_partition(results, problem), false} : smallest_cover(problem);
    // An each-partition cover carries false for minimal, so the option is tested before that flag.
    const std::string how = options.each_partition ? "one input per partition" : chosen.minimal ? "minimal" : "not proven minimal";
    std::fputs(copy_kept_inputs(results, problem, chosen, how, options.output_dir).c_str(), stdout);
    return 0;
}

}  // namespace editions
