// tavoli_b in memory: two lines with no line end after the last, the step
// counter (from 1) minus 1 and the best of h values in each half; and the
// literal edition's outcome on the same bytes.
#include "tavoli_b.hpp"
#include "tavoli_edition.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tavoli_edition::check(bytes, tavoli_b::answer, tavoli_b::row, {.last_ended = false, .first_rot = 0, .rot_if_none = -1, .second_half_whole = false});
    return 0;
}
