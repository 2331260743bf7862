// What every tavoli answer is, whichever edition wrote it: the checks the
// tavoli fuzz targets share.
#pragma once

#include "answer_lines.hpp"
#include "program_main.hpp"
#include "require.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tavoli_answers {

// A count above the edition's largest is refused: an empty answer file, a
// line on standard error, status 1. Any other count is taken quietly. True
// for a refusal.
inline bool refused(const textio::ProgramOutput& output, std::int16_t n, std::int16_t largest, std::string_view program)
{
    if (n > largest) {
        require(output.file.empty() && output.standard_output.empty() && output.status == 1 &&
                    output.standard_error.starts_with(std::string(program) + ": ") && output.standard_error.ends_with("\n"),
                "a count above the largest is refused");
        return true;
    }
    require(output.status == 0 && output.standard_error.empty(), "a count that fits is taken without a word");
    return false;
}

// The rotations an edition scores, and the most a seam score can reach for it.
struct Scored {
    std::int32_t first_rot;
    std::int32_t last_rot;  // below first_rot when nothing is scored
    std::int32_t highest;
};

// With nothing scored the best is 0 at rotation `rot_if_none`. Otherwise the
// best rotation is one that was scored, and the best score at least 2, since
// each of the two runs of a seam counts at least the value next to it.
inline void check_best(std::int32_t rot, std::int32_t best, Scored scored, std::int32_t rot_if_none = 0)
{
    if (scored.last_rot < scored.first_rot) {
        require(rot == rot_if_none && best == 0, "with nothing scored the best is 0");
        return;
    }
    require(rot >= scored.first_rot && rot <= scored.last_rot, "the best rotation is one that was scored");
    require(best >= 2 && best <= scored.highest, "the best score is one that two runs can reach");
}

}  // namespace tavoli_answers
