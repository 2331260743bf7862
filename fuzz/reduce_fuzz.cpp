// The reducer, on any input and a predicate that any input may or may not
// hold: what it gives still holds the predicate and is no longer than what it
// was given.
#include "require.hpp"
#include "search/reduce.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || size > 512) return 0;
    // The first byte picks the task and which byte the reduced input must keep.
    const auto task = data[0] % 2 == 0 ? catalog::Task::vak : catalog::Task::tavoli;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    const char kept = input[data[0] % input.size()];
    const auto holds = [kept](const std::string& candidate) {
        return std::count(candidate.begin(), candidate.end(), kept) >= 1;
    };
    const auto reduction = editions::search::reduce(task, input, holds);
    require(holds(reduction.input), "the reduced input still holds the predicate");
    require(reduction.input.size() <= input.size(), "the reduced input is no longer");
    require(reduction.size_after == reduction.input.size(), "its size is its size");
    return 0;
}
