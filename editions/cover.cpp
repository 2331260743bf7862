#include "cover.hpp"

#include "bytes.hpp"
#include "digest.hpp"
#include "failure.hpp"
#include "reports.hpp"
#include "results.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <unistd.h>

namespace editions {

namespace {

namespace fs = std::filesystem;

// A set of pairs as bits, 64 to a word: the search compares and subtracts
// whole sets at every step.
using Bits = std::vector<std::uint64_t>;

Bits bits_of(const std::vector<std::size_t>& members, std::size_t size)
{
    Bits bits((size + 63) / 64, 0);
    for (const auto member : members) bits[member / 64] |= std::uint64_t{1} << (member % 64);
    return bits;
}

bool holds(const Bits& bits, std::size_t member)
{
    return ((bits[member / 64] >> (member % 64)) & 1u) != 0;
}

std::size_t count(const Bits& bits)
{
    std::size_t total = 0;
    for (const auto word : bits) total += static_cast<std::size_t>(std::popcount(word));
    return total;
}

std::size_t count_common(const Bits& a, const Bits& b)
{
    std::size_t total = 0;
    for (std::size_t w = 0; w < a.size(); ++w) total += static_cast<std::size_t>(std::popcount(a[w] & b[w]));
    return total;
}

Bits common(Bits a, const Bits& b)
{
    for (std::size_t w = 0; w < a.size(); ++w) a[w] &= b[w];
    return a;
}

Bits without(Bits a, const Bits& b)
{
    for (std::size_t w = 0; w < a.size(); ++w) a[w] &= ~b[w];
    return a;
}

bool empty(const Bits& bits)
{
    return std::all_of(bits.begin(), bits.end(), [](std::uint64_t word) { return word == 0; });
}

bool subset_of(const Bits& a, const Bits& b)
{
    for (std::size_t w = 0; w < a.size(); ++w)
        if ((a[w] & ~b[w]) != 0) return false;
    return true;
}

std::vector<Bits> sets_of(const CoverProblem& problem)
{
    std::vector<Bits> sets;
    for (const auto& pairs : problem.separated) sets.push_back(bits_of(pairs, problem.pairs));
    return sets;
}

// The pairs that no forced input separates.
Bits left_by_forced(const CoverProblem& problem, const std::vector<Bits>& sets)
{
    Bits left((problem.pairs + 63) / 64, 0);
    for (const auto& set : sets)
        for (std::size_t w = 0; w < left.size(); ++w) left[w] |= set[w];
    for (std::size_t i = 0; i < sets.size(); ++i)
        if (problem.forced[i]) left = without(std::move(left), sets[i]);
    return left;
}

// The inputs worth choosing among to separate `left`: none forced, each
// separating some of it, once per set of those pairs (the first input with
// it), and none whose pairs another's hold, since that other does as well.
std::vector<std::size_t> undominated(const CoverProblem& problem, const std::vector<Bits>& restricted)
{
    std::map<Bits, std::size_t> first_with;
    std::vector<std::size_t> distinct;
    for (std::size_t i = 0; i < restricted.size(); ++i)
        if (!problem.forced[i] && !empty(restricted[i]) && first_with.emplace(restricted[i], i).second) distinct.push_back(i);
    std::vector<std::size_t> kept;
    for (const auto a : distinct) {
        const bool dominated = std::any_of(distinct.begin(), distinct.end(), [&](std::size_t b) { return b != a && subset_of(restricted[a], restricted[b]); });
        if (!dominated) kept.push_back(a);
    }
    return kept;
}

// Branch and bound over the sets: each step takes the uncovered pair that the
// fewest sets separate and tries each of those sets in turn, and a branch
// ends when even sets as wide as the widest left could not beat the best.
// A step looks at every set once for each pair left: that is its work.
class Search {
public:
    Search(std::vector<Bits> sets, std::size_t best_size, std::uint64_t work) : sets_(std::move(sets)), best_size_(best_size), work_left_(work) {}

    void run(const Bits& uncovered)
    {
        std::vector<std::size_t> chosen;
        step(uncovered, chosen);
    }
    bool stopped() const { return stopped_; }
    // Indices into the sets, when the search found fewer than it was given to beat.
    const std::optional<std::vector<std::size_t>>& best() const { return best_; }

private:
    void step(const Bits& uncovered, std::vector<std::size_t>& chosen)
    {
        if (stopped_) return;
        const std::size_t left = count(uncovered);
        const std::uint64_t work = static_cast<std::uint64_t>(sets_.size()) * (left + 1);
        if (work > work_left_) {
            stopped_ = true;
            return;
        }
        work_left_ -= work;
        if (empty(uncovered)) {
            best_ = chosen;
            best_size_ = chosen.size();
            return;
        }
        std::size_t widest = 0;
        for (const auto& set : sets_) widest = std::max(widest, count_common(set, uncovered));
        if (widest == 0 || chosen.size() + (left + widest - 1) / widest >= best_size_) return;
        const std::size_t pair = rarest_pair(uncovered);
        for (std::size_t s = 0; s < sets_.size(); ++s) {
            if (!holds(sets_[s], pair)) continue;
            chosen.push_back(s);
            step(without(uncovered, sets_[s]), chosen);
            chosen.pop_back();
        }
    }

    std::size_t rarest_pair(const Bits& uncovered) const
    {
        std::size_t rarest = 0, fewest = sets_.size() + 1;
        for (std::size_t pair = 0; pair < uncovered.size() * 64; ++pair) {
            if (!holds(uncovered, pair)) continue;
            const auto sets = static_cast<std::size_t>(std::count_if(sets_.begin(), sets_.end(), [&](const Bits& set) { return holds(set, pair); }));
            if (sets < fewest) rarest = pair, fewest = sets;
        }
        return rarest;
    }

    std::vector<Bits> sets_;
    std::size_t best_size_;
    std::uint64_t work_left_;
    bool stopped_ = false;
    std::optional<std::vector<std::size_t>> best_;
};

}  // namespace

std::vector<std::size_t> greedy_cover(const CoverProblem& problem)
{
    const auto sets = sets_of(problem);
    Bits uncovered = left_by_forced(problem, sets);
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < sets.size(); ++i)
        if (problem.forced[i]) kept.push_back(i);
    while (!empty(uncovered)) {
        std::size_t best = 0, most = 0;
        for (std::size_t i = 0; i < sets.size(); ++i) {
            const std::size_t added = count_common(sets[i], uncovered);
            if (added > most) best = i, most = added;
        }
        kept.push_back(best);
        uncovered = without(std::move(uncovered), sets[best]);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

Cover smallest_cover(const CoverProblem& problem, std::uint64_t work)
{
    const auto greedy = greedy_cover(problem);
    const auto sets = sets_of(problem);
    const Bits left = left_by_forced(problem, sets);
    std::vector<Bits> restricted;
    for (const auto& set : sets) restricted.push_back(common(set, left));
    const auto candidates = undominated(problem, restricted);
    std::vector<Bits> candidate_sets;
    for (const auto c : candidates) candidate_sets.push_back(restricted[c]);

    Cover cover;
    for (std::size_t i = 0; i < sets.size(); ++i)
        if (problem.forced[i]) cover.kept.push_back(i);
    Search search(std::move(candidate_sets), greedy.size() - cover.kept.size(), work);
    search.run(left);
    if (search.best()) {
        for (const auto s : *search.best()) cover.kept.push_back(candidates[s]);
        std::sort(cover.kept.begin(), cover.kept.end());
    } else {
        cover.kept = greedy;
    }
    cover.minimal = !search.stopped();
    return cover;
}

std::size_t pair_count(std::size_t editions)
{
    return editions < 2 ? 0 : editions * (editions - 1) / 2;
}

std::size_t pair_index(std::size_t a, std::size_t b, std::size_t editions)
{
    return a * editions - a * (a + 1) / 2 + (b - a - 1);
}

namespace {

// The pairs of editions an input separates.
std::vector<std::size_t> separated_pairs(const InputResult& input, std::size_t editions)
{
    const auto class_of = class_of_each(input.classes, editions);
    std::vector<std::size_t> pairs;
    for (std::size_t a = 0; a < editions; ++a)
        for (std::size_t b = a + 1; b < editions; ++b)
            if (class_of[a] != class_of[b]) pairs.push_back(pair_index(a, b, editions));
    return pairs;
}

// The editions whose answer is not the expected one: a wrong answer, none, a crash or a timeout.
std::vector<std::size_t> failing_editions(const InputResult& input)
{
    std::vector<std::size_t> failing;
    if (!input.expected) return failing;
    for (std::size_t e = 0; e < input.runs.size(); ++e)
        if (!credited(input, e)) failing.push_back(e);
    return failing;
}

CoverProblem problem_of(const Results& results)
{
    CoverProblem problem;
    problem.pairs = pair_count(results.editions.size());
    for (const auto& input : results.inputs) {
        problem.separated.push_back(separated_pairs(input, results.editions.size()));
        problem.forced.push_back(!failing_editions(input).empty());
    }
    return problem;
}

// One word is a results file; more are a task and its inputs, compared first.
Results results_of(const CoverOptions& options)
{
    if (options.run.task_file) return compared(options.run, options.sources, options.answers_dir);
    if (options.sources.size() == 1) {
        if (options.answers_dir) throw Failure("--answers takes a task and its inputs, not a results file, whose answers are in it");
        Results results = read_results(options.sources.front());
        if (results.shard) throw Failure("cannot cover " + visible_name(options.sources.front()) + ": it holds one shard of a run (merge the shards first)");
        return results;
    }
    RunOptions run = options.run;
    run.task = options.sources.front();
    return compared(run, {options.sources.begin() + 1, options.sources.end()}, options.answers_dir);
}

// Refused before any run, so no comparison's work is lost to it: the kept inputs go into a new or an empty directory.
void check_output_dir(const std::string& dir)
{
    std::error_code error;
    const auto status = fs::symlink_status(dir, error);
    if (!fs::exists(status)) return;
    if (!fs::is_directory(fs::status(dir, error))) throw Failure("cannot copy the kept inputs to " + visible_name(dir) + ": it is not a directory");
    const bool nothing_there = fs::is_empty(dir, error);
    if (error) throw Failure("cannot copy the kept inputs to " + visible_name(dir) + ": " + error.message());
    if (!nothing_there) throw Failure("cannot copy the kept inputs to " + visible_name(dir) + ": it is not empty");
}

// A file to write into the output directory: a name of one component, and its bytes.
struct Copy {
    std::string name;
    std::string bytes;
};

// The name of an input's expected answer, as read_inputs looks for it: NAME.ans for NAME.in, else the whole name and .ans.
std::string answer_name(const std::string& input_name)
{
    const fs::path path(input_name);
    return (path.extension() == ".in" ? path.stem().string() : input_name) + ".ans";
}

// The file name of a kept input. It comes from a results file, which anyone may have written, so a
// name that would reach outside the directory (a slash, "..") is refused rather than written.
std::string file_name(const InputResult& input)
{
    const std::string name = fs::path(input.input).filename().string();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        throw Failure("cannot copy " + visible_name(input.input) + ": it names no file of its own to write");
    return name;
}

std::string bytes_of(const InputResult& input)
{
    std::ifstream in(input.input, std::ios::binary);
    if (!in) throw Failure("cannot copy " + visible_name(input.input) + ": " + std::strerror(errno));
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (sha256_hex(bytes) != input.sha256)
        throw Failure("cannot copy " + visible_name(input.input) + ": its bytes changed since the results were written");
    return bytes;
}

// Every file to write, read and named before the first is written. Kept inputs
// that share a file name (from different folders) are each written as
// N-NAME, N its place in the set, and said so; a name taken twice still is refused.
std::vector<Copy> copies_of(const Results& results, const std::vector<std::size_t>& kept, std::vector<std::string>& notes)
{
    std::map<std::string, std::size_t> sharing;
    for (const auto i : kept) ++sharing[file_name(results.inputs[i])];
    std::vector<Copy> copies;
    for (const auto i : kept) {
        const InputResult& input = results.inputs[i];
        std::string name = file_name(input);
        if (sharing[name] > 1) {
            const std::string renamed = fmt::format("{}-{}", input.position + 1, name);
            notes.push_back(fmt::format("{} shares its file name with another kept input: written as {}", visible_name(input.input), visible_name(renamed)));
            name = renamed;
        }
        copies.push_back({name, bytes_of(input)});
        if (input.expected) copies.push_back({answer_name(name), *input.expected});
    }
    std::map<std::string, std::size_t> written;
    for (const auto& copy : copies)
        if (++written[copy.name] > 1) throw Failure("cannot copy the kept inputs: two of them would be written as " + visible_name(copy.name));
    return copies;
}

// A new file only: one already there is never overwritten.
void write_new_file(const fs::path& path, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throw Failure("cannot write " + visible_name(path.string()) + ": " + std::strerror(errno));
    int error = write_all(fd, bytes);
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != 0) throw Failure("cannot write " + visible_name(path.string()) + ": " + std::strerror(error));
}

void write_copies(const std::string& dir, const std::vector<Copy>& copies)
{
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) throw Failure("cannot make " + visible_name(dir) + ": " + error.message());
    for (const auto& copy : copies) write_new_file(fs::path(dir) / copy.name, copy.bytes);
}

// A partition as its classes, each letter with the labels of its editions: one short line at many editions.
std::string partition_words(const InputResult& input, const std::vector<std::string>& labels)
{
    if (input.classes.size() == 1) return "A every edition";
    std::string text;
    for (std::size_t c = 0; c < input.classes.size(); ++c) {
        text.append(c > 0 ? "  " : "").append(class_letter(c));
        for (const auto member : input.classes[c]) text.append(" ").append(visible_name(labels[member]));
    }
    return text;
}

// The editions failing against the input's .ans, when any do.
std::string failing_words(const InputResult& input, const std::vector<std::string>& labels)
{
    const auto failing = failing_editions(input);
    if (failing.empty()) return "";
    if (failing.size() == input.runs.size()) return "   fails its .ans: every edition";
    std::string text = "   fails its .ans:";
    for (const auto e : failing) text.append(" ").append(visible_name(labels[e]));
    return text;
}

// A line per kept input: how many pairs it is the first kept input to separate, its partition, and the editions failing on it.
std::string kept_lines(const Results& results, const CoverProblem& problem, const std::vector<std::size_t>& kept)
{
    const auto labels = column_labels(results.editions);
    const std::string folder = common_folder(results);
    const auto shown_name = [&](std::size_t i) { return visible_name(results.inputs[i].input.substr(folder.size())); };
    std::vector<bool> seen(problem.pairs, false);
    std::size_t name_width = 0;
    for (const auto i : kept) name_width = std::max(name_width, shown_name(i).size());
    std::string out = fmt::format("inputs kept{}, each with the pairs of editions it is first to separate and its classes:\n",
                                  folder.empty() ? "" : " (in " + visible_name(folder) + ")");
    for (const auto i : kept) {
        std::size_t first = 0;
        for (const auto pair : problem.separated[i])
            if (!seen[pair]) seen[pair] = true, ++first;
        out += fmt::format("  {:<{}}  {:>4} new  {}{}\n", shown_name(i), name_width, first, partition_words(results.inputs[i], labels),
                           failing_words(results.inputs[i], labels));
    }
    return out;
}

std::size_t separated_anywhere(const CoverProblem& problem)
{
    std::vector<bool> seen(problem.pairs, false);
    for (const auto& pairs : problem.separated)
        for (const auto pair : pairs) seen[pair] = true;
    return static_cast<std::size_t>(std::count(seen.begin(), seen.end(), true));
}

}  // namespace

int cover(const CoverOptions& options)
{
    check_output_dir(options.output_dir);
    const Results results = results_of(options);
    const CoverProblem problem = problem_of(results);
    const Cover chosen = smallest_cover(problem);
    std::vector<std::string> notes;
    const auto copies = copies_of(results, chosen.kept, notes);
    const auto forced = static_cast<std::size_t>(std::count(problem.forced.begin(), problem.forced.end(), true));

    std::string out = kept_lines(results, problem, chosen.kept);
    out += fmt::format("kept {} of {} inputs ({} failing against their .ans); {} of {} pairs separated ({})\n", chosen.kept.size(),
                       results.inputs.size(), forced, separated_anywhere(problem), problem.pairs, chosen.minimal ? "minimal" : "not proven minimal");
    for (const auto& note : notes) out += note + "\n";
    write_copies(options.output_dir, copies);
    out += fmt::format("copied {} {} to {}\n", copies.size(), copies.size() == 1 ? "file" : "files", visible_name(options.output_dir));
    std::fputs(out.c_str(), stdout);
    return 0;
}

}  // namespace editions
