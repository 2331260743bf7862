/*
 * Checks that the reducer shrinks a large input to a few bytes for which a given predicate still
 * holds, and that on_threads finds the first holding candidate of a batch. Most reducer tests take
 * their inputs from cases(), which hides a few telling bytes among noise made from fixed seeds,
 * and pair them with a predicate that reads the bytes through readers.hpp. The results are checked
 * for size, content, number of candidates asked, and independence from batch size and threads. The
 * last tests call on_threads directly, with predicates that record, wait or throw.
 */
#include "readers.hpp"
#include "search/random.hpp"
#include "search/reduce.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using editions::search::Predicate;
using editions::search::reduce;
using editions::search::Reduction;
using search_test::tavoli_stream;
using search_test::tavoli_token;
using search_test::vak_formatted;
using search_test::vak_stream;

// Hundreds of lines of other numbers and blank lines, in both line-end forms.
std::string noise(std::uint64_t seed, int lines, std::int64_t low, std::int64_t high)
{
    // The text follows from the seed and the order of the draws, so adding or moving a draw
    // changes everything after it and with it the inputs of the cases.
    editions::search::SplitMix64 rng(seed);
    std::string text;
    for (int line = 0; line < lines; ++line) {
        if (rng.one_in(4)) {
            // Blank lines end in CR LF in both variants, with or without spaces; an LF alone comes
            // only after numbers.
            text += rng.one_in(2) ? "\r\n" : "   \r\n";
            continue;
        }
        const std::int64_t count = rng.between(1, 6);
        for (std::int64_t i = 0; i < count; ++i) {
            if (i > 0) text += ' ';
            text += std::to_string(rng.between(low, high));
        }
        text += rng.one_in(3) ? "\n" : "\r\n";
    }
    return text;
}

// Lines of random lower-case letters and blanks.
std::string letters(std::uint64_t seed, int lines)
{
    editions::search::SplitMix64 rng(seed);
    std::string text;
    for (int line = 0; line < lines; ++line) {
        // A length of 0 leaves an empty line. below(26) gives 0 to 25, which maps to a through z.
        const std::int64_t length = rng.between(0, 8);
        for (std::int64_t i = 0; i < length; ++i) text += static_cast<char>('a' + rng.below(26));
        text += "\r\n";
    }
    return text;
}

// A word starts at a byte that is not a blank and is first or follows a blank. This is how
// tavoli_stream counts words for its complete flag, and on the same text, so the two can be
// compared.
std::size_t token_count(const std::string& bytes)
{
    const std::string text = dos_text(bytes, textio::CarriageReturns::drop_before_line_feed);
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!textio::is_space(text[i]) && (i == 0 || textio::is_space(text[i - 1]))) ++count;
    return count;
}

// tavoli_k reads a $ number as 31 where the stream form reads something else.
bool dollar_number_read_apart(const std::string& in)
{
    // A malformed token gives no reading, and the predicate is then false instead of failing.
    const auto by_token = tavoli_token(in);
    if (!by_token) return false;
    const auto by_stream = tavoli_stream(in);
    for (std::size_t i = 0; i < by_token->values.size(); ++i) {
        // The two readers may take different counts from the same bytes, so the stream reading can
        // be shorter; a value it lacks counts as different from 31, which is $1F.
        const bool stream_other = i >= by_stream.values.size() || by_stream.values[i] != 31;
        if (by_token->values[i].hexadecimal && by_token->values[i].value == 31 && stream_other) return true;
    }
    return false;
}

// Exactly as many values as the count says, and a 7 just before a 3 among them.
bool whole_arrangement_with_seven_three(const std::string& in)
{
    // complete promises only that there are enough values; the word count rules out extra ones. "2
    // 7 3" has three words for a count of 2 and passes, while "3 7 3" is too short. A reducer must
    // therefore lower the count together with removing values.
    const auto read = tavoli_stream(in);
    if (!read.complete || read.count < 2 || token_count(in) != static_cast<std::size_t>(read.count) + 1) return false;
    for (std::size_t i = 0; i + 1 < read.values.size(); ++i)
        if (read.values[i] == 7 && read.values[i + 1] == 3) return true;
    return false;
}

// Writes the count, then that many values, with the hidden text in place of those from index
// hidden_at on. The hidden text has to fit before the count is reached, or the text would hold
// more values than it says.
std::string tavoli_values_with(std::int64_t count, std::size_t hidden_at, const std::string& hidden)
{
    editions::search::SplitMix64 rng(5);
    std::string text = std::to_string(count);
    text += "\r\n";
    // No increment here, because the hidden text may stand for several values.
    for (std::int64_t i = 0; i < count;) {
        if (static_cast<std::size_t>(i) == hidden_at) {
            text += hidden;
            // One more than the blanks in it: "7 3" moves i on by 2 and "$1F" by 1, so the total
            // still matches the count.
            i += static_cast<std::int64_t>(std::count(hidden.begin(), hidden.end(), ' ')) + 1;
        } else {
            // The filler has two digits throughout, so it cannot supply a 7 or a 3 of its own.
            text += std::to_string(rng.between(10, 99));
            ++i;
        }
        text += ' ';
        if (i % 5 == 0) text += "\r\n";
    }
    return text;
}

// One reduction to try: the input must satisfy the predicate before the reduction starts.
struct Case {
    // Also the key that case_named looks up, so a changed name must be changed in the tests that
    // use it.
    const char* name;
    catalog::Task task;
    std::string input;
    Predicate holds;
    // The most bytes the result may have, this number included.
    std::size_t largest_result;
};

// The limits leave room for a short form that holds: "0 0 29" has 6 bytes, "010" has 3 (8 in the
// stream form, 10 in the decimal form) and "0 0 1000" has 8. No noise follows the case whose count
// must match its values, since extra numbers would make its predicate false from the start.
std::vector<Case> cases()
{
    return {
        {"vak: the third number in the stream form is 29", catalog::Task::vak,
         "\r\n  \r\n12\r\n\r\n0x1F  \r\n035\r\n" + noise(1, 300, -99999, 99999),
         [](const std::string& in) { return vak_stream(in)[2] == 29; }, 6},
        {"vak: the stream form and the decimal form read apart", catalog::Task::vak,
         "5\r\n7 \r\n\r\n010\r\n" + noise(2, 300, 1, 99999),
         [](const std::string& in) { return vak_stream(in) != vak_formatted(in); }, 3},
        {"vak: the third number is at least 1000", catalog::Task::vak, "5 6 987654\r\n" + noise(3, 300, 1, 99),
         [](const std::string& in) { return vak_stream(in)[2] >= 1000; }, 8},
        {"vak: every input", catalog::Task::vak, "3 4 5\r\n" + noise(4, 200, 0, 9), [](const std::string&) { return true; }, 0},
        {"vak: a first number other than 0 is read", catalog::Task::vak, "\r\n 17 4 5\r\n" + noise(5, 200, 0, 9),
         [](const std::string& in) { return vak_stream(in)[0] != 0; },
         1},
        {"tavoli: a $ number that only tavoli_k reads", catalog::Task::tavoli,
         tavoli_values_with(300, 170, "$1F") + noise(6, 200, 0, 99), dollar_number_read_apart, 8},
        {"tavoli: the count matches the values", catalog::Task::tavoli, tavoli_values_with(200, 120, "7 3"),
         whole_arrangement_with_seven_three, 6},
        // Many inputs of three letters hold; which three are left tells the
        // path the reduction took, so any batch that changed it would show.
        {"any three distinct letters", catalog::Task::vak, letters(8, 400),
         [](const std::string& in) {
             // A set counts a repeated letter once: "aab" has two distinct letters and does not
             // hold. Line ends are ignored.
             std::set<char> seen;
             for (char c : in)
                 if (c >= 'a' && c <= 'z') seen.insert(c);
             return seen.size() >= 3;
         },
         3},
        {"tavoli: every input", catalog::Task::tavoli, tavoli_values_with(300, 0, "1") + noise(7, 100, 0, 9),
         [](const std::string&) { return true; }, 0},
    };
}

// No single byte can go: the byte pass reached its fixed point.
void expect_no_byte_removable(const std::string& input, const Predicate& holds)
{
    // Each try starts from a fresh copy, so exactly one byte is missing. An empty result passes,
    // as there is nothing to remove.
    for (std::size_t i = 0; i < input.size(); ++i) {
        std::string fewer = input;
        fewer.erase(i, 1);
        EXPECT_FALSE(holds(fewer)) << "byte " << i << " of " << testing::PrintToString(input) << " could go";
    }
}

// Beyond being small, the result must still satisfy the predicate, and the reported sizes must
// agree with the real ones.
TEST(Reduce, ShrinksEachNoisyInputToTheFewBytesThatShowIt)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // Without these two checks a case could pass for nothing: its predicate might not hold at
        // the start, or its input might already be small. A failure here also ends the test for
        // the remaining cases.
        ASSERT_TRUE(c.holds(c.input));
        ASSERT_GT(c.input.size(), 600u);
        const Reduction reduced = reduce(c.task, c.input, c.holds);
        EXPECT_TRUE(c.holds(reduced.input));
        EXPECT_LE(reduced.input.size(), c.largest_result) << testing::PrintToString(reduced.input);
        EXPECT_EQ(reduced.size_before, c.input.size());
        EXPECT_EQ(reduced.size_after, reduced.input.size());
        expect_no_byte_removable(reduced.input, c.holds);
    }
}

// Returns a reference into the caller's vector, which must stay alive while it is used.
const Case& case_named(const std::vector<Case>& all, std::string_view name)
{
    const auto found = std::find_if(all.begin(), all.end(), [&](const Case& c) { return c.name == name; });
    // A misspelt name fails the test with a clear message instead of reading past the end.
    if (found == all.end()) throw std::invalid_argument("no case named " + std::string(name));
    return *found;
}

// Leaves the batch size and the way of testing candidates at the defaults of reduce.
Reduction reduced(const Case& c) { return reduce(c.task, c.input, c.holds); }

TEST(Reduce, KeepsWhatThePredicateNeeds)
{
    // Kept in a variable because case_named refers into it; input_of hands back a copy of the
    // reduced bytes.
    const std::vector<Case> all = cases();
    const auto input_of = [&](std::string_view name) { return reduced(case_named(all, name)).input; };
    // Every number is made as small as it can be: 0, 0 and the least n that holds.
    EXPECT_EQ(vak_stream(input_of("vak: the third number is at least 1000")), (search_test::Triple{0, 0, 1000}));
    // The input had 17 as its first number; one nonzero digit is the least that still holds, with
    // no line end left.
    EXPECT_EQ(input_of("vak: a first number other than 0 is read"), "1");
    // The predicate looks for a value marked hexadecimal, and the token reader sets that mark only
    // after a $, so the sign has to survive.
    const std::string dollar = input_of("tavoli: a $ number that only tavoli_k reads");
    EXPECT_NE(dollar.find('$'), std::string::npos) << testing::PrintToString(dollar);
    // The values went with the count lowered to match.
    EXPECT_EQ(tavoli_stream(input_of("tavoli: the count matches the values")).count, 2);
}

TEST(Reduce, RemovesWholeStretchesBeforeSingleUnits)
{
    const std::vector<Case> all = cases();
    // An input that holds however small goes in one step, to nothing.
    for (std::string_view name : {"vak: every input", "tavoli: every input"}) {
        // One candidate asked and an empty result mean that the empty input was the first one
        // offered.
        const Reduction reduction = reduced(case_named(all, name));
        EXPECT_EQ(reduction.input, "") << name;
        EXPECT_EQ(reduction.candidates_asked, 1u) << name;
    }
    // Hundreds of lines of noise go in halves, not one line at a time.
    const Case& hidden = case_named(all, "vak: the third number in the stream form is 29");
    // Each noise line ends in an LF, as do the six lines before them, which makes 306. The
    // reduction, its work on single bytes included, must ask fewer than 153 candidates, so
    // removing line by line would fail.
    const auto lines = static_cast<std::size_t>(std::count(hidden.input.begin(), hidden.input.end(), '\n'));
    EXPECT_LT(reduced(hidden).candidates_asked, lines / 2);
}

// A number held by a monotone predicate ends at the least value that holds,
// in the form it was written in.
TEST(Reduce, MakesANumberTheLeastThatHolds)
{
    // A number as written in the input, and the threshold that the predicate sets for it.
    struct Least {
        const char* written;
        std::int32_t least;
    };
    // Covers decimal, hexadecimal and octal. 4097 is one past a power of two, so halving 65536
    // alone would not reach it; 2147483646 is a single step below the start. "0777" is 511 and has
    // to come down to 300, which is 0454 in octal.
    const std::vector<Least> table = {
        {"8", 7}, {"987654", 1000}, {"65536", 4097}, {"2147483647", 2147483646}, {"0x7FFFFFFF", 1000001}, {"0777", 300},
    };
    for (const Least& row : table) {
        // The predicate is true for every value from the threshold up, so there is a single least
        // value to find.
        const Reduction reduction = reduce(catalog::Task::vak, std::string(row.written) + "\r\n",
                                           [&](const std::string& in) { return vak_stream(in)[0] >= row.least; });
        EXPECT_EQ(vak_stream(reduction.input)[0], row.least) << row.written << " gave " << reduction.input;
    }
    // tavoli_k's hexadecimal: the least $ number of at least 300 is $12C.
    const Reduction dollar = reduce(catalog::Task::tavoli, "1\r\n$FFFF\r\n", [](const std::string& in) {
        const auto read = tavoli_token(in);
        return read && read->values.size() == 1 && read->values[0].hexadecimal && read->values[0].value >= 300;
    });
    const auto read = tavoli_token(dollar.input);
    // Checked with ASSERT because the next line reads values[0], which needs a reading with one
    // value in it.
    ASSERT_TRUE(read && read->values.size() == 1) << dollar.input;
    EXPECT_EQ(read->values[0].value, 300);
    EXPECT_EQ(dollar.input.size(), 6u) << dollar.input;  // the count, one line end and $12C
}

// The number of candidates asked may differ with the batch size, but the resulting bytes may not:
// an earlier candidate must win over a later one even if the later one is tested first. With
// threads, c.holds runs in several at once, so the predicates in cases() must keep their working
// data in local variables.
TEST(Reduce, GivesTheSameInputForEveryBatchSizeAndThreadCount)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Reduction single = reduce(c.task, c.input, c.holds);
        for (std::size_t batch : {2u, 3u, 8u}) {
            EXPECT_EQ(reduce(c.task, c.input, editions::search::one_at_a_time(c.holds), batch).input, single.input) << batch;
            EXPECT_EQ(reduce(c.task, c.input, editions::search::on_threads(c.holds, 8), batch).input, single.input) << batch;
        }
    }
}

// The answer is a position in the batch, not the candidate itself. The worker counts run from one
// to 32, more than the 20 candidates.
TEST(OnThreads, GivesTheFirstCandidateThatHoldsAfterTestingEveryOneBeforeIt)
{
    std::vector<std::string> candidates;
    for (int i = 0; i < 20; ++i) candidates.push_back(std::to_string(i));
    const std::set<std::string> holding = {"3", "5", "9"};
    for (unsigned workers : {1u, 2u, 8u, 32u}) {
        // The predicate may run on several threads, and all of them write to tested. Both are made
        // anew for each worker count, so one round's records do not leak into the next.
        std::mutex lock;
        std::set<std::string> tested;
        const auto first = editions::search::on_threads(
            [&](const std::string& candidate) {
                const std::lock_guard guard(lock);
                tested.insert(candidate);
                return holding.contains(candidate);
            },
            workers);
        // "5" and "9" hold as well and may finish sooner, but 3 is the lowest position.
        EXPECT_EQ(first(candidates), 3u) << workers;
        // The answer 3 is certain only once 0, 1 and 2 have been tested. The set is read here
        // without the lock, which relies on no worker still running after first has returned.
        for (const char* before : {"0", "1", "2"}) EXPECT_TRUE(tested.contains(before)) << workers;
        // Alone, it starts nothing past the one that held.
        if (workers == 1) {
            EXPECT_EQ(tested, (std::set<std::string>{"0", "1", "2", "3"}));
        }
        // "10" to "19" contain none that holds, so there is no position to give.
        EXPECT_EQ(first(std::span(candidates).subspan(10)), std::nullopt) << workers;
        // Positions count from the start of the span passed in, so "5" is at 1 when the span
        // begins with "4".
        EXPECT_EQ(first(std::span(candidates).subspan(4)), 1u) << workers;  // "5"
    }
}

TEST(OnThreads, TestsCandidatesAtOnce)
{
    // The first candidate waits for the second to start: one thread alone
    // would give up after the wait and see it not started.
    std::mutex lock;
    // Goes with the flag below. The wait checks the flag and not just the signal, so it does not
    // matter if the second candidate starts before the first begins to wait.
    std::condition_variable started;
    bool second_started = false;
    bool seen_at_once = false;
    const auto first = editions::search::on_threads(
        [&](const std::string& candidate) {
            std::unique_lock guard(lock);
            if (candidate == "second") {
                second_started = true;
                started.notify_all();
            } else {
                // Waiting releases the lock, which lets the second candidate enter. The ten
                // seconds are used up only if it does not start; wait_for then returns the flag,
                // still false.
                seen_at_once = started.wait_for(guard, std::chrono::seconds(10), [&] { return second_started; });
            }
            // Neither candidate holds, so the first gives no reason to leave the second untested.
            return false;
        },
        2);
    const std::vector<std::string> candidates = {"first", "second"};
    EXPECT_EQ(first(candidates), std::nullopt);
    EXPECT_TRUE(seen_at_once);
}

// An exception that leaves a thread's own function ends the program, so one thrown on a worker has
// to be caught there and thrown again to the caller. All three candidates throw, yet the caller
// gets one exception.
TEST(OnThreads, PassesAPredicateFailureToTheCaller)
{
    // The return type is written out because a body that only throws would be taken to return
    // void.
    const auto first = editions::search::on_threads([](const std::string&) -> bool { throw std::runtime_error("no run"); }, 4);
    const std::vector<std::string> candidates = {"a", "b", "c"};
    EXPECT_THROW(first(candidates), std::runtime_error);
}

}  // namespace
