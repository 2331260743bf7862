#include "bytes.hpp"

#include "failure.hpp"

#include <fmt/format.h>

namespace editions {

std::string visible_bytes(const std::string& bytes, std::size_t limit)
{
    std::string text;
    const std::size_t shown = std::min(bytes.size(), limit);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '\r') text += "␍";
        else if (byte == '\n') text += "␊";
        else if (byte == '\t') text += "␉";
        else if (byte == '\\') text += "\\\\";
        else if (byte < 0x20 || byte > 0x7E) text += fmt::format("\\x{:02X}", byte);
        else text += static_cast<char>(byte);
    }
    if (shown < bytes.size()) text += fmt::format("… ({} bytes)", bytes.size());
    return text;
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

}  // namespace editions
