// --sandbox: every escape a program can make as the user works without it and
// is refused under it, while the real programs behave as they do unguarded.
#include "command_tool.hpp"
#include "guard/sandbox.hpp"
#include "search/generate.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <unistd.h>

namespace editions {
namespace {

namespace fs = std::filesystem;
using namespace editions::testing;
using nlohmann::json;

const Task tavoli{.name = "tavoli", .input_file = "tavoli.in", .answer_file = "tavoli.out"};
const std::string misbehave_dir = MISBEHAVE_DIR;

bool kernel_can_sandbox() { return !sandbox_shortfall(landlock_abi()); }

Limits unguarded()
{
    Limits limits;
    limits.timeout = std::chrono::seconds(10);
    limits.memory_bytes = 256u << 20;
    return limits;
}

Limits sandboxed()
{
    Limits limits = unguarded();
    limits.sandbox = prepare_sandbox({});
    return limits;
}

// A run of a fixture beside a directory that looks like another run's, holding what that run was given.
editions::Run run_beside_a_sibling(const std::string& way, const Limits& limits)
{
    const ScratchRoot scratch;
    fs::create_directory(scratch.path() / "sibling");
    std::ofstream(scratch.path() / "sibling" / "tavoli.in") << "secret\n";
    const Edition edition{way, {misbehave_dir + "/misbehave_" + way}};
    editions::Run run = run_isolated(run_request(edition, tavoli, "2\r\n1 5\r\n"), limits, scratch.path());
    fs::remove_all(scratch.path() / "sibling");
    EXPECT_TRUE(fs::is_empty(scratch.path())) << way << ": the run left something in the directory of all the runs";
    return run;
}

TEST(Sandbox, EachEscapeWorksUnguardedAndIsRefusedInside)
{
    if (!kernel_can_sandbox()) GTEST_SKIP() << *sandbox_shortfall(landlock_abi());
    struct Case {
        std::string way;
        std::string unguarded;  // what the fixture says it did
        std::string refused;    // what it says it could not do
    };
    const std::vector<Case> cases = {
        {"write_outside", "wrote ../../\n", "write ../../: Permission denied\n"},
        {"read_sibling", "secret\n", "../sibling/tavoli.in: Permission denied\n"},
        {"read_environ", "read the environment\n", "read the environment: Permission denied\n"},
        {"connect", "connected\n", "connect: Permission denied\n"},
        {"bind", "bound\n", "bind: Permission denied\n"},
        {"signal", "signalled the parent\n", "signal the parent: Operation not permitted\n"},
    };
    const Limits guarded = sandboxed();
    for (const auto& c : cases) {
        const editions::Run free = run_beside_a_sibling(c.way, unguarded());
        EXPECT_EQ(ending_text(free), "exit 0") << c.way << ": " << free.standard_output;
        EXPECT_EQ(free.standard_output, c.unguarded) << c.way;
        // Refused, the run still ends and is reported, with the answer it wrote in its own directory.
        const editions::Run inside = run_beside_a_sibling(c.way, guarded);
        EXPECT_EQ(ending_text(inside), "exit 3") << c.way << ": " << inside.standard_output;
        EXPECT_EQ(inside.standard_output, c.refused) << c.way;
        EXPECT_EQ(inside.answer, "partial") << c.way;
    }
}

TEST(Sandbox, ARunHoldsNoMoreProcessesThanItsBound)
{
    if (!kernel_can_sandbox()) GTEST_SKIP() << *sandbox_shortfall(landlock_abi());
    // The kernel never holds root of the first user namespace to RLIMIT_NPROC.
    if (getuid() == 0) GTEST_SKIP() << "root is exempt from RLIMIT_NPROC";
    const editions::Run free = run_beside_a_sibling("processes", unguarded());
    EXPECT_EQ(free.standard_output, "made 400\n");
    Limits guarded = sandboxed();
    // The bound counts every task of the user, the tests that run beside this one included: room for them, not for 400 more.
    guarded.sandbox->process_limit = tasks_of_user(getuid()) + 100;
    const editions::Run inside = run_beside_a_sibling("processes", guarded);
    EXPECT_EQ(ending_text(inside), "exit 3");
    EXPECT_TRUE(std::regex_match(inside.standard_output, std::regex("made [0-9]+: fork: Resource temporarily unavailable\n")))
        << inside.standard_output;
}

TEST(Sandbox, WhatIsMissingIsNamed)
{
    const std::string scoping = "signals and abstract Unix sockets kept within the run (ABI 6)";
    struct Case {
        int abi;
        std::optional<std::string> shortfall;
    };
    const std::vector<Case> cases = {
        {0, "this kernel has no Landlock, or has it disabled (it needs ABI 6, Linux 6.12)"},
        {3, "this kernel's Landlock is ABI 3, without TCP bind and connect (ABI 4), ioctl on devices (ABI 5), " + scoping},
        {5, "this kernel's Landlock is ABI 5, without " + scoping},
        {6, std::nullopt},
        {7, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sandbox_shortfall(c.abi), c.shortfall) << c.abi;
        const std::string support = sandbox_support_text(c.abi);
        EXPECT_NE(support.find(c.shortfall ? "--sandbox: refused here: " + *c.shortfall + "\n" : "--sandbox: available\n"), std::string::npos)
            << support;
    }
    EXPECT_NE(sandbox_support_text(4).find("  yes  ABI 4 (Linux 6.7): TCP bind and connect\n  no   ABI 5"), std::string::npos);
}

TEST(Sandbox, CheckSaysWhatThisMachineSupports)
{
    const Printed printed = editions_command({"check-sandbox"});
    EXPECT_EQ(printed.status, kernel_can_sandbox() ? 0 : 1) << printed.err;
    EXPECT_EQ(printed.out, sandbox_support_text(landlock_abi()));
}

TEST(Sandbox, TheCommandNamesWhatItCannotGrant)
{
    const Printed missing = editions_command({"compare", "vak", "examples/vak-set", "--sandbox", "--sandbox-writable", "/nonexistent/prefix"});
    EXPECT_EQ(missing.status, 2);
    const std::string refused = kernel_can_sandbox() ? "--sandbox-writable: cannot open /nonexistent/prefix: No such file or directory"
                                                     : "cannot sandbox the runs: " + *sandbox_shortfall(landlock_abi());
    EXPECT_EQ(missing.err, "editions: " + refused + "\n");
    // A directory to write in is the sandbox's: without it, a usage error.
    EXPECT_EQ(editions_command({"compare", "vak", "examples/vak-set", "--sandbox-writable", "/tmp"}).status, 2);
}

// The parent's command line names the inputs; their expected answers lie beside them.
TEST(Sandbox, TheSetsAnswersStayUnread)
{
    if (!kernel_can_sandbox()) GTEST_SKIP() << *sandbox_shortfall(landlock_abi());
    const std::string dir = fs::absolute(output_dir("sandbox-answers")).string();
    std::ofstream(dir + "/1.in", std::ios::binary) << "2\r\n1 5\r\n";
    std::ofstream(dir + "/1.ans", std::ios::binary) << "the expected answer";
    const auto leaked = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> arguments = {"compare", "tavoli", dir + "/1.in", "--programs", "tavoli_h", "--json", dir + "/results.json",
                                              "--program", "leak=" + misbehave_dir + "/misbehave_read_answers"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const Printed printed = editions_command(arguments);
        EXPECT_EQ(printed.status, 0) << printed.err;
        return json::parse(read_file(dir + "/results.json"))["inputs"][0]["runs"]["leak"]["stdout"].get<std::string>();
    };
    EXPECT_EQ(leaked({}), "the expected answer");
    EXPECT_EQ(leaked({"--sandbox"}), "read the command line: Permission denied\n");
}

// A results file without what changes from run to run (times and memory).
json without_measures(json results)
{
    for (auto& input : results["inputs"])
        for (auto& [name, run] : input["runs"].items())
            for (const char* measure : {"wall_seconds", "cpu_seconds", "peak_rss_kib"}) run.erase(measure);
    return results;
}

json compared(const std::string& task, const std::string& inputs, const std::string& json_file, const std::vector<std::string>& extra)
{
    std::vector<std::string> arguments = {"compare", task, inputs, "--json", json_file};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const Printed printed = editions_command(arguments);
    EXPECT_EQ(printed.status, 0) << printed.err;
    return without_measures(json::parse(read_file(json_file)));
}

// Inputs from the stress generators, in a folder of their own.
std::string generated_set(catalog::Task task, std::size_t count)
{
    const std::string dir = output_dir(std::string("sandbox-generated-") + std::string(catalog::task_name(task)));
    for (std::size_t i = 0; i < count; ++i)
        std::ofstream(dir + "/" + std::to_string(i) + ".in", std::ios::binary) << search::generate_input(task, 11, i).bytes;
    return dir;
}

TEST(Sandbox, TheProgramsBehaveAsUnguarded)
{
    if (!kernel_can_sandbox()) GTEST_SKIP() << *sandbox_shortfall(landlock_abi());
    const std::string dir = output_dir("sandbox-same");
    const std::vector<std::pair<std::string, std::string>> sets = {
        {"tavoli", "examples/tavoli-set"},
        {"vak", "examples/vak-set"},
        {"tavoli", generated_set(catalog::Task::tavoli, 60)},
        {"vak", generated_set(catalog::Task::vak, 60)},
    };
    for (const auto& [task, inputs] : sets) {
        const json free = compared(task, inputs, dir + "/free.json", {});
        const json inside = compared(task, inputs, dir + "/inside.json", {"--sandbox"});
        EXPECT_EQ(inside, free) << inputs;
        EXPECT_GT(free["inputs"].size(), 3u);
    }
    // The other commands that run editions take it too.
    const std::vector<std::string> diff = {"diff", "tavoli", "examples/tavoli-set/1.in", "tavoli_a", "tavoli_k"};
    std::vector<std::string> diff_inside = diff;
    diff_inside.push_back("--sandbox");
    const Printed free_diff = editions_command(diff), inside_diff = editions_command(diff_inside);
    EXPECT_EQ(free_diff.status, 1);
    EXPECT_EQ(inside_diff.status, free_diff.status) << inside_diff.err;
    EXPECT_EQ(inside_diff.out, free_diff.out);
}

}  // namespace
}  // namespace editions
