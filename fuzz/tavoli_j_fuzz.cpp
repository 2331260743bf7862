// tavoli_j in memory: two lines ended by CR LF, the best of the rotations 0
// to h - 1 of runs confined to their halves, the second half whole; and the
// literal edition's outcome on the same bytes.
#include "tavoli_edition.hpp"
#include "tavoli_j.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tavoli_edition::check(bytes, tavoli_j::answer, tavoli_j::row, {.last_ended = true, .first_rot = 0, .rot_if_none = 0, .second_half_whole = true});
    return 0;
}
