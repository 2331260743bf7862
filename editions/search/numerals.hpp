// Writing a magnitude in a base, as the generators and the reducer write the
// numbers they make.
#pragma once

#include <cstdint>
#include <string>

namespace editions::search {

// The digits of the magnitude in base 8, 10 or 16, lower-case unless `upper`.
inline std::string in_base(std::uint64_t magnitude, unsigned base, bool upper = false)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), digits[magnitude % base]);
        magnitude /= base;
    } while (magnitude != 0);
    return text;
}

}  // namespace editions::search
