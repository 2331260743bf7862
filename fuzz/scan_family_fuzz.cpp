// The rotation-scan family in memory, every member from the table of
// programs: the answer of the input read in chunks is the answer of the whole
// input, its lines are the member's, and every member that counts runs finds
// the same best once its own additions are taken off; the values each reads
// are the literal reading's, and its outcome the literal edition's.
#include "chunkings.hpp"
#include "first_numbers.hpp"
#include "fixed_width.hpp"
#include "literal_twins.hpp"
#include "program_table.hpp"
#include "scan_family.hpp"
#include "stream_number.hpp"
#include "tavoli_answers.hpp"

#include <cstddef>
#include <functional>
#include <cstdint>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tavoli_answers;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto rule = textio::CarriageReturns::drop_before_line_feed;
    std::int16_t n = 0;
    first_numbers<textio::StreamReader>(bytes, rule, n);
    const std::int16_t h = tavoli::half_size(n);

    std::optional<tavoli::Best> found_by_runs;
    for (const catalog::Program& member : catalog::programs) {
        if (!member.in_family) continue;
        const auto answer = [&member](textio::DosText& text) { return scan_family::answer(text, member); };
        const textio::ProgramOutput output = answer_in_every_chunking(answer, bytes, rule, std::equal_to<>());
        require(literal_twins::count_read_as_literal(member, bytes) == n, "every member reads the same count");
        literal_twins::require_literal_output(member, bytes, output);
        if (refused(output, n, member.largest, member.name)) continue;

        const bool best_rot_again = member.third == catalog::ThirdLine::best_rot_again;
        const auto numbers = decimal_lines(output.file, true);
        require(numbers && numbers->size() == (best_rot_again ? 3u : 2u), "the member's lines, each ended by CR LF");
        require(output.standard_output == (member.third == catalog::ThirdLine::stdout_line_end ? "\r\n" : ""),
                "only tavoli_d writes a line end to standard output");
        const tavoli::Best found{.best = textio::wrap16((*numbers)[1] - member.added_to_best),
                                 .best_rot = textio::wrap16((*numbers)[0] - member.added_to_best_rot)};
        if (best_rot_again) require((*numbers)[2] == found.best_rot, "the third line is the best rotation again");
        // The four runs of a scoring span positions 0 to n, one value each at most.
        check_best(found.best_rot, found.best, {0, h - 1, n + 1});
        if (member.counting != catalog::Counting::run) continue;
        if (!found_by_runs) found_by_runs = found;
        require(*found_by_runs == found, "every member that counts runs finds the same best");
    }
    return 0;
}
