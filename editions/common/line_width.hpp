// Lines that fit a terminal: how wide a text shows, and phrases laid out in
// lines of a width, as a report and a search's own lines are.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace editions {

// The width a line is given when standard output is no terminal, and the least any is given.
inline constexpr std::size_t default_line_width = 80;
inline constexpr std::size_t least_line_width = 40;

// The columns a text takes on a terminal: a colour's escape takes none, a
// UTF-8 character one (as the characters visible_bytes writes do).
std::size_t display_width(const std::string& text);

// The width of the widest of the text's lines.
std::size_t widest_line(const std::string& text);

// The phrases in order, `between` apart, as many on a line as fit `width`;
// every line after the first starts with `indent` blanks. A phrase is never
// broken: one wider than a line stands on a line of its own. Blanks at the
// start of a phrase set it further apart from the one before ("A a b", " B c"
// read "A a b  B c"), and go where it starts a line.
std::string fitted_lines(const std::vector<std::string>& phrases, std::size_t width, std::size_t indent = 2,
                         const std::string& between = " ");

// The words of a sentence as fitted_lines lays them out, which is where its blanks were.
std::string fitted_words(const std::string& sentence, std::size_t width, std::size_t indent = 2);

// The width of the lines: $COLUMNS where it is a number, as ls takes it, else
// the terminal's on the descriptor, else default_line_width; least_line_width at the least.
std::size_t terminal_width(int descriptor);

}  // namespace editions
