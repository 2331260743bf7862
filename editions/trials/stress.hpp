// The search for an input that passes a test: the seeded generators' inputs
// (or a generator command's), in index order, each run on the runner's
// editions until one shows it, or until as many disagreements of different
// signatures as asked for have shown. On N workers the inputs are tried N at a
// time, yet what is found is what one worker would find (the lowest index of
// each signature), whatever N is.
#pragma once

#include "trials/generator.hpp"
#include "trials/trial_runner.hpp"

#include "search/generate.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace editions {

struct StressBounds {
    std::optional<std::uint64_t> runs;                    // inputs to try at most
    std::optional<std::chrono::duration<double>> time;   // no input is started after this
    std::size_t distinct = 1;                             // disagreements of different signatures to find, then stop
};

// An input of the search and what made it: a generator family's name, or "the generator".
struct MadeInput {
    std::string bytes;
    std::string made_by;
};

// The index-th input; the same index gives the same bytes. A GeneratorFailure
// stops the search at its index as a find does, so which one stops it does
// not depend on the workers.
using InputMaker = std::function<MadeInput(std::uint64_t index)>;

// Where the inputs come from: the command's output when there is one (each
// run under `limits`, in a directory under `scratch_root`), else the built-in
// task's seeded generators (the caller makes sure there is one).
InputMaker stress_inputs(const std::optional<GeneratorCommand>& generator, std::optional<catalog::Task> built_in, std::uint64_t seed,
                         const Limits& limits, const std::filesystem::path& scratch_root);

// The same inputs, each checked by the task's validator as it is made: one it
// refuses stops the search at its index, as a generator that fails does, naming the seed and the index.
InputMaker validated_inputs(InputMaker inputs, const GeneratorCommand& validator, std::uint64_t seed, const std::filesystem::path& scratch_root);

// What tells disagreements apart: two of the same signature count once.
using SignatureOf = std::function<std::string(const Trial&)>;

struct Found {
    std::uint64_t index = 0;
    MadeInput input;
    Trial trial;
    std::string signature;
};

struct StressTally {
    std::vector<Found> found;  // lowest index first, each of another signature
    std::uint64_t tried = 0;   // inputs run to the end
    double seconds = 0;
};

// Called with each find as soon as it is final (no input of a lower index
// can take its place), in index order, one at a time, while the search goes
// on: so what it saves is saved even when the search never ends. It may run
// the find's input again (to confirm it); what it throws ends the search.
using FindMade = std::function<void(const Found&)>;

// With `progress_line`, inputs tried, the rate and the time so far on standard
// error; cleared while `made_final` runs, so what it prints stands on a line of its own.
StressTally stress(const TrialRunner& runner, const TrialTest& test, const SignatureOf& signature_of, const InputMaker& inputs,
                     const StressBounds& bounds, unsigned workers, bool progress_line, const FindMade& made_final = nullptr);

}  // namespace editions
