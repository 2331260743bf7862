// The linear scorers against the literal editions, on arbitrary arrangements:
// the first byte chooses the count, -6 to 129 (the literal editions take time
// n squared; the unit tests cover the capacities), and every further byte one
// value, from a small range when its top bit is clear (so that ties and equal
// neighbours are common) and from the whole 16-bit range with the next byte
// when it is set.
#include "linear_scan.hpp"
#include "literal_editions.hpp"
#include "program_table.hpp"
#include "require.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace {

literal::Slots arrangement(const std::uint8_t* data, std::size_t size, int n)
{
    literal::Slots a(static_cast<std::size_t>(std::max(n, 0)) + 1, 0);
    for (std::size_t at = 0, i = 1; i < a.size() && at < size; ++i) {
        const std::uint8_t byte = data[at++];
        if ((byte & 0x80) == 0 || at == size) {
            a[i] = static_cast<std::int16_t>(byte % 8 - 4);
        } else {
            a[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>((byte & 0x7F) << 8 | data[at++]));
        }
    }
    return a;
}

// tavoli_b's two half arrays: slots 1 to h of each, slot 0 unused.
tavoli::Best split_halves(const literal::Slots& a, std::int16_t n)
{
    const std::int16_t h = tavoli::half_size(n);
    const std::size_t slots = h > 0 ? static_cast<std::size_t>(h) + 1 : 1;
    literal::Slots x(slots, 0);
    literal::Slots y(slots, 0);
    for (std::size_t i = 1; i < slots; ++i) {
        x[i] = a[i];
        y[i] = a[i + slots - 1];
    }
    return tavoli::linear_split_halves(x, y);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const int n_chosen = data[0] % 136 - 6;
    for (const std::string_view name : {"tavoli_c", "tavoli_i", "tavoli_k", "tavoli_a", "tavoli_b", "tavoli_j"}) {
        const catalog::Program program = catalog::program(name);
        const auto n = static_cast<std::int16_t>(std::min(n_chosen, static_cast<int>(program.largest)));
        const literal::Slots a = arrangement(data + 1, size - 1, n);
        if (name == "tavoli_a") {
            require(tavoli::linear_two_passes(a, n) == literal::two_passes(a, n), "tavoli_a: linear = literal");
        } else if (name == "tavoli_b") {
            require(split_halves(a, n) == literal::split_halves(a, n), "tavoli_b: linear = literal");
        } else if (name == "tavoli_j") {
            require(tavoli::linear_whole_halves(a, n) == literal::whole_halves(a, n), "tavoli_j: linear = literal");
        } else {
            const bool tallies = program.counting == catalog::Counting::tallies;
            require(tavoli::linear_rotation_scan(a, n, tallies) == literal::rotation_scan(a, n, tallies),
                    "rotation scan: linear = literal");
        }
    }
    return 0;
}
