// tavoli_j: follows the two-halves model exactly. The second half is
// positions h+1 to n, so for an odd count it holds h+1 values, and every turn
// moves it whole. Numbers are read as "%d" reads them: decimal only, converted
// in 32 bits, the low 16 bits kept.
#include "edition.hpp"
#include "reference_runs.hpp"
#include "scanf_number.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace {

constexpr std::int16_t capacity = 1019;

std::int16_t max(std::int16_t first, std::int16_t second) { return first > second ? first : second; }

// Positions 1 to h and h+1 to n of `a`, which holds slot 0 and positions 1 to n.
std::span<std::int16_t> first_half(std::span<std::int16_t> a, std::int16_t n) { return tavoli::positions(a, 1, tavoli::half_size(n)); }
std::span<std::int16_t> second_half(std::span<std::int16_t> a, std::int16_t n) { return tavoli::positions(a, tavoli::half_size(n) + 1, n); }

void rotfirst(std::span<std::int16_t> a, std::int16_t n) { tavoli::turn_toward_first(first_half(a, n)); }
void rotsecond(std::span<std::int16_t> a, std::int16_t n) { tavoli::turn_toward_last(second_half(a, n)); }

}  // namespace

int main()
{
    tavoli::Files files;
    textio::ScanfReader numbers(files.text);

    // A number that cannot be converted ends the reading: it and every later number stay 0.
    std::array<std::int16_t, capacity + 1> a{};  // slot 0 is never used
    std::int16_t n = 0;
    if (!tavoli::read_arrangement("tavoli_j", numbers, n, a)) return 1;

    std::int16_t best = 0;
    std::int16_t best_rot = 0;
    for (std::int16_t rot = 0; rot < tavoli::half_size(n); ++rot) {
        const std::int16_t fall_end = tavoli::falling_run(first_half(a, n));
        const std::int16_t rise_mid = tavoli::rising_run(first_half(a, n));
        const std::int16_t fall_mid = tavoli::falling_run(second_half(a, n));
        const std::int16_t rise_end = tavoli::rising_run(second_half(a, n));
        const auto end_score = static_cast<std::int16_t>(fall_end + rise_end);
        const auto mid_score = static_cast<std::int16_t>(rise_mid + fall_mid);
        const std::int16_t score = max(end_score, mid_score);
        if (best < score) {
            best = score;
            best_rot = rot;
        }
        rotfirst(a, n);
        rotsecond(a, n);
    }
    textio::TextOutput& out = files.out;
    out.put_decimal(best_rot);
    out.put('\n');
    out.put_decimal(best);
    out.put('\n');
    return out.close_with_status("tavoli_j");
}
