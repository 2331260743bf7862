#include "common/bytes.hpp"

#include "common/failure.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <string_view>

namespace editions {

namespace {

// The length (1 to 4) of the UTF-8 sequence of one character at `at`, its
// code point in `code`; 0 where the bytes are no such sequence: a stray
// continuation byte, a cut sequence, an overlong form, a surrogate or a code
// point above U+10FFFF.
std::size_t utf8_length(std::string_view bytes, std::size_t at, char32_t& code)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    code = lead;
    if (lead < 0x80) return 1;
    // The lead byte gives the length and the value bits it carries; 0xC0, 0xC1 and 0xF5 up lead nothing valid.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0) return 0;
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};  // below these the form is overlong
    code = lead & (0x7Fu >> length);
    if (bytes.size() - at < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    if (code < smallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

// Characters above ASCII that a terminal acts on or that show as nothing (and
// so make one name look like another): the C1 controls, the soft hyphen, the
// zero widths, marks and overrides of direction, the line and paragraph
// separators, the byte order mark, the tags, and the noncharacters, which XML
// does not allow either.
bool printable_above_ascii(char32_t code)
{
    constexpr std::pair<char32_t, char32_t> hidden[] = {
        {0x80, 0x9F},     {0xAD, 0xAD},     {0x61C, 0x61C},   {0x180E, 0x180E}, {0x200B, 0x200F}, {0x2028, 0x202E},
        {0x2060, 0x206F}, {0xFDD0, 0xFDEF}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xE0000, 0xE007F},
    };
    if ((code & 0xFFFE) == 0xFFFE) return false;  // U+FFFE and U+FFFF of every plane
    for (const auto& [first, last] : hidden)
        if (code >= first && code <= last) return false;
    return true;
}

std::string escaped_byte(char byte)
{
    return fmt::format("\\x{:02X}", static_cast<unsigned char>(byte));
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

namespace {

// Bytes as visible_bytes shows them, a backslash doubled or kept as it is.
std::string visible(const std::string& bytes, std::size_t limit, bool double_backslash, std::optional<std::uint64_t> size = std::nullopt)
{
    const std::uint64_t all = size.value_or(bytes.size());
    std::string text;
    const std::string_view shown(bytes.data(), std::min(bytes.size(), limit));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto byte = static_cast<unsigned char>(shown[i]);
        char32_t code = 0;
        const std::size_t length = utf8_length(shown, i, code);
        if (byte == '\r') text += "␍";
        else if (byte == '\n') text += "␊";
        else if (byte == '\t') text += "␉";
        else if (byte == '\\' && double_backslash) text += "\\\\";
        else if (byte >= 0x20 && byte <= 0x7E) text += shown[i];
        else if (length < 2 || !printable_above_ascii(code)) text += escaped_byte(shown[i]);
        else {
            text += shown.substr(i, length);
            i += length - 1;
        }
    }
    if (shown.size() < all) text += fmt::format("… ({} bytes)", all);
    return text;
}

}  // namespace

std::string visible_bytes(const std::string& bytes, std::size_t limit, std::optional<std::uint64_t> size)
{
    return visible(bytes, limit, true, size);
}

std::string visible_message(const std::string& message) { return visible(message, std::numeric_limits<std::size_t>::max(), false); }

std::string quoted_bytes(const std::string& bytes, std::size_t limit, std::optional<std::uint64_t> size)
{
    const std::uint64_t all = size.value_or(bytes.size());
    std::string text = "\"";
    for (const char c : visible_name(bytes.substr(0, limit))) {
        if (c == '"') text += '\\';
        text += c;
    }
    text += '"';
    if (std::min<std::uint64_t>(bytes.size(), limit) < all) text += fmt::format("… ({} bytes)", all);
    return text;
}

std::string visible_name(const std::string& name)
{
    return visible_bytes(name, std::numeric_limits<std::size_t>::max());
}

std::string to_byte_string(const std::string& bytes)
{
    std::string utf8;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

std::string from_byte_string(const std::string& utf8)
{
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            bytes += utf8[i];
            continue;
        }
        // Only U+0080 to U+00FF, whose lead bytes are 0xC2 and 0xC3, stand for a byte.
        if ((lead != 0xC2 && lead != 0xC3) || i + 1 == utf8.size() || (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) != 0x80)
            throw Failure("a byte string holds a character above U+00FF");
        bytes += static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    }
    return bytes;
}

std::string to_name_string(const std::string& name)
{
    std::string text;
    for (std::size_t i = 0; i < name.size();) {
        char32_t code = 0;
        const std::size_t length = utf8_length(name, i, code);
        if (name[i] == '\\') text += "\\\\";
        else if (length == 0) text += escaped_byte(name[i]);
        else text.append(name, i, length);
        i += std::max<std::size_t>(length, 1);
    }
    return text;
}

std::string from_name_string(const std::string& text)
{
    std::string name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            name += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\\') {
            name += '\\';
            ++i;
        } else if (i + 3 < text.size() && text[i + 1] == 'x' && hex_digit(text[i + 2]) >= 0 && hex_digit(text[i + 3]) >= 0) {
            name += static_cast<char>(hex_digit(text[i + 2]) * 16 + hex_digit(text[i + 3]));
            i += 3;
        } else {
            throw Failure("a name holds a backslash that is neither \\\\ nor \\xNN");
        }
    }
    return name;
}

}  // namespace editions
