#include "dos_error.hpp"
#include "fixed_width.hpp"
#include "scanf_number.hpp"
#include "stream_number.hpp"
#include "text_input.hpp"
#include "text_output.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using textio::CarriageReturns;

// Reads `count` numbers into targets that start at 77, so that a read which
// leaves its target alone can be told from one that stores 0.
template <typename Reader, typename Int>
std::vector<Int> read_numbers(const std::string& text, int count)
{
    Reader reader(text);
    std::vector<Int> targets(static_cast<std::size_t>(count), Int{77});
    for (auto& target : targets) reader.read(target);
    return targets;
}

struct ThreeNumbers {
    std::string text;
    std::vector<std::int32_t> stream_form;
    std::vector<std::int32_t> formatted_form;
};

TEST(NumberReaders, ThirtyTwoBitReadsOfBothForms)
{
    const std::vector<ThreeNumbers> cases = {
        {"3 4 5", {3, 4, 5}, {3, 4, 5}},
        {"010 4 5", {8, 4, 5}, {10, 4, 5}},
        {"0x1F 1 2", {31, 1, 2}, {0, 77, 77}},
        {"0X1f 1 2", {31, 1, 2}, {0, 77, 77}},
        {"08 9", {0, 8, 9}, {8, 9, 77}},
        {"4294967297", {1, 77, 77}, {INT_MAX, 77, 77}},
        {"2147483648", {INT_MIN, 77, 77}, {INT_MIN, 77, 77}},
        {"-4294967297", {-1, 77, 77}, {INT_MIN, 77, 77}},
        {"4294967295 4294967296 -4294967295", {-1, 0, 1}, {-1, INT_MAX, 1}},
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("input \"" + c.text + "\"");
        EXPECT_EQ((read_numbers<textio::StreamReader, std::int32_t>(c.text, 3)), c.stream_form);
        EXPECT_EQ((read_numbers<textio::ScanfReader, std::int32_t>(c.text, 3)), c.formatted_form);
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
        SCOPED_TRACE("input \"" + c.text + "\"");
        EXPECT_EQ((read_numbers<textio::StreamReader, std::int16_t>(c.text, 3)), c.stream_form);
        EXPECT_EQ((read_numbers<textio::ScanfReader, std::int16_t>(c.text, 3)), c.formatted_form);
    }
}

TEST(NumberReaders, AFailedReaderStaysFailed)
{
    textio::StreamReader stream("x 5");
    std::int32_t target = 9;
    stream.read(target);
    EXPECT_TRUE(stream.failed());
    EXPECT_EQ(target, 0);
    target = 9;
    stream.read(target);
    EXPECT_EQ(target, 9);

    textio::ScanfReader formatted("5");
    formatted.read(target);
    EXPECT_FALSE(formatted.failed());
    formatted.read(target);
    EXPECT_TRUE(formatted.failed());
    EXPECT_EQ(target, 5);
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
        {"5\x1A 6\r\n", CarriageReturns::drop_every, "5"},
        {"5\r\x1A\n", CarriageReturns::drop_before_line_feed, "5\r"},
        {"\x1A", CarriageReturns::keep, ""},
        {std::string("1\0 2", 4), CarriageReturns::keep, std::string("1\0 2", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(textio::dos_text(c.bytes, c.rule), c.text);
    }
}

class TextFiles : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("textio-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const char* name) const { return (dir_ / name).string(); }
    std::string contents(const char* name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path dir_;
};

TEST_F(TextFiles, OutputLineEndsAreCrLfAndTheFileIsTruncated)
{
    { std::ofstream(path("out"), std::ios::binary) << "much longer text than what follows\n"; }
    // A buffer of 4 bytes makes the writes go out in several pieces.
    textio::TextOutput out(path("out").c_str(), 4);
    out.put("a\nb");
    out.put('\n');
    out.put_decimal(INT32_MIN);
    out.put('\n');
    out.put_decimal(std::int16_t{-7});
    out.put_decimal(2147483647);
    EXPECT_TRUE(out.close());
    EXPECT_EQ(contents("out"), "a\r\nb\r\n-2147483648\r\n-72147483647");
}

TEST_F(TextFiles, OutputFailuresAreReported)
{
    textio::TextOutput into_directory(dir_.string().c_str(), 512);
    EXPECT_FALSE(into_directory.ok());
    into_directory.put("lost\n");
    EXPECT_FALSE(into_directory.close());
    EXPECT_EQ(into_directory.error(), EISDIR);

    if (std::filesystem::exists("/dev/full")) {
        textio::TextOutput full("/dev/full", 512);
        full.put("x\n");
        EXPECT_TRUE(full.ok());  // still in the buffer
        EXPECT_FALSE(full.close());
        EXPECT_EQ(full.error(), ENOSPC);
    }
}

TEST_F(TextFiles, InputIsReadAsDosText)
{
    { std::ofstream(path("in"), std::ios::binary) << "1\r\n2\r3\x1A" "4"; }
    textio::InputFile in(path("in").c_str());
    ASSERT_TRUE(in.is_open());
    EXPECT_EQ(in.read_text(CarriageReturns::drop_before_line_feed), "1\n2\r3");

    textio::InputFile missing(path("missing").c_str());
    EXPECT_FALSE(missing.is_open());
    EXPECT_EQ(missing.open_error(), ENOENT);
    EXPECT_EQ(missing.read_text(CarriageReturns::keep), "");

    textio::InputFile directory(dir_.string().c_str());
    EXPECT_FALSE(directory.is_open());
    EXPECT_EQ(directory.open_error(), EISDIR);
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
    EXPECT_EQ(textio::wrap32(2147483648LL), INT32_MIN);
    EXPECT_EQ(textio::wrap32(-2147483649LL), INT32_MAX);
}

}  // namespace
