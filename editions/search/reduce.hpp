// Delta debugging of an input that shows something (two editions differ, the
// editions split into given classes), told by a predicate: whole lines, then
// tokens (for tavoli also values, with the count made to match), then single
// bytes, each pass to a fixed point; then every number made as small as it
// can be; all of it again while anything changed.
//
// The reducer asks for candidates in batches, in a fixed order, and always
// takes the first that holds, so the result is the same whatever the batch
// size and however the batch is evaluated.
#pragma once

#include "program_table.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace editions::search {

// Whether an input still shows what is being reduced.
using Predicate = std::function<bool(const std::string& input)>;

// Of the candidates, the index of the first (in their order) for which the
// predicate holds, or nothing when it holds for none. An implementation may
// test them at once, but it must give that first one.
using FirstHolding = std::function<std::optional<std::size_t>(std::span<const std::string> candidates)>;

// Tests the candidates one after the other, stopping at the first that holds.
FirstHolding one_at_a_time(Predicate holds);

// Tests the candidates on up to `workers` threads, each taking the next
// untested one; a candidate past one already found to hold is not started.
// `holds` is called from several threads at once.
FirstHolding on_threads(Predicate holds, unsigned workers);

struct Reduction {
    std::string input;
    std::size_t size_before = 0;
    std::size_t size_after = 0;
    std::size_t candidates_asked = 0;  // grows with the batch size; the input does not change with it
};

// Reduces an input for which the predicate holds (the input itself is not
// tested again). At most batch_size candidates are asked at a time, and more
// only when one place yields two (a removal with the count adjusted and
// without); a batch_size of 0 counts as 1. A task of no known form (none) is
// reduced as vak is: no count in its input is kept in step with its values.
Reduction reduce(std::optional<catalog::Task> task, const std::string& input, const FirstHolding& first_holding, std::size_t batch_size);

// The same with the predicate asked one candidate at a time.
Reduction reduce(std::optional<catalog::Task> task, const std::string& input, const Predicate& holds);

}  // namespace editions::search
