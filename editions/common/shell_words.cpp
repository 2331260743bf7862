/*
 * Splits a command line into words by shell-like quoting and, in the other direction, quotes words
 * into one line. Splitter's loop hands each quote or backslash to a method that moves the read
 * position past what it consumed; adjacent pieces join into one word until an unquoted blank ends
 * it. Nothing is expanded, so $ and * stay plain bytes.
 */
#include "common/shell_words.hpp"

#include "common/bytes.hpp"
#include "common/failure.hpp"

#include <string_view>

namespace editions {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The bytes a backslash escapes between double quotes; before any other it is itself.
bool escaped_in_double_quotes(char c) { return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n'; }

// The line read a byte at a time into words.
class Splitter {
public:
    explicit Splitter(const std::string& line) : line_(line) {}

    std::vector<std::string> words()
    {
        while (at_ < line_.size()) {
            const char c = line_[at_++];
            if (blank(c)) end_word();
            else if (c == '\'') single_quoted();
            else if (c == '"') double_quoted();
            else if (c == '\\') escaped();
            else take(c);
        }
        end_word();
        // The result is moved out, so a Splitter serves for one call.
        return std::move(words_);
    }

private:
    [[noreturn]] void fail(const char* why) const { throw Failure("cannot split '" + visible_name(line_) + "': " + why); }

    void take(char c)
    {
        word_ += c;
        in_word_ = true;
    }

    void take(std::string_view bytes)
    {
        word_ += bytes;
        in_word_ = true;
    }

    void end_word()
    {
        // The flag decides, not the word's length: a run of blanks adds nothing, while a quoted
        // empty word is kept.
        if (in_word_) words_.push_back(std::move(word_));
        word_.clear();
        in_word_ = false;
    }

    void single_quoted()
    {
        const auto close = line_.find('\'', at_);
        if (close == std::string::npos) fail("a quote is not closed");
        // A backslash has no meaning between single quotes, so the very next quote closes them.
        take(std::string_view(line_).substr(at_, close - at_));
        at_ = close + 1;
    }

    void double_quoted()
    {
        in_word_ = true;  // "" is a word of its own
        for (;;) {
            if (at_ == line_.size()) fail("a quote is not closed");
            const char c = line_[at_++];
            if (c == '"') return;
            if (c == '\\' && at_ < line_.size() && escaped_in_double_quotes(line_[at_])) {
                const char next = line_[at_++];
                // A backslash before a newline continues the line, and both bytes vanish.
                if (next != '\n') word_ += next;
                continue;
            }
            word_ += c;
        }
    }

    void escaped()
    {
        if (at_ == line_.size()) fail("it ends with a backslash");
        const char next = line_[at_++];
        // A continued line neither ends nor begins a word: a, backslash, newline, b reads as ab.
        if (next != '\n') take(next);
    }

    // Only a reference, so the line must outlive the Splitter.
    const std::string& line_;
    std::size_t at_ = 0;
    std::vector<std::string> words_;
    std::string word_;
    bool in_word_ = false;  // so that '' and "" are words, empty ones
};

}  // namespace

std::vector<std::string> shell_words(const std::string& line) { return Splitter(line).words(); }

std::string quoted_words(const std::vector<std::string>& words)
{
    std::string line;
    for (const auto& word : words) {
        if (!line.empty()) line += ' ';
        line += '\'';
        // A single quote cannot stand inside single quotes: the quotes are closed, an escaped
        // quote is written and they are opened again, so it's becomes 'it'\''s'.
        for (const char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += '\'';
    }
    return line;
}

}  // namespace editions
