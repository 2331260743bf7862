// A read of the input that fails is no end of the input: every program's
// outcome when the read after some bytes fails, in-process, through the same
// choice program_main makes. Whether a program meets the failure at all
// depends on whether it still needs a byte when the bytes run out.
#include "answers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace textio {
// A program's output shows its parts in test messages.
inline void PrintTo(const ProgramOutput& output, std::ostream* out)
{
    *out << "{file " << testing::PrintToString(output.file) << ", stdout " << testing::PrintToString(output.standard_output)
         << ", stderr " << testing::PrintToString(output.standard_error) << ", status " << output.status << "}";
}
}  // namespace textio

namespace {

using catalog::Program;

const std::vector<std::size_t> chunk_sizes = {1, 2, 3, 65536};

// Bytes before the failing read, and whether the program meets the failure;
// when it does not, it gives what it gives for the same bytes with no failure.
struct Case {
    std::string bytes;
    bool failure_met;
};

std::vector<Case> cases_of(const Program& program)
{
    if (program.task == catalog::Task::vak)
        return {{"", true}, {"3 4", true}, {"3 4 5", true}, {"3 4 5\r\n", false}, {"3 4 5 ", false}, {"3 x", false}};
    const bool odd_count_reads_one_value_less = program.name == "tavoli_b";
    return {
        {"", true},
        {"2", true},
        {"2\r\n", true},
        {"2\r\n5 1", true},
        {"2\r\n5 1\r\n", false},
        {"3\r\n5 1 ", !odd_count_reads_one_value_less},  // tavoli_b never reads the last of an odd count
        {"2\r\nx", false},                                 // a number that cannot be read ends the reading
        {"9999 ", false},                                  // refused before any value is read
        {"9999", true},                                    // the count's end is not yet seen
    };
}

class EveryProgramButTavoliK : public testing::TestWithParam<Program> {};

TEST_P(EveryProgramButTavoliK, ReportsAReadFailureItMeets)
{
    const Program& program = GetParam();
    const textio::ProgramOutput failure = {
        .standard_error = std::string(program.name) + ": cannot read " + std::string(catalog::input_name(program.task)) +
                          ": Input/output error\n",
        .status = 1};
    for (const Case& c : cases_of(program)) {
        for (const std::size_t chunk : chunk_sizes) {
            SCOPED_TRACE(testing::PrintToString(c.bytes) + " in chunks of " + std::to_string(chunk));
            const textio::ProgramOutput expected = c.failure_met ? failure : output_of(program, c.bytes);
            EXPECT_EQ(output_when_reading_fails(program, c.bytes, chunk), expected);
        }
    }
}

std::vector<Program> every_program_but_tavoli_k()
{
    std::vector<Program> rows;
    for (const Program& row : catalog::programs)
        if (row.reader != catalog::Reader::token) rows.push_back(row);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Programs, EveryProgramButTavoliK, testing::ValuesIn(every_program_but_tavoli_k()), ProgramName());

// tavoli_k stops with run-time error 100 at the read that met the failure:
// the count's line read (the count, the rest of its line and its CR LF), or a
// value's read. A failure met while a number is read is reported before the
// number is judged.
TEST(TavoliK, ReadFailureIsRunTimeError100WhereItIsMet)
{
    const std::string at_count = "Runtime error 100 at 0000:0036.\r\n";
    const std::string at_value = "Runtime error 100 at 0000:0058.\r\n";
    const std::vector<std::pair<std::string, std::optional<std::string>>> table = {
        {"", at_count},
        {"2", at_count},
        {"2\r", at_count},           // an LF after the CR would belong to the line
        {"2 7 7", at_count},         // the rest of the line is read up to its CR
        {"-", at_count},             // the sign's digits are not yet seen: no 106
        {"x", at_count},             // malformed, but its line read goes on to the failure
        {"9999", at_count},          // the count's end is not yet seen, so it is not checked against 1001
        {"2\r\n", at_value},
        {"2\r\n5 1", at_value},
        {"2\r\n5 -", at_value},
        {"2\r\n5 1\r\n", std::nullopt},
        {"2\r\nx", std::nullopt},    // 106 at the value: an x is judged at once, with no more read
        {"1002\r\n", std::nullopt},  // 201: checked before any value is read
    };
    const Program tavoli_k = catalog::program("tavoli_k");
    for (const auto& [bytes, report] : table) {
        for (const std::size_t chunk : chunk_sizes) {
            SCOPED_TRACE(testing::PrintToString(bytes) + " in chunks of " + std::to_string(chunk));
            const textio::ProgramOutput expected =
                report ? textio::ProgramOutput{.standard_output = *report, .status = 100} : output_of(tavoli_k, bytes);
            EXPECT_EQ(output_when_reading_fails(tavoli_k, bytes, chunk), expected);
        }
    }
}

}  // namespace
