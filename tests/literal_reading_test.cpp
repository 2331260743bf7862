// The literal reading (literal_reading.hpp), the fuzz targets' oracle of the
// chunked text and the number readers, on the worked examples of each form:
// the twin and the fast reader both give the documented values.
#include "in_memory.hpp"
#include "literal_reading.hpp"
#include "scanf_number.hpp"
#include "stream_number.hpp"
#include "token_number.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using textio::CarriageReturns;

constexpr std::int32_t untouched = 777;

struct Case {
    std::string bytes;
    CarriageReturns rule;
    std::vector<std::int32_t> reads;  // three 32-bit reads into targets holding `untouched`
};

template <typename Reader>
std::vector<std::int32_t> fast_reads(const Case& c)
{
    textio::MemorySource source(c.bytes, 1);
    textio::DosText text(source, c.rule);
    Reader numbers(text);
    std::vector<std::int32_t> reads(3, untouched);
    for (std::int32_t& target : reads) numbers.read(target);
    return reads;
}

template <typename Form>
std::vector<std::int32_t> literal_reads(const Case& c)
{
    Form numbers(literal::readable_text(c.bytes, c.rule));
    std::vector<std::int32_t> reads(3, untouched);
    for (std::int32_t& target : reads) numbers.read(target);
    return reads;
}

template <typename Reader, typename Form>
void expect_reads(const std::vector<Case>& table)
{
    for (const Case& c : table) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(literal_reads<Form>(c), c.reads);
        EXPECT_EQ(fast_reads<Reader>(c), c.reads);
    }
}

constexpr std::int32_t u = untouched;

TEST(LiteralReading, TheStreamForm)
{
    expect_reads<textio::StreamReader, literal::StreamForm>({
        {"010 08", CarriageReturns::drop_every, {8, 0, 8}},  // octal; "08" is 0 and then 8
        {"0x1F -0X10 +7", CarriageReturns::drop_every, {31, -16, 7}},
        {"4294967297 -2147483649", CarriageReturns::drop_every, {1, 2147483647, u}},  // 32 bits, wrapped
        {"5 x 7", CarriageReturns::drop_every, {5, 0, u}},  // no number after a malformed one
        {"0x 7", CarriageReturns::drop_every, {0, u, u}},
        {"- 7", CarriageReturns::drop_every, {0, u, u}},
        {"", CarriageReturns::drop_every, {u, u, u}},
        {std::string("\0 5", 3), CarriageReturns::drop_every, {0, u, u}},  // a NUL begins no number
        {"1\r2 3", CarriageReturns::drop_every, {12, 3, u}},               // vak drops every CR
        {"1\r2 3", CarriageReturns::drop_before_line_feed, {1, 2, 3}},     // tavoli keeps a lone one, a blank
        {"1\r\n2\r\r\n3", CarriageReturns::drop_before_line_feed, {1, 2, 3}},
        {"1 2\x1A 3", CarriageReturns::drop_every, {1, 2, u}},  // nothing after 0x1A
    });
}

TEST(LiteralReading, TheFormattedForm)
{
    expect_reads<textio::ScanfReader, literal::FormattedForm>({
        {"010 0x1F 5", CarriageReturns::drop_every, {10, 0, u}},  // decimal only: "x1F" ends the reading
        {"4294967295 4294967296 -4294967296", CarriageReturns::drop_every, {-1, 2147483647, -2147483648}},
        {"-5 +6 - 7", CarriageReturns::drop_every, {-5, 6, u}},
        {"", CarriageReturns::drop_every, {u, u, u}},
        {"1\r2 3", CarriageReturns::drop_before_line_feed, {1, 2, 3}},
        {"7\x1A" "8", CarriageReturns::drop_before_line_feed, {7, u, u}},
    });
}

// tavoli_k's tokens, each read into a 16-bit target holding `untouched`.
TEST(LiteralReading, TheTokens)
{
    using Read = std::pair<bool, std::int16_t>;
    const std::vector<std::pair<std::string, std::vector<Read>>> table = {
        {"$a -$80000000 40000", {{true, 10}, {true, 0}, {true, -25536}}},
        {"2147483647 -2147483648", {{true, -1}, {true, 0}, {true, 0}}},  // past the end every number is 0
        {"2147483648", {{false, u}}},
        {"$80000000", {{false, u}}},
        {"0x1", {{false, u}}},
        {"5-", {{false, u}}},
        {std::string("\x01" "7\0" "8", 4), {{true, 7}, {true, 8}}},  // every byte up to 32 is a blank
        {"1\x1A 2", {{true, 1}, {true, 0}}},
    };
    for (const auto& [bytes, reads] : table) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        textio::MemorySource source(bytes, 1);
        textio::DosText text(source, CarriageReturns::keep);
        textio::TokenReader fast(text);
        literal::TokenForm slow(literal::readable_text(bytes, CarriageReturns::keep));
        for (const Read& expected : reads) {
            std::int16_t fast_target = u;
            std::int16_t slow_target = u;
            const bool fast_ok = fast.read(fast_target);
            EXPECT_EQ(Read(slow.read(slow_target), slow_target), expected);
            EXPECT_EQ(Read(fast_ok, fast_target), expected);
        }
    }
}

// The line skip after the count: up to and including a CR and the LF after it.
TEST(LiteralReading, TheTokensLineSkip)
{
    for (const std::string bytes : {"4 9 9\r\n5", "4 9\r5", "4 9\n9\r\n5"}) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        literal::TokenForm slow(literal::readable_text(bytes, CarriageReturns::keep));
        std::int16_t count = 0;
        std::int16_t value = 0;
        slow.read(count);
        slow.skip_line();
        slow.read(value);
        EXPECT_EQ(count, 4);
        EXPECT_EQ(value, 5);
    }
}

}  // namespace
