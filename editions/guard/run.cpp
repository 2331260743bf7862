#include "guard/run.hpp"

#include "common/digest.hpp"
#include "common/interrupt.hpp"
#include "common/write_all.hpp"
#include "guard/remove_tree.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <exception>
#include <memory>
#include <poll.h>
#include <sched.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/mman.h>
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

// Keeps the first `cap` bytes of what comes, and the size and digest of all of it.
struct Capture {
    std::string* bytes;
    std::uint64_t cap;
    std::optional<CutBytes>* cut;
    bool truncated = false;  // more than the cap came: the digest is under way
    std::uint64_t size = 0;
    Sha256 digest{};

    // Bytes within the cap are only kept; the digest starts when the cap is
    // passed, with the bytes kept so far.
    void take(const char* data, std::size_t count)
    {
        size += count;
        if (truncated) {
            digest.add({data, count});
            return;
        }
        const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(cap - bytes->size(), count));
        bytes->append(data, room);
        if (room == count) return;
        truncated = true;
        digest.add(*bytes);
        digest.add({data + room, count - room});
    }
    void finish()
    {
        if (truncated) *cut = CutBytes{size, digest.hex()};
    }
};

// What the run left under the answer file's name. Opened without following
// a link and without blocking (a FIFO with no writer would hold the open
// forever); a regular file is read up to `largest` bytes, no further, and kept as `bytes` keeps it.
AnswerKind read_answer(const fs::path& path, std::uint64_t largest, Capture bytes)
{
    Descriptor file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ELOOP) return AnswerKind::link;
        struct stat info {};
        return lstat(path.c_str(), &info) == 0 ? AnswerKind::other : AnswerKind::absent;
    }
    struct stat info {};
    if (fstat(file.get(), &info) != 0) return AnswerKind::other;
    if (S_ISFIFO(info.st_mode)) return AnswerKind::fifo;
    if (S_ISDIR(info.st_mode)) return AnswerKind::directory;
    if (!S_ISREG(info.st_mode)) return AnswerKind::other;
    std::array<char, 65536> buffer;
    while (bytes.size < largest) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), largest - bytes.size));
        const ssize_t got = read(file.get(), buffer.data(), want);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.take(buffer.data(), static_cast<std::size_t>(got));
    }
    bytes.finish();
    return AnswerKind::file;
}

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

// A run is kept by a process of its own, the keeper, made with
// clone(CLONE_VM | CLONE_VFORK): it borrows the calling thread's memory and
// stack while that thread waits, so it costs no copy of the address space and
// can fill in the Run directly. The keeper is a child subreaper: whatever the
// program starts and leaves behind (a daemon that called setsid, a process
// that joined another group) becomes the keeper's child when its parent ends,
// and the keeper does not end before every child it has is killed and reaped.
// It makes system calls and touches only the Keeper below and its own stack;
// it throws nothing and returns what failed as a step and an errno.
struct Keeper {
    // What the keeper is given.
    const char* dir;
    char* const* argv;
    char* const* envp;
    const Limits* limits;
    int out_read, out_write, err_read, err_write;
    Clock::time_point deadline;
    Capture out, err;
    int ruleset = -1;                   // the program's Landlock ruleset, under --sandbox
    int input_fd = -1;                  // its standard input when the input is given there; else /dev/null
    std::uint64_t process_limit = 0;    // its RLIMIT_NPROC, under --sandbox
    // What it hands back.
    int status = 0;
    rusage usage{};
    bool timed_out = false;
    bool interrupted = false;
    bool start_failed = false;
    const char* start_step = nullptr;  // what kept the program from starting; none: the exec itself
    int start_errno = 0;
    const char* guard_step = nullptr;  // what of the run's guard failed
    int guard_errno = 0;
};

// In the program's process, between its clone and exec: the keeper's memory is
// borrowed, so only system calls, and a failure is written into the
// keeper's record before the process ends. AddressSanitizer does not know
// this stack, so it is told nothing of these functions' ends.
#define ON_BORROWED_STACK __attribute__((no_sanitize("address")))

[[noreturn]] ON_BORROWED_STACK void fail_start(Keeper& keeper, const char* step)
{
    keeper.start_failed = true;
    keeper.start_step = step;
    keeper.start_errno = errno;
    _exit(127);
}

ON_BORROWED_STACK void limit(Keeper& keeper, int resource, std::uint64_t bytes, const char* step)
{
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    if (setrlimit(resource, &limit) != 0) fail_start(keeper, step);
}

[[noreturn]] ON_BORROWED_STACK void become_program(Keeper& keeper)
{
    // A group of its own, so a terminal's Ctrl-C reaches the editions command alone.
    if (setpgid(0, 0) != 0) fail_start(keeper, "cannot make its process group");
    // Ignored signals stay ignored across exec; a program starts with every signal at its default.
    for (int signal = 1; signal < NSIG; ++signal) std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    if (sigprocmask(SIG_SETMASK, &none, nullptr) != 0) fail_start(keeper, "cannot clear its signal mask");
    const Limits& limits = *keeper.limits;
    if (limits.memory_bytes != 0) limit(keeper, RLIMIT_AS, limits.memory_bytes, "cannot limit its address space");
    limit(keeper, RLIMIT_FSIZE, limits.file_bytes, "cannot limit its file size");
    limit(keeper, RLIMIT_CORE, 0, "cannot forbid core files");  // a crash leaves no core file in the scratch directory
    // Descriptors the editions command inherited are not the program's business:
    // like ours, they close at exec, so the program starts with the three below alone.
    if (syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) fail_start(keeper, "cannot close inherited descriptors");
    const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd < 0) fail_start(keeper, "cannot open /dev/null");
    if (chdir(keeper.dir) != 0) fail_start(keeper, "cannot enter its working directory");
    if (dup2(keeper.input_fd >= 0 ? keeper.input_fd : null_fd, 0) != 0 || dup2(keeper.out_write, 1) != 1 || dup2(keeper.err_write, 2) != 2)
        fail_start(keeper, "cannot set up its standard streams");
    if (keeper.ruleset >= 0) {
        limit(keeper, RLIMIT_NPROC, keeper.process_limit, "cannot bound its processes");
        if (const char* step = enter_sandbox(keeper.ruleset)) fail_start(keeper, step);
    }
    execve(keeper.argv[0], keeper.argv, keeper.envp);
    fail_start(keeper, nullptr);  // the exec itself: the caller names the program
}

void guard_failed(Keeper& keeper, const char* step)
{
    keeper.guard_step = step;
    keeper.guard_errno = errno;
}

void kill_program(pid_t program)
{
    kill(program, SIGKILL);   // by itself: it may have left its group for another
    kill(-program, SIGKILL);  // and its group
}

// Reads both streams until the program ends, killing it at the deadline or
// when the editions command is interrupted; what passes the cap is read and
// dropped, so the program is never blocked on a full pipe. The end of the
// program, not of its streams, ends the wait: a descendant may hold them open for good.
void watch(Keeper& keeper, pid_t program, int process_fd)
{
    std::array<pollfd, 4> fds{pollfd{keeper.out_read, POLLIN, 0}, pollfd{keeper.err_read, POLLIN, 0},
                              pollfd{process_fd, POLLIN, 0}, pollfd{interrupt_descriptor(), POLLIN, 0}};
    std::array<Capture*, 2> captures{&keeper.out, &keeper.err};
    std::array<bool, 2> open{true, true};
    for (;;) {
        int wait_ms = -1;
        if (!keeper.timed_out && !keeper.interrupted) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(keeper.deadline - Clock::now()).count();
            if (left <= 0) {
                kill_program(program);
                keeper.timed_out = true;
            } else {
                wait_ms = static_cast<int>(std::min<std::int64_t>(left, 1'000'000));
            }
        }
        if (poll(fds.data(), fds.size(), wait_ms) < 0) {
            if (errno == EINTR) continue;
            // Without poll the program cannot be watched: it ends now.
            guard_failed(keeper, "poll");
            kill_program(program);
            break;
        }
        for (std::size_t i = 0; i < captures.size(); ++i) {
            if (fds[i].revents == 0) continue;
            read_available(fds[i].fd, *captures[i], open[i]);
            if (!open[i]) fds[i].fd = -1;  // poll leaves a negative descriptor alone
        }
        if (fds[3].revents != 0 && !keeper.interrupted) {
            kill_program(program);
            keeper.interrupted = true;
            fds[3].fd = -1;
        }
        if (fds[2].revents != 0) break;
    }
    // What the program wrote before it ended is still in the pipes.
    for (std::size_t i = 0; i < captures.size(); ++i)
        if (open[i]) read_available(fds[i].fd, *captures[i], open[i]);
}

// Every process the keeper has as a child now, by a look through /proc: only
// a run that left something behind pays for it.
void kill_children_of(pid_t parent)
{
    DIR* processes = opendir("/proc");
    if (processes == nullptr) return;
    while (const dirent* entry = readdir(processes)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        std::array<char, 512> stat{};
        const std::string path = std::string("/proc/") + entry->d_name + "/stat";
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        const ssize_t got = read(fd, stat.data(), stat.size() - 1);
        close(fd);
        if (got <= 0) continue;
        // "PID (NAME) STATE PPID ...": the name may hold anything, so the fields start after its last ')'.
        const char* close_paren = std::strrchr(stat.data(), ')');
        int parent_found = 0;
        char state = 0;
        if (close_paren != nullptr && std::sscanf(close_paren + 1, " %c %d", &state, &parent_found) == 2 && parent_found == parent)
            kill(static_cast<pid_t>(pid), SIGKILL);
    }
    closedir(processes);
}

// Until the keeper has no child left: reap what has ended, kill what has not.
// The common case, a program that left nothing, is one waitid, and no look
// through /proc: that is sound because every process the program started is
// the keeper's descendant as long as it lives. One whose parent ends becomes
// the child of its nearest subreaper ancestor, which is the keeper or one of
// the keeper's descendants, whatever group or session it moved to; a process
// cannot leave the tree otherwise. So when waitid finds no child, reaped or
// running, nothing of the run is left, and a keeper that goes on to the next
// run has that run's program for its only child. (__WALL: a child that ends
// with another signal than SIGCHLD is waited for too.)
void end_leftovers()
{
    for (;;) {
        siginfo_t info{};
        if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | __WALL) != 0) {
            if (errno == EINTR) continue;
            return;  // ECHILD: nothing left
        }
        if (info.si_pid != 0) continue;  // reaped one; look again
        kill_children_of(getpid());
        poll(nullptr, 0, 1);  // give the killed a moment to end
    }
}

// Through syscall, not the C library's wrapper: some of this Debian's headers
// declare pidfd_open without C linkage, and older C libraries have none.
int open_process_descriptor(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0u)); }

// Watches the started program to its end.
void watch_started(Keeper& keeper, pid_t program)
{
    // A descriptor of the process itself, polled with its streams: it becomes readable when the program ends.
    const int process_fd = open_process_descriptor(program);
    if (process_fd < 0) {
        guard_failed(keeper, "pidfd_open");
        kill_program(program);
        return;
    }
    if (fcntl(keeper.out_read, F_SETFL, O_NONBLOCK) != 0 || fcntl(keeper.err_read, F_SETFL, O_NONBLOCK) != 0) {
        guard_failed(keeper, "fcntl(O_NONBLOCK)");
        kill_program(program);
    } else {
        watch(keeper, program, process_fd);
    }
    close(process_fd);
}

// Stacks for the keeper and for the program's process until its exec, one
// pair per thread, made once. They grow down, so each is used from its top.
struct Stacks {
    static constexpr std::size_t size = 256 << 10;
    std::unique_ptr<char[]> keeper{new char[size]}, program{new char[size]};
};

Stacks& stacks()
{
    thread_local Stacks per_thread;
    return per_thread;
}

ON_BORROWED_STACK int start_program(void* record) { become_program(*static_cast<Keeper*>(record)); }

// True in a process that keeps every run its thread makes (keep_runs_of): a
// run is kept there, with no keeper of its own.
thread_local bool keeping_runs = false;

// Starts the program, watches it to its end, and kills and reaps whatever it
// left: the keeper's part of a run, in a keeper that is a child subreaper.
void keep_one(Keeper& keeper)
{
    // A vfork, through clone on a stack of its own: a sanitizer's vfork
    // keeps its state per thread, and the keeper is not a thread of its own.
    const pid_t program = clone(start_program, stacks().program.get() + Stacks::size, CLONE_VM | CLONE_VFORK | SIGCHLD, &keeper);
    if (program < 0) {
        guard_failed(keeper, "clone");
        return;
    }
    // The write ends stay open here until the run ends, so the streams never
    // hang up: the keeper wakes when the program writes or ends, not once
    // more when it closes them on its way out.
    if (!keeper.start_failed) watch_started(keeper, program);
    kill(-program, SIGKILL);  // whatever the program left running in its group goes with it
    while (wait4(program, &keeper.status, 0, &keeper.usage) < 0 && errno == EINTR) {
    }
    end_leftovers();
}

int keep_run(void* record)
{
    Keeper& keeper = *static_cast<Keeper*>(record);
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        guard_failed(keeper, "prctl(PR_SET_CHILD_SUBREAPER)");
        return 0;
    }
    keep_one(keeper);
    return 0;
}

// Calls `entry` in a process made with clone(CLONE_VM | CLONE_VFORK | more)
// on the stack that ends at `stack_top`, and returns once it has ended: the
// clone's errno, or 0 and its wait status in `status`. With every signal
// blocked no handler of ours runs in it, nor in a program before it clears
// the mask. It ends with no signal: a SIGCHLD to the editions command would
// wake its interrupt watcher on another processor once a run, for nothing.
int run_in_process(int (*entry)(void*), char* stack_top, int more, void* record, int& status)
{
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t pid = clone(entry, stack_top, CLONE_VM | CLONE_VFORK | more, record);
    const int clone_error = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (pid < 0) return clone_error;
    while (waitpid(pid, &status, __WCLONE) < 0 && errno == EINTR) {
    }
    return 0;
}

// Starts the keeper and returns once it has ended, and with it the program
// and everything the program started; in a process that keeps the thread's runs, keeps it there.
void keep(Keeper& keeper)
{
    if (keeping_runs) {
        keep_one(keeper);
        return;
    }
    int status = 0;
    if (const int error = run_in_process(keep_run, stacks().keeper.get() + Stacks::size, 0, &keeper, status); error != 0) {
        keeper.guard_step = "clone";
        keeper.guard_errno = error;
    }
}

// What keep_runs_of hands its process, and what comes back.
struct RunsKeeper {
    const std::function<void()>* work;
    std::exception_ptr failure;
    const char* failed_step = nullptr;
    int failed_errno = 0;
};

int keep_runs(void* record)
{
    RunsKeeper& keeper = *static_cast<RunsKeeper*>(record);
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        keeper.failed_step = "prctl(PR_SET_CHILD_SUBREAPER)";
        keeper.failed_errno = errno;
        return 0;
    }
    keeping_runs = true;
    try {
        (*keeper.work)();
    } catch (...) {
        keeper.failure = std::current_exception();
    }
    keeping_runs = false;
    return 0;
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

void write_input(const fs::path& file, std::string_view bytes)
{
    Descriptor input(open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    const int error = input.get() < 0 ? errno : write_all(input.get(), bytes);
    if (error != 0) throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(error));
}

// The input as a memory file, for the program's standard input: seekable as a
// file is, with no writer to wait for, and sealed, so nothing the program does
// changes its bytes or its size. It stands in no directory.
void fill_sealed_input(Descriptor& file, std::string_view bytes)
{
    file.reset(memfd_create("input", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    int error = file.get() < 0 ? errno : write_all(file.get(), bytes);
    if (error == 0 && (lseek(file.get(), 0, SEEK_SET) != 0 ||
                       fcntl(file.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0))
        error = errno;
    if (error != 0) throw std::runtime_error(std::string("cannot make the input's memory file: ") + std::strerror(error));
}

// Standard output as the answer, kept and cut as an answer file is.
void answer_from_standard_output(Run& run)
{
    run.answer_kind = AnswerKind::file;
    run.answer = std::move(run.standard_output);
    run.answer_cut = std::move(run.output_cut);
    run.standard_output.clear();
    run.output_cut.reset();
}

double seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; }

}  // namespace

std::optional<std::string> executable_path(const std::string& program)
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

namespace {

// One run in `dir`, which holds nothing yet; `finish` hands the run back once
// the directory is dealt with, `clean` empties or removes it when the run cannot be guarded.
template <typename Finish, typename Clean>
Run run_in_directory(const RunRequest& request, const Limits& limits, const fs::path& dir, Finish finish, Clean clean)
{
    Run run;
    // A run that cannot be guarded fails after its directory is dealt with.
    const auto fail = [&](const std::string& why) {
        clean(dir);
        throw std::runtime_error(why);
    };

    Descriptor input_fd;
    try {
        if (request.input_name)
            write_input(dir / *request.input_name, request.input_bytes);
        else
            fill_sealed_input(input_fd, request.input_bytes);
    } catch (const std::runtime_error& error) {
        fail(error.what());
    }
    const auto program = request.command.empty() ? std::nullopt : executable_path(request.command.front());
    if (!program) {
        run.start_error = (request.command.empty() ? std::string("no command") : request.command.front()) + ": not found";
        return finish(run);
    }

    std::vector<std::string> words = request.command;
    words.front() = *program;
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const char* path = std::getenv("PATH");
    std::array<std::string, 2> environment{"LC_ALL=C", std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")};
    std::array<char*, 3> envp{environment[0].data(), environment[1].data(), nullptr};

    std::optional<Ruleset> ruleset;
    std::optional<Pipe> out, err;
    try {
        if (limits.sandbox) ruleset.emplace(*limits.sandbox, dir, std::vector{*program, request.command.back()});
        out.emplace();
        err.emplace();
    } catch (const std::runtime_error& error) {
        fail(error.what());
    }
    const auto started = Clock::now();
    const fs::path start_dir = request.working_directory.value_or(dir);
    Keeper keeper{start_dir.c_str(), argv.data(), envp.data(), &limits,
                  out->read_end.get(), out->write_end.get(), err->read_end.get(), err->write_end.get(),
                  started + limits.timeout,
                  {&run.standard_output, limits.capture_bytes, &run.output_cut},
                  {&run.standard_error, limits.capture_bytes, &run.error_cut}};
    if (ruleset) {
        keeper.ruleset = ruleset->descriptor();
        keeper.process_limit = limits.sandbox->process_limit;
    }
    keeper.input_fd = input_fd.get();
    keep(keeper);
    keeper.out.finish();
    keeper.err.finish();
    run.wall_seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (keeper.guard_step != nullptr) fail(std::string(keeper.guard_step) + ": " + std::strerror(keeper.guard_errno));
    if (keeper.interrupted) {
        clean(dir);
        throw Interrupted();
    }
    run.cpu_seconds = seconds(keeper.usage.ru_utime) + seconds(keeper.usage.ru_stime);
    run.peak_rss_kib = keeper.usage.ru_maxrss;
    if (keeper.start_failed) {
        run.ending = Ending::not_started;
        run.start_error = (keeper.start_step != nullptr ? keeper.start_step : *program) + std::string(": ") +
                          std::strerror(keeper.start_errno);
    } else {
        set_ending(run, keeper.status, keeper.timed_out);
    }
    if (!request.output_name) {
        if (!keeper.start_failed) answer_from_standard_output(run);
        return finish(run);
    }
    std::string answer;
    run.answer_kind = read_answer(dir / *request.output_name, limits.file_bytes, {&answer, limits.capture_bytes, &run.answer_cut});
    if (run.answer_kind == AnswerKind::file) run.answer = std::move(answer);
    return finish(run);
}

}  // namespace

Run run_isolated(const RunRequest& request, const Limits& limits, const fs::path& scratch_root)
{
    stop_if_interrupted();
    const fs::path dir = make_directory_in(scratch_root, "run");
    const auto finish = [&](Run& run) {
        if (request.keep_directory)
            run.directory = dir;
        else if (!remove_tree(dir))
            throw std::runtime_error("cannot remove the scratch directory " + dir.string());
        return std::move(run);
    };
    return run_in_directory(request, limits, dir, finish, remove_tree);
}

void keep_runs_of(const std::function<void()>& work)
{
    // The keeper runs on the rest of the calling thread's own stack, below
    // this frame, as a vfork's child does: the thread waits in clone
    // meanwhile, so nothing above is touched, and to a sanitizer the keeper
    // is on its thread's stack. The gap leaves room for the frames of the
    // calls from here to the clone itself.
    constexpr std::uintptr_t gap = 64u << 10;
    const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    char* const stack_top = reinterpret_cast<char*>((frame - gap) & ~std::uintptr_t{63});
    RunsKeeper keeper{&work, nullptr};
    int status = 0;
    // Its descriptors are the caller's own, so what `work` opens or closes
    // there is opened or closed for the whole command, as in a thread.
    const int error = run_in_process(keep_runs, stack_top, CLONE_FILES, &keeper, status);
    keeping_runs = false;  // the keeper's, in the memory it shares: so too when it was killed before it could clear it
    if (error != 0) throw std::runtime_error(std::string("cannot start a keeper of runs: clone: ") + std::strerror(error));
    if (keeper.failed_step != nullptr)
        throw std::runtime_error(std::string("cannot start a keeper of runs: ") + keeper.failed_step + ": " + std::strerror(keeper.failed_errno));
    if (!WIFEXITED(status)) throw std::runtime_error("a keeper of runs was killed: " + signal_name(WTERMSIG(status)));
    if (keeper.failure) std::rethrow_exception(keeper.failure);
}

Run run_isolated(const RunRequest& request, const Limits& limits, RunDirectory& directory)
{
    stop_if_interrupted();
    const auto finish = [&](Run& run) {
        if (!empty_tree(directory.path())) throw std::runtime_error("cannot empty the scratch directory " + directory.path().string());
        return std::move(run);
    };
    return run_in_directory(request, limits, directory.path(), finish, empty_tree);
}

}  // namespace editions
