/*
 * Measures text in terminal columns and lays phrases out by that measure. fitted_words cuts a
 * sentence at its blanks and leaves the line breaks to fitted_lines, which counts widths with
 * display_width, so colours and multi-byte characters do not upset the wrapping. terminal_width
 * supplies a width from the environment, the terminal or a default.
 */
#include "common/line_width.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace editions {

std::size_t display_width(const std::string& text)
{
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b') {  // a colour: up to its final letter
            i = text.find('m', i);
            // An escape without its final letter hides the rest of the text.
            if (i == std::string::npos) break;
            continue;
        }
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the three bytes of …
        // count as one column.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++width;
    }
    return width;
}

std::size_t widest_line(const std::string& text)
{
    std::size_t widest = 0;
    for (std::size_t at = 0; at < text.size();) {
        // Without a further newline find gives npos, and min turns that into the end of the text.
        const auto end = std::min(text.find('\n', at), text.size());
        widest = std::max(widest, display_width(text.substr(at, end - at)));
        at = end + 1;
    }
    return widest;
}

std::string fitted_lines(const std::vector<std::string>& phrases, std::size_t width, std::size_t indent, const std::string& between)
{
    std::string out;
    std::size_t used = 0;  // columns on the line so far
    for (const auto& phrase : phrases) {
        const std::size_t wide = display_width(phrase);
        if (used == 0) {
            out += phrase;
            used = wide;
        } else if (used + between.size() + wide <= width) {
            // With width 10 and a one-blank separator, three phrases of 3 columns reach 3, then 7;
            // the third would need 11 and starts a new line.
            out += between + phrase;
            used += between.size() + wide;
        } else {  // a new line: the phrase's own leading blanks, which set it apart on a line, go
            // For a phrase of blanks alone, min keeps npos from making substr throw.
            const std::string alone = phrase.substr(std::min(phrase.find_first_not_of(' '), phrase.size()));
            out += '\n' + std::string(indent, ' ') + alone;
            used = indent + display_width(alone);
        }
    }
    return out;
}

std::string fitted_words(const std::string& sentence, std::size_t width, std::size_t indent)
{
    std::vector<std::string> words;
    for (std::size_t at = 0; at <= sentence.size();) {
        const auto blank = std::min(sentence.find(' ', at), sentence.size());
        // Neighbouring blanks give an empty stretch, which is no word.
        if (blank > at) words.push_back(sentence.substr(at, blank - at));
        at = blank + 1;
    }
    return fitted_lines(words, width, indent);
}

std::size_t terminal_width(int descriptor)
{
    if (const char* columns = std::getenv("COLUMNS"); columns != nullptr) {
        std::size_t width = 0;
        const auto [end, error] = std::from_chars(columns, columns + std::strlen(columns), width);
        // The whole value must be a positive number: 80x is passed over and the terminal is asked.
        if (error == std::errc() && *end == '\0' && width > 0) return std::max(width, least_line_width);
    }
    winsize size{};
    if (isatty(descriptor) == 0 || ioctl(descriptor, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return default_line_width;
    return std::max<std::size_t>(size.ws_col, least_line_width);
}

}  // namespace editions
