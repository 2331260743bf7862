// Runs a built program the way a user does: in a fresh directory holding the
// files a case gives, with nothing on standard input, and collects what it
// wrote (its files, standard output, standard error) and its exit status.
//
// The programs are looked up in EDITIONS_PROGRAM_DIR (default: the build's own
// bin directory), with EDITIONS_PROGRAM_SUFFIX appended to each name, and run
// through EDITIONS_LAUNCHER when that is set (for example "wine").
#pragma once

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace harness {

struct Outcome {
    int exit_status = -1;  // 128 + the signal number when a signal ended the program
    std::string standard_output;
    std::string standard_error;
};

// The path of a built program, and whether the programs run through a launcher.
std::string program_path(const std::string& program);
bool runs_through_launcher();

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    std::filesystem::path path(const std::string& name) const { return dir_ / name; }
    void write(const std::string& name, const std::string& bytes) const;
    // The bytes of a file, or nothing when it does not exist.
    std::optional<std::string> read(const std::string& name) const;

    Outcome run(const std::string& program) const;

private:
    std::filesystem::path root_;  // holds dir_ and the captured streams
    std::filesystem::path dir_;   // the program's current directory
};

// Text lines as the programs write them: each one followed by CR LF.
inline std::string dos_lines(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const auto& line : lines) bytes += line + "\r\n";
    return bytes;
}

// The same from words separated by blanks: "1 7 1" is three lines.
inline std::string dos_words(const std::string& words)
{
    std::istringstream in(words);
    std::vector<std::string> lines;
    for (std::string word; in >> word;) lines.push_back(word);
    return dos_lines(lines);
}

// The common case: one input file (or none), one output file to collect.
struct FileRun {
    Outcome outcome;
    std::optional<std::string> output;
};
FileRun run_with_input(const std::string& program, const std::string& input_name,
                       const std::optional<std::string>& input, const std::string& output_name);

}  // namespace harness
