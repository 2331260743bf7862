// The editions command on the real programs and the example input sets,
// whose classes follow from the programs' documented differences.
#include "bytes.hpp"
#include "command_tool.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>

namespace editions {
namespace {

using namespace editions::testing;
using nlohmann::json;

// A results file without what changes from run to run (times and memory).
json without_measures(json results)
{
    for (auto& input : results["inputs"])
        for (auto& [name, run] : input["runs"].items())
            for (const char* measure : {"wall_seconds", "cpu_seconds", "peak_rss_kib"}) run.erase(measure);
    return results;
}

json classes_of(const json& results)
{
    json classes = json::object();
    for (const auto& input : results["inputs"]) classes[input["input"].get<std::string>()] = input["classes"];
    return classes;
}

TEST(Compare, VakSetSplitsOnTheThirdLineAndTheReader)
{
    const Printed printed = editions_command({"compare", "vak", "examples/vak-set"});
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(printed.err, "");
    EXPECT_EQ(printed.out,
              "vak: 4 inputs, 2 editions, compared by out,stdout,status; 2 with more than one class\n"
              "\n"
              "input                  vak  vak_lut  expected\n"
              "(1 input on which every edition agrees)\n"
              "examples/vak-set/2.in  A    B        -\n"
              "examples/vak-set/3.in  A    B        -\n"
              "(1 input on which every edition agrees)\n"
              "\n"
              "examples/vak-set/2.in\n"
              "  A vak\n"
              "     vak.out 5␍␊1␍␊991␍␊ · stdout (empty) · exit 0\n"
              "  B vak_lut\n"
              "     vak.out 5␍␊1␍␊992␍␊ · stdout (empty) · exit 0\n"
              "\n"
              "examples/vak-set/3.in\n"
              "  A vak\n"
              "     vak.out 20␍␊10001␍␊93␍␊ · stdout (empty) · exit 0\n"
              "  B vak_lut\n"
              "     vak.out 30␍␊0␍␊␍␊ · stdout (empty) · exit 0\n"
              "\n"
              "pair                agree  first difference\n"
              "vak vak_lut           2/4  examples/vak-set/2.in\n"
              "vak expected          1/1  -\n"
              "vak_lut expected      1/1  -\n");
}

TEST(Compare, TavoliSetMatrixAndJson)
{
    const std::string dir = output_dir("tavoli-set");
    const Printed printed = editions_command({"compare", "tavoli", "examples/tavoli-set", "--json", dir + "/results.json"});
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_NE(printed.out.find("input                     a  b  c  d  e  f  g  h  i  j  k  expected\n"
                               "examples/tavoli-set/1.in  B  C  D  E  F  G  H  A  A  I  A  A\n"
                               "examples/tavoli-set/2.in  B  C  D  E  F  G  H  A  A  A  I  -\n"
                               "examples/tavoli-set/3.in  A  C  A  A  A  A  A  A  A  B  B  -\n"
                               "examples/tavoli-set/4.in  B  C  D  E  F  G  H  A  A  I  J  -\n"),
              std::string::npos)
        << printed.out;

    const json results = json::parse(read_file(dir + "/results.json"));
    EXPECT_EQ(results["version"], 2);
    const json one = {"tavoli_a"}, b = {"tavoli_b"}, c = {"tavoli_c"}, d = {"tavoli_d"}, e = {"tavoli_e"}, f = {"tavoli_f"},
               g = {"tavoli_g"}, j = {"tavoli_j"}, k = {"tavoli_k"};
    EXPECT_EQ(classes_of(results), (json{
        // tavoli_a and tavoli_b end without a line end, tavoli_c repeats the rotation, tavoli_d writes a line end
        // to standard output, tavoli_e to tavoli_g add one to what they write.
        {"examples/tavoli-set/1.in", {{"tavoli_h", "tavoli_i", "tavoli_k"}, one, b, c, d, e, f, g, j}},
        // Only tavoli_k stops at the malformed number.
        {"examples/tavoli-set/2.in", {{"tavoli_h", "tavoli_i", "tavoli_j"}, one, b, c, d, e, f, g, k}},
        // 1001 values: too many for all but tavoli_b, tavoli_j and tavoli_k.
        {"examples/tavoli-set/3.in", {{"tavoli_a", "tavoli_c", "tavoli_d", "tavoli_e", "tavoli_f", "tavoli_g", "tavoli_h", "tavoli_i"},
                                      {"tavoli_j", "tavoli_k"}, b}},
        // Lines that end in LF alone: tavoli_k reads zeros for the values.
        {"examples/tavoli-set/4.in", {{"tavoli_h", "tavoli_i"}, one, b, c, d, e, f, g, j, k}},
    }));
    const json& malformed = results["inputs"][1]["runs"]["tavoli_k"];
    EXPECT_EQ(malformed["exit_status"], 106);
    EXPECT_EQ(malformed["stdout"].get<std::string>().rfind("Runtime error 106 at ", 0), 0u);
    const json& refused = results["inputs"][2]["runs"]["tavoli_c"];
    EXPECT_EQ(refused["exit_status"], 1);
    EXPECT_EQ(refused["answer"], "");
    EXPECT_EQ(refused["stderr"], "tavoli_c: cannot take 1001 values: at most 1000 fit\n");
    EXPECT_EQ(results["inputs"][0]["expected"]["class"], 0);
    EXPECT_EQ(results["inputs"][0]["runs"]["tavoli_c"]["answer"], "1\r\n7\r\n1\r\n");
}

TEST(Compare, ExitStatusSaysWhatHappened)
{
    const std::string vak = std::string(EDITIONS_EXE).substr(0, std::string(EDITIONS_EXE).rfind('/')) + "/vak";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string error;  // the one line on standard error
    };
    const std::vector<Case> cases = {
        {{"compare", "vak", "examples/vak-set/1.in", "--unanimous"}, 0, ""},
        {{"compare", "vak", "examples/vak-set", "--unanimous"}, 1, ""},
        {{"compare", "vak", "examples/vak-set/9.in"}, 2, "editions: cannot read input examples/vak-set/9.in: not a regular file\n"},
        {{"compare", "vak", "examples/vak-set", "--programs", "vak,tavoli_a"}, 2, "editions: 'tavoli_a' is not a program of the vak task\n"},
        {{"compare", "chess", "examples/vak-set"}, 2, "editions: no task named 'chess' (vak or tavoli)\n"},
        {{"compare", "vak", "examples/vak-set", "--program", "old=/nonexistent/vak"}, 2,
         "editions: cannot run old: /nonexistent/vak is not an executable file\n"},
        {{"compare", "vak", "examples/vak-set", "--program", "win=vak.exe", "--launcher", "no-such-launcher"}, 2,
         "editions: cannot start win: no-such-launcher: not found\n"},
        {{"compare", "vak", "examples/vak-set", "--program", "vak=" + vak}, 2, "editions: 'vak' is named twice\n"},
        {{"compare", "vak", "examples/vak-set", "--shard", "3/2"}, 2, "editions: --shard takes I/N with 1 <= I <= N, not '3/2'\n"},
        {{"compare", "vak", "examples/vak-set", "--compare", "out,exit"}, 2,
         "editions: --compare takes out, stdout, status and stderr, not 'exit'\n"},
    };
    for (const auto& c : cases) {
        const Printed printed = editions_command(c.arguments);
        EXPECT_EQ(printed.status, c.status) << c.arguments[2] << printed.err;
        EXPECT_EQ(printed.err, c.error) << c.arguments[2];
    }
    EXPECT_EQ(editions_command({"compare", "vak"}).status, 2);  // a usage error of the command line
    EXPECT_EQ(editions_command({"frobnicate"}).status, 2);
    EXPECT_EQ(editions_command({"--help"}).status, 0);
}

TEST(Compare, MisbehavingEditionsEndAsTheReportSaysAndLeaveTheOthersAlone)
{
    // The memory limit is left out here: the sanitizer build's tavoli_h runs under none (big_memory meets it in run_test).
    const std::string dir = output_dir("misbehaving");
    std::vector<std::string> arguments = {"compare", "tavoli", "examples/tavoli-set/1.in", "--programs", "tavoli_h",
                                          "--timeout", "2", "--file-size", "1M", "--capture", "4K",
                                          "--json", dir + "/results.json", "-j", "8"};
    for (const char* way : {"hang", "crash", "big_file", "flood"})
        arguments.push_back(std::string("--program=") + way + "=" + MISBEHAVE_DIR + "/misbehave_" + way);
    const Printed printed = editions_command(arguments);
    ASSERT_EQ(printed.status, 0) << printed.err;
    for (const char* line : {"  A tavoli_h expected\n     tavoli.out 1␍␊7␍␊ · stdout (empty) · exit 0\n",
                             " · timed out\n", " · signal SIGSEGV\n", " · signal SIGXFSZ\n",
                             " (cut at the capture limit) · exit 0\n"})
        EXPECT_NE(printed.out.find(line), std::string::npos) << line << "\n" << printed.out;
    const auto runs = json::parse(read_file(dir + "/results.json"))["inputs"][0]["runs"];
    EXPECT_EQ(runs["hang"]["ending"], "timed_out");
    EXPECT_EQ(runs["crash"]["signal_name"], "SIGSEGV");
    // Past --capture an answer is its first bytes, its size and its digest.
    EXPECT_EQ(runs["big_file"]["answer"].get<std::string>().size(), 4096u);
    EXPECT_EQ(runs["big_file"]["answer_cut"]["size"], 1u << 20);
    EXPECT_EQ(runs["big_file"]["answer_cut"]["sha256"].get<std::string>().size(), 64u);
    EXPECT_EQ(runs["flood"]["stdout"].get<std::string>().size(), 4096u);
    EXPECT_EQ(runs["tavoli_h"]["answer"], "1\r\n7\r\n");
}

TEST(Compare, ProgramsAndAddedEditionsMakeTheColumns)
{
    const std::string bin = std::string(EDITIONS_EXE).substr(0, std::string(EDITIONS_EXE).rfind('/'));
    const Printed printed = editions_command({"compare", "tavoli", "examples/tavoli-set/1.in", "--programs", "tavoli_h,tavoli_c",
                                              "--program", "again=" + bin + "/tavoli_h", "--all"});
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_NE(printed.out.find("input                     tavoli_h  tavoli_c  again  expected\n"
                               "examples/tavoli-set/1.in  A         B         A      A\n"),
              std::string::npos)
        << printed.out;
}

TEST(Compare, ALauncherRunsTheAddedEditionsFromARelativePath)
{
    const auto vak = std::filesystem::path(EDITIONS_EXE).parent_path() / "vak";
    const std::string relative = std::filesystem::relative(vak, SOURCE_DIR).string();
    const Printed printed = editions_command({"compare", "vak", "examples/vak-set", "--programs", "vak", "--program", "launched=" + relative,
                                              "--launcher", "env", "--unanimous", "--json", output_dir("launcher") + "/results.json"});
    EXPECT_EQ(printed.status, 0) << printed.out << printed.err;
    const auto results = json::parse(read_file(std::string(TEST_OUTPUT_DIR) + "/launcher/results.json"));
    EXPECT_EQ(results["editions"][1]["command"], (json{"env", vak.string()}));
}

TEST(Compare, AnswersDirectoryAndStandardErrorPart)
{
    const std::string dir = output_dir("answers");
    std::ofstream(dir + "/3.ans", std::ios::binary) << "30\r\n0\r\n\r\n";
    const Printed printed = editions_command({"compare", "vak", "examples/vak-set/3.in", "--answers", dir});
    EXPECT_NE(printed.out.find("examples/vak-set/3.in  A    B        B\n"), std::string::npos) << printed.out;
    // The programs name themselves in their messages: compared with stderr, a directory in the way of vak.out would split them;
    // here standard error is empty for both, so comparing it changes nothing.
    const Printed with_stderr = editions_command({"compare", "vak", "examples/vak-set/1.in", "--compare", "out,stderr", "--unanimous"});
    EXPECT_EQ(with_stderr.status, 0) << with_stderr.out;
}

TEST(Compare, OneWorkerAndEightGiveTheSameReport)
{
    const std::string dir = output_dir("workers");
    const Printed one = editions_command({"compare", "tavoli", "examples/tavoli-set", "examples/vak-set", "-j", "1", "--all", "--json", dir + "/one.json"});
    const Printed eight = editions_command({"compare", "tavoli", "examples/tavoli-set", "examples/vak-set", "-j", "8", "--all", "--json", dir + "/eight.json"});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, eight.out);
    EXPECT_EQ(without_measures(json::parse(read_file(dir + "/one.json"))), without_measures(json::parse(read_file(dir + "/eight.json"))));
}

TEST(Compare, TwoShardsMergedGiveTheOneRunReport)
{
    const std::string dir = output_dir("shards");
    const std::vector<std::string> inputs = {"examples/tavoli-set", "examples/vak-set"};
    const auto compare = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = {"compare", "tavoli"};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return editions_command(arguments);
    };
    const Printed whole = compare({"--all", "--json", dir + "/whole.json"});
    const Printed first = compare({"--shard", "1/2", "--json", dir + "/1.json"});
    const Printed second = compare({"--shard", "2/2", "--json", dir + "/2.json"});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(first.out, whole.out);
    EXPECT_EQ(json::parse(read_file(dir + "/1.json"))["inputs"].size(), 4u);  // 8 inputs, every second one

    const Printed merged = editions_command({"merge", dir + "/2.json", dir + "/1.json", "-o", dir + "/all.json"});
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(without_measures(json::parse(read_file(dir + "/all.json"))), without_measures(json::parse(read_file(dir + "/whole.json"))));
    const Printed report = editions_command({"report", dir + "/all.json", "--all"});
    EXPECT_EQ(report.out, whole.out);

    EXPECT_EQ(editions_command({"merge", dir + "/1.json", dir + "/1.json", "-o", dir + "/twice.json"}).status, 2);
}

TEST(Expectations, BlessThenCompareMarksTheChangedPartition)
{
    const std::string dir = output_dir("expect");
    const std::string bin = std::string(EDITIONS_EXE).substr(0, std::string(EDITIONS_EXE).rfind('/'));
    // Blessed with a copy of vak beside the two: it joins vak's class on every input.
    const Printed blessed = editions_command({"bless", "vak", "examples/vak-set", "--program", "copy=" + bin + "/vak", "--write", dir + "/vak.expect"});
    ASSERT_EQ(blessed.status, 0) << blessed.err;
    EXPECT_EQ(blessed.out, "recorded the classes of 4 inputs in " + dir + "/vak.expect\n");

    const Printed same = editions_command({"compare", "vak", "examples/vak-set", "--program", "copy=" + bin + "/vak", "--expect", dir + "/vak.expect"});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out.find("partition changed"), std::string::npos);

    // Now the copy is vak_lut: it leaves vak's class where vak and vak_lut differ.
    const Printed changed = editions_command({"compare", "vak", "examples/vak-set", "--program", "copy=" + bin + "/vak_lut",
                                              "--expect", dir + "/vak.expect", "--junit", dir + "/junit.xml"});
    EXPECT_EQ(changed.status, 1) << changed.err;
    EXPECT_NE(changed.out.find("examples/vak-set/2.in  B    A        A     -   ! partition changed\n"), std::string::npos) << changed.out;
    EXPECT_NE(changed.out.find("examples/vak-set/3.in  B    A        A     -   ! partition changed\n"), std::string::npos) << changed.out;
    const std::string junit = read_file(dir + "/junit.xml");
    EXPECT_NE(junit.find("<testsuite name=\"editions compare vak\" tests=\"4\" failures=\"2\">"), std::string::npos) << junit;
    EXPECT_NE(junit.find("name=\"examples/vak-set/2.in\""), std::string::npos) << junit;
}

TEST(Diff, ShowsTheFirstDifferingByteOfEachPart)
{
    const Printed printed = editions_command({"diff", "vak", "examples/vak-set/2.in", "vak", "vak_lut"});
    EXPECT_EQ(printed.status, 1) << printed.err;
    EXPECT_EQ(printed.out,
              "examples/vak-set/2.in: vak and vak_lut\n"
              "vak.out: differs at byte 8 (line 3, column 3)\n"
              "  vak: 5␍␊1␍␊991␍␊\n"
              "    00000006  39 39 31 0d 0a  991␍␊\n"
              "                    ^^\n"
              "  vak_lut: 5␍␊1␍␊992␍␊\n"
              "    00000006  39 39 32 0d 0a  992␍␊\n"
              "                    ^^\n"
              "stdout: same, empty\n"
              "stderr: same, empty\n"
              "status: same, exit 0\n");
    EXPECT_EQ(editions_command({"diff", "vak", "examples/vak-set/1.in", "vak", "vak_lut"}).status, 0);
    EXPECT_EQ(editions_command({"diff", "vak", "examples/vak-set/1.in", "vak", "nobody"}).status, 2);
}

TEST(Compare, KeepHoldsTheDivergentRunsOnly)
{
    const std::string dir = output_dir("keep");
    const Printed printed = editions_command({"compare", "vak", "examples/vak-set", "--keep", dir + "/kept"});
    ASSERT_EQ(printed.status, 0) << printed.err;
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir + "/kept"))
        kept.push_back(entry.path().lexically_relative(dir + "/kept").string());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{
        "2-2.in", "2-2.in/vak", "2-2.in/vak/editions.stderr", "2-2.in/vak/editions.stdout", "2-2.in/vak/vak.in", "2-2.in/vak/vak.out",
        "2-2.in/vak_lut", "2-2.in/vak_lut/editions.stderr", "2-2.in/vak_lut/editions.stdout", "2-2.in/vak_lut/vak.in", "2-2.in/vak_lut/vak.out",
        "3-3.in", "3-3.in/vak", "3-3.in/vak/editions.stderr", "3-3.in/vak/editions.stdout", "3-3.in/vak/vak.in", "3-3.in/vak/vak.out",
        "3-3.in/vak_lut", "3-3.in/vak_lut/editions.stderr", "3-3.in/vak_lut/editions.stdout", "3-3.in/vak_lut/vak.in", "3-3.in/vak_lut/vak.out"}));
    EXPECT_EQ(read_file(dir + "/kept/2-2.in/vak_lut/vak.out"), "5\r\n1\r\n992\r\n");
}

// Bytes a terminal acts on (ESC, BEL, NUL) and bytes that are no UTF-8 (0xFF, 0xFE), none of which a report may print raw.
bool holds_raw_hostile_bytes(const std::string& text)
{
    return text.find_first_of(std::string("\x1b\x07\0\xff\xfe", 5)) != std::string::npos;
}

// Through a conforming parser (xmllint, of libxml2-utils), which refuses what XML 1.0 does not allow.
bool parses_as_xml(const std::string& path)
{
    return run_in_source_dir({"xmllint", "--noout", path}).status == 0;
}

// The line of `text` that begins with `start`, without it.
std::string rest_of_line(const std::string& text, const std::string& start)
{
    const auto at = text.find('\n' + start);
    if (at == std::string::npos) return "(no such line)";
    const auto from = at + 1 + start.size();
    return text.substr(from, text.find('\n', from) - from);
}

TEST(Compare, HostileNamesAndBytesComeThroughEveryReport)
{
    const std::string dir = output_dir("hostile");
    const Printed printed = on_hostile_inputs("compare", dir, {"--json", dir + "/results.json", "--junit", dir + "/junit.xml", "--html", dir + "/page.html"});
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_FALSE(holds_raw_hostile_bytes(printed.out)) << printed.out;
    // Each name on one row of the matrix, escaped as outputs are; valid UTF-8 text as itself.
    for (const char* shown : {"x\\xFF\\xFEy.in", "\\x1B]0;title\\x07.in", "\\x1B[2J.in", "a␊b.in", "<!--<script>.in"}) {
        std::string row = rest_of_line(printed.out, dir + "/inputs/" + shown);
        row.erase(0, row.find_first_not_of(' '));
        EXPECT_EQ(row, "B         A       A") << shown << "\n" << printed.out;
    }
    EXPECT_NE(printed.out.find("  A a\\xFFb \\x1B]0;t\\x07\n     tavoli.out partial<!--<script>\\x1B]0;title\\x07\\x1B[2J\\xFF\\xFE\\x00</script>"),
              std::string::npos) << printed.out;

    // The JSON keeps valid UTF-8 names as they are and escapes the other bytes; report and merge read them back exactly.
    const json results = json::parse(read_file(dir + "/results.json"));
    EXPECT_EQ(results["editions"][1]["name"], "a\\xFFb");
    EXPECT_EQ(results["editions"][2]["name"], "\x1b]0;t\x07");
    std::vector<std::string> names;
    for (const auto& input : results["inputs"]) names.push_back(input["input"].get<std::string>().substr(dir.size() + 8));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"\x1b[2J.in", "\x1b]0;title\x07.in", "<!--<script>.in", "a\nb.in", "x\\xFF\\xFEy.in"}));
    EXPECT_EQ(from_byte_string(results["inputs"][0]["runs"]["a\\xFFb"]["stdout"].get<std::string>()), hostile_output);
    EXPECT_EQ(editions_command({"report", dir + "/results.json"}).out, printed.out);
    ASSERT_EQ(on_hostile_inputs("compare", dir, {"--shard", "1/2", "--json", dir + "/1.json"}).status, 0);
    ASSERT_EQ(on_hostile_inputs("compare", dir, {"--shard", "2/2", "--json", dir + "/2.json"}).status, 0);
    const Printed merged = editions_command({"merge", dir + "/1.json", dir + "/2.json", "-o", dir + "/all.json"});
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(without_measures(json::parse(read_file(dir + "/all.json"))), without_measures(results));

    // A recorded expectation names the same inputs and editions.
    const Printed blessed = on_hostile_inputs("bless", dir, {"--write", dir + "/expect.json"});
    ASSERT_EQ(blessed.status, 0) << blessed.err;
    const Printed checked = on_hostile_inputs("compare", dir, {"--expect", dir + "/expect.json"});
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(checked.out.find("expectation"), std::string::npos) << checked.out;

    const std::string junit = read_file(dir + "/junit.xml");
    EXPECT_TRUE(parses_as_xml(dir + "/junit.xml")) << junit;
    EXPECT_NE(junit.find("name=\"" + dir + "/inputs/x\\xFF\\xFEy.in\""), std::string::npos) << junit;

    const std::string page = read_file(dir + "/page.html");
    const std::string opening = "<script type=\"application/json\" id=\"cells\">";
    const auto data = page.find(opening) + opening.size();
    EXPECT_EQ(page.substr(data, page.find("</script>", data) - data).find('<'), std::string::npos) << "the data block holds no markup";

    const Printed diffed = editions_command({"diff", "tavoli", dir + "/inputs/\x1b]0;title\x07.in", "tavoli_h", "a\xff" "b",
                                             "--program", "a\xff" "b=" + std::string(MISBEHAVE_DIR) + "/misbehave_hostile"});
    EXPECT_EQ(diffed.status, 1) << diffed.err;
    EXPECT_FALSE(holds_raw_hostile_bytes(diffed.out)) << diffed.out;
    EXPECT_EQ(diffed.out.rfind(dir + "/inputs/\\x1B]0;title\\x07.in: tavoli_h and a\\xFFb\n", 0), 0u) << diffed.out;
}

TEST(Compare, ColourOnATerminalUnlessNoColor)
{
    // script(1) gives the command a terminal for its standard output (and error, where the progress line goes).
    const auto coloured = [](const Printed& printed) { return std::regex_search(printed.out, std::regex("\x1b\\[[0-9;]*m")); };
    const auto on_terminal = [](const std::string& environment) {
        return run_in_source_dir({"script", "-qec", std::string(EDITIONS_EXE) + " compare vak examples/vak-set", "/dev/null"}, environment);
    };
    const Printed terminal = on_terminal("");
    EXPECT_TRUE(coloured(terminal));
    EXPECT_NE(terminal.out.find("8/8 runs"), std::string::npos) << "the progress line, on a terminal only";
    EXPECT_FALSE(coloured(on_terminal("NO_COLOR=1")));
    EXPECT_TRUE(coloured(on_terminal("NO_COLOR=")));  // an empty NO_COLOR asks for nothing
    EXPECT_FALSE(coloured(editions_command({"compare", "vak", "examples/vak-set"})));
}

}  // namespace
}  // namespace editions

namespace editions {
namespace {

using namespace testing;

// The processes running a program of this name (as /proc shows it: at most 15 characters).
int running(const std::string& name)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream comm(entry.path() / "comm");
        std::string seen;
        if (std::getline(comm, seen) && seen == name) ++count;
    }
    return count;
}

TEST(Compare, CtrlCOnATerminalKillsEveryRunAndLeavesNothing)
{
    // Its own copy of the hanging program, so only this test's runs have its name.
    const std::string dir = output_dir("ctrl-c");
    const std::string hang = dir + "/hang_on_ctrl_c";
    std::filesystem::copy_file(std::string(MISBEHAVE_DIR) + "/misbehave_hang", hang);
    std::filesystem::create_directories(dir + "/tmp");
    // script(1) gives the command a terminal; the ^C typed a second later reaches it as a terminal's SIGINT does.
    const std::string command = "exec " + std::string(EDITIONS_EXE) + " compare tavoli examples/tavoli-set --timeout 60 -j 4" +
                                " --programs tavoli_c --program hang=" + hang + " --json " + dir + "/results.json";
    const Printed printed = run_in_source_dir(
        {"sh", "-c", "(sleep 1; printf '\\003'; sleep 5) | script -qec \"$0\" /dev/null; echo \"status $?\"", command},
        "TMPDIR=" + dir + "/tmp");
    EXPECT_NE(printed.out.find("status 130"), std::string::npos) << printed.out << printed.err;
    EXPECT_EQ(running("hang_on_ctrl_c"), 0) << "a run outlived the interrupted command";
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/tmp")) << "scratch directories left behind";
    EXPECT_FALSE(std::filesystem::exists(dir + "/results.json")) << "a results file written by an interrupted command";
}

TEST(Compare, ResultsAreNotLostAtTheEnd)
{
    const std::string dir = output_dir("not-lost");
    // A path that cannot be written is refused before the first run.
    const Printed bad = editions_command({"compare", "vak", "examples/vak-set", "--json", dir + "/missing/r.json"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "editions: --json: cannot write " + dir + "/missing/r.json: No such file or directory\n");
    // A standard output that cannot be written is an error, said in one line.
    const Printed full = run_in_source_dir({"sh", "-c", "\"$0\" compare vak examples/vak-set > /dev/full", EDITIONS_EXE});
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, "editions: cannot write standard output: No space left on device\n");
    // A reader gone before the report comes: the result files are still written whole, and the failure said.
    const Printed piped = run_in_source_dir(
        {"sh", "-c", "{ \"$0\" compare vak examples/vak-set --json \"$1\"; echo $? > \"$1.status\"; } | true", EDITIONS_EXE, dir + "/r.json"});
    EXPECT_EQ(piped.err, "editions: cannot write standard output: Broken pipe\n");
    EXPECT_EQ(read_file(dir + "/r.json.status"), "2\n");
    EXPECT_EQ(nlohmann::json::parse(read_file(dir + "/r.json")).at("inputs").size(), 4u);
}

}  // namespace
}  // namespace editions

namespace editions {
namespace {

using namespace testing;

#ifndef EDITIONS_NO_MEMORY_LIMIT_BY_DEFAULT  // a sanitizer's shadow memory does not fit under the limit
TEST(Compare, MoreWorkersThanTheMemoryHoldsStillFinish)
{
    // A thousand threads' stacks do not fit in 1 GB of address space: the threads that start do the work.
    const Printed limited = run_in_source_dir(
        {"sh", "-c", "ulimit -v 1000000 && exec \"$0\" compare vak examples/vak-set -j 1000 --memory 512M", EDITIONS_EXE});
    EXPECT_EQ(limited.status, 0) << limited.err;
    EXPECT_EQ(limited.out, editions_command({"compare", "vak", "examples/vak-set", "-j", "2"}).out);
    // The default limit, 1G, is above the hard limit there: no run goes on without it.
    const Printed unlimitable = run_in_source_dir(
        {"sh", "-c", "ulimit -v 1000000 && exec \"$0\" compare vak examples/vak-set", EDITIONS_EXE});
    EXPECT_EQ(unlimitable.status, 2);
    EXPECT_EQ(unlimitable.err, "editions: cannot start vak: cannot limit its address space: Operation not permitted\n");
}
#endif

}  // namespace
}  // namespace editions
