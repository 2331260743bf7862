// The two tasks and the editions to run: the programs of a task come from the
// one table of programs, found beside the editions executable; others are
// added by path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace editions {

struct TaskFiles {
    std::string task;         // "vak" or "tavoli"
    std::string input_name;   // the file a program reads in its current directory
    std::string output_name;  // the answer file it writes there
};

struct Edition {
    std::string name;
    std::vector<std::string> command;  // launcher words, then the program's path
};

// The files of a task by its name; throws Failure for an unknown task.
TaskFiles task_files(const std::string& task);

// The names of every program of a task, in the table's order.
std::vector<std::string> program_names(const std::string& task);

struct EditionChoice {
    std::optional<std::vector<std::string>> programs;  // --programs: some of the task's programs
    std::vector<std::string> added;                     // --program NAME=PATH
    std::vector<std::string> launcher;                  // --launcher: words put before each added program
};

// The editions to run, the task's own first (looked up in `program_dir`);
// throws Failure for a name that is not the task's, a duplicate name or a
// program that cannot be executed.
std::vector<Edition> choose_editions(const std::string& task, const EditionChoice& choice,
                                     const std::filesystem::path& program_dir);

// The directory of the running editions executable: where the programs are built or installed.
std::filesystem::path own_directory();

}  // namespace editions
