// The inputs a cover keeps, copied with their .ans files into a directory of
// their own, and the lines that say what each one shows.
#pragma once

#include "cover/cover.hpp"
#include "results/results.hpp"

#include <string>

namespace editions {

// Refused before any run, so no comparison's work is lost to it: the kept inputs go into a new or an empty directory.
void check_output_dir(const std::string& dir);

// Copies the chosen inputs into `dir` (every file read and named before the
// first is written, none written over) and returns what to print: a line per
// kept input, the summary (`how` says what the choice is) and the copies.
std::string copy_kept_inputs(const Results& results, const CoverProblem& problem, const Cover& chosen, const std::string& how,
                             const std::string& dir);

}  // namespace editions
