#include "run.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace editions {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

struct Pipe {
    Descriptor read_end, write_end;
    Pipe()
    {
        std::array<int, 2> ends{};
        if (pipe2(ends.data(), O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        read_end.reset(ends[0]);
        write_end.reset(ends[1]);
    }
};

bool write_all(int fd, const std::string& bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

std::optional<std::string> read_regular_file(const fs::path& path)
{
    Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return std::nullopt;
    struct stat info {};
    if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::string bytes;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = read(file.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return bytes;
}

void remove_directory(const fs::path& dir)
{
    std::error_code error;
    if (fs::remove_all(dir, error) != static_cast<std::uintmax_t>(-1) && !error) return;
    // A program may have taken away the permissions of what it made.
    for (const auto& entry : fs::recursive_directory_iterator(dir, error))
        if (entry.is_directory(error)) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(dir, error);
}

// The program's path: as given when it holds a slash, else found on PATH (a launcher such as wine).
std::optional<std::string> resolve(const std::string& program)
{
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        const auto colon = dirs.find(':');
        const fs::path candidate = fs::path(dirs.substr(0, colon)) / program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    }
    return std::nullopt;
}

struct Capture {
    std::string* bytes;
    bool* truncated;
    std::uint64_t cap;
    void take(const char* data, std::size_t size)
    {
        const std::size_t room = bytes->size() < cap ? static_cast<std::size_t>(cap - bytes->size()) : 0;
        if (size > room) *truncated = true;
        bytes->append(data, std::min(size, room));
    }
};

void read_available(int fd, Capture& capture, bool& open)
{
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) open = false;
        if (got <= 0) return;  // the end, or nothing more for now (the read end does not block)
        capture.take(buffer.data(), static_cast<std::size_t>(got));
    }
}

// Reads both streams until the program ends, killing its process group at
// the deadline; what passes the cap is read and dropped, so the program is
// never blocked on a full pipe. The end of the program, not of its streams,
// ends the wait: a descendant that left the group may hold them open for good.
// Returns whether the deadline passed.
bool watch(pid_t child, int process_fd, Clock::time_point deadline, int out_fd, int err_fd, Capture out, Capture err)
{
    std::array<pollfd, 3> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}, pollfd{process_fd, POLLIN, 0}};
    std::array<Capture, 2> captures{out, err};
    std::array<bool, 2> open{true, true};
    bool timed_out = false;
    for (;;) {
        int wait_ms = -1;
        if (!timed_out) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                kill(-child, SIGKILL);
                timed_out = true;
            } else {
                wait_ms = static_cast<int>(std::min<std::int64_t>(left, 1'000'000));
            }
        }
        if (poll(fds.data(), fds.size(), wait_ms) < 0 && errno != EINTR)
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        for (std::size_t i = 0; i < captures.size(); ++i) {
            if (fds[i].revents == 0) continue;
            read_available(fds[i].fd, captures[i], open[i]);
            if (!open[i]) fds[i].fd = -1;  // poll leaves a negative descriptor alone
        }
        if (fds[2].revents != 0) break;
    }
    // What the program wrote before it ended is still in the pipes.
    for (std::size_t i = 0; i < captures.size(); ++i)
        if (open[i]) read_available(fds[i].fd, captures[i], open[i]);
    return timed_out;
}

void set_limit(int resource, std::uint64_t bytes)
{
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    setrlimit(resource, &limit);
}

// In the child, between vfork and exec: it borrows the parent's memory and
// stack, so it makes system calls only and changes nothing the parent reads.
[[noreturn]] void become_program(const char* dir, char* const* argv, char* const* envp, const Limits& limits,
                                 int out_fd, int err_fd, int report_fd)
{
    setpgid(0, 0);
    // Ignored signals stay ignored across exec; a program starts with every signal at its default.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal = 1; signal < NSIG; ++signal) std::signal(signal, SIG_DFL);
    if (limits.memory_bytes != 0) set_limit(RLIMIT_AS, limits.memory_bytes);
    set_limit(RLIMIT_FSIZE, limits.file_bytes);
    set_limit(RLIMIT_CORE, 0);  // a crash leaves no core file in the scratch directory
    // Descriptors the editions command inherited are not the program's business:
    // like ours, they close at exec, so the program starts with the three below alone.
    close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
    const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (chdir(dir) == 0 && null_fd >= 0 && dup2(null_fd, 0) == 0 && dup2(out_fd, 1) == 1 && dup2(err_fd, 2) == 2)
        execve(argv[0], argv, envp);
    const int error = errno;
    [[maybe_unused]] const ssize_t ignored = write(report_fd, &error, sizeof error);
    _exit(127);
}

// vfork, not fork: fork copies the address space of a process whose other
// workers keep running, and serialises them on it; the comparison ran at
// less than half the speed of a plain spawning loop. With every signal
// blocked no handler of ours runs in the child before it clears the mask.
pid_t spawn(const fs::path& dir, char* const* argv, char* const* envp, const Limits& limits, const Pipe& out,
            const Pipe& err, const Pipe& report)
{
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t child = vfork();
    if (child == 0) become_program(dir.c_str(), argv, envp, limits, out.write_end.get(), err.write_end.get(), report.write_end.get());
    const int spawn_error = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (child < 0) throw std::runtime_error(std::string("vfork: ") + std::strerror(spawn_error));
    return child;
}

void set_ending(Run& run, int status, bool timed_out)
{
    if (timed_out) {
        run.ending = Ending::timed_out;
    } else if (WIFSIGNALED(status)) {
        run.ending = Ending::signalled;
        run.code = WTERMSIG(status);
    } else {
        run.ending = Ending::exited;
        run.code = WEXITSTATUS(status);
    }
}

void write_input(const fs::path& file, const std::string& bytes)
{
    Descriptor input(open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (input.get() < 0 || !write_all(input.get(), bytes))
        throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(errno));
}

// Through syscall, not the C library's wrapper: some of this Debian's headers
// declare pidfd_open without C linkage, and older C libraries have none.
int open_process_descriptor(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0u)); }

double seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; }

}  // namespace

std::string signal_name(int signal)
{
    if (const char* abbrev = sigabbrev_np(signal); abbrev != nullptr) return std::string("SIG") + abbrev;
    // The C library has no abbreviations for the real-time signals: each is
    // named by its distance from the first, the last by its own name.
    if (signal == SIGRTMIN) return "SIGRTMIN";
    if (signal == SIGRTMAX) return "SIGRTMAX";
    if (signal > SIGRTMIN && signal < SIGRTMAX) return "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
    return std::to_string(signal);
}

std::string ending_text(const Run& run)
{
    switch (run.ending) {
    case Ending::exited: return "exit " + std::to_string(run.code);
    case Ending::signalled: return "signal " + signal_name(run.code);
    case Ending::timed_out: return "timed out";
    case Ending::not_started: return "could not start: " + run.start_error;
    }
    return {};
}

Run run_isolated(const RunRequest& request, const Limits& limits, const fs::path& scratch_root)
{
    Run run;
    std::string pattern = (scratch_root / "run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch directory in " + scratch_root.string() + ": " + std::strerror(errno));
    const fs::path dir = pattern;
    const auto finish = [&] {
        if (request.keep_directory)
            run.directory = dir;
        else
            remove_directory(dir);
        return run;
    };

    write_input(dir / request.input_name, request.input_bytes);
    const auto program = request.command.empty() ? std::nullopt : resolve(request.command.front());
    if (!program) {
        run.start_error = (request.command.empty() ? std::string("no command") : request.command.front()) + ": not found";
        return finish();
    }

    std::vector<std::string> words = request.command;
    words.front() = *program;
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const char* path = std::getenv("PATH");
    std::array<std::string, 2> environment{"LC_ALL=C", std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")};
    std::array<char*, 3> envp{environment[0].data(), environment[1].data(), nullptr};

    Pipe out, err, report;
    const auto started = Clock::now();
    const pid_t child = spawn(dir, argv.data(), envp.data(), limits, out, err, report);
    setpgid(child, child);  // also here, so the group exists before it is killed
    // A descriptor of the process itself, polled with its streams: it becomes readable when the program ends.
    Descriptor process(open_process_descriptor(child));
    if (process.get() < 0) {
        kill(-child, SIGKILL);
        waitpid(child, nullptr, 0);
        throw std::runtime_error(std::string("pidfd_open: ") + std::strerror(errno));
    }
    out.write_end.reset();
    err.write_end.reset();
    report.write_end.reset();
    for (const auto& stream : {&out, &err}) fcntl(stream->read_end.get(), F_SETFL, O_NONBLOCK);

    int exec_error = 0;
    const bool exec_failed = read(report.read_end.get(), &exec_error, sizeof exec_error) == sizeof exec_error;
    const bool timed_out = watch(child, process.get(), started + limits.timeout, out.read_end.get(), err.read_end.get(),
                                 {&run.standard_output, &run.output_truncated, limits.capture_bytes},
                                 {&run.standard_error, &run.error_truncated, limits.capture_bytes});
    run.wall_seconds = std::chrono::duration<double>(Clock::now() - started).count();
    kill(-child, SIGKILL);  // whatever the program left running in its group goes with it
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.peak_rss_kib = usage.ru_maxrss;

    if (exec_failed) {
        run.ending = Ending::not_started;
        run.start_error = *program + ": " + std::strerror(exec_error);
    } else {
        set_ending(run, status, timed_out);
    }
    run.answer = read_regular_file(dir / request.output_name);
    return finish();
}

}  // namespace editions
