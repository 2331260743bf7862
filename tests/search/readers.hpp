// The numbers the editions read from an input's bytes, in process: the
// stream form and the decimal form through the project's own readers, and a
// small literal model of tavoli_k's token reader.
#pragma once

#include "characters.hpp"
#include "in_memory.hpp"
#include "scanf_number.hpp"
#include "stream_number.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace search_test {

using Triple = std::array<std::int32_t, 3>;

template <class Reader>
inline Triple vak_reading(const std::string& bytes)
{
    textio::MemorySource source(bytes);
    textio::DosText text(source, textio::CarriageReturns::drop_every);
    Reader reader(text);
    Triple numbers{};
    for (std::int32_t& number : numbers) reader.read(number);
    return numbers;
}
inline Triple vak_stream(const std::string& bytes) { return vak_reading<textio::StreamReader>(bytes); }
inline Triple vak_formatted(const std::string& bytes) { return vak_reading<textio::ScanfReader>(bytes); }

// A tavoli reading: the count and the values, at most `limit` of them.
struct Arrangement {
    std::int16_t count = 0;
    std::vector<std::int16_t> values;
    bool complete = false;  // the count is followed by at least that many numbers
};
inline constexpr std::int16_t read_limit = 1100;

inline Arrangement tavoli_stream(const std::string& bytes)
{
    textio::MemorySource source(bytes);
    textio::DosText text(source, textio::CarriageReturns::drop_before_line_feed);
    textio::StreamReader reader(text);
    Arrangement read;
    reader.read(read.count);
    for (std::int16_t i = 0; i < read.count && i < read_limit; ++i) {
        std::int16_t value = 0;
        reader.read(value);
        read.values.push_back(value);
    }
    // Words of the text: the count and every value after it.
    const std::string readable = dos_text(bytes, textio::CarriageReturns::drop_before_line_feed);
    std::size_t words = 0;
    for (std::size_t i = 0; i < readable.size(); ++i)
        words += !textio::is_space(readable[i]) && (i == 0 || textio::is_space(readable[i - 1]));
    read.complete = read.count >= 0 && words >= static_cast<std::size_t>(read.count) + 1;
    return read;
}

// tavoli_k: tokens end at a byte up to 32; a sign, then decimal digits or $
// and hexadecimal digits, within 32 bits. The count line is skipped up to and
// including its CR (and an LF after it). nullopt: a malformed token.
struct TokenValue {
    std::int16_t value = 0;
    bool hexadecimal = false;
};
struct TokenArrangement {
    std::int16_t count = 0;
    std::vector<TokenValue> values;
};

class TokenModel {
public:
    explicit TokenModel(std::string_view text) : text_(text) {}

    std::optional<TokenValue> next()
    {
        while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= 32) ++pos_;
        const std::size_t start = pos_;
        while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) > 32) ++pos_;
        std::string_view token = text_.substr(start, pos_ - start);
        if (token.empty()) return TokenValue{};
        const bool negative = token.front() == '-';
        if (negative || token.front() == '+') token.remove_prefix(1);
        TokenValue read;
        unsigned base = 10;
        if (!token.empty() && token.front() == '$') {
            read.hexadecimal = true;
            base = 16;
            token.remove_prefix(1);
        }
        if (token.empty()) return std::nullopt;
        std::int64_t magnitude = 0;
        for (char c : token) {
            const int digit = textio::digit_value(static_cast<unsigned char>(c), base);
            if (digit < 0) return std::nullopt;
            magnitude = magnitude * base + digit;
            if (magnitude > (negative ? 2147483648LL : 2147483647LL)) return std::nullopt;
        }
        read.value = static_cast<std::int16_t>(static_cast<std::uint16_t>(negative ? -magnitude : magnitude));
        return read;
    }

    void skip_line()
    {
        while (pos_ < text_.size() && text_[pos_] != '\r') ++pos_;
        if (pos_ < text_.size()) ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

inline std::optional<TokenArrangement> tavoli_token(const std::string& bytes)
{
    const std::string text = dos_text(bytes, textio::CarriageReturns::keep);
    TokenModel reader(text);
    TokenArrangement read;
    const std::optional<TokenValue> count = reader.next();
    if (!count) return std::nullopt;
    read.count = count->value;
    reader.skip_line();
    for (std::int16_t i = 0; i < read.count && i < read_limit; ++i) {
        const std::optional<TokenValue> value = reader.next();
        if (!value) return std::nullopt;
        read.values.push_back(*value);
    }
    return read;
}

}  // namespace search_test
