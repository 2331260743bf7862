// Every program run as a process, as a user runs it: its files, its standard
// streams and its exit status. What a program computes is tested in-process
// (unit_tests); here each run must write exactly what its answer function
// gives for the same bytes, through the host's files and C runtime, and the
// cases that need a process are checked: missing and unwritable files,
// endless inputs, pipes and closed descriptors.
#include "answers.hpp"
#include "run_program.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using catalog::Program;
using catalog::Task;

std::string input_name(const Program& program) { return std::string(catalog::input_name(program.task)); }
std::string output_name(const Program& program) { return std::string(catalog::output_name(program.task)); }
bool is_tavoli_k(const Program& program) { return program.reader == catalog::Reader::token; }

harness::FileRun run_on(const Program& program, const std::string& input, const harness::RunOptions& options = {})
{
    return harness::run_with_input(std::string(program.name), input_name(program), input, output_name(program), options);
}

std::string rising(int n)
{
    std::string text = std::to_string(n) + "\r\n";
    for (int v = 1; v <= n; ++v) text += std::to_string(v) + (v % 20 == 0 ? "\r\n" : " ");
    return text;
}

// Inputs that cover each task's reading: line ends, 0x1A, number forms, early ends.
std::vector<std::string> inputs_of(const Program& program)
{
    if (program.task == Task::vak)
        return {"3 4 5", "3\r\n4\r\n5\r\n", "3\r4\r5", "\t3\n\n4 \r\n 5", "3 4\x1A 5", "010 08 0x1F", "1 1 29",
                "4294967297 2147483648 -4294967297", "3 x 5", "", std::string("\0 7 7", 5),
                "2147483646 2147483647 2147483647\r\n"};
    return {"6\r\n1 5 3 6 9 2\r\n", "6\n1 5 3 6 9 2\n", "6\r1\r5\r3\r6\r9\r2", "4 1 2 3 4\r\n9 8 7 6\r\n",
            "6\r\n8 5 3\x1A 9 2 7", "4\r\n010 $1F 0x1 40000\r\n", "6\r\n3 1 2 x 3 2\r\n", "0", "-3\r\n1 2 3", "",
            "7\r\n1 1 1 4 9 1 2\r\n", rising(program.largest), rising(program.largest + 1)};
}

// The output streams as the process wrote them; a Windows host ends standard error lines with CR LF.
textio::ProgramOutput expected_output(const Program& program, const std::string& input)
{
    textio::ProgramOutput expected = output_of(program, input);
    std::erase(expected.standard_error, '\r');
    return expected;
}

void expect_run(const Program& program, const harness::ProcessResult& outcome, const std::optional<std::string>& file,
                const textio::ProgramOutput& expected)
{
    EXPECT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.exit_status, expected.status);
    EXPECT_EQ(outcome.standard_output, expected.standard_output);
    EXPECT_EQ(outcome.standard_error, expected.standard_error);
    EXPECT_EQ(file, expected.file) << output_name(program);
}

class EveryProgram : public testing::TestWithParam<Program> {};

TEST_P(EveryProgram, WritesWhatItsAnswerGives)
{
    const Program& program = GetParam();
    for (const std::string& input : inputs_of(program)) {
        SCOPED_TRACE(testing::PrintToString(input.substr(0, 60)));
        const auto run = run_on(program, input);
        expect_run(program, run.outcome, run.output, expected_output(program, input));
    }
}

TEST_P(EveryProgram, ReplacesALongerOldAnswer)
{
    const Program& program = GetParam();
    harness::Sandbox sandbox;
    const std::string input = inputs_of(program).front();
    sandbox.write(input_name(program), input);
    sandbox.write(output_name(program), std::string(1000, 'x'));
    const auto outcome = sandbox.run(std::string(program.name));
    expect_run(program, outcome, sandbox.read(output_name(program)), expected_output(program, input));
}

// Without an input file every program but tavoli_k reads nothing and still
// creates its answer file; tavoli_k stops with "file not found" and leaves
// the old answer as it was.
TEST_P(EveryProgram, MissingInput)
{
    const Program& program = GetParam();
    harness::Sandbox sandbox;
    if (is_tavoli_k(program)) sandbox.write(output_name(program), "old");
    const auto outcome = sandbox.run(std::string(program.name));
    if (is_tavoli_k(program)) {
        EXPECT_EQ(outcome.exit_status, 2);
        EXPECT_EQ(outcome.standard_output, "Runtime error 002 at 0000:0012.\r\n");
        EXPECT_EQ(sandbox.read(output_name(program)), "old");
    } else {
        expect_run(program, outcome, sandbox.read(output_name(program)), expected_output(program, ""));
    }
}

TEST_P(EveryProgram, InputThatIsADirectory)
{
    const Program& program = GetParam();
    harness::Sandbox sandbox;
    std::filesystem::create_directory(sandbox.path(input_name(program)));
    const auto outcome = sandbox.run(std::string(program.name));
    if (is_tavoli_k(program)) {
        EXPECT_EQ(outcome.exit_status, 5);
        EXPECT_EQ(outcome.standard_output, "Runtime error 005 at 0000:0012.\r\n");
        EXPECT_FALSE(std::filesystem::exists(sandbox.path(output_name(program))));
    } else {
        expect_run(program, outcome, sandbox.read(output_name(program)), expected_output(program, ""));
    }
}

TEST_P(EveryProgram, UnwritableOutputIsReported)
{
    const Program& program = GetParam();
    const std::string input = inputs_of(program).front();
    {
        SCOPED_TRACE("the answer file is a directory");
        harness::Sandbox sandbox;
        sandbox.write(input_name(program), input);
        std::filesystem::create_directory(sandbox.path(output_name(program)));
        const auto outcome = sandbox.run(std::string(program.name));
        if (is_tavoli_k(program)) {
            EXPECT_EQ(outcome.exit_status, 5);
            EXPECT_EQ(outcome.standard_output, "Runtime error 005 at 0000:0024.\r\n");
        } else {
            EXPECT_EQ(outcome.exit_status, 1);
            const std::string prefix = std::string(program.name) + ": cannot write " + output_name(program) + ": ";
            EXPECT_EQ(outcome.standard_error.rfind(prefix, 0), 0u) << outcome.standard_error;
            EXPECT_EQ(outcome.standard_error.back(), '\n');
        }
    }
    if (std::filesystem::exists("/dev/full")) {
        SCOPED_TRACE("the answer file is a full disk");
        harness::Sandbox sandbox;
        sandbox.write(input_name(program), input);
        std::filesystem::create_symlink("/dev/full", sandbox.path(output_name(program)));
        const auto outcome = sandbox.run(std::string(program.name));
        if (is_tavoli_k(program)) {
            EXPECT_EQ(outcome.exit_status, 101);
            EXPECT_EQ(outcome.standard_output, "Runtime error 101 at 0000:00A2.\r\n");
        } else {
            EXPECT_EQ(outcome.exit_status, 1);
            EXPECT_EQ(outcome.standard_error.substr(0, outcome.standard_error.find("No space") ),
                      std::string(program.name) + ": cannot write " + output_name(program) + ": ");
        }
    }
}

// What the programs cannot see under a launcher: the launcher itself starts
// with these descriptors, limits and pipes. Some of them a Linux program sees
// under qemu-user as it does natively, but not a Windows program under Wine.
#define SKIP_UNDER_A_LAUNCHER(why) \
    if (harness::runs_through_launcher()) GTEST_SKIP() << why
#define SKIP_UNDER_WINE(why) \
    if (harness::runs_windows_programs()) GTEST_SKIP() << why

// A read of the input that fails is no end of it: /proc/self/mem opens, but
// its first page is not mapped, so the first read fails (EIO; under qemu-user
// the page is the emulator's own, unmapped too). The programs write no answer
// and say so (tavoli_k: run-time error 100 at the count's read), leaving the
// answer file as opening it left it, empty.
TEST_P(EveryProgram, InputThatFailsToRead)
{
    if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem on this host";
    const Program& program = GetParam();
    harness::Sandbox sandbox;
    std::filesystem::create_symlink("/proc/self/mem", sandbox.path(input_name(program)));
    sandbox.write(output_name(program), "old");
    const auto outcome = sandbox.run(std::string(program.name));
    if (is_tavoli_k(program)) {
        EXPECT_EQ(outcome.exit_status, 100);
        EXPECT_EQ(outcome.standard_output, "Runtime error 100 at 0000:0036.\r\n");
        EXPECT_EQ(outcome.standard_error, "");
    } else {
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.standard_output, "");
        const std::string said = std::string(program.name) + ": cannot read " + input_name(program) + ": ";
        if (harness::runs_windows_programs()) {
            // Wine hands the failure on as a Windows error, which its C runtime
            // names in its own words (EINVAL): only the line is the programs'.
            EXPECT_EQ(outcome.standard_error.rfind(said, 0), 0u) << outcome.standard_error;
            EXPECT_EQ(outcome.standard_error.find('\n'), outcome.standard_error.size() - 1) << outcome.standard_error;
        } else {
            EXPECT_EQ(outcome.standard_error, said + "Input/output error\n");
        }
    }
    EXPECT_EQ(sandbox.read(output_name(program)), "");
}

// /dev/zero never ends: the readers of the stream form and of "%d" meet a NUL
// that cannot begin a number and stop at once, with the answer of a file of
// NULs, in the memory of a short input. tavoli_k takes NUL for a blank and
// would skip forever; its bound memory shows on 256 MiB of NULs instead.
TEST_P(EveryProgram, EndlessInputInBoundedMemory)
{
    SKIP_UNDER_A_LAUNCHER("the address-space limit would bind the launcher, not the program");
    const Program& program = GetParam();
    harness::Sandbox sandbox;
    harness::RunOptions options;
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer reserves terabytes of address space for itself
    options.address_space_limit = 256L << 20;
#endif
    if (is_tavoli_k(program)) {
        sandbox.write(input_name(program), "4\r\n");
        ASSERT_EQ(truncate(sandbox.path(input_name(program)).c_str(), 256L << 20), 0);
        const auto outcome = sandbox.run(std::string(program.name), options);
        expect_run(program, outcome, sandbox.read(output_name(program)), expected_output(program, "4\r\n"));
    } else {
        std::filesystem::create_symlink("/dev/zero", sandbox.path(input_name(program)));
        const auto outcome = sandbox.run(std::string(program.name), options);
        expect_run(program, outcome, sandbox.read(output_name(program)), expected_output(program, std::string(64, '\0')));
    }
}

// A writer that has delivered the numbers (the last one followed by a line
// end) or a 0x1A, but keeps its end of the pipe open, does not keep the
// program waiting.
TEST_P(EveryProgram, PipeThatStaysOpen)
{
    SKIP_UNDER_WINE("Wine reads a pipe through its own server");
    const Program& program = GetParam();
    const bool vak = program.task == Task::vak;
    for (const std::string input : {vak ? "3\r\n4\r\n5\r\n" : "6\r\n1 5 3 6 9 2\r\n", vak ? "3 4\x1A" : "6\r\n1 5\x1A"}) {
    SCOPED_TRACE(testing::PrintToString(input));
    harness::Sandbox sandbox;
    ASSERT_EQ(mkfifo(sandbox.path(input_name(program)).c_str(), 0600), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = open(sandbox.path(input_name(program)).c_str(), O_WRONLY);
        if (fd < 0 || write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) _exit(1);
        sleep(60);
        _exit(0);
    }
    harness::RunOptions options;
    options.timeout_seconds = 20;
    const auto outcome = sandbox.run(std::string(program.name), options);
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    expect_run(program, outcome, sandbox.read(output_name(program)), expected_output(program, input));
    }
}

// Started with standard input, output and error closed, no file of the
// program takes their numbers: nothing meant for standard output lands in
// the answer file (tavoli_d's line end, tavoli_k's report).
TEST_P(EveryProgram, ClosedStandardDescriptors)
{
    SKIP_UNDER_A_LAUNCHER("the launcher opens its own descriptors first");
    const Program& program = GetParam();
    for (const std::string& input : {inputs_of(program).front(), std::string("x\r\n")}) {
        SCOPED_TRACE(testing::PrintToString(input));
        harness::RunOptions options;
        options.standard_descriptors_closed = true;
        const auto run = run_on(program, input, options);
        const textio::ProgramOutput expected = expected_output(program, input);
        EXPECT_EQ(run.outcome.exit_status, expected.status);
        EXPECT_EQ(run.output, expected.file);
    }
}

// Standard output a pipe that nobody reads: no program dies of the signal.
// tavoli_d still writes its whole answer, says that its standard output could
// not be written and exits 1; tavoli_k still ends with its own error number.
TEST_P(EveryProgram, StandardOutputAClosedPipe)
{
    SKIP_UNDER_WINE("a Windows program meets no SIGPIPE; Wine's server meets the closed pipe");
    const Program& program = GetParam();
    for (const std::string& input : {inputs_of(program).front(), std::string("x\r\n")}) {
        SCOPED_TRACE(testing::PrintToString(input));
        harness::RunOptions options;
        options.standard_output_closed_pipe = true;
        const auto run = run_on(program, input, options);
        textio::ProgramOutput expected = expected_output(program, input);
        if (!expected.standard_output.empty() && !is_tavoli_k(program)) {
            expected.standard_error += std::string(program.name) + ": cannot write standard output: Broken pipe\n";
            expected.status = 1;
        }
        EXPECT_EQ(run.outcome.exit_status, expected.status);
        EXPECT_EQ(run.outcome.standard_error, expected.standard_error);
        EXPECT_EQ(run.output, expected.file);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, EveryProgram, testing::ValuesIn(catalog::programs), ProgramName());

// tavoli_k creates its output only once the input has opened: a link into a
// directory that does not exist is "path not found".
TEST(TavoliK, OutputPathNotFound)
{
    SKIP_UNDER_WINE("Wine reports a creation through a link into a missing directory as file not found (2), not as path not found (3)");
    harness::Sandbox sandbox;
    sandbox.write("tavoli.in", "2\r\n5 1\r\n");
    std::filesystem::create_symlink("no-such-directory/tavoli.out", sandbox.path("tavoli.out"));
    const auto outcome = sandbox.run("tavoli_k");
    EXPECT_EQ(outcome.exit_status, 3);
    EXPECT_EQ(outcome.standard_output, "Runtime error 003 at 0000:0024.\r\n");
}

}  // namespace
