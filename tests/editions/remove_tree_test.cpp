// Removing what runs leave: each directory listed once, however many files a
// run left, a bounded number of descriptors however deep the tree, links and
// FIFOs removed and never followed or opened, a deadline and an interrupt that
// stop it; and the sweep of the scratch roots of commands that died.
#include "command_tool.hpp"
#include "common/interrupt.hpp"
#include "guard/remove_tree.hpp"
#include "guard/scratch.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace editions {
namespace {

namespace fs = std::filesystem;
using namespace editions::testing;

// Where the test's trees go: in memory when /dev/shm is a tmpfs with room, as the command's runs do.
fs::path place_parent() { return memory_scratch({"/dev/shm"}, 1ull << 30).value_or(fs::temp_directory_path()); }

// `count` empty files named 0, 1, ... in `dir`, made there (with its parents) one openat at a time.
void make_files(const fs::path& dir, std::size_t count)
{
    fs::create_directories(dir);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << dir;
    for (std::size_t i = 0; i < count; ++i) {
        const int file = openat(fd, std::to_string(i).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0) << dir << " " << i << ": " << std::strerror(errno);
        close(file);
    }
    close(fd);
}

// Every entry under `dir`, at any depth (none of them locked).
std::size_t entries_under(const fs::path& dir)
{
    std::size_t count = 0;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) ++count;
    return count;
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

fs::perms permissions_of(const fs::path& path) { return fs::symlink_status(path).permissions(); }

bool is_there(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

TEST(RemoveTree, FourHundredThousandFilesARunLeftInASubdirectoryGoInOneListing)
{
    // Listing the directory again from its start for each file, as the walk
    // once did, costs minutes: five on a disk, from half a minute to ten in
    // memory. In the system's temporary directory, a disk as often as not.
    const OwnedDirectory place(fs::temp_directory_path(), "remove-tree-test");
    const fs::path run = place.path() / "run";
    make_files(run / "left", 400000);
    make_files(run, 3);
    EXPECT_TRUE(empty_tree(run));
    EXPECT_TRUE(fs::is_directory(run));
    EXPECT_TRUE(fs::is_empty(run));
    make_files(run / "left" / "again", 10000);
    EXPECT_TRUE(remove_tree(run));
    EXPECT_FALSE(is_there(run));
}

TEST(RemoveTree, ManySubdirectoriesAreEachListedOnce)
{
    // 20,000 directories each with a file: a walk that listed the parent again
    // after each child would read 200 million names.
    const OwnedDirectory place(place_parent(), "remove-tree-test");
    const fs::path tree = place.path() / "tree";
    fs::create_directories(tree);
    const int fd = open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 20000; ++i) {
        const std::string name = std::to_string(i) + "d";
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        const int file = openat(fd, (name + "/f").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        close(file);
    }
    close(fd);
    EXPECT_TRUE(remove_tree(tree));
    EXPECT_FALSE(is_there(tree));
}

// How many descriptors this process has open.
std::size_t open_descriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

TEST(RemoveTree, ADeepTreeWithLockedDirectoriesLinksAndAFifoGoesAndWhatTheLinksNameStays)
{
    const OwnedDirectory place(place_parent(), "remove-tree-test");
    // Outside the tree: a file, and a directory read-only to its owner; the tree links to both.
    const fs::path outside = place.path() / "outside";
    fs::create_directories(outside / "directory");
    write_text(outside / "file", "kept");
    write_text(outside / "directory" / "inner", "kept too");
    fs::permissions(outside / "directory", fs::perms::owner_read | fs::perms::owner_exec);
    const fs::perms outside_permissions = permissions_of(outside / "directory");

    // 3000 levels, more than the descriptors it may use: each level made from the one above, which is then closed.
    const fs::path tree = place.path() / "tree";
    fs::create_directories(tree);
    int fd = open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto the_level_holds_the_lot = [&] {
        ASSERT_EQ(symlinkat((outside / "file").c_str(), fd, "link"), 0);
        ASSERT_EQ(symlinkat((outside / "directory").c_str(), fd, "directory_link"), 0);
        ASSERT_EQ(symlinkat("loop", fd, "loop"), 0);
        ASSERT_EQ(linkat(AT_FDCWD, (outside / "file").c_str(), fd, "hard_link", 0), 0);
        ASSERT_EQ(mkfifoat(fd, "fifo", 0644), 0);  // opened, it would wait for a writer for ever
        // Locked: no permissions at all, holding a file and a locked directory of its own.
        ASSERT_EQ(mkdirat(fd, "locked", 0755), 0);
        ASSERT_EQ(mkdirat(fd, "locked/inner", 0755), 0);
        const int file = openat(fd, "locked/inner/file", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        close(file);
        ASSERT_EQ(fchmodat(fd, "locked/inner", 0, 0), 0);
        ASSERT_EQ(fchmodat(fd, "locked", 0, 0), 0);
        ASSERT_EQ(mkdirat(fd, "read_only", 0755), 0);
        ASSERT_EQ(mkfifoat(fd, "read_only/fifo", 0644), 0);
        ASSERT_EQ(fchmodat(fd, "read_only", 0500, 0), 0);
    };
    the_level_holds_the_lot();
    for (int level = 0; level < 3000; ++level) {
        if (level == 1500) the_level_holds_the_lot();
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
        const int child = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(child, 0);
        close(fd);
        fd = child;
    }
    the_level_holds_the_lot();
    ASSERT_EQ(fchmod(fd, 0500), 0);  // the last level read-only
    close(fd);

    // Descriptors bounded: a few beyond those open now, so one a level would fail.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit few = before;
    few.rlim_cur = open_descriptors() + 8;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
    const bool removed = remove_tree(tree);
    setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_TRUE(removed);
    EXPECT_FALSE(is_there(tree));

    EXPECT_EQ(read_file(outside / "file"), "kept");
    EXPECT_EQ(fs::hard_link_count(outside / "file"), 1u);
    EXPECT_EQ(read_file(outside / "directory" / "inner"), "kept too");
    EXPECT_EQ(permissions_of(outside / "directory"), outside_permissions) << "a link was followed";
    fs::permissions(outside / "directory", fs::perms::owner_all);
}

TEST(RemoveTree, EmptyingGivesTheDirectoryBackItsOwnersPermissions)
{
    const OwnedDirectory place(place_parent(), "remove-tree-test");
    const fs::path run = place.path() / "run";
    make_files(run / "sub", 10);
    make_files(run, 10);
    fs::permissions(run / "sub", fs::perms::none);
    fs::permissions(run, fs::perms::none);
    EXPECT_TRUE(empty_tree(run));
    EXPECT_EQ(permissions_of(run), fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(run));
}

TEST(RemoveTree, ALinkInPlaceOfTheDirectoryIsLeftAndNotFollowed)
{
    const OwnedDirectory place(place_parent(), "remove-tree-test");
    make_files(place.path() / "target", 5);
    fs::permissions(place.path() / "target", fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_directory_symlink(place.path() / "target", place.path() / "link");
    EXPECT_FALSE(remove_tree(place.path() / "link"));
    EXPECT_FALSE(empty_tree(place.path() / "link"));
    EXPECT_FALSE(remove_tree(place.path() / "link/"));
    EXPECT_TRUE(fs::is_symlink(place.path() / "link"));
    EXPECT_EQ(entries_under(place.path() / "target"), 5u);
    EXPECT_EQ(permissions_of(place.path() / "target"), fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(place.path() / "target", fs::perms::owner_all);
    // What is not there is removed already.
    EXPECT_TRUE(remove_tree(place.path() / "missing"));
}

TEST(RemoveTree, ADeadlineAlreadyPastLeavesTheTreeWhole)
{
    const OwnedDirectory place(place_parent(), "remove-tree-test");
    const fs::path tree = place.path() / "tree";
    make_files(tree / "sub", 10);
    make_files(tree, 10);
    const auto past = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    EXPECT_FALSE(remove_tree(tree, past));
    EXPECT_FALSE(empty_tree(tree, past));
    EXPECT_EQ(entries_under(tree), 21u);
    // One ahead leaves it time enough.
    const auto ahead = std::chrono::steady_clock::now() + std::chrono::hours(1);
    EXPECT_TRUE(empty_tree(tree, ahead));
    EXPECT_TRUE(fs::is_empty(tree));
    EXPECT_TRUE(remove_tree(tree, ahead));
    EXPECT_FALSE(is_there(tree));
}

// In a process of its own (it watches for signals and gets one): a small tree
// goes whole after the signal came, as a Ctrl-C leaves no scratch directory;
// a large one stops part way with Interrupted. The exit status says which
// step failed.
[[noreturn]] void remove_after_a_signal(const fs::path& small, const fs::path& large)
{
    watch_for_interrupts();
    kill(getpid(), SIGINT);
    for (int wait = 0; interrupting_signal() == 0; ++wait) {
        if (wait == 10000) std::_Exit(4);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!remove_tree(small)) std::_Exit(2);
    try {
        empty_tree(large);
    } catch (const Interrupted&) {
        std::_Exit(0);
    }
    std::_Exit(3);
}

TEST(RemoveTreeDeathTest, AnInterruptStopsALargeRemovalPartWay)
{
    const OwnedDirectory place(place_parent(), "remove-tree-test");
    const fs::path small = place.path() / "small", large = place.path() / "large";
    make_files(small, 100);
    make_files(large / "sub", 50000);
    EXPECT_EXIT(remove_after_a_signal(small, large), ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(is_there(small));
    const std::size_t left = entries_under(large);
    EXPECT_GT(left, 1u) << "the interrupt did not stop the removal";
    EXPECT_LT(left, 50001u) << "the removal did not start";
}

// The start time of this process, as its scratch roots are named.
std::string own_start()
{
    const std::string prefix = scratch_root_prefix();
    std::smatch match;
    const std::regex named("\\.editions-([0-9]+)-([0-9]+)");
    EXPECT_TRUE(std::regex_match(prefix, match, named)) << prefix;
    EXPECT_EQ(match[1].str(), std::to_string(getpid()));
    return match[2].str();
}

// A pid no process has: a child's, once it has ended and been reaped.
pid_t pid_of_the_dead()
{
    for (;;) {
        const pid_t child = fork();
        if (child == 0) std::_Exit(0);
        int status = 0;
        waitpid(child, &status, 0);
        if (!fs::exists("/proc/" + std::to_string(child))) return child;
    }
}

// A scratch root as a dead command leaves it: files, a locked directory.
void make_root(const fs::path& root)
{
    make_files(root / "worker-abcdef" / "sub", 100);
    fs::permissions(root / "worker-abcdef" / "sub", fs::perms::none);
}

TEST(SweepDeadScratchRoots, TheRootsOfProcessesGoneGoAndNothingElse)
{
    const OwnedDirectory place(place_parent(), "sweep-test");
    const fs::path& parent = place.path();
    const std::string dead = std::to_string(pid_of_the_dead());
    const std::string self = std::to_string(getpid());
    const std::string start = own_start();
    const std::string other_start = std::to_string(std::stoull(start) + 1);

    const std::vector<std::string> gone = {
        ".editions-" + dead + "-" + start + "-abc123",
        ".editions-" + dead + "-0-ZZZZZZ",
        ".editions-" + self + "-" + other_start + "-xyz789",  // this pid, but another process that had it before
    };
    const std::vector<std::string> kept = {
        ".editions-" + self + "-" + start + "-abc123",  // this process's: alive
        ".editions-abcdef",                             // as roots were named before
        ".editions-" + dead + "-" + start + "-abc12",
        ".editions-" + dead + "-" + start + "-abc1234",
        ".editions-" + dead + "-" + start + "-abc-12",
        ".editions-0" + dead + "-" + start + "-abc123",
        ".editions-" + dead + "-0" + start + "-abc123",
        ".editions-" + dead + "--abc123",
        ".editions-" + dead + "-" + start,
        ".editions--" + dead + "-" + start + "-abc123",
        "editions-" + dead + "-" + start + "-abc123",
        ".editions-" + dead + "-" + start + "-abc123x",
    };
    for (const auto& name : gone) make_root(parent / name);
    for (const auto& name : kept) make_root(parent / name);
    // A link named as a dead root, to a directory outside, and a file so named.
    make_files(parent / "outside", 3);
    const std::string link = ".editions-" + dead + "-" + start + "-link00";
    fs::create_directory_symlink(parent / "outside", parent / link);
    const std::string file = ".editions-" + dead + "-" + start + "-file00";
    write_text(parent / file, "a file");
    // A root named for a dead process but locked by a live one (in a pid namespace /proc does not show).
    const std::string held = ".editions-" + dead + "-" + start + "-held00";
    make_root(parent / held);
    const int lock = open((parent / held).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_SH), 0);

    // Another user's, where this test may give it one: only root may.
    const std::string others = ".editions-" + dead + "-" + start + "-other0";
    if (geteuid() == 0) {
        make_root(parent / others);
        ASSERT_EQ(lchown((parent / others).c_str(), 65534, 65534), 0);
    }

    sweep_dead_scratch_roots(parent);

    if (geteuid() == 0) {
        EXPECT_TRUE(fs::is_directory(parent / others / "worker-abcdef")) << "another user's root was touched";
        fs::permissions(parent / others / "worker-abcdef" / "sub", fs::perms::owner_all);
    }
    for (const auto& name : gone) EXPECT_FALSE(is_there(parent / name)) << name << " stays";
    for (const auto& name : kept) EXPECT_TRUE(fs::is_directory(parent / name / "worker-abcdef")) << name << " was touched";
    for (const auto& name : kept) EXPECT_EQ(permissions_of(parent / name / "worker-abcdef" / "sub"), fs::perms::none) << name << " was touched";
    EXPECT_TRUE(fs::is_symlink(parent / link));
    EXPECT_EQ(entries_under(parent / "outside"), 3u);
    EXPECT_EQ(read_file(parent / file), "a file");
    EXPECT_TRUE(fs::is_directory(parent / held / "worker-abcdef"));
    close(lock);
    // Unlocked, it goes with the next sweep.
    sweep_dead_scratch_roots(parent);
    EXPECT_FALSE(is_there(parent / held));

    for (const auto& name : kept) fs::permissions(parent / name / "worker-abcdef" / "sub", fs::perms::owner_all);
}

TEST(SweepDeadScratchRoots, AScratchRootIsNamedForItsProcessAndSweepsBeforeItIsMade)
{
    const OwnedDirectory place(place_parent(), "sweep-test");
    const fs::path dead_root = place.path() / (".editions-" + std::to_string(pid_of_the_dead()) + "-" + own_start() + "-abc123");
    make_root(dead_root);
    fs::path made;
    {
        const ScratchRoot scratch(place.path());
        made = scratch.path();
        EXPECT_TRUE(std::regex_match(made.filename().string(), std::regex("\\.editions-" + std::to_string(getpid()) + "-" + own_start() + "-[A-Za-z0-9]{6}")))
            << made;
        EXPECT_FALSE(is_there(dead_root)) << "the dead command's root was not swept";
        // A second root of the same process, its sweep beside the first, leaves the first: it is alive.
        const ScratchRoot beside(place.path());
        EXPECT_TRUE(fs::is_directory(made));
        sweep_dead_scratch_roots(place.path());
        EXPECT_TRUE(fs::is_directory(made));
        EXPECT_TRUE(fs::is_directory(beside.path()));
    }
    EXPECT_FALSE(is_there(made));
}

// An edition that leaves many files and then waits: Ctrl-C comes while it
// waits, its directory is emptied with the signal there, which stops the
// removal part way, and the command ends at once as interrupted (130), the
// rest left; the next command in that scratch directory sweeps it.
TEST(RemoveTree, TheCommandInterruptedWhileARunsFilesAreRemovedEndsAt130AndTheNextSweepsWhatIsLeft)
{
    const std::string dir = output_dir("interrupted-removal");
    const OwnedDirectory scratch(place_parent(), "interrupted-removal-test");
    const std::string marker = dir + "/made";
    const std::string leaver = dir + "/leaver";
    write_text(leaver, "#!/bin/sh\nseq 300000 | xargs touch && : > '" + marker + "'\nexec sleep 60\n");
    fs::permissions(leaver, fs::perms::owner_all);
    const Printed interrupted = run_in_source_dir(
        {"sh", "-c",
         "\"$0\" compare tavoli examples/tavoli-set --timeout 100 -j 1 --programs tavoli_c --program leaver=\"$1\" --scratch \"$2\" & command=$!;"
         " until [ -e \"$3\" ]; do sleep 0.05; done; kill -INT $command; wait $command; echo \"status $?\"",
         EDITIONS_EXE, leaver, scratch.path().string(), marker},
        "", std::chrono::seconds(120));
    EXPECT_EQ(interrupted.out, "status 130\n") << interrupted.err;
    // What the interrupt left: one root, named for the command, part of its files removed.
    std::vector<fs::path> roots;
    for (const auto& entry : fs::directory_iterator(scratch.path())) roots.push_back(entry.path());
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_TRUE(std::regex_match(roots.front().filename().string(), std::regex("\\.editions-[0-9]+-[0-9]+-[A-Za-z0-9]{6}")));
    const std::size_t left = entries_under(roots.front());
    EXPECT_GT(left, 1000u);
    EXPECT_LT(left, 300000u);
    const Printed next = editions_command({"compare", "vak", "examples/vak-set", "--scratch", scratch.path().string()});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_TRUE(fs::is_empty(scratch.path())) << "the dead command's root was not swept";
}

}  // namespace
}  // namespace editions
