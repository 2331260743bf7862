// One isolated run of a program: a fresh scratch directory holding only the
// input file, standard input from /dev/null, a fixed environment, limits on
// time, address space, file size and captured output. It knows nothing of
// tasks or classes: a command, a file to put in, a file to take out.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace editions {

struct Limits {
    std::chrono::milliseconds timeout{10'000};     // wall time; then the whole process group is killed
    // Address space; 0 sets no limit. A sanitizer build's programs reserve
    // terabytes of it for their shadow memory, so there the default is none.
#ifdef EDITIONS_NO_MEMORY_LIMIT_BY_DEFAULT
    std::uint64_t memory_bytes = 0;
#else
    std::uint64_t memory_bytes = 1ull << 30;
#endif
    std::uint64_t file_bytes = 64ull << 20;         // the largest file a run may write
    std::uint64_t capture_bytes = 1ull << 20;       // kept of standard output and of standard error each
};

// What a run is given: the command (launcher words first), the input file's
// name and bytes in the scratch directory, and the name of the answer file.
struct RunRequest {
    std::vector<std::string> command;
    std::string input_name;
    std::string input_bytes;
    std::string output_name;
    bool keep_directory = false;  // leave the scratch directory for the caller (Run::directory)
};

enum class Ending { exited, signalled, timed_out, not_started };

struct Run {
    Ending ending = Ending::not_started;
    int code = 0;                     // the exit status, or the signal number
    std::string start_error;          // why the program could not be started
    std::optional<std::string> answer;  // the answer file's bytes, when it exists
    std::string standard_output;
    std::string standard_error;
    bool output_truncated = false;    // more than Limits::capture_bytes was written
    bool error_truncated = false;
    double wall_seconds = 0;
    double cpu_seconds = 0;
    std::int64_t peak_rss_kib = 0;
    std::optional<std::filesystem::path> directory;  // the scratch directory, when kept
};

// Runs one program in a new directory under `scratch_root`, which it removes
// afterwards unless the request keeps it. Throws std::runtime_error only when the
// scratch directory cannot be made; a program that cannot start is a Run.
Run run_isolated(const RunRequest& request, const Limits& limits, const std::filesystem::path& scratch_root);

// How a run ended, in words: "exit 0", "signal SIGSEGV", "timed out", "could not start: ...".
std::string ending_text(const Run& run);

// The name of a signal ("SIGSEGV", "SIGRTMIN+6"), or its number alone for one
// without a name (32 and 33, which the C library keeps for itself).
std::string signal_name(int signal);

}  // namespace editions
