// The lines of an answer file, and the decimal numbers they hold, for the
// fuzz targets' checks of an answer's form.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The lines of the bytes: each one ended by CR LF, and the last one too when
// `last_ended`; nothing when the bytes are not of that form (a lone CR or LF,
// or the wrong ending).
inline std::optional<std::vector<std::string_view>> lines_of(std::string_view bytes, bool last_ended)
{
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find("\r\n");
        if (end == std::string_view::npos) {
            if (last_ended) return std::nullopt;
            lines.push_back(bytes);
            break;
        }
        lines.push_back(bytes.substr(0, end));
        bytes.remove_prefix(end + 2);
        if (bytes.empty() && !last_ended) return std::nullopt;
    }
    for (const std::string_view line : lines)
        if (line.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    return lines;
}

// A number in plain decimal: "0", or an optional "-" and digits without a
// leading zero; nothing for any other text or a value beyond 32 bits.
inline std::optional<std::int32_t> decimal(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty() || text.size() > 10 || (text.front() == '0' && (text.size() > 1 || negative))) return std::nullopt;
    std::int64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// The numbers of an answer made only of decimal lines; nothing when any line is not one.
inline std::optional<std::vector<std::int32_t>> decimal_lines(std::string_view bytes, bool last_ended)
{
    const auto lines = lines_of(bytes, last_ended);
    if (!lines) return std::nullopt;
    std::vector<std::int32_t> numbers;
    for (const std::string_view line : *lines) {
        const auto number = decimal(line);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    return numbers;
}
