// tavoli_j in memory: the answer of the input read in chunks is the answer of
// the whole input, two lines ended by CR LF, the best of the rotations 0 to
// h - 1 of runs confined to their halves.
#include "chunkings.hpp"
#include "outcome.hpp"
#include "scanf_number.hpp"
#include "tavoli_answers.hpp"
#include "tavoli_j.hpp"

#include <cstddef>
#include <functional>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tavoli_answers;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto rule = textio::CarriageReturns::drop_before_line_feed;
    const textio::Outcome outcome = answer_in_every_chunking(tavoli_j::answer, bytes, rule, std::equal_to<>());
    std::int16_t n = 0;
    first_numbers<textio::ScanfReader>(bytes, rule, n);
    if (refused(outcome, n, tavoli_j::row.largest, tavoli_j::row.name)) return 0;

    require(outcome.standard_output.empty(), "tavoli_j writes nothing to standard output");
    const auto numbers = decimal_lines(outcome.file, true);
    require(numbers && numbers->size() == 2, "two lines, each ended by CR LF");
    const std::int16_t h = tavoli::half_size(n);
    check_best((*numbers)[0], (*numbers)[1], {0, h - 1, n});
    return 0;
}
