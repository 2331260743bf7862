/*
 * Builds the whole comparison as one HTML string: a matrix of inputs against editions, a table of
 * pairs, and the bytes of each run as JSON. html_report writes the tables and cell_data the JSON,
 * and the script joins them: the data-input and data-run numbers on a clicked cell are positions
 * in the arrays of cell_data. Both therefore have to walk inputs and runs in the same order,
 * without skipping one. Names of inputs and editions go through visible_name first and
 * escape_markup second; names in the JSON skip the second step, because the script adds them to
 * the page as text and not as markup.
 */
#include "reports.hpp"

#include "bytes.hpp"
#include "markup.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace editions {

namespace {

// What a cell opens: every part of its run, bytes made visible.
std::string cell_data(const Results& results)
{
    // An explicit array, because a default json value is null and would be dumped as "null" when
    // there are no inputs.
    nlohmann::json inputs = nlohmann::json::array();
    for (const auto& input : results.inputs) {
        nlohmann::json runs = nlohmann::json::array();
        // A run without an answer gets its kind in parentheses, such as (absent), so "answer" is a
        // string in every entry and addBytes in the script can walk it.
        for (const auto& run : input.runs)
            runs.push_back({
                {"answer", run.answer ? visible_bytes(*run.answer, 4096) : fmt::format("({})", run.answer_kind == AnswerKind::absent ? "absent" : answer_kind_text(run.answer_kind))},
                {"stdout", visible_bytes(run.standard_output, 4096) + (run.output_truncated ? " (cut at the capture limit)" : "")},
                {"stderr", visible_bytes(run.standard_error, 4096) + (run.error_truncated ? " (cut at the capture limit)" : "")},
                {"ending", visible_name(ending_text(run))},
                {"time", fmt::format("{:.1f} ms wall, {:.1f} ms CPU, {} KiB peak", run.wall_seconds * 1e3, run.cpu_seconds * 1e3, run.peak_rss_kib)},
            });
        nlohmann::json entry = {{"input", visible_name(input.input)}, {"runs", runs}};
        // The key exists only for inputs with an expected answer. The script reads it only for
        // td.expected cells, which html_report writes under the same condition.
        if (input.expected) entry["expected"] = visible_bytes(*input.expected, 4096);
        inputs.push_back(entry);
    }
    // Inside a script element "</script" would end it and "<!--" would change how the rest is read; JSON reads
    // \u003c as "<", and outside its strings JSON has no "<", so none is left.
    std::string text;
    for (const char c : inputs.dump()) text += c == '<' ? std::string("\\u003c") : std::string(1, c);
    return text;
}

// The rules k0 to k11 must cover each number below palette, since cells are given k and a class
// index modulo palette. In this literal and the next, a closing parenthesis directly followed by a
// double quote would end the text early.
constexpr const char* style = R"(
body { font-family: system-ui, sans-serif; margin: 1.5em; color: #222; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { padding: 2px 6px; text-align: center; }
th.name { writing-mode: vertical-rl; transform: rotate(180deg); font-weight: normal; }
td.input, th.input { text-align: left; font-family: monospace; }
td.run, td.expected { cursor: pointer; font-weight: bold; font-family: monospace; border: 1px solid #fff; min-width: 1.4em; }
td.run:hover, td.expected:hover { outline: 2px solid #000; }
.k0 { background: #8fd18f; } .k1 { background: #f2d479; } .k2 { background: #e39be0; } .k3 { background: #86d4e0; }
.k4 { background: #9fb3f0; } .k5 { background: #f09c9c; } .k6 { background: #c8e67a; } .k7 { background: #f5b97a; }
.k8 { background: #b9a5e8; } .k9 { background: #7fd6b4; } .k10 { background: #e8a5c4; } .k11 { background: #c9c9c9; }
span.cc { font-size: 70%; color: #666; border: 1px solid #aaa; border-radius: 2px; padding: 0 1px; margin: 0 1px; }
.changed { color: #b00; font-weight: bold; }
td.heat { font-family: monospace; min-width: 3em; }
pre#detail { background: #f4f4f4; padding: 0.8em; white-space: pre-wrap; min-height: 3em; }
)";

// Runs while the page is being read, so the matrix, the detail block and the JSON have to stand
// before it. An address ending in #open=2,0 shows the third input's run by the first edition, and
// #open=2,expected its expected answer. The pattern admits only digits and word characters, so
// neither part can end the quoted value in the selector. Continuation lines are indented by eight
// blanks to match the padded labels.
constexpr const char* script = R"(
const data = JSON.parse(document.getElementById('cells').textContent);
const detail = document.getElementById('detail');
// Bytes come with CR and LF as the control pictures; fonts without them show boxes, so they become labels here.
function addBytes(label, text) {
  detail.append(label.padEnd(8));
  if (text === '') text = '(empty)';
  for (const c of text) {
    if (c === '\u240d' || c === '\u240a') {
      const mark = document.createElement('span');
      mark.className = 'cc';
      mark.textContent = c === '\u240d' ? 'CR' : 'LF';
      detail.append(mark);
      if (c === '\u240a') detail.append('\n        ');
    } else {
      detail.append(c);
    }
  }
  detail.append('\n');
}
function show(cell) {
  const input = data[+cell.dataset.input];
  detail.textContent = input.input + '\n';
  if (cell.classList.contains('expected')) {
    detail.append('expected answer (class ' + cell.dataset.class + ')\n');
    addBytes('answer', input.expected);
  } else {
    const run = input.runs[+cell.dataset.run];
    detail.append(cell.dataset.edition + ' (class ' + cell.dataset.class + ')\n');
    addBytes('answer', run.answer);
    addBytes('stdout', run.stdout);
    addBytes('stderr', run.stderr);
    detail.append('ended   ' + run.ending + '\n        ' + run.time);
  }
  detail.dataset.shown = cell.dataset.input + ',' + (cell.dataset.run ?? 'expected');
}
for (const cell of document.querySelectorAll('td.run, td.expected')) cell.addEventListener('click', () => show(cell));
const wanted = /^#open=(\d+),(\w+)$/.exec(location.hash);
if (wanted) {
  const selector = wanted[2] === 'expected' ? `td.expected[data-input="${wanted[1]}"]`
                                            : `td.run[data-input="${wanted[1]}"][data-run="${wanted[2]}"]`;
  const cell = document.querySelector(selector);
  if (cell) show(cell);
}
)";

constexpr std::size_t palette = 12;  // the class colours k0 to k11 of the style

// Maps the share of agreement to a hue: 3 of 4 gives 0.75 and hue 90. With nothing compared the
// share is set to 1, which avoids dividing zero by zero; for two editions that happens only when
// there are no inputs.
std::string heat_colour(const Agreement& found)
{
    const double share = found.compared == 0 ? 1.0 : static_cast<double>(found.agree) / static_cast<double>(found.compared);
    return fmt::format("hsl({:.0f}, 70%, 75%)", share * 120.0);  // red where they never agree, green where they always do
}

}  // namespace

std::string html_report(const Results& results, const ReportOptions& options)
{
    // The heading and the empty cells of rows without an expected answer both depend on this, so
    // that all rows keep the same number of columns.
    const bool any_expected = std::any_of(results.inputs.begin(), results.inputs.end(), [](const auto& i) { return i.expected.has_value(); });
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>editions compare " +
                       escape_markup(results.task.task) + "</title>\n<style>" + style + "</style></head><body>\n";
    page += fmt::format("<h1>editions compare {}</h1>\n<p>{} inputs, {} editions, compared by {}. Click a cell to see its run.</p>\n",
                        escape_markup(results.task.task), results.inputs.size(), results.editions.size(), parts_text(results.parts));

    page += "<table id=\"matrix\"><tr><th class=\"input\">input</th>";
    for (const auto& edition : results.editions) page += "<th class=\"name\">" + escape_markup(visible_name(edition.name)) + "</th>";
    if (any_expected) page += "<th class=\"name\">expected</th>";
    page += "<th></th></tr>\n";
    for (std::size_t i = 0; i < results.inputs.size(); ++i) {
        const auto& input = results.inputs[i];
        const auto class_of = class_of_each(input.classes, input.runs.size());
        page += "<tr><td class=\"input\">" + escape_markup(visible_name(input.input)) + "</td>";
        // Position e names both the run and its edition, so runs must be in the order of
        // results.editions. Colours repeat after twelve classes: index 12 is drawn as k0 again,
        // but its letter comes from the full index.
        for (std::size_t e = 0; e < input.runs.size(); ++e)
            page += fmt::format("<td class=\"run k{}\" data-input=\"{}\" data-run=\"{}\" data-edition=\"{}\" data-class=\"{}\">{}</td>",
                                class_of[e] % palette, i, e, escape_markup(visible_name(results.editions[e].name)), class_letter(class_of[e]), class_letter(class_of[e]));
        if (input.expected) {
            const auto classes = expected_classes(input);
            // When no class holds the expected answer, the index after the last class is used, the
            // same one expected_letters falls back on: with two classes that is 2, so colour k2.
            // When several classes hold it, the first gives the colour and the letters name them
            // all.
            const std::size_t c = classes.empty() ? input.classes.size() : classes.front();
            const std::string letters = expected_letters(input);
            page += fmt::format("<td class=\"expected k{}\" data-input=\"{}\" data-class=\"{}\">{}</td>", c % palette, i, letters, letters);
        } else if (any_expected) {
            page += "<td></td>";
        }
        const bool changed = options.verdicts && (*options.verdicts)[i] == Verdict::changed;
        page += changed ? "<td class=\"changed\">partition changed</td></tr>\n" : "<td></td></tr>\n";
    }
    page += "</table>\n<pre id=\"detail\"></pre>\n";

    page += "<h2>Pairs</h2>\n<p>On how many inputs two editions agree; hover for the first input where they differ.</p>\n";
    page += "<table id=\"pairs\"><tr><th></th>";
    for (const auto& edition : results.editions) page += "<th class=\"name\">" + escape_markup(visible_name(edition.name)) + "</th>";
    page += "</tr>\n";
    for (std::size_t a = 0; a < results.editions.size(); ++a) {
        page += "<tr><th class=\"input\">" + escape_markup(visible_name(results.editions[a].name)) + "</th>";
        for (std::size_t b = 0; b < results.editions.size(); ++b) {
            if (a == b) {
                page += "<td></td>";
                continue;
            }
            // Both halves of the table are filled, and ordering the pair makes mirrored cells ask
            // the same question. The larger index stays below the number of editions, so agreement
            // never compares with the expected answers here.
            const auto found = agreement(results, std::min(a, b), std::max(a, b));
            const std::string first = found.first_difference ? "first differs on " + visible_name(results.inputs[*found.first_difference].input) : "agree everywhere";
            page += fmt::format("<td class=\"heat\" style=\"background: {}\" title=\"{}\">{}/{}</td>", heat_colour(found), escape_markup(first),
                                found.agree, found.compared);
        }
        page += "</tr>\n";
    }
    // A browser does not run a script element of type application/json; the second script reads it
    // by its id.
    page += "</table>\n<script type=\"application/json\" id=\"cells\">" + cell_data(results) +
            "</script>\n<script>" + script + "</script>\n</body></html>\n";
    return page;
}

}  // namespace editions
