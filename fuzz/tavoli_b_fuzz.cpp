// tavoli_b in memory: the answer of the input read in chunks is the answer of
// the whole input, two lines with no line end after the last: the step counter
// (from 1) minus 1 and the best of h values in each half.
#include "chunkings.hpp"
#include "outcome.hpp"
#include "stream_number.hpp"
#include "tavoli_answers.hpp"
#include "tavoli_b.hpp"

#include <cstddef>
#include <functional>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tavoli_answers;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto rule = textio::CarriageReturns::drop_before_line_feed;
    const textio::Outcome outcome = answer_in_every_chunking(tavoli_b::answer, bytes, rule, std::equal_to<>());
    std::int16_t n = 0;
    first_numbers<textio::StreamReader>(bytes, rule, n);
    if (refused(outcome, n, tavoli_b::row.largest, tavoli_b::row.name)) return 0;

    require(outcome.standard_output.empty(), "tavoli_b writes nothing to standard output");
    const auto numbers = decimal_lines(outcome.file, false);
    require(numbers && numbers->size() == 2, "two lines, nothing after the last digit");
    const std::int16_t h = tavoli::half_size(n);
    check_best((*numbers)[0], (*numbers)[1], {0, h - 1, 2 * h}, -1);
    return 0;
}
