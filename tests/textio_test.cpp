#include "characters.hpp"
#include "dos_error.hpp"
#include "dos_lines.hpp"
#include "dos_text.hpp"
#include "fixed_width.hpp"
#include "in_memory.hpp"
#include "input_file.hpp"
#include "output_file.hpp"
#include "scanf_number.hpp"
#include "scratch_dir.hpp"
#include "stream_number.hpp"
#include "token_number.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using textio::CarriageReturns;

// Every reading is done with chunks of 1, 2 and 3 bytes and with whole chunks:
// the readers must not see where one chunk ends and the next begins.
const std::vector<std::size_t> chunk_sizes = {1, 2, 3, 65536};

// Reads `count` numbers into targets that start at 77, so that a read which
// leaves its target alone can be told from one that stores 0.
template <typename Reader, typename Int>
std::vector<Int> read_numbers(const std::string& bytes, int count, std::size_t chunk)
{
    textio::MemorySource source(bytes, chunk);
    textio::DosText text(source, CarriageReturns::keep);
    Reader reader(text);
    std::vector<Int> targets(static_cast<std::size_t>(count), Int{77});
    for (auto& target : targets) reader.read(target);
    return targets;
}

TEST(NumberReaders, ThirtyTwoBitReadsOfBothForms)
{
    struct Case {
        std::string text;
        std::vector<std::int32_t> stream_form;
        std::vector<std::int32_t> formatted_form;
    };
    const std::vector<Case> cases = {
        {"3 4 5", {3, 4, 5}, {3, 4, 5}},
        {"010 4 5", {8, 4, 5}, {10, 4, 5}},
        {"00 007 0x0F", {0, 7, 15}, {0, 7, 0}},
        {"0x1F 1 2", {31, 1, 2}, {0, 77, 77}},
        {"0X1f 1 2", {31, 1, 2}, {0, 77, 77}},
        {"08 9", {0, 8, 9}, {8, 9, 77}},
        {"4294967297", {1, 77, 77}, {INT_MAX, 77, 77}},
        {"2147483648", {INT_MIN, 77, 77}, {INT_MIN, 77, 77}},
        {"-4294967297", {-1, 77, 77}, {INT_MIN, 77, 77}},
        {"4294967295 4294967296 -4294967295", {-1, 0, 1}, {-1, INT_MAX, 1}},
        // Digits that pass through 4294967295 and go on.
        {"42949672951 -42949672951 1", {-9, 9, 1}, {INT_MAX, INT_MIN, 1}},
        {"99999999999", {1215752191, 77, 77}, {INT_MAX, 77, 77}},
        {"-0x80000000 0xFFFFFFFF 0777", {INT_MIN, -1, 511}, {0, 77, 77}},
        {"-5 +6 -0", {-5, 6, 0}, {-5, 6, 0}},
        {" \t\n\v\f\r12\n", {12, 77, 77}, {12, 77, 77}},
        {"", {77, 77, 77}, {77, 77, 77}},
        {"1 x 3", {1, 0, 77}, {1, 77, 77}},
        {"0x 5", {0, 77, 77}, {0, 77, 77}},
        {"- 5 6", {0, 77, 77}, {77, 77, 77}},
        {"+x", {0, 77, 77}, {77, 77, 77}},
        {"12abc", {12, 0, 77}, {12, 77, 77}},
        {"08x", {0, 8, 0}, {8, 77, 77}},
        {"0", {0, 77, 77}, {0, 77, 77}},
        {"09 1", {0, 9, 1}, {9, 1, 77}},
        // A NUL or a byte above 127 cannot begin a number; it is no end of the input either.
        {std::string("\0 5", 3), {0, 77, 77}, {77, 77, 77}},
        {"\xB5 5", {0, 77, 77}, {77, 77, 77}},
        {"7\xB5", {7, 0, 77}, {7, 77, 77}},
    };
    for (const auto& c : cases) {
        for (const std::size_t chunk : chunk_sizes) {
            SCOPED_TRACE(testing::PrintToString(c.text) + " in chunks of " + std::to_string(chunk));
            EXPECT_EQ((read_numbers<textio::StreamReader, std::int32_t>(c.text, 3, chunk)), c.stream_form);
            EXPECT_EQ((read_numbers<textio::ScanfReader, std::int32_t>(c.text, 3, chunk)), c.formatted_form);
        }
    }
}

TEST(NumberReaders, SixteenBitReadsKeepTheLowBitsAndLeaveFailedTargetsAlone)
{
    struct Case {
        std::string text;
        std::vector<std::int16_t> stream_form;
        std::vector<std::int16_t> formatted_form;
    };
    const std::vector<Case> cases = {
        {"40000 65536 -1", {-25536, 0, -1}, {-25536, 0, -1}},
        {"010 0x10 8", {8, 16, 8}, {10, 0, 77}},
        {"99999999999", {-6145, 77, 77}, {-1, 77, 77}},
        {"1 x 3", {1, 77, 77}, {1, 77, 77}},
        {"0x 5", {77, 77, 77}, {0, 77, 77}},
        {"-32768 32768", {-32768, -32768, 77}, {-32768, -32768, 77}},
    };
    for (const auto& c : cases) {
        for (const std::size_t chunk : chunk_sizes) {
            SCOPED_TRACE(testing::PrintToString(c.text) + " in chunks of " + std::to_string(chunk));
            EXPECT_EQ((read_numbers<textio::StreamReader, std::int16_t>(c.text, 3, chunk)), c.stream_form);
            EXPECT_EQ((read_numbers<textio::ScanfReader, std::int16_t>(c.text, 3, chunk)), c.formatted_form);
        }
    }
}

// A number of ten million digits is read in the memory of a short one, and what
// follows it still reads. (Ten to a power of 32 or more is 0 in 32 bits, so the nines wrap to -1.)
TEST(NumberReaders, VeryLongNumbers)
{
    const std::string long_number = std::string(10'000'000, '9') + " 5";
    EXPECT_EQ((read_numbers<textio::StreamReader, std::int32_t>(long_number, 2, 65536)), (std::vector<std::int32_t>{-1, 5}));
    EXPECT_EQ((read_numbers<textio::ScanfReader, std::int32_t>(long_number, 2, 65536)), (std::vector<std::int32_t>{INT_MAX, 5}));
}

// A token reading: the values stored, or nothing from the first malformed token on.
std::vector<std::optional<std::int16_t>> read_tokens(const std::string& bytes, int count, std::size_t chunk)
{
    textio::MemorySource source(bytes, chunk);
    textio::DosText text(source, CarriageReturns::keep);
    textio::TokenReader reader(text);
    std::vector<std::optional<std::int16_t>> values;
    for (int i = 0; i < count; ++i) {
        std::int16_t target = 77;
        if (!reader.read(target)) {
            values.push_back(std::nullopt);
            break;
        }
        values.push_back(target);
    }
    return values;
}

TEST(NumberReaders, TokensOfTavoliK)
{
    using Values = std::vector<std::optional<std::int16_t>>;
    const std::optional<std::int16_t> malformed;
    const std::vector<std::pair<std::string, Values>> cases = {
        {"5 -$5 +$1 $a $A", {5, -5, 1, 10, 10}},
        {"010 -010", {10, -10}},
        {"-$80000000 -2147483648 2147483647", {0, 0, -1}},
        {"40000", {-25536}},
        {std::string("\0\x01\x07 7\x1F-2", 8), {7, -2}},  // every code up to 32 is a blank, NUL too
        {"1\x1A 2", {1, 0}},                              // past the end every number is 0
        {"", {0, 0}},
        {"$80000000", {malformed}},
        {"2147483648", {malformed}},
        {"-2147483649", {malformed}},
        {"99999999999999999999", {malformed}},
        {"3 x", {3, malformed}},
        {"- 1", {malformed}},
        {"$ 1", {malformed}},
        {"5- 1", {malformed}},
        {"0x1", {malformed}},
        {"1.5", {malformed}},
        {"7\xB5", {malformed}},
    };
    for (const auto& [bytes, values] : cases) {
        for (const std::size_t chunk : chunk_sizes) {
            SCOPED_TRACE(testing::PrintToString(bytes) + " in chunks of " + std::to_string(chunk));
            EXPECT_EQ(read_tokens(bytes, static_cast<int>(values.size()), chunk), values);
        }
    }
}

// The line read of tavoli_k's count: the rest of the line goes, up to and
// including its CR and an LF right after it; without a CR, the rest of the text.
TEST(NumberReaders, TokenLineSkip)
{
    const std::vector<std::pair<std::string, std::int16_t>> cases = {
        {"4 1 2\r\n9", 9}, {"4\r9", 9}, {"4 1\r\n\r\n9", 9}, {"4 1 2\n9 8", 0}, {"4 1 2\r", 0}, {"4", 0},
    };
    for (const auto& [bytes, after] : cases) {
        for (const std::size_t chunk : chunk_sizes) {
            SCOPED_TRACE(testing::PrintToString(bytes) + " in chunks of " + std::to_string(chunk));
            textio::MemorySource source(bytes, chunk);
            textio::DosText text(source, CarriageReturns::keep);
            textio::TokenReader reader(text);
            std::int16_t count = 0;
            std::int16_t next = 77;
            ASSERT_TRUE(reader.read(count));
            EXPECT_EQ(count, 4);
            reader.skip_line();
            ASSERT_TRUE(reader.read(next));
            EXPECT_EQ(next, after);
        }
    }
}

TEST(Characters, DigitsAndBlanksAreExactlyTheseBytes)
{
    const std::string octal = "01234567";
    const std::string decimal = "0123456789";
    const std::string hexadecimal = "0123456789abcdefABCDEF";
    const auto value_in = [](const std::string& digits, int c) {
        const std::size_t at = digits.find(static_cast<char>(c));
        if (at == std::string::npos) return -1;
        return static_cast<int>(at < 16 ? at : at - 6);  // A to F after a to f
    };
    for (int c = -1; c <= 255; ++c) {
        SCOPED_TRACE(c);
        const int byte = c < 0 ? 256 : c;  // the end of the text is no digit and no blank
        EXPECT_EQ(textio::character_digit_value(c, 8), value_in(octal, byte));
        EXPECT_EQ(textio::character_digit_value(c, 10), value_in(decimal, byte));
        EXPECT_EQ(textio::character_digit_value(c, 16), value_in(hexadecimal, byte));
        if (c >= 0) {
            EXPECT_EQ(textio::digit_value(static_cast<unsigned char>(c), 16), value_in(hexadecimal, byte));
        }
        EXPECT_EQ(textio::is_space(c), c >= 0 && std::string(" \t\n\v\f\r").find(static_cast<char>(c)) != std::string::npos);
    }
}

TEST(DosText, EndOfFileByteAndCarriageReturns)
{
    struct Case {
        std::string bytes;
        CarriageReturns rule;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"1\r2\r\n3\r", CarriageReturns::drop_every, "12\n3"},
        {"1\r2\r\n3\r", CarriageReturns::drop_before_line_feed, "1\r2\n3\r"},
        {"1\r2\r\n3\r", CarriageReturns::keep, "1\r2\r\n3\r"},
        {"\r\r\n", CarriageReturns::drop_before_line_feed, "\r\n"},
        {"\r\r\r\n\n", CarriageReturns::drop_before_line_feed, "\r\r\n\n"},
        {"5\x1A 6\r\n", CarriageReturns::drop_every, "5"},
        {"5\r\x1A\n", CarriageReturns::drop_before_line_feed, "5\r"},
        {"5\r\x1A\n", CarriageReturns::drop_every, "5"},
        {"\x1A", CarriageReturns::keep, ""},
        {std::string("1\0 2", 4), CarriageReturns::keep, std::string("1\0 2", 4)},
        {"\xFF\x80", CarriageReturns::keep, "\xFF\x80"},
    };
    for (const auto& c : cases) {
        for (const std::size_t chunk : chunk_sizes) {
            SCOPED_TRACE(testing::PrintToString(c.bytes) + " in chunks of " + std::to_string(chunk));
            EXPECT_EQ(dos_text(c.bytes, c.rule, chunk), c.text);
        }
    }
}

// Nothing after a 0x1A is asked of the source: a source that would fail the
// test past it is never read.
TEST(DosText, StopsReadingAtTheEndOfFileByte)
{
    class Endless final : public textio::ByteSource {
    public:
        std::size_t read(char* buffer, std::size_t capacity) override
        {
            ++reads;
            const std::string first = "12 \x1A";
            if (reads > 1) ADD_FAILURE() << "read past the 0x1A";
            const std::size_t count = std::min(capacity, first.size());
            std::memcpy(buffer, first.data(), count);
            return count;
        }
        int reads = 0;
    } source;
    textio::DosText text(source, CarriageReturns::keep);
    textio::StreamReader numbers(text);
    std::int32_t first = 0;
    std::int32_t second = 77;
    numbers.read(first);
    numbers.read(second);
    EXPECT_EQ(first, 12);
    EXPECT_EQ(second, 77);
}

// A failed read ends the text as the end of the input would, after every
// byte read before it, and is known from then on: before the reading reaches
// the failure it is not known, since the read is not yet made.
TEST(DosText, ReadFailureEndsTheTextAfterTheBytesBeforeIt)
{
    for (const std::string bytes : {"", "1\r2\r\n3 ", "12\x1A"}) {
        for (const std::size_t chunk : chunk_sizes) {
            SCOPED_TRACE(testing::PrintToString(bytes) + " in chunks of " + std::to_string(chunk));
            FailingSource source(bytes, chunk);
            textio::DosText text(source, CarriageReturns::keep);
            std::string got;
            for (int c; (c = text.peek()) != textio::DosText::end; text.advance()) {
                EXPECT_FALSE(text.read_failed());
                got += static_cast<char>(c);
            }
            const bool stopped_by_eof_byte = bytes.ends_with('\x1A');
            EXPECT_EQ(got, stopped_by_eof_byte ? bytes.substr(0, bytes.size() - 1) : bytes);
            // A 0x1A ends the text before the failing read is made.
            EXPECT_EQ(text.read_failed(), !stopped_by_eof_byte);
            EXPECT_EQ(source.read_error(), stopped_by_eof_byte ? 0 : EIO);
        }
    }
}

// A number whose end is the failed read is met by the failure; one that the
// bytes end (a blank, a line end) is read whole with no read after it.
TEST(DosText, ReadFailureIsMetOnlyByAReaderThatNeedsMore)
{
    struct Case {
        std::string bytes;
        bool failure_met;
    };
    const std::vector<Case> cases = {{"3 4 5", true}, {"3 4 5\r\n", false}, {"3 4 5 ", false}, {"3 4", true}, {"", true}};
    for (const auto& c : cases) {
        for (const std::size_t chunk : chunk_sizes) {
            SCOPED_TRACE(testing::PrintToString(c.bytes) + " in chunks of " + std::to_string(chunk));
            FailingSource source(c.bytes, chunk);
            textio::DosText text(source, CarriageReturns::drop_every);
            textio::StreamReader numbers(text);
            std::int32_t value = 0;
            for (int i = 0; i < 3; ++i) numbers.read(value);
            EXPECT_EQ(text.read_failed(), c.failure_met);
        }
    }
}

TEST(InputFile, ReadsEveryByteWhateverTheSize)
{
    ScratchDir dir;
    // Sizes around the chunk the reading asks for, one byte among them.
    for (const std::size_t size : {0u, 1u, 2u, 4097u, 65535u, 65536u, 65537u, 2u * 65536u + 1u}) {
        SCOPED_TRACE(size);
        std::string bytes(size, ' ');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('0' + i % 7);
        dir.write("in", bytes);
        textio::InputFile in(dir.file("in").c_str());
        ASSERT_TRUE(in.is_open());
        textio::DosText text(in, CarriageReturns::keep);
        std::string got;
        for (int c; (c = text.get()) != textio::DosText::end;) got += static_cast<char>(c);
        EXPECT_EQ(got, bytes);
    }
    dir.write("in", "7");
    textio::InputFile one_byte(dir.file("in").c_str());
    textio::DosText text(one_byte, CarriageReturns::drop_every);
    textio::StreamReader numbers(text);
    std::int32_t seven = 0;
    numbers.read(seven);
    EXPECT_EQ(seven, 7);
}

TEST(InputFile, FilesThatCannotBeRead)
{
    ScratchDir dir;
    textio::InputFile missing(dir.file("missing").c_str());
    EXPECT_FALSE(missing.is_open());
    EXPECT_EQ(missing.open_error(), ENOENT);
    char buffer[4];
    EXPECT_EQ(missing.read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(missing.read_error(), 0);  // not opened is not a failed read

    textio::InputFile directory(dir.path().string().c_str());
    EXPECT_FALSE(directory.is_open());
    EXPECT_EQ(directory.open_error(), EISDIR);

    // Opens, but its first page is not mapped, so the read at offset 0 fails.
    if (std::filesystem::exists("/proc/self/mem")) {
        textio::InputFile memory("/proc/self/mem");
        ASSERT_TRUE(memory.is_open());
        EXPECT_EQ(memory.read(buffer, sizeof buffer), 0u);
        EXPECT_EQ(memory.read_error(), EIO);
    }
}

TEST(OutputFile, BytesGoOutAsGivenAndTheFileIsTruncated)
{
    ScratchDir dir;
    dir.write("out", "much longer text than what follows\n");
    // A buffer of 4 bytes makes the writes go out in several pieces.
    textio::OutputFile out(dir.file("out").c_str(), 4);
    textio::DosLines lines;
    lines.put("a\nb");
    lines.put('\n');
    lines.put_decimal(INT32_MIN);
    lines.put('\n');
    lines.put_decimal(std::int16_t{-7});
    lines.put_decimal(2147483647);
    out.write(lines.bytes());
    out.write("");
    out.write("\n");
    EXPECT_TRUE(out.close());
    EXPECT_EQ(dir.read("out"), "a\r\nb\r\n-2147483648\r\n-72147483647\n");
}

TEST(OutputFile, FailuresAreKept)
{
    ScratchDir dir;
    textio::OutputFile into_directory(dir.path().string().c_str(), 512);
    EXPECT_FALSE(into_directory.ok());
    into_directory.write("lost\n");
    EXPECT_FALSE(into_directory.close());
    EXPECT_EQ(into_directory.error(), EISDIR);

    if (std::filesystem::exists("/dev/full")) {
        textio::OutputFile full("/dev/full", 512);
        full.write("x\n");
        EXPECT_TRUE(full.ok());  // still in the buffer
        EXPECT_FALSE(full.close());
        EXPECT_EQ(full.error(), ENOSPC);
    }
}

TEST(DosErrorNumbers, FromErrno)
{
    using textio::FileUse;
    struct Case {
        int error;
        FileUse use;
        int number;
    };
    const std::vector<Case> cases = {
        {ENOENT, FileUse::reading, 2},  {ENOENT, FileUse::creating, 3}, {ENOTDIR, FileUse::reading, 3},
        {ELOOP, FileUse::creating, 3},  {EMFILE, FileUse::reading, 4},  {ENFILE, FileUse::creating, 4},
        {EACCES, FileUse::reading, 5},  {EISDIR, FileUse::creating, 5}, {EROFS, FileUse::creating, 5},
    };
    for (const auto& c : cases) EXPECT_EQ(textio::dos_error_number(c.error, c.use), c.number) << std::strerror(c.error);
}

TEST(FixedWidth, WrapsAtSixteenAndThirtyTwoBits)
{
    EXPECT_EQ(textio::wrap16(40000), -25536);
    EXPECT_EQ(textio::wrap16(-32769), 32767);
    EXPECT_EQ(textio::add16(32767, 1), -32768);
    EXPECT_EQ(textio::add16(0, -1), -1);
    EXPECT_EQ(textio::wrap32(2147483648LL), INT32_MIN);
    EXPECT_EQ(textio::wrap32(-2147483649LL), INT32_MAX);
}

}  // namespace
