// The two integer widths of the programs: the tasks' 16-bit and 32-bit
// integers (`int` and `long` in the tasks' own words, whatever those are in
// C++ on the host), both two's complement and wrapping. Signed overflow is undefined in C++, so
// every operation that may wrap goes through unsigned arithmetic and a
// conversion back, which C++20 defines as taking the low bits.
#pragma once

#include <cstdint>

namespace textio {

// The low 16 or 32 bits of a value, as a signed number.
constexpr std::int16_t wrap16(std::int64_t value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value)); }
constexpr std::int32_t wrap32(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

constexpr std::int16_t add16(std::int16_t a, std::int16_t b)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint16_t>(a) + static_cast<std::uint16_t>(b)));
}

}  // namespace textio
