#include "bytes.hpp"
#include "diff.hpp"
#include "failure.hpp"

#include <gtest/gtest.h>

#include <random>

namespace editions {
namespace {

TEST(VisibleBytes, ShowsLineEndsAndEscapesTheRest)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"10\r\n", "10␍␊"},
        {"a\tb", "a␉b"},
        {std::string("\x00\x1a\x7f\xff", 4), "\\x00\\x1A\\x7F\\xFF"},
        {"back\\slash", "back\\\\slash"},
        {"", ""},
    };
    for (const auto& [bytes, shown] : cases) EXPECT_EQ(visible_bytes(bytes), shown);
    EXPECT_EQ(visible_bytes("abcdef", 3), "abc… (6 bytes)");
}

TEST(ByteString, EveryByteComesBackAndAsciiReadsAsItself)
{
    EXPECT_EQ(to_byte_string("1\r\n7"), "1\r\n7");
    EXPECT_EQ(to_byte_string("\xe9"), "\xc3\xa9");  // the byte 0xE9 is the character U+00E9
    std::mt19937 random(13);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(random() % 64, '\0');
        for (auto& byte : bytes) byte = static_cast<char>(random() % 256);
        EXPECT_EQ(from_byte_string(to_byte_string(bytes)), bytes);
    }
    EXPECT_THROW(from_byte_string("\xe2\x90\x8d"), Failure);  // U+240D stands for no byte
    EXPECT_THROW(from_byte_string("\xc3"), Failure);
}

TEST(FirstDifference, GivesOffsetLineAndColumn)
{
    struct Case {
        std::string a, b;
        std::optional<std::size_t> offset;
        std::size_t line, column;
    };
    const std::vector<Case> cases = {
        {"1\r\n7\r\n", "1\r\n7\r\n", std::nullopt, 0, 0},
        {"1\r\n7\r\n", "1\r\n8\r\n", 3, 2, 1},
        {"1\r\n7\r\n", "1\r\n7\r\n1\r\n", 6, 3, 1},  // one ends early
        {"991\r\n", "992\r\n", 2, 1, 3},
        {"", "x", 0, 1, 1},
    };
    for (const auto& c : cases) {
        const auto found = first_difference(c.a, c.b);
        ASSERT_EQ(found.has_value(), c.offset.has_value()) << c.a;
        if (!found) continue;
        EXPECT_EQ(found->offset, *c.offset) << c.a;
        EXPECT_EQ(found->line, c.line) << c.a;
        EXPECT_EQ(found->column, c.column) << c.a;
    }
}

TEST(HexView, ShowsTheLineOfTheDifferenceWithAMark)
{
    EXPECT_EQ(hex_view("5\r\n1\r\n991\r\n", 8),
              "    00000006  39 39 31 0d 0a  991␍␊\n"
              "                    ^^\n");
    // Past the end of the shorter one.
    EXPECT_EQ(hex_view("1\r\n", 3), "    00000003\n              ^^ (ends here)\n");
}

}  // namespace
}  // namespace editions
