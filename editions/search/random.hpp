// A fixed pseudo-random generator, splitmix64, written out so that a seed
// gives the same numbers with every compiler and standard library (the
// library's distributions are free to differ between implementations).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace editions::search {

// The splitmix64 output function: a bijection that scatters nearby inputs.
constexpr std::uint64_t mix64(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

class SplitMix64 {
public:
    explicit constexpr SplitMix64(std::uint64_t seed) : state_(seed) {}

    // The generator of one (seed, index) pair: indices of one seed start far apart.
    static constexpr SplitMix64 for_index(std::uint64_t seed, std::uint64_t index)
    {
        return SplitMix64(mix64(seed) ^ mix64(index + 0x9E3779B97F4A7C15u));
    }

    constexpr std::uint64_t next()
    {
        state_ += 0x9E3779B97F4A7C15u;
        return mix64(state_);
    }

    // Uniform in [0, bound) for bound > 0: draws below the largest multiple
    // of bound are kept, so no value is favoured.
    constexpr std::uint64_t below(std::uint64_t bound)
    {
        const std::uint64_t rejected = (0u - bound) % bound;  // 2^64 mod bound
        for (;;) {
            const std::uint64_t draw = next();
            if (draw >= rejected) return draw % bound;
        }
    }

    // Uniform in [low, high].
    constexpr std::int64_t between(std::int64_t low, std::int64_t high)
    {
        const std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) + 1u;
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + below(span));
    }

    constexpr bool one_in(std::uint64_t n) { return below(n) == 0; }

    // One of the items of an array or vector, each as likely.
    template <class Items>
    constexpr const auto& pick(const Items& items)
    {
        return items[static_cast<std::size_t>(below(std::size(items)))];
    }

private:
    std::uint64_t state_;
};

}  // namespace editions::search
