// The values of the options as the command line reads them.
#include "cli/nearest.hpp"
#include "cli/option_values.hpp"
#include "common/failure.hpp"

#include <gtest/gtest.h>

namespace editions {
namespace {

using std::chrono::milliseconds;

// A number without a unit is seconds, and any fraction of a millisecond counts as a whole one:
// 0.0001 s is 0.1 ms and reads as 1 ms. The day itself is still allowed, so 86400 passes and
// 86400.5 does not.
TEST(OptionValues, SecondsAreRoundedUpToTheMillisecondWithinADay)
{
    EXPECT_EQ(parse_seconds("--timeout", "10"), milliseconds(10'000));
    EXPECT_EQ(parse_seconds("--timeout", "1.5"), milliseconds(1'500));
    EXPECT_EQ(parse_seconds("--timeout", "0.0001"), milliseconds(1));  // above 0 is never no time at all
    EXPECT_EQ(parse_seconds("--timeout", "86400"), milliseconds(86'400'000));
    // Several of these, such as " 1", "+1", "0x10", "inf" and "nan", are numbers to strtod, so the
    // syntax has to be stricter than that. "25h" is well formed and fails on the range alone.
    for (const char* bad : {"0", "-1", "-0", "86400.5", "1e300", "inf", "nan", "", " 1", "+1", "0x10", "s", "ms", "1 s", "1sm", "2d", "25h", "0ms", "1dd"})
        EXPECT_THROW(parse_seconds("--timeout", bad), Failure) << bad;
}

TEST(OptionValues, DurationsTakeMillisecondsSecondsMinutesAndHours)
{
    const std::vector<std::pair<std::string, milliseconds>> durations = {
        {"0.5s", milliseconds(500)}, {"500ms", milliseconds(500)}, {"1.5ms", milliseconds(2)}, {"2m", milliseconds(120'000)},
        {"1.5h", milliseconds(5'400'000)}, {"24h", milliseconds(86'400'000)}, {"1440m", milliseconds(86'400'000)}, {"1d", milliseconds(86'400'000)}};
    for (const auto& [text, duration] : durations) EXPECT_EQ(parse_seconds("--timeout", text), duration) << text;
    // A search may go on for a week, no longer.
    EXPECT_EQ(parse_seconds("--time", "7d", longest_search), milliseconds(604'800'000));
    // 168 hours are 7 days of 24, the bound itself. Below, 604801 is one second past it.
    EXPECT_EQ(parse_seconds("--time", "168h", longest_search), milliseconds(604'800'000));
    for (const char* bad : {"8d", "604801"}) EXPECT_THROW(parse_seconds("--time", bad, longest_search), Failure) << bad;
}

TEST(OptionValues, SizesTakeUnitsOf1024AndMustFit64Bits)
{
    // Units ignore case. The last row is the largest whole T that fits: (2^24 - 1) * 2^40 is 2^64
    // - 2^40, while 16777216T is 2^64 exactly and is refused below.
    const std::vector<std::pair<std::string, std::uint64_t>> sizes = {
        {"0", 0}, {"100", 100}, {"100b", 100}, {"4K", 4096}, {"64kb", 64u << 10}, {"512M", 512u << 20},
        {"1GiB", 1ull << 30}, {"1g", 1ull << 30}, {"2T", 2ull << 40}, {"16777215T", 16777215ull << 40}};
    for (const auto& [text, bytes] : sizes) EXPECT_EQ(parse_size("--memory", text), bytes) << text;
    for (const char* bad : {"-5", "", "K", "1Q", "1KK", "1.5G", "16777216T", "99999999999999999999", " 1"})
        EXPECT_THROW(parse_size("--memory", bad), Failure) << bad;
}

TEST(OptionValues, WholeNumbersWithinTheirBounds)
{
    // Both bounds are inclusive: 1 and 1024 pass, their neighbours 0 and 1025 are refused.
    EXPECT_EQ(parse_whole("-j", "1", 1, most_workers), 1u);
    EXPECT_EQ(parse_whole("-j", "1024", 1, most_workers), 1024u);
    for (const char* bad : {"0", "1025", "-1", "+2", "2.0", "", "x"}) EXPECT_THROW(parse_whole("-j", bad, 1, most_workers), Failure) << bad;
}

TEST(Shard, ReadsIOfNAndRefusesTheRest)
{
    // The index counts from 1 up to the count, so 0/3 and 4/3 are refused although both parts are
    // numbers.
    const Shard shard = parse_shard("2/3");
    EXPECT_EQ(shard.index, 2u);
    EXPECT_EQ(shard.count, 3u);
    for (const char* bad : {"0/3", "4/3", "1", "1/", "/2", "a/b", "1/2x", "1/-1", "-1/2", "+1/2", " 1/2", "1/99999999999999999999"}) EXPECT_THROW(parse_shard(bad), Failure) << bad;
}

TEST(Nearest, ASlipOfTheKeyboardIsNamedAndAnotherWordIsNot)
{
    EXPECT_EQ(edit_distance("compar", "compare"), 1u);
    EXPECT_EQ(edit_distance("detials", "details"), 2u);  // a swap is two edits
    EXPECT_EQ(edit_distance("", "abc"), 3u);
    // The order matters for "re", which begins both reduce and report: reduce stands first. It is
    // also 4 edits from reduce but only 3 from help or merge, so a beginning goes before a smaller
    // distance.
    const std::vector<std::string> subcommands = {"help", "compare", "diff", "stress", "reduce", "bless", "merge", "report"};
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"compar", "; did you mean compare?"},
        {"dif", "; did you mean diff?"},
        {"repotr", "; did you mean report?"},
        {"re", "; did you mean reduce?"},  // begun, the first of those it begins
        {"frobnicate", ""},
        {"x", ""},
    };
    for (const auto& [word, said] : cases) EXPECT_EQ(suggestion(word, subcommands), said) << word;
}

}  // namespace
}  // namespace editions
