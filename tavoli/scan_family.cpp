// The rotation-scan family, tavoli_c to tavoli_i: one program, built once per
// member. TAVOLI_MEMBER names the member; its row in `members` holds the only
// ways in which the members differ.
#include "rotation_scan.hpp"
#include "textio/fixed_width.hpp"
#include "textio/stream_number.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace {

using tavoli::Counting;

enum class ThirdLine { none, best_rot_again, line_end_on_standard_output };

struct Edits {
    std::string_view name;
    ThirdLine third_line;
    std::int16_t added_to_best_rot;  // added just before writing; best_rot itself stays
    std::int16_t added_to_best;
    Counting counting;
};

constexpr std::array<Edits, 7> members{{
    {"tavoli_c", ThirdLine::best_rot_again, 0, 0, Counting::unbroken_run},
    {"tavoli_d", ThirdLine::line_end_on_standard_output, 0, 0, Counting::unbroken_run},
    {"tavoli_e", ThirdLine::none, 1, 1, Counting::unbroken_run},
    {"tavoli_f", ThirdLine::none, 1, 0, Counting::unbroken_run},
    {"tavoli_g", ThirdLine::none, 0, 1, Counting::unbroken_run},
    {"tavoli_h", ThirdLine::none, 0, 0, Counting::unbroken_run},
    {"tavoli_i", ThirdLine::none, 0, 0, Counting::tallies},
}};

consteval Edits member(std::string_view name)
{
    for (const auto& edits : members)
        if (edits.name == name) return edits;
    throw "TAVOLI_MEMBER names no member of the family";
}

constexpr Edits edits = member(TAVOLI_MEMBER);
constexpr std::int16_t capacity = 1000;

}  // namespace

int main()
{
    tavoli::Files files;
    textio::StreamReader numbers(files.text);

    // Slot 0 holds 0 for the whole run; scan 1's last step compares position 1 with it.
    // Every number that cannot be read (missing file, early end, malformed text) stays 0.
    std::array<std::int16_t, capacity + 1> a{};
    std::int16_t n = 0;
    if (!tavoli::read_arrangement(TAVOLI_MEMBER, numbers, n, a)) return 1;

    const tavoli::Best result = tavoli::rotation_scan<edits.counting>(a, n);

    textio::TextOutput& out = files.out;
    out.put_decimal(textio::add16(result.best_rot, edits.added_to_best_rot));
    out.put('\n');
    out.put_decimal(textio::add16(result.best, edits.added_to_best));
    out.put('\n');
    if constexpr (edits.third_line == ThirdLine::best_rot_again) {
        out.put_decimal(result.best_rot);
        out.put('\n');
    } else if constexpr (edits.third_line == ThirdLine::line_end_on_standard_output) {
        textio::write_standard_output("\r\n");
    }
    return out.close_with_status(TAVOLI_MEMBER);
}
