// vak in memory: the answer of the input read in chunks is the answer of the
// whole input, and each line is what its number asks for. Its first two lines
// are vak_lut's for the same numbers.
#include "chunkings.hpp"
#include "outcome.hpp"
#include "stream_number.hpp"
#include "vak.hpp"
#include "vak_answers.hpp"
#include "vak_lut.hpp"

#include <cstddef>
#include <functional>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vak_answers;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto rule = textio::CarriageReturns::drop_every;
    const textio::Outcome outcome = answer_in_every_chunking(vak::answer, bytes, rule, std::equal_to<>());
    require(outcome.standard_output.empty() && outcome.standard_error.empty() && outcome.status == 0,
            "vak says nothing and succeeds");

    std::int32_t k = 0;
    std::int32_t p = 0;
    std::int32_t n = 0;
    first_numbers<textio::StreamReader>(bytes, rule, k, p, n);
    const auto lines = lines_of(outcome.file, true);
    require(lines && lines->size() == 3, "three lines, each ended by CR LF");
    check_first_line((*lines)[0], k);
    check_second_line((*lines)[1], p);
    check_third_line((*lines)[2], n);
    require(made_of((*lines)[2], "01389"), "the rewrite is made of allowed digits");
    require(outcome.file.starts_with(vak_lut::first_line(k) + vak_lut::second_line(p)),
            "vak_lut writes the same first two lines for the same numbers");
    return 0;
}
