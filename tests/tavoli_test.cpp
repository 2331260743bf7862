/*
 * Runs the tavoli programs as separate processes on small inputs and checks their exit status,
 * both output streams and the tavoli.out they leave. Expected reports for the tavoli_c to tavoli_i
 * family are table rows with one column per program, and one helper runs the whole family on a
 * row. The tavoli_k tests use their own tables, since that program reads numbers by other rules
 * and ends with a numbered runtime error where the family carries on with zeros. File failure
 * cases build a sandbox by hand, so that links, directories or missing files can stand where the
 * program expects its files.
 */
#include "run_program.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

using harness::dos_words;

// The order here is an index shared with FamilyRow::outputs: the program at position m is checked
// against column m of each row, so reordering or inserting a name means changing every row too.
const std::array<std::string, 7> family = {"tavoli_c", "tavoli_d", "tavoli_e", "tavoli_f",
                                           "tavoli_g", "tavoli_h", "tavoli_i"};

// What the family member at `member` writes to standard output: tavoli_d writes one line end there.
std::string family_standard_output(std::size_t member) { return family[member] == "tavoli_d" ? "\r\n" : ""; }

// The count is written as given and not checked against the values, so a caller can make the two
// disagree.
std::string count_and_values(int n, const std::string& values) { return std::to_string(n) + "\r\n" + values + "\r\n"; }

// Each number is followed by a blank, the last one included; the result is empty when `from` is
// above `to`.
std::string rising(int from, int to)
{
    std::string values;
    for (int v = from; v <= to; ++v) values += std::to_string(v) + " ";
    return values;
}

// An input of nullopt stands for a run without tavoli.in, which is not the same case as an empty
// file. In the rows below, the columns move together: tavoli_e is tavoli_d with 1 added to both
// numbers, tavoli_f adds 1 to the first only and tavoli_g to the second only, so "1 7" goes with
// "2 8", "2 7" and "1 8". Only tavoli_i departs from tavoli_d in some rows by more than a fixed
// offset.
struct FamilyRow {
    std::optional<std::string> input;
    std::array<std::string, 7> outputs;  // tavoli_c to tavoli_i, lines as words
};

void expect_family_row(const FamilyRow& row)
{
    for (std::size_t m = 0; m < family.size(); ++m) {
        SCOPED_TRACE(family[m] + " on " + (row.input ? testing::PrintToString(*row.input) : "no tavoli.in"));
        const auto run = harness::run_with_input(family[m], "tavoli.in", row.input, "tavoli.out");
        // A missing tavoli.in also has to end with status 0 here; tavoli_k answers the same
        // situation with runtime error 2.
        EXPECT_EQ(run.outcome.exit_status, 0);
        EXPECT_EQ(run.outcome.standard_output, family_standard_output(m));
        EXPECT_EQ(run.outcome.standard_error, "");
        EXPECT_EQ(run.output, dos_words(row.outputs[m]));
    }
}

TEST(RotationScanFamily, EveryMemberOnTheEdgeCases)
{
    // Counts of 0, 1 and below 0 give the same report as a missing file, so these are the starting
    // values of each program, and they differ between programs.
    const std::array<std::string, 7> nothing_scored = {"0 0 0", "0 0", "1 1", "1 0", "0 1", "0 0", "0 0"};
    // For the rising values 1 to n, the second number of tavoli_d is (n + 1) / 2 + 2 in integer
    // division: 4 values give 4, 5 give 5, 8 give 6 and 1000 give 502. The odd and even lengths
    // pin down the rounding.
    const std::vector<FamilyRow> table = {
        {"0", nothing_scored},
        {"1\r\n7", nothing_scored},
        {"-3\r\n1 2 3", nothing_scored},
        {std::nullopt, nothing_scored},
        {count_and_values(6, "1 5 3 6 9 2"), {"1 7 1", "1 7", "2 8", "2 7", "1 8", "1 7", "1 7"}},
        {count_and_values(6, "3 2 6 5 8 4"), {"1 5 1", "1 5", "2 6", "2 5", "1 6", "1 5", "1 6"}},
        {count_and_values(8, "2 1 8 5 9 4 4 8"), {"3 6 3", "3 6", "4 7", "4 6", "3 7", "3 6", "2 8"}},
        {count_and_values(4, "2 1 3 4"), {"0 5 0", "0 5", "1 6", "1 5", "0 6", "0 5", "0 5"}},
        {count_and_values(4, "1 2 3 4"), {"0 4 0", "0 4", "1 5", "1 4", "0 5", "0 4", "0 4"}},
        {count_and_values(8, "1 2 3 4 5 6 7 8"), {"0 6 0", "0 6", "1 7", "1 6", "0 7", "0 6", "0 6"}},
        {count_and_values(5, "1 2 3 4 5"), {"0 5 0", "0 5", "1 6", "1 5", "0 6", "0 5", "0 5"}},
        {count_and_values(7, "1 2 3 4 5 6 7"), {"0 6 0", "0 6", "1 7", "1 6", "0 7", "0 6", "0 6"}},
        {count_and_values(2, "1 5"), {"0 3 0", "0 3", "1 4", "1 3", "0 4", "0 3", "0 3"}},
        // Slot 0 holds 0: tavoli_i's step against it counts 5 > 0 at every scoring.
        {count_and_values(4, "5 5 5 5"), {"0 2 0", "0 2", "1 3", "1 2", "0 3", "0 2", "0 3"}},
        // Position 1000 is read and scored: the rising run into the end seam reaches it.
        {count_and_values(1000, rising(1, 1000)), {"0 502 0", "0 502", "1 503", "1 502", "0 503", "0 502", "0 502"}},
    };
    for (const auto& row : table) expect_family_row(row);
}

// 40000 becomes 40000 - 65536 = -25536 in 16 bits. The first row then has the same shape as "2 1 3
// 4" in the edge cases and expects the same reports.
TEST(RotationScanFamily, StreamFormValues)
{
    // 0x1, 03 and 40000 are 1, 3 and -25536: position 2 is then below both neighbours.
    expect_family_row({count_and_values(4, "0x1 40000 03 4"), {"0 5 0", "0 5", "1 6", "1 5", "0 6", "0 5", "0 5"}});
    // -010 is octal -8, above -9; read as -10 it would be below, and the end seam would score 3.
    expect_family_row({count_and_values(2, "-010 -9"), {"0 2 0", "0 2", "1 3", "1 2", "0 3", "0 2", "0 2"}});
}

// Inputs that must be read alike: the line ends, and the numbers that cannot
// be read (an early end, malformed text) counting as 0.
TEST(RotationScanFamily, InputsThatReadAlike)
{
    // In the last pair 09 splits in two: the leading 0 selects octal, 9 is no octal digit, so 0 is
    // stored and 9 is read as the next number. That makes six values out of five words.
    const std::vector<std::pair<std::string, std::string>> same = {
        {"6\n1 5 3 6 9 2\n", "6\r\n1 5 3 6 9 2\r\n"},
        {"6\r1\r5\r3\r6\r9\r2", "6\r\n1 5 3 6 9 2\r\n"},
        {"6\r\n1 5 3", "6\r\n1 5 3 0 0 0"},
        {"6\r\n8 5 3 x 9 2", "6\r\n8 5 3 0 0 0"},
        {"6\r\n8 5 3\x1A 9 2 7", "6\r\n8 5 3 0 0 0"},
        {"6\r\n-8 5 3 09 2", "6\r\n-8 5 3 0 9 2"},
    };
    for (const auto& [input, twin] : same) {
        for (const auto& program : family) {
            SCOPED_TRACE(program + " on " + testing::PrintToString(input));
            const auto run = harness::run_with_input(program, "tavoli.in", input, "tavoli.out");
            const auto twin_run = harness::run_with_input(program, "tavoli.in", twin, "tavoli.out");
            // Two absent outputs would compare equal, so the first must be known to exist before
            // the comparison means anything.
            ASSERT_TRUE(run.output.has_value());
            EXPECT_EQ(run.output, twin_run.output);
        }
    }
}

struct KRow {
    std::string input;
    std::string output;
};

TEST(TavoliK, EdgeCases)
{
    // With "4\n1 2 3 4\n" the line skip after the count swallows the values, leaving four zeros,
    // which score "0 2" just as four equal fives do. The last row is the largest count accepted:
    // 1001 gives (1001 + 1) / 2 + 2 = 503, while 1002 is a range error in the next test.
    const std::vector<KRow> table = {
        {"6\r\n1 5 3 6 9 2\r\n", "1 7"},
        {"6\r\n3 2 6 5 8 4\r\n", "1 5"},
        {"6\r\n3 1 2 1 3 2\r\n", "1 6"},
        {"6\r\n4 5 6 1 2 3\r\n", "0 5"},
        {"10\r\n5 1 2 3 4 9 8 7 6 10\r\n", "1 11"},
        {"2\r\n5 1\r\n", "0 3"},
        {"2\r\n-5 1\r\n", "0 3"},
        {"3\r\n1 3 2\r\n", "0 4"},
        {"4\r\n5 5 5 5\r\n", "0 2"},
        {"4\r\n1 2\r\n3 4\r\n", "0 4"},
        {"4 1 2 3 4\r\n9 8 7 6\r\n", "1 4"},  // the rest of the first line is skipped
        {"0\r\n", "0 0"},
        {"1\r\n5\r\n", "0 0"},
        {"-3\r\n1 2 3\r\n", "0 0"},
        {"", "0 0"},
        {"4\r\n1 2\r\n", "0 4"},             // the missing values are 0
        {"4\n1 2 3 4\n", "0 2"},             // no CR: the line read takes the rest of the file
        {"4\r1 2 3 4", "0 4"},               // a lone CR ends the first line too
        {"2\r\n-$5 +$1\r\n", "0 3"},         // "$" hexadecimal
        {"2\r\n$a $A\r\n", "0 3"},
        {"2\r\n-010 -9\r\n", "0 3"},         // 010 is decimal here
        {"2\r\n-$80000000 1\r\n", "0 3"},    // -2147483648 keeps its low 16 bits, 0
        {"2\r\n-2147483648 40000\r\n", "0 2"},  // 0 and -25536
        {"2\r\n5 1\x1A x", "0 3"},           // nothing after 0x1A is read
        {"1001\r\n" + rising(1, 1001), "0 503"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::PrintToString(row.input));
        const auto run = harness::run_with_input("tavoli_k", "tavoli.in", row.input, "tavoli.out");
        EXPECT_EQ(run.outcome.exit_status, 0);
        EXPECT_EQ(run.outcome.standard_output, "");
        EXPECT_EQ(run.outcome.standard_error, "");
        EXPECT_EQ(run.output, dos_words(row.output));
    }
}

// The report is exact but for the code location, which must have its form.
void expect_runtime_error(const harness::Outcome& outcome, int number)
{
    // The number is padded to three digits, so error 2 appears as 002. The text takes 21
    // characters and a terminator, which fits the buffer for any three-digit number.
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "Runtime error %03d at ", number);
    EXPECT_EQ(outcome.exit_status, number);
    // regex_match has to cover the whole output, so anything printed before or after the report
    // fails the check.
    EXPECT_TRUE(std::regex_match(outcome.standard_output, std::regex(std::string(prefix) + "[0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
        << testing::PrintToString(outcome.standard_output);
    EXPECT_EQ(outcome.standard_error, "");
}

TEST(TavoliK, MalformedNumbersAndRangeChecks)
{
    // Both 2147483648 and $FFFFFFFF are too large for a signed 32-bit number and are refused,
    // although -2147483648 and -$80000000 are accepted in the edge cases. The 0x form that the
    // family reads is malformed here, where hexadecimal is written with "$".
    const std::vector<std::pair<std::string, int>> table = {
        {"x\r\n", 106},
        {"6\r\n1 5 x 6 9 2\r\n", 106},
        {"2\r\n0x1 2\r\n", 106},
        {"2\r\n$FFFFFFFF 1\r\n", 106},
        {"2\r\n2147483648 1\r\n", 106},
        {"2\r\n- 1\r\n", 106},
        {"2\r\n$ 1\r\n", 106},
        {"2\r\n5- 1\r\n", 106},
        {"1002\r\n" + rising(1, 1002), 201},
    };
    for (const auto& [input, number] : table) {
        SCOPED_TRACE(testing::PrintToString(input));
        const auto run = harness::run_with_input("tavoli_k", "tavoli.in", input, "tavoli.out");
        expect_runtime_error(run.outcome, number);
        // An empty file is expected, not an absent one, even when the count itself is unreadable.
        // With a missing tavoli.in no file appears, so the output is created after the input opens
        // and before any result is written.
        EXPECT_EQ(run.output, "");
    }
}

TEST(TavoliK, FileFailures)
{
    {
        SCOPED_TRACE("missing tavoli.in: tavoli.out is left as it was");
        harness::Sandbox sandbox;
        // The old content would be lost if the program created its output before finding that the
        // input is missing.
        sandbox.write("tavoli.out", "old");
        expect_runtime_error(sandbox.run("tavoli_k"), 2);
        EXPECT_EQ(sandbox.read("tavoli.out"), "old");
    }
    {
        SCOPED_TRACE("missing tavoli.in: no tavoli.out is created");
        harness::Sandbox sandbox;
        expect_runtime_error(sandbox.run("tavoli_k"), 2);
        EXPECT_FALSE(std::filesystem::exists(sandbox.path("tavoli.out")));
    }
    {
        SCOPED_TRACE("tavoli.in is a directory");
        harness::Sandbox sandbox;
        std::filesystem::create_directory(sandbox.path("tavoli.in"));
        expect_runtime_error(sandbox.run("tavoli_k"), 5);
        EXPECT_FALSE(std::filesystem::exists(sandbox.path("tavoli.out")));
    }
    {
        SCOPED_TRACE("tavoli.out is a directory");
        harness::Sandbox sandbox;
        // The input must be valid here, because a missing tavoli.in would end the run with 2
        // before the output is tried.
        sandbox.write("tavoli.in", "2\r\n5 1\r\n");
        std::filesystem::create_directory(sandbox.path("tavoli.out"));
        expect_runtime_error(sandbox.run("tavoli_k"), 5);
    }
    if (std::filesystem::exists("/dev/full")) {
        SCOPED_TRACE("tavoli.out is a full disk");
        harness::Sandbox sandbox;
        sandbox.write("tavoli.in", "2\r\n5 1\r\n");
        // Opening /dev/full succeeds and writing to it fails for lack of space, so this reaches
        // the write error 101 and not one of the creation errors. The device does not exist on
        // every system, hence the condition around the block.
        std::filesystem::create_symlink("/dev/full", sandbox.path("tavoli.out"));
        expect_runtime_error(sandbox.run("tavoli_k"), 101);
    }
}

TEST(TavoliK, OutputPathNotFound)
{
    // GTEST_SKIP leaves the whole test, so this case has to stay apart from the other file
    // failures or they would be skipped with it.
    if (harness::runs_through_launcher())
        GTEST_SKIP() << "Wine reports a creation through a link into a missing directory as file not found (2), not as path not found (3)";
    harness::Sandbox sandbox;
    sandbox.write("tavoli.in", "2\r\n5 1\r\n");
    // The link itself exists but its target lies in a missing directory, so creating through it
    // fails. The same kind of "not found" gives 2 for the input and 3 for the output.
    std::filesystem::create_symlink("no-such-directory/tavoli.out", sandbox.path("tavoli.out"));
    expect_runtime_error(sandbox.run("tavoli_k"), 3);
}

}  // namespace
