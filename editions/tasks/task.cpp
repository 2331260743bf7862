#include "tasks/task.hpp"

#include "common/bytes.hpp"
#include "common/failure.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <sstream>
#include <string_view>
#include <unistd.h>

namespace editions {

namespace {

namespace fs = std::filesystem;

// A file exec can run: a directory has the execute bit too, yet runs nothing.
bool executable_file(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

void require_executable(const std::string& name, const fs::path& path)
{
    if (!executable_file(path)) throw Failure("cannot run " + name + ": " + path.string() + " is not an executable file");
}

// What is wrong at a place in a task file, as the one line a user reads.
class TaskFileError {
public:
    explicit TaskFileError(const fs::path& file) : file_(file) {}
    [[noreturn]] void at(const toml::source_region& where, const std::string& what) const
    {
        throw Failure("cannot load the task " + file_.string() + ": line " + std::to_string(where.begin.line) + ": " + what);
    }
    // What is wrong with the file as a whole: it cannot be read, or a key is missing.
    [[noreturn]] void of_file(const std::string& what) const { throw Failure("cannot load the task " + file_.string() + ": " + what); }

private:
    fs::path file_;
};

// A string of the file, or an error naming the key and the type it has instead.
std::string string_at(const TaskFileError& error, const toml::node& node, const std::string& key)
{
    if (const auto* text = node.as_string()) return text->get();
    std::ostringstream type;
    type << node.type();
    const bool vowel = std::string_view("aeiou").find(type.str().front()) != std::string_view::npos;
    error.at(node.source(), "'" + key + "' takes a string, not " + (vowel ? "an " : "a ") + type.str());
}

// A file name the program finds in its own directory: nothing that leads out of it.
bool plain_name(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// "stdin"/"stdout", or a plain file name.
std::optional<std::string> convention_at(const TaskFileError& error, const toml::node& node, const std::string& key, const char* stream)
{
    const std::string value = string_at(error, node, key);
    if (value == stream) return std::nullopt;
    if (!plain_name(value)) error.at(node.source(), "'" + key + "' takes \"" + stream + "\" or a plain file name (no '/', not '.' or '..'), not '" + value + "'");
    return value;
}

fs::path program_at(const TaskFileError& error, const std::string& name, const toml::node& node, const std::string& key, const fs::path& folder)
{
    const fs::path program = (folder / string_at(error, node, key)).lexically_normal();
    if (!executable_file(program)) error.at(node.source(), "edition " + name + ": " + program.string() + " is not an executable file");
    return program;
}

// [editions.NAME]: its command and what it must get.
TaskEdition edition_table(const TaskFileError& error, const std::string& name, const toml::table& table, const fs::path& folder)
{
    TaskEdition edition{name, {}};
    for (const auto& [key, value] : table) {
        const std::string field(key.str());
        const std::string where = "editions." + name + "." + field;
        if (field == "command") {
            edition.program = program_at(error, name, value, where, folder);
        } else if (field == "expect") {
            edition.expect = string_at(error, value, where);
            if (std::find(std::begin(expectation_words), std::end(expectation_words), *edition.expect) == std::end(expectation_words))
                error.at(value.source(), "'" + where + "' takes accepted, wrong_answer, time_limit, run_time_error or any_failure, not '" +
                                             visible_name(*edition.expect) + "'");
        } else {
            error.at(key.source(), "unknown key '" + where + "' (command, expect)");
        }
    }
    if (!table.contains("command")) error.at(table.source(), "edition " + name + " has no 'command'");
    return edition;
}

// The editions as the file writes them: toml++ keeps a table's keys sorted, so they are put back in their order of place.
std::vector<TaskEdition> editions_at(const TaskFileError& error, const toml::node& node, const fs::path& folder)
{
    const auto* table = node.as_table();
    if (table == nullptr) error.at(node.source(), "'editions' takes a table of NAME = \"PATH\"");
    if (table->empty()) error.at(node.source(), "'editions' names no edition");
    std::vector<std::pair<const toml::key*, const toml::node*>> entries;
    for (const auto& [key, value] : *table) entries.emplace_back(&key, &value);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const auto& x = a.first->source().begin;
        const auto& y = b.first->source().begin;
        return x.line != y.line ? x.line < y.line : x.column < y.column;
    });
    std::vector<TaskEdition> editions;
    for (const auto& [key, value] : entries) {
        const std::string name(key->str());
        if (name.empty() || name == "expected") error.at(key->source(), "an edition cannot be named '" + name + "'");
        editions.push_back(value->is_table() ? edition_table(error, name, *value->as_table(), folder)
                                             : TaskEdition{name, program_at(error, name, *value, "editions." + name, folder)});
    }
    return editions;
}

Task task_of_table(const TaskFileError& error, const toml::table& file, const fs::path& folder)
{
    Task task;
    for (const auto& [key, value] : file) {
        const std::string name(key.str());
        if (name == "name") {
            task.name = string_at(error, value, name);
            if (task.name.empty()) error.at(value.source(), "'name' is empty");
            // It heads every report and names the files stress saves.
            if (visible_name(task.name) != task.name || task.name.find('/') != std::string::npos)
                error.at(value.source(), "'name' takes no '/' and no control character, not " + visible_name(task.name));
        } else if (name == "input") {
            task.input_file = convention_at(error, value, name, "stdin");
        } else if (name == "answer") {
            task.answer_file = convention_at(error, value, name, "stdout");
        } else if (name == "generator") {
            task.generator = GeneratorCommand{string_at(error, value, name), folder};
            if (task.generator->command.empty()) error.at(value.source(), "'generator' is empty");
        } else if (name == "checker") {
            task.checker = string_at(error, value, name);
        } else if (name == "editions") {
            task.editions = editions_at(error, value, folder);
        } else {
            error.at(key.source(), "unknown key '" + name + "' (name, input, answer, generator, checker, editions)");
        }
    }
    task.folder = folder;
    if (!file.contains("name")) error.of_file("no 'name'");
    if (!file.contains("input")) error.of_file("no 'input' (\"stdin\" or a file name)");
    if (!file.contains("answer")) error.of_file("no 'answer' (\"stdout\" or a file name)");
    if (!file.contains("editions")) error.of_file("no [editions] table");
    if (task.input_file && task.input_file == task.answer_file)
        error.at(file.get("answer")->source(), "'answer' names the input file " + *task.input_file);
    return task;
}

catalog::Task task_named(const std::string& name)
{
    for (const auto task : {catalog::Task::vak, catalog::Task::tavoli})
        if (catalog::task_name(task) == name) return task;
    // A task file given where a task's name goes: say how a task file is given.
    std::error_code error;
    if (std::filesystem::is_regular_file(name, error))
        throw Failure("no task named '" + name + "' (vak or tavoli); a task file is given as --task " + name);
    throw Failure("no task named '" + name + "' (vak or tavoli)");
}

}  // namespace

std::string input_convention(const Task& task) { return task.input_file.value_or("stdin"); }

std::string answer_convention(const Task& task) { return task.answer_file.value_or("stdout"); }

Task read_task_file(const fs::path& file)
{
    const TaskFileError error(file);
    toml::table table;
    try {
        table = toml::parse_file(file.string());
    } catch (const toml::parse_error& failure) {
        if (failure.source().begin.line == 0) error.of_file(std::string(failure.description()));
        error.at(failure.source(), std::string(failure.description()));
    }
    return task_of_table(error, table, fs::absolute(file).parent_path());
}

Task built_in_task(const std::string& name, const fs::path& program_dir)
{
    const catalog::Task known = task_named(name);
    Task task = read_task_file(program_dir / (name + ".toml"));
    task.built_in = known;
    return task;
}

std::vector<std::string> program_names(const Task& task)
{
    std::vector<std::string> names;
    for (const auto& edition : task.editions) names.push_back(edition.name);
    return names;
}

std::vector<Edition> choose_editions(const Task& task, const EditionChoice& choice)
{
    const auto own = program_names(task);
    std::vector<Edition> chosen;
    const auto taken = [&](const std::string& name) {
        return std::any_of(chosen.begin(), chosen.end(), [&](const Edition& e) { return e.name == name; });
    };
    for (const auto& name : choice.programs.value_or(own)) {
        const auto found = std::find(own.begin(), own.end(), name);
        if (found == own.end()) throw Failure("'" + name + "' is not a program of the " + task.name + " task");
        if (taken(name)) throw Failure("'" + name + "' is named twice");
        const auto& path = task.editions[static_cast<std::size_t>(found - own.begin())].program;
        require_executable(name, path);
        chosen.push_back({name, {path.string()}, task.editions[static_cast<std::size_t>(found - own.begin())].expect});
    }
    for (const auto& added : choice.added) {
        const auto equals = added.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == added.size())
            throw Failure("--program takes NAME=PATH, not '" + added + "'");
        const std::string name = added.substr(0, equals);
        // Each run starts in its scratch directory, so a relative path is taken from here now.
        const std::string path = fs::absolute(added.substr(equals + 1)).string();
        if (taken(name) || name == "expected") throw Failure("'" + name + "' is named twice");
        // Through a launcher the path is the launcher's business (wine takes a .exe it cannot execute itself).
        if (choice.launcher.empty()) require_executable(name, path);
        Edition edition{name, choice.launcher};
        edition.command.push_back(path);
        chosen.push_back(std::move(edition));
    }
    if (chosen.empty()) throw Failure("no editions to run");
    return chosen;
}

std::filesystem::path own_directory()
{
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) throw Failure("cannot find the editions executable: " + error.message());
    return self.parent_path();
}

}  // namespace editions
