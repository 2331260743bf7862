// The run guard. Every run is kept by a keeper: a small program of its own,
// editions-keeper, started once per thread that runs programs (a worker) and
// kept for all that thread's runs. The worker hands it a run over a socket
// pair (the words, the limits, and as descriptors the input and the write
// ends of the two streams); the keeper starts the program, kills it at its
// deadline, waits for it, kills and reaps whatever it started, and sends back
// a fixed record (status, times, peak memory, why it could not start). The
// worker keeps the streams' read ends, so capture is the worker's.
//
// Why a process of its own, with its own memory:
// - Nothing is shared, so a keeper that dies, killed from anywhere, holds no
//   lock of editions, and a program exec'd from it starts with the keeper's
//   small memory: the kernel keeps the old memory's high-water mark across
//   exec, so a program started from editions' own memory would show
//   editions' size as its peak.
// - The worker watches it and trusts nothing it does not see: a keeper that
//   dies, stops, or is silent past the run's deadline and a grace period is
//   killed, with every process of its run, and replaced; the run is
//   "the run's keeper was ..." what happened to it, never the program's exit.
// - Where the kernel lets it, the keeper is the init of a PID namespace of
//   its own (in a user namespace of its own when not root). A program can
//   then neither kill nor stop it, one kill(-1) ends every process of a run
//   at once, whatever group or session they fled to, and the keeper's death
//   (it dies with its worker's thread, PR_SET_PDEATHSIG, also when editions
//   is killed with SIGKILL) ends every one of them. Elsewhere it is a child
//   subreaper that looks for what a run left in /proc, for a bounded time.
// What it costs: one round trip on the socket pair per run (tens of
// microseconds, against a run of about a millisecond), and two small
// processes per worker.
#include "guard/run.hpp"

#include "common/digest.hpp"
#include "common/interrupt.hpp"
#include "common/write_all.hpp"
#include "guard/keeper_protocol.hpp"
#include "guard/remove_tree.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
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
    std::uint64_t size = 0;
    std::optional<Sha256> digest{};  // made once more than the cap came: most runs need none

    // Bytes within the cap are only kept; the digest starts when the cap is
    // passed, with the bytes kept so far.
    void take(const char* data, std::size_t count)
    {
        size += count;
        if (digest) {
            digest->add({data, count});
            return;
        }
        const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(cap - bytes->size(), count));
        bytes->append(data, room);
        if (room == count) return;
        digest.emplace();
        digest->add(*bytes);
        digest->add({data + room, count - room});
    }
    void finish()
    {
        if (digest) *cut = CutBytes{size, digest->hex()};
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

// Reads what the stream holds, up to a bound: a writer as fast as the reader
// would keep it here for good, and the worker has its keeper to watch too.
void read_available(int fd, Capture& capture, bool& open)
{
    std::array<char, 65536> buffer{};
    for (int reads = 0; reads < 32; ++reads) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) open = false;
        if (got <= 0) return;  // the end, or nothing more for now (the read end does not block)
        capture.take(buffer.data(), static_cast<std::size_t>(got));
    }
}

// How long a keeper may take past a run's deadline to say how the run ended:
// killing it and reaping all it started, which for a fork bomb that took
// every process id of a loaded machine is seconds.
constexpr auto keeper_grace = std::chrono::seconds(10);

// The keeper is built beside the editions command (and installed beside it).
const fs::path& keeper_executable()
{
    static const fs::path path = [] {
        std::error_code error;
        return fs::read_symlink("/proc/self/exe", error).parent_path() / "editions-keeper";
    }();
    return path;
}

// A SIGCHLD ignored by whoever started editions is inherited across exec, and
// has the kernel reap the keepers before a wait sees how they ended.
void take_back_child_signal()
{
    struct sigaction current {};
    if (sigaction(SIGCHLD, nullptr, &current) != 0) return;
    if (current.sa_handler != SIG_IGN && (current.sa_flags & SA_NOCLDWAIT) == 0) return;
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &default_action, nullptr);
}

[[noreturn]] void cannot_start_keeper(const std::string& why)
{
    throw std::runtime_error("cannot start the keeper " + keeper_executable().string() + ": " + why);
}

// What one run's keeper gave back: its report, or how it was lost instead.
struct Kept {
    keeper::Report report{};
    bool reported = false;
    std::string lost;
    bool interrupted = false;
};

// Why the worker ends a keeper: it died, it said nothing in time, or a signal came to the command.
enum class KeeperEnd { died, silent, interrupted };

// The worker's side of one keeper process.
class KeeperProcess {
public:
    // The kind of keeper: in a namespace of its own where it can be, and for sandboxed runs.
    struct Kind {
        bool own_namespace;
        bool sandboxed;
        friend bool operator==(const Kind&, const Kind&) = default;
    };
    explicit KeeperProcess(Kind kind);
    ~KeeperProcess();
    KeeperProcess(const KeeperProcess&) = delete;
    KeeperProcess& operator=(const KeeperProcess&) = delete;
    bool alive() const { return pid_ > 0; }
    Kind kind() const { return kind_; }

    // Hands the keeper a run (the descriptors in `handed` are closed here once
    // sent) and captures both streams until the keeper reports or is lost.
    Kept keep(const keeper::Order& order, const std::string& strings, std::vector<Descriptor*> handed,
              std::array<int, 2> streams, std::array<Capture*, 2> captures, Clock::time_point deadline);

    // The root of a memory file system of `bytes` that the keeper mounted over
    // `dir` for its runs, or -1 where it cannot: asked once per directory and size.
    int memory_directory(const fs::path& dir, std::uint64_t bytes);

private:
    // Kills and reaps it; says what had happened to it.
    std::string end(KeeperEnd why);
    void spawn(int their_socket);
    Kind kind_;
    bool namespaced_ = false;
    pid_t pid_ = -1;
    pid_t program_group_ = 0;  // as a subreaper's, of the run under way
    // Its end of the socket pair is held by the keeper alone, so a hang-up
    // is its death (the process that answers dies with the one that was
    // started, and the other way round); no process descriptor is needed,
    // which Valgrind does not know.
    Descriptor socket_;
    fs::path memory_path_;
    std::uint64_t memory_bytes_ = 0;
    Descriptor memory_root_;
};

KeeperProcess::KeeperProcess(Kind kind) : kind_(kind)
{
    take_back_child_signal();
    std::array<int, 2> ends{};
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends.data()) != 0) cannot_start_keeper(std::string("socketpair: ") + std::strerror(errno));
    socket_.reset(ends[0]);
    Descriptor theirs(ends[1]);
    spawn(theirs.get());
    theirs.reset();
    keeper::Ready ready{};
    static_assert(sizeof(keeper::Started) != sizeof(keeper::Report), "the worker tells the two by their sizes");
    pollfd answer{socket_.get(), POLLIN, 0};
    const bool said = poll(&answer, 1, 10'000) == 1 &&
                      recv(socket_.get(), &ready, sizeof ready, 0) == static_cast<ssize_t>(sizeof ready);
    if (!said) {
        end(KeeperEnd::died);
        cannot_start_keeper("it did not say it was ready");
    }
    namespaced_ = ready.namespaced != 0;
}

// Its socket as descriptor 3, /dev/null for the rest, a process group of its
// own (a terminal's Ctrl-C is for editions) and every signal blocked from the start.
void KeeperProcess::spawn(int their_socket)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_adddup2(&actions, their_socket, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    std::string path = keeper_executable().string();
    std::string parent = std::to_string(getpid());
    std::string mode = kind_.own_namespace ? "namespace" : "subreaper";
    std::string runs = kind_.sandboxed ? "sandboxed" : "plain";
    std::array<char*, 5> argv{path.data(), parent.data(), mode.data(), runs.data(), nullptr};
    std::array<char*, 1> envp{nullptr};
    const int error = posix_spawn(&pid_, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        pid_ = -1;
        cannot_start_keeper(std::strerror(error));
    }
}

// Hung up on, the keeper ends what it keeps and itself; one that does not is killed.
KeeperProcess::~KeeperProcess()
{
    if (!alive()) return;
    socket_.reset();
    int status = 0;
    const auto give_up = Clock::now() + keeper_grace;
    while (waitpid(pid_, &status, WNOHANG) == 0 && Clock::now() < give_up) poll(nullptr, 0, 1);
    kill(pid_, SIGKILL);  // an ended keeper is a zombie until reaped below: the kill reaches no other process
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string KeeperProcess::end(KeeperEnd why)
{
    siginfo_t info{};
    const bool stopped = why == KeeperEnd::silent && waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WNOHANG | WNOWAIT) == 0 &&
                         info.si_pid == pid_;
    kill(pid_, SIGKILL);  // in its namespace, every process of the run goes with it
    // As a child subreaper, what the run left would outlive it: its group at least goes now.
    if (program_group_ > 0) kill(-program_group_, SIGKILL);
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    socket_.reset();
    if (waited < 0) return std::string("lost: waitpid: ") + std::strerror(errno);
    if (stopped) return "stopped";
    if (why == KeeperEnd::silent) return "silent past the run's deadline";
    if (WIFSIGNALED(status)) return "killed by " + signal_name(WTERMSIG(status));
    return "ended before the run did (exit " + std::to_string(WEXITSTATUS(status)) + ")";
}

bool send_order(int socket, const keeper::Order& order, const std::string& strings, const std::vector<Descriptor*>& handed)
{
    std::array<iovec, 2> parts{iovec{const_cast<keeper::Order*>(&order), sizeof order},
                               iovec{const_cast<char*>(strings.data()), strings.size()}};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(4 * sizeof(int))> control{};
    msghdr message{};
    message.msg_iov = parts.data();
    message.msg_iovlen = parts.size();
    if (!handed.empty()) {
        message.msg_control = control.data();
        message.msg_controllen = CMSG_SPACE(handed.size() * sizeof(int));
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(handed.size() * sizeof(int));
        for (std::size_t i = 0; i < handed.size(); ++i) {
            const int fd = handed[i]->get();
            std::memcpy(CMSG_DATA(header) + i * sizeof(int), &fd, sizeof fd);
        }
    }
    ssize_t sent;
    while ((sent = sendmsg(socket, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return sent == static_cast<ssize_t>(sizeof order + strings.size());
}

Kept KeeperProcess::keep(const keeper::Order& order, const std::string& strings, std::vector<Descriptor*> handed,
                         std::array<int, 2> streams, std::array<Capture*, 2> captures, Clock::time_point deadline)
{
    Kept kept;
    program_group_ = 0;
    const bool sent = send_order(socket_.get(), order, strings, handed);
    // The keeper has its own copies now; ours would hold the streams open.
    for (Descriptor* fd : handed) fd->reset();
    if (!sent) {
        kept.lost = end(KeeperEnd::died);
        return kept;
    }
    std::array<pollfd, 4> fds{pollfd{streams[0], POLLIN, 0}, pollfd{streams[1], POLLIN, 0}, pollfd{socket_.get(), POLLIN, 0},
                              pollfd{interrupt_descriptor(), POLLIN, 0}};
    std::array<bool, 2> open{true, true};
    const auto give_up = deadline + keeper_grace;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(give_up - Clock::now()).count();
        if (left <= 0) {
            kept.lost = end(KeeperEnd::silent);
            break;
        }
        if (poll(fds.data(), fds.size(), static_cast<int>(std::min<std::int64_t>(left, 1'000'000))) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        }
        for (std::size_t i = 0; i < streams.size(); ++i) {
            if (fds[i].revents == 0) continue;
            read_available(fds[i].fd, *captures[i], open[i]);
            if (!open[i]) fds[i].fd = -1;  // poll leaves a negative descriptor alone
        }
        if (fds[3].revents != 0) {
            kept.interrupted = true;
            end(KeeperEnd::interrupted);
            break;
        }
        if (fds[2].revents != 0) {
            const ssize_t got = recv(socket_.get(), &kept.report, sizeof kept.report, MSG_DONTWAIT);
            if (got == static_cast<ssize_t>(sizeof(keeper::Started)) && !namespaced_) {
                keeper::Started started{};
                std::memcpy(&started, &kept.report, sizeof started);
                program_group_ = started.process_group;
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            kept.reported = got == static_cast<ssize_t>(sizeof kept.report);
            if (!kept.reported) kept.lost = end(KeeperEnd::died);
            break;
        }
    }
    // What the program wrote before it ended is still in the pipes, at most a
    // pipe's capacity each: every writer is gone, but for what a lost keeper
    // kept as a subreaper, which may write on, and is not waited for.
    for (std::size_t i = 0; i < streams.size(); ++i)
        if (open[i]) read_available(streams[i], *captures[i], open[i]);
    program_group_ = 0;
    return kept;
}

int KeeperProcess::memory_directory(const fs::path& dir, std::uint64_t bytes)
{
    if (dir == memory_path_ && bytes == memory_bytes_) return memory_root_.get();
    memory_root_.reset();
    memory_path_ = dir;
    memory_bytes_ = bytes;
    const std::string strings = dir.string() + '\0';
    keeper::Order order{};
    order.asked = keeper::Asked::memory_directory;
    order.disk_bytes = bytes;
    order.strings_size = static_cast<std::uint32_t>(strings.size());
    // Only a keeper in namespaces of its own has mounts of its own.
    if (!namespaced_ || strings.size() > keeper::largest_order || !send_order(socket_.get(), order, strings, {})) return -1;
    keeper::Mounted answer{};
    iovec part{&answer, sizeof answer};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    // A keeper that says nothing is left to the run that follows, which finds it lost.
    pollfd said{socket_.get(), POLLIN, 0};
    if (poll(&said, 1, 10'000) != 1 || recvmsg(socket_.get(), &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT) != static_cast<ssize_t>(sizeof answer))
        return -1;
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (header == nullptr || header->cmsg_type != SCM_RIGHTS || header->cmsg_len != CMSG_LEN(sizeof(int))) return -1;
    int root = -1;
    std::memcpy(&root, CMSG_DATA(header), sizeof root);
    memory_root_.reset(root);
    return answer.error == 0 ? root : -1;
}

// The keeper of this thread's runs, started at its first run and again after one was lost.
KeeperProcess& this_threads_keeper(const Limits& limits)
{
    const KeeperProcess::Kind kind{limits.own_namespace, limits.sandbox.has_value()};
    thread_local std::optional<KeeperProcess> keeper;
    if (keeper && (!keeper->alive() || keeper->kind() != kind)) keeper.reset();
    if (!keeper) keeper.emplace(kind);
    return *keeper;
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

// The input file in the run's directory: 0, or the errno of what failed.
int write_input(const fs::path& file, std::string_view bytes)
{
    Descriptor input(open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    return input.get() < 0 ? errno : write_all(input.get(), bytes);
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

// Emptying what a run left is linear in it (400,000 files take seconds), and
// bounded all the same: a file system that hangs does not hold the command.
RemovalDeadline cleanup_deadline() { return Clock::now() + std::chrono::seconds(60); }

// The words of a run as the keeper takes them: the working directory, the
// command's words and the environment, each ending in a NUL.
std::string order_strings(const fs::path& start_dir, const std::vector<std::string>& words, const std::vector<std::string>& environment)
{
    std::string strings = start_dir.string() + '\0';
    for (const auto& word : words) strings += word + '\0';
    for (const auto& variable : environment) strings += variable + '\0';
    return strings;
}

// The fixed environment: a program sees no variable of the user's but the search path.
std::vector<std::string> run_environment()
{
    const char* path = std::getenv("PATH");
    return {"LC_ALL=C", std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")};
}

keeper::Order order_of(const Limits& limits, std::size_t argc, std::size_t envc, std::size_t strings_size)
{
    keeper::Order order{};
    order.asked = keeper::Asked::run;
    order.timeout_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(limits.timeout).count();
    order.memory_bytes = limits.memory_bytes;
    if (limits.memory_bytes == 0) {
        rlimit workers{};
        getrlimit(RLIMIT_AS, &workers);
        order.memory_bytes = workers.rlim_cur;
        order.memory_is_workers = 1;
    }
    order.file_bytes = limits.file_bytes;
    order.process_limit = limits.sandbox ? limits.sandbox->process_limit : 0;
    order.sandboxed = limits.sandbox ? 1 : 0;
    order.argc = static_cast<std::uint32_t>(argc);
    order.envc = static_cast<std::uint32_t>(envc);
    order.strings_size = static_cast<std::uint32_t>(strings_size);
    return order;
}

// The read end does not block, so the worker reads what there is and goes
// back to its poll; a larger pipe than the kernel's 64 KiB costs a big
// output fewer wake-ups (where the kernel allows it; it is only speed).
void prepare_read_end(const Pipe& pipe, const std::string& what)
{
    if (fcntl(pipe.read_end.get(), F_SETFL, O_NONBLOCK) != 0) throw std::runtime_error(what + ": fcntl(O_NONBLOCK): " + std::strerror(errno));
    fcntl(pipe.read_end.get(), F_SETPIPE_SZ, 1 << 20);
}

// What the keeper's report says of the run.
void take_report(Run& run, const keeper::Report& report, const std::string& program)
{
    run.wall_seconds = static_cast<double>(report.wall_ns) / 1e9;
    run.cpu_seconds = static_cast<double>(report.user_us + report.system_us) / 1e6;
    run.peak_rss_kib = report.peak_rss_kib;
    if (report.started == 0) {
        const char* step = keeper::start_step_text(static_cast<keeper::StartStep>(report.start_step));
        run.ending = Ending::not_started;
        run.start_error = (step != nullptr ? step : program) + std::string(": ") + std::strerror(report.start_errno);
        return;
    }
    set_ending(run, report.status, report.timed_out != 0);
}

// Where a run happens: `files` is the directory as the worker reaches it,
// `start` the same directory as the program sees it. They differ for a memory
// directory, which the keeper mounted over `start` in its own mount
// namespace: the worker reaches it through the descriptor of its root
// (`memory_root`), by /proc/self/fd.
struct Place {
    fs::path files;
    fs::path start;
    int memory_root = -1;
};

// The place of a run in `dir`: a memory directory of the thread's keeper where
// the limits ask for one and it can be made (the size one page past the
// bound, so that a directory full holds more than the bound).
Place place_in(const fs::path& dir, const Limits& limits)
{
    if (!limits.memory_directories) return {dir, dir};
    const int root = this_threads_keeper(limits).memory_directory(dir, disk_bound(limits) + static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)));
    if (root < 0) return {dir, dir};
    const fs::path reached = fs::path("/proc/self/fd") / std::to_string(root) / ".";
    if (access(reached.c_str(), W_OK | X_OK) != 0) return {dir, dir};  // no /proc here
    return {reached, dir, root};
}

// What the run's directory holds and whether its file system is full, as
// the run ends: a memory directory is a file system of its own, so what it
// holds is what the file system uses; any other is measured as it is emptied.
struct Room {
    std::optional<std::uint64_t> held;
    bool full = false;
};

Room room_at(const Place& place)
{
    struct statfs system {};
    if (statfs(place.files.c_str(), &system) != 0) return {};
    if (place.memory_root < 0) return {std::nullopt, system.f_bavail == 0};
    return {static_cast<std::uint64_t>(system.f_blocks - system.f_bfree) * static_cast<std::uint64_t>(system.f_bsize), system.f_bfree == 0};
}

// Whether the run ran out of room. The texts name no size of the run's own,
// so that two runs out of room alike are one behaviour.
void judge_room(Run& run, const Limits& limits, const Room& room)
{
    if (run.ending != Ending::exited && run.ending != Ending::signalled && run.ending != Ending::timed_out) return;
    if (room.held && *room.held > disk_bound(limits)) {
        run.ending = Ending::out_of_room;
        run.start_error = "it held more than --disk's " + std::to_string(disk_bound(limits)) + " bytes in its directory";
    } else if (room.full) {
        run.ending = Ending::out_of_room;
        run.start_error = "its directory's file system was full when it ended";
    }
}

// One run at `place`, which holds nothing yet; `finish` hands the run back once
// the directory is dealt with, `clean` empties or removes it when the run cannot be guarded.
template <typename Finish, typename Clean>
Run run_at(const RunRequest& request, const Limits& limits, const Place& place, Finish finish, Clean clean)
{
    Run run;
    const fs::path& dir = place.files;
    // A run that cannot be guarded fails after its directory is dealt with.
    const auto fail = [&](const std::string& why) {
        clean(dir);
        throw std::runtime_error(why);
    };

    Descriptor input_fd;
    try {
        if (request.input_name) {
            const fs::path file = dir / *request.input_name;
            if (const int error = write_input(file, request.input_bytes); error != 0) {
                // A full file system fails this run alone: the comparison goes on.
                if (error != ENOSPC && error != EDQUOT) fail("cannot write " + file.string() + ": " + std::strerror(error));
                run.ending = Ending::out_of_room;
                run.start_error = std::string("no room for its input: ") + std::strerror(error);
                return finish(run);
            }
            input_fd.reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
            if (input_fd.get() < 0) throw std::runtime_error(std::string("cannot open /dev/null: ") + std::strerror(errno));
        } else {
            fill_sealed_input(input_fd, request.input_bytes);
        }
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
    const auto environment = run_environment();
    const std::string strings = order_strings(request.working_directory.value_or(place.start), words, environment);
    if (strings.size() > keeper::largest_order) {
        run.start_error = *program + ": its command line is longer than " + std::to_string(keeper::largest_order) + " bytes";
        return finish(run);
    }

    std::optional<Ruleset> ruleset;
    std::optional<Pipe> out, err;
    Descriptor ruleset_fd;
    Kept kept;
    try {
        if (limits.sandbox) {
            ruleset.emplace(*limits.sandbox, dir, std::vector{*program, request.command.back()});
            ruleset_fd.reset(fcntl(ruleset->descriptor(), F_DUPFD_CLOEXEC, 0));
        }
        out.emplace();
        err.emplace();
        prepare_read_end(*out, "standard output");
        prepare_read_end(*err, "standard error");
        std::vector<Descriptor*> handed{&input_fd, &out->write_end, &err->write_end};
        if (ruleset) handed.push_back(&ruleset_fd);
        Capture out_capture{&run.standard_output, limits.capture_bytes, &run.output_cut};
        Capture err_capture{&run.standard_error, limits.capture_bytes, &run.error_cut};
        const auto started = Clock::now();
        kept = this_threads_keeper(limits).keep(order_of(limits, words.size(), environment.size(), strings.size()), strings, handed,
                                          {out->read_end.get(), err->read_end.get()}, {&out_capture, &err_capture}, started + limits.timeout);
        out_capture.finish();
        err_capture.finish();
        run.wall_seconds = std::chrono::duration<double>(Clock::now() - started).count();
    } catch (const std::runtime_error& error) {
        fail(error.what());
    }
    if (kept.interrupted) {
        clean(dir);
        throw Interrupted();
    }
    if (!kept.reported) {
        run.ending = Ending::keeper_lost;
        run.start_error = kept.lost;
        return finish(run);
    }
    const keeper::Report& report = kept.report;
    if (report.guard_errno != 0) fail(std::string(report.guard_call, strnlen(report.guard_call, sizeof report.guard_call)) + ": " + std::strerror(report.guard_errno));
    if (report.leftovers != 0) fail("cannot end every process of a run of " + *program + ": some outlived the search for them");
    take_report(run, report, *program);
    if (!request.output_name) {
        if (report.started != 0) answer_from_standard_output(run);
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
    const Place place{dir, dir};
    const auto finish = [&](Run& run) {
        Room room = room_at(place);
        if (request.keep_directory) {
            run.directory = dir;  // kept as the run left it, so not measured
        } else if (!remove_tree(dir, cleanup_deadline(), &room.held.emplace())) {
            throw std::runtime_error("cannot remove the scratch directory " + dir.string() + " in time");
        }
        judge_room(run, limits, room);
        return std::move(run);
    };
    return run_at(request, limits, place, finish, remove_tree);
}

Run run_isolated(const RunRequest& request, const Limits& limits, RunDirectory& directory)
{
    stop_if_interrupted();
    const Place place = place_in(directory.path(), limits);
    const auto finish = [&](Run& run) {
        Room room = room_at(place);
        if (!empty_tree(place.files, cleanup_deadline(), room.held ? nullptr : &room.held.emplace()))
            throw std::runtime_error("cannot empty the scratch directory " + directory.path().string() + " in time");
        judge_room(run, limits, room);
        return std::move(run);
    };
    return run_at(request, limits, place, finish, empty_tree);
}

}  // namespace editions
