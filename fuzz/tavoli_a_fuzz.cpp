// tavoli_a in memory: two lines with no line end after the last, the best of
// the rotations 1 to h - 1 of runs confined to their halves; and the literal
// edition's outcome on the same bytes.
#include "tavoli_a.hpp"
#include "tavoli_edition.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tavoli_edition::check(bytes, tavoli_a::answer, tavoli_a::row, {.last_ended = false, .first_rot = 1, .rot_if_none = 0, .second_half_whole = false});
    return 0;
}
