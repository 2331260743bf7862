/*
 * Checks how runs are grouped into classes of like behaviour, and how those classes and the
 * compared parts are named. Small builders make runs by hand, so no program is started. The
 * grouping cases feed them to classify with a choice of parts and expect lists of run indices,
 * while the remaining tests check the helpers on fixed values.
 */
#include "common/failure.hpp"
#include "results/behaviour.hpp"

#include <gtest/gtest.h>

namespace editions {
namespace {

// An answer of nullopt means the run left none, which is distinct from an empty string.
editions::Run exited(std::optional<std::string> answer, std::string out = "", int status = 0, std::string err = "")
{
    editions::Run run;
    run.ending = Ending::exited;
    run.code = status;
    run.answer = std::move(answer);
    run.standard_output = std::move(out);
    run.standard_error = std::move(err);
    return run;
}

// A run whose answer and standard output passed the capture limit: their first bytes, then all of them as a digest.
editions::Run cut(std::string first_bytes, std::string digest)
{
    // The same bytes go into answer and standard output, so one helper serves both parts. The
    // total size follows from the first bytes, 1010 for "same start", so two such runs can differ
    // only in digest.
    editions::Run run = exited(first_bytes, first_bytes);
    run.answer_cut = CutBytes{first_bytes.size() + 1000, digest};
    run.output_cut = CutBytes{first_bytes.size() + 1000, digest};
    return run;
}

// The signal number goes into the same field as an exit status, so only the ending tells signal 11
// from status 11.
editions::Run signalled(int signal)
{
    editions::Run run;
    run.ending = Ending::signalled;
    run.code = signal;
    return run;
}

TEST(Classify, GroupsAlikeRunsLargestClassFirstTiesByFirstMember)
{
    struct Case {
        const char* what;
        std::vector<editions::Run> runs;
        Parts parts;
        Classes classes;
    };
    // Default parts are the answer, standard output and status; standard error has to be asked
    // for.
    const Parts standard;
    // Classes hold indices into runs: answers 9, 1, 1 give {1, 2} before {0}, because size
    // outranks position.
    const std::vector<Case> cases = {
        {"all alike", {exited("1"), exited("1"), exited("1")}, standard, {{0, 1, 2}}},
        {"the larger class comes first though it starts later",
         {exited("9"), exited("1"), exited("1")}, standard, {{1, 2}, {0}}},
        {"equal sizes keep the order of their first members",
         {exited("2"), exited("1"), exited("2"), exited("1")}, standard, {{0, 2}, {1, 3}}},
        {"an absent answer differs from an empty one", {exited(std::nullopt), exited("")}, standard, {{0}, {1}}},
        {"standard output counts", {exited("1", "\r\n"), exited("1")}, standard, {{0}, {1}}},
        {"the exit status counts", {exited("1", "", 1), exited("1", "", 0)}, standard, {{0}, {1}}},
        {"a signal is not an exit status of the same number", {signalled(11), exited(std::nullopt, "", 11)}, standard, {{0}, {1}}},
        {"standard error is left out by default", {exited("1", "", 0, "a: x"), exited("1", "", 0, "b: x")}, standard, {{0, 1}}},
        {"standard error counts when asked for", {exited("1", "", 0, "a: x"), exited("1", "", 0, "b: x")},
         parse_parts("out,stderr"), {{0}, {1}}},
        {"only the answer, when only it is compared", {exited("1", "noise", 3), exited("1")}, parse_parts("out"), {{0, 1}}},
        {"bytes past the capture limit count in the answer", {cut("same start", "aa"), cut("same start", "bb")}, parse_parts("out"), {{0}, {1}}},
        {"and in standard output", {cut("same start", "aa"), cut("same start", "bb")}, parse_parts("stdout"), {{0}, {1}}},
        {"the same bytes past the limit are alike", {cut("same start", "aa"), cut("same start", "aa")}, standard, {{0, 1}}},
        {"a cut answer is not its first bytes alone", {cut("same start", "aa"), exited("same start", "same start")}, parse_parts("out"), {{0}, {1}}},
    };
    for (const auto& c : cases) EXPECT_EQ(classify(c.runs, c.parts), c.classes) << c.what;
}

// Run 0 sits in the second class, so its entry is 1; runs 1 and 3 share the first and get 0.
TEST(Classify, ClassOfEachRunInvertsTheClasses)
{
    const Classes classes = {{1, 3}, {0}, {2}};
    EXPECT_EQ(class_of_each(classes, 4), (std::vector<std::size_t>{1, 0, 2, 0}));
}

TEST(ClassLetter, RunsFromAToZThenTwoLetters)
{
    // Letters count without a zero digit: 26 one-letter and 676 two-letter names fill indices 0 to
    // 701, so 702 starts three letters.
    const std::vector<std::pair<std::size_t, std::string>> cases = {{0, "A"}, {1, "B"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}};
    for (const auto& [index, letters] : cases) EXPECT_EQ(class_letter(index), letters) << index;
}

TEST(Parts, ReadsTheListAndRefusesOtherWords)
{
    // The text comes out in a fixed order, whatever order the list was given in.
    EXPECT_EQ(parts_text(parse_parts("stderr,out")), "out,stderr");
    EXPECT_EQ(parts_text(Parts{}), "out,stdout,status");
    EXPECT_THROW(parse_parts("out,exit"), Failure);
    EXPECT_THROW(parse_parts(""), Failure);
}

}  // namespace
}  // namespace editions
