// Problem packages read into a Package: the tests' own package field by
// field, then small packages written for each case: every refusal one line
// naming the file, the validator flags to the checker they ask for, groups'
// points, which submissions count and the order of everything listed.
#include "command_tool.hpp"
#include "common/failure.hpp"
#include "tasks/package.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace editions {
namespace {

namespace fs = std::filesystem;
using testing::output_dir;

// A package's files by their paths in it; a path ending in '/' is an empty folder.
using Tree = std::map<std::string, std::string>;

const Tree sample_only = {{"data/sample/1.in", "1\n5\n"}, {"data/sample/1.ans", "5\n"}};

// The smallest package that reads, with the given files added or put in place of its own.
Tree package_with(const Tree& changes)
{
    Tree files = sample_only;
    files["problem.yaml"] = "name: Sum\n";
    for (const auto& [path, text] : changes) files[path] = text;
    return files;
}

std::string written(const std::string& name, const Tree& files)
{
    const std::string dir = output_dir("package-" + name) + "/sum";
    fs::create_directories(dir);
    for (const auto& [path, text] : files) {
        const fs::path file = fs::path(dir) / path;
        if (path.ends_with('/')) {
            fs::create_directories(file);
            continue;
        }
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    return dir;
}

std::string failure_of(const std::string& dir)
{
    try {
        read_package(dir);
    } catch (const Failure& failure) {
        return failure.what();
    }
    return "(read without a failure)";
}

TEST(Package, TheTestsOwnPackageReadsWhole)
{
    const fs::path folder = PACKAGE_DIR;
    // With the trailing slash a shell's completion leaves, the folder still names the problem.
    const Package package = read_package(folder.string() + "/");
    EXPECT_EQ(package.folder, folder);
    EXPECT_EQ(package.name, "package");
    EXPECT_EQ(package.time_limit, 1.0);
    EXPECT_EQ(package.memory_bytes, 512u << 20);
    EXPECT_EQ(package.checker, "");
    EXPECT_EQ(package.output_validator, folder / "output_validators/sum_checker");
    EXPECT_EQ(package.input_validators, std::vector<fs::path>{folder / "input_validators/validate"});
    EXPECT_EQ(package.data, folder / "data");
    ASSERT_EQ(package.groups.size(), 3u);
    EXPECT_EQ(package.groups[0].name, "sample");
    EXPECT_EQ(package.groups[0].points, std::nullopt);
    EXPECT_EQ(package.groups[1].name, "secret/group1");
    EXPECT_EQ(package.groups[1].points, 30.0);
    EXPECT_EQ(package.groups[2].name, "secret/group2");
    EXPECT_EQ(package.groups[2].points, 70.0);
    struct Expected {
        std::string name, source, expect;
    };
    const std::vector<Expected> expected = {
        {"sum", "submissions/accepted/sum.c", "accepted"},
        {"sum_py", "submissions/accepted/sum_py.py", "accepted"},
        {"off_by_one", "submissions/wrong_answer/off_by_one.c", "wrong_answer"},
        {"quadratic", "submissions/time_limit_exceeded/quadratic.c", "time_limit"},
    };
    ASSERT_EQ(package.submissions.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(package.submissions[i].name, expected[i].name);
        EXPECT_EQ(package.submissions[i].source, folder / expected[i].source);
        EXPECT_EQ(package.submissions[i].expect, expected[i].expect);
    }
}

TEST(Package, EveryMistakeIsOneLineNamingTheFile)
{
    const Tree custom = {{"problem.yaml", "validation: custom\n"}};
    struct Case {
        std::string label;
        Tree files;
        std::string error;  // after "cannot read the package DIR: "
    };
    const std::vector<Case> cases = {
        {"no-problem-yaml", sample_only, "no problem.yaml"},
        {"yaml-error", package_with({{"problem.yaml", "name: Sum\nlimits: {time_limit: 1\n"}}),
         "problem.yaml: line 3: end of map flow not found"},
        {"not-a-map", package_with({{"problem.yaml", "- name\n"}}), "problem.yaml: line 1: takes keys and their values"},
        {"limits-not-a-map", package_with({{"problem.yaml", "limits: 2\n"}}), "problem.yaml: line 1: 'limits' takes time_limit and memory, not '2'"},
        {"time-zero", package_with({{"problem.yaml", "limits:\n  time_limit: 0\n"}}),
         "problem.yaml: line 2: 'limits.time_limit' takes a positive number of seconds, not '0'"},
        {"time-negative", package_with({{"problem.yaml", "limits: {time_limit: -1}\n"}}),
         "problem.yaml: line 1: 'limits.time_limit' takes a positive number of seconds, not '-1'"},
        {"time-infinite", package_with({{"problem.yaml", "limits: {time_limit: .inf}\n"}}),
         "problem.yaml: line 1: 'limits.time_limit' takes a positive number of seconds, not '.inf'"},
        {"time-with-unit", package_with({{"problem.yaml", "limits: {time_limit: 2s}\n"}}),
         "problem.yaml: line 1: 'limits.time_limit' takes a positive number of seconds, not '2s'"},
        {"time-list", package_with({{"problem.yaml", "limits: {time_limit: [1]}\n"}}),
         "problem.yaml: line 1: 'limits.time_limit' takes a positive number of seconds, not a list"},
        {"memory-zero", package_with({{"problem.yaml", "limits: {memory: 0}\n"}}),
         "problem.yaml: line 1: 'limits.memory' takes a positive whole number of MiB, not '0'"},
        {"memory-fraction", package_with({{"problem.yaml", "limits: {memory: 1.5}\n"}}),
         "problem.yaml: line 1: 'limits.memory' takes a positive whole number of MiB, not '1.5'"},
        {"memory-past-64-bits", package_with({{"problem.yaml", "limits: {memory: 17592186044416}\n"}}),
         "problem.yaml: line 1: 'limits.memory' takes a positive whole number of MiB, not '17592186044416'"},
        {"interactive", package_with({{"problem.yaml", "validation: custom interactive\n"}}),
         "problem.yaml: line 1: 'validation: custom interactive' is not supported (default or custom)"},
        {"score", package_with({{"problem.yaml", "validation: custom score\n"}}),
         "problem.yaml: line 1: 'validation: custom score' is not supported (default or custom)"},
        {"validation-unknown", package_with({{"problem.yaml", "validation: strict\n"}}),
         "problem.yaml: line 1: 'validation' takes default or custom, not 'strict'"},
        {"flag-unknown", package_with({{"problem.yaml", "validator_flags: case_sensitiv\n"}}),
         "problem.yaml: line 1: unknown validator flag 'case_sensitiv' (case_sensitive, space_change_sensitive, float_tolerance X, "
         "float_absolute_tolerance X, float_relative_tolerance X)"},
        {"tolerance-missing", package_with({{"problem.yaml", "validator_flags: float_tolerance\n"}}),
         "problem.yaml: line 1: 'float_tolerance' takes a number from 0 after it"},
        {"tolerance-negative", package_with({{"problem.yaml", "validator_flags: float_absolute_tolerance -1\n"}}),
         "problem.yaml: line 1: 'float_absolute_tolerance' takes a number from 0 after it, not '-1'"},
        {"tolerance-a-flag", package_with({{"problem.yaml", "validator_flags: float_relative_tolerance case_sensitive\n"}}),
         "problem.yaml: line 1: 'float_relative_tolerance' takes a number from 0 after it, not 'case_sensitive'"},
        {"flags-list", package_with({{"problem.yaml", "validator_flags: [case_sensitive]\n"}}),
         "problem.yaml: line 1: 'validator_flags' takes a string of words, not a list"},
        {"custom-flags", package_with({{"problem.yaml", "validation: custom\nvalidator_flags: case_sensitive\n"},
                                       {"output_validators/check.py", ""}}),
         "problem.yaml: line 2: 'validator_flags' with custom validation is not supported"},
        {"custom-none", package_with(custom), "custom validation takes one output validator in output_validators/, not 0"},
        {"custom-empty-folder", package_with({{"problem.yaml", "validation: custom\n"}, {"output_validators/.keep", ""}}),
         "custom validation takes one output validator in output_validators/, not 0"},
        {"custom-two", package_with({{"problem.yaml", "validation: custom\n"}, {"output_validators/a.py", ""}, {"output_validators/b/", ""}}),
         "custom validation takes one output validator in output_validators/, not 2"},
        {"no-data", {{"problem.yaml", "name: Sum\n"}}, "no data/ folder"},
        {"no-input", {{"problem.yaml", ""}, {"data/sample/1.ans", "5\n"}}, "data/ holds no .in file"},
        {"no-answer", package_with({{"data/secret/2.in", "1\n2\n"}}), "data/secret/2.in: has no .ans beside it"},
        {"input-in-data", package_with({{"data/3.in", "1\n3\n"}, {"data/3.ans", "3\n"}}),
         "data/3.in: an input belongs in a folder of data/ (sample, secret)"},
        {"points-not-a-number", package_with({{"data/sample/testdata.yaml", "accept_score: all\n"}}),
         "data/sample/testdata.yaml: line 1: 'accept_score' takes a number from 0, not 'all'"},
        {"testdata-yaml-error", package_with({{"data/sample/testdata.yaml", "accept_score: [1\n"}}),
         "data/sample/testdata.yaml: line 2: end of sequence flow not found"},
        {"same-name-two-folders", package_with({{"submissions/accepted/sum.c", ""}, {"submissions/wrong_answer/sum.cpp", ""}}),
         "two submissions named sum: submissions/accepted/sum.c and submissions/wrong_answer/sum.cpp"},
        {"same-name-file-and-folder", package_with({{"submissions/accepted/sum.py", ""}, {"submissions/accepted/sum/main.c", ""}}),
         "two submissions named sum: submissions/accepted/sum and submissions/accepted/sum.py"},
        {"same-hostile-name", package_with({{"submissions/accepted/\x1b[2J.c", ""}, {"submissions/run_time_error/\x1b[2J.py", ""}}),
         "two submissions named \\x1B[2J: submissions/accepted/\\x1B[2J.c and submissions/run_time_error/\\x1B[2J.py"},
    };
    for (const auto& c : cases) {
        const std::string dir = written(c.label, c.files);
        EXPECT_EQ(failure_of(dir), "cannot read the package " + dir + ": " + c.error) << c.label;
    }
    const std::string missing = output_dir("package-missing") + "/none";
    EXPECT_EQ(failure_of(missing), "cannot read the package " + missing + ": no such folder");
}

TEST(Package, ValidatorFlagsChooseTheChecker)
{
    struct Case {
        std::string problem_yaml;
        std::string checker;
    };
    const std::vector<Case> cases = {
        {"name: Sum\n", "tokens-nocase"},
        {"validation: default\n", "tokens-nocase"},
        {"validator_flags: ''\n", "tokens-nocase"},
        {"validator_flags: case_sensitive\n", "tokens"},
        {"validator_flags: space_change_sensitive\n", "lines"},
        {"validation: default\nvalidator_flags: case_sensitive space_change_sensitive\n", "lines"},
        {"validator_flags: float_tolerance 1e-6\n", "float:1e-6:1e-6"},
        {"validator_flags: float_absolute_tolerance 0.5\n", "float:0.5:0"},
        {"validator_flags: float_relative_tolerance 1e-4\n", "float:0:1e-4"},
        {"validator_flags: float_absolute_tolerance 1 float_relative_tolerance 2\n", "float:1:2"},
        {"validator_flags: float_tolerance 1 float_relative_tolerance 2\n", "float:1:2"},
        {"validator_flags: case_sensitive space_change_sensitive float_tolerance 0.1\n", "float:0.1:0.1"},
    };
    for (const auto& c : cases) {
        // An output validator left in the package is not used by default validation.
        const Package package = read_package(written("flags", package_with({{"problem.yaml", c.problem_yaml}, {"output_validators/check.py", ""}})));
        EXPECT_EQ(package.checker, c.checker) << c.problem_yaml;
        EXPECT_EQ(package.output_validator, std::nullopt) << c.problem_yaml;
    }
}

TEST(Package, LimitsAndPointsAreThereOnlyWhereGiven)
{
    const Package bare = read_package(written("bare", package_with({{"problem.yaml", ""}})));
    EXPECT_EQ(bare.time_limit, std::nullopt);
    EXPECT_EQ(bare.memory_bytes, std::nullopt);
    EXPECT_TRUE(bare.input_validators.empty());
    EXPECT_TRUE(bare.submissions.empty());

    const Package limited = read_package(written("limited", package_with({{"problem.yaml", "limits: {time_limit: 2.5, memory: 1}\n"}})));
    EXPECT_EQ(limited.time_limit, 2.5);
    EXPECT_EQ(limited.memory_bytes, 1u << 20);

    const Package scored = read_package(written("points", package_with({
                                                              {"data/secret/a/1.in", ""},
                                                              {"data/secret/a/1.ans", ""},
                                                              {"data/secret/a/testdata.yaml", "accept_score: 12.5\non_reject: break\n"},
                                                              {"data/secret/b/1.in", ""},
                                                              {"data/secret/b/1.ans", ""},
                                                              {"data/secret/b/testdata.yaml", "on_reject: continue\n"},
                                                              {"data/secret/c/1.in", ""},
                                                              {"data/secret/c/1.ans", ""},
                                                              {"data/secret/c/testdata.yaml", ""},
                                                          })));
    ASSERT_EQ(scored.groups.size(), 4u);
    EXPECT_EQ(scored.groups[0].points, std::nullopt);  // sample: no testdata.yaml
    EXPECT_EQ(scored.groups[1].points, 12.5);
    EXPECT_EQ(scored.groups[2].points, std::nullopt);  // a testdata.yaml without accept_score
    EXPECT_EQ(scored.groups[3].points, std::nullopt);  // an empty testdata.yaml
}

TEST(Package, OnlyTheFourVerdictFoldersAndEveryListInNameOrder)
{
    const std::string dir = written("order", package_with({
                                                 {"problem.yaml", "validation: custom\nlicense: cc by-sa\n"},
                                                 {"output_validators/checker/checker.c", ""},
                                                 {"input_validators/b.py", ""},
                                                 {"input_validators/a/validate.c", ""},
                                                 {"input_validators/.notes", ""},
                                                 {"data/secret/b/1.in", ""},
                                                 {"data/secret/b/1.ans", ""},
                                                 {"data/secret/a/1.in", ""},
                                                 {"data/secret/a/1.ans", ""},
                                                 {"data/secret/2.in", ""},
                                                 {"data/secret/2.ans", ""},
                                                 {"data/secret/c/readme.txt", ""},
                                                 {"submissions/run_time_error/crash.c", ""},
                                                 {"submissions/time_limit_exceeded/slow.cpp", ""},
                                                 {"submissions/wrong_answer/zero.py", ""},
                                                 {"submissions/accepted/b.c", ""},
                                                 {"submissions/accepted/a/main.c", ""},
                                                 {"submissions/accepted/.b.c.swp", ""},
                                                 {"submissions/partially_accepted/half.c", ""},
                                                 {"submissions/brute_force/slow.c", ""},
                                             }));
    const Package package = read_package(dir);
    EXPECT_EQ(package.name, "sum");
    EXPECT_EQ(package.checker, "");
    EXPECT_EQ(package.output_validator, fs::path(dir) / "output_validators/checker");
    EXPECT_EQ(package.input_validators, (std::vector<fs::path>{fs::path(dir) / "input_validators/a", fs::path(dir) / "input_validators/b.py"}));
    std::vector<std::string> groups;
    for (const auto& group : package.groups) groups.push_back(group.name);
    EXPECT_EQ(groups, (std::vector<std::string>{"sample", "secret", "secret/a", "secret/b"}));
    std::vector<std::string> submissions;
    for (const auto& submission : package.submissions)
        submissions.push_back(submission.name + " " + submission.expect + " " + fs::path(submission.source).lexically_relative(dir).string());
    EXPECT_EQ(submissions, (std::vector<std::string>{
                               "a accepted submissions/accepted/a",
                               "b accepted submissions/accepted/b.c",
                               "zero wrong_answer submissions/wrong_answer/zero.py",
                               "slow time_limit submissions/time_limit_exceeded/slow.cpp",
                               "crash run_time_error submissions/run_time_error/crash.c",
                           }));
}

}  // namespace
}  // namespace editions
