/*
 * Runs the programs vak and vak_lut as separate processes and checks the bytes they leave in
 * vak.out. Tables pair an input number with its expected line, and expect_vak writes the input,
 * runs the program and compares the result. The answer tests vary one of the three numbers and
 * hold the others at 1, whose lines are known to be 5, 1 and 9. Other tests cover how the input is
 * read and how a failed write is reported, and the last one compares the two programs with each
 * other.
 */
#include "run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string lines(const std::vector<std::string>& each) { return harness::dos_lines(each); }

// One input and the exact bytes expected in vak.out. An engaged but empty input stands for an
// existing file of no bytes, a different case from no file.
struct VakRun {
    std::optional<std::string> input;  // no "vak.in" at all when empty
    std::string output;
};

// A normal run must exit with 0 and print nothing, whatever the input was. The checks are EXPECT,
// so one failing row does not stop the rest of its table.
void expect_vak(const std::string& program, const VakRun& c)
{
    // A failure inside this helper reports the same source line for all rows, so the trace names
    // the row. PrintToString escapes bytes such as CR and 0x1A that would otherwise not show.
    SCOPED_TRACE(program + " on " + (c.input ? testing::PrintToString(*c.input) : "no vak.in"));
    const auto run = harness::run_with_input(program, "vak.in", c.input, "vak.out");
    EXPECT_EQ(run.outcome.exit_status, 0);
    EXPECT_EQ(run.outcome.standard_output, "");
    EXPECT_EQ(run.outcome.standard_error, "");
    // The output is optional here too: if vak.out was not written, it compares unequal to the
    // expected string and the row fails.
    EXPECT_EQ(run.output, c.output);
}

// A 1, `zeros` zeros and a 1: the first palindrome of its length.
std::string one_zeros_one(std::size_t zeros)
{
    std::string digits(zeros + 2, '0');
    digits.front() = digits.back() = '1';
    return digits;
}

TEST(Vak, FirstAnswer)
{
    const std::vector<std::pair<std::string, std::string>> table = {
        {"-3", "0"},     {"0", "0"},      {"1", "5"},       {"2", "10"},       {"3", "10"},
        {"10", "30"},    {"11", "35"},    {"100", "180"},   {"1000", "1080"},  {"1234", "1440"},
        {"-2147483648", "0"}, {"2147483646", "100776960"}, {"2147483647", "100776960"},
    };
    for (const auto& [k, line] : table) expect_vak("vak", {k + " 1 1", lines({line, "1", "9"})});
}

TEST(Vak, SecondAnswerWithinTenDigits)
{
    // Lengths 2m-1 and 2m have 3 * 4^(m-1) palindromes each: three of one digit, three of two,
    // twelve of three. Up to nine digits that makes 1278, so 1279 is the first of ten digits, and
    // the 768 of ten digits end at 2046.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"1", "1"},       {"2", "3"},         {"3", "8"},     {"4", "11"},   {"6", "88"},
        {"7", "101"},     {"9", "131"},       {"11", "303"},  {"18", "888"}, {"19", "1001"},
        {"30", "8888"},   {"31", "10001"},    {"1279", "1000000001"},        {"2045", "8888338888"},
        {"2046", "8888888888"},               {"0", "0"},     {"-7", "-7"},  {"-2147483648", "-2147483648"},
    };
    for (const auto& [p, line] : table) expect_vak("vak", {"1 " + p + " 1", lines({"5", line, "9"})});
}

// The palindromes of the digits 0, 1, 3 and 8 with up to `longest` digits, in
// numeric order, built independently: every first half, mirrored, sorted.
std::vector<std::string> palindromes_up_to(int longest)
{
    std::vector<std::string> all;
    const std::string digits = "0138";
    for (int length = 1; length <= longest; ++length) {
        // The first half includes the middle digit of an odd length: 5 digits need a half of 3,
        // and so do 6.
        const int half = (length + 1) / 2;
        // A leading 0 would shorten the number, so the first digit comes from 1, 3 and 8, and 0
        // joins from the second digit on.
        std::vector<std::string> halves = {"1", "3", "8"};
        for (int i = 1; i < half; ++i) {
            std::vector<std::string> longer;
            for (const auto& h : halves)
                for (char d : digits) longer.push_back(h + d);
            halves = longer;
        }
        for (const auto& h : halves) {
            // An odd length skips the last digit of the half, so that the middle is not doubled:
            // half 10 gives 101 for length 3 and 1001 for length 4.
            std::string tail(h.rbegin() + (length % 2), h.rend());
            all.push_back(h + tail);
        }
    }
    // With no leading zeros, the longer string is the larger number, and text order is numeric
    // order within one length. Comparing text alone would put 101 before 3.
    std::stable_sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return all;
}

TEST(Vak, SecondAnswerBeyondTenDigits)
{
    const auto expected = palindromes_up_to(16);
    // 2047 is the first ordinal of 11 digits and 131070 the last of 16, which is also the last
    // entry of the list. Ordinals start at 1, so the palindrome of p is at index p - 1.
    for (std::size_t p : {2047u, 2048u, 3000u, 65535u, 100000u, 131070u}) {
        ASSERT_LT(p - 1, expected.size());
        expect_vak("vak", {"1 " + std::to_string(p) + " 1", lines({"5", expected[p - 1], "9"})});
    }
    // The last ordinal of 30 digits, and the first of 31.
    expect_vak("vak", {"1 2147483646 1", lines({"5", std::string(30, '8'), "9"})});
    // A palindrome of 31 digits does not fit in a 64-bit integer, although its ordinal is the
    // largest signed 32-bit value.
    expect_vak("vak", {"1 2147483647 1", lines({"5", one_zeros_one(29), "9"})});
}

TEST(Vak, ThirdAnswer)
{
    // In these rows a power of ten gives one 9 for each of its digits, and other positive numbers
    // give a line one digit longer than themselves. That is why 999999999 and 1000000000 both give
    // ten nines.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"1", "9"},           {"2", "91"},           {"4", "93"},        {"6", "93"},       {"7", "99"},
        {"9", "99"},          {"10", "99"},          {"11", "901"},      {"16", "931"},     {"60", "993"},
        {"91", "998"},        {"96", "999"},         {"100", "999"},     {"101", "9001"},   {"1005", "93001"},
        {"1234", "99911"},    {"29", "991"},         {"999999999", "9999999999"},
        {"1000000000", "9999999999"},                {"1000000001", "90000000001"},
        {"2147483647", "99999999991"},
        // No digit to rewrite: one 9 for each digit of the magnitude.
        {"0", ""},            {"-5", "9"},           {"-123", "999"},    {"-2147483648", "9999999999"},
    };
    for (const auto& [n, line] : table) expect_vak("vak", {"1 1 " + n, lines({"5", "1", line})});
}

TEST(Vak, FileFrame)
{
    const std::string answer = lines({"10", "11", "93"});
    // Six digits and three CR LF pairs make 12 bytes, which confirms that the last line is
    // terminated as well.
    ASSERT_EQ(answer.size(), 12u);
    // In the row 08 4 5 the octal reading stops before the 8, so 8 becomes the ordinal, whose
    // palindrome is 111, and the final 5 is left over. A missing vak.in gives the same answer as
    // an empty one, with exit status 0.
    const std::vector<VakRun> table = {
        {"3 4 5", answer},
        {"3\r\n4\r\n5\r\n", answer},
        {"\t3\n\n4 \r\n 5", answer},
        {"3 4", lines({"10", "11", ""})},          // the missing third number is 0
        {"3 4\x1A 5", lines({"10", "11", ""})},    // nothing after 0x1A is read
        {"3 4 5\x1A garbage", answer},
        {"010 4 5", lines({"20", "11", "93"})},    // 010 is octal 8
        {"08 4 5", lines({"0", "111", "93"})},     // 0, then 8 and 4 are the next numbers
        {"0x1F 4 5", lines({"65", "11", "93"})},
        {"3 x 5", lines({"10", "0", ""})},         // a number that cannot be read is 0, and so is every later one
        {"", lines({"0", "0", ""})},
        {std::nullopt, lines({"0", "0", ""})},
    };
    for (const auto& c : table) expect_vak("vak", c);
}

// The old file is far longer than the 12 bytes of the answer, so a program that overwrote it
// without truncating would leave a tail of x.
TEST(Vak, LongerOldOutputIsReplaced)
{
    harness::Sandbox sandbox;
    sandbox.write("vak.in", "3 4 5");
    sandbox.write("vak.out", std::string(1000, 'x'));
    const auto outcome = sandbox.run("vak");
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(sandbox.read("vak.out"), lines({"10", "11", "93"}));
}

TEST(Vak, UnwritableOutputIsReported)
{
    {
        harness::Sandbox sandbox;
        sandbox.write("vak.in", "3 4 5");
        // A directory in the place of vak.out cannot be opened for writing, even by a user whom
        // permission bits would not stop.
        std::filesystem::create_directory(sandbox.path("vak.out"));
        const auto outcome = sandbox.run("vak");
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.standard_output, "");
        // rfind with position 0 tests for a prefix. The text after it comes from the system and is
        // left open.
        EXPECT_EQ(outcome.standard_error.rfind("vak: cannot write vak.out: ", 0), 0u) << outcome.standard_error;
        EXPECT_EQ(outcome.standard_error.back(), '\n');
    }
    // Opening /dev/full succeeds and the error comes when bytes are written out, so this reaches a
    // later failure than the directory does. The device does not exist on every platform, hence
    // the condition.
    if (std::filesystem::exists("/dev/full")) {
        harness::Sandbox sandbox;
        sandbox.write("vak.in", "3 4 5");
        std::filesystem::create_symlink("/dev/full", sandbox.path("vak.out"));
        const auto outcome = sandbox.run("vak");
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.standard_error, "vak: cannot write vak.out: No space left on device\n");
    }
}

}  // namespace

namespace {

TEST(VakLut, FirstAnswer)
{
    const std::vector<std::pair<std::string, std::string>> table = {
        {"-3", "0"},    {"0", "0"},       {"1", "5"},       {"2", "10"},  {"9", "25"},
        {"10", "30"},   {"25", "60"},     {"100", "180"},   {"1000", "1080"},
        {"1234", "1440"}, {"2147483646", "100776960"},      {"2147483647", "100776960"},
    };
    for (const auto& [N, line] : table) expect_vak("vak_lut", {N + " 1 1", lines({line, "1", "9"})});
}

TEST(VakLut, SecondAnswer)
{
    // 1310718 is the last ordinal of 19 digits: 524286 palindromes have up to 18 digits and 786432
    // have 19.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"1", "1"},          {"2", "3"},           {"3", "8"},       {"4", "11"},     {"5", "33"},
        {"6", "88"},         {"7", "101"},         {"18", "888"},    {"19", "1001"},  {"30", "8888"},
        {"31", "10001"},     {"78", "88888"},      {"79", "100001"}, {"100", "311113"},
        {"1000", "383313383"},                     {"1310718", std::string(19, '8')},
        {"0", "0"},
        // Beyond 19 digits the palindrome is written whole.
        {"1310719", one_zeros_one(18)},
        {"2147483647", one_zeros_one(29)},
        // A negative ordinal is written as it is.
        {"-1", "-1"},        {"-7", "-7"},         {"-2147483648", "-2147483648"},
    };
    for (const auto& [P, line] : table) expect_vak("vak_lut", {"1 " + P + " 1", lines({"5", line, "9"})});
}

TEST(VakLut, ThirdAnswer)
{
    // Single digits from 2 on fall into bands: 2 and 3 give 91, 4 to 6 give 93, 7 to 9 give 99. In
    // longer numbers the last digit can matter too, as 20 gives 991 but 29 gives 992.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"0", ""},            {"1", "9"},            {"10", "99"},          {"1000", "9999"},
        {"1000000000", "9999999999"},                {"2", "91"},           {"3", "91"},
        {"4", "93"},          {"5", "93"},           {"6", "93"},           {"7", "99"},
        {"8", "99"},          {"9", "99"},           {"11", "901"},         {"12", "911"},
        {"19", "991"},        {"101", "9001"},       {"109", "9901"},       {"119", "9911"},
        {"1090", "99901"},    {"1999", "99991"},     {"29", "992"},         {"39", "993"},
        {"49", "994"},        {"69", "999"},         {"79", "997"},         {"89", "998"},
        {"199", "9991"},      {"20", "991"},         {"65", "993"},         {"95", "999"},
        {"96", "999"},        {"1234", "99911"},     {"6666", "99993"},     {"105", "9301"},
        {"100000005", "9300000001"},                 {"2147483647", "99999999991"},
        {"-5", "9"},          {"-123", "999"},       {"-2147483648", "9999999999"},
    };
    for (const auto& [K, line] : table) expect_vak("vak_lut", {"1 1 " + K, lines({"5", "1", line})});
}

TEST(VakLut, FileFrameAndFormattedReading)
{
    // Oversized numbers show two treatments. 2147483648 and 4294967295 act as negative numbers,
    // while 4294967296 and 4294967297 give what 2147483647 gives, and -4294967297 gives what
    // -2147483648 gives.
    const std::vector<VakRun> table = {
        {"3 4 5", lines({"10", "11", "93"})},
        {"3\r\n4\r\n5\r\n", lines({"10", "11", "93"})},
        {"010 4 5", lines({"30", "11", "93"})},                 // decimal whatever the first digits
        {"08 4 5", lines({"20", "11", "93"})},
        {"0x1F 4 5", lines({"0", "0", ""})},                    // 0, and the reading ends at the x
        {"4294967297 2147483648 -4294967297", lines({"100776960", "-2147483648", "9999999999"})},
        {"4294967295 4294967296 5", lines({"0", one_zeros_one(29), "93"})},
        {"3 4\x1A 5", lines({"10", "11", ""})},
        {"3 - 5", lines({"10", "0", ""})},
        {"", lines({"0", "0", ""})},
        {std::nullopt, lines({"0", "0", ""})},
    };
    for (const auto& c : table) expect_vak("vak_lut", c);
}

TEST(VakLut, UnwritableOutputIsReported)
{
    harness::Sandbox sandbox;
    sandbox.write("vak.in", "3 4 5");
    std::filesystem::create_directory(sandbox.path("vak.out"));
    const auto outcome = sandbox.run("vak_lut");
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.standard_error.rfind("vak_lut: cannot write vak.out: ", 0), 0u) << outcome.standard_error;
}

// Returns the lines without their CR LF. Empty lines are kept, so an answer with an empty third
// line still counts three, and text after the last CR LF is dropped.
std::vector<std::string> split_lines(const std::string& bytes)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        result.push_back(bytes.substr(start, end - start));
    return result;
}

// Numbers in plain decimal within 32 bits read alike in both programs, so their
// first two lines must agree. (The third lines follow each program's own rule:
// 29 gives 991 from vak and 992 from vak_lut.)
TEST(VakAndVakLut, SameFirstTwoLines)
{
    std::vector<std::int64_t> values = {0, 1, 2, 3, 9, 10, 11, 99, 100, 101, 2046, 2047, 1310718, 1310719,
                                        2147483646, 2147483647, -1, -2147483648LL};
    // The 64-bit type is needed: the last round yields 2999999999, and the step after it makes ten
    // 10000000000.
    for (std::int64_t ten = 10; ten <= 1000000000; ten *= 10)
        for (std::int64_t near : {ten - 1, ten, ten + 1, 2 * ten, 3 * ten - 1}) values.push_back(near);
    // The fixed seed gives the same values on each run, so a failure can be repeated. The unsigned
    // product wraps modulo 2^64, and the high bits are taken because the low bits of such a
    // generator repeat quickly.
    std::uint64_t state = 12345;
    const auto next_random = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::int64_t>(state >> 33);  // 0 to 2147483647
    };
    while (values.size() < 300) {
        const auto r = next_random();
        // The size grows with each push, so the kinds rotate: the full range, 0 to 99999, and 0
        // down to -999.
        values.push_back(values.size() % 3 == 0 ? r : values.size() % 3 == 1 ? r % 100000 : -(r % 1000));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The list has 300 values and 7 shares no factor with 300, so each entry serves once as
        // the first number and once as the second. A size divisible by 7 would break that.
        const std::string input = std::to_string(values[i]) + " " + std::to_string(values[(i * 7 + 3) % values.size()]) + " 5";
        SCOPED_TRACE(input);
        const auto vak_run = harness::run_with_input("vak", "vak.in", input, "vak.out");
        const auto lut_run = harness::run_with_input("vak_lut", "vak.in", input, "vak.out");
        // These assertions come before the dereferences and the indexing below, which would be
        // undefined on a missing output or too few lines.
        ASSERT_TRUE(vak_run.output && lut_run.output);
        const auto vak_lines = split_lines(*vak_run.output);
        const auto lut_lines = split_lines(*lut_run.output);
        ASSERT_EQ(vak_lines.size(), 3u);
        ASSERT_EQ(lut_lines.size(), 3u);
        EXPECT_EQ(vak_lines[0], lut_lines[0]);
        EXPECT_EQ(vak_lines[1], lut_lines[1]);
    }
}

}  // namespace
