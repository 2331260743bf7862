// Bytes as people and JSON read them.
#pragma once

#include <cstddef>
#include <string>

namespace editions {

// CR and LF made visible (10␍␊), a tab as ␉, other control bytes and bytes
// above 0x7E as \xNN; at most `limit` bytes shown, then "… (N bytes)".
std::string visible_bytes(const std::string& bytes, std::size_t limit = 200);

// Any bytes as a JSON string: each byte is the character of the same number
// (U+0000 to U+00FF), so ASCII reads as itself. from_byte_string undoes it and
// throws Failure for a character above U+00FF or broken UTF-8.
std::string to_byte_string(const std::string& bytes);
std::string from_byte_string(const std::string& utf8);

}  // namespace editions
