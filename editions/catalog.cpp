#include "catalog.hpp"

#include "failure.hpp"
#include "program_table.hpp"

#include <algorithm>
#include <unistd.h>

namespace editions {

namespace {

catalog::Task task_named(const std::string& name)
{
    for (const auto task : {catalog::Task::vak, catalog::Task::tavoli})
        if (catalog::task_name(task) == name) return task;
    throw Failure("no task named '" + name + "' (vak or tavoli)");
}

void require_executable(const std::string& name, const std::filesystem::path& path)
{
    if (access(path.c_str(), X_OK) != 0) throw Failure("cannot run " + name + ": " + path.string() + " is not an executable file");
}

}  // namespace

TaskFiles task_files(const std::string& task)
{
    const catalog::Task known = task_named(task);
    return {task, std::string(catalog::input_name(known)), std::string(catalog::output_name(known))};
}

std::vector<std::string> program_names(const std::string& task)
{
    const catalog::Task known = task_named(task);
    std::vector<std::string> names;
    for (const auto& row : catalog::programs)
        if (row.task == known) names.emplace_back(row.name);
    return names;
}

std::vector<Edition> choose_editions(const std::string& task, const EditionChoice& choice,
                                     const std::filesystem::path& program_dir)
{
    const auto own = program_names(task);
    std::vector<Edition> chosen;
    const auto taken = [&](const std::string& name) {
        return std::any_of(chosen.begin(), chosen.end(), [&](const Edition& e) { return e.name == name; });
    };
    for (const auto& name : choice.programs.value_or(own)) {
        if (std::find(own.begin(), own.end(), name) == own.end())
            throw Failure("'" + name + "' is not a program of the " + task + " task");
        if (taken(name)) throw Failure("'" + name + "' is named twice");
        const auto path = program_dir / name;
        require_executable(name, path);
        chosen.push_back({name, {path.string()}});
    }
    for (const auto& added : choice.added) {
        const auto equals = added.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == added.size())
            throw Failure("--program takes NAME=PATH, not '" + added + "'");
        const std::string name = added.substr(0, equals);
        // Each run starts in its scratch directory, so a relative path is taken from here now.
        const std::string path = std::filesystem::absolute(added.substr(equals + 1)).string();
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
