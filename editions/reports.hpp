// The reports of a comparison, each a function of the results value alone,
// so a saved run renders again without running anything.
#pragma once

#include "expect.hpp"
#include "results.hpp"

#include <optional>
#include <string>
#include <vector>

namespace editions {

struct ReportOptions {
    bool all_rows = false;  // no folding of the rows on which every edition agrees
    bool colour = false;
    std::optional<std::vector<Verdict>> verdicts;  // one per input, when an expectation was checked
    std::size_t missing_expectations = 0;          // with verdicts: recorded inputs that no input matched
    bool strict = false;                            // with verdicts: an input without an expectation fails too
};

// The matrix, each divergent input's classes, the pairwise table.
std::string text_report(const Results& results, const ReportOptions& options);

// One self-contained page: the matrix as a coloured grid whose cells open
// their bytes, the pairwise table as a heat map.
std::string html_report(const Results& results, const ReportOptions& options);

// One test case per input; a case fails when its partition changed, or with
// `unanimous` when it has more than one class.
std::string junit_report(const Results& results, const ReportOptions& options, bool unanimous);

// The label of each edition's column: the names without the prefix they all
// share up to an underscore (tavoli_a to tavoli_k become a to k).
std::vector<std::string> column_labels(const std::vector<Edition>& editions);

// How many inputs two editions agree on, and the first one where they do not.
struct Agreement {
    std::size_t agree = 0;
    std::size_t compared = 0;
    std::optional<std::size_t> first_difference;  // an index into Results::inputs
};
// With `b` equal to the number of editions, `a` is set against the expected answers.
Agreement agreement(const Results& results, std::size_t a, std::size_t b);

// The letters of the classes that hold the expected answer (A,E), or the letter after the classes when none does.
std::string expected_letters(const InputResult& input);

// True when every edition falls in one class (and the expected answer, if any, is theirs).
bool unanimous(const InputResult& input);

}  // namespace editions
