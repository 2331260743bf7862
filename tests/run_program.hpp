// Runs a built program the way a user does: in a fresh directory holding the
// files a case gives, with nothing on standard input, and collects what it
// wrote (its files, standard output, standard error) and its exit status.
//
// The programs are looked up in EDITIONS_PROGRAM_DIR (default: the build's own
// bin directory), with EDITIONS_PROGRAM_SUFFIX appended to each name, and run
// through EDITIONS_LAUNCHER when that is set (one program, for example "wine").
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace harness {

struct ProcessResult {
    int exit_status = -1;  // 128 + the signal number when a signal ended the program
    std::string standard_output;
    std::string standard_error;
    bool timed_out = false;
};

// How a case starts the program, beyond the defaults (standard input on
// /dev/null, standard output and error captured).
struct RunOptions {
    bool standard_descriptors_closed = false;  // 0, 1 and 2 all closed
    bool standard_output_closed_pipe = false;  // a pipe whose reading end is already closed
    long address_space_limit = 0;              // bytes; 0 for none
    int timeout_seconds = 60;                  // the program is killed after this
};

// The path of a built program, and whether the programs run through a launcher.
std::string program_path(const std::string& program);
bool runs_through_launcher();
// Whether the programs are Windows programs (a suffix of .exe), run under Wine.
bool runs_windows_programs();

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

    ProcessResult run(const std::string& program, const RunOptions& options = {}) const;

private:
    std::filesystem::path root_;  // holds dir_ and the captured streams
    std::filesystem::path dir_;   // the program's current directory
};

// The common case: one input file (or none), one output file to collect.
struct FileRun {
    ProcessResult outcome;
    std::optional<std::string> output;
};
FileRun run_with_input(const std::string& program, const std::string& input_name,
                       const std::optional<std::string>& input, const std::string& output_name,
                       const RunOptions& options = {});

}  // namespace harness
