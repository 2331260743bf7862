// An answer built in the DOS text conventions: every "\n" put becomes CR LF,
// on any host, so the bytes are the file's bytes.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace textio {

class DosLines {
public:
    void put(char c)
    {
        if (c == '\n') bytes_ += '\r';
        bytes_ += c;
    }

    void put(std::string_view text)
    {
        for (char c : text) put(c);
    }

    // Plain decimal: a "-" before a negative number, no plus sign, no padding.
    void put_decimal(std::int32_t value)
    {
        char digits[12];
        const auto last = std::to_chars(digits, digits + sizeof digits, value).ptr;
        bytes_.append(digits, last);
    }

    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

}  // namespace textio
