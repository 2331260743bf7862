// tavoli_a in memory: the answer of the input read in chunks is the answer of
// the whole input, two lines with no line end after the last, the best of the
// rotations 1 to h - 1 of runs confined to their halves.
#include "chunkings.hpp"
#include "outcome.hpp"
#include "stream_number.hpp"
#include "tavoli_a.hpp"
#include "tavoli_answers.hpp"

#include <cstddef>
#include <functional>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tavoli_answers;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto rule = textio::CarriageReturns::drop_before_line_feed;
    const textio::Outcome outcome = answer_in_every_chunking(tavoli_a::answer, bytes, rule, std::equal_to<>());
    std::int16_t n = 0;
    first_numbers<textio::StreamReader>(bytes, rule, n);
    if (refused(outcome, n, tavoli_a::row.largest, tavoli_a::row.name)) return 0;

    require(outcome.standard_output.empty(), "tavoli_a writes nothing to standard output");
    const auto numbers = decimal_lines(outcome.file, false);
    require(numbers && numbers->size() == 2, "two lines, nothing after the last digit");
    const std::int16_t h = tavoli::half_size(n);
    check_best((*numbers)[0], (*numbers)[1], {1, h - 1, 2 * h});
    return 0;
}
