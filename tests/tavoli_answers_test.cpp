// The answers of the tavoli editions, computed in-process from input text.
#include "answers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string count_and_values(int n, const std::string& values) { return std::to_string(n) + "\r\n" + values + "\r\n"; }

std::string rising(int from, int to)
{
    std::string values;
    for (int v = from; v <= to; ++v) values += std::to_string(v) + (v % 25 == 0 ? "\r\n" : " ");
    return values;
}

// Numbers as lines, each followed by CR LF: "1 7" is two lines.
std::string lines(const std::vector<int>& numbers)
{
    std::string bytes;
    for (const int number : numbers) bytes += std::to_string(number) + "\r\n";
    return bytes;
}

// ---- The rotation-scan family: one table, each member's lines from its row.

struct FamilyCase {
    std::string input;
    int best_rot, best;                  // counting runs (tavoli_c to tavoli_h)
    int tallied_best_rot, tallied_best;  // counting tallies (tavoli_i)
};

const std::vector<FamilyCase> family_cases = {
    {"0", 0, 0, 0, 0},
    {"1\r\n7", 0, 0, 0, 0},
    {"-3\r\n1 2 3", 0, 0, 0, 0},
    {"", 0, 0, 0, 0},
    {count_and_values(6, "1 5 3 6 9 2"), 1, 7, 1, 7},
    {count_and_values(6, "3 2 6 5 8 4"), 1, 5, 1, 6},  // 5 again at rotation 2: the first stays
    {count_and_values(8, "2 1 8 5 9 4 4 8"), 3, 6, 2, 8},
    {count_and_values(4, "2 1 3 4"), 0, 5, 0, 5},
    {count_and_values(4, "1 2 3 4"), 0, 4, 0, 4},      // scan 3 crosses the middle seam: 4 > 3 > 2
    {count_and_values(8, "1 2 3 4 5 6 7 8"), 0, 6, 0, 6},
    {count_and_values(5, "1 2 3 4 5"), 0, 5, 0, 5},    // odd: 2 1 5 4 4, then 1 2 4 4 4
    {count_and_values(7, "1 2 3 4 5 6 7"), 0, 6, 0, 6},
    {count_and_values(2, "1 5"), 0, 3, 0, 3},
    {count_and_values(4, "5 5 5 5"), 0, 2, 0, 3},      // slot 0 holds 0: the tally counts 5 > 0
    {count_and_values(2, "-5 1"), 0, 3, 0, 3},
    {count_and_values(1000, rising(1, 1000)), 0, 502, 0, 502},
    // Stream-form values: 0x1, 03 and 40000 are 1, 3 and -25536; -010 is octal -8, above -9.
    {count_and_values(4, "0x1 40000 03 4"), 0, 5, 0, 5},
    {count_and_values(2, "-010 -9"), 0, 2, 0, 2},
};

class FamilyMember : public testing::TestWithParam<catalog::Program> {};

TEST_P(FamilyMember, WritesItsOwnLines)
{
    const catalog::Program& row = GetParam();
    for (const auto& c : family_cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        const bool tallies = row.counting == catalog::Counting::tallies;
        const int best_rot = tallies ? c.tallied_best_rot : c.best_rot;
        const int best = tallies ? c.tallied_best : c.best;
        std::vector<int> expected = {best_rot + row.added_to_best_rot, best + row.added_to_best};
        if (row.third == catalog::ThirdLine::best_rot_again) expected.push_back(best_rot);

        const textio::ProgramOutput output = output_of(row, c.input);
        EXPECT_EQ(output.file, lines(expected));
        EXPECT_EQ(output.standard_output, row.third == catalog::ThirdLine::stdout_line_end ? "\r\n" : "");
        EXPECT_EQ(output.standard_error, "");
        EXPECT_EQ(output.status, 0);
    }
}

// The line ends, and numbers that cannot be read counting as 0.
TEST_P(FamilyMember, InputsThatReadAlike)
{
    const std::vector<std::pair<std::string, std::string>> same = {
        {"6\n1 5 3 6 9 2\n", "6\r\n1 5 3 6 9 2\r\n"},
        {"6\r1\r5\r3\r6\r9\r2", "6\r\n1 5 3 6 9 2\r\n"},
        {"6\r\n1 5 3", "6\r\n1 5 3 0 0 0"},
        {"6\r\n8 5 3 x 9 2", "6\r\n8 5 3 0 0 0"},
        {"6\r\n8 5 3\x1A 9 2 7", "6\r\n8 5 3 0 0 0"},
        {"6\r\n-8 5 3 09 2", "6\r\n-8 5 3 0 9 2"},
        {std::string("6\r\n8 5 3\0 9 2", 14), "6\r\n8 5 3 0 0 0"},
    };
    for (const auto& [input, twin] : same) {
        SCOPED_TRACE(testing::PrintToString(input));
        EXPECT_EQ(output_of(GetParam(), input).file, output_of(GetParam(), twin).file);
    }
}

std::vector<catalog::Program> family_rows()
{
    std::vector<catalog::Program> rows;
    for (const catalog::Program& row : catalog::programs)
        if (row.in_family) rows.push_back(row);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Family, FamilyMember, testing::ValuesIn(family_rows()), ProgramName());

// ---- The separate editions.

struct EditionCase {
    std::string input;
    std::vector<int> lines;
};

// tavoli_a and tavoli_b write nothing after their last number.
void expect_edition(const char* program, const std::vector<EditionCase>& table, bool final_line_end)
{
    for (const auto& c : table) {
        SCOPED_TRACE(std::string(program) + " on " + testing::PrintToString(c.input));
        std::string expected = lines(c.lines);
        if (!final_line_end) expected.resize(expected.size() - 2);
        const textio::ProgramOutput output = output_of(catalog::program(program), c.input);
        EXPECT_EQ(output.file, expected);
        EXPECT_EQ(output.standard_output + output.standard_error, "");
        EXPECT_EQ(output.status, 0);
    }
}

TEST(TavoliA, TwoPassesThatTurnBeforeTheyScore)
{
    expect_edition("tavoli_a", {
        {"0", {0, 0}},
        {"", {0, 0}},
        {count_and_values(2, "1 5"), {0, 0}},
        {count_and_values(3, "1 3 2"), {0, 0}},
        {count_and_values(-3, "1 3 2"), {0, 0}},
        {count_and_values(4, "5 5 5 5"), {1, 2}},
        {count_and_values(4, "1 2 3 4"), {1, 3}},
        {count_and_values(4, "1 2 2 1"), {1, 4}},
        {count_and_values(5, "1 2 2 1 9"), {1, 4}},  // position 5 takes no part
        {count_and_values(6, "1 2 1 1 1 1"), {2, 3}},  // a tie between the passes goes to the second
        {count_and_values(6, "1 5 3 6 9 2"), {1, 5}},
        {count_and_values(6, "3 1 2 1 3 2"), {1, 6}},
        {count_and_values(8, "1 2 3 4 5 6 7 8"), {3, 5}},  // the input arrangement is never scored
        {count_and_values(1000, rising(1, 1000)), {499, 501}},
    }, false);
}

TEST(TavoliB, SplitHalvesAndAStepCounterFromOne)
{
    expect_edition("tavoli_b", {
        {"0", {-1, 0}},
        {"1\r\n5", {-1, 0}},
        {count_and_values(-4, "1 2"), {-1, 0}},
        {"", {-1, 0}},
        {count_and_values(2, "1 5"), {0, 2}},
        {count_and_values(3, "1 2 3"), {0, 2}},  // the third value is never read
        {count_and_values(4, "5 5 5 5"), {0, 2}},
        {count_and_values(4, "1 2 3 4"), {0, 3}},
        {count_and_values(5, "1 2 3 4 5"), {0, 3}},
        {count_and_values(6, "1 5 3 6 9 2"), {1, 6}},
        {count_and_values(6, "3 1 2 1 3 2"), {1, 5}},
        {count_and_values(6, "3 2 1 6 5 4"), {0, 4}},  // halves falling strictly from their first slot
        {count_and_values(8, "1 2 3 4 5 6 7 8"), {0, 5}},
        {count_and_values(1001, rising(1, 1001)), {0, 501}},  // the last value is ignored
    }, false);
}

TEST(TavoliJ, WholeHalves)
{
    expect_edition("tavoli_j", {
        {"0", {0, 0}},
        {"1\r\n5", {0, 0}},
        {count_and_values(-4, "1 2"), {0, 0}},
        {"-30053", {0, 0}},
        {"", {0, 0}},
        {count_and_values(2, "1 5"), {0, 2}},
        {count_and_values(3, "1 2 3"), {0, 3}},  // the second half is (2 3)
        {count_and_values(4, "5 5 5 5"), {0, 2}},
        {count_and_values(4, "1 2 3 4"), {0, 3}},
        {count_and_values(5, "1 2 3 4 5"), {0, 4}},
        {count_and_values(6, "1 5 3 6 9 2"), {1, 6}},
        {count_and_values(6, "3 1 2 1 3 2"), {1, 5}},
        {count_and_values(8, "1 2 3 4 5 6 7 8"), {0, 5}},
        {count_and_values(1019, rising(1, 1019)), {0, 511}},
        // Odd counts turn whole: after two turns the second half (4 9 1 2) is (1 2 4 9),
        // whose rising run into the end seam counts all four, the value from position 4 included.
        {count_and_values(7, "1 1 1 4 9 1 2"), {2, 5}},
    }, true);
}

// The stream form (tavoli_a, tavoli_b) and "%d" (tavoli_j) read these apart.
// With the values (v, x, 1, 2) both tavoli_b and tavoli_j score 4 when x < v
// and 3 otherwise; tavoli_a writes 1, 4 when x < v and 1, 3 otherwise.
TEST(TavoliEditions, ReaderDifferences)
{
    expect_edition("tavoli_a", {{count_and_values(4, "9 010 1 2"), {1, 4}},              // 8 in the stream form
                                {count_and_values(4, "20 0x10 1 2"), {1, 4}},            // 16
                                {count_and_values(4, "0 40000 1 2"), {1, 4}},            // -25536 for every edition
                                {count_and_values(4, "-100 99999999999 1 2"), {1, 4}}},  // -6145
                   false);
    expect_edition("tavoli_b", {{count_and_values(4, "9 010 1 2"), {0, 4}},
                                {count_and_values(4, "20 0x10 1 2"), {0, 4}},
                                {count_and_values(4, "0 40000 1 2"), {0, 4}},
                                {count_and_values(4, "-100 99999999999 1 2"), {0, 4}}},
                   false);
    expect_edition("tavoli_j", {{count_and_values(4, "9 010 1 2"), {0, 3}},              // 10
                                {count_and_values(4, "20 0x10 1 2"), {0, 3}},            // 0, and every later value 0
                                {count_and_values(4, "0 40000 1 2"), {0, 4}},
                                {count_and_values(4, "-100 99999999999 1 2"), {0, 3}}},  // 2147483647, low 16 bits -1
                   true);
}

TEST(TavoliK, OwnReading)
{
    expect_edition("tavoli_k", {
        {"6\r\n1 5 3 6 9 2\r\n", {1, 7}},
        {"6\r\n3 2 6 5 8 4\r\n", {1, 5}},
        {"6\r\n3 1 2 1 3 2\r\n", {1, 6}},
        {"6\r\n4 5 6 1 2 3\r\n", {0, 5}},
        {"10\r\n5 1 2 3 4 9 8 7 6 10\r\n", {1, 11}},
        {"2\r\n5 1\r\n", {0, 3}},
        {"2\r\n-5 1\r\n", {0, 3}},
        {"3\r\n1 3 2\r\n", {0, 4}},
        {"4\r\n5 5 5 5\r\n", {0, 2}},
        {"4\r\n1 2\r\n3 4\r\n", {0, 4}},
        {"4 1 2 3 4\r\n9 8 7 6\r\n", {1, 4}},  // the rest of the first line is skipped
        {"0\r\n", {0, 0}},
        {"1\r\n5\r\n", {0, 0}},
        {"-3\r\n1 2 3\r\n", {0, 0}},
        {"", {0, 0}},
        {"4\r\n1 2\r\n", {0, 4}},              // the missing values are 0
        {"4\n1 2 3 4\n", {0, 2}},              // no CR: the line read takes the rest of the file
        {"4\r1 2 3 4", {0, 4}},                // a lone CR ends the first line too
        {"2\r\n-$5 +$1\r\n", {0, 3}},          // "$" hexadecimal
        {"2\r\n$a $A\r\n", {0, 3}},
        {"2\r\n-010 -9\r\n", {0, 3}},          // 010 is decimal here
        {"2\r\n-$80000000 1\r\n", {0, 3}},     // -2147483648 keeps its low 16 bits, 0
        {"2\r\n-2147483648 40000\r\n", {0, 2}},  // 0 and -25536
        {"2\r\n5 1\x1A x", {0, 3}},            // nothing after 0x1A is read
        {std::string("2\r\n5\0\0001", 8), {0, 3}},  // a NUL is a blank
        {"1001\r\n" + rising(1, 1001), {0, 503}},
    }, true);
}

// Each failure names its own location in the report.
TEST(TavoliK, RunTimeErrors)
{
    const std::vector<std::pair<std::string, std::string>> table = {
        {"x\r\n", "Runtime error 106 at 0000:0036.\r\n"},
        {"6x 1 2\r\n", "Runtime error 106 at 0000:0036.\r\n"},
        {"6\r\n1 5 x 6 9 2\r\n", "Runtime error 106 at 0000:0058.\r\n"},
        {"2\r\n0x1 2\r\n", "Runtime error 106 at 0000:0058.\r\n"},
        {"2\r\n$FFFFFFFF 1\r\n", "Runtime error 106 at 0000:0058.\r\n"},
        {"2\r\n2147483648 1\r\n", "Runtime error 106 at 0000:0058.\r\n"},
        {"2\r\n- 1\r\n", "Runtime error 106 at 0000:0058.\r\n"},
        {"2\r\n$ 1\r\n", "Runtime error 106 at 0000:0058.\r\n"},
        {"2\r\n5- 1\r\n", "Runtime error 106 at 0000:0058.\r\n"},
        {"1002\r\n" + rising(1, 1002), "Runtime error 201 at 0000:0041.\r\n"},
    };
    for (const auto& [input, report] : table) {
        SCOPED_TRACE(testing::PrintToString(input));
        const textio::ProgramOutput output = output_of(catalog::program("tavoli_k"), input);
        EXPECT_EQ(output.standard_output, report);
        EXPECT_EQ(output.status, std::stoi(report.substr(14, 3)));
        EXPECT_EQ(output.file, "");
    }
}

// Every edition refuses a count above its largest before it reads a value.
class TavoliEdition : public testing::TestWithParam<catalog::Program> {};

TEST_P(TavoliEdition, RefusesACountAboveItsLargest)
{
    const catalog::Program& program = GetParam();
    const int above = program.largest + 1;
    const textio::ProgramOutput output = output_of(program, count_and_values(above, rising(1, above)));
    EXPECT_EQ(output.file, "");
    if (program.reader == catalog::Reader::token) {
        EXPECT_EQ(output.standard_output, "Runtime error 201 at 0000:0041.\r\n");
        EXPECT_EQ(output.status, 201);
    } else {
        EXPECT_EQ(output.standard_error, std::string(program.name) + ": cannot take " + std::to_string(above) +
                                             " values: at most " + std::to_string(program.largest) + " fit\n");
        EXPECT_EQ(output.status, 1);
    }
    // The largest count itself is taken.
    EXPECT_EQ(output_of(program, count_and_values(program.largest, rising(1, program.largest))).status, 0);
}

// The answer does not depend on where the chunks of the input end.
TEST_P(TavoliEdition, ChunkBoundariesChangeNothing)
{
    for (const std::string& input : {count_and_values(6, "1 5 3 6 9 2"), std::string("4 1 2\r\n\r\n-$5 7\r\r\n8"),
                                     std::string("6\r1\r\n5\r3 x 9"), count_and_values(20, rising(40, 59))}) {
        SCOPED_TRACE(testing::PrintToString(input));
        const textio::ProgramOutput whole = output_of(GetParam(), input);
        for (const std::size_t chunk : {1u, 2u, 3u, 7u}) {
            const textio::ProgramOutput chunked = output_of(GetParam(), input, chunk);
            EXPECT_EQ(chunked.file, whole.file);
            EXPECT_EQ(chunked.standard_output, whole.standard_output);
            EXPECT_EQ(chunked.status, whole.status);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tavoli, TavoliEdition, testing::ValuesIn(programs_of(catalog::Task::tavoli)), ProgramName());

}  // namespace
