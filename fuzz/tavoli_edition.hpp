// The fuzz check of tavoli_a, tavoli_b and tavoli_j, which differ only in
// their row, their answer and the shape of their lines: the answer of the
// input read in chunks is the answer of the whole input and the literal
// edition's, the values read are the literal reading's, and the two numbers
// are a best that the edition can reach.
#pragma once

#include "answer_lines.hpp"
#include "chunkings.hpp"
#include "literal_twins.hpp"
#include "model.hpp"
#include "program_table.hpp"
#include "tavoli_answers.hpp"

#include <cstdint>
#include <functional>
#include <string_view>

namespace tavoli_edition {

struct Lines {
    bool last_ended;            // a line end after the last digit
    std::int32_t first_rot;     // the first rotation written for a scored arrangement
    std::int32_t rot_if_none;   // the rotation written when nothing is scored
    bool second_half_whole;     // the second half holds n - h values, not h
};

template <typename Answer>
void check(std::string_view bytes, Answer answer, const catalog::Program& row, const Lines& form)
{
    using namespace tavoli_answers;
    const auto rule = textio::CarriageReturns::drop_before_line_feed;
    const textio::ProgramOutput output = answer_in_every_chunking(answer, bytes, rule, std::equal_to<>());
    const std::int16_t n = literal_twins::count_read_as_literal(row, bytes);
    literal_twins::require_literal_output(row, bytes, output);
    if (refused(output, n, row.largest, row.name)) return;

    require(output.standard_output.empty(), "a separate edition writes nothing to standard output");
    const auto numbers = decimal_lines(output.file, form.last_ended);
    require(numbers && numbers->size() == 2, "two lines, ended as the edition ends them");
    const std::int16_t h = tavoli::half_size(n);
    const std::int32_t highest = form.second_half_whole ? n : 2 * h;
    check_best((*numbers)[0], (*numbers)[1], {form.first_rot, h - 1, highest}, form.rot_if_none);
}

}  // namespace tavoli_edition
