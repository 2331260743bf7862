/*
 * Renders a comparison as terminal text, and defines column_labels, agreement, expected_letters
 * and unanimous for use outside it too. text_report passes one string through matrix,
 * class_details and pairwise, and through expectation_recap when there are verdicts; each appends
 * its section, and blanks at line ends are removed last. unanimous decides which inputs the matrix
 * may fold and which ones class_details leaves out. Column widths are measured on text without
 * colour codes, since the codes add bytes but take no room on the screen.
 */
#include "reports.hpp"

#include "bytes.hpp"

#include <fmt/color.h>
#include <fmt/format.h>

#include <algorithm>

namespace editions {

namespace {

// Six colours serve any number of classes: index 6 is green again, so only the letter tells it
// from index 0.
fmt::terminal_color class_colour(std::size_t index)
{
    static constexpr fmt::terminal_color colours[] = {
        fmt::terminal_color::green, fmt::terminal_color::yellow, fmt::terminal_color::magenta,
        fmt::terminal_color::cyan,  fmt::terminal_color::blue,   fmt::terminal_color::red};
    return colours[index % std::size(colours)];
}

// With colour on, the result holds escape codes and its size() is not its width; callers that
// align it must measure class_letter(index) instead.
std::string letter(std::size_t index, bool colour)
{
    const std::string text = class_letter(index);
    return colour ? fmt::format(fmt::fg(class_colour(index)) | fmt::emphasis::bold, "{}", text) : text;
}

// Pads text that may hold colour codes or multi-byte characters to a width of visible characters.
std::string pad(const std::string& text, std::size_t visible, std::size_t width)
{
    // The sizes are unsigned, so text wider than the column has to be caught before subtracting,
    // or the count would wrap to a huge number. Such text is left whole.
    return text + std::string(width > visible ? width - visible : 0, ' ');
}

std::size_t display_width(const std::string& text)
{
    // Counts the bytes that do not continue a UTF-8 character (those not of the form 10xxxxxx), so
    // a two-byte "é" counts once. A character that fills two columns also counts once.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string stream_text(const std::string& bytes, bool truncated)
{
    if (bytes.empty()) return "(empty)";
    return visible_bytes(bytes) + (truncated ? " (cut at the capture limit)" : "");
}

std::string behaviour_text(const Results& results, const Run& run)
{
    const std::string not_a_file = run.answer_kind == AnswerKind::absent ? "absent" : answer_kind_text(run.answer_kind);
    std::string text = results.task.output_name + " " +
                       (run.answer ? (run.answer->empty() ? "(empty)" : stream_text(*run.answer, run.answer_cut.has_value())) : not_a_file);
    text += " · stdout " + stream_text(run.standard_output, run.output_truncated);
    // Standard error is shown only when it is one of the compared parts. Otherwise editions of one
    // class could differ in it, and the text of one run would not speak for the class.
    if (results.parts.stderr_) text += " · stderr " + stream_text(run.standard_error, run.error_truncated);
    return text + " · " + visible_name(ending_text(run));
}

// The expected column: every class that holds the expected answer (A,E), or the letter after the classes when none does.
std::string expected_cell(const InputResult& input, bool colour)
{
    const auto classes = expected_classes(input);
    if (classes.empty()) return letter(input.classes.size(), colour);
    std::string cell;
    for (const auto c : classes) {
        if (!cell.empty()) cell += ',';
        cell += letter(c, colour);
    }
    return cell;
}

void matrix(std::string& out, const Results& results, const ReportOptions& options)
{
    auto labels = column_labels(results.editions);
    for (auto& label : labels) label = visible_name(label);
    const bool any_expected = std::any_of(results.inputs.begin(), results.inputs.end(), [](const auto& i) { return i.expected.has_value(); });
    // Starts at 5, the length of the heading "input", so the column is never narrower than its
    // heading.
    std::size_t input_width = 5;
    for (const auto& input : results.inputs) input_width = std::max(input_width, display_width(visible_name(input.input)));

    out += pad("input", 5, input_width);
    for (const auto& label : labels) out += "  " + label;
    if (any_expected) out += "  expected";
    out += '\n';

    std::size_t folded = 0;
    // Writes the count of folded rows where they would have stood and starts again from zero. Rows
    // that split, agree, agree and split come out as a row, "(2 inputs on which every edition
    // agrees)" and a row.
    const auto flush_folded = [&] {
        if (folded == 0) return;
        out += fmt::format("({} input{} on which every edition agrees)\n", folded, folded == 1 ? "" : "s");
        folded = 0;
    };
    for (std::size_t i = 0; i < results.inputs.size(); ++i) {
        const auto& input = results.inputs[i];
        const bool changed = options.verdicts && (*options.verdicts)[i] == Verdict::changed;
        // A changed partition keeps its row even when all editions now agree, because folding
        // would hide the change.
        if (!options.all_rows && unanimous(input) && !changed) {
            ++folded;
            continue;
        }
        flush_folded();
        const auto class_of = class_of_each(input.classes, input.runs.size());
        const std::string shown = visible_name(input.input);
        out += pad(shown, display_width(shown), input_width);
        for (std::size_t e = 0; e < labels.size(); ++e)
            out += "  " + pad(letter(class_of[e], options.colour), class_letter(class_of[e]).size(), display_width(labels[e]));
        if (input.expected) {
            out += "  " + expected_cell(input, options.colour);
        } else if (any_expected) {
            out += "  -";
        }
        if (changed) out += "   ! partition changed";
        if (options.verdicts && (*options.verdicts)[i] == Verdict::not_recorded) out += "   (no expectation)";
        out += '\n';
    }
    // Rows folded after the last printed one have no later row to flush them.
    flush_folded();
}

// Describes each class by the run of its first member, so no class may be empty.
void class_details(std::string& out, const Results& results, const ReportOptions& options)
{
    for (const auto& input : results.inputs) {
        if (!options.all_rows && unanimous(input)) continue;
        out += '\n' + visible_name(input.input) + '\n';
        const auto expected = expected_classes(input);
        for (std::size_t c = 0; c < input.classes.size(); ++c) {
            std::string names;
            for (const auto member : input.classes[c]) names.append(" ").append(visible_name(results.editions[member].name));
            if (std::find(expected.begin(), expected.end(), c) != expected.end()) names += " expected";
            out += fmt::format("  {}{}\n     {}\n", letter(c, options.colour), names,
                               behaviour_text(results, input.runs[input.classes[c].front()]));
        }
        // An expected answer that no edition gave is listed like one more class, under the letter
        // after the last: C when there are two classes.
        if (input.expected && expected.empty())
            out += fmt::format("  {} expected\n     {} {}\n", letter(input.classes.size(), options.colour),
                               results.task.output_name, visible_bytes(*input.expected));
    }
}

// Pairs that never agree differ first on the first input, so they are counted, not listed.
void pairwise(std::string& out, const Results& results)
{
    const std::size_t count = results.editions.size();
    std::vector<std::pair<std::string, Agreement>> rows;
    std::size_t never = 0;
    const auto name = [&](std::size_t e) { return e == count ? std::string("expected") : visible_name(results.editions[e].name); };
    // b runs up to and including count, which agreement takes to mean the expected answers. With
    // three editions, edition 0 is paired with 1, 2 and then the expected column.
    for (std::size_t a = 0; a < count; ++a)
        for (std::size_t b = a + 1; b <= count; ++b) {
            const auto found = agreement(results, a, b);
            // Drops the pairs with the expected answers when no input has one; they would
            // otherwise be counted among those that never agree.
            if (found.compared == 0) continue;
            if (found.agree == 0)
                ++never;
            else
                rows.emplace_back(name(a) + " " + name(b), found);
        }
    std::size_t pair_width = 4;
    for (const auto& row : rows) pair_width = std::max(pair_width, row.first.size());
    out += fmt::format("\n{:<{}}  {:>7}  first difference\n", "pair", pair_width, "agree");
    for (const auto& [pair, found] : rows)
        out += fmt::format("{:<{}}  {:>7}  {}\n", pair, pair_width, fmt::format("{}/{}", found.agree, found.compared),
                           found.first_difference ? visible_name(results.inputs[*found.first_difference].input) : "-");
    if (never > 0) out += fmt::format("({} other pair{} agree on no input)\n", never, never == 1 ? "" : "s");
}

// Last, so a long report still ends with what the check found.
void expectation_recap(std::string& out, const std::vector<Verdict>& verdicts, std::size_t missing)
{
    // Recorded inputs that matched no input have no entry in verdicts, so their number comes in
    // separately as missing.
    const auto count = [&](Verdict verdict) { return std::count(verdicts.begin(), verdicts.end(), verdict); };
    out += fmt::format("\nexpected partitions: {} changed, {} new, {} missing, {} as recorded\n", count(Verdict::changed),
                       count(Verdict::not_recorded), missing, count(Verdict::as_expected));
}

// Padding leaves blanks at the ends of lines; nobody needs them.
std::string without_trailing_blanks(const std::string& text)
{
    std::string out;
    std::string line;
    for (const char c : text) {
        if (c != '\n') {
            line += c;
            continue;
        }
        // On a line of blanks only, find_last_not_of returns npos, and adding 1 wraps to 0, so the
        // whole line is erased. Text after the last line break is returned as it is.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + '\n';
        line.clear();
    }
    return out + line;
}

}  // namespace

std::vector<std::string> column_labels(const std::vector<Edition>& editions)
{
    std::vector<std::string> labels;
    for (const auto& edition : editions) labels.push_back(edition.name);
    // Starts as the whole first name and is cut at the first difference from each of the others;
    // the four-iterator mismatch also stops at the end of a shorter name.
    std::string prefix = labels.empty() ? std::string() : labels.front();
    for (const auto& label : labels)
        prefix.erase(static_cast<std::size_t>(std::mismatch(prefix.begin(), prefix.end(), label.begin(), label.end()).first - prefix.begin()));
    // The cut falls after an underscore, not at the end of the shared letters: red_ant and red_ape
    // share "red_a" but become ant and ape.
    const auto underscore = prefix.rfind('_');
    if (labels.size() < 2 || underscore == std::string::npos) return labels;
    const std::size_t cut = underscore + 1;
    // If one name would be left empty, as run_ would be next to run_a, all names stay whole.
    if (std::any_of(labels.begin(), labels.end(), [&](const auto& label) { return label.size() <= cut; })) return labels;
    for (auto& label : labels) label.erase(0, cut);
    return labels;
}

Agreement agreement(const Results& results, std::size_t a, std::size_t b)
{
    Agreement found;
    const bool against_expected = b == results.editions.size();
    for (std::size_t i = 0; i < results.inputs.size(); ++i) {
        const auto& input = results.inputs[i];
        // Inputs without an expected answer are left out of compared as well, so the total may be
        // lower than the number of inputs.
        if (against_expected && !input.expected) continue;
        const auto class_of = class_of_each(input.classes, input.runs.size());
        const bool same = against_expected ? credited(input, a) : class_of[a] == class_of[b];
        ++found.compared;
        if (same)
            ++found.agree;
        else if (!found.first_difference)
            found.first_difference = i;
    }
    return found;
}

std::string expected_letters(const InputResult& input) { return expected_cell(input, false); }

// One class is not enough when there is an expected answer: every run must also be among
// expected_editions. An input that all editions get wrong in the same way is thus not unanimous,
// and stays visible in the matrix and the details.
bool unanimous(const InputResult& input)
{
    return input.classes.size() == 1 && (!input.expected || input.expected_editions.size() == input.runs.size());
}

std::string text_report(const Results& results, const ReportOptions& options)
{
    const auto divergent = static_cast<std::size_t>(std::count_if(results.inputs.begin(), results.inputs.end(), [](const auto& i) { return !unanimous(i); }));
    std::string out = fmt::format("{}: {} input{}, {} editions, compared by {}; {} with more than one class\n\n",
                                  results.task.task, results.inputs.size(), results.inputs.size() == 1 ? "" : "s",
                                  results.editions.size(), parts_text(results.parts), divergent);
    matrix(out, results, options);
    class_details(out, results, options);
    pairwise(out, results);
    if (options.verdicts) expectation_recap(out, *options.verdicts, options.missing_expectations);
    return without_trailing_blanks(out);
}

}  // namespace editions
