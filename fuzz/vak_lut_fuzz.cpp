// vak_lut in memory (see vak_program.hpp), "%ld" against its literal reading;
// its rewrite keeps at most one digit outside the allowed ones, and a K of 0
// or less gives one 9 per digit.
#include "scanf_number.hpp"
#include "vak.hpp"
#include "vak_answers.hpp"
#include "vak_lut.hpp"
#include "vak_program.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vak_answers;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const vak_program::Rewrite rewrite = vak_program::check<textio::ScanfReader, literal::FormattedForm>(
        bytes, vak_lut::answer, {vak_lut::first_line, vak_lut::second_line, vak_lut::third_line},
        {vak::first_line, vak::second_line, vak::third_line});
    // Only a pivot digit that stays can be other than 0, 1, 3, 8 or 9.
    require(std::count_if(rewrite.line.begin(), rewrite.line.end(), [](char c) { return !made_of({&c, 1}, "01389"); }) <= 1,
            "at most one digit of the rewrite is not an allowed digit");
    if (rewrite.number <= 0)
        require(rewrite.line == std::string(digit_count(rewrite.number), '9'), "a K of 0 or less gives one 9 per digit");
    return 0;
}
