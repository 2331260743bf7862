// vak_lut in memory: the answer of the input read in chunks is the answer of
// the whole input, and each line is what its number asks for. Its first two
// lines are vak's for the same numbers.
#include "chunkings.hpp"
#include "outcome.hpp"
#include "scanf_number.hpp"
#include "vak.hpp"
#include "vak_answers.hpp"
#include "vak_lut.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vak_answers;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto rule = textio::CarriageReturns::drop_every;
    const textio::Outcome outcome = answer_in_every_chunking(vak_lut::answer, bytes, rule, std::equal_to<>());
    require(outcome.standard_output.empty() && outcome.standard_error.empty() && outcome.status == 0,
            "vak_lut says nothing and succeeds");

    std::int32_t N = 0;
    std::int32_t P = 0;
    std::int32_t K = 0;
    first_numbers<textio::ScanfReader>(bytes, rule, N, P, K);
    const auto lines = lines_of(outcome.file, true);
    require(lines && lines->size() == 3, "three lines, each ended by CR LF");
    check_first_line((*lines)[0], N);
    check_second_line((*lines)[1], P);
    const std::string_view rewrite = (*lines)[2];
    check_third_line(rewrite, K);
    // Only a pivot digit that stays can be other than 0, 1, 3, 8 or 9.
    require(std::count_if(rewrite.begin(), rewrite.end(), [](char c) { return !made_of({&c, 1}, "01389"); }) <= 1,
            "at most one digit of the rewrite is not an allowed digit");
    if (K <= 0) require(rewrite == std::string(digit_count(K), '9'), "a K of 0 or less gives one 9 per digit");
    require(outcome.file.starts_with(vak::first_line(N) + vak::second_line(P)),
            "vak writes the same first two lines for the same numbers");
    return 0;
}
