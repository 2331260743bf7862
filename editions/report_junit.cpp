/*
 * Writes the results as one JUnit XML test suite with a test case per input. Each pass of the loop
 * lists the input's classes, picks at most one reason to fail and appends the finished case to a
 * string. The suite element is put around that string at the end, because its failures attribute
 * is known only after the last input.
 */
#include "reports.hpp"

#include "bytes.hpp"
#include "markup.hpp"

#include <fmt/format.h>

namespace editions {

// Names are made visible before markup is escaped: XML 1.0 allows neither control characters nor bytes that are no UTF-8.
std::string junit_report(const Results& results, const ReportOptions& options, bool unanimous_required)
{
    std::size_t failures = 0;
    std::string cases;
    for (std::size_t i = 0; i < results.inputs.size(); ++i) {
        const auto& input = results.inputs[i];
        std::string summary;
        for (std::size_t c = 0; c < input.classes.size(); ++c) {
            summary += class_letter(c) + ":";
            for (const auto member : input.classes[c]) summary.append(" ").append(visible_name(results.editions[member].name));
            summary += "\n";
        }
        if (input.expected) summary += "expected: " + expected_letters(input) + "\n";
        std::string failure;
        // The first reason that applies is the one reported, so a changed partition hides a split.
        // Without verdicts only the last test can fail a case, and strict has no effect.
        if (options.verdicts && (*options.verdicts)[i] == Verdict::changed)
            failure = "the partition of the editions changed";
        else if (options.strict && options.verdicts && (*options.verdicts)[i] == Verdict::not_recorded)
            failure = "no partition of the editions was recorded for this input";
        else if (unanimous_required && input.classes.size() > 1)
            failure = fmt::format("the editions fall into {} classes", input.classes.size());
        // The time of a case is the sum over its editions, not the longest run: 0.2 s and 0.3 s
        // give 0.500000.
        double seconds = 0;
        for (const auto& run : input.runs) seconds += run.wall_seconds;
        cases += fmt::format("  <testcase classname=\"editions.{}\" name=\"{}\" time=\"{:.6f}\">\n", escape_markup(results.task.task),
                             escape_markup(visible_name(input.input)), seconds);
        if (!failure.empty()) {
            ++failures;
            cases += "    <failure message=\"" + escape_markup(failure) + "\">" + escape_markup(summary) + "</failure>\n";
        }
        cases += "    <system-out>" + escape_markup(summary) + "</system-out>\n  </testcase>\n";
    }
    return fmt::format("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuite name=\"editions compare {}\" tests=\"{}\" failures=\"{}\">\n{}</testsuite>\n",
                       escape_markup(results.task.task), results.inputs.size(), failures, cases);
}

}  // namespace editions
