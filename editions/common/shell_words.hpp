// A command line split into words as a POSIX shell splits them, with no
// shell run: a judge's checker is given as one line of a task file.
#pragma once

#include <string>
#include <vector>

namespace editions {

// The words of `line`: blanks (space, tab, newline) separate them; '...' is
// taken as it is; "..." too, but that a backslash there escapes $ ` " \ and
// a newline; a backslash elsewhere takes the next byte as it is, and a
// backslash before a newline joins the lines; quoted and unquoted pieces that
// touch are one word, and '' alone is an empty word. Nothing is expanded: $X,
// globs and ~ stay as they are, and so do the shell's operators (| ; & < >)
// and #, for no shell reads the line. Throws Failure for a quote not closed or
// a backslash at the end.
std::vector<std::string> shell_words(const std::string& line);

// The words as a line a shell (and shell_words) splits back into them: each
// between single quotes, a quote within as '\'' , so no byte of a word is
// read as an operator, a blank or an expansion.
std::string quoted_words(const std::vector<std::string>& words);

}  // namespace editions
