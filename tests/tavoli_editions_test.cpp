#include "run_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// tavoli_a and tavoli_b write nothing after their last number; tavoli_j ends every line.
std::string expected_output(const std::string& program, const std::string& words)
{
    std::string bytes = harness::dos_words(words);
    if (program != "tavoli_j") bytes.resize(bytes.size() - 2);
    return bytes;
}

std::string count_and_values(int n, const std::string& values) { return std::to_string(n) + "\r\n" + values + "\r\n"; }

std::string rising(int from, int to)
{
    std::string values;
    for (int v = from; v <= to; ++v) values += std::to_string(v) + (v % 25 == 0 ? "\r\n" : " ");
    return values;
}

struct Row {
    std::string program;
    std::optional<std::string> input;
    std::string output;  // lines as words
};

void expect_rows(const std::vector<Row>& table)
{
    for (const auto& row : table) {
        SCOPED_TRACE(row.program + " on " + (row.input ? testing::PrintToString(*row.input) : "no tavoli.in"));
        const auto run = harness::run_with_input(row.program, "tavoli.in", row.input, "tavoli.out");
        EXPECT_EQ(run.outcome.exit_status, 0);
        EXPECT_EQ(run.outcome.standard_output, "");
        EXPECT_EQ(run.outcome.standard_error, "");
        EXPECT_EQ(run.output, expected_output(row.program, row.output));
    }
}

TEST(TavoliA, EdgeCases)
{
    expect_rows({
        {"tavoli_a", "0", "0 0"},
        {"tavoli_a", count_and_values(2, "1 5"), "0 0"},
        {"tavoli_a", count_and_values(3, "1 3 2"), "0 0"},
        {"tavoli_a", count_and_values(-3, "1 3 2"), "0 0"},
        {"tavoli_a", std::nullopt, "0 0"},
        {"tavoli_a", count_and_values(4, "5 5 5 5"), "1 2"},
        {"tavoli_a", count_and_values(4, "1 2 3 4"), "1 3"},
        {"tavoli_a", count_and_values(4, "1 2 2 1"), "1 4"},
        {"tavoli_a", count_and_values(5, "1 2 2 1 9"), "1 4"},  // position 5 takes no part
        {"tavoli_a", count_and_values(6, "1 2 1 1 1 1"), "2 3"},  // a tie between the passes goes to the second
        {"tavoli_a", count_and_values(6, "1 5 3 6 9 2"), "1 5"},
        {"tavoli_a", count_and_values(6, "3 1 2 1 3 2"), "1 6"},
        {"tavoli_a", count_and_values(8, "1 2 3 4 5 6 7 8"), "3 5"},  // the input arrangement is never scored
        {"tavoli_a", count_and_values(1000, rising(1, 1000)), "499 501"},
    });
}

TEST(TavoliB, EdgeCases)
{
    expect_rows({
        {"tavoli_b", "0", "-1 0"},
        {"tavoli_b", "1\r\n5", "-1 0"},
        {"tavoli_b", count_and_values(-4, "1 2"), "-1 0"},
        {"tavoli_b", std::nullopt, "-1 0"},
        {"tavoli_b", count_and_values(2, "1 5"), "0 2"},
        {"tavoli_b", count_and_values(3, "1 2 3"), "0 2"},  // the third value is never read
        {"tavoli_b", count_and_values(4, "5 5 5 5"), "0 2"},
        {"tavoli_b", count_and_values(4, "1 2 3 4"), "0 3"},
        {"tavoli_b", count_and_values(5, "1 2 3 4 5"), "0 3"},
        {"tavoli_b", count_and_values(6, "1 5 3 6 9 2"), "1 6"},
        {"tavoli_b", count_and_values(6, "3 1 2 1 3 2"), "1 5"},
        {"tavoli_b", count_and_values(6, "3 2 1 6 5 4"), "0 4"},  // halves falling strictly from their first slot
        {"tavoli_b", count_and_values(8, "1 2 3 4 5 6 7 8"), "0 5"},
        {"tavoli_b", count_and_values(1001, rising(1, 1001)), "0 501"},  // the last value is ignored
    });
}

TEST(TavoliJ, EdgeCases)
{
    expect_rows({
        {"tavoli_j", "0", "0 0"},
        {"tavoli_j", "1\r\n5", "0 0"},
        {"tavoli_j", count_and_values(-4, "1 2"), "0 0"},
        {"tavoli_j", std::nullopt, "0 0"},
        {"tavoli_j", count_and_values(2, "1 5"), "0 2"},
        {"tavoli_j", count_and_values(3, "1 2 3"), "0 3"},  // the second half is (2 3)
        {"tavoli_j", count_and_values(4, "5 5 5 5"), "0 2"},
        {"tavoli_j", count_and_values(4, "1 2 3 4"), "0 3"},
        {"tavoli_j", count_and_values(5, "1 2 3 4 5"), "0 4"},
        {"tavoli_j", count_and_values(6, "1 5 3 6 9 2"), "1 6"},
        {"tavoli_j", count_and_values(6, "3 1 2 1 3 2"), "1 5"},
        {"tavoli_j", count_and_values(8, "1 2 3 4 5 6 7 8"), "0 5"},
        {"tavoli_j", count_and_values(1019, rising(1, 1019)), "0 511"},
        // Odd counts turn whole: after two turns the second half (4 9 1 2) is (1 2 4 9),
        // whose rising run into the end seam counts all four, the value from position 4 included.
        {"tavoli_j", count_and_values(7, "1 1 1 4 9 1 2"), "2 5"},
    });
}

// The stream form (tavoli_a, tavoli_b) and "%d" (tavoli_j) read these apart.
// With the values (v, x, 1, 2) both tavoli_b and tavoli_j score 4 when x < v
// and 3 otherwise; tavoli_a writes 1, 4 when x < v and 1, 3 otherwise.
TEST(TavoliEditions, ReaderDifferences)
{
    expect_rows({
        {"tavoli_a", count_and_values(4, "9 010 1 2"), "1 4"},  // 8 in the stream form
        {"tavoli_b", count_and_values(4, "9 010 1 2"), "0 4"},
        {"tavoli_j", count_and_values(4, "9 010 1 2"), "0 3"},  // 10
        {"tavoli_a", count_and_values(4, "20 0x10 1 2"), "1 4"},  // 16
        {"tavoli_b", count_and_values(4, "20 0x10 1 2"), "0 4"},
        {"tavoli_j", count_and_values(4, "20 0x10 1 2"), "0 3"},  // 0, and every later value 0
        {"tavoli_a", count_and_values(4, "0 40000 1 2"), "1 4"},  // -25536 for every edition
        {"tavoli_b", count_and_values(4, "0 40000 1 2"), "0 4"},
        {"tavoli_j", count_and_values(4, "0 40000 1 2"), "0 4"},
        {"tavoli_a", count_and_values(4, "-100 99999999999 1 2"), "1 4"},  // low 16 bits of the wrapped value: -6145
        {"tavoli_b", count_and_values(4, "-100 99999999999 1 2"), "0 4"},
        {"tavoli_j", count_and_values(4, "-100 99999999999 1 2"), "0 3"},  // 2147483647, low 16 bits -1
    });
}

// Every edition but tavoli_k (which has its own run-time errors) and the largest count it takes.
const std::vector<std::pair<std::string, int>> limits = {
    {"tavoli_a", 1000}, {"tavoli_b", 1001}, {"tavoli_c", 1000}, {"tavoli_d", 1000}, {"tavoli_e", 1000},
    {"tavoli_f", 1000}, {"tavoli_g", 1000}, {"tavoli_h", 1000}, {"tavoli_i", 1000}, {"tavoli_j", 1019},
};

TEST(TavoliEditions, CountAboveCapacityIsRefused)
{
    for (const auto& [program, limit] : limits) {
        SCOPED_TRACE(program);
        const auto run = harness::run_with_input(program, "tavoli.in", count_and_values(limit + 1, rising(1, limit + 1)),
                                                 "tavoli.out");
        EXPECT_EQ(run.outcome.exit_status, 1);
        EXPECT_EQ(run.outcome.standard_output, "");
        EXPECT_EQ(run.outcome.standard_error, program + ": cannot take " + std::to_string(limit + 1) +
                                                  " values: at most " + std::to_string(limit) + " fit\n");
        EXPECT_EQ(run.output, "");  // created before the count was read, and left empty
    }
}

TEST(TavoliEditions, UnwritableOutputIsReported)
{
    for (const auto& [program, limit] : limits) {
        SCOPED_TRACE(program);
        harness::Sandbox sandbox;
        sandbox.write("tavoli.in", count_and_values(2, "1 5"));
        std::filesystem::create_directory(sandbox.path("tavoli.out"));
        const auto outcome = sandbox.run(program);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.standard_error.rfind(program + ": cannot write tavoli.out: ", 0), 0u) << outcome.standard_error;
    }
}

}  // namespace
