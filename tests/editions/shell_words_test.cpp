// A checker's command line split as a shell splits it, with nothing expanded.
#include "common/failure.hpp"
#include "common/shell_words.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace editions {
namespace {

using Words = std::vector<std::string>;

TEST(ShellWords, SplitsAsAShellDoesWithoutExpanding)
{
    const std::vector<std::pair<std::string, Words>> cases = {
        {"", {}},
        {" \t\n ", {}},
        {"./check  in\tout\nans", {"./check", "in", "out", "ans"}},
        {"'a b' \"c d\"", {"a b", "c d"}},
        {"'' \"\" x", {"", "", "x"}},
        {"a'b'\"c\"d", {"abcd"}},
        {"'\\n $HOME \"'", {"\\n $HOME \""}},                  // nothing is special between single quotes
        {"\"\\$ \\` \\\" \\\\ \\a\"", {"$ ` \" \\ \\a"}},       // a backslash before anything else stays
        {"\"one\\\ntwo\"", {"onetwo"}},                       // a backslash and a newline go, within double quotes too
        {"\"a\nb\"", {"a\nb"}},
        {"a\\ b \\'c \\\\", {"a b", "'c", "\\"}},
        {"one\\\ntwo \\\n three", {"onetwo", "three"}},
        {"$X *.txt ~/c a|b #c", {"$X", "*.txt", "~/c", "a|b", "#c"}},
    };
    for (const auto& [line, words] : cases) EXPECT_EQ(shell_words(line), words) << line;
}

// A built program's words go into a checker's or a validator's command line
// and come back as they were, whatever bytes a path holds; a shell reads them so too.
TEST(ShellWords, QuotedWordsSplitBackIntoTheWords)
{
    const std::vector<Words> cases = {
        {}, {""}, {"a b", "c"}, {"it's", "'", "''"}, {"$HOME", "`x`", "a;b|c&", "*", "~"}, {"\\", "\"", "new\nline", "\t"}};
    for (const auto& words : cases) {
        const std::string line = quoted_words(words);
        EXPECT_EQ(shell_words(line), words) << line;
        if (words.empty()) continue;
        // printf's %s does nothing to its arguments: what it prints is what sh split the line into.
        std::string printed;
        const std::string command = "sh -c " + quoted_words({"printf '%s\\0' " + line});
        FILE* out = popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        for (int c; (c = std::fgetc(out)) != EOF;) printed += static_cast<char>(c);
        EXPECT_EQ(pclose(out), 0);
        std::string joined;
        for (const auto& word : words) joined += word + '\0';
        EXPECT_EQ(printed, joined) << line;
    }
}

TEST(ShellWords, AnUnclosedQuoteOrATrailingBackslashIsAOneLineFailure)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a \"b", "cannot split 'a \"b': a quote is not closed"},
        {"'a", "cannot split ''a': a quote is not closed"},
        {"\"a\\\"", "cannot split '\"a\\\\\"': a quote is not closed"},  // the last quote is escaped
        {"a\nb\\", "cannot split 'a␊b\\\\': it ends with a backslash"},
    };
    for (const auto& [line, message] : cases) {
        try {
            shell_words(line);
            ADD_FAILURE() << line << " split";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.what(), message);
        }
    }
}

}  // namespace
}  // namespace editions
