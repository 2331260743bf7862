#include "common/bytes.hpp"
#include "common/failure.hpp"
#include "common/line_width.hpp"
#include "report/diff.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

TEST(VisibleBytes, KeepsPrintableUtf8AndEscapesWhatATerminalWouldActOn)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"café ☕ 𝄞", "café ☕ 𝄞"},  // characters of two, three and four bytes
        {"\x1b]0;title\x07", "\\x1B]0;title\\x07"},
        {"\x1b[2J", "\\x1B[2J"},
        {"\xc2\x9b" "2J", "\\xC2\\x9B2J"},            // U+009B, a control sequence in one character
        {"\xe2\x80\xae" "txt", "\\xE2\\x80\\xAEtxt"},  // U+202E turns the text after it around
        {"a\xe2\x80\x8b" "b", "a\\xE2\\x80\\x8Bb"},    // U+200B shows as nothing
        {"\xef\xbf\xbe", "\\xEF\\xBF\\xBE"},            // U+FFFE is no character
        {"\xc0\xaf", "\\xC0\\xAF"},                     // an overlong "/"
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},            // a surrogate
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},   // above U+10FFFF
        {"\xe2\x98", "\\xE2\\x98"},                     // cut short
        {"x\xff\xfey", "x\\xFF\\xFEy"},
    };
    for (const auto& [bytes, shown] : cases) EXPECT_EQ(visible_bytes(bytes), shown);
    EXPECT_EQ(visible_bytes("é", 1), "\\xC3… (2 bytes)");  // a character the limit cuts shows as its bytes
    EXPECT_EQ(visible_name(std::string(300, 'a') + "\n"), std::string(300, 'a') + "␊");
}

TEST(VisibleMessage, EscapesWhatATerminalActsOnAndLeavesVisibleNamesAlone)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"cannot read a\x1b[2J\xff.in", "cannot read a\\x1B[2J\\xFF.in"},
        {"line\r\n", "line␍␊"},
        {"back\\slash café", "back\\slash café"},  // one backslash stays one
        {"\xe2\x80\xae" "txt", "\\xE2\\x80\\xAEtxt"},
    };
    for (const auto& [message, shown] : cases) EXPECT_EQ(visible_message(message), shown);
    // A name made visible already passes through unchanged, so a message may hold both kinds.
    for (const std::string name : {"x\xff\xfe\\y", "\x1b]0;t\x07", "a\nb"}) EXPECT_EQ(visible_message(visible_name(name)), visible_name(name));
}

// Lines of a width: phrases fill a line up to it and never past, the lines
// after the first indented; colours and UTF-8 take the columns they show in.
TEST(FittedLines, FillEachLineUpToItsWidthAndNeverBreakAPhrase)
{
    struct Case {
        std::vector<std::string> phrases;
        std::size_t width;
        std::string between;
        std::string lines;
    };
    const std::vector<Case> cases = {
        {{"one", "two", "three"}, 13, " ", "one two three"},                     // exactly the width
        {{"one", "two", "three"}, 12, " ", "one two\n  three"},
        {{"one", "two", "three"}, 3, " ", "one\n  two\n  three"},                // wider than a line: alone on one
        {{"  1  A", "h", "i", " B", "a"}, 10, " ", "  1  A h i\n  B a"},         // a phrase's own blanks go at a line's start
        {{"a.in", "b.in"}, 9, "  ", "a.in\n  b.in"},                            // the gap between counts
        {{"\x1b[1;34mA\x1b[0m", "h", "i"}, 5, " ", "\x1b[1;34mA\x1b[0m h i"},  // a colour takes no column
        {{"…", "a", "b"}, 5, " ", "… a b"},                                       // a UTF-8 character takes one
        {{}, 10, " ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(fitted_lines(c.phrases, c.width, 2, c.between), c.lines) << c.lines;
    EXPECT_EQ(fitted_words("(3 more partitions on 12 inputs: --partitions lists every one)", 40, 1),
              "(3 more partitions on 12 inputs:\n --partitions lists every one)");
}

TEST(QuotedBytes, QuotesTheBytesAndKeepsTheCutOutside)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"10\r\n", "\"10␍␊\""},
        {"", "\"\""},
        {"(no file)", "\"(no file)\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},  // a quote among the bytes cannot end them
        {"\\\"", "\"\\\\\\\"\""},                 // nor a backslash before one
    };
    for (const auto& [bytes, shown] : cases) EXPECT_EQ(quoted_bytes(bytes), shown) << bytes;
    EXPECT_EQ(quoted_bytes("abcdef", 3), "\"abc\"… (6 bytes)");
    // The first bytes of more, as a cut capture keeps them: the size is that of all of them.
    EXPECT_EQ(quoted_bytes("abcdef", 3, 5000000), "\"abc\"… (5000000 bytes)");
    EXPECT_EQ(quoted_bytes("abcdef", 200, 5000000), "\"abcdef\"… (5000000 bytes)");
    EXPECT_EQ(visible_bytes("abcdef", 200, 5000000), "abcdef… (5000000 bytes)");
    EXPECT_EQ(quoted_bytes("… (6 bytes)"), "\"… (6 bytes)\"");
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

TEST(NameString, ValidUtf8StaysItselfAndEveryByteComesBack)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"examples/tavoli-set/1.in", "examples/tavoli-set/1.in"},
        {"café\x1b\n.in", "café\x1b\n.in"},  // control characters are JSON's to escape
        {"x\xff\xfey.in", "x\\xFF\\xFEy.in"},
        {"a\\xFFb", "a\\\\xFFb"},            // a name that looks like an escape
        {"\xc3", "\\xC3"},
    };
    for (const auto& [name, text] : cases) {
        EXPECT_EQ(to_name_string(name), text);
        EXPECT_EQ(from_name_string(text), name);
    }
    // Bytes that make up escapes, UTF-8 and broken UTF-8 in every order: JSON takes the string, and it reads back.
    const std::string pieces[] = {"\\", "x", "F", "\xc3", "\xa9", "\xff", "\x80", "\xe2\x98\x95", "a"};
    std::mt19937 random(7);
    for (int round = 0; round < 500; ++round) {
        std::string name;
        for (auto n = random() % 12; n > 0; --n) name += pieces[random() % std::size(pieces)];
        const std::string dumped = nlohmann::json(to_name_string(name)).dump();
        EXPECT_EQ(from_name_string(nlohmann::json::parse(dumped).get<std::string>()), name);
    }
    for (const char* broken : {"a\\b", "\\x4", "\\xZZ", "\\"}) EXPECT_THROW(from_name_string(broken), Failure) << broken;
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

TEST(DiffReport, NoFileAndNoBytesNeverReadLikeBytes)
{
    const auto exited = [](std::optional<std::string> answer, std::string out) {
        editions::Run run;
        run.ending = Ending::exited;
        run.answer = std::move(answer);
        run.standard_output = std::move(out);
        return run;
    };
    const Task task{.name = "vak", .input_file = "vak.in", .answer_file = "vak.out"};
    const std::string words = diff_report(task, "1.in", "a", exited("(empty)", "empty"), "b", exited("(empty)", "empty"));
    EXPECT_NE(words.find("vak.out: same, \"(empty)\"\nstdout: same, \"empty\"\nstderr: same, (empty)\n"), std::string::npos) << words;
    const std::string none = diff_report(task, "1.in", "a", exited(std::nullopt, ""), "b", exited("", "x"));
    EXPECT_NE(none.find("vak.out: absent from a\n  b  \"\"\n"), std::string::npos) << none;
    const std::string neither = diff_report(task, "1.in", "a", exited(std::nullopt, ""), "b", exited(std::nullopt, ""));
    EXPECT_NE(neither.find("vak.out: same, (no file in either)\n"), std::string::npos) << neither;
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
