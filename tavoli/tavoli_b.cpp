// tavoli_b: keeps the two halves in two arrays of h values each and scores
// every arrangement by the larger of its two seam scores. Its own ways, all
// deliberate:
// - both halves hold exactly h values: for an odd count the value at
//   position n is never read;
// - each array turns as a whole, so no value is lost;
// - the step counter runs from 1 and the first line is the counter minus 1,
//   "-1" when nothing was scored;
// - nothing follows the last digit of the output.
#include "edition.hpp"
#include "reference_runs.hpp"
#include "fixed_width.hpp"
#include "stream_number.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace {

constexpr std::int16_t capacity = 1001;
constexpr std::int16_t half_capacity = capacity / 2;

}  // namespace

int main()
{
    tavoli::Files files;
    textio::StreamReader numbers(files.text);

    // Every number that cannot be read (missing file, early end, malformed text) stays 0.
    std::array<std::int16_t, half_capacity + 1> x{};  // slot 0 is never used
    std::array<std::int16_t, half_capacity + 1> y{};
    std::int16_t n = 0;
    numbers.read(n);
    if (!tavoli::count_fits("tavoli_b", n, capacity)) return 1;
    const std::int16_t h = tavoli::half_size(n);
    for (std::int16_t i = 1; i <= h; ++i) numbers.read(x[i]);
    for (std::int16_t i = 1; i <= h; ++i) numbers.read(y[i]);

    const std::span<std::int16_t> first_half = tavoli::positions(x, 1, h);
    const std::span<std::int16_t> second_half = tavoli::positions(y, 1, h);
    std::int16_t best = 0;
    std::int16_t best_k = 0;
    for (std::int16_t k = 1; k <= h; ++k) {
        const std::int16_t fall_end = tavoli::falling_run(first_half);
        const std::int16_t rise_mid = tavoli::rising_run(first_half);
        const std::int16_t fall_mid = tavoli::falling_run(second_half);
        const std::int16_t rise_end = tavoli::rising_run(second_half);
        const int end_score = fall_end + rise_end;
        const int mid_score = rise_mid + fall_mid;
        const auto score = static_cast<std::int16_t>(end_score > mid_score ? end_score : mid_score);
        if (score > best) {
            best = score;
            best_k = k;
        }
        tavoli::turn_toward_first(first_half);
        tavoli::turn_toward_last(second_half);
    }
    textio::TextOutput& out = files.out;
    out.put_decimal(textio::add16(best_k, -1));
    out.put('\n');
    out.put_decimal(best);
    return out.close_with_status("tavoli_b");
}
