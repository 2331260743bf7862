/*
 * Turns the results of a comparison into JSON and back, sorts each input's runs into classes,
 * joins shards into one value, and puts text on disk. On the way out to_json builds the document
 * and run_json one run of it; on the way in read_results parses a file and results_from_json
 * rebuilds the value, with the classes computed afresh by classify_input. The helpers come in
 * pairs that must stay inverses, or a saved file no longer reads back. In memory runs[e] belongs
 * to editions[e], while the file keys runs by edition name.
 */
#include "results.hpp"

#include "bytes.hpp"
#include "failure.hpp"
#include "interrupt.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <fstream>
#include <utility>

namespace editions {

namespace {

using nlohmann::json;

// The words are part of the file format: with one changed, files that hold the old word are
// refused by ending_from_word.
const char* ending_word(Ending ending)
{
    switch (ending) {
    case Ending::exited: return "exited";
    case Ending::signalled: return "signalled";
    case Ending::timed_out: return "timed_out";
    case Ending::not_started: return "not_started";
    }
    return "";
}

Ending ending_from_word(const std::string& word)
{
    // Searches through ending_word, so both directions share one set of words; an ending added to
    // the enum must join this list too, or it is written but refused on reading.
    for (const auto ending : {Ending::exited, Ending::signalled, Ending::timed_out, Ending::not_started})
        if (word == ending_word(ending)) return ending;
    throw Failure("unknown ending '" + word + "' in a results file");
}

// What stands in place of an answer file that is not a regular file.
constexpr std::array<std::pair<AnswerKind, const char*>, 4> answer_kind_words{{
    {AnswerKind::fifo, "fifo"}, {AnswerKind::link, "link"}, {AnswerKind::directory, "directory"}, {AnswerKind::other, "other"}}};

// Gives an empty string for absent and file, which have no entry in the table; run_json asks only
// for the other kinds.
const char* answer_kind_word(AnswerKind kind)
{
    for (const auto& [known, word] : answer_kind_words)
        if (known == kind) return word;
    return "";
}

AnswerKind answer_kind_from_word(const std::string& word)
{
    for (const auto& [kind, known] : answer_kind_words)
        if (word == known) return kind;
    throw Failure("unknown answer_kind '" + word + "' in a results file");
}

// mkstemp makes a file only its owner may read; a results file gets the
// permissions any new file of the user gets.
int fchmod_like_a_new_file(const std::string& path)
{
    // The mask can only be read by setting it, hence the second call that puts it back. A mask of
    // 022 gives 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return chmod(path.c_str(), 0666 & ~mask);
}

// Keys that suit only some runs are left out of the others. run_from_json demands them under the
// same conditions, so a condition changed here must change there as well.
json run_json(const Run& run)
{
    // A null answer means there was none, while an answer of no bytes is still a string, so the
    // two stay distinct in the file.
    json out = {
        {"ending", ending_word(run.ending)},
        {"answer", run.answer ? json(to_byte_string(*run.answer)) : json(nullptr)},
        {"stdout", to_byte_string(run.standard_output)},
        {"stderr", to_byte_string(run.standard_error)},
        {"stdout_truncated", run.output_truncated},
        {"stderr_truncated", run.error_truncated},
        {"wall_seconds", run.wall_seconds},
        {"cpu_seconds", run.cpu_seconds},
        {"peak_rss_kib", run.peak_rss_kib},
    };
    // The same field holds an exit status or a signal number, depending on the ending, so each
    // gets its own key. The signal's name is there for people: run_from_json does not read it.
    if (run.ending == Ending::exited) out["exit_status"] = run.code;
    if (run.ending == Ending::signalled) {
        out["signal"] = run.code;
        out["signal_name"] = signal_name(run.code);
    }
    if (run.ending == Ending::not_started) out["start_error"] = to_name_string(run.start_error);
    // Absent and file already follow from the answer being null or not, so only the kinds it
    // cannot tell are written.
    if (run.answer_kind != AnswerKind::absent && run.answer_kind != AnswerKind::file) out["answer_kind"] = answer_kind_word(run.answer_kind);
    for (const auto& [name, cut] : {std::pair{"answer_cut", &run.answer_cut}, {"stdout_cut", &run.output_cut}, {"stderr_cut", &run.error_cut}})
        if (*cut) out[name] = {{"size", (*cut)->size}, {"sha256", (*cut)->sha256}};
    return out;
}

// Required keys are read with at(), which throws a json exception when one is missing;
// results_from_json turns that into a Failure.
Run run_from_json(const json& in)
{
    Run run;
    run.ending = ending_from_word(in.at("ending").get<std::string>());
    if (run.ending == Ending::exited) run.code = in.at("exit_status").get<int>();
    if (run.ending == Ending::signalled) run.code = in.at("signal").get<int>();
    if (run.ending == Ending::not_started) run.start_error = from_name_string(in.at("start_error").get<std::string>());
    if (!in.at("answer").is_null()) run.answer = from_byte_string(in.at("answer").get<std::string>());
    // A default drawn from the answer alone. The next line replaces it when the file names a kind
    // such as fifo, so the two must stay in this order.
    run.answer_kind = run.answer ? AnswerKind::file : AnswerKind::absent;
    if (in.contains("answer_kind")) run.answer_kind = answer_kind_from_word(in.at("answer_kind").get<std::string>());
    for (const auto& [name, cut] : {std::pair{"answer_cut", &run.answer_cut}, {"stdout_cut", &run.output_cut}, {"stderr_cut", &run.error_cut}})
        if (in.contains(name)) *cut = CutBytes{in.at(name).at("size").get<std::uint64_t>(), in.at(name).at("sha256").get<std::string>()};
    run.standard_output = from_byte_string(in.at("stdout").get<std::string>());
    run.standard_error = from_byte_string(in.at("stderr").get<std::string>());
    run.output_truncated = in.at("stdout_truncated").get<bool>();
    run.error_truncated = in.at("stderr_truncated").get<bool>();
    run.wall_seconds = in.at("wall_seconds").get<double>();
    run.cpu_seconds = in.at("cpu_seconds").get<double>();
    run.peak_rss_kib = in.at("peak_rss_kib").get<std::int64_t>();
    return run;
}

std::vector<std::string> name_strings(const std::vector<std::string>& names)
{
    std::vector<std::string> strings;
    for (const auto& name : names) strings.push_back(to_name_string(name));
    return strings;
}

std::vector<std::string> names_from_strings(const std::vector<std::string>& strings)
{
    std::vector<std::string> names;
    for (const auto& text : strings) names.push_back(from_name_string(text));
    return names;
}

// Takes names without commands, so merge accepts shards whose editions have different commands and
// keeps those of the first shard.
std::vector<std::string> edition_names(const Results& results)
{
    std::vector<std::string> names;
    for (const auto& edition : results.editions) names.push_back(edition.name);
    return names;
}

}  // namespace

// Needs the runs, and the expected answer if there is one, to be filled in before the call.
void classify_input(InputResult& result, const Parts& parts)
{
    result.classes = classify(result.runs, parts);
    // Cleared first, so that a second call on the same input cannot leave an index into the old
    // classes.
    result.expected_class.reset();
    if (!result.expected) return;
    // Two classes can share an answer and differ in status, say; the first match wins, which is
    // the larger class, as classify puts larger ones first. A run without an answer never matches,
    // since expected holds a value here.
    for (std::size_t c = 0; c < result.classes.size(); ++c)
        if (result.runs[result.classes[c].front()].answer == result.expected) {
            result.expected_class = c;
            return;
        }
}

json to_json(const Results& results)
{
    json editions = json::array();
    for (const auto& edition : results.editions) editions.push_back({{"name", to_name_string(edition.name)}, {"command", name_strings(edition.command)}});
    json inputs = json::array();
    for (const auto& input : results.inputs) {
        json classes = json::array();
        for (const auto& members : input.classes) {
            json names = json::array();
            // Members are indices in memory but names in the file, so a reader need not count
            // through the editions.
            for (const auto member : members) names.push_back(to_name_string(results.editions[member].name));
            classes.push_back(names);
        }
        json runs = json::object();
        // Edition names serve as keys and so have to be distinct, or one run would replace
        // another.
        for (std::size_t e = 0; e < input.runs.size(); ++e) runs[to_name_string(results.editions[e].name)] = run_json(input.runs[e]);
        json entry = {{"input", to_name_string(input.input)}, {"position", input.position}, {"classes", classes}, {"runs", runs}};
        if (input.expected)
            entry["expected"] = {{"answer", to_byte_string(*input.expected)},
                                 {"class", input.expected_class ? json(*input.expected_class) : json(nullptr)}};
        inputs.push_back(entry);
    }
    json out = {
        {"version", results_version},
        {"task", results.task.task},
        {"compare", parts_text(results.parts)},
        {"editions", editions},
        {"total_inputs", results.total_inputs},
        {"inputs", inputs},
    };
    if (results.shard) out["shard"] = {{"index", results.shard->index}, {"count", results.shard->count}};
    return out;
}

// The order of reading matters: the version before anything else, the editions before the inputs
// whose runs are looked up by their names, and the compared parts before the first classification.
Results results_from_json(const json& in)
{
    try {
        if (in.at("version").get<int>() != results_version)
            throw Failure("results file of version " + in.at("version").dump() + "; this editions reads version " +
                          std::to_string(results_version));
        Results results;
        results.task = task_files(in.at("task").get<std::string>());
        results.parts = parse_parts(in.at("compare").get<std::string>());
        for (const auto& edition : in.at("editions"))
            results.editions.push_back({from_name_string(edition.at("name").get<std::string>()),
                                        names_from_strings(edition.at("command").get<std::vector<std::string>>())});
        results.total_inputs = in.at("total_inputs").get<std::size_t>();
        if (in.contains("shard"))
            results.shard = Shard{in["shard"].at("index").get<std::size_t>(), in["shard"].at("count").get<std::size_t>()};
        for (const auto& entry : in.at("inputs")) {
            InputResult input;
            input.input = from_name_string(entry.at("input").get<std::string>());
            input.position = entry.at("position").get<std::size_t>();
            // Walks the editions rather than the keys of the object, which puts each run at its
            // edition's index whatever the order in the file.
            for (const auto& edition : results.editions) input.runs.push_back(run_from_json(entry.at("runs").at(to_name_string(edition.name))));
            if (entry.contains("expected")) input.expected = from_byte_string(entry["expected"].at("answer").get<std::string>());
            // The classes are derived from the runs, so a file read back is classified the same way.
            classify_input(input, results.parts);
            results.inputs.push_back(std::move(input));
        }
        return results;
    } catch (const json::exception& error) {
        // A missing key or a value of the wrong type ends up here, so callers meet a Failure
        // instead of the JSON library's exceptions.
        throw Failure(std::string("malformed results file: ") + error.what());
    }
}

Results read_results(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("cannot read " + path);
    // Only the parse itself can reach the handler below, as results_from_json converts JSON
    // exceptions on its own; the handler adds the path to the message.
    try {
        return results_from_json(json::parse(in));
    } catch (const json::parse_error& error) {
        throw Failure("cannot read " + path + ": " + error.what());
    }
}

void write_text_file(const std::string& path, const std::string& text)
{
    stop_if_interrupted();
    struct stat info {};
    // A path that does not exist yet makes stat fail and counts as not special, so it takes the
    // route through a temporary file.
    const bool special = stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
    if (special) {  // a device or a FIFO (/dev/stdout) takes the bytes as they come
        std::ofstream out(path, std::ios::binary);
        out << text;
        // Closed before the check, because buffered bytes may fail only when they are flushed.
        out.close();
        if (!out) throw Failure("cannot write " + path);
        return;
    }
    // Written beside its place and then renamed into it, so the file is never seen half-written.
    std::string temporary = path + ".editions-XXXXXX";
    // mkstemp fills in the X's in place, so the string then holds the real name. The folder is
    // that of the target because rename cannot cross file systems.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) throw Failure("cannot write " + path + ": " + std::strerror(errno));
    std::size_t done = 0;
    // One write may take only part of the text, so the loop goes on from the bytes already done; a
    // call broken off by a signal is simply repeated.
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
    }
    // Saved before close, which can set errno itself.
    const int error = done < text.size() ? errno : 0;
    const bool closed = close(fd) == 0;
    // The steps run in this order and stop at the first failure: the permissions are set before
    // the rename, so the final name never shows the narrow ones of mkstemp.
    if (error != 0 || !closed || fchmod_like_a_new_file(temporary) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
        // Kept before unlink, which can overwrite errno.
        const int why = error != 0 ? error : errno;
        unlink(temporary.c_str());
        throw Failure("cannot write " + path + ": " + std::strerror(why));
    }
}

// Checks ahead of time what write_text_file will need, and creates nothing. The option's name goes
// into the message so the user sees which path was refused.
void check_writable(const std::string& path, const std::string& option)
{
    const std::filesystem::path file(path);
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    struct stat info {};
    const auto refuse = [&](const std::string& why) { throw Failure(option + ": cannot write " + path + ": " + why); };
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) refuse("it is a directory");
        if (access(path.c_str(), W_OK) != 0) refuse(std::strerror(errno));
        // A device or FIFO is written in place, so its folder need not be writable.
        if (!S_ISREG(info.st_mode)) return;
    }
    // A regular file, new or existing, is replaced through a temporary one in the same folder,
    // which takes the right to write and search there.
    if (access(folder.c_str(), W_OK | X_OK) != 0) refuse(std::strerror(errno));
}

// Copies the first shard for its common fields and empties its inputs, as the loop adds those of
// every shard, the first included.
Results merge(const std::vector<Results>& shards)
{
    if (shards.empty()) throw Failure("nothing to merge");
    Results merged = shards.front();
    merged.shard.reset();
    merged.inputs.clear();
    for (const auto& shard : shards) {
        // The parts are compared as text, which parts_text always writes in one order.
        if (shard.task.task != merged.task.task || edition_names(shard) != edition_names(merged) ||
            parts_text(shard.parts) != parts_text(merged.parts) || shard.total_inputs != merged.total_inputs)
            throw Failure("the results to merge are not shards of one run (task, editions, compared parts or input count differ)");
        merged.inputs.insert(merged.inputs.end(), shard.inputs.begin(), shard.inputs.end());
    }
    // Restores the order of the inputs by position whatever the order of the shards, and brings
    // equal positions side by side, so the next loop finds a duplicate by looking at neighbours
    // only.
    std::sort(merged.inputs.begin(), merged.inputs.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
    for (std::size_t i = 1; i < merged.inputs.size(); ++i)
        if (merged.inputs[i].position == merged.inputs[i - 1].position)
            throw Failure("input " + merged.inputs[i].input + " is in more than one shard");
    return merged;
}

}  // namespace editions
