// The rotation-scan family, tavoli_c to tavoli_i: one program, built once per
// member. EDITIONS_PROGRAM names the member; its row of the table of programs
// (catalog/programs.cmake) holds the only ways in which the members differ.
#include "program_table.hpp"
#include "rotation_scan.hpp"
#include "fixed_width.hpp"
#include "stream_number.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace {

constexpr catalog::Program edits = catalog::program(EDITIONS_PROGRAM);
static_assert(edits.in_family, "scan_family.cpp builds only the members of the rotation-scan family");
constexpr tavoli::Counting counting =
    edits.counting == catalog::Counting::tallies ? tavoli::Counting::tallies : tavoli::Counting::unbroken_run;
constexpr std::int16_t capacity = edits.largest;

}  // namespace

int main()
{
    tavoli::Files files;
    textio::StreamReader numbers(files.text);

    // Slot 0 holds 0 for the whole run; scan 1's last step compares position 1 with it.
    // Every number that cannot be read (missing file, early end, malformed text) stays 0.
    std::array<std::int16_t, capacity + 1> a{};
    std::int16_t n = 0;
    if (!tavoli::read_arrangement(EDITIONS_PROGRAM, numbers, n, a)) return 1;

    const tavoli::Best result = tavoli::rotation_scan<counting>(a, n);

    textio::TextOutput& out = files.out;
    out.put_decimal(textio::add16(result.best_rot, edits.added_to_best_rot));
    out.put('\n');
    out.put_decimal(textio::add16(result.best, edits.added_to_best));
    out.put('\n');
    if constexpr (edits.third == catalog::ThirdLine::best_rot_again) {
        out.put_decimal(result.best_rot);
        out.put('\n');
    } else if constexpr (edits.third == catalog::ThirdLine::stdout_line_end) {
        textio::write_standard_output("\r\n");
    }
    return out.close_with_status(EDITIONS_PROGRAM);
}
