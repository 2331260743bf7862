// The answers of vak and vak_lut, computed in-process: each line from its
// number, and the whole answer from the input text.
#include "answers.hpp"
#include "vak.hpp"
#include "vak_lut.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string line(const std::string& text) { return text + "\r\n"; }

// A 1, `zeros` zeros and a 1: the first palindrome of its length.
std::string one_zeros_one(std::size_t zeros)
{
    std::string digits(zeros + 2, '0');
    digits.front() = digits.back() = '1';
    return digits;
}

// The palindromes of the digits 0, 1, 3 and 8 with up to `longest` digits, in
// numeric order, built independently: every first half, mirrored, sorted.
std::vector<std::string> palindromes_up_to(int longest)
{
    std::vector<std::string> all;
    for (int length = 1; length <= longest; ++length) {
        std::vector<std::string> halves = {"1", "3", "8"};
        for (int i = 1; i < (length + 1) / 2; ++i) {
            std::vector<std::string> longer;
            for (const auto& half : halves)
                for (char d : std::string("0138")) longer.push_back(half + d);
            halves = longer;
        }
        for (const auto& half : halves) all.push_back(half + std::string(half.rbegin() + (length % 2), half.rend()));
    }
    std::stable_sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return all;
}

using Table = std::vector<std::pair<std::int64_t, std::string>>;

TEST(VakAnswers, FirstLineOfBoth)
{
    const Table table = {
        {-3, "0"},    {0, "0"},       {1, "5"},       {2, "10"},      {3, "10"},     {9, "25"},
        {10, "30"},   {11, "35"},     {25, "60"},     {100, "180"},   {1000, "1080"}, {1234, "1440"},
        {INT32_MIN, "0"},             {2147483646, "100776960"},      {2147483647, "100776960"},
    };
    for (const auto& [k, expected] : table) {
        SCOPED_TRACE(k);
        EXPECT_EQ(vak::first_line(static_cast<std::int32_t>(k)), line(expected));
        EXPECT_EQ(vak_lut::first_line(static_cast<std::int32_t>(k)), line(expected));
    }
}

TEST(VakAnswers, SecondLineOfBoth)
{
    const Table table = {
        {1, "1"},        {2, "3"},          {3, "8"},        {4, "11"},      {5, "33"},      {6, "88"},
        {7, "101"},      {9, "131"},        {11, "303"},     {18, "888"},    {19, "1001"},   {30, "8888"},
        {31, "10001"},   {78, "88888"},     {79, "100001"},  {100, "311113"}, {1000, "383313383"},
        {1279, "1000000001"},               {2045, "8888338888"},            {2046, "8888888888"},
        {1310718, std::string(19, '8')},    {1310719, one_zeros_one(18)},
        // The last ordinal of 30 digits, and the first of 31.
        {2147483646, std::string(30, '8')}, {2147483647, one_zeros_one(29)},
        // No palindrome has an ordinal of 0 or less: the line is the ordinal.
        {0, "0"},        {-1, "-1"},        {-7, "-7"},      {INT32_MIN, "-2147483648"},
    };
    for (const auto& [p, expected] : table) {
        SCOPED_TRACE(p);
        EXPECT_EQ(vak::second_line(p), line(expected));
        EXPECT_EQ(vak_lut::second_line(p), line(expected));
    }
    const auto palindromes = palindromes_up_to(16);
    for (std::size_t p = 1; p <= palindromes.size(); p += p < 3000 ? 1 : 997) {
        SCOPED_TRACE(p);
        ASSERT_EQ(vak::second_line(static_cast<std::int64_t>(p)), line(palindromes[p - 1]));
        ASSERT_EQ(vak_lut::second_line(static_cast<std::int64_t>(p)), line(palindromes[p - 1]));
    }
}

TEST(VakAnswers, ThirdLineOfVak)
{
    const Table table = {
        {1, "9"},           {2, "91"},          {4, "93"},        {6, "93"},       {7, "99"},
        {9, "99"},          {10, "99"},         {11, "901"},      {16, "931"},     {60, "993"},
        {91, "998"},        {96, "999"},        {100, "999"},     {101, "9001"},   {1005, "93001"},
        {1234, "99911"},    {29, "991"},        {999999999, "9999999999"},
        {1000000000, "9999999999"},             {1000000001, "90000000001"},
        {2147483647, "99999999991"},
        // No digit to rewrite: one 9 for each digit of the magnitude.
        {0, ""},            {-5, "9"},          {-123, "999"},    {INT32_MIN, "9999999999"},
    };
    for (const auto& [n, expected] : table) EXPECT_EQ(vak::third_line(static_cast<std::int32_t>(n)), line(expected)) << n;
}

TEST(VakAnswers, ThirdLineOfVakLut)
{
    const Table table = {
        {0, ""},             {1, "9"},            {10, "99"},         {1000, "9999"},
        {1000000000, "9999999999"},               {2, "91"},          {3, "91"},
        {4, "93"},           {5, "93"},           {6, "93"},          {7, "99"},
        {8, "99"},           {9, "99"},           {11, "901"},        {12, "911"},
        {19, "991"},         {101, "9001"},       {109, "9901"},      {119, "9911"},
        {1090, "99901"},     {1999, "99991"},     {29, "992"},        {39, "993"},
        {49, "994"},         {69, "999"},         {79, "997"},        {89, "998"},
        {199, "9991"},       {20, "991"},         {65, "993"},        {95, "999"},
        {96, "999"},         {1234, "99911"},     {6666, "99993"},    {105, "9301"},
        {100000005, "9300000001"},                {2147483647, "99999999991"},
        {-5, "9"},           {-123, "999"},       {INT32_MIN, "9999999999"},
    };
    for (const auto& [K, expected] : table) EXPECT_EQ(vak_lut::third_line(static_cast<std::int32_t>(K)), line(expected)) << K;
}

// Within the shared ranges the two programs count and build palindromes alike,
// each by its own method: their first two lines agree on every value tried.
TEST(VakAnswers, BothProgramsAgreeOnTheFirstTwoLines)
{
    std::vector<std::int64_t> values = {0, 1, 2, 3, 9, 10, 11, 99, 100, 101, 2046, 2047, 1310718, 1310719,
                                        2147483646, 2147483647, -1, INT32_MIN};
    for (std::int64_t ten = 10; ten <= 1000000000; ten *= 10)
        for (std::int64_t near : {ten - 1, ten, ten + 1, 2 * ten, 3 * ten - 1}) values.push_back(near);
    std::uint64_t state = 12345;
    while (values.size() < 20000) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const auto r = static_cast<std::int64_t>(state >> 33);  // 0 to 2147483647
        values.push_back(values.size() % 3 == 0 ? r : values.size() % 3 == 1 ? r % 100000 : -(r % 1000));
    }
    for (const std::int64_t value : values) {
        SCOPED_TRACE(value);
        const auto v = static_cast<std::int32_t>(value);
        ASSERT_EQ(vak::first_line(v), vak_lut::first_line(v));
        ASSERT_EQ(vak::second_line(v), vak_lut::second_line(v));
    }
}

struct Reading {
    std::string input;
    std::string vak_answer;      // the three lines, separated by blanks ("-" for an empty line)
    std::string vak_lut_answer;
};

std::string lines_of(const std::string& words)
{
    std::string bytes;
    std::size_t start = 0;
    for (std::size_t end; start <= words.size(); start = end + 1) {
        end = std::min(words.find(' ', start), words.size());
        const std::string word = words.substr(start, end - start);
        bytes += (word == "-" ? "" : word) + "\r\n";
    }
    return bytes;
}

// The input text as each program reads it: the stream form against "%ld".
TEST(VakAnswers, ReadingTheInput)
{
    const std::vector<Reading> table = {
        {"3 4 5", "10 11 93", "10 11 93"},
        {"3\r\n4\r\n5\r\n", "10 11 93", "10 11 93"},
        {"\t3\n\n4 \r\n 5", "10 11 93", "10 11 93"},
        {"3\r4\r5", "450 0 -", "450 0 -"},                   // every CR is dropped, so 345 is one number
        {"3 4", "10 11 -", "10 11 -"},                       // the missing third number is 0
        {"3 4\x1A 5", "10 11 -", "10 11 -"},                 // nothing after 0x1A is read
        {"3 4 5\x1A garbage", "10 11 93", "10 11 93"},
        {"010 4 5", "20 11 93", "30 11 93"},                 // octal 8, or 10
        {"08 4 5", "0 111 93", "20 11 93"},                  // 0 then 8 and 4, or 8
        {"0x1F 4 5", "65 11 93", "0 0 -"},                   // 31, or 0 and the reading ends at the x
        {"3 x 5", "10 0 -", "10 0 -"},                       // every number from the unreadable one on is 0
        {"3 - 5", "10 0 -", "10 0 -"},
        {"4294967297 2147483648 -4294967297", "5 -2147483648 9", "100776960 -2147483648 9999999999"},
        {"4294967295 4294967296 5", "0 0 93", "0 " + one_zeros_one(29) + " 93"},
        {std::string("\0\0\0", 3), "0 0 -", "0 0 -"},
        {"", "0 0 -", "0 0 -"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::PrintToString(row.input));
        EXPECT_EQ(output_of(catalog::program("vak"), row.input).file, lines_of(row.vak_answer));
        EXPECT_EQ(output_of(catalog::program("vak_lut"), row.input).file, lines_of(row.vak_lut_answer));
    }
}

}  // namespace
