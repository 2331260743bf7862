// Bytes as people and JSON read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace editions {

// CR and LF made visible (10␍␊), a tab as ␉, a backslash doubled; printable
// ASCII and valid UTF-8 of printable characters as they are; every other byte
// (controls, DEL, bytes that are no UTF-8, the UTF-8 of controls and of
// invisible format characters) as \xNN. Names and outputs alike, so no bytes
// from outside act on a terminal or break the markup they are shown in. At
// most `limit` bytes shown, then "… (N bytes)": N is `size`, when the bytes
// are the first of more (a capture cut at its limit), else their own count.
std::string visible_bytes(const std::string& bytes, std::size_t limit = 200, std::optional<std::uint64_t> size = std::nullopt);

// Bytes as visible_bytes shows them, between double quotes (a quote among
// them as \"), with the "… (N bytes)" of a cut outside the quotes: so no
// file's bytes read like a word that stands for no file or an empty one.
std::string quoted_bytes(const std::string& bytes, std::size_t limit = 200, std::optional<std::uint64_t> size = std::nullopt);

// The whole of a name (an input's path, an edition, a command word) made visible.
std::string visible_name(const std::string& name);

// A message of the command's own with names in it, as it goes to the
// terminal: every byte that visible_bytes shows as \xNN (or as ␍, ␊, ␉) shown
// so, and nothing else changed, so the names in it that are visible already
// (visible_name) stay as they are. Every error line passes through it, so a
// name from outside cannot act on the terminal even where it was not made visible.
std::string visible_message(const std::string& message);

// Any bytes as a JSON string: each byte is the character of the same number
// (U+0000 to U+00FF), so ASCII reads as itself. from_byte_string undoes it and
// throws Failure for a character above U+00FF or broken UTF-8.
std::string to_byte_string(const std::string& bytes);
std::string from_byte_string(const std::string& utf8);

// A name as a JSON string that stays readable: valid UTF-8 as it is, a
// backslash doubled, each byte that is no UTF-8 as \xNN. from_name_string
// undoes it and throws Failure for any other backslash.
std::string to_name_string(const std::string& name);
std::string from_name_string(const std::string& text);

}  // namespace editions
