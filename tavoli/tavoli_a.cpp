// tavoli_a: scores the two seams in two separate passes on fresh copies of
// the halves. Its own ways, all deliberate:
// - both halves turn toward their first slot, and each pass turns them before
//   it scores, so the input arrangement itself is never scored;
// - the first pass scores only the end seam, the second only the middle seam,
//   and a tie between the passes goes to the second;
// - the second half is positions h+1 to 2h: for an odd count the value at
//   position n is copied but takes no part;
// - nothing follows the last digit of the output.
#include "edition.hpp"
#include "reference_runs.hpp"
#include "stream_number.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace {

constexpr std::int16_t capacity = 1000;
using Slots = std::array<std::int16_t, capacity + 1>;  // slot 0 is never used

// One pass: fresh copies x (positions 1 to h) and y (positions h+1 to n) of
// the input, turned and scored at rotation indices 1 to h - 1.
template <typename SeamScore>
tavoli::Best pass(const Slots& a, std::int16_t n, SeamScore seam_score)
{
    const std::int16_t h = tavoli::half_size(n);
    Slots x{};
    Slots y{};
    for (std::int16_t i = 1; i <= h; ++i) x[i] = a[i];
    for (std::int16_t i = 1; i <= n - h; ++i) y[i] = a[h + i];
    const std::span<std::int16_t> x_half = tavoli::positions(x, 1, h);
    const std::span<std::int16_t> y_half = tavoli::positions(y, 1, h);

    tavoli::Best result;
    for (std::int16_t rot = 1; rot < h; ++rot) {
        tavoli::turn_toward_first(x_half);
        tavoli::turn_toward_first(y_half);
        const std::int16_t score = seam_score(x_half, y_half);
        if (score > result.best) result = {score, rot};
    }
    return result;
}

std::int16_t end_score(std::span<const std::int16_t> x, std::span<const std::int16_t> y)
{
    const std::int16_t fall_end = tavoli::falling_run(x);
    const std::int16_t rise_end = tavoli::rising_run(y);
    return static_cast<std::int16_t>(fall_end + rise_end);
}

std::int16_t mid_score(std::span<const std::int16_t> x, std::span<const std::int16_t> y)
{
    const std::int16_t rise_mid = tavoli::rising_run(x);
    const std::int16_t fall_mid = tavoli::falling_run(y);
    return static_cast<std::int16_t>(rise_mid + fall_mid);
}

}  // namespace

int main()
{
    tavoli::Files files;
    textio::StreamReader numbers(files.text);

    // Every number that cannot be read (missing file, early end, malformed text) stays 0.
    Slots a{};
    std::int16_t n = 0;
    if (!tavoli::read_arrangement("tavoli_a", numbers, n, a)) return 1;

    const tavoli::Best end_pass = pass(a, n, end_score);
    const tavoli::Best mid_pass = pass(a, n, mid_score);
    const tavoli::Best& written = end_pass.best > mid_pass.best ? end_pass : mid_pass;
    textio::TextOutput& out = files.out;
    out.put_decimal(written.best_rot);
    out.put('\n');
    out.put_decimal(written.best);
    return out.close_with_status("tavoli_a");
}
