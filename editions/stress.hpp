// The search for an input that shows a sign: the seeded generators' inputs,
// in index order, each run on the probe's editions until one shows it. On N
// workers the inputs are tried N at a time, yet the one found is the first
// (lowest index) that shows the sign, whatever N is.
#pragma once

#include "probe.hpp"

#include <generate.hpp>

#include <chrono>
#include <cstdint>
#include <optional>

namespace editions {

struct StressBounds {
    std::optional<std::uint64_t> runs;                    // inputs to try at most
    std::optional<std::chrono::duration<double>> time;   // no input is started after this
};

struct Found {
    std::uint64_t index = 0;
    search::GeneratedInput input;
    Trial trial;
};

struct StressOutcome {
    std::optional<Found> found;
    std::uint64_t tried = 0;  // inputs run to the end
    double seconds = 0;
};

// With `progress_line`, inputs tried, the rate and the time so far on standard error.
StressOutcome stress(const Probe& probe, const Sign& sign, std::uint64_t seed, const StressBounds& bounds, unsigned workers,
                     bool progress_line);

}  // namespace editions
