// vak in memory (see vak_program.hpp), the stream form against its literal
// reading; its rewrite is made of allowed digits only.
#include "stream_number.hpp"
#include "vak.hpp"
#include "vak_answers.hpp"
#include "vak_lut.hpp"
#include "vak_program.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const vak_program::Rewrite rewrite = vak_program::check<textio::StreamReader, literal::StreamForm>(
        bytes, vak::answer, {vak::first_line, vak::second_line, vak::third_line},
        {vak_lut::first_line, vak_lut::second_line, vak_lut::third_line});
    require(vak_answers::made_of(rewrite.line, "01389"), "the rewrite is made of allowed digits");
    return 0;
}
