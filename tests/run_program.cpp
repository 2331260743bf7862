/*
 * Starts a built program as a child process in a temporary directory of its own and gathers what
 * it left behind. A sandbox is filled with input files, run forks and execs the program there, and
 * the parent polls until the child ends or its time is up. The captured streams go to files beside
 * the working directory, which the parent reads back once the child is gone. Environment variables
 * choose the program's directory, its suffix and an optional launcher.
 */
#include "run_program.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace harness {

namespace {

// A variable that is set but empty counts as unset, so the fallback applies to both.
std::string environment(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// Binary mode keeps CR LF and 0x1A as they are. A file that cannot be opened gives an empty
// string.
std::string slurp(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void start_child(char** argv, const char* dir, const char* out_path, const char* err_path,
                              const RunOptions& options, int closed_pipe)
{
    // Status 126 marks a failed setup, 127 a failed exec.
    if (chdir(dir) != 0) _exit(126);
    if (options.standard_descriptors_closed) {
        close(0);
        close(1);
        close(2);
    } else {
        const int in = open("/dev/null", O_RDONLY);
        const int out = options.standard_output_closed_pipe ? closed_pipe : open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
    }
    // The limit outlives exec, so it binds the program itself.
    if (options.address_space_limit > 0) {
        const rlimit limit{static_cast<rlim_t>(options.address_space_limit), static_cast<rlim_t>(options.address_space_limit)};
        setrlimit(RLIMIT_AS, &limit);
    }
    // The test runner may ignore SIGPIPE; the program starts with the default.
    signal(SIGPIPE, SIG_DFL);
    // This returns only on failure. A name without a slash, such as a launcher's, is looked up in
    // PATH.
    execvp(argv[0], argv);
    _exit(127);
}

}  // namespace

std::string program_path(const std::string& program)
{
    const std::filesystem::path dir = environment("EDITIONS_PROGRAM_DIR", EDITIONS_DEFAULT_PROGRAM_DIR);
    // The path is made absolute because the child changes directory before exec.
    return (std::filesystem::absolute(dir) / (program + environment("EDITIONS_PROGRAM_SUFFIX", ""))).string();
}

bool runs_through_launcher() { return !environment("EDITIONS_LAUNCHER", "").empty(); }

bool runs_windows_programs() { return environment("EDITIONS_PROGRAM_SUFFIX", "") == ".exe"; }

Sandbox::Sandbox()
{
    // mkdtemp overwrites the six X's in place, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "editions-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    // The captured streams stay in root_, where they cannot collide with a file the program
    // creates in its own directory.
    dir_ = root_ / "run";
    std::filesystem::create_directory(dir_);
}

Sandbox::~Sandbox()
{
    // The error_code overloads keep the destructor from throwing.
    std::error_code ignored;
    // A case may have taken away the permissions of its files; give them back so they can go.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root_, ignored);
}

void Sandbox::write(const std::string& name, const std::string& bytes) const
{
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::optional<std::string> Sandbox::read(const std::string& name) const
{
    // Links are followed, so a directory or a link to a device gives nothing, while an empty
    // regular file gives an empty string.
    if (!std::filesystem::is_regular_file(dir_ / name)) return std::nullopt;
    return slurp(dir_ / name);
}

ProcessResult Sandbox::run(const std::string& program, const RunOptions& options) const
{
    std::vector<std::string> command;
    if (const std::string launcher = environment("EDITIONS_LAUNCHER", ""); !launcher.empty()) command.push_back(launcher);
    command.push_back(program_path(program));
    // These pointers point into the strings of command, which must not change from here on. The
    // array is built before the fork because the child may not allocate.
    std::vector<char*> argv;
    for (auto& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipe_ends[2] = {-1, -1};
    if (options.standard_output_closed_pipe) {
        if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
        // Nobody reads, from the start: closed after the fork, the read end
        // could still be open when a quick child writes, and the write would succeed.
        close(pipe_ends[0]);
        pipe_ends[0] = -1;
    }
    const auto out_path = root_ / "stdout";
    const auto err_path = root_ / "stderr";
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        start_child(argv.data(), dir_.c_str(), out_path.c_str(), err_path.c_str(), options, pipe_ends[1]);
    }
    if (pipe_ends[1] >= 0) close(pipe_ends[1]);

    ProcessResult outcome;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
    // WNOHANG returns 0 while the child still runs.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // The killed child is still reaped, and status then holds SIGKILL: 128 + 9 gives an
            // exit status of 137.
            waitpid(child, &status, 0);
            outcome.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    outcome.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // With the descriptors closed or standard output on a pipe, the child does not create this
    // file, and in a fresh sandbox the result is empty.
    outcome.standard_output = slurp(out_path);
    // Standard error is compared as text: a Windows host ends its lines with CR LF there.
    for (char c : slurp(err_path))
        if (c != '\r') outcome.standard_error += c;
    return outcome;
}

FileRun run_with_input(const std::string& program, const std::string& input_name,
                       const std::optional<std::string>& input, const std::string& output_name,
                       const RunOptions& options)
{
    Sandbox sandbox;
    // No input leaves the file missing, whereas an empty string creates an empty file.
    if (input) sandbox.write(input_name, *input);
    FileRun result;
    result.outcome = sandbox.run(program, options);
    // The output is read before the sandbox goes out of scope and deletes it.
    result.output = sandbox.read(output_name);
    return result;
}

}  // namespace harness
